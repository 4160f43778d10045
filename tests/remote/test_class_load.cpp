// SPDX-License-Identifier: GPL-3.0-or-later
// Classes at work on one server: ten classes of thirty learners, each
// learner with a login of their own and a connection through the program's
// data layer, run every item of the chapters that create, fill, alter and
// drop tables (the catalogue's chapters 15 to 22, in catalogue order, as the
// learner runs each item), as many at the same time as the server takes
// connections, and record the verdict of every exercise among them through
// the program's record of attempts (AttemptLog, the procedure dbo.记录练习)
// while the teacher's page reads the class again and again. Each learner
// must end with the tables and the verdicts one learner alone ends with on a
// fresh server, every verdict recorded once (none lost, none twice), and
// dbo's practice tables must stay as they were. Prints the learners,
// statements, records, failures with their reasons, time.
//
// QORVEX_CLASS_LOAD_SHARED=1 runs the same with every learner on the one
// login sa, as a class without logins of its own works today: it prints the
// collisions and checks nothing.
#include "support/RemoteServer.h"

#include "classroom/AttemptLog.h"
#include "classroom/ClassProgress.h"
#include "components/data/DatabaseConnection.h"
#include "components/data/RecordSet.h"
#include "components/state/ProgramState.h"
#include "exercises/ExerciseChecker.h"
#include "exercises/ExerciseVerdict.h"
#include "exercises/rules/ExerciseRules.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

