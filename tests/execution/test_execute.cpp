// SPDX-License-Identifier: GPL-3.0-or-later
// The execute button on a real main window and practice file: every mode,
// its messages, the status text and the page switch.
#include "support/ProgramFixture.h"

#include "components/data/DatabaseConnection.h"
#include "execution/RunOutcome.h"
#include "execution/StatementExecutor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

namespace {

// No driver can reach it: neither FreeTDS nor a libpq-based driver (which
// would read "host,port" as a list of hosts) takes "host:port" as a server.
const QString unreachableServer = QStringLiteral("127.0.0.1:1");

} // namespace

// Each test gets a fresh ProgramFixture from init and loses it in cleanup. m_c points into that
// fixture's window and is valid only in between.
class TestExecute : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void queryFillsGridAndStatus();
    void querySelectedInTree();
    void queryWithoutRecords();
    void queryThatFails();
    void queryRunsOnce();
    void statementWithoutResult_data();
    void statementWithoutResult();
    void pageShowsLastResult_data();
    void pageShowsLastResult();
    void severalStatementsRefused_data();
    void severalStatementsRefused();
    void failurePlaceIsNoSelection_data();
    void failurePlaceIsNoSelection();
    void emptyEditor_data();
    void emptyEditor();
    void unmatchedMode_data();
    void unmatchedMode();
    void commandSucceeds();
    void commandFails();
    void scriptSaysEachStatement_data();
    void scriptSaysEachStatement();
    void createOnUnreachableServer();
    void renameScriptLines_data();
    void renameScriptLines();
    void outcomeOfEachRun_data();
    void outcomeOfEachRun();

private:
    void clickPage(int page);
    void select(const QString &mode, const QString &editorText, const QString &storedSql = QString());
    void click();
    // Reads a single value straight from the workspace's database file, not through the window.
    // Tests use it to see what actually ran, for example how many rows log holds.
    QString db(const QString &sql) const { return TestDb::value(m_program->workspace.databasePath(), sql); }

    std::unique_ptr<ProgramFixture> m_program;
    MainControls *m_c = nullptr;
};

// Builds 成绩 with 12 rows where row i is (i, i.5, '学生i'), so row 12 is (12, 12.5, '学生12'), which
// queryFillsGridAndStatus reads back. log starts empty, so COUNT(*) FROM log shows how many
// inserts really ran.
void TestExecute::init()
{
    QString setup = QStringLiteral("CREATE TABLE 成绩 (学号 INTEGER, 分数 REAL, 姓名 VARCHAR(20));");
    for (int i = 1; i <= 12; ++i)
        setup += QStringLiteral("INSERT INTO 成绩 VALUES (%1, %1.5, '学生%1');").arg(i);
    setup += QStringLiteral("CREATE TABLE log (x INTEGER);");
    m_program = std::make_unique<ProgramFixture>(ProgramSetup{.sql = setup});
    QVERIFY(m_program->setupOk);
    // Every test assumes the fixture starts with accessMode 1. The check stops a test early if it
    // does not.
    QCOMPARE(m_program->state.accessMode, 1);
    // The window is shown so that mouse clicks on tabs and key presses such as F5 and F6 reach
    // real widgets.
    m_program->window->show();
    m_c = &m_program->window->controls();
}

void TestExecute::cleanup()
{
    m_program.reset();
}

// Loads a mode, the editor text and an optional stored SQL through the fixture. Tests that expect
// page 0 after a run thereby prove the run switched pages, and commandFails expects 2 to prove it
// did not.
void TestExecute::select(const QString &mode, const QString &editorText, const QString &storedSql)
{
    m_program->pickStatement(mode, editorText, storedSql);
    // Start away from page 0 so the switch shows.
    m_c->选择夹1->setCurrentIndex(2);
}

void TestExecute::click()
{
    m_c->执行按钮->click();
}

