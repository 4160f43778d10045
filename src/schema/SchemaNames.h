// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "components/sql/SqlCompletion.h"

struct ProgramState;
class DatabaseConnection;

/// The names the completion list offers from the live schema: every user
/// table of the connected database with its columns in their order.
namespace SchemaNames {

/// Read through the program's connection on a SQL Server, through a
/// read-only connection of its own on the local file (the program's record
/// sets stay as they are). Empty when nothing is connected or the listing fails.
QList<CompletionTable> read(const ProgramState &state, DatabaseConnection &connection);

} // namespace SchemaNames
