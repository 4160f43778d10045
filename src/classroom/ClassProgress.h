// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "classroom/rules/ClassTable.h"

#include <QString>

class DatabaseConnection;

/// What the teacher's page reads from the table of attempts (练习记录, see
/// classroom/AttemptLog.h for its rights): the class as learners × chapters.
/// A chapter is a level-1 item of the catalogue (父编号 0); its exercises
/// are its direct children that have a row in sql练习表. Every table is
/// named as ProgramTables names it on the connection (in schema dbo on SQL
/// Server, so a learner's own table of the same name never stands in).
namespace ClassProgress {

/// Asks whether the connection's login may read every record (the
/// teacher): HAS_PERMS_BY_NAME on SQL Server, NULL (no table yet) read as
/// no; on a local file, whether the table exists. False when the question
/// itself failed (mayRead is then left as it was).
bool askMayReadAll(DatabaseConnection &connection, bool &mayRead);
/// The same answer, a failed question read as no.
bool mayReadAll(DatabaseConnection &connection);

/// Reads the whole class; false with error set when a query failed. The
/// records that say solved come as claims, none of them re-checked yet:
/// every cell's solved exercises wait (applyRechecks with the re-checks done).
/// With the table of an earlier reading, the solved records it held are
/// kept and only those added since are read (all of them again when any
/// earlier one went or the chapters changed).
bool read(DatabaseConnection &connection, Table &out, QString &error, const Table *previous = nullptr);

/// Re-checks a record that says solved: its statement runs as the learner
/// (on SQL Server inside EXECUTE AS USER = N'<login>' … REVERT, so the
/// learner's own tables come first, then dbo's, with the learner's rights),
/// read-only and rolled back (ReadOnlyRun), and so does the exercise's
/// answer; the two results are compared as the verdict compares them
/// (ExerciseRules). A record without a statement, a statement that is no
/// attempt at the exercise or that fails, and one whose result differs do
/// not pass. The connection's login must be allowed to impersonate the
/// learner's user (a member of db_owner or sysadmin is).
Recheck recheck(DatabaseConnection &connection, const QString &login, const QString &statement, const QString &answer);

/// A learner's attempts on the items of a chapter, oldest first, each with
/// the hints shown after it (none from a table made before they were kept).
bool readAttempts(DatabaseConnection &connection, const QString &login, int chapterId, QList<Attempt> &out,
                  QString &error);

/// The statement of the record with this 序号 (empty when it has none).
bool statementOf(DatabaseConnection &connection, int serial, QString &statement, QString &error);

/// Every wrong attempt of the class at one exercise, oldest first (the
/// common mistakes are grouped from them: ClassMistakes::group).
bool readWrongAttempts(DatabaseConnection &connection, int itemId, QList<Attempt> &out, QString &error);

} // namespace ClassProgress
