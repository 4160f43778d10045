// SPDX-License-Identifier: GPL-3.0-or-later
// "下一条提示" through the real window: after a wrong answer each click opens
// one level lower (方向 with the clause and the kind of mistake, 数据, 定位
// with its wavy underline, 修改, 答案), a level opens only after a new wrong
// attempt or 30 seconds, no word says how many remain, a level that needs
// the repair says it is searching until the worker's result comes, a right
// answer or another item starts again, a query no edit repairs gets its
// clause and the answer's, the learner's open transaction stays theirs, and
// an exam offers no ladder.
#include "support/ProgramFixture.h"

#include "exercises/Exercises.h"
#include "exercises/HintLadder.h"
#include "exercises/counterexample/CounterexampleWindow.h"

#include "components/data/RecordSet.h"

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
    void levelTexts_data();
    void levelTexts();
    void learnersOpenTransactionStaysTheirs();
    void rightAnswerStartsAgain();
    void noLadderInAnExam();

private:
    void run(const QString &text)
    {
        m_c->setStatementText(text);
        QTest::mouseClick(m_c->执行按钮, Qt::LeftButton);
    }
    HintLadder &ladder() { return m_program->window->exercises().ladder(); }
    /// Opens the next level and waits for the repair it may need.
    bool next()
    {
        const bool opened = ladder().next();
        if (!QTest::qWaitFor([this] { return !ladder().searching(); }, 10000))
            return false;
        return opened;
    }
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
    // The repair is searched on a worker: until its result comes back to
    // the window's thread the level says so.
    QCOMPARE(ladder().text(), HintLadder::searchingText());
    QTRY_VERIFY(!ladder().searching());
    QCOMPARE(ladder().text(), QStringLiteral("方向：问题在 WHERE：边界条件（大于还是大于等于）"));
    QCOMPARE(m_c->编辑框_执行语句->toPlainText(), wrong);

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
    QTRY_VERIFY(!ladder().searching());
    const QList<EditorMark> marks = m_c->编辑框_执行语句->marks(StatementEditor::MarkLayer::Error);
    QCOMPARE(marks.size(), 1);
    QCOMPARE(wrong.mid(marks.first().start, marks.first().length), QStringLiteral(">"));
    QCOMPARE(marks.first().tooltip, QStringLiteral("这里需要修改"));

    run(wrong);
    QTest::mouseClick(button(), Qt::LeftButton);
    QCOMPARE(ladder().level(), HintLadder::Level::Change);
    QTRY_VERIFY(!ladder().searching());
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

void TestHintLadder::levelTexts_data()
{
    QTest::addColumn<QString>("mine");
    QTest::addColumn<QString>("direction");
    /// The text underlined at 定位, each span's; empty when nothing is.
    QTest::addColumn<QStringList>("underlined");
    QTest::addColumn<QString>("change");
    const QString select = QStringLiteral("SELECT 姓名, 绩效 FROM 人员信息表 WHERE ");
    QTest::newRow("one edit") << select + QStringLiteral("部门编号 = 1 AND 绩效 > 90")
                              << QStringLiteral("方向：问题在 WHERE：边界条件（大于还是大于等于）")
                              << QStringList{QStringLiteral(">")} << QStringLiteral("修改：把 `>` 改成 `>=`");
    QTest::newRow("condition missing") << select + QStringLiteral("绩效 >= 90")
                                       << QStringLiteral("方向：问题在 WHERE：缺少条件（还有一个条件没有写）")
                                       << QStringList{QStringLiteral("90")}
                                       << QStringLiteral("修改：在 WHERE 里加上条件 `部门编号 = 1`");
    QTest::newRow("two edits") << QStringLiteral("SELECT DISTINCT 姓名, 绩效 FROM 人员信息表 WHERE 部门编号 = 1 AND "
                                                 "绩效 > 90")
                               << QStringLiteral(
                                      "方向：问题在 SELECT：重复行（要不要去掉重复的行）；还有 WHERE：边界条件"
                                      "（大于还是大于等于）")
                               << QStringList{QStringLiteral("DISTINCT "), QStringLiteral(">")}
                               << QStringLiteral("修改：去掉 `DISTINCT`；把 `>` 改成 `>=`");
    // No edit repairs it: the clause the first divergence names, and the
    // answer's text of that clause.
    QTest::newRow("no edit repairs") << QStringLiteral("SELECT 姓名 FROM 人员信息表 WHERE 性别 = '男'")
                                     << QStringLiteral("方向：问题在 WHERE") << QStringList()
                                     << QStringLiteral("修改：答案的 WHERE 是 `部门编号 = 1 AND 绩效 >= 90`");
}

