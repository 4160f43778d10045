// SPDX-License-Identifier: GPL-3.0-or-later
// F6 on a statement whose steps take long, through the real window on the
// local file: the window keeps answering, the busy bar shows, Esc cancels,
// the page says so and shows no steps, the learner's transaction and the
// file are as before, and the next F6 works.
#include "support/ProgramFixture.h"

#include "components/data/DatabaseConnection.h"
#include "components/data/RecordSet.h"
#include "components/grid/GridControl.h"
#include "components/widgets/StatusBar.h"
#include "execution/RunWatcher.h"
#include "steps/ExecutionSteps.h"
#include "steps/QuerySteps.h"
#include "support/StepExpectations.h"

#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

// Six practice tables crossed: billions of rows to count, far longer than
// any test waits.
const QString sixWayCross = QStringLiteral("SELECT COUNT(*) AS 行数\nFROM 人员信息表 a, 人员信息表 b, 人员信息表 c, "
                                           "人员信息表 d, 人员信息表 e, 人员信息表 f");

} // namespace

class TestStepsCancel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void escCancelsALongRun_data();
    void escCancelsALongRun();
    void escCancelsAPickedOuterRow();

private:
    /// What the window showed while a run was busy, seen by its own timer.
    struct Busy
    {
        /// Ticks of a timer of the window during the run: each one is the
        /// window answering.
        int ticks = 0;
        bool seen = false;
        int barMaximum = -1;
        QString partText;
        bool busyCursor = false;
    };
    /// Starts `start` (which runs the steps); once the run has been busy for
    /// a while, Esc is pressed in the editor.
    Busy runAndCancel(const std::function<void()> &start);

    std::unique_ptr<ProgramFixture> m_program;
    MainControls *m_c = nullptr;
};

void TestStepsCancel::init()
{
    m_program = std::make_unique<ProgramFixture>();
    m_c = &m_program->c();
}

void TestStepsCancel::cleanup()
{
    m_program.reset();
}

TestStepsCancel::Busy TestStepsCancel::runAndCancel(const std::function<void()> &start)
{
    Busy busy;
    QTimer ticker;
    ticker.setInterval(0);
    connect(&ticker, &QTimer::timeout, this, [&] { ++busy.ticks; });
    ticker.start();
    // Well after the half second that makes a run show it is busy.
    QTimer::singleShot(RunWatcher::busyAfterMs + 500, m_program->window.get(), [&] {
        busy.seen = true;
        busy.barMaximum = m_c->进度条1->maximum();
        busy.partText = m_c->状态条1->partText(1);
        busy.busyCursor = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BusyCursor;
        QTest::keyClick(m_c->编辑框_执行语句, Qt::Key_Escape);
    });
    start();
    ticker.stop();
    return busy;
}

void TestStepsCancel::escCancelsALongRun_data()
{
    QTest::addColumn<bool>("inTransaction");
    QTest::newRow("no transaction open") << false;
    QTest::newRow("inside the learner's transaction") << true;
}

