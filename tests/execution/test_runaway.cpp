// SPDX-License-Identifier: GPL-3.0-or-later
// Running statements from the keyboard, and the way out of one that does
// not end: busy state, Esc, and no other handler in the meantime.
#include "support/ProgramFixture.h"

#include "components/data/RecordSet.h"
#include "components/grid/GridControl.h"
#include "execution/RunWatcher.h"
#include "execution/StatementExecutor.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <utility>

namespace {

// Sorted, so no row can be shown before the last is read: the run stays busy.
const QString endless =
    QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT x FROM c ORDER BY x");

} // namespace

class TestRunaway : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void runKeys_data();
    void runKeys();
    void enterInEditorIsANewLine();
    void runKeysDoNothingWhileDisabled();
    void escCancelsRunawayQuery();
    void cancelledUpdateInTransactionLeavesTable();
    void inputDuringLongStatementReachesNoHandler();
    void clickOnProgressBarCancels();
    void closeDuringRunSaysWhen();
    void inputMethodDuringLongStatementTypesNothing();
    void windowDuringGridFill_data();
    void windowDuringGridFill();
    void rowsShownWhileRead_data();
    void rowsShownWhileRead();
    void failureAfterRowsShownLeavesNone();

private:
    /// Runs the statement with the button; `during` runs once the statement
    /// has been busy for `afterMs`, then Esc is pressed. Returns the
    /// milliseconds from the key to the failure message.
    qint64 runAndCancel(int afterMs, const std::function<void()> &during = {});
    /// Makes 大表 of so many rows: 编号 1 to rows in order, 名称, 分数.
    void makeBigTable(int rows);
    QString db(const QString &sql) const { return TestDb::value(m_program->workspace.databasePath(), sql); }

    std::unique_ptr<ProgramFixture> m_program;
    MainControls *m_c = nullptr;
};

void TestRunaway::init()
{
    QString setup = QStringLiteral("CREATE TABLE 成绩 (学号 INTEGER, 分数 REAL);");
    for (int i = 1; i <= 12; ++i)
        setup += QStringLiteral("INSERT INTO 成绩 VALUES (%1, %1.5);").arg(i);
    m_program = std::make_unique<ProgramFixture>(ProgramSetup{.sql = setup});
    QVERIFY(m_program->setupOk);
    m_program->window->show();
    m_program->window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_program->window.get()));
    m_c = &m_program->window->controls();
}

void TestRunaway::cleanup()
{
    m_program.reset();
}

qint64 TestRunaway::runAndCancel(int afterMs, const std::function<void()> &during)
{
    QElapsedTimer sinceKey;
    qint64 keyToBox = -1;
    m_program->messages.onShow = [&] {
        if (sinceKey.isValid() && keyToBox < 0)
            keyToBox = sinceKey.elapsed();
    };
    QTimer::singleShot(afterMs, m_program->window.get(), [&] {
        if (during)
            during();
        sinceKey.start();
        QTest::keyClick(m_c->编辑框_执行语句, Qt::Key_Escape);
    });
    m_c->执行按钮->click();
    m_program->messages.onShow = nullptr;
    return keyToBox;
}

void TestRunaway::runKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("F5") << int(Qt::Key_F5) << int(Qt::NoModifier);
    QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << int(Qt::ControlModifier);
    QTest::newRow("Ctrl+Enter on the keypad") << int(Qt::Key_Enter) << int(Qt::ControlModifier | Qt::KeypadModifier);
}

void TestRunaway::runKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    m_program->pickStatement(QStringLiteral("记录集"), QStringLiteral("SELECT 学号 FROM 成绩"));
    // From the editor, and from another control of the window.
    for (QWidget *focus : {static_cast<QWidget *>(m_c->编辑框_执行语句), static_cast<QWidget *>(m_c->树型框1)}) {
        m_c->状态条1->setPartText(0, QString());
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(m_c->状态条1->partText(0), QStringLiteral(" 符合条件的记录有： 12 条"));
    }
    QCOMPARE(m_c->编辑框_执行语句->toPlainText(), QStringLiteral("SELECT 学号 FROM 成绩"));
}

