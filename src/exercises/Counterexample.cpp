// SPDX-License-Identifier: GPL-3.0-or-later
#include "Counterexample.h"

#include "ExerciseChecker.h"
#include "components/data/DatabaseConnection.h"
#include "components/data/RecordSet.h"
#include "components/sql/SelectClauses.h"
#include "components/sql/SqlTokens.h"
#include "components/sql/StatementKind.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QUrl>

#include <algorithm>

namespace Counterexample {

namespace {

const QString sourceSchema = QStringLiteral("qx_src");

/// The text between open and close, a close within it doubled.
QString enclosed(const QString &text, QChar open, QChar close)
{
    QString out = text;
    out.replace(close, QString(2, close));
    return open + out + close;
}

QString quoted(const QString &name)
{
    return enclosed(name, u'"', u'"');
}

QString literal(const QString &text)
{
    return enclosed(text, u'\'', u'\'');
}

QString tsqlName(const QString &name)
{
    return enclosed(name, u'[', u']');
}

QString nLiteral(const QString &text)
{
    return QLatin1Char('N') + literal(text);
}

/// The names, each quoted by quote, after prefix and joined by commas.
QString nameList(const QStringList &names, QString (*quote)(const QString &), const QString &prefix = {})
{
    QStringList out;
    for (const QString &name : names)
        out.append(prefix + quote(name));
    return out.join(QStringLiteral(", "));
}

/// The statement that attaches the practice file at path read-only as
/// sourceSchema.
QString attachSource(const QString &path)
{
    QUrl url = QUrl::fromLocalFile(path);
    url.setQuery(QStringLiteral("mode=ro"));
    return QStringLiteral("ATTACH ") + literal(url.toString(QUrl::FullyEncoded)) + QStringLiteral(" AS ")
        + sourceSchema;
}

/// The statement that copies rows of a table from the practice file into
/// its copy in main, rowid and all (columns without the rowid); where, if
/// given, picks the rows.
QString copyRows(const QString &table, const QStringList &columns, const QString &where = {},
                 const QString &insert = QStringLiteral("INSERT"))
{
    return QStringLiteral("%1 INTO main.%2 (rowid, %3) SELECT rowid, %3 FROM qx_src.%2%4")
        .arg(insert, quoted(table), nameList(columns, quoted), where);
}

QString rowidIn(const QList<qint64> &keys)
{
    QStringList list;
    for (qint64 k : keys)
        list.append(QString::number(k));
    return QStringLiteral(" WHERE rowid IN (%1)").arg(list.join(QLatin1Char(',')));
}

/// The names of tables and views among the names a query's tokens hold
/// (upper-cased), in the order the schema lists them.
QSet<QString> namesIn(QStringView sql, SqlDialect dialect = SqlDialect::Sqlite)
{
    QSet<QString> names;
    for (const SqlTokens::Token &token : SqlTokens(sql, dialect))
        if (token.isName())
            names.insert(token.name.toUpper());
    return names;
}

bool hasLimitWithoutOrder(QStringView sql, SqlDialect dialect)
{
    bool limit = false;
    for (const SqlTokens::Token &token : SqlTokens(sql, dialect))
        if (token.kind == SqlTokens::Kind::Keyword && (token.word == u"LIMIT" || token.word == u"TOP"))
            limit = true;
    return limit && !ExerciseRules::hasOrderBy(sql, dialect);
}

struct SchemaItem
{
    QString type;
    QString name;
    QString table;
    QString sql;
};

struct ForeignKey
{
    int child = 0;
    int parent = 0;
    QStringList from;
    QStringList to;
};

struct Copied
{
    QString name;
    QStringList columns; // without the rowid
    QList<qint64> keys;  // rowids present in the scratch copy, ascending
};

enum class Check { Differs, Same, Failed };

/// The query without the semicolons and blanks at its end, to put in
/// brackets (a line comment at its end is closed by a line end).
QString inner(const QString &sql)
{
    QString body = sql.trimmed();
    while (body.endsWith(QLatin1Char(';')))
        body = body.chopped(1).trimmed();
    return body;
}

/// A DELETE of the rows of child whose row in parent by key is gone (a
/// row with a NULL in the key refers to nothing and stays).
QString orphanDelete(const ForeignKey &key, const QString &child, const QString &parent,
                     QString (*quote)(const QString &))
{
    QStringList present;
    QStringList match;
    for (int i = 0; i < key.from.size(); ++i) {
        present.append(child + QLatin1Char('.') + quote(key.from[i]) + QStringLiteral(" IS NOT NULL"));
        match.append(QStringLiteral("p.") + quote(key.to[i]) + QStringLiteral(" = ") + child + QLatin1Char('.')
                     + quote(key.from[i]));
    }
    return QStringLiteral("DELETE FROM %1 WHERE %2 AND NOT EXISTS (SELECT 1 FROM %3 AS p WHERE %4)")
        .arg(child, present.join(QStringLiteral(" AND ")), parent, match.join(QStringLiteral(" AND ")));
}

/// What the searches on both engines share: the two queries as they run on
/// the scratch copies, their comparison by the verdict's rules, the delta
/// debugging over the rows left, and the final check twice. An engine's
/// own part copies the rows, tells them apart and cleans up.
class SearchBase
{
protected:
    SearchBase(DatabaseConnection &db, const Input &input)
        : m_db(db)
        , m_in(input)
        , m_reading(ExerciseRules::readAnswer(input.answer, db.dialect()))
        , m_mine(input.mine)
        , m_answer(input.answer)
    {
        m_timer.start();
    }