void TestExecute::queryFillsGridAndStatus()
{
    // The editor's text runs, not the stored one.
    select(QStringLiteral("记录集"), QStringLiteral("SELECT 学号, 分数, 姓名\nFROM 成绩"), QStringLiteral("SELECT 1"));
    click();

    QVERIFY(m_program->messages.shown.isEmpty());
    // The editor's "\n" comes back as "\r\n" in lastQuerySql, so line breaks are converted to CRLF
    // before the statement runs.
    QCOMPARE(m_program->state.lastQuerySql, QStringLiteral("SELECT 学号, 分数, 姓名\r\nFROM 成绩"));
    QCOMPARE(m_c->状态条1->partText(0), QStringLiteral(" 符合条件的记录有： 12 条"));
    QCOMPARE(m_c->选择夹1->currentIndex(), 0);
    GridControl &grid = *m_c->高级表格1;
    // 13 rows: one heading row and the 12 records, so record 12 sits in grid row 12 with 12 and
    // 12.5 in its first two cells.
    QCOMPARE(grid.rowCount(), 13);
    QCOMPARE(grid.columnCount(), 3);
    QCOMPARE(grid.getCell(0, 2), QStringLiteral("姓名"));
    QCOMPARE(grid.getCell(12, 0), QStringLiteral("12"));
    QCOMPARE(grid.getCell(12, 1), QStringLiteral("12.5"));
    // After a query the grid's cursor sits on row 1, the first record, not on the heading row.
    QCOMPARE(grid.cursorRow(), 1);
    QVERIFY(!grid.isHidden());
    QCOMPARE(grid.backColour(1, 2), 0xFFA8FFu);
    QCOMPARE(grid.backColour(12, 0), 0xECECECu);
    QCOMPARE(grid.y(), 27);
    QCOMPARE(grid.height(), m_program->window->height() - 148);
}

// Takes the first stored SELECT of mode 记录集 that has a parent (父编号 not 0) and runs its SQL
// directly on the file to get the expected count. It then selects that statement in the tree and
// presses the button, so the window's count must match the direct one.
void TestExecute::querySelectedInTree()
{
    const QString path = m_program->workspace.databasePath();
    const QList<QStringList> items = TestDb::rows(
        path,
        QStringLiteral("SELECT 事件, 父编号, SQL语句 FROM sql信息表 WHERE 执行方式 = '记录集' AND 父编号 <> 0 "
                       "AND SQL语句 LIKE 'SELECT%' ORDER BY 编号 LIMIT 1"));
    QCOMPARE(items.size(), 1);
    const QString name = items[0][0];
    const int parentId = items[0][1].toInt();
    const int expectedCount = int(TestDb::rows(path, items[0][2]).size());

    QTreeWidgetItem *statement = m_program->select(name);
    QVERIFY(statement);
    // The tree item's parent holds 父编号 in its UserRole data, which ties the selected node to the
    // row read from sql信息表.
    QCOMPARE(statement->parent()->data(0, Qt::UserRole).toInt(), parentId);
    QCOMPARE(m_program->state.currentMode, QStringLiteral("记录集"));
    QVERIFY(m_c->执行按钮->isEnabled());
    // Selecting a statement in the tree is expected to show page 1 before anything runs.
    QCOMPARE(m_c->选择夹1->currentIndex(), 1);

    // Uses a real mouse click, unlike click(), which calls the button's click() directly.
    QTest::mouseClick(m_c->执行按钮, Qt::LeftButton);
    QVERIFY(m_program->messages.shown.isEmpty());
    QCOMPARE(m_program->state.lastQuerySql, m_c->statementText());
    QCOMPARE(m_c->状态条1->partText(0), QStringLiteral(" 符合条件的记录有： %1 条").arg(expectedCount));
    QCOMPARE(m_c->高级表格1->rowCount(), expectedCount + 1);
    QCOMPARE(m_c->选择夹1->currentIndex(), 0);
}

void TestExecute::queryWithoutRecords()
{
    select(QStringLiteral("记录集"), QStringLiteral("SELECT 学号, 姓名 FROM 成绩 WHERE 学号 > 100"));
    click();
    QVERIFY(m_program->messages.shown.isEmpty());
    QCOMPARE(m_c->状态条1->partText(0), QStringLiteral(" 符合条件的记录有： 0 条"));
    // With no records the grid still keeps its heading row, so rowCount is 1 and the column names
    // stay readable.
    QCOMPARE(m_c->高级表格1->rowCount(), 1);
    QCOMPARE(m_c->高级表格1->getCell(0, 1), QStringLiteral("姓名"));
    QCOMPARE(m_c->选择夹1->currentIndex(), 0);
}

