// SPDX-License-Identifier: GPL-3.0-or-later
#include "QuerySteps.h"

#include "StepQueries.h"
#include "components/data/DatabaseConnection.h"
#include "components/data/ReadOnlyRun.h"
#include "components/data/RecordSet.h"
#include "components/sql/SqlLexer.h"
#include "components/sql/StatementKind.h"
#include "components/text/CellText.h"

#include <QHash>

#include <cmath>

namespace QuerySteps {

QString shortText(const QString &text, SqlDialect dialect)
{
    // Comments are the learner's notes, not the clause: left out.
    QString bare = text;
    const QList<SqlToken> tokens = SqlLexer::tokenize(text, dialect);
    for (auto token = tokens.crbegin(); token != tokens.crend(); ++token)
        if (token->kind == SqlTokenKind::Comment)
            bare.replace(token->start, token->length, QLatin1Char(' '));
    const QString line = bare.simplified();
    constexpr int limit = 40;
    return line.size() <= limit ? line : line.left(limit - 1).trimmed() + QStringLiteral("…");
}

namespace {

using SelectClauses::JoinKind;
using SelectClauses::Source;
using SelectClauses::Span;
using StepQueries::Clauses;

const QString markColumn = QStringLiteral("qx_mark");
const QString groupColumn = QStringLiteral("qx_group");
const QString sizeColumn = QStringLiteral("qx_size");
const QString pickColumn = QStringLiteral("qx_pick");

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

const QString notStarted = QStringLiteral("数据库没有连接，或正忙。");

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
    Clauses clausesOf(const SelectClauses::Core &core) const;

