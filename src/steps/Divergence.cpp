// SPDX-License-Identifier: GPL-3.0-or-later
#include "Divergence.h"

#include "QuerySteps.h"
#include "StepQueries.h"
#include "components/data/DatabaseConnection.h"
#include "components/data/ReadOnlyRun.h"
#include "components/data/RecordSet.h"
#include "components/sql/SelectClauses.h"
#include "components/sql/SqlTokens.h"
#include "components/sql/StatementKind.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace {

using SelectClauses::JoinKind;
using StepQueries::Through;

/// SQL's logical order; a later stage is judged only when the ones before agree.
enum class Stage { From, Join, Where, GroupBy, Having, Select, Distinct, OrderBy, Limit };

/// Pairings of tables named more than once tried at most.
constexpr int pairingCap = 24;
/// Rows of base-row keys a side reads at most: beyond, the comparison says
/// nothing rather than keep the window waiting (the course's tables are far
/// smaller).
constexpr int keyRowCap = 20000;

const QChar cellSeparator(0x1F);
const QChar sourceSeparator(0x1E);
/// A NULL cell, apart from every text a cell can show.
const QString nullCell(QChar(0x01));

SqlDialect dialectOf(const DatabaseConnection &connection)
{
    return connection.kind() == ConnectionKind::Odbc ? SqlDialect::Tsql : SqlDialect::Sqlite;
}

/// Every row of a query as one text per row (cells joined, NULL apart).
struct Rows
{
    bool ok = false;
    int columns = 0;
    QStringList names;
    QList<QStringList> cells;

    QStringList joined() const
    {
        QStringList out;
        out.reserve(cells.size());
        for (const QStringList &row : cells)
            out.append(row.join(cellSeparator));
        return out;
    }
};

/// Runs the comparison's queries, all in one read-only scope.
class Reader
{
public:
    explicit Reader(DatabaseConnection &connection)
        : m_scope(connection)
    {
    }

    /// A query that fails marks the comparison failed: nothing is said then.
    Rows read(const QString &sql)
    {
        Rows out;
        RecordSet records;
        if (!m_scope.open(sql, records)) {
            failed = true;
            return out;
        }
        out.ok = true;
        out.columns = records.fieldCount();
        for (int field = 0; field < out.columns; ++field)
            out.names.append(records.fieldName(field));
        const int count = records.recordCount();
        out.cells.reserve(std::max(0, count));
        for (int row = 0; row < count; ++row) {
            QStringList cells;
            for (int field = 0; field < out.columns; ++field)
                cells.append(records.isNull(row, field) ? nullCell : records.textAt(row, field));
            out.cells.append(cells);
        }
        records.close();
        return out;
    }

    void finish() { m_scope.finish(); }

    bool failed = false;

private:
    ReadOnlyRun m_scope;
};

/// Row texts hashed by the standard library's string hash: a comparison
/// holds every row of both queries, and this is several times quicker on
/// them than qHash.
struct TextHash
{
    size_t operator()(const QString &text) const
    {
        return std::hash<std::u16string_view>()(
            std::u16string_view(reinterpret_cast<const char16_t *>(text.utf16()), size_t(text.size())));
    }
};
template <typename Value>
using TextMap = std::unordered_map<QString, Value, TextHash>;
using TextSet = std::unordered_set<QString, TextHash>;

int groupOf(const TextMap<int> &groups, const QString &id)
{
    const auto found = groups.find(id);
    return found == groups.end() ? 0 : found->second;
}

/// The elements of a not matched by one of b, counted as multisets.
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

