// SPDX-License-Identifier: GPL-3.0-or-later
#include "SchemaCatalogue.h"

#include "SchemaBrowser.h"
#include "ServerTables.h"
#include "components/data/DatabaseConnection.h"
#include "components/data/RecordSet.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

// The file's own catalogue, in the file's order; SQLite's internal tables
// (sqlite_sequence, sqlite_stat1, ...) are not the user's.
const QString localColumnsQuery =
    QStringLiteral("SELECT m.name, p.name, p.type, p.pk FROM sqlite_master AS m, pragma_table_info(m.name) AS p "
                   "WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY m.rowid, p.cid");
// "to" is NULL where the key refers to the other table's primary key.
const QString localKeysQuery =
    QStringLiteral("SELECT m.name, f.id, f.seq, f.\"table\", f.\"from\", f.\"to\" "
                   "FROM sqlite_master AS m, pragma_foreign_key_list(m.name) AS f "
                   "WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY m.rowid, f.id, f.seq");

// The columns, keys and references of the tables the plain names find (the
// learner's own, else dbo's), as the schema browser lists them.
QString serverColumnsQuery()
{
    return QStringLiteral("SELECT c.TABLE_NAME, c.COLUMN_NAME, c.DATA_TYPE, c.CHARACTER_MAXIMUM_LENGTH "
                          "FROM INFORMATION_SCHEMA.COLUMNS AS c WHERE ")
        + ServerTables::visibleSchema(QStringLiteral("c"))
        + QStringLiteral(" ORDER BY c.TABLE_NAME, c.ORDINAL_POSITION");
}
QString serverPrimaryKeysQuery()
{
    return QStringLiteral(
               "SELECT tc.TABLE_NAME, kcu.COLUMN_NAME "
               "FROM INFORMATION_SCHEMA.TABLE_CONSTRAINTS AS tc "
               "JOIN INFORMATION_SCHEMA.KEY_COLUMN_USAGE AS kcu "
               "ON kcu.CONSTRAINT_SCHEMA = tc.CONSTRAINT_SCHEMA AND kcu.CONSTRAINT_NAME = tc.CONSTRAINT_NAME "
               "AND kcu.TABLE_NAME = tc.TABLE_NAME "
               "WHERE tc.CONSTRAINT_TYPE = 'PRIMARY KEY' AND ")
        + ServerTables::visibleSchema(QStringLiteral("tc"));
}
// A key column and the column of the referenced key at the same position.
QString serverForeignKeysQuery()
{
    return QStringLiteral("SELECT fk.TABLE_NAME, fk.COLUMN_NAME, pk.TABLE_NAME, pk.COLUMN_NAME "
                          "FROM INFORMATION_SCHEMA.REFERENTIAL_CONSTRAINTS AS rc "
                          "JOIN INFORMATION_SCHEMA.KEY_COLUMN_USAGE AS fk "
                          "ON fk.CONSTRAINT_SCHEMA = rc.CONSTRAINT_SCHEMA AND fk.CONSTRAINT_NAME = rc.CONSTRAINT_NAME "
                          "JOIN INFORMATION_SCHEMA.KEY_COLUMN_USAGE AS pk "
                          "ON pk.CONSTRAINT_SCHEMA = rc.UNIQUE_CONSTRAINT_SCHEMA "
                          "AND pk.CONSTRAINT_NAME = rc.UNIQUE_CONSTRAINT_NAME "
                          "AND pk.ORDINAL_POSITION = fk.ORDINAL_POSITION WHERE ")
        + ServerTables::visibleSchema(QStringLiteral("fk")) + QStringLiteral(" AND ")
        + ServerTables::visibleSchema(QStringLiteral("pk"))
        + QStringLiteral(" ORDER BY fk.TABLE_NAME, fk.CONSTRAINT_NAME, fk.ORDINAL_POSITION");
}

/// Notes the database's word on a failed query once.
void noteFailure(const RecordSet &records, QString *error)
{
    if (error && error->isEmpty()) {
        const DatabaseConnection *connection = records.connection();
        if (!connection || !connection->isOpen())
            *error = QStringLiteral("数据库没有连接");
        else
            *error = connection->lastError().isEmpty() ? QStringLiteral("查询失败") : connection->lastError();
    }
}

