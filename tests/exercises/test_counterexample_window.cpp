// SPDX-License-Identifier: GPL-3.0-or-later
// "最小反例" on a real main window and the bundled practice file: after a
// wrong answer it opens from the comparison window's button and from the
// status bar; the window shows the table read with its chosen rows, both
// results on them with the missing row marked, and the sentence; the
// answer's SQL never shows; its steps button brings 执行过程 with the
// learner's query on those rows.
#include "support/ProgramFixture.h"
#include "support/WrongAnswers.h"

#include "exercises/AnswerComparison.h"
#include "exercises/Exercises.h"
#include "exercises/counterexample/CounterexampleWindow.h"
#include "steps/ExecutionSteps.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

class TestCounterexampleWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void opensFrom_data();
    void opensFrom();
    void escCancelsTheSearch();
    void neverSaysTheResultsAgree();

private:
    std::unique_ptr<ProgramFixture> m_program;
    MainControls *m_c = nullptr;
};

void TestCounterexampleWindow::init()
{
    m_program = std::make_unique<ProgramFixture>();
    m_program->window->show();
    m_c = &m_program->c();
}

void TestCounterexampleWindow::cleanup()
{
    m_program.reset();
}

void TestCounterexampleWindow::opensFrom_data()
{
    QTest::addColumn<bool>("fromComparison");
    QTest::newRow("the comparison window's button") << true;
    QTest::newRow("the status bar") << false;
}

void TestCounterexampleWindow::opensFrom()
{
    QFETCH(bool, fromComparison);
    // 绩效 > 90 where the answer has >= 90: one person with exactly 90 is missing.
    const WrongAnswers::Case &wrong = WrongAnswers::cases[0];
    QVERIFY(m_program->select(QStringLiteral("AND 同时满足")));
    m_c->setStatementText(wrong.text(false));
    QTest::mouseClick(m_c->执行按钮, Qt::LeftButton);
    Exercises &exercises = m_program->window->exercises();
    QToolButton *statusButton = exercises.counterexampleButton();
    QVERIFY(statusButton && statusButton->isVisible());
    QCOMPARE(statusButton->text(), QStringLiteral("最小反例"));

    if (fromComparison) {
        QTest::mouseClick(m_c->按钮_与答案对比, Qt::LeftButton);
        QDialog *comparison = exercises.comparison().dialog();
        QVERIFY(comparison);
        auto *button = comparison->findChild<QPushButton *>(QStringLiteral("按钮_最小反例"));
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
    } else {
        QTest::mouseClick(statusButton, Qt::LeftButton);
    }
    CounterexampleWindow &window = exercises.counterexample();
    QDialog *dialog = window.dialog();
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("最小反例"));
    QTRY_VERIFY_WITH_TIMEOUT(!window.searching(), 60000);

    auto *label = dialog->findChild<QLabel *>(QStringLiteral("标签_反例说明"));
    QVERIFY(label);
    QVERIFY2(label->text().startsWith(QStringLiteral("在这 1 行数据上，你的结果与答案不同：你的结果少了 1 行")),
             qPrintable(label->text()));
    QVERIFY(label->text().contains(QStringLiteral("最小")));
    // The table read, titled with its name, holds the one row.
    auto *table = dialog->findChild<GridControl *>(QStringLiteral("人员信息表"));
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->getCell(0, 1), QStringLiteral("姓名"));
    bool titled = false;
    for (QLabel *any : dialog->findChildren<QLabel *>())
        titled = titled || any->text().startsWith(QStringLiteral("人员信息表"));
    QVERIFY(titled);
    // Both results on that row: the learner's empty, the answer's row green.
    auto *mine = dialog->findChild<GridControl *>(QStringLiteral("你的结果"));
    auto *answer = dialog->findChild<GridControl *>(QStringLiteral("答案的结果"));
    QVERIFY(mine && answer);
    QCOMPARE(mine->rowCount(), 1);
    QCOMPARE(answer->rowCount(), 2);
    QCOMPARE(answer->backColour(1, 0), AnswerComparison::missingColour);
    QCOMPARE(answer->getCell(1, 0), table->getCell(1, 1));
    // The answer's SQL is nowhere in the window.
    const QString answerSql = TestDb::value(
        m_program->db(), QStringLiteral("SELECT 答案 FROM sql练习表 WHERE 编号 = %1").arg(wrong.exercise));
    for (QLabel *any : dialog->findChildren<QLabel *>())
        QVERIFY(!any->text().contains(answerSql.simplified()));
    if (!qEnvironmentVariableIsEmpty("QORVEX_GRAB"))
        dialog->grab().save(qEnvironmentVariable("QORVEX_GRAB"));

    // The steps of the learner's query on that one row.
    auto *steps = dialog->findChild<QPushButton *>(QStringLiteral("按钮_分步执行"));
    QVERIFY(steps && steps->isEnabled());
    QTest::mouseClick(steps, Qt::LeftButton);
    ExecutionSteps &page = m_program->window->executionSteps();
    QCOMPARE(m_c->选择夹1->currentIndex(), page.pageIndex());
    QVERIFY(page.lastRun().ok);
    QVERIFY(!page.lastRun().steps.isEmpty());
    // FROM reads the one row of the counterexample, not the whole table.
    QVERIFY2(page.lastRun().steps.first().title.contains(QStringLiteral("1 行")),
             qPrintable(page.lastRun().steps.first().title));
    // The status bar says so, and the explaining windows step aside so the page shows.
    QCOMPARE(m_c->状态条1->partText(0), QStringLiteral("执行过程：你的查询在最小反例的 1 行数据上，不是在整张表上"));
    QVERIFY(!window.dialog() || !window.dialog()->isVisible());
}

