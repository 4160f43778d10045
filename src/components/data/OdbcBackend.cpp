// SPDX-License-Identifier: GPL-3.0-or-later
#include "OdbcBackend.h"

#include "FieldText.h"
#include "OdbcCells.h"
#include "OdbcDiagnostics.h"
#include "OdbcSupport.h"
#include "OdbcWorker.h"
#include "RecordTable.h"
#include "components/text/AdoType.h"

#include <algorithm>
#include <cstdint>
#include <limits>

using Odbc::CellReader;
using Odbc::diagnostics;
using Odbc::drainAfterFailure;
using Odbc::Reader;
using Odbc::Statement;
using Odbc::terminated;
using Odbc::wide;

std::unique_ptr<OdbcBackend> OdbcBackend::connect(const QString &connectionText, int loginTimeout, QString &error)
{
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
        error = QStringLiteral("no ODBC environment");
        return nullptr;
    }
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
        error = diagnostics(SQL_HANDLE_ENV, env);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
        return nullptr;
    }
    // Without these a server that accepts the socket but never answers keeps
    // the connect waiting for ever.
    const auto timeout = reinterpret_cast<SQLPOINTER>(static_cast<std::uintptr_t>(std::max(loginTimeout, 0)));
    SQLSetConnectAttrW(dbc, SQL_ATTR_LOGIN_TIMEOUT, timeout, SQL_IS_UINTEGER);
    SQLSetConnectAttrW(dbc, SQL_ATTR_CONNECTION_TIMEOUT, timeout, SQL_IS_UINTEGER);

    QString text = connectionText;
    SQLWCHAR completed[1024];
    SQLSMALLINT completedLength = 0;
    const SQLRETURN rc =
        SQLDriverConnectW(dbc, nullptr, wide(text), static_cast<SQLSMALLINT>(text.size()), completed,
                          static_cast<SQLSMALLINT>(std::size(completed)), &completedLength, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        error = diagnostics(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
        return nullptr;
    }
    std::unique_ptr<OdbcBackend> backend(new OdbcBackend(env, dbc));

    SQLWCHAR dbms[64] = {};
    SQLSMALLINT dbmsBytes = 0;
    if (SQL_SUCCEEDED(SQLGetInfoW(dbc, SQL_DBMS_NAME, dbms, static_cast<SQLSMALLINT>(sizeof dbms), &dbmsBytes)))
        backend->m_sqlServer = terminated(dbms, 63).contains(QLatin1String("SQL Server"), Qt::CaseInsensitive);
    return backend;
}

bool OdbcBackend::isLost() const
{
    // The driver marks its connection dead once a call found the link
    // broken; asking costs no round trip to the server.
    SQLUINTEGER dead = SQL_CD_FALSE;
    const SQLRETURN rc = SQLGetConnectAttrW(m_dbc, SQL_ATTR_CONNECTION_DEAD, &dead, SQL_IS_UINTEGER, nullptr);
    return SQL_SUCCEEDED(rc) && dead == SQL_CD_TRUE;
}

OdbcBackend::OdbcBackend(void *env, void *dbc)
    : m_env(env)
    , m_dbc(dbc)
{
}

OdbcBackend::~OdbcBackend()
{
    if (m_inTransaction)
        SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_ROLLBACK);
    SQLDisconnect(m_dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, m_env);
}

int OdbcBackend::adoType(int sqlType, const QString &typeName)
{
    const QString name = typeName.trimmed().toLower();
    if (name == QLatin1String("money") || name == QLatin1String("smallmoney") || name == QLatin1String("currency"))
        return AdoType::Currency;
    switch (sqlType) {
    case SQL_INTEGER:
        return AdoType::Integer;
    case SQL_SMALLINT:
        return AdoType::SmallInt;
    case SQL_TINYINT:
        return AdoType::UnsignedTinyInt;
    case SQL_BIGINT:
        return AdoType::BigInt;
    case SQL_REAL:
        return AdoType::Single;
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return AdoType::Double;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
        return AdoType::Numeric;
    case SQL_TYPE_TIMESTAMP:
    case SQL_DATETIME:
    case SQL_TIMESTAMP:
        return AdoType::DBTimeStamp;
    case SQL_TYPE_DATE:
        return AdoType::DBDate;
    case SQL_TYPE_TIME:
    case SQL_TIME:
        return AdoType::DBTime;
    case SQL_BIT:
        return AdoType::Boolean;
    case SQL_CHAR:
        return AdoType::Char;
    case SQL_VARCHAR:
        return AdoType::VarChar;
    case SQL_LONGVARCHAR:
        return AdoType::LongVarChar;
    case SQL_WCHAR:
        return AdoType::WChar;
    case SQL_WVARCHAR:
        return AdoType::VarWChar;
    case SQL_WLONGVARCHAR:
        return AdoType::LongVarWChar;
    case SQL_BINARY:
        return AdoType::Binary;
    case SQL_VARBINARY:
        return AdoType::VarBinary;
    case SQL_LONGVARBINARY:
        return AdoType::LongVarBinary;
    case SQL_GUID:
        return AdoType::Guid;
    default:
        // Types this layer does not know (newer server types) are read as text.
        return AdoType::VarWChar;
    }
}

