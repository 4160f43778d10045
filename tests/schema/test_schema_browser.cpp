// SPDX-License-Identifier: GPL-3.0-or-later
// The schema browser on a real practice file: the table strip, a table's
// columns and data, names that need quoting, the empty listing, and the
// page 0 query.
#include "support/ProgramFixture.h"

#include "schema/SchemaBrowser.h"

#include "components/text/AdoType.h"

#include <QTabBar>
#include <QTest>

#include <algorithm>

namespace {

// Value backColour reports for a cell without a colour of its own. peopleTableOnPage0 expects it
// on data cells, so page 0 must leave the people grid uncoloured.
constexpr quint32 noColour = 0xFFFFFFFF;

// User tables in the order the catalogue lists them once open's SQL has run. sql信息表 and 人员信息表 come
// from the practice file, and the rest from open. The view 视图 and the sqlite_sequence table that
// 订单's AUTOINCREMENT creates are absent. Indices here double as strip tab indices: 2 is "my
// table", 3 is "it's", 4 is "select" and 5 is 订单.
const QStringList fileTables{"sql信息表", "人员信息表", "my table", "it's", "select", "订单"};

} // namespace

// Drives the real main window through a ProgramFixture. Each test calls open first, reaches the
// schema page by clicking page 2 of 选择夹1, then reads the strip 高级选择夹2, the column grid 高级表格3, the
// data grid 高级表格4 and the status bar. Tests also edit the database file directly to see what the
// browser reads afresh.
class TestSchemaBrowser : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test function and every data row, so no program, window or connection
    // carries over into the next open.
    void cleanup();

    void tablesPageListsUserTables();
    void shownPageShowsHighlightedTable();
    void pickTable_data();
    void pickTable();
    void pickByMouse();
    void pickCurrentTabAgainReadsAfresh();
    void secondListingRebuildsStrip();
    void noTablesLeavesStripEmpty();
    void droppedTableIsReported();
    void noConnection();
    void peopleTableOnPage0();
    void gridsStayInsideTheirPage_data();
    void gridsStayInsideTheirPage();

private:
    // Every test calls this first, since cleanup has dropped the previous program. m_c is only set
    // after setup succeeded and the window is exposed.
    void open(ConnectChoice choice = ConnectChoice::Local);
    // Clicks the real tab bar at the tab's centre so the page's own click handling runs; a second
    // click on the current page still goes through it, which several tests rely on to relist.
    void clickPage(int page);
    // Emitting tabBarClicked reaches the browser's handler even for the tab already current, and
    // by itself does not move the strip's current index.
    void pickTab(int k) { emit m_c->高级选择夹2->tabBarClicked(k); }

    // Owns the whole program; m_c points into its window and must not be used after reset.
    std::unique_ptr<ProgramFixture> m_program;
    MainControls *m_c = nullptr;
};

void TestSchemaBrowser::cleanup()
{
    m_program.reset();
}

void TestSchemaBrowser::open(ConnectChoice choice)
{
    // The SQL adds three people and tables whose names need quoting: one with a blank, one with a
    // quote, and one named by a reserved word. It also adds a view that must not be listed, and 订单
    // with a REAL amount of 1.005 that the data grid shows as 1.01.
    m_program = std::make_unique<ProgramFixture>(ProgramSetup{
        .connect = choice,
        .file = PracticeFile::CatalogueOnly,
        .sql = QStringLiteral("INSERT INTO 人员信息表 VALUES (1, '张伟'); INSERT INTO 人员信息表 VALUES (2, '王芳');"
                              "INSERT INTO 人员信息表 VALUES (3, '李娜');"
                              "CREATE TABLE \"my table\" (编号 INTEGER, 名称 VARCHAR(30), 价格 MONEY, 日期 DATE, 数量 "
                              "TINYINT, 备注 MEMO);"
                              "INSERT INTO \"my table\" VALUES (1, '笔', 2.5, '2016-09-01', 3, NULL);"
                              "INSERT INTO \"my table\" VALUES (2, '纸', 10, '2015-12-25', 200, '一包');"
                              "CREATE TABLE \"it's\" (a INTEGER);"
                              "INSERT INTO \"it's\" VALUES (7);"
                              "CREATE TABLE \"select\" (\"from\" VARCHAR(5));"
                              "CREATE VIEW 视图 AS SELECT * FROM 人员信息表;"
                              "CREATE TABLE 订单 (号 INTEGER PRIMARY KEY AUTOINCREMENT, 金额 REAL);"
                              "INSERT INTO 订单 (金额) VALUES (1.005);")});
    QVERIFY(m_program->setupOk);
    m_program->window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_program->window.get()));
    m_c = &m_program->window->controls();
}