void TestExecute::queryThatFails()
{
    select(QStringLiteral("记录集"), QStringLiteral("SELECT 学号 FROM 成绩 WHERE 学号 <= 2"));
    click();
    // The first run leaves 3 rows (heading plus 学号 1 and 2). This gives the failing run an earlier
    // result that it must clear.
    QCOMPARE(m_c->高级表格1->rowCount(), 3);

    select(QStringLiteral("记录集"), QStringLiteral("SELECT * FROM 不存在的表"));
    click();
    QCOMPARE(m_program->messages.shown.size(), 1);
    QCOMPARE(m_program->messages.shown[0].text, QStringLiteral("例子_执行失败！"));
    QCOMPARE(m_program->messages.shown[0].caption, QStringLiteral("信息："));
    QCOMPARE(m_program->messages.shown[0].icon, MessageService::Icon::None);
    // Nothing of the earlier result stays: the grid is empty and the status
    // bar says the run failed. The page still switches.
    QCOMPARE(m_c->高级表格1->rowCount(), 1);
    QCOMPARE(m_c->高级表格1->getCell(0, 0), QString());
    QCOMPARE(m_c->状态条1->partText(0), QStringLiteral(" 执行失败，没有结果"));
    QCOMPARE(m_c->状态条1->partText(1), QString());
    QCOMPARE(m_c->选择夹1->currentIndex(), 0);
    QCOMPARE(m_program->state.lastQuerySql, QStringLiteral("SELECT * FROM 不存在的表"));
}

// An INSERT with RETURNING yields a row, so it runs as a query. log holding exactly 1 row shows it
// was executed once, since a second execution would leave 2.
void TestExecute::queryRunsOnce()
{
    select(QStringLiteral("记录集"), QStringLiteral("INSERT INTO log (x) VALUES (7) RETURNING x"));
    click();
    QCOMPARE(db(QStringLiteral("SELECT COUNT(*) FROM log")), QStringLiteral("1"));
    QCOMPARE(m_c->状态条1->partText(0), QStringLiteral(" 符合条件的记录有： 1 条"));
    QCOMPARE(m_c->高级表格1->getCell(1, 0), QStringLiteral("7"));
}

void TestExecute::statementWithoutResult_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("rows"); // SELECT COUNT(*) FROM 成绩 afterwards
    QTest::newRow("UPDATE of one row") << "UPDATE 成绩 SET 分数 = 0 WHERE 学号 = 5"
                                       << " 执行成功，修改了 1 行"
                                       << "12";
    QTest::newRow("DELETE of three rows") << "DELETE FROM 成绩 WHERE 学号 <= 3"
                                          << " 执行成功，修改了 3 行"
                                          << "9";
    QTest::newRow("INSERT of two rows") << "INSERT INTO 成绩 (学号) VALUES (20), (21)"
                                        << " 执行成功，修改了 2 行"
                                        << "14";
    QTest::newRow("UPDATE that matches nothing") << "UPDATE 成绩 SET 分数 = 0 WHERE 学号 > 100"
                                                 << " 执行成功，修改了 0 行"
                                                 << "12";
    // No rows changed by this statement, whatever an earlier one changed.
    QTest::newRow("CREATE after an UPDATE") << "CREATE TABLE 新表 (x INTEGER)"
                                            << " 执行成功，修改了 0 行"
                                            << "12";
}

/// A statement that returns no result set, run as "记录集": the status bar
/// says how many rows it changed, not that 0 records matched.
void TestExecute::statementWithoutResult()
{
    QFETCH(QString, text);
    QFETCH(QString, said);
    QFETCH(QString, rows);
    // Changes 6 rows on the same connection before the run. The CREATE row still expects "修改了 0
    // 行", so the count shown belongs to the statement run, not to this earlier UPDATE.
    QVERIFY(m_c->数据库连接->executeSql(QStringLiteral("UPDATE 成绩 SET 分数 = 1 WHERE 学号 <= 6")));
    select(QStringLiteral("记录集"), text);
    click();
    QVERIFY(m_program->messages.shown.isEmpty());
    QCOMPARE(m_c->状态条1->partText(0), said);
    QCOMPARE(db(QStringLiteral("SELECT COUNT(*) FROM 成绩")), rows);
    QCOMPARE(m_c->选择夹1->currentIndex(), 0);
}

// Clicks the centre of the tab as a user would, then checks that the page really changed.
void TestExecute::clickPage(int page)
{
    QTabBar *bar = m_c->选择夹1->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());
    QCOMPARE(m_c->选择夹1->currentIndex(), page);
}

