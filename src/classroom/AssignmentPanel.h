// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "classroom/rules/Assignments.h"

#include <QDateTime>
#include <QList>
#include <QWidget>

#include <functional>

class DatabaseConnection;
class QLabel;
class QTimer;
class QTreeWidget;

/// The learner's open assignments above the catalogue tree: each with its
/// items, the learner's state on each (from dbo.我的练习记录) and the time
/// left; a click on an item selects it in the tree. While an exam runs, a
/// red line at its top says so with the time left. Hidden when nothing is
/// open. The server's time decides what is open; the panel reads the
/// assignments again every half minute and after each verdict.
class AssignmentPanel : public QWidget
{
public:
    AssignmentPanel(DatabaseConnection *connection, QWidget *parent);

    /// Reads the assignments and the learner's records again; false when
    /// the server has no assignments (an older database) or refuses.
    bool refresh();
    /// The texts shown again for the time passed since the last reading.
    void tick();

    /// The open exam that holds the item, or null.
    const Assignments::Assignment *runningExamOf(int itemId) const;
    /// "考试进行中：<名称>，还剩 …" while an exam runs; empty otherwise.
    QString examBanner() const;
    /// The height the panel wants at the given width (0 when hidden).
    int wantedHeight() const;

    QTreeWidget *list() const { return m_list; }
    QLabel *banner() const { return m_banner; }
    const QList<Assignments::Assignment> &open() const { return m_open; }

    /// A click on an item of an assignment: its 编号.
    std::function<void(int itemId)> onItemChosen;
    /// The panel's contents changed (shown, hidden, an exam began or ended).
    std::function<void()> onChanged;

private:
    QDateTime serverNow() const;
    void fill();

    DatabaseConnection *m_connection;
    QLabel *m_banner;
    QTreeWidget *m_list;
    QTimer *m_timer;
    QList<Assignments::Assignment> m_open;
    QList<Assignments::Record> m_records;
    QHash<int, QString> m_names;
    /// The server's clock minus this machine's at the last reading.
    qint64 m_offsetSeconds = 0;
    QString m_lastBanner;
    bool m_lastVisible = false;
};
