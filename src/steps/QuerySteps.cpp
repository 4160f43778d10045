// SPDX-License-Identifier: GPL-3.0-or-later
#include "QuerySteps.h"

#include "QueryStepsRunner.h"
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

namespace Running {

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
    if (m_scope.open(m_carry ? m_carry(query) : query, records))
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
    fetched.total = records.recordCount();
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

Clauses Runner::clausesOf(const SelectClauses::Core &core)
{
    Clauses clauses;
    clauses.from = content(core.from);
    clauses.where = content(core.where);
    clauses.groupBy = content(core.groupBy);
    clauses.having = content(core.having);
    clauses.columns = content(core.list);
    clauses.distinct = core.distinct;
    // The step queries put column lists of their own in place of the
    // learner's: the names that list gives go in as their expressions.
    if (m_context.dialect == SqlDialect::Sqlite
        && (!clauses.where.isEmpty() || !clauses.groupBy.isEmpty() || !clauses.having.isEmpty())) {
        allNames();
        QStringList tableColumns;
        for (const QStringList &columns : std::as_const(m_sourceColumns))
            tableColumns += columns;
        const QStringList items = SelectClauses::splitTopLevel(clauses.columns, m_context.dialect);
        clauses.where = StepQueries::withListNames(m_context.dialect, clauses.where, items, tableColumns, false);
        clauses.groupBy = StepQueries::withListNames(m_context.dialect, clauses.groupBy, items, tableColumns, true);
        clauses.having = StepQueries::withListNames(m_context.dialect, clauses.having, items, tableColumns, false);
    }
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

} // namespace Running

namespace {

using Running::Fetched;
using Running::notStarted;
using Running::Runner;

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

StepRun compute(DatabaseConnection &connection, const QString &sql, const StepWatch &watch, const StepCarry &carry)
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
    runner.setCarry(carry);
    int number = 0;
    run.ok = runner.run(statement, run.steps, number);
    endRun(run, scope, watch);
    return run;
}

StepRun computeForOuterRow(DatabaseConnection &connection, const QueryStep &head, int row, const StepWatch &watch,
                           const StepCarry &carry)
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
    runner.setCarry(carry);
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