void TestSchemaBrowser::clickPage(int page)
{
    QTabBar *bar = m_c->选择夹1->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());
    QCOMPARE(m_c->选择夹1->currentIndex(), page);
}

void TestSchemaBrowser::gridsStayInsideTheirPage_data()
{
    QTest::addColumn<QSize>("size");
    // Window sizes from the design size down to smaller and narrower ones and up to a large one;
    // each row reopens the program.
    QTest::newRow("design 1008 × 700") << QSize(1008, 700);
    QTest::newRow("small 800 × 600") << QSize(800, 600);
    QTest::newRow("narrow 700 × 760") << QSize(700, 760);
    QTest::newRow("large 1400 × 1000") << QSize(1400, 1000);
}

void TestSchemaBrowser::gridsStayInsideTheirPage()
{
    QFETCH(QSize, size);
    open();
    clickPage(2);
    pickTab(1);
    QVERIFY(!m_c->高级表格4->isHidden());

    // Checks each of the four grids against a rectangle at the origin with the tab widget's size,
    // then checks the data grid's width rule.
    const auto checkAll = [&](const char *when) {
        const QRect page(QPoint(0, 0), m_c->选择夹1->size());
        const int tab = m_c->选择夹1->currentIndex();
        for (GridControl *grid : {m_c->高级表格1, m_c->高级表格2, m_c->高级表格3, m_c->高级表格4}) {
            QVERIFY2(page.contains(grid->geometry()),
                     qPrintable(QStringLiteral("%1 on tab %2 %3: %4,%5 %6×%7 outside %8×%9")
                                    .arg(grid->objectName())
                                    .arg(tab)
                                    .arg(QLatin1String(when))
                                    .arg(grid->x())
                                    .arg(grid->y())
                                    .arg(grid->width())
                                    .arg(grid->height())
                                    .arg(page.width())
                                    .arg(page.height())));
        }
        // The data grid still takes the width the layout gives it where that fits.
        const int margin = tab == 2 ? 48 : 24;
        // Example: a page 1000 wide on tab 0 uses margin 24, and with the grid at x 12 the
        // expected width is min(976, 988) = 976. Only a grid placed further right than the margin
        // makes the second term win.
        QCOMPARE(m_c->高级表格4->width(), std::min(page.width() - margin, page.width() - m_c->高级表格4->x()));
    };
    // For each page the resize is followed by a direct sizeHandler call, so the sizing is checked
    // without waiting for the resize event to be processed.
    for (int tab : {0, 1, 2}) {
        m_c->选择夹1->setCurrentIndex(tab);
        m_program->window->resize(size);
        m_program->window->sizeHandler();
        checkAll("after a resize");
    }
    // The page's own sizing of its grids, after the resize.
    clickPage(2);
    // Clicking page 2 again runs the page's own grid sizing over what sizeHandler left.
    checkAll("after the page set-up");
    pickTab(1);
    // Picking a table re-sizes the grids once more and must keep them inside the page.
    checkAll("after a table choice");
}

