// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ConnectionKind.h"
#include "DatabaseError.h"
#include "components/sql/SqlLexer.h"

#include <QString>

#include <functional>

#include <memory>
#include <vector>

class RecordSet;
struct ConnectionBackend;

/// One connection to the program's database: a SQLite file (the local
/// practice database) or a SQL Server reached through ODBC. No operation
/// throws or shows anything: failure is a false result.
class DatabaseConnection
{
public:
    using Kind = ConnectionKind;

    DatabaseConnection();
    ~DatabaseConnection();
    DatabaseConnection(const DatabaseConnection &) = delete;
    DatabaseConnection &operator=(const DatabaseConnection &) = delete;

    /// Closes the connection if open, then connects through the ODBC driver
    /// named "SQL Server" with the text sqlServerConnectionText() gives.
    bool connectSqlServer(const QString &server, const QString &database, const QString &user, const QString &password);
    /// Opens the local practice file. Fails, creating nothing, when the file
    /// is missing or is not a SQLite database, and for a non-empty password.
    /// readOnly: nothing can be written (a database made by a newer program).
    bool connectAccess(const QString &path, const QString &password, bool readOnly = false);
    /// Connects with a complete ODBC connection text.
    bool connectOdbc(const QString &connectionText);
    /// Opens a SQLite file read-only (the schema listing uses this).
    bool connectSqliteReadOnly(const QString &path);
    /// Opens an empty SQLite database in memory, seen by this connection
    /// only, for scratch copies of tables; foreign keys are not enforced.
    /// A file may be attached to it read-only with a URI name
    /// (ATTACH 'file:/path?mode=ro' AS x).
    bool connectMemory();

    /// Gives FreeTDS, the "SQL Server" driver on Linux, what it cannot find
    /// for a connection text that names only an address: SQL Server's
    /// protocol version (TDSVER=7.4; with its default "auto" a server that
    /// never answers outlasts the login timeout) and, when the server names
    /// neither a port ("ip,port") nor an instance ("ip\\name"), the default
    /// port (TDSPORT=1433). Values the user set in the environment win.
    /// connectSqlServer calls it before connecting.
    static void prepareSqlServerDriver(const QString &server);

    /// "DRIVER=SQL Server;SERVER=<server>;UID=<user>;PWD=<password>;DATABASE=<database>;"
    static QString sqlServerConnectionText(const QString &server, const QString &database, const QString &user,
                                           const QString &password);

    /// Seconds an ODBC connect waits for the server's answer before it fails
    /// (0 waits for ever). Applies to the next connect.
    void setLoginTimeout(int seconds);
    int loginTimeout() const;

    /// Runs the text as a command and discards any rows. True when it ran
    /// without error; an UPDATE or DELETE that touches no row succeeds.
    /// A server session whose link broke (the server stopped and started
    /// again) fails the statement that found it broken; the next statement
    /// outside a transaction connects again with the same connection text.
    /// A failure leaves an open transaction open, unless the server doomed
    /// it: that one is rolled back (lastErrorDetail().transactionEnded).
    bool executeSql(const QString &sql);

    /// Several statements as one unit: the catalogue edits use these so a
    /// failure in the middle leaves the table as it was. A failed begin or
    /// commit leaves the database's error number in lastErrorDetail (a
    /// deadlock, a lost link), so the caller can tell whether to try again.
    /// On the local file the transaction takes the write lock at its start
    /// (BEGIN IMMEDIATE): another writer waits until it ends.
    bool beginTransaction();
    bool commitTransaction();
    bool rollbackTransaction();

    /// Whether a transaction is open on the session, whoever began it: one
    /// of beginTransaction, or one a statement's text began and left open
    /// (the learner's BEGIN TRANSACTION; on SQL Server told by @@TRANCOUNT).
    /// False, open unchanged, when closed, busy or the server cannot tell.
    bool readTransactionOpen(bool &open);
    /// A mark inside the open transaction that undoToSavepoint rolls back to
    /// without ending that transaction (SAVEPOINT on the local file, where
    /// outside a transaction it begins one; SAVE TRANSACTION on SQL Server,
    /// which needs a transaction open). While a mark stands, a failing
    /// statement never ends the transaction: the layer rolls back nothing
    /// itself, and on SQL Server XACT_ABORT is off until the mark goes.
    /// ReadOnlyRun uses these; name is a plain identifier.
    bool setSavepoint(const QString &name);
    bool undoToSavepoint(const QString &name);

    /// The name quoted as an identifier of the connected database.
    QString quoteIdentifier(const QString &name) const;

    void close();
    bool isOpen() const;
    /// True when the server session's link is broken (the server went away):
    /// the next statement outside a transaction connects again.
    bool isLinkLost() const;
    Kind kind() const;
    /// The dialect statements on this connection are read in: T-SQL on a
    /// server, SQLite's otherwise (also while closed).
    SqlDialect dialect() const;
    /// The last error the database reported, for diagnostics and tests only.
    QString lastError() const;
    /// The last failure of executeSql or of a record set's open on this
    /// connection, as the database reported it.
    DatabaseError lastErrorDetail() const;
    /// What each statement of the last executeSql or record set open
    /// changed (see ConnectionBackend::statementRows); empty when closed.
    std::vector<long long> statementRows() const;

    /// While set, called now and then during executeSql and record set opens
    /// on this connection (on the calling thread); returning true stops the
    /// running statement, which then fails as cancelled. An empty function
    /// removes it.
    void setProgressHandler(std::function<bool()> handler);
    /// True while a statement runs on this connection (only code that its
    /// progress handler lets run can see this). Every operation then fails
    /// at once, and backend() gives null.
    bool isBusy() const;

    /// For RecordSet: the live backend, or null when closed or busy. A server
    /// session whose link broke is replaced first (see executeSql), so record
    /// sets opened afterwards read through the new one.
    ConnectionBackend *backend();

private:
    void replaceLostSession();
    bool refuseWhileBusy();

    std::unique_ptr<ConnectionBackend> m_backend;
    int m_loginTimeout = 15;
    QString m_lastError;
    DatabaseError m_lastErrorDetail;
    std::function<bool()> m_progress;
    /// The text of the last ODBC connect that succeeded, to connect again.
    QString m_connectionText;
    bool m_inTransaction = false;
    /// A reconnect that waited for its time-out is not tried again before
    /// this time (ms since the epoch), so a server that is gone for good does
    /// not cost every statement the full wait.
    qint64 m_noReconnectBefore = 0;
};
