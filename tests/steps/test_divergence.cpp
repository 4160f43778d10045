// SPDX-License-Identifier: GPL-3.0-or-later
// The first point where a learner's query departs from the answer, on the
// bundled practice file: real wrong answers to the course's exercises name
// the clause they go wrong in, as the learner's steps page numbers it; right
// answers written another way name none; self-joins, outer joins, other
// tables and a UNION answer say nothing false. Through the real window the
// sentence shows in "与答案对比" and a double-click on it shows that step.
#include "support/ProgramFixture.h"
#include "support/WrongAnswers.h"

#include "components/data/RecordSet.h"
#include "exercises/AnswerComparison.h"
#include "exercises/ExerciseChecker.h"
#include "exercises/ExerciseProgress.h"
#include "exercises/Exercises.h"
#include "steps/Divergence.h"
#include "steps/ExecutionSteps.h"
#include "steps/QuerySteps.h"

#include <QDialog>
#include <QLabel>
#include <QTest>
#include <QTreeWidget>

class TestDivergence : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void courseAnswers_data();
    void courseAnswers();
    void ownCases_data();
    void ownCases();
    void valuesTheVerdictIgnores_data();
    void valuesTheVerdictIgnores();
    void tooManyRowsSayNothing();
    void sentenceInTheComparisonWindow();

private:
    /// The answer to an exercise as the check reads it.
    QString answerOf(int exercise) { return exerciseOf(m_c->数据库连接, exercise).answer; }

    std::unique_ptr<ProgramFixture> m_program;
    MainControls *m_c = nullptr;
};

namespace {

/// The words of a step's title before its counts: "第2步 WHERE …".
QString wordsOf(const QueryStep &step)
{
    return step.countsFrom > 0 ? step.title.left(step.countsFrom - 1) : step.title;
}

/// Checks what was found for mine against the clause expected (empty:
/// nothing), and that the sentence names the learner's own step.
void check(DatabaseConnection &connection, const QString &mine, const Divergence &found, const QString &clause,
           bool mineHasClause)
{
    if (clause.isEmpty()) {
        QVERIFY2(!found.found, qPrintable(found.text));
        return;
    }
    QVERIFY2(found.found, "no divergence found");
    QCOMPARE(found.clause, clause);
    QCOMPARE(found.hasStep, mineHasClause);
    QVERIFY2(found.text.startsWith(QStringLiteral("第一处分歧：")), qPrintable(found.text));
    const StepRun steps = QuerySteps::compute(connection, mine);
    QVERIFY(steps.ok);
    QVERIFY(found.step >= 0 && found.step < steps.steps.size());
    const QueryStep &step = steps.steps[found.step];
    if (mineHasClause) {
        // "第N步 <the learner's clause>：<what differs>", N as the steps page numbers it.
        QVERIFY2(wordsOf(step).contains(clause), qPrintable(step.title));
        QVERIFY2(found.text.startsWith(QStringLiteral("第一处分歧：") + wordsOf(step) + QStringLiteral("：")),
                 qPrintable(found.text));
    } else {
        QVERIFY2(found.text.contains(QStringLiteral("你的查询没有 ") + clause), qPrintable(found.text));
    }
}

} // namespace

void TestDivergence::init()
{
    m_program = std::make_unique<ProgramFixture>();
    m_c = &m_program->c();
}

void TestDivergence::cleanup()
{
    m_program.reset();
}

void TestDivergence::courseAnswers_data()
{
    QTest::addColumn<int>("exercise");
    QTest::addColumn<QString>("mine");
    QTest::addColumn<QString>("clause");
    for (const WrongAnswers::Case &c : WrongAnswers::cases)
        QTest::newRow(c.name) << c.exercise << c.text(false) << QString::fromUtf8(c.clause);
}

