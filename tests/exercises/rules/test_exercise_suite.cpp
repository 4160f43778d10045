// SPDX-License-Identifier: GPL-3.0-or-later
// Reading an exercise's suite file: its databases, their INSERTs as written
// and as rows, the same rows written again for either engine, the lines it
// refuses; loading by 编号 from a folder; which queries a suite can judge.
#include "fixtures/suites/SuiteFolder.h"

#include "exercises/rules/ExerciseSuite.h"

#include <QDir>
#include <QTest>

class TestExerciseSuite : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ExerciseSuite::setFolder(testSuiteFolder()); }
    void readsDatabasesAndRows();
    void writesRowsForEitherEngine();
    void refusesOtherLines_data();
    void refusesOtherLines();
    void everyFixtureReads();
    void loadsByNumber();
    void readsOnlyTables_data();
    void readsOnlyTables();
};

void TestExerciseSuite::readsDatabasesAndRows()
{
    const QString text =
        QStringLiteral("-- 第 7 题的检验数据\n"
                       "-- 数据库 1\n"
                       "INSERT INTO 部门表 (部门编号, 部门名称) VALUES (1, '技术部');\n"
                       "\n"
                       "-- 数据库 2\n"
                       "INSERT INTO 部门表 (部门编号, 部门名称) VALUES (-2, 'O''Neil');\n"
                       "INSERT INTO 人员信息表 (编号, 姓名, 身高, 部门编号) VALUES (1, '张伟', 1.75, NULL);\n"
                       "INSERT INTO 部门表 (部门编号, 部门名称) VALUES (3, '财务部');\n");
    ExerciseSuite suite;
    QString error;
    QVERIFY2(ExerciseSuite::parse(text, suite, &error), qPrintable(error));
    QCOMPARE(suite.databases.size(), 2);
    QCOMPARE(suite.databases[0].number, 1);
    QCOMPARE(suite.databases[0].rowCount(), 1);
    const ExerciseSuite::Database &second = suite.databases[1];
    QCOMPARE(second.number, 2);
    QCOMPARE(second.inserts.count(QLatin1Char('\n')), 3);
    QVERIFY(
        second.inserts.startsWith(QStringLiteral("INSERT INTO 部门表 (部门编号, 部门名称) VALUES (-2, 'O''Neil');")));
    // Rows by table, in the order a table first comes.
    QCOMPARE(second.tables.size(), 2);
    QCOMPARE(second.tables[0].table, QStringLiteral("部门表"));
    QCOMPARE(second.tables[0].rows.size(), 2);
    QCOMPARE(second.tables[0].rows[0][0].text, QStringLiteral("-2"));
    QCOMPARE(second.tables[0].rows[0][1].text, QStringLiteral("O'Neil"));
    QCOMPARE(second.tables[0].rows[0][1].kind, ExerciseSuite::Value::Kind::Text);
    const QList<ExerciseSuite::Value> &person = second.tables[1].rows[0];
    QCOMPARE(second.tables[1].columns,
             (QStringList{QStringLiteral("编号"), QStringLiteral("姓名"), QStringLiteral("身高"),
                          QStringLiteral("部门编号")}));
    QCOMPARE(person[2].kind, ExerciseSuite::Value::Kind::Number);
    QCOMPARE(person[2].text, QStringLiteral("1.75"));
    QCOMPARE(person[3].kind, ExerciseSuite::Value::Kind::Null);
}

void TestExerciseSuite::writesRowsForEitherEngine()
{
    ExerciseSuite suite;
    QVERIFY(ExerciseSuite::parse(
        QStringLiteral("-- 数据库 1\n"
                       "INSERT INTO 课程表 (课程编号, 课程名称, 学时) VALUES (1, 'O''Neil', NULL);\n"
                       "INSERT INTO 课程表 (课程编号, 课程名称, 学时) VALUES (2, '数据', 8);\n"),
        suite));
    const ExerciseSuite::Database &db = suite.databases[0];
    QCOMPARE(db.insertsFor(SqlDialect::Tsql, [](const QString &) { return QStringLiteral("#t"); }),
             QStringLiteral(
                 "INSERT INTO #t ([课程编号], [课程名称], [学时]) VALUES (1, N'O''Neil', NULL), (2, N'数据', 8);\n"));
    QCOMPARE(
        db.insertsFor(SqlDialect::Sqlite),
        QStringLiteral("INSERT INTO \"课程表\" (\"课程编号\", \"课程名称\", \"学时\") VALUES (1, 'O''Neil', NULL), (2, "
                       "'数据', 8);\n"));
}

