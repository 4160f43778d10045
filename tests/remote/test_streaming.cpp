// SPDX-License-Identifier: GPL-3.0-or-later
// A "记录集" result on SQL Server shown while its rows are fetched: the rows
// come in order and whole, the count follows them and ends with its usual
// text, Esc keeps what was read and leaves the connection ready, a sorting
// or short result comes whole at the end as before, a failure part-way
// leaves no result, and a learner's open transaction stays open.
#include "support/ProgramFixture.h"

#include "components/data/RecordSet.h"
#include "components/grid/GridControl.h"
#include "execution/RunWatcher.h"

#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <utility>

namespace {

constexpr int kRows = 50000;

} // namespace

class TestRemoteStreaming : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void rowsShownWhileFetched_data();
    void rowsShownWhileFetched();
    void wholeAtTheEnd_data();
    void wholeAtTheEnd();
    void failurePartWayLeavesNone();
    void cancelKeepsTheLearnersTransaction();

private:
    /// Watches the grid while the run goes on: how often it showed part of
    /// the result while the status bar counted the rows read, whether they
    /// were in order, the count it showed.
    struct Watch
    {
        int partialTicks = 0;
        bool outOfOrder = false;
        QString countWhileRead;
        /// The status bar counted rows as they came.
        bool counted = false;
    };
    /// Clicks 执行按钮 on sql, pressing Esc once more than cancelAfter rows
    /// are shown (never when it is 0).
    Watch run(const QString &sql, int cancelAfter = 0);

    std::unique_ptr<RemoteServer::Lock> m_lock;
    std::unique_ptr<ProgramFixture> m_program;
    qint64 m_pumpEvery = 0;
};

void TestRemoteStreaming::initTestCase()
{
    QORVEX_REQUIRE_TEST_SERVER(m_lock);
    QVERIFY(RemoteServer::resetFixture());
    QVERIFY(
        RemoteServer::exec(QStringLiteral("CREATE TABLE dbo.大表 AS SELECT i AS 编号, ('第' || i || '行')::varchar(40) "
                                          "AS 名称, i / 4.0::double precision AS 分数 "
                                          "FROM generate_series(1, %1) AS i")
                               .arg(kRows)));
}

void TestRemoteStreaming::cleanupTestCase()
{
    if (m_lock)
        RemoteServer::resetFixture();
}

void TestRemoteStreaming::init()
{
    // The window is served at every step, so the grid is seen part-way.
    m_pumpEvery = std::exchange(RunWatcher::pumpEveryMs, 0);
    m_program = std::make_unique<ProgramFixture>(ProgramFixture::remote());
    QCOMPARE(m_program->state.sqlServerMode, 1);
}

void TestRemoteStreaming::cleanup()
{
    m_program.reset();
    RunWatcher::pumpEveryMs = m_pumpEvery;
}

TestRemoteStreaming::Watch TestRemoteStreaming::run(const QString &sql, int cancelAfter)
{
    m_program->pickStatement(QStringLiteral("记录集"), sql);
    GridControl &grid = *m_program->c().高级表格1;
    grid.setFocus();
    Watch watch;
    QTimer ticker;
    ticker.setInterval(0);
    connect(&ticker, &QTimer::timeout, this, [&] {
        // Only while the count follows the rows is the grid this result's.
        if (!m_program->c().状态条1->partText(0).startsWith(QStringLiteral(" 已读到 ")))
            return;
        watch.counted = true;
        const int shown = grid.rowCount() - 1;
        if (!grid.isVisible() || shown <= 1 || shown >= kRows)
            return;
        ++watch.partialTicks;
        if (grid.getCell(shown, 0) != QString::number(shown) || grid.getCell(1, 0) != QStringLiteral("1"))
            watch.outOfOrder = true;
        watch.countWhileRead = m_program->c().状态条1->partText(0);
        if (cancelAfter > 0 && shown > cancelAfter)
            QTest::keyClick(&grid, Qt::Key_Escape);
    });
    ticker.start();
    m_program->c().执行按钮->click();
    ticker.stop();
    return watch;
}

void TestRemoteStreaming::rowsShownWhileFetched_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("cancel");
    QTest::newRow("read to the end") << QStringLiteral("SELECT * FROM 大表") << false;
    QTest::newRow("a condition, brackets")
        << QStringLiteral("SELECT [编号], 名称, 分数 FROM dbo.大表 WHERE 编号 > 0") << false;
    QTest::newRow("Esc midway") << QStringLiteral("SELECT * FROM 大表") << true;
}