/// Opens the query; on failure notes the database's word once.
bool openQuery(RecordSet &records, const QString &sql, QString *error)
{
    if (records.open(sql, RecordSet::CommandText))
        return true;
    noteFailure(records, error);
    return false;
}

/// Adds a relation when both ends are known columns and marks the referencing column.
void addRelation(DatabaseSchema &schema, const QString &fromTable, const QString &fromColumn, const QString &toTable,
                 const QString &toColumn)
{
    const int from = schema.tableIndex(fromTable);
    const int to = schema.tableIndex(toTable);
    if (from < 0 || to < 0)
        return;
    SchemaTable &referencing = schema.tables[from];
    const SchemaTable &referenced = schema.tables.at(to);
    const int fromAt = referencing.columnIndex(fromColumn);
    const int toAt = referenced.columnIndex(toColumn);
    if (fromAt < 0 || toAt < 0)
        return;
    referencing.columns[fromAt].foreignKey = true;
    const SchemaRelation relation{referencing.name, referencing.columns.at(fromAt).name, referenced.name,
                                  referenced.columns.at(toAt).name};
    if (!schema.relations.contains(relation))
        schema.relations.append(relation);
}

/// Orders the relations by the referencing table's place and column's place,
/// so both catalogues give the same order for the same tables.
void sortRelations(DatabaseSchema &schema)
{
    const auto place = [&schema](const SchemaRelation &r) {
        const int table = schema.tableIndex(r.fromTable);
        return std::pair(table, schema.tables.at(table).columnIndex(r.fromColumn));
    };
    std::stable_sort(schema.relations.begin(), schema.relations.end(),
                     [&place](const SchemaRelation &a, const SchemaRelation &b) { return place(a) < place(b); });
}

/// The column types of a table as page 数据表 reads them: the fields of the
/// table's query, named by their type codes, with their sizes. A column
/// declared with a type has it without any row; one declared without takes
/// it from its values, so only then are the rows read.
void readLocalTypes(RecordSet &records, SchemaTable &table, bool allDeclared)
{
    const DatabaseConnection *connection = records.connection();
    QString query = QStringLiteral("SELECT * FROM ") + connection->quoteIdentifier(table.name);
    if (allDeclared)
        query += QStringLiteral(" LIMIT 0");
    if (!records.open(query, RecordSet::CommandText))
        return;
    for (int i = 0; i < records.fieldCount(); ++i) {
        const int at = table.columnIndex(records.fieldName(i));
        if (at >= 0)
            table.columns[at].type =
                SchemaCatalogue::typeText(SchemaBrowser::columnTypeName(records.fieldType(i)), records.fieldSize(i));
    }
}

void readLocal(RecordSet &records, DatabaseSchema &schema, QString *error)
{
    if (!openQuery(records, localColumnsQuery, error))
        return;
    // Tables with a column declared without a type.
    QSet<QString> untyped;
    const int rows = records.recordCount();
    for (int i = 0; i < rows; ++i) {
        const QString table = records.textAt(i, 0);
        if (schema.tables.isEmpty() || schema.tables.last().name != table)
            schema.tables.append(SchemaTable{table, {}, SchemaCatalogue::isProgramTable(table)});
        schema.tables.last().columns.append(
            SchemaColumn{records.textAt(i, 1), QString(), records.textAt(i, 3).toInt() > 0, false});
        if (records.textAt(i, 2).trimmed().isEmpty())
            untyped.insert(table);
    }
    for (SchemaTable &table : schema.tables)
        readLocalTypes(records, table, !untyped.contains(table.name));

    if (!openQuery(records, localKeysQuery, error))
        return;
    const int keys = records.recordCount();
    for (int i = 0; i < keys; ++i) {
        const QString table = records.textAt(i, 0);
        const int seq = records.textAt(i, 2).toInt();
        const QString referenced = records.textAt(i, 3);
        QString toColumn = records.textAt(i, 5);
        if (records.isNull(i, 5)) {
            // The referenced table's primary key, column by column.
            const int at = schema.tableIndex(referenced);
            if (at < 0)
                continue;
            QStringList keyColumns;
            for (const SchemaColumn &column : schema.tables.at(at).columns) {
                if (column.primaryKey)
                    keyColumns.append(column.name);
            }
            if (seq >= keyColumns.size())
                continue;
            toColumn = keyColumns.at(seq);
        }
        addRelation(schema, table, records.textAt(i, 4), referenced, toColumn);
    }
}

