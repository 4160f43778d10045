// SPDX-License-Identifier: GPL-3.0-or-later
// The smallest counterexample on the SQL Server test server, through a
// learner's connection: for each wrong answer of the shared table a set of
// rows on which the two queries differ, no single row of it able to go;
// none for a right answer. The shared tables never change, not a row, and
// no # table is left on the connection. The window finds it through the
// learner's own session too, and shows the steps of the learner's query on
// the rows found, there as well.
#include "support/ProgramFixture.h"
#include "support/RemoteServer.h"
#include "support/WrongAnswers.h"

#include "components/data/DatabaseConnection.h"
#include "components/data/RecordSet.h"
#include "exercises/Exercises.h"
#include "exercises/SuiteCheck.h"
#include "exercises/counterexample/Counterexample.h"
#include "exercises/counterexample/CounterexampleWindow.h"
#include "exercises/rules/ExerciseSuite.h"
#include "steps/ExecutionSteps.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using Counterexample::Found;

Q_DECLARE_METATYPE(Counterexample::Found::Outcome)

class TestRemoteCounterexample : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void wrongAndRightAnswers_data();
    void wrongAndRightAnswers();
    void nonRepeatableFunction();
    void answersOverTheClock_data();
    void answersOverTheClock();
    void catalogueAnswerSaysNoRowsCanShowIt();
    void learnersOwnTableFirst();
    void throughTheWindow_data();
    void throughTheWindow();
    void outerRowOnTheRowsFound();
    void stepsOnASuiteDatabasesRows();
    void escCancelsTheWindowsSearch();
    void fewestRowsTheQueryFailsOn_data();
    void fewestRowsTheQueryFailsOn();

private:
    /// Every row of the practice tables, for comparing before and after.
    static QList<QStringList> practiceRows()
    {
        QList<QStringList> all;
        for (const char *table : {"部门表", "人员信息表", "项目表", "项目成员表", "课程表", "培训成绩表"}) {
            const QList<QStringList> rows =
                RemoteServer::rows(QStringLiteral("SELECT t::text FROM %1 AS t ORDER BY 1").arg(QLatin1String(table)));
            all += rows;
            all.append({QStringLiteral("-- %1: %2").arg(QString::fromUtf8(table)).arg(rows.size())});
        }
        return all;
    }

    std::unique_ptr<RemoteServer::Lock> m_lock;
    DatabaseConnection m_db;
};

void TestRemoteCounterexample::initTestCase()
{
    QORVEX_REQUIRE_TEST_SERVER(m_lock);
    QVERIFY(RemoteServer::resetFixture());
    QVERIFY2(m_db.connectSqlServer(RemoteServer::address(), QStringLiteral("mstest"), RemoteServer::user(),
                                   RemoteServer::password()),
             qPrintable(m_db.lastError()));
}

void TestRemoteCounterexample::wrongAndRightAnswers_data()
{
    QTest::addColumn<int>("exercise");
    QTest::addColumn<QString>("mine");
    QTest::addColumn<bool>("wrong");
    for (const WrongAnswers::Case &c : WrongAnswers::cases)
        QTest::newRow(c.name) << c.exercise << c.text(true) << c.wrong();
}

void TestRemoteCounterexample::wrongAndRightAnswers()
{
    QFETCH(int, exercise);
    QFETCH(QString, mine);
    QFETCH(bool, wrong);
    const QString answer =
        RemoteServer::value(QStringLiteral("SELECT 答案 FROM sql练习表 WHERE 编号 = %1").arg(exercise));
    QVERIFY(!answer.isEmpty());
    const QList<QStringList> before = practiceRows();
    Counterexample::Input input;
    input.mine = mine;
    input.answer = answer;
    // Time enough for the search to end on its own on any machine.
    input.budgetMs = 120000;
    const Found found = Counterexample::searchServer(m_db, input);
    QCOMPARE(practiceRows(), before);
    for (int t = 0; t < 6; ++t)
        QVERIFY(!m_db.executeSql(QStringLiteral("SELECT 1 FROM #qx_cex_%1").arg(t)));
    if (!wrong) {
        QCOMPARE(found.outcome, Found::Outcome::Same);
        return;
    }
    QVERIFY2(found.outcome == Found::Outcome::Found, qPrintable(found.sentence));
    QVERIFY(found.minimal);
    QVERIFY(found.rowCount() < found.startRows);
    QVERIFY(found.sentence.startsWith(QStringLiteral("在这 %1 行数据上，你的结果与答案不同：").arg(found.rowCount())));
    QVERIFY(!found.difference.missing.isEmpty() || !found.difference.extra.isEmpty()
            || !found.difference.misplaced.isEmpty());
    // Rows of the tables the queries read, each with all of its columns.
    for (const Counterexample::Table &table : found.tables) {
        QVERIFY(mine.contains(table.name) || answer.contains(table.name));
        for (const QStringList &row : table.rows)
            QCOMPARE(row.size(), table.columns.size());
    }
}

