// SPDX-License-Identifier: GPL-3.0-or-later
#include "SchemaNames.h"

#include "components/data/DatabaseConnection.h"
#include "components/files/AppPaths.h"
#include "components/schema/DatabaseSchema.h"
#include "components/state/ProgramState.h"

namespace {

// Names only: tables and views with their columns, no types or keys.
SchemaReadOptions namesOnly()
{
    SchemaReadOptions options;
    options.views = true;
    options.types = false;
    options.keys = false;
    return options;
}

QList<CompletionTable> completionTables(const DatabaseSchema &schema)
{
    QList<CompletionTable> tables;
    for (const SchemaTable &table : schema.tables)
        tables.append({table.name, table.columnNames()});
    return tables;
}

} // namespace

namespace SchemaNames {

QList<CompletionTable> read(const ProgramState &state, DatabaseConnection &connection)
{
    if (state.sqlServerMode == 1) {
        // The tables the plain names find; the server's views stay out of the list.
        SchemaReadOptions options = namesOnly();
        options.views = false;
        return completionTables(DatabaseSchema::read(connection, options));
    }
    if (state.accessMode != 1)
        return {};
    DatabaseConnection file;
    if (!file.connectSqliteReadOnly(AppPaths::databaseFile()))
        return {};
    QList<CompletionTable> tables = completionTables(DatabaseSchema::read(file, namesOnly()));
    file.close();
    return tables;
}

} // namespace SchemaNames
