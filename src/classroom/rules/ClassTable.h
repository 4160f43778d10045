// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

/// The class as the teacher's page shows it: learners × chapters, read from
/// the server's records of attempts (ClassProgress reads it), with the
/// filter by login and the texts of its cells.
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

/// The learners whose login holds the filter (any case, the filter's outer
/// blanks ignored); all for an empty one.
QList<Learner> filtered(const QList<Learner> &learners, const QString &filter);

/// The text of a chapter's cell on the page and in the CSV: "solved/exercises"
/// and the attempts in brackets, empty when the learner made none.
QString cellText(const Cell &cell, const Chapter &chapter);

/// The datetime text a record set gives for a time, as the page shows it:
/// to the second, a date and a time apart by a blank.
QString timeText(const QString &stored);

} // namespace ClassProgress
