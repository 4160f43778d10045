// SPDX-License-Identifier: GPL-3.0-or-later
// Exercises on a real main window and the bundled practice file: the
// learner selects an item, types a query and runs it; the status bar tells
// whether it matches the reference answer, the tree and the directory's
// page keep count, and the hint and the answer are a context menu away.
#include "support/ProgramFixture.h"

#include "catalogue/CatalogueTree.h"
#include "components/data/DatabaseConnection.h"
#include "components/data/RecordSet.h"
#include "components/grid/GridControl.h"
#include "execution/RunWatcher.h"
#include "execution/StatementExecutor.h"
#include "exercises/ExerciseBoard.h"
#include "exercises/ExerciseChecker.h"
#include "exercises/ExerciseProgress.h"
#include "exercises/Exercises.h"

#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

Q_DECLARE_METATYPE(ExerciseVerdict::Kind)

class TestExerciseCheck : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void correctAnswerInAnotherForm();
    void wrongAnswer_data();
    void wrongAnswer();
    void resultShownWhileReadIsJudgedWhole();
    void verdictOfRun_data();
    void verdictOfRun();
    void ownExampleHasNoVerdict();
    void failingStatementShowsOnlyItsMessage();
    void failedRunAfterVerdictLeavesNothingOfIt_data();
    void failedRunAfterVerdictLeavesNothingOfIt();
    void answerMustBeReadOnly();
    void learnersOpenTransactionStaysTheirs();
    void hintAndAnswerOnTheContextMenu();
    void deletedItemTakesItsExercise();
    void progressFileKeepsNamesApart();

private:
    void openWindow();
    void run(const QString &text);
    /// Part 1 of the status bar after the run time that a successful query puts first.
    QString verdict() const
    {
        static const QRegularExpression runTime(QStringLiteral("^ 用时： \\d+ 毫秒( {2}|$)"));
        return m_c->状态条1->partText(1).remove(runTime);
    }
    QString db(const QString &sql) const { return TestDb::value(m_program->workspace.databasePath(), sql); }

    std::unique_ptr<ProgramFixture> m_program;
    MainControls *m_c = nullptr;
};

void TestExerciseCheck::init()
{
    m_program = std::make_unique<ProgramFixture>(ProgramSetup{.open = false});
    openWindow();
}

void TestExerciseCheck::cleanup()
{
    m_program.reset();
}

void TestExerciseCheck::openWindow()
{
    m_program->reopen();
    QCOMPARE(m_program->state.accessMode, 1);
    m_program->window->show();
    m_c = &m_program->window->controls();
    m_program->messages.reset();
}

void TestExerciseCheck::run(const QString &text)
{
    m_c->setStatementText(text);
    QTest::mouseClick(m_c->执行按钮, Qt::LeftButton);
}

