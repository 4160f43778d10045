// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

/// Which engine a connection talks to: none yet, the local SQLite file, or a
/// server through ODBC.
enum class ConnectionKind { None, Sqlite, Odbc };
