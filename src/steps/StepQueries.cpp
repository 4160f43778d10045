// SPDX-License-Identifier: GPL-3.0-or-later
#include "StepQueries.h"

#include <QHash>

namespace StepQueries {

namespace {

/// 1 where the condition holds, 2 else: a row an outer join added.
QString matchedOrAdded(const QString &condition)
{
    return QStringLiteral("CASE WHEN (%1) THEN 1 ELSE 2 END AS qx_mark").arg(condition);
}

/// How many rows the query in tail gives, whatever its columns.
QString countOf(const Context &context, const QString &tail, const QString &alias)
{
    return context.with + QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 AS qx_one ") + tail + QStringLiteral(") ")
        + alias;
}

/// "*, " before a step's own columns, nothing without FROM.
QString allColumns(const Clauses &clauses)
{
    return clauses.from.isEmpty() ? QString() : QStringLiteral("*, ");
}

bool isNameToken(const SqlToken &token)
{
    return token.kind == SqlTokenKind::Name || token.kind == SqlTokenKind::QuotedName;
}

/// A list item's alias and its expression: "a + b AS x", "a + b x".
bool aliasOf(SqlDialect dialect, const QString &item, QString &alias, QString &expression)
{
    const QList<SqlToken> tokens = SqlLexer::significant(item, dialect);
    const int n = int(tokens.size());
    if (n < 2 || !isNameToken(tokens[n - 1]))
        return false;
    const SqlToken &before = tokens[n - 2];
    const QStringView beforeText = SqlLexer::textOf(item, before);
    const bool withAs = before.kind == SqlTokenKind::Keyword && beforeText.compare(u"AS", Qt::CaseInsensitive) == 0;
    const bool ended = isNameToken(before) || before.kind == SqlTokenKind::Number || before.kind == SqlTokenKind::String
        || beforeText == u")"
        || (before.kind == SqlTokenKind::Keyword
            && (beforeText.compare(u"END", Qt::CaseInsensitive) == 0
                || beforeText.compare(u"NULL", Qt::CaseInsensitive) == 0));
    if (!withAs && !ended)
        return false;
    const int expressionEnd = withAs ? before.start : tokens[n - 1].start;
    alias = SqlLexer::unquoted(item, tokens[n - 1], dialect);
    expression = item.left(expressionEnd).trimmed();
    return !expression.isEmpty();
}

} // namespace

QString withListNames(SqlDialect dialect, const QString &clause, const QStringList &listItems,
                      const QStringList &tableColumns, bool positions)
{
    if (dialect != SqlDialect::Sqlite || clause.isEmpty())
        return clause;
    QHash<QString, QString> byAlias;
    QStringList expressions;
    for (const QString &item : listItems) {
        QString alias;
        QString expression;
        if (aliasOf(dialect, item, alias, expression)) {
            if (!byAlias.contains(alias.toLower()))
                byAlias.insert(alias.toLower(), expression);
        } else {
            expression = item.trimmed();
        }
        expressions.append(expression);
    }
    const auto isColumn = [&](const QString &name) { return tableColumns.contains(name, Qt::CaseInsensitive); };
    const QList<SqlToken> tokens = SqlLexer::significant(clause, dialect);
    const auto textAt = [&](int index) {
        return index >= 0 && index < tokens.size() ? SqlLexer::textOf(clause, tokens[index]) : QStringView();
    };
    // The replacements from the last, so the earlier positions stay.
    QList<std::pair<const SqlToken *, QString>> replacements;
    // Per open bracket: whether it holds a subquery.
    QList<bool> brackets;
    bool inSubquery = false;
    int itemStart = 0; // first token of the current top-level item of GROUP BY
    for (int i = 0; i < tokens.size(); ++i) {
        const SqlToken &token = tokens[i];
        const QStringView text = textAt(i);
        if (token.kind == SqlTokenKind::Punctuation && text == u"(") {
            const bool subquery = textAt(i + 1).compare(u"SELECT", Qt::CaseInsensitive) == 0
                || textAt(i + 1).compare(u"WITH", Qt::CaseInsensitive) == 0;
            brackets.append(subquery);
            inSubquery = inSubquery || subquery;
            continue;
        }
        if (token.kind == SqlTokenKind::Punctuation && text == u")") {
            if (!brackets.isEmpty())
                brackets.removeLast();
            inSubquery = brackets.contains(true);
            continue;
        }
        if (brackets.isEmpty() && token.kind == SqlTokenKind::Punctuation && text == u",") {
            itemStart = i + 1;
            continue;
        }
        if (inSubquery)
            continue;
        if (positions && brackets.isEmpty() && i == itemStart && token.kind == SqlTokenKind::Number
            && (i + 1 == tokens.size() || textAt(i + 1) == u",")) {
            bool isWhole = false;
            const int position = text.toInt(&isWhole);
            if (isWhole && position >= 1 && position <= expressions.size() && !expressions[position - 1].isEmpty()
                && !expressions[position - 1].endsWith(QLatin1Char('*')))
                replacements.append({&token, expressions[position - 1]});
            continue;
        }
        if (!isNameToken(token) || textAt(i - 1) == u"." || textAt(i + 1) == u"." || textAt(i + 1) == u"(")
            continue;
        const QString name = SqlLexer::unquoted(clause, token, dialect);
        if (!isColumn(name) && byAlias.contains(name.toLower()))
            replacements.append({&token, byAlias.value(name.toLower())});
    }
    QString resolved = clause;
    for (auto replacement = replacements.crbegin(); replacement != replacements.crend(); ++replacement)
        resolved.replace(replacement->first->start, replacement->first->length,
                         QLatin1Char('(') + replacement->second + QLatin1Char(')'));
    return resolved;
}

