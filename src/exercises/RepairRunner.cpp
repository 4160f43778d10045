// SPDX-License-Identifier: GPL-3.0-or-later
#include "RepairRunner.h"

#include "ExerciseChecker.h"
#include "SuiteCheck.h"
#include "components/data/DatabaseConnection.h"
#include "components/data/ReadOnlyRun.h"
#include "components/data/RecordSet.h"
#include "components/schema/DatabaseSchema.h"
#include "components/sql/SelectClauses.h"
#include "components/sql/SqlTokens.h"
#include "components/state/ProgramState.h"
#include "exercises/counterexample/Counterexample.h"
#include "exercises/rules/ExerciseRules.h"

#include <QElapsedTimer>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <utility>

namespace {

/// The learner's query's result on the practice data, as the grid shows it.
bool resultOf(DatabaseConnection &connection, const QString &sql, ExerciseRules::Result &out, QStringList *names)
{
    ReadOnlyRun run(connection);
    RecordSet records;
    // False when the statement does not open; out and names are then left unchanged.
    if (!run.open(sql, records))
        return false;
    out = ExerciseChecker::shown(records);
    if (names)
        *names = records.fieldNames();
    records.close();
    run.finish();
    return true;
}

/// The columns of the tables the query reads, each once.
QStringList columnsOf(DatabaseConnection &connection, const QString &sql)
{
    const SelectClauses::Statement statement = SelectClauses::cut(sql, connection.dialect());
    QStringList out;
    QSet<QString> seen;
    // A query that does not cut gives no column names to singleEdits.
    if (!statement.ok)
        return out;
    for (const SelectClauses::Core &core : statement.branches)
        for (const SelectClauses::Source &source : core.sources) {
            if (source.derived)
                continue;
            const SqlTokens name(source.table.text(sql), connection.dialect());
            int i = 0;
            // For a dotted name the loop walks to its last part, so "s.t" looks up table "t".
            while (name.at(i + 1).is(u".") && name.at(i + 2).isName())
                i += 2;
            if (!name.at(i).isName())
                continue;
            // Names are compared upper-cased, so "ID" and "id" from two tables appear once,
            // spelled as in the first table.
            for (const SchemaColumn &column : DatabaseSchema::columns(connection, name.at(i).name))
                if (!seen.contains(column.name.toUpper())) {
                    seen.insert(column.name.toUpper());
                    out.append(column.name);
                }
        }
    return out;
}

} // namespace

Repair Repair::find(DatabaseConnection &connection, SuiteCheck &suites, int itemId, const QString &mine,
                    const QString &answer, int limitMs, const std::atomic<bool> *cancel)
{
    Repair out;
    QElapsedTimer clock;
    clock.start();
    const SqlDialect dialect = connection.dialect();
    const ExerciseRules::AnswerReading reading = ExerciseRules::readAnswer(answer, dialect);
    ExerciseRules::Result answerResult;
    QStringList answerNames;
    // A non-read-only or failing answer returns an empty Repair with tried 0.
    if (!reading.readOnly || !resultOf(connection, answer, answerResult, &answerNames))
        return out;
    QList<int> sortColumns;
    if (!ExerciseRules::sortColumns(reading, answerNames, sortColumns))
        sortColumns.clear();
    const bool hasSuite = !suites.suite(itemId).isEmpty();
    // Seeding with mine means an edit that leaves the text unchanged is never run.
    QSet<QString> seen{mine};

    // Every call counts toward tried. The suite runs only after the practice data agrees, and an
    // outcome that was not judged counts as a disagreement.
    auto agrees = [&](const QString &sql) {
        ++out.tried;
        ExerciseRules::Result result;
        if (!resultOf(connection, sql, result, nullptr))
            return false;
        if (!ExerciseRules::resultDifference(result, answerResult, reading.ordered, sortColumns).same())
            return false;
        if (!hasSuite)
            return true;
        const SuiteCheck::Outcome outcome = suites.check(connection, itemId, sql, answer, reading);
        return outcome.judged && !outcome.differs();
    };
    auto tryEdit = [&](const QList<RepairSearch::Edit> &edits) {
        const QString sql = RepairSearch::applied(mine, edits);
        // A duplicate or non-read-only text is skipped without adding to tried.
        if (seen.contains(sql) || !ExerciseRules::readAnswer(sql, dialect).readOnly)
            return false;
        seen.insert(sql);
        if (!agrees(sql))
            return false;
        out.found = true;
        out.edits = edits;
        out.query = sql;
        return true;
    };

    // A try is begun only when twice the longest so far still fits in the
    // limit: a busy machine stretches one try well past the others, and the
    // learner is promised an answer within the limit.
    qint64 longest = 0;
    auto timeLeft = [&]() {
        // Cancellation is checked first and sets cancelled, so timedOut stays false for a
        // cancelled search.
        if (cancel && cancel->load()) {
            out.cancelled = true;
            return false;
        }
        // Example: with a limit of 1000, 700 ms gone and a longest try of 200, 700+400 exceeds
        // 1000, so the search stops.
        return clock.elapsed() + 2 * longest <= limitMs;
    };
    auto tryEdits = [&](const QList<RepairSearch::Edit> &edits) {
        const qint64 began = clock.elapsed();
        const bool agreed = tryEdit(edits);
        longest = std::max(longest, clock.elapsed() - began);
        return agreed;
    };
    const QList<RepairSearch::Edit> singles =
        RepairSearch::singleEdits(mine, answer, dialect, columnsOf(connection, mine));
    // The singles go in RepairSearch's order, and the first one that agrees wins.
    for (const RepairSearch::Edit &edit : singles) {
        if (!timeLeft()) {
            out.timedOut = !out.cancelled;
            return out;
        }
        if (tryEdits({edit}))
            return out;
    }
    // Pairs are tried only after every single failed. With j > i, each unordered pair of n singles
    // is tried once, at most n(n-1)/2 of them; overlapping pairs are skipped.
    for (int i = 0; i < singles.size(); ++i)
        for (int j = i + 1; j < singles.size(); ++j) {
            if (singles[i].overlaps(singles[j]))
                continue;
            if (!timeLeft()) {
                out.timedOut = !out.cancelled;
                return out;
            }
            if (tryEdits({singles[i], singles[j]}))
                return out;
        }
    // Here found, timedOut and cancelled are all false: every candidate was tried.
    return out;
}

