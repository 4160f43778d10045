// SPDX-License-Identifier: GPL-3.0-or-later
// Exercises in SQL Server mode: the reference answers come from the server's
// sql练习表 and run on the program's server connection beside the learner's
// query; progress is kept for the server apart from the local file.
#include "support/ProgramFixture.h"

#include "catalogue/CatalogueTree.h"
#include "components/data/RecordSet.h"
#include "exercises/ExerciseBoard.h"
#include "exercises/ExerciseChecker.h"
#include "exercises/Exercises.h"

#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>

class TestRemoteExercise : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void courseItemRunsItsTsql_data();
    void courseItemRunsItsTsql();
    void correctAnswerInAnotherForm();
    void wrongAnswer();
    void ownExampleHasNoVerdict();
    void failingStatementShowsOnlyItsMessage();
    void learnersOpenTransactionStaysTheirs();
    void onlyAReadOnlyQuerySolves_data();
    void onlyAReadOnlyQuerySolves();

private:
    void openRemote();
    void run(const QString &text);
    MainControls &c() { return m_program->c(); }
    /// Part 1 of the status bar after the run time that a successful query puts first.
    QString verdict()
    {
        static const QRegularExpression runTime(QStringLiteral("^ 用时： \\d+ 毫秒( {2}|$)"));
        return c().状态条1->partText(1).remove(runTime);
    }

    std::unique_ptr<RemoteServer::Lock> m_lock;
    std::unique_ptr<ProgramFixture> m_program;
};

void TestRemoteExercise::initTestCase()
{
    QORVEX_REQUIRE_TEST_SERVER(m_lock);
    QVERIFY(RemoteServer::resetFixture());
    QVERIFY(RemoteServer::value(QStringLiteral("SELECT count(*) FROM sql练习表")).toInt() > 0);
}

void TestRemoteExercise::init()
{
    m_program = std::make_unique<ProgramFixture>(ProgramFixture::remote(false));
    openRemote();
}

void TestRemoteExercise::cleanup()
{
    m_program.reset();
}

void TestRemoteExercise::cleanupTestCase()
{
    if (m_lock)
        RemoteServer::resetFixture();
}

void TestRemoteExercise::openRemote()
{
    // As a restart of the program: what was solved comes from the server.
    m_program->reopen();
    QCOMPARE(m_program->state.sqlServerMode, 1);
}

void TestRemoteExercise::run(const QString &text)
{
    c().setStatementText(text);
    QTest::mouseClick(c().执行按钮, Qt::LeftButton);
}

void TestRemoteExercise::courseItemRunsItsTsql_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("tsql");
    QTest::newRow("grouped by decade") << QStringLiteral("按年代分组") << QStringLiteral("YEAR(出生日期) / 10 * 10");
    QTest::newRow("first rows") << QStringLiteral("前几行") << QStringLiteral("SELECT TOP 5 ");
    QTest::newRow("text length") << QStringLiteral("文字长度") << QStringLiteral("LEN(姓名)");
    QTest::newRow("today") << QStringLiteral("当前日期") << QStringLiteral("GETDATE()");
}

void TestRemoteExercise::courseItemRunsItsTsql()
{
    // The server's catalogue holds the T-SQL form of the course (data/mstest.sql):
    // the item's own statement runs, and so does its reference answer.
    QFETCH(QString, item);
    QFETCH(QString, tsql);
    QVERIFY(m_program->select(item));
    QVERIFY2(m_program->state.currentSql.contains(tsql), qPrintable(m_program->state.currentSql));
    run(m_program->state.currentSql);
    QVERIFY2(m_program->messages.shown.isEmpty(), qPrintable(m_program->messages.texts().join(QLatin1Char('\n'))));
    QVERIFY(c().高级表格1->rowCount() > 1);
    const QString answer = RemoteServer::value(
        QStringLiteral("SELECT e.答案 FROM sql练习表 AS e JOIN sql信息表 AS i ON i.编号 = e.编号 WHERE i.事件 = '%1'")
            .arg(item));
    QVERIFY(!answer.isEmpty());
    run(answer);
    QVERIFY2(m_program->messages.shown.isEmpty(), qPrintable(m_program->messages.texts().join(QLatin1Char('\n'))));
    QCOMPARE(verdict(), QStringLiteral("练习完成！"));
}

