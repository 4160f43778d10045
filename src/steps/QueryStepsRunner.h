// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The inside of QuerySteps, shared by its files: QuerySteps.cpp runs a
// statement's clauses in order and reads the partial queries' rows;
// QueryStepsFrom.cpp has the steps of FROM and its joins,
// QueryStepsClauses.cpp those of WHERE through LIMIT, and
// QueryStepsSubqueries.cpp those of subqueries, correlated or not.

#include "QuerySteps.h"
#include "StepQueries.h"
#include "components/sql/SelectClauses.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class ReadOnlyRun;
class RecordSet;

namespace QuerySteps::Running {

using SelectClauses::JoinKind;
using SelectClauses::Source;
using SelectClauses::Span;
using StepQueries::Clauses;

inline const QString markColumn = QStringLiteral("qx_mark");
inline const QString groupColumn = QStringLiteral("qx_group");
inline const QString sizeColumn = QStringLiteral("qx_size");
inline const QString pickColumn = QStringLiteral("qx_pick");

/// Rows of one partial query, the step's own columns apart from the ones
/// the step added (qx_...).
struct Fetched
{
    bool ok = false;
    QString error;
    QStringList names;
    QList<QStringList> rows;
    /// The added columns' values by their name, per row (NaN for NULL).
    QHash<QString, QList<double>> extra;
    /// The query gave more than rowCap rows; rows holds the first rowCap.
    bool truncated = false;
    /// How many rows the query gave, all of them (a query that reads at
    /// most readRows gives no more than that).
    qint64 total = 0;
};

/// The numbers of a counting query's first row (NULL as 0).
struct Counts
{
    bool ok = false;
    QList<qint64> values;
    /// The database's message when the query failed.
    QString error;

    /// The number at index, 0 when the query failed.
    qint64 at(int index) const { return ok ? values.value(index) : 0; }
};

/// A piece of the statement that its queries carry in place of what is
/// written there: an outer column of a correlated subquery, as the query of
/// its value in the picked outer row.
struct Substitution
{
    int start = 0;
    int length = 0;
    QString text;
};

/// Where a subquery of a clause gets its outer rows from: the rows the
/// clause reads ("FROM … [WHERE …]"), and the clause's own condition for
/// marking them (empty for none). Empty rows: it has none to pick from.
struct OuterRows
{
    QString rows;
    QString condition;
};

/// The rows of a cross product too many for a 64-bit count.
inline constexpr qint64 tooManyRows = -2;

inline const QString notStarted = QStringLiteral("数据库没有连接，或正忙。");

/// Runs the steps of one SELECT (a statement, a subquery, or a correlated
/// subquery for a picked outer row): one function per clause, each building
/// its queries with StepQueries and reading their rows. Every query runs in
/// the one read-only scope of the whole run.
class Runner
{
public:
    Runner(ReadOnlyRun &scope, const QString &sql, SqlDialect dialect, int depth, int offset)
        : m_scope(scope)
        , m_sql(sql)
        , m_context{dialect, {}}
        , m_depth(depth)
        , m_offset(offset)
    {
    }

    /// Appends the statement's steps to out, numbering them on from number.
    bool run(const SelectClauses::Statement &statement, QList<QueryStep> &out, int &number);
    /// At most rowCap rows of a query.
    Fetched fetch(const QString &query);

    /// A clause's text for a step title, as the statement's dialect reads it.
    QString shortText(const QString &text) const { return QuerySteps::shortText(text, m_context.dialect); }

    /// "WITH … " of the statement, put before every query.
    void setWith(const QString &with) { m_context.with = with; }
    /// Every query runs as carry makes it (see StepCarry).
    void setCarry(const StepCarry &carry) { m_carry = carry; }
    /// From now on every query built from the text carries `text` in place
    /// of the length characters at start (never the titles).
    void substitute(int start, int length, const QString &text) { m_substitutions.append({start, length, text}); }

private:
    /// The text from start to end as the queries carry it.
    QString slice(int start, int end) const
    {
        QString carried;
        int at = start;
        for (const Substitution &substitution : m_substitutions) {
            if (substitution.start < at || substitution.start + substitution.length > end)
                continue;
            carried.append(QStringView(m_sql).mid(at, substitution.start - at));
            carried.append(substitution.text);
            at = substitution.start + substitution.length;
        }
        carried.append(QStringView(m_sql).mid(at, end - at));
        return carried;
    }
    QString text(const Span &span) const { return span.present() ? slice(span.start, span.end) : QString(); }
    QString content(const Span &span) const { return span.present() ? slice(span.contentStart, span.end) : QString(); }
    /// The text as the learner wrote it, for titles and the columns a clause reads.
    QString shown(const Span &span) const { return span.text(m_sql); }
    QString shownContent(const Span &span) const { return span.content(m_sql); }