void TestRemoteCounterexample::nonRepeatableFunction()
{
    Counterexample::Input input;
    input.mine = QStringLiteral("SELECT TOP 3 姓名 FROM 人员信息表 ORDER BY NEWID()");
    input.answer = QStringLiteral("SELECT TOP 3 姓名 FROM 人员信息表 ORDER BY 出生日期");
    const Found found = Counterexample::searchServer(m_db, input);
    QCOMPARE(found.outcome, Found::Outcome::NonRepeatable);
    QVERIFY(found.sentence.startsWith(QStringLiteral("含有每次结果不同的函数（NEWID）")));
}

void TestRemoteCounterexample::answersOverTheClock_data()
{
    // The T-SQL answers read GETDATE(); both queries read it at one moment.
    QTest::addColumn<int>("exercise");
    QTest::addColumn<QString>("mine");
    QTest::newRow("age: 30 for under 30") << 117
                                          << "SELECT 姓名, 出生日期 FROM 人员信息表 WHERE (CAST(CONVERT(CHAR(8), "
                                             "GETDATE(), 112) AS INT) - CAST(CONVERT(CHAR(8), 出生日期, 112) AS INT)) "
                                             "/ 10000 <= 30";
    QTest::newRow("days: the ended projects too")
        << 119 << "SELECT 项目名称, 开始日期, DATEDIFF(day, 开始日期, GETDATE()) AS 天数 FROM 项目表";
    QTest::newRow("birthdays: this month for next")
        << 121 << "SELECT 姓名, 出生日期 FROM 人员信息表 WHERE MONTH(出生日期) = MONTH(GETDATE())";
}

void TestRemoteCounterexample::answersOverTheClock()
{
    QFETCH(int, exercise);
    QFETCH(QString, mine);
    Counterexample::Input input;
    input.mine = mine;
    input.answer = RemoteServer::value(QStringLiteral("SELECT 答案 FROM sql练习表 WHERE 编号 = %1").arg(exercise));
    QVERIFY(input.answer.contains(QStringLiteral("GETDATE()")));
    input.budgetMs = 120000;
    const Found found = Counterexample::searchServer(m_db, input);
    QVERIFY2(found.outcome == Found::Outcome::Found, qPrintable(found.sentence));
    QVERIFY(found.minimal);
}

void TestRemoteCounterexample::catalogueAnswerSaysNoRowsCanShowIt()
{
    // The answer lists indexes from sys.indexes: no copy of rows holds them,
    // and the search says so rather than that the results agree.
    Counterexample::Input input;
    input.mine = QStringLiteral("SELECT name AS 索引名, OBJECT_NAME(object_id) AS 表名 FROM sys.indexes");
    input.answer = RemoteServer::value(QStringLiteral("SELECT 答案 FROM sql练习表 WHERE 编号 = 189"));
    const Found found = Counterexample::searchServer(m_db, input);
    QCOMPARE(found.outcome, Found::Outcome::ReadsCatalogue);
    QVERIFY2(found.sentence.startsWith(QStringLiteral("无法找出反例：查询读的是数据库的目录")),
             qPrintable(found.sentence));
}

