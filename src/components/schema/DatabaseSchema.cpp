// SPDX-License-Identifier: GPL-3.0-or-later
#include "DatabaseSchema.h"

#include "ServerTables.h"
#include "components/data/DatabaseConnection.h"
#include "components/data/ProgramTables.h"
#include "components/data/RecordSet.h"
#include "components/sql/SqlText.h"
#include "components/text/AdoType.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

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
    DatabaseConnection &connection() { return m_connection; }
    bool server() const { return m_connection.dialect() == SqlDialect::Tsql; }

    /// Opens the query; on failure notes the database's word once.
    bool open(const QString &sql)
    {
        if (m_records.open(sql, RecordSet::CommandText))
            return true;
        failed();
        return false;
    }
    void failed()
    {
        if (!m_error || !m_error->isEmpty())
            return;
        if (!m_connection.isOpen())
            *m_error = QStringLiteral("数据库没有连接");
        else
            *m_error = m_connection.lastError().isEmpty() ? QStringLiteral("查询失败") : m_connection.lastError();
    }
    QString text(int row, int field) const { return m_records.textAt(row, field); }
    int count() const { return m_records.recordCount(); }

private:
    DatabaseConnection &m_connection;
    RecordSet m_records;
    QString *m_error;
};

QString folded(const QString &name)
{
    return name.toCaseFolded();
}

bool isProgramTable(const QString &table)
{
    return table == ProgramTables::catalogueTable || table == ProgramTables::answersTable;
}

// ---- the local file ----

/// The attached database's name as a quoted name and as a text literal.
struct LocalDatabase
{
    QString quoted;
    QString literal;
};

LocalDatabase localDatabase(const QString &database)
{
    const QString name = database.isEmpty() ? QStringLiteral("main") : database;
    return {SqlText::name(SqlDialect::Sqlite, name), SqlText::text(name)};
}

// SQLite's internal tables (sqlite_sequence, sqlite_stat1, ...) are not the
// user's; the underscore is escaped so that it is not a wildcard.
const QString notInternal = QStringLiteral("m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");

QString localKinds(bool views)
{
    return views ? QStringLiteral("m.type IN ('table', 'view')") : QStringLiteral("m.type = 'table'");
}

/// The tables (and views) with their columns, in the file's order; the
/// statement that made each only when asked (it would come once per column).
QString localColumnsQuery(const LocalDatabase &db, const SchemaReadOptions &options)
{
    return QStringLiteral("SELECT m.type, m.name, %1, p.name, p.type, p.pk FROM %2.sqlite_master AS m, "
                          "pragma_table_info(m.name, %3) AS p WHERE %4 AND %5 ORDER BY m.rowid, p.cid")
        .arg(options.definitions ? QStringLiteral("m.sql") : QStringLiteral("NULL"), db.quoted, db.literal,
             localKinds(options.views), notInternal);
}

/// The column types of a table as page 数据表 reads them: the fields of the
/// table's query, named by their type codes, with their sizes. A column
/// declared with a type has it without any row; one declared without takes
/// it from its values, so only then are the rows read.
void readLocalTypes(Reader &reader, const LocalDatabase &db, const QString &table, QList<SchemaColumn> &columns,
                    bool allDeclared)
{
    QString query =
        QStringLiteral("SELECT * FROM ") + db.quoted + QLatin1Char('.') + SqlText::name(SqlDialect::Sqlite, table);
    if (allDeclared)
        query += QStringLiteral(" LIMIT 0");
    RecordSet &records = reader.records();
    if (!reader.open(query))
        return;
    for (int i = 0; i < records.fieldCount(); ++i) {
        for (SchemaColumn &column : columns) {
            if (column.name.compare(records.fieldName(i), Qt::CaseInsensitive) != 0)
                continue;
            column.typeName = DatabaseSchema::adoTypeName(records.fieldType(i));
            column.length = records.fieldSize(i);
            column.type = DatabaseSchema::typeText(column.typeName, column.length);
            break;
        }
    }
}

/// Adds a relation when both ends are known columns and marks the referencing column.
void addRelation(DatabaseSchema &schema, const QString &fromTable, const QString &fromColumn, const QString &toTable,
                 const QString &toColumn, int key)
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
                                  referenced.columns.at(toAt).name, key};
    if (!schema.relations.contains(relation))
        schema.relations.append(relation);
}

/// Keeps only the wanted tables (every table when wanted is null), in the
/// order of names when given.
void keepWanted(DatabaseSchema &schema, const QStringList *names)
{
    if (!names)
        return;
    QList<SchemaTable> kept;
    QSet<QString> taken;
    for (const QString &name : *names) {
        const int at = schema.tableIndex(name);
        if (at >= 0 && !taken.contains(folded(name))) {
            taken.insert(folded(name));
            kept.append(schema.tables.at(at));
        }
    }
    schema.tables = kept;
}