void TestExerciseCheck::correctAnswerInAnotherForm()
{
    // The answer asks with IN and subqueries; a JOIN gives the same people.
    QTreeWidgetItem *item = m_program->select(QStringLiteral("IN 子查询"));
    QVERIFY(item);
    QVERIFY(!item->data(0, ExerciseBoard::SolvedRole).toBool());
    QCOMPARE(m_program->window->exercises().board().progressLabel()->text().left(9),
             QStringLiteral("本例练习：未完成。"));
    const QString join = QStringLiteral("SELECT p.姓名\nFROM 人员信息表 AS p\n"
                                        "JOIN 培训成绩表 AS s ON s.人员编号 = p.编号\n"
                                        "JOIN 课程表 AS c ON c.课程编号 = s.课程编号\n"
                                        "WHERE c.课程名称 = 'SQL入门'");
    run(join);
    QVERIFY(m_program->messages.shown.isEmpty());
    QCOMPARE(verdict(), QStringLiteral("练习完成！"));
    QVERIFY(item->data(0, ExerciseBoard::SolvedRole).toBool());
    QCOMPARE(m_program->window->exercises().board().progressLabel()->text(), QStringLiteral("本例练习：已完成 ✓"));
    // The learner's own result stays in the grid and in 记录集.
    const int people = int(TestDb::rows(m_program->workspace.databasePath(), m_c->statementText()).size());
    QCOMPARE(m_c->状态条1->partText(0), QStringLiteral(" 符合条件的记录有： %1 条").arg(people));
    QCOMPARE(m_c->高级表格1->rowCount(), people + 1);
    QCOMPARE(m_c->高级表格1->getCell(0, 0), QStringLiteral("姓名"));
    QCOMPARE(m_c->记录集->sql(), m_c->statementText());

    // A restart: the check is still there, and the directory counts it.
    openWindow();
    item = m_program->select(QStringLiteral("IN 子查询"));
    QVERIFY(item);
    QVERIFY(item->data(0, ExerciseBoard::SolvedRole).toBool());
    QVERIFY(!item->parent()->data(0, ExerciseBoard::SolvedRole).toBool());
    const QString directory = item->parent()->text(0);
    QTreeWidgetItem *dirItem = m_program->select(directory);
    QVERIFY(dirItem);
    const QString total = db(QStringLiteral("SELECT COUNT(*) FROM sql练习表 e JOIN sql信息表 i ON i.编号 = e.编号 "
                                            "WHERE i.父编号 = %1")
                                 .arg(dirItem->data(0, CatalogueTree::ValueRole).toInt()));
    QCOMPARE(m_program->window->exercises().board().progressLabel()->text(),
             QStringLiteral("本目录 %1 个练习，已完成 1 个").arg(total));
    QVERIFY(m_program->window->exercises().board().progressLabel()->isVisible());
    QVERIFY(QFile::exists(m_program->workspace.dir() + QStringLiteral("/exercises.json")));
    // The catalogue's own table is not where progress goes.
    QCOMPARE(db(QStringLiteral("SELECT COUNT(*) FROM sql信息表 WHERE 源码段 IS NOT NULL")), QStringLiteral("0"));
}

void TestExerciseCheck::wrongAnswer_data()
{
    // The exercise of 查询全部人员: every column of 部门表 (7 departments, 6 columns).
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("a row missing") << "SELECT * FROM 部门表 WHERE 地点 IS NOT NULL"
                                   << "与答案不同：少了 1 行";
    QTest::newRow("rows too many") << "SELECT * FROM 部门表 UNION ALL SELECT * FROM 部门表 WHERE 部门编号 <= 3"
                                   << "与答案不同：多了 3 行";
    QTest::newRow("columns missing") << "SELECT 部门编号, 部门名称 FROM 部门表"
                                     << "与答案不同：列数不同：你的 2 列，答案 6 列";
    QTest::newRow("a value off") << "SELECT 部门编号, 部门名称, 地点, 经理编号, 成立日期, 预算 + 1 FROM 部门表"
                                 << "与答案不同：第 6 列的值不同";
}

void TestExerciseCheck::wrongAnswer()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QTreeWidgetItem *item = m_program->select(QStringLiteral("查询全部人员"));
    QVERIFY(item);
    const QString departments = db(QStringLiteral("SELECT COUNT(*) FROM 部门表"));
    run(text);
    QVERIFY(m_program->messages.shown.isEmpty());
    QCOMPARE(verdict(), expected);
    // The checker holds the verdict the status bar shows.
    QCOMPARE(m_program->window->exercises().verdict().text(), expected);
    QCOMPARE(m_program->window->exercises().verdict().kind(), ExerciseVerdict::Kind::Differs);
    QVERIFY(!item->data(0, ExerciseBoard::SolvedRole).toBool());
    QVERIFY(!QFile::exists(m_program->workspace.dir() + QStringLiteral("/exercises.json")));
    QCOMPARE(db(QStringLiteral("SELECT COUNT(*) FROM 部门表")), departments);

    // The next run replaces the verdict rather than adding to it.
    run(QStringLiteral("SELECT * FROM 部门表"));
    QCOMPARE(verdict(), QStringLiteral("练习完成！"));
}