    bool stopRequested()
    {
        if (m_in.watch && m_in.watch())
            m_watchStopped = true;
        return m_watchStopped || (m_in.cancel && m_in.cancel->load());
    }
    bool overTime() const { return m_timer.elapsed() > m_in.budgetMs; }
    bool halted() { return stopRequested() || overTime() || m_stopped; }

    /// False when a query's result differs from run to run: found says so.
    bool repeatable(Found &found, SqlDialect dialect);
    bool limitWithoutOrder(SqlDialect dialect) const;
    /// A runaway statement (a cross product of large tables) stops at the
    /// time limit or the cancel; what was found by then is kept.
    void stopLongStatements();
    /// Both queries run on the copies; false (m_error says why) when one
    /// fails.
    bool open(RecordSet &mine, RecordSet &answer);
    QList<int> sortColumns(const RecordSet &answer) const;
    /// Both queries run and compared by the verdict's rules.
    Check compare();
    /// The same, keeping both results and their difference in found.
    Check checkFully(Found &found);
    /// Delta debugging by deletion: chunks of the rows left go (without
    /// true when the rows from..to of size's went and the results still
    /// differ) while the results still differ; when no chunk can go,
    /// smaller chunks, down to single rows. Ends minimal when the chunks
    /// got to single rows and none of them could go.
    void shrink(Found &found, const std::function<int()> &size, const std::function<bool(int, int)> &without);
    /// The rows chosen, checked twice from scratch: false (m_error says
    /// why) when either run does not differ.
    bool confirmed(Found &found);
    Table shown(const QString &name, const QStringList &columns, const QString &select);
    Found finish(Found &found, Found::Outcome outcome);