void TestExerciseSuite::refusesOtherLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    QTest::newRow("a row before any database") << "-- 说明\nINSERT INTO 课程表 (课程编号) VALUES (1);"
                                               << "第 2 行：INSERT 之前没有“-- 数据库 N”";
    QTest::newRow("an expression") << "-- 数据库 1\nINSERT INTO 课程表 (课程编号) VALUES (1 + 1);"
                                   << "第 2 行：不是一条列出列名、只含常量的 INSERT";
    QTest::newRow("no column list") << "-- 数据库 1\nINSERT INTO 课程表 VALUES (1);"
                                    << "第 2 行：不是一条列出列名、只含常量的 INSERT";
    QTest::newRow("fewer values than columns") << "-- 数据库 1\nINSERT INTO 课程表 (课程编号, 学时) VALUES (1);"
                                               << "第 2 行：不是一条列出列名、只含常量的 INSERT";
    QTest::newRow("another statement") << "-- 数据库 1\nDELETE FROM 课程表;"
                                       << "第 2 行：不是一条列出列名、只含常量的 INSERT";
    QTest::newRow("two statements on a line")
        << "-- 数据库 1\nINSERT INTO 课程表 (课程编号) VALUES (1); DROP TABLE 课程表;"
        << "第 2 行：不是一条列出列名、只含常量的 INSERT";
    QTest::newRow("a database without a number") << "-- 数据库 一\n"
                                                 << "第 1 行：数据库的编号不是整数";
}

void TestExerciseSuite::refusesOtherLines()
{
    QFETCH(QString, text);
    QFETCH(QString, error);
    ExerciseSuite suite;
    QString said;
    QVERIFY(!ExerciseSuite::parse(text, suite, &said));
    QCOMPARE(said, error);
    QVERIFY(suite.isEmpty());
}

void TestExerciseSuite::everyFixtureReads()
{
    const QDir folder(testSuiteFolder());
    const QStringList files = folder.entryList({QStringLiteral("[0-9][0-9][0-9].sql")}, QDir::Files);
    QVERIFY(!files.isEmpty());
    for (const QString &file : files) {
        const ExerciseSuite suite = ExerciseSuite::load(file.left(3).toInt());
        QVERIFY2(!suite.isEmpty(), qPrintable(file));
        QVERIFY2(suite.databases.size() <= 5, qPrintable(file));
    }
    QVERIFY(ExerciseSuite::schema().contains(QStringLiteral("CREATE TABLE 培训成绩表")));
}

void TestExerciseSuite::loadsByNumber()
{
    const ExerciseSuite suite = ExerciseSuite::load(14);
    QCOMPARE(suite.databases.size(), 2);
    QCOMPARE(suite.databases[1].number, 2);
    // No file, no suite.
    QVERIFY(ExerciseSuite::load(999).isEmpty());
    QVERIFY(ExerciseSuite::load(0).isEmpty());
}

void TestExerciseSuite::readsOnlyTables_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("tsql");
    QTest::addColumn<bool>("tables");
    QTest::newRow("practice tables")
        << "SELECT d.部门名称 FROM 部门表 AS d JOIN 人员信息表 p ON p.部门编号 = d.部门编号" << false << true;
    QTest::newRow("a name in a string") << "SELECT 'sqlite_master' FROM 部门表" << false << true;
    QTest::newRow("sqlite_master") << "SELECT name FROM sqlite_master WHERE type = 'table'" << false << false;
    QTest::newRow("sqlite_schema, quoted") << "SELECT name FROM \"sqlite_schema\"" << false << false;
    QTest::newRow("a pragma table") << "SELECT name FROM pragma_table_info('部门表')" << false << false;
    QTest::newRow("sys.indexes") << "SELECT name FROM sys.indexes" << true << false;
    QTest::newRow("INFORMATION_SCHEMA") << "SELECT TABLE_NAME FROM INFORMATION_SCHEMA.TABLES" << true << false;
    QTest::newRow("OBJECT_ID") << "SELECT 1 FROM 部门表 WHERE OBJECT_ID(N'部门表') > 0" << true << false;
    QTest::newRow("the session") << "SELECT @@TRANCOUNT AS n FROM 部门表" << true << false;
}

void TestExerciseSuite::readsOnlyTables()
{
    QFETCH(QString, sql);
    QFETCH(bool, tsql);
    QFETCH(bool, tables);
    QCOMPARE(ExerciseSuite::readsOnlyTables(sql, tsql ? SqlDialect::Tsql : SqlDialect::Sqlite), tables);
}

QTEST_APPLESS_MAIN(TestExerciseSuite)
#include "test_exercise_suite.moc"