void TestRunaway::enterInEditorIsANewLine()
{
    m_program->pickStatement(QStringLiteral("记录集"), QStringLiteral("SELECT 学号 FROM 成绩"));
    m_c->编辑框_执行语句->setFocus();
    m_c->编辑框_执行语句->moveCursor(QTextCursor::End);
    QTest::keyClick(m_c->编辑框_执行语句, Qt::Key_Return);
    QCOMPARE(m_c->编辑框_执行语句->toPlainText(), QStringLiteral("SELECT 学号 FROM 成绩\n"));
    QCOMPARE(m_c->状态条1->partText(0), QString());
}

void TestRunaway::runKeysDoNothingWhileDisabled()
{
    m_program->pickStatement(QStringLiteral("记录集"), QStringLiteral("SELECT 学号 FROM 成绩"));
    m_c->执行按钮->setEnabled(false);
    QTest::keyClick(m_c->编辑框_执行语句, Qt::Key_F5);
    QCOMPARE(m_c->状态条1->partText(0), QString());
}

void TestRunaway::escCancelsRunawayQuery()
{
    const QString path = m_program->workspace.databasePath();
    // An earlier result, its count and a text after it.
    m_program->pickStatement(QStringLiteral("记录集"), QStringLiteral("SELECT 学号 FROM 成绩"));
    m_c->执行按钮->click();
    QCOMPARE(m_c->高级表格1->rowCount(), 13);
    const QByteArray before = fileHash(path);
    m_c->状态条1->setPartText(1, QStringLiteral("earlier"));
    m_program->pickStatement(QStringLiteral("记录集"), endless);

    bool cursorBusy = false;
    int barMaximum = -1;
    QString busyText;
    const qint64 keyToBox = runAndCancel(1000, [&] {
        cursorBusy = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BusyCursor;
        barMaximum = m_c->进度条1->maximum();
        busyText = m_c->状态条1->partText(1);
    });

    // Busy while it ran.
    QVERIFY(cursorBusy);
    QCOMPARE(barMaximum, 0);
    QCOMPARE(busyText, RunWatcher::busyText());
    // The failure message of the mode, with the reason, soon after the key.
    QCOMPARE(m_program->messages.texts(), QStringList{QStringLiteral("例子_执行失败！")});
    QCOMPARE(m_program->messages.shown[0].details, QStringLiteral("已取消"));
    QVERIFY2(keyToBox >= 0 && keyToBox < 500, qPrintable(QString::number(keyToBox)));
    // Cursor and bar as they were before the run; the grid and the status
    // bar say that this run gave nothing, no count or text of the earlier one.
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(m_c->进度条1->maximum(), 100);
    QCOMPARE(m_c->高级表格1->rowCount(), 1);
    QCOMPARE(m_c->高级表格1->getCell(0, 0), QString());
    QCOMPARE(m_c->状态条1->partText(0), QStringLiteral(" 已取消，没有结果"));
    QCOMPARE(m_c->状态条1->partText(1), QString());
    QCOMPARE(fileHash(path), before);

    // The program goes on working.
    m_program->messages.reset();
    m_program->pickStatement(QStringLiteral("记录集"), QStringLiteral("SELECT 学号 FROM 成绩"));
    m_c->执行按钮->click();
    QVERIFY(m_program->messages.shown.isEmpty());
    QCOMPARE(m_c->状态条1->partText(0), QStringLiteral(" 符合条件的记录有： 12 条"));
}

