// SPDX-License-Identifier: GPL-3.0-or-later
// The search on the local practice file: the tables the two queries read
// are copied into a SQLite database in memory with the file attached
// read-only, a row told by its rowid.
#include "SearchBase.h"

#include "components/data/DatabaseConnection.h"
#include "components/data/RecordSet.h"
#include "components/schema/DatabaseSchema.h"
#include "components/sql/SelectClauses.h"
#include "components/sql/SqlText.h"
#include "components/sql/SqlTokens.h"

#include <QUrl>

#include <algorithm>

namespace Counterexample {

namespace {

const QString sourceSchema = QStringLiteral("qx_src");

/// Copies of at most this many rows are compared without counting first.
constexpr int smallCopy = 200;

/// The statement that attaches the practice file at path read-only as
/// sourceSchema.
QString attachSource(const QString &path)
{
    QUrl url = QUrl::fromLocalFile(path);
    url.setQuery(QStringLiteral("mode=ro"));
    return QStringLiteral("ATTACH ") + SqlText::text(url.toString(QUrl::FullyEncoded)) + QStringLiteral(" AS ")
        + sourceSchema;
}

/// The statement that copies rows of a table from the practice file into
/// its copy in main, rowid and all (columns without the rowid); where, if
/// given, picks the rows.
QString copyRows(const QString &table, const QStringList &columns, const QString &where = {},
                 const QString &insert = QStringLiteral("INSERT"))
{
    return QStringLiteral("%1 INTO main.%2 (rowid, %3) SELECT rowid, %3 FROM qx_src.%2%4")
        .arg(insert, SqlText::name(SqlDialect::Sqlite, table), nameList(SqlDialect::Sqlite, columns), where);
}

QString rowidIn(const QList<qint64> &keys)
{
    QStringList list;
    for (qint64 k : keys)
        list.append(QString::number(k));
    return QStringLiteral(" WHERE rowid IN (%1)").arg(list.join(QLatin1Char(',')));
}

struct Copied
{
    QString name;
    QStringList columns; // without the rowid
    QList<qint64> keys;  // rowids present in the scratch copy, ascending
};

/// The connection a local search opens for itself, made before the
/// search's base that keeps a reference to it.
struct OwnConnection
{
    DatabaseConnection connection;
};
class LocalSearch : private OwnConnection, public SearchBase
{
public:
    LocalSearch(const Input &input)
        : SearchBase(connection, input)
    {
    }

    Found run(const QString &path);

protected:
    bool failedOnData(const DatabaseError &error) override;

private:
    bool prepare(const QString &path, Found &found);
    bool copyTables(const DatabaseSchema &schema, const QSet<QString> &read);
    bool readKeys(int table);
    Check check();
    void removeOrphans();
    int rows() const;
    bool tryRemoving(int from, int count);
    bool lineage();
    bool lineageOf(const QString &query, const QString &other);
    bool tryRows(const QList<QPair<int, qint64>> &rows);
    void report(Found &found);