QString rowsThrough(const Clauses &clauses, Through through)
{
    QString rows = clauses.from.isEmpty() ? QString() : QStringLiteral("FROM ") + clauses.from;
    if (through >= Through::Where && !clauses.where.isEmpty())
        rows += QStringLiteral(" WHERE ") + clauses.where;
    if (through >= Through::GroupBy && !clauses.groupBy.isEmpty())
        rows += QStringLiteral(" GROUP BY ") + clauses.groupBy;
    if (through >= Through::Having && !clauses.having.isEmpty())
        rows += QStringLiteral(" HAVING ") + clauses.having;
    return rows;
}

QString conditionFlag(const QString &condition)
{
    return QStringLiteral("CASE WHEN (%1) THEN 1 WHEN NOT (%1) THEN 0 END").arg(condition);
}

QString firstRows(const Context &context, bool distinct, const QString &columns, const QString &tail)
{
    const bool tsql = context.dialect == SqlDialect::Tsql;
    QString query = context.with + QStringLiteral("SELECT ");
    if (distinct)
        query += QStringLiteral("DISTINCT ");
    if (tsql)
        query += QStringLiteral("TOP %1 ").arg(readRows);
    query += columns + QLatin1Char(' ') + tail;
    if (!tsql)
        query += QStringLiteral(" LIMIT %1").arg(readRows);
    return query;
}

QString asWritten(const Context &context, const QString &text)
{
    return context.with + text;
}

QString rowCount(const Context &context, const QString &tables)
{
    return context.with + QStringLiteral("SELECT COUNT(*) FROM ") + tables;
}

QString columnsOnly(const Context &context, const QString &table)
{
    return context.with + QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE 1=0");
}

QString tableRows(const Context &context, const QString &tables)
{
    return firstRows(context, false, QStringLiteral("*"), QStringLiteral("FROM ") + tables);
}

QString joinCounts(const Context &context, const QString &joined, const QString &condition)
{
    return context.with + QStringLiteral("SELECT COUNT(*), SUM(CASE WHEN (%1) THEN 1 ELSE 0 END) FROM ").arg(condition)
        + joined;
}

QString crossProductFlagged(const Context &context, const QString &left, const QString &right, const QString &condition)
{
    return firstRows(context, false, QStringLiteral("*, ") + conditionFlag(condition) + QStringLiteral(" AS qx_mark"),
                     QStringLiteral("FROM ") + left + QStringLiteral(" CROSS JOIN ") + right);
}

QString unmatchedRows(const Context &context, const QString &joined, const QString &condition)
{
    return firstRows(context, false, QStringLiteral("*, ") + matchedOrAdded(condition),
                     QStringLiteral("FROM ") + joined
                         + QStringLiteral(" WHERE CASE WHEN (%1) THEN 0 ELSE 1 END = 1").arg(condition));
}

QString joinedRowsMarked(const Context &context, const QString &joined, const QString &condition)
{
    return firstRows(context, false, QStringLiteral("*, ") + matchedOrAdded(condition),
                     QStringLiteral("FROM ") + joined);
}

QString whereCounts(const Context &context, const Clauses &clauses)
{
    return context.with
        + QStringLiteral("SELECT COUNT(*), SUM(CASE WHEN (%1) THEN 1 ELSE 0 END), "
                         "SUM(CASE WHEN NOT (%1) THEN 1 ELSE 0 END) ")
              .arg(clauses.where)
        + rowsThrough(clauses, Through::From);
}

QString whereRows(const Context &context, const Clauses &clauses)
{
    // Without FROM there is one row of no columns: "*" names none.
    return firstRows(context, false, allColumns(clauses) + conditionFlag(clauses.where) + QStringLiteral(" AS qx_mark"),
                     rowsThrough(clauses, Through::From));
}

QString keptCount(const Context &context, const Clauses &clauses)
{
    return context.with + QStringLiteral("SELECT COUNT(*) ") + rowsThrough(clauses, Through::Where);
}