void TestSchemaBrowser::tablesPageListsUserTables()
{
    open();
    clickPage(2);
    // File order; the view and SQLite's own sqlite_sequence are not listed.
    QCOMPARE(m_program->state.tableNames, fileTables);
    QCOMPARE(tabTexts(*m_c->高级选择夹2), fileTables);
    QCOMPARE(m_c->高级选择夹2->currentIndex(), 0);

    // A click on the page while it is shown lists afresh and sizes the grids.
    clickPage(2);
    QCOMPARE(tabTexts(*m_c->高级选择夹2), fileTables);
    // The count is the six names in fileTables.
    QCOMPARE(m_c->状态条1->partText(0), QStringLiteral(" 数据库中表有： 6 个"));
    // Each grid as high as the window allows, but never past its page's bottom.
    const int clientHeight = m_program->window->height();
    // The column grid sits at y 51, so this is the room left below it. With a 700 window and a 600
    // tab widget the expected height is min(528, 549) = 528.
    const int room = m_c->选择夹1->height() - 51;
    QCOMPARE(m_c->高级表格3->y(), 51);
    QCOMPARE(m_c->高级表格3->height(), std::min(clientHeight - 172, room));
    // The three columns are 字段名, 字段类型 and 字段长度, as pickTable checks in its header row.
    QCOMPARE(m_c->高级表格3->columnCount(), 3);
    QCOMPARE(m_c->高级表格4->height(), std::min(clientHeight - 172, room));
    QVERIFY(m_program->messages.shown.isEmpty());
}

void TestSchemaBrowser::shownPageShowsHighlightedTable()
{
    open();
    const QString db = m_program->workspace.databasePath();
    const auto expectShown = [&](const QString &table) {
        QTabBar *strip = m_c->高级选择夹2;
        QCOMPARE(strip->currentIndex(), 0);
        QCOMPARE(strip->tabText(0), table);
        QCOMPARE(m_program->state.currentTableName, table);
        // Part 0 says what entering the page always said; the table's own
        // texts come with a click on its tab.
        QCOMPARE(m_c->状态条1->partText(0),
                 QStringLiteral(" 数据库中表有： %1 个").arg(m_program->state.tableNames.size()));
        const int count = TestDb::value(db, QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table)).toInt();
        QCOMPARE(m_c->状态条1->partText(1), QStringLiteral(" 共有： %1条记录！").arg(count));
        QStringList columns{QStringLiteral("字段名")};
        for (const QStringList &row :
             TestDb::rows(db, QStringLiteral("SELECT name FROM pragma_table_info('%1') ORDER BY cid").arg(table)))
            columns.append(row.first());
        QStringList shown;
        for (int row = 0; row < m_c->高级表格3->rowCount(); ++row)
            shown.append(m_c->高级表格3->getCell(row, 0));
        QCOMPARE(shown, columns);
        QVERIFY(!m_c->高级表格4->isHidden());
        // One extra row for the header.
        QCOMPARE(m_c->高级表格4->rowCount(), count + 1);
        QCOMPARE(m_c->高级表格4->getCell(0, 0), columns.at(1));
    };

    // The page opened from page 0: the highlighted first table is shown.
    clickPage(2);
    expectShown(fileTables.first());
    // The second half only makes sense once the first display worked.
    if (QTest::currentTestFailed())
        return;

    // Another table chosen, then away and back: the strip is rebuilt with
    // its first tab highlighted, and that table is shown again, read afresh.
    QTabBar *strip = m_c->高级选择夹2;
    // A real click both highlights tab 1 and loads its table, unlike pickTab.
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(1).center());
    QCOMPARE(m_program->state.currentTableName, fileTables.at(1));
    QCOMPARE(m_c->状态条1->partText(0), QStringLiteral(" 现在数据表为： ") + fileTables.at(1));
    // Dropping a listed table and deleting two rows of the first table changes both the strip and
    // the count, so only a fresh read can pass expectShown.
    QVERIFY(TestDb::exec(db,
                         QStringLiteral("DROP TABLE \"my table\"; DELETE FROM sql信息表 WHERE 编号 IN "
                                        "(SELECT 编号 FROM sql信息表 ORDER BY 编号 LIMIT 2)")));
    clickPage(1);
    // Leaving and re-entering the page rebuilds the strip.
    clickPage(2);
    expectShown(fileTables.first());
    QVERIFY(!tabTexts(*strip).contains(QStringLiteral("my table")));
    QVERIFY(m_program->messages.shown.isEmpty());
}

