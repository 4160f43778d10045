// SPDX-License-Identifier: GPL-3.0-or-later
#include "DatabaseConnection.h"

#include "ConnectionBackend.h"
#include "OdbcBackend.h"
#include "SqliteBackend.h"
#include "components/sql/SqlText.h"

#include <QDateTime>
#include <QElapsedTimer>

DatabaseConnection::DatabaseConnection() = default;

DatabaseConnection::~DatabaseConnection() = default;

bool DatabaseConnection::connectSqlServer(const QString &server, const QString &database, const QString &user,
                                          const QString &password)
{
    prepareSqlServerDriver(server);
    return connectOdbc(sqlServerConnectionText(server, database, user, password));
}

void DatabaseConnection::prepareSqlServerDriver(const QString &server)
{
    // What the user set is read once, before this function first changes anything.
    static const bool userVersion = !qEnvironmentVariableIsEmpty("TDSVER");
    static const bool userPort = !qEnvironmentVariableIsEmpty("TDSPORT");
    if (!userVersion)
        qputenv("TDSVER", "7.4");
    if (userPort)
        return;
    if (server.contains(QLatin1Char(',')) || server.contains(QLatin1Char('\\')))
        qunsetenv("TDSPORT"); // the text's own port or instance decides
    else
        qputenv("TDSPORT", "1433");
}

bool DatabaseConnection::connectAccess(const QString &path, const QString &password, bool readOnly)
{
    if (isBusy())
        return refuseWhileBusy();
    close();
    m_lastError.clear();
    m_lastErrorDetail = DatabaseError();
    if (!password.isEmpty()) {
        // The local file has no password protection: a password cannot be right.
        m_lastError = QStringLiteral("the database file takes no password");
        return false;
    }
    m_backend = SqliteBackend::open(path, readOnly, m_lastError);
    return m_backend != nullptr;
}

bool DatabaseConnection::connectOdbc(const QString &connectionText)
{
    if (isBusy())
        return refuseWhileBusy();
    close();
    m_lastError.clear();
    m_lastErrorDetail = DatabaseError();
    m_backend = OdbcBackend::connect(connectionText, m_loginTimeout, m_lastError);
    if (m_backend)
        m_connectionText = connectionText;
    return m_backend != nullptr;
}

void DatabaseConnection::replaceLostSession()
{
    // Inside a transaction the statements before the break are gone with the
    // old session: running the rest on a new one would store half an edit.
    // The transaction's rollback ends it, and the next statement reconnects.
    if (!m_backend || m_inTransaction || m_connectionText.isEmpty() || !m_backend->isLost())
        return;
    if (QDateTime::currentMSecsSinceEpoch() < m_noReconnectBefore)
        return;
    QElapsedTimer waited;
    waited.start();
    QString error;
    std::unique_ptr<OdbcBackend> fresh = OdbcBackend::connect(m_connectionText, m_loginTimeout, error);
    if (fresh) {
        m_backend = std::move(fresh);
        m_noReconnectBefore = 0;
        return;
    }
    // A refused connect fails at once and may be tried at the next statement;
    // one that had to wait is not repeated for a while.
    if (waited.elapsed() > 1000)
        m_noReconnectBefore = QDateTime::currentMSecsSinceEpoch() + 30 * 1000;
    m_backend->lastError = error;
    // The link is still gone: said as a broken link, so callers that try
    // again later know they may.
    m_backend->lastErrorDetail = DatabaseError();
    m_backend->lastErrorDetail.engine = DatabaseError::Engine::Odbc;
    m_backend->lastErrorDetail.message = error;
    m_backend->lastErrorDetail.sqlState = QStringLiteral("08001");
}

bool DatabaseConnection::connectSqliteReadOnly(const QString &path)
{
    if (isBusy())
        return refuseWhileBusy();
    close();
    m_backend = SqliteBackend::open(path, true, m_lastError);
    return m_backend != nullptr;
}

bool DatabaseConnection::connectMemory()
{
    if (isBusy())
        return refuseWhileBusy();
    close();
    m_lastError.clear();
    m_lastErrorDetail = DatabaseError();
    m_backend = SqliteBackend::openMemory(m_lastError);
    return m_backend != nullptr;
}

QString DatabaseConnection::sqlServerConnectionText(const QString &server, const QString &database, const QString &user,
                                                    const QString &password)
{
    return QStringLiteral("DRIVER=SQL Server;SERVER=") + server + QStringLiteral(";UID=") + user
        + QStringLiteral(";PWD=") + password + QStringLiteral(";DATABASE=") + database + QStringLiteral(";");
}

void DatabaseConnection::setLoginTimeout(int seconds)
{
    m_loginTimeout = seconds < 0 ? 0 : seconds;
}