void TestRemoteExercise::correctAnswerInAnotherForm()
{
    QTreeWidgetItem *item = m_program->select(QStringLiteral("IN 子查询"));
    QVERIFY(item);
    run(QStringLiteral("SELECT p.姓名 FROM 人员信息表 AS p JOIN 培训成绩表 AS s ON s.人员编号 = p.编号 "
                       "JOIN 课程表 AS c ON c.课程编号 = s.课程编号 WHERE c.课程名称 = 'SQL入门'"));
    QVERIFY(m_program->messages.shown.isEmpty());
    QCOMPARE(verdict(), QStringLiteral("练习完成！"));
    QVERIFY(item->data(0, ExerciseBoard::SolvedRole).toBool());

    // Kept after a restart, for this server only.
    openRemote();
    item = m_program->select(QStringLiteral("IN 子查询"));
    QVERIFY(item);
    QVERIFY(item->data(0, ExerciseBoard::SolvedRole).toBool());
    QFile file(m_program->workspace.dir() + QStringLiteral("/exercises.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Kept under the server's own name, its database and the login, not the address that reached it.
    const QString kept = QString::fromUtf8(file.readAll());
    QVERIFY2(kept.contains(QStringLiteral("\"SQL Server qorvextds/mstest (sa)\"")), qPrintable(kept));
    QVERIFY(!kept.contains(RemoteServer::address()));
    QVERIFY(m_program->select(item->parent()->text(0)));
    QVERIFY(m_program->window->exercises().board().progressLabel()->text().endsWith(QStringLiteral("已完成 1 个")));
}

void TestRemoteExercise::wrongAnswer()
{
    QTreeWidgetItem *item = m_program->select(QStringLiteral("查询全部人员"));
    QVERIFY(item);
    run(QStringLiteral("SELECT * FROM 部门表 WHERE 地点 IS NOT NULL"));
    QVERIFY(m_program->messages.shown.isEmpty());
    QCOMPARE(verdict(), QStringLiteral("与答案不同：少了 1 行"));
    run(QStringLiteral("SELECT 部门编号, 部门名称 FROM 部门表"));
    QCOMPARE(verdict(), QStringLiteral("与答案不同：列数不同：你的 2 列，答案 6 列"));
    QVERIFY(!item->data(0, ExerciseBoard::SolvedRole).toBool());
    QCOMPARE(c().高级表格1->columnCount(), 2);
}

void TestRemoteExercise::ownExampleHasNoVerdict()
{
    QVERIFY(m_program->select(QStringLiteral("查询全部人员")));
    run(m_program->state.currentSql);
    QVERIFY(m_program->messages.shown.isEmpty());
    QVERIFY(c().状态条1->partText(0).startsWith(QStringLiteral(" 符合条件的记录有： ")));
    QCOMPARE(verdict(), QString());
}

void TestRemoteExercise::failingStatementShowsOnlyItsMessage()
{
    QVERIFY(m_program->select(QStringLiteral("查询全部人员")));
    run(QStringLiteral("SELECT * FROM 部门表"));
    QCOMPARE(verdict(), QStringLiteral("练习完成！"));
    run(QStringLiteral("SELECT * FROM 没有的表"));
    QCOMPARE(m_program->messages.texts(), QStringList{QStringLiteral("查询全部人员_执行失败！")});
    QCOMPARE(verdict(), QString());
}

void TestRemoteExercise::onlyAReadOnlyQuerySolves_data()
{
    // On 查询全部人员 (answer: every row of 部门表), each text below shows the
    // answer's rows, or would have, and writes as well.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("said"); // the verdict; for a refused text, the box's message
    QTest::addColumn<bool>("refused");
    QTest::newRow("SELECT, then UPDATE")
        << "SELECT * FROM 部门表; UPDATE 课程表 SET 学时 = 学时 + 1 WHERE 课程编号 = 1"
        << "“记录集”方式一次只执行一条语句，这里有 2 条，都没有执行。请选中其中一条再执行，或删去多余的语句。" << true;
    QTest::newRow("an UPDATE that returns the rows") << "UPDATE 部门表 SET 预算 = 预算 RETURNING *"
                                                     << "你的语句不是一条只读的查询，可能改了数据，没有检查" << false;
}

void TestRemoteExercise::onlyAReadOnlyQuerySolves()
{
    QFETCH(QString, text);
    QFETCH(QString, said);
    QFETCH(bool, refused);
    QVERIFY(m_program->select(QStringLiteral("查询全部人员")));
    const QString hours = QStringLiteral("SELECT 学时 FROM 课程表 WHERE 课程编号 = 1");
    const QString before = RemoteServer::value(hours);
    run(QStringLiteral("SELECT * FROM 部门表"));
    QCOMPARE(verdict(), QStringLiteral("练习完成！"));

    run(text);
    QVERIFY(!verdict().contains(QStringLiteral("练习完成")));
    if (refused) {
        QCOMPARE(m_program->messages.texts(), QStringList{said});
        QCOMPARE(RemoteServer::value(hours), before);
        QCOMPARE(c().高级表格1->rowCount(), 1);
        QCOMPARE(verdict(), QString());
    } else {
        QVERIFY2(m_program->messages.shown.isEmpty(), qPrintable(m_program->messages.texts().join(QLatin1Char('\n'))));
        QCOMPARE(verdict(), said);
    }
}

void TestRemoteExercise::learnersOpenTransactionStaysTheirs()
{
    // The learner began a transaction and left it open: the hint and the
    // check run the answer inside it, see the learner's row as the
    // learner's own SELECT does, and end nothing of it.
    QVERIFY(m_program->select(QStringLiteral("查询全部人员")));
    const QString count = QStringLiteral("SELECT COUNT(*) FROM 部门表");
    QCOMPARE(RemoteServer::value(count), QStringLiteral("7"));
    // One statement a run: a text of two is refused in this mode.
    for (const QString &text : {QStringLiteral("BEGIN TRANSACTION"),
                                QStringLiteral("INSERT INTO 部门表 (部门编号, 部门名称) VALUES (99, N'新部门')")}) {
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
    QCOMPARE(c().高级表格1->rowCount(), 8 + 1);
    QCOMPARE(verdict(), QStringLiteral("练习完成！"));

    // The row is still the learner's, uncommitted: another session does not
    // see it until the learner's COMMIT stores it.
    RecordSet own;
    own.bindConnection(c().数据库连接);
    QVERIFY(own.open(count));
    QCOMPARE(own.textAt(0, 0), QStringLiteral("8"));
    QCOMPARE(RemoteServer::value(count), QStringLiteral("7"));
    QVERIFY2(c().数据库连接->executeSql(QStringLiteral("COMMIT TRANSACTION")), qPrintable(c().数据库连接->lastError()));
    QCOMPARE(RemoteServer::value(count), QStringLiteral("8"));
    QVERIFY(RemoteServer::exec(QStringLiteral("DELETE FROM 部门表 WHERE 部门编号 = 99")));
}

QTEST_MAIN(TestRemoteExercise)
#include "test_exercise.moc"
