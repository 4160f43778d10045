// SPDX-License-Identifier: GPL-3.0-or-later
#include "StepQueries.h"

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

} // namespace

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
    return firstRows(context, false,
                     QStringLiteral("*, ") + conditionFlag(clauses.where) + QStringLiteral(" AS qx_mark"),
                     rowsThrough(clauses, Through::From));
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
