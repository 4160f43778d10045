// SPDX-License-Identifier: GPL-3.0-or-later
// "与答案对比" on a real main window and the bundled practice file: after a
// wrong answer the status bar and the tree item's menu offer it; the window
// shows both results, the missing rows green, the extra rows red, and the
// counts; the answer's SQL never shows; Esc closes it.
#include "support/ProgramFixture.h"

#include "catalogue/CatalogueTree.h"
#include "components/grid/GridModel.h"
#include "exercises/AnswerComparison.h"
#include "exercises/ExerciseBoard.h"
#include "exercises/ExerciseVerdict.h"
#include "exercises/Exercises.h"

#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>

// Each test gets a fresh main window from init and loses it in cleanup, so a verdict or an open
// dialog left by one test never reaches the next.
class TestAnswerComparison : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void comparison_data();
    void comparison();
    void notOfferedAfterARightAnswer();
    void offerFollowsRunsStartedByKeys_data();
    void offerFollowsRunsStartedByKeys();

private:
    // Starts the run with a mouse click on 执行按钮; the keyboard paths are covered by
    // offerFollowsRunsStartedByKeys.
    void run(const QString &text)
    {
        m_c->setStatementText(text);
        QTest::mouseClick(m_c->执行按钮, Qt::LeftButton);
    }
    // Row 0 is the header row, so counting starts at 1, and only the first cell's background is
    // read, so each row counts at most once.
    static int rowsIn(const GridControl &grid, quint32 colour)
    {
        int n = 0;
        for (int row = 1; row < grid.rowCount(); ++row)
            n += grid.backColour(row, 0) == colour ? 1 : 0;
        return n;
    }

    std::unique_ptr<ProgramFixture> m_program;
    MainControls *m_c = nullptr;
};

void TestAnswerComparison::init()
{
    m_program = std::make_unique<ProgramFixture>();
    m_program->window->show();
    // m_c points into the fixture, so it is valid only until cleanup resets m_program.
    m_c = &m_program->c();
}

void TestAnswerComparison::cleanup()
{
    m_program.reset();
}

void TestAnswerComparison::comparison_data()
{
    // The exercise of 查询全部人员: every column and row of 部门表.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("missingSql"); // rows of 部门表 the learner lacks
    QTest::addColumn<QString>("extraSql");   // rows the learner has too many
    // The answer has every row and this one drops the rows whose 地点 is NULL, so missing is that
    // count and extra is 0.
    QTest::newRow("rows missing") << "SELECT * FROM 部门表 WHERE 地点 IS NOT NULL"
                                  << "SELECT COUNT(*) FROM 部门表 WHERE 地点 IS NULL"
                                  << "SELECT 0";
    // Departments 1 to 3 come twice, so each of them is one extra row and none is missing.
    QTest::newRow("rows too many") << "SELECT * FROM 部门表 UNION ALL SELECT * FROM 部门表 WHERE 部门编号 <= 3"
                                   << "SELECT 0"
                                   << "SELECT COUNT(*) FROM 部门表 WHERE 部门编号 <= 3";
    // Department 1 is gone and department 2 comes twice: one row missing and one extra.
    QTest::newRow("one for another") << "SELECT * FROM 部门表 WHERE 部门编号 <> 1 UNION ALL SELECT * FROM 部门表 "
                                        "WHERE 部门编号 = 2"
                                     << "SELECT 1"
                                     << "SELECT 1";
    // Empty strings pick the column-count branch below, where the label speaks of columns instead
    // of rows.
    QTest::newRow("columns missing") << "SELECT 部门编号, 部门名称 FROM 部门表" << QString() << QString();
}