bool sameMultiset(QStringList a, QStringList b)
{
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

QStringList distinctOf(const QStringList &rows)
{
    QStringList out;
    TextSet seen;
    for (const QString &row : rows)
        if (seen.insert(row).second)
            out.append(row);
    return out;
}

/// A table's own name from its text in FROM (schema prefix and alias left
/// out): as written, and folded for comparing.
struct TableName
{
    QString plain;
    QString folded;
};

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

/// One side of the comparison: a single SELECT over plain tables.
struct Query
{
    QString sql;
    SelectClauses::Statement statement;
    SelectClauses::Core core;
    StepQueries::Clauses clauses;
    QList<TableName> tables;

    bool read(const QString &text, SqlDialect dialect)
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

    bool grouped() const { return core.groupBy.present(); }
    bool hasWhere() const { return core.where.present(); }
    bool hasHaving() const { return core.having.present(); }
    bool ordered() const { return statement.orderBy.present(); }
    bool limited() const { return statement.limit.present() || core.top.present(); }

    QStringList tableKeys() const
    {
        QStringList keys;
        for (const TableName &name : tables)
            keys.append(name.folded);
        return keys;
    }
};

/// What a query's rows are up to HAVING, by the keys of their base rows.
struct Side
{
    /// Key columns per source (in the query's own order of sources).
    QList<int> widths;
    /// Per row WHERE keeps: the key text of each source, and its group.
    QList<QStringList> keys;
    QList<int> groups;
    /// The groups HAVING keeps; all when there is no HAVING.
    bool filtered = false;
    QSet<int> kept;

    bool contributes(int row) const { return !filtered || kept.contains(groups[row]); }
};

bool nullKey(const QString &key)
{
    const QStringList cells = key.split(cellSeparator);
    return std::all_of(cells.begin(), cells.end(), [](const QString &cell) { return cell == nullCell; });
}

/// A row's key columns cut into one key text per source.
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

/// A row's identity: its sources' keys in the given order.
QString identity(const QStringList &keys, const QList<int> &order)
{
    QStringList parts;
    for (int source : order)
        parts.append(keys[source]);
    return parts.join(sourceSeparator);
}

class Finder
{
public:
    Finder(DatabaseConnection &connection, const QString &mine, const QString &answer)
        : m_connection(connection)
        , m_reader(connection)
        , m_dialect(dialectOf(connection))
    {
        m_comparable = m_mine.read(mine, m_dialect) && m_answer.read(answer, m_dialect);
    }

    Divergence find();

private:
    /// The key columns of a table: rowid on the local file; on SQL Server
    /// the primary key, else every column.
    QStringList keyColumns(const TableName &table);
    /// The key columns of every source, as a column list; empty when a
    /// table has none. widths, when given, gets their count per source.
    QString keySelect(const Query &q, QList<int> *widths = nullptr);
    bool load(const Query &query, Side &side);
    /// Every pairing of the answer's sources with the learner's (index:
    /// the learner's source, value: the answer's), tables alike.
    QList<QList<int>> pairings() const;

    /// Ends the queries and names the stage in the learner's steps.
    Divergence said(Stage stage, const QString &detail, int sourceIndex = -1);
    QString clauseWord(Stage stage) const;

    bool compareRows(Divergence &out);
    bool compareValues(Divergence &out);
    bool compareOrder(Divergence &out);
    bool compareLimit(Divergence &out);

    QString query(const Query &q, const QString &columns, Through through) const
    {
        return QStringLiteral("SELECT ") + columns + QLatin1Char(' ') + StepQueries::rowsThrough(q.clauses, through);
    }
    /// Key rows, at most one more than keyRowCap (a condition after
    /// rowsThrough in `more`).
    QString keyRows(const Query &q, const QString &columns, Through through, const QString &more = {}) const
    {
        const QString rows = StepQueries::rowsThrough(q.clauses, through) + more;
        if (m_dialect == SqlDialect::Tsql)
            return QStringLiteral("SELECT TOP %1 ").arg(keyRowCap + 1) + columns + QLatin1Char(' ') + rows;
        return QStringLiteral("SELECT ") + columns + QLatin1Char(' ') + rows
            + QStringLiteral(" LIMIT %1").arg(keyRowCap + 1);
    }
    /// Reads key rows; too many count as a failure.
    Rows readKeys(const QString &sql)
    {
        Rows rows = m_reader.read(sql);
        if (rows.cells.size() > keyRowCap) {
            m_reader.failed = true;
            rows.ok = false;
        }
        return rows;
    }

    DatabaseConnection &m_connection;
    Reader m_reader;
    SqlDialect m_dialect;
    Query m_mine;
    Query m_answer;
    bool m_comparable = false;
    QHash<QString, QStringList> m_keyColumns;
};

QStringList Finder::keyColumns(const TableName &table)
{
    auto found = m_keyColumns.find(table.folded);
    if (found != m_keyColumns.end())
        return *found;
    QStringList columns;
    if (m_dialect == SqlDialect::Sqlite) {
        columns.append(QStringLiteral("rowid"));
    } else {
        QString literal = table.plain;
        literal.replace(QLatin1Char('\''), QStringLiteral("''"));
        // A server that cannot tell its primary keys leaves every column.
        const bool failedBefore = m_reader.failed;
        const Rows primary = m_reader.read(
            QStringLiteral("SELECT k.COLUMN_NAME FROM INFORMATION_SCHEMA.TABLE_CONSTRAINTS c "
                           "JOIN INFORMATION_SCHEMA.KEY_COLUMN_USAGE k ON k.CONSTRAINT_NAME = c.CONSTRAINT_NAME "
                           "AND k.TABLE_NAME = c.TABLE_NAME "
                           "WHERE c.CONSTRAINT_TYPE = 'PRIMARY KEY' AND c.TABLE_NAME = N'%1' "
                           "ORDER BY k.ORDINAL_POSITION")
                .arg(literal));
        m_reader.failed = failedBefore;
        for (const QStringList &row : primary.cells)
            columns.append(m_connection.quoteIdentifier(row.value(0)));
        if (columns.isEmpty()) {
            const Rows none = m_reader.read(QStringLiteral("SELECT * FROM ") + m_connection.quoteIdentifier(table.plain)
                                            + QStringLiteral(" WHERE 1=0"));
            for (const QString &name : none.names)
                columns.append(m_connection.quoteIdentifier(name));
        }
    }
    m_keyColumns.insert(table.folded, columns);
    return columns;
}

QString Finder::keySelect(const Query &q, QList<int> *widths)
{
    QStringList select;
    for (int i = 0; i < q.core.sources.size(); ++i) {
        const QStringList columns = keyColumns(q.tables[i]);
        if (columns.isEmpty())
            return {};
        if (widths)
            widths->append(int(columns.size()));
        const QString alias = m_connection.quoteIdentifier(q.core.sources[i].alias) + QLatin1Char('.');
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
    const QString group =
        q.grouped() ? QStringLiteral("DENSE_RANK() OVER (ORDER BY %1)").arg(q.clauses.groupBy) : QStringLiteral("1");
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
        const Rows groups = m_reader.read(query(q,
                                                group + QStringLiteral(" AS qx_group, CASE WHEN (") + q.clauses.having
                                                    + QStringLiteral(") THEN 1 ELSE 0 END AS qx_mark"),
                                                Through::GroupBy));
        if (!groups.ok)
            return false;
        for (const QStringList &row : groups.cells)
            if (row.value(1) == QStringLiteral("1"))
                side.kept.insert(row.value(0).toInt());
    }
    return true;
}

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
        if (m_mine.statement.limit.present() || m_dialect == SqlDialect::Sqlite)
            return QStringLiteral("LIMIT");
        return QStringLiteral("TOP");
    }
    return {};
}