void TestRunaway::cancelledUpdateInTransactionLeavesTable()
{
    const QString sum = db(QStringLiteral("SELECT SUM(分数) FROM 成绩"));
    m_program->pickStatement(
        QStringLiteral("数据库连接"),
        QStringLiteral("BEGIN;\nUPDATE 成绩 SET 分数 = 0;\nUPDATE 成绩 SET 分数 = (WITH RECURSIVE c(x) AS "
                       "(SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT MAX(x) FROM c);\nCOMMIT;"));
    m_c->选择夹1->setCurrentIndex(2);
    runAndCancel(1000);
    QCOMPARE(m_program->messages.texts(), QStringList{QStringLiteral("例子_执行失败！数据表是否存在？")});
    QCOMPARE(m_program->messages.shown[0].details, QStringLiteral("已取消"));
    QCOMPARE(m_c->选择夹1->currentIndex(), 2);
    QCOMPARE(db(QStringLiteral("SELECT SUM(分数) FROM 成绩")), sum);

    // No transaction is left open: the next command is stored at once.
    m_program->messages.reset();
    m_program->pickStatement(QStringLiteral("数据库连接"), QStringLiteral("INSERT INTO 成绩 VALUES (13, 1)"));
    m_c->执行按钮->click();
    QCOMPARE(m_program->messages.texts(), QStringList{QStringLiteral("例子_执行成功！\n修改了 1 行")});
    QCOMPARE(db(QStringLiteral("SELECT COUNT(*) FROM 成绩")), QStringLiteral("13"));
}

void TestRunaway::inputDuringLongStatementReachesNoHandler()
{
    QTreeWidget *tree = m_c->树型框1;
    QVERIFY(tree->topLevelItemCount() >= 2);
    tree->setCurrentItem(tree->topLevelItem(0));
    const QString selectedName = m_program->state.currentItemName;
    m_program->pickStatement(QStringLiteral("记录集"), endless);
    m_program->state.currentItemName = selectedName;
    m_c->选择夹1->setCurrentIndex(1);
    const int treeItems = tree->topLevelItemCount();

    runAndCancel(1000, [&] {
        QTreeWidgetItem *other = tree->topLevelItem(1);
        const QRect rect = tree->visualItemRect(other);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        QTest::keyClick(tree, Qt::Key_Down);
        QTest::keyClick(m_c->编辑框_执行语句, Qt::Key_F5);
        QTest::mouseClick(m_c->超级按钮_插入目录, Qt::LeftButton);
        QTest::mouseClick(m_c->执行按钮, Qt::LeftButton);
        QTest::keyClick(m_c->编辑框_执行语句, Qt::Key_A);
    });

    // Only the cancelled run's own message: no second run, no other handler.
    QCOMPARE(m_program->messages.texts(), QStringList{selectedName + QStringLiteral("_执行失败！")});
    QCOMPARE(tree->currentItem(), tree->topLevelItem(0));
    QCOMPARE(tree->topLevelItemCount(), treeItems);
    QCOMPARE(m_program->state.currentItemName, selectedName);
    QCOMPARE(m_c->编辑框_执行语句->toPlainText(), endless);
    // The run itself brings page 0 to the front, as after any run.
    QCOMPARE(m_c->选择夹1->currentIndex(), 0);
}

void TestRunaway::clickOnProgressBarCancels()
{
    m_program->pickStatement(QStringLiteral("记录集"), endless);
    QElapsedTimer sinceClick;
    qint64 clickToBox = -1;
    m_program->messages.onShow = [&] {
        if (sinceClick.isValid())
            clickToBox = sinceClick.elapsed();
    };
    QTimer::singleShot(800, m_program->window.get(), [&] {
        sinceClick.start();
        QTest::mouseClick(m_c->进度条1, Qt::LeftButton);
    });
    m_c->执行按钮->click();
    m_program->messages.onShow = nullptr;
    QCOMPARE(m_program->messages.texts(), QStringList{QStringLiteral("例子_执行失败！")});
    QCOMPARE(m_program->messages.shown[0].details, QStringLiteral("已取消"));
    QVERIFY(clickToBox >= 0 && clickToBox < 500);
}

