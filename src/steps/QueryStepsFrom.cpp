// SPDX-License-Identifier: GPL-3.0-or-later
// The steps of FROM: each table, each comma and each JOIN, with the rows
// they give and, for a small JOIN … ON, every pair of rows and its verdict.
#include "QueryStepsRunner.h"

namespace QuerySteps::Running {

/// FROM: one step per table that is not the right side of a JOIN, and one
/// per JOIN.
void Runner::fromSteps()
{
    // Rows of the tables so far (a join's left side), -1 when unknown.
    qint64 rowsSoFar = m_core->sources.isEmpty() ? 1 : -1;
    m_fromHasProduct = false;
    for (int i = 0; i < m_core->sources.size(); ++i) {
        const Source &source = m_core->sources[i];
        if (source.join == JoinKind::First)
            rowsSoFar = tableStep(i);
        else if (source.join == JoinKind::Comma)
            rowsSoFar = commaStep(i, rowsSoFar);
        else if (source.join == JoinKind::Cross || source.join == JoinKind::Natural || source.usingColumns.present())
            rowsSoFar = joinWithoutConditionStep(i, rowsSoFar);
        else
            rowsSoFar = joinOnStep(i, rowsSoFar);
    }
    m_fromRows = rowsSoFar;
}

qint64 Runner::tableStep(int index)
{
    const Source &source = m_core->sources[index];
    Span clause = source.table;
    clause.start = m_core->from.start;
    return rowsStep(index, QStringLiteral("FROM ") + shortText(shown(source.table)), text(source.table), clause, -1,
                    true);
}

qint64 Runner::productRows(int index, qint64 rowsSoFar)
{
    // Counting the product itself would read every one of its rows; the
    // table alone is read once. A table that names the ones before it (a
    // table-valued function of their columns) cannot be counted alone: the
    // product is counted then. A product beyond a 64-bit count stays so,
    // unless a table is empty.
    m_fromHasProduct = true;
    if (rowsSoFar == -1)
        return -1;
    const Counts table = count(StepQueries::rowCount(m_context, text(m_core->sources[index].table)));
    if (!table.ok)
        return -1;
    qint64 product = 0;
    if (table.at(0) == 0)
        return 0;
    if (rowsSoFar == tooManyRows || __builtin_mul_overflow(rowsSoFar, table.at(0), &product))
        return tooManyRows;
    return product;
}

qint64 Runner::commaStep(int index, qint64 rowsSoFar)
{
    const Source &source = m_core->sources[index];
    return rowsStep(index, QStringLiteral("逗号连接 %1（同 CROSS JOIN）").arg(shortText(shown(source.table))),
                    slice(m_core->from.contentStart, source.whole.end), source.whole, productRows(index, rowsSoFar),
                    true);
}

qint64 Runner::joinWithoutConditionStep(int index, qint64 rowsSoFar)
{
    const Source &source = m_core->sources[index];
    const QString how =
        source.usingColumns.present() ? QLatin1Char(' ') + shortText(shown(source.usingColumns)) : QString();
    const qint64 known = source.join == JoinKind::Cross ? productRows(index, rowsSoFar) : -1;
    return rowsStep(index,
                    QStringLiteral("%1 %2%3").arg(source.joinWords.toUpper(), shortText(shown(source.table)), how),
                    slice(m_core->from.contentStart, source.whole.end), source.whole, known, false);
}

qint64 Runner::rowsStep(int index, const QString &title, const QString &rowsOf, const Span &clause, qint64 knownRows,
                        bool stepIntoDerived)
{
    const Source &source = m_core->sources[index];
    if (knownRows == tooManyRows) {
        QueryStep &step = add(title, QStringLiteral("行数超出计数范围"), clause);
        place(step, fetch(StepQueries::tableRows(m_context, rowsOf)), QString());
        step.scope = scopeText(scopeOf(index + 1));
        return tooManyRows;
    }
    const Counts rows =
        knownRows >= 0 ? Counts{true, {knownRows}, {}} : count(StepQueries::rowCount(m_context, rowsOf));
    QueryStep &step = add(title, QStringLiteral("%1 行").arg(rows.at(0)), clause);
    place(step, fetch(StepQueries::tableRows(m_context, rowsOf)), QString());
    if (!rows.ok)
        step.error = rows.error;
    step.scope = scopeText(scopeOf(index + 1));
    if (stepIntoDerived && source.derived && m_depth < 3)
        subquerySteps(source.table.start, source.table.end, {});
    return rows.ok ? rows.at(0) : -1;
}

qint64 Runner::joinOnStep(int index, qint64 rowsSoFar)
{
    const Source &source = m_core->sources[index];
    const QString left = slice(m_core->from.contentStart, m_core->sources[index - 1].whole.end);
    const QString joined = slice(m_core->from.contentStart, source.whole.end);
    const QString right = text(source.table);
    const QString condition = content(source.on);
    // All joined rows and the matched ones; then the sides' rows, for the
    // size of their cross product.
    const Counts joinedRows = count(StepQueries::joinCounts(m_context, joined, condition));
    Counts leftRows{true, {rowsSoFar}, {}};
    if (joinedRows.ok && rowsSoFar == -1)
        leftRows = count(StepQueries::rowCount(m_context, left));
    const Counts rightRows = joinedRows.ok && leftRows.ok ? count(StepQueries::rowCount(m_context, right)) : Counts{};
    const bool counted = joinedRows.ok && leftRows.ok && rightRows.ok;
    const qint64 total = counted ? joinedRows.at(0) : 0;
    const qint64 matched = counted ? joinedRows.at(1) : 0;
    qint64 product = 0;
    const bool productCounted =
        counted && leftRows.at(0) != tooManyRows && !__builtin_mul_overflow(leftRows.at(0), rightRows.at(0), &product);
    const bool outer = source.join == JoinKind::Left || source.join == JoinKind::Right || source.join == JoinKind::Full;
    const QString shownCondition = shownContent(source.on);
    const QString words =
        QStringLiteral("%1 %2 ON %3")
            .arg(source.joinWords.toUpper(), shortText(shown(source.table)), shortText(shownCondition));
    QString counts = QStringLiteral("匹配 %1 行").arg(matched);
    if (outer)
        counts += QStringLiteral("，补上未匹配的 %1 行").arg(total - matched);
    const bool small = productCounted && product <= crossProductCap;
    if (productCounted && !small)
        counts += QStringLiteral("（叉积有 %1 行，只显示连接后的行）").arg(product);
    else if (counted && !small)
        counts += QStringLiteral("（叉积的行数超出计数范围，只显示连接后的行）");
    QueryStep &step = add(words, counts, source.whole);
    if (small) {
        Fetched rows = fetch(StepQueries::crossProductFlagged(m_context, left, right, condition));
        if (outer && rows.ok) {
            Fetched added = fetch(StepQueries::unmatchedRows(m_context, joined, condition));
            if (!added.ok) {
                rows.ok = false;
                rows.error = added.error;
            }
            rows.rows += added.rows;
            rows.extra[markColumn] += added.extra.value(markColumn);
        }
        place(step, std::move(rows), shownCondition);
    } else {
        place(step, fetch(StepQueries::joinedRowsMarked(m_context, joined, condition)), shownCondition);
    }
    if (!counted)
        step.error = !joinedRows.ok ? joinedRows.error : !leftRows.ok ? leftRows.error : rightRows.error;
    step.scope = scopeText(scopeOf(index + 1));
    return counted ? total : -1;
}

} // namespace QuerySteps::Running
