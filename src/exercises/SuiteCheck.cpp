// SPDX-License-Identifier: GPL-3.0-or-later
#include "SuiteCheck.h"

#include "components/data/DatabaseConnection.h"
#include "components/data/ReadOnlyRun.h"
#include "components/data/RecordSet.h"
#include "components/schema/DatabaseSchema.h"
#include "components/sql/SqlText.h"
#include "components/sql/SqlTokens.h"
#include "exercises/ExerciseChecker.h"
#include "exercises/counterexample/Counterexample.h"

#include <functional>

namespace {

/// The answer's result on one database, read once.
struct AnswerResult
{
    bool ok = false;
    QStringList names;
    ExerciseRules::Result cells;
};

AnswerResult answerOn(ReadOnlyRun &run, const QString &sql)
{
    AnswerResult result;
    RecordSet records;
    if (!run.open(sql, records))
        return result;
    result.ok = true;
    result.names = records.fieldNames();
    result.cells = ExerciseChecker::shown(records);
    return result;
}

/// How the learner's query went on one database.
enum class Ran {
    /// It ran: the difference says how its result compares.
    Compared,
    /// It failed as it ran on these rows: wrong on this data.
    FailedOnData,
    /// It could not run here for another reason: no verdict from here.
    NotJudged,
};

/// The learner's query on one database against the answer's result there.
/// A failure counts as the query's own (FailedOnData, error set to the
/// database's message) only when the data could have caused it: compiles
/// tells whether the text compiles on this database (on the local copies a
/// table that only the practice file holds fails at compilation).
Ran compareOn(ReadOnlyRun &run, const QString &sql, const AnswerResult &answer,
              const ExerciseRules::AnswerReading &reading, ExerciseRules::ResultDifference &difference, QString &error,
              const std::function<bool()> &compiles = {})
{
    RecordSet mine;
    if (!run.open(sql, mine)) {
        const DatabaseError &failure = run.error();
        if (run.failure() != ReadOnlyRun::Failure::QueryFailed || !SuiteCheck::failedOnData(failure)
            || (compiles && !compiles()))
            return Ran::NotJudged;
        error = failure.message.trimmed();
        return Ran::FailedOnData;
    }
    difference = ExerciseChecker::difference(
        reading, {mine.fieldCount(), mine.recordCount(), [&] { return ExerciseChecker::shown(mine); }},
        {answer.cells.columns, int(answer.cells.rows.size()), [&] { return answer.cells; }}, answer.names);
    return Ran::Compared;
}

/// The names of the tables a CREATE TABLE script makes, in its order, and
/// of their columns (upper-cased).
QStringList tablesMade(const QString &script, QSet<QString> &columns)
{
    QStringList names;
    const SqlTokens tokens(script, SqlDialect::Sqlite);
    for (int i = 0; i < tokens.size(); ++i) {
        if (i + 2 < tokens.size() && tokens[i].isWord() && tokens[i].word == u"CREATE" && tokens[i + 1].isWord()
            && tokens[i + 1].word == u"TABLE" && tokens[i + 2].isName())
            names.append(tokens[i + 2].name);
        // A column begins each item of the list: after its "(" or a ",".
        if (i > 0 && tokens[i].isName() && tokens[i].depth == 1 && (tokens[i - 1].is(u"(") || tokens[i - 1].is(u",")))
            columns.insert(tokens[i].name.toUpper());
    }
    return names;
}

} // namespace

bool SuiteCheck::failedOnData(const DatabaseError &error)
{
    // Cancelled, the link to the server lost, a lock another session held,
    // a time limit, a transaction the server ended: nothing of the query.
    if (error.cancelled || error.isLinkFailure() || error.isWriteConflict() || error.isBusyAfterWaiting()
        || error.transactionEnded || error.sqlState.startsWith(QLatin1String("HYT")))
        return false;
    // SQL Server's errors of a statement's compilation (a syntax error, a
    // name that finds no table, column or function) come before any row is
    // read, so no data can cause them.
    static const QList<int> compileErrors{102, 156, 195, 207, 208, 4104, 4121};
    return !(error.engine == DatabaseError::Engine::Odbc && compileErrors.contains(error.code));
}

struct SuiteCheck::Cached
{
    ExerciseSuite suite;
    /// The databases in memory, made at the first local check.
    std::vector<std::unique_ptr<DatabaseConnection>> local;
    bool localMade = false;
    bool localBroken = false;
    /// The answer's results per database, for the answer's text and dialect.
    QString answerText;
    SqlDialect answerDialect = SqlDialect::Sqlite;
    QList<AnswerResult> answers;
};

SuiteCheck::SuiteCheck() = default;
SuiteCheck::~SuiteCheck() = default;