    QList<Copied> m_tables;
    QList<ForeignKey> m_keys;
};

int LocalSearch::rows() const
{
    int n = 0;
    for (const Copied &t : m_tables)
        n += int(t.keys.size());
    return n;
}

/// The practice file's tables, views and keys, read through the memory
/// connection it is attached to. A view whose table is gone makes SQLite
/// refuse to list the views' columns: then the tables alone, and a query
/// through a view fails as it does on the file.
DatabaseSchema readSource(DatabaseConnection &db, QString &error)
{
    SchemaReadOptions options;
    options.database = sourceSchema;
    options.views = true;
    options.types = false;
    options.definitions = true;
    DatabaseSchema schema = DatabaseSchema::read(db, options, &error);
    if (error.isEmpty())
        return schema;
    error.clear();
    options.views = false;
    return DatabaseSchema::read(db, options, &error);
}

bool LocalSearch::prepare(const QString &path, Found &found)
{
    if (!m_db.connectMemory() || !m_db.executeSql(attachSource(path))) {
        m_error = m_db.lastError();
        return false;
    }
    const DatabaseSchema schema = readSource(m_db, m_error);
    if (!m_error.isEmpty())
        return false;
    // The tables the two queries read, through the views they read.
    QSet<QString> read = namesIn(m_in.mine, m_db.dialect()) + namesIn(m_in.answer, m_db.dialect());
    for (bool grew = true; grew;) {
        grew = false;
        for (const SchemaTable &table : schema.tables) {
            if (!table.view || !read.contains(table.name.toUpper()))
                continue;
            const QSet<QString> more = namesIn(table.definition, m_db.dialect());
            if (!read.contains(more)) {
                read += more;
                grew = true;
            }
        }
    }
    if (!copyTables(schema, read))
        return false;
    found.startRows = rows();
    return true;
}

bool LocalSearch::copyTables(const DatabaseSchema &schema, const QSet<QString> &read)
{
    const auto run = [this](const QString &sql) {
        if (m_db.executeSql(sql))
            return true;
        m_error = m_db.lastError();
        return false;
    };
    for (const SchemaTable &table : schema.tables) {
        if (table.view || !read.contains(table.name.toUpper()))
            continue;
        if (!run(table.definition) || !run(copyRows(table.name, table.columnNames())))
            return false;
        m_tables.append({table.name, table.columnNames(), {}});
        if (!readKeys(int(m_tables.size()) - 1))
            return false;
    }
    // Indexes keep the joins of a large copy fast; views are made over the
    // copies, in the file's order, so a query through a view reads the
    // chosen rows too.
    for (const SchemaTable &table : schema.tables) {
        if (!read.contains(table.name.toUpper()))
            continue;
        const QStringList made = table.view ? QStringList{table.definition} : table.indexDefinitions;
        for (const QString &sql : made)
            if (!run(sql))
                return false;
    }
    // The foreign keys between the tables copied.
    m_keys = foreignKeys(schema.relations, [this](const QString &name) {
        for (int t = 0; t < m_tables.size(); ++t)
            if (m_tables[t].name.compare(name, Qt::CaseInsensitive) == 0)
                return t;
        return -1;
    });
    return true;
}

bool LocalSearch::readKeys(int table)
{
    RecordSet keys;
    keys.bindConnection(&m_db);
    if (!keys.open(QStringLiteral("SELECT rowid FROM main.%1 ORDER BY rowid")
                       .arg(SqlText::name(m_db.dialect(), m_tables[table].name)))) {
        m_error = m_db.lastError();
        return false;
    }
    QList<qint64> &out = m_tables[table].keys;
    out.clear();
    out.reserve(keys.recordCount());
    for (int r = 0; r < keys.recordCount(); ++r)
        out.append(keys.textAt(r, 0).toLongLong());
    return true;
}

bool LocalSearch::failedOnData(const DatabaseError &error)
{
    // The copy holds only the tables the queries name: a text that reads
    // another fails as it compiles, which no rows cause.
    if (!SearchBase::failedOnData(error))
        return false;
    RecordSet plan;
    plan.bindConnection(&m_db);
    return plan.open(QStringLiteral("EXPLAIN ") + m_mine);
}

Check LocalSearch::check()
{
    ++m_tries;
    // On a few rows reading both results costs no more than counting them:
    // counting first would only add two statements to every try. Counts
    // tell nothing of a query that fails as it reads.
    if (rows() <= smallCopy || m_goal == Check::MineFails)
        return compare();
    // Row counts first: results of different sizes differ (as the verdict
    // says without reading their texts), and counting reads no rows.
    int mineCount = 0;
    int answerCount = 0;
    RecordSet count;
    count.bindConnection(&m_db);
    const QString countOf = QStringLiteral("SELECT COUNT(*) FROM (\n%1\n)");
    if (readSingleInt(count, countOf.arg(inner(m_in.mine)), mineCount)
        && readSingleInt(count, countOf.arg(inner(m_in.answer)), answerCount) && mineCount != answerCount)
        return Check::Differs;
    if (m_stopped) {
        m_error = m_db.lastError();
        return Check::Failed;
    }
    return compare();
}

void LocalSearch::removeOrphans()
{
    // A row whose parent went goes too, and its own children after it: a
    // pass over every key until nothing more goes.
    if (m_keys.isEmpty())
        return;
    int before = -1;
    int changes = 0;
    RecordSet total;
    total.bindConnection(&m_db);
    while (readSingleInt(total, QStringLiteral("SELECT total_changes()"), changes) && changes != before) {
        before = changes;
        for (const ForeignKey &key : m_keys) {
            m_db.executeSql(orphanDelete(
                m_db.dialect(), key, QStringLiteral("main.") + SqlText::name(m_db.dialect(), m_tables[key.child].name),
                QStringLiteral("main.") + SqlText::name(m_db.dialect(), m_tables[key.parent].name)));
        }
    }
}

bool LocalSearch::tryRemoving(int from, int count)
{
    // The rows from..from+count of the list of every table's rows in turn:
    // for each table a run of its keys, deleted as a range of rowids.
    if (!m_db.setSavepoint(QStringLiteral("qx_try")))
        return false;
    int start = 0;
    for (Copied &table : m_tables) {
        const int size = int(table.keys.size());
        const int a = std::max(from, start);
        const int b = std::min(from + count, start + size);
        if (a < b)
            m_db.executeSql(QStringLiteral("DELETE FROM main.%1 WHERE rowid BETWEEN %2 AND %3")
                                .arg(SqlText::name(m_db.dialect(), table.name))
                                .arg(table.keys[a - start])
                                .arg(table.keys[b - 1 - start]));
        start += size;
    }
    removeOrphans();
    const Check result = check();
    if (!kept(result)) {
        m_db.undoToSavepoint(QStringLiteral("qx_try"));
        if (m_in.progress)
            m_in.progress(rows(), m_tries);
        return false;
    }
    m_db.executeSql(QStringLiteral("RELEASE qx_try"));
    if (m_keys.isEmpty()) {
        start = 0;
        for (Copied &table : m_tables) {
            const int size = int(table.keys.size());
            const int a = std::max(from, start);
            const int b = std::min(from + count, start + size);
            if (a < b)
                table.keys.remove(a - start, b - a);
            start += size;
        }
    } else {
        for (int t = 0; t < m_tables.size(); ++t)
            readKeys(t);
    }
    if (m_in.progress)
        m_in.progress(rows(), m_tries);
    return true;
}

/// The column list's items without their aliases ("x AS y", "x y" → x);
/// empty when an item is * or t.*.
QStringList itemsOf(QStringView sql, const SelectClauses::Core &core, SqlDialect dialect)
{
    QStringList items;
    for (const QString &item : SelectClauses::splitTopLevel(core.list.content(sql), dialect)) {
        const SqlTokens tokens(item, dialect);
        if (tokens.isEmpty() || tokens[tokens.size() - 1].is(u"*"))
            return {};
        int end = tokens.size();
        if (end >= 2 && tokens[end - 1].isName()) {
            const SqlTokens::Token &before = tokens[end - 2];
            if (before.kind == SqlTokens::Kind::Keyword && before.word == u"AS")
                end -= 2;
            else if (before.depth == 0
                     && (before.isName() || before.kind == SqlTokens::Kind::Close
                         || before.kind == SqlTokens::Kind::Number || before.kind == SqlTokens::Kind::String))
                end -= 1;
        }
        if (end <= 0)
            return {};
        items.append(item.left(tokens[end - 1].end()));
    }
    return items;
}

bool LocalSearch::lineage()
{
    // A row in one result and not the other comes from some base rows: the
    // same FROM and WHERE find them. Each candidate goes alone (with the
    // rows it refers to) into the emptied copies; the first on which the
    // results differ is the start of the search. Only for a plain
    // select-project-join: no WITH, GROUP BY, aggregate, set operator or
    // LIMIT, no subquery in FROM.
    return lineageOf(m_in.mine, m_in.answer) || lineageOf(m_in.answer, m_in.mine);
}

bool LocalSearch::lineageOf(const QString &query, const QString &other)
{
    const SelectClauses::Statement statement = SelectClauses::cut(query, m_db.dialect());
    if (!statement.ok || statement.with.present() || statement.branches.size() != 1 || statement.limit.present())
        return false;
    const SelectClauses::Core &core = statement.branches.first();
    if (core.groupBy.present() || core.having.present() || !core.from.present() || core.sources.isEmpty())
        return false;
    static const QStringList aggregates = {
        QStringLiteral("COUNT"), QStringLiteral("SUM"),   QStringLiteral("AVG"),         QStringLiteral("MIN"),
        QStringLiteral("MAX"),   QStringLiteral("TOTAL"), QStringLiteral("GROUP_CONCAT")};
    const SqlTokens listTokens(core.list.content(query), m_db.dialect());
    for (int i = 0; i < listTokens.size(); ++i)
        if (listTokens[i].isWord() && aggregates.contains(listTokens[i].word) && listTokens.at(i + 1).is(u"("))
            return false;
    const QStringList items = itemsOf(query, core, m_db.dialect());
    if (items.isEmpty())
        return false;
    QList<int> tables;
    QStringList keys;
    for (const SelectClauses::Source &source : core.sources) {
        if (source.derived)
            return false;
        const SqlTokens name(source.table.text(query), m_db.dialect());
        int table = -1;
        for (int t = 0; t < m_tables.size() && !name.isEmpty(); ++t)
            if (m_tables[t].name.compare(name[0].name, Qt::CaseInsensitive) == 0)
                table = t;
        if (table < 0)
            return false;
        tables.append(table);
        keys.append(SqlText::name(m_db.dialect(), source.alias) + QStringLiteral(".rowid"));
    }
    QStringList columns;
    QStringList match;
    for (int i = 0; i < items.size(); ++i) {
        columns.append(QStringLiteral("qx%1").arg(i));
        match.append(QStringLiteral("qx_other.qx%1 IS (%2)").arg(i).arg(items[i]));
    }
    const QString sql = QStringLiteral("WITH qx_other(%1) AS (\n%2\n) SELECT %3 FROM %4 %5 NOT EXISTS "
                                       "(SELECT 1 FROM qx_other WHERE %6) LIMIT 8")
                            .arg(columns.join(QStringLiteral(", ")), inner(other), keys.join(QStringLiteral(", ")),
                                 core.from.content(query),
                                 core.where.present() ? QStringLiteral("WHERE (%1) AND").arg(core.where.content(query))
                                                      : QStringLiteral("WHERE"),
                                 match.join(QStringLiteral(" AND ")));
    RecordSet candidates;
    candidates.bindConnection(&m_db);
    if (!candidates.open(sql))
        return false;
    QList<QList<QPair<int, qint64>>> tries;
    for (int r = 0; r < candidates.recordCount(); ++r) {
        QList<QPair<int, qint64>> rows;
        for (int f = 0; f < tables.size(); ++f)
            if (!candidates.isNull(r, f))
                rows.append({tables[f], candidates.textAt(r, f).toLongLong()});
        tries.append(rows);
    }
    candidates.close();
    for (const QList<QPair<int, qint64>> &rows : tries) {
        if (stopRequested() || overTime() || m_stopped)
            return false;
        if (tryRows(rows))
            return true;
    }
    return false;
}

bool LocalSearch::tryRows(const QList<QPair<int, qint64>> &rows)
{
    if (!m_db.setSavepoint(QStringLiteral("qx_try")))
        return false;
    for (const Copied &table : m_tables)
        m_db.executeSql(QStringLiteral("DELETE FROM main.%1").arg(SqlText::name(m_db.dialect(), table.name)));
    for (const auto &[table, key] : rows)
        m_db.executeSql(copyRows(m_tables[table].name, m_tables[table].columns,
                                 QStringLiteral(" WHERE rowid = %1").arg(key), QStringLiteral("INSERT OR IGNORE")));
    // The rows they refer to, and the rows those refer to.
    for (int pass = 0; pass < m_tables.size() && !m_keys.isEmpty(); ++pass) {
        for (const ForeignKey &key : m_keys) {
            const QString child = QStringLiteral("main.") + SqlText::name(m_db.dialect(), m_tables[key.child].name);
            QStringList match;
            for (int i = 0; i < key.from.size(); ++i)
                match.append(QStringLiteral("p.") + SqlText::name(m_db.dialect(), key.to[i]) + QStringLiteral(" = ")
                             + child + QLatin1Char('.') + SqlText::name(m_db.dialect(), key.from[i]));
            m_db.executeSql(QStringLiteral("INSERT OR IGNORE INTO main.%1 (rowid, %2) SELECT p.rowid, %3 FROM "
                                           "qx_src.%1 AS p WHERE EXISTS (SELECT 1 FROM %4 WHERE %5)")
                                .arg(SqlText::name(m_db.dialect(), m_tables[key.parent].name),
                                     nameList(m_db.dialect(), m_tables[key.parent].columns),
                                     nameList(m_db.dialect(), m_tables[key.parent].columns, QStringLiteral("p.")),
                                     child, match.join(QStringLiteral(" AND "))));
        }
    }
    const Check result = check();
    if (!kept(result)) {
        m_db.undoToSavepoint(QStringLiteral("qx_try"));
        return false;
    }
    m_db.executeSql(QStringLiteral("RELEASE qx_try"));
    for (int t = 0; t < m_tables.size(); ++t)
        readKeys(t);
    if (m_in.progress)
        m_in.progress(rows.size(), m_tries);
    return true;
}

void LocalSearch::report(Found &found)
{
    for (const ForeignKey &key : m_keys)
        found.referenced =
            found.referenced || (!m_tables[key.child].keys.isEmpty() && !m_tables[key.parent].keys.isEmpty());
    for (const Copied &copied : m_tables) {
        Table table =
            shown(copied.name, copied.columns,
                  QStringLiteral("SELECT %1 FROM main.%2 ORDER BY rowid")
                      .arg(nameList(m_db.dialect(), copied.columns), SqlText::name(m_db.dialect(), copied.name)));
        table.keys = copied.keys;
        found.tables.append(table);
    }
}

Found LocalSearch::run(const QString &path)
{
    Found found;
    if (!repeatable(found, m_db.dialect()))
        return found;
    found.limitWithoutOrder = limitWithoutOrder(m_db.dialect());
    if (!prepare(path, found))
        return finish(found, Found::Outcome::Failed);
    stopLongStatements();
    const Check whole = check();
    if (whole != Check::Differs && whole != Check::MineFails)
        return finish(found,
                      m_stopped                  ? Found::Outcome::Cancelled
                          : whole == Check::Same ? Found::Outcome::Same
                                                 : Found::Outcome::Failed);
    // The learner's query fails on these rows where the answer runs: the
    // fewest rows on which that still holds.
    m_goal = whole;
    if (m_goal == Check::Differs) {
        // Column counts that differ differ on every data; told without
        // reading a row.
        RecordSet mineShape;
        RecordSet answerShape;
        mineShape.bindConnection(&m_db);
        answerShape.bindConnection(&m_db);
        const QString none = QStringLiteral("SELECT * FROM (\n%1\n) LIMIT 0");
        if (mineShape.open(none.arg(inner(m_in.mine))) && answerShape.open(none.arg(inner(m_in.answer)))
            && mineShape.fieldCount() != answerShape.fieldCount()) {
            found.mine.columns = mineShape.fieldCount();
            found.answer.columns = answerShape.fieldCount();
            found.resultDifference = ExerciseRules::shapeDifference(found.mine.columns, 0, found.answer.columns, 0);
            return finish(found, Found::Outcome::ColumnsDiffer);
        }
    }
    // The empty tables first: an aggregate without GROUP BY may already
    // differ there, and that is the smallest of all.
    if (rows() > 0 && tryRemoving(0, rows()))
        found.onEmpty = true;
    if (!found.onEmpty) {
        // A row of one result and not the other leads to its base rows; a
        // failure leaves no result to lead anywhere.
        if (m_goal == Check::Differs)
            lineage();
        shrink(
            found, [this] { return rows(); }, [this](int from, int to) { return tryRemoving(from, to - from); });
    } else
        found.minimal = true;
    m_db.setProgressHandler({});
    if (m_stopped)
        found.cutShort = true;
    // The set is checked twice from scratch: the last try may have been
    // the one the time limit stopped.
    if (found.cutShort) {
        found.minimal = false;
        // The copy holds the rows of the last try that kept its difference
        // only when that try finished; the key lists always do.
        for (Copied &table : m_tables) {
            m_db.executeSql(QStringLiteral("DELETE FROM main.%1").arg(SqlText::name(m_db.dialect(), table.name)));
            m_db.executeSql(copyRows(table.name, table.columns, rowidIn(table.keys)));
        }
    }
    if (stopRequested() && rows() == found.startRows)
        return finish(found, Found::Outcome::Cancelled);
    if (!confirmed(found))
        return finish(found, Found::Outcome::Failed);
    report(found);
    return finish(found, Found::Outcome::Found);
}

} // namespace

Found searchFile(const QString &path, const Input &input)
{
    LocalSearch search(input);
    return search.run(path);
}

bool loadRows(DatabaseConnection &memory, const QString &path, const Found &found)
{
    if (!memory.executeSql(attachSource(path)))
        return false;
    QStringList names;
    for (const Table &table : found.tables)
        names.append(table.name);
    SchemaReadOptions options;
    options.database = sourceSchema;
    options.types = false;
    options.keys = false;
    options.definitions = true;
    const DatabaseSchema schema = DatabaseSchema::readTables(memory, names, options);
    bool ok = schema.tables.size() == found.tables.size();
    for (int t = 0; ok && t < found.tables.size(); ++t) {
        const Table &table = found.tables[t];
        ok = memory.executeSql(schema.tables[t].definition)
            && memory.executeSql(copyRows(table.name, table.columns, rowidIn(table.keys)));
    }
    memory.executeSql(QStringLiteral("DETACH ") + sourceSchema);
    return ok;
}

} // namespace Counterexample