    // One function per clause; each appends its step (and its subqueries').
    /// WITH: a step for each named query, its own steps under it.
    void withSteps(const SelectClauses::Statement &statement);
    void branchHeading(const SelectClauses::Core &core, int branch);
    void fromSteps();
    /// The first table of FROM; returns its rows, -1 when unknown.
    qint64 tableStep(int index);
    /// A table after a comma: the cross product of the tables so far and
    /// it, as CROSS JOIN gives it; returns its rows, -1 when unknown.
    qint64 commaStep(int index);
    /// CROSS JOIN, NATURAL JOIN, JOIN … USING: the joined rows.
    qint64 joinWithoutConditionStep(int index);
    /// The step of the rows of one FROM source joined on the ones before it
    /// (rowsOf, a table or the FROM text up to it), titled title and
    /// selecting clause; a derived table's own steps follow when asked for.
    qint64 rowsStep(int index, const QString &title, const QString &rowsOf, const Span &clause, bool stepIntoDerived);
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

QString scopeText(QStringList names)
{
    // A group key that is also a selected column is one name in scope.
    names.removeDuplicates();
    return QStringLiteral("可用的名字：") + names.join(QStringLiteral(", "));
}

bool Runner::open(const QString &query, RecordSet &records, QString &error)
{
    if (m_scope.open(query, records))
        return true;
    switch (m_scope.failure()) {
    case ReadOnlyRun::Failure::NotReadOnly:
        error = QStringLiteral("这一步的查询不是只读的 SELECT，没有执行。");
        break;
    case ReadOnlyRun::Failure::NotStarted:
        error = notStarted;
        break;
    default:
        error = m_scope.error().message;
        if (error.isEmpty())
            error = QStringLiteral("查询失败。");
        break;
    }
    return false;
}

Fetched Runner::fetch(const QString &query)
{
    Fetched fetched;
    RecordSet records;
    if (!open(query, records, fetched.error))
        return fetched;
    fetched.ok = true;
    QList<int> ownFields;
    QList<int> addedFields;
    for (int field = 0; field < records.fieldCount(); ++field) {
        const QString name = records.fieldName(field);
        if (name.startsWith(QLatin1String("qx_"), Qt::CaseInsensitive)) {
            addedFields.append(field);
        } else {
            ownFields.append(field);
            fetched.names.append(name);
        }
    }
    const int rowCount = std::min(records.recordCount(), rowCap);
    fetched.truncated = records.recordCount() > rowCap;
    fetched.rows.reserve(rowCount);
    for (int row = 0; row < rowCount; ++row) {
        QStringList cells;
        cells.reserve(ownFields.size());
        for (int field : ownFields)
            cells.append(records.isNull(row, field)
                             ? QString()
                             : CellText::displayText(records.fieldType(field), records.textAt(row, field)));
        fetched.rows.append(cells);
        for (int field : addedFields)
            fetched.extra[records.fieldName(field).toLower()].append(numberOf(records, row, field));
    }
    return fetched;
}

Counts Runner::count(const QString &query)
{
    Counts counts;
    RecordSet records;
    if (!open(query, records, counts.error))
        return counts;
    if (records.recordCount() < 1) {
        counts.error = QStringLiteral("计数的查询没有返回行。");
        return counts;
    }
    counts.ok = true;
    for (int field = 0; field < records.fieldCount(); ++field) {
        const double value = numberOf(records, 0, field);
        counts.values.append(std::isnan(value) ? 0 : qint64(std::llround(value)));
    }
    return counts;
}

QStringList Runner::scopeOf(int sourceCount)
{
    QStringList names;
    for (int i = 0; i < sourceCount && i < m_core->sources.size(); ++i) {
        const Source &source = m_core->sources[i];
        if (m_sourceColumns.size() <= i)
            m_sourceColumns.append(fetch(StepQueries::columnsOnly(m_context, text(source.table))).names);
        for (const QString &column : m_sourceColumns[i])
            names.append(source.alias.isEmpty() ? column : source.alias + QLatin1Char('.') + column);
    }
    return names;
}

QueryStep &Runner::add(const QString &words, const QString &counts, const Span &clause)
{
    QueryStep step;
    step.title = QStringLiteral("第%1步 ").arg(++*m_number) + words;
    if (!counts.isEmpty()) {
        step.title += QStringLiteral("：");
        step.countsFrom = int(step.title.size());
        step.title += counts;
    }
    step.clauseStart = clause.start + m_offset;
    step.clauseEnd = clause.end + m_offset;
    step.depth = m_depth;
    m_out->append(step);
    return m_out->last();
}

void Runner::place(QueryStep &step, Fetched &&fetched, const QString &clauseText)
{
    step.columns = fetched.names;
    step.rows = std::move(fetched.rows);
    step.truncated = fetched.truncated;
    if (!fetched.ok)
        step.error = fetched.error;
    for (double mark : fetched.extra.value(markColumn))
        step.marks.append(std::isnan(mark) ? StepRowMark::Unknown
                              : mark == 1  ? StepRowMark::Kept
                              : mark == 2  ? StepRowMark::Added
                                           : StepRowMark::Removed);
    const QList<double> groups = fetched.extra.value(groupColumn);
    const QList<double> sizes = fetched.extra.value(sizeColumn);
    for (int i = 0; i < groups.size(); ++i) {
        step.groups.append(std::isnan(groups[i]) ? 0 : int(groups[i]));
        step.groupSizes.append(i < sizes.size() && !std::isnan(sizes[i]) ? int(sizes[i]) : 0);
    }
    if (!clauseText.isEmpty()) {
        const QStringList read = SelectClauses::namesIn(clauseText, m_context.dialect);
        for (int column = 0; column < step.columns.size(); ++column)
            if (read.contains(step.columns[column], Qt::CaseInsensitive))
                step.readColumns.append(column);
    }
}

Clauses Runner::clausesOf(const SelectClauses::Core &core) const
{
    Clauses clauses;
    clauses.from = content(core.from);
    clauses.where = content(core.where);
    clauses.groupBy = content(core.groupBy);
    clauses.having = content(core.having);
    clauses.columns = content(core.list);
    clauses.distinct = core.distinct;
    return clauses;
}

bool Runner::run(const SelectClauses::Statement &statement, QList<QueryStep> &out, int &number)
{
    m_out = &out;
    m_number = &number;
    if (statement.with.present())
        m_context.with = text(statement.with) + QLatin1Char(' ');
    withSteps(statement);
    const bool compound = statement.branches.size() > 1;
    const int baseDepth = m_depth;
    Clauses lastClauses;
    for (int branch = 0; branch < statement.branches.size(); ++branch) {
        const SelectClauses::Core &core = statement.branches[branch];
        m_core = &core;
        m_sourceColumns.clear();
        if (compound) {
            // A heading for the branch; its steps hang under it.
            m_depth = baseDepth;
            branchHeading(core, branch);
            m_depth = baseDepth + 1;
        }
        lastClauses = clausesOf(core);
        fromSteps();
        whereStep(lastClauses);
        const qint64 groupCount = groupByStep(lastClauses);
        havingStep(lastClauses, groupCount);
        const QStringList outputs = selectStep(lastClauses);
        if (core.distinct)
            distinctStep(lastClauses, outputs);
        if (!compound && core.top.present() && !statement.orderBy.present())
            topStep(statement);
    }
    m_depth = baseDepth;
    if (compound)
        setOperationStep(statement);
    if (statement.orderBy.present())
        orderByStep(statement, lastClauses);
    if (statement.limit.present()
        || (!compound && statement.branches.first().top.present() && statement.orderBy.present()))
        limitStep(statement);
    return true;
}

void Runner::withSteps(const SelectClauses::Statement &statement)
{
    for (const SelectClauses::NamedQuery &named : statement.named) {
        const QString inner = named.query.text(m_sql);
        QueryStep head;
        head.clauseStart = named.whole.start + m_offset;
        head.clauseEnd = named.whole.end + m_offset;
        head.depth = m_depth;
        if (named.recursive) {
            // The engine runs it again and again on the rows it last added:
            // no single pass to show, only what it gives in the end.
            const Counts rows = count(StepQueries::rowCount(m_context, named.written));
            head.title = QStringLiteral("WITH 查询 %1（递归，不分步显示）：").arg(named.name);
            head.countsFrom = int(head.title.size());
            head.title += QStringLiteral("%1 行").arg(rows.at(0));
            m_out->append(head);
            QueryStep &step = m_out->last();
            place(step, fetch(StepQueries::tableRows(m_context, named.written)), QString());
            if (!rows.ok)
                step.error = rows.error;
            step.scope = QStringLiteral("递归的 WITH 查询由数据库反复执行，直到不再产生新行，不能分步显示；"
                                        "表格里是它最后得到的行。");
            continue;
        }
        head.title = QStringLiteral("WITH 查询 %1：").arg(named.name) + shortText(inner);
        const SelectClauses::Statement query = SelectClauses::cut(inner, m_context.dialect);
        if (!query.ok)
            head.error = query.error;
        m_out->append(head);
        if (query.ok && m_depth < 3)
            nestedSteps(named.query.start, named.query.end, query);
    }
}

void Runner::branchHeading(const SelectClauses::Core &core, int branch)
{
    QueryStep head;
    head.title = QStringLiteral("分支 %1：").arg(branch + 1) + shortText(shown(core.whole));
    head.clauseStart = core.whole.start + m_offset;
    head.clauseEnd = core.whole.end + m_offset;
    head.depth = m_depth;
    m_out->append(head);
}

/// FROM: one step per table that is not the right side of a JOIN, and one
/// per JOIN.
void Runner::fromSteps()
{
    // Rows of the tables so far (a join's left side), -1 when unknown.
    qint64 rowsSoFar = -1;
    for (int i = 0; i < m_core->sources.size(); ++i) {
        const Source &source = m_core->sources[i];
        if (source.join == JoinKind::First)
            rowsSoFar = tableStep(i);
        else if (source.join == JoinKind::Comma)
            rowsSoFar = commaStep(i);
        else if (source.join == JoinKind::Cross || source.join == JoinKind::Natural || source.usingColumns.present())
            rowsSoFar = joinWithoutConditionStep(i);
        else
            rowsSoFar = joinOnStep(i, rowsSoFar);
    }
}

qint64 Runner::tableStep(int index)
{
    const Source &source = m_core->sources[index];
    Span clause = source.table;
    clause.start = m_core->from.start;
    return rowsStep(index, QStringLiteral("FROM ") + shortText(shown(source.table)), text(source.table), clause, true);
}

qint64 Runner::commaStep(int index)
{
    const Source &source = m_core->sources[index];
    return rowsStep(index, QStringLiteral("逗号连接 %1（同 CROSS JOIN）").arg(shortText(shown(source.table))),
                    slice(m_core->from.contentStart, source.whole.end), source.whole, true);
}

qint64 Runner::joinWithoutConditionStep(int index)
{
    const Source &source = m_core->sources[index];
    const QString how =
        source.usingColumns.present() ? QLatin1Char(' ') + shortText(shown(source.usingColumns)) : QString();
    return rowsStep(index,
                    QStringLiteral("%1 %2%3").arg(source.joinWords.toUpper(), shortText(shown(source.table)), how),
                    slice(m_core->from.contentStart, source.whole.end), source.whole, false);
}

qint64 Runner::rowsStep(int index, const QString &title, const QString &rowsOf, const Span &clause,
                        bool stepIntoDerived)
{
    const Source &source = m_core->sources[index];
    const Counts rows = count(StepQueries::rowCount(m_context, rowsOf));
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
    if (joinedRows.ok && rowsSoFar < 0)
        leftRows = count(StepQueries::rowCount(m_context, left));
    const Counts rightRows = joinedRows.ok && leftRows.ok ? count(StepQueries::rowCount(m_context, right)) : Counts{};
    const bool counted = joinedRows.ok && leftRows.ok && rightRows.ok;
    const qint64 total = counted ? joinedRows.at(0) : 0;
    const qint64 matched = counted ? joinedRows.at(1) : 0;
    const qint64 product = counted ? leftRows.at(0) * rightRows.at(0) : 0;
    const bool outer = source.join == JoinKind::Left || source.join == JoinKind::Right || source.join == JoinKind::Full;
    const QString shownCondition = shownContent(source.on);
    const QString words =
        QStringLiteral("%1 %2 ON %3")
            .arg(source.joinWords.toUpper(), shortText(shown(source.table)), shortText(shownCondition));
    QString counts = QStringLiteral("匹配 %1 行").arg(matched);
    if (outer)
        counts += QStringLiteral("，补上未匹配的 %1 行").arg(total - matched);
    const bool small = counted && product <= crossProductCap;
    if (counted && !small)
        counts += QStringLiteral("（叉积有 %1 行，只显示连接后的行）").arg(product);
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

void Runner::whereStep(const Clauses &clauses)
{
    const Span &where = m_core->where;
    if (!where.present())
        return;
    const Counts rows = count(StepQueries::whereCounts(m_context, clauses));
    const qint64 kept = rows.at(1);
    const qint64 removed = rows.at(2);
    const qint64 unknown = rows.at(0) - kept - removed;
    QueryStep &step =
        add(QStringLiteral("WHERE ") + shortText(shownContent(where)),
            QStringLiteral("保留 %1 行，去掉 %2 行，未知 %3 行").arg(kept).arg(removed).arg(unknown), where);
    place(step, fetch(StepQueries::whereRows(m_context, clauses)), shownContent(where));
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
    step.scope = scopeText(clauses.groupBy.isEmpty()
                               ? aggregates
                               : SelectClauses::splitTopLevel(clauses.groupBy, m_context.dialect) + aggregates);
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
    step.scope =
        scopeText((grouped ? SelectClauses::splitTopLevel(clauses.groupBy, m_context.dialect) : allNames()) + outputs);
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
        add(QStringLiteral("TOP ") + shortText(shownContent(top)), QStringLiteral("%1 行").arg(rows.rows.size()), top);
    place(step, std::move(rows), QString());
}

void Runner::setOperationStep(const SelectClauses::Statement &statement)
{
    const Span last = statement.branches.last().whole;
    Fetched rows = fetch(StepQueries::asWritten(m_context, slice(statement.branches.first().whole.start, last.end)));
    const Span clause = statement.setOperatorSpans.isEmpty() ? last : statement.setOperatorSpans.first();
    QueryStep &step =
        add(statement.setOperators.join(QLatin1Char(' ')), QStringLiteral("%1 行").arg(rows.rows.size()), clause);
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
    QueryStep &step = add(shortText(words), QStringLiteral("%1 行").arg(rows.rows.size()), clause);
    place(step, std::move(rows), QString());
    step.scope = scopeText(step.columns);
}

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
    // Its outer columns: name.column where name is one of those. A subquery
    // within a picked row's subquery is not offered for picking again.
    CorrelatedSubquery correlated;
    const QList<SqlToken> tokens = SqlLexer::significant(inner, m_context.dialect);
    const auto isName = [&](int index) {
        return tokens[index].kind == SqlTokenKind::Name || tokens[index].kind == SqlTokenKind::QuotedName
            || tokens[index].kind == SqlTokenKind::Keyword;
    };
    const auto isDot = [&](int index) { return SqlLexer::textOf(inner, tokens[index]) == u"."; };
    for (int j = 0; subquery.ok && m_substitutions.isEmpty() && j + 2 < tokens.size(); ++j) {
        if (!isName(j) || !isDot(j + 1) || !isName(j + 2) || (j > 0 && isDot(j - 1))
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

/// Begins the scope of a run before its first step, so that a connection
/// closed or busy shows as one message rather than on every step. Inside a
/// transaction the learner left open it works from a savepoint of its own.
bool started(ReadOnlyRun &scope)
{
    RecordSet records;
    scope.open(QStringLiteral("SELECT 1"), records);
    return scope.failure() != ReadOnlyRun::Failure::NotStarted;
}

/// Ends a run's queries: a cancelled run keeps no steps (those computed
/// before the cancel are complete, the rest failed as cancelled, and none of
/// them is the statement's whole story). The scope is rolled back after the
/// watching ends, so the rollback is never cancelled itself.
void endRun(StepRun &run, ReadOnlyRun &scope, const StepWatch &watch)
{
    if (watch.cancelled && watch.cancelled()) {
        run.ok = false;
        run.cancelled = true;
        run.error = cancelledText();
        run.steps.clear();
    }
    if (watch.queriesOver)
        watch.queriesOver();
    scope.finish();
}

/// The title's note on the picked outer row's verdict.
QString verdictNote(StepRowMark mark)
{
    switch (mark) {
    case StepRowMark::Kept:
        return QStringLiteral("（这一行保留）");
    case StepRowMark::Removed:
        return QStringLiteral("（这一行去掉）");
    case StepRowMark::Unknown:
        return QStringLiteral("（条件未知，这一行去掉）");
    default:
        return QString();
    }
}

} // namespace

QString cancelledText()
{
    return QStringLiteral("已取消：分步执行被中止，没有显示步骤。再按 F6 可以重新执行。");
}

StepRun compute(DatabaseConnection &connection, const QString &sql, const StepWatch &watch)
{
    StepRun run;
    const SqlDialect dialect = connection.dialect();
    const SelectClauses::Statement statement = SelectClauses::cut(sql, dialect);
    if (!statement.ok) {
        run.error = statement.error;
        return run;
    }
    // The scope refuses each query that could write; a statement that could
    // is refused whole, before any of its steps runs.
    if (!StatementKind::isSingleReadOnlySelect(sql, dialect)) {
        run.error = QStringLiteral("只能分步执行只读的 SELECT 查询。");
        return run;
    }
    ReadOnlyRun scope(connection);
    if (!started(scope)) {
        endRun(run, scope, watch);
        if (!run.cancelled)
            run.error = notStarted;
        return run;
    }
    Runner runner(scope, sql, dialect, 0, 0);
    int number = 0;
    run.ok = runner.run(statement, run.steps, number);
    endRun(run, scope, watch);
    return run;
}

StepRun computeForOuterRow(DatabaseConnection &connection, const QueryStep &head, int row, const StepWatch &watch)
{
    StepRun run;
    if (!head.correlated || row < 0 || row >= head.correlated->picks.size() || row >= head.rows.size()) {
        run.error = QStringLiteral("请在表格里选外层的一行。");
        return run;
    }
    const CorrelatedSubquery &correlated = *head.correlated;
    const SqlDialect dialect = connection.dialect();
    const SelectClauses::Statement statement = SelectClauses::cut(correlated.text, dialect);
    if (!statement.ok) {
        run.error = statement.error;
        return run;
    }
    ReadOnlyRun scope(connection);
    if (!started(scope)) {
        endRun(run, scope, watch);
        if (!run.cancelled)
            run.error = notStarted;
        return run;
    }
    // Each outer column the subquery names becomes a query of its value in
    // the picked row: the outer rows numbered by their combination of those
    // values, as the step numbered them, and the one with the picked number.
    QStringList distinctReferences = correlated.references;
    distinctReferences.removeDuplicates();
    const QString order = distinctReferences.join(QStringLiteral(", "));
    const int pick = correlated.picks[row];
    const auto valueOf = [&](const QString &reference) {
        return StepQueries::valueInPickedRow(dialect, reference, order, correlated.outerRows, pick);
    };
    Runner runner(scope, correlated.text, dialect, head.depth + 2, correlated.offset);
    runner.setWith(correlated.with);
    for (int i = 0; i < correlated.references.size(); ++i)
        runner.substitute(correlated.referenceStarts[i], int(correlated.references[i].size()),
                          valueOf(correlated.references[i]));

    // The values as the engine gives them for that row.
    QStringList valueQueries;
    for (const QString &reference : distinctReferences)
        valueQueries.append(valueOf(reference));
    const Fetched values = runner.fetch(StepQueries::pickedValues({dialect, correlated.with}, valueQueries));
    QStringList pairs;
    for (int i = 0; i < distinctReferences.size(); ++i) {
        const QString value =
            values.rows.isEmpty() || i >= values.rows.first().size() ? QString() : values.rows.first()[i];
        pairs.append(distinctReferences[i] + QStringLiteral(" = ") + (value.isNull() ? QStringLiteral("NULL") : value));
    }

    QueryStep picked;
    picked.title = QStringLiteral("外层第 %1 行：").arg(row + 1) + pairs.join(QStringLiteral("，"));
    if (row < head.marks.size()) {
        picked.title += verdictNote(head.marks[row]);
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
    if (!values.ok)
        picked.error = values.error;
    run.steps.append(picked);

    int number = 0;
    QList<QueryStep> steps;
    run.ok = runner.run(statement, steps, number);
    // The subquery's own names, and the outer ones it reads.
    for (QueryStep &step : steps)
        if (step.depth == head.depth + 2 && !step.scope.isEmpty())
            step.scope += QStringLiteral("；外层的：") + distinctReferences.join(QStringLiteral(", "));
    run.steps += steps;
    endRun(run, scope, watch);
    return run;
}

} // namespace QuerySteps