// The grid grows in order while the rows are fetched, the count follows
// them; at the end every row is there and the count has its usual text;
// after Esc the rows read stay, the status bar says so, and the connection
// runs the next statement at once.
void TestRemoteStreaming::rowsShownWhileFetched()
{
    QFETCH(QString, sql);
    QFETCH(bool, cancel);
    const Watch watch = run(sql, cancel ? 1000 : 0);
    GridControl &grid = *m_program->c().高级表格1;
    StatusBar &status = *m_program->c().状态条1;

    QVERIFY2(watch.partialTicks > 0, "no rows were shown before the last was fetched");
    QVERIFY(!watch.outOfOrder);
    QVERIFY2(watch.countWhileRead.startsWith(QStringLiteral(" 已读到 ")), qPrintable(watch.countWhileRead));
    QVERIFY2(m_program->messages.shown.isEmpty(), qPrintable(m_program->messages.texts().join(QLatin1Char('\n'))));
    QVERIFY(!QApplication::overrideCursor());
    const int shown = grid.rowCount() - 1;
    if (cancel) {
        QVERIFY2(shown > 1000 && shown < kRows, qPrintable(QString::number(shown)));
        QCOMPARE(status.partText(0), QStringLiteral(" 已取消，只显示取消前读到的 %1 条记录").arg(shown));
        QVERIFY(m_program->c().记录集->wasCut());
        QCOMPARE(m_program->c().记录集->recordCount(), shown);
    } else {
        QCOMPARE(shown, kRows);
        QCOMPARE(status.partText(0), QStringLiteral(" 符合条件的记录有： %1 条").arg(kRows));
    }
    QCOMPARE(rowOf(grid, shown),
             (QStringList{QString::number(shown), QStringLiteral("第%1行").arg(shown),
                          QString::number(shown / 4.0, 'f', 2).remove(QRegularExpression(QStringLiteral("\\.?0+$")))}));
    QCOMPARE(grid.backColour(shown, 0), shown % 2 == 1 ? 0xFFA8FFu : 0xECECECu);
    QVERIFY(status.partText(1).startsWith(QStringLiteral(" 用时： ")));

    // Whatever was left of the result is gone from the connection.
    run(QStringLiteral("SELECT COUNT(*) AS 行数 FROM 大表"));
    QVERIFY2(m_program->messages.shown.isEmpty(), qPrintable(m_program->messages.texts().join(QLatin1Char('\n'))));
    QCOMPARE(gridRows(grid), (QStringList{QStringLiteral("行数"), QString::number(kRows)}));
}

void TestRemoteStreaming::wholeAtTheEnd_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("rows");
    QTest::newRow("sorted") << QStringLiteral("SELECT * FROM 大表 ORDER BY 编号") << kRows;
    QTest::newRow("distinct") << QStringLiteral("SELECT DISTINCT 编号, 名称, 分数 FROM 大表") << kRows;
    QTest::newRow("short") << QStringLiteral("SELECT * FROM 大表 WHERE 编号 <= 3") << 3;
}

// A result that must be sorted or grouped first, and one that fits in a
// screen, show nothing until they are whole, as before.
void TestRemoteStreaming::wholeAtTheEnd()
{
    QFETCH(QString, sql);
    QFETCH(int, rows);
    const Watch watch = run(sql);
    GridControl &grid = *m_program->c().高级表格1;
    QVERIFY(!watch.counted);
    QVERIFY(m_program->messages.shown.isEmpty());
    QCOMPARE(grid.rowCount(), rows + 1);
    QCOMPARE(m_program->c().状态条1->partText(0), QStringLiteral(" 符合条件的记录有： %1 条").arg(rows));
    if (rows == 3)
        QCOMPARE(gridRows(grid),
                 (QStringList{QStringLiteral("编号 | 名称 | 分数"), QStringLiteral("1 | 第1行 | 0.25"),
                              QStringLiteral("2 | 第2行 | 0.5"), QStringLiteral("3 | 第3行 | 0.75")}));
}

// A statement that fails after its first rows were shown gives no result:
// the rows shown go, and the failure is said, as after any failure.
void TestRemoteStreaming::failurePartWayLeavesNone()
{
    const Watch watch = run(QStringLiteral("SELECT 编号, 1 / (%1 - 编号) AS 值 FROM 大表").arg(kRows - 5000));
    GridControl &grid = *m_program->c().高级表格1;
    QVERIFY2(watch.partialTicks > 0, "no rows were shown before the failure");
    QCOMPARE(m_program->messages.texts().value(0), QStringLiteral("例子_执行失败！"));
    QVERIFY2(m_program->messages.shown.value(0).details.contains(QStringLiteral("divide by zero"), Qt::CaseInsensitive),
             qPrintable(m_program->messages.shown.value(0).details));
    QCOMPARE(grid.rowCount(), 1);
    QCOMPARE(m_program->c().状态条1->partText(0), QStringLiteral(" 执行失败，没有结果"));
    QVERIFY(!m_program->c().记录集->isOpen());
}

// Esc on a streamed result inside the learner's own transaction ends the
// fetch, not the transaction: what the learner changed is still there,
// uncommitted, and the session goes on.
void TestRemoteStreaming::cancelKeepsTheLearnersTransaction()
{
    m_program->pickStatement(QStringLiteral("数据库连接"),
                             QStringLiteral("BEGIN TRANSACTION; UPDATE 大表 SET 名称 = N'改过' WHERE 编号 = 1"));
    m_program->c().执行按钮->click();
    m_program->messages.shown.clear();

    run(QStringLiteral("SELECT * FROM 大表"), 1000);
    // Inside a transaction the stand-in sends a result whole, and on a slow
    // build the helper may have read every row before the window saw the
    // first ones: then there is nothing left to cut, and the result is whole.
    QVERIFY(m_program->c().记录集->wasCut() || m_program->c().高级表格1->rowCount() == kRows + 1);
    QVERIFY(m_program->messages.shown.isEmpty());

    run(QStringLiteral("SELECT @@TRANCOUNT"));
    QCOMPARE(rowOf(*m_program->c().高级表格1, 1), QStringList{QStringLiteral("1")});
    run(QStringLiteral("SELECT 名称 FROM 大表 WHERE 编号 = 1"));
    QCOMPARE(gridRows(*m_program->c().高级表格1), (QStringList{QStringLiteral("名称"), QStringLiteral("改过")}));
    // Not committed: the stand-in, outside the session, still has the old name.
    QCOMPARE(RemoteServer::value(QStringLiteral("SELECT 名称 FROM dbo.大表 WHERE 编号 = 1")), QStringLiteral("第1行"));
    m_program->pickStatement(QStringLiteral("数据库连接"), QStringLiteral("ROLLBACK TRANSACTION"));
    m_program->c().执行按钮->click();
}

QTEST_MAIN(TestRemoteStreaming)
#include "test_streaming.moc"
