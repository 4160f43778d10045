// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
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
    /// Different exercises of the chapter solved at least once, as the
    /// re-check confirmed it (see Claim).
    int solved = 0;
    int attempts = 0;
    /// The latest attempt's time as "yyyy-MM-dd HH:mm:ss"; empty for none.
    QString last;
    /// Exercises whose records say solved but none of them passed the re-check.
    int refused = 0;
    /// Exercises whose records say solved and wait for the re-check.
    int unchecked = 0;
    /// Attempts after which the learner opened levels of "下一条提示".
    int hinted = 0;
};

struct Learner
{
    QString login;
    /// One per chapter, in the chapters' order.
    QList<Cell> cells;
    int solved = 0;
    int attempts = 0;
    QString last;
    int refused = 0;
    int unchecked = 0;
    /// The name on the roster (dbo.学员名单); empty for a login the roster lacks.
    QString name;
    /// On the roster: listed even before the first attempt.
    bool onRoster = false;
    /// The latest record's verdict ("完成", or "未完成：" and what differed)
    /// and statement; empty before the first attempt.
    QString lastVerdict;
    QString lastStatement;
};

/// A record that says an exercise was solved. Anyone who could write to the
/// table could write such a record, so it counts only once its statement,
/// run again as the learner, gives the answer's result (the re-check).
struct Claim
{
    /// The record's 序号: a record is re-checked once, by this key.
    int serial = 0;
    /// Read only when the record is re-checked (ClassProgress::statementOf):
    /// the class's reading stays small however many records say solved.
    QString statement;
};

/// The records of one learner on one exercise that say solved, newest first:
/// the exercise is solved when one of them passes the re-check.
struct ClaimGroup
{
    QString login;
    /// The chapter's place in Table::chapters.
    int chapter = 0;
    int itemId = 0;
    QList<Claim> claims;
};

/// What the re-check of one record found.
struct Recheck
{
    bool passed = false;
    /// Why it did not pass, as the page shows it ("多了 3 行", "记录里没有语句").
    QString reason;
    /// The re-check could not be made (the link to the server broke, the
    /// connection could not take its own identity back): no finding about
    /// the record, and no further re-check should run on the connection.
    bool broken = false;
};
/// Re-checks done so far, by the record's 序号.
using Rechecks = QHash<int, Recheck>;

/// One exercise of the class, for the view by exercise.
struct Exercise
{
    int itemId = 0;
    /// The chapter's place in Table::chapters.
    int chapter = 0;
    QString name;
    int attempts = 0;
    /// Learners whose solved record passed the re-check (applyRechecks).
    int solvedBy = 0;
    /// The commonest kind of wrong result (ClassMistakes::differenceKind)
    /// and how many wrong attempts had it; empty without any.
    QString commonestMistake;
    int commonestCount = 0;
};

struct Table
{
    QList<Chapter> chapters;
    /// Every learner of the roster and every login with at least one attempt
    /// on an item of a chapter, by login.
    QList<Learner> learners;
    /// Every exercise, chapter by chapter in the catalogue's order.
    QList<Exercise> exercises;
    /// Every learner's solved records, grouped by learner and exercise.
    QList<ClaimGroup> claims;
    /// The reference answers (T-SQL on SQL Server) by the item's 编号.
    QHash<int, QString> answers;
    /// The largest 序号 among the solved records read, and how many were read
    /// (a later reading reads only those after it).
    int claimsUpTo = 0;
    int claimRecords = 0;
};

/// The state of a group: solved once one record passed, refused once every
/// record failed; else it waits.
enum class ClaimState { Unchecked, Solved, Refused };
ClaimState claimState(const ClaimGroup &group, const Rechecks &rechecks);

/// The 序号 of the group's next record to re-check: none (0) once one passed
/// or every record was re-checked. Records are tried newest first, and only
/// until one passes, so each exercise of each learner costs one re-check
/// when the learner's last solution is sound.
int nextClaim(const ClaimGroup &group, const Rechecks &rechecks);

/// Counts every cell's and learner's solved, refused and unchecked exercises
/// from the table's claims and the re-checks done.
void applyRechecks(Table &table, const Rechecks &rechecks);

/// One recorded attempt, for the list of a learner's attempts in a chapter.
struct Attempt
{
    QString login;
    QString time;
    int itemId = 0;
    QString itemName;
    bool solved = false;
    QString difference;
    QString statement;
    /// The record's 序号.
    int serial = 0;
    /// The levels of "下一条提示" shown after it ("方向、数据"); empty for none
    /// or on a database whose table has no such column.
    QString hints;
};

/// The learners whose login or name holds the filter (any case, the
/// filter's outer blanks ignored); all for an empty one.
QList<Learner> filtered(const QList<Learner> &learners, const QString &filter);

/// The text of a chapter's cell on the page and in the CSV: "solved/exercises"
/// and the attempts in brackets, empty when the learner made none; then the
/// exercises whose solved records failed the re-check ("未通过复核 2") and
/// those still waiting for it ("待复核 1").
QString cellText(const Cell &cell, const Chapter &chapter);
/// The tooltip of such a cell: what the re-check found and how many
/// attempts were followed by hints; empty when it has nothing to say.
QString cellToolTip(const Cell &cell, const QString &login);

/// "8/30 人完成": of how many learners so many did it.
QString ofLearnersText(int done, int learners);
/// How many of the learners solved every exercise of the chapter.
int completedChapter(const QList<Learner> &learners, int chapter, const Chapter &chapterInfo);

/// The class as CSV rows a spreadsheet adds up: login, name, then for each
/// chapter its solved exercises and its attempts in columns of their own,
/// then the totals and the last activity; a heading row first.
QList<QStringList> csvRows(const QList<Learner> &learners, const QList<Chapter> &chapters);

/// The word for a record or exercise that failed the re-check.
inline const QString refusedText = QStringLiteral("未通过复核");
inline const QString uncheckedText = QStringLiteral("待复核");
/// Backgrounds (0x00BBGGRR) of a cell with a refused exercise and of one
/// that waits for the re-check.
constexpr quint32 refusedColour = 0x00C8C8FF;
constexpr quint32 uncheckedColour = 0x00C8F4FF;

/// The datetime text a record set gives for a time, as the page shows it:
/// to the second, a date and a time apart by a blank.
QString timeText(const QString &stored);

} // namespace ClassProgress