// Each column row is name, type and length, as the browser maps SQLite's declared types. For
// example, VARCHAR(30) gives nvarchar 30, DATE gives smalldatetime 8, TINYINT gives an empty type
// of length 1, and MEMO gives ntext 1073741823. Data row 0 is the header. Dates lose leading
// zeros, so 2016-09-01 shows as 2016-9-1. An empty table such as "select" has only its header.
void TestSchemaBrowser::pickTable_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QList<QStringList>>("columns");
    QTest::addColumn<QList<QStringList>>("data");

    QTest::newRow("name with a blank") << 2
                                       << QList<QStringList>{{"编号", "int", "4"},   {"名称", "nvarchar", "30"},
                                                             {"价格", "money", "8"}, {"日期", "smalldatetime", "8"},
                                                             {"数量", "", "1"},      {"备注", "ntext", "1073741823"}}
                                       << QList<QStringList>{{"编号", "名称", "价格", "日期", "数量", "备注"},
                                                             {"1", "笔", "2.5", "2016-9-1", "3", ""},
                                                             {"2", "纸", "10", "2015-12-25", "200", "一包"}};
    QTest::newRow("name with a quote") << 3 << QList<QStringList>{{"a", "int", "4"}}
                                       << QList<QStringList>{{"a"}, {"7"}};
    QTest::newRow("reserved word") << 4 << QList<QStringList>{{"from", "nvarchar", "5"}}
                                   << QList<QStringList>{{"from"}};
    QTest::newRow("plain name") << 5 << QList<QStringList>{{"号", "int", "4"}, {"金额", "float", "8"}}
                                << QList<QStringList>{{"号", "金额"}, {"1", "1.01"}};
}

void TestSchemaBrowser::pickTable()
{
    QFETCH(int, tab);
    QFETCH(QList<QStringList>, columns);
    QFETCH(QList<QStringList>, data);
    open();
    clickPage(2);
    const QString table = fileTables.at(tab);
    pickTab(tab);

    QCOMPARE(m_program->state.currentTableName, table);
    QCOMPARE(m_c->状态条1->partText(0), QStringLiteral(" 现在数据表为： ") + table);
    // The record count excludes the header row.
    QCOMPARE(m_c->状态条1->partText(1), QStringLiteral(" 共有： %1条记录！").arg(data.size() - 1));
    // The stored query must be exactly what tableQuery builds for the name, so its quoting of
    // blanks, quotes and reserved words is what ran.
    QCOMPARE(m_program->state.lastQuerySql, m_program->window->schemaBrowser().tableQuery(table));

    QCOMPARE(m_program->state.columnNames.size(), columns.size());
    GridControl &columnGrid = *m_c->高级表格3;
    QCOMPARE(columnGrid.rowCount(), columns.size() + 1);
    QCOMPARE(rowOf(columnGrid, 0), QStringList({"字段名", "字段类型", "字段长度"}));
    for (int i = 0; i < columns.size(); ++i)
        QCOMPARE(rowOf(columnGrid, i + 1), columns.at(i));
    // With a tab widget 600 high, room is 549 and the other term 552, so the expected height is
    // 549 for both grids.
    const int room = m_c->选择夹1->height() - 51;
    // The column grid keeps a fixed width whatever the table.
    QCOMPARE(columnGrid.width(), 190);
    QCOMPARE(columnGrid.height(), std::min(m_c->选择夹1->height() - 48, room));

    GridControl &dataGrid = *m_c->高级表格4;
    QVERIFY(!dataGrid.isHidden());
    QCOMPARE(dataGrid.height(), std::min(m_c->选择夹1->height() - 48, room));
    QCOMPARE(dataGrid.rowCount(), data.size());
    for (int row = 0; row < data.size(); ++row)
        QCOMPARE(rowOf(dataGrid, row), data.at(row));
    QVERIFY(m_program->messages.shown.isEmpty());
}