// A result shown while its rows are read is judged once the last is in:
// the 7 departments, then 3,000 copies of them.
void TestExerciseCheck::resultShownWhileReadIsJudgedWhole()
{
    QVERIFY(m_program->select(QStringLiteral("查询全部人员")));
    const qint64 pumpEvery = std::exchange(RunWatcher::pumpEveryMs, 0);
    const auto restore = qScopeGuard([pumpEvery] { RunWatcher::pumpEveryMs = pumpEvery; });
    GridControl &grid = *m_c->高级表格1;
    int partial = 0;
    QTimer ticker;
    ticker.setInterval(0);
    connect(&ticker, &QTimer::timeout, this, [&] {
        if (grid.isVisible() && grid.rowCount() > 8 && grid.rowCount() < 21008)
            ++partial;
    });
    ticker.start();
    run(QStringLiteral("SELECT * FROM 部门表 UNION ALL SELECT 部门表.* FROM 部门表, (WITH RECURSIVE n(i) AS "
                       "(SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) SELECT i FROM n)"));
    ticker.stop();
    QVERIFY2(partial > 0, "the rows were not shown while they were read");
    QVERIFY(m_program->messages.shown.isEmpty());
    QCOMPARE(grid.rowCount(), 21008);
    QCOMPARE(verdict(), QStringLiteral("与答案不同：多了 21000 行"));
}

void TestExerciseCheck::verdictOfRun_data()
{
    // Each run follows a wrong one on 查询全部人员 (answer: SELECT * FROM 部门表),
    // so a run that gives no verdict has one to take away.
    QTest::addColumn<QString>("answer"); // the item's answer put in first; "-" none at all
    QTest::addColumn<QString>("text");
    QTest::addColumn<ExerciseVerdict::Kind>("kind");
    QTest::addColumn<QString>("said"); // part 1 after the run time (all of it after a failure)
    const QString nullSlip = QStringLiteral("注意：“= NULL”永远不成立，什么也选不出：判断空值要写 IS NULL");
    QTest::newRow("solved") << QString() << "SELECT * FROM 部门表" << ExerciseVerdict::Kind::Solved << "  练习完成！";
    QTest::newRow("differs, after a slip")
        << QString() << "SELECT * FROM 部门表 WHERE 地点 = NULL" << ExerciseVerdict::Kind::Differs
        << QStringLiteral("  ") + nullSlip + QStringLiteral("  与答案不同：少了 7 行");
    QTest::newRow("the item's own example")
        << QString() << "SELECT * FROM 人员信息表" << ExerciseVerdict::Kind::None << QString();
    QTest::newRow("no exercise") << "-"
                                 << "SELECT * FROM 部门表" << ExerciseVerdict::Kind::None << QString();
    QTest::newRow("failed run") << QString() << "SELECT * FROM 没有的表" << ExerciseVerdict::Kind::None << QString();
    // The answer's rows, but the text wrote: never solved.
    QTest::newRow("an UPDATE that returns the rows")
        << QString() << "UPDATE 部门表 SET 预算 = 预算 RETURNING *" << ExerciseVerdict::Kind::NotChecked
        << "  你的语句不是一条只读的查询，可能改了数据，没有检查";
    QTest::newRow("two statements, refused")
        << QString() << "SELECT * FROM 部门表; UPDATE 课程表 SET 学时 = 学时 + 1 WHERE 课程编号 = 1"
        << ExerciseVerdict::Kind::None << QString();
    QTest::newRow("answer fails") << "SELECT * FROM 部门表 WHERE 没有的列 = 1"
                                  << "SELECT * FROM 部门表" << ExerciseVerdict::Kind::NotChecked
                                  << "  练习的参考答案执行失败，没有检查";
    // No attempt at the exercise: none of the answer's tables is read, so a
    // constant or another table gets no verdict (and solves nothing).
    QTest::newRow("a constant") << QString() << "SELECT 1" << ExerciseVerdict::Kind::None << QString();
    QTest::newRow("another table") << QString() << "SELECT * FROM 课程表" << ExerciseVerdict::Kind::None << QString();
    QTest::newRow("the answer's table in a subquery")
        << QString() << "SELECT * FROM (SELECT * FROM 部门表) AS d" << ExerciseVerdict::Kind::Solved << "  练习完成！";
}

