// SPDX-License-Identifier: GPL-3.0-or-later
#include "ClassProgress.h"

#include "classroom/rules/ClassMistakes.h"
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
    // The rows are in rs only when this returns true; on failure error takes the connection's last
    // error text, so each caller can hand the server's own message up unchanged.
    if (ReadOnlyRun::openOnce(connection, sql, rs))
        return true;
    error = connection.lastError();
    return false;
}

int intAt(const RecordSet &rs, int row, int field)
{
    // A NULL field reads as 0, and so does text that is not an integer, since QString::toInt gives
    // 0 when it fails; callers therefore never see a parse failure, only zeros.
    return rs.isNull(row, field) ? 0 : rs.textAt(row, field).toInt();
}

} // namespace

// The return value says only whether the question was answered; mayRead is written just when it
// was, so a failed query leaves the caller's value as it was. On ODBC it asks HAS_PERMS_BY_NAME
// for SELECT on the attempts table; on the other kind it only counts tables of that name in
// sqlite_master, so any local database holding the table reads all.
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
    // True only for exactly one row whose value is 1; HAS_PERMS_BY_NAME's NULL (an object it
    // cannot find) reads as 0 through intAt and so gives false.
    mayRead = rs.recordCount() == 1 && intAt(rs, 0, 0) == 1;
    rs.close();
    return true;
}

// A failed question and a "no" both give false here; a caller that must tell them apart uses
// askMayReadAll.
bool mayReadAll(DatabaseConnection &connection)
{
    bool mayRead = false;
    return askMayReadAll(connection, mayRead) && mayRead;
}