void readLocal(Reader &reader, DatabaseSchema &schema, const SchemaReadOptions &options, const QStringList *names)
{
    const LocalDatabase db = localDatabase(options.database);
    if (!reader.open(localColumnsQuery(db, options)))
        return;
    // Tables with a column declared without a type.
    QSet<QString> untyped;
    // Each table's primary key positions, by column.
    QHash<QString, QList<std::pair<int, QString>>> keyPlaces;
    const int rows = reader.count();
    for (int i = 0; i < rows; ++i) {
        const QString table = reader.text(i, 1);
        if (schema.tables.isEmpty() || schema.tables.last().name != table) {
            SchemaTable entry;
            entry.name = table;
            entry.programTable = isProgramTable(table);
            entry.view = reader.text(i, 0) == QStringLiteral("view");
            if (options.definitions)
                entry.definition = reader.text(i, 2);
            schema.tables.append(entry);
        }
        const int keyPlace = reader.text(i, 5).toInt();
        SchemaColumn column;
        column.name = reader.text(i, 3);
        column.primaryKey = options.keys && keyPlace > 0 && !schema.tables.last().view;
        schema.tables.last().columns.append(column);
        if (column.primaryKey)
            keyPlaces[table].append({keyPlace, column.name});
        if (reader.text(i, 4).trimmed().isEmpty())
            untyped.insert(table);
    }
    keepWanted(schema, names);
    for (SchemaTable &table : schema.tables) {
        QList<std::pair<int, QString>> places = keyPlaces.value(table.name);
        std::sort(places.begin(), places.end());
        for (const auto &place : places)
            table.primaryKey.append(place.second);
    }
    if (options.types) {
        for (SchemaTable &table : schema.tables)
            readLocalTypes(reader, db, table.name, table.columns, !untyped.contains(table.name));
    }

    if (options.definitions
        && reader.open(QStringLiteral("SELECT m.tbl_name, m.sql FROM %1.sqlite_master AS m "
                                      "WHERE m.type = 'index' AND m.sql IS NOT NULL AND %2 ORDER BY m.rowid")
                           .arg(db.quoted, notInternal))) {
        for (int i = 0; i < reader.count(); ++i) {
            const int at = schema.tableIndex(reader.text(i, 0));
            if (at >= 0)
                schema.tables[at].indexDefinitions.append(reader.text(i, 1));
        }
    }

    if (!options.keys)
        return;
    if (!reader.open(QStringLiteral("SELECT m.name, f.id, f.seq, f.\"table\", f.\"from\", f.\"to\" "
                                    "FROM %1.sqlite_master AS m, pragma_foreign_key_list(m.name, %2) AS f "
                                    "WHERE m.type = 'table' AND %3 ORDER BY m.rowid, f.id, f.seq")
                         .arg(db.quoted, db.literal, notInternal)))
        return;
    RecordSet &records = reader.records();
    int key = -1;
    QString lastTable;
    int lastId = -1;
    for (int i = 0; i < reader.count(); ++i) {
        const QString table = reader.text(i, 0);
        const int id = reader.text(i, 1).toInt();
        if (table != lastTable || id != lastId)
            ++key;
        lastTable = table;
        lastId = id;
        const int seq = reader.text(i, 2).toInt();
        const QString referenced = reader.text(i, 3);
        QString toColumn = reader.text(i, 5);
        if (records.isNull(i, 5)) {
            // The referenced table's primary key, column by column.
            const int at = schema.tableIndex(referenced);
            if (at < 0)
                continue;
            const QStringList &keyColumns = schema.tables.at(at).primaryKey;
            if (seq >= keyColumns.size())
                continue;
            toColumn = keyColumns.at(seq);
        }
        addRelation(schema, table, reader.text(i, 4), referenced, toColumn, key);
    }
}

// ---- SQL Server ----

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