void TestExecute::pageShowsLastResult_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("text");
    // The rows are heading plus records: 学号 1 to 6 give 7, and a failed query or a command leaves
    // only the heading row, giving 1.
    QTest::addColumn<int>("rows"); // of the grid after the run, headings included
    QTest::newRow("a later query") << "记录集"
                                   << "SELECT 学号, 姓名 FROM 成绩 WHERE 学号 <= 6" << 7;
    QTest::newRow("a failed query") << "记录集"
                                    << "SELECT * FROM 不存在的表" << 1;
    QTest::newRow("a command") << "数据库连接"
                               << "INSERT INTO log (x) VALUES (1)" << 1;
}

// Page 0 brings back no earlier result: after a run it shows what the
// last run left, however the learner went to another page and back.
void TestExecute::pageShowsLastResult()
{
    QFETCH(QString, mode);
    QFETCH(QString, text);
    QFETCH(int, rows);
    // people + 1 must differ from the expected row count. Otherwise a grid still showing the first
    // query's result would pass this test unnoticed.
    const int people = db(QStringLiteral("SELECT COUNT(*) FROM 人员信息表")).toInt();
    QVERIFY(people + 1 != rows);
    select(QStringLiteral("记录集"), QStringLiteral("SELECT * FROM 人员信息表"));
    click();
    QCOMPARE(m_c->高级表格1->rowCount(), people + 1);
    select(mode, text);
    click();
    // Page 0 is set explicitly, so the snapshot is taken on it whatever the run did to the page.
    m_c->选择夹1->setCurrentIndex(0);
    // Snapshot of the grid and status part 0 after the run. Both later returns to page 0 must show
    // exactly these values.
    const QStringList shown = gridRows(*m_c->高级表格1);
    const QString count = m_c->状态条1->partText(0);
    QCOMPARE(shown.size(), rows);

    // Away by 例程源码 and back by 查询显示, then by F6 and back.
    clickPage(1);
    clickPage(0);
    QCOMPARE(gridRows(*m_c->高级表格1), shown);
    QCOMPARE(m_c->状态条1->partText(0), count);
    // The window must be active for the F6 key press to reach the editor. F6 is expected to open
    // page 3.
    m_program->window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_program->window.get()));
    QTest::keyClick(m_c->编辑框_执行语句, Qt::Key_F6);
    QCOMPARE(m_c->选择夹1->currentIndex(), 3);
    clickPage(0);
    QCOMPARE(gridRows(*m_c->高级表格1), shown);
    QCOMPARE(m_c->状态条1->partText(0), count);
}

// The statement count ignores a closing semicolon, semicolons inside a trailing comment, and
// semicolons inside a string literal. Those three rows count 1 and run normally.
void TestExecute::severalStatementsRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("statements"); // more than 1: refused
    QTest::newRow("SELECT, then INSERT") << "SELECT * FROM 成绩; INSERT INTO log (x) VALUES (1)" << 2;
    QTest::newRow("SELECT, then UPDATE on the next line") << "SELECT * FROM 成绩;\nUPDATE 成绩 SET 分数 = 0" << 2;
    QTest::newRow("three") << "SELECT 1; SELECT 2; DELETE FROM 成绩" << 3;
    QTest::newRow("a closing semicolon") << "SELECT * FROM 成绩;" << 1;
    QTest::newRow("a comment after the end") << "SELECT * FROM 成绩; -- 全部; 再改\n" << 1;
    QTest::newRow("a semicolon in a string") << "SELECT * FROM 成绩 WHERE 姓名 <> ';'" << 1;
}

