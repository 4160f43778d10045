// SPDX-License-Identifier: GPL-3.0-or-later
// The check on an exercise's other data, through the real window and the
// bundled practice file with the course's own suites (data/suites, carried in the program): a wrong
// query that gives the answer's rows on the practice tables is told where
// it differs and is not solved; a right one written another way is still
// solved; a query reading what no suite holds is judged on the practice
// data alone; and "最小反例" opens on the rows of the suite database that
// told them apart, labelled as such, with the steps on those rows.
#include "support/ProgramFixture.h"

#include "components/grid/GridControl.h"
#include "exercises/AnswerComparison.h"
#include "exercises/ExerciseBoard.h"
#include "exercises/ExerciseChecker.h"
#include "exercises/Exercises.h"
#include "exercises/SuiteCheck.h"
#include "exercises/counterexample/CounterexampleWindow.h"
#include "exercises/rules/ExerciseSuite.h"
#include "steps/ExecutionSteps.h"

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

class TestExerciseSuiteCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    { // The course's own suites, as the program carries them.
        QVERIFY(!ExerciseSuite::schema().isEmpty());
    }
    void init();
    void cleanup() { m_program.reset(); }

    void agreesHereDiffersThere_data();
    void agreesHereDiffersThere();
    void rightAnswersWrittenOtherwise_data();
    void rightAnswersWrittenOtherwise();
    void readsWhatNoSuiteHolds_data();
    void readsWhatNoSuiteHolds();
    void counterexampleOnTheSuiteRows();
    void failureOnTheSuite_data();
    void failureOnTheSuite();
    void failsAsItRunsThere();

private:
    void run(const QString &item, const QString &text);
    /// The projects of item 14's suite database number, as "项目编号, 项目名称".
    static QList<QStringList> suiteProjects(int number)
    {
        QList<QStringList> rows;
        for (const ExerciseSuite::Database &database : ExerciseSuite::load(14).databases)
            for (const ExerciseSuite::TableRows &table : database.tables)
                for (const QList<ExerciseSuite::Value> &row : table.rows)
                    if (database.number == number && table.table == QStringLiteral("项目表"))
                        rows.append({row[table.columns.indexOf(QStringLiteral("项目编号"))].text,
                                     row[table.columns.indexOf(QStringLiteral("项目名称"))].text});
        return rows;
    }
    QString verdict() const
    {
        static const QRegularExpression runTime(QStringLiteral("^ 用时： \\d+ 毫秒( {2}|$)"));
        return m_program->c().状态条1->partText(1).remove(runTime);
    }

    std::unique_ptr<ProgramFixture> m_program;
};

void TestExerciseSuiteCheck::init()
{
    m_program = std::make_unique<ProgramFixture>(
        ProgramSetup{.sql = QStringLiteral("CREATE TABLE 我的表 (x INTEGER); INSERT INTO 我的表 VALUES (1);")});
    QVERIFY(m_program->setupOk);
    m_program->window->show();
}

void TestExerciseSuiteCheck::run(const QString &item, const QString &text)
{
    QVERIFY(m_program->select(item));
    m_program->c().setStatementText(text);
    QTest::mouseClick(m_program->c().执行按钮, Qt::LeftButton);
    QVERIFY2(m_program->messages.shown.isEmpty(), qPrintable(m_program->messages.texts().join(QLatin1Char('\n'))));
}

