// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The pieces of a schema read that both catalogues share, and the two
// readers themselves: SqliteCatalogue.cpp reads the local file's own
// catalogue, ServerCatalogue.cpp SQL Server's INFORMATION_SCHEMA views.
// Internal to this folder: DatabaseSchema.h is the way in.

#include "DatabaseSchema.h"
#include "components/data/DatabaseConnection.h"
#include "components/data/RecordSet.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace SchemaCatalogue {

/// The queries of one read, through a record set of their own; the first
/// failure's word is noted.
class Reader
{
public:
    Reader(DatabaseConnection &connection, QString *error)
        : m_connection(connection)
        , m_error(error)
    {
        m_records.bindConnection(&connection);
    }
    ~Reader() { m_records.close(); }
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    RecordSet &records() { return m_records; }
    const RecordSet &records() const { return m_records; }
    DatabaseConnection &connection() { return m_connection; }
    bool server() const { return m_connection.dialect() == SqlDialect::Tsql; }

    /// Opens the query; on failure notes the database's word once.
    bool open(const QString &sql)
    {
        if (quietOpen(sql))
            return true;
        failed();
        return false;
    }
    /// Opens the query and notes nothing on failure: for a query whose
    /// failure the caller answers itself.
    bool quietOpen(const QString &sql) { return m_records.open(sql, RecordSet::CommandText); }
    void failed();
    QString text(int row, int field) const { return m_records.textAt(row, field); }
    int count() const { return m_records.recordCount(); }

private:
    DatabaseConnection &m_connection;
    RecordSet m_records;
    QString *m_error;
};

inline QString folded(const QString &name)
{
    return name.toCaseFolded();
}

/// The program's catalogue and reference answers, which the picture draws apart.
bool isProgramTable(const QString &table);

/// Adds a relation when both ends are known columns and marks the referencing column.
void addRelation(DatabaseSchema &schema, const QString &fromTable, const QString &fromColumn, const QString &toTable,
                 const QString &toColumn, int key);

/// Keeps only the wanted tables (every table when wanted is null), in the
/// order of names when given.
void keepWanted(DatabaseSchema &schema, const QStringList *names);

// ---- the local file (SqliteCatalogue.cpp) ----

void readLocal(Reader &reader, DatabaseSchema &schema, const SchemaReadOptions &options, const QStringList *names);
/// The main database's tables in the file's order; false when the query failed.
bool localTableNames(Reader &reader, QStringList &names);
QList<SchemaColumn> localColumns(Reader &reader, const QString &table, const QString &database);
/// The query of a table's primary key: its position, then its column's name.
QString localPrimaryKeyQuery(const QString &table, const QString &database);

// ---- SQL Server (ServerCatalogue.cpp) ----

void readServer(Reader &reader, DatabaseSchema &schema, const SchemaReadOptions &options, const QStringList *names);
/// The tables the plain names find; false when the server could not list them.
bool serverTableNames(Reader &reader, QStringList &names);
QList<SchemaColumn> serverColumns(Reader &reader, const QString &table);
/// The query of a table's primary key: the table's name, then the column's.
QString serverPrimaryKeyQuery(const QString &table);

} // namespace SchemaCatalogue