int DatabaseConnection::loginTimeout() const
{
    return m_loginTimeout;
}

bool DatabaseConnection::isBusy() const
{
    return m_backend && m_backend->running;
}

bool DatabaseConnection::executeSql(const QString &sql)
{
    if (isBusy())
        return refuseWhileBusy();
    replaceLostSession();
    if (!m_backend) {
        // A failed connect left its reason; keep it, it says more.
        if (m_lastError.isEmpty())
            m_lastError = QStringLiteral("not connected");
        m_lastErrorDetail = DatabaseError();
        m_lastErrorDetail.message = m_lastError;
        return false;
    }
    m_backend->progress = m_progress;
    if (sql.trimmed().isEmpty()) {
        m_backend->lastError = QStringLiteral("empty command");
        m_backend->lastErrorDetail = DatabaseError();
        m_backend->lastErrorDetail.message = m_backend->lastError;
        return false;
    }
    return m_backend->execute(sql);
}

bool DatabaseConnection::refuseWhileBusy()
{
    // The session is in the middle of another statement (whose progress
    // handler let this caller run): a second statement on it would run
    // inside the first, or wait for it for ever with a driver that locks
    // the connection. It fails instead, and the running one is untouched.
    m_lastError = QStringLiteral("another statement is running on this connection");
    return false;
}

bool DatabaseConnection::beginTransaction()
{
    if (isBusy())
        return refuseWhileBusy();
    replaceLostSession();
    m_inTransaction = m_backend && m_backend->beginTransaction();
    return m_inTransaction;
}

bool DatabaseConnection::commitTransaction()
{
    if (isBusy())
        return refuseWhileBusy();
    const bool committed = m_backend && m_backend->commitTransaction();
    if (committed)
        m_inTransaction = false;
    return committed;
}

bool DatabaseConnection::rollbackTransaction()
{
    if (isBusy())
        return refuseWhileBusy();
    m_inTransaction = false;
    return m_backend && m_backend->rollbackTransaction();
}

bool DatabaseConnection::readTransactionOpen(bool &open)
{
    if (isBusy())
        return refuseWhileBusy();
    replaceLostSession();
    return m_backend && m_backend->readTransactionOpen(open);
}

bool DatabaseConnection::setSavepoint(const QString &name)
{
    if (isBusy())
        return refuseWhileBusy();
    // No reconnect here: a mark belongs to the transaction of this session.
    if (!m_backend)
        return false;
    m_backend->progress = m_progress;
    return m_backend->setSavepoint(name);
}

bool DatabaseConnection::undoToSavepoint(const QString &name)
{
    if (isBusy())
        return refuseWhileBusy();
    if (!m_backend)
        return false;
    m_backend->progress = m_progress;
    return m_backend->undoToSavepoint(name);
}

QString DatabaseConnection::quoteIdentifier(const QString &name) const
{
    return SqlText::name(dialect(), name);
}

void DatabaseConnection::close()
{
    // Never from under a running statement.
    if (isBusy())
        return;
    m_backend.reset();
    m_connectionText.clear();
    m_inTransaction = false;
    m_noReconnectBefore = 0;
}

bool DatabaseConnection::isOpen() const
{
    return m_backend != nullptr;
}

bool DatabaseConnection::isLinkLost() const
{
    return m_backend && !m_backend->running && m_backend->isLost();
}

DatabaseConnection::Kind DatabaseConnection::kind() const
{
    return m_backend ? m_backend->kind() : Kind::None;
}

SqlDialect DatabaseConnection::dialect() const
{
    return kind() == Kind::Odbc ? SqlDialect::Tsql : SqlDialect::Sqlite;
}

QString DatabaseConnection::lastError() const
{
    return m_backend ? m_backend->lastError : m_lastError;
}

std::vector<long long> DatabaseConnection::statementRows() const
{
    return m_backend ? m_backend->statementRows : std::vector<long long>();
}

DatabaseError DatabaseConnection::lastErrorDetail() const
{
    if (m_backend)
        return m_backend->lastErrorDetail;
    if (!m_lastErrorDetail.isEmpty())
        return m_lastErrorDetail;
    DatabaseError error;
    error.message = m_lastError.isEmpty() ? QStringLiteral("not connected") : m_lastError;
    return error;
}

void DatabaseConnection::setProgressHandler(std::function<bool()> handler)
{
    m_progress = std::move(handler);
    if (m_backend)
        m_backend->progress = m_progress;
}

ConnectionBackend *DatabaseConnection::backend()
{
    if (isBusy()) {
        refuseWhileBusy();
        return nullptr;
    }
    replaceLostSession();
    if (m_backend)
        m_backend->progress = m_progress;
    return m_backend.get();
}