void TestDivergence::courseAnswers()
{
    QFETCH(int, exercise);
    QFETCH(QString, mine);
    QFETCH(QString, clause);
    const QString answer = answerOf(exercise);
    QVERIFY(!answer.isEmpty());
    DatabaseConnection &connection = *m_c->数据库连接;
    const Divergence found = Divergence::find(connection, mine, answer);
    // Whether the learner wrote the clause at all: "漏了DISTINCT" has none.
    check(connection, mine, found, clause, mine.contains(clause));
}

void TestDivergence::ownCases_data()
{
    QTest::addColumn<QString>("mine");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("clause");
    QTest::addColumn<bool>("mineHasClause");
    const QString pairs = QStringLiteral("SELECT a.姓名, b.姓名 FROM 人员信息表 a JOIN 人员信息表 b "
                                         "ON a.部门编号 = b.部门编号 WHERE a.绩效 > b.绩效");
    // The same self-join with the aliases the other way round.
    QTest::newRow("self-join, aliases swapped")
        << QStringLiteral("SELECT y.姓名, x.姓名 FROM 人员信息表 x JOIN 人员信息表 y "
                          "ON y.部门编号 = x.部门编号 WHERE y.绩效 > x.绩效")
        << pairs << QString() << false;
    QTest::newRow("self-join, wrong comparison")
        << QStringLiteral("SELECT y.姓名, x.姓名 FROM 人员信息表 x JOIN 人员信息表 y "
                          "ON y.部门编号 = x.部门编号 WHERE y.绩效 >= x.绩效")
        << pairs << QStringLiteral("WHERE") << true;
    // Departments without people: the learner's outer join adds them.
    QTest::newRow("outer join adds rows")
        << QStringLiteral("SELECT d.部门名称, p.姓名 FROM 部门表 d LEFT JOIN 人员信息表 p ON p.部门编号 = d.部门编号")
        << QStringLiteral("SELECT d.部门名称, p.姓名 FROM 部门表 d JOIN 人员信息表 p ON p.部门编号 = d.部门编号")
        << QStringLiteral("JOIN") << true;
    QTest::newRow("join condition too narrow")
        << QStringLiteral("SELECT p.姓名, d.部门名称 FROM 人员信息表 p JOIN 部门表 d "
                          "ON d.部门编号 = p.部门编号 AND d.部门编号 > 1")
        << QStringLiteral("SELECT p.姓名, d.部门名称 FROM 人员信息表 p JOIN 部门表 d ON d.部门编号 = p.部门编号")
        << QStringLiteral("JOIN") << true;
    // A condition the answer puts in an inner join's ON and the learner
    // leaves out: the rows its join never made are the join's to remove.
    QTest::newRow("inner ON condition missing, no WHERE")
        << QStringLiteral("SELECT p.姓名, d.部门名称 FROM 人员信息表 p JOIN 部门表 d ON d.部门编号 = p.部门编号")
        << QStringLiteral("SELECT p.姓名, d.部门名称 FROM 人员信息表 p JOIN 部门表 d "
                          "ON d.部门编号 = p.部门编号 AND d.部门编号 > 1")
        << QStringLiteral("JOIN") << true;
    QTest::newRow("inner ON condition missing, other WHERE")
        << QStringLiteral("SELECT p.姓名, d.部门名称 FROM 人员信息表 p JOIN 部门表 d ON d.部门编号 = p.部门编号 "
                          "WHERE p.绩效 > 0")
        << QStringLiteral("SELECT p.姓名, d.部门名称 FROM 人员信息表 p JOIN 部门表 d "
                          "ON d.部门编号 = p.部门编号 AND d.部门编号 > 1 WHERE p.绩效 > 0")
        << QStringLiteral("JOIN") << true;
    // Rows an outer join adds are judged at that join, even where the
    // learner's WHERE removed them.
    QTest::newRow("outer ON condition moved to WHERE")
        << QStringLiteral("SELECT d.部门名称, p.姓名 FROM 部门表 d LEFT JOIN 人员信息表 p ON p.部门编号 = d.部门编号 "
                          "WHERE p.绩效 > 0")
        << QStringLiteral("SELECT d.部门名称, p.姓名 FROM 部门表 d LEFT JOIN 人员信息表 p "
                          "ON p.部门编号 = d.部门编号 AND p.绩效 > 0")
        << QStringLiteral("JOIN") << true;
    // SQLite runs a JOIN without ON as a product: it is compared, not refused.
    QTest::newRow("JOIN without ON")
        << QStringLiteral("SELECT p.姓名, d.部门名称 FROM 人员信息表 p JOIN 部门表 d")
        << QStringLiteral("SELECT p.姓名, d.部门名称 FROM 人员信息表 p JOIN 部门表 d ON d.部门编号 = p.部门编号")
        << QStringLiteral("JOIN") << true;
    // The grouping lost, its HAVING kept: the grouping is what differs.
    QTest::newRow("GROUP BY lost, HAVING kept")
        << QStringLiteral("SELECT COUNT(*) AS 人数 FROM 人员信息表 HAVING COUNT(*) > 5")
        << QStringLiteral("SELECT COUNT(*) AS 人数 FROM 人员信息表 GROUP BY 部门编号 HAVING COUNT(*) > 5")
        << QStringLiteral("GROUP BY") << false;
    // The verdict judges the order on the answer's sort columns only: rows
    // that tie there may come in any order.
    QTest::newRow("ties in any order")
        << QStringLiteral("SELECT 部门编号, 姓名 FROM 人员信息表 ORDER BY 部门编号, 姓名 DESC LIMIT 100")
        << QStringLiteral("SELECT 部门编号, 姓名 FROM 人员信息表 ORDER BY 部门编号 LIMIT 100") << QString() << false;
    QTest::newRow("no GROUP BY") << QStringLiteral("SELECT COUNT(*) AS 人数 FROM 人员信息表")
                                 << QStringLiteral("SELECT COUNT(*) AS 人数 FROM 人员信息表 GROUP BY 部门编号")
                                 << QStringLiteral("GROUP BY") << false;
    QTest::newRow("HAVING threshold")
        << QStringLiteral("SELECT 课程编号 FROM 培训成绩表 GROUP BY 课程编号 HAVING AVG(成绩) > 80")
        << QStringLiteral("SELECT 课程编号 FROM 培训成绩表 GROUP BY 课程编号 HAVING AVG(成绩) > 85")
        << QStringLiteral("HAVING") << true;
    QTest::newRow("other tables") << QStringLiteral("SELECT 部门编号 FROM 部门表")
                                  << QStringLiteral("SELECT DISTINCT 部门编号 FROM 人员信息表")
                                  << QStringLiteral("FROM") << true;
    QTest::newRow("no WHERE") << QStringLiteral("SELECT 姓名 FROM 人员信息表")
                              << QStringLiteral("SELECT 姓名 FROM 人员信息表 WHERE 部门编号 = 1")
                              << QStringLiteral("WHERE") << false;
    QTest::newRow("a column short") << QStringLiteral("SELECT 姓名 FROM 人员信息表 WHERE 部门编号 = 1")
                                    << QStringLiteral("SELECT 姓名, 绩效 FROM 人员信息表 WHERE 部门编号 = 1")
                                    << QStringLiteral("SELECT") << true;
    QTest::newRow("one row more") << QStringLiteral("SELECT 姓名, 出生日期 FROM 人员信息表 ORDER BY 出生日期 LIMIT 4")
                                  << QStringLiteral("SELECT 姓名, 出生日期 FROM 人员信息表 ORDER BY 出生日期 LIMIT 3")
                                  << QStringLiteral("LIMIT") << true;
    // A finer sort than the answer's keeps its order.
    QTest::newRow("finer sort") << QStringLiteral("SELECT 部门编号, 姓名 FROM 人员信息表 ORDER BY 部门编号, 姓名 DESC")
                                << QStringLiteral("SELECT 部门编号, 姓名 FROM 人员信息表 ORDER BY 部门编号")
                                << QString() << false;
    // Nothing to step alike: a UNION against a single SELECT says nothing.
    QTest::newRow("UNION answer") << QStringLiteral("SELECT 部门编号 FROM 人员信息表")
                                  << QStringLiteral("SELECT 部门编号 FROM 人员信息表 UNION SELECT 部门编号 FROM 部门表")
                                  << QString() << false;
}

