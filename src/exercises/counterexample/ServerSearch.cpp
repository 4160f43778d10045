// SPDX-License-Identifier: GPL-3.0-or-later
// The search on SQL Server. The shared tables are never changed: the rows
// a try needs are copied into session-private # tables on the learner's
// connection, both queries run with the tables' names replaced by those
// (token by token), and the # tables are dropped at the end, all of it
// inside one read-only run that is rolled back. A row is told by its
// primary key (all its columns when there is none).
#include "SearchBase.h"

#include "components/data/DatabaseConnection.h"
#include "components/data/ReadOnlyRun.h"
#include "components/data/RecordSet.h"
#include "components/schema/DatabaseSchema.h"
#include "components/sql/SqlText.h"
#include "components/sql/SqlTokens.h"
#include "components/sql/StatementKind.h"
#include "exercises/ExerciseChecker.h"

namespace Counterexample {

namespace {

struct ServerTable
{
    QString name;
    /// The table the plain name finds, schema and all (the learner's own
    /// before dbo's).
    QString table;
    /// Where the search reads the rows from: the table, or start.
    QString source;
    /// The # copy the queries read.
    QString temp;
    /// The # table holding the suite database's rows the search starts
    /// from (Input::start), the source then; empty without.
    QString start;
    QStringList columns;
    QStringList keyColumns;
    /// The rows present in the # table, each by its key's texts.
    QList<QStringList> keys;
    /// Every row of the shared table, by key.
    int all = 0;
};

struct Item
{
    int table;
    QStringList key;
};

class ServerSearch : public SearchBase
{
public:
    ServerSearch(DatabaseConnection &db, const Input &input)
        : SearchBase(db, input)
    {
    }

    Found run();

private:
    bool fail(const QString &what)
    {
        m_error = what.isEmpty() ? m_db.lastError() : what;
        return false;
    }
    bool read(const QString &sql, QList<QStringList> &rows);
    bool prepare(Found &found);
    bool addTable(const SchemaTable &table);
    bool startFromSuite(ServerTable &table);
    QString renamed(const QString &sql) const;
    bool load(const QList<Item> &items);
    Check check();
    /// The rows left in the table's # copy, and where they come from.
    void choose(Found &found, const ServerTable &table);
    void drop();