int OdbcBackend::definedSize(int adoType, long long length)
{
    switch (adoType) {
    case AdoType::SmallInt:
        return 2;
    case AdoType::Integer:
    case AdoType::Single:
        return 4;
    case AdoType::UnsignedTinyInt:
        return 1;
    case AdoType::BigInt:
    case AdoType::Double:
    case AdoType::Currency:
        return 8;
    case AdoType::Numeric:
        return 19;
    case AdoType::DBTimeStamp:
    case AdoType::Guid:
        return 16;
    case AdoType::DBDate:
    case AdoType::DBTime:
        return 6;
    case AdoType::Boolean:
        return 2;
    case AdoType::LongVarWChar:
        return length > 0 && length < 1073741823 ? static_cast<int>(length) : 1073741823;
    default:
        if (length > 0 && length <= std::numeric_limits<int>::max())
            return static_cast<int>(length);
        return FieldText::isBinaryType(adoType) || adoType == AdoType::LongVarChar ? 2147483647 : 1073741823;
    }
}

bool OdbcBackend::runWatched(SQLHSTMT stmt, const std::function<bool()> &work, Odbc::RowHandover *rows,
                             RecordTable *table)
{
    lastErrorDetail = DatabaseError();
    statementRows.clear();
    m_cancelRequested = false;
    if (!progress) {
        const bool ok = work();
        if (!ok)
            endDoomedTransaction();
        return ok;
    }
    running = true;
    // On a helper thread, so that this thread can keep the window served and
    // send SQLCancel (OdbcWorker.cpp says why not asynchronous ODBC).
    // Rows handed over are taken on this thread and shown from here.
    std::function<void()> rowsTaken;
    if (rows && rowsRead)
        rowsTaken = [this, table] { rowsRead(*table); };
    auto sendCancel = [this, stmt] {
        m_cancelRequested = true;
        SQLCancel(stmt);
    };
    // While rows stream in, the helper goes in and out of the driver at
    // every row, and FreeTDS can lose a cancel sent from this thread just
    // then and leave the helper waiting for ever. So the helper is first
    // only told, and stops at the next row itself (closing the cursor on
    // its own thread); SQLCancel goes from here only when no row comes.
    m_cancelTaken = false;
    auto lateCancel = [this, stmt] {
        std::lock_guard<std::mutex> lock(m_cancelMutex);
        if (!m_cancelTaken)
            SQLCancel(stmt);
    };
    const bool ok = rows ? Odbc::runOnHelperThread(
                        work, progress, [this] { m_cancelRequested = true; }, rows, table, rowsTaken, lateCancel)
                         : Odbc::runOnHelperThread(work, progress, sendCancel);
    running = false;
    if (!ok && m_cancelRequested)
        lastErrorDetail.cancelled = true;
    if (!ok)
        endDoomedTransaction();
    return ok;
}

void OdbcBackend::endDoomedTransaction()
{
    // A failing statement on SQL Server undoes itself and keeps the
    // transaction it ran in: a learner's BEGIN TRANSACTION stays open, with
    // what ran before, until they end it. Only a transaction the server has
    // doomed (it can no longer be committed, XACT_STATE() -1) is rolled back
    // here, and the failure says so. A transaction or mark of this layer is
    // left to its owner.
    if (!m_sqlServer || m_inTransaction || !m_savepoints.empty())
        return;
    const QString error = lastError;
    const DatabaseError detail = lastErrorDetail;
    long long state = 0;
    const bool doomed = readNumber(QStringLiteral("SELECT XACT_STATE()"), state) && state < 0
        && runDirect(QStringLiteral("IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION"));
    lastError = error;
    lastErrorDetail = detail;
    lastErrorDetail.transactionEnded = doomed;
}

