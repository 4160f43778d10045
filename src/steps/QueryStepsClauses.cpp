// SPDX-License-Identifier: GPL-3.0-or-later
// The steps of the clauses after FROM, in SQL's logical order: WHERE,
// GROUP BY, HAVING, SELECT, DISTINCT, TOP, the set operators, ORDER BY and
// LIMIT.
#include "QueryStepsRunner.h"

#include "components/data/RecordSet.h"

#include <cmath>

namespace QuerySteps::Running {

void Runner::whereStep(const Clauses &clauses)
{
    const Span &where = m_core->where;
    if (!where.present())
        return;
    // Every row FROM gives flagged true, false or unknown: cheap when the
    // steps before read them all anyway, or they are few. A cross product's
    // rows were counted by arithmetic; flagging each of them would cost the
    // whole product where the statement lets the engine join on the
    // condition. Then the kept rows are counted and shown as the statement
    // filters them, and the rest is what remains of the product.
    const bool flagEach = !m_fromHasProduct || (m_fromRows >= 0 && m_fromRows <= flaggedRowsCap);
    const QString words = QStringLiteral("WHERE ") + shortText(shownContent(where));
    Counts rows;
    QString counts;
    if (flagEach) {
        rows = count(StepQueries::whereCounts(m_context, clauses));
        const qint64 kept = rows.at(1);
        const qint64 removed = rows.at(2);
        const qint64 unknown = rows.at(0) - kept - removed;
        counts = QStringLiteral("保留 %1 行，去掉 %2 行，未知 %3 行").arg(kept).arg(removed).arg(unknown);
    } else {
        rows = count(StepQueries::keptCount(m_context, clauses));
        counts = QStringLiteral("保留 %1 行").arg(rows.at(0));
        if (m_fromRows >= 0 && rows.ok)
            counts += QStringLiteral("，去掉 %1 行（条件为假或未知）").arg(m_fromRows - rows.at(0));
    }
    QueryStep &step = add(words, counts, where);
    place(step,
          fetch(flagEach ? StepQueries::whereRows(m_context, clauses) : StepQueries::keptRows(m_context, clauses)),
          shownContent(where));
    if (!rows.ok)
        step.error = rows.error;
    step.scope = scopeText(allNames());
    // A subquery here runs for each row of FROM.
    if (m_depth < 3 && SelectClauses::hasSubquery(clauses.where, m_context.dialect))
        subquerySteps(where.contentStart, where.end,
                      {StepQueries::rowsThrough(clauses, StepQueries::Through::From), clauses.where});
}

qint64 Runner::groupByStep(const Clauses &clauses)
{
    const Span &groupBy = m_core->groupBy;
    if (!groupBy.present())
        return 1;
    // The groups in the engine's order, numbered by DENSE_RANK with their
    // sizes; the rows sorted on the same keys then fall into them one group
    // after another (the sort reads only the first rows, never the whole
    // table in order).
    RecordSet groups;
    QString error;
    const bool counted = open(StepQueries::groupSizes(m_context, clauses), groups, error);
    const qint64 groupCount = counted ? std::max(0, groups.recordCount()) : 0;
    QueryStep &step = add(QStringLiteral("GROUP BY ") + shortText(shownContent(groupBy)),
                          QStringLiteral("分成 %1 组").arg(groupCount), groupBy);
    place(step, fetch(StepQueries::rowsByGroup(m_context, clauses)), shownContent(groupBy));
    int group = 0;
    qint64 rowsLeftInGroup = 0;
    for (int row = 0; row < step.rows.size() && counted; ++row) {
        while (rowsLeftInGroup == 0 && group < groupCount) {
            const double size = numberOf(groups, group, 0);
            rowsLeftInGroup = std::isnan(size) ? 0 : qint64(size);
            ++group;
        }
        const double groupNumber = numberOf(groups, group - 1, 1);
        step.groups.append(std::isnan(groupNumber) ? group : int(groupNumber));
        step.groupSizes.append(int(numberOf(groups, group - 1, 0)));
        --rowsLeftInGroup;
    }
    if (!counted)
        step.error = error;
    step.scope = scopeText(allNames());
    return groupCount;
}

void Runner::havingStep(const Clauses &clauses, qint64 groupCount)
{
    const Span &having = m_core->having;
    if (!having.present())
        return;
    Fetched groups = fetch(StepQueries::havingRows(m_context, clauses));
    // Every group read: the kept ones are counted there; else by a query.
    Counts kept{groups.ok, {qint64(groups.extra.value(markColumn).count(1.0))}, {}};
    if (groups.ok && groups.truncated)
        kept = count(StepQueries::havingKeptCount(m_context, clauses));
    QueryStep &step =
        add(QStringLiteral("HAVING ") + shortText(shownContent(having)),
            QStringLiteral("保留 %1 组，去掉 %2 组").arg(kept.at(0)).arg(groupCount - kept.at(0)), having);
    place(step, std::move(groups), shownContent(having));
    if (!kept.ok && step.error.isEmpty())
        step.error = kept.error;
    const QStringList aggregates{QStringLiteral("聚合函数")};
    step.scope =
        scopeText(clauses.groupBy.isEmpty()
                      ? aggregates
                      : SelectClauses::splitTopLevel(shownContent(m_core->groupBy), m_context.dialect) + aggregates);
    // A subquery here names the groups' keys: it runs for the rows before
    // grouping, whose keys are the groups'.
    if (m_depth < 3 && SelectClauses::hasSubquery(clauses.having, m_context.dialect))
        subquerySteps(having.contentStart, having.end,
                      {StepQueries::rowsThrough(clauses, StepQueries::Through::Where), {}});
}

QStringList Runner::selectStep(const Clauses &clauses)
{
    Fetched rows = fetch(StepQueries::selectRows(m_context, clauses));
    // Every row read: that is the count; else the rows the clauses before
    // give (the column list changes no count but for an aggregate without
    // GROUP BY, which gives one row).
    qint64 total = rows.rows.size();
    if (rows.truncated)
        total = count(StepQueries::selectCount(m_context, clauses)).at(0);
    const Span &list = m_core->list;
    QueryStep &step = add(QStringLiteral("SELECT ") + shortText(shownContent(list)), QStringLiteral("%1 行").arg(total),
                          m_core->select);
    const QStringList outputs = rows.names;
    place(step, std::move(rows), QString());
    const bool grouped = m_core->groupBy.present() || m_core->having.present();
    step.scope = scopeText(
        (grouped ? SelectClauses::splitTopLevel(shownContent(m_core->groupBy), m_context.dialect) : allNames())
        + outputs);
    if (m_depth < 3 && SelectClauses::hasSubquery(clauses.columns, m_context.dialect))
        subquerySteps(list.contentStart, list.end,
                      {StepQueries::rowsThrough(clauses, StepQueries::Through::Where), {}});
    return outputs;
}

void Runner::distinctStep(const Clauses &clauses, const QStringList &outputs)
{
    Fetched rows = fetch(StepQueries::distinctRows(m_context, clauses));
    const Counts distinct = count(StepQueries::distinctCount(m_context, clauses, int(outputs.size())));
    QueryStep &step =
        add(QStringLiteral("DISTINCT"), QStringLiteral("%1 行").arg(distinct.at(0)), m_core->distinctWord);
    place(step, std::move(rows), QString());
    if (!distinct.ok)
        step.error = distinct.error;
    step.scope = scopeText(outputs);
}

void Runner::topStep(const SelectClauses::Statement &statement)
{
    Fetched rows = fetch(StepQueries::asWritten(m_context, text(statement.body)));
    const Span &top = m_core->top;
    QueryStep &step =
        add(QStringLiteral("TOP ") + shortText(shownContent(top)), QStringLiteral("%1 行").arg(rows.total), top);
    place(step, std::move(rows), QString());
}

void Runner::setOperationStep(const SelectClauses::Statement &statement)
{
    const Span last = statement.branches.last().whole;
    Fetched rows = fetch(StepQueries::asWritten(m_context, slice(statement.branches.first().whole.start, last.end)));
    const Span clause = statement.setOperatorSpans.isEmpty() ? last : statement.setOperatorSpans.first();
    QueryStep &step =
        add(statement.setOperators.join(QLatin1Char(' ')), QStringLiteral("%1 行").arg(rows.total), clause);
    place(step, std::move(rows), QString());
    step.scope = scopeText(step.columns);
}

void Runner::orderByStep(const SelectClauses::Statement &statement, const Clauses &single)
{
    const Span &orderBy = statement.orderBy;
    // Branches joined by a set operator sort as written; a single SELECT
    // reads its first rows in order.
    Fetched rows = statement.branches.size() > 1
        ? fetch(StepQueries::asWritten(m_context, slice(statement.branches.first().whole.start, orderBy.end)))
        : fetch(StepQueries::orderedRows(m_context, single, content(orderBy)));
    QueryStep &step = add(QStringLiteral("ORDER BY ") + shortText(shownContent(orderBy)), QString(), orderBy);
    place(step, std::move(rows), shownContent(orderBy));
    step.scope = scopeText(step.columns);
}

void Runner::limitStep(const SelectClauses::Statement &statement)
{
    Fetched rows = fetch(StepQueries::asWritten(m_context, text(statement.body)));
    const Span clause = statement.limit.present() ? statement.limit : statement.branches.first().top;
    const QString words =
        statement.limit.present() ? shown(statement.limit) : QStringLiteral("TOP ") + shownContent(clause);
    QueryStep &step = add(shortText(words), QStringLiteral("%1 行").arg(rows.total), clause);
    place(step, std::move(rows), QString());
    step.scope = scopeText(step.columns);
}

} // namespace QuerySteps::Running
