// SPDX-License-Identifier: GPL-3.0-or-later
#include "ClassProgress.h"

#include "components/data/DatabaseConnection.h"
#include "components/data/ProgramTables.h"
#include "components/data/ReadOnlyRun.h"
#include "components/data/RecordSet.h"
#include "components/sql/SqlText.h"

#include <QHash>

#include <algorithm>

namespace ClassProgress {

namespace {

// Runs a query whose rows the caller reads; error set on failure. In a
// read-only scope: a transaction the teacher left open stays as it was,
// even when the query fails.
bool openQuery(DatabaseConnection &connection, RecordSet &rs, const QString &sql, QString &error)
{
    if (ReadOnlyRun::openOnce(connection, sql, rs))
        return true;
    error = connection.lastError();
    return false;
}

int intAt(const RecordSet &rs, int row, int field)
{
    return rs.isNull(row, field) ? 0 : rs.textAt(row, field).toInt();
}

} // namespace

bool askMayReadAll(DatabaseConnection &connection, bool &mayRead)
{
    RecordSet rs;
    QString error;
    const QString sql = connection.kind() == ConnectionKind::Odbc
        ? QStringLiteral("SELECT HAS_PERMS_BY_NAME(%1, 'OBJECT', 'SELECT')")
              .arg(SqlText::nationalText(connection.dialect(), ProgramTables::attempts(&connection)))
        : QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = %1")
              .arg(SqlText::text(ProgramTables::attemptsTable));
    if (!openQuery(connection, rs, sql, error))
        return false;
    mayRead = rs.recordCount() == 1 && intAt(rs, 0, 0) == 1;
    rs.close();
    return true;
}

bool mayReadAll(DatabaseConnection &connection)
{
    bool mayRead = false;
    return askMayReadAll(connection, mayRead) && mayRead;
}

bool read(DatabaseConnection &connection, Table &out, QString &error)
{
    const QString catalogue = ProgramTables::catalogue(&connection);
    const QString answers = ProgramTables::answers(&connection);
    out = Table();
    RecordSet rs;
    if (!openQuery(
            connection, rs,
            QStringLiteral("SELECT c.编号, c.事件, (SELECT COUNT(*) FROM %1 e JOIN %2 i ON i.编号 = e.编号 WHERE "
                           "i.父编号 = c.编号) FROM %2 c WHERE c.父编号 = 0 ORDER BY c.级别, c.编号")
                .arg(answers, catalogue),
            error))
        return false;
    QHash<int, int> column; // chapter 编号 -> its place
    for (int row = 0; row < rs.recordCount(); ++row) {
        Chapter chapter;
        chapter.id = intAt(rs, row, 0);
        chapter.name = rs.textAt(row, 1);
        chapter.exercises = intAt(rs, row, 2);
        column.insert(chapter.id, int(out.chapters.size()));
        out.chapters.append(chapter);
    }
    rs.close();

    // Counted by the server: a row per learner and chapter, however many
    // attempts there are.
    if (!openQuery(connection, rs,
                   QStringLiteral("SELECT r.登录名, i.父编号, COUNT(DISTINCT CASE WHEN r.完成 = 1 AND EXISTS (SELECT 1 "
                                  "FROM %1 e WHERE e.编号 = r.编号) THEN r.编号 END), COUNT(*), MAX(r.时间) FROM %2 r "
                                  "JOIN %3 i ON i.编号 = r.编号 GROUP BY r.登录名, i.父编号")
                       .arg(answers, ProgramTables::attempts(&connection), catalogue),
                   error))
        return false;
    QHash<QString, int> learnerAt;
    for (int row = 0; row < rs.recordCount(); ++row) {
        const auto chapter = column.constFind(intAt(rs, row, 1));
        if (chapter == column.cend())
            continue;
        const QString login = rs.textAt(row, 0);
        auto found = learnerAt.constFind(login);
        if (found == learnerAt.cend()) {
            Learner learner;
            learner.login = login;
            learner.cells.resize(out.chapters.size());
            found = learnerAt.insert(login, int(out.learners.size()));
            out.learners.append(learner);
        }
        Learner &learner = out.learners[*found];
        Cell &cell = learner.cells[*chapter];
        cell.solved = intAt(rs, row, 2);
        cell.attempts = intAt(rs, row, 3);
        cell.last = timeText(rs.textAt(row, 4));
        learner.solved += cell.solved;
        learner.attempts += cell.attempts;
        learner.last = std::max(learner.last, cell.last);
    }
    rs.close();
    std::sort(out.learners.begin(), out.learners.end(),
              [](const Learner &a, const Learner &b) { return a.login < b.login; });
    return true;
}

bool readAttempts(DatabaseConnection &connection, const QString &login, int chapterId, QList<Attempt> &out,
                  QString &error)
{
    out.clear();
    RecordSet rs;
    if (!openQuery(
            connection, rs,
            QStringLiteral("SELECT r.时间, r.编号, i.事件, r.完成, r.差异, r.语句 FROM %1 r JOIN %2 i ON i.编号 = "
                           "r.编号 WHERE r.登录名 = %3 AND i.父编号 = %4 ORDER BY r.时间, r.序号")
                .arg(ProgramTables::attempts(&connection), ProgramTables::catalogue(&connection),
                     SqlText::nationalText(connection.dialect(), login), integerText(chapterId)),
            error))
        return false;
    for (int row = 0; row < rs.recordCount(); ++row) {
        Attempt a;
        a.time = timeText(rs.textAt(row, 0));
        a.itemId = intAt(rs, row, 1);
        a.itemName = rs.textAt(row, 2);
        a.solved = intAt(rs, row, 3) == 1;
        a.difference = rs.textAt(row, 4);
        a.statement = rs.textAt(row, 5);
        out.append(a);
    }
    rs.close();
    return true;
}

} // namespace ClassProgress