void SuiteCheck::reset()
{
    m_made.clear();
    m_cache.clear();
    m_schemaRead = false;
    m_schema.clear();
    m_tables.clear();
    m_columns.clear();
    m_notTables.clear();
}

const QString &SuiteCheck::schema()
{
    if (!m_schemaRead) {
        m_schemaRead = true;
        m_schema = ExerciseSuite::schema();
        m_tables = tablesMade(m_schema, m_columns);
    }
    return m_schema;
}

const QStringList &SuiteCheck::practiceTables()
{
    schema();
    return m_tables;
}

SuiteCheck::Cached &SuiteCheck::cached(int itemId)
{
    auto found = m_cache.find(itemId);
    if (found == m_cache.end()) {
        auto entry = std::make_shared<Cached>();
        entry->suite = ExerciseSuite::load(itemId);
        found = m_cache.insert(itemId, entry);
    }
    return **found;
}

const ExerciseSuite &SuiteCheck::suite(int itemId)
{
    return cached(itemId).suite;
}

SuiteCheck::Outcome SuiteCheck::check(DatabaseConnection &connection, int itemId, const QString &mine,
                                      const QString &answer, const ExerciseRules::AnswerReading &reading)
{
    const SqlDialect dialect = connection.dialect();
    Cached &entry = cached(itemId);
    if (entry.suite.isEmpty() || schema().isEmpty() || !ExerciseSuite::readsOnlyTables(mine, dialect)
        || !ExerciseSuite::readsOnlyTables(answer, dialect))
        return {};
    if (entry.answerText != answer || entry.answerDialect != dialect) {
        entry.answerText = answer;
        entry.answerDialect = dialect;
        entry.answers.clear();
    }
    return connection.kind() == DatabaseConnection::Kind::Sqlite
        ? checkLocal(entry, mine, answer, reading)
        : checkServer(connection, entry, mine, answer, reading);
}

void SuiteCheck::makeLocal(Cached &entry)
{
    if (entry.localMade)
        return;
    // Each database once: the practice tables empty, then its rows (one
    // INSERT a table), the foreign keys kept as on the practice file. The
    // databases of the exercises visited longest ago go (they are made
    // again when needed): a learner working through the course keeps a few.
    entry.localMade = true;
    m_made.removeAll(&entry);
    m_made.append(&entry);
    while (m_made.size() > keptExercises) {
        Cached *oldest = m_made.takeFirst();
        oldest->local.clear();
        oldest->localMade = false;
        oldest->localBroken = false;
    }
    for (const ExerciseSuite::Database &database : entry.suite.databases) {
        auto db = std::make_unique<DatabaseConnection>();
        if (!db->connectMemory() || !db->executeSql(QStringLiteral("PRAGMA foreign_keys = ON"))
            || !db->executeSql(schema()) || !db->executeSql(database.insertsFor(SqlDialect::Sqlite))) {
            entry.localBroken = true;
            entry.local.clear();
            return;
        }
        entry.local.push_back(std::move(db));
    }
}

void SuiteCheck::prepare(DatabaseConnection &connection, int itemId)
{
    Cached &entry = cached(itemId);
    if (connection.kind() == DatabaseConnection::Kind::Sqlite && !entry.suite.isEmpty() && !schema().isEmpty())
        makeLocal(entry);
}

SuiteCheck::Outcome SuiteCheck::checkLocal(Cached &entry, const QString &mine, const QString &answer,
                                           const ExerciseRules::AnswerReading &reading)
{
    makeLocal(entry);
    if (entry.localBroken)
        return {};
    Outcome outcome;
    for (int d = 0; d < int(entry.local.size()); ++d) {
        DatabaseConnection &db = *entry.local[d];
        ReadOnlyRun run(db);
        if (entry.answers.size() <= d)
            entry.answers.append(answerOn(run, answer));
        const AnswerResult &expected = entry.answers[d];
        if (!expected.ok)
            return {};
        // A query that fails to compile here reads something the practice
        // file has and these databases lack (a table a lesson made, one of
        // the learner's): not judged. One that compiles and fails as it
        // runs fails on these rows.
        const auto compiles = [&db, &mine] {
            RecordSet plan;
            plan.bindConnection(&db);
            return plan.open(QStringLiteral("EXPLAIN ") + mine);
        };
        const Ran ran = compareOn(run, mine, expected, reading, outcome.difference, outcome.error, compiles);
        if (ran == Ran::NotJudged)
            return {};
        if (ran == Ran::FailedOnData || !outcome.difference.same()) {
            outcome.judged = true;
            outcome.database = entry.suite.databases[d].number;
            if (ran == Ran::FailedOnData)
                outcome.difference = {};
            return outcome;
        }
    }
    outcome.judged = true;
    outcome.difference = {};
    return outcome;
}

