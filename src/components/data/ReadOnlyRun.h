// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DatabaseError.h"

#include <QString>

class DatabaseConnection;
class RecordSet;

/// A scope in which the program runs queries it did not get from the
/// learner (an exercise's reference answer, the partial queries of the
/// steps): only a single read-only SELECT runs, and it runs inside a
/// transaction that is always rolled back, so nothing it did stays.
///
/// A transaction the learner began and left open stays the learner's: the
/// scope never ends it. It works inside it from a savepoint it rolls back to
/// at the end, and so reads the learner's uncommitted rows as the learner's
/// own SELECT does; a query that fails inside it leaves it open (on SQL
/// Server XACT_ABORT is off meanwhile). With no transaction open the scope
/// begins its own: a savepoint on the local file (a deferred transaction,
/// which also reads a file opened read-only), a transaction on SQL Server.
///
/// The scope begins at its first query and ends at finish() or when it goes
/// out of scope; several queries may run in one scope.
class ReadOnlyRun
{
public:
    /// Why the last open failed.
    enum class Failure {
        None,
        /// Not a single read-only SELECT: refused without running.
        NotReadOnly,
        /// No connection, the connection busy, or the transaction or
        /// savepoint could not be begun: nothing ran.
        NotStarted,
        /// The query ran and failed (error() says why).
        QueryFailed,
    };

    explicit ReadOnlyRun(DatabaseConnection &connection);
    ~ReadOnlyRun();
    ReadOnlyRun(const ReadOnlyRun &) = delete;
    ReadOnlyRun &operator=(const ReadOnlyRun &) = delete;

    /// Binds records to the connection and opens it on sql inside the scope
    /// (begun here at the first query). False with failure() set, records closed.
    bool open(const QString &sql, RecordSet &records);
    /// Rolls back everything the scope's queries did and ends the scope's
    /// own transaction or savepoint; a learner's transaction stays open.
    /// Harmless when nothing was begun. A later open begins anew.
    void finish();

    Failure failure() const { return m_failure; }
    /// The database's report of the last open's failed query; empty otherwise.
    const DatabaseError &error() const { return m_error; }
    /// True while the scope works inside a transaction the learner left open.
    bool insideLearnerTransaction() const { return m_mode == Mode::LearnerSavepoint; }
    /// True when the learner's transaction ended while the scope worked in it
    /// (the server rolled it back after a failure it could not be kept
    /// from: a deadlock, a lost link); the learner's uncommitted work is gone.
    bool learnerTransactionLost() const { return m_learnerLost; }

    /// One query in a scope of its own.
    static bool openOnce(DatabaseConnection &connection, const QString &sql, RecordSet &records);

private:
    enum class Mode { Idle, OwnSavepoint, OwnTransaction, LearnerSavepoint };

    bool begin();
    /// After a failed query: a learner's transaction that the server ended
    /// is told, and the scope begins anew at its next query.
    void checkStillOpen();

    DatabaseConnection &m_connection;
    Mode m_mode = Mode::Idle;
    QString m_savepoint;
    Failure m_failure = Failure::None;
    DatabaseError m_error;
    bool m_learnerLost = false;
};
