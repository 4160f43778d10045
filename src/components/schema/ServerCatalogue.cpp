// SPDX-License-Identifier: GPL-3.0-or-later
// A SQL Server database's schema from its INFORMATION_SCHEMA views, each
// table read from the one schema its plain name finds (ServerTables.h).
#include "SchemaCatalogue.h"

#include "ServerTables.h"
#include "components/sql/SqlText.h"

#include <QHash>

namespace SchemaCatalogue {

namespace {

/// "UPPER(alias.TABLE_NAME) IN (N'…', …)" for the wanted names, matched
/// without regard to case whatever the server's collation; empty for all.
QString serverNameCondition(const QString &alias, const QStringList *names)
{
    if (!names)
        return {};
    QStringList literals;
    for (const QString &name : *names)
        literals.append(SqlText::nationalText(SqlDialect::Tsql, name.toUpper()));
    literals.removeDuplicates();
    return QStringLiteral("UPPER(") + alias + QStringLiteral(".TABLE_NAME) IN (") + literals.join(QStringLiteral(", "))
        + QLatin1Char(')');
}

QString also(const QString &condition)
{
    return condition.isEmpty() ? QString() : QStringLiteral(" AND ") + condition;
}

// The columns of the tables the plain names find (the learner's own, else
// dbo's), with the type and the length page 数据表 lists.
QString serverColumnsQuery(const QString &condition)
{
    return QStringLiteral("SELECT c.TABLE_NAME, c.COLUMN_NAME, c.DATA_TYPE, c.CHARACTER_MAXIMUM_LENGTH, "
                          "ISNULL(ISNULL(ISNULL(c.CHARACTER_MAXIMUM_LENGTH, c.NUMERIC_PRECISION), "
                          "c.DATETIME_PRECISION), 1), c.TABLE_SCHEMA FROM INFORMATION_SCHEMA.COLUMNS AS c WHERE ")
        + ServerTables::visibleSchema(QStringLiteral("c")) + also(condition)
        + QStringLiteral(" ORDER BY c.TABLE_NAME, c.ORDINAL_POSITION");
}

QString serverPrimaryKeysQuery(const QString &condition)
{
    return QStringLiteral(
               "SELECT tc.TABLE_NAME, kcu.COLUMN_NAME "
               "FROM INFORMATION_SCHEMA.TABLE_CONSTRAINTS AS tc "
               "JOIN INFORMATION_SCHEMA.KEY_COLUMN_USAGE AS kcu "
               "ON kcu.CONSTRAINT_SCHEMA = tc.CONSTRAINT_SCHEMA AND kcu.CONSTRAINT_NAME = tc.CONSTRAINT_NAME "
               "AND kcu.TABLE_NAME = tc.TABLE_NAME "
               "WHERE tc.CONSTRAINT_TYPE = 'PRIMARY KEY' AND ")
        + ServerTables::visibleSchema(QStringLiteral("tc")) + also(condition)
        + QStringLiteral(" ORDER BY tc.TABLE_NAME, kcu.ORDINAL_POSITION");
}

// A key column and the column of the referenced key at the same position.
QString serverForeignKeysQuery(const QString &condition)
{
    return QStringLiteral("SELECT fk.TABLE_NAME, fk.COLUMN_NAME, pk.TABLE_NAME, pk.COLUMN_NAME, fk.CONSTRAINT_NAME "
                          "FROM INFORMATION_SCHEMA.REFERENTIAL_CONSTRAINTS AS rc "
                          "JOIN INFORMATION_SCHEMA.KEY_COLUMN_USAGE AS fk "
                          "ON fk.CONSTRAINT_SCHEMA = rc.CONSTRAINT_SCHEMA AND fk.CONSTRAINT_NAME = rc.CONSTRAINT_NAME "
                          "JOIN INFORMATION_SCHEMA.KEY_COLUMN_USAGE AS pk "
                          "ON pk.CONSTRAINT_SCHEMA = rc.UNIQUE_CONSTRAINT_SCHEMA "
                          "AND pk.CONSTRAINT_NAME = rc.UNIQUE_CONSTRAINT_NAME "
                          "AND pk.ORDINAL_POSITION = fk.ORDINAL_POSITION WHERE ")
        + ServerTables::visibleSchema(QStringLiteral("fk")) + QStringLiteral(" AND ")
        + ServerTables::visibleSchema(QStringLiteral("pk")) + also(condition)
        + QStringLiteral(" ORDER BY fk.TABLE_NAME, fk.CONSTRAINT_NAME, fk.ORDINAL_POSITION");
}

/// A column of a row of the server's COLUMNS query.
SchemaColumn serverColumn(const Reader &reader, const RecordSet &records, int row)
{
    SchemaColumn column;
    column.name = reader.text(row, 1);
    column.typeName = reader.text(row, 2);
    column.type = DatabaseSchema::typeText(column.typeName, records.isNull(row, 3) ? 0 : reader.text(row, 3).toInt());
    column.length = reader.text(row, 4).toInt();
    return column;
}

/// The tables (and views when asked) the wanted names find; false when the
/// server could not list them.
bool listServerTables(Reader &reader, DatabaseSchema &schema, bool views, const QStringList *names)
{
    QList<ServerTables::Entry> entries;
    if (!ServerTables::list(reader.records(), entries, views, serverNameCondition(QStringLiteral("t"), names))) {
        reader.failed();
        return false;
    }
    for (const ServerTables::Entry &entry : std::as_const(entries)) {
        SchemaTable table;
        table.name = entry.name;
        table.schema = entry.schema;
        table.view = entry.view;
        table.programTable = isProgramTable(entry.name);
        schema.tables.append(table);
    }
    return true;
}

/// The columns of the listed tables; a row of a schema other than the one
/// the table's plain name finds adds nothing.
void readServerColumns(Reader &reader, DatabaseSchema &schema, const QString &condition)
{
    if (!reader.open(serverColumnsQuery(condition)))
        return;
    QHash<QString, int> index;
    for (int t = 0; t < schema.tables.size(); ++t)
        index.insert(folded(schema.tables.at(t).name), t);
    for (int i = 0; i < reader.count(); ++i) {
        const int at = index.value(folded(reader.text(i, 0)), -1);
        if (at < 0)
            continue;
        SchemaTable &table = schema.tables[at];
        const QString tableSchema = reader.text(i, 5);
        if (!table.schema.isEmpty() && !tableSchema.isEmpty() && table.schema != tableSchema)
            continue;
        if (table.columnIndex(reader.text(i, 1)) < 0)
            table.columns.append(serverColumn(reader, reader.records(), i));
    }
}

void readServerPrimaryKeys(Reader &reader, DatabaseSchema &schema, const QString &condition)
{
    if (!reader.open(serverPrimaryKeysQuery(condition)))
        return;
    for (int i = 0; i < reader.count(); ++i) {
        const int at = schema.tableIndex(reader.text(i, 0));
        if (at < 0 || schema.tables.at(at).view)
            continue;
        SchemaTable &table = schema.tables[at];
        const int column = table.columnIndex(reader.text(i, 1));
        if (column >= 0 && !table.columns.at(column).primaryKey) {
            table.columns[column].primaryKey = true;
            table.primaryKey.append(table.columns.at(column).name);
        }
    }
}

void readServerForeignKeys(Reader &reader, DatabaseSchema &schema, const QString &condition)
{
    if (!reader.open(serverForeignKeysQuery(condition)))
        return;
    int key = -1;
    QString lastKey;
    QString lastTable;
    for (int i = 0; i < reader.count(); ++i) {
        if (i == 0 || reader.text(i, 0) != lastTable || reader.text(i, 4) != lastKey)
            ++key;
        lastTable = reader.text(i, 0);
        lastKey = reader.text(i, 4);
        addRelation(schema, reader.text(i, 0), reader.text(i, 1), reader.text(i, 2), reader.text(i, 3), key);
    }
}

} // namespace

void readServer(Reader &reader, DatabaseSchema &schema, const SchemaReadOptions &options, const QStringList *names)
{
    if (!listServerTables(reader, schema, options.views, names))
        return;
    keepWanted(schema, names);
    if (schema.tables.isEmpty())
        return;
    readServerColumns(reader, schema, serverNameCondition(QStringLiteral("c"), names));
    if (!options.keys)
        return;
    readServerPrimaryKeys(reader, schema, serverNameCondition(QStringLiteral("tc"), names));
    readServerForeignKeys(reader, schema, serverNameCondition(QStringLiteral("fk"), names));
}

bool serverTableNames(Reader &reader, QStringList &names)
{
    QList<ServerTables::Entry> entries;
    if (!ServerTables::list(reader.records(), entries, false)) {
        reader.failed();
        return false;
    }
    names.clear();
    for (const ServerTables::Entry &entry : std::as_const(entries))
        names.append(entry.name);
    return true;
}

QList<SchemaColumn> serverColumns(Reader &reader, const QString &table)
{
    if (!reader.open(
            serverColumnsQuery(QStringLiteral("c.TABLE_NAME = ") + SqlText::nationalText(SqlDialect::Tsql, table))))
        return {};
    QList<SchemaColumn> columns;
    for (int i = 0; i < reader.count(); ++i) {
        // One schema's columns: the one the plain name finds.
        if (i > 0 && reader.text(i, 5) != reader.text(0, 5))
            continue;
        columns.append(serverColumn(reader, reader.records(), i));
    }
    return columns;
}

QString serverPrimaryKeyQuery(const QString &table)
{
    return serverPrimaryKeysQuery(QStringLiteral("tc.TABLE_NAME = ") + SqlText::nationalText(SqlDialect::Tsql, table));
}

} // namespace SchemaCatalogue
