// SPDX-License-Identifier: GPL-3.0-or-later
// The build's check of the exercises' reference answers: qorvex_makedb on a
// one-directory course refuses an exercise without an answer or a reason,
// an answer that could write, an answer on an item whose mode cannot be
// checked, and an answer that fails or returns no rows on the fresh copy.
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One directory with one record-set example; `extra` follows its exercise.
QString course(const QString &mode, const QString &extra)
{
    return QStringLiteral(
               "目录：测试\n类型：查询语句\n方式：%1\n说明：\n目录说明\n\n"
               "例程：例一\n格式：SELECT 列 FROM 表\nSQL：\nSELECT 1 AS x\n说明：\n说明\n练习：\n查询部门表。\n%2\n")
        .arg(mode, extra);
}

} // namespace

class TestCourseAnswers : public QObject
{
    Q_OBJECT

private slots:
    void build_data();
    void build();
};

void TestCourseAnswers::build_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QString>("error"); // empty: the build succeeds

    QTest::newRow("a runnable answer") << "记录集"
                                       << "答案：\nSELECT * FROM 部门表"
                                       << "";
    QTest::newRow("a reason instead") << "记录集"
                                      << "不检查：想一想"
                                      << "";
    QTest::newRow("neither") << "记录集"
                             << ""
                             << "的练习缺少“答案”";
    QTest::newRow("both") << "记录集"
                          << "答案：\nSELECT 1\n不检查：想一想"
                          << "既有“答案”又写了“不检查”";
    QTest::newRow("an answer that writes") << "记录集"
                                           << "答案：\nDELETE FROM 部门表"
                                           << "不是一条只读的查询";
    QTest::newRow("a T-SQL answer that writes") << "记录集"
                                                << "答案：\nSELECT 1\nT-SQL答案：\nSELECT 1 INTO t2"
                                                << "“T-SQL答案”不是一条只读的查询";
    QTest::newRow("an answer on a command item") << "数据库连接"
                                                 << "答案：\nSELECT 1"
                                                 << "的方式不是“记录集”";
    QTest::newRow("an answer that fails") << "记录集"
                                          << "答案：\nSELECT * FROM 没有的表"
                                          << "的答案第 1 遍运行出错";
    QTest::newRow("an answer without rows") << "记录集"
                                            << "答案：\nSELECT * FROM 部门表 WHERE 1 = 0"
                                            << "的答案第 1 遍没有返回行";
}

void TestCourseAnswers::build()
{
    QFETCH(QString, mode);
    QFETCH(QString, extra);
    QFETCH(QString, error);

    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("course")));
    QFile file(dir.filePath(QStringLiteral("course/01_测试.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(course(mode, extra).toUtf8());
    file.close();

    QStringList args{QStringLiteral("--db"), dir.filePath(QStringLiteral("out.mdb")), QStringLiteral("--course"),
                     dir.filePath(QStringLiteral("course"))};
    const QDir sqlDir(QStringLiteral(QORVEX_SOURCE_DIR "/data/sqlite"));
    for (const QString &name : sqlDir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name))
        args.append(sqlDir.filePath(name));
    QProcess makedb;
    makedb.start(QStringLiteral(QORVEX_BINARY_DIR "/tools/qorvex_makedb"), args);
    QVERIFY(makedb.waitForFinished(60000));
    const QString out = QString::fromUtf8(makedb.readAllStandardOutput() + makedb.readAllStandardError());
    if (error.isEmpty()) {
        QVERIFY2(makedb.exitCode() == 0, qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("测试 %1/1").arg(extra.startsWith(QStringLiteral("答案")) ? 1 : 0)),
                 qPrintable(out));
    } else {
        QVERIFY2(makedb.exitCode() != 0, qPrintable(out));
        QVERIFY2(out.contains(error), qPrintable(out));
    }
}

QTEST_GUILESS_MAIN(TestCourseAnswers)
#include "test_course_answers.moc"