void TestDivergence::ownCases()
{
    QFETCH(QString, mine);
    QFETCH(QString, answer);
    QFETCH(QString, clause);
    QFETCH(bool, mineHasClause);
    DatabaseConnection &connection = *m_c->数据库连接;
    const Divergence found = Divergence::find(connection, mine, answer);
    check(connection, mine, found, clause, mineHasClause);
    // The answer's tables are never named.
    if (QTest::currentDataTag() == QByteArray("other tables"))
        QVERIFY2(!found.text.contains(QStringLiteral("人员信息表")), qPrintable(found.text));
}

// Values whose raw texts differ but show alike in the grid: the verdict
// calls the results the same, so no stage may name them as a divergence.
void TestDivergence::valuesTheVerdictIgnores_data()
{
    QTest::addColumn<QString>("mine");
    QTest::addColumn<QString>("answer");
    QTest::newRow("2 and 2.0") << QStringLiteral("SELECT 姓名, 2 AS n FROM 人员信息表 WHERE 部门编号 = 1")
                               << QStringLiteral("SELECT 姓名, 2.0 AS n FROM 人员信息表 WHERE 部门编号 = 1");
    QTest::newRow("equal to two places") << QStringLiteral("SELECT 姓名, 4.5 AS n FROM 人员信息表 WHERE 部门编号 = 1")
                                         << QStringLiteral(
                                                "SELECT 姓名, 4.499999 AS n FROM 人员信息表 WHERE 部门编号 = 1");
    QTest::newRow("equal to two places, sorted")
        << QStringLiteral("SELECT 姓名, 绩效 + 0.0001 AS n FROM 人员信息表 ORDER BY 绩效 + 0.0001, 姓名")
        << QStringLiteral("SELECT 姓名, 绩效 AS n FROM 人员信息表 ORDER BY 绩效, 姓名");
}

