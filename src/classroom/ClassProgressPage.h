// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "classroom/ClassProgress.h"

#include <QObject>
#include <QString>

class DatabaseConnection;
class GridControl;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QWidget;
class TabControl;

/// What the class's page works with: the connection it reads the records
/// through and the tab control it adds its page to.
struct ClassProgressControls
{
    DatabaseConnection *数据库连接 = nullptr;
    TabControl *选择夹1 = nullptr;
};

/// The teacher's page "班级进度": every learner (a row) against every
/// chapter (a column) with the exercises solved of the chapter's and the
/// attempts, then the totals and the last activity. A double-click on a
/// learner's chapter lists that learner's attempts there (time, item,
/// verdict, difference, statement) in the grid below. A filter by login,
/// refresh and export as CSV (UTF-8 with a byte-order mark, through the
/// message service's save dialog). Everything shown is read-only.
///
/// An exercise counts as solved only once a record that says so passed the
/// re-check (ClassProgress::recheck: its statement run again as the learner
/// gives the answer's result). The re-checks run after each reading, a few at
/// a time from the event loop so the window stays usable, each record once
/// in the page's life (kept by 序号); "停止复核" stops them. A cell whose
/// exercise failed shows "未通过复核" on a red background, one still waiting
/// "待复核" on yellow, each with a tooltip; in the list of attempts such a
/// record's verdict reads "未通过复核" with the reason under 差异.
class ClassProgressPage : public QObject
{
public:
    static QString title() { return QStringLiteral("班级进度"); }

    ClassProgressPage(const ClassProgressControls &controls, QObject *parent = nullptr);

    /// Adds the page (once) when the connection's login may read every
    /// record, and reads the class; false, adding nothing, for anyone else.
    bool setUp();
    QWidget *page() const { return m_page; }

    /// Reads the class again and shows it under the current filter; the
    /// attempts below are cleared. False when the reading failed (the grid
    /// then says why in its place).
    bool refresh();
    /// Shows the attempts behind a cell of the class grid (a learner's row,
    /// a chapter's column); false for any other cell.
    bool showAttempts(int row, int column);
    /// Asks for a file through the message service and writes the class
    /// grid there; false when cancelled or not written (told).
    bool exportCsv();
    /// Writes the shown class grid (the filter applied) to path as CSV.
    bool writeCsv(const QString &path);

    /// True while re-checks wait to run.
    bool rechecking() const;
    /// Runs every re-check that waits now, without returning to the event
    /// loop in between (the tests' way to wait for them).
    void finishRechecks();
    /// Stops the re-checks; the exercises not re-checked stay "待复核"
    /// until the next refresh goes on with them.
    void stopRechecks();
    /// What the re-checks found so far, by 序号.
    const ClassProgress::Rechecks &rechecks() const { return m_rechecks; }

    const ClassProgress::Table &table() const { return m_table; }
    GridControl *classGrid() const { return m_grid; }
    GridControl *attemptsGrid() const { return m_attempts; }
    QLineEdit *filterEdit() const { return m_filter; }

private:
    void build();
    void layOut();
    void fillClass();
    /// Writes the learners' cells (texts and colours) into the filled grid.
    void paintCells();
    QString toolTipAt(int row, int column) const;
    /// Re-checks one record when one waits; false when none does.
    bool recheckNext();
    /// Re-checks for a while, then lets the event loop run.
    void recheckSlice();
    void showRecheckStatus();

    ClassProgressControls m_c;
    QWidget *m_page = nullptr;
    QLineEdit *m_filter = nullptr;
    QPushButton *m_refresh = nullptr;
    QPushButton *m_export = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_attemptsTitle = nullptr;
    GridControl *m_grid = nullptr;
    GridControl *m_attempts = nullptr;
    QPushButton *m_stop = nullptr;
    QTimer *m_timer = nullptr;
    ClassProgress::Table m_table;
    ClassProgress::Rechecks m_rechecks;
    /// The claim group where the search for the next re-check goes on.
    int m_nextGroup = 0;
    /// Records re-checked since the last reading.
    int m_checkedSinceRead = 0;
    /// Why the re-checks stopped on their own (the connection failed); empty otherwise.
    QString m_recheckError;
    /// The attempts listed below, as read.
    QList<ClassProgress::Attempt> m_listed;
    /// The learners shown, in the grid's row order (row 1 on).
    QList<ClassProgress::Learner> m_shown;
};
