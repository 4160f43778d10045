// SPDX-License-Identifier: GPL-3.0-or-later
// The result tabs of page 查询显示 on a real window and practice file: a
// script's results one a tab, its failure in a tab of its own, and the
// results kept beside the next run.
#include "support/ProgramFixture.h"

#include "execution/ResultTabs.h"

#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>

class TestResultTabs : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void scriptResultsInTabs_data();
    void scriptResultsInTabs();
    void singleResultShowsNoStrip();
    void keptResultSurvivesNextRun();
    void fiveResultsKeptAtMost();

private:
    void run(const QString &mode, const QString &text);
    /// Chooses 保留结果 in the result grid's menu, as a user does.
    void keepResult();
    ResultTabs &tabs() const { return *m_c->resultTabs; }
    QStringList titles() const { return tabTexts(*tabs().bar()); }

    std::unique_ptr<ProgramFixture> m_program;
    MainControls *m_c = nullptr;
};

void TestResultTabs::init()
{
    QString setup = QStringLiteral("CREATE TABLE 成绩 (学号 INTEGER, 姓名 VARCHAR(20));");
    for (int i = 1; i <= 4; ++i)
        setup += QStringLiteral("INSERT INTO 成绩 VALUES (%1, '学生%1');").arg(i);
    setup += QStringLiteral("CREATE TABLE log (x INTEGER);");
    m_program = std::make_unique<ProgramFixture>(ProgramSetup{.sql = setup});
    QVERIFY(m_program->setupOk);
    m_program->window->show();
    m_c = &m_program->window->controls();
}

void TestResultTabs::cleanup()
{
    m_program.reset();
}

void TestResultTabs::run(const QString &mode, const QString &text)
{
    m_program->pickStatement(mode, text);
    m_program->messages.reset();
    m_c->执行按钮->click();
}

void TestResultTabs::keepResult()
{
    std::unique_ptr<QMenu> menu(m_c->高级表格1->createContextMenu());
    QAction *keep = menu->findChild<QAction *>(ResultTabs::pinActionText());
    QVERIFY(keep);
    keep->trigger();
}

void TestResultTabs::scriptResultsInTabs_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("titles");
    // The tab in front after the run; its text when it is a failure's.
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("failure");
    // 高级表格1: the last result's rows; "hidden" when no result ran.
    QTest::addColumn<QStringList>("mainGrid");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("logged");

    QTest::newRow("three statements, the last fails")
        << "SELECT 学号, 姓名 FROM 成绩 WHERE 学号 <= 2 ORDER BY 学号;\nSELECT COUNT(*) AS 人数 FROM 成绩;\n"
           "SELECT * FROM 不存在的表"
        << QStringList{"SELECT 学号, 姓名 FROM 成绩…", "SELECT COUNT(*) AS 人数…", "✖ SELECT * FROM 不存在的表"} << 2
        << "第 3 条语句失败：no such table: 不存在的表" << QStringList{"人数", "4"} << " 执行失败"
        << "例子_执行失败！数据表是否存在？\n第 3 条语句失败，前 2 条已执行"
        << "0";
    // The mode's rule: the statements after a failure do not run.
    QTest::newRow("the middle one fails")
        << "SELECT 姓名 FROM 成绩 WHERE 学号 = 3; INSERT INTO 没有的表 VALUES (1); INSERT INTO log VALUES (5)"
        << QStringList{"SELECT 姓名 FROM 成绩 WHERE…", "✖ INSERT INTO 没有的表 VALUES…"} << 1
        << "第 2 条语句失败：no such table: 没有的表" << QStringList{"姓名", "学生3"} << " 执行失败"
        << "例子_执行失败！数据表是否存在？\n第 2 条语句失败，前 1 条已执行"
        << "0";
    QTest::newRow("the first fails") << "SELECT * FROM 没有的表; SELECT 1" << QStringList{"✖ SELECT * FROM 没有的表"}
                                     << 0 << "第 1 条语句失败：no such table: 没有的表" << QStringList{"hidden"}
                                     << " 执行失败"
                                     << "例子_执行失败！数据表是否存在？\n第 1 条语句失败，前 0 条已执行"
                                     << "0";
    QTest::newRow("all succeed, a change between")
        << "SELECT 姓名 FROM 成绩 WHERE 学号 = 1; INSERT INTO log VALUES (7); SELECT x FROM log"
        << QStringList{"SELECT 姓名 FROM 成绩 WHERE…", "SELECT x FROM log"} << 1 << QString() << QStringList{"x", "7"}
        << " 符合条件的记录有： 1 条"
        << "例子_执行成功！\n修改了 1 行"
        << "1";
}