// Builds the class table in a chain of queries, returning false with error at the first that
// fails; out is reset first, so after a failure it holds only what was read before that query.
// previous, when given, lets the solved claims of an earlier reading be kept.
bool read(DatabaseConnection &connection, Table &out, QString &error, const Table *previous)
{
    const QString catalogue = ProgramTables::catalogue(&connection);
    const QString answers = ProgramTables::answers(&connection);
    out = Table();
    RecordSet rs;
    // Chapters are the top-level catalogue rows (父编号 = 0) in 级别, 编号 order; the third column counts
    // the items under each chapter that have an answer, which is the chapter's number of
    // exercises.
    if (!openQuery(
            connection, rs,
            QStringLiteral("SELECT c.编号, c.事件, (SELECT COUNT(*) FROM %1 e JOIN %2 i ON i.编号 = e.编号 WHERE "
                           "i.父编号 = c.编号) FROM %2 c WHERE c.父编号 = 0 ORDER BY c.级别, c.编号")
                .arg(answers, catalogue),
            error))
        return false;
    // Later queries use column both to place a row in its chapter's cell and to drop rows whose
    // item sits under no known chapter.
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
    const auto counts = [&](const QString &hinted) {
        // %3 is an extra selected column, empty or ", COUNT(r.提示)"; COUNT of a column skips NULLs,
        // so it counts the records that had hints written beside them.
        return QStringLiteral(
                   "SELECT r.登录名, i.父编号, COUNT(*), MAX(r.时间)%3 FROM %1 r JOIN %2 i ON i.编号 = r.编号 "
                   "GROUP BY r.登录名, i.父编号")
            .arg(ProgramTables::attempts(&connection), catalogue, hinted);
    };
    // With the attempts followed by hints; a table made before the column
    // 提示 is counted without them.
    const bool withHints = openQuery(connection, rs, counts(QStringLiteral(", COUNT(r.提示)")), error);
    // Any failure of the hinted query, not only a missing 提示 column, leads to the plain retry;
    // error is then overwritten, so a double failure reports the second query's message.
    if (!withHints && !openQuery(connection, rs, counts(QString()), error))
        return false;
    QHash<QString, int> learnerAt;
    // A login's row, made (with empty chapters) the first time it is named.
    auto learnerOf = [&](const QString &login) -> Learner & {
        // The first naming of a login appends a Learner with one empty cell per chapter and stores
        // its index; the returned reference must not be held across a call that appends another
        // learner, since the list may reallocate.
        auto found = learnerAt.constFind(login);
        if (found == learnerAt.cend()) {
            Learner learner;
            learner.login = login;
            learner.cells.resize(out.chapters.size());
            found = learnerAt.insert(login, int(out.learners.size()));
            out.learners.append(learner);
        }
        return out.learners[*found];
    };
    for (int row = 0; row < rs.recordCount(); ++row) {
        // Items whose parent is not a top-level chapter are left out of the counts.
        const auto chapter = column.constFind(intAt(rs, row, 1));
        if (chapter == column.cend())
            continue;
        const QString login = rs.textAt(row, 0);
        Learner &learner = learnerOf(login);
        Cell &cell = learner.cells[*chapter];
        cell.attempts = intAt(rs, row, 2);
        cell.last = timeText(rs.textAt(row, 3));
        // Without the 提示 column every cell shows 0 hinted records.
        cell.hinted = withHints ? intAt(rs, row, 4) : 0;
        learner.attempts += cell.attempts;
        // The learner's last time is the greatest of its chapters' last times, so it follows the
        // newest record in any chapter.
        learner.last = std::max(learner.last, cell.last);
    }
    rs.close();

    // The roster: every learner on it is listed, those who have not begun
    // at 0; a database made before the roster has none.
    bool hasRoster = false;
    const QString roster = ProgramTables::named(connection.kind(), ProgramTables::rosterTable);
    if (!openQuery(connection, rs,
                   connection.kind() == ConnectionKind::Odbc
                       ? QStringLiteral("SELECT CASE WHEN OBJECT_ID(%1) IS NULL THEN 0 ELSE 1 END")
                             .arg(SqlText::nationalText(connection.dialect(), roster))
                       : QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = %1")
                             .arg(SqlText::text(ProgramTables::rosterTable)),
                   error))
        return false;
    // On SQL Server OBJECT_ID gives NULL for a table that does not exist, which the CASE turns
    // into 0; only exactly one row holding 1 means the roster is there.
    hasRoster = rs.recordCount() == 1 && intAt(rs, 0, 0) == 1;
    rs.close();
    if (hasRoster) {
        if (!openQuery(connection, rs, QStringLiteral("SELECT 登录名, 姓名 FROM %1").arg(roster), error))
            return false;
        for (int row = 0; row < rs.recordCount(); ++row) {
            const QString login = rs.textAt(row, 0);
            // A roster login with no records gets a row of empty cells here; one with records
            // keeps its counts and gains its name.
            Learner &learner = learnerOf(login);
            learner.name = rs.isNull(row, 1) ? QString() : rs.textAt(row, 1);
            learner.onRoster = true;
        }
        rs.close();
    }

    // Each learner's latest record: the verdict and the statement.
    if (!openQuery(connection, rs,
                   QStringLiteral("SELECT r.登录名, r.完成, r.差异, r.语句 FROM %1 r WHERE r.序号 IN "
                                  "(SELECT MAX(l.序号) FROM %1 l GROUP BY l.登录名)")
                       .arg(ProgramTables::attempts(&connection)),
                   error))
        return false;
    // 序号 is an identity, so the highest per login is its latest record; logins not already listed
    // (records only on items outside known chapters) are skipped.
    for (int row = 0; row < rs.recordCount(); ++row) {
        const auto found = learnerAt.constFind(rs.textAt(row, 0));
        if (found == learnerAt.cend())
            continue;
        Learner &learner = out.learners[*found];
        // A NULL 差异 on an unsolved record leaves the text as "未完成：" with nothing after it.
        learner.lastVerdict = intAt(rs, row, 1) == 1
            ? QStringLiteral("完成")
            : QStringLiteral("未完成：") + (rs.isNull(row, 2) ? QString() : rs.textAt(row, 2));
        learner.lastStatement = rs.isNull(row, 3) ? QString() : rs.textAt(row, 3);
    }
    rs.close();
    // The sort moves learners, so the indexes in learnerAt are stale from here on; it has to stay
    // after the last lookup through learnerAt.
    std::sort(out.learners.begin(), out.learners.end(),
              [](const Learner &a, const Learner &b) { return a.login < b.login; });

    // The exercises, chapter by chapter, with their attempts and learners.
    if (!openQuery(connection, rs,
                   QStringLiteral("SELECT i.编号, i.父编号, i.事件 FROM %1 i JOIN %2 e ON e.编号 = i.编号 "
                                  "ORDER BY i.父编号, i.级别, i.编号")
                       .arg(catalogue, answers),
                   error))
        return false;
    // Filled only after the stable sort below, so the stored indexes are the exercises' final
    // places.
    QHash<int, int> exerciseAt;
    for (int row = 0; row < rs.recordCount(); ++row) {
        const auto chapter = column.constFind(intAt(rs, row, 1));
        if (chapter == column.cend())
            continue;
        Exercise exercise;
        exercise.itemId = intAt(rs, row, 0);
        exercise.chapter = *chapter;
        exercise.name = rs.textAt(row, 2);
        out.exercises.append(exercise);
    }
    rs.close();
    // The SQL orders by 父编号, but chapters are shown in 级别, 编号 order; the stable sort by chapter
    // index regroups them into that order while keeping each chapter's exercises in the SQL's 级别,
    // 编号 order.
    std::stable_sort(out.exercises.begin(), out.exercises.end(),
                     [](const Exercise &a, const Exercise &b) { return a.chapter < b.chapter; });
    for (int i = 0; i < out.exercises.size(); ++i)
        exerciseAt.insert(out.exercises.at(i).itemId, i);
    // The attempts by exercise, verdict and what differed, in one pass: the
    // attempts of each exercise, and its wrong results merged by kind.
    if (!openQuery(connection, rs,
                   QStringLiteral("SELECT r.编号, r.完成, r.差异, COUNT(*) FROM %1 r GROUP BY r.编号, r.完成, r.差异")
                       .arg(ProgramTables::attempts(&connection)),
                   error))
        return false;
    // Per item, the number of wrong records in each kind of difference; differenceKind merges
    // differences that differ only in detail, so their counts add up under one key.
    QHash<int, QHash<QString, int>> kinds;
    for (int row = 0; row < rs.recordCount(); ++row) {
        const auto found = exerciseAt.constFind(intAt(rs, row, 0));
        if (found == exerciseAt.cend())
            continue;
        // Every record, solved or not, adds to the exercise's attempts; only unsolved ones (完成 =
        // 0) feed kinds.
        const int count = intAt(rs, row, 3);
        out.exercises[*found].attempts += count;
        if (intAt(rs, row, 1) == 0)
            kinds[intAt(rs, row, 0)]
                 [ClassMistakes::differenceKind(rs.isNull(row, 2) ? QString() : rs.textAt(row, 2))] += count;
    }
    rs.close();
    for (auto it = kinds.cbegin(); it != kinds.cend(); ++it) {
        Exercise &exercise = out.exercises[exerciseAt.value(it.key())];
        for (auto kind = it->cbegin(); kind != it->cend(); ++kind) {
            // The highest count wins and a tie goes to the lesser kind text, so the result does
            // not depend on hash order: with A:3, B:3, C:1 the lesser of A and B is chosen
            // whichever the hash yields first.
            if (kind.value() > exercise.commonestCount
                || (kind.value() == exercise.commonestCount && kind.key() < exercise.commonestMistake)) {
                exercise.commonestMistake = kind.key();
                exercise.commonestCount = kind.value();
            }
        }
    }

    // The records that say solved, on items with an exercise, newest first
    // per learner and item: they count once re-checked (applyRechecks). After
    // an earlier reading only the records added since are read, as long as
    // none of the earlier ones went (a reset, a deletion) and the chapters
    // are the same; else all of them.
    const QString attempts = ProgramTables::attempts(&connection);
    // A claim is a record saying solved on an item that has an answer; the same filter is used by
    // the count and by the read, so their numbers can be compared.
    const QString solved =
        QStringLiteral("r.完成 = 1 AND EXISTS (SELECT 1 FROM %1 e WHERE e.编号 = r.编号)").arg(answers);
    int since = 0;
    const auto chapterIds = [](const QList<Chapter> &chapters) {
        QList<int> ids;
        for (const Chapter &chapter : chapters)
            ids.append(chapter.id);
        return ids;
    };
    // Reuse needs an earlier reading that reached some serial and the same chapter ids in the same
    // order. If 37 solved records were read up to 序号 120 and the count up to 120 is now 35, two
    // went, so nothing is kept and everything is read again from 0.
    if (previous && previous->claimsUpTo > 0 && chapterIds(previous->chapters) == chapterIds(out.chapters)) {
        if (!openQuery(connection, rs,
                       QStringLiteral("SELECT COUNT(*) FROM %1 r WHERE %2 AND r.序号 <= %3")
                           .arg(attempts, solved, integerText(previous->claimsUpTo)),
                       error))
            return false;
        const bool kept = rs.recordCount() == 1 && intAt(rs, 0, 0) == previous->claimRecords;
        rs.close();
        if (kept) {
            out.claims = previous->claims;
            out.claimsUpTo = previous->claimsUpTo;
            out.claimRecords = previous->claimRecords;
            since = previous->claimsUpTo;
        }
    }
    // The order by login, item, then 序号 descending puts each group's claims newest first.
    if (!openQuery(connection, rs,
                   QStringLiteral("SELECT r.序号, r.登录名, r.编号, i.父编号 FROM %1 r JOIN %2 i ON i.编号 = r.编号 "
                                  "WHERE %3 AND r.序号 > %4 ORDER BY r.登录名, r.编号, r.序号 DESC")
                       .arg(attempts, catalogue, solved, integerText(since)),
                   error))
        return false;
    QHash<QPair<QString, int>, int> groupAt;
    for (int i = 0; i < out.claims.size(); ++i)
        groupAt.insert({out.claims.at(i).login, out.claims.at(i).itemId}, i);
    const int earlierGroups = int(out.claims.size());
    QHash<int, QList<Claim>> newer; // by group, for groups of the earlier reading
    for (int row = 0; row < rs.recordCount(); ++row) {
        const int serial = intAt(rs, row, 0);
        // Counted before the chapter check, because the COUNT it will be compared with at the next
        // reading does not look at chapters.
        ++out.claimRecords;
        // The next reading starts after the highest serial seen; with no new rows the kept value
        // stays.
        out.claimsUpTo = std::max(out.claimsUpTo, serial);
        const auto chapter = column.constFind(intAt(rs, row, 3));
        if (chapter == column.cend())
            continue;
        const QPair<QString, int> key{rs.textAt(row, 1), intAt(rs, row, 2)};
        auto found = groupAt.constFind(key);
        if (found == groupAt.cend()) {
            found = groupAt.insert(key, int(out.claims.size()));
            out.claims.append(ClaimGroup{key.first, *chapter, key.second, {}});
        }
        // Claims for a group kept from the earlier reading are newer than all its old ones, so
        // they are gathered apart and put in front afterwards: old [118, 95] with new rows 130 and
        // 125 becomes [130, 125, 118, 95]. New groups receive their rows already in descending
        // order.
        if (*found < earlierGroups)
            newer[*found].append(Claim{serial, QString()});
        else
            out.claims[*found].claims.append(Claim{serial, QString()});
    }
    rs.close();
    for (auto it = newer.cbegin(); it != newer.cend(); ++it)
        out.claims[it.key()].claims = it.value() + out.claims.at(it.key()).claims;

    // Each item's answer, by 编号, for the rechecks of the claims.
    if (!openQuery(connection, rs, QStringLiteral("SELECT 编号, 答案 FROM %1").arg(answers), error))
        return false;
    for (int row = 0; row < rs.recordCount(); ++row)
        out.answers.insert(intAt(rs, row, 0), rs.textAt(row, 1));
    rs.close();
    // Runs last, once the claims and the answers are both in out.
    applyRechecks(out, {});
    return true;
}

