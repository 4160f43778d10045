// SPDX-License-Identifier: GPL-3.0-or-later
#include "QuerySteps.h"

#include "components/data/DatabaseConnection.h"
#include "components/data/RecordSet.h"
#include "components/sql/StatementKind.h"
#include "components/text/CellText.h"

#include <QSet>

#include <cmath>

namespace QuerySteps {

QString shortText(const QString &text)
{
    const QString line = text.simplified();
    constexpr int limit = 40;
    return line.size() <= limit ? line : line.left(limit - 1).trimmed() + QStringLiteral("…");
}

namespace {

using SelectClauses::JoinKind;
using SelectClauses::Source;
using SelectClauses::Span;

const QString markColumn = QStringLiteral("qx_mark");
const QString groupColumn = QStringLiteral("qx_group");
const QString sizeColumn = QStringLiteral("qx_size");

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
    bool truncated = false;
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

class Runner
{
public:
    Runner(DatabaseConnection &connection, const QString &sql, SqlDialect dialect, int depth, int offset)
        : m_conn(connection)
        , m_sql(sql)
        , m_dialect(dialect)
        , m_depth(depth)
        , m_offset(offset)
    {
    }

    bool run(const SelectClauses::Statement &statement, QList<QueryStep> &out, int &number);
    Fetched fetch(const QString &query, bool cap = true);

    /// "WITH … " of the statement, put before every query.
    QString m_with;
    /// In force for every query built from the text (never for the titles).
    QList<Substitution> m_subs;

private:
    bool tsql() const { return m_dialect == SqlDialect::Tsql; }
    /// The text from start to end as the queries carry it.
    QString slice(int start, int end) const
    {
        QString out;
        int at = start;
        for (const Substitution &sub : m_subs) {
            if (sub.start < at || sub.start + sub.length > end)
                continue;
            out.append(QStringView(m_sql).mid(at, sub.start - at));
            out.append(sub.text);
            at = sub.start + sub.length;
        }
        out.append(QStringView(m_sql).mid(at, end - at));
        return out;
    }
    QString text(const Span &span) const { return span.present() ? slice(span.start, span.end) : QString(); }
    QString content(const Span &span) const { return span.present() ? slice(span.contentStart, span.end) : QString(); }
    /// The text as the learner wrote it, for titles and the columns a clause reads.
    QString shown(const Span &span) const { return span.text(m_sql); }
    QString shownContent(const Span &span) const { return span.content(m_sql); }
    /// SELECT [DISTINCT] list rest, reading at most rowCap + 1 rows.
    QString capped(bool distinct, const QString &list, const QString &rest) const
    {
        QString q = m_with + QStringLiteral("SELECT ");
        if (distinct)
            q += QStringLiteral("DISTINCT ");
        if (tsql())
            q += QStringLiteral("TOP %1 ").arg(rowCap + 1);
        q += list + QLatin1Char(' ') + rest;
        if (!tsql())
            q += QStringLiteral(" LIMIT %1").arg(rowCap + 1);
        return q;
    }
    /// The numbers of a query's first row (NULL as 0); false on a failure.
    bool numbers(const QString &query, QList<qint64> &values, QString &error);
    /// Columns each source gives, qualified by its alias.
    QStringList scopeOf(int sourceCount);
    QueryStep &add(const QString &title, const Span &clause);
    void place(QueryStep &step, Fetched &&rows, const QString &clauseText);
    /// Steps of the subqueries in m_sql between from and to (a clause's content).
    void subquerySteps(int from, int to, QList<QueryStep> &out, const OuterRows &outer);
    /// The step of a correlated subquery: its outer rows to pick from.
    void correlatedStep(QueryStep &head, const SelectClauses::Statement &sub, const QString &inner,
                        const OuterRows &outer, const QString &probeError);

