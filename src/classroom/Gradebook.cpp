// SPDX-License-Identifier: GPL-3.0-or-later
#include "Gradebook.h"

#include "components/data/DatabaseConnection.h"
#include "components/data/ProgramTables.h"
#include "components/data/RecordSet.h"
#include "components/grid/GridExport.h"

#include <QSaveFile>
#include <QSet>

#include <algorithm>

namespace Gradebook {

namespace {

QString table(const QString &name)
{
    return ProgramTables::named(ConnectionKind::Odbc, name);
}

} // namespace

bool read(DatabaseConnection &connection, QList<Sheet> &out, QString *error)
{
    out.clear();
    QList<Assignments::Assignment> assignments;
    QDateTime now;
    if (!Assignments::load(connection, assignments, now, error))
        return false;
    QHash<int, int> sheetOf;
    QHash<int, QString> names;
    for (const Assignments::Assignment &a : assignments) {
        sheetOf.insert(a.id, int(out.size()));
        Sheet sheet;
        sheet.assignment = a;
        out.append(sheet);
    }
    RecordSet rs;
    rs.bindConnection(&connection);
    const auto fail = [&] {
        if (error)
            *error = connection.lastError();
        return false;
    };
    if (!rs.open(QStringLiteral("SELECT DISTINCT i.编号, i.事件 FROM %1 AS i JOIN %2 AS t ON t.编号 = i.编号")
                     .arg(ProgramTables::catalogue(&connection), table(ProgramTables::assignmentItemsTable))))
        return fail();
    for (; !rs.isEof(); rs.moveNext()) {
        int id = 0;
        QString name;
        readAnyInt(rs, 0, id);
        rs.readText(1, name);
        names.insert(id, name);
    }
    rs.close();
    QStringList logins;
    if (!rs.open(
            QStringLiteral("SELECT DISTINCT 登录名 FROM %1 ORDER BY 登录名").arg(ProgramTables::attempts(&connection))))
        return fail();
    for (; !rs.isEof(); rs.moveNext()) {
        QString login;
        rs.readText(0, login);
        logins.append(login);
    }
    rs.close();
    for (Sheet &sheet : out) {
        for (int id : sheet.assignment.items)
            sheet.itemNames.append(names.value(id, QString::number(id)));
        sheet.logins = logins;
        for (const QString &login : logins)
            sheet.scores.insert(login, QList<Score>(sheet.assignment.items.size()));
    }
    // One pass over the records, grouped on the server: per assignment,
    // learner and item, the attempts, whether solved in time and at all.
    if (!rs.open(QStringLiteral("SELECT t.作业, r.登录名, r.编号, COUNT(*), "
                                "MAX(CASE WHEN r.完成 = 1 AND r.时间 <= a.截止 THEN 1 ELSE 0 END), "
                                "MAX(CASE WHEN r.完成 = 1 THEN 1 ELSE 0 END) "
                                "FROM %1 AS r JOIN %2 AS t ON t.编号 = r.编号 JOIN %3 AS a ON a.序号 = t.作业 "
                                "WHERE r.时间 >= a.开始 GROUP BY t.作业, r.登录名, r.编号")
                     .arg(ProgramTables::attempts(&connection), table(ProgramTables::assignmentItemsTable),
                          table(ProgramTables::assignmentsTable))))
        return fail();
    for (; !rs.isEof(); rs.moveNext()) {
        int assignment = 0;
        int item = 0;
        int attempts = 0;
        int inTime = 0;
        int solved = 0;
        QString login;
        readAnyInt(rs, 0, assignment);
        rs.readText(1, login);
        readAnyInt(rs, 2, item);
        readAnyInt(rs, 3, attempts);
        readAnyInt(rs, 4, inTime);
        readAnyInt(rs, 5, solved);
        const auto found = sheetOf.constFind(assignment);
        if (found == sheetOf.constEnd())
            continue;
        Sheet &sheet = out[*found];
        const int column = int(sheet.assignment.items.indexOf(item));
        auto scores = sheet.scores.find(login);
        if (column < 0 || scores == sheet.scores.end())
            continue;
        Score &score = (*scores)[column];
        score.attempts = attempts;
        score.solved = solved ? 1 : 0;
        score.late = solved && !inTime ? 1 : 0;
    }
    rs.close();
    return true;
}

QStringList csvLines(const QList<Sheet> &sheets)
{
    QStringList lines;
    const auto row = [](const QStringList &fields) {
        QStringList quoted;
        quoted.reserve(fields.size());
        for (const QString &f : fields)
            quoted.append(GridExport::csvField(f));
        return quoted.join(QLatin1Char(','));
    };
    for (const Sheet &sheet : sheets) {
        const Assignments::Assignment &a = sheet.assignment;
        lines << row({QStringLiteral("作业"), a.name, QStringLiteral("开始"),
                      a.opens.toString(QStringLiteral("yyyy-MM-dd HH:mm")), QStringLiteral("截止"),
                      a.closes.toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                      a.exam ? QStringLiteral("考试") : QStringLiteral("作业")});
        QStringList heading{QStringLiteral("登录名")};
        for (const QString &name : sheet.itemNames)
            heading << name + QStringLiteral(" 完成") << name + QStringLiteral(" 迟交")
                    << name + QStringLiteral(" 次数");
        heading << QStringLiteral("完成合计") << QStringLiteral("迟交合计") << QStringLiteral("次数合计");
        lines << row(heading);
        for (const QString &login : sheet.logins) {
            QStringList fields{login};
            Score total;
            for (const Score &s : sheet.scores.value(login)) {
                fields << QString::number(s.solved) << QString::number(s.late) << QString::number(s.attempts);
                total.solved += s.solved;
                total.late += s.late;
                total.attempts += s.attempts;
            }
            fields << QString::number(total.solved) << QString::number(total.late) << QString::number(total.attempts);
            lines << row(fields);
        }
        lines << QString();
    }
    return lines;
}

bool write(const QString &path, const QList<Sheet> &sheets, QString *error)
{
    QSaveFile file(path);
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QString &line : csvLines(sheets))
        bytes += line.toUtf8() + "\r\n";
    const bool ok = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    if (!ok && error)
        *error = file.errorString();
    return ok;
}

} // namespace Gradebook