// Checks run in order and the first that fails gives passed false with its reason: no statement,
// an answer that is not one read-only query, a statement reading none of the answer's tables, then
// impersonation, the two runs and the comparison.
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
    // Only SQL Server impersonates; on the other kind both queries run as the connection already
    // is. A failure reports broken when the link is lost.
    if (server
        && !connection.executeSql(QStringLiteral("EXECUTE AS USER = %1").arg(SqlText::nationalText(dialect, login))))
        return {false, QStringLiteral("无法以 %1 的身份执行：%2").arg(login, connection.lastError()),
                connection.isLinkLost()};
    Recheck result;
    {
        // The run and its record sets end inside this block, so both queries and their rollback
        // happen under the learner's identity before REVERT.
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
            // When no sort columns can be worked out for the expected names, the comparison gets
            // none.
            if (!ExerciseRules::sortColumns(reading, expected.fieldNames(), sortColumns))
                sortColumns.clear();
            // A different number of columns or rows gives a shape difference and the contents are
            // never compared; otherwise order matters only when the answer reading is ordered.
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
    // REVERT is skipped on a lost link; a failed REVERT reports broken, since the connection would
    // stay under the learner's identity.
    if (server && !connection.isLinkLost() && !connection.executeSql(QStringLiteral("REVERT")))
        return {false, QStringLiteral("无法回到自己的身份：%1").arg(connection.lastError()), true};
    // Set even when the check passed, so a link lost during the runs still reaches the caller.
    result.broken = connection.isLinkLost();
    return result;
}

