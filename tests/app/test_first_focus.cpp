// SPDX-License-Identifier: GPL-3.0-or-later
// What a user meets right after the local choice: keyboard focus arriving at
// the window or the tree selects nothing, the first clicks do what they say,
// and only the left mouse button works the tabs.
#include "support/ProgramFixture.h"

#include "app/ConnectWindow.h"

#include <QApplication>
#include <QTimer>
#include <QWindow>
#include <QtTest>

class TestFirstFocus : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void focusSelectsNothing_data();
    void focusSelectsNothing();
    void userSelectionStillRuns_data();
    void userSelectionStillRuns();
    void otherButtonsOnPageTabsDoNothing_data();
    void otherButtonsOnPageTabsDoNothing();
    void otherButtonsOnTableTabsDoNothing();
    void connectWindowShowsNoCaption();

private:
    MainControls &c() const { return m_program->c(); }
    /// The three editors empty, the run button enabled, page 0 in front.
    void verifyNothingSelected() const;

    std::unique_ptr<ProgramFixture> m_program;
};

void TestFirstFocus::init()
{
    m_program = std::make_unique<ProgramFixture>();
    QVERIFY(c().树型框1->topLevelItemCount() > 0);
    m_program->window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_program->window.get()));
}

void TestFirstFocus::cleanup()
{
    m_program.reset();
}

void TestFirstFocus::verifyNothingSelected() const
{
    QCOMPARE(m_program->state.currentItemId, QString());
    QCOMPARE(c().编辑框_事件名称->text(), QString());
    QCOMPARE(c().编辑框_执行语句->toPlainText(), QString());
    QCOMPARE(c().编辑框_执行方式->text(), QString());
    QVERIFY(c().执行按钮->isEnabled());
    QCOMPARE(c().选择夹1->currentIndex(), 0);
    QVERIFY(c().树型框1->selectedItems().isEmpty());
}

void TestFirstFocus::focusSelectsNothing_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("window activated") << 0;
    QTest::newRow("tree given focus by activation") << 1;
    QTest::newRow("tree reached with Shift+Tab") << 2;
}

void TestFirstFocus::focusSelectsNothing()
{
    QFETCH(int, how);
    QTreeWidget *tree = c().树型框1;
    m_program->window->activateWindow();
    QApplication::setActiveWindow(m_program->window.get());
    if (how == 1) {
        tree->setFocus(Qt::ActiveWindowFocusReason);
    } else if (how == 2) {
        c().编辑框_执行方式->setFocus(Qt::OtherFocusReason);
        // Backwards: the statement editor keeps Tab for itself.
        for (int i = 0; i < 40 && !tree->hasFocus(); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    }
    if (how != 0)
        QVERIFY(tree->hasFocus());
    QApplication::processEvents();
    verifyNothingSelected();

    // The first clicks do what an empty selection asks for.
    QTest::mouseClick(c().超级按钮_删除, Qt::LeftButton);
    QCOMPARE(m_program->messages.texts(), QStringList{QStringLiteral("您还没有选择要删除的数据呢！")});
    m_program->messages.reset();
    QTest::mouseClick(c().执行按钮, Qt::LeftButton);
    QCOMPARE(m_program->messages.texts(),
             QStringList{QStringLiteral("您还没有选择执行命令！请在‘树型框’中选择SQL命令后再按‘执行’按钮！")});
}

void TestFirstFocus::userSelectionStillRuns_data()
{
    QTest::addColumn<bool>("byMouse");
    QTest::newRow("click on the first directory") << true;
    QTest::newRow("arrow key in the focused tree") << false;
}

void TestFirstFocus::userSelectionStillRuns()
{
    QFETCH(bool, byMouse);
    QTreeWidget *tree = c().树型框1;
    m_program->window->activateWindow();
    QApplication::setActiveWindow(m_program->window.get());
    tree->setFocus(Qt::TabFocusReason);
    QTreeWidgetItem *first = tree->topLevelItem(0);
    if (byMouse) {
        // The focus made the first row current without selecting it; a click
        // on that very row is the user's choice.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(first).center());
        QCOMPARE(c().编辑框_事件名称->text(), first->text(0));
    } else {
        QTest::keyClick(tree, Qt::Key_Down);
        QTreeWidgetItem *selected = tree->currentItem();
        QVERIFY(selected && selected->isSelected());
        QCOMPARE(c().编辑框_事件名称->text(), selected->text(0));
    }
    QCOMPARE(c().选择夹1->currentIndex(), 1);
    QVERIFY(!c().执行按钮->isEnabled()); // a directory
}

void TestFirstFocus::otherButtonsOnPageTabsDoNothing_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("page");
    QTest::newRow("right on 数据表") << int(Qt::RightButton) << 2;
    QTest::newRow("middle on 数据表") << int(Qt::MiddleButton) << 2;
    QTest::newRow("right on 例程源码") << int(Qt::RightButton) << 1;
    QTest::newRow("middle on 查询显示") << int(Qt::MiddleButton) << 0;
}

