// SPDX-License-Identifier: GPL-3.0-or-later
#include "ClassProgress.h"

#include "components/data/DatabaseConnection.h"
#include "components/data/ProgramTables.h"
#include "components/data/ReadOnlyRun.h"
#include "components/data/RecordSet.h"
#include "components/sql/SqlText.h"
#include "exercises/ExerciseChecker.h"
#include "exercises/rules/ExerciseAttempt.h"
#include "exercises/rules/ExerciseRules.h"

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
    // attempts there are. What is solved comes from the claims below.
    if (!openQuery(
            connection, rs,
            QStringLiteral("SELECT r.登录名, i.父编号, COUNT(*), MAX(r.时间) FROM %1 r JOIN %2 i ON i.编号 = r.编号 "
                           "GROUP BY r.登录名, i.父编号")
                .arg(ProgramTables::attempts(&connection), catalogue),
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
        cell.attempts = intAt(rs, row, 2);
        cell.last = timeText(rs.textAt(row, 3));
        learner.attempts += cell.attempts;
        learner.last = std::max(learner.last, cell.last);
    }
    rs.close();
    std::sort(out.learners.begin(), out.learners.end(),
              [](const Learner &a, const Learner &b) { return a.login < b.login; });

    // The records that say solved, on items with an exercise, newest first
    // per learner and item: they count once re-checked (applyRechecks).
    if (!openQuery(connection, rs,
                   QStringLiteral("SELECT r.序号, r.登录名, r.编号, i.父编号, r.语句 FROM %1 r JOIN %2 i ON i.编号 = "
                                  "r.编号 WHERE r.完成 = 1 AND EXISTS (SELECT 1 FROM %3 e WHERE e.编号 = r.编号) "
                                  "ORDER BY r.登录名, r.编号, r.序号 DESC")
                       .arg(ProgramTables::attempts(&connection), catalogue, answers),
                   error))
        return false;
    for (int row = 0; row < rs.recordCount(); ++row) {
        const auto chapter = column.constFind(intAt(rs, row, 3));
        if (chapter == column.cend())
            continue;
        const QString login = rs.textAt(row, 1);
        const int itemId = intAt(rs, row, 2);
        if (out.claims.isEmpty() || out.claims.last().login != login || out.claims.last().itemId != itemId)
            out.claims.append(ClaimGroup{login, *chapter, itemId, {}});
        out.claims.last().claims.append(Claim{intAt(rs, row, 0), rs.isNull(row, 4) ? QString() : rs.textAt(row, 4)});
    }
    rs.close();

    if (!openQuery(connection, rs, QStringLiteral("SELECT 编号, 答案 FROM %1").arg(answers), error))
        return false;
    for (int row = 0; row < rs.recordCount(); ++row)
        out.answers.insert(intAt(rs, row, 0), rs.textAt(row, 1));
    rs.close();
    applyRechecks(out, {});
    return true;
}

Recheck recheck(DatabaseConnection &connection, const QString &login, const QString &statement, const QString &answer)
{
    const SqlDialect dialect = connection.dialect();
    if (statement.trimmed().isEmpty())
        return {false, QStringLiteral("记录里没有语句")};
    const ExerciseRules::AnswerReading reading = ExerciseRules::readAnswer(answer, dialect);
    if (!reading.readOnly)
        return {false, QStringLiteral("答案不是单条只读查询，无法复核")};
    // As the verdict: a query that reads none of the answer's tables is no
    // attempt, whatever it returns.
    if (!ExerciseRules::isAttempt(statement, answer, dialect))
        return {false, QStringLiteral("语句不是对这道题的解答（没有读答案用到的表）")};

    // Both run as the learner (the learner's tables first, then dbo's, and
    // the learner's rights), read-only and rolled back, as the learner's
    // program ran them when it gave its verdict.
    const bool server = connection.kind() == ConnectionKind::Odbc;
    if (server
        && !connection.executeSql(QStringLiteral("EXECUTE AS USER = %1").arg(SqlText::nationalText(dialect, login))))
        return {false, QStringLiteral("无法以 %1 的身份执行：%2").arg(login, connection.lastError()),
                connection.isLinkLost()};
    Recheck result;
    {
        ReadOnlyRun run(connection);
        RecordSet mine;
        RecordSet expected;
        if (!run.open(statement, mine)) {
            result.reason = run.failure() == ReadOnlyRun::Failure::NotReadOnly
                ? QStringLiteral("语句不是单条只读查询")
                : QStringLiteral("语句执行出错：%1").arg(run.error().message);
        } else if (!run.open(answer, expected)) {
            result.reason = QStringLiteral("答案执行出错：%1").arg(run.error().message);
        } else {
            const bool sameShape =
                mine.fieldCount() == expected.fieldCount() && mine.recordCount() == expected.recordCount();
            QList<int> sortColumns;
            if (!ExerciseRules::sortColumns(reading, expected.fieldNames(), sortColumns))
                sortColumns.clear();
            const ExerciseRules::ResultDifference difference = sameShape
                ? ExerciseRules::resultDifference(ExerciseChecker::shown(mine), ExerciseChecker::shown(expected),
                                                  reading.ordered, sortColumns)
                : ExerciseRules::shapeDifference(mine.fieldCount(), mine.recordCount(), expected.fieldCount(),
                                                 expected.recordCount());
            result.passed = difference.same();
            if (!result.passed)
                result.reason = difference.sentence();
        }
        mine.close();
        expected.close();
        run.finish();
    }
    if (server && !connection.isLinkLost() && !connection.executeSql(QStringLiteral("REVERT")))
        return {false, QStringLiteral("无法回到自己的身份：%1").arg(connection.lastError()), true};
    result.broken = connection.isLinkLost();
    return result;
}

bool readAttempts(DatabaseConnection &connection, const QString &login, int chapterId, QList<Attempt> &out,
                  QString &error)
{
    out.clear();
    RecordSet rs;
    if (!openQuery(connection, rs,
                   QStringLiteral(
                       "SELECT r.时间, r.编号, i.事件, r.完成, r.差异, r.语句, r.序号 FROM %1 r JOIN %2 i ON i.编号 = "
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
        a.statement = rs.isNull(row, 5) ? QString() : rs.textAt(row, 5);
        a.serial = intAt(rs, row, 6);
        out.append(a);
    }
    rs.close();
    return true;
}

} // namespace ClassProgress
