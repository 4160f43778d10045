// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReadOnlyRun.h"

#include "DatabaseConnection.h"
#include "RecordSet.h"
#include "components/sql/StatementKind.h"

#include <atomic>

namespace {

// Each scope marks its own point, so one begun inside another (on the same
// session) never rolls back to the other's.
QString nextSavepointName()
{
    static std::atomic<unsigned> next{1};
    return QStringLiteral("qx_read_%1").arg(next.fetch_add(1));
}

} // namespace

ReadOnlyRun::ReadOnlyRun(DatabaseConnection &connection)
    : m_connection(connection)
{
}

ReadOnlyRun::~ReadOnlyRun()
{
    finish();
}

bool ReadOnlyRun::openOnce(DatabaseConnection &connection, const QString &sql, RecordSet &records)
{
    ReadOnlyRun run(connection);
    return run.open(sql, records);
}

bool ReadOnlyRun::begin()
{
    if (m_mode != Mode::Idle)
        return true;
    bool open = false;
    if (!m_connection.isOpen() || m_connection.isBusy() || !m_connection.readTransactionOpen(open))
        return false;
    // The local file takes a savepoint either way: outside a transaction it
    // begins a deferred one. SQL Server keeps savepoints only inside one.
    if (open || m_connection.kind() == DatabaseConnection::Kind::Sqlite) {
        const QString name = nextSavepointName();
        if (!m_connection.setSavepoint(name))
            return false;
        m_savepoint = name;
        m_mode = open ? Mode::LearnerSavepoint : Mode::OwnSavepoint;
        return true;
    }
    if (!m_connection.beginTransaction())
        return false;
    m_mode = Mode::OwnTransaction;
    return true;
}

bool ReadOnlyRun::open(const QString &sql, RecordSet &records)
{
    records.close();
    records.bindConnection(&m_connection);
    m_failure = Failure::None;
    m_error = DatabaseError();
    if (!StatementKind::isSingleReadOnlySelect(sql, m_connection.dialect())) {
        m_failure = Failure::NotReadOnly;
        return false;
    }
    if (!begin()) {
        m_failure = Failure::NotStarted;
        return false;
    }
    // The rows are read in full by open, so nothing is left to fetch when
    // the scope rolls back.
    if (records.open(sql, RecordSet::CommandText))
        return true;
    m_failure = Failure::QueryFailed;
    m_error = m_connection.lastErrorDetail();
    checkStillOpen();
    return false;
}

void ReadOnlyRun::checkStillOpen()
{
    if (m_mode != Mode::LearnerSavepoint && m_mode != Mode::OwnSavepoint)
        return;
    bool open = true;
    if (!m_connection.readTransactionOpen(open) || open)
        return;
    // The transaction went with the failure (SQLite rolls one back on a few
    // errors; SQL Server on a deadlock or a severe error): the mark is gone
    // with it, and the next query begins anew.
    if (m_mode == Mode::LearnerSavepoint)
        m_learnerLost = true;
    m_connection.undoToSavepoint(m_savepoint); // drops the layer's record of the mark
    m_savepoint.clear();
    m_mode = Mode::Idle;
}

void ReadOnlyRun::finish()
{
    switch (m_mode) {
    case Mode::Idle:
        return;
    case Mode::OwnTransaction:
        m_connection.rollbackTransaction();
        break;
    case Mode::OwnSavepoint:
        if (!m_connection.undoToSavepoint(m_savepoint)) {
            // The transaction the mark began must not stay open.
            bool open = false;
            if (m_connection.readTransactionOpen(open) && open)
                m_connection.rollbackTransaction();
        }
        break;
    case Mode::LearnerSavepoint:
        if (!m_connection.undoToSavepoint(m_savepoint)) {
            bool open = true;
            if (m_connection.readTransactionOpen(open) && !open)
                m_learnerLost = true;
        }
        break;
    }
    m_savepoint.clear();
    m_mode = Mode::Idle;
}
