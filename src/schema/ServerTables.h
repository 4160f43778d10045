// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

class RecordSet;

/// The user tables of a SQL Server database as the connected login sees them
/// by their plain names. A learner logs in with a default schema of their
/// own: a plain name finds the learner's table first, then dbo's. Every
/// listing of the program (page 数据表, the completion names, the
/// relationship picture) shows each such name once, the learner's own
/// tables first, and reads a table's columns from that one schema. For a
/// login whose default schema is dbo (the teacher) this is dbo's tables in
/// the server's order, as before.
namespace ServerTables {

/// A condition on a row of an INFORMATION_SCHEMA view named by alias (its
/// TABLE_SCHEMA and TABLE_NAME): true when that schema is the one the
/// table's plain name finds, the login's default schema or else dbo.
QString visibleSchema(const QString &alias);

/// The table names, each once, the default schema's first, each part in the
/// server's order (sysobjects). False, names untouched, when the server
/// could not list them.
bool list(RecordSet &records, QStringList &names);

} // namespace ServerTables
