// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Catalogue.h"

#include <QString>
#include <QStringList>

struct sqlite3;

/// The SQL Server form of the practice database: a T-SQL script that makes
/// the database mstest with the same tables and rows, and the SQL Server
/// catalogue in sql信息表.
namespace TsqlScript {

/// The whole script (lines end in CR LF). The tables and rows come from the
/// SQLite database as built from the schema files, the catalogue from rows.
QString write(sqlite3 *db, const QList<Catalogue::Row> &rows, QStringList &errors);

/// The catalogue's unique index on (父编号, 级别), made when missing: the
/// positions of an existing catalogue are first renumbered 1..n in their
/// order, so a catalogue left with duplicates or gaps can take it.
QStringList catalogueIndexes();

/// The shared table of the learners' attempts, dbo.练习记录, with the view a
/// learner reads their own rows through (dbo.我的练习记录) and the role
/// 练习学员 whose members may insert their own rows and read only that view;
/// each made when missing (the script's lines, batches ended by GO).
QStringList attemptsScript();

/// The class's roster, dbo.学员名单 (login and name), made when missing; the
/// class script fills it and the teacher's page reads the names from it.
/// The learners (role 练习学员) are denied it.
QStringList rosterScript();

/// The same table's columns as a SQLite table, for the file that holds what
/// the script puts in mstest (the test server adds the rest itself).
QString attemptsTableSqlite();

/// The teacher's assignments (dbo.作业 and its items dbo.作业题目), what a
/// learner reads of the answers (the view dbo.练习答案, which hides the
/// answers of an exam's items while the exam runs), the procedure that gives
/// an answer's rows without its text (dbo.答案结果) and the rights of the
/// role 练习学员 on them; made when missing.
QStringList assignmentsScript();

/// The assignment tables' columns as SQLite tables, for the test server's file.
QString assignmentsTablesSqlite();

/// The T-SQL column type for a SQLite declared type; empty when unknown.
QString columnType(const QString &declared);

/// Every string literal of the text written as a Unicode literal (N'...'),
/// so Chinese texts survive whatever the server's code page.
QString unicodeLiterals(const QString &sql);

/// A T-SQL expression for the text: N'...' pieces joined by CR LF.
QString textLiteral(const QString &text);

} // namespace TsqlScript
