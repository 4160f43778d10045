// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class DatabaseConnection;

/// Where a learner's SELECT first departs from the reference answer's, in
/// SQL's logical order (FROM/JOIN, WHERE, GROUP BY, HAVING, SELECT,
/// DISTINCT, ORDER BY, LIMIT/TOP), said in the words of the learner's steps
/// on the page 执行过程: "第一处分歧：第2步 WHERE 绩效 > 80：你去掉了答案保留的 3 行".
///
/// Rows are matched across the two queries by the keys of the base rows
/// they are made of, one key per FROM table (rowid on the local file; the
/// primary key, else every column, on SQL Server, of the table the plain
/// name finds: the learner's own before dbo's); tables named more than
/// once are tried in every pairing. WHERE and HAVING are judged by the rows
/// that reach the result (kept by WHERE, in a group HAVING keeps), so a
/// condition put in HAVING that the answer puts in WHERE is no divergence;
/// an inner join's ON counts with WHERE, the rows an outer join adds are
/// judged at that join. Only single SELECTs of plain tables are compared:
/// for anything else (a set operator, WITH, a derived table) nothing is
/// found, never a guess. All queries run in one ReadOnlyRun: nothing stays.
/// The values, the order and the limit are compared as the verdict compares
/// them, by the texts the grid shows: a difference it ignores is never named.
struct Divergence
{
    bool found = false;
    /// The clause of the stage: "FROM", "JOIN", "WHERE", "GROUP BY",
    /// "HAVING", "SELECT", "DISTINCT", "ORDER BY", "LIMIT" or "TOP".
    QString clause;
    /// "第一处分歧：…"
    QString text;
    /// The learner's step to show (an index into QuerySteps::compute's
    /// steps of the learner's query): the step of that clause, or when the
    /// learner's query has no such clause the last step before its place.
    int step = -1;
    /// True when the learner's query has a step of that clause.
    bool hasStep = false;

    /// Compares the learner's query `mine` with the answer's query on the
    /// connection. Meant for after a verdict that the results differ.
    static Divergence find(DatabaseConnection &connection, const QString &mine, const QString &answer);
};
