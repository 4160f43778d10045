// SPDX-License-Identifier: GPL-3.0-or-later
#include "Assignments.h"

#include "components/data/DatabaseConnection.h"
#include "components/data/ProgramTables.h"
#include "components/data/RecordSet.h"
#include "components/sql/SqlText.h"

#include <QStringList>

#include <algorithm>
#include <functional>

namespace Assignments {

namespace {

QString table(const QString &name)
{
    return ProgramTables::named(ConnectionKind::Odbc, name);
}

void setError(QString *error, const DatabaseConnection &connection)
{
    if (error)
        *error = connection.lastError();
}

bool readAll(DatabaseConnection &connection, const QString &sql, const std::function<void(RecordSet &)> &row)
{
    RecordSet rs;
    rs.bindConnection(&connection);
    if (!rs.open(sql))
        return false;
    for (; !rs.isEof(); rs.moveNext())
        row(rs);
    rs.close();
    return true;
}

QString text(const RecordSet &rs, int field)
{
    QString value;
    rs.readText(field, value);
    return value;
}

int number(const RecordSet &rs, int field)
{
    int value = 0;
    readAnyInt(rs, field, value);
    return value;
}

} // namespace

bool isOpen(const Assignment &assignment, const QDateTime &now)
{
    return assignment.opens <= now && now < assignment.closes;
}

bool examRunning(const Assignment &assignment, const QDateTime &now)
{
    return assignment.exam && isOpen(assignment, now);
}

QString timeLeft(const QDateTime &now, const QDateTime &closes)
{
    const qint64 minutes = (now.secsTo(closes) + 59) / 60;
    if (minutes <= 0)
        return QStringLiteral("已截止");
    const qint64 days = minutes / (24 * 60);
    const qint64 hours = minutes / 60 % 24;
    if (days > 0)
        return QStringLiteral("还剩 %1 天 %2 小时").arg(days).arg(hours);
    if (hours > 0)
        return QStringLiteral("还剩 %1 小时 %2 分").arg(hours).arg(minutes % 60);
    return QStringLiteral("还剩 %1 分").arg(minutes);
}

QString stateText(ItemState state)
{
    switch (state) {
    case ItemState::Solved:
        return QStringLiteral("已完成");
    case ItemState::SolvedLate:
        return QStringLiteral("已完成（迟交）");
    case ItemState::Tried:
        return QStringLiteral("做过，未完成");
    case ItemState::NotTried:
        break;
    }
    return QStringLiteral("未做");
}

ItemState stateOf(const Assignment &assignment, int itemId, const QList<Record> &records)
{
    bool tried = false;
    bool late = false;
    for (const Record &r : records) {
        if (r.itemId != itemId || (assignment.opens.isValid() && r.time < assignment.opens))
            continue;
        tried = true;
        if (r.solved) {
            if (!assignment.closes.isValid() || r.time <= assignment.closes)
                return ItemState::Solved;
            late = true;
        }
    }
    return late ? ItemState::SolvedLate : tried ? ItemState::Tried : ItemState::NotTried;
}

QString timeLiteral(const QDateTime &time)
{
    return SqlText::text(time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
}

QDateTime readTime(const QString &text)
{
    QDateTime t = QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!t.isValid())
        t = QDateTime::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    return t;
}

bool load(DatabaseConnection &connection, QList<Assignment> &out, QDateTime &serverNow, QString *error)
{
    out.clear();
    QHash<int, int> at;
    bool ok = readAll(connection, QStringLiteral("SELECT GETDATE()"),
                      [&](RecordSet &rs) { serverNow = readTime(text(rs, 0)); })
        && readAll(connection,
                   QStringLiteral("SELECT 序号, 名称, 开始, 截止, 考试, 显示判定 FROM %1 ORDER BY 开始, 序号")
                       .arg(table(ProgramTables::assignmentsTable)),
                   [&](RecordSet &rs) {
                       Assignment a;
                       a.id = number(rs, 0);
                       a.name = text(rs, 1);
                       a.opens = readTime(text(rs, 2));
                       a.closes = readTime(text(rs, 3));
                       a.exam = number(rs, 4) != 0;
                       a.showVerdict = number(rs, 5) != 0;
                       at.insert(a.id, int(out.size()));
                       out.append(a);
                   })
        && readAll(connection,
                   QStringLiteral("SELECT 作业, 编号 FROM %1 ORDER BY 作业, 次序, 编号")
                       .arg(table(ProgramTables::assignmentItemsTable)),
                   [&](RecordSet &rs) {
                       const auto found = at.constFind(number(rs, 0));
                       if (found != at.constEnd())
                           out[*found].items.append(number(rs, 1));
                   });
    if (!ok)
        setError(error, connection);
    return ok;
}

bool save(DatabaseConnection &connection, Assignment &assignment, QString *error)
{
    const SqlDialect dialect = connection.dialect();
    const QString assignments = table(ProgramTables::assignmentsTable);
    const QString items = table(ProgramTables::assignmentItemsTable);
    if (!connection.beginTransaction()) {
        setError(error, connection);
        return false;
    }
    bool ok = true;
    const QString values = QStringLiteral("%1, %2, %3, %4, %5")
                               .arg(SqlText::nationalText(dialect, assignment.name), timeLiteral(assignment.opens),
                                    timeLiteral(assignment.closes))
                               .arg(assignment.exam ? 1 : 0)
                               .arg(assignment.showVerdict ? 1 : 0);
    int id = assignment.id;
    if (id == 0) {
        ok = connection.executeSql(
            QStringLiteral("INSERT INTO %1 (名称, 开始, 截止, 考试, 显示判定) VALUES (%2)").arg(assignments, values));
        if (ok) {
            RecordSet rs;
            rs.bindConnection(&connection);
            ok = readSingleInt(rs, QStringLiteral("SELECT MAX(序号) FROM %1").arg(assignments), id) && id > 0;
        }
    } else {
        ok = connection.executeSql(
            QStringLiteral("UPDATE %1 SET 名称 = %2, 开始 = %3, 截止 = %4, 考试 = %5, 显示判定 = %6 WHERE 序号 = %7")
                .arg(assignments, SqlText::nationalText(dialect, assignment.name), timeLiteral(assignment.opens),
                     timeLiteral(assignment.closes))
                .arg(assignment.exam ? 1 : 0)
                .arg(assignment.showVerdict ? 1 : 0)
                .arg(id));
    }
    ok = ok && connection.executeSql(QStringLiteral("DELETE FROM %1 WHERE 作业 = %2").arg(items).arg(id));
    QStringList rows;
    for (int i = 0; i < assignment.items.size(); ++i)
        rows << QStringLiteral("(%1, %2, %3)").arg(id).arg(assignment.items.at(i)).arg(i + 1);
    if (ok && !rows.isEmpty())
        ok = connection.executeSql(
            QStringLiteral("INSERT INTO %1 (作业, 编号, 次序) VALUES %2").arg(items, rows.join(QStringLiteral(", "))));
    if (!ok) {
        setError(error, connection);
        connection.rollbackTransaction();
        return false;
    }
    if (!connection.commitTransaction()) {
        setError(error, connection);
        return false;
    }
    assignment.id = id;
    return true;
}

bool remove(DatabaseConnection &connection, int id, QString *error)
{
    const bool ok = connection.executeSql(
        QStringLiteral("DELETE FROM %1 WHERE 序号 = %2").arg(table(ProgramTables::assignmentsTable)).arg(id));
    if (!ok)
        setError(error, connection);
    return ok;
}

bool ownRecords(DatabaseConnection &connection, const QList<int> &items, QList<Record> &out)
{
    out.clear();
    if (items.isEmpty())
        return true;
    QStringList ids;
    for (int id : items)
        ids << QString::number(id);
    return readAll(connection,
                   QStringLiteral("SELECT 编号, 时间, 完成 FROM %1 WHERE 编号 IN (%2)")
                       .arg(ProgramTables::ownAttempts(&connection), ids.join(QStringLiteral(", "))),
                   [&](RecordSet &rs) {
                       out.append({number(rs, 0), readTime(text(rs, 1)), number(rs, 2) != 0});
                   });
}

} // namespace Assignments