void TestExecute::severalStatementsRefused()
{
    QFETCH(QString, text);
    QFETCH(int, statements);
    // Recorded before the runs, so that an UPDATE that wrongly ran in a refused text would show up
    // as a changed sum.
    const QString sum = db(QStringLiteral("SELECT SUM(分数) FROM 成绩"));
    // An earlier 3-row result is put on show first. The refused run must empty the grid to its
    // single heading row.
    select(QStringLiteral("记录集"), QStringLiteral("SELECT 学号 FROM 成绩 WHERE 学号 <= 2"));
    click();
    select(QStringLiteral("记录集"), text);
    click();
    if (statements == 1) {
        QVERIFY(m_program->messages.shown.isEmpty());
        // Single-statement rows return a full 成绩 query, hence 12 records.
        QCOMPARE(m_c->状态条1->partText(0), QStringLiteral(" 符合条件的记录有： 12 条"));
        return;
    }
    // Nothing ran, and no result of an earlier run stays on show.
    QCOMPARE(m_program->messages.texts(),
             QStringList{QStringLiteral("“记录集”方式一次只执行一条语句，这里有 %1 条，都没有执行。"
                                        "请选中其中一条再执行，或删去多余的语句。")
                             .arg(statements)});
    QCOMPARE(db(QStringLiteral("SELECT COUNT(*) FROM log")), QStringLiteral("0"));
    QCOMPARE(db(QStringLiteral("SELECT SUM(分数) FROM 成绩")), sum);
    QCOMPARE(db(QStringLiteral("SELECT COUNT(*) FROM 成绩")), QStringLiteral("12"));
    QCOMPARE(m_c->高级表格1->rowCount(), 1);
    QCOMPARE(m_c->状态条1->partText(0), QStringLiteral(" 没有执行：一次只能执行一条语句"));
    QCOMPARE(m_c->状态条1->partText(1), QString());

    // A statement the learner selects runs alone.
    m_program->messages.reset();
    QTextCursor cursor = m_c->编辑框_执行语句->textCursor();
    cursor.setPosition(0);
    // Selects from 0 up to the first ';', for example "SELECT * FROM 成绩" in the first row. Only
    // that part runs, and lastQuerySql equals it.
    cursor.setPosition(int(text.indexOf(QLatin1Char(';'))), QTextCursor::KeepAnchor);
    m_c->编辑框_执行语句->setTextCursor(cursor);
    click();
    QVERIFY(m_program->messages.shown.isEmpty());
    QCOMPARE(m_program->state.lastQuerySql, text.left(text.indexOf(QLatin1Char(';'))));
}

void TestExecute::failurePlaceIsNoSelection_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("place"); // what the editor marks
    QTest::newRow("query, a missing column") << "记录集"
                                             << "SELECT 学号, 奖金\nFROM 成绩"
                                             << "奖金";
    // The trailing comma leaves ")" where a column should be. ")" is what the editor is expected
    // to mark.
    QTest::newRow("command, a syntax error") << "数据库连接"
                                             << "CREATE TABLE 新员工表 (\n  编号 INTEGER,\n)"
                                             << ")";
}

// The place of a failure is shown, never selected: F5 again runs the whole
// text, and fails as it did.
void TestExecute::failurePlaceIsNoSelection()
{
    QFETCH(QString, mode);
    QFETCH(QString, text);
    QFETCH(QString, place);
    select(mode, text);
    click();
    QCOMPARE(m_program->messages.shown.size(), 1);
    QCOMPARE(markedPlace(*m_c->编辑框_执行语句), place);
    // The cursor stands at the start of the marked text with nothing selected. That is why F5 in
    // the next step runs the whole text again rather than a selection.
    QCOMPARE(m_c->编辑框_执行语句->textCursor().position(), int(text.lastIndexOf(place)));

    m_program->window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_program->window.get()));
    QTest::keyClick(m_c->编辑框_执行语句, Qt::Key_F5);
    QCOMPARE(m_program->messages.shown.size(), 2);
    QCOMPARE(m_program->messages.shown[1].text, m_program->messages.shown[0].text);
    QCOMPARE(m_program->messages.shown[1].details, m_program->messages.shown[0].details);
    // The rerun stores the whole text with CRLF line breaks, the same way a first run does.
    QCOMPARE(m_program->state.lastQuerySql, QString(text).replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
    QCOMPARE(markedPlace(*m_c->编辑框_执行语句), place);
}

// An empty editor is refused in every mode, including an empty mode.
void TestExecute::emptyEditor_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("记录集") << "记录集";
    QTest::newRow("数据库连接") << "数据库连接";
    QTest::newRow("数据库改名") << "数据库改名";
    QTest::newRow("no mode") << "";
}

void TestExecute::emptyEditor()
{
    QFETCH(QString, mode);
    // A value no test text matches. It stays unchanged only if nothing ran.
    m_program->state.lastQuerySql = QStringLiteral("earlier");
    // The stored SQL is "SELECT 1", yet the empty editor is still refused, even for 数据库改名, which
    // elsewhere runs its stored text instead of the editor's.
    select(mode, QString(), QStringLiteral("SELECT 1"));
    click();
    QCOMPARE(m_program->messages.texts(),
             QStringList{QStringLiteral("您还没有选择执行命令！请在‘树型框’中选择SQL命令后再按‘执行’按钮！")});
    QCOMPARE(m_program->messages.shown[0].caption, QStringLiteral("信息："));
    QCOMPARE(m_program->messages.shown[0].icon, MessageService::Icon::None);
    QCOMPARE(m_c->选择夹1->currentIndex(), 0);
    QCOMPARE(m_program->state.lastQuerySql, QStringLiteral("earlier"));
}

