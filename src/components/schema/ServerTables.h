// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

class RecordSet;

/// The user tables of a SQL Server database as the connected login sees them
/// by their plain names. A learner logs in with a default schema of their
/// own: a plain name finds the learner's table first, then dbo's. Every
/// listing of the program shows each such name once, the learner's own
/// tables first, and reads a table's columns and keys from that one schema.
/// For a login whose default schema is dbo (the teacher) this is dbo's
/// tables in the server's order.
namespace ServerTables {

/// A table (or view) a plain name finds, and the schema it is in.
struct Entry
{
    QString name;
    QString schema;
    bool view = false;
};

/// A condition on a row of an INFORMATION_SCHEMA view named by alias (its
/// TABLE_SCHEMA and TABLE_NAME): true when that schema is the one the
/// table's plain name finds, the login's default schema or else dbo.
QString visibleSchema(const QString &alias);

/// The tables (and views when asked) the plain names find, each name once,
/// the default schema's first, each part in the server's order (sysobjects;
/// views after the tables). condition, when not empty, is one more
/// condition on the row "t" of INFORMATION_SCHEMA.TABLES. False, entries
/// untouched, when the server could not list them.
bool list(RecordSet &records, QList<Entry> &entries, bool views, const QString &condition = {});

} // namespace ServerTables