void TestRunaway::inputMethodDuringLongStatementTypesNothing()
{
    QPlainTextEdit *editor = m_c->编辑框_执行语句;
    auto commit = [editor](const QString &text) {
        QInputMethodEvent event;
        event.setCommitString(text);
        QCoreApplication::sendEvent(editor, &event);
    };
    // Idle, the input method types into the editor.
    m_program->pickStatement(QStringLiteral("记录集"), QStringLiteral("SELECT 1"));
    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    commit(QStringLiteral("甲"));
    QCOMPARE(editor->toPlainText(), QStringLiteral("SELECT 1甲"));

    // Busy, it does not: the statement and the editor stay as they were.
    m_program->pickStatement(QStringLiteral("记录集"), endless);
    editor->moveCursor(QTextCursor::End);
    runAndCancel(1000, [&] {
        commit(QStringLiteral("人员"));
        QInputMethodEvent preedit(QStringLiteral("ry"), {});
        QCoreApplication::sendEvent(editor, &preedit);
    });
    QCOMPARE(m_program->messages.texts(), QStringList{QStringLiteral("例子_执行失败！")});
    QCOMPARE(editor->toPlainText(), endless);
    QVERIFY(editor->textCursor().block().layout()->preeditAreaText().isEmpty());
}

void TestRunaway::closeDuringRunSaysWhen()
{
    m_program->pickStatement(QStringLiteral("记录集"), endless);
    QString noted;
    QTimer::singleShot(800, m_program->window.get(),
                       [&] { QCoreApplication::postEvent(m_program->window->windowHandle(), new QCloseEvent); });
    QTimer::singleShot(1200, m_program->window.get(), [&] {
        noted = m_c->状态条1->partText(1);
        QTest::keyClick(m_c->编辑框_执行语句, Qt::Key_Escape);
    });
    m_c->执行按钮->click();
    // The held close is explained while it waits, and happens after the run.
    QCOMPARE(noted, RunWatcher::closeHeldText());
    QTRY_VERIFY(!m_program->window->isVisible());
}

void TestRunaway::windowDuringGridFill_data()
{
    QTest::addColumn<QString>("during");
    QTest::newRow("nothing") << QString();
    QTest::newRow("a second statement") << QStringLiteral("run");
    QTest::newRow("a tree click") << QStringLiteral("tree");
    QTest::newRow("a close of the window") << QStringLiteral("close");
}

// A large result is put into the grid in slices with the window served in
// between: the window answers, nothing a user does starts another handler,
// a close waits for the end of the run, and the grid is never shown before
// it holds every row.
void TestRunaway::windowDuringGridFill()
{
    QFETCH(QString, during);
    constexpr int rows = 200000;
    // Served at every step, so the fill is served however fast the machine.
    const qint64 pumpEvery = std::exchange(RunWatcher::pumpEveryMs, 0);
    const auto restore = qScopeGuard([pumpEvery] { RunWatcher::pumpEveryMs = pumpEvery; });
    makeBigTable(rows);
    QTreeWidget *tree = m_c->树型框1;
    QVERIFY(tree->topLevelItemCount() >= 2);
    tree->setCurrentItem(tree->topLevelItem(0));
    const QString selectedName = m_program->state.currentItemName;
    // Sorted: the rows come whole at the end, through the hidden fill.
    m_program->pickStatement(QStringLiteral("记录集"), QStringLiteral("SELECT * FROM 大表 ORDER BY 编号"));
    m_program->state.currentItemName = selectedName;
    GridControl &grid = *m_c->高级表格1;

    // Ticks of the window's own timer while the statement runs: each one is
    // the window answering. In the fill (the grid sized for the result but
    // hidden), the action is done once.
    int ticks = 0;
    int ticksInFill = 0;
    bool shownIncomplete = false;
    bool acted = false;
    QTimer ticker;
    ticker.setInterval(0);
    connect(&ticker, &QTimer::timeout, this, [&] {
        ++ticks;
        if (grid.isVisible() && grid.rowCount() == rows + 1 && grid.getCell(rows, 0) != QString::number(rows))
            shownIncomplete = true;
        if (grid.isVisible() || grid.rowCount() != rows + 1)
            return;
        ++ticksInFill;
        if (acted)
            return;
        acted = true;
        if (during == QLatin1String("run")) {
            QTest::keyClick(m_c->编辑框_执行语句, Qt::Key_F5);
            QTest::mouseClick(m_c->执行按钮, Qt::LeftButton);
        } else if (during == QLatin1String("tree")) {
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                              tree->visualItemRect(tree->topLevelItem(1)).center());
        } else if (during == QLatin1String("close")) {
            QCoreApplication::postEvent(m_program->window->windowHandle(), new QCloseEvent);
        }
    });
    ticker.start();
    m_c->执行按钮->click();
    ticker.stop();

    QVERIFY(ticks > 0);
    QVERIFY2(ticksInFill > 0, "the window was not served during the fill");
    QVERIFY(!shownIncomplete);
    QVERIFY(m_program->messages.shown.isEmpty());
    QVERIFY(grid.isVisible());
    QCOMPARE(grid.rowCount(), rows + 1);
    QCOMPARE(rowOf(grid, rows),
             (QStringList{QString::number(rows), QStringLiteral("第%1行").arg(rows), QString::number(rows / 4)}));
    QCOMPARE(m_c->状态条1->partText(0), QStringLiteral(" 符合条件的记录有： %1 条").arg(rows));
    QCOMPARE(tree->currentItem(), tree->topLevelItem(0));
    QCOMPARE(m_program->state.currentItemName, selectedName);
    // A close asked for during the run happens once it is over.
    QVERIFY(m_program->window->isVisible());
    if (during == QLatin1String("close"))
        QTRY_VERIFY(!m_program->window->isVisible());
    else
        QVERIFY(m_program->window->isVisible());
}