void TestDivergence::valuesTheVerdictIgnores()
{
    QFETCH(QString, mine);
    QFETCH(QString, answer);
    DatabaseConnection &connection = *m_c->数据库连接;
    RecordSet a;
    RecordSet b;
    a.bindConnection(&connection);
    b.bindConnection(&connection);
    QVERIFY(a.open(mine, 1));
    QVERIFY(b.open(answer, 1));
    QVERIFY(a.recordCount() > 0);
    // The raw values differ...
    bool rawDiffers = false;
    for (int row = 0; row < a.recordCount(); ++row)
        rawDiffers = rawDiffers || a.textAt(row, 1) != b.textAt(row, 1);
    QVERIFY(rawDiffers);
    // ...the verdict sees the same result...
    QVERIFY(ExerciseRules::compare(ExerciseChecker::shown(a), ExerciseChecker::shown(b), true).solved);
    // ...and no stage names a divergence.
    const Divergence found = Divergence::find(connection, mine, answer);
    QVERIFY2(!found.found, qPrintable(found.text));
}

void TestDivergence::tooManyRowsSayNothing()
{
    // Past the rows a comparison reads, nothing is said rather than half-known;
    // below it the same divergence is found.
    DatabaseConnection &connection = *m_c->数据库连接;
    QVERIFY(connection.executeSql(QStringLiteral(
        "CREATE TABLE 大表 AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30000) "
        "SELECT i AS 编号, i % 1000 AS 值 FROM n")));
    QVERIFY(!Divergence::find(connection, QStringLiteral("SELECT 编号 FROM 大表 WHERE 值 > 10"),
                              QStringLiteral("SELECT 编号 FROM 大表 WHERE 值 >= 10"))
                 .found);
    const Divergence small =
        Divergence::find(connection, QStringLiteral("SELECT 编号 FROM 大表 WHERE 编号 <= 5000 AND 值 > 10"),
                         QStringLiteral("SELECT 编号 FROM 大表 WHERE 编号 <= 5000 AND 值 >= 10"));
    QCOMPARE(small.clause, QStringLiteral("WHERE"));
}