void TestStepsCancel::escCancelsALongRun()
{
    QFETCH(bool, inTransaction);
    DatabaseConnection &connection = *m_c->数据库连接;
    const QString path = m_program->db();
    const QString added = QStringLiteral("SELECT COUNT(*) FROM 部门表 WHERE 地点 = '杭州'");
    if (inTransaction) {
        QVERIFY(connection.executeSql(QStringLiteral("BEGIN TRANSACTION")));
        QVERIFY(connection.executeSql(
            QStringLiteral("INSERT INTO 部门表 (部门编号, 部门名称, 地点) VALUES (8, '试验部', '杭州')")));
    }
    const QByteArray before = fileHash(path);
    // An earlier run that failed left its word in the first part.
    m_c->状态条1->setPartText(0, QStringLiteral(" 执行失败，没有结果"));
    m_c->状态条1->setPartText(1, QStringLiteral("earlier"));

    const Busy busy = runAndCancel([&] { QVERIFY(stepInWindow(*m_program, sixWayCross)); });

    // The window answered and showed the busy state while the steps ran.
    QVERIFY2(busy.seen, "the window was not served while the steps ran");
    QVERIFY(busy.ticks > 1);
    QCOMPARE(busy.barMaximum, 0);
    QCOMPARE(busy.partText, RunWatcher::busyText());
    QVERIFY(busy.busyCursor);
    // The page says the run was cancelled and shows no steps.
    QCOMPARE(m_c->选择夹1->tabBar()->tabText(m_c->选择夹1->currentIndex()), ExecutionSteps::pageTitle());
    QCOMPARE(m_c->步骤列表->topLevelItemCount(), 0);
    QCOMPARE(m_c->步骤说明->text(), QuerySteps::cancelledText());
    QVERIFY(m_c->步骤说明->isVisible());
    QVERIFY(!m_c->步骤表格->isVisible());
    // The busy state is over.
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(m_c->进度条1->maximum(), 100);
    QCOMPARE(m_c->状态条1->partText(1), QStringLiteral("earlier"));
    // The first part says what became of this run, not of the earlier one.
    QCOMPARE(m_c->状态条1->partText(0), QStringLiteral(" 已取消分步执行，没有显示步骤"));
    QVERIFY(m_program->messages.shown.isEmpty());

    // The steps' scope was rolled back, and only that: a transaction the
    // learner left open is still open with its row, none other is.
    bool open = !inTransaction;
    QVERIFY(connection.readTransactionOpen(open));
    QCOMPARE(open, inTransaction);
    if (inTransaction) {
        RecordSet inside;
        inside.bindConnection(&connection);
        QVERIFY(inside.open(added));
        QCOMPARE(inside.textAt(0, 0), QStringLiteral("1"));
        inside.close();
        QCOMPARE(TestDb::value(path, added), QStringLiteral("0"));
        QVERIFY2(connection.executeSql(QStringLiteral("COMMIT")), qPrintable(connection.lastError()));
        QCOMPARE(TestDb::value(path, added), QStringLiteral("1"));
    } else {
        QCOMPARE(fileHash(path), before);
    }

    // The program goes on working: F6 on a small query shows its steps.
    QVERIFY(stepInWindow(*m_program, QStringLiteral("SELECT 部门名称 FROM 部门表")));
    QCOMPARE(m_c->步骤列表->topLevelItemCount(), 2);
    QVERIFY(m_c->步骤列表->topLevelItem(1)->text(0).startsWith(QStringLiteral("第2步 SELECT 部门名称：")));
    QVERIFY(m_c->步骤表格->isVisible());
    // ...and the word of the cancelled run is gone.
    QCOMPARE(m_c->状态条1->partText(0), QString());
}

/// The steps of a correlated subquery for a picked outer row run watched
/// too: Esc cancels them, the steps shown before stay, and the row's do not
/// come under its step.
void TestStepsCancel::escCancelsAPickedOuterRow()
{
    // The outer condition is false for every row, so the statement's own
    // steps never run the subquery; the picked row's count the rows its
    // WHERE keeps of a five-way cross product, tens of millions whichever
    // row is picked.
    QVERIFY(stepInWindow(*m_program,
                         QStringLiteral("SELECT a.姓名 FROM 人员信息表 AS a WHERE a.编号 < 0 AND a.工资 > "
                                        "(SELECT COUNT(*) FROM 人员信息表 b, 人员信息表 c, 人员信息表 d, 人员信息表 "
                                        "e, 人员信息表 f WHERE b.编号 <> a.编号)")));
    QTreeWidget &list = *m_c->步骤列表;
    QVERIFY(list.topLevelItemCount() >= 2);
    QTreeWidgetItem *where = list.topLevelItem(1);
    QVERIFY2(where->childCount() == 1, qPrintable(where->text(0)));
    QTreeWidgetItem *head = where->child(0);
    QVERIFY(head->text(0).startsWith(QStringLiteral("相关子查询")));
    list.setCurrentItem(head);
    const QStringList titles = [&list] {
        QStringList all;
        for (QTreeWidgetItemIterator it(&list); *it; ++it)
            all.append((*it)->text(0));
        return all;
    }();

    // The first outer row, chosen in the grid with Return.
    GridControl &grid = *m_c->步骤表格;
    grid.setFocus();
    grid.setCurrentIndex(grid.model()->index(1, 1));
    const Busy busy = runAndCancel([&] { QTest::keyClick(&grid, Qt::Key_Return); });

    QVERIFY2(busy.seen, "the window was not served while the row's steps ran");
    QCOMPARE(busy.barMaximum, 0);
    QCOMPARE(m_c->步骤说明->text(), QStringLiteral("已取消：外层这一行的子查询步骤没有显示。"));
    QStringList after;
    for (QTreeWidgetItemIterator it(&list); *it; ++it)
        after.append((*it)->text(0));
    QCOMPARE(after, titles);
    QCOMPARE(list.topLevelItem(1)->child(0)->childCount(), 0);
    QVERIFY(!QApplication::overrideCursor());
    bool open = true;
    QVERIFY(m_c->数据库连接->readTransactionOpen(open));
    QVERIFY(!open);
}

QTEST_MAIN(TestStepsCancel)
#include "test_steps_cancel.moc"
