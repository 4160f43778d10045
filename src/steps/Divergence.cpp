// SPDX-License-Identifier: GPL-3.0-or-later
#include "Divergence.h"

#include "DivergenceFinder.h"
#include "QuerySteps.h"
#include "components/data/DatabaseConnection.h"
#include "components/data/RecordSet.h"
#include "components/schema/DatabaseSchema.h"
#include "components/sql/SqlText.h"
#include "components/sql/SqlTokens.h"
#include "components/sql/StatementKind.h"
#include "exercises/rules/ExerciseRules.h"

#include <algorithm>

namespace DivergenceFinding {

/// Pairings of tables named more than once tried at most.
constexpr int pairingCap = 24;

// cellSeparator joins a row's cells into one text, and sourceSeparator joins per-source keys.
// nullCell is a one-character text that stands for NULL, so a NULL cell differs from an empty
// string.
const QChar cellSeparator(0x1F);
const QChar sourceSeparator(0x1E);
const QString nullCell(QChar(0x01));

// Each row becomes one text, with null QStrings written as nullCell. Whole rows can then be
// compared as strings by minus and sameMultiset.
QStringList Rows::joined() const
{
    QStringList out;
    out.reserve(cells.size());
    for (const QStringList &row : cells) {
        QStringList texts;
        texts.reserve(row.size());
        for (const QString &cell : row)
            texts.append(cell.isNull() ? nullCell : cell);
        out.append(texts.join(cellSeparator));
    }
    return out;
}

// A failed open sets failed and returns ok false, which find uses to stop judging. Shown cells are
// the values as ExerciseRules displays them; Raw keeps database text, with nullCell for NULL.
Rows Reader::read(const QString &sql, Cells cells)
{
    Rows out;
    RecordSet records;
    if (!m_scope.open(sql, records)) {
        failed = true;
        return out;
    }
    out.ok = true;
    out.columns = records.fieldCount();
    out.names = records.fieldNames();
    const int count = records.recordCount();
    // reserve never receives a negative count.
    out.cells.reserve(std::max(0, count));
    for (int row = 0; row < count; ++row) {
        QStringList texts;
        texts.reserve(out.columns);
        for (int field = 0; field < out.columns; ++field) {
            const bool isNull = records.isNull(row, field);
            if (cells == Cells::Shown)
                texts.append(
                    ExerciseRules::displayedValue(records.fieldType(field), records.textAt(row, field), isNull));
            else
                texts.append(isNull ? nullCell : records.textAt(row, field));
        }
        out.cells.append(texts);
    }
    records.close();
    return out;
}

// Multiset difference that keeps a's order: each occurrence in b cancels one equal occurrence in
// a. Example: a = [x, x, y] and b = [x] give [x, y].
QStringList minus(const QStringList &a, const QStringList &b)
{
    TextMap<int> left;
    left.reserve(size_t(b.size()));
    for (const QString &x : b)
        ++left[x];
    QStringList out;
    for (const QString &x : a) {
        auto found = left.find(x);
        if (found != left.end() && found->second > 0)
            --found->second;
        else
            out.append(x);
    }
    return out;
}

// Parameters are copies, so sorting leaves the callers' lists as they were. Equal multisets give
// equal sorted lists.
bool sameMultiset(QStringList a, QStringList b)
{
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

namespace {

// Takes the last name of a dotted chain, so "dbo.T" yields T, both plain and folded. The first
// token may be a keyword. Anything else gives an empty name, which Query::read rejects.
TableName tableName(const QString &text, SqlDialect dialect)
{
    const SqlTokens tokens(text, dialect);
    int i = 0;
    if (!tokens.at(i).isName() && tokens.at(i).kind != SqlTokens::Kind::Keyword)
        return {};
    while (tokens.at(i + 1).is(u".") && tokens.at(i + 2).isName())
        i += 2;
    return {tokens.at(i).name, tokens.at(i).folded()};
}

} // namespace

// Accepts only a single-branch, read-only SELECT without WITH, whose every source is a named table
// with an alias. Otherwise the two queries are not comparable. sql is stored even on failure.
bool Query::read(const QString &text, SqlDialect dialect)
{
    sql = text;
    statement = SelectClauses::cut(text, dialect);
    if (!statement.ok || statement.branches.size() != 1 || statement.with.present()
        || !StatementKind::isSingleReadOnlySelect(text, dialect))
        return false;
    core = statement.branches.first();
    if (core.sources.isEmpty())
        return false;
    for (const SelectClauses::Source &source : core.sources) {
        if (source.derived || source.alias.isEmpty())
            return false;
        const TableName name = tableName(source.table.text(sql), dialect);
        if (name.folded.isEmpty())
            return false;
        tables.append(name);
    }
    clauses.from = core.from.content(sql);
    clauses.where = core.where.content(sql);
    clauses.groupBy = core.groupBy.content(sql);
    clauses.having = core.having.content(sql);
    clauses.columns = core.list.content(sql);
    clauses.distinct = core.distinct;
    return true;
}

QStringList Query::tableKeys() const
{
    QStringList keys;
    for (const TableName &name : tables)
        keys.append(name.folded);
    return keys;
}

// Splits a row into one key text per source by the widths. Example: widths [1, 2] and row [a, b,
// c, g] give a and b⟨sep⟩c. Cells past the widths, such as the trailing group column, are dropped.
QStringList keysOf(const QStringList &row, const QList<int> &widths)
{
    QStringList keys;
    int at = 0;
    for (int width : widths) {
        keys.append(QStringList(row.mid(at, width)).join(cellSeparator));
        at += width;
    }
    return keys;
}

// Joins the keys in the given source order, so rows of both queries can be matched under a pairing
// of their sources.
QString identity(const QStringList &keys, const QList<int> &order)
{
    QStringList parts;
    for (int source : order)
        parts.append(keys[source]);
    return parts.join(sourceSeparator);
}

Finder::Finder(DatabaseConnection &connection, const QString &mine, const QString &answer)
    : m_connection(connection)
    , m_reader(connection)
    , m_dialect(connection.dialect())
{
    // m_answer is read only when m_mine succeeded. With either one unreadable, find reports
    // nothing.
    m_comparable = m_mine.read(mine, m_dialect) && m_answer.read(answer, m_dialect);
}

QStringList Finder::keyColumns(const TableName &table)
{
    // Cached by folded name, so each table's key is looked up once per Finder.
    auto found = m_keyColumns.find(table.folded);
    if (found != m_keyColumns.end())
        return *found;
    QStringList columns;
    if (m_dialect == SqlDialect::Sqlite) {
        columns.append(QStringLiteral("rowid"));
    } else {
        // The table the query's plain name finds (the learner's own before
        // dbo's): its primary key, or, without one, every column.
        QStringList names = DatabaseSchema::primaryKey(m_connection, table.plain);
        if (names.isEmpty()) {
            for (const SchemaColumn &column : DatabaseSchema::columns(m_connection, table.plain))
                names.append(column.name);
        }
        for (const QString &name : names)
            columns.append(SqlText::name(m_dialect, name));
    }
    m_keyColumns.insert(table.folded, columns);
    return columns;
}

// Selects alias.column for each source's key columns. widths records each source's column count. A
// source with no key columns makes the whole text empty.
QString Finder::keySelect(const Query &q, QList<int> *widths)
{
    QStringList select;
    for (int i = 0; i < q.core.sources.size(); ++i) {
        const QStringList columns = keyColumns(q.tables[i]);
        if (columns.isEmpty())
            return {};
        if (widths)
            widths->append(int(columns.size()));
        const QString alias = SqlText::name(m_dialect, q.core.sources[i].alias) + QLatin1Char('.');
        for (const QString &column : columns)
            select.append(alias + column);
    }
    return select.join(QStringLiteral(", "));
}

bool Finder::load(const Query &q, Side &side)
{
    const QString select = keySelect(q, &side.widths);
    if (select.isEmpty())
        return false;
    // DENSE_RANK over the GROUP BY expressions gives all rows of a group the same number. An
    // ungrouped query puts every row in group 1.
    const QString group =
        q.grouped() ? QStringLiteral("DENSE_RANK() OVER (ORDER BY %1)").arg(q.clauses.groupBy) : QStringLiteral("1");
    // Rows after WHERE, before grouping, with at most keyRowCap rows. The group number comes last
    // in each row.
    const Rows rows =
        readKeys(keyRows(q, select + QStringLiteral(", ") + group + QStringLiteral(" AS qx_group"), Through::Where));
    if (!rows.ok)
        return false;
    for (const QStringList &row : rows.cells) {
        side.keys.append(keysOf(row, side.widths));
        side.groups.append(row.value(int(row.size()) - 1).toInt());
    }
    if (q.hasHaving()) {
        side.filtered = true;
        // One row per group: its number and whether HAVING holds. Groups marked 1 go into kept,
        // and filtered tells later stages that HAVING applies.
        const Rows groups = m_reader.read(query(q,
                                                group + QStringLiteral(" AS qx_group, CASE WHEN (") + q.clauses.having
                                                    + QStringLiteral(") THEN 1 ELSE 0 END AS qx_mark"),
                                                Through::GroupBy),
                                          Cells::Raw);
        if (!groups.ok)
            return false;
        for (const QStringList &row : groups.cells)
            if (row.value(1) == QStringLiteral("1"))
                side.kept.insert(row.value(0).toInt());
    }
    return true;
}

// Pairs each learner source i with a different answer source j of the same folded name, by
// backtracking. It stops after 24 pairings. Example: mine [A, A] and answer [A, A] give [0, 1] and
// [1, 0].
QList<QList<int>> Finder::pairings() const
{
    QList<QList<int>> out;
    const int n = int(m_mine.tables.size());
    QList<int> order(n, -1);
    QList<bool> used(n, false);
    std::function<void(int)> pair = [&](int i) {
        if (out.size() >= pairingCap)
            return;
        if (i == n) {
            out.append(order);
            return;
        }
        for (int j = 0; j < n; ++j)
            if (!used[j] && m_answer.tables[j].folded == m_mine.tables[i].folded) {
                used[j] = true;
                order[i] = j;
                pair(i + 1);
                used[j] = false;
            }
    };
    pair(0);
    return out;
}

QString Finder::query(const Query &q, const QString &columns, Through through) const
{
    return QStringLiteral("SELECT ") + columns + QLatin1Char(' ') + StepQueries::rowsThrough(q.clauses, through);
}

// Asks for keyRowCap + 1 rows, so an excess is detectable. T-SQL uses TOP; other dialects use
// LIMIT.
QString Finder::keyRows(const Query &q, const QString &columns, Through through, const QString &more) const
{
    const QString rows = StepQueries::rowsThrough(q.clauses, through) + more;
    if (m_dialect == SqlDialect::Tsql)
        return QStringLiteral("SELECT TOP %1 ").arg(keyRowCap + 1) + columns + QLatin1Char(' ') + rows;
    return QStringLiteral("SELECT ") + columns + QLatin1Char(' ') + rows
        + QStringLiteral(" LIMIT %1").arg(keyRowCap + 1);
}

Rows Finder::readKeys(const QString &sql)
{
    Rows rows = m_reader.read(sql, Cells::Raw);
    // More than keyRowCap rows counts as a failure. find then judges no later stage.
    if (rows.cells.size() > keyRowCap) {
        m_reader.failed = true;
        rows.ok = false;
    }
    return rows;
}

QString Finder::clauseWord(Stage stage) const
{
    switch (stage) {
    case Stage::From:
        return QStringLiteral("FROM");
    case Stage::Join:
        return QStringLiteral("JOIN");
    case Stage::Where:
        return QStringLiteral("WHERE");
    case Stage::GroupBy:
        return QStringLiteral("GROUP BY");
    case Stage::Having:
        return QStringLiteral("HAVING");
    case Stage::Select:
        return QStringLiteral("SELECT");
    case Stage::Distinct:
        return QStringLiteral("DISTINCT");
    case Stage::OrderBy:
        return QStringLiteral("ORDER BY");
    case Stage::Limit:
        // LIMIT when the learner wrote a trailing limit clause or the dialect is SQLite; otherwise
        // TOP.
        if (m_mine.statement.limit.present() || m_dialect == SqlDialect::Sqlite)
            return QStringLiteral("LIMIT");
        return QStringLiteral("TOP");
    }
    return {};
}

Divergence Finder::said(Stage stage, const QString &detail, int sourceIndex)
{
    // The reader is finished before QuerySteps runs on the same connection.
    m_reader.finish();
    Divergence out;
    out.found = true;
    out.clause = clauseWord(stage);
    if (stage == Stage::Limit && m_mine.statement.limit.present()) {
        // OFFSET … FETCH where T-SQL has no LIMIT.
        const QString written = m_mine.statement.limit.text(m_mine.sql).trimmed();
        // The first word the learner wrote, upper-cased. Example: OFFSET 5 ROWS FETCH … gives
        // OFFSET.
        out.clause = written.section(QLatin1Char(' '), 0, 0).toUpper();
    }

    // Where each of the learner's clauses starts, in the order of its steps.
    const SelectClauses::Core &core = m_mine.core;
    // Clause starts in step order: FROM, each JOIN, WHERE, GROUP BY, HAVING, SELECT, DISTINCT,
    // ORDER BY, then LIMIT or TOP.
    QList<QPair<Stage, int>> places;
    for (int i = 0; i < core.sources.size(); ++i)
        places.append({i == 0 ? Stage::From : Stage::Join, i == 0 ? core.from.start : core.sources[i].whole.start});
    if (core.where.present())
        places.append({Stage::Where, core.where.start});
    if (core.groupBy.present())
        places.append({Stage::GroupBy, core.groupBy.start});
    if (core.having.present())
        places.append({Stage::Having, core.having.start});
    places.append({Stage::Select, core.select.start});
    if (core.distinct)
        places.append({Stage::Distinct, core.distinctWord.start});
    if (m_mine.statement.orderBy.present())
        places.append({Stage::OrderBy, m_mine.statement.orderBy.start});
    if (m_mine.statement.limit.present())
        places.append({Stage::Limit, m_mine.statement.limit.start});
    else if (core.top.present())
        places.append({Stage::Limit, core.top.start});

    int wanted = -1;
    // A valid sourceIndex points at that source's FROM or JOIN. Otherwise the first place of the
    // stage is used, if the learner wrote one.
    if (sourceIndex >= 0 && sourceIndex < core.sources.size())
        wanted = sourceIndex == 0 ? core.from.start : core.sources[sourceIndex].whole.start;
    else
        for (const auto &[placeStage, start] : places)
            if (placeStage == stage) {
                wanted = start;
                break;
            }
    // The start of the latest clause whose stage comes before this one. It is used when the
    // learner has no such clause.
    int before = -1;
    for (const auto &[placeStage, start] : places)
        if (placeStage < stage)
            before = start;

    const StepRun run = QuerySteps::compute(m_connection, m_mine.sql);
    // Finds the top-level step that begins at the given clause start, or −1.
    auto stepAt = [&run](int start) {
        for (int i = 0; i < run.steps.size(); ++i)
            if (run.steps[i].depth == 0 && run.steps[i].clauseStart == start)
                return i;
        return -1;
    };
    const int step = wanted >= 0 ? stepAt(wanted) : -1;
    if (step >= 0) {
        const QueryStep &shown = run.steps[step];
        // With countsFrom set, only the title's first countsFrom − 1 characters are shown.
        const QString words = shown.countsFrom > 0 ? shown.title.left(shown.countsFrom - 1) : shown.title;
        out.text = QStringLiteral("第一处分歧：") + words + QStringLiteral("：") + detail;
        out.step = step;
        out.hasStep = true;
    } else if (wanted >= 0) {
        // The learner wrote the clause but its steps did not come out: the
        // clause by its keyword, no step to show.
        out.text = QStringLiteral("第一处分歧：%1：").arg(out.clause) + detail;
    } else {
        // The learner lacks the clause. The step shown is the one of the clause just before, when
        // found.
        out.text = QStringLiteral("第一处分歧：你的查询没有 %1：").arg(out.clause) + detail;
        out.step = before >= 0 ? stepAt(before) : -1;
    }
    return out;
}

Divergence Finder::find()
{
    Divergence out;
    if (!m_comparable)
        return out;
    // A stage whose queries failed cannot tell: no later stage is judged.
    for (bool (Finder::*compare)(Divergence &) :
         {&Finder::compareRows, &Finder::compareValues, &Finder::compareOrder, &Finder::compareLimit}) {
        if ((this->*compare)(out))
            return out;
        if (m_reader.failed)
            break;
    }
    m_reader.finish();
    // No divergence, or a stage could not tell: a default Divergence is returned.
    return {};
}

} // namespace DivergenceFinding

Divergence Divergence::find(DatabaseConnection &connection, const QString &mine, const QString &answer)
{
    // Builds a Finder and reports its first divergence.
    DivergenceFinding::Finder finder(connection, mine, answer);
    return finder.find();
}
