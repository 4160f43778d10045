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

    const ClassProgress::Table &table() const { return m_table; }
    GridControl *classGrid() const { return m_grid; }
    GridControl *attemptsGrid() const { return m_attempts; }
    QLineEdit *filterEdit() const { return m_filter; }

private:
    void build();
    void layOut();
    void fillClass();

    ClassProgressControls m_c;
    QWidget *m_page = nullptr;
    QLineEdit *m_filter = nullptr;
    QPushButton *m_refresh = nullptr;
    QPushButton *m_export = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_attemptsTitle = nullptr;
    GridControl *m_grid = nullptr;
    GridControl *m_attempts = nullptr;
    ClassProgress::Table m_table;
    /// The learners shown, in the grid's row order (row 1 on).
    QList<ClassProgress::Learner> m_shown;
};