void TestAnswerComparison::comparison()
{
    QFETCH(QString, text);
    QFETCH(QString, missingSql);
    QFETCH(QString, extraSql);
    QTreeWidgetItem *item = m_program->select(QStringLiteral("查询全部人员"));
    QVERIFY(item);
    // The button stays hidden until a run is judged different from the answer.
    QVERIFY(!m_c->按钮_与答案对比->isVisible());
    run(text);
    QVERIFY(m_c->状态条1->partText(1).contains(QStringLiteral("与答案不同")));
    QVERIFY(m_c->按钮_与答案对比->isVisible());
    QCOMPARE(m_c->按钮_与答案对比->text(), QStringLiteral("与答案对比"));

    // The tree item's menu offers it too.
    ExerciseBoard &board = m_program->window->exercises().board();
    // The test takes the returned menu into a unique_ptr so it is deleted when the test ends.
    std::unique_ptr<QMenu> menu(board.contextMenuFor(m_program->window->catalogueTree().currentIndex()));
    QVERIFY(menu);
    QStringList entries;
    for (QAction *action : menu->actions())
        entries.append(action->text());
    // QCOMPARE on the list also checks the order of the three entries.
    QCOMPARE(entries, (QStringList{"提示", "查看答案", "与答案对比"}));

    QTest::mouseClick(m_c->按钮_与答案对比, Qt::LeftButton);
    AnswerComparison &comparison = m_program->window->exercises().comparison();
    QDialog *dialog = comparison.dialog();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("与答案对比"));
    auto *mine = dialog->findChild<GridControl *>(QStringLiteral("你的结果"));
    auto *answer = dialog->findChild<GridControl *>(QStringLiteral("答案的结果"));
    auto *label = dialog->findChild<QLabel *>(QStringLiteral("标签_对比结果"));
    QVERIFY(mine && answer && label);
    const QString db = m_program->db();
    const int departments = TestDb::value(db, QStringLiteral("SELECT COUNT(*) FROM 部门表")).toInt();
    // The extra one is the header row.
    QCOMPARE(answer->rowCount(), departments + 1);
    QCOMPARE(mine->rowCount(), int(TestDb::rows(db, text).size()) + 1);
    // A department without a place shows NULL there, a NULL cell rather
    // than a text.
    int place = 0;
    // The 地点 column is found by its header text, so the check does not depend on column order.
    while (place < answer->columnCount() && answer->getCell(0, place) != QStringLiteral("地点"))
        ++place;
    QVERIFY(place < answer->columnCount());
    int nulls = 0;
    for (int row = 1; row < answer->rowCount(); ++row) {
        // getCell gives an empty string for a NULL while the model shows the text NULL, which is
        // what tells a NULL apart from an empty value.
        if (answer->isNull(row, place)) {
            ++nulls;
            QCOMPARE(answer->getCell(row, place), QString());
            QCOMPARE(answer->gridModel()->data(answer->gridModel()->index(row, place)).toString(),
                     QStringLiteral("NULL"));
        }
    }
    QCOMPARE(nulls, TestDb::value(db, QStringLiteral("SELECT COUNT(*) FROM 部门表 WHERE 地点 IS NULL")).toInt());
    if (missingSql.isEmpty()) {
        QCOMPARE(label->text(), QStringLiteral("列数不同：你的 2 列，答案 6 列"));
        QCOMPARE(mine->columnCount(), 2);
        QCOMPARE(answer->columnCount(), 6);
    } else {
        const int missing = TestDb::value(db, missingSql).toInt();
        const int extra = TestDb::value(db, extraSql).toInt();
        // startsWith leaves room for text the label adds after the counts.
        QVERIFY(label->text().startsWith(QStringLiteral("缺少 %1 行，多余 %2 行。").arg(missing).arg(extra)));
        // The two colours must mark exactly as many rows as the label's counts: missing rows in
        // the answer's grid, extra rows in the learner's grid.
        QCOMPARE(rowsIn(*answer, 0xC8FFC8), missing);
        QCOMPARE(rowsIn(*mine, 0xC8C8FF), extra);
    }
    // The answer's SQL is nowhere in the window.
    const QString answerSql = TestDb::value(
        db, QStringLiteral("SELECT 答案 FROM sql练习表 WHERE 编号 = %1").arg(m_program->state.currentItemId));
    // An empty answer would be found by contains() in every label and fail the loop for no reason;
    // simplified() collapses line breaks and runs of spaces in the stored answer before the
    // search.
    QVERIFY(!answerSql.isEmpty());
    for (QLabel *any : dialog->findChildren<QLabel *>())
        QVERIFY(!any->text().contains(answerSql.simplified()));

    // Esc closes it.
    dialog->activateWindow();
    // The Esc key only reaches the dialog once it is the active window.
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    QTest::keyClick(mine, Qt::Key_Escape);
    // QTRY_VERIFY polls, because the dialog is only released after the event loop has run.
    QTRY_VERIFY(!comparison.dialog());
}

void TestAnswerComparison::notOfferedAfterARightAnswer()
{
    QVERIFY(m_program->select(QStringLiteral("查询全部人员")));
    // A wrong run first makes the button appear, so the next check tests that a right answer hides
    // it again, not its starting state.
    run(QStringLiteral("SELECT * FROM 部门表 WHERE 地点 IS NOT NULL"));
    QVERIFY(m_c->按钮_与答案对比->isVisible());
    run(QStringLiteral("SELECT * FROM 部门表"));
    QVERIFY(!m_c->按钮_与答案对比->isVisible());
    std::unique_ptr<QMenu> menu(
        m_program->window->exercises().board().contextMenuFor(m_program->window->catalogueTree().currentIndex()));
    QVERIFY(menu);
    // Only two entries are left, since 与答案对比 is not offered after a right answer.
    QCOMPARE(menu->actions().size(), 2);
}

void TestAnswerComparison::offerFollowsRunsStartedByKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("F5") << int(Qt::Key_F5) << int(Qt::NoModifier);
    QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << int(Qt::ControlModifier);
    // A keypad Enter carries KeypadModifier, so that modifier is sent along with Ctrl.
    QTest::newRow("Ctrl+Enter") << int(Qt::Key_Enter) << int(Qt::ControlModifier | Qt::KeypadModifier);
}

void TestAnswerComparison::offerFollowsRunsStartedByKeys()
{
    // A run started from the keyboard, not by a click on 执行按钮: the offer
    // still follows each run's verdict.
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QVERIFY(m_program->select(QStringLiteral("查询全部人员")));
    // Key clicks are only delivered once the main window is active.
    QVERIFY(QTest::qWaitForWindowActive(m_program->window.get()));
    const auto runByKeys = [&](const QString &text) {
        m_c->setStatementText(text);
        // The editor needs the focus for the key to reach it.
        m_c->编辑框_执行语句->setFocus();
        QTest::keyClick(m_c->编辑框_执行语句, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    };
    runByKeys(QStringLiteral("SELECT * FROM 部门表 WHERE 地点 IS NOT NULL"));
    // Both the verdict and the button are checked, so a run the keys never started cannot pass on
    // a stale button state.
    QCOMPARE(m_program->window->exercises().verdict().kind(), ExerciseVerdict::Kind::Differs);
    QVERIFY(m_c->按钮_与答案对比->isVisible());
    runByKeys(QStringLiteral("SELECT * FROM 部门表"));
    QCOMPARE(m_program->window->exercises().verdict().kind(), ExerciseVerdict::Kind::Solved);
    QVERIFY(!m_c->按钮_与答案对比->isVisible());
    // The editor kept its text: the keys ran it rather than typing a line end.
    QCOMPARE(m_c->statementText(), QStringLiteral("SELECT * FROM 部门表"));
}

QTEST_MAIN(TestAnswerComparison)
#include "test_answer_comparison.moc"
