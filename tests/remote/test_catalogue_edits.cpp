// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogue and the example viewer on the SQL Server connection: the tree,
// the editing (its several-statement operations run as one transaction over
// ODBC), the selection showing the sheet, and the sheet save into the
// server's binary field. Skipped when no test server runs.

#include "support/ProgramFixture.h"

#include "catalogue/CatalogueEditor.h"
#include "catalogue/CatalogueTree.h"
#include "components/files/AppPaths.h"
#include "components/text/Cp936.h"
#include "viewer/ExampleSheet.h"

#include <QtTest>

namespace {

// Two directories. S1 under D1 has SQL, a mode and bytes in 数据集; S2 under D1 has none.
const QString kRows = QStringLiteral("INSERT INTO sql信息表 (编号,事件,父编号,级别) VALUES (1,'D1',0,1);"
                                     "INSERT INTO sql信息表 (编号,事件,父编号,级别) VALUES (2,'D2',0,2);"
                                     "INSERT INTO sql信息表 (编号,事件,父编号,级别,SQL语句,执行方式,数据集) "
                                     "  VALUES (10,'S1',1,1,'select 1','记录集','\\x610962300d0a'::bytea);"
                                     "INSERT INTO sql信息表 (编号,事件,父编号,级别) VALUES (11,'S2',1,2);");

/// The window on the server, whose catalogue holds kRows.
std::unique_ptr<ProgramFixture> openOnServer()
{
    // Any setup failure yields null, so each test's QVERIFY(program) stops it.
    if (!RemoteServer::resetFixture() || !RemoteServer::setCatalogue(kRows))
        return nullptr;
    auto program = std::make_unique<ProgramFixture>(ProgramFixture::remote());
    if (program->state.sqlServerMode != 1)
        return nullptr;
    return program;
}

} // namespace

class TestServerCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void treeAndSelectionShowTheSheet();
    void editing();
    void failedDeleteIsRolledBack();
    void sheetSaveRoundTrip();
};

void TestServerCatalogue::treeAndSelectionShowTheSheet()
{
    // The lock is local to each test and released when it returns.
    std::unique_ptr<RemoteServer::Lock> lock;
    QORVEX_REQUIRE_TEST_SERVER(lock);
    const auto program = openOnServer();
    QVERIFY(program);
    ProgramFixture &f = *program;
    QCOMPARE(f.c().树型框1->topLevelItemCount(), 2);
    // D1 has statements, so before expansion it holds only the placeholder.
    QCOMPARE(f.c().树型框1->topLevelItem(0)->child(0)->text(0), CatalogueTree::placeholderText());
    QVERIFY(f.c().按钮_插入行->isEnabled());
    QVERIFY(f.c().按钮_高表到字节集->isEnabled());

    // Selecting S1 loads its 编号, SQL, mode and 数据集 bytes into the program state.
    QVERIFY(f.select(QStringLiteral("S1")));
    QCOMPARE(f.state.currentItemId, QStringLiteral("10"));
    QCOMPARE(f.state.currentSql, QStringLiteral("select 1"));
    QCOMPARE(f.state.currentMode, QStringLiteral("记录集"));
    // The bytes read back equal the ones the shown literal expects.
    QCOMPARE(f.state.currentSheetBytes, QByteArray("a\tb0\r\n"));
    // With sheet bytes present, the grid is shown and the HTML browser hidden.
    QVERIFY(f.c().超文本浏览框1->isHidden());
    QVERIFY(!f.c().高级表格2->isHidden());
    QCOMPARE(f.c().高级表格2->getCell(0, 1), QStringLiteral("b0"));
    QVERIFY(f.c().执行按钮->isEnabled());
    // S1 is 级别 1, first in D1, so up is disabled. S2 follows it, so down is enabled.
    QVERIFY(!f.c().超级按钮_上移->isEnabled());
    QVERIFY(f.c().超级按钮_下移->isEnabled());
}

