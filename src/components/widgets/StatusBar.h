// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;

/// The main window's status bar: two text parts side by side. A part too
/// narrow for its text cuts it; the whole text is the part's tooltip. A
/// notice too long for a part shows in full in a message line just above
/// the bar until it is clicked or the next notice replaces it.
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

    /// Shows the text, wrapped and whole, in the message line above the bar;
    /// an empty text hides the line.
    void showNotice(const QString &text);
    /// The message line's text while it is shown, else empty.
    QString notice() const;

protected:
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeNotice();

    QLabel *m_parts[2];
    QHBoxLayout *m_layout;
    /// The message line: a child of the window, not of the bar, so it can
    /// lie above the bar's own strip.
    QLabel *m_notice = nullptr;
};