void readServer(Reader &reader, DatabaseSchema &schema, const SchemaReadOptions &options, const QStringList *names)
{
    QList<ServerTables::Entry> entries;
    if (!ServerTables::list(reader.records(), entries, options.views,
                            serverNameCondition(QStringLiteral("t"), names))) {
        reader.failed();
        return;
    }
    for (const ServerTables::Entry &entry : std::as_const(entries)) {
        SchemaTable table;
        table.name = entry.name;
        table.schema = entry.schema;
        table.view = entry.view;
        table.programTable = isProgramTable(entry.name);
        schema.tables.append(table);
    }
    keepWanted(schema, names);
    if (schema.tables.isEmpty())
        return;

    readServerColumns(reader, schema, serverNameCondition(QStringLiteral("c"), names));
    if (!options.keys)
        return;

    if (reader.open(serverPrimaryKeysQuery(serverNameCondition(QStringLiteral("tc"), names)))) {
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

    if (reader.open(serverForeignKeysQuery(serverNameCondition(QStringLiteral("fk"), names)))) {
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

DatabaseSchema readSchema(DatabaseConnection &connection, const SchemaReadOptions &options, const QStringList *names,
                          QString *error)
{
    DatabaseSchema schema;
    if (names && names->isEmpty())
        return schema;
    Reader reader(connection, error);
    if (reader.server())
        readServer(reader, schema, options, names);
    else
        readLocal(reader, schema, options, names);
    sortRelations(schema);
    return schema;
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

QStringList SchemaTable::columnNames() const
{
    QStringList names;
    for (const SchemaColumn &column : columns)
        names.append(column.name);
    return names;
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

const SchemaTable *DatabaseSchema::table(const QString &table) const
{
    const int at = tableIndex(table);
    return at < 0 ? nullptr : &tables.at(at);
}

DatabaseSchema DatabaseSchema::read(DatabaseConnection &connection, const SchemaReadOptions &options, QString *error)
{
    return readSchema(connection, options, nullptr, error);
}

DatabaseSchema DatabaseSchema::readTables(DatabaseConnection &connection, const QStringList &names,
                                          const SchemaReadOptions &options, QString *error)
{
    return readSchema(connection, options, &names, error);
}

bool DatabaseSchema::tableNames(DatabaseConnection &connection, QStringList &names, QString *error)
{
    Reader reader(connection, error);
    if (reader.server()) {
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
    if (!reader.open(QStringLiteral("SELECT m.name FROM main.sqlite_master AS m WHERE m.type = 'table' AND %1 "
                                    "ORDER BY m.rowid")
                         .arg(notInternal)))
        return false;
    names.clear();
    for (int i = 0; i < reader.count(); ++i)
        names.append(reader.text(i, 0));
    return true;
}

QList<SchemaColumn> DatabaseSchema::columns(DatabaseConnection &connection, const QString &table,
                                            const QString &database, QString *error)
{
    Reader reader(connection, error);
    QList<SchemaColumn> columns;
    if (reader.server()) {
        if (!reader.open(
                serverColumnsQuery(QStringLiteral("c.TABLE_NAME = ") + SqlText::nationalText(SqlDialect::Tsql, table))))
            return {};
        for (int i = 0; i < reader.count(); ++i) {
            // One schema's columns: the one the plain name finds.
            if (i > 0 && reader.text(i, 5) != reader.text(0, 5))
                continue;
            columns.append(serverColumn(reader, reader.records(), i));
        }
        return columns;
    }
    const LocalDatabase db = localDatabase(database);
    if (!reader.open(QStringLiteral("SELECT p.name, p.type FROM pragma_table_info(%1, %2) AS p ORDER BY p.cid")
                         .arg(SqlText::text(table), db.literal)))
        return {};
    bool allDeclared = true;
    for (int i = 0; i < reader.count(); ++i) {
        SchemaColumn column;
        column.name = reader.text(i, 0);
        columns.append(column);
        allDeclared = allDeclared && !reader.text(i, 1).trimmed().isEmpty();
    }
    if (!columns.isEmpty())
        readLocalTypes(reader, db, table, columns, allDeclared);
    return columns;
}

QStringList DatabaseSchema::primaryKey(DatabaseConnection &connection, const QString &table, const QString &database,
                                       QString *error)
{
    Reader reader(connection, error);
    QString query;
    if (reader.server()) {
        query =
            serverPrimaryKeysQuery(QStringLiteral("tc.TABLE_NAME = ") + SqlText::nationalText(SqlDialect::Tsql, table));
    } else {
        query = QStringLiteral("SELECT p.pk, p.name FROM pragma_table_info(%1, %2) AS p WHERE p.pk > 0 ORDER BY p.pk")
                    .arg(SqlText::text(table), localDatabase(database).literal);
    }
    QStringList key;
    if (!reader.open(query))
        return key;
    for (int i = 0; i < reader.count(); ++i)
        key.append(reader.text(i, 1));
    return key;
}

QString DatabaseSchema::typeText(const QString &typeName, int length)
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

QString DatabaseSchema::adoTypeName(int code)
{
    switch (code) {
    case AdoType::SmallInt:
        return QStringLiteral("smallint");
    case AdoType::Integer:
        return QStringLiteral("int");
    case AdoType::Single:
        return QStringLiteral("real");
    case AdoType::Double:
        return QStringLiteral("float");
    case AdoType::Currency:
        return QStringLiteral("money");
    case AdoType::Date:
        return QStringLiteral("smalldatetime");
    case AdoType::Boolean:
        return QStringLiteral("bit");
    case AdoType::Decimal:
        return QStringLiteral("decimal");
    case AdoType::TinyInt:
        return QStringLiteral("tinyint");
    case AdoType::BigInt:
        return QStringLiteral("bigint");
    case AdoType::Binary:
        return QStringLiteral("binary");
    case AdoType::Char:
        return QStringLiteral("char");
    case AdoType::WChar:
        return QStringLiteral("nchar");
    case AdoType::Numeric:
        return QStringLiteral("numeric");
    case AdoType::LongVarChar:
        return QStringLiteral("text");
    case AdoType::VarWChar:
        return QStringLiteral("nvarchar");
    case AdoType::LongVarWChar:
        return QStringLiteral("ntext");
    case AdoType::VarBinary:
        return QStringLiteral("varbinary");
    case AdoType::LongVarBinary:
        return QStringLiteral("image");
    default:
        return {};
    }
}