    /// The clauses of the branch as its queries carry them.
    Clauses clausesOf(const SelectClauses::Core &core);

    // One function per clause; each appends its step (and its subqueries').
    /// WITH: a step for each named query, its own steps under it.
    void withSteps(const SelectClauses::Statement &statement);
    void branchHeading(const SelectClauses::Core &core, int branch);
    void fromSteps();
    /// The first table of FROM; returns its rows, -1 when unknown.
    qint64 tableStep(int index);
    /// A table after a comma: the cross product of the tables so far and
    /// it, as CROSS JOIN gives it; returns its rows, -1 when unknown.
    qint64 commaStep(int index, qint64 rowsSoFar);
    /// CROSS JOIN, NATURAL JOIN, JOIN … USING: the joined rows.
    qint64 joinWithoutConditionStep(int index, qint64 rowsSoFar);
    /// The rows of the cross product of the rowsSoFar rows before index and
    /// its table: their product when both counts are known (tooManyRows
    /// beyond a count), else -1.
    qint64 productRows(int index, qint64 rowsSoFar);
    /// The step of the rows of one FROM source joined on the ones before it
    /// (rowsOf, a table or the FROM text up to it), titled title and
    /// selecting clause; knownRows is their count when it follows from
    /// counts already known (else -1: they are counted); a derived table's
    /// own steps follow when asked for.
    qint64 rowsStep(int index, const QString &title, const QString &rowsOf, const Span &clause, qint64 knownRows,
                    bool stepIntoDerived);
    /// JOIN … ON: the cross product with each row's verdict while small, else
    /// the joined rows; an outer join's added rows marked.
    qint64 joinOnStep(int index, qint64 rowsSoFar);
    void whereStep(const Clauses &clauses);
    /// Returns the number of groups (1 without GROUP BY, 0 when unknown).
    qint64 groupByStep(const Clauses &clauses);
    void havingStep(const Clauses &clauses, qint64 groupCount);
    /// Returns the names of the columns the SELECT gives.
    QStringList selectStep(const Clauses &clauses);
    void distinctStep(const Clauses &clauses, const QStringList &outputs);
    /// TOP without ORDER BY: the statement as written.
    void topStep(const SelectClauses::Statement &statement);
    void setOperationStep(const SelectClauses::Statement &statement);
    void orderByStep(const SelectClauses::Statement &statement, const Clauses &single);
    void limitStep(const SelectClauses::Statement &statement);

    /// Opens records on query in the scope; the reason in error when it fails.
    bool open(const QString &query, RecordSet &records, QString &error);
    Counts count(const QString &query);
    /// Columns each of the first sourceCount sources gives, qualified by its alias.
    QStringList scopeOf(int sourceCount);
    QStringList allNames() { return scopeOf(int(m_core->sources.size())); }
    /// Appends a step titled "第N步 words：counts" (no counts: "第N步 words").
    QueryStep &add(const QString &words, const QString &counts, const Span &clause);
    void place(QueryStep &step, Fetched &&fetched, const QString &clauseText);
    /// Steps of the subqueries in m_sql between from and to (a clause's content).
    void subquerySteps(int from, int to, const OuterRows &outer);
    /// Appends the steps of the statement written in m_sql from start to
    /// end (a subquery, a named query), one level deeper and numbered anew.
    void nestedSteps(int start, int end, const SelectClauses::Statement &statement);
    /// The step of a correlated subquery: its outer rows to pick from.
    void correlatedStep(QueryStep &head, const SelectClauses::Statement &subquery, const QString &inner,
                        const OuterRows &outer, const QString &probeError);

    ReadOnlyRun &m_scope;
    QString m_sql;
    StepQueries::Context m_context;
    int m_depth;
    int m_offset;
    /// In force for every query built from the text (never for the titles).
    QList<Substitution> m_substitutions;
    StepCarry m_carry;
    const SelectClauses::Core *m_core = nullptr;
    /// The rows FROM gives (1 without FROM), -1 when unknown, tooManyRows
    /// when a product has more than a count holds.
    qint64 m_fromRows = -1;
    /// FROM has a cross product (a comma or CROSS JOIN): its rows were not
    /// all read to count them.
    bool m_fromHasProduct = false;
    QList<QStringList> m_sourceColumns;
    QList<QueryStep> *m_out = nullptr;
    int *m_number = nullptr;
};

/// The number in a cell of records, NaN for NULL or a text that is none.
double numberOf(const RecordSet &records, int row, int field);
/// "可用的名字：…" of the names, each once.
QString scopeText(QStringList names);

} // namespace QuerySteps::Running