Divergence Finder::said(Stage stage, const QString &detail, int sourceIndex)
{
    m_reader.finish();
    Divergence out;
    out.found = true;
    out.clause = clauseWord(stage);
    if (stage == Stage::Limit && m_mine.statement.limit.present()) {
        // OFFSET … FETCH where T-SQL has no LIMIT.
        const QString written = m_mine.statement.limit.text(m_mine.sql).trimmed();
        out.clause = written.section(QLatin1Char(' '), 0, 0).toUpper();
    }

    // Where each of the learner's clauses starts, in the order of its steps.
    const SelectClauses::Core &core = m_mine.core;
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
    if (sourceIndex >= 0 && sourceIndex < core.sources.size())
        wanted = sourceIndex == 0 ? core.from.start : core.sources[sourceIndex].whole.start;
    else
        for (const auto &[placeStage, start] : places)
            if (placeStage == stage) {
                wanted = start;
                break;
            }
    int before = -1;
    for (const auto &[placeStage, start] : places)
        if (placeStage < stage)
            before = start;

    const StepRun run = QuerySteps::compute(m_connection, m_mine.sql);
    auto stepAt = [&run](int start) {
        for (int i = 0; i < run.steps.size(); ++i)
            if (run.steps[i].depth == 0 && run.steps[i].clauseStart == start)
                return i;
        return -1;
    };
    const int step = wanted >= 0 ? stepAt(wanted) : -1;
    if (step >= 0) {
        const QueryStep &shown = run.steps[step];
        const QString words = shown.countsFrom > 0 ? shown.title.left(shown.countsFrom - 1) : shown.title;
        out.text = QStringLiteral("第一处分歧：") + words + QStringLiteral("：") + detail;
        out.step = step;
        out.hasStep = true;
    } else if (wanted >= 0) {
        // The learner wrote the clause but its steps did not come out: the
        // clause by its keyword, no step to show.
        out.text = QStringLiteral("第一处分歧：%1：").arg(out.clause) + detail;
    } else {
        out.text = QStringLiteral("第一处分歧：你的查询没有 %1：").arg(out.clause) + detail;
        out.step = before >= 0 ? stepAt(before) : -1;
    }
    return out;
}

