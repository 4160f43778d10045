// SPDX-License-Identifier: GPL-3.0-or-later
// The teacher's page 班级进度 over a class of 300 on the SQL Server test
// server: 300 learners on the roster × the course's 124 exercises × 10
// attempts (372,000 records, a third of the last attempts solved, the wrong
// ones spread over five kinds of difference). Prints the page's refresh (the
// class by learner and chapter, the view by exercise with its commonest
// mistakes, the grids filled; the re-check of solved records left out, as
// the page runs it afterwards in slices from the event loop), the common
// mistakes of one exercise (3,000 wrong attempts read and grouped), and the
// re-check on its own (ms per record, as one learner made by the class
// script). Needs a started test server (tests/support/test_server.sh, its
// variables exported); ./bench.sh starts one. Fills mstest's table of
// attempts and roster through psql first. With QORVEX_CLASS_PAGE_SHOTS=<folder>
// it also saves the page's three views there as pictures.
#include "BenchFigures.h"
#include "classroom/ClassProgress.h"
#include "classroom/ClassProgressPage.h"
#include "classroom/rules/ClassScript.h"
#include "components/data/DatabaseConnection.h"
#include "components/grid/GridControl.h"
#include "components/widgets/TabControl.h"

#include <QTabWidget>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using BenchFigures::median;

constexpr int kRuns = 5;
constexpr int kLearners = 300;
constexpr int kExercises = 124;
constexpr int kAttempts = 10;

// The class's records and roster, written straight into the stand-in's
// PostgreSQL: the table's check that a record is its inserter's own is
// lifted for the load and put back after it.
const char *const kFill = R"SQL(
ALTER TABLE dbo.练习记录 DROP CONSTRAINT IF EXISTS "CK_练习记录_本人";
TRUNCATE dbo.练习记录;
INSERT INTO dbo.练习记录 (登录名, 编号, 时间, 完成, 差异, 语句)
SELECT 'c' || lpad(n::text, 3, '0'), e.编号,
       timestamp '2026-12-01 08:00' + ((n * 7 + k * 13 + e.编号) || ' minutes')::interval,
       CASE WHEN k = 10 AND (n + e.编号) % 3 <> 0 THEN 1 ELSE 0 END,
       CASE WHEN k = 10 AND (n + e.编号) % 3 <> 0 THEN NULL
            ELSE (ARRAY['少了 1 行', '多了 2 行', '第 1 列的值不同', '列数不同：你的 2 列，答案 1 列',
                        '行的顺序不同（从第 1 行起）'])[1 + (n + k) % 5] END,
       'SELECT * FROM 人员信息表 WHERE 编号 = ' || k
  FROM generate_series(1, 300) n, generate_series(1, 10) k,
       (SELECT 编号 FROM dbo.sql练习表 ORDER BY 编号 LIMIT 124) e;
ALTER TABLE dbo.练习记录 ADD CONSTRAINT "CK_练习记录_本人" CHECK (登录名 = sys.suser_sname()) NOT VALID;
CREATE TABLE IF NOT EXISTS dbo.学员名单 (登录名 varchar(128) PRIMARY KEY, 姓名 varchar(100) NOT NULL);
INSERT INTO dbo.学员名单 SELECT 'c' || lpad(n::text, 3, '0'), '学员' || n FROM generate_series(1, 300) n
    ON CONFLICT DO NOTHING;
ANALYZE dbo.练习记录;
)SQL";

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2)
                                          : QStringLiteral("?");
}

