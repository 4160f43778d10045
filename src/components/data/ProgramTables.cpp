// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgramTables.h"

#include "DatabaseConnection.h"
#include "RecordSet.h"

namespace ProgramTables {

namespace {

ConnectionKind kindOf(const DatabaseConnection *connection)
{
    return connection ? connection->kind() : ConnectionKind::None;
}

} // namespace

QString named(ConnectionKind kind, const QString &table)
{
    return kind == ConnectionKind::Odbc ? QStringLiteral("dbo.") + table : table;
}

QString catalogue(const DatabaseConnection *connection)
{
    return named(kindOf(connection), catalogueTable);
}

QString catalogue(const RecordSet &records)
{
    return catalogue(records.connection());
}

QString answers(const DatabaseConnection *connection)
{
    return named(kindOf(connection), answersTable);
}

QString readableAnswers(const DatabaseConnection *connection)
{
    const ConnectionKind kind = kindOf(connection);
    return named(kind, kind == ConnectionKind::Odbc ? readableAnswersView : answersTable);
}

QString attempts(const DatabaseConnection *connection)
{
    return named(kindOf(connection), attemptsTable);
}

QString ownAttempts(const DatabaseConnection *connection)
{
    return named(kindOf(connection), ownAttemptsView);
}

bool isProgramTable(const QString &name)
{
    return name == catalogueTable || name == answersTable || name == attemptsTable || name == ownAttemptsView
        || name == assignmentsTable || name == assignmentItemsTable || name == readableAnswersView
        || name == rosterTable;
}

} // namespace ProgramTables