void TestRunaway::makeBigTable(int rows)
{
    QVERIFY(TestDb::exec(m_program->workspace.databasePath(),
                         QStringLiteral("CREATE TABLE 大表 (编号 INTEGER, 名称 TEXT, 分数 REAL);"
                                        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                        "INSERT INTO 大表 SELECT i, '第' || i || '行', i / 4.0 FROM n;")
                             .arg(rows)));
}

void TestRunaway::rowsShownWhileRead_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("cancel");
    QTest::newRow("read to the end") << QStringLiteral("SELECT * FROM 大表") << false;
    QTest::newRow("a computed column") << QStringLiteral("SELECT 编号, 名称, 编号 / 4.0 AS 分数 FROM 大表") << false;
    QTest::newRow("Esc midway") << QStringLiteral("SELECT * FROM 大表") << true;
}

// A result whose rows need no sorting shows them while they are read: the
// grid grows in order, the learner moves in it meanwhile, the count follows
// and ends with its usual text; Esc keeps the rows read so far and says so.
void TestRunaway::rowsShownWhileRead()
{
    QFETCH(QString, sql);
    QFETCH(bool, cancel);
    constexpr int rows = 200000;
    const qint64 pumpEvery = std::exchange(RunWatcher::pumpEveryMs, 0);
    const auto restore = qScopeGuard([pumpEvery] { RunWatcher::pumpEveryMs = pumpEvery; });
    makeBigTable(rows);
    m_program->pickStatement(QStringLiteral("记录集"), sql);
    GridControl &grid = *m_c->高级表格1;
    grid.setFocus();

    int partialTicks = 0;
    bool outOfOrder = false;
    bool moved = false;
    bool scrolled = false;
    QString countWhileRead;
    QTimer ticker;
    ticker.setInterval(0);
    connect(&ticker, &QTimer::timeout, this, [&] {
        const int shown = grid.rowCount() - 1;
        if (!grid.isVisible() || shown <= 1 || shown >= rows)
            return;
        ++partialTicks;
        if (grid.getCell(shown, 0) != QString::number(shown) || grid.getCell(1, 0) != QStringLiteral("1"))
            outOfOrder = true;
        countWhileRead = m_c->状态条1->partText(0);
        // Keys and the wheel come as the window system sends them: to the
        // top-level window first, which hands them on to the grid.
        QWindow *window = grid.window()->windowHandle();
        if (!moved) {
            // The learner's keys reach the grid while the rows come.
            const int before = grid.cursorRow();
            QTest::keyClick(window, Qt::Key_PageDown);
            moved = grid.cursorRow() > before;
        }
        if (!scrolled) {
            // And so does the wheel over the rows.
            const int before = grid.verticalScrollBar()->value();
            const QPointF at(grid.viewport()->mapTo(grid.window(), grid.viewport()->rect().center()));
            QWheelEvent wheel(at, grid.window()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(window, &wheel);
            scrolled = grid.verticalScrollBar()->value() > before;
        }
        if (cancel && shown > 1000)
            QTest::keyClick(window, Qt::Key_Escape);
    });
    ticker.start();
    m_c->执行按钮->click();
    ticker.stop();

    QVERIFY2(partialTicks > 0, "no rows were shown before the last was read");
    QVERIFY(!outOfOrder);
    QVERIFY(moved);
    QVERIFY(scrolled);
    QVERIFY2(countWhileRead.startsWith(QStringLiteral(" 已读到 ")), qPrintable(countWhileRead));
    QVERIFY(m_program->messages.shown.isEmpty());
    QVERIFY(!QApplication::overrideCursor());
    const int shown = grid.rowCount() - 1;
    if (cancel) {
        QVERIFY(shown > 1000 && shown < rows);
        QCOMPARE(m_c->状态条1->partText(0), QStringLiteral(" 已取消，只显示取消前读到的 %1 条记录").arg(shown));
    } else {
        QCOMPARE(shown, rows);
        QCOMPARE(m_c->状态条1->partText(0), QStringLiteral(" 符合条件的记录有： %1 条").arg(rows));
    }
    // Every row read is there, in order, as the hidden fill writes it.
    QCOMPARE(rowOf(grid, shown),
             (QStringList{QString::number(shown), QStringLiteral("第%1行").arg(shown),
                          QString::number(shown / 4.0, 'f', 2).remove(QRegularExpression(QStringLiteral("\\.?0+$")))}));
    QCOMPARE(grid.backColour(shown, 0), shown % 2 == 1 ? 0xFFA8FFu : 0xECECECu);
    QVERIFY(m_c->状态条1->partText(1).startsWith(QStringLiteral(" 用时： ")));
}

// A statement that fails after its first rows were shown gives no result:
// the rows shown go, as after any failure.
void TestRunaway::failureAfterRowsShownLeavesNone()
{
    constexpr int rows = 200000;
    const qint64 pumpEvery = std::exchange(RunWatcher::pumpEveryMs, 0);
    const auto restore = qScopeGuard([pumpEvery] { RunWatcher::pumpEveryMs = pumpEvery; });
    makeBigTable(rows);
    m_program->pickStatement(QStringLiteral("记录集"),
                             QStringLiteral("SELECT 编号, CASE WHEN 编号 = 150000 THEN abs(-9223372036854775807 - 1) "
                                            "ELSE 1 END AS 值 FROM 大表"));
    GridControl &grid = *m_c->高级表格1;
    int partialTicks = 0;
    QTimer ticker;
    ticker.setInterval(0);
    connect(&ticker, &QTimer::timeout, this, [&] {
        if (grid.isVisible() && grid.rowCount() > 2)
            ++partialTicks;
    });
    ticker.start();
    m_c->执行按钮->click();
    ticker.stop();
    QVERIFY(partialTicks > 0);
    QCOMPARE(m_program->messages.texts(), QStringList{QStringLiteral("例子_执行失败！")});
    QCOMPARE(grid.rowCount(), 1);
    QCOMPARE(grid.getCell(0, 0), QString());
    QCOMPARE(m_c->状态条1->partText(0), QStringLiteral(" 执行失败，没有结果"));
    QCOMPARE(m_c->状态条1->partText(1), QString());
    QVERIFY(!m_c->记录集->isOpen());
}

QTEST_MAIN(TestRunaway)
#include "test_runaway.moc"