void TestFirstFocus::otherButtonsOnPageTabsDoNothing()
{
    QFETCH(int, button);
    QFETCH(int, page);
    QTabBar *bar = c().选择夹1->tabBar();
    c().高级表格1->setCell(1, 1, QStringLiteral("keep"));
    QTest::mouseClick(bar, Qt::MouseButton(button), {}, bar->tabRect(page).center());
    QTest::mouseDClick(bar, Qt::MouseButton(button), {}, bar->tabRect(page).center());
    QCOMPARE(c().选择夹1->currentIndex(), 0);
    QVERIFY(c().选择夹1->page(0)->isVisible());
    QCOMPARE(c().高级选择夹2->count(), 0);
    QVERIFY(m_program->state.tableNames.isEmpty());
    QCOMPARE(c().高级表格1->getCell(1, 1), QStringLiteral("keep"));
    QVERIFY(m_program->messages.shown.isEmpty());

    // The left button still works the same tab.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());
    QCOMPARE(c().选择夹1->currentIndex(), page);
}

void TestFirstFocus::otherButtonsOnTableTabsDoNothing()
{
    QTabBar *pages = c().选择夹1->tabBar();
    QTest::mouseClick(pages, Qt::LeftButton, {}, pages->tabRect(2).center());
    QTabBar *strip = c().高级选择夹2;
    QVERIFY(strip->count() > 1);
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(0).center());
    const QString chosen = m_program->state.currentTableName;
    const QStringList columns = m_program->state.columnNames;
    QVERIFY(!chosen.isEmpty());
    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        QTest::mouseClick(strip, button, {}, strip->tabRect(1).center());
        QTest::mouseDClick(strip, button, {}, strip->tabRect(1).center());
        QCOMPARE(strip->currentIndex(), 0);
        QCOMPARE(m_program->state.currentTableName, chosen);
        QCOMPARE(m_program->state.columnNames, columns);
    }
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(1).center());
    QCOMPARE(m_program->state.currentTableName, m_program->state.tableNames.value(1));
}

void TestFirstFocus::connectWindowShowsNoCaption()
{
    QString widgetTitle = QStringLiteral("unset");
    QString shownTitle = QStringLiteral("unset");
    ProgramState state;
    QTimer::singleShot(0, [&] {
        auto *connectWindow = dynamic_cast<ConnectWindow *>(QApplication::activeModalWidget());
        QVERIFY(connectWindow);
        widgetTitle = connectWindow->windowTitle();
        shownTitle = connectWindow->windowHandle() ? connectWindow->windowHandle()->title() : QString();
        connectWindow->按钮2->click();
    });
    MainWindow window(state);
    QCOMPARE(widgetTitle, QString());
    // The platform layer puts the application's name in place of an empty
    // title, so the window's title must be blank without being empty.
    QVERIFY2(!shownTitle.isEmpty() && shownTitle.trimmed().isEmpty(), qPrintable(shownTitle));
    QCOMPARE(window.windowTitle(), QStringLiteral("Qorvex — 本地练习库"));
}

QTEST_MAIN(TestFirstFocus)
#include "test_first_focus.moc"
