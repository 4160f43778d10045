// SPDX-License-Identifier: GPL-3.0-or-later
// The check on an exercise's other data on the SQL Server test server, with
// the course's own suites (data/suites, carried in the program): the suite's rows go into the
// session's # tables inside the read-only run, so a wrong query that agrees
// on the practice tables is told where it differs, a right one written
// another way is solved, the shared tables never change, a transaction the
// learner left open stays theirs, and "最小反例" starts from the suite's rows.
#include "support/ProgramFixture.h"
#include "support/RemoteServer.h"

#include "components/data/RecordSet.h"
#include "exercises/ExerciseBoard.h"
#include "exercises/Exercises.h"
#include "exercises/SuiteCheck.h"
#include "exercises/counterexample/CounterexampleWindow.h"
#include "exercises/rules/ExerciseSuite.h"
#include "steps/ExecutionSteps.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

class TestRemoteExerciseSuites : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup() { m_program.reset(); }
    void cleanupTestCase();

    void agreesHereDiffersThere_data();
    void agreesHereDiffersThere();
    void rightAnswersWrittenOtherwise_data();
    void rightAnswersWrittenOtherwise();
    void learnersOpenTransactionSurvives();
    void readsAnotherTable();
    void classRecordSaysNotSolved();
    void counterexampleOnTheSuiteRows();
    void failureOnTheSuite_data();
    void failureOnTheSuite();
    void failsAsItRunsThere();

private:
    void run(const QString &item, const QString &text);
    QString verdict() const
    {
        static const QRegularExpression runTime(QStringLiteral("^ 用时： \\d+ 毫秒( {2}|$)"));
        return m_program->c().状态条1->partText(1).remove(runTime);
    }
    /// Every row of the practice tables, for comparing before and after.
    static QList<QStringList> practiceRows()
    {
        QList<QStringList> all;
        for (const char *table : {"部门表", "人员信息表", "项目表", "项目成员表", "课程表", "培训成绩表"})
            all +=
                RemoteServer::rows(QStringLiteral("SELECT t::text FROM %1 AS t ORDER BY 1").arg(QLatin1String(table)));
        return all;
    }

    std::unique_ptr<RemoteServer::Lock> m_lock;
    std::unique_ptr<ProgramFixture> m_program;
};

void TestRemoteExerciseSuites::initTestCase()
{
    QORVEX_REQUIRE_TEST_SERVER(m_lock);
    QVERIFY(RemoteServer::resetFixture());
    // The course's own suites, as the program carries them.
    QVERIFY(!ExerciseSuite::schema().isEmpty());
}

void TestRemoteExerciseSuites::init()
{
    m_program = std::make_unique<ProgramFixture>(ProgramFixture::remote());
    QCOMPARE(m_program->state.sqlServerMode, 1);
}

void TestRemoteExerciseSuites::cleanupTestCase()
{
    if (m_lock)
        RemoteServer::resetFixture();
}

void TestRemoteExerciseSuites::run(const QString &item, const QString &text)
{
    QVERIFY(m_program->select(item));
    m_program->c().setStatementText(text);
    QTest::mouseClick(m_program->c().执行按钮, Qt::LeftButton);
    QVERIFY2(m_program->messages.shown.isEmpty(), qPrintable(m_program->messages.texts().join(QLatin1Char('\n'))));
}