void TestExerciseSuiteCheck::agreesHereDiffersThere_data()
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
                                                         << "SELECT 编号, 姓名 FROM 人员信息表 WHERE 姓名 LIKE '%张%'";
    QTest::newRow("UNION ALL for UNION") << "UNION 并集"
                                         << "SELECT 部门名称 AS 名称 FROM 部门表 WHERE 地点 = '北京' UNION ALL "
                                            "SELECT 课程名称 FROM 课程表 WHERE 类别 = '技术'";
    QTest::newRow(">= 85 for > 85") << "HAVING 筛选组"
                                    << "SELECT 课程编号 FROM 培训成绩表 GROUP BY 课程编号 HAVING AVG(成绩) >= 85";
    QTest::newRow("the subquery lost its WHERE")
        << "IN 子查询"
        << "SELECT 姓名 FROM 人员信息表 WHERE 编号 IN (SELECT 人员编号 FROM 培训成绩表 WHERE 课程编号 = "
           "(SELECT 课程编号 FROM 课程表))";
    QTest::newRow("the course's number written in")
        << "IN 子查询"
        << "SELECT 姓名 FROM 人员信息表 WHERE 编号 IN (SELECT 人员编号 FROM "
           "培训成绩表 WHERE 课程编号 = 1)";
    QTest::newRow("JOIN for LEFT JOIN")
        << "自连接"
        << "SELECT e.姓名 AS 经理, m.姓名 AS 上级 FROM 部门表 AS d JOIN 人员信息表 AS e "
           "ON e.编号 = d.经理编号 JOIN 人员信息表 AS m ON m.编号 = e.上级编号";
}

void TestExerciseSuiteCheck::agreesHereDiffersThere()
{
    QFETCH(QString, item);
    QFETCH(QString, text);
    run(item, text);
    // The status bar names the other data and words the difference found
    // there, typed as every window words one.
    Exercises &exercises = m_program->window->exercises();
    QCOMPARE(exercises.verdict().kind(), ExerciseVerdict::Kind::Differs);
    QVERIFY(exercises.verdict().suiteDatabase() > 0);
    QVERIFY(!exercises.verdict().difference().same());
    QCOMPARE(verdict(),
             QStringLiteral("在练习数据上结果相同，但在另一组数据上不同：")
                 + exercises.verdict().difference().sentence());
    // Part 1 cuts the sentence off before it says what differs: the message
    // line above the bar holds all of it.
    QCOMPARE(m_program->c().状态条1->notice(), verdict());
    // Not solved anywhere: the tree's mark, the progress file.
    QVERIFY(!m_program->findItem(item)->data(0, ExerciseBoard::SolvedRole).toBool());
    QVERIFY(!QFile::exists(m_program->workspace.dir() + QStringLiteral("/exercises.json")));
    // The answer's SQL stays hidden.
    const QString answer =
        TestDb::value(m_program->db(),
                      QStringLiteral("SELECT e.答案 FROM sql练习表 e JOIN sql信息表 i ON i.编号 = e.编号 "
                                     "WHERE i.事件 = '%1'")
                          .arg(item));
    QVERIFY(!answer.isEmpty());
    QVERIFY(!m_program->c().状态条1->partText(1).contains(answer));
    // The comparison is offered, and says where the difference is.
    QVERIFY(exercises.comparison().offered());
    QVERIFY(exercises.counterexampleButton()->isVisible());
}

void TestExerciseSuiteCheck::rightAnswersWrittenOtherwise_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("text");
    QTest::newRow("NOT <") << "日期比较"
                           << "SELECT 项目名称, 开始日期 FROM 项目表 WHERE NOT 开始日期 < '2023-01-01'";
    QTest::newRow("COUNT of the key") << "按部门分组"
                                      << "SELECT 性别, COUNT(编号) AS 人数 FROM 人员信息表 GROUP BY 性别";
    QTest::newRow("both patterns") << "LIKE 开头匹配"
                                   << "SELECT 编号, 姓名 FROM 人员信息表 WHERE 姓名 LIKE '张%' AND 姓名 LIKE '%张%'";
    QTest::newRow("DISTINCT over UNION ALL")
        << "UNION 并集"
        << "SELECT DISTINCT 名称 FROM (SELECT 部门名称 AS 名称 FROM 部门表 WHERE 地点 = '北京' UNION ALL "
           "SELECT 课程名称 FROM 课程表 WHERE 类别 = '技术') AS u";
    QTest::newRow("NOT <=") << "HAVING 筛选组"
                            << "SELECT 课程编号 FROM 培训成绩表 GROUP BY 课程编号 HAVING NOT AVG(成绩) <= 85";
    QTest::newRow("JOINs for IN") << "IN 子查询"
                                  << "SELECT p.姓名 FROM 人员信息表 AS p JOIN 培训成绩表 AS s ON s.人员编号 = p.编号 "
                                     "JOIN 课程表 AS c ON c.课程编号 = s.课程编号 WHERE c.课程名称 = 'SQL入门'";
    QTest::newRow("the tables in another order")
        << "自连接"
        << "SELECT e.姓名 AS 经理, m.姓名 AS 上级 FROM 人员信息表 AS e JOIN 部门表 AS d ON d.经理编号 = e.编号 "
           "LEFT JOIN 人员信息表 AS m ON e.上级编号 = m.编号";
    QTest::newRow("the answer itself") << "日期比较"
                                       << "SELECT 项目名称, 开始日期 FROM 项目表 WHERE 开始日期 >= '2023-01-01'";
}