void TestRemoteCounterexample::learnersOwnTableFirst()
{
    // A learner's own 部门表, with columns other than dbo.部门表's: a plain
    // name finds it, so the search copies it, its columns and its rows, and
    // nothing of dbo's table of that name.
    const QString login = QStringLiteral("stu01");
    const QString password = QStringLiteral("pw-stu01");
    QVERIFY(RemoteServer::createLearner(login, password));
    DatabaseConnection learner;
    QVERIFY2(learner.connectSqlServer(RemoteServer::address(), QStringLiteral("mstest"), login, password),
             qPrintable(learner.lastError()));
    QVERIFY2(
        learner.executeSql(QStringLiteral("CREATE TABLE 部门表 (代号 int PRIMARY KEY, 城市 varchar(20))"))
            && learner.executeSql(QStringLiteral("INSERT INTO 部门表 VALUES (1, N'北京'), (2, N'上海'), (3, N'广州')")),
        qPrintable(learner.lastError()));
    Counterexample::Input input;
    input.mine = QStringLiteral("SELECT 城市 FROM 部门表 WHERE 代号 > 1");
    input.answer = QStringLiteral("SELECT 城市 FROM 部门表");
    input.budgetMs = 120000;
    const Found found = Counterexample::searchServer(learner, input);
    learner.close();
    QVERIFY(RemoteServer::resetFixture());
    QVERIFY2(found.outcome == Found::Outcome::Found, qPrintable(found.sentence));
    QCOMPARE(found.startRows, 3);
    QCOMPARE(found.tables.size(), 1);
    QCOMPARE(found.tables[0].name, QStringLiteral("部门表"));
    QCOMPARE(found.tables[0].columns, QStringList({QStringLiteral("代号"), QStringLiteral("城市")}));
    QCOMPARE(found.tables[0].rows, QList<QStringList>({{QStringLiteral("1"), QStringLiteral("北京")}}));
}

void TestRemoteCounterexample::throughTheWindow_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("inTransaction");
    QTest::newRow("no transaction open") << QStringLiteral("人员信息表") << false;
    QTest::newRow("inside the learner's transaction") << QStringLiteral("人员信息表") << true;
    QTest::newRow("a name with its database and schema") << QStringLiteral("mstest.dbo.[人员信息表]") << false;
}

