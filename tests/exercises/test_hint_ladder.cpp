// SPDX-License-Identifier: GPL-3.0-or-later
// "下一条提示" through the real window: after a wrong answer each click opens
// one level lower (方向, 数据, 定位 with its wavy underline, 修改, 答案), a
// level opens only after a new wrong attempt or 30 seconds, no word says
// how many remain, a right answer or another item starts again, a query
// no edit repairs gets the answer's clause, and an exam offers no ladder.
#include "support/ProgramFixture.h"

#include "exercises/Exercises.h"
#include "exercises/HintLadder.h"
#include "exercises/counterexample/CounterexampleWindow.h"

#include <QDialog>
#include <QTest>
#include <QToolButton>

class TestHintLadder : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup() { m_program.reset(); }

    void levelsInOrder();
    void noRepairShowsTheAnswersClause();
    void rightAnswerStartsAgain();
    void noLadderInAnExam();

private:
    void run(const QString &text)
    {
        m_c->setStatementText(text);
        QTest::mouseClick(m_c->执行按钮, Qt::LeftButton);
    }
    HintLadder &ladder() { return m_program->window->exercises().ladder(); }
    QToolButton *button() { return ladder().button(); }

    std::unique_ptr<ProgramFixture> m_program;
    MainControls *m_c = nullptr;
    qint64 m_now = 0;
};

void TestHintLadder::init()
{
    m_program = std::make_unique<ProgramFixture>();
    m_c = &m_program->c();
    m_program->window->show();
    m_now = 1000000;
    ladder().now = [this] { return m_now; };
    const QString item = TestDb::value(m_program->db(), QStringLiteral("SELECT 事件 FROM sql信息表 WHERE 编号 = 16"));
    QVERIFY(m_program->select(item));
}

void TestHintLadder::levelsInOrder()
{
    const QString wrong = QStringLiteral("SELECT 姓名, 绩效 FROM 人员信息表 WHERE 部门编号 = 1 AND 绩效 > 90");
    QVERIFY(!button()->isVisible());
    run(wrong);
    QVERIFY(button()->isVisible());
    QCOMPARE(button()->text(), QStringLiteral("下一条提示"));

    QTest::mouseClick(button(), Qt::LeftButton);
    QCOMPARE(ladder().level(), HintLadder::Level::Direction);
    QVERIFY2(ladder().text().startsWith(QStringLiteral("方向：第一处分歧：第2步 WHERE")), qPrintable(ladder().text()));

    // At once again: closed until a new attempt or 30 seconds.
    QTest::mouseClick(button(), Qt::LeftButton);
    QCOMPARE(ladder().level(), HintLadder::Level::Direction);
    QCOMPARE(ladder().text(), HintLadder::waitText());
    m_now += 29 * 1000;
    QVERIFY(!ladder().next());
    m_now += 1000;
    QVERIFY(ladder().next());
    QCOMPARE(ladder().level(), HintLadder::Level::Data);
    QVERIFY(ladder().text().startsWith(QStringLiteral("数据：")));
    // 最小反例 opened for the last query.
    CounterexampleWindow &data = m_program->window->exercises().counterexample();
    QVERIFY(data.dialog() && data.dialog()->isVisible());
    data.cancel();
    data.dialog()->close();

    // A new wrong attempt opens the next level at once.
    run(wrong);
    QTest::mouseClick(button(), Qt::LeftButton);
    QCOMPARE(ladder().level(), HintLadder::Level::Place);
    const QList<EditorMark> marks = m_c->编辑框_执行语句->marks(StatementEditor::MarkLayer::Error);
    QCOMPARE(marks.size(), 1);
    QCOMPARE(wrong.mid(marks.first().start, marks.first().length), QStringLiteral(">"));
    QCOMPARE(marks.first().tooltip, QStringLiteral("这里需要修改"));

    run(wrong);
    QTest::mouseClick(button(), Qt::LeftButton);
    QCOMPARE(ladder().level(), HintLadder::Level::Change);
    QCOMPARE(ladder().text(), QStringLiteral("修改：把 `>` 改成 `>=`"));

    run(wrong);
    m_program->messages.reset();
    QTest::mouseClick(button(), Qt::LeftButton);
    QCOMPARE(ladder().level(), HintLadder::Level::Answer);
    QCOMPARE(m_program->messages.shown.size(), 1);
    QCOMPARE(m_program->messages.shown.first().caption, QStringLiteral("参考答案"));
    // No level ever says how many are left.
    QVERIFY(!ladder().text().contains(QStringLiteral("还有")) && !ladder().text().contains(QStringLiteral("剩")));
}

void TestHintLadder::noRepairShowsTheAnswersClause()
{
    run(QStringLiteral("SELECT 姓名 FROM 人员信息表 WHERE 性别 = '男'"));
    for (int level = 0; level < 4; ++level) {
        m_now += HintLadder::gateSeconds * 1000;
        QVERIFY(ladder().next());
    }
    QCOMPARE(ladder().level(), HintLadder::Level::Change);
    QCOMPARE(ladder().text(), QStringLiteral("修改：答案的 WHERE 是 `部门编号 = 1 AND 绩效 >= 90`"));
}

void TestHintLadder::rightAnswerStartsAgain()
{
    run(QStringLiteral("SELECT 姓名, 绩效 FROM 人员信息表 WHERE 部门编号 = 1 AND 绩效 > 90"));
    QVERIFY(ladder().next());
    QCOMPARE(ladder().level(), HintLadder::Level::Direction);
    run(QStringLiteral("SELECT 姓名, 绩效 FROM 人员信息表 WHERE 部门编号 = 1 AND 绩效 >= 90"));
    QCOMPARE(ladder().level(), HintLadder::Level::None);
    QVERIFY(!button()->isVisible());
}

void TestHintLadder::noLadderInAnExam()
{
    m_program->window->exercises().setExamRules([](int) { return true; }, [](int) { return false; });
    run(QStringLiteral("SELECT 姓名, 绩效 FROM 人员信息表 WHERE 部门编号 = 1 AND 绩效 > 90"));
    QVERIFY(!button()->isVisible());
    QVERIFY(!ladder().next());
    QCOMPARE(ladder().level(), HintLadder::Level::None);
}

QTEST_MAIN(TestHintLadder)
#include "test_hint_ladder.moc"
