// SPDX-License-Identifier: GPL-3.0-or-later
#include "ClassProgress.h"

#include "components/data/DatabaseConnection.h"
#include "components/data/ReadOnlyRun.h"
#include "components/data/RecordSet.h"
#include "components/sql/SqlText.h"

#include <QHash>

#include <algorithm>

namespace ClassProgress {

namespace {

// On an ODBC connection every table is named in schema dbo through this prefix; on any other kind
// the prefix is empty and the names stand bare.
QString schemaOf(DatabaseConnection &connection)
{
    return connection.kind() == ConnectionKind::Odbc ? QStringLiteral("dbo.") : QString();
}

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

// A NULL field reads as 0, as does text that QString::toInt cannot parse, so callers never see a
// failed conversion.
int intAt(const RecordSet &rs, int row, int field)
{
    return rs.isNull(row, field) ? 0 : rs.textAt(row, field).toInt();
}

} // namespace

// Only the first 19 characters are kept and a T at index 10 becomes a space, so
// "yyyy-MM-ddTHH:mm:ss.zzz" gives "yyyy-MM-dd HH:mm:ss"; text of 10 characters or fewer comes back
// unchanged.
QString timeText(const QString &stored)
{
    // "2026-12-13 18:00:05.123", "2026-12-13T18:00:05": to the second.
    QString text = stored.left(19);
    if (text.size() > 10 && text.at(10) == QLatin1Char('T'))
        text[10] = QLatin1Char(' ');
    return text;
}

// A failed query counts as no right; exactly one row whose first value is 1 is needed, and a NULL
// there reads as 0 and also gives false.
bool mayReadAll(DatabaseConnection &connection)
{
    RecordSet rs;
    QString error;
    if (connection.kind() == ConnectionKind::Odbc) {
        if (!openQuery(connection, rs, QStringLiteral("SELECT HAS_PERMS_BY_NAME(N'dbo.练习记录', 'OBJECT', 'SELECT')"),
                       error))
            return false;
        return rs.recordCount() == 1 && intAt(rs, 0, 0) == 1;
    }
    return openQuery(connection, rs, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = '练习记录'"),
                     error)
        && rs.recordCount() == 1 && intAt(rs, 0, 0) == 1;
}

bool read(DatabaseConnection &connection, Table &out, QString &error)
{
    const QString s = schemaOf(connection);
    // out is reset first; if the second query fails, it keeps the chapters already read but no
    // learners.
    out = Table();
    RecordSet rs;
    // One row per chapter (父编号 0), ordered by 级别 then 编号; the third column counts rows of sql练习表
    // joined to the chapter's direct children.
    if (!openQuery(
            connection, rs,
            QStringLiteral("SELECT c.编号, c.事件, (SELECT COUNT(*) FROM %1sql练习表 e JOIN %1sql信息表 i ON i.编号 "
                           "= e.编号 WHERE i.父编号 = c.编号) FROM %1sql信息表 c WHERE c.父编号 = 0 ORDER BY "
                           "c.级别, c.编号")
                .arg(s),
            error))
        return false;
    // A chapter's index here is also its index in every learner's cells.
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
                                  "FROM %1sql练习表 e WHERE e.编号 = r.编号) THEN r.编号 END), COUNT(*), MAX(r.时间) "
                                  "FROM %1练习记录 r JOIN %1sql信息表 i ON i.编号 = r.编号 GROUP BY r.登录名, i.父编号")
                       .arg(s),
                   error))
        return false;
    QHash<QString, int> learnerAt;
    for (int row = 0; row < rs.recordCount(); ++row) {
        // An attempt whose item's parent is not a chapter read above, such as an item two levels
        // down, is skipped and counts nowhere.
        const auto chapter = column.constFind(intAt(rs, row, 1));
        if (chapter == column.cend())
            continue;
        const QString login = rs.textAt(row, 0);
        auto found = learnerAt.constFind(login);
        // A login's first row creates its learner with an empty cell for each chapter, so later
        // rows can index cells by chapter position.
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
        // timeText gives fixed-width text, so the larger string is the later time and an empty one
        // loses to any.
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
    const QString s = schemaOf(connection);
    out.clear();
    RecordSet rs;
    // The login goes in as a quoted literal, with N before it on SQL Server so it is read as
    // Unicode.
    const QString quoted =
        (connection.kind() == ConnectionKind::Odbc ? QStringLiteral("N") : QString()) + quoteSqlText(login);
    // Attempts with the same 时间 keep the order of 序号.
    if (!openQuery(connection, rs,
                   QStringLiteral("SELECT r.时间, r.编号, i.事件, r.完成, r.差异, r.语句 FROM %1练习记录 r JOIN "
                                  "%1sql信息表 i ON i.编号 = r.编号 WHERE r.登录名 = %2 AND i.父编号 = %3 ORDER BY "
                                  "r.时间, r.序号")
                       .arg(s, quoted, integerText(chapterId)),
                   error))
        return false;
    for (int row = 0; row < rs.recordCount(); ++row) {
        Attempt a;
        a.time = timeText(rs.textAt(row, 0));
        a.itemId = intAt(rs, row, 1);
        a.itemName = rs.textAt(row, 2);
        // Only 1 counts as solved; NULL or any other value gives false.
        a.solved = intAt(rs, row, 3) == 1;
        a.difference = rs.textAt(row, 4);
        a.statement = rs.textAt(row, 5);
        out.append(a);
    }
    rs.close();
    return true;
}

QList<Learner> filtered(const QList<Learner> &learners, const QString &filter)
{
    const QString wanted = filter.trimmed();
    // A filter of only spaces counts as empty and returns every learner.
    if (wanted.isEmpty())
        return learners;
    QList<Learner> out;
    for (const Learner &learner : learners) {
        if (learner.login.contains(wanted, Qt::CaseInsensitive))
            out.append(learner);
    }
    return out;
}

QString cellText(const Cell &cell, const Chapter &chapter)
{
    // No attempts leaves the cell blank even when the chapter has exercises.
    if (cell.attempts == 0)
        return QString();
    // Solved 2 of 5 exercises over 7 attempts gives "2/5（7次）".
    return QStringLiteral("%1/%2（%3次）").arg(cell.solved).arg(chapter.exercises).arg(cell.attempts);
}

} // namespace ClassProgress