/// The window finds the counterexample through the learner's own session,
/// and "在这些数据上分步执行" shows the steps on just its rows, there too:
/// the counts are those of the rows found, not of the whole table; the #
/// tables are gone afterwards, and a transaction the learner left open
/// stays open with its uncommitted row.
void TestRemoteCounterexample::throughTheWindow()
{
    QFETCH(QString, from);
    QFETCH(bool, inTransaction);
    const QList<QStringList> before = practiceRows();
    {
        ProgramFixture program(ProgramFixture::remote());
        MainControls &c = program.c();
        DatabaseConnection &db = *c.数据库连接;
        const QString uncommitted = QStringLiteral("SELECT COUNT(*) FROM 部门表 WHERE 部门编号 = 88");
        const auto countInSession = [&db](const QString &sql) {
            RecordSet records;
            records.bindConnection(&db);
            return records.open(sql) && records.recordCount() == 1 ? records.textAt(0, 0) : db.lastError();
        };
        if (inTransaction)
            QVERIFY2(db.executeSql(QStringLiteral("BEGIN TRANSACTION; INSERT INTO 部门表 (部门编号, 部门名称, 地点) "
                                                  "VALUES (88, N'试验部', N'杭州')")),
                     qPrintable(db.lastError()));
        QVERIFY(program.select(QStringLiteral("AND 同时满足")));
        c.setStatementText(QString(WrongAnswers::cases[0].text(true)).replace(QStringLiteral("人员信息表"), from));
        QTest::mouseClick(c.执行按钮, Qt::LeftButton);
        Exercises &exercises = program.window->exercises();
        QTRY_VERIFY(exercises.counterexampleButton()->isVisible());
        QTest::mouseClick(exercises.counterexampleButton(), Qt::LeftButton);
        CounterexampleWindow &window = exercises.counterexample();
        QTRY_VERIFY(window.dialog() && !window.searching());
        auto *label = window.dialog()->findChild<QLabel *>(QStringLiteral("标签_反例说明"));
        QVERIFY(label);
        QVERIFY2(label->text().startsWith(QStringLiteral("在这 1 行数据上，你的结果与答案不同：你的结果少了 1 行")),
                 qPrintable(label->text()));
        auto *table = window.dialog()->findChild<GridControl *>(QStringLiteral("人员信息表"));
        QVERIFY(table);
        QCOMPARE(table->rowCount(), 2);
        QVERIFY(!db.executeSql(QStringLiteral("SELECT 1 FROM #qx_cex_0")));

        // The steps of the learner's query on that one row.
        auto *steps = window.dialog()->findChild<QPushButton *>(QStringLiteral("按钮_分步执行"));
        QVERIFY(steps && steps->isEnabled());
        QTest::mouseClick(steps, Qt::LeftButton);
        ExecutionSteps &page = program.window->executionSteps();
        QCOMPARE(c.选择夹1->currentIndex(), page.pageIndex());
        const StepRun &run = page.lastRun();
        QVERIFY2(run.ok, qPrintable(run.error));
        QCOMPARE(run.steps.size(), 3);
        QCOMPARE(run.steps[0].title, QStringLiteral("第1步 FROM %1：1 行").arg(from));
        QCOMPARE(run.steps[0].rows.size(), 1);
        // The row found, as its table in the window shows it.
        QCOMPARE(run.steps[0].columns, window.found().tables[0].columns);
        QCOMPARE(run.steps[0].rows, window.found().tables[0].rows);
        QCOMPARE(run.steps[1].title,
                 QStringLiteral("第2步 WHERE 部门编号 = 1 AND 绩效 > 90：保留 0 行，去掉 1 行，未知 0 行"));
        QVERIFY2(run.steps[2].title.endsWith(QStringLiteral("0 行")), qPrintable(run.steps[2].title));
        QCOMPARE(c.状态条1->partText(0), QStringLiteral("执行过程：你的查询在最小反例的 1 行数据上，不是在整张表上"));

        // The # tables went with the steps; the learner's transaction is
        // still open, its row seen only inside it.
        QVERIFY(!db.executeSql(QStringLiteral("SELECT 1 FROM #qx_cex_0")));
        bool open = false;
        QVERIFY(db.readTransactionOpen(open));
        QCOMPARE(open, inTransaction);
        QCOMPARE(countInSession(uncommitted), inTransaction ? QStringLiteral("1") : QStringLiteral("0"));
        QCOMPARE(RemoteServer::value(uncommitted), QStringLiteral("0"));
        if (inTransaction)
            QVERIFY2(db.executeSql(QStringLiteral("ROLLBACK TRANSACTION")), qPrintable(db.lastError()));
    }
    QCOMPARE(practiceRows(), before);
}

/// A correlated subquery's step on the rows found: an outer row picked later
/// runs on those rows again (the # tables made anew and dropped after it),
/// and rows the learner changed since the search are refused, not shown.
void TestRemoteCounterexample::outerRowOnTheRowsFound()
{
    ProgramFixture program(ProgramFixture::remote());
    MainControls &c = program.c();
    DatabaseConnection &db = *c.数据库连接;
    CounterexampleWindow &window = program.window->exercises().counterexample();
    window.open(QStringLiteral("SELECT 姓名 FROM 人员信息表 a WHERE 工资 > "
                               "(SELECT AVG(工资) FROM 人员信息表 b WHERE b.部门编号 = a.部门编号)"),
                QStringLiteral("SELECT 姓名 FROM 人员信息表 a WHERE 工资 > (SELECT AVG(工资) FROM 人员信息表 b)"),
                120000);
    QVERIFY2(window.found().outcome == Found::Outcome::Found, qPrintable(window.found().sentence));
    const int found = window.found().rowCount();
    QVERIFY(found < window.found().startRows);
    auto *steps = window.dialog()->findChild<QPushButton *>(QStringLiteral("按钮_分步执行"));
    QVERIFY(steps && steps->isEnabled());
    QTest::mouseClick(steps, Qt::LeftButton);
    ExecutionSteps &page = program.window->executionSteps();
    QVERIFY2(page.lastRun().ok, qPrintable(page.lastRun().error));
    QCOMPARE(page.lastRun().steps.first().title, QStringLiteral("第1步 FROM 人员信息表 a：%1 行").arg(found));
    int head = -1;
    for (int i = 0; i < page.lastRun().steps.size() && head < 0; ++i)
        if (page.lastRun().steps[i].correlated)
            head = i;
    QVERIFY(head >= 0);
    QCOMPARE(page.lastRun().steps[head].rows.size(), found);
    page.showStep(head);
    page.pickOuterRow(0);
    QVERIFY2(!c.步骤说明->text().startsWith(QStringLiteral("没有执行")), qPrintable(c.步骤说明->text()));
    QStringList titles;
    for (const QueryStep &step : page.lastRun().steps)
        titles.append(step.title);
    const QString inner = QStringLiteral("第1步 FROM 人员信息表 b：%1 行").arg(found);
    QVERIFY2(titles.contains(inner), qPrintable(titles.join(QLatin1Char('\n'))));
    QVERIFY(!db.executeSql(QStringLiteral("SELECT 1 FROM #qx_cex_0")));

    // The learner changes a row found, in a transaction of their own: the
    // rows are no longer those found, and the steps say so.
    QVERIFY2(db.executeSql(QStringLiteral("BEGIN TRANSACTION; UPDATE 人员信息表 SET 工资 = 工资 + 1")),
             qPrintable(db.lastError()));
    const auto rollBack = qScopeGuard([&db] { db.executeSql(QStringLiteral("ROLLBACK TRANSACTION")); });
    page.showStep(head);
    page.pickOuterRow(0);
    QVERIFY2(c.步骤说明->text().startsWith(QStringLiteral("没有执行：表 人员信息表 里这些行在查找之后改变了")),
             qPrintable(c.步骤说明->text()));
    QVERIFY(!db.executeSql(QStringLiteral("SELECT 1 FROM #qx_cex_0")));
    bool open = false;
    QVERIFY(db.readTransactionOpen(open) && open);
}

