// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ConnectionBackend.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace Odbc {
class RowHandover;
}

/// A session through the ODBC driver manager (unixODBC), using the wide
/// character API throughout so that Chinese names and texts pass unchanged.
class OdbcBackend final : public ConnectionBackend
{
public:
    /// Connects with a complete connection text. The login timeout (seconds,
    /// 0 for none) bounds how long a silent server can keep the call waiting.
    static std::unique_ptr<OdbcBackend> connect(const QString &connectionText, int loginTimeout, QString &error);
    ~OdbcBackend() override;

    ConnectionKind kind() const override { return ConnectionKind::Odbc; }
    bool execute(const QString &sql) override;
    bool query(const QString &sql, RecordTable &table) override;
    bool beginTransaction() override;
    bool commitTransaction() override;
    bool rollbackTransaction() override;
    bool readTransactionOpen(bool &open) override;
    bool setSavepoint(const QString &name) override;
    bool undoToSavepoint(const QString &name) override;
    bool storeFields(RecordTable &table, int row, const std::vector<FieldEdit> &edits) override;
    bool isLost() const override;

    /// ADO type code for an ODBC SQL type (money and smallmoney, which
    /// drivers report as decimals, are told by their type name).
    static int adoType(int sqlType, const QString &typeName);
    /// Defined size for an ADO type code, given the driver's column length.
    static int definedSize(int adoType, long long length);

private:
    OdbcBackend(void *env, void *dbc);
    /// Runs the calls of one statement; with a progress handler set they run
    /// on a helper thread while this thread calls the handler, and a true
    /// answer cancels the statement.
    /// With rows given, what work hands over there is taken into table on
    /// this thread as it comes, rowsRead called after each take.
    bool runWatched(void *stmt, const std::function<bool()> &work, Odbc::RowHandover *rows = nullptr,
                    RecordTable *table = nullptr);
    /// Runs the text and reads its first result with columns into table,
    /// or, with a handover, its columns into table and its rows into the
    /// handover's batches.
    bool readResult(void *stmt, const QString &sql, RecordTable &table, Odbc::RowHandover *handover);
    void endDoomedTransaction();
    /// Adds the rows the current result of the statement changed to statementRows.
    void noteResultRows(void *stmt);
    QStringList primaryKey(const RecordTable &table, int col);
    QString qualifiedTable(const RecordTable &table, int col) const;
    bool endTransaction(bool commit);
    /// Runs a statement of this layer's own directly (no helper thread, no
    /// rollback of a transaction left open on failure). Only a failure
    /// changes lastError: the caller's last failure stays readable.
    bool runDirect(const QString &sql);
    /// The first column of the first row of a statement of this layer's own.
    bool readNumber(const QString &sql, long long &value);

    void *m_env;
    void *m_dbc;
    bool m_inTransaction = false;
    /// The server is a SQL Server (not a stand-in through another driver).
    bool m_sqlServer = false;
    std::atomic<bool> m_cancelRequested{false};
    /// The helper took a cancel of rows streaming in upon itself; the
    /// caller's thread then sends none (runWatched).
    std::mutex m_cancelMutex;
    bool m_cancelTaken = false;
    /// The savepoints of this layer that stand, innermost last, each with
    /// whether XACT_ABORT was on before it (it is off while one stands).
    struct Savepoint
    {
        QString name;
        bool xactAbort = false;
    };
    std::vector<Savepoint> m_savepoints;
};
