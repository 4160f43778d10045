// SPDX-License-Identifier: GPL-3.0-or-later
#include "OdbcDiagnostics.h"

#include "OdbcSupport.h"

namespace Odbc {

namespace {

// What a failure with no diagnostic record reads as.
const QString kCallFailed = QStringLiteral("ODBC call failed");

// The message without the "[vendor][driver]" tags drivers put before it.
QString withoutDriverTags(const QString &message)
{
    qsizetype at = 0;
    while (at < message.size() && message[at] == QLatin1Char('[')) {
        const qsizetype close = message.indexOf(QLatin1Char(']'), at);
        if (close < 0)
            break;
        at = close + 1;
    }
    return message.mid(at).trimmed();
}

// SQL Server's own diagnostic field for the line of the batch an error is
// on (SQL_DIAG_SS_LINE, an unsigned short); drivers that do not know it fail.
constexpr SQLSMALLINT kDiagServerLine = -1154;

} // namespace

QString diagnostics(SQLSMALLINT handleType, SQLHANDLE handle, DatabaseError *detail)
{
    QString text;
    for (SQLSMALLINT rec = 1; rec < 20; ++rec) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLWCHAR message[1024];
        SQLSMALLINT length = 0;
        const SQLRETURN rc = SQLGetDiagRecW(handleType, handle, rec, state, &native, message,
                                            static_cast<SQLSMALLINT>(std::size(message)), &length);
        if (!SQL_SUCCEEDED(rc))
            break;
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        message[std::size(message) - 1] = 0;
        const QString stateText = terminated(state, 5);
        const QString messageText = terminated(message, static_cast<qsizetype>(std::size(message)) - 1);
        text += QLatin1Char('[') + stateText + QStringLiteral("] ") + messageText;
        // The first record is the error itself; later ones are follow-ups
        // such as "The statement has been terminated."
        if (detail && rec == 1) {
            *detail = DatabaseError();
            detail->engine = DatabaseError::Engine::Odbc;
            detail->message = withoutDriverTags(messageText);
            detail->code = static_cast<int>(native);
            detail->sqlState = stateText;
            // HY008: operation canceled.
            detail->cancelled = stateText == QLatin1String("HY008");
            // Documented as 16 bits, written as 32 by some drivers: a zeroed
            // 32-bit buffer reads right either way (little-endian).
            SQLINTEGER line = 0;
            SQLSMALLINT unused = 0;
            if (SQL_SUCCEEDED(SQLGetDiagFieldW(handleType, handle, rec, kDiagServerLine, &line, sizeof line, &unused)))
                detail->line = static_cast<int>(line & 0xffff);
        } else if (detail && stateText.startsWith(QLatin1String("08"))
                   && !detail->sqlState.startsWith(QLatin1String("08"))) {
            // FreeTDS puts its own note ("Unexpected EOF from the server",
            // 01000) before the broken link's 08S01: the caller must still
            // see that the link is gone.
            detail->sqlState = stateText;
        }
    }
    if (detail && text.isEmpty()) {
        *detail = DatabaseError();
        detail->engine = DatabaseError::Engine::Odbc;
        detail->message = kCallFailed;
    }
    return text.isEmpty() ? kCallFailed : text;
}

QString drainAfterFailure(SQLHSTMT stmt, DatabaseError *detail)
{
    QString text = diagnostics(SQL_HANDLE_STMT, stmt, detail);
    // A bound on the rounds keeps a driver that never says SQL_NO_DATA from hanging here.
    for (int round = 0; round < 10000; ++round) {
        const SQLRETURN rc = SQLMoreResults(stmt);
        if (rc == SQL_NO_DATA || rc == SQL_INVALID_HANDLE)
            break;
        if (rc == SQL_SUCCESS)
            continue;
        // Later errors come with SQL_ERROR or, from some drivers, with the
        // result that follows them (SQL_SUCCESS_WITH_INFO).
        const QString more = diagnostics(SQL_HANDLE_STMT, stmt);
        if (rc == SQL_ERROR && more == kCallFailed)
            break; // nothing more to say: the driver gave up on the batch
        if (more != kCallFailed)
            text += QLatin1Char('\n') + more;
    }
    return text;
}

} // namespace Odbc