// Only an exact mode name runs anything. Blanks, part of a name or no name run nothing and show no
// message, yet the page still switches to 0.
void TestExecute::unmatchedMode_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("trailing blank") << "记录集 ";
    QTest::newRow("leading blank") << " 数据库连接";
    QTest::newRow("part of a mode") << "数据库";
    QTest::newRow("empty") << "";
}

void TestExecute::unmatchedMode()
{
    QFETCH(QString, mode);
    m_program->state.lastQuerySql = QStringLiteral("earlier");
    select(mode, QStringLiteral("INSERT INTO log (x) VALUES (1)"));
    click();
    QVERIFY(m_program->messages.shown.isEmpty());
    QCOMPARE(m_c->选择夹1->currentIndex(), 0);
    QCOMPARE(m_program->state.lastQuerySql, QStringLiteral("earlier"));
    QCOMPARE(db(QStringLiteral("SELECT COUNT(*) FROM log")), QStringLiteral("0"));
}

void TestExecute::commandSucceeds()
{
    // A 3-column query fills the grid first, so the command's effect on the grid can be seen.
    select(QStringLiteral("记录集"), QStringLiteral("SELECT * FROM 成绩"));
    click();
    select(QStringLiteral("数据库连接"), QStringLiteral("INSERT INTO log (x) VALUES (3)"));
    click();

    QCOMPARE(m_program->messages.shown.size(), 1);
    // A successful command reports the number of rows it changed on the line below the success
    // text, and uses the Information icon.
    QCOMPARE(m_program->messages.shown[0].text, QStringLiteral("例子_执行成功！\n修改了 1 行"));
    QCOMPARE(m_program->messages.shown[0].caption, QStringLiteral("信息："));
    QCOMPARE(m_program->messages.shown[0].icon, MessageService::Icon::Information);
    QCOMPARE(db(QStringLiteral("SELECT x FROM log")), QStringLiteral("3"));
    QCOMPARE(m_program->state.lastQuerySql, QStringLiteral("INSERT INTO log (x) VALUES (3)"));
    // Emptied to one row, keeping its columns.
    GridControl &grid = *m_c->高级表格1;
    QCOMPARE(grid.rowCount(), 1);
    QCOMPARE(grid.columnCount(), 3);
    for (int column = 0; column < 3; ++column)
        QCOMPARE(grid.getCell(0, column), QString());
    QCOMPARE(m_c->选择夹1->currentIndex(), 0);
}

// A failed command shows a different text from a failed query. It also keeps page 2 set by select,
// where a failed query switches to 0.
void TestExecute::commandFails()
{
    select(QStringLiteral("数据库连接"), QStringLiteral("INSERT INTO 不存在的表 VALUES (1)"));
    click();
    QCOMPARE(m_program->messages.shown.size(), 1);
    QCOMPARE(m_program->messages.shown[0].text, QStringLiteral("例子_执行失败！数据表是否存在？"));
    QCOMPARE(m_program->messages.shown[0].icon, MessageService::Icon::Information);
    // The page stays where it was.
    QCOMPARE(m_c->选择夹1->currentIndex(), 2);
}

void TestExecute::scriptSaysEachStatement_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("logged"); // the rows of log afterwards
    // Four statements give three "修改了" lines in the expected text, so the box does not list a line
    // for every statement.
    QTest::newRow("rows of each statement")
        << "INSERT INTO log VALUES (1);\nUPDATE 成绩 SET 分数 = 0 WHERE 学号 <= 5;\nCREATE TABLE 另一表 (甲 INT);\n"
           "DELETE FROM log WHERE x < 0"
        << "例子_执行成功！\n修改了 1 行\n修改了 5 行\n修改了 0 行"
        << "1";
    QTest::newRow("no rows changed") << "SELECT * FROM 成绩; CREATE TABLE 另一表 (甲 INT)"
                                     << "例子_执行成功！"
                                     << "0";
    // log ends with 2 rows: the statements before the failure stay applied, and the fourth never
    // runs.
    QTest::newRow("third statement fails")
        << "INSERT INTO log VALUES (1);\nINSERT INTO log VALUES (2);\nINSERT INTO 不存在的表 VALUES (3);\n"
           "INSERT INTO log VALUES (4)"
        << "例子_执行失败！数据表是否存在？\n第 3 条语句失败，前 2 条已执行"
        << "2";
    QTest::newRow("first statement fails") << "INSERT INTO 不存在的表 VALUES (3); INSERT INTO log VALUES (4)"
                                           << "例子_执行失败！数据表是否存在？\n第 1 条语句失败，前 0 条已执行"
                                           << "0";
}

