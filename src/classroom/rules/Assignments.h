// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

class DatabaseConnection;

/// The teacher's assignments on SQL Server (dbo.作业 and its items
/// dbo.作业题目): reading, saving and removing them, whether one is open,
/// and a learner's state on each item. Times are the server's: a learner's
/// clock decides nothing.
namespace Assignments {

struct Assignment
{
    /// 序号 on the server; 0 for one not saved yet.
    int id = 0;
    QString name;
    QDateTime opens;
    QDateTime closes;
    /// While an exam is open its items offer no help and their answers
    /// are kept from the learners' logins.
    bool exam = false;
    /// For an exam: whether the learner sees "练习完成！" or what differed.
    bool showVerdict = true;
    /// Catalogue items (编号 of sql信息表), in the teacher's order.
    QList<int> items;
};

/// One of the learner's records of an item, as 我的练习记录 holds it.
struct Record
{
    int itemId = 0;
    QDateTime time;
    bool solved = false;
};

enum class ItemState { NotTried, Tried, Solved, SolvedLate };

/// Open from its opening time up to (not including) its closing time.
bool isOpen(const Assignment &assignment, const QDateTime &now);
/// An exam that is open now.
bool examRunning(const Assignment &assignment, const QDateTime &now);
/// "还剩 2 天 3 小时", "还剩 1 小时 5 分", "还剩 4 分"; "已截止" once past.
QString timeLeft(const QDateTime &now, const QDateTime &closes);
/// The text the learner's list gives a state.
QString stateText(ItemState state);

/// The state of the item for the assignment from the learner's records:
/// only records from the opening time on count; a solution after the
/// closing time (and none before it) is late.
ItemState stateOf(const Assignment &assignment, int itemId, const QList<Record> &records);

/// Every assignment, ordered by opening time, and the server's time now.
/// False, error set, when the server has no such tables or refuses.
bool load(DatabaseConnection &connection, QList<Assignment> &out, QDateTime &serverNow, QString *error = nullptr);
/// Inserts (id 0, id set afterwards) or updates the assignment and replaces
/// its items, in one transaction.
bool save(DatabaseConnection &connection, Assignment &assignment, QString *error = nullptr);
bool remove(DatabaseConnection &connection, int id, QString *error = nullptr);
/// The login's own records of the items (through dbo.我的练习记录).
bool ownRecords(DatabaseConnection &connection, const QList<int> &items, QList<Record> &out);

/// A time as the server's statements write it (ISO 8601, read the same
/// whatever the server's language).
QString timeLiteral(const QDateTime &time);
/// A server's date text ("yyyy-MM-dd HH:mm:ss[.zzz]") as a time.
QDateTime readTime(const QString &text);

} // namespace Assignments