void TestCounterexampleWindow::escCancelsTheSearch()
{
    // A cross product of billions of rows: the search is still on its first
    // try when Esc comes; the window stays, says so, and a second Esc closes it.
    CounterexampleWindow &window = m_program->window->exercises().counterexample();
    window.open(
        QStringLiteral("SELECT COUNT(*) FROM 人员信息表 a, 人员信息表 b, 人员信息表 c, 人员信息表 d, 人员信息表 e, "
                       "人员信息表 f"),
        QStringLiteral("SELECT 1"), 600000);
    QDialog *dialog = window.dialog();
    QVERIFY(dialog && window.searching());
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!window.searching(), 30000);
    QVERIFY(dialog->isVisible());
    auto *label = dialog->findChild<QLabel *>(QStringLiteral("标签_反例说明"));
    QVERIFY(label);
    QVERIFY2(label->text().contains(QStringLiteral("取消")), qPrintable(label->text()));
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTRY_VERIFY(!window.dialog());
}

void TestCounterexampleWindow::neverSaysTheResultsAgree()
{
    // The window opens only after a verdict that the results differ: when
    // the copied rows give both queries the same result, it says no rows
    // can show the difference, never that the results agree.
    CounterexampleWindow &window = m_program->window->exercises().counterexample();
    window.open(QStringLiteral("SELECT 部门名称 FROM 部门表"), QStringLiteral("SELECT 部门名称 FROM 部门表"));
    QTRY_VERIFY_WITH_TIMEOUT(!window.searching(), 30000);
    QCOMPARE(window.found().outcome, Counterexample::Found::Outcome::Same);
    auto *label = window.dialog()->findChild<QLabel *>(QStringLiteral("标签_反例说明"));
    QVERIFY(label);
    QVERIFY2(label->text().startsWith(QStringLiteral("无法找出反例：")), qPrintable(label->text()));
    QVERIFY(!label->text().contains(QStringLiteral("你的结果与答案相同")));
}

QTEST_MAIN(TestCounterexampleWindow)
#include "test_counterexample_window.moc"