// A script of the "数据库连接" mode: each statement that reads rows gets a
// tab, titled by its first words; one that fails gets a tab with its error
// and ends the run; 高级表格1 holds the last result and the status bar counts it.
void TestResultTabs::scriptResultsInTabs()
{
    QFETCH(QString, script);
    QFETCH(QStringList, titles);
    QFETCH(int, current);
    QFETCH(QString, failure);
    QFETCH(QStringList, mainGrid);
    QFETCH(QString, status);
    QFETCH(QString, said);
    QFETCH(QString, logged);

    run(QStringLiteral("数据库连接"), script);

    QCOMPARE(this->titles(), titles);
    QCOMPARE(tabs().bar()->currentIndex(), current);
    QCOMPARE(tabs().bar()->isVisible(), titles.size() > 1);
    QWidget *shown = tabs().widget(current);
    QVERIFY(shown->isVisible());
    if (!failure.isEmpty()) {
        auto *text = qobject_cast<QPlainTextEdit *>(shown);
        QVERIFY(text);
        QVERIFY2(text->toPlainText().startsWith(failure), qPrintable(text->toPlainText()));
    }
    if (mainGrid == QStringList{"hidden"})
        QVERIFY(m_c->高级表格1->isHidden());
    else
        QCOMPARE(gridRows(*m_c->高级表格1), mainGrid);
    // Only the tab in front shows.
    for (int i = 0; i < tabs().count(); ++i)
        QCOMPARE(tabs().widget(i)->isVisible(), i == current);
    QCOMPARE(m_c->状态条1->partText(0), status);
    QCOMPARE(m_program->messages.texts(), QStringList{said});
    QCOMPARE(TestDb::value(m_program->db(), QStringLiteral("SELECT COUNT(*) FROM log")), logged);

    // The first result is in its own grid, as the statement gave it.
    if (titles.size() > 1 && failure.isEmpty()) {
        auto *first = qobject_cast<GridControl *>(tabs().widget(0));
        QVERIFY(first && first != m_c->高级表格1);
        QCOMPARE(gridRows(*first), (QStringList{"姓名", "学生1"}));
    }
    // The next run starts afresh: the script's tabs go.
    run(QStringLiteral("记录集"), QStringLiteral("SELECT 学号 FROM 成绩 WHERE 学号 = 4"));
    QCOMPARE(tabs().count(), 1);
    QVERIFY(!tabs().bar()->isVisible());
    QCOMPARE(gridRows(*m_c->高级表格1), (QStringList{"学号", "4"}));
    QVERIFY(m_c->高级表格1->isVisible());
}

// One result looks as it always did: no strip, the grid at its place.
void TestResultTabs::singleResultShowsNoStrip()
{
    run(QStringLiteral("数据库连接"), QStringLiteral("SELECT 姓名 FROM 成绩 WHERE 学号 = 2"));
    QCOMPARE(titles(), QStringList{"SELECT 姓名 FROM 成绩 WHERE…"});
    QVERIFY(!tabs().bar()->isVisible());
    QCOMPARE(gridRows(*m_c->高级表格1), (QStringList{"姓名", "学生2"}));
    QCOMPARE(m_c->高级表格1->y(), 27);
    QCOMPARE(m_c->状态条1->partText(0), QStringLiteral(" 符合条件的记录有： 1 条"));
}

// 保留结果 keeps the shown result: the next run opens beside it, its grid
// 高级表格1 again, and the kept one closes with its button.
void TestResultTabs::keptResultSurvivesNextRun()
{
    run(QStringLiteral("记录集"), QStringLiteral("SELECT 姓名 FROM 成绩 WHERE 学号 = 1"));
    keepResult();
    QCOMPARE(tabs().pinnedCount(), 1);
    run(QStringLiteral("记录集"), QStringLiteral("SELECT 学号 FROM 成绩 WHERE 学号 > 2"));

    QCOMPARE(titles(), (QStringList{"SELECT 姓名 FROM 成绩 WHERE…", "SELECT 学号 FROM 成绩 WHERE…"}));
    QVERIFY(tabs().bar()->isVisible());
    QCOMPARE(tabs().bar()->currentIndex(), 1);
    QCOMPARE(tabs().widget(1), m_c->高级表格1);
    QCOMPARE(gridRows(*m_c->高级表格1), (QStringList{"学号", "3", "4"}));
    auto *kept = qobject_cast<GridControl *>(tabs().widget(0));
    QVERIFY(kept && kept != m_c->高级表格1);
    QCOMPARE(gridRows(*kept), (QStringList{"姓名", "学生1"}));
    QCOMPARE(kept->backColour(1, 0), m_c->高级表格1->backColour(1, 0));
    // The strip sits above the grids, which move down below it.
    QCOMPARE(m_c->高级表格1->y(), tabs().bar()->geometry().bottom() + 1);
    QCOMPARE(kept->geometry(), m_c->高级表格1->geometry());
    QCOMPARE(m_c->状态条1->partText(0), QStringLiteral(" 符合条件的记录有： 2 条"));

    // A click on the kept tab shows it; its close button closes it.
    tabs().bar()->setCurrentIndex(0);
    QVERIFY(kept->isVisible());
    QVERIFY(!m_c->高级表格1->isVisible());
    auto *close = qobject_cast<QAbstractButton *>(tabs().bar()->tabButton(0, QTabBar::RightSide));
    QVERIFY(close);
    close->click();
    QCOMPARE(titles(), QStringList{"SELECT 学号 FROM 成绩 WHERE…"});
    QCOMPARE(tabs().pinnedCount(), 0);
    QVERIFY(!tabs().bar()->isVisible());
    QVERIFY(m_c->高级表格1->isVisible());
    QCOMPARE(m_c->高级表格1->y(), 27);
}

// Five kept results at most: keeping a sixth closes the oldest.
void TestResultTabs::fiveResultsKeptAtMost()
{
    for (int i = 1; i <= ResultTabs::maxPinned + 2; ++i) {
        run(QStringLiteral("记录集"), QStringLiteral("SELECT %1 AS n").arg(i));
        keepResult();
    }
    QCOMPARE(tabs().pinnedCount(), ResultTabs::maxPinned);
    QCOMPARE(titles(),
             (QStringList{"SELECT 3 AS n", "SELECT 4 AS n", "SELECT 5 AS n", "SELECT 6 AS n", "SELECT 7 AS n"}));
    run(QStringLiteral("记录集"), QStringLiteral("SELECT 8 AS n"));
    QCOMPARE(tabs().count(), ResultTabs::maxPinned + 1);
    QCOMPARE(gridRows(*qobject_cast<GridControl *>(tabs().widget(0))), (QStringList{"n", "3"}));
    QCOMPARE(gridRows(*m_c->高级表格1), (QStringList{"n", "8"}));
}

QTEST_MAIN(TestResultTabs)
#include "test_result_tabs.moc"