/// FROM, JOIN, WHERE, GROUP BY and HAVING: the rows that reach the result,
/// matched by their base rows' keys.
bool Finder::compareRows(Divergence &out)
{
    const QStringList mineTables = m_mine.tableKeys();
    const QStringList answerTables = m_answer.tableKeys();
    if (!sameMultiset(mineTables, answerTables)) {
        const QString detail = mineTables.size() != answerTables.size()
            ? QStringLiteral("你用了 %1 张表，答案用了 %2 张").arg(mineTables.size()).arg(answerTables.size())
            : QStringLiteral("你用的表和答案用的不同");
        out = said(Stage::From, detail, 0);
        return true;
    }
    Side mine;
    Side answer;
    if (!load(m_mine, mine) || !load(m_answer, answer)) {
        m_reader.failed = true;
        return false;
    }

    QList<int> own;
    for (int i = 0; i < mine.widths.size(); ++i)
        own.append(i);
    QStringList mineIds;
    QStringList mineContributing;
    TextMap<int> mineGroupOf;
    for (int row = 0; row < mine.keys.size(); ++row) {
        const QString id = identity(mine.keys[row], own);
        mineIds.append(id);
        mineGroupOf[id] = mine.groups[row];
        if (mine.contributes(row))
            mineContributing.append(id);
    }

    // The pairing of self-joined tables that differs least.
    QList<int> best;
    qsizetype bestDifference = -1;
    QStringList answerIds;
    QStringList answerContributing;
    for (const QList<int> &pairing : pairings()) {
        QStringList ids;
        QStringList contributing;
        for (int row = 0; row < answer.keys.size(); ++row) {
            ids.append(identity(answer.keys[row], pairing));
            if (answer.contributes(row))
                contributing.append(ids.last());
        }
        const qsizetype difference =
            minus(contributing, mineContributing).size() + minus(mineContributing, contributing).size();
        if (bestDifference < 0 || difference < bestDifference) {
            bestDifference = difference;
            best = pairing;
            answerIds = ids;
            answerContributing = contributing;
        }
        if (difference == 0)
            break;
    }
    if (bestDifference < 0)
        return false;
    TextMap<int> answerGroupOf;
    for (int row = 0; row < answerIds.size(); ++row)
        answerGroupOf[answerIds[row]] = answer.groups[row];

    const QStringList missing = minus(answerContributing, mineContributing);
    const QStringList extra = minus(mineContributing, answerContributing);
    const TextSet mineKept(mineIds.begin(), mineIds.end());
    const TextSet answerKept(answerIds.begin(), answerIds.end());

    // Rows WHERE (or an inner join's ON) decides: the answer's the learner
    // removed there, and the learner's the answer removed there.
    QStringList missingAtWhere;
    QStringList extraAtWhere;
    for (const QString &id : missing)
        if (!mineKept.contains(id))
            missingAtWhere.append(id);
    for (const QString &id : extra)
        if (!answerKept.contains(id))
            extraAtWhere.append(id);

    // Before WHERE, the joins: rows of the answer the learner's FROM never
    // made (its WHERE did not remove them), and rows an outer join added
    // (a source without its row) on either side.
    const QList<SelectClauses::Source> &sources = m_mine.core.sources;
    // A single table's FROM makes every row: only WHERE can have removed it.
    const bool oneTable = sources.size() == 1;
    TextSet removedByMyWhere;
    if (!missingAtWhere.isEmpty() && m_mine.hasWhere() && !oneTable) {
        const Rows removed = readKeys(keyRows(m_mine, keySelect(m_mine), Through::From,
                                              QStringLiteral(" WHERE CASE WHEN (") + m_mine.clauses.where
                                                  + QStringLiteral(") THEN 0 ELSE 1 END = 1")));
        if (!removed.ok)
            return false;
        for (const QStringList &row : removed.cells)
            removedByMyWhere.insert(identity(keysOf(row, mine.widths), own));
    }
    // The learner's source without its row, -1 for none.
    auto addedSource = [](const QString &id) {
        const QStringList parts = id.split(sourceSeparator);
        for (int i = 0; i < parts.size(); ++i)
            if (nullKey(parts[i]))
                return i;
        return -1;
    };
    QStringList whereMissing;
    QStringList joinMissing;
    QStringList addedMissing;
    QStringList whereExtra;
    QStringList addedExtra;
    int joinSource = -1;
    for (const QString &id : missingAtWhere) {
        if (oneTable || removedByMyWhere.contains(id)) {
            whereMissing.append(id);
        } else if (const int source = addedSource(id); source >= 0) {
            addedMissing.append(id);
            if (joinSource < 0)
                joinSource = source;
        } else {
            joinMissing.append(id);
        }
    }
    for (const QString &id : extraAtWhere) {
        if (const int source = addedSource(id); source >= 0) {
            addedExtra.append(id);
            if (joinSource < 0)
                joinSource = source;
        } else {
            whereExtra.append(id);
        }
    }
    if (!addedMissing.isEmpty() || !joinMissing.isEmpty() || !addedExtra.isEmpty()) {
        QStringList parts;
        if (!addedMissing.isEmpty())
            parts.append(QStringLiteral("你少了答案补上的 %1 行").arg(addedMissing.size()));
        if (!joinMissing.isEmpty())
            parts.append(QStringLiteral("你的连接去掉了答案保留的 %1 行").arg(joinMissing.size()));
        if (!addedExtra.isEmpty())
            parts.append(QStringLiteral("你补上了答案没有的 %1 行").arg(addedExtra.size()));
        // The join of the source without its row; when that is the first
        // table (a RIGHT JOIN's left side) or rows are missing that no row
        // lacks, the learner's first outer join, else its first join.
        int source = joinSource;
        if (source <= 0) {
            source = -1;
            for (int i = 1; i < sources.size() && source < 0; ++i)
                if (sources[i].join == JoinKind::Left || sources[i].join == JoinKind::Right
                    || sources[i].join == JoinKind::Full || (joinSource < 0 && sources[i].on.present()))
                    source = i;
            if (source < 0)
                source = sources.size() > 1 ? 1 : 0;
        }
        out = said(source > 0 ? Stage::Join : Stage::From, parts.join(QStringLiteral("，")), source);
        return true;
    }

    // The learner's rows the answer removed at WHERE, making up whole groups
    // the learner's HAVING keeps: that condition may rightly be in HAVING.
    auto wholeGroups = [&](const QStringList &ids) {
        if (!m_mine.hasHaving() || ids.isEmpty())
            return false;
        QHash<int, int> counts;
        for (const QString &id : ids)
            ++counts[groupOf(mineGroupOf, id)];
        QHash<int, int> sizes;
        for (const QString &id : mineContributing)
            ++sizes[groupOf(mineGroupOf, id)];
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (sizes.value(it.key()) != it.value())
                return false;
        return true;
    };
    const bool extraInHaving = whereMissing.isEmpty() && !m_mine.hasWhere() && wholeGroups(whereExtra);
    if ((!whereMissing.isEmpty() || !whereExtra.isEmpty()) && !extraInHaving) {
        QStringList parts;
        if (!whereMissing.isEmpty())
            parts.append(QStringLiteral("你去掉了答案保留的 %1 行").arg(whereMissing.size()));
        if (!whereExtra.isEmpty())
            parts.append(QStringLiteral("你保留了答案去掉的 %1 行").arg(whereExtra.size()));
        out = said(Stage::Where, parts.join(QStringLiteral("，")));
        return true;
    }

    // GROUP BY: the same rows in the same groups, where both group.
    if (m_mine.grouped() && m_answer.grouped()) {
        QHash<int, int> mineToAnswer;
        QHash<int, int> answerToMine;
        QSet<int> mineGroups;
        QSet<int> answerGroups;
        bool same = true;
        for (const auto &[id, m] : mineGroupOf) {
            auto other = answerGroupOf.find(id);
            if (other == answerGroupOf.end())
                continue;
            const int a = other->second;
            mineGroups.insert(m);
            answerGroups.insert(a);
            if (mineToAnswer.value(m, a) != a || answerToMine.value(a, m) != m)
                same = false;
            mineToAnswer.insert(m, a);
            answerToMine.insert(a, m);
        }
        if (!same) {
            const QString detail = mineGroups.size() != answerGroups.size()
                ? QStringLiteral("你分成了 %1 组，答案分成了 %2 组").arg(mineGroups.size()).arg(answerGroups.size())
                : QStringLiteral("你的分组和答案的不同（都是 %1 组，组里的行不同）").arg(mineGroups.size());
            out = said(Stage::GroupBy, detail);
            return true;
        }
    }

    // HAVING: what is left differs by the groups kept.
    if (!missing.isEmpty() || !extra.isEmpty()) {
        auto groupsOf = [&mineGroupOf](const QStringList &ids) {
            QSet<int> groups;
            for (const QString &id : ids)
                groups.insert(groupOf(mineGroupOf, id));
            return groups.size();
        };
        QStringList parts;
        if (!missing.isEmpty())
            parts.append(
                QStringLiteral("你去掉了答案保留的 %1 组（%2 行）").arg(groupsOf(missing)).arg(missing.size()));
        if (!extra.isEmpty())
            parts.append(QStringLiteral("你保留了答案去掉的 %1 组（%2 行）").arg(groupsOf(extra)).arg(extra.size()));
        out = said(Stage::Having, parts.join(QStringLiteral("，")));
        return true;
    }
    return false;
}

