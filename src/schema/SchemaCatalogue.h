// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class DatabaseConnection;

/// One column of a table as the relationship picture shows it.
struct SchemaColumn
{
    QString name;
    /// The type as page 数据表 names it, with the size of a text or binary
    /// type in brackets (SchemaCatalogue::typeText).
    QString type;
    bool primaryKey = false;
    bool foreignKey = false;
};

/// One table: its columns in the table's order.
struct SchemaTable
{
    QString name;
    QList<SchemaColumn> columns;
    /// The program's own tables (the catalogue and the exercises' answers),
    /// drawn apart from the practice tables.
    bool programTable = false;

    /// Index of the named column (matched without regard to case), -1 when none.
    int columnIndex(const QString &column) const;
};

/// One column of a foreign key: the referencing column and the column it refers to.
struct SchemaRelation
{
    QString fromTable;
    QString fromColumn;
    QString toTable;
    QString toColumn;

    /// "项目成员表.人员编号 → 人员信息表.编号"
    QString text() const;
    bool operator==(const SchemaRelation &) const = default;
};

/// The tables of a database and the foreign keys between them. Every
/// relation names tables and columns that are in tables.
struct DatabaseSchema
{
    QList<SchemaTable> tables;
    /// Ordered by the referencing table's place, then the referencing column's.
    QList<SchemaRelation> relations;

    /// Index of the named table (matched without regard to case), -1 when none.
    int tableIndex(const QString &table) const;
};

/// Reads the tables, columns, primary keys and foreign keys of the connected
/// database from its own catalogue: on the local file SQLite's pragmas
/// (table_info, foreign_key_list), on SQL Server the INFORMATION_SCHEMA
/// views (COLUMNS, TABLE_CONSTRAINTS, KEY_COLUMN_USAGE,
/// REFERENTIAL_CONSTRAINTS). Column types are read as page 数据表 reads
/// them, so a column has one type text everywhere: on the local file the
/// fields of the table's query (their ADO type codes and sizes), on SQL
/// Server DATA_TYPE and CHARACTER_MAXIMUM_LENGTH of COLUMNS. Reads through
/// a record set of its own, so the program's record sets stay as they are.
namespace SchemaCatalogue {

/// The names of the program's own tables, drawn apart.
bool isProgramTable(const QString &table);

/// The type text of a column: the type name page 数据表 lists for it, with
/// the length it lists in brackets where that is the size of a text or a
/// binary type ("nvarchar(20)"; SQL Server's -1 is "(max)"). Other types
/// keep the bare name ("int", "numeric", "ntext").
QString typeText(const QString &typeName, int length);

/// The schema of the connection; sqlServer picks the catalogue to ask. A
/// query that fails gives what the others gave (no tables when the table
/// listing failed). error, when given, receives the database's word on the
/// first failure.
DatabaseSchema read(DatabaseConnection &connection, bool sqlServer, QString *error = nullptr);

} // namespace SchemaCatalogue