bool OdbcBackend::execute(const QString &sql)
{
    Statement stmt(m_dbc);
    if (!stmt.valid()) {
        lastError = diagnostics(SQL_HANDLE_DBC, m_dbc, &lastErrorDetail);
        return false;
    }
    SQLHSTMT h = stmt.get();
    auto fail = [&] {
        lastError = drainAfterFailure(h, &lastErrorDetail);
        return false;
    };
    return runWatched(h, [&] {
        QString text = sql;
        SQLRETURN rc = SQLExecDirectW(h, wide(text), static_cast<SQLINTEGER>(text.size()));
        if (rc == SQL_NO_DATA) {
            statementRows.push_back(0); // an UPDATE or DELETE that touched no row
            return true;
        }
        if (!SQL_SUCCEEDED(rc))
            return fail();
        // A batch reports a failing later statement only when its results are walked.
        do {
            if (!SQL_SUCCEEDED(rc))
                return fail();
            noteResultRows(h);
        } while ((rc = SQLMoreResults(h)) != SQL_NO_DATA);
        return true;
    });
}

bool OdbcBackend::query(const QString &sql, RecordTable &table)
{
    Statement stmt(m_dbc);
    if (!stmt.valid()) {
        lastError = diagnostics(SQL_HANDLE_DBC, m_dbc, &lastErrorDetail);
        return false;
    }
    SQLHSTMT h = stmt.get();
    if (!rowsRead || !progress)
        return runWatched(h, [&] { return readResult(h, sql, table, nullptr); });
    // The rows are read on the helper thread and handed over in batches, so
    // that the caller shows the first ones while the rest are fetched.
    Odbc::RowHandover handover;
    return runWatched(
        h,
        [&] {
            const bool ok = readResult(h, sql, table, &handover);
            handover.close();
            return ok;
        },
        &handover, &table);
}

bool OdbcBackend::readResult(SQLHSTMT h, const QString &sql, RecordTable &table, Odbc::RowHandover *handover)
{
    auto fail = [&] {
        lastError = drainAfterFailure(h, &lastErrorDetail);
        return false;
    };
    QString text = sql;
    SQLRETURN rc = SQLExecDirectW(h, wide(text), static_cast<SQLINTEGER>(text.size()));
    if (rc == SQL_NO_DATA) {
        statementRows.push_back(0);
        return true;
    }
    if (!SQL_SUCCEEDED(rc))
        return fail();

    // The first result that has columns is the record set's.
    SQLSMALLINT columns = 0;
    for (;;) {
        if (!SQL_SUCCEEDED(SQLNumResultCols(h, &columns)))
            return fail();
        noteResultRows(h);
        if (columns > 0)
            break;
        rc = SQLMoreResults(h);
        if (rc == SQL_NO_DATA)
            return true;
        if (!SQL_SUCCEEDED(rc))
            return fail();
    }

    std::vector<Reader> readers;
    for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(columns); ++i) {
        SQLWCHAR name[512] = {};
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT sqlType = 0;
        SQLULEN columnSize = 0;
        SQLSMALLINT digits = 0;
        SQLSMALLINT nullable = 0;
        if (!SQL_SUCCEEDED(SQLDescribeColW(h, i, name, static_cast<SQLSMALLINT>(std::size(name)), &nameLength, &sqlType,
                                           &columnSize, &digits, &nullable)))
            return fail();
        RecordTable::Column &c = table.addColumn(terminated(name, static_cast<qsizetype>(std::size(name)) - 1));
        c.type = adoType(sqlType, Odbc::textAttribute(h, i, SQL_DESC_TYPE_NAME));
        const SQLLEN length = Odbc::numberAttribute(h, i, SQL_DESC_LENGTH, static_cast<SQLLEN>(columnSize));
        c.size = definedSize(c.type, length > 0 ? length : static_cast<long long>(columnSize));
        c.baseCatalog = Odbc::textAttribute(h, i, SQL_DESC_CATALOG_NAME);
        c.baseSchema = Odbc::textAttribute(h, i, SQL_DESC_SCHEMA_NAME);
        c.baseTable = Odbc::textAttribute(h, i, SQL_DESC_BASE_TABLE_NAME);
        if (c.baseTable.isEmpty())
            c.baseTable = Odbc::textAttribute(h, i, SQL_DESC_TABLE_NAME);
        c.baseColumn = Odbc::textAttribute(h, i, SQL_DESC_BASE_COLUMN_NAME);
        if (c.baseColumn.isEmpty() && !c.baseTable.isEmpty())
            c.baseColumn = c.name;
        readers.push_back(Odbc::readerFor(sqlType));
    }
    // Some drivers (FreeTDS) name no base table unless the server sent browse
    // information; the record set's own single-table statement names it.
    fillBaseTablesFromStatement(sql, table);

    // From here on a handed-over read writes its rows to batches only: the
    // table is the caller's once the first batch has gone.
    if (handover)
        handover->start(columns);
    auto reader = std::make_unique<CellReader>();
    while ((rc = SQLFetch(h)) != SQL_NO_DATA) {
        if (!SQL_SUCCEEDED(rc))
            return fail();
        // A driver that has the whole result at hand already ignores the
        // cancel: reading stops here instead, and the rest of the result is
        // dropped before the connection runs anything else.
        if (m_cancelRequested) {
            {
                // From here this thread ends the statement: no SQLCancel
                // from the other one meets it inside the driver.
                std::lock_guard<std::mutex> lock(m_cancelMutex);
                m_cancelTaken = true;
            }
            SQLCloseCursor(h);
            lastError = QStringLiteral("cancelled");
            lastErrorDetail = DatabaseError();
            lastErrorDetail.engine = DatabaseError::Engine::Odbc;
            lastErrorDetail.message = QStringLiteral("Operation canceled");
            lastErrorDetail.sqlState = QStringLiteral("HY008");
            lastErrorDetail.cancelled = true;
            return false;
        }
        RecordTable &rows = handover ? handover->batch() : table;
        for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(columns); ++i) {
            if (!reader->read(h, i, readers[i - 1], rows, i - 1))
                return fail();
        }
        rows.finishRow();
        if (handover)
            handover->rowDone();
        else if (rowsRead && table.rowCount() % rowsReadEvery == 0)
            rowsRead(table);
    }
    // Later results of a batch are run and dropped; an error among them fails the open.
    while ((rc = SQLMoreResults(h)) != SQL_NO_DATA) {
        if (!SQL_SUCCEEDED(rc))
            return fail();
        noteResultRows(h);
    }
    return true;
}