void TestDivergence::sentenceInTheComparisonWindow()
{
    m_program->window->show();
    const QString item = TestDb::value(m_program->db(), QStringLiteral("SELECT 事件 FROM sql信息表 WHERE 编号 = 16"));
    QVERIFY(m_program->select(item));
    const QString mine = QStringLiteral("SELECT 姓名, 绩效 FROM 人员信息表 WHERE 部门编号 = 1 AND 绩效 > 90");
    m_c->setStatementText(mine);
    QTest::mouseClick(m_c->执行按钮, Qt::LeftButton);
    QVERIFY(m_c->按钮_与答案对比->isVisible());
    QTest::mouseClick(m_c->按钮_与答案对比, Qt::LeftButton);
    QDialog *dialog = m_program->window->exercises().comparison().dialog();
    QVERIFY(dialog);
    auto *sentence = dialog->findChild<QLabel *>(QStringLiteral("标签_第一处分歧"));
    QVERIFY(sentence);
    QTRY_VERIFY(sentence->text() != AnswerComparison::searchingText());
    QVERIFY2(
        sentence->text().startsWith(QStringLiteral("第一处分歧：第2步 WHERE 部门编号 = 1 AND 绩效 > 90：你去掉了")),
        qPrintable(sentence->text()));
    // The summary stays beside it.
    auto *summary = dialog->findChild<QLabel *>(QStringLiteral("标签_对比结果"));
    QVERIFY(summary && summary->text().startsWith(QStringLiteral("缺少 ")));

    QTest::mouseDClick(sentence, Qt::LeftButton);
    ExecutionSteps &steps = m_program->window->executionSteps();
    QCOMPARE(m_c->选择夹1->currentIndex(), steps.pageIndex());
    QTreeWidgetItem *current = m_c->步骤列表->currentItem();
    QVERIFY(current);
    QVERIFY2(current->text(0).startsWith(QStringLiteral("第2步 WHERE")), qPrintable(current->text(0)));
    // The editor selects the learner's WHERE clause.
    QCOMPARE(m_c->编辑框_执行语句->textCursor().selectedText(), QStringLiteral("WHERE 部门编号 = 1 AND 绩效 > 90"));

    // The editor holds another text since: the learner's steps still show,
    // and nothing of the new text is selected as if it were the clause.
    const QString other = QStringLiteral("SELECT 1");
    m_c->setStatementText(other);
    m_c->选择夹1->setCurrentIndex(0);
    QTest::mouseDClick(sentence, Qt::LeftButton);
    QCOMPARE(m_c->选择夹1->currentIndex(), steps.pageIndex());
    QVERIFY(m_c->步骤列表->currentItem());
    QVERIFY(m_c->步骤列表->currentItem()->text(0).startsWith(QStringLiteral("第2步 WHERE")));
    QVERIFY(!m_c->编辑框_执行语句->textCursor().hasSelection());
    QCOMPARE(m_c->statementText(), other);

    // By keyboard: Tab reaches the sentence and Enter shows the step.
    m_c->选择夹1->setCurrentIndex(0);
    QCOMPARE(sentence->focusPolicy(), Qt::StrongFocus);
    sentence->setFocus();
    QTest::keyClick(sentence, Qt::Key_Return);
    QCOMPARE(m_c->选择夹1->currentIndex(), steps.pageIndex());
    QVERIFY(m_c->步骤列表->currentItem()->text(0).startsWith(QStringLiteral("第2步 WHERE")));
}

QTEST_MAIN(TestDivergence)
#include "test_divergence.moc"