void TestServerCatalogue::editing()
{
    std::unique_ptr<RemoteServer::Lock> lock;
    QORVEX_REQUIRE_TEST_SERVER(lock);
    const auto program = openOnServer();
    QVERIFY(program);
    ProgramFixture &f = *program;
    CatalogueEditor &editor = f.window->catalogueEditor();

    // 新目录3 gets 级别 3 and 编号 12, one past 11.
    editor.insertDirectory();
    QCOMPARE(f.messages.texts(), QStringList{QStringLiteral("插入新目录3成功！")});
    QVERIFY(f.select(QStringLiteral("D1")));
    // 新事件3 goes under D1 with 级别 3, after S1 and S2, and 编号 13.
    editor.insertStatement();
    QCOMPARE(f.messages.texts().last(), QStringLiteral("插入—D1—新事件3成功！"));
    QCOMPARE(
        RemoteServer::catalogueRows(),
        (QStringList{QStringLiteral("1|D1|0|1"), QStringLiteral("2|D2|0|2"), QStringLiteral("10|S1|1|1"),
                     QStringLiteral("11|S2|1|2"), QStringLiteral("12|新目录3|0|3"), QStringLiteral("13|新事件3|1|3")}));

    QVERIFY(f.select(QStringLiteral("S1")));
    // S1 and S2 exchange 级别 1 and 2.
    editor.moveDown();
    QVERIFY(f.select(QStringLiteral("D1")));
    f.c().编辑框_事件名称->setText(QStringLiteral("it's"));
    editor.renameItem();
    QVERIFY(f.select(QStringLiteral("D2")));
    // D2 has no statements, so only row 2 goes. 新目录3 closes up from 级别 3 to 2.
    editor.deleteItem();
    QCOMPARE(RemoteServer::catalogueRows(),
             (QStringList{QStringLiteral("1|it's|0|1"), QStringLiteral("10|S1|1|2"), QStringLiteral("11|S2|1|1"),
                          QStringLiteral("12|新目录3|0|2"), QStringLiteral("13|新事件3|1|3")}));
}

void TestServerCatalogue::failedDeleteIsRolledBack()
{
    std::unique_ptr<RemoteServer::Lock> lock;
    QORVEX_REQUIRE_TEST_SERVER(lock);
    const auto program = openOnServer();
    QVERIFY(program);
    ProgramFixture &f = *program;
    // The trigger makes every DELETE fail, so the delete's transaction cannot commit and no part
    // of it may stay.
    QVERIFY(RemoteServer::exec(QStringLiteral(
        "CREATE FUNCTION refuse_delete() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'refused'; END "
        "$$;"
        "CREATE TRIGGER refuse BEFORE DELETE ON sql信息表 FOR EACH ROW EXECUTE FUNCTION refuse_delete();")));
    const QStringList before = RemoteServer::catalogueRows();
    QVERIFY(f.select(QStringLiteral("D1")));
    f.window->catalogueEditor().deleteItem();
    QCOMPARE(RemoteServer::catalogueRows(), before);
    // The connection is usable afterwards.
    f.window->catalogueEditor().insertDirectory();
    // Exactly one more row shows that the failed transaction left the connection able to write.
    QCOMPARE(RemoteServer::catalogueRows().size(), before.size() + 1);
}

void TestServerCatalogue::sheetSaveRoundTrip()
{
    std::unique_ptr<RemoteServer::Lock> lock;
    QORVEX_REQUIRE_TEST_SERVER(lock);
    const auto program = openOnServer();
    QVERIFY(program);
    ProgramFixture &f = *program;
    QVERIFY(f.select(QStringLiteral("S2")));
    GridControl &grid = *f.c().高级表格2;
    // One cell holds a CR LF and another holds quotes, to test how the saved text quotes them.
    grid.setCell(0, 1, QStringLiteral("第一行\r\n第二行"));
    grid.setCell(1, 1, QStringLiteral("say \"hi\""));
    f.c().按钮_插入行->click();
    QCOMPARE(grid.rowCount(), 7);
    f.c().按钮_高表到字节集->click();

    // Rows are tab-separated and end in CR LF. The cell with a line break is quoted and stored
    // with LF, while the cell with quotes but no break is stored as is.
    const QString stored =
        QStringLiteral("语句类型\t\"第一行\n第二行\"\r\n语句格式\tsay \"hi\"\r\nSQL语句\t\r\n语句说明\t\r\n"
                       "执行语句\t\r\n练习语句\t\r\n\t\r\n");
    // Compared with the Cp936 encoding, so 数据集 holds Cp936 bytes, not UTF-8.
    QCOMPARE(RemoteServer::bytes(QStringLiteral("数据集"), QStringLiteral("sql信息表 WHERE 编号=11")),
             Cp936::encode(stored));
    // Reselecting reloads from the server. The stored LF comes back as CR LF in the cell.
    QVERIFY(f.select(QStringLiteral("S2")));
    QCOMPARE(grid.rowCount(), 7);
    QCOMPARE(grid.getCell(0, 1), QStringLiteral("第一行\r\n第二行"));
    QCOMPARE(grid.getCell(1, 1), QStringLiteral("say \"hi\""));
}

QTEST_MAIN(TestServerCatalogue)
#include "test_catalogue_edits.moc"