/// SELECT and DISTINCT: the values of the rows, in any order.
bool Finder::compareValues(Divergence &out)
{
    const Rows mineRows = m_reader.read(query(m_mine, m_mine.clauses.columns, Through::Having));
    const Rows answerRows = m_reader.read(query(m_answer, m_answer.clauses.columns, Through::Having));
    if (!mineRows.ok || !answerRows.ok)
        return false;
    if (mineRows.columns != answerRows.columns) {
        out = said(Stage::Select,
                   QStringLiteral("你的结果有 %1 列，答案的有 %2 列").arg(mineRows.columns).arg(answerRows.columns));
        return true;
    }
    const QStringList mine = mineRows.joined();
    const QStringList answer = answerRows.joined();
    if (!sameMultiset(mine, answer)) {
        const TextSet mineSet(mine.begin(), mine.end());
        const TextSet answerSet(answer.begin(), answer.end());
        // The same values, some repeated: DISTINCT decides, if either has it.
        const bool repeatsOnly = mineSet == answerSet && (m_mine.core.distinct || m_answer.core.distinct);
        // Values from groups against values from rows: the grouping differs.
        if (!repeatsOnly && m_mine.grouped() != m_answer.grouped()) {
            out = said(Stage::GroupBy,
                       m_mine.grouped() ? QStringLiteral("按这样分组，结果的值和答案的不同")
                                        : QStringLiteral("结果的值和答案的不同"));
            return true;
        }
        if (!repeatsOnly) {
            const qsizetype strange = minus(mine, answer).size();
            const QString detail = strange > 0 ? QStringLiteral("你的值和答案的不同：你有 %1 行答案里没有").arg(strange)
                                               : QStringLiteral("你少了答案的 %1 行").arg(minus(answer, mine).size());
            out = said(Stage::Select, detail);
            return true;
        }
    }
    const QStringList mineDistinct = m_mine.core.distinct ? distinctOf(mine) : mine;
    const QStringList answerDistinct = m_answer.core.distinct ? distinctOf(answer) : answer;
    if (!sameMultiset(mineDistinct, answerDistinct)) {
        const QString detail = mineDistinct.size() > answerDistinct.size()
            ? QStringLiteral("你保留了答案去掉的 %1 个重复行").arg(mineDistinct.size() - answerDistinct.size())
            : QStringLiteral("你去掉了答案保留的 %1 个重复行").arg(answerDistinct.size() - mineDistinct.size());
        out = said(Stage::Distinct, detail);
        return true;
    }
    return false;
}