    DatabaseConnection &m_db;
    Input m_in;
    ExerciseRules::AnswerReading m_reading;
    QElapsedTimer m_timer;
    /// The two queries as they run on the copies.
    QString m_mine;
    QString m_answer;
    QString m_error;
    int m_tries = 0;
    /// Set when the progress handler stopped a statement.
    bool m_stopped = false;
    bool m_watchStopped = false;
};

bool SearchBase::repeatable(Found &found, SqlDialect dialect)
{
    for (const QString &sql : {m_in.mine, m_in.answer}) {
        const QString function = nonRepeatable(sql, dialect);
        if (!function.isEmpty()) {
            found.outcome = Found::Outcome::NonRepeatable;
            found.error = function;
            found.sentence = sentence(found);
            return false;
        }
    }
    return true;
}

bool SearchBase::limitWithoutOrder(SqlDialect dialect) const
{
    return hasLimitWithoutOrder(m_in.mine, dialect) || hasLimitWithoutOrder(m_in.answer, dialect);
}

void SearchBase::stopLongStatements()
{
    m_db.setProgressHandler([this] {
        if (stopRequested() || overTime()) {
            m_stopped = true;
            return true;
        }
        return false;
    });
}

QStringList fieldNames(const RecordSet &records)
{
    QStringList names;
    for (int f = 0; f < records.fieldCount(); ++f)
        names.append(records.fieldName(f));
    return names;
}

bool SearchBase::open(RecordSet &mine, RecordSet &answer)
{
    mine.bindConnection(&m_db);
    answer.bindConnection(&m_db);
    if (mine.open(m_mine) && answer.open(m_answer))
        return true;
    m_error = m_db.lastError();
    return false;
}

QList<int> SearchBase::sortColumns(const RecordSet &answer) const
{
    // The result columns the answer's ORDER BY sorts on; none when it has
    // none or sorts on an expression.
    QList<int> columns;
    if (!ExerciseRules::sortColumns(m_reading, fieldNames(answer), columns))
        columns.clear();
    return columns;
}

Check SearchBase::compare()
{
    RecordSet mine;
    RecordSet answer;
    if (!open(mine, answer))
        return Check::Failed;
    if (mine.fieldCount() != answer.fieldCount() || mine.recordCount() != answer.recordCount())
        return Check::Differs;
    const ExerciseRules::Verdict verdict = ExerciseRules::compare(
        ExerciseChecker::shown(mine), ExerciseChecker::shown(answer), m_reading.ordered, sortColumns(answer));
    return verdict.solved ? Check::Same : Check::Differs;
}

Check SearchBase::checkFully(Found &found)
{
    RecordSet mine;
    RecordSet answer;
    if (!open(mine, answer))
        return Check::Failed;
    found.mineNames = fieldNames(mine);
    found.answerNames = fieldNames(answer);
    found.mine = ExerciseChecker::shown(mine);
    found.answer = ExerciseChecker::shown(answer);
    found.ordered = m_reading.ordered;
    found.sortColumns = sortColumns(answer);
    if (found.mine.columns != found.answer.columns)
        return Check::Differs;
    found.difference = ExerciseRules::difference(found.mine, found.answer, found.ordered, found.sortColumns);
    return ExerciseRules::compare(found.mine, found.answer, found.ordered, found.sortColumns).solved ? Check::Same
                                                                                                     : Check::Differs;
}

void SearchBase::shrink(Found &found, const std::function<int()> &size, const std::function<bool(int, int)> &without)
{
    int parts = 2;
    while (size() > 0) {
        const int n = size();
        parts = std::min(parts, n);
        bool removed = false;
        for (int p = 0; p < parts && !removed; ++p) {
            if (halted()) {
                found.cutShort = true;
                return;
            }
            const int from = int(qint64(n) * p / parts);
            const int to = int(qint64(n) * (p + 1) / parts);
            if (to > from && without(from, to)) {
                removed = true;
                parts = std::max(parts - 1, 2);
            } else if (m_stopped) {
                // A try the time limit stopped proves nothing.
                found.cutShort = true;
                return;
            }
        }
        if (removed)
            continue;
        if (parts >= n)
            break;
        parts = std::min(parts * 2, n);
    }
    // Single rows none of which can go, or nothing left and still different
    // (the empty tables).
    found.minimal = true;
}

bool SearchBase::confirmed(Found &found)
{
    Found second;
    const Check once = checkFully(found);
    const Check twice = checkFully(second);
    if (once == Check::Differs && twice == Check::Differs)
        return true;
    if (once != Check::Failed && twice != Check::Failed)
        m_error = QStringLiteral("两次执行的结果不一致");
    return false;
}

Table SearchBase::shown(const QString &name, const QStringList &columns, const QString &select)
{
    Table table;
    table.name = name;
    table.columns = columns;
    RecordSet rows;
    rows.bindConnection(&m_db);
    if (rows.open(select))
        table.rows = ExerciseChecker::shown(rows).rows;
    return table;
}

Found SearchBase::finish(Found &found, Found::Outcome outcome)
{
    m_db.setProgressHandler({});
    found.outcome = outcome;
    found.tries = m_tries;
    if (outcome != Found::Outcome::Found)
        found.error = m_error;
    found.sentence = sentence(found);
    return found;
}

/// The connection a local search opens for itself, made before the
/// search's base that keeps a reference to it.
struct OwnConnection
{
    DatabaseConnection connection;
};
class Search : private OwnConnection, public SearchBase
{
public:
    Search(const Input &input)
        : SearchBase(connection, input)
    {
    }

