// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;

/// The main window's status bar: two text parts side by side.
class StatusBar : public QWidget
{
public:
    explicit StatusBar(QWidget *parent = nullptr);

    void setPartText(int part, const QString &text);
    /// The part's text; empty for a part that does not exist.
    QString partText(int part) const;
    /// Puts a widget after the last part, in the bar's layout: while it is
    /// shown the parts make room for it instead of lying under it.
    void addTrailingWidget(QWidget *widget);

private:
    QLabel *m_parts[2];
    QHBoxLayout *m_layout;
};