void TestExerciseCheck::verdictOfRun()
{
    QFETCH(QString, answer);
    QFETCH(QString, text);
    QFETCH(ExerciseVerdict::Kind, kind);
    QFETCH(QString, said);
    QVERIFY(m_program->select(QStringLiteral("查询全部人员")));
    const Exercises &exercises = m_program->window->exercises();
    const StatementExecutor &executor = m_program->window->statementExecutor();
    run(QStringLiteral("SELECT 部门编号 FROM 部门表"));
    QCOMPARE(exercises.verdict().kind(), ExerciseVerdict::Kind::Differs);
    const QString before = StatementExecutor::runTimeText(executor.lastRunMilliseconds());
    QCOMPARE(m_c->状态条1->partText(1), before + QStringLiteral("  ") + exercises.verdict().text());

    const QString id = m_program->state.currentItemId;
    const QString path = m_program->workspace.databasePath();
    if (answer == QStringLiteral("-"))
        QVERIFY(TestDb::exec(path, QStringLiteral("DELETE FROM sql练习表 WHERE 编号 = %1").arg(id)));
    else if (!answer.isEmpty())
        QVERIFY(TestDb::exec(path, QStringLiteral("UPDATE sql练习表 SET 答案 = '%1' WHERE 编号 = %2").arg(answer, id)));
    run(text);
    QCOMPARE(exercises.verdict().kind(), kind);
    // Part 1: the run's own text (time, then the slip), then the verdict;
    // nothing of the earlier run after a failed one.
    const qint64 ms = executor.lastRunMilliseconds();
    QCOMPARE(m_c->状态条1->partText(1), (ms < 0 ? QString() : StatementExecutor::runTimeText(ms)) + said);
    // A part may cut its text off: hovering it reads the whole of it.
    const QLabel *part = m_c->状态条1->findChild<QLabel *>(QStringLiteral("状态条1_1"));
    QVERIFY(part);
    QCOMPARE(part->toolTip(), m_c->状态条1->partText(1).trimmed());
    QCOMPARE(exercises.verdict().isNone(), exercises.verdict().text().isEmpty());
    QCOMPARE(m_c->按钮_与答案对比->isVisible(), kind == ExerciseVerdict::Kind::Differs);
}

void TestExerciseCheck::ownExampleHasNoVerdict()
{
    QTreeWidgetItem *item = m_program->select(QStringLiteral("查询全部人员"));
    QVERIFY(item);
    run(QStringLiteral("SELECT * FROM 部门表"));
    QCOMPARE(verdict(), QStringLiteral("练习完成！"));
    // The item's own example, as stored and with other blanks: no verdict,
    // and the last one goes.
    run(m_program->state.currentSql);
    QCOMPARE(verdict(), QString());
    run(QStringLiteral("SELECT *\n  FROM 人员信息表;"));
    QCOMPARE(verdict(), QString());
    QCOMPARE(m_c->状态条1->partText(0),
             QStringLiteral(" 符合条件的记录有： %1 条").arg(db(QStringLiteral("SELECT COUNT(*) FROM 人员信息表"))));
    // A directory has no exercise of its own to check against.
    QVERIFY(m_program->select(item->parent()->text(0)));
    QVERIFY(!m_program->window->exercises().board().contextMenuFor(m_program->window->catalogueTree().currentIndex()));
}

void TestExerciseCheck::failingStatementShowsOnlyItsMessage()
{
    QVERIFY(m_program->select(QStringLiteral("查询全部人员")));
    run(QStringLiteral("SELECT * FROM 部门表 WHERE 地点 IS NOT NULL"));
    QCOMPARE(verdict(), QStringLiteral("与答案不同：少了 1 行"));
    run(QStringLiteral("SELECT * FROM 没有的表"));
    QCOMPARE(m_program->messages.texts(), QStringList{QStringLiteral("查询全部人员_执行失败！")});
    QCOMPARE(verdict(), QString());

    // A verdict is about the item it was given for: selecting another takes it away.
    run(QStringLiteral("SELECT * FROM 部门表"));
    QCOMPARE(verdict(), QStringLiteral("练习完成！"));
    QVERIFY(m_program->select(QStringLiteral("查询指定列")));
    QCOMPARE(verdict(), QString());
    QCOMPARE(m_program->window->exercises().verdict().text(), QString());
}

void TestExerciseCheck::failedRunAfterVerdictLeavesNothingOfIt_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("text");
    QTest::newRow("a query") << "记录集"
                             << "SELECT * FROM 没有的表";
    QTest::newRow("an UPDATE") << "记录集"
                               << "UPDATE 没有的表 SET 名称 = 1";
    QTest::newRow("two statements") << "记录集"
                                    << "SELECT 1; SELECT 2";
    QTest::newRow("a command") << "数据库连接"
                               << "UPDATE 没有的表 SET 名称 = 1";
}

