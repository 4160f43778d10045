// SPDX-License-Identifier: GPL-3.0-or-later
// The teacher's "导出成绩" over a large class on the SQL Server test server:
// 300 learners × 124 exercises of the catalogue × 10 attempts, one
// assignment holding every exercise. Fills the records with psql (as sa, on
// the bench's private server), then reads the gradebook through FreeTDS as
// the program does and writes its CSV file, five times; prints the median
// and the best. Goal: at most 1 s.
//
//   bench_gradebook            (needs QORVEX_TDS_PORT and QORVEX_TEST_PSQL from test_server.sh)
#include "classroom/Gradebook.h"
#include "components/data/DatabaseConnection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const char *seed = R"(
DELETE FROM dbo.练习记录;
DELETE FROM dbo.作业;
ALTER TABLE dbo.练习记录 DROP CONSTRAINT IF EXISTS "CK_练习记录_本人";
INSERT INTO dbo.作业 (名称, 开始, 截止, 考试, 显示判定)
    VALUES ('全部练习', localtimestamp - interval '30 days', localtimestamp - interval '5 days', 0, 1);
INSERT INTO dbo.作业题目 (作业, 编号, 次序)
    SELECT (SELECT max(序号) FROM dbo.作业), 编号, row_number() OVER (ORDER BY 编号)
      FROM (SELECT 编号 FROM dbo.sql练习表 ORDER BY 编号 LIMIT 124) AS e;
INSERT INTO dbo.练习记录 (登录名, 编号, 时间, 完成, 差异, 语句)
    SELECT 'stu' || lpad(l::text, 3, '0'), e.编号, localtimestamp - interval '20 days' + a * interval '36 hours',
           CASE WHEN a = 10 AND (l + e.编号) % 3 <> 0 THEN 1 ELSE 0 END, NULL, 'SELECT 1'
      FROM generate_series(1, 300) AS l, (SELECT 编号 FROM dbo.sql练习表 ORDER BY 编号 LIMIT 124) AS e,
           generate_series(1, 10) AS a;
ANALYZE dbo.练习记录;
SELECT count(*) FROM dbo.练习记录;
)";

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString port = qEnvironmentVariable("QORVEX_TDS_PORT");
    if (port.isEmpty()) {
        std::printf("gradebook: skipped (no test server: QORVEX_TDS_PORT is not set)\n");
        return 0;
    }
    QString psql = qEnvironmentVariable("QORVEX_TEST_PSQL");
    if (psql.isEmpty())
        psql = QStringLiteral("psql");
    QProcess fill;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), QStringLiteral("kzqpw"));
    fill.setProcessEnvironment(env);
    fill.start(psql,
               {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"),
                QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-U"), QStringLiteral("sa"),
                QStringLiteral("-d"), QStringLiteral("mstest"), QStringLiteral("-c"), QString::fromUtf8(seed)});
    if (!fill.waitForFinished(600000) || fill.exitCode() != 0) {
        std::fprintf(stderr, "could not fill the records: %s\n", fill.readAllStandardError().constData());
        return 1;
    }
    const QString records = QString::fromUtf8(fill.readAllStandardOutput()).trimmed();

    DatabaseConnection teacher;
    if (!teacher.connectSqlServer(QStringLiteral("127.0.0.1,") + port, QStringLiteral("mstest"), QStringLiteral("sa"),
                                  QStringLiteral("kzqpw"))) {
        std::fprintf(stderr, "could not connect: %s\n", qPrintable(teacher.lastError()));
        return 1;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("成绩.csv"));
    std::vector<double> times;
    int learners = 0;
    int items = 0;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer timer;
        timer.start();
        QList<Gradebook::Sheet> sheets;
        QString error;
        if (!Gradebook::read(teacher, sheets, &error) || !Gradebook::write(path, sheets, &error) || sheets.isEmpty()) {
            std::fprintf(stderr, "gradebook failed: %s\n", qPrintable(error));
            return 1;
        }
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        learners = int(sheets.first().logins.size());
        items = int(sheets.first().assignment.items.size());
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    std::printf("gradebook  导出成绩 over %s records (%d learners × %d exercises × 10 attempts) through FreeTDS "
                "to CSV: median %.1f ms, best %.1f ms (at most 1000: %s)\n",
                qPrintable(records), learners, items, median, times.front(), median <= 1000 ? "met" : "NOT MET");
    return 0;
}
