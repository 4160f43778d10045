// SPDX-License-Identifier: GPL-3.0-or-later
#include "DatabaseSchema.h"

#include "SchemaCatalogue.h"
#include "components/text/AdoType.h"

#include <algorithm>
#include <utility>

using SchemaCatalogue::Reader;

namespace {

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
        SchemaCatalogue::readServer(reader, schema, options, names);
    else
        SchemaCatalogue::readLocal(reader, schema, options, names);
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
    if (reader.server())
        return SchemaCatalogue::serverTableNames(reader, names);
    return SchemaCatalogue::localTableNames(reader, names);
}

QList<SchemaColumn> DatabaseSchema::columns(DatabaseConnection &connection, const QString &table,
                                            const QString &database, QString *error)
{
    Reader reader(connection, error);
    if (reader.server())
        return SchemaCatalogue::serverColumns(reader, table);
    return SchemaCatalogue::localColumns(reader, table, database);
}

QStringList DatabaseSchema::primaryKey(DatabaseConnection &connection, const QString &table, const QString &database,
                                       QString *error)
{
    Reader reader(connection, error);
    const QString query = reader.server() ? SchemaCatalogue::serverPrimaryKeyQuery(table)
                                          : SchemaCatalogue::localPrimaryKeyQuery(table, database);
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
