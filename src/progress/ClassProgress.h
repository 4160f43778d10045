// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

class DatabaseConnection;

/// What the teacher's page reads from the table of attempts (练习记录, see
/// exercises/AttemptLog.h for its rights): the class as learners × chapters.
/// A chapter is a level-1 item of the catalogue (父编号 0); its exercises
/// are its direct children that have a row in sql练习表. On SQL Server the
/// tables are named in schema dbo (a learner's own table of the same name
/// never stands in); on a local file, as they are.
namespace ClassProgress {

struct Chapter
{
    int id = 0;
    QString name;
    /// How many of its items have an exercise.
    int exercises = 0;
};

/// One learner's work in one chapter.
struct Cell
{
    /// Different exercises of the chapter solved at least once.
    int solved = 0;
    int attempts = 0;
    /// The latest attempt's time as "yyyy-MM-dd HH:mm:ss"; empty for none.
    QString last;
};

struct Learner
{
    QString login;
    /// One per chapter, in the chapters' order.
    QList<Cell> cells;
    int solved = 0;
    int attempts = 0;
    QString last;
};

struct Table
{
    QList<Chapter> chapters;
    /// Every login with at least one attempt on an item of a chapter, by name.
    QList<Learner> learners;
};

/// One recorded attempt, for the list of a learner's attempts in a chapter.
struct Attempt
{
    QString time;
    int itemId = 0;
    QString itemName;
    bool solved = false;
    QString difference;
    QString statement;
};

/// True when the connection's login may read every record (the teacher):
/// HAS_PERMS_BY_NAME on SQL Server; on a local file when the table exists.
bool mayReadAll(DatabaseConnection &connection);

/// Reads the whole class; false with error set when a query failed.
bool read(DatabaseConnection &connection, Table &out, QString &error);

/// A learner's attempts on the items of a chapter, oldest first.
bool readAttempts(DatabaseConnection &connection, const QString &login, int chapterId, QList<Attempt> &out,
                  QString &error);

/// The learners whose login holds the filter (any case); all for an empty one.
QList<Learner> filtered(const QList<Learner> &learners, const QString &filter);

/// The text of a chapter's cell on the page and in the CSV: "solved/exercises"
/// and the attempts in brackets, empty when the learner made none.
QString cellText(const Cell &cell, const Chapter &chapter);

/// The datetime text a record set gives for a time, as the page shows it.
QString timeText(const QString &stored);

} // namespace ClassProgress
