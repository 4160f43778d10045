// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DatabaseError.h"

#include <sql.h>

#include <QString>

namespace Odbc {

/// All diagnostic records of a handle as "[state] message" lines. With
/// detail, the first record fills it (message without the driver's tags,
/// native code, SQLSTATE, cancel, SQL Server's line), and a later 08xxx
/// record still marks it as a lost link.
QString diagnostics(SQLSMALLINT handleType, SQLHANDLE handle, DatabaseError *detail = nullptr);

/// Reads a batch's remaining results after a failure, so that every
/// statement of it has run to its end before the call returns: left unread,
/// a later BEGIN TRANSACTION or COMMIT of the batch would run (or not) when
/// the statement is freed, and a transaction could stay open without anyone
/// knowing. The first failure's diagnostics are returned; later ones follow.
QString drainAfterFailure(SQLHSTMT stmt, DatabaseError *detail = nullptr);

} // namespace Odbc