/// The type text of a row of the server's COLUMNS query: DATA_TYPE and
/// CHARACTER_MAXIMUM_LENGTH, as page 数据表 lists them.
QString serverTypeText(const RecordSet &records, int row)
{
    return SchemaCatalogue::typeText(records.textAt(row, 2),
                                     records.isNull(row, 3) ? 0 : records.textAt(row, 3).toInt());
}

void readServer(RecordSet &records, DatabaseSchema &schema, QString *error)
{
    QStringList tables;
    if (!ServerTables::list(records, tables)) {
        noteFailure(records, error);
        return;
    }
    for (const QString &table : tables)
        schema.tables.append(SchemaTable{table, {}, SchemaCatalogue::isProgramTable(table)});

    if (openQuery(records, serverColumnsQuery(), error)) {
        for (int i = 0; i < records.recordCount(); ++i) {
            const int at = schema.tableIndex(records.textAt(i, 0));
            if (at < 0)
                continue;
            SchemaTable &table = schema.tables[at];
            const QString name = records.textAt(i, 1);
            // A table of the same name in another schema adds nothing twice.
            if (table.columnIndex(name) < 0)
                table.columns.append(SchemaColumn{name, serverTypeText(records, i), false, false});
        }
    }

    if (openQuery(records, serverPrimaryKeysQuery(), error)) {
        for (int i = 0; i < records.recordCount(); ++i) {
            const int at = schema.tableIndex(records.textAt(i, 0));
            if (at < 0)
                continue;
            SchemaTable &table = schema.tables[at];
            const int column = table.columnIndex(records.textAt(i, 1));
            if (column >= 0)
                table.columns[column].primaryKey = true;
        }
    }

    if (openQuery(records, serverForeignKeysQuery(), error)) {
        for (int i = 0; i < records.recordCount(); ++i)
            addRelation(schema, records.textAt(i, 0), records.textAt(i, 1), records.textAt(i, 2), records.textAt(i, 3));
    }
}

} // namespace

int SchemaTable::columnIndex(const QString &column) const
{
    for (int i = 0; i < columns.size(); ++i) {
        if (columns.at(i).name.compare(column, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString SchemaRelation::text() const
{
    return fromTable + QLatin1Char('.') + fromColumn + QStringLiteral(" → ") + toTable + QLatin1Char('.') + toColumn;
}

int DatabaseSchema::tableIndex(const QString &table) const
{
    for (int i = 0; i < tables.size(); ++i) {
        if (tables.at(i).name.compare(table, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

namespace SchemaCatalogue {

bool isProgramTable(const QString &table)
{
    return table == QStringLiteral("sql信息表") || table == QStringLiteral("sql练习表");
}

QString typeText(const QString &typeName, int length)
{
    // The types whose length is a number of characters or bytes, by the
    // names of both the local file's type codes and the server's DATA_TYPE.
    static const QStringList sized{QStringLiteral("char"),      QStringLiteral("nchar"),
                                   QStringLiteral("varchar"),   QStringLiteral("nvarchar"),
                                   QStringLiteral("binary"),    QStringLiteral("varbinary"),
                                   QStringLiteral("character"), QStringLiteral("character varying")};
    if (!sized.contains(typeName.toLower()))
        return typeName;
    if (length < 0)
        return typeName + QStringLiteral("(max)");
    if (length == 0)
        return typeName;
    return typeName + QStringLiteral("(%1)").arg(length);
}

DatabaseSchema read(DatabaseConnection &connection, bool sqlServer, QString *error)
{
    DatabaseSchema schema;
    RecordSet records;
    records.bindConnection(&connection);
    if (sqlServer)
        readServer(records, schema, error);
    else
        readLocal(records, schema, error);
    records.close();
    sortRelations(schema);
    return schema;
}

} // namespace SchemaCatalogue