namespace {

constexpr int kClasses = 10;
constexpr int kPerClass = 30;
constexpr int kLearners = kClasses * kPerClass;
// Connections at once: the stand-in's PostgreSQL takes 100, the teacher and
// the fixture need a few.
constexpr int kAtOnce = 60;
constexpr int kFirstChapter = 15;
constexpr int kLastChapter = 22;

struct Item
{
    QString number;
    QString name;
    QString mode;
    QString sql;
    /// The exercise's reference answer (T-SQL); empty for an item without one.
    QString answer;
};

/// The items of the chapters, in catalogue order (chapter by chapter, each
/// chapter's items by their place): those with a statement and the exercises.
QList<Item> chapterItems()
{
    QList<Item> items;
    const QList<QStringList> rows = RemoteServer::rows(
        QStringLiteral("SELECT s.编号, s.事件, coalesce(s.执行方式, ''), s.sql语句, coalesce(e.答案, '') "
                       "FROM dbo.sql信息表 s JOIN dbo.sql信息表 c ON c.编号 = s.父编号 "
                       "LEFT JOIN dbo.sql练习表 e ON e.编号 = s.编号 "
                       "WHERE c.父编号 = 0 AND c.级别 BETWEEN %1 AND %2 "
                       "AND (coalesce(s.sql语句, '') <> '' OR e.编号 IS NOT NULL) "
                       "ORDER BY c.级别, s.级别")
            .arg(kFirstChapter)
            .arg(kLastChapter));
    for (const QStringList &row : rows) {
        if (row.size() == 5)
            items.append({row.at(0), row.at(1), row.at(2), row.at(3), row.at(4)});
    }
    return items;
}

/// What one learner's run left: each failed item's number and the reason.
using Failures = std::map<QString, QString>;
/// The verdict of each exercise run: the item's number, solved or not.
using Verdicts = std::map<QString, bool>;

/// The verdict on a record set's rows against the answer's, as the check gives it.
ExerciseVerdict verdictOn(DatabaseConnection &db, RecordSet &mine, const QString &answer)
{
    const ExerciseRules::AnswerReading reading = ExerciseRules::readAnswer(answer, db.dialect());
    RecordSet expected;
    expected.bindConnection(&db);
    if (!expected.open(answer))
        return ExerciseVerdict::differs(ExerciseRules::shapeDifference(0, 0, 1, 1));
    QList<int> sortColumns;
    if (!ExerciseRules::sortColumns(reading, expected.fieldNames(), sortColumns))
        sortColumns.clear();
    const bool sameShape = mine.fieldCount() == expected.fieldCount() && mine.recordCount() == expected.recordCount();
    const ExerciseRules::ResultDifference difference = sameShape
        ? ExerciseRules::resultDifference(ExerciseChecker::shown(mine), ExerciseChecker::shown(expected),
                                          reading.ordered, sortColumns)
        : ExerciseRules::shapeDifference(mine.fieldCount(), mine.recordCount(), expected.fieldCount(),
                                         expected.recordCount());
    return difference.same() ? ExerciseVerdict::solved() : ExerciseVerdict::differs(difference);
}

/// Runs every item as the program runs it: a record set for a query that
/// shows rows, the connection's execute for the others; the verdict of each
/// exercise that ran as a record set is taken, and recorded when a log is given.
Failures runItems(DatabaseConnection &db, const QList<Item> &items, Verdicts *verdicts = nullptr,
                  AttemptLog *log = nullptr)
{
    Failures failures;
    for (const Item &item : items) {
        bool ok = false;
        // An exercise without an example: the learner's query is the one the answer reads.
        const QString sql = item.sql.isEmpty() ? item.answer : item.sql;
        if (item.sql.isEmpty() || item.mode == QStringLiteral("记录集")) {
            RecordSet rs;
            rs.bindConnection(&db);
            ok = rs.open(sql);
            if (ok && !item.answer.isEmpty() && verdicts) {
                const ExerciseVerdict verdict = verdictOn(db, rs, item.answer);
                (*verdicts)[item.number] = verdict.kind() == ExerciseVerdict::Kind::Solved;
                if (log)
                    log->record(item.number.toInt(), verdict.kind(), verdict.detail(), sql);
            }
        } else {
            ok = db.executeSql(item.sql);
        }
        if (!ok)
            failures[item.number] = item.name + QStringLiteral(": ") + db.lastErrorDetail().message;
    }
    return failures;
}

/// Every table and view of each schema but sys as "schema|name|columns|rows
/// digest", one text per schema.
std::map<QString, QStringList> tablesBySchema()
{
    std::map<QString, QStringList> out;
    const QList<QStringList> rows = RemoteServer::rows(QStringLiteral(
        "SELECT n.nspname, c.relname, "
        "(SELECT string_agg(a.attname || ' ' || format_type(a.atttypid, a.atttypmod), ', ' ORDER BY a.attnum) "
        "   FROM pg_attribute a WHERE a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped), "
        "(xpath('/row/d/text()', query_to_xml(format('SELECT md5(coalesce(string_agg(t::text, '','' ORDER BY "
        "t::text), '''')) AS d FROM %I.%I t', n.nspname, c.relname), false, true, '')))[1]::text "
        "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
        "WHERE c.relkind IN ('r', 'v') AND n.nspname NOT IN ('sys', 'public', 'information_schema') "
        "AND n.nspname NOT LIKE 'pg\\_%' ORDER BY 1, 2"));
    for (const QStringList &row : rows) {
        if (row.size() == 4)
            out[row.at(0)].append(row.at(1) + QLatin1Char('|') + row.at(2) + QLatin1Char('|') + row.at(3));
    }
    return out;
}

/// The tables a learner made: those of their schema (with a shared login:
/// dbo's, but for the practice tables as they were).
QStringList learnerTables(const std::map<QString, QStringList> &all, const QString &schema, const QStringList &practice)
{
    QStringList tables = all.count(schema) ? all.at(schema) : QStringList();
    if (schema == QLatin1String("dbo")) {
        for (const QString &table : practice)
            tables.removeOne(table);
    }
    return tables;
}

/// Learner i (1 on) as "k<class>s<place>": k01s01 … k10s30.
QString learnerName(int i)
{
    return QStringLiteral("k%1s%2")
        .arg((i - 1) / kPerClass + 1, 2, 10, QLatin1Char('0'))
        .arg((i - 1) % kPerClass + 1, 2, 10, QLatin1Char('0'));
}

QString learnerPassword(int i)
{
    return QStringLiteral("pw-%1-class").arg(i);
}

/// Drops the learners' schemas a class at a time: the fixture's reset drops
/// every schema in one transaction, which 300 learners' tables would take
/// more locks for than the server keeps.
void dropClassSchemas()
{
    for (int c = 0; c < kClasses; ++c) {
        QStringList schemas;
        for (int i = 1; i <= kPerClass; ++i)
            schemas.append(learnerName(c * kPerClass + i));
        RemoteServer::exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schemas.join(QStringLiteral(", "))));
    }
}

/// The failures' reasons with how many learners met each: "编号 reason ×n".
QStringList tallied(const std::vector<Failures> &all)
{
    std::map<QString, int> count;
    for (const Failures &failures : all) {
        for (const auto &[number, reason] : failures)
            ++count[number + QLatin1Char(' ') + reason];
    }
    QStringList out;
    for (const auto &[text, n] : count)
        out.append(QStringLiteral("%1 ×%2").arg(text).arg(n));
    return out;
}

} // namespace

class TestClassLoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void classAtWork();

private:
    std::unique_ptr<RemoteServer::Lock> m_lock;
};

void TestClassLoad::initTestCase()
{
    QORVEX_REQUIRE_TEST_SERVER(m_lock);
}

void TestClassLoad::cleanupTestCase()
{
    if (m_lock)
        RemoteServer::resetFixture();
}