/// A search that started from a suite database's rows: the steps run on
/// the rows found there, taken from the suite's rows again, not from the
/// practice table's rows of the same keys.
void TestRemoteCounterexample::stepsOnASuiteDatabasesRows()
{
    ExerciseSuite suite;
    QString error;
    QVERIFY2(ExerciseSuite::parse(QStringLiteral("-- 数据库 1\n"
                                                 "INSERT INTO 部门表 (部门编号, 部门名称, 地点) VALUES "
                                                 "(1, '试验一部', '杭州');\n"
                                                 "INSERT INTO 部门表 (部门编号, 部门名称, 地点) VALUES "
                                                 "(2, '试验二部', NULL);\n"),
                                  suite, &error),
             qPrintable(error));
    QCOMPARE(suite.databases.size(), 1);
    ProgramFixture program(ProgramFixture::remote());
    DatabaseConnection &db = *program.c().数据库连接;
    CounterexampleWindow &window = program.window->exercises().counterexample();
    window.openOnSuite(QStringLiteral("SELECT 部门名称 FROM 部门表 WHERE 地点 = '杭州'"),
                       QStringLiteral("SELECT 部门名称 FROM 部门表 WHERE 地点 = '杭州' OR 地点 IS NULL"), QString(),
                       suite.databases.first(), 120000);
    QVERIFY2(window.found().outcome == Found::Outcome::Found, qPrintable(window.found().sentence));
    // The suite's row, not the practice table's 部门编号 2.
    QCOMPARE(window.found().tables.first().rows.size(), 1);
    QCOMPARE(window.found().tables.first().rows.first().mid(0, 2), QStringList({"2", "试验二部"}));
    auto *steps = window.dialog()->findChild<QPushButton *>(QStringLiteral("按钮_分步执行"));
    QVERIFY(steps && steps->isEnabled());
    QTest::mouseClick(steps, Qt::LeftButton);
    const StepRun &run = program.window->executionSteps().lastRun();
    QVERIFY2(run.ok, qPrintable(run.error));
    QCOMPARE(run.steps.first().title, QStringLiteral("第1步 FROM 部门表：1 行"));
    QCOMPARE(run.steps.first().rows, window.found().tables.first().rows);
    QCOMPARE(program.c().状态条1->partText(0),
             QStringLiteral("执行过程：你的查询在另一组检验数据的 1 行数据上，不是在练习表上"));
    for (const QString &table : {QStringLiteral("#qx_cex_0"), QStringLiteral("#qx_cex_start_0")})
        QVERIFY(!db.executeSql(QStringLiteral("SELECT 1 FROM %1").arg(table)));
}