// One login's records in one chapter, by time then serial; a failure of the query with 提示 is
// retried without it, as in read.
bool readAttempts(DatabaseConnection &connection, const QString &login, int chapterId, QList<Attempt> &out,
                  QString &error)
{
    out.clear();
    RecordSet rs;
    const auto query = [&](const QString &hints) {
        return QStringLiteral(
                   "SELECT r.时间, r.编号, i.事件, r.完成, r.差异, r.语句, r.序号, r.登录名%5 FROM %1 r "
                   "JOIN %2 i ON i.编号 = r.编号 WHERE r.登录名 = %3 AND i.父编号 = %4 ORDER BY r.时间, r.序号")
            .arg(ProgramTables::attempts(&connection), ProgramTables::catalogue(&connection),
                 SqlText::nationalText(connection.dialect(), login), integerText(chapterId), hints);
    };
    // A table made before the column 提示 is read without it.
    const bool withHints = openQuery(connection, rs, query(QStringLiteral(", r.提示")), error);
    if (!withHints && !openQuery(connection, rs, query(QString()), error))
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
        a.login = rs.textAt(row, 7);
        // Hints are kept only when the column exists and the record has them; else the field stays
        // empty.
        if (withHints && !rs.isNull(row, 8))
            a.hints = rs.textAt(row, 8);
        out.append(a);
    }
    rs.close();
    return true;
}