void TestExerciseSuiteCheck::rightAnswersWrittenOtherwise()
{
    QFETCH(QString, item);
    QFETCH(QString, text);
    run(item, text);
    QCOMPARE(verdict(), QStringLiteral("练习完成！"));
    QVERIFY(m_program->findItem(item)->data(0, ExerciseBoard::SolvedRole).toBool());
    // Again: the answer's results on the suite come from the cache now.
    run(item, text);
    QCOMPARE(verdict(), QStringLiteral("练习完成！"));
}

void TestExerciseSuiteCheck::readsWhatNoSuiteHolds_data()
{
    // Wrong queries, but each reads something the suite databases lack:
    // judged on the practice data alone, as without a suite.
    QTest::addColumn<QString>("text");
    QTest::newRow("the catalogue") << "SELECT 项目名称, 开始日期 FROM 项目表 WHERE 开始日期 > '2023-01-01' "
                                      "AND (SELECT COUNT(*) FROM sqlite_master) > 0";
    QTest::newRow("a table of the learner's") << "SELECT 项目名称, 开始日期 FROM 项目表 WHERE 开始日期 > '2023-01-01' "
                                                 "AND EXISTS (SELECT 1 FROM 我的表)";
}

void TestExerciseSuiteCheck::readsWhatNoSuiteHolds()
{
    QFETCH(QString, text);
    run(QStringLiteral("日期比较"), text);
    QCOMPARE(verdict(), QStringLiteral("练习完成！"));
}

void TestExerciseSuiteCheck::counterexampleOnTheSuiteRows()
{
    // > for >=: the suite's second database holds a project begun on the
    // very day; the practice tables hold none.
    run(QStringLiteral("日期比较"),
        QStringLiteral("SELECT 项目名称, 开始日期 FROM 项目表 WHERE 开始日期 > '2023-01-01'"));
    Exercises &exercises = m_program->window->exercises();
    const int number = exercises.verdict().suiteDatabase();
    QVERIFY(number > 0);
    // 与答案对比 shows the practice data's results, which agree, and says where
    // they differ instead of "缺少 0 行，多余 0 行".
    QTest::mouseClick(m_program->c().按钮_与答案对比, Qt::LeftButton);
    QVERIFY(exercises.comparison().dialog());
    auto *summary = exercises.comparison().dialog()->findChild<QLabel *>(QStringLiteral("标签_对比结果"));
    QVERIFY(summary);
    QVERIFY2(summary->text().startsWith(QStringLiteral("在练习数据上结果相同，但在另一组数据上不同：少了 1 行")),
             qPrintable(summary->text()));
    exercises.comparison().dialog()->close();

    QTest::mouseClick(exercises.counterexampleButton(), Qt::LeftButton);
    CounterexampleWindow &window = exercises.counterexample();
    QDialog *dialog = window.dialog();
    QVERIFY(dialog);
    QTRY_VERIFY_WITH_TIMEOUT(!window.searching(), 60000);
    QVERIFY(window.onSuite());

    auto *source = dialog->findChild<QLabel *>(QStringLiteral("标签_反例来源"));
    QVERIFY(source);
    QVERIFY2(source->text().startsWith(QStringLiteral("另一组检验数据")), qPrintable(source->text()));
    auto *label = dialog->findChild<QLabel *>(QStringLiteral("标签_反例说明"));
    QVERIFY(label);
    QVERIFY2(label->text().startsWith(QStringLiteral("在这 1 行数据上，你的结果与答案不同：你的结果少了 1 行")),
             qPrintable(label->text()));
    // The row is that suite database's, shrunk to the one that matters.
    auto *table = dialog->findChild<GridControl *>(QStringLiteral("项目表"));
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 2);
    QVERIFY(suiteProjects(number).contains(rowOf(*table, 1).mid(0, 2)));
    bool titled = false;
    for (QLabel *any : dialog->findChildren<QLabel *>())
        titled = titled || any->text() == QStringLiteral("项目表（另一组检验数据，1 行）");
    QVERIFY(titled);

    // The steps run on that row, not on the practice table.
    auto *steps = dialog->findChild<QPushButton *>(QStringLiteral("按钮_分步执行"));
    QVERIFY(steps && steps->isEnabled());
    QTest::mouseClick(steps, Qt::LeftButton);
    ExecutionSteps &page = m_program->window->executionSteps();
    QVERIFY(page.lastRun().ok);
    QVERIFY2(page.lastRun().steps.first().title.contains(QStringLiteral("1 行")),
             qPrintable(page.lastRun().steps.first().title));
    QCOMPARE(m_program->c().状态条1->partText(0),
             QStringLiteral("执行过程：你的查询在另一组检验数据的 1 行数据上，不是在练习表上"));

    // A later wrong answer that differs on the practice tables searches them.
    run(QStringLiteral("日期比较"),
        QStringLiteral("SELECT 项目名称, 开始日期 FROM 项目表 WHERE 开始日期 > '2023-06-01'"));
    QCOMPARE(exercises.verdict().suiteDatabase(), 0);
    QTest::mouseClick(exercises.counterexampleButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window.searching(), 60000);
    QVERIFY(!window.onSuite());
    QVERIFY(!window.dialog()->findChild<QLabel *>(QStringLiteral("标签_反例来源")));
}