void TestExerciseCheck::failedRunAfterVerdictLeavesNothingOfIt()
{
    QFETCH(QString, mode);
    QFETCH(QString, text);
    QVERIFY(m_program->select(QStringLiteral("查询全部人员")));
    run(QStringLiteral("SELECT 部门编号, 部门名称 FROM 部门表"));
    QCOMPARE(m_program->window->exercises().verdict().kind(), ExerciseVerdict::Kind::Differs);
    QVERIFY(m_c->按钮_与答案对比->isVisible());
    QToolButton *counterexample = m_c->状态条1->findChild<QToolButton *>(QStringLiteral("按钮_最小反例"));
    QVERIFY(counterexample && counterexample->isVisible());

    m_program->state.currentMode = mode;
    run(text);
    // The grid holds no column of the earlier result, and no link offers to look into it.
    GridControl &grid = *m_c->高级表格1;
    for (int column = 0; column < grid.columnCount(); ++column)
        QCOMPARE(grid.getCell(0, column), QString());
    for (int column = 0; column < grid.columnCount(); ++column)
        QCOMPARE(grid.model()->headerData(column, Qt::Horizontal).toString(), QString());
    QVERIFY(!m_c->按钮_与答案对比->isVisible());
    QVERIFY(!counterexample->isVisible());
}

void TestExerciseCheck::answerMustBeReadOnly()
{
    // A teacher's answer that would write is never run.
    const QString id = db(QStringLiteral("SELECT 编号 FROM sql信息表 WHERE 事件 = '查询全部人员'"));
    QVERIFY(TestDb::exec(m_program->workspace.databasePath(),
                         QStringLiteral("UPDATE sql练习表 SET 答案 = 'DELETE FROM 部门表' WHERE 编号 = %1").arg(id)));
    QVERIFY(m_program->select(QStringLiteral("查询全部人员")));
    run(QStringLiteral("SELECT * FROM 部门表"));
    QCOMPARE(verdict(), QStringLiteral("练习的参考答案不是一条只读的查询，没有检查"));
    QCOMPARE(db(QStringLiteral("SELECT COUNT(*) FROM 部门表")), QStringLiteral("7"));
}

void TestExerciseCheck::learnersOpenTransactionStaysTheirs()
{
    // The learner began a transaction and left it open: the hint and the
    // check run the answer inside it, see the learner's row as the
    // learner's own SELECT does, and end nothing of it.
    QVERIFY(m_program->select(QStringLiteral("查询全部人员")));
    const QString count = QStringLiteral("SELECT COUNT(*) FROM 部门表");
    QCOMPARE(db(count), QStringLiteral("7"));
    // One statement a run: a text of two is refused in this mode.
    for (const QString &text : {QStringLiteral("BEGIN TRANSACTION"),
                                QStringLiteral("INSERT INTO 部门表 (部门编号, 部门名称) VALUES (99, '新部门')")}) {
        run(text);
        QVERIFY2(m_program->messages.shown.isEmpty(), qPrintable(m_program->messages.texts().join(QLatin1Char('\n'))));
    }

    ExerciseBoard &board = m_program->window->exercises().board();
    std::unique_ptr<QMenu> menu(board.contextMenuFor(m_program->window->catalogueTree().currentIndex()));
    QVERIFY(menu);
    menu->actions()[0]->trigger();
    QCOMPARE(m_program->messages.shown.size(), 1);
    QVERIFY2(m_program->messages.shown[0].text.contains(QStringLiteral("结果有 6 列")),
             qPrintable(m_program->messages.shown[0].text));

    run(QStringLiteral("SELECT * FROM 部门表"));
    QCOMPARE(m_program->messages.shown.size(), 1);
    QCOMPARE(m_c->高级表格1->rowCount(), 8 + 1);
    QCOMPARE(verdict(), QStringLiteral("练习完成！"));

    // The row is still the learner's, uncommitted: another connection does
    // not see it until the learner's COMMIT stores it.
    RecordSet own;
    own.bindConnection(m_c->数据库连接);
    QVERIFY(own.open(count));
    QCOMPARE(own.textAt(0, 0), QStringLiteral("8"));
    QCOMPARE(db(count), QStringLiteral("7"));
    QVERIFY2(m_c->数据库连接->executeSql(QStringLiteral("COMMIT")), qPrintable(m_c->数据库连接->lastError()));
    QCOMPARE(db(count), QStringLiteral("8"));
}

