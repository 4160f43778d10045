// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QLineEdit;
class QListView;
class QSortFilterProxyModel;
class QStandardItemModel;
class StatementHistory;

/// "历史记录": the statements run, newest first, with a filter box. Return
/// (or a double click) takes the chosen statement.
class StatementHistoryDialog : public QDialog
{
    Q_OBJECT
public:
    StatementHistoryDialog(const StatementHistory &history, QWidget *parent = nullptr);

    QLineEdit *filterBox() const { return m_filter; }
    QListView *list() const { return m_list; }
    /// The statement of the chosen row (the first shown when none is chosen).
    QString chosenText() const;

signals:
    void chosen(const QString &text);

protected:
    void accept() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *m_filter = nullptr;
    QListView *m_list = nullptr;
    QStandardItemModel *m_model = nullptr;
    QSortFilterProxyModel *m_shown = nullptr;
};
