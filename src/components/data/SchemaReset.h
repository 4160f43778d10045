// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

class DatabaseConnection;

/// A learner's practice on SQL Server back to the course's start: the
/// learner's own schema (the login's default schema) emptied, so every plain
/// name finds dbo's table again. dbo and every other schema stay as they are.
namespace SchemaReset {

enum class Outcome {
    Done,
    Shared, ///< the login's default schema is dbo (the teacher's): nothing dropped
    Failed  ///< rolled back: the schema is as it was
};

struct Result
{
    Outcome outcome = Outcome::Failed;
    /// The login's default schema.
    QString schema;
    /// The views and tables dropped, views first.
    QStringList dropped;
    /// The server's word on a failure.
    QString error;
};

/// The login's default schema (SCHEMA_NAME()); false when the server could not tell.
bool defaultSchema(DatabaseConnection &connection, QString &schema);

/// Whether the schema is dbo, the class's shared one, which a reset never empties.
bool isShared(const QString &schema);

/// Drops the foreign keys, then the views, then the tables of the login's
/// default schema, in one transaction. Refuses (Shared) for a login whose
/// default schema is dbo, whose tables the whole class shares.
Result resetOwnSchema(DatabaseConnection &connection);

} // namespace SchemaReset