void TestSchemaBrowser::pickByMouse()
{
    open();
    clickPage(2);
    QTabBar *strip = m_c->高级选择夹2;
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(1).center());
    QCOMPARE(m_program->state.currentTableName, QStringLiteral("人员信息表"));
    QCOMPARE(m_c->状态条1->partText(1), QStringLiteral(" 共有： 3条记录！"));
    // Row 3 is the third person, because row 0 holds the column names.
    QCOMPARE(m_c->高级表格4->getCell(3, 1), QStringLiteral("李娜"));
}

void TestSchemaBrowser::pickCurrentTabAgainReadsAfresh()
{
    open();
    clickPage(2);
    // Tab 3 is "it's", which holds the single row 7.
    pickTab(3);
    QCOMPARE(m_c->状态条1->partText(1), QStringLiteral(" 共有： 1条记录！"));
    QVERIFY(TestDb::exec(m_program->workspace.databasePath(), QStringLiteral("INSERT INTO \"it's\" VALUES (8)")));
    // Picking the tab that is already chosen reads the table again: the new row shows as the count
    // 2 and as cell (2, 0).
    pickTab(3);
    QCOMPARE(m_c->状态条1->partText(1), QStringLiteral(" 共有： 2条记录！"));
    QCOMPARE(m_c->高级表格4->getCell(2, 0), QStringLiteral("8"));
}

void TestSchemaBrowser::secondListingRebuildsStrip()
{
    open();
    clickPage(2);
    pickTab(2);
    // Highlights "my table" in the strip, because pickTab alone leaves the current index where it
    // was.
    m_c->高级选择夹2->setCurrentIndex(2);
    QVERIFY(TestDb::exec(m_program->workspace.databasePath(),
                         QStringLiteral("DROP TABLE 订单; CREATE TABLE 新表 (x INTEGER);")));

    clickPage(2);
    // The relisting follows file order: 订单 was last and is gone, and 新表 comes after the others.
    QStringList expected = fileTables;
    expected.removeLast();
    expected.append(QStringLiteral("新表"));
    QCOMPARE(tabTexts(*m_c->高级选择夹2), expected);
    QCOMPARE(m_c->高级选择夹2->currentIndex(), 0);
    // The grids still show the earlier choice.
    QCOMPARE(m_program->state.currentTableName, QStringLiteral("my table"));
    // Row 2 of the column grid is the second column of "my table", after the header and 编号.
    QCOMPARE(m_c->高级表格3->getCell(2, 0), QStringLiteral("名称"));
    QCOMPARE(m_c->高级表格4->getCell(1, 1), QStringLiteral("笔"));
}

void TestSchemaBrowser::noTablesLeavesStripEmpty()
{
    open();
    clickPage(2);
    pickTab(1);
    // The view is dropped as well, so nothing of the file's schema is left to list.
    QVERIFY(TestDb::exec(
        m_program->workspace.databasePath(),
        QStringLiteral("DROP VIEW 视图; DROP TABLE sql信息表; DROP TABLE 人员信息表; DROP TABLE \"my table\";"
                       "DROP TABLE \"it's\"; DROP TABLE \"select\"; DROP TABLE 订单;")));

    clickPage(2);
    QVERIFY(m_program->state.tableNames.isEmpty());
    QCOMPARE(m_c->高级选择夹2->count(), 0);
    QCOMPARE(m_c->状态条1->partText(0), QStringLiteral(" 数据库中表有： 0 个"));

    // A table choice now does nothing beyond sizing the grids.
    m_program->window->schemaBrowser().onTableTabClicked(0);
    QCOMPARE(m_program->state.currentTableName, QStringLiteral("人员信息表"));
    QCOMPARE(m_c->状态条1->partText(0), QStringLiteral(" 数据库中表有： 0 个"));
    QVERIFY(m_program->messages.shown.isEmpty());
}