bool fill()
{
    QProcess psql;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), QStringLiteral("kzqpw"));
    psql.setProcessEnvironment(env);
    psql.start(qEnvironmentVariable("QORVEX_TEST_PSQL", QStringLiteral("psql")),
               {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                QStringLiteral("-U"), QStringLiteral("sa"), QStringLiteral("-d"), QStringLiteral("mstest")});
    if (!psql.waitForStarted())
        return false;
    psql.write(kFill);
    psql.closeWriteChannel();
    if (!psql.waitForFinished(600000) || psql.exitCode() != 0) {
        std::fprintf(stderr, "%s\n", psql.readAllStandardError().constData());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString server = qEnvironmentVariable("QORVEX_TEST_SERVER");
    if (server.isEmpty()) {
        std::printf("class   班级进度 over 300 learners: skipped (no test server; see docs/test-server.md)\n");
        return 0;
    }
    QElapsedTimer clock;
    clock.start();
    if (!fill())
        return 1;
    const double fillMs = double(clock.elapsed());

    DatabaseConnection teacher;
    if (!teacher.connectSqlServer(server, QStringLiteral("mstest"), QStringLiteral("sa"), QStringLiteral("kzqpw"))) {
        std::fprintf(stderr, "connect: %s\n", qPrintable(teacher.lastError()));
        return 1;
    }
    // One learner of the class made by the class script, for the re-check.
    const ClassScript::Learner learner{QStringLiteral("c001"), QStringLiteral("学员1"), QStringLiteral("pw-c001"),
                                       true};
    for (const QString &batch : ClassScript::batches(ClassScript::script({learner}))) {
        if (!teacher.executeSql(batch)) {
            std::fprintf(stderr, "class script: %s\n", qPrintable(teacher.lastError()));
            return 1;
        }
    }

    TabControl tabs({QStringLiteral("查询显示")});
    tabs.resize(1280, 720);
    ClassProgressPage page({.数据库连接 = &teacher, .选择夹1 = &tabs});
    if (!page.setUp() || page.table().learners.size() != kLearners) {
        std::fprintf(stderr, "the page read %d learners: %s\n", int(page.table().learners.size()),
                     qPrintable(teacher.lastError()));
        return 1;
    }
    page.stopRechecks();
    // Meanwhile a second thread posts a request to the window every 4 ms:
    // the longest any of them waited is how long the window was held.
    std::vector<double> refresh;
    std::atomic<bool> probing{true};
    std::atomic<qint64> longestWaitNs{0};
    QElapsedTimer since;
    since.start();
    std::thread probe([&] {
        while (probing) {
            const qint64 posted = since.nsecsElapsed();
            QMetaObject::invokeMethod(
                &app,
                [&, posted] {
                    const qint64 waited = since.nsecsElapsed() - posted;
                    if (waited > longestWaitNs)
                        longestWaitNs = waited;
                },
                Qt::QueuedConnection);
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
    });
    for (int run = 0; run < kRuns; ++run) {
        QCoreApplication::processEvents();
        clock.restart();
        page.refresh();
        refresh.push_back(double(clock.nsecsElapsed()) / 1e6);
        page.stopRechecks();
    }
    probing = false;
    probe.join();
    QCoreApplication::processEvents();
    // The reading alone (the queries and their rows through the driver), without the grids.
    std::vector<double> reading;
    for (int run = 0; run < kRuns; ++run) {
        ClassProgress::Table table;
        QString error;
        clock.restart();
        ClassProgress::read(teacher, table, error);
        reading.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::vector<double> mistakes;
    for (int run = 0; run < kRuns; ++run) {
        clock.restart();
        page.showMistakes(1 + run);
        mistakes.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    // The re-check on its own: every solved record of one learner, as the page runs it.
    int rechecked = 0;
    clock.restart();
    for (const ClassProgress::ClaimGroup &group : page.table().claims) {
        if (group.login != learner.login)
            continue;
        QString statement;
        QString error;
        ClassProgress::statementOf(teacher, group.claims.first().serial, statement, error);
        ClassProgress::recheck(teacher, group.login, statement, page.table().answers.value(group.itemId));
        ++rechecked;
    }
    const double recheckMs = rechecked > 0 ? double(clock.nsecsElapsed()) / 1e6 / rechecked : 0;
    int claims = 0;
    for (const ClassProgress::ClaimGroup &group : page.table().claims)
        claims += int(group.claims.size());

    const QString shots = qEnvironmentVariable("QORVEX_CLASS_PAGE_SHOTS");
    if (!shots.isEmpty()) {
        tabs.show();
        for (int view = 0; view < 3; ++view) {
            page.views()->setCurrentIndex(view);
            if (view == 2)
                page.showMistakeAttempts(1);
            QApplication::processEvents();
            page.page()->grab().save(QStringLiteral("%1/班级进度-%2.png").arg(shots).arg(view + 1));
        }
    }
    const double ms = median(refresh);
    std::printf("class   班级进度 refresh, %d learners × %d exercises × %d attempts (%d records, test server): "
                "%.0f ms (re-check excluded; under 1000: %s)\n",
                kLearners, kExercises, kAttempts, kLearners * kExercises * kAttempts, ms, ms < 1000 ? "yes" : "NO");
    std::printf("          runs: ");
    for (double r : refresh)
        std::printf("%.0f ", r);
    std::printf("ms; the longest wait of the window meanwhile %.0f ms; the first, full reading alone %.0f ms; "
                "the records loaded in %.1f s; load average %s\n",
                double(longestWaitNs) / 1e6, median(reading), fillMs / 1000, qPrintable(loadAverage()));
    int wrong = 0;
    for (const ClassMistakes::Mistake &m : page.mistakes())
        wrong += m.count;
    std::printf("          常见错误 of one exercise (%d wrong attempts read and grouped): %.0f ms\n", wrong,
                median(mistakes));
    std::printf("          re-check of a solved record (its statement read, run as the learner with the answer, "
                "compared): %.1f ms each "
                "(%d records); the class's %d solved records would take %.0f s in slices\n",
                recheckMs, rechecked, claims, recheckMs * claims / 1000);
    std::fflush(stdout);
    return ms < 1000 ? 0 : 1;
}
