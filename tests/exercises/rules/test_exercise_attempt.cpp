// SPDX-License-Identifier: GPL-3.0-or-later
// Which statements run on an exercise item are attempts at it: a single
// read-only SELECT reading a table the answer reads. Everything else (the
// transaction count, a constant, another table, a change) is not counted.
#include "exercises/rules/ExerciseAttempt.h"

#include <QTest>

class TestExerciseAttempt : public QObject
{
    Q_OBJECT

private slots:
    void isAttempt_data();
    void isAttempt();
    void tablesRead_data();
    void tablesRead();
};

void TestExerciseAttempt::isAttempt_data()
{
    QTest::addColumn<SqlDialect>("dialect");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("attempt");

    const SqlDialect t = SqlDialect::Tsql;
    const SqlDialect s = SqlDialect::Sqlite;
    const QString answer = QStringLiteral("SELECT 姓名 FROM 学生 WHERE 年龄 > 18");
    QTest::newRow("the transaction count") << t << answer << QStringLiteral("SELECT @@TRANCOUNT") << false;
    QTest::newRow("a constant") << s << answer << QStringLiteral("SELECT 1") << false;
    QTest::newRow("another table") << s << answer << QStringLiteral("SELECT * FROM 课程") << false;
    QTest::newRow("a column named like the table") << s << answer << QStringLiteral("SELECT 学生 FROM 课程") << false;
    QTest::newRow("the table itself") << s << answer << QStringLiteral("select * from 学生") << true;
    QTest::newRow("the table by an alias") << s << answer << QStringLiteral("SELECT s.姓名 FROM 学生 AS s") << true;
    QTest::newRow("the table after a comma")
        << s << answer << QStringLiteral("SELECT * FROM 课程 c, 学生 s WHERE c.学号 = s.学号") << true;
    QTest::newRow("the table in a JOIN") << s << answer
                                         << QStringLiteral("SELECT * FROM 课程 c LEFT JOIN 学生 s ON c.学号 = s.学号")
                                         << true;
    QTest::newRow("the table in a subquery")
        << s << answer << QStringLiteral("SELECT * FROM 课程 WHERE 学号 IN (SELECT 学号 FROM 学生)") << true;
    QTest::newRow("the table in a derived table")
        << s << answer << QStringLiteral("SELECT * FROM (SELECT * FROM 学生) AS x") << true;
    QTest::newRow("the table in a named query")
        << s << answer << QStringLiteral("WITH x AS (SELECT * FROM 学生) SELECT * FROM x") << true;
    QTest::newRow("T-SQL brackets and schema") << t << answer << QStringLiteral("SELECT * FROM [dbo].[学生]") << true;
    QTest::newRow("the answer in brackets")
        << t << QStringLiteral("SELECT * FROM [dbo].[学生] s JOIN 成绩 g ON g.学号 = s.学号")
        << QStringLiteral("SELECT TOP 3 * FROM dbo.成绩") << true;
    QTest::newRow("letters in another case")
        << s << QStringLiteral("SELECT * FROM Student") << QStringLiteral("SELECT * FROM STUDENT") << true;
    QTest::newRow("a quoted name") << s << answer << QStringLiteral("SELECT * FROM \"学生\"") << true;
    QTest::newRow("a change of the table") << s << answer << QStringLiteral("DELETE FROM 学生") << false;
    QTest::newRow("a read and a change") << s << answer << QStringLiteral("SELECT * FROM 学生; DELETE FROM 学生")
                                         << false;
    QTest::newRow("the table only in a comment") << s << answer << QStringLiteral("SELECT 1 -- FROM 学生") << false;
    QTest::newRow("the table only in a string") << s << answer << QStringLiteral("SELECT 'FROM 学生'") << false;
    QTest::newRow("an answer of no table") << s << QStringLiteral("SELECT 1 + 1") << QStringLiteral("SELECT 2") << true;
}

void TestExerciseAttempt::isAttempt()
{
    QFETCH(SqlDialect, dialect);
    QFETCH(QString, answer);
    QFETCH(QString, statement);
    QFETCH(bool, attempt);
    QCOMPARE(ExerciseRules::isAttempt(statement, answer, dialect), attempt);
}

void TestExerciseAttempt::tablesRead_data()
{
    QTest::addColumn<SqlDialect>("dialect");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("tables");

    QTest::newRow("none") << SqlDialect::Sqlite << QStringLiteral("SELECT @@TRANCOUNT") << QStringList();
    QTest::newRow("every kind of source")
        << SqlDialect::Tsql
        << QStringLiteral("SELECT * FROM [dbo].[学生] s, 课程 AS c INNER JOIN mstest.dbo.成绩 g ON g.x = c.x, 教师 t "
                          "WHERE s.a IN (SELECT a FROM 班级) ORDER BY 1")
        << QStringList{QStringLiteral("学生"), QStringLiteral("课程"), QStringLiteral("成绩"), QStringLiteral("教师"),
                       QStringLiteral("班级")};
    QTest::newRow("a function in FROM is no table")
        << SqlDialect::Sqlite << QStringLiteral("SELECT * FROM json_each('[1]'), 学生")
        << QStringList{QStringLiteral("学生")};
    QTest::newRow("the list ends at WHERE")
        << SqlDialect::Sqlite << QStringLiteral("SELECT * FROM 学生 WHERE f(a, b) = 1")
        << QStringList{QStringLiteral("学生")};
}

void TestExerciseAttempt::tablesRead()
{
    QFETCH(SqlDialect, dialect);
    QFETCH(QString, sql);
    QFETCH(QStringList, tables);
    QCOMPARE(ExerciseRules::tablesRead(sql, dialect), tables);
}

QTEST_APPLESS_MAIN(TestExerciseAttempt)
#include "test_exercise_attempt.moc"