void TestSchemaBrowser::droppedTableIsReported()
{
    open();
    clickPage(2);
    pickTab(2);
    // Header plus the two rows of "my table".
    QCOMPARE(m_c->高级表格4->rowCount(), 3);
    // Another learner drops a table the strip still offers.
    QVERIFY(TestDb::exec(m_program->workspace.databasePath(), QStringLiteral("DROP TABLE 订单")));
    // The strip still offers 订单 at index 5, so this click hits a table that no longer exists.
    pickTab(int(fileTables.indexOf(QStringLiteral("订单"))));

    QCOMPARE(m_program->messages.texts(),
             QStringList{QStringLiteral("数据表“订单”已不存在，可能已被删除。表的列表已刷新，请选择其他表。")});
    QCOMPARE(m_program->messages.shown[0].icon, MessageService::Icon::Exclamation);
    QStringList left = fileTables;
    left.removeAll(QStringLiteral("订单"));
    QCOMPARE(tabTexts(*m_c->高级选择夹2), left);
    // No columns or rows of the table shown before, no count of a table that is not there.
    QCOMPARE(m_c->高级表格3->rowCount(), 1);
    QCOMPARE(m_c->高级表格4->rowCount(), 1);
    QCOMPARE(m_c->状态条1->partText(0), QStringLiteral(" 数据库中表有： %1 个").arg(left.size()));
    QCOMPARE(m_c->状态条1->partText(1), QStringLiteral(" 数据表 订单 已不存在"));
}

void TestSchemaBrowser::noConnection()
{
    // Starting without a connection leaves accessMode at 0, and page 2 then lists nothing without
    // any message.
    open(ConnectChoice::Close);
    QCOMPARE(m_program->state.accessMode, 0);
    clickPage(2);
    QCOMPARE(m_c->高级选择夹2->count(), 0);
    QCOMPARE(m_c->状态条1->partText(0), QStringLiteral(" 数据库中表有： 0 个"));
    m_program->window->schemaBrowser().onTableTabClicked(0);
    QVERIFY(m_program->state.currentTableName.isEmpty());
    QVERIFY(m_c->高级表格4->isHidden());
    QVERIFY(m_program->messages.shown.isEmpty());

    clickPage(0);
    // Only page 0's query reports the missing data source, with an error icon under the caption
    // 提示.
    QCOMPARE(m_program->messages.texts(), QStringList{QStringLiteral("打开数据源失败。")});
    QCOMPARE(m_program->messages.shown[0].caption, QStringLiteral("提示"));
    QCOMPARE(m_program->messages.shown[0].icon, MessageService::Icon::Error);
}

void TestSchemaBrowser::peopleTableOnPage0()
{
    open();
    clickPage(2);
    // Markers that page 0 must leave untouched: its query neither stores itself as lastQuerySql
    // nor writes status part 0.
    m_program->state.lastQuerySql = QStringLiteral("earlier");
    m_c->状态条1->setPartText(0, QStringLiteral("before"));
    // Page 0 queries afresh, also when it is current already.
    for (int click = 0; click < 2; ++click) {
        clickPage(0);
        GridControl &grid = *m_c->高级表格1;
        // Header plus the three people that open inserted.
        QCOMPARE(grid.rowCount(), 4);
        QCOMPARE(rowOf(grid, 0), QStringList({"编号", "姓名"}));
        QCOMPARE(rowOf(grid, 3), QStringList({"3", "李娜"}));
        QVERIFY(!grid.isHidden());
        // The cursor starts on the first data row, below the header.
        QCOMPARE(grid.cursorRow(), 1);
        QCOMPARE(grid.backColour(1, 0), noColour);
        QCOMPARE(grid.backColour(2, 1), noColour);
        QCOMPARE(m_c->状态条1->partText(0), QStringLiteral("before"));
        QCOMPARE(m_program->state.lastQuerySql, QStringLiteral("earlier"));
        QVERIFY(
            TestDb::exec(m_program->workspace.databasePath(), QStringLiteral("DELETE FROM 人员信息表 WHERE 编号 = 4")));
    }
    QVERIFY(m_program->messages.shown.isEmpty());
}

QTEST_MAIN(TestSchemaBrowser)
#include "test_schema_browser.moc"
