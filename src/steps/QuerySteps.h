// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "StepQueries.h"
#include "components/sql/SelectClauses.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class DatabaseConnection;

/// How one row of a step's table came out of the step.
enum class StepRowMark { Plain, Kept, Removed, Unknown, Added };

/// A correlated subquery names columns of the query around it, so it runs
/// once for every outer row and cannot run alone. Its step shows the outer
/// rows; this is what running it for one of them takes.
struct CorrelatedSubquery
{
    /// The subquery's text, and where it starts in the stepped statement.
    QString text;
    int offset = 0;
    /// "WITH … " of the statement, for every query of the subquery.
    QString with;
    /// The outer rows it runs for: "FROM … [WHERE …]".
    QString outerRows;
    /// The outer columns it names, as written (a.部门编号), and where each
    /// starts in text.
    QStringList references;
    QList<int> referenceStarts;
    /// Per row of the step's table: which combination of the referenced
    /// outer values that row has (from 1, in the order of the values).
    QList<int> picks;
};

/// One step of a SELECT in SQL's logical order, with its table.
struct QueryStep
{
    /// "第N步 WHERE …：保留 a 行，去掉 b 行，未知 c 行" and the like.
    QString title;
    /// Where the counts start in title ("保留 a 行…"), -1 when it has none:
    /// a label too long for its place is shortened before them.
    int countsFrom = -1;
    /// The clause in the statement's text, to select in the editor.
    int clauseStart = -1;
    int clauseEnd = -1;
    QStringList columns;
    /// Cell texts as the grid shows them; a NULL is a null QString.
    QList<QStringList> rows;
    /// Per row (empty: all plain).
    QList<StepRowMark> marks;
    /// Per row the group number (from 1) and its row count (empty: no groups).
    QList<int> groups;
    QList<int> groupSizes;
    /// Columns (0-based into columns) the clause reads.
    QList<int> readColumns;
    /// "可用的名字：…"
    QString scope;
    /// More rows than the step shows (it reads at most rowCap).
    bool truncated = false;
    /// The database's message when the step's query failed.
    QString error;
    /// 0 for the statement's own steps, 1 for a subquery's, and so on.
    int depth = 0;
    /// Set on the step of a correlated subquery that can be shown for an outer row.
    std::optional<CorrelatedSubquery> correlated;
};

struct StepRun
{
    bool ok = false;
    /// Why nothing ran (the statement is not a single SELECT, and so on).
    QString error;
    /// The user cancelled the run: no steps, error says so.
    bool cancelled = false;
    QList<QueryStep> steps;
};

/// Who watches a run's queries on the connection (the page's RunWatcher):
/// asked once the queries are over whether the user cancelled, and told so
/// before the run's scope is rolled back, so that the rollback itself runs
/// unwatched and is never cancelled. Both may be empty: an unwatched run.
struct StepWatch
{
    std::function<bool()> cancelled;
    std::function<void()> queriesOver;
};

/// What each partial query runs as: the query itself, or the query with the
/// names of the tables it reads carried onto tables of other names (a few
/// rows copied aside into session-private # tables on SQL Server). Empty:
/// each runs as built.
using StepCarry = std::function<QString(const QString &query)>;

/// Computes the steps of one SELECT by running partial queries on the
/// connection: the statement is cut into clauses (SelectClauses) and the
/// learner's expressions are pasted unchanged into queries that flag each
/// row (CASE WHEN (cond) THEN 1 WHEN NOT (cond) THEN 0 END) or number its
/// group (DENSE_RANK() OVER (ORDER BY …)); StepQueries builds those texts.
/// Nothing is evaluated here. All of a run's queries run in one ReadOnlyRun
/// scope: each must be a single read-only SELECT, and whatever they did is
/// rolled back. Inside a transaction the learner left open the steps read
/// the learner's uncommitted rows, and the transaction stays the learner's.
namespace QuerySteps {

/// Rows a step shows at most.
inline constexpr int rowCap = StepQueries::rowCap;
/// A join shows its cross product while it has at most this many rows.
inline constexpr int crossProductCap = 200;
/// WHERE over a cross product flags each of its rows while it has at most
/// this many; beyond, it shows only the rows it keeps.
inline constexpr qint64 flaggedRowsCap = 10000;

/// A run the user cancelled (see StepWatch) gives no steps, only the note.
/// Every partial query runs as carry makes it; the titles and the names in
/// scope stay the statement's as written.
StepRun compute(DatabaseConnection &connection, const QString &sql, const StepWatch &watch = {},
                const StepCarry &carry = {});

/// The steps of a correlated subquery (the step `head`, see
/// QueryStep::correlated) for the outer row `row` of head's table: first a
/// step with that row and the values the subquery reads from it, then the
/// subquery's own steps, one level deeper. The subquery runs as written with
/// each outer column it names replaced by a query of that column's value in
/// the picked row, so the engine itself supplies the value, type and all.
StepRun computeForOuterRow(DatabaseConnection &connection, const QueryStep &head, int row, const StepWatch &watch = {},
                           const StepCarry &carry = {});

/// The note of a cancelled run.
QString cancelledText();

/// The text of a clause for a step title, one line without comments, long
/// ones cut with "…"; comments found as the dialect reads them.
QString shortText(const QString &text, SqlDialect dialect);

} // namespace QuerySteps