void TestRemoteExerciseSuites::agreesHereDiffersThere_data()
{
    // Each gives the answer's rows on the practice tables.
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("text");
    QTest::newRow("> for >=") << "日期比较"
                              << "SELECT 项目名称, 开始日期 FROM 项目表 WHERE 开始日期 > '2023-01-01'";
    // The suite's first database holds a 绩效 too large for the server's
    // NUMERIC(6,2): there it is left out, and the second one tells them apart.
    QTest::newRow("<= for <") << "OR 满足其一"
                              << "SELECT 姓名, 工资 FROM 人员信息表 WHERE 工资 <= 5000 OR 工资 > 15000";
    QTest::newRow("COUNT(column) for COUNT(*)") << "按部门分组"
                                                << "SELECT 性别, COUNT(性别) AS 人数 FROM 人员信息表 GROUP BY 性别";
    QTest::newRow("LIKE anywhere for LIKE at the start") << "LIKE 开头匹配"
                                                         << "SELECT 编号, 姓名 FROM 人员信息表 WHERE 姓名 LIKE N'%张%'";
    QTest::newRow("UNION ALL for UNION") << "UNION 并集"
                                         << "SELECT 部门名称 AS 名称 FROM 部门表 WHERE 地点 = N'北京' UNION ALL "
                                            "SELECT 课程名称 FROM 课程表 WHERE 类别 = N'技术'";
    QTest::newRow(">= 85 for > 85") << "HAVING 筛选组"
                                    << "SELECT 课程编号 FROM 培训成绩表 GROUP BY 课程编号 HAVING AVG(成绩) >= 85";
    QTest::newRow("the course's number written in")
        << "IN 子查询"
        << "SELECT 姓名 FROM 人员信息表 WHERE 编号 IN (SELECT 人员编号 FROM "
           "培训成绩表 WHERE 课程编号 = 1)";
    QTest::newRow("JOIN for LEFT JOIN, dbo. before the names")
        << "自连接"
        << "SELECT e.姓名 AS 经理, m.姓名 AS 上级 FROM dbo.部门表 AS d JOIN dbo.人员信息表 AS e "
           "ON e.编号 = d.经理编号 JOIN 人员信息表 AS m ON m.编号 = e.上级编号";
}

void TestRemoteExerciseSuites::agreesHereDiffersThere()
{
    QFETCH(QString, item);
    QFETCH(QString, text);
    const QList<QStringList> before = practiceRows();
    run(item, text);
    const ExerciseVerdict &said = m_program->window->exercises().verdict();
    QCOMPARE(said.kind(), ExerciseVerdict::Kind::Differs);
    QVERIFY(said.suiteDatabase() > 0);
    const QString what = said.difference().sentence();
    QCOMPARE(verdict(), QStringLiteral("在练习数据上结果相同，但在另一组数据上不同：") + what);
    QVERIFY(!m_program->findItem(item)->data(0, ExerciseBoard::SolvedRole).toBool());
    // The shared tables are as they were, and the check can run again on the
    // same session (no # table was left behind).
    QCOMPARE(practiceRows(), before);
    run(item, text);
    QCOMPARE(verdict(), QStringLiteral("在练习数据上结果相同，但在另一组数据上不同：") + what);
}

void TestRemoteExerciseSuites::rightAnswersWrittenOtherwise_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("text");
    QTest::newRow("NOT <") << "日期比较"
                           << "SELECT 项目名称, 开始日期 FROM 项目表 WHERE NOT 开始日期 < '2023-01-01'";
    QTest::newRow("COUNT of the key") << "按部门分组"
                                      << "SELECT 性别, COUNT(编号) AS 人数 FROM 人员信息表 GROUP BY 性别";
    QTest::newRow("DISTINCT over UNION ALL")
        << "UNION 并集"
        << "SELECT DISTINCT 名称 FROM (SELECT 部门名称 AS 名称 FROM 部门表 WHERE 地点 = N'北京' UNION ALL "
           "SELECT 课程名称 FROM 课程表 WHERE 类别 = N'技术') AS u";
    QTest::newRow("NOT <=") << "HAVING 筛选组"
                            << "SELECT 课程编号 FROM 培训成绩表 GROUP BY 课程编号 HAVING NOT AVG(成绩) <= 85";
    QTest::newRow("JOINs for IN") << "IN 子查询"
                                  << "SELECT p.姓名 FROM 人员信息表 AS p JOIN 培训成绩表 AS s ON s.人员编号 = p.编号 "
                                     "JOIN 课程表 AS c ON c.课程编号 = s.课程编号 WHERE c.课程名称 = N'SQL入门'";
    QTest::newRow("the tables in another order")
        << "自连接"
        << "SELECT e.姓名 AS 经理, m.姓名 AS 上级 FROM 人员信息表 AS e JOIN 部门表 AS d ON d.经理编号 = e.编号 "
           "LEFT JOIN 人员信息表 AS m ON e.上级编号 = m.编号";
}

void TestRemoteExerciseSuites::rightAnswersWrittenOtherwise()
{
    QFETCH(QString, item);
    QFETCH(QString, text);
    run(item, text);
    QCOMPARE(verdict(), QStringLiteral("练习完成！"));
    QVERIFY(m_program->findItem(item)->data(0, ExerciseBoard::SolvedRole).toBool());
}