void OdbcBackend::noteResultRows(SQLHSTMT h)
{
    // A result with columns is rows read, not changed; the driver counts
    // the rows of one without (the server's count of an INSERT, UPDATE or
    // DELETE), and says -1 where the server sent none.
    SQLSMALLINT columns = 0;
    SQLLEN rows = -1;
    if (!SQL_SUCCEEDED(SQLNumResultCols(h, &columns)) || columns > 0 || !SQL_SUCCEEDED(SQLRowCount(h, &rows)))
        rows = -1;
    statementRows.push_back(rows < 0 ? -1 : static_cast<long long>(rows));
}

bool OdbcBackend::beginTransaction()
{
    if (m_inTransaction) {
        lastError = QStringLiteral("a transaction is already open");
        return false;
    }
    if (!SQL_SUCCEEDED(SQLSetConnectAttrW(m_dbc, SQL_ATTR_AUTOCOMMIT,
                                          reinterpret_cast<SQLPOINTER>(static_cast<std::uintptr_t>(SQL_AUTOCOMMIT_OFF)),
                                          SQL_IS_UINTEGER))) {
        lastError = diagnostics(SQL_HANDLE_DBC, m_dbc, &lastErrorDetail);
        return false;
    }
    m_inTransaction = true;
    return true;
}

bool OdbcBackend::endTransaction(bool commit)
{
    if (!m_inTransaction) {
        lastError = QStringLiteral("no transaction is open");
        return false;
    }
    const bool ended = SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, m_dbc, commit ? SQL_COMMIT : SQL_ROLLBACK));
    // The caller tells a lost link or a deadlock at commit by the native
    // error of the detail.
    if (!ended)
        lastError = diagnostics(SQL_HANDLE_DBC, m_dbc, &lastErrorDetail);
    if (ended || !commit) {
        m_inTransaction = false;
        SQLSetConnectAttrW(m_dbc, SQL_ATTR_AUTOCOMMIT,
                           reinterpret_cast<SQLPOINTER>(static_cast<std::uintptr_t>(SQL_AUTOCOMMIT_ON)),
                           SQL_IS_UINTEGER);
    }
    return ended;
}

