// SPDX-License-Identifier: GPL-3.0-or-later
#include "SchemaReset.h"

#include "DatabaseConnection.h"
#include "RecordSet.h"

#include <QList>

namespace SchemaReset {

namespace {

// Of the login's default schema: each foreign key with its table, the views,
// the tables.
const QString foreignKeysQuery = QStringLiteral(
    "SELECT TABLE_NAME, CONSTRAINT_NAME FROM INFORMATION_SCHEMA.TABLE_CONSTRAINTS "
    "WHERE CONSTRAINT_TYPE = 'FOREIGN KEY' AND TABLE_SCHEMA = SCHEMA_NAME() ORDER BY TABLE_NAME, CONSTRAINT_NAME");
const QString objectsQuery =
    QStringLiteral("SELECT TABLE_NAME FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_SCHEMA = SCHEMA_NAME() "
                   "AND TABLE_TYPE = '%1' ORDER BY TABLE_NAME");

bool readRows(DatabaseConnection &connection, const QString &sql, QList<QStringList> &rows)
{
    RecordSet records;
    records.bindConnection(&connection);
    if (!records.open(sql, RecordSet::CommandText))
        return false;
    for (int i = 0; i < records.recordCount(); ++i) {
        QStringList row;
        for (int c = 0; c < records.fieldCount(); ++c)
            row.append(records.textAt(i, c));
        rows.append(row);
    }
    records.close();
    return true;
}

} // namespace

bool defaultSchema(DatabaseConnection &connection, QString &schema)
{
    QList<QStringList> rows;
    if (!readRows(connection, QStringLiteral("SELECT SCHEMA_NAME()"), rows) || rows.isEmpty())
        return false;
    schema = rows.first().value(0);
    return true;
}

bool isShared(const QString &schema)
{
    return schema.isEmpty() || schema.compare(QStringLiteral("dbo"), Qt::CaseInsensitive) == 0;
}

Result resetOwnSchema(DatabaseConnection &connection)
{
    Result result;
    if (!defaultSchema(connection, result.schema)) {
        result.error = connection.lastError();
        return result;
    }
    if (isShared(result.schema)) {
        result.outcome = Outcome::Shared;
        return result;
    }

    QList<QStringList> keys;
    QList<QStringList> views;
    QList<QStringList> tables;
    if (!readRows(connection, foreignKeysQuery, keys)
        || !readRows(connection, objectsQuery.arg(QStringLiteral("VIEW")), views)
        || !readRows(connection, objectsQuery.arg(QStringLiteral("BASE TABLE")), tables)) {
        result.error = connection.lastError();
        return result;
    }

    const QString schema = connection.quoteIdentifier(result.schema) + QLatin1Char('.');
    QStringList statements;
    for (const QStringList &key : keys)
        statements.append(QStringLiteral("ALTER TABLE ") + schema + connection.quoteIdentifier(key.value(0))
                          + QStringLiteral(" DROP CONSTRAINT ") + connection.quoteIdentifier(key.value(1)));
    for (const QStringList &view : views) {
        statements.append(QStringLiteral("DROP VIEW ") + schema + connection.quoteIdentifier(view.value(0)));
        result.dropped.append(view.value(0));
    }
    for (const QStringList &table : tables) {
        statements.append(QStringLiteral("DROP TABLE ") + schema + connection.quoteIdentifier(table.value(0)));
        result.dropped.append(table.value(0));
    }

    bool ok = connection.beginTransaction();
    for (const QString &sql : statements)
        ok = ok && connection.executeSql(sql);
    ok = ok && connection.commitTransaction();
    if (!ok) {
        result.error = connection.lastError();
        connection.rollbackTransaction();
        result.dropped.clear();
        return result;
    }
    result.outcome = Outcome::Done;
    return result;
}

} // namespace SchemaReset
