// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class DatabaseConnection;

/// One column of a table or view.
struct SchemaColumn
{
    QString name;
    /// The type as the relationship picture shows it: the type name with the
    /// size of a text or binary type in brackets ("nvarchar(20)", see
    /// DatabaseSchema::typeText).
    QString type;
    /// The bare type name page 数据表 lists under 字段类型 ("nvarchar").
    QString typeName;
    /// The number page 数据表 lists under 字段长度: on the local file the
    /// field's size, on SQL Server the character length, else the numeric or
    /// date precision, else 1.
    int length = 0;
    bool primaryKey = false;
    bool foreignKey = false;
};

/// One table (or, when asked for, a view): its columns in the table's order.
struct SchemaTable
{
    QString name;
    /// The schema the table's plain name finds on SQL Server (the login's own
    /// default schema or dbo), for a qualified name; empty on the local file.
    QString schema;
    QList<SchemaColumn> columns;
    /// The program's catalogue and reference answers (sql信息表, sql练习表),
    /// which the relationship picture draws apart.
    bool programTable = false;
    bool view = false;
    /// The primary key's columns in the key's order; empty for a view or a
    /// table without one.
    QStringList primaryKey;
    /// On the local file, when definitions are read: the statement that made
    /// the table or view, and those of the table's indexes, in the file's
    /// order. Empty on SQL Server.
    QString definition;
    QStringList indexDefinitions;

    /// Index of the named column (matched without regard to case), -1 when none.
    int columnIndex(const QString &column) const;
    /// The columns' names in their order.
    QStringList columnNames() const;
};

/// One column of a foreign key: the referencing column and the column it refers to.
struct SchemaRelation
{
    QString fromTable;
    QString fromColumn;
    QString toTable;
    QString toColumn;
    /// The foreign key this column belongs to, numbered from 0 through the
    /// schema read: the columns of a key of several columns share it.
    int key = 0;

    /// "项目成员表.人员编号 → 人员信息表.编号"
    QString text() const;
    bool operator==(const SchemaRelation &) const = default;
};

/// What a read takes in besides the tables' and columns' names.
struct SchemaReadOptions
{
    /// On the local file, the attached database to read ("qx_src"); empty
    /// reads the main one. Ignored on SQL Server.
    QString database;
    /// Views too, as tables marked view (without keys).
    bool views = false;
    /// The column types (on the local file one query per table, reading
    /// rows only where a column was declared without a type).
    bool types = true;
    /// The primary and foreign keys.
    bool keys = true;
    /// On the local file the statements that made the tables, views and indexes.
    bool definitions = false;
};

/// The tables of the connected database, their columns, types and keys, and
/// the foreign keys between them, as the login sees them: on the local file
/// from SQLite's own catalogue (sqlite_master, table_info,
/// foreign_key_list); on SQL Server from the INFORMATION_SCHEMA views,
/// where a plain name finds the login's default schema's table first, then
/// dbo's: each plain name is listed once, the learner's own tables first,
/// each part in the server's order, and a table's columns and keys come
/// from that one schema. Every relation names tables and columns that are
/// in tables.
///
/// Column types are read as page 数据表 shows them, so a column has one type
/// text everywhere: on the local file from the fields of the table's query
/// (their ADO type codes and sizes), on SQL Server DATA_TYPE and
/// CHARACTER_MAXIMUM_LENGTH.
///
/// Every read goes through a record set of its own on the given connection,
/// so the program's record sets stay as they are. A query that fails gives
/// what the others gave (no tables when the table listing failed); error,
/// when given, receives the database's word on the first failure.
struct DatabaseSchema
{
    QList<SchemaTable> tables;
    /// Ordered by the referencing table's place, then the referencing column's.
    QList<SchemaRelation> relations;

    /// Index of the named table (matched without regard to case), -1 when none.
    int tableIndex(const QString &table) const;
    /// The named table (matched without regard to case), nullptr when none.
    const SchemaTable *table(const QString &table) const;

    /// Everything the connection's login sees.
    static DatabaseSchema read(DatabaseConnection &connection, const SchemaReadOptions &options = {},
                               QString *error = nullptr);
    /// Only the named tables (and views, when asked), matched without regard
    /// to case, in the order the names are given; names that find nothing
    /// are left out. The relations are those between the tables read.
    static DatabaseSchema readTables(DatabaseConnection &connection, const QStringList &names,
                                     const SchemaReadOptions &options = {}, QString *error = nullptr);

    /// The tables' plain names only, in the order read() lists them (no
    /// views). False, names untouched, when the database could not list them.
    static bool tableNames(DatabaseConnection &connection, QStringList &names, QString *error = nullptr);
    /// The columns of the table the plain name finds, with their types and
    /// without keys; empty when there is no such table. database as in
    /// SchemaReadOptions.
    static QList<SchemaColumn> columns(DatabaseConnection &connection, const QString &table,
                                       const QString &database = {}, QString *error = nullptr);
    /// The primary key's columns of the table the plain name finds, in the
    /// key's order; empty when it has none or there is no such table.
    static QStringList primaryKey(DatabaseConnection &connection, const QString &table, const QString &database = {},
                                  QString *error = nullptr);

    /// The type text of a column: the type name page 数据表 lists for it, with
    /// the length it lists in brackets where that is the size of a text or a
    /// binary type ("nvarchar(20)"; SQL Server's -1 is "(max)"). Other types
    /// keep the bare name ("int", "numeric", "ntext").
    static QString typeText(const QString &typeName, int length);
    /// The type name page 数据表 lists for an ADO data type code; empty for a
    /// code without one.
    static QString adoTypeName(int code);
};