// Item 14's answer, and a query that gives its rows but fails as it reads a
// project begun on 2023-01-01 (its name is no JSON): the practice tables
// hold none, the suite's databases do.
static const QString projectsAnswer =
    QStringLiteral("SELECT 项目名称, 开始日期 FROM 项目表 WHERE 开始日期 >= '2023-01-01'");
static const QString failsOnTheDay =
    projectsAnswer + QStringLiteral(" AND (开始日期 <> '2023-01-01' OR json(项目名称) IS NOT NULL)");

void TestExerciseSuiteCheck::failureOnTheSuite_data()
{
    QTest::addColumn<QString>("mine");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("judged");
    QTest::addColumn<bool>("differs");
    QTest::addColumn<QString>("error");
    QTest::newRow("the learner's query fails on a row there")
        << failsOnTheDay << projectsAnswer << true << true << "malformed JSON";
    QTest::newRow("the answer fails there") << projectsAnswer << failsOnTheDay << false << false << "";
    QTest::newRow("a table only the practice file holds")
        << projectsAnswer + QStringLiteral(" AND EXISTS (SELECT 1 FROM 我的表)") << projectsAnswer << false << false
        << "";
    QTest::newRow("a result that differs there")
        << QStringLiteral("SELECT 项目名称, 开始日期 FROM 项目表 WHERE 开始日期 > '2023-01-01'") << projectsAnswer
        << true << true << "";
    QTest::newRow("agrees on every database") << projectsAnswer << projectsAnswer << true << false << "";
}

void TestExerciseSuiteCheck::failureOnTheSuite()
{
    QFETCH(QString, mine);
    QFETCH(QString, answer);
    QFETCH(bool, judged);
    QFETCH(bool, differs);
    QFETCH(QString, error);
    SuiteCheck suites;
    DatabaseConnection &connection = *m_program->c().数据库连接;
    const SuiteCheck::Outcome outcome =
        suites.check(connection, 14, mine, answer, ExerciseRules::readAnswer(answer, connection.dialect()));
    QCOMPARE(outcome.judged, judged);
    QCOMPARE(outcome.differs(), differs);
    QVERIFY2(outcome.error.contains(error) && outcome.error.isEmpty() == error.isEmpty(), qPrintable(outcome.error));
    if (differs)
        QVERIFY(outcome.database > 0);
}