void TestRemoteExerciseSuites::learnersOpenTransactionSurvives()
{
    // The learner began a transaction and added a department: checks that
    // ran on the suite (solved, and told apart there) end nothing of it.
    const QString count = QStringLiteral("SELECT COUNT(*) FROM 部门表");
    QCOMPARE(RemoteServer::value(count), QStringLiteral("7"));
    QVERIFY(m_program->select(QStringLiteral("日期比较")));
    for (const QString &text : {QStringLiteral("BEGIN TRANSACTION"),
                                QStringLiteral("INSERT INTO 部门表 (部门编号, 部门名称) VALUES (99, N'新部门')")}) {
        m_program->c().setStatementText(text);
        QTest::mouseClick(m_program->c().执行按钮, Qt::LeftButton);
        QVERIFY2(m_program->messages.shown.isEmpty(), qPrintable(m_program->messages.texts().join(QLatin1Char('\n'))));
    }
    run(QStringLiteral("日期比较"),
        QStringLiteral("SELECT 项目名称, 开始日期 FROM 项目表 WHERE 开始日期 > '2023-01-01'"));
    QCOMPARE(verdict(), QStringLiteral("在练习数据上结果相同，但在另一组数据上不同：少了 1 行"));
    run(QStringLiteral("日期比较"),
        QStringLiteral("SELECT 项目名称, 开始日期 FROM 项目表 WHERE 开始日期 >= '2023-01-01'"));
    QCOMPARE(verdict(), QStringLiteral("练习完成！"));

    // Still open, still the learner's: the row is seen on the session only.
    RecordSet own;
    own.bindConnection(m_program->c().数据库连接);
    bool open = false;
    QVERIFY(m_program->c().数据库连接->readTransactionOpen(open));
    QVERIFY(open);
    QVERIFY(own.open(count));
    QCOMPARE(own.textAt(0, 0), QStringLiteral("8"));
    QCOMPARE(RemoteServer::value(count), QStringLiteral("7"));
    QVERIFY2(m_program->c().数据库连接->executeSql(QStringLiteral("COMMIT TRANSACTION")),
             qPrintable(m_program->c().数据库连接->lastError()));
    QCOMPARE(RemoteServer::value(count), QStringLiteral("8"));
    QVERIFY(RemoteServer::exec(QStringLiteral("DELETE FROM 部门表 WHERE 部门编号 = 99")));
}

void TestRemoteExerciseSuites::readsAnotherTable()
{
    // Wrong, but it reads a table a lesson made: no suite holds its rows, so
    // it is judged on the practice data alone, as without a suite.
    QVERIFY(RemoteServer::exec(QStringLiteral("CREATE TABLE dbo.我的表 (x int); INSERT INTO dbo.我的表 VALUES (1)")));
    run(QStringLiteral("日期比较"),
        QStringLiteral("SELECT 项目名称, 开始日期 FROM 项目表 WHERE 开始日期 > '2023-01-01' "
                       "AND EXISTS (SELECT 1 FROM 我的表)"));
    const QString said = verdict();
    QVERIFY(RemoteServer::exec(QStringLiteral("DROP TABLE dbo.我的表")));
    QCOMPARE(said, QStringLiteral("练习完成！"));
}