// A script in the "数据库连接" mode: the box says which statement failed and
// that those before it ran, or on success the rows each statement changed.
void TestExecute::scriptSaysEachStatement()
{
    QFETCH(QString, script);
    QFETCH(QString, said);
    QFETCH(QString, logged);
    select(QStringLiteral("数据库连接"), script);
    click();
    QCOMPARE(m_program->messages.texts(), QStringList{said});
    QCOMPARE(db(QStringLiteral("SELECT COUNT(*) FROM log")), logged);
}

// 创建 sends its text to the server, here unreachable. Nothing is reported, and log stays empty
// because the INSERT never touches the local file. lastQuerySql is still set, and 数据库连接1 ends
// closed.
void TestExecute::createOnUnreachableServer()
{
    m_program->state.serverAddress = unreachableServer;
    select(QStringLiteral("创建"), QStringLiteral("INSERT INTO log (x) VALUES (1)"));
    click();
    // Nothing is reported, and nothing ran on the program's own database.
    QVERIFY(m_program->messages.shown.isEmpty());
    QCOMPARE(m_program->state.lastQuerySql, QStringLiteral("INSERT INTO log (x) VALUES (1)"));
    QCOMPARE(db(QStringLiteral("SELECT COUNT(*) FROM log")), QStringLiteral("0"));
    QVERIFY(!m_c->数据库连接1->isOpen());
    QCOMPARE(m_c->选择夹1->currentIndex(), 0);
}

// The stored script is split at "\r\n". An empty line between two lines yields an empty entry,
// while a trailing "\r\n" adds none.
void TestExecute::renameScriptLines_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("three lines") << "USE master\r\nALTER DATABASE a MODIFY NAME = b\r\nSELECT 1"
                                 << QStringList{"USE master", "ALTER DATABASE a MODIFY NAME = b", "SELECT 1"};
    QTest::newRow("empty line between, each ended") << "A\r\n\r\nB\r\n" << QStringList{"A", "", "B"};
    QTest::newRow("no line break") << "SELECT 1" << QStringList{"SELECT 1"};
}

void TestExecute::renameScriptLines()
{
    QFETCH(QString, script);
    QFETCH(QStringList, lines);
    // With the server unreachable, each line fails and shows its own message. The messages
    // therefore reveal exactly how the script was split.
    m_program->state.serverAddress = unreachableServer;
    m_program->state.lastQuerySql = QStringLiteral("earlier");
    // The stored text runs, not the editor's.
    select(QStringLiteral("数据库改名"), QStringLiteral("SELECT 'edited'"), script);
    click();

    QStringList expected;
    for (const QString &line : lines)
        expected.append(QStringLiteral("执行语句[") + line + QStringLiteral("]失败!请检查库是否存在."));
    QCOMPARE(m_program->messages.texts(), expected);
    for (const auto &shown : std::as_const(m_program->messages.shown)) {
        QCOMPARE(shown.icon, MessageService::Icon::None);
        QCOMPARE(shown.caption, QStringLiteral("信息："));
    }
    // The rename run leaves lastQuerySql as it was, unlike the other modes that ran.
    QCOMPARE(m_program->state.lastQuerySql, QStringLiteral("earlier"));
    QCOMPARE(m_c->选择夹1->currentIndex(), 0);
}