void TestRemoteCounterexample::escCancelsTheWindowsSearch()
{
    // A cross product of billions of rows on the server: the window is
    // served while it runs, shows busy, and Esc stops it.
    ProgramFixture program(ProgramFixture::remote());
    CounterexampleWindow &window = program.window->exercises().counterexample();
    bool served = false;
    QTimer::singleShot(1500, [&] {
        served = true;
        QTest::keyClick(window.dialog(), Qt::Key_Escape);
    });
    window.open(
        QStringLiteral("SELECT COUNT(*) FROM 人员信息表 a, 人员信息表 b, 人员信息表 c, 人员信息表 d, 人员信息表 e, "
                       "人员信息表 f"),
        QStringLiteral("SELECT 1"), 600000);
    QVERIFY(served);
    QVERIFY(window.dialog());
    auto *label = window.dialog()->findChild<QLabel *>(QStringLiteral("标签_反例说明"));
    QVERIFY(label);
    QVERIFY2(label->text().contains(QStringLiteral("取消")), qPrintable(label->text()));
    QVERIFY(!program.c().数据库连接->executeSql(QStringLiteral("SELECT 1 FROM #qx_cex_0")));
}

void TestRemoteCounterexample::fewestRowsTheQueryFailsOn_data()
{
    // Each learner's query gives the answer's rows on the practice tables
    // and fails as it reads a database of the exercise's other data: the
    // search starts from that database's rows and keeps the failure down to
    // the fewest rows, also inside a transaction the learner left open
    // (with XACT_ABORT on, a failure there would doom it).
    QTest::addColumn<int>("exercise"); // 0: the suite below
    QTest::addColumn<QString>("mine");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("learner"); // what the learner left open
    const QString courses =
        QStringLiteral("SELECT 姓名 FROM 人员信息表 WHERE 编号 IN (SELECT 人员编号 FROM 培训成绩表 WHERE 课程编号 = "
                       "(SELECT 课程编号 FROM 课程表 WHERE 课程名称 %1 N'SQL入门'))");
    const QString departments = QStringLiteral("SELECT 部门名称 FROM 部门表 WHERE 地点 IS NOT NULL");
    const QString byZero =
        QStringLiteral("SELECT 部门名称 FROM 部门表 WHERE 1 / CASE WHEN 地点 IS NULL THEN 0 ELSE 1 END = 1");
    for (const QString &learner :
         {QString(), QStringLiteral("BEGIN TRANSACTION"), QStringLiteral("SET XACT_ABORT ON; BEGIN TRANSACTION")}) {
        const QString open = learner.isEmpty() ? QStringLiteral("nothing open") : learner;
        QTest::addRow("more than one value from a subquery, %s", qPrintable(open))
            << 80 << courses.arg(QStringLiteral("<=")) << courses.arg(QStringLiteral("="))
            << "Subquery returned more than 1 value." << learner;
        QTest::addRow("a division by zero on one row, %s", qPrintable(open))
            << 0 << byZero << departments << "Divide by zero" << learner;
    }
}

