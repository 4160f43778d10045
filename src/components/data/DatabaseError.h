// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

/// What the database said about the last statement that failed: its own
/// message, its error number and, where it tells, where in the statement.
struct DatabaseError
{
    enum class Engine { None, Sqlite, Odbc };

    Engine engine = Engine::None;
    /// The database's message, without the driver's bracketed prefixes.
    QString message;
    /// SQLite's extended result code, or the server's native error number.
    int code = 0;
    /// The five-character SQLSTATE of an ODBC diagnostic.
    QString sqlState;
    /// Byte offset (UTF-8) into the statement text of the token the error
    /// refers to; -1 when the database did not say.
    int byteOffset = -1;
    /// 1-based line of the statement text the server names; 0 when unknown.
    int line = 0;
    /// The statement was stopped at the user's request.
    bool cancelled = false;
    /// The failure left the session's open transaction one the server would
    /// no longer commit, and it was rolled back: its uncommitted changes are gone.
    bool transactionEnded = false;

    bool isEmpty() const { return message.isEmpty() && code == 0 && !cancelled; }

    /// The statement lost against another session writing at the same time,
    /// and the same work tried again in a new transaction may well succeed:
    /// on SQL Server a duplicate key (2627 constraint, 2601 unique index), a
    /// deadlock victim (1205, its transaction already rolled back) or a
    /// snapshot update conflict (3960); on SQLite a database another
    /// connection holds locked (SQLITE_BUSY, SQLITE_LOCKED) or a duplicate
    /// key (SQLITE_CONSTRAINT_PRIMARYKEY, SQLITE_CONSTRAINT_UNIQUE).
    bool isWriteConflict() const
    {
        if (engine == Engine::Odbc)
            return code == 2627 || code == 2601 || code == 1205 || code == 3960;
        if (engine == Engine::Sqlite)
            return (code & 0xff) == 5 || (code & 0xff) == 6 || code == 1555 || code == 2067;
        return false;
    }

    /// The local file stayed locked by another connection for the whole busy
    /// timeout: the wait is over already, trying again would only repeat it.
    bool isBusyAfterWaiting() const { return engine == Engine::Sqlite && ((code & 0xff) == 5 || (code & 0xff) == 6); }

    /// The link to the server broke (SQLSTATE class 08): nothing of an open
    /// transaction survives, and the session must be replaced.
    bool isLinkFailure() const { return engine == Engine::Odbc && sqlState.startsWith(QLatin1String("08")); }
};