bool statementOf(DatabaseConnection &connection, int serial, QString &statement, QString &error)
{
    RecordSet rs;
    if (!openQuery(connection, rs,
                   QStringLiteral("SELECT 语句 FROM %1 WHERE 序号 = %2")
                       .arg(ProgramTables::attempts(&connection), integerText(serial)),
                   error))
        return false;
    // No row and a NULL statement both give an empty statement with true, so the caller cannot
    // tell a missing record from an empty one.
    statement = rs.recordCount() == 1 && !rs.isNull(0, 0) ? rs.textAt(0, 0) : QString();
    rs.close();
    return true;
}

// Every login's unsolved records of one item, in the order they arrived; NULL differences and
// statements become empty text.
bool readWrongAttempts(DatabaseConnection &connection, int itemId, QList<Attempt> &out, QString &error)
{
    out.clear();
    RecordSet rs;
    if (!openQuery(connection, rs,
                   QStringLiteral("SELECT r.时间, r.编号, r.差异, r.语句, r.序号, r.登录名 FROM %1 r WHERE r.编号 = %2 "
                                  "AND r.完成 = 0 ORDER BY r.序号")
                       .arg(ProgramTables::attempts(&connection), integerText(itemId)),
                   error))
        return false;
    for (int row = 0; row < rs.recordCount(); ++row) {
        Attempt a;
        a.time = timeText(rs.textAt(row, 0));
        a.itemId = intAt(rs, row, 1);
        a.difference = rs.isNull(row, 2) ? QString() : rs.textAt(row, 2);
        a.statement = rs.isNull(row, 3) ? QString() : rs.textAt(row, 3);
        a.serial = intAt(rs, row, 4);
        a.login = rs.textAt(row, 5);
        out.append(a);
    }
    rs.close();
    return true;
}

} // namespace ClassProgress
