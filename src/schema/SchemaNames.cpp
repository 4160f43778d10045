// SPDX-License-Identifier: GPL-3.0-or-later
#include "SchemaNames.h"

#include "ServerTables.h"

#include "components/data/DatabaseConnection.h"
#include "components/data/RecordSet.h"
#include "components/files/AppPaths.h"
#include "components/state/ProgramState.h"

#include <QHash>

namespace {

// The user tables and their columns, tables in the database's order and
// columns in their own; SQLite's internal tables are not the learner's.
const QString localQuery = QStringLiteral(
    "SELECT m.name, p.name FROM sqlite_master AS m, pragma_table_info(m.name) AS p "
    "WHERE m.type IN ('table', 'view') AND m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY m.rowid, p.cid");
// The columns of the tables the plain names find (the learner's own, else dbo's).
QString serverColumnsQuery()
{
    return QStringLiteral("select c.table_name, c.column_name from information_schema.columns c where ")
        + ServerTables::visibleSchema(QStringLiteral("c"))
        + QStringLiteral(" order by c.table_name, c.ordinal_position");
}

QList<CompletionTable> collect(const RecordSet &records, const QStringList &order)
{
    QList<CompletionTable> tables;
    QHash<QString, int> index;
    for (const QString &name : order) {
        index.insert(name, int(tables.size()));
        tables.append({name, {}});
    }
    const bool any = order.isEmpty();
    for (int i = 0; i < records.recordCount(); ++i) {
        const QString table = records.textAt(i, 0);
        auto found = index.constFind(table);
        if (found == index.constEnd()) {
            if (!any)
                continue; // a view or a table of another schema
            found = index.insert(table, int(tables.size()));
            tables.append({table, {}});
        }
        tables[*found].columns.append(records.textAt(i, 1));
    }
    return tables;
}

} // namespace

namespace SchemaNames {

QList<CompletionTable> read(const ProgramState &state, DatabaseConnection &connection)
{
    if (state.sqlServerMode == 1) {
        RecordSet records;
        records.bindConnection(&connection);
        QStringList names;
        if (!ServerTables::list(records, names))
            return {};
        if (!records.open(serverColumnsQuery(), 1))
            return collect(RecordSet(), names);
        return collect(records, names);
    }
    if (state.accessMode != 1)
        return {};
    DatabaseConnection file;
    if (!file.connectSqliteReadOnly(AppPaths::databaseFile()))
        return {};
    RecordSet records;
    records.bindConnection(&file);
    if (!records.open(localQuery, 1))
        return {};
    QList<CompletionTable> tables = collect(records, {});
    records.close();
    file.close();
    return tables;
}

} // namespace SchemaNames