// Each row gives the facts a run reports in its RunOutcome. recordCount is -1 for anything that is
// not a query that opened. statements and readOnlyQuery are taken from the text as the run starts.
void TestExecute::outcomeOfEachRun_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("editorText");
    QTest::addColumn<QString>("storedSql"); // null: the editor's text
    QTest::addColumn<bool>("succeeded");
    QTest::addColumn<bool>("mayChangeSchema");
    QTest::addColumn<int>("recordCount");
    // The text's facts, read once as the run starts.
    QTest::addColumn<int>("statements");
    QTest::addColumn<bool>("readOnlyQuery");
    QTest::newRow("query") << "记录集"
                           << "SELECT * FROM 成绩" << QString() << true << false << 12 << 1 << true;
    QTest::newRow("query without records")
        << "记录集"
        << "SELECT * FROM 成绩 WHERE 学号 > 99" << QString() << true << false << 0 << 1 << true;
    QTest::newRow("query that fails") << "记录集"
                                      << "SELECT * FROM 不存在的表" << QString() << false << false << -1 << 1 << true;
    QTest::newRow("two statements, refused")
        << "记录集"
        << "SELECT * FROM 成绩; DELETE FROM 成绩" << QString() << false << false << -1 << 2 << false;
    QTest::newRow("command makes a table")
        << "数据库连接"
        << "CREATE TABLE 新表 (x INTEGER)" << QString() << true << true << -1 << 1 << false;
    // Read from the text, whether or not it ran: a failed batch may have
    // changed tables before it failed.
    QTest::newRow("command that fails") << "数据库连接"
                                        << "DROP TABLE 不存在的表" << QString() << false << true << -1 << 1 << false;
    // "drop table" appears only inside a string literal, so it must not set mayChangeSchema.
    QTest::newRow("a table word in a string")
        << "数据库连接"
        << "INSERT INTO log (x) SELECT length('drop table')" << QString() << true << false << -1 << 1 << false;
    // The stored script is what runs, not the editor's text.
    QTest::newRow("rename script") << "数据库改名"
                                   << "SELECT 'edited'"
                                   << "ALTER DATABASE a MODIFY NAME = b" << false << true << -1 << 1 << false;
}

// Wraps executor.onOutcome to collect every outcome while still calling the handler the window
// installed, so the window reacts to the run as it normally would.
void TestExecute::outcomeOfEachRun()
{
    QFETCH(QString, mode);
    QFETCH(QString, editorText);
    QFETCH(QString, storedSql);
    QFETCH(bool, succeeded);
    QFETCH(bool, mayChangeSchema);
    QFETCH(int, recordCount);
    QFETCH(int, statements);
    QFETCH(bool, readOnlyQuery);
    m_program->state.serverAddress = unreachableServer;
    StatementExecutor &executor = m_program->window->statementExecutor();
    QList<RunOutcome> heard;
    // A copy of the window's handler. Calling it from the wrapper keeps the status bar and page
    // updates that the later checks depend on.
    const auto wired = executor.onOutcome;
    executor.onOutcome = [&heard, wired](const RunOutcome &outcome) {
        heard.append(outcome);
        wired(outcome);
    };
    select(mode, editorText, storedSql);
    click();
    QCOMPARE(heard.size(), 1);
    const RunOutcome &outcome = heard.first();
    QCOMPARE(outcome.mode, mode);
    // A null storedSql means the editor's text runs. Otherwise the stored script is what the
    // outcome reports.
    QCOMPARE(outcome.text, storedSql.isNull() ? editorText : storedSql);
    QCOMPARE(outcome.succeeded, succeeded);
    QCOMPARE(outcome.mayChangeSchema, mayChangeSchema);
    QCOMPARE(outcome.recordCount, recordCount);
    QCOMPARE(outcome.statementCount, statements);
    QCOMPARE(outcome.singleReadOnlySelect, readOnlyQuery);
    // The rename script runs on the server's master database: read as T-SQL.
    QCOMPARE(outcome.dialect, mode == QStringLiteral("数据库改名") ? SqlDialect::Tsql : SqlDialect::Sqlite);
    // A query that opened: its time and part 1 as the run left it.
    const bool opened = outcome.isQuery() && succeeded;
    QCOMPARE(outcome.milliseconds, opened ? executor.lastRunMilliseconds() : qint64(-1));
    QCOMPARE(outcome.statusText, opened ? StatementExecutor::runTimeText(executor.lastRunMilliseconds()) : QString());
    if (opened)
        QCOMPARE(m_c->状态条1->partText(1), outcome.statusText);

    // Nothing to run: no run, nothing heard.
    heard.clear();
    // With both texts empty, nothing runs and no outcome is sent.
    select(mode, QString(), QString());
    click();
    QVERIFY(heard.isEmpty());
}

// QTEST_MAIN creates a QApplication, which these tests need for the real window, tabs and key
// events.
QTEST_MAIN(TestExecute)
#include "test_execute.moc"
