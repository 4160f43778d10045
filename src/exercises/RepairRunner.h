// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "exercises/rules/RepairSearch.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class DatabaseConnection;
class QThread;
class SuiteCheck;
struct ProgramState;

/// A repair of a learner's wrong query, verified: RepairSearch proposes
/// single edits (then two together when none is found), and an edit is
/// kept only when the edited query gives the answer's result on the
/// practice data (through ReadOnlyRun, compared as the verdict compares)
/// and on every database of the exercise's suite (SuiteCheck: SQLite in
/// memory on the local file, # tables on SQL Server). The learner's text
/// is never changed; the repair says what to change.
struct Repair
{
    bool found = false;
    /// One edit, or two.
    QList<RepairSearch::Edit> edits;
    /// The learner's query with the edits made.
    QString query;
    /// Edited queries run before one agreed, or before giving up.
    int tried = 0;
    /// The time limit ended the search.
    bool timedOut = false;
    /// The search was cancelled (a newer query, the window closing).
    bool cancelled = false;

    /// Runs the search for the exercise itemId (its suite), within
    /// limitMs milliseconds; cancel, when given and set, stops it between
    /// two tries.
    static Repair find(DatabaseConnection &connection, SuiteCheck &suites, int itemId, const QString &mine,
                       const QString &answer, int limitMs = 1000, const std::atomic<bool> *cancel = nullptr);
};

/// Repair::find off the window's thread: each search runs on a worker
/// thread over a connection of its own to the learner's database (the
/// local file opened read-only, or a session of the learner's own login on
/// SQL Server), never the learner's, so a transaction the learner left open
/// is not touched and the window never waits. The worker's connection and
/// its suites' databases are kept for the next search. One search runs at a
/// time: a newer one cancels the one running and starts when it has
/// stopped. The result comes back on the window's thread.
class RepairWorker
{
public:
    /// Where the worker's connection goes.
    struct Source
    {
        /// The local practice file, or empty on SQL Server.
        QString file;
        /// SQL Server: the ODBC connection text of the learner's login.
        QString connectionText;

        bool valid() const { return !file.isEmpty() || !connectionText.isEmpty(); }
        bool operator==(const Source &) const = default;
    };
    /// The source of the learner's connection (the local file it has open,
    /// or the server and login of the program state).
    static Source sourceOf(DatabaseConnection &connection, const ProgramState &state);

    RepairWorker();
    /// Cancels a search still running and waits for it to stop.
    ~RepairWorker();
    RepairWorker(const RepairWorker &) = delete;
    RepairWorker &operator=(const RepairWorker &) = delete;

    using Done = std::function<void(const Repair &repair)>;
    /// Searches a repair of mine; done is called on the window's thread
    /// with the result, unless another start or cancel() came first.
    void start(const Source &source, int itemId, const QString &mine, const QString &answer, Done done,
               int limitMs = 1000);
    /// Stops the search running (its done is not called) and drops one waiting.
    void cancel();
    /// True while a search runs or waits.
    bool busy() const { return m_thread != nullptr; }

private:
    struct Request
    {
        Source source;
        int itemId = 0;
        QString mine;
        QString answer;
        Done done;
        int limitMs = 1000;
    };
    /// What only the running worker touches: its connection, what it is
    /// open on, its own suites.
    struct Own;

    void run(Request request);
    void finished();

    std::shared_ptr<Own> m_own;
    QThread *m_thread = nullptr;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    std::shared_ptr<Repair> m_result;
    Done m_done;
    std::unique_ptr<Request> m_waiting;
    /// Receives the worker's end on the window's thread.
    QObject m_context;
};