bool SuiteCheck::readsOtherTables(DatabaseConnection &connection, const QStringList &texts)
{
    // A name that is neither a practice table nor a column of one may be
    // another table (one a lesson made, the learner's own): the suite holds
    // no rows of it. Names found to be none (aliases) are not asked again.
    QStringList others;
    for (const QString &sql : texts)
        for (const SqlTokens::Token &token : SqlTokens(sql, connection.dialect())) {
            if (!token.isName())
                continue;
            const QString name = token.name.toUpper();
            if (m_columns.contains(name) || m_notTables.contains(name)
                || practiceTables().contains(token.name, Qt::CaseInsensitive)
                || others.contains(token.name, Qt::CaseInsensitive))
                continue;
            others.append(token.name);
        }
    if (others.isEmpty())
        return false;
    SchemaReadOptions options;
    options.views = true;
    options.types = false;
    options.keys = false;
    QString error;
    const DatabaseSchema found = DatabaseSchema::readTables(connection, others, options, &error);
    if (!error.isEmpty() || !found.tables.isEmpty())
        return true;
    for (const QString &name : others)
        m_notTables.insert(name.toUpper());
    return false;
}

SuiteCheck::Outcome SuiteCheck::checkServer(DatabaseConnection &connection, Cached &entry, const QString &mine,
                                            const QString &answer, const ExerciseRules::AnswerReading &reading)
{
    const SqlDialect dialect = connection.dialect();
    // The practice tables the two queries name, each with its # table.
    QStringList named;
    for (const QString &sql : {mine, answer})
        for (const SqlTokens::Token &token : SqlTokens(sql, dialect))
            for (const QString &table : practiceTables())
                if (token.isName() && table.compare(token.name, Qt::CaseInsensitive) == 0 && !named.contains(table))
                    named.append(table);
    if (named.isEmpty() || readsOtherTables(connection, {mine, answer}))
        return {};
    const auto tempOf = [&named](const QString &name) {
        for (int t = 0; t < named.size(); ++t)
            if (named[t].compare(name, Qt::CaseInsensitive) == 0)
                return QStringLiteral("#qx_suite_%1").arg(t);
        return QString();
    };
    const QString mineThere = Counterexample::onTables(mine, dialect, tempOf);
    const QString answerThere = Counterexample::onTables(answer, dialect, tempOf);

    // Everything happens inside one read-only run: its rollback takes the
    // # tables and their rows with it, and a transaction the learner left
    // open is worked in from a savepoint, never ended.
    ReadOnlyRun run(connection);
    RecordSet begun;
    if (!run.open(QStringLiteral("SELECT 1"), begun))
        return {};
    begun.close();
    const auto exec = [&connection](const QString &sql) { return connection.executeSql(sql); };
    for (int t = 0; t < named.size(); ++t)
        if (!exec(QStringLiteral("SELECT * INTO %1 FROM %2 WHERE 1 = 0")
                      .arg(tempOf(named[t]), SqlText::name(dialect, named[t]))))
            return {};
    Outcome outcome;
    bool failed = false;
    for (int d = 0; d < entry.suite.databases.size() && !failed; ++d) {
        const ExerciseSuite::Database &database = entry.suite.databases[d];
        for (int t = 0; t < named.size() && !failed; ++t)
            failed = d > 0 && !exec(QStringLiteral("DELETE FROM %1").arg(tempOf(named[t])));
        if (failed)
            break;
        bool loaded = true;
        for (const ExerciseSuite::TableRows &rows : database.tables) {
            const QString temp = tempOf(rows.table);
            if (temp.isEmpty() || !loaded)
                continue;
            ExerciseSuite::Database one;
            one.tables.append(rows);
            QString insert = one.insertsFor(dialect, [&temp](const QString &) { return temp; }).trimmed();
            insert.chop(1); // the semicolon: one statement
            loaded = exec(insert);
        }
        // A database the server's types cannot hold (a value too large for
        // a column's precision) is left out; the others still judge.
        if (!loaded) {
            if (entry.answers.size() <= d)
                entry.answers.append(AnswerResult());
            continue;
        }
        if (entry.answers.size() <= d)
            entry.answers.append(answerOn(run, answerThere));
        const AnswerResult &expected = entry.answers[d];
        const Ran ran = expected.ok ? compareOn(run, mineThere, expected, reading, outcome.difference, outcome.error)
                                    : Ran::NotJudged;
        if (ran == Ran::NotJudged) {
            failed = true;
            break;
        }
        if (ran == Ran::FailedOnData || !outcome.difference.same()) {
            outcome.judged = true;
            outcome.database = database.number;
            if (ran == Ran::FailedOnData)
                outcome.difference = {};
            break;
        }
    }
    for (int t = 0; t < named.size(); ++t)
        exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(tempOf(named[t])));
    run.finish();
    if (failed)
        return {};
    outcome.judged = true;
    if (outcome.database == 0)
        outcome.difference = {};
    return outcome;
}