void TestRemoteExerciseSuites::classRecordSaysNotSolved()
{
    // A learner of the class: the verdict on the other data is what the
    // teacher's record holds, not solved, and the right answer solves.
    const QString login = QStringLiteral("stu_suite");
    const QString password = QStringLiteral("pw-stu_suite");
    if (RemoteServer::value(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = 'stu_suite'")) == "0")
        QVERIFY(RemoteServer::createLearner(login, password));
    QVERIFY(RemoteServer::exec(QStringLiteral("GRANT 练习学员 TO stu_suite")));
    m_program.reset();
    m_program = std::make_unique<ProgramFixture>(ProgramFixture::remote(false));
    m_program->workspace.writeConfig(RemoteServer::configText(RemoteServer::address(), login, password));
    m_program->open();
    QCOMPARE(m_program->state.serverUser, login);

    const QString last = QStringLiteral(
        "SELECT 完成 || '|' || 差异 FROM dbo.练习记录 WHERE 登录名 = 'stu_suite' ORDER BY 序号 DESC LIMIT 1");
    run(QStringLiteral("日期比较"),
        QStringLiteral("SELECT 项目名称, 开始日期 FROM 项目表 WHERE 开始日期 > '2023-01-01'"));
    QCOMPARE(RemoteServer::value(last), QStringLiteral("0|在练习数据上结果相同，但在另一组数据上不同：少了 1 行"));
    QVERIFY(!m_program->findItem(QStringLiteral("日期比较"))->data(0, ExerciseBoard::SolvedRole).toBool());
    run(QStringLiteral("日期比较"),
        QStringLiteral("SELECT 项目名称, 开始日期 FROM 项目表 WHERE 开始日期 >= '2023-01-01'"));
    QCOMPARE(verdict(), QStringLiteral("练习完成！"));
    QCOMPARE(RemoteServer::value(QStringLiteral("SELECT 完成 FROM dbo.练习记录 WHERE 登录名 = 'stu_suite' ORDER BY "
                                                "序号 DESC LIMIT 1")),
             QStringLiteral("1"));
}

void TestRemoteExerciseSuites::counterexampleOnTheSuiteRows()
{
    const QList<QStringList> before = practiceRows();
    run(QStringLiteral("日期比较"),
        QStringLiteral("SELECT 项目名称, 开始日期 FROM 项目表 WHERE 开始日期 > '2023-01-01'"));
    Exercises &exercises = m_program->window->exercises();
    QVERIFY(exercises.verdict().suiteDatabase() > 0);
    QTest::mouseClick(exercises.counterexampleButton(), Qt::LeftButton);
    CounterexampleWindow &window = exercises.counterexample();
    QTRY_VERIFY_WITH_TIMEOUT(!window.searching(), 60000);
    QDialog *dialog = window.dialog();
    QVERIFY(dialog);
    QVERIFY(window.onSuite());
    auto *source = dialog->findChild<QLabel *>(QStringLiteral("标签_反例来源"));
    QVERIFY(source && source->text().startsWith(QStringLiteral("另一组检验数据")));
    auto *label = dialog->findChild<QLabel *>(QStringLiteral("标签_反例说明"));
    QVERIFY(label);
    QVERIFY2(label->text().startsWith(QStringLiteral("在这 1 行数据上，你的结果与答案不同：你的结果少了 1 行")),
             qPrintable(label->text()));
    auto *table = dialog->findChild<GridControl *>(QStringLiteral("项目表"));
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(practiceRows(), before);
}

// Item 80's answer, and the one-change variant whose subquery gives every
// course up to SQL入门: one on the practice tables, more on a suite database,
// where SQL Server stops it with error 512.
static const QString coursesAnswer =
    QStringLiteral("SELECT 姓名 FROM 人员信息表 WHERE 编号 IN (SELECT 人员编号 FROM 培训成绩表 WHERE 课程编号 = "
                   "(SELECT 课程编号 FROM 课程表 WHERE 课程名称 = N'SQL入门'))");
static const QString coursesUpTo =
    QStringLiteral("SELECT 姓名 FROM 人员信息表 WHERE 编号 IN (SELECT 人员编号 FROM 培训成绩表 WHERE 课程编号 = "
                   "(SELECT 课程编号 FROM 课程表 WHERE 课程名称 <= 'SQL入门'))");
static const QString subqueryError = QStringLiteral("Subquery returned more than 1 value.");

void TestRemoteExerciseSuites::failureOnTheSuite_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("mine");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("judged");
    QTest::addColumn<bool>("differs");
    QTest::addColumn<QString>("error");
    const QString projects = QStringLiteral("SELECT 项目名称, 开始日期 FROM 项目表 WHERE 开始日期 >= N'2023-01-01'");
    QTest::newRow("more than one value from a subquery")
        << 80 << coursesUpTo << coursesAnswer << true << true << subqueryError;
    QTest::newRow("a division by zero on a row there")
        << 14 << projects + QStringLiteral(" AND 1 / CASE WHEN 开始日期 = '2023-01-01' THEN 0 ELSE 1 END = 1")
        << projects << true << true << "Divide by zero";
    QTest::newRow("the answer fails there") << 80 << coursesAnswer << coursesUpTo << false << false << "";
    QTest::newRow("agrees on every database") << 80 << coursesAnswer << coursesAnswer << true << false << "";
}

void TestRemoteExerciseSuites::failureOnTheSuite()
{
    QFETCH(int, item);
    QFETCH(QString, mine);
    QFETCH(QString, answer);
    QFETCH(bool, judged);
    QFETCH(bool, differs);
    QFETCH(QString, error);
    SuiteCheck suites;
    DatabaseConnection &connection = *m_program->c().数据库连接;
    const SuiteCheck::Outcome outcome =
        suites.check(connection, item, mine, answer, ExerciseRules::readAnswer(answer, connection.dialect()));
    QCOMPARE(outcome.judged, judged);
    QCOMPARE(outcome.differs(), differs);
    QVERIFY2(outcome.error.contains(error) && outcome.error.isEmpty() == error.isEmpty(), qPrintable(outcome.error));
    // Nothing stays (no # table left behind): the same check again says the same.
    const SuiteCheck::Outcome again =
        suites.check(connection, item, mine, answer, ExerciseRules::readAnswer(answer, connection.dialect()));
    QCOMPARE(again.judged, judged);
    QCOMPARE(again.error, outcome.error);
}

void TestRemoteExerciseSuites::failsAsItRunsThere()
{
    const QList<QStringList> before = practiceRows();
    run(QStringLiteral("IN 子查询"), coursesUpTo);
    Exercises &exercises = m_program->window->exercises();
    QCOMPARE(exercises.verdict().kind(), ExerciseVerdict::Kind::Differs);
    QVERIFY(exercises.verdict().suiteDatabase() > 0);
    QVERIFY2(
        verdict().startsWith(QStringLiteral("在练习数据上结果相同，但在另一组数据上不同：你的语句在那组数据上出错：")
                             + subqueryError),
        qPrintable(verdict()));
    QVERIFY(!m_program->findItem(QStringLiteral("IN 子查询"))->data(0, ExerciseBoard::SolvedRole).toBool());
    QCOMPARE(practiceRows(), before);

    // 最小反例 opens on that database's rows, the fewest on which the query
    // still fails, and never says the results agree there.
    QTest::mouseClick(exercises.counterexampleButton(), Qt::LeftButton);
    CounterexampleWindow &window = exercises.counterexample();
    QTRY_VERIFY_WITH_TIMEOUT(!window.searching(), 60000);
    QDialog *dialog = window.dialog();
    QVERIFY(dialog);
    QVERIFY(window.onSuite());
    const Counterexample::Found &found = window.found();
    auto *label = dialog->findChild<QLabel *>(QStringLiteral("标签_反例说明"));
    QVERIFY(label);
    QVERIFY2(label->text().startsWith(QStringLiteral("你的语句在这 %1 行数据上出错：").arg(found.rowCount())
                                      + subqueryError.chopped(1))
                 && label->text().contains(QStringLiteral("；答案在这些数据上能执行。这是最小的一组："))
                 && !label->text().contains(QStringLiteral("相同")),
             qPrintable(label->text()));
    for (const Counterexample::Table &table : found.tables) {
        bool titled = false;
        for (QLabel *any : dialog->findChildren<QLabel *>())
            titled = titled
                || any->text() == QStringLiteral("%1（另一组检验数据，%2 行）").arg(table.name).arg(table.rows.size());
        QVERIFY2(titled, qPrintable(table.name));
    }
    auto *failure = dialog->findChild<QLabel *>(QStringLiteral("标签_你的语句出错"));
    QVERIFY(failure && failure->text().contains(subqueryError));
    // The steps run on those rows, in # tables of the session, and show
    // where the query fails.
    auto *steps = dialog->findChild<QPushButton *>(QStringLiteral("按钮_分步执行"));
    QVERIFY(steps && steps->isEnabled());
    QTest::mouseClick(steps, Qt::LeftButton);
    const StepRun &stepped = m_program->window->executionSteps().lastRun();
    QVERIFY2(stepped.ok, qPrintable(stepped.error));
    bool failed = false;
    for (const QueryStep &step : stepped.steps)
        failed = failed || step.error.contains(subqueryError);
    QVERIFY(failed);
    QCOMPARE(m_program->c().状态条1->partText(0),
             QStringLiteral("执行过程：你的查询在另一组检验数据的 %1 行数据上，不是在练习表上").arg(found.rowCount()));
    QVERIFY(!m_program->c().数据库连接->executeSql(QStringLiteral("SELECT 1 FROM #qx_cex_0")));
    QCOMPARE(practiceRows(), before);
    // The answer is still solved on the same session.
    run(QStringLiteral("IN 子查询"), coursesAnswer);
    QCOMPARE(verdict(), QStringLiteral("练习完成！"));
}

QTEST_MAIN(TestRemoteExerciseSuites)
#include "test_exercise_suites.moc"