    QList<ServerTable> m_tables;
    QList<ForeignKey> m_fks;
};

bool ServerSearch::read(const QString &sql, QList<QStringList> &rows)
{
    RecordSet records;
    records.bindConnection(&m_db);
    if (!records.open(sql))
        return fail({});
    rows = ExerciseChecker::shown(records).rows;
    // Values as the server sends them, for keys written back as literals.
    for (int r = 0; r < rows.size(); ++r)
        for (int f = 0; f < rows[r].size(); ++f)
            if (!records.isNull(r, f))
                rows[r][f] = records.textAt(r, f);
    return true;
}

bool ServerSearch::prepare(Found &found)
{
    // Only the tables the queries name are read: the server's catalogue
    // views are slow to read whole.
    QStringList names;
    for (const QString &sql : {m_in.mine, m_in.answer})
        for (const SqlTokens::Token &token : SqlTokens(sql, m_db.dialect()))
            if (token.isName() && !names.contains(token.name, Qt::CaseInsensitive))
                names.append(token.name);
    SchemaReadOptions options;
    options.views = true;
    options.types = false;
    QString error;
    const DatabaseSchema schema = DatabaseSchema::readTables(m_db, names, options, &error);
    if (!error.isEmpty())
        return fail(error);
    for (const SchemaTable &table : schema.tables) {
        if (table.view)
            return fail(QStringLiteral("查询读了视图 %1，在服务器上只能用表查找").arg(table.name));
        if (!addTable(table))
            return false;
        found.startRows += m_tables.last().all;
    }
    // The foreign keys between the tables read.
    m_fks = foreignKeys(schema.relations, [this](const QString &name) {
        for (int t = 0; t < m_tables.size(); ++t)
            if (m_tables[t].name.compare(name, Qt::CaseInsensitive) == 0)
                return t;
        return -1;
    });
    m_mine = renamed(m_in.mine);
    m_answer = renamed(m_in.answer);
    return true;
}

bool ServerSearch::addTable(const SchemaTable &table)
{
    ServerTable t;
    t.name = table.name;
    t.table = SqlText::qualifiedName(m_db.dialect(), table.schema, table.name);
    t.source = t.table;
    t.temp = tempTable(int(m_tables.size()));
    t.columns = table.columnNames();
    t.keyColumns = table.primaryKey.isEmpty() ? t.columns : table.primaryKey;
    if (m_in.start && !startFromSuite(t))
        return false;
    const QString keyList = nameList(m_db.dialect(), t.keyColumns);
    if (!read(QStringLiteral("SELECT %1 FROM %2 ORDER BY %1").arg(keyList, t.source), t.keys))
        return false;
    t.all = int(t.keys.size());
    m_tables.append(t);
    if (!m_db.executeSql(QStringLiteral("DROP TABLE IF EXISTS %1").arg(t.temp))
        || !m_db.executeSql(QStringLiteral("SELECT * INTO %1 FROM %2 WHERE 1 = 0").arg(t.temp, t.source)))
        return fail({});
    return true;
}

bool ServerSearch::startFromSuite(ServerTable &table)
{
    // The suite database's rows of this table in a # table of the same
    // columns, which the search then reads as the table's rows.
    table.start = startTable(int(m_tables.size()));
    if (!suiteRowsInto(m_db, table.start, table.source, table.name, *m_in.start))
        return fail({});
    table.source = table.start;
    return true;
}

QString ServerSearch::renamed(const QString &sql) const
{
    // Each name of a table read becomes its # table; a schema before it
    // (dbo.) goes, since a # table has none.
    return onTables(sql, m_db.dialect(), [this](const QString &name) {
        for (const ServerTable &table : m_tables)
            if (table.name.compare(name, Qt::CaseInsensitive) == 0)
                return table.temp;
        return QString();
    });
}

bool ServerSearch::load(const QList<Item> &items)
{
    QList<QList<QStringList>> keys(m_tables.size());
    for (const Item &item : items)
        keys[item.table].append(item.key);
    for (int t = 0; t < m_tables.size(); ++t) {
        ServerTable &table = m_tables[t];
        if (keys[t] == table.keys)
            continue;
        if (!m_db.executeSql(QStringLiteral("DELETE FROM %1").arg(table.temp)))
            return fail({});
        table.keys.clear();
        if (keys[t].isEmpty())
            continue;
        QString where;
        if (keys[t].size() < table.all)
            where = QStringLiteral(" WHERE ") + rowsByKey(m_db.dialect(), table.keyColumns, keys[t]);
        if (!m_db.executeSql(QStringLiteral("INSERT INTO %1 SELECT * FROM %2%3").arg(table.temp, table.source, where)))
            return fail({});
        table.keys = keys[t];
    }
    if (m_fks.isEmpty())
        return true;
    // A row whose parent is not there goes too: as many passes as tables,
    // enough for the longest chain of keys.
    for (int pass = 0; pass < m_tables.size(); ++pass) {
        for (const ForeignKey &fk : m_fks) {
            if (!m_db.executeSql(orphanDelete(m_db.dialect(), fk, m_tables[fk.child].temp, m_tables[fk.parent].temp)))
                return fail({});
        }
    }
    for (ServerTable &table : m_tables) {
        const QString keyList = nameList(m_db.dialect(), table.keyColumns);
        if (!read(QStringLiteral("SELECT %1 FROM %2 ORDER BY %1").arg(keyList, table.temp), table.keys))
            return false;
    }
    return true;
}

Check ServerSearch::check()
{
    ++m_tries;
    return compare();
}

void ServerSearch::choose(Found &found, const ServerTable &st)
{
    found.tables.append(
        shown(st.name, st.columns,
              QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                  .arg(nameList(m_db.dialect(), st.columns), st.temp, nameList(m_db.dialect(), st.keyColumns))));
    found.sources.append({st.table, st.keyColumns, st.keys});
}

void ServerSearch::drop()
{
    m_db.setProgressHandler({});
    for (const ServerTable &t : m_tables) {
        m_db.executeSql(QStringLiteral("DROP TABLE IF EXISTS %1").arg(t.temp));
        if (!t.start.isEmpty())
            m_db.executeSql(QStringLiteral("DROP TABLE IF EXISTS %1").arg(t.start));
    }
}

Found ServerSearch::run()
{
    Found found;
    if (!repeatable(found, m_db.dialect()))
        return found;
    if (!StatementKind::isSingleReadOnlySelect(m_in.mine, m_db.dialect()) || !m_reading.readOnly) {
        found.error = QStringLiteral("只为一条只读的查询查找");
        found.sentence = sentence(found);
        return found;
    }
    found.limitWithoutOrder = limitWithoutOrder(m_db.dialect());
    // Everything happens inside one read-only run: a transaction the learner
    // left open is worked in from a savepoint (XACT_ABORT off meanwhile), so
    // the learner's query failing on a try ends nothing of it, and the
    // rollback at the end takes every # table and row with it.
    ReadOnlyRun scope(m_db);
    const auto done = [&](Found::Outcome outcome) {
        drop();
        m_scope = nullptr;
        scope.finish();
        return finish(found, outcome);
    };
    {
        RecordSet begun;
        if (!scope.open(QStringLiteral("SELECT 1"), begun)) {
            m_error = scope.error().message.isEmpty() ? m_db.lastError() : scope.error().message;
            return done(Found::Outcome::Failed);
        }
    }
    m_scope = &scope;
    if (!prepare(found))
        return done(Found::Outcome::Failed);
    stopLongStatements();
    QList<Item> current;
    for (int t = 0; t < m_tables.size(); ++t)
        for (const QStringList &key : m_tables[t].keys)
            current.append({t, key});
    for (ServerTable &t : m_tables)
        t.keys.clear(); // the # tables are empty yet
    const auto differs = [&](const QList<Item> &items) {
        if (!load(items))
            return Check::Failed;
        const Check result = check();
        if (m_in.progress)
            m_in.progress(int(items.size()), m_tries);
        return result;
    };
    const Check whole = differs(current);
    if (whole != Check::Differs && whole != Check::MineFails)
        return done(m_stopped                  ? Found::Outcome::Cancelled
                        : whole == Check::Same ? Found::Outcome::Same
                                               : Found::Outcome::Failed);
    // The learner's query fails on these rows where the answer runs: the
    // fewest rows on which that still holds.
    m_goal = whole;
    if (m_goal == Check::Differs) {
        Found probe;
        if (checkFully(probe) == Check::Differs
            && probe.resultDifference.kind == ExerciseRules::ResultDifference::Kind::ColumnCount) {
            probe.startRows = found.startRows;
            found = probe;
            return done(Found::Outcome::ColumnsDiffer);
        }
    }
    const auto survivors = [&] {
        QList<Item> items;
        for (int t = 0; t < m_tables.size(); ++t)
            for (const QStringList &key : m_tables[t].keys)
                items.append({t, key});
        return items;
    };
    current = survivors();
    if (!current.isEmpty() && kept(differs({}))) {
        found.onEmpty = true;
        current.clear();
    }
    // The rows a try keeps are loaded into the emptied # tables; the rows
    // left are those there after the orphans went.
    shrink(
        found, [&] { return int(current.size()); },
        [&](int from, int to) {
            if (!kept(differs(current.mid(0, from) + current.mid(to))))
                return false;
            current = survivors();
            return true;
        });
    m_db.setProgressHandler({});
    if (stopRequested() && int(current.size()) == found.startRows)
        return done(Found::Outcome::Cancelled);
    if (!load(current) || !confirmed(found))
        return done(Found::Outcome::Failed);
    for (const ForeignKey &fk : m_fks)
        found.referenced =
            found.referenced || (!m_tables[fk.child].keys.isEmpty() && !m_tables[fk.parent].keys.isEmpty());
    for (const ServerTable &st : m_tables)
        choose(found, st);
    return done(Found::Outcome::Found);
}

} // namespace

Found searchServer(DatabaseConnection &connection, const Input &input)
{
    ServerSearch search(connection, input);
    return search.run();
}

} // namespace Counterexample