    DatabaseConnection &m_conn;
    QString m_sql;
    SqlDialect m_dialect;
    int m_depth;
    int m_offset;
    const SelectClauses::Core *m_core = nullptr;
    QList<QStringList> m_sourceColumns;
    QList<QueryStep> *m_out = nullptr;
    int *m_number = nullptr;
};

double numberOf(const RecordSet &records, int row, int field)
{
    if (records.isNull(row, field))
        return std::nan("");
    bool ok = false;
    const double value = records.textAt(row, field).toDouble(&ok);
    return ok ? value : std::nan("");
}

Fetched Runner::fetch(const QString &query, bool cap)
{
    Fetched f;
    RecordSet records;
    records.bindConnection(&m_conn);
    if (!records.open(query)) {
        f.error = m_conn.lastErrorDetail().message;
        if (f.error.isEmpty())
            f.error = m_conn.lastError();
        return f;
    }
    f.ok = true;
    QList<int> own;
    QList<int> added;
    for (int field = 0; field < records.fieldCount(); ++field) {
        const QString name = records.fieldName(field);
        if (name.startsWith(QLatin1String("qx_"), Qt::CaseInsensitive)) {
            added.append(field);
        } else {
            own.append(field);
            f.names.append(name);
        }
    }
    int count = records.recordCount();
    if (cap && count > rowCap) {
        f.truncated = true;
        count = rowCap;
    } else if (count > rowCap) {
        f.truncated = true;
        count = rowCap;
    }
    f.rows.reserve(count);
    for (int row = 0; row < count; ++row) {
        QStringList cells;
        cells.reserve(own.size());
        for (int field : own)
            cells.append(records.isNull(row, field)
                             ? QString()
                             : CellText::displayText(records.fieldType(field), records.textAt(row, field)));
        f.rows.append(cells);
        for (int field : added)
            f.extra[records.fieldName(field).toLower()].append(numberOf(records, row, field));
    }
    return f;
}

bool Runner::numbers(const QString &query, QList<qint64> &values, QString &error)
{
    RecordSet records;
    records.bindConnection(&m_conn);
    values.clear();
    if (!records.open(query) || records.recordCount() < 1) {
        error = m_conn.lastErrorDetail().message;
        if (error.isEmpty())
            error = m_conn.lastError();
        return false;
    }
    for (int field = 0; field < records.fieldCount(); ++field) {
        const double v = numberOf(records, 0, field);
        values.append(std::isnan(v) ? 0 : qint64(std::llround(v)));
    }
    return true;
}

QStringList Runner::scopeOf(int sourceCount)
{
    QStringList names;
    for (int i = 0; i < sourceCount && i < m_core->sources.size(); ++i) {
        const Source &src = m_core->sources[i];
        if (m_sourceColumns.size() <= i) {
            Fetched f = fetch(
                m_with + QStringLiteral("SELECT * FROM ") + text(src.table) + QStringLiteral(" WHERE 1=0"), false);
            m_sourceColumns.append(f.names);
        }
        for (const QString &column : m_sourceColumns[i])
            names.append(src.alias.isEmpty() ? column : src.alias + QLatin1Char('.') + column);
    }
    return names;
}

QueryStep &Runner::add(const QString &title, const Span &clause)
{
    QueryStep step;
    step.title = QStringLiteral("第%1步 ").arg(++*m_number) + title;
    step.clauseStart = clause.start + m_offset;
    step.clauseEnd = clause.end + m_offset;
    step.depth = m_depth;
    m_out->append(step);
    return m_out->last();
}

void Runner::place(QueryStep &step, Fetched &&f, const QString &clauseText)
{
    step.columns = f.names;
    step.rows = std::move(f.rows);
    step.truncated = f.truncated;
    if (!f.ok)
        step.error = f.error;
    const QList<double> marks = f.extra.value(markColumn);
    if (!marks.isEmpty()) {
        for (double m : marks)
            step.marks.append(std::isnan(m) ? StepRowMark::Unknown
                                  : m == 1  ? StepRowMark::Kept
                                  : m == 2  ? StepRowMark::Added
                                            : StepRowMark::Removed);
    }
    const QList<double> groups = f.extra.value(groupColumn);
    const QList<double> sizes = f.extra.value(sizeColumn);
    for (int i = 0; i < groups.size(); ++i) {
        step.groups.append(std::isnan(groups[i]) ? 0 : int(groups[i]));
        step.groupSizes.append(i < sizes.size() && !std::isnan(sizes[i]) ? int(sizes[i]) : 0);
    }
    if (!clauseText.isEmpty()) {
        const QStringList read = SelectClauses::namesIn(clauseText, m_dialect);
        for (int c = 0; c < step.columns.size(); ++c)
            if (read.contains(step.columns[c], Qt::CaseInsensitive))
                step.readColumns.append(c);
    }
}

QString scopeText(QStringList names)
{
    // A group key that is also a selected column is one name in scope.
    names.removeDuplicates();
    return QStringLiteral("可用的名字：") + names.join(QStringLiteral(", "));
}

bool Runner::run(const SelectClauses::Statement &s, QList<QueryStep> &out, int &number)
{
    m_out = &out;
    m_number = &number;
    if (s.with.present())
        m_with = text(s.with) + QLatin1Char(' ');
    const bool compound = s.branches.size() > 1;
    QString lastList;
    QString lastRest;
    bool lastDistinct = false;
    const int baseDepth = m_depth;
    for (int b = 0; b < s.branches.size(); ++b) {
        const SelectClauses::Core &core = s.branches[b];
        m_core = &core;
        m_sourceColumns.clear();
        if (compound) {
            // A heading for the branch; its steps hang under it.
            m_depth = baseDepth;
            QueryStep head;
            head.title = QStringLiteral("分支 %1：").arg(b + 1) + shortText(shown(core.whole));
            head.clauseStart = core.whole.start + m_offset;
            head.clauseEnd = core.whole.end + m_offset;
            head.depth = m_depth;
            out.append(head);
            m_depth = baseDepth + 1;
        }
        const QString fromAll = core.from.present() ? content(core.from) : QString();
        // FROM: one step per table that is not the right side of a JOIN.
        // Rows of the tables so far (a join's left side), -1 when unknown.
        qint64 rowsSoFar = -1;
        for (int i = 0; i < core.sources.size(); ++i) {
            const Source &src = core.sources[i];
            const QString table = text(src.table);
            if (src.join == JoinKind::First || src.join == JoinKind::Comma) {
                QList<qint64> n;
                QString error;
                const bool counted = numbers(m_with + QStringLiteral("SELECT COUNT(*) FROM ") + table, n, error);
                Span clause = src.table;
                if (i == 0)
                    clause.start = core.from.start;
                if (!counted)
                    rowsSoFar = -1;
                else if (src.join == JoinKind::First)
                    rowsSoFar = n[0];
                else if (rowsSoFar >= 0)
                    rowsSoFar *= n[0];
                QueryStep &step = add(
                    QStringLiteral("FROM %1：%2 行").arg(shortText(shown(src.table))).arg(counted ? n[0] : 0), clause);
                place(step, fetch(capped(false, QStringLiteral("*"), QStringLiteral("FROM ") + table)), QString());
                if (!counted)
                    step.error = error;
                step.scope = scopeText(scopeOf(i + 1));
                if (src.derived && m_depth < 3)
                    subquerySteps(src.table.start, src.table.end, out, {});
                continue;
            }
            // A JOIN: the tables so far on the left, this one on the right.
            const QString left = slice(core.from.contentStart, core.sources[i - 1].whole.end);
            const QString joined = slice(core.from.contentStart, src.whole.end);
            const QString words = src.joinWords.toUpper();
            if (src.join == JoinKind::Cross || src.join == JoinKind::Natural || src.usingColumns.present()) {
                QList<qint64> n;
                QString error;
                const bool counted = numbers(m_with + QStringLiteral("SELECT COUNT(*) FROM ") + joined, n, error);
                const QString how =
                    src.usingColumns.present() ? QLatin1Char(' ') + shortText(shown(src.usingColumns)) : QString();
                QueryStep &step = add(QStringLiteral("%1 %2%3：%4 行")
                                          .arg(words, shortText(shown(src.table)), how)
                                          .arg(counted ? n[0] : 0),
                                      src.whole);
                place(step, fetch(capped(false, QStringLiteral("*"), QStringLiteral("FROM ") + joined)), QString());
                if (!counted)
                    step.error = error;
                step.scope = scopeText(scopeOf(i + 1));
                continue;
            }
            const QString cond = content(src.on);
            const QString flag = QStringLiteral("CASE WHEN (%1) THEN 1 WHEN NOT (%1) THEN 0 END AS qx_mark").arg(cond);
            // Rows the join adds for a table side without a match: the ON
            // condition is not true for them.
            const QString padded = QStringLiteral("CASE WHEN (%1) THEN 1 ELSE 2 END AS qx_mark").arg(cond);
            QList<qint64> n;
            QString error;
            bool counted = numbers(
                m_with + QStringLiteral("SELECT COUNT(*), SUM(CASE WHEN (%1) THEN 1 ELSE 0 END) FROM ").arg(cond)
                    + joined,
                n, error);
            QList<qint64> sides{rowsSoFar};
            QList<qint64> right;
            if (counted && rowsSoFar < 0)
                counted = numbers(m_with + QStringLiteral("SELECT COUNT(*) FROM ") + left, sides, error);
            counted = counted && numbers(m_with + QStringLiteral("SELECT COUNT(*) FROM ") + table, right, error);
            const qint64 total = counted ? n[0] : 0;
            const qint64 matched = counted ? n[1] : 0;
            const qint64 product = counted ? sides[0] * right[0] : 0;
            rowsSoFar = counted ? total : -1;
            const bool outer = src.join == JoinKind::Left || src.join == JoinKind::Right || src.join == JoinKind::Full;
            const QString shownCond = shownContent(src.on);
            QString title = QStringLiteral("%1 %2 ON %3：匹配 %4 行")
                                .arg(words, shortText(shown(src.table)), shortText(shownCond))
                                .arg(matched);
            if (outer)
                title += QStringLiteral("，补上未匹配的 %1 行").arg(total - matched);
            const bool small = counted && product <= crossProductCap;
            if (counted && !small)
                title += QStringLiteral("（叉积有 %1 行，只显示连接后的行）").arg(product);
            QueryStep &step = add(title, src.whole);
            if (small) {
                Fetched f = fetch(capped(false, QStringLiteral("*, ") + flag,
                                         QStringLiteral("FROM ") + left + QStringLiteral(" CROSS JOIN ") + table));
                if (outer && f.ok) {
                    Fetched more =
                        fetch(capped(false, QStringLiteral("*, ") + padded,
                                     QStringLiteral("FROM ") + joined
                                         + QStringLiteral(" WHERE CASE WHEN (%1) THEN 0 ELSE 1 END = 1").arg(cond)));
                    if (!more.ok) {
                        f.ok = false;
                        f.error = more.error;
                    }
                    f.rows += more.rows;
                    f.extra[markColumn] += more.extra.value(markColumn);
                }
                place(step, std::move(f), shownCond);
            } else {
                place(step, fetch(capped(false, QStringLiteral("*, ") + padded, QStringLiteral("FROM ") + joined)),
                      shownCond);
            }
            if (!counted)
                step.error = error;
            step.scope = scopeText(scopeOf(i + 1));
        }
        const QStringList allNames = scopeOf(int(core.sources.size()));
        QString rest = core.from.present() ? QStringLiteral("FROM ") + fromAll : QString();
        if (core.where.present()) {
            const QString cond = content(core.where);
            QList<qint64> n;
            QString error;
            const bool counted = numbers(m_with
                                             + QStringLiteral("SELECT COUNT(*), SUM(CASE WHEN (%1) THEN 1 ELSE 0 END), "
                                                              "SUM(CASE WHEN NOT (%1) THEN 1 ELSE 0 END) ")
                                                   .arg(cond)
                                             + rest,
                                         n, error);
            const qint64 kept = counted ? n[1] : 0;
            const qint64 removed = counted ? n[2] : 0;
            const qint64 unknown = counted ? n[0] - kept - removed : 0;
            QueryStep &step = add(QStringLiteral("WHERE %1：保留 %2 行，去掉 %3 行，未知 %4 行")
                                      .arg(shortText(shownContent(core.where)))
                                      .arg(kept)
                                      .arg(removed)
                                      .arg(unknown),
                                  core.where);
            place(step,
                  fetch(capped(false,
                               QStringLiteral("*, CASE WHEN (%1) THEN 1 WHEN NOT (%1) THEN 0 END AS qx_mark").arg(cond),
                               rest)),
                  shownContent(core.where));
            if (!counted)
                step.error = error;
            step.scope = scopeText(allNames);
            // A subquery here runs for each row of FROM.
            if (m_depth < 3 && SelectClauses::hasSubquery(cond, m_dialect))
                subquerySteps(core.where.contentStart, core.where.end, out, {rest, cond});
            rest += QStringLiteral(" WHERE ") + cond;
        }
        const bool grouped = core.groupBy.present();
        QString groupKeys;
        qint64 groupCount = 1;
        if (grouped) {
            groupKeys = content(core.groupBy);
            // The groups in the engine's order, numbered by DENSE_RANK with
            // their sizes; the rows sorted on the same keys then fall into
            // them one group after another (the sort reads only the first
            // rows, never the whole table in order).
            RecordSet groups;
            groups.bindConnection(&m_conn);
            const bool counted =
                groups.open(m_with
                            + QStringLiteral("SELECT COUNT(*) AS qx_size, DENSE_RANK() OVER (ORDER BY %1) AS qx_group ")
                                  .arg(groupKeys)
                            + rest + QStringLiteral(" GROUP BY ") + groupKeys + QStringLiteral(" ORDER BY qx_group"));
            const QString error = counted ? QString() : m_conn.lastErrorDetail().message;
            groupCount = counted ? std::max(0, groups.recordCount()) : 0;
            QueryStep &step = add(
                QStringLiteral("GROUP BY %1：分成 %2 组").arg(shortText(shownContent(core.groupBy))).arg(groupCount),
                core.groupBy);
            place(step, fetch(capped(false, QStringLiteral("*"), rest + QStringLiteral(" ORDER BY ") + groupKeys)),
                  shownContent(core.groupBy));
            int group = 0;
            qint64 left = 0;
            for (int r = 0; r < step.rows.size() && counted; ++r) {
                while (left == 0 && group < groupCount) {
                    const double size = numberOf(groups, group, 0);
                    left = std::isnan(size) ? 0 : qint64(size);
                    ++group;
                }
                const double number = numberOf(groups, group - 1, 1);
                step.groups.append(std::isnan(number) ? group : int(number));
                step.groupSizes.append(int(numberOf(groups, group - 1, 0)));
                --left;
            }
            if (!counted)
                step.error = error;
            step.scope = scopeText(allNames);
        }
        QString groupedRest = rest + (grouped ? QStringLiteral(" GROUP BY ") + groupKeys : QString());
        if (core.having.present()) {
            const QString cond = content(core.having);
            const QString keys = grouped ? groupKeys + QStringLiteral(", ") : QString();
            Fetched f = fetch(capped(
                false,
                keys
                    + QStringLiteral("COUNT(*) AS 行数, CASE WHEN (%1) THEN 1 WHEN NOT (%1) THEN 0 END AS qx_mark")
                          .arg(cond),
                groupedRest));
            // Every group read: the kept ones are counted there; else by a query.
            QList<qint64> n{qint64(f.extra.value(markColumn).count(1.0))};
            QString error;
            const bool counted = f.ok
                && (!f.truncated
                    || numbers(m_with + QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 AS qx_one ") + groupedRest
                                   + QStringLiteral(" HAVING ") + cond + QStringLiteral(") qx_kept"),
                               n, error));
            const qint64 kept = counted ? n[0] : 0;
            QueryStep &step = add(QStringLiteral("HAVING %1：保留 %2 组，去掉 %3 组")
                                      .arg(shortText(shownContent(core.having)))
                                      .arg(kept)
                                      .arg(groupCount - kept),
                                  core.having);
            place(step, std::move(f), shownContent(core.having));
            if (!counted && step.error.isEmpty())
                step.error = error;
            step.scope = scopeText(grouped ? SelectClauses::splitTopLevel(groupKeys, m_dialect)
                                           + QStringList{QStringLiteral("聚合函数")}
                                           : QStringList{QStringLiteral("聚合函数")});
            // A subquery here names the groups' keys: it runs for the rows
            // before grouping, whose keys are the groups'.
            if (m_depth < 3 && SelectClauses::hasSubquery(cond, m_dialect))
                subquerySteps(core.having.contentStart, core.having.end, out, {rest, {}});
            groupedRest += QStringLiteral(" HAVING ") + cond;
        }
        const QString list = content(core.list);
        {
            Fetched f = fetch(capped(false, list, groupedRest));
            // Every row read: that is the count; else the rows the clauses
            // before give (the column list changes no count but for an
            // aggregate without GROUP BY, which gives one row).
            QList<qint64> n{qint64(f.rows.size())};
            QString error;
            if (f.truncated
                && !numbers(m_with + QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 AS qx_one ") + groupedRest
                                + QStringLiteral(") qx_rows"),
                            n, error))
                n[0] = 0;
            const qint64 total = n[0];
            QueryStep &step =
                add(QStringLiteral("SELECT %1：%2 行").arg(shortText(shownContent(core.list))).arg(total), core.select);
            const QStringList outputs = f.names;
            place(step, std::move(f), QString());
            step.scope = scopeText(
                (grouped || core.having.present() ? SelectClauses::splitTopLevel(groupKeys, m_dialect) : allNames)
                + outputs);
            if (m_depth < 3 && SelectClauses::hasSubquery(list, m_dialect))
                subquerySteps(core.list.contentStart, core.list.end, out, {rest, {}});
            if (core.distinct) {
                Fetched d = fetch(capped(true, list, groupedRest));
                QString count;
                // A derived table needs a name for every column in T-SQL.
                QStringList names;
                for (int c = 0; c < outputs.size(); ++c)
                    names.append(QStringLiteral("qx_%1").arg(c + 1));
                const QString columns =
                    tsql() ? QStringLiteral("(") + names.join(QLatin1Char(',')) + QLatin1Char(')') : QString();
                QList<qint64> n;
                QString error;
                const bool counted =
                    numbers(m_with + QStringLiteral("SELECT COUNT(*) FROM (SELECT DISTINCT ") + list + QLatin1Char(' ')
                                + groupedRest + QStringLiteral(") qx_distinct") + columns,
                            n, error);
                QueryStep &ds = add(QStringLiteral("DISTINCT：%1 行").arg(counted ? n[0] : 0), core.distinctWord);
                place(ds, std::move(d), QString());
                if (!counted)
                    ds.error = error;
                ds.scope = scopeText(outputs);
            }
        }
        lastList = list;
        lastRest = groupedRest;
        lastDistinct = core.distinct;
        if (!compound && core.top.present() && !s.orderBy.present()) {
            // TOP without ORDER BY: the statement as written.
            Fetched f = fetch(m_with + text(s.body), false);
            QueryStep &step = add(
                QStringLiteral("TOP %1：%2 行").arg(shortText(shownContent(core.top))).arg(f.rows.size()), core.top);
            place(step, std::move(f), QString());
        }
    }
    m_depth = baseDepth;
    if (compound) {
        const Span last = s.branches.last().whole;
        const QString all = slice(s.branches.first().whole.start, last.end);
        Fetched f = fetch(m_with + all, false);
        Span clause = s.setOperatorSpans.isEmpty() ? last : s.setOperatorSpans.first();
        QueryStep &step =
            add(QStringLiteral("%1：%2 行").arg(s.setOperators.join(QLatin1Char(' '))).arg(f.rows.size()), clause);
        place(step, std::move(f), QString());
        step.scope = scopeText(step.columns);
    }
    if (s.orderBy.present()) {
        const QString keys = content(s.orderBy);
        Fetched f;
        if (compound) {
            f = fetch(m_with + slice(s.branches.first().whole.start, s.orderBy.end), false);
        } else {
            f = fetch(capped(lastDistinct, lastList, lastRest + QStringLiteral(" ORDER BY ") + keys));
        }
        QueryStep &step = add(QStringLiteral("ORDER BY %1").arg(shortText(shownContent(s.orderBy))), s.orderBy);
        place(step, std::move(f), shownContent(s.orderBy));
        step.scope = scopeText(step.columns);
    }
    if (s.limit.present() || (!compound && s.branches.first().top.present() && s.orderBy.present())) {
        Fetched f = fetch(m_with + text(s.body), false);
        const Span clause = s.limit.present() ? s.limit : s.branches.first().top;
        const QString word = s.limit.present() ? shown(s.limit) : QStringLiteral("TOP ") + shownContent(clause);
        QueryStep &step = add(QStringLiteral("%1：%2 行").arg(shortText(word)).arg(f.rows.size()), clause);
        place(step, std::move(f), QString());
        step.scope = scopeText(step.columns);
    }
    return true;
}

/// Steps of the subqueries of a clause: an uncorrelated one runs on its own
/// as a nested list; a correlated one (it fails alone: it names the outer
/// query's columns) shows the outer rows, for the learner to pick one.
void Runner::subquerySteps(int from, int to, QList<QueryStep> &out, const OuterRows &outer)
{
    const QString clauseText = m_sql.mid(from, to - from);
    const QList<SqlToken> tokens = SqlLexer::significant(clauseText, m_dialect);
    int depth = 0;
    for (int i = 0; i < tokens.size(); ++i) {
        const QStringView t = SqlLexer::textOf(clauseText, tokens[i]);
        const bool quoted = tokens[i].kind == SqlTokenKind::String || tokens[i].kind == SqlTokenKind::QuotedName;
        if (!quoted && t == u")") {
            --depth;
            continue;
        }
        if (quoted || t != u"(")
            continue;
        ++depth;
        if (depth != 1 || i + 1 >= tokens.size()
            || SqlLexer::textOf(clauseText, tokens[i + 1]).compare(QLatin1String("SELECT"), Qt::CaseInsensitive) != 0)
            continue;
        int level = 1;
        int k = i + 1;
        for (; k < tokens.size(); ++k) {
            const QStringView w = SqlLexer::textOf(clauseText, tokens[k]);
            const bool q = tokens[k].kind == SqlTokenKind::String || tokens[k].kind == SqlTokenKind::QuotedName;
            if (!q && w == u"(")
                ++level;
            else if (!q && w == u")" && --level == 0)
                break;
        }
        if (k >= tokens.size())
            return;
        // In m_sql: the subquery as written, and as its queries carry it.
        const int innerStart = from + tokens[i + 1].start;
        const int innerEnd = from + tokens[k].start;
        const QString inner = m_sql.mid(innerStart, innerEnd - innerStart);
        const QString innerRun = slice(innerStart, innerEnd);
        const int innerOffset = m_offset + innerStart;
        const SelectClauses::Statement sub = SelectClauses::cut(inner, m_dialect);
        // Correlated when it cannot run on its own.
        RecordSet probe;
        probe.bindConnection(&m_conn);
        const bool alone = sub.ok
            && probe.open(m_with + QStringLiteral("SELECT * FROM (") + innerRun
                          + QStringLiteral(") qx_probe WHERE 1=0"));
        const QString probeError = sub.ok ? m_conn.lastErrorDetail().message : sub.error;
        probe.close();
        QueryStep head;
        head.title = alone ? QStringLiteral("子查询：") + shortText(inner)
                           : QStringLiteral("相关子查询（引用外层查询的列）：") + shortText(inner);
        head.clauseStart = innerOffset;
        head.clauseEnd = innerOffset + int(inner.size());
        head.depth = m_depth + 1;
        if (!alone) {
            correlatedStep(head, sub, inner, outer, probeError);
            out.append(head);
        } else {
            out.append(head);
            Runner nested(m_conn, inner, m_dialect, m_depth + 1, innerOffset);
            nested.m_with = m_with;
            for (const Substitution &s : m_subs)
                if (s.start >= innerStart && s.start + s.length <= innerEnd)
                    nested.m_subs.append({s.start - innerStart, s.length, s.text});
            int nestedNumber = 0;
            QList<QueryStep> steps;
            nested.run(sub, steps, nestedNumber);
            out += steps;
        }
        depth = 0;
        i = k;
    }
}

void Runner::correlatedStep(QueryStep &head, const SelectClauses::Statement &sub, const QString &inner,
                            const OuterRows &outer, const QString &probeError)
{
    const QString once = QStringLiteral("相关子查询对外层的每一行各执行一次，不能单独执行。");
    // The outer query's names: its tables' aliases (or names), unless the
    // subquery has a table reached by the same name.
    QStringList outerNames;
    for (const Source &src : m_core->sources)
        if (!src.alias.isEmpty())
            outerNames.append(src.alias);
    for (const SelectClauses::Core &core : sub.branches)
        for (const Source &src : core.sources)
            outerNames.removeIf([&](const QString &n) { return n.compare(src.alias, Qt::CaseInsensitive) == 0; });
    // Its outer columns: name.column where name is one of those. A subquery
    // within a picked row's subquery is not offered for picking again.
    CorrelatedSubquery c;
    const QList<SqlToken> tokens = SqlLexer::significant(inner, m_dialect);
    const auto isName = [&](int j) {
        return tokens[j].kind == SqlTokenKind::Name || tokens[j].kind == SqlTokenKind::QuotedName
            || tokens[j].kind == SqlTokenKind::Keyword;
    };
    const auto isDot = [&](int j) { return SqlLexer::textOf(inner, tokens[j]) == u"."; };
    for (int j = 0; sub.ok && m_subs.isEmpty() && j + 2 < tokens.size(); ++j) {
        if (!isName(j) || !isDot(j + 1) || !isName(j + 2) || (j > 0 && isDot(j - 1))
            || (j + 3 < tokens.size() && isDot(j + 3)))
            continue;
        const QString name = SqlLexer::unquoted(inner, tokens[j], m_dialect);
        if (!outerNames.contains(name, Qt::CaseInsensitive))
            continue;
        const QString reference =
            inner.mid(tokens[j].start, tokens[j + 2].start + tokens[j + 2].length - tokens[j].start);
        c.references.append(reference);
        c.referenceStarts.append(tokens[j].start);
        j += 2;
    }
    if (c.references.isEmpty() || outer.rows.isEmpty()) {
        head.scope = once;
        head.error = probeError;
        return;
    }
    QStringList distinct = c.references;
    distinct.removeDuplicates();
    c.text = inner;
    c.offset = head.clauseStart;
    c.with = m_with;
    c.outerRows = outer.rows;
    // The outer rows, each with the number of its combination of the values
    // the subquery reads, and the clause's verdict on it.
    QString list =
        QStringLiteral("*, DENSE_RANK() OVER (ORDER BY %1) AS qx_pick").arg(distinct.join(QStringLiteral(", ")));
    if (!outer.condition.isEmpty())
        list += QStringLiteral(", CASE WHEN (%1) THEN 1 WHEN NOT (%1) THEN 0 END AS qx_mark").arg(outer.condition);
    Fetched f = fetch(capped(false, list, outer.rows));
    for (double pick : f.extra.value(QStringLiteral("qx_pick")))
        c.picks.append(std::isnan(pick) ? 0 : int(pick));
    place(head, std::move(f), distinct.join(QLatin1Char(' ')));
    // The columns the subquery reads come first, where the eye starts.
    QList<int> order = head.readColumns;
    for (int col = 0; col < head.columns.size(); ++col)
        if (!order.contains(col))
            order.append(col);
    const auto reordered = [&](const QStringList &cells) {
        QStringList out;
        for (int col : order)
            out.append(cells.value(col));
        return out;
    };
    head.columns = reordered(head.columns);
    for (QStringList &cells : head.rows)
        cells = reordered(cells);
    for (int i = 0; i < head.readColumns.size(); ++i)
        head.readColumns[i] = i;
    head.scope = once + QStringLiteral("它读外层的 ") + distinct.join(QStringLiteral(", "))
        + QStringLiteral("。在表格里选外层的一行（双击或按回车），看子查询对这一行怎样执行。");
    head.correlated = std::move(c);
}

} // namespace

StepRun compute(DatabaseConnection &connection, const QString &sql)
{
    StepRun run;
    const SqlDialect dialect = connection.kind() == ConnectionKind::Odbc ? SqlDialect::Tsql : SqlDialect::Sqlite;
    const SelectClauses::Statement statement = SelectClauses::cut(sql, dialect);
    if (!statement.ok) {
        run.error = statement.error;
        return run;
    }
    if (!StatementKind::isSingleReadOnlySelect(sql, dialect)) {
        run.error = QStringLiteral("只能分步执行只读的 SELECT 查询。");
        return run;
    }
    if (!connection.isOpen() || !connection.beginTransaction()) {
        run.error = QStringLiteral("数据库没有连接，或正忙。");
        return run;
    }
    Runner runner(connection, sql, dialect, 0, 0);
    int number = 0;
    run.ok = runner.run(statement, run.steps, number);
    connection.rollbackTransaction();
    return run;
}

StepRun computeForOuterRow(DatabaseConnection &connection, const QueryStep &head, int row)
{
    StepRun run;
    if (!head.correlated || row < 0 || row >= head.correlated->picks.size() || row >= head.rows.size()) {
        run.error = QStringLiteral("请在表格里选外层的一行。");
        return run;
    }
    const CorrelatedSubquery &c = *head.correlated;
    const SqlDialect dialect = connection.kind() == ConnectionKind::Odbc ? SqlDialect::Tsql : SqlDialect::Sqlite;
    const SelectClauses::Statement statement = SelectClauses::cut(c.text, dialect);
    if (!statement.ok) {
        run.error = statement.error;
        return run;
    }
    if (!connection.isOpen() || !connection.beginTransaction()) {
        run.error = QStringLiteral("数据库没有连接，或正忙。");
        return run;
    }
    // Each outer column the subquery names becomes a query of its value in
    // the picked row: the outer rows numbered by their combination of those
    // values, as the step numbered them, and the one with the picked number.
    QStringList distinct = c.references;
    distinct.removeDuplicates();
    const QString order = distinct.join(QStringLiteral(", "));
    const int pick = c.picks[row];
    const auto valueOf = [&](const QString &reference) {
        const QString numbered =
            QStringLiteral("SELECT %1 AS qx_v, DENSE_RANK() OVER (ORDER BY %2) AS qx_pick ").arg(reference, order)
            + c.outerRows;
        return dialect == SqlDialect::Tsql
            ? QStringLiteral("(SELECT TOP 1 qx_v FROM (%1) AS qx_pin WHERE qx_pick = %2)").arg(numbered).arg(pick)
            : QStringLiteral("(SELECT qx_v FROM (%1) AS qx_pin WHERE qx_pick = %2 LIMIT 1)").arg(numbered).arg(pick);
    };
    Runner runner(connection, c.text, dialect, head.depth + 2, c.offset);
    runner.m_with = c.with;
    for (int i = 0; i < c.references.size(); ++i)
        runner.m_subs.append({c.referenceStarts[i], int(c.references[i].size()), valueOf(c.references[i])});

    // The values as the engine gives them for that row.
    QStringList values;
    for (int i = 0; i < distinct.size(); ++i)
        values.append(valueOf(distinct[i]) + QStringLiteral(" AS v%1").arg(i + 1));
    const Fetched read = runner.fetch(c.with + QStringLiteral("SELECT ") + values.join(QStringLiteral(", ")), false);
    QStringList pairs;
    for (int i = 0; i < distinct.size(); ++i) {
        const QString value = read.rows.isEmpty() || i >= read.rows.first().size() ? QString() : read.rows.first()[i];
        pairs.append(distinct[i] + QStringLiteral(" = ") + (value.isNull() ? QStringLiteral("NULL") : value));
    }

    QueryStep picked;
    picked.title = QStringLiteral("外层第 %1 行：").arg(row + 1) + pairs.join(QStringLiteral("，"));
    if (row < head.marks.size()) {
        switch (head.marks[row]) {
        case StepRowMark::Kept:
            picked.title += QStringLiteral("（这一行保留）");
            break;
        case StepRowMark::Removed:
            picked.title += QStringLiteral("（这一行去掉）");
            break;
        case StepRowMark::Unknown:
            picked.title += QStringLiteral("（条件未知，这一行去掉）");
            break;
        default:
            break;
        }
        picked.marks = {head.marks[row]};
    }
    picked.clauseStart = head.clauseStart;
    picked.clauseEnd = head.clauseEnd;
    picked.depth = head.depth + 1;
    picked.columns = head.columns;
    picked.rows = {head.rows[row]};
    picked.readColumns = head.readColumns;
    picked.scope =
        QStringLiteral("子查询对外层的这一行执行，其中 ") + pairs.join(QStringLiteral("，")) + QStringLiteral("。");
    if (!read.ok)
        picked.error = read.error;
    run.steps.append(picked);

    int number = 0;
    QList<QueryStep> steps;
    run.ok = runner.run(statement, steps, number);
    // The subquery's own names, and the outer ones it reads.
    for (QueryStep &step : steps)
        if (step.depth == head.depth + 2 && !step.scope.isEmpty())
            step.scope += QStringLiteral("；外层的：") + distinct.join(QStringLiteral(", "));
    run.steps += steps;
    connection.rollbackTransaction();
    return run;
}

} // namespace QuerySteps