struct RepairWorker::Own
{
    // Only one thread per worker runs at a time, so this connection is never used by two at once.
    DatabaseConnection connection;
    Source openedOn;
    SuiteCheck suites;

    /// The connection open on source, opened again when it is closed or
    /// was open on another.
    bool openOn(const Source &source)
    {
        if (connection.isOpen() && openedOn == source)
            return true;
        // Cleared first, so a failed connect leaves openedOn empty and the next call tries again.
        // The suites are reset because their databases belong to the previous source.
        openedOn = Source();
        suites.reset();
        if (!source.file.isEmpty()) {
            if (!connection.connectAccess(source.file, QString(), true))
                return false;
        } else {
            // The driver's environment was made ready by the learner's own
            // connect on the window's thread; nothing is set here.
            if (!connection.connectOdbc(source.connectionText))
                return false;
            // A row the learner changed in a transaction left open is
            // locked: a read of it fails after a second instead of waiting.
            connection.executeSql(QStringLiteral("SET LOCK_TIMEOUT 1000"));
        }
        openedOn = source;
        return true;
    }
};

RepairWorker::Source RepairWorker::sourceOf(DatabaseConnection &connection, const ProgramState &state)
{
    Source source;
    // A server connection that is closed gives an invalid Source, and HintLadder then searches
    // nothing.
    if (connection.kind() == DatabaseConnection::Kind::Sqlite) {
        source.file = Counterexample::fileOf(connection);
    } else if (connection.isOpen()) {
        // When the program state names no database, a fixed default name is used.
        const QString database = state.serverDatabase.isEmpty() ? QStringLiteral("mstest") : state.serverDatabase;
        source.connectionText = DatabaseConnection::sqlServerConnectionText(state.serverAddress, database,
                                                                            state.serverUser, state.serverPassword);
    }
    return source;
}

RepairWorker::RepairWorker()
    : m_own(std::make_shared<Own>())
{
}

RepairWorker::~RepairWorker()
{
    // Setting the flag stops the current try through the progress handler, so the wait blocks only
    // until the worker's tries stop.
    cancel();
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

void RepairWorker::cancel()
{
    // Drops the waiting request and the done, so finished() delivers nothing. m_thread stays set
    // until finished() clears it.
    m_waiting.reset();
    m_done = nullptr;
    if (m_cancel)
        m_cancel->store(true);
}

void RepairWorker::start(const Source &source, int itemId, const QString &mine, const QString &answer, Done done,
                         int limitMs)
{
    Request request{source, itemId, mine, answer, std::move(done), limitMs};
    // While a thread runs, the new request replaces any waiting one, so only the latest waits.
    if (m_thread) {
        // The one running is of an older query: it stops at its next try.
        cancel();
        m_waiting = std::make_unique<Request>(std::move(request));
        return;
    }
    run(std::move(request));
}

void RepairWorker::run(Request request)
{
    m_done = std::move(request.done);
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    m_result = std::make_shared<Repair>();
    // The lambda holds its own shared pointers, so run() can replace m_cancel and m_result for the
    // next request while this thread still uses its own.
    const auto own = m_own;
    const auto cancelFlag = m_cancel;
    const auto result = m_result;
    m_thread = QThread::create([own, cancelFlag, result, request] {
        // An invalid source or a failed connect leaves the default Repair (found false), which
        // done still receives.
        if (!request.source.valid() || !own->openOn(request.source))
            return;
        // A statement running when the search is cancelled stops too.
        own->connection.setProgressHandler([cancelFlag] { return cancelFlag->load(); });
        *result = Repair::find(own->connection, own->suites, request.itemId, request.mine, request.answer,
                               request.limitMs, cancelFlag.get());
        own->connection.setProgressHandler({});
    });
    // finished() runs on the thread m_context belongs to, the one that built the RepairWorker.
    QObject::connect(m_thread, &QThread::finished, &m_context, [this] { finished(); });
    m_thread->start();
}

void RepairWorker::finished()
{
    if (!m_thread)
        return;
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    // Copied out before run() for a waiting request replaces m_result.
    const Repair result = *m_result;
    m_result.reset();
    m_cancel.reset();
    // Taken before run() stores the next request's done, so each done gets only its own search's
    // result.
    const Done done = std::exchange(m_done, nullptr);
    if (m_waiting) {
        Request next = std::move(*m_waiting);
        m_waiting.reset();
        run(std::move(next));
    }
    // done runs after the next search has started; a start from inside done finds m_thread set and
    // waits its turn.
    if (done)
        done(result);
}