void TestClassLoad::classAtWork()
{
    const bool shared = qEnvironmentVariableIntValue("QORVEX_CLASS_LOAD_SHARED") == 1;
    // The table of attempts fills as it should: no practice table.
    const auto withoutAttempts = [](QStringList tables) {
        tables.removeIf([](const QString &t) { return t.startsWith(QStringLiteral("练习记录|")); });
        return tables;
    };

    // One learner alone on a fresh server (with the login the class will
    // use): what every learner should end with.
    QVERIFY(RemoteServer::resetFixture());
    const QList<Item> items = chapterItems();
    QVERIFY2(items.size() > 40, "the chapters' items are missing from the server's catalogue");
    const std::map<QString, QStringList> fresh = tablesBySchema();
    const QStringList practice = withoutAttempts(fresh.at(QStringLiteral("dbo")));
    if (!shared)
        QVERIFY(RemoteServer::createLearner(QStringLiteral("alone"), QStringLiteral("pw-alone")));
    Failures aloneFailures;
    Verdicts aloneVerdicts;
    {
        DatabaseConnection db;
        QVERIFY2(db.connectSqlServer(RemoteServer::address(), QStringLiteral("mstest"),
                                     shared ? RemoteServer::user() : QStringLiteral("alone"),
                                     shared ? RemoteServer::password() : QStringLiteral("pw-alone")),
                 qPrintable(db.lastError()));
        aloneFailures = runItems(db, items, &aloneVerdicts);
    }
    const QStringList aloneTables =
        learnerTables(tablesBySchema(), shared ? QStringLiteral("dbo") : QStringLiteral("alone"), practice);
    QVERIFY(!aloneTables.isEmpty());
    QVERIFY2(!aloneVerdicts.empty(), "the chapters hold no exercise");

    // The classes: a fresh server, a login each (or sa for all), a member of
    // 练习学员 that records its verdicts; as many learners at once as the
    // server takes connections, each with a connection and a record of
    // attempts of its own (a connect sets the driver's environment: made
    // one at a time).
    QVERIFY(RemoteServer::resetFixture());
    const auto dropSchemas = qScopeGuard([] { dropClassSchemas(); });
    if (!shared) {
        for (int i = 1; i <= kLearners; ++i)
            QVERIFY(RemoteServer::createLearner(learnerName(i), learnerPassword(i))
                    && RemoteServer::exec(QStringLiteral("GRANT 练习学员 TO %1").arg(learnerName(i))));
    }
    QTemporaryDir outboxes;
    std::mutex connecting;
    std::atomic<int> next{0};
    std::atomic<int> connectFailures{0};
    std::atomic<int> unsent{0};
    std::vector<Failures> failures(kLearners);
    std::vector<Verdicts> verdicts(kLearners);
    std::atomic<bool> done{false};
    QElapsedTimer clock;
    clock.start();
    std::vector<std::thread> threads;
    for (int t = 0; t < kAtOnce; ++t) {
        threads.emplace_back([&] {
            for (int i = next++; i < kLearners; i = next++) {
                const QString login = shared ? RemoteServer::user() : learnerName(i + 1);
                const QString password = shared ? RemoteServer::password() : learnerPassword(i + 1);
                ProgramState state;
                state.sqlServerMode = 1;
                state.serverAddress = RemoteServer::address();
                state.serverUser = login;
                DatabaseConnection db;
                bool connected = false;
                {
                    const std::lock_guard<std::mutex> lock(connecting);
                    connected = db.connectSqlServer(state.serverAddress, QStringLiteral("mstest"), login, password);
                }
                if (!connected) {
                    ++connectFailures;
                    continue;
                }
                AttemptLog log({.state = &state, .数据库连接 = &db},
                               outboxes.filePath(learnerName(i + 1) + QStringLiteral(".json")));
                failures[i] = runItems(db, items, &verdicts[i], shared ? nullptr : &log);
                if (!shared && log.flush() != AttemptLog::Sending::Sent)
                    unsent += log.outbox().pendingCount();
            }
        });
    }
    // The teacher's page reads the class again and again meanwhile.
    DatabaseConnection teacher;
    QVERIFY(teacher.connectSqlServer(RemoteServer::address(), QStringLiteral("mstest"), RemoteServer::user(),
                                     RemoteServer::password()));
    std::thread watcher([&] {
        for (std::thread &t : threads)
            t.join();
        done = true;
    });
    int refreshes = 0;
    QString refreshError;
    while (!done) {
        ClassProgress::Table table;
        if (!ClassProgress::read(teacher, table, refreshError))
            break;
        ++refreshes;
    }
    watcher.join();
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(refreshError.isEmpty(), qPrintable(refreshError));
    QCOMPARE(connectFailures.load(), 0);

    const std::map<QString, QStringList> after = tablesBySchema();
    int sameAsAlone = 0;
    int failed = 0;
    QStringList differences;
    for (int i = 0; i < kLearners; ++i) {
        failed += int(failures[i].size());
        const QStringList tables = learnerTables(after, shared ? QStringLiteral("dbo") : learnerName(i + 1), practice);
        // The same items fail (a message may name the learner's schema), the same verdicts.
        bool sameFailures = failures[i].size() == aloneFailures.size();
        for (const auto &[number, reason] : aloneFailures)
            sameFailures = sameFailures && failures[i].count(number) == 1;
        const bool same = tables == aloneTables && sameFailures && verdicts[i] == aloneVerdicts;
        sameAsAlone += same ? 1 : 0;
        if (!same && differences.isEmpty()) {
            QStringList tablesDiffering;
            for (const QString &table : tables + aloneTables) {
                const QString name = table.section(QLatin1Char('|'), 0, 0);
                if (!(tables.contains(table) && aloneTables.contains(table)) && !tablesDiffering.contains(name))
                    tablesDiffering.append(name);
            }
            differences << QStringLiteral("%1: tables that differ: %2; failures %3 (alone: %4); verdicts %5")
                               .arg(learnerName(i + 1), tablesDiffering.join(QStringLiteral(", ")))
                               .arg(failures[i].size())
                               .arg(aloneFailures.size())
                               .arg(verdicts[i] == aloneVerdicts ? QStringLiteral("as alone")
                                                                 : QStringLiteral("differ"));
        }
    }
    const QStringList dboNow =
        withoutAttempts(after.count(QStringLiteral("dbo")) ? after.at(QStringLiteral("dbo")) : QStringList());
    int practiceChanged = 0;
    for (const QString &table : practice) {
        if (!dboNow.contains(table))
            ++practiceChanged;
    }
    const QString records = RemoteServer::value(QStringLiteral("SELECT count(*) FROM dbo.练习记录"));

    qInfo("class load (%s): %d classes × %d learners, %d at once, %lld statements each (%lld in all), %d failures "
          "(%lld per learner alone), %d learners ended as one alone, %s records of %lld verdicts (%lld each), "
          "%d readings of the class meanwhile, %d of dbo's %lld tables changed, %lld ms",
          shared ? "one shared login sa" : "a login each", kClasses, kPerClass, kAtOnce,
          static_cast<long long>(items.size()), static_cast<long long>(items.size()) * kLearners, failed,
          static_cast<long long>(aloneFailures.size()), sameAsAlone, qPrintable(records),
          static_cast<long long>(aloneVerdicts.size()) * kLearners, static_cast<long long>(aloneVerdicts.size()),
          refreshes, practiceChanged, static_cast<long long>(practice.size()), static_cast<long long>(elapsed));
    for (const auto &[number, reason] : aloneFailures)
        qInfo("  alone: %s %s", qPrintable(number), qPrintable(reason));
    for (const QString &text : tallied(failures))
        qInfo("  failure: %s", qPrintable(text));
    for (const QString &text : differences)
        qInfo("  first difference: %s", qPrintable(text));

    if (shared)
        return;
    QCOMPARE(sameAsAlone, kLearners);
    // dbo holds its practice tables as they were, and nothing else.
    QCOMPARE(dboNow, practice);
    // Every verdict recorded once, under its learner, as the learner's own run gave it.
    QCOMPARE(unsent.load(), 0);
    QCOMPARE(records.toLongLong(), static_cast<long long>(aloneVerdicts.size()) * kLearners);
    QCOMPARE(RemoteServer::rows(QStringLiteral("SELECT 登录名, 编号 FROM dbo.练习记录 GROUP BY 登录名, 编号 "
                                               "HAVING count(*) <> 1")),
             QList<QStringList>());
    QCOMPARE(RemoteServer::value(QStringLiteral("SELECT count(DISTINCT 登录名) FROM dbo.练习记录")),
             QString::number(kLearners));
    QList<int> solvedNumbers;
    for (const auto &[number, solved] : aloneVerdicts) {
        if (solved)
            solvedNumbers.append(number.toInt());
    }
    std::sort(solvedNumbers.begin(), solvedNumbers.end());
    QStringList solvedAlone;
    for (int number : solvedNumbers)
        solvedAlone.append(QString::number(number));
    QCOMPARE(RemoteServer::rows(QStringLiteral("SELECT 登录名 FROM dbo.练习记录 GROUP BY 登录名 HAVING "
                                               "string_agg(CASE WHEN 完成 = 1 THEN 编号::text END, ',' ORDER BY 编号) "
                                               "IS DISTINCT FROM %1")
                                    .arg(solvedAlone.isEmpty() ? QStringLiteral("NULL")
                                                               : RemoteServer::quotedText(solvedAlone.join(',')))),
             QList<QStringList>());
}

QTEST_GUILESS_MAIN(TestClassLoad)
#include "test_class_load.moc"