/// ORDER BY, when the answer sorts: the rows in the answer's order. Rows
/// that tie on the answer's keys are put in the learner's order (the
/// learner's keys follow the answer's), so a finer sort is no divergence.
bool Finder::compareOrder(Divergence &out)
{
    if (!m_answer.ordered())
        return false;
    const QString distinct = QStringLiteral("SELECT DISTINCT ");
    auto head = [&](const Query &q) {
        return (q.core.distinct ? distinct : QStringLiteral("SELECT ")) + q.clauses.columns + QLatin1Char(' ')
            + StepQueries::rowsThrough(q.clauses, Through::Having);
    };
    const QString answerKeys = m_answer.statement.orderBy.content(m_answer.sql);
    QString mineQuery = head(m_mine);
    QString keys = answerKeys;
    if (m_mine.ordered()) {
        const QString mineKeys = m_mine.statement.orderBy.content(m_mine.sql);
        mineQuery += QStringLiteral(" ORDER BY ") + mineKeys;
        // T-SQL refuses a key named twice.
        const QStringList answerItems = SelectClauses::splitTopLevel(answerKeys, m_dialect);
        QSet<QString> named;
        for (const QString &item : answerItems)
            named.insert(item.simplified().toUpper());
        for (const QString &item : SelectClauses::splitTopLevel(mineKeys, m_dialect))
            if (!named.contains(item.simplified().toUpper()))
                keys += QStringLiteral(", ") + item;
    }
    const Rows mine = m_reader.read(mineQuery);
    const Rows answer = m_reader.read(head(m_answer) + QStringLiteral(" ORDER BY ") + keys);
    if (!mine.ok || !answer.ok)
        return false;
    const QStringList a = mine.joined();
    const QStringList b = answer.joined();
    if (a == b || a.size() != b.size())
        return false;
    int first = 0;
    while (first < a.size() && a[first] == b[first])
        ++first;
    out = said(Stage::OrderBy, QStringLiteral("你的行的顺序和答案的不同（从第 %1 行起）").arg(first + 1));
    return true;
}

/// LIMIT/TOP: the statements as written.
bool Finder::compareLimit(Divergence &out)
{
    if (!m_mine.limited() && !m_answer.limited())
        return false;
    const Rows mine = m_reader.read(m_mine.statement.body.text(m_mine.sql));
    const Rows answer = m_reader.read(m_answer.statement.body.text(m_answer.sql));
    if (!mine.ok || !answer.ok)
        return false;
    const QStringList a = mine.joined();
    const QStringList b = answer.joined();
    if (m_answer.ordered() ? a == b : sameMultiset(a, b))
        return false;
    const QString detail = a.size() != b.size()
        ? QStringLiteral("你取了 %1 行，答案取了 %2 行").arg(a.size()).arg(b.size())
        : QStringLiteral("你取的行和答案的不同");
    out = said(Stage::Limit, detail);
    return true;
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
    return {};
}

} // namespace

Divergence Divergence::find(DatabaseConnection &connection, const QString &mine, const QString &answer)
{
    Finder finder(connection, mine, answer);
    return finder.find();
}