QString keptRows(const Context &context, const Clauses &clauses)
{
    return firstRows(context, false, allColumns(clauses) + QStringLiteral("1 AS qx_mark"),
                     rowsThrough(clauses, Through::Where));
}

QString groupSizes(const Context &context, const Clauses &clauses)
{
    return context.with
        + QStringLiteral("SELECT COUNT(*) AS qx_size, DENSE_RANK() OVER (ORDER BY %1) AS qx_group ")
              .arg(clauses.groupBy)
        + rowsThrough(clauses, Through::GroupBy) + QStringLiteral(" ORDER BY qx_group");
}

QString rowsByGroup(const Context &context, const Clauses &clauses)
{
    return firstRows(context, false, QStringLiteral("*"),
                     rowsThrough(clauses, Through::Where) + QStringLiteral(" ORDER BY ") + clauses.groupBy);
}

QString havingRows(const Context &context, const Clauses &clauses)
{
    const QString keys = clauses.groupBy.isEmpty() ? QString() : clauses.groupBy + QStringLiteral(", ");
    return firstRows(context, false,
                     keys + QStringLiteral("COUNT(*) AS 行数, ") + conditionFlag(clauses.having)
                         + QStringLiteral(" AS qx_mark"),
                     rowsThrough(clauses, Through::GroupBy));
}

QString havingKeptCount(const Context &context, const Clauses &clauses)
{
    return countOf(context, rowsThrough(clauses, Through::Having), QStringLiteral("qx_kept"));
}

QString selectRows(const Context &context, const Clauses &clauses)
{
    return firstRows(context, false, clauses.columns, rowsThrough(clauses, Through::Having));
}

QString selectCount(const Context &context, const Clauses &clauses)
{
    return countOf(context, rowsThrough(clauses, Through::Having), QStringLiteral("qx_rows"));
}

QString distinctRows(const Context &context, const Clauses &clauses)
{
    return firstRows(context, true, clauses.columns, rowsThrough(clauses, Through::Having));
}

QString distinctCount(const Context &context, const Clauses &clauses, int columnCount)
{
    QString query = context.with + QStringLiteral("SELECT COUNT(*) FROM (SELECT DISTINCT ") + clauses.columns
        + QLatin1Char(' ') + rowsThrough(clauses, Through::Having) + QStringLiteral(") qx_distinct");
    // A derived table needs a name for every column in T-SQL.
    if (context.dialect == SqlDialect::Tsql) {
        QStringList names;
        for (int column = 1; column <= columnCount; ++column)
            names.append(QStringLiteral("qx_%1").arg(column));
        query += QLatin1Char('(') + names.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    return query;
}

QString orderedRows(const Context &context, const Clauses &clauses, const QString &keys)
{
    return firstRows(context, clauses.distinct, clauses.columns,
                     rowsThrough(clauses, Through::Having) + QStringLiteral(" ORDER BY ") + keys);
}

QString subqueryProbe(const Context &context, const QString &subquery)
{
    return context.with + QStringLiteral("SELECT * FROM (") + subquery + QStringLiteral(") qx_probe WHERE 1=0");
}

QString outerRowsPicked(const Context &context, const QStringList &references, const QString &condition,
                        const QString &outerRows)
{
    QString columns =
        QStringLiteral("*, DENSE_RANK() OVER (ORDER BY %1) AS qx_pick").arg(references.join(QStringLiteral(", ")));
    if (!condition.isEmpty())
        columns += QStringLiteral(", ") + conditionFlag(condition) + QStringLiteral(" AS qx_mark");
    return firstRows(context, false, columns, outerRows);
}

QString valueInPickedRow(SqlDialect dialect, const QString &reference, const QString &order, const QString &outerRows,
                         int pick)
{
    const QString numbered =
        QStringLiteral("SELECT %1 AS qx_v, DENSE_RANK() OVER (ORDER BY %2) AS qx_pick ").arg(reference, order)
        + outerRows;
    // One pass over the placeholders: the learner's text may hold "%1".
    const QString number = QString::number(pick);
    return dialect == SqlDialect::Tsql
        ? QStringLiteral("(SELECT TOP 1 qx_v FROM (%1) AS qx_pin WHERE qx_pick = %2)").arg(numbered, number)
        : QStringLiteral("(SELECT qx_v FROM (%1) AS qx_pin WHERE qx_pick = %2 LIMIT 1)").arg(numbered, number);
}

QString pickedValues(const Context &context, const QStringList &valueQueries)
{
    QStringList values;
    for (int i = 0; i < valueQueries.size(); ++i)
        values.append(valueQueries[i] + QStringLiteral(" AS v%1").arg(i + 1));
    return context.with + QStringLiteral("SELECT ") + values.join(QStringLiteral(", "));
}

} // namespace StepQueries