    Found run(const QString &path);

private:
    bool prepare(const QString &path, Found &found);
    bool copyTables(const QList<SchemaItem> &schema, const QSet<QString> &read);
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

int Search::rows() const
{
    int n = 0;
    for (const Copied &t : m_tables)
        n += int(t.keys.size());
    return n;
}

bool Search::prepare(const QString &path, Found &found)
{
    if (!m_db.connectMemory()) {
        m_error = m_db.lastError();
        return false;
    }
    if (!m_db.executeSql(attachSource(path))) {
        m_error = m_db.lastError();
        return false;
    }
    RecordSet master;
    master.bindConnection(&m_db);
    if (!master.open(
            QStringLiteral("SELECT type, name, tbl_name, sql FROM qx_src.sqlite_master "
                           "WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid"))) {
        m_error = m_db.lastError();
        return false;
    }
    QList<SchemaItem> schema;
    for (int r = 0; r < master.recordCount(); ++r)
        schema.append({master.textAt(r, 0), master.textAt(r, 1), master.textAt(r, 2), master.textAt(r, 3)});
    master.close();

    // The tables the two queries read, through the views they read.
    QSet<QString> read = namesIn(m_in.mine) + namesIn(m_in.answer);
    for (bool grew = true; grew;) {
        grew = false;
        for (const SchemaItem &item : schema) {
            if (item.type != u"view" || !read.contains(item.name.toUpper()))
                continue;
            const QSet<QString> more = namesIn(item.sql);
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

bool Search::copyTables(const QList<SchemaItem> &schema, const QSet<QString> &read)
{
    QHash<QString, int> index; // upper-cased name -> m_tables
    for (const SchemaItem &item : schema) {
        if (item.type != u"table" || !read.contains(item.name.toUpper()))
            continue;
        if (!m_db.executeSql(item.sql)) {
            m_error = m_db.lastError();
            return false;
        }
        Copied table{item.name, {}, {}};
        RecordSet info;
        info.bindConnection(&m_db);
        if (!info.open(QStringLiteral("SELECT name FROM pragma_table_info(%1, 'main')").arg(literal(item.name)))) {
            m_error = m_db.lastError();
            return false;
        }
        for (int r = 0; r < info.recordCount(); ++r)
            table.columns.append(info.textAt(r, 0));
        if (!m_db.executeSql(copyRows(item.name, table.columns))) {
            m_error = m_db.lastError();
            return false;
        }
        index.insert(item.name.toUpper(), int(m_tables.size()));
        m_tables.append(table);
        if (!readKeys(int(m_tables.size()) - 1))
            return false;
    }
    // Indexes keep the joins of a large copy fast; views are made over the
    // copies, so a query through a view reads the chosen rows too.
    for (const SchemaItem &item : schema) {
        const bool index_ = item.type == u"index" && index.contains(item.table.toUpper());
        const bool view = item.type == u"view" && read.contains(item.name.toUpper());
        if ((index_ || view) && !m_db.executeSql(item.sql)) {
            m_error = m_db.lastError();
            return false;
        }
    }
    // The foreign keys between the tables read.
    for (int child = 0; child < m_tables.size(); ++child) {
        RecordSet fk;
        fk.bindConnection(&m_db);
        if (!fk.open(QStringLiteral("SELECT id, \"table\", \"from\", \"to\" FROM pragma_foreign_key_list(%1, 'main') "
                                    "ORDER BY id, seq")
                         .arg(literal(m_tables[child].name)))) {
            m_error = m_db.lastError();
            return false;
        }
        int lastId = -1;
        for (int r = 0; r < fk.recordCount(); ++r) {
            const int id = fk.textAt(r, 0).toInt();
            const QString parent = fk.textAt(r, 1).toUpper();
            if (!index.contains(parent))
                continue;
            if (id != lastId || m_keys.isEmpty())
                m_keys.append({child, index.value(parent), {}, {}});
            lastId = id;
            m_keys.last().from.append(fk.textAt(r, 2));
            // No column named: the parent's primary key, its rowid at worst.
            m_keys.last().to.append(fk.isNull(r, 3) ? QStringLiteral("rowid") : fk.textAt(r, 3));
        }
    }
    return true;
}

bool Search::readKeys(int table)
{
    RecordSet keys;
    keys.bindConnection(&m_db);
    if (!keys.open(QStringLiteral("SELECT rowid FROM main.%1 ORDER BY rowid").arg(quoted(m_tables[table].name)))) {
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

Check Search::check()
{
    ++m_tries;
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

void Search::removeOrphans()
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
            m_db.executeSql(orphanDelete(key, QStringLiteral("main.") + quoted(m_tables[key.child].name),
                                         QStringLiteral("main.") + quoted(m_tables[key.parent].name), quoted));
        }
    }
}

bool Search::tryRemoving(int from, int count)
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
                                .arg(quoted(table.name))
                                .arg(table.keys[a - start])
                                .arg(table.keys[b - 1 - start]));
        start += size;
    }
    removeOrphans();
    const Check result = check();
    if (result != Check::Differs) {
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
QStringList itemsOf(QStringView sql, const SelectClauses::Core &core)
{
    QStringList items;
    for (const QString &item : SelectClauses::splitTopLevel(core.list.content(sql))) {
        const SqlTokens tokens(item, SqlDialect::Sqlite);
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

bool Search::lineage()
{
    // A row in one result and not the other comes from some base rows: the
    // same FROM and WHERE find them. Each candidate goes alone (with the
    // rows it refers to) into the emptied copies; the first on which the
    // results differ is the start of the search. Only for a plain
    // select-project-join: no WITH, GROUP BY, aggregate, set operator or
    // LIMIT, no subquery in FROM.
    return lineageOf(m_in.mine, m_in.answer) || lineageOf(m_in.answer, m_in.mine);
}

bool Search::lineageOf(const QString &query, const QString &other)
{
    const SelectClauses::Statement statement = SelectClauses::cut(query);
    if (!statement.ok || statement.with.present() || statement.branches.size() != 1 || statement.limit.present())
        return false;
    const SelectClauses::Core &core = statement.branches.first();
    if (core.groupBy.present() || core.having.present() || !core.from.present() || core.sources.isEmpty())
        return false;
    static const QStringList aggregates = {
        QStringLiteral("COUNT"), QStringLiteral("SUM"),   QStringLiteral("AVG"),         QStringLiteral("MIN"),
        QStringLiteral("MAX"),   QStringLiteral("TOTAL"), QStringLiteral("GROUP_CONCAT")};
    const SqlTokens listTokens(core.list.content(query));
    for (int i = 0; i < listTokens.size(); ++i)
        if (listTokens[i].isWord() && aggregates.contains(listTokens[i].word) && listTokens.at(i + 1).is(u"("))
            return false;
    const QStringList items = itemsOf(query, core);
    if (items.isEmpty())
        return false;
    QList<int> tables;
    QStringList keys;
    for (const SelectClauses::Source &source : core.sources) {
        if (source.derived)
            return false;
        const SqlTokens name(source.table.text(query));
        int table = -1;
        for (int t = 0; t < m_tables.size() && !name.isEmpty(); ++t)
            if (m_tables[t].name.compare(name[0].name, Qt::CaseInsensitive) == 0)
                table = t;
        if (table < 0)
            return false;
        tables.append(table);
        keys.append(quoted(source.alias) + QStringLiteral(".rowid"));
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

bool Search::tryRows(const QList<QPair<int, qint64>> &rows)
{
    if (!m_db.setSavepoint(QStringLiteral("qx_try")))
        return false;
    for (const Copied &table : m_tables)
        m_db.executeSql(QStringLiteral("DELETE FROM main.%1").arg(quoted(table.name)));
    for (const auto &[table, key] : rows)
        m_db.executeSql(copyRows(m_tables[table].name, m_tables[table].columns,
                                 QStringLiteral(" WHERE rowid = %1").arg(key), QStringLiteral("INSERT OR IGNORE")));
    // The rows they refer to, and the rows those refer to.
    for (int pass = 0; pass < m_tables.size() && !m_keys.isEmpty(); ++pass) {
        for (const ForeignKey &key : m_keys) {
            const QString child = QStringLiteral("main.") + quoted(m_tables[key.child].name);
            QStringList match;
            for (int i = 0; i < key.from.size(); ++i)
                match.append(QStringLiteral("p.") + quoted(key.to[i]) + QStringLiteral(" = ") + child + QLatin1Char('.')
                             + quoted(key.from[i]));
            m_db.executeSql(QStringLiteral("INSERT OR IGNORE INTO main.%1 (rowid, %2) SELECT p.rowid, %3 FROM "
                                           "qx_src.%1 AS p WHERE EXISTS (SELECT 1 FROM %4 WHERE %5)")
                                .arg(quoted(m_tables[key.parent].name), nameList(m_tables[key.parent].columns, quoted),
                                     nameList(m_tables[key.parent].columns, quoted, QStringLiteral("p.")), child,
                                     match.join(QStringLiteral(" AND "))));
        }
    }
    const Check result = check();
    if (result != Check::Differs) {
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

void Search::report(Found &found)
{
    for (const Copied &copied : m_tables) {
        Table table = shown(copied.name, copied.columns,
                            QStringLiteral("SELECT %1 FROM main.%2 ORDER BY rowid")
                                .arg(nameList(copied.columns, quoted), quoted(copied.name)));
        table.keys = copied.keys;
        found.tables.append(table);
    }
}

Found Search::run(const QString &path)
{
    Found found;
    if (!repeatable(found, SqlDialect::Sqlite))
        return found;
    found.limitWithoutOrder = limitWithoutOrder(SqlDialect::Sqlite);
    if (!prepare(path, found))
        return finish(found, Found::Outcome::Failed);
    stopLongStatements();
    const Check whole = check();
    if (whole != Check::Differs)
        return finish(found,
                      m_stopped                  ? Found::Outcome::Cancelled
                          : whole == Check::Same ? Found::Outcome::Same
                                                 : Found::Outcome::Failed);
    {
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
            return finish(found, Found::Outcome::ColumnsDiffer);
        }
    }
    // The empty tables first: an aggregate without GROUP BY may already
    // differ there, and that is the smallest of all.
    if (rows() > 0 && tryRemoving(0, rows()))
        found.onEmpty = true;
    if (!found.onEmpty) {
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
            m_db.executeSql(QStringLiteral("DELETE FROM main.%1").arg(quoted(table.name)));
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

// ---- SQL Server ------------------------------------------------------------
// The shared tables are never changed: the rows a try needs are copied into
// session-private # tables on the learner's connection, both queries run
// with the tables' names replaced by those (token by token), and the #
// tables are dropped at the end. A row is told by its primary key (all its
// columns when there is none).

struct ServerTable
{
    QString name;
    QString temp;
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
    /// The first column of each row.
    bool readNames(const QString &sql, QStringList &names);
    bool prepare(Found &found);
    QString renamed(const QString &sql) const;
    bool load(const QList<Item> &items);
    Check check();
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

bool ServerSearch::readNames(const QString &sql, QStringList &names)
{
    QList<QStringList> rows;
    if (!read(sql, rows))
        return false;
    for (const QStringList &row : rows)
        names.append(row.value(0));
    return true;
}

bool ServerSearch::prepare(Found &found)
{
    QList<QStringList> tables;
    QList<QStringList> views;
    if (!read(QStringLiteral("SELECT TABLE_NAME FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_TYPE = 'BASE TABLE'"),
              tables)
        || !read(QStringLiteral("SELECT TABLE_NAME FROM INFORMATION_SCHEMA.VIEWS"), views))
        return false;
    const QSet<QString> used = namesIn(m_in.mine, SqlDialect::Tsql) + namesIn(m_in.answer, SqlDialect::Tsql);
    for (const QStringList &view : views)
        if (used.contains(view.value(0).toUpper()))
            return fail(QStringLiteral("查询读了视图 %1，在服务器上只能用表查找").arg(view.value(0)));
    for (const QStringList &table : tables) {
        if (!used.contains(table.value(0).toUpper()))
            continue;
        ServerTable t;
        t.name = table.value(0);
        t.temp = QStringLiteral("#qx_cex_%1").arg(m_tables.size());
        if (!readNames(QStringLiteral("SELECT COLUMN_NAME FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = %1 "
                                      "ORDER BY ORDINAL_POSITION")
                           .arg(nLiteral(t.name)),
                       t.columns))
            return false;
        if (!readNames(
                QStringLiteral("SELECT k.COLUMN_NAME FROM INFORMATION_SCHEMA.TABLE_CONSTRAINTS c "
                               "JOIN INFORMATION_SCHEMA.KEY_COLUMN_USAGE k ON k.CONSTRAINT_NAME = c.CONSTRAINT_NAME "
                               "AND k.TABLE_NAME = c.TABLE_NAME "
                               "WHERE c.CONSTRAINT_TYPE = 'PRIMARY KEY' AND c.TABLE_NAME = %1 "
                               "ORDER BY k.ORDINAL_POSITION")
                    .arg(nLiteral(t.name)),
                t.keyColumns))
            return false;
        if (t.keyColumns.isEmpty())
            t.keyColumns = t.columns;
        const QString keyList = nameList(t.keyColumns, tsqlName);
        if (!read(QStringLiteral("SELECT %1 FROM %2 ORDER BY %1").arg(keyList, tsqlName(t.name)), t.keys))
            return false;
        t.all = int(t.keys.size());
        m_tables.append(t);
    }
    // The foreign keys between the tables read.
    QList<QStringList> fks;
    if (!read(QStringLiteral("SELECT rc.CONSTRAINT_NAME, f.TABLE_NAME, f.COLUMN_NAME, p.TABLE_NAME, p.COLUMN_NAME "
                             "FROM INFORMATION_SCHEMA.REFERENTIAL_CONSTRAINTS rc "
                             "JOIN INFORMATION_SCHEMA.KEY_COLUMN_USAGE f ON f.CONSTRAINT_NAME = rc.CONSTRAINT_NAME "
                             "JOIN INFORMATION_SCHEMA.KEY_COLUMN_USAGE p ON p.CONSTRAINT_NAME = "
                             "rc.UNIQUE_CONSTRAINT_NAME AND p.ORDINAL_POSITION = f.ORDINAL_POSITION "
                             "ORDER BY rc.CONSTRAINT_NAME, f.ORDINAL_POSITION"),
              fks))
        return false;
    QString last;
    for (const QStringList &fk : fks) {
        int child = -1;
        int parent = -1;
        for (int t = 0; t < m_tables.size(); ++t) {
            if (m_tables[t].name.compare(fk.value(1), Qt::CaseInsensitive) == 0)
                child = t;
            if (m_tables[t].name.compare(fk.value(3), Qt::CaseInsensitive) == 0)
                parent = t;
        }
        if (child < 0 || parent < 0)
            continue;
        if (fk.value(0) != last || m_fks.isEmpty())
            m_fks.append({child, parent, {}, {}});
        last = fk.value(0);
        m_fks.last().from.append(fk.value(2));
        m_fks.last().to.append(fk.value(4));
    }
    for (const ServerTable &t : m_tables) {
        if (!m_db.executeSql(QStringLiteral("DROP TABLE IF EXISTS %1").arg(t.temp))
            || !m_db.executeSql(QStringLiteral("SELECT * INTO %1 FROM %2 WHERE 1 = 0").arg(t.temp, tsqlName(t.name))))
            return fail({});
        found.startRows += t.all;
    }
    m_mine = renamed(m_in.mine);
    m_answer = renamed(m_in.answer);
    return true;
}

QString ServerSearch::renamed(const QString &sql) const
{
    // Each name of a table read becomes its # table; a schema before it
    // (dbo.) goes, since a # table has none.
    const SqlTokens tokens(sql, SqlDialect::Tsql);
    QString out = sql;
    for (int i = tokens.size() - 1; i >= 0; --i) {
        const SqlTokens::Token &token = tokens[i];
        if (!token.isName())
            continue;
        int table = -1;
        for (int t = 0; t < m_tables.size(); ++t)
            if (m_tables[t].name.compare(token.name, Qt::CaseInsensitive) == 0)
                table = t;
        if (table < 0)
            continue;
        int start = token.start();
        if (i >= 2 && tokens[i - 1].is(u".") && tokens[i - 2].isName())
            start = tokens[i - 2].start();
        out.replace(start, token.end() - start, m_tables[table].temp);
        if (start != token.start())
            --i;
    }
    return out;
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
        if (keys[t].size() < table.all) {
            QStringList rows;
            for (const QStringList &key : keys[t]) {
                QStringList parts;
                for (int c = 0; c < table.keyColumns.size(); ++c)
                    parts.append(key.value(c).isNull()
                                     ? tsqlName(table.keyColumns[c]) + QStringLiteral(" IS NULL")
                                     : tsqlName(table.keyColumns[c]) + QStringLiteral(" = ") + nLiteral(key.value(c)));
                rows.append(QLatin1Char('(') + parts.join(QStringLiteral(" AND ")) + QLatin1Char(')'));
            }
            where = QStringLiteral(" WHERE ") + rows.join(QStringLiteral(" OR "));
        }
        if (!m_db.executeSql(
                QStringLiteral("INSERT INTO %1 SELECT * FROM %2%3").arg(table.temp, tsqlName(table.name), where)))
            return fail({});
        table.keys = keys[t];
    }
    if (m_fks.isEmpty())
        return true;
    // A row whose parent is not there goes too: as many passes as tables,
    // enough for the longest chain of keys.
    for (int pass = 0; pass < m_tables.size(); ++pass) {
        for (const ForeignKey &fk : m_fks) {
            if (!m_db.executeSql(orphanDelete(fk, m_tables[fk.child].temp, m_tables[fk.parent].temp, tsqlName)))
                return fail({});
        }
    }
    for (ServerTable &table : m_tables) {
        const QString keyList = nameList(table.keyColumns, tsqlName);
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

void ServerSearch::drop()
{
    m_db.setProgressHandler({});
    for (const ServerTable &t : m_tables)
        m_db.executeSql(QStringLiteral("DROP TABLE IF EXISTS %1").arg(t.temp));
}

Found ServerSearch::run()
{
    Found found;
    if (!repeatable(found, SqlDialect::Tsql))
        return found;
    if (!StatementKind::isSingleReadOnlySelect(m_in.mine, SqlDialect::Tsql) || !m_reading.readOnly) {
        found.error = QStringLiteral("只为一条只读的查询查找");
        found.sentence = sentence(found);
        return found;
    }
    found.limitWithoutOrder = limitWithoutOrder(SqlDialect::Tsql);
    const auto done = [&](Found::Outcome outcome) {
        drop();
        return finish(found, outcome);
    };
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
    if (whole != Check::Differs)
        return done(m_stopped                  ? Found::Outcome::Cancelled
                        : whole == Check::Same ? Found::Outcome::Same
                                               : Found::Outcome::Failed);
    {
        Found probe;
        if (checkFully(probe) == Check::Differs && probe.mine.columns != probe.answer.columns) {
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
    if (!current.isEmpty() && differs({}) == Check::Differs) {
        found.onEmpty = true;
        current.clear();
    }
    // The rows a try keeps are loaded into the emptied # tables; the rows
    // left are those there after the orphans went.
    shrink(
        found, [&] { return int(current.size()); },
        [&](int from, int to) {
            if (differs(current.mid(0, from) + current.mid(to)) != Check::Differs)
                return false;
            current = survivors();
            return true;
        });
    m_db.setProgressHandler({});
    if (stopRequested() && int(current.size()) == found.startRows)
        return done(Found::Outcome::Cancelled);
    if (!load(current) || !confirmed(found))
        return done(Found::Outcome::Failed);
    for (const ServerTable &st : m_tables)
        found.tables.append(
            shown(st.name, st.columns,
                  QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                      .arg(nameList(st.columns, tsqlName), st.temp, nameList(st.keyColumns, tsqlName))));
    return done(Found::Outcome::Found);
}

} // namespace

int Found::rowCount() const
{
    int n = 0;
    for (const Table &t : tables)
        n += int(t.rows.size());
    return n;
}

QString nonRepeatable(QStringView sql, SqlDialect dialect)
{
    static const QStringList functions = {
        QStringLiteral("RANDOM"),
        QStringLiteral("RANDOMBLOB"),
        QStringLiteral("RAND"),
        QStringLiteral("NEWID"),
        QStringLiteral("NEWSEQUENTIALID"),
        QStringLiteral("GETDATE"),
        QStringLiteral("GETUTCDATE"),
        QStringLiteral("SYSDATETIME"),
        QStringLiteral("SYSUTCDATETIME"),
        QStringLiteral("SYSDATETIMEOFFSET"),
        QStringLiteral("CURRENT_TIMESTAMP"),
        QStringLiteral("CURRENT_DATE"),
        QStringLiteral("CURRENT_TIME"),
        QStringLiteral("NOW"),
    };
    for (const SqlTokens::Token &token : SqlTokens(sql, dialect)) {
        if (token.isWord() && functions.contains(token.word))
            return token.text.toString();
        if (token.kind == SqlTokens::Kind::String && token.name.trimmed().compare(u"now", Qt::CaseInsensitive) == 0)
            return token.text.toString();
    }
    return {};
}

QString fileOf(DatabaseConnection &connection)
{
    if (connection.kind() != ConnectionKind::Sqlite)
        return {};
    RecordSet list;
    list.bindConnection(&connection);
    if (!list.open(QStringLiteral("SELECT file FROM pragma_database_list WHERE name = 'main'"))
        || list.recordCount() < 1)
        return {};
    return list.textAt(0, 0);
}

Found searchServer(DatabaseConnection &connection, const Input &input)
{
    ServerSearch search(connection, input);
    return search.run();
}

Found searchFile(const QString &path, const Input &input)
{
    Search search(input);
    return search.run(path);
}

bool loadRows(DatabaseConnection &memory, const QString &path, const Found &found)
{
    if (!memory.executeSql(attachSource(path)))
        return false;
    bool ok = true;
    for (const Table &table : found.tables) {
        RecordSet create;
        create.bindConnection(&memory);
        if (!create.open(QStringLiteral("SELECT sql FROM qx_src.sqlite_master WHERE type = 'table' AND name = %1")
                             .arg(literal(table.name)))
            || create.recordCount() != 1 || !memory.executeSql(create.textAt(0, 0))) {
            ok = false;
            break;
        }
        if (!memory.executeSql(copyRows(table.name, table.columns, rowidIn(table.keys)))) {
            ok = false;
            break;
        }
    }
    memory.executeSql(QStringLiteral("DETACH ") + sourceSchema);
    return ok;
}

QString sentence(const Found &found)
{
    switch (found.outcome) {
    case Found::Outcome::Same:
        return QStringLiteral("在练习数据上，你的结果与答案相同，找不到反例。");
    case Found::Outcome::NonRepeatable:
        return QStringLiteral("含有每次结果不同的函数（%1），同样的数据上两次执行也可能不同，无法找出反例。")
            .arg(found.error);
    case Found::Outcome::ColumnsDiffer:
        return QStringLiteral("你的结果有 %1 列，答案的结果有 %2 列：在任何数据上都不同，与数据无关。")
            .arg(found.mine.columns)
            .arg(found.answer.columns);
    case Found::Outcome::Cancelled:
        return QStringLiteral("查找已取消（试了 %1 次），还没有找到反例。").arg(found.tries);
    case Found::Outcome::Failed:
        return QStringLiteral("无法找出反例：") + found.error;
    case Found::Outcome::Found:
        break;
    }
    const ExerciseRules::Verdict verdict =
        ExerciseRules::compare(found.mine, found.answer, found.ordered, found.sortColumns);
    QString what = verdict.text;
    if (what.startsWith(QStringLiteral("少了")) || what.startsWith(QStringLiteral("多了")))
        what = QStringLiteral("你的结果") + what;
    QString text = found.onEmpty
        ? QStringLiteral("在空表上（每个表都没有行），你的结果与答案不同：") + what
        : QStringLiteral("在这 %1 行数据上，你的结果与答案不同：%2").arg(found.rowCount()).arg(what);
    text += QStringLiteral("。");
    if (found.minimal && !found.onEmpty)
        text += QStringLiteral("这是最小的一组：去掉其中任何一行，两个结果就相同了。");
    if (found.cutShort)
        text += QStringLiteral("查找没有做完（从 %1 行减到了 %2 行，试了 %3 次），也许还能更少。")
                    .arg(found.startRows)
                    .arg(found.rowCount())
                    .arg(found.tries);
    if (found.limitWithoutOrder)
        text += QStringLiteral("注意：LIMIT/TOP 前没有 ORDER BY，取到哪几行并不固定。");
    return text;
}

} // namespace Counterexample
