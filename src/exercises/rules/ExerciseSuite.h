// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "components/sql/SqlLexer.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

/// The small databases an exercise is also checked on, beside the practice
/// data: a wrong query that happens to give the answer's rows on the
/// practice tables gives other rows on one of them. Each exercise with a
/// suite has a file of its own (编号 in three digits, ".sql"), made by the
/// course tools: lines "-- 数据库 N" each starting a database, then one
/// INSERT a line into the practice tables (a database begins with every
/// practice table empty). schema.sql beside them makes the empty practice
/// tables. The files come from the program's resources; tests may name a
/// folder instead.
class ExerciseSuite
{
public:
    /// One value of a row: a number, a text or NULL, as the file wrote it.
    struct Value
    {
        enum class Kind { Null, Number, Text };
        Kind kind = Kind::Null;
        /// The number as written, or the text's characters (quotes undone).
        QString text;
        /// The value as a literal of the dialect (N'…' on SQL Server).
        QString literal(SqlDialect dialect) const;
    };
    /// The rows one database holds in one table, in the file's order.
    struct TableRows
    {
        QString table;
        QStringList columns;
        QList<QList<Value>> rows;
    };
    struct Database
    {
        /// As the file numbers it (1, 2, …).
        int number = 0;
        /// Its INSERT statements as written, one a line.
        QString inserts;
        /// The same rows read, table by table in the order first written.
        QList<TableRows> tables;
        /// The rows as one INSERT a table (all its rows in one VALUES) for
        /// the dialect, one a line; names
        /// renamed through rename (the practice table's name in, the name to
        /// write out; none: the dialect's quoting of the same name).
        QString insertsFor(SqlDialect dialect, const std::function<QString(const QString &)> &rename = {}) const;
        int rowCount() const;
    };

    /// Reads a suite file's text. False (error says which line and why) when
    /// a line is neither a comment, blank, a database's heading nor an
    /// INSERT of literals into a listed table's columns.
    static bool parse(const QString &text, ExerciseSuite &suite, QString *error = nullptr);

    /// Where the files are read from: the resources (":/qorvex/suites") by
    /// default; a folder for tests.
    static void setFolder(const QString &folder);
    static QString folder();
    /// The suite of the exercise with that 编号; empty when it has none or
    /// its file does not read.
    static ExerciseSuite load(int itemId);
    /// The text of schema.sql: the practice tables without rows; empty when
    /// there is none.
    static QString schema();

    /// False when the query reads what no copy of the practice tables'
    /// rows holds: the catalogue (sqlite_master, pragma_…, sys.,
    /// INFORMATION_SCHEMA, OBJECT_ID, …) or the session (@@…).
    static bool readsOnlyTables(QStringView sql, SqlDialect dialect);

    bool isEmpty() const { return databases.isEmpty(); }

    QList<Database> databases;
};
