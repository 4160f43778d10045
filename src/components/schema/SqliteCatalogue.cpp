// SPDX-License-Identifier: GPL-3.0-or-later
// The local file's schema from SQLite's own catalogue: sqlite_master,
// table_info and foreign_key_list, on the main database or an attached one.
#include "SchemaCatalogue.h"

#include "components/sql/SqlText.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <utility>

namespace SchemaCatalogue {

namespace {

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

/// " AND m.name NOT IN ('…', …)" for the names left out; empty for none.
QString leftOut(const QStringList &names)
{
    if (names.isEmpty())
        return {};
    QStringList literals;
    for (const QString &name : names)
        literals.append(SqlText::text(name));
    return QStringLiteral(" AND m.name NOT IN (") + literals.join(QStringLiteral(", ")) + QLatin1Char(')');
}

/// The tables (and views) with their columns, in the file's order, without
/// the views skipped; the statement that made each only when asked (it
/// would come once per column).
QString localColumnsQuery(const LocalDatabase &db, const SchemaReadOptions &options, const QStringList &skipped)
{
    return QStringLiteral("SELECT m.type, m.name, %1, p.name, p.type, p.pk FROM %2.sqlite_master AS m, "
                          "pragma_table_info(m.name, %3) AS p WHERE %4 AND %5%6 ORDER BY m.rowid, p.cid")
        .arg(options.definitions ? QStringLiteral("m.sql") : QStringLiteral("NULL"), db.quoted, db.literal,
             localKinds(options.views), notInternal, leftOut(skipped));
}

/// The views whose columns SQLite cannot name (a view on a table or column
/// that was dropped since), each asked on its own without noting a failure.
QStringList unreadableViews(Reader &reader, const LocalDatabase &db)
{
    if (!reader.quietOpen(QStringLiteral("SELECT m.name FROM %1.sqlite_master AS m WHERE m.type = 'view' AND %2 "
                                         "ORDER BY m.rowid")
                              .arg(db.quoted, notInternal)))
        return {};
    QStringList views;
    for (int i = 0; i < reader.count(); ++i)
        views.append(reader.text(i, 0));
    QStringList unreadable;
    for (const QString &view : std::as_const(views)) {
        if (!reader.quietOpen(QStringLiteral("SELECT p.name FROM pragma_table_info(%1, %2) AS p")
                                  .arg(SqlText::text(view), db.literal)))
            unreadable.append(view);
    }
    return unreadable;
}

/// Opens the columns of every table (and view when asked). A view SQLite
/// cannot read would fail the whole query: such views are left out and the
/// rest is read.
bool openLocalColumns(Reader &reader, const LocalDatabase &db, const SchemaReadOptions &options)
{
    if (!options.views)
        return reader.open(localColumnsQuery(db, options, {}));
    if (reader.quietOpen(localColumnsQuery(db, options, {})))
        return true;
    return reader.open(localColumnsQuery(db, options, unreadableViews(reader, db)));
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

/// What the rows of the columns query say besides the tables and columns.
struct LocalColumnFacts
{
    /// Tables with a column declared without a type.
    QSet<QString> untyped;
    /// Each table's primary key positions, by column.
    QHash<QString, QList<std::pair<int, QString>>> keyPlaces;
};

/// The tables and their columns from the open columns query.
LocalColumnFacts takeLocalColumns(Reader &reader, DatabaseSchema &schema, const SchemaReadOptions &options)
{
    LocalColumnFacts facts;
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
            facts.keyPlaces[table].append({keyPlace, column.name});
        if (reader.text(i, 4).trimmed().isEmpty())
            facts.untyped.insert(table);
    }
    return facts;
}

void readLocalIndexes(Reader &reader, const LocalDatabase &db, DatabaseSchema &schema)
{
    if (!reader.open(QStringLiteral("SELECT m.tbl_name, m.sql FROM %1.sqlite_master AS m "
                                    "WHERE m.type = 'index' AND m.sql IS NOT NULL AND %2 ORDER BY m.rowid")
                         .arg(db.quoted, notInternal)))
        return;
    for (int i = 0; i < reader.count(); ++i) {
        const int at = schema.tableIndex(reader.text(i, 0));
        if (at >= 0)
            schema.tables[at].indexDefinitions.append(reader.text(i, 1));
    }
}

void readLocalForeignKeys(Reader &reader, const LocalDatabase &db, DatabaseSchema &schema)
{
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

} // namespace

void readLocal(Reader &reader, DatabaseSchema &schema, const SchemaReadOptions &options, const QStringList *names)
{
    const LocalDatabase db = localDatabase(options.database);
    if (!openLocalColumns(reader, db, options))
        return;
    const LocalColumnFacts facts = takeLocalColumns(reader, schema, options);
    keepWanted(schema, names);
    for (SchemaTable &table : schema.tables) {
        QList<std::pair<int, QString>> places = facts.keyPlaces.value(table.name);
        std::sort(places.begin(), places.end());
        for (const auto &place : places)
            table.primaryKey.append(place.second);
    }
    if (options.types) {
        for (SchemaTable &table : schema.tables)
            readLocalTypes(reader, db, table.name, table.columns, !facts.untyped.contains(table.name));
    }
    if (options.definitions)
        readLocalIndexes(reader, db, schema);
    if (options.keys)
        readLocalForeignKeys(reader, db, schema);
}

bool localTableNames(Reader &reader, QStringList &names)
{
    if (!reader.open(QStringLiteral("SELECT m.name FROM main.sqlite_master AS m WHERE m.type = 'table' AND %1 "
                                    "ORDER BY m.rowid")
                         .arg(notInternal)))
        return false;
    names.clear();
    for (int i = 0; i < reader.count(); ++i)
        names.append(reader.text(i, 0));
    return true;
}

QList<SchemaColumn> localColumns(Reader &reader, const QString &table, const QString &database)
{
    const LocalDatabase db = localDatabase(database);
    if (!reader.open(QStringLiteral("SELECT p.name, p.type FROM pragma_table_info(%1, %2) AS p ORDER BY p.cid")
                         .arg(SqlText::text(table), db.literal)))
        return {};
    QList<SchemaColumn> columns;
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

QString localPrimaryKeyQuery(const QString &table, const QString &database)
{
    return QStringLiteral("SELECT p.pk, p.name FROM pragma_table_info(%1, %2) AS p WHERE p.pk > 0 ORDER BY p.pk")
        .arg(SqlText::text(table), localDatabase(database).literal);
}

} // namespace SchemaCatalogue