void TestExerciseSuiteCheck::failsAsItRunsThere()
{
    // Runs on the practice tables with the answer's rows, fails on the
    // suite's: wrong there, and the learner is told what the database said.
    run(QStringLiteral("日期比较"), failsOnTheDay);
    Exercises &exercises = m_program->window->exercises();
    QCOMPARE(exercises.verdict().kind(), ExerciseVerdict::Kind::Differs);
    QVERIFY(exercises.verdict().suiteDatabase() > 0);
    QCOMPARE(verdict(),
             QStringLiteral("在练习数据上结果相同，但在另一组数据上不同：你的语句在那组数据上出错：malformed JSON"));
    QCOMPARE(m_program->c().状态条1->notice(), verdict());
    QVERIFY(!m_program->findItem(QStringLiteral("日期比较"))->data(0, ExerciseBoard::SolvedRole).toBool());

    // 最小反例 opens on that database's rows, shrunk to the one project the
    // query fails on, and never says the results agree there.
    const int number = exercises.verdict().suiteDatabase();
    QTest::mouseClick(exercises.counterexampleButton(), Qt::LeftButton);
    CounterexampleWindow &window = exercises.counterexample();
    QDialog *dialog = window.dialog();
    QVERIFY(dialog);
    QTRY_VERIFY_WITH_TIMEOUT(!window.searching(), 60000);
    QVERIFY(window.onSuite());
    auto *label = dialog->findChild<QLabel *>(QStringLiteral("标签_反例说明"));
    QVERIFY(label);
    QCOMPARE(label->text(),
             QStringLiteral("你的语句在这 1 行数据上出错：malformed JSON；答案在这些数据上能执行。"
                            "这是最小的一组：去掉其中任何一行，你的语句就不再出错了。"));
    auto *table = dialog->findChild<GridControl *>(QStringLiteral("项目表"));
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 2);
    QVERIFY(suiteProjects(number).contains(rowOf(*table, 1).mid(0, 2)));
    bool titled = false;
    for (QLabel *any : dialog->findChildren<QLabel *>())
        titled = titled || any->text() == QStringLiteral("项目表（另一组检验数据，1 行）");
    QVERIFY(titled);
    // In place of the learner's result, what the database said; the answer's
    // result on that row (its SQL never shows).
    QVERIFY(!dialog->findChild<GridControl *>(QStringLiteral("你的结果")));
    auto *failure = dialog->findChild<QLabel *>(QStringLiteral("标签_你的语句出错"));
    QVERIFY(failure && failure->text().endsWith(QStringLiteral("malformed JSON")));
    auto *answer = dialog->findChild<GridControl *>(QStringLiteral("答案的结果"));
    QVERIFY(answer);
    QCOMPARE(answer->rowCount(), 2);
    QCOMPARE(rowOf(*answer, 1).first(), rowOf(*table, 1).value(1));
    for (QLabel *any : dialog->findChildren<QLabel *>())
        QVERIFY2(!any->text().contains(QStringLiteral("json(")), qPrintable(any->text()));

    // The steps run on that row and show where the query fails.
    auto *steps = dialog->findChild<QPushButton *>(QStringLiteral("按钮_分步执行"));
    QVERIFY(steps && steps->isEnabled());
    QTest::mouseClick(steps, Qt::LeftButton);
    const StepRun &run = m_program->window->executionSteps().lastRun();
    QVERIFY2(run.ok, qPrintable(run.error));
    QCOMPARE(run.steps.first().title, QStringLiteral("第1步 FROM 项目表：1 行"));
    bool failed = false;
    for (const QueryStep &step : run.steps)
        failed = failed || step.error.contains(QStringLiteral("malformed JSON"));
    QVERIFY(failed);
    QCOMPARE(m_program->c().状态条1->partText(0),
             QStringLiteral("执行过程：你的查询在另一组检验数据的 1 行数据上，不是在练习表上"));
}

QTEST_MAIN(TestExerciseSuiteCheck)
#include "test_exercise_suite_check.moc"
