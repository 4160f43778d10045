// SPDX-License-Identifier: GPL-3.0-or-later
#include "ClassReset.h"

#include "components/data/DatabaseConnection.h"
#include "components/data/ProgramTables.h"
#include "components/data/ReadOnlyRun.h"
#include "components/data/RecordSet.h"
#include "components/data/SchemaReset.h"
#include "components/sql/SqlText.h"

#include <algorithm>

namespace ClassReset {

namespace {

/// The WHERE clause of the period's records; empty for all of them.
QString periodCondition(const DatabaseConnection &connection, Period period, const QDate &today)
{
    if (period == Period::All || period == Period::None)
        return QString();
    const QDate from = period == Period::Today ? today : today.addDays(-6);
    // yyyyMMdd reads the same under every date format of SQL Server.
    const QString format =
        connection.dialect() == SqlDialect::Tsql ? QStringLiteral("yyyyMMdd") : QStringLiteral("yyyy-MM-dd");
    return QStringLiteral(" WHERE 时间 >= %1").arg(SqlText::text(from.toString(format)));
}

} // namespace

QString periodText(Period period)
{
    switch (period) {
    case Period::None:
        return QString();
    case Period::Today:
        return QStringLiteral("今天");
    case Period::Week:
        return QStringLiteral("最近 7 天");
    case Period::All:
        return QStringLiteral("全部");
    }
    return QString();
}

QString confirmation(const QStringList &learners, Period period, int records)
{
    QString text = QStringLiteral("将以每个学员的身份清空下列 %1 名学员自己架构里的全部表和视图，"
                                  "让他们的练习数据回到课程开始时的样子：\n%2\n")
                       .arg(learners.size())
                       .arg(learners.join(QStringLiteral("、")));
    if (period == Period::None)
        text += QStringLiteral("练习记录全部保留。\n");
    else
        text += QStringLiteral("并删除%1的练习记录，共 %2 条。\n").arg(periodText(period)).arg(records);
    text += QStringLiteral("dbo 里全班共用的表不受影响。此操作不能撤销，确定要继续吗？");
    return text;
}

int countRecords(DatabaseConnection &connection, Period period, const QDate &today)
{
    if (period == Period::None)
        return 0;
    RecordSet rs;
    if (!ReadOnlyRun::openOnce(
            connection,
            QStringLiteral("SELECT COUNT(*) FROM %1%2")
                .arg(ProgramTables::attempts(&connection), periodCondition(connection, period, today)),
            rs))
        return -1;
    const int count = rs.recordCount() == 1 ? rs.textAt(0, 0).toInt() : -1;
    rs.close();
    return count;
}

Result run(DatabaseConnection &connection, const QStringList &logins, Period period, const QDate &today)
{
    Result result;
    for (const QString &login : logins) {
        if (!connection.executeSql(
                QStringLiteral("EXECUTE AS USER = %1").arg(SqlText::nationalText(connection.dialect(), login)))) {
            result.failed.append(QStringLiteral("%1：%2").arg(login, connection.lastError()));
            continue;
        }
        const SchemaReset::Result reset = SchemaReset::resetOwnSchema(connection);
        const bool back = connection.executeSql(QStringLiteral("REVERT"));
        if (reset.outcome == SchemaReset::Outcome::Done)
            result.reset.append(login);
        else
            result.failed.append(QStringLiteral("%1：%2").arg(login,
                                                              reset.outcome == SchemaReset::Outcome::Shared
                                                                  ? QStringLiteral("默认架构是 dbo，没有清空")
                                                                  : reset.error));
        if (!back) {
            // Without its own identity the connection must not go on as the learner.
            result.error = QStringLiteral("无法回到自己的身份：") + connection.lastError();
            return result;
        }
    }
    if (period != Period::None) {
        const QString sql = QStringLiteral("DELETE FROM %1%2")
                                .arg(ProgramTables::attempts(&connection), periodCondition(connection, period, today));
        const int before = countRecords(connection, period, today);
        if (connection.executeSql(sql))
            result.deleted = std::max(before, 0);
        else
            result.error = connection.lastError();
    }
    return result;
}

} // namespace ClassReset