void TestHintLadder::levelTexts()
{
    QFETCH(QString, mine);
    QFETCH(QString, direction);
    QFETCH(QStringList, underlined);
    QFETCH(QString, change);
    run(mine);
    QVERIFY(next());
    QCOMPARE(ladder().level(), HintLadder::Level::Direction);
    QCOMPARE(ladder().text(), direction);
    QVERIFY(!ladder().text().contains(QLatin1Char('`')));
    m_now += HintLadder::gateSeconds * 1000;
    QVERIFY(next());
    m_program->window->exercises().counterexample().cancel();
    m_now += HintLadder::gateSeconds * 1000;
    QVERIFY(next());
    QCOMPARE(ladder().level(), HintLadder::Level::Place);
    QStringList marked;
    for (const EditorMark &mark : m_c->编辑框_执行语句->marks(StatementEditor::MarkLayer::Error))
        if (mark.tooltip == HintLadder::placeTooltip())
            marked.append(mine.mid(mark.start, mark.length));
    marked.sort();
    underlined.sort();
    QCOMPARE(marked, underlined);
    m_now += HintLadder::gateSeconds * 1000;
    QVERIFY(next());
    QCOMPARE(ladder().level(), HintLadder::Level::Change);
    QCOMPARE(ladder().text(), change);
    // The learner's text is never changed by a hint.
    QCOMPARE(m_c->编辑框_执行语句->toPlainText(), mine);
}

void TestHintLadder::learnersOpenTransactionStaysTheirs()
{
    // The learner began a transaction and left it open: the repair is
    // searched on a connection of its own, and the learner's transaction,
    // with its uncommitted row, is still there after every level.
    const QString count = QStringLiteral("SELECT COUNT(*) FROM 部门表");
    for (const QString &text : {QStringLiteral("BEGIN TRANSACTION"),
                                QStringLiteral("INSERT INTO 部门表 (部门编号, 部门名称) VALUES (99, '新部门')")})
        run(text);
    run(QStringLiteral("SELECT 姓名, 绩效 FROM 人员信息表 WHERE 部门编号 = 1 AND 绩效 > 90"));
    for (int level = 0; level < 4; ++level) {
        m_now += HintLadder::gateSeconds * 1000;
        QVERIFY(next());
    }
    m_program->window->exercises().counterexample().cancel();
    QCOMPARE(ladder().text(), QStringLiteral("修改：把 `>` 改成 `>=`"));
    bool open = false;
    QVERIFY(m_c->数据库连接->readTransactionOpen(open));
    QVERIFY(open);
    RecordSet own;
    own.bindConnection(m_c->数据库连接);
    QVERIFY(own.open(count));
    QCOMPARE(own.textAt(0, 0), QStringLiteral("8"));
    own.close();
    QCOMPARE(TestDb::value(m_program->db(), count), QStringLiteral("7"));
    QVERIFY2(m_c->数据库连接->executeSql(QStringLiteral("COMMIT")), qPrintable(m_c->数据库连接->lastError()));
    QCOMPARE(TestDb::value(m_program->db(), count), QStringLiteral("8"));
}

void TestHintLadder::rightAnswerStartsAgain()
{
    run(QStringLiteral("SELECT 姓名, 绩效 FROM 人员信息表 WHERE 部门编号 = 1 AND 绩效 > 90"));
    QVERIFY(ladder().next());
    QCOMPARE(ladder().level(), HintLadder::Level::Direction);
    // Answered right while the repair is still searched: the search's late
    // result opens nothing.
    run(QStringLiteral("SELECT 姓名, 绩效 FROM 人员信息表 WHERE 部门编号 = 1 AND 绩效 >= 90"));
    QTest::qWait(50);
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
