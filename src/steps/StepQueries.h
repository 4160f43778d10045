// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "components/sql/SqlLexer.h"

#include <QString>
#include <QStringList>

/// The SQL text of the partial queries that show the steps of a SELECT, made
/// from the clause texts alone: no database, nothing evaluated. The learner's
/// expressions go in unchanged; a step's own columns are named qx_… so the
/// reader can tell them from the learner's. A query that shows rows reads at
/// most readRows of them (T-SQL's TOP, SQLite's LIMIT): one more than a step
/// shows, so the step knows there are more.
namespace StepQueries {

/// Rows a step shows at most.
inline constexpr int rowCap = 1000;
/// Rows a step's query reads at most.
inline constexpr int readRows = rowCap + 1;

/// What every query of one statement shares: the engine's dialect and the
/// statement's "WITH … " (empty for none), put before every query.
struct Context
{
    SqlDialect dialect;
    QString with;
};

/// One SELECT's clauses as its queries carry them: each clause's content
/// without its keyword, empty when the clause is absent.
struct Clauses
{
    QString from;
    QString where;
    QString groupBy;
    QString having;
    /// The column list.
    QString columns;
    bool distinct = false;
};

/// The last clause a query's rows have gone through.
enum class Through { From, Where, GroupBy, Having };

/// "FROM … [WHERE …] [GROUP BY …] [HAVING …]" up to and including `through`.
QString rowsThrough(const Clauses &clauses, Through through);

/// 1 where the condition is true, 0 where it is false, NULL where unknown.
QString conditionFlag(const QString &condition);

/// SELECT [DISTINCT] columns tail, reading at most readRows rows.
QString firstRows(const Context &context, bool distinct, const QString &columns, const QString &tail);
/// The statement's text as written, after the WITH prefix.
QString asWritten(const Context &context, const QString &text);
/// The row count of a table expression (a table, or tables joined).
QString rowCount(const Context &context, const QString &tables);
/// The columns of a table without its rows.
QString columnsOnly(const Context &context, const QString &table);

/// What a clause means by the names the column list gives: SQLite reads
/// the alias of a selected expression in WHERE, GROUP BY and HAVING when no
/// column of the tables has that name, and a bare whole number n as GROUP
/// BY's item for the list's n-th expression. A step query with a column
/// list of its own has no such names, so the clause is returned with each of
/// them as its expression in brackets (names in a subquery left alone).
/// listItems: the column list's items (SelectClauses::splitTopLevel);
/// tableColumns: the names of the tables' columns. Other dialects read
/// neither: the clause is returned as it is.
QString withListNames(SqlDialect dialect, const QString &clause, const QStringList &listItems,
                      const QStringList &tableColumns, bool positions);

// FROM and JOIN.
/// The rows of a table expression.
QString tableRows(const Context &context, const QString &tables);
/// Rows of the joined tables and how many of them meet the ON condition.
QString joinCounts(const Context &context, const QString &joined, const QString &condition);
/// The cross product of the left tables and the right one, each row flagged
/// by the ON condition.
QString crossProductFlagged(const Context &context, const QString &left, const QString &right,
                            const QString &condition);
/// The rows an outer join adds for a side without a match (the ON condition
/// is not true for them), marked 2.
QString unmatchedRows(const Context &context, const QString &joined, const QString &condition);
/// The joined rows, 1 where the ON condition holds and 2 for added ones.
QString joinedRowsMarked(const Context &context, const QString &joined, const QString &condition);

// WHERE.
/// The rows FROM gives, those the condition keeps and those it removes.
QString whereCounts(const Context &context, const Clauses &clauses);
/// The rows FROM gives, each flagged by the condition.
QString whereRows(const Context &context, const Clauses &clauses);
/// How many rows the condition keeps, as the statement itself filters them
/// (the engine free to pick how it reads the tables).
QString keptCount(const Context &context, const Clauses &clauses);
/// The rows the condition keeps, each flagged 1.
QString keptRows(const Context &context, const Clauses &clauses);

// GROUP BY.
/// Per group in key order: its size (qx_size) and number (qx_group).
QString groupSizes(const Context &context, const Clauses &clauses);
/// The rows WHERE keeps, sorted on the group keys.
QString rowsByGroup(const Context &context, const Clauses &clauses);

// HAVING.
/// Per group: its keys, its row count and its flag by the condition.
QString havingRows(const Context &context, const Clauses &clauses);
/// How many groups HAVING keeps.
QString havingKeptCount(const Context &context, const Clauses &clauses);

// SELECT and DISTINCT.
/// The column list over the rows HAVING keeps (DISTINCT left out).
QString selectRows(const Context &context, const Clauses &clauses);
/// How many rows the clauses up to HAVING give.
QString selectCount(const Context &context, const Clauses &clauses);
/// The column list with DISTINCT.
QString distinctRows(const Context &context, const Clauses &clauses);
/// How many distinct rows; a T-SQL derived table names its columnCount columns.
QString distinctCount(const Context &context, const Clauses &clauses, int columnCount);

// ORDER BY of a single SELECT.
QString orderedRows(const Context &context, const Clauses &clauses, const QString &keys);

// Subqueries.
/// Runs only when the subquery needs nothing of an outer query.
QString subqueryProbe(const Context &context, const QString &subquery);
/// The outer rows ("FROM … [WHERE …]") of a correlated subquery, each with
/// the number of its combination of the outer columns the subquery reads
/// (qx_pick) and, when there is one, the clause's flag on it.
QString outerRowsPicked(const Context &context, const QStringList &references, const QString &condition,
                        const QString &outerRows);
/// A bracketed query of one outer column's value in the outer row numbered
/// pick by its combination of the values `order` lists.
QString valueInPickedRow(SqlDialect dialect, const QString &reference, const QString &order, const QString &outerRows,
                         int pick);
/// One row of the given value queries, named v1, v2, …
QString pickedValues(const Context &context, const QStringList &valueQueries);

} // namespace StepQueries