void TestExerciseCheck::hintAndAnswerOnTheContextMenu()
{
    QVERIFY(m_program->select(QStringLiteral("查询全部人员")));
    ExerciseBoard &board = m_program->window->exercises().board();
    const int index = m_program->window->catalogueTree().currentIndex();
    std::unique_ptr<QMenu> menu(board.contextMenuFor(index));
    QVERIFY(menu);
    const QList<QAction *> actions = menu->actions();
    QCOMPARE(actions.size(), 2);
    QCOMPARE(actions[0]->text(), QStringLiteral("提示"));
    QCOMPARE(actions[1]->text(), QStringLiteral("查看答案"));
    // Nothing is shown before the learner asks.
    QVERIFY(m_program->messages.shown.isEmpty());

    actions[0]->trigger();
    QCOMPARE(m_program->messages.shown.size(), 1);
    QCOMPARE(m_program->messages.shown[0].caption, QStringLiteral("提示"));
    QVERIFY2(m_program->messages.shown[0].text.contains(QStringLiteral("结果有 6 列")),
             qPrintable(m_program->messages.shown[0].text));
    QVERIFY(m_program->messages.shown[0].text.contains(QStringLiteral("部门表")));
    QVERIFY(!m_program->messages.shown[0].text.contains(QStringLiteral("SELECT")));

    actions[1]->trigger();
    QCOMPARE(m_program->messages.shown.size(), 2);
    QCOMPARE(m_program->messages.shown[1].caption, QStringLiteral("参考答案"));
    QCOMPARE(m_program->messages.shown[1].text, QStringLiteral("SELECT * FROM 部门表"));
    // The hint is asked for, not the exercise solved.
    QVERIFY(!QFile::exists(m_program->workspace.dir() + QStringLiteral("/exercises.json")));

    // An exercise that is not checked has no menu.
    QVERIFY(m_program->select(QStringLiteral("插入一行")));
    QVERIFY(!board.contextMenuFor(m_program->window->catalogueTree().currentIndex()));
    QVERIFY(!board.progressLabel()->isVisible());
}

void TestExerciseCheck::deletedItemTakesItsExercise()
{
    // A new item that is given the number of a deleted one must not inherit
    // its answer.
    const QString path = m_program->workspace.databasePath();
    const QString id = db(QStringLiteral("SELECT MAX(e.编号) FROM sql练习表 e"));
    QVERIFY(TestDb::exec(path, QStringLiteral("DELETE FROM sql信息表 WHERE 编号 = %1").arg(id)));
    QCOMPARE(db(QStringLiteral("SELECT COUNT(*) FROM sql练习表 WHERE 编号 = %1").arg(id)), QStringLiteral("0"));
}

void TestExerciseCheck::progressFileKeepsNamesApart()
{
    const QString path = m_program->workspace.dir() + QStringLiteral("/progress-test.json");
    {
        ExerciseProgress progress(path);
        QVERIFY(progress.markSolved(QStringLiteral("本地"), 12, QStringLiteral("甲")));
    }
    ExerciseProgress again(path);
    QVERIFY(again.isSolved(QStringLiteral("本地"), 12, QStringLiteral("甲")));
    // Another item under the same number, or another database: not solved.
    QVERIFY(!again.isSolved(QStringLiteral("本地"), 12, QStringLiteral("乙")));
    QVERIFY(!again.isSolved(QStringLiteral("SQL Server 127.0.0.1"), 12, QStringLiteral("甲")));
    // A damaged file is no progress, and the next solve writes a sound one.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{\"solved\": [1, 2");
    file.close();
    ExerciseProgress damaged(path);
    QVERIFY(!damaged.isSolved(QStringLiteral("本地"), 12, QStringLiteral("甲")));
    QVERIFY(damaged.markSolved(QStringLiteral("本地"), 13, QStringLiteral("丙")));
    QVERIFY(ExerciseProgress(path).isSolved(QStringLiteral("本地"), 13, QStringLiteral("丙")));
}

QTEST_MAIN(TestExerciseCheck)
#include "test_exercise_check.moc"
