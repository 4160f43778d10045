// SPDX-License-Identifier: GPL-3.0-or-later
// The first point where a learner's query departs from the answer, in SQL
// Server mode: the same wrong and right answers to the course's exercises
// as on the local file (T-SQL spellings where they differ), the answers
// read from the server's sql练习表, rows matched by the tables' primary keys:
// for a learner, those of the table a plain name finds, their own first.
#include "support/ProgramFixture.h"
#include "support/WrongAnswers.h"

#include "components/data/DatabaseConnection.h"
#include "exercises/ExerciseProgress.h"
#include "steps/Divergence.h"
#include "steps/QuerySteps.h"

#include <QTest>

class TestRemoteDivergence : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void courseAnswers_data();
    void courseAnswers();
    void joinsAndGrouping_data();
    void joinsAndGrouping();
    void learnersOwnTableKeys();

private:
    std::unique_ptr<RemoteServer::Lock> m_lock;
    std::unique_ptr<ProgramFixture> m_program;
};

void TestRemoteDivergence::initTestCase()
{
    QORVEX_REQUIRE_TEST_SERVER(m_lock);
    QVERIFY(RemoteServer::resetFixture());
}

void TestRemoteDivergence::init()
{
    m_program = std::make_unique<ProgramFixture>(ProgramFixture::remote());
    QCOMPARE(m_program->state.sqlServerMode, 1);
}

void TestRemoteDivergence::cleanup()
{
    m_program.reset();
}

void TestRemoteDivergence::courseAnswers_data()
{
    QTest::addColumn<int>("exercise");
    QTest::addColumn<QString>("mine");
    QTest::addColumn<QString>("clause");
    for (const WrongAnswers::Case &c : WrongAnswers::cases)
        QTest::newRow(c.name) << c.exercise << c.text(true) << QString::fromUtf8(c.clause);
}

void TestRemoteDivergence::courseAnswers()
{
    QFETCH(int, exercise);
    QFETCH(QString, mine);
    QFETCH(QString, clause);
    DatabaseConnection &connection = *m_program->c().数据库连接;
    const QString answer = exerciseOf(&connection, exercise).answer;
    QVERIFY(!answer.isEmpty());
    const Divergence found = Divergence::find(connection, mine, answer);
    if (clause.isEmpty()) {
        QVERIFY2(!found.found, qPrintable(found.text));
        return;
    }
    QVERIFY2(found.found, "no divergence found");
    QCOMPARE(found.clause, clause);
    const StepRun steps = QuerySteps::compute(connection, mine);
    QVERIFY(steps.ok);
    QVERIFY(found.step >= 0 && found.step < steps.steps.size());
    const QueryStep &step = steps.steps[found.step];
    const QString words = step.countsFrom > 0 ? step.title.left(step.countsFrom - 1) : step.title;
    if (mine.contains(clause)) {
        // The learner's own step, numbered as the steps page numbers it.
        QVERIFY2(words.contains(clause), qPrintable(step.title));
        QVERIFY2(found.text.startsWith(QStringLiteral("第一处分歧：") + words + QStringLiteral("：")),
                 qPrintable(found.text));
    } else {
        QVERIFY2(found.text.contains(QStringLiteral("你的查询没有 ") + clause), qPrintable(found.text));
    }
}

// Rows matched by primary keys: a condition of an inner join's ON, the rows
// an outer join adds, a grouping lost; a JOIN without ON, which SQL Server
// refuses, says nothing.
void TestRemoteDivergence::joinsAndGrouping_data()
{
    QTest::addColumn<QString>("mine");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("clause");
    QTest::newRow("inner ON condition missing")
        << QStringLiteral("SELECT p.姓名, d.部门名称 FROM 人员信息表 p JOIN 部门表 d ON d.部门编号 = p.部门编号")
        << QStringLiteral("SELECT p.姓名, d.部门名称 FROM 人员信息表 p JOIN 部门表 d "
                          "ON d.部门编号 = p.部门编号 AND d.部门编号 > 1")
        << QStringLiteral("JOIN");
    QTest::newRow("outer ON condition moved to WHERE")
        << QStringLiteral("SELECT d.部门名称, p.姓名 FROM 部门表 d LEFT JOIN 人员信息表 p ON p.部门编号 = d.部门编号 "
                          "WHERE p.绩效 > 0")
        << QStringLiteral("SELECT d.部门名称, p.姓名 FROM 部门表 d LEFT JOIN 人员信息表 p "
                          "ON p.部门编号 = d.部门编号 AND p.绩效 > 0")
        << QStringLiteral("JOIN");
    QTest::newRow("GROUP BY lost, HAVING kept")
        << QStringLiteral("SELECT COUNT(*) AS 人数 FROM 人员信息表 HAVING COUNT(*) > 5")
        << QStringLiteral("SELECT COUNT(*) AS 人数 FROM 人员信息表 GROUP BY 部门编号 HAVING COUNT(*) > 5")
        << QStringLiteral("GROUP BY");
    QTest::newRow("JOIN without ON") << QStringLiteral("SELECT p.姓名, d.部门名称 FROM 人员信息表 p JOIN 部门表 d")
                                     << QStringLiteral("SELECT p.姓名, d.部门名称 FROM 人员信息表 p JOIN 部门表 d "
                                                       "ON d.部门编号 = p.部门编号")
                                     << QString();
}

void TestRemoteDivergence::joinsAndGrouping()
{
    QFETCH(QString, mine);
    QFETCH(QString, answer);
    QFETCH(QString, clause);
    const Divergence found = Divergence::find(*m_program->c().数据库连接, mine, answer);
    if (clause.isEmpty()) {
        QVERIFY2(!found.found, qPrintable(found.text));
        return;
    }
    QVERIFY2(found.found, "no divergence found");
    QCOMPARE(found.clause, clause);
}

void TestRemoteDivergence::learnersOwnTableKeys()
{
    // The learner's own 部门表, keyed by another column than dbo's: the
    // rows are told apart by its key, not by dbo.部门表's.
    const QString login = QStringLiteral("stu01");
    const QString password = QStringLiteral("pw-stu01");
    QVERIFY(RemoteServer::resetFixture());
    QVERIFY(RemoteServer::createLearner(login, password));
    DatabaseConnection connection;
    QVERIFY2(connection.connectSqlServer(RemoteServer::address(), QStringLiteral("mstest"), login, password),
             qPrintable(connection.lastError()));
    for (const QString &sql : {QStringLiteral("CREATE TABLE 部门表 (代号 int PRIMARY KEY, 部门名称 varchar(20))"),
                               QStringLiteral("INSERT INTO 部门表 VALUES (1, N'甲部'), (2, N'乙部'), (3, N'丙部')")})
        QVERIFY2(connection.executeSql(sql), qPrintable(connection.lastError()));
    const Divergence found = Divergence::find(connection, QStringLiteral("SELECT 部门名称 FROM 部门表 WHERE 代号 < 2"),
                                              QStringLiteral("SELECT 部门名称 FROM 部门表 WHERE 代号 <= 2"));
    QVERIFY2(found.found, "no divergence found");
    QCOMPARE(found.clause, QStringLiteral("WHERE"));
    QVERIFY2(found.text.endsWith(QStringLiteral("你去掉了答案保留的 1 行")), qPrintable(found.text));
    connection.close();
    QVERIFY(RemoteServer::resetFixture());
}

QTEST_MAIN(TestRemoteDivergence)
#include "test_divergence.moc"