void TestRemoteCounterexample::fewestRowsTheQueryFailsOn()
{
    QFETCH(int, exercise);
    QFETCH(QString, mine);
    QFETCH(QString, answer);
    QFETCH(QString, error);
    QFETCH(QString, learner);
    ExerciseSuite suite;
    int number = 1;
    if (exercise == 0) {
        QString parsed;
        QVERIFY2(ExerciseSuite::parse(QStringLiteral("-- 数据库 1\n"
                                                     "INSERT INTO 部门表 (部门编号, 部门名称, 地点) VALUES "
                                                     "(1, '试验一部', '杭州');\n"
                                                     "INSERT INTO 部门表 (部门编号, 部门名称, 地点) VALUES "
                                                     "(2, '试验二部', NULL);\n"
                                                     "INSERT INTO 部门表 (部门编号, 部门名称, 地点) VALUES "
                                                     "(3, '试验三部', '北京');\n"),
                                      suite, &parsed),
                 qPrintable(parsed));
    } else {
        // The database of the exercise's suite the check fails it on.
        SuiteCheck check;
        const SuiteCheck::Outcome outcome =
            check.check(m_db, exercise, mine, answer, ExerciseRules::readAnswer(answer, m_db.dialect()));
        QVERIFY2(outcome.differs() && outcome.error.contains(error), qPrintable(outcome.error));
        number = outcome.database;
        suite = ExerciseSuite::load(exercise);
    }
    const ExerciseSuite::Database *start = nullptr;
    for (const ExerciseSuite::Database &database : suite.databases)
        if (database.number == number)
            start = &database;
    QVERIFY(start);

    const QList<QStringList> before = practiceRows();
    const QString uncommitted = QStringLiteral("SELECT COUNT(*) FROM 部门表 WHERE 部门编号 = 88");
    if (!learner.isEmpty())
        QVERIFY2(m_db.executeSql(learner
                                 + QStringLiteral("; INSERT INTO 部门表 (部门编号, 部门名称, 地点) "
                                                  "VALUES (88, N'试验部', N'杭州')")),
                 qPrintable(m_db.lastError()));
    const auto rollBack = qScopeGuard([this, &learner] {
        if (!learner.isEmpty())
            m_db.executeSql(QStringLiteral("IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION; SET XACT_ABORT OFF"));
    });
    Counterexample::Input input;
    input.mine = mine;
    input.answer = answer;
    input.budgetMs = 120000;
    input.start = start;
    const Found found = Counterexample::searchServer(m_db, input);
    QVERIFY2(found.outcome == Found::Outcome::Found, qPrintable(found.sentence));
    QVERIFY2(found.mineError.startsWith(error), qPrintable(found.mineError));
    QVERIFY(found.minimal);
    QVERIFY(!found.cutShort);
    QVERIFY(found.rowCount() < found.startRows);
    QVERIFY2(found.sentence.startsWith(QStringLiteral("你的语句在这 %1 行数据上出错：").arg(found.rowCount()) + error),
             qPrintable(found.sentence));
    QVERIFY2(found.sentence.contains(QStringLiteral("；答案在这些数据上能执行。这是最小的一组：")),
             qPrintable(found.sentence));
    QVERIFY(found.mine.rows.isEmpty());
    if (exercise == 0) {
        // The row without a place, of the suite's rows, not the practice table's.
        QCOMPARE(found.tables.size(), 1);
        QCOMPARE(found.tables[0].rows.size(), 1);
        QCOMPARE(found.tables[0].rows[0].mid(0, 2), QStringList({"2", "试验二部"}));
        QVERIFY(found.answer.rows.isEmpty());
    } else {
        // Two courses at most SQL入门 make the subquery give two values.
        int courses = 0;
        for (const Counterexample::Table &table : found.tables)
            if (table.name == QStringLiteral("课程表"))
                courses = int(table.rows.size());
        QVERIFY2(courses >= 2, qPrintable(found.sentence));
    }

    // What the learner left open is still theirs: the row seen on the
    // session only; the shared tables are as they were, and nothing stays.
    bool open = false;
    QVERIFY(m_db.readTransactionOpen(open));
    QCOMPARE(open, !learner.isEmpty());
    RecordSet own;
    own.bindConnection(&m_db);
    QVERIFY2(own.open(uncommitted), qPrintable(m_db.lastError()));
    QCOMPARE(own.textAt(0, 0), learner.isEmpty() ? QStringLiteral("0") : QStringLiteral("1"));
    own.close();
    QCOMPARE(RemoteServer::value(uncommitted), QStringLiteral("0"));
    if (learner.contains(QStringLiteral("XACT_ABORT"))) {
        RecordSet options;
        options.bindConnection(&m_db);
        QVERIFY(options.open(QStringLiteral("SELECT @@OPTIONS")));
        QVERIFY((options.textAt(0, 0).toLongLong() & 16384) != 0);
    }
    QCOMPARE(practiceRows(), before);
    // (A statement that fails with XACT_ABORT on ends the transaction: last.)
    for (int t = 0; t < 6; ++t) {
        QVERIFY(!m_db.executeSql(QStringLiteral("SELECT 1 FROM #qx_cex_%1").arg(t)));
        QVERIFY(!m_db.executeSql(QStringLiteral("SELECT 1 FROM #qx_cex_start_%1").arg(t)));
    }
}

QTEST_MAIN(TestRemoteCounterexample)
#include "test_counterexample.moc"
