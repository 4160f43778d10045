// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QString>

struct ProgramState;
class DatabaseConnection;
class GridControl;
class RecordSet;
class StatusBar;
class TabControl;
class QObject;
class QTabBar;
class QWidget;

/// What the schema browser works with: the connection and 记录集 it lists
/// through, the tab control and the table strip, the three grids it fills,
/// the status line and the window whose height places the grids.
struct SchemaBrowserControls
{
    ProgramState *state = nullptr;
    QWidget *window = nullptr;
    DatabaseConnection *数据库连接 = nullptr;
    RecordSet *记录集 = nullptr;
    TabControl *选择夹1 = nullptr;
    QTabBar *高级选择夹2 = nullptr;
    GridControl *高级表格1 = nullptr;
    GridControl *高级表格3 = nullptr;
    GridControl *高级表格4 = nullptr;
    StatusBar *状态条1 = nullptr;
};

/// Page 2 of 选择夹1: the user tables, a table's columns and its data; and
/// the page 0 query of 人员信息表.
class SchemaBrowser
{
public:
    explicit SchemaBrowser(const SchemaBrowserControls &controls);
    ~SchemaBrowser();
    SchemaBrowser(const SchemaBrowser &) = delete;
    SchemaBrowser &operator=(const SchemaBrowser &) = delete;

    /// Click handler of 选择夹1 (after the clicked tab became current):
    /// page 0 queries 人员信息表 afresh into 高级表格1 until the learner has
    /// run a statement there (resultOfRunShown), then leaves the last run's
    /// result (or its empty grid after a failure) on show; page 2 rebuilds the
    /// table strip 高级选择夹2 with one tab per user table; when the click
    /// brought page 2 into view, the highlighted table is shown as a click
    /// on its tab shows it, so strip and grids agree, while part 0 of the
    /// status bar keeps the count of tables.
    void onPageClicked();
    /// The learner's run put its result (or its failure's empty grid) in
    /// 高级表格1: page 0 shows it from now on, not the start-up query.
    void resultOfRunShown() { m_runShown = true; }

    /// Click on tab k of 高级选择夹2 (before it becomes current): shows the
    /// table's columns in 高级表格3 and its records in 高级表格4. A table
    /// that no longer opens is reported through MessageService (gone from
    /// the database, or the database's word), and the strip is rebuilt.
    void onTableTabClicked(int k);

    /// Page 数据表 with the named table chosen, as a click on its tab shows
    /// it: the strip rebuilt, the table's columns and rows. False, with the
    /// page set up, when the database has no such table.
    bool showTable(const QString &table);

    /// Fills tableNames with the user tables of the connected database, in
    /// the database's order.
    void listUserTables();
    /// Fills columnNames, columnTypes and columnLengths for currentTableName.
    void listTableColumns();
    /// Puts the column lists into 高级表格3 under the headings 字段名, 字段类型, 字段长度.
    void fillColumnGrid();

    /// "SELECT * FROM " and the table name quoted as an identifier of the
    /// program's connection, so no table name can change the statement.
    QString tableQuery(const QString &table) const;

private:
    void setUpTablesPage();
    /// Part 0 of the status bar: how many tables the database has.
    void sayTableCount();
    void showPeopleTable();
    void rebuildTableStrip();
    void listLocalTables();
    void sayTableNotOpened(const QString &table);

    SchemaBrowserControls m_c;
    /// Notes when page 2 becomes visible.
    QPointer<QObject> m_pageWatcher;
    /// Page 2 became visible since its last set-up.
    bool m_pageFreshlyShown = false;
    /// A run of the learner's filled 高级表格1.
    bool m_runShown = false;
};