bool OdbcBackend::commitTransaction()
{
    return endTransaction(true);
}

bool OdbcBackend::rollbackTransaction()
{
    return endTransaction(false);
}

bool OdbcBackend::runDirect(const QString &sql)
{
    Statement stmt(m_dbc);
    if (!stmt.valid()) {
        lastError = diagnostics(SQL_HANDLE_DBC, m_dbc, &lastErrorDetail);
        return false;
    }
    QString text = sql;
    SQLRETURN rc = SQLExecDirectW(stmt.get(), wide(text), static_cast<SQLINTEGER>(text.size()));
    while (SQL_SUCCEEDED(rc))
        rc = SQLMoreResults(stmt.get());
    if (rc == SQL_NO_DATA)
        return true;
    lastError = drainAfterFailure(stmt.get(), &lastErrorDetail);
    return false;
}

bool OdbcBackend::readNumber(const QString &sql, long long &value)
{
    Statement stmt(m_dbc);
    if (!stmt.valid()) {
        lastError = diagnostics(SQL_HANDLE_DBC, m_dbc, &lastErrorDetail);
        return false;
    }
    QString text = sql;
    SQLBIGINT number = 0;
    SQLLEN indicator = 0;
    if (!SQL_SUCCEEDED(SQLExecDirectW(stmt.get(), wide(text), static_cast<SQLINTEGER>(text.size())))
        || !SQL_SUCCEEDED(SQLFetch(stmt.get()))
        || !SQL_SUCCEEDED(SQLGetData(stmt.get(), 1, SQL_C_SBIGINT, &number, sizeof number, &indicator))) {
        lastError = drainAfterFailure(stmt.get(), &lastErrorDetail);
        return false;
    }
    value = indicator == SQL_NULL_DATA ? 0 : static_cast<long long>(number);
    SQLCloseCursor(stmt.get());
    return true;
}

bool OdbcBackend::readTransactionOpen(bool &open)
{
    open = m_inTransaction || !m_savepoints.empty();
    // Only SQL Server is asked about a transaction a statement began; with
    // another driver this layer knows only its own.
    if (open || !m_sqlServer)
        return true;
    long long count = 0;
    if (!readNumber(QStringLiteral("SELECT @@TRANCOUNT"), count))
        return false;
    open = count > 0;
    return true;
}

bool OdbcBackend::setSavepoint(const QString &name)
{
    if (!m_sqlServer) {
        lastError = QStringLiteral("savepoints are kept only on SQL Server");
        lastErrorDetail = DatabaseError();
        lastErrorDetail.message = lastError;
        return false;
    }
    // With XACT_ABORT on, any failing statement rolls the whole transaction
    // back, the learner's work with it: it is off while the mark stands and
    // set again when the mark goes. @@OPTIONS has it as bit 16384; a server
    // that cannot say is taken as having it off.
    long long options = 0;
    const bool xactAbort = readNumber(QStringLiteral("SELECT @@OPTIONS"), options) && (options & 16384) != 0;
    if (xactAbort && !runDirect(QStringLiteral("SET XACT_ABORT OFF")))
        return false;
    if (!runDirect(QStringLiteral("SAVE TRANSACTION ") + name)) {
        if (xactAbort)
            runDirect(QStringLiteral("SET XACT_ABORT ON"));
        return false;
    }
    m_savepoints.push_back({name, xactAbort});
    return true;
}

bool OdbcBackend::undoToSavepoint(const QString &name)
{
    auto found =
        std::find_if(m_savepoints.begin(), m_savepoints.end(), [&name](const Savepoint &s) { return s.name == name; });
    if (found == m_savepoints.end()) {
        lastError = QStringLiteral("no savepoint of that name");
        lastErrorDetail = DatabaseError();
        lastErrorDetail.message = lastError;
        return false;
    }
    // SQL Server keeps a savepoint after a rollback to it and has no
    // release: the mark simply stops being one of this layer's.
    const bool undone = runDirect(QStringLiteral("ROLLBACK TRANSACTION ") + name);
    const bool xactAbort = found->xactAbort;
    m_savepoints.erase(found, m_savepoints.end());
    if (xactAbort) {
        const QString error = lastError;
        const DatabaseError detail = lastErrorDetail;
        runDirect(QStringLiteral("SET XACT_ABORT ON"));
        if (!undone) {
            lastError = error;
            lastErrorDetail = detail;
        }
    }
    return undone;
}
