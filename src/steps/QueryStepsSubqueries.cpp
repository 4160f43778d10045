// SPDX-License-Identifier: GPL-3.0-or-later
// The steps of the subqueries in a clause: one that runs alone gets its own
// steps, one level deeper; a correlated one shows the outer rows to pick from.
#include "QueryStepsRunner.h"

#include "components/data/RecordSet.h"
#include "components/sql/SqlLexer.h"

#include <algorithm>
#include <cmath>

namespace QuerySteps::Running {

/// Steps of the subqueries of a clause: an uncorrelated one runs on its own
/// as a nested list; a correlated one (it fails alone: it names the outer
/// query's columns) shows the outer rows, for the learner to pick one.
void Runner::subquerySteps(int from, int to, const OuterRows &outer)
{
    const QString clauseText = m_sql.mid(from, to - from);
    const QList<SqlToken> tokens = SqlLexer::significant(clauseText, m_context.dialect);
    const auto isQuoted = [&](int index) {
        return tokens[index].kind == SqlTokenKind::String || tokens[index].kind == SqlTokenKind::QuotedName;
    };
    const auto isBracket = [&](int index, QStringView bracket) {
        return !isQuoted(index) && SqlLexer::textOf(clauseText, tokens[index]) == bracket;
    };
    int bracketDepth = 0;
    for (int opening = 0; opening < tokens.size(); ++opening) {
        if (isBracket(opening, u")")) {
            --bracketDepth;
            continue;
        }
        if (!isBracket(opening, u"("))
            continue;
        ++bracketDepth;
        if (bracketDepth != 1 || opening + 1 >= tokens.size()
            || SqlLexer::textOf(clauseText, tokens[opening + 1]).compare(QLatin1String("SELECT"), Qt::CaseInsensitive)
                != 0)
            continue;
        // The bracket that closes it.
        int level = 1;
        int closing = opening + 1;
        for (; closing < tokens.size(); ++closing) {
            if (isBracket(closing, u"("))
                ++level;
            else if (isBracket(closing, u")") && --level == 0)
                break;
        }
        if (closing >= tokens.size())
            return;
        // In m_sql: the subquery as written, and as its queries carry it.
        const int innerStart = from + tokens[opening + 1].start;
        const int innerEnd = from + tokens[closing].start;
        const QString inner = m_sql.mid(innerStart, innerEnd - innerStart);
        const QString innerCarried = slice(innerStart, innerEnd);
        const int innerOffset = m_offset + innerStart;
        const SelectClauses::Statement subquery = SelectClauses::cut(inner, m_context.dialect);
        // Correlated when it cannot run on its own.
        RecordSet probe;
        QString probeError = subquery.error;
        const bool alone = subquery.ok && open(StepQueries::subqueryProbe(m_context, innerCarried), probe, probeError);
        probe.close();
        QueryStep head;
        head.title = alone ? QStringLiteral("子查询：") + shortText(inner)
                           : QStringLiteral("相关子查询（引用外层查询的列）：") + shortText(inner);
        head.clauseStart = innerOffset;
        head.clauseEnd = innerOffset + int(inner.size());
        head.depth = m_depth + 1;
        if (!alone) {
            correlatedStep(head, subquery, inner, outer, probeError);
            m_out->append(head);
        } else {
            m_out->append(head);
            nestedSteps(innerStart, innerEnd, subquery);
        }
        bracketDepth = 0;
        opening = closing;
    }
}

void Runner::nestedSteps(int start, int end, const SelectClauses::Statement &statement)
{
    Runner nested(m_scope, m_sql.mid(start, end - start), m_context.dialect, m_depth + 1, m_offset + start);
    nested.setWith(m_context.with);
    nested.setCarry(m_carry);
    for (const Substitution &substitution : m_substitutions)
        if (substitution.start >= start && substitution.start + substitution.length <= end)
            nested.substitute(substitution.start - start, substitution.length, substitution.text);
    int number = 0;
    QList<QueryStep> steps;
    nested.run(statement, steps, number);
    *m_out += steps;
}

void Runner::correlatedStep(QueryStep &head, const SelectClauses::Statement &subquery, const QString &inner,
                            const OuterRows &outer, const QString &probeError)
{
    const QString once = QStringLiteral("相关子查询对外层的每一行各执行一次，不能单独执行。");
    // The outer query's names: its tables' aliases (or names), unless the
    // subquery has a table reached by the same name.
    QStringList outerNames;
    for (const Source &source : m_core->sources)
        if (!source.alias.isEmpty())
            outerNames.append(source.alias);
    for (const SelectClauses::Core &core : subquery.branches)
        for (const Source &source : core.sources)
            outerNames.removeIf(
                [&](const QString &name) { return name.compare(source.alias, Qt::CaseInsensitive) == 0; });
    // Its outer columns: name.column where name is one of those, or a bare
    // name that is a column of the outer tables and of none of its own. A
    // subquery within a picked row's subquery is not offered for picking
    // again.
    QStringList outerColumns;
    QStringList innerColumns;
    QList<Span> innerTables;
    if (subquery.ok && m_substitutions.isEmpty()) {
        allNames();
        for (const QStringList &columns : std::as_const(m_sourceColumns))
            outerColumns += columns;
        for (const SelectClauses::Core &core : subquery.branches)
            for (const Source &source : core.sources) {
                innerTables.append(source.table);
                innerColumns += fetch(StepQueries::columnsOnly(m_context, source.table.text(inner))).names;
            }
    }
    CorrelatedSubquery correlated;
    const QList<SqlToken> tokens = SqlLexer::significant(inner, m_context.dialect);
    const auto isName = [&](int index) {
        return tokens[index].kind == SqlTokenKind::Name || tokens[index].kind == SqlTokenKind::QuotedName
            || tokens[index].kind == SqlTokenKind::Keyword;
    };
    const auto isDot = [&](int index) { return SqlLexer::textOf(inner, tokens[index]) == u"."; };
    const auto inTable = [&](int index) {
        return std::any_of(innerTables.cbegin(), innerTables.cend(), [&](const Span &table) {
            return tokens[index].start >= table.start && tokens[index].start < table.end;
        });
    };
    const auto isBareOuterColumn = [&](int index) {
        if (tokens[index].kind != SqlTokenKind::Name && tokens[index].kind != SqlTokenKind::QuotedName)
            return false;
        if ((index > 0
             && (isDot(index - 1)
                 || SqlLexer::textOf(inner, tokens[index - 1]).compare(u"AS", Qt::CaseInsensitive) == 0))
            || (index + 1 < tokens.size() && isDot(index + 1))
            || (index + 1 < tokens.size() && SqlLexer::textOf(inner, tokens[index + 1]) == u"(") || inTable(index))
            return false;
        const QString name = SqlLexer::unquoted(inner, tokens[index], m_context.dialect);
        return outerColumns.contains(name, Qt::CaseInsensitive) && !innerColumns.contains(name, Qt::CaseInsensitive);
    };
    for (int j = 0; subquery.ok && m_substitutions.isEmpty() && j < tokens.size(); ++j) {
        if (isBareOuterColumn(j)) {
            correlated.references.append(SqlLexer::textOf(inner, tokens[j]).toString());
            correlated.referenceStarts.append(tokens[j].start);
            continue;
        }
        if (j + 2 >= tokens.size() || !isName(j) || !isDot(j + 1) || !isName(j + 2) || (j > 0 && isDot(j - 1))
            || (j + 3 < tokens.size() && isDot(j + 3)))
            continue;
        const QString name = SqlLexer::unquoted(inner, tokens[j], m_context.dialect);
        if (!outerNames.contains(name, Qt::CaseInsensitive))
            continue;
        correlated.references.append(
            inner.mid(tokens[j].start, tokens[j + 2].start + tokens[j + 2].length - tokens[j].start));
        correlated.referenceStarts.append(tokens[j].start);
        j += 2;
    }
    if (correlated.references.isEmpty() || outer.rows.isEmpty()) {
        head.scope = once;
        head.error = probeError;
        return;
    }
    QStringList distinctReferences = correlated.references;
    distinctReferences.removeDuplicates();
    correlated.text = inner;
    correlated.offset = head.clauseStart;
    correlated.with = m_context.with;
    correlated.outerRows = outer.rows;
    // The outer rows, each with the number of its combination of the values
    // the subquery reads, and the clause's verdict on it.
    Fetched rows = fetch(StepQueries::outerRowsPicked(m_context, distinctReferences, outer.condition, outer.rows));
    for (double pick : rows.extra.value(pickColumn))
        correlated.picks.append(std::isnan(pick) ? 0 : int(pick));
    place(head, std::move(rows), distinctReferences.join(QLatin1Char(' ')));
    // The columns the subquery reads come first, where the eye starts.
    QList<int> order = head.readColumns;
    for (int column = 0; column < head.columns.size(); ++column)
        if (!order.contains(column))
            order.append(column);
    const auto reordered = [&](const QStringList &cells) {
        QStringList inOrder;
        for (int column : order)
            inOrder.append(cells.value(column));
        return inOrder;
    };
    head.columns = reordered(head.columns);
    for (QStringList &cells : head.rows)
        cells = reordered(cells);
    for (int i = 0; i < head.readColumns.size(); ++i)
        head.readColumns[i] = i;
    head.scope = once + QStringLiteral("它读外层的 ") + distinctReferences.join(QStringLiteral(", "))
        + QStringLiteral("。在表格里选外层的一行（双击或按回车），看子查询对这一行怎样执行。");
    head.correlated = std::move(correlated);
}

} // namespace QuerySteps::Running
