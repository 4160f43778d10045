// SPDX-License-Identifier: GPL-3.0-or-later
// The execute button in SQL Server mode, on catalogue items of every mode:
// queries fill the result grid from the server, commands change the
// server's tables, and "创建" and "数据库改名" work on the server's master
// database through the second connection.
#include "support/ProgramFixture.h"

#include "catalogue/CatalogueTree.h"
#include "components/grid/GridModel.h"

#include <QTest>
#include <QTreeWidget>

namespace {

const QString kCatalogue =
    QStringLiteral("INSERT INTO sql信息表 (编号, 事件, 父编号, 级别, SQL语句, 执行方式) VALUES "
                   "(1, '执行', 0, 1, NULL, NULL), "
                   "(11, '查全部', 1, 1, 'SELECT * FROM 人员信息表', '记录集'), "
                   "(12, '查不到', 1, 2, 'SELECT 姓名, 工资 FROM 人员信息表 WHERE 编号 < 0', '记录集'), "
                   "(13, '错的查询', 1, 3, 'SELECT * FROM 没有的表', '记录集'), "
                   "(14, '建表', 1, 4, 'CREATE TABLE 练习表 (编号 int, 名称 varchar(20))', '数据库连接'), "
                   "(15, '错的命令', 1, 5, 'DROP TABLE 没有的表', '数据库连接'), "
                   "(16, '建库', 1, 6, 'CREATE DATABASE qorvex_e2e_a', '创建'), "
                   "(17, '改库名', 1, 7, 'ALTER DATABASE qorvex_e2e_a RENAME TO qorvex_e2e_b' || chr(13) || chr(10) || "
                   "'ALTER DATABASE qorvex_e2e_none RENAME TO qorvex_e2e_c' || chr(13) || chr(10), '数据库改名');");

/// The practice databases this test creates on the server, gone.
bool dropTestDatabases()
{
    bool ok = true;
    for (const char *name : {"qorvex_e2e_a", "qorvex_e2e_b", "qorvex_e2e_c"})
        ok = RemoteServer::exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(QLatin1String(name)),
                                QStringLiteral("postgres"))
            && ok;
    return ok;
}

QStringList databases()
{
    QStringList names;
    for (const QStringList &row : RemoteServer::rows(
             QStringLiteral("SELECT datname FROM pg_database WHERE datname LIKE 'qorvex_e2e_%' ORDER BY datname"),
             QStringLiteral("master")))
        names.append(row.first());
    return names;
}

} // namespace

class TestRemoteExecute : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void queryShowsServerRecords();
    void queryMatchesLocalFile();
    void queryWithoutRecords();
    void statementWithoutResult_data();
    void statementWithoutResult();
    void queryShowsNullAsNull();
    void queryThatFails();
    void failureKeepsLearnersTransaction_data();
    void failureKeepsLearnersTransaction();
    void pageShowsLastResult_data();
    void pageShowsLastResult();
    void severalStatementsRefused();
    void commandChangesServer();
    void commandThatFails();
    void scriptSaysEachStatement_data();
    void scriptSaysEachStatement();
    void createOnMaster();
    void renameOnMasterRunsStoredLines();

private:
    void openRemote();
    MainControls &c() { return m_program->c(); }

    std::unique_ptr<RemoteServer::Lock> m_lock;
    std::unique_ptr<ProgramFixture> m_program;
};

void TestRemoteExecute::initTestCase()
{
    QORVEX_REQUIRE_TEST_SERVER(m_lock);
    QVERIFY(RemoteServer::resetFixture());
    QVERIFY(RemoteServer::setCatalogue(kCatalogue));
}

void TestRemoteExecute::init()
{
    QVERIFY(dropTestDatabases());
    QVERIFY(RemoteServer::exec(QStringLiteral("DROP TABLE IF EXISTS 练习表")));
    QVERIFY(RemoteServer::exec(QStringLiteral("DROP TABLE IF EXISTS 空值")));
    m_program = std::make_unique<ProgramFixture>(ProgramFixture::remote(false));
}

void TestRemoteExecute::cleanup()
{
    m_program.reset();
}

void TestRemoteExecute::cleanupTestCase()
{
    if (!m_lock)
        return;
    dropTestDatabases();
    RemoteServer::exec(QStringLiteral("DROP TABLE IF EXISTS 空值"));
    RemoteServer::resetFixture();
}

void TestRemoteExecute::openRemote()
{
    m_program->open();
    QCOMPARE(m_program->state.sqlServerMode, 1);
}

void TestRemoteExecute::queryShowsServerRecords()
{
    // A row only the server has shows the records come from it.
    QVERIFY(RemoteServer::exec(QStringLiteral("INSERT INTO 人员信息表 (编号, 姓名) VALUES (1000, '服务器上的人')")));
    const int count = RemoteServer::value(QStringLiteral("SELECT count(*) FROM 人员信息表")).toInt();
    const int columns =
        RemoteServer::value(
            QStringLiteral("SELECT count(*) FROM information_schema.columns WHERE table_name = '人员信息表'"))
            .toInt();
    openRemote();
    QVERIFY(m_program->select(QStringLiteral("查全部")));
    c().执行按钮->click();

    QVERIFY(m_program->messages.shown.isEmpty());
    QCOMPARE(c().状态条1->partText(0), QStringLiteral(" 符合条件的记录有： %1 条").arg(count));
    QCOMPARE(c().选择夹1->currentIndex(), 0);
    QCOMPARE(m_program->state.lastQuerySql, QStringLiteral("SELECT * FROM 人员信息表"));
    const GridControl &grid = *c().高级表格1;
    QCOMPARE(grid.rowCount(), count + 1);
    QCOMPARE(grid.columnCount(), columns);
    QCOMPARE(grid.getCell(0, 1), QStringLiteral("姓名"));
    QCOMPARE(grid.getCell(count, 1), QStringLiteral("服务器上的人"));
    QVERIFY(RemoteServer::exec(QStringLiteral("DELETE FROM 人员信息表 WHERE 编号 = 1000")));
}

void TestRemoteExecute::queryMatchesLocalFile()
{
    // The server holds the rows of the local file: the same query renders
    // the same grid in both modes, a server's datetime at midnight shown as
    // the local file's date is.
    const QString sql = QStringLiteral("SELECT * FROM 人员信息表 ORDER BY 编号");
    QStringList local;
    {
        ProgramState state;
        auto window = openMainWindow(state, ConnectChoice::Local);
        QCOMPARE(state.accessMode, 1);
        state.currentItemName = QStringLiteral("查全部");
        state.currentMode = QStringLiteral("记录集");
        window->controls().setStatementText(sql);
        window->controls().执行按钮->click();
        local = gridRows(*window->controls().高级表格1);
    }
    openRemote();
    m_program->state.currentItemName = QStringLiteral("查全部");
    m_program->state.currentMode = QStringLiteral("记录集");
    c().setStatementText(sql);
    c().执行按钮->click();
    QVERIFY(m_program->messages.shown.isEmpty());
    QCOMPARE(gridRows(*c().高级表格1), local);
}

void TestRemoteExecute::queryWithoutRecords()
{
    openRemote();
    QVERIFY(m_program->select(QStringLiteral("查不到")));
    c().执行按钮->click();

    QVERIFY(m_program->messages.shown.isEmpty());
    QCOMPARE(c().状态条1->partText(0), QStringLiteral(" 符合条件的记录有： 0 条"));
    QCOMPARE(gridRows(*c().高级表格1), QStringList{QStringLiteral("姓名 | 工资")});
}

void TestRemoteExecute::statementWithoutResult_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("said");
    QTest::newRow("update of one row") << "UPDATE 人员信息表 SET 工资 = 工资 WHERE 编号 = 1"
                                       << " 执行成功，修改了 1 行";
    QTest::newRow("update of no row") << "UPDATE 人员信息表 SET 工资 = 工资 WHERE 编号 < 0"
                                      << " 执行成功，修改了 0 行";
    QTest::newRow("no rows to change") << "CREATE TABLE 练习表 (编号 int)"
                                       << " 执行成功，没有返回记录";
}

/// A statement run as "记录集" that returns no result set: the status bar
/// says it ran and the rows it changed, as the server counted them, and does
/// not claim that 0 records matched.
void TestRemoteExecute::statementWithoutResult()
{
    QFETCH(QString, statement);
    QFETCH(QString, said);
    openRemote();
    m_program->pickStatement(QStringLiteral("记录集"), statement);
    c().执行按钮->click();

    QVERIFY(m_program->messages.shown.isEmpty());
    QCOMPARE(c().状态条1->partText(0), said);
    QCOMPARE(c().选择夹1->currentIndex(), 0);
}

void TestRemoteExecute::queryShowsNullAsNull()
{
    // NULLs of a number, a date and a text from the server; beside them an
    // empty text and a text 'NULL', which are no NULLs. A descending order
    // puts the NULL 编号 last, as SQL Server sorts it.
    QVERIFY(RemoteServer::exec(QStringLiteral(
        "CREATE TABLE 空值 (编号 int, 工资 numeric(10, 2), 出生日期 timestamp, 姓名 varchar(20), "
        "  备注 varchar(20));"
        "INSERT INTO 空值 VALUES (1, NULL, NULL, NULL, ''), (NULL, 2.5, '2016-09-01', '张伟', 'NULL')")));
    openRemote();
    m_program->pickStatement(QStringLiteral("记录集"), QStringLiteral("SELECT * FROM 空值 ORDER BY 编号 DESC"));
    c().执行按钮->click();
    QVERIFY(m_program->messages.shown.isEmpty());
    const GridControl &grid = *c().高级表格1;
    QCOMPARE(grid.rowCount(), 3);
    const GridModel &model = *grid.gridModel();
    QStringList shown;
    QString nulls;
    for (int row = 1; row < 3; ++row) {
        for (int column = 0; column < 5; ++column) {
            shown.append(model.data(model.index(row, column)).toString());
            nulls += grid.isNull(row, column) ? QLatin1Char('N') : QLatin1Char('.');
        }
    }
    QCOMPARE(shown, QStringList({"1", "NULL", "NULL", "NULL", "", "NULL", "2.5", "2016-9-1", "张伟", "NULL"}));
    QCOMPARE(nulls, QStringLiteral(".NNN.N...."));
    QCOMPARE(rowOf(grid, 2).first(), QString());
}

void TestRemoteExecute::queryThatFails()
{
    openRemote();
    QVERIFY(m_program->select(QStringLiteral("错的查询")));
    c().状态条1->setPartText(0, QStringLiteral("之前"));
    c().执行按钮->click();

    QCOMPARE(m_program->messages.texts(), QStringList{QStringLiteral("错的查询_执行失败！")});
    QCOMPARE(c().状态条1->partText(0), QStringLiteral(" 执行失败，没有结果"));
    QCOMPARE(c().高级表格1->rowCount(), 1);
    QCOMPARE(c().选择夹1->currentIndex(), 0);
}

void TestRemoteExecute::failureKeepsLearnersTransaction_data()
{
    QTest::addColumn<QString>("options"); // run before the transaction begins
    QTest::addColumn<QString>("mode");    // of the failing statement
    QTest::addColumn<bool>("ended");      // the server doomed the transaction
    QTest::newRow("failing query") << QString() << "记录集" << false;
    QTest::newRow("failing command") << QString() << "数据库连接" << false;
    QTest::newRow("doomed under XACT_ABORT") << "SET XACT_ABORT ON; "
                                             << "记录集" << true;
}

// A failing statement undoes only itself: the learner's open transaction
// keeps what ran before it, unless the server doomed the transaction, which
// the box then says.
void TestRemoteExecute::failureKeepsLearnersTransaction()
{
    QFETCH(QString, options);
    QFETCH(QString, mode);
    QFETCH(bool, ended);
    openRemote();
    auto run = [this](const QString &runMode, const QString &text) {
        m_program->messages.reset();
        m_program->pickStatement(runMode, text);
        c().执行按钮->click();
    };
    run(QStringLiteral("数据库连接"),
        options + QStringLiteral("BEGIN TRANSACTION; INSERT INTO 人员信息表 (编号, 姓名) VALUES (1001, N'事务中')"));
    QCOMPARE(m_program->messages.texts(), QStringList{QStringLiteral("例子_执行成功！\n修改了 1 行")});

    run(mode, QStringLiteral("SELECT * FROM 不存在的表"));
    QCOMPARE(m_program->messages.texts().size(), 1);
    const QString sentence = QStringLiteral("你的事务已被数据库结束，之前未提交的修改没有保存");
    QCOMPARE(m_program->messages.texts().first().endsWith(QLatin1Char('\n') + sentence), ended);

    run(QStringLiteral("记录集"), QStringLiteral("SELECT @@TRANCOUNT"));
    QCOMPARE(c().高级表格1->getCell(1, 0), ended ? QStringLiteral("0") : QStringLiteral("1"));
    run(QStringLiteral("记录集"), QStringLiteral("SELECT COUNT(*) FROM 人员信息表 WHERE 编号 = 1001"));
    QCOMPARE(c().高级表格1->getCell(1, 0), ended ? QStringLiteral("0") : QStringLiteral("1"));

    run(QStringLiteral("数据库连接"), QStringLiteral("IF @@TRANCOUNT > 0 ROLLBACK; SET XACT_ABORT OFF"));
    QCOMPARE(RemoteServer::value(QStringLiteral("SELECT count(*) FROM 人员信息表 WHERE 编号 = 1001")),
             QStringLiteral("0"));
}

void TestRemoteExecute::pageShowsLastResult_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("rows"); // of the grid after the run, headings included
    QTest::newRow("a later query") << "查不到" << 1;
    QTest::newRow("a failed query") << "错的查询" << 1;
}

// After a run, page 0 shows what the last run left, never an earlier result.
void TestRemoteExecute::pageShowsLastResult()
{
    QFETCH(QString, item);
    QFETCH(int, rows);
    openRemote();
    QVERIFY(m_program->select(QStringLiteral("查全部")));
    c().执行按钮->click();
    QVERIFY(c().高级表格1->rowCount() > 1);
    QVERIFY(m_program->select(item));
    c().执行按钮->click();
    const QStringList shown = gridRows(*c().高级表格1);
    const QString count = c().状态条1->partText(0);
    QCOMPARE(shown.size(), rows);

    QTabBar *bar = c().选择夹1->tabBar();
    for (int page : {1, 0}) {
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());
        QCOMPARE(c().选择夹1->currentIndex(), page);
    }
    QCOMPARE(gridRows(*c().高级表格1), shown);
    QCOMPARE(c().状态条1->partText(0), count);
}

void TestRemoteExecute::severalStatementsRefused()
{
    openRemote();
    const QString sum = QStringLiteral("SELECT SUM(工资) FROM 人员信息表");
    const QString before = RemoteServer::value(sum);
    m_program->pickStatement(QStringLiteral("记录集"),
                             QStringLiteral("SELECT * FROM 人员信息表;\nUPDATE 人员信息表 SET 工资 = 0"));
    c().执行按钮->click();
    QCOMPARE(m_program->messages.texts(),
             QStringList{QStringLiteral("“记录集”方式一次只执行一条语句，这里有 2 条，都没有执行。"
                                        "请选中其中一条再执行，或删去多余的语句。")});
    QCOMPARE(RemoteServer::value(sum), before);
    QCOMPARE(c().高级表格1->rowCount(), 1);
    QCOMPARE(c().状态条1->partText(0), QStringLiteral(" 没有执行：一次只能执行一条语句"));
}

void TestRemoteExecute::commandChangesServer()
{
    openRemote();
    QVERIFY(m_program->select(QStringLiteral("建表")));
    c().执行按钮->click();

    QCOMPARE(m_program->messages.texts(), QStringList{QStringLiteral("建表_执行成功！")});
    QCOMPARE(m_program->messages.shown.first().icon, MessageService::Icon::Information);
    QCOMPARE(RemoteServer::value(QStringLiteral("SELECT count(*) FROM pg_tables WHERE tablename = '练习表'")),
             QStringLiteral("1"));
    QCOMPARE(c().高级表格1->rowCount(), 1);
    QCOMPARE(c().选择夹1->currentIndex(), 0);

    // The same command again fails: the table exists now.
    m_program->messages.reset();
    c().选择夹1->setCurrentIndex(2);
    c().执行按钮->click();
    QCOMPARE(m_program->messages.texts(), QStringList{QStringLiteral("建表_执行失败！数据表是否存在？")});
    QCOMPARE(c().选择夹1->currentIndex(), 2);
}

void TestRemoteExecute::commandThatFails()
{
    openRemote();
    QVERIFY(m_program->select(QStringLiteral("错的命令")));
    c().执行按钮->click();

    QCOMPARE(m_program->messages.texts(), QStringList{QStringLiteral("错的命令_执行失败！数据表是否存在？")});
    QCOMPARE(m_program->messages.shown.first().icon, MessageService::Icon::Information);
    // The page of the selection stays in front.
    QCOMPARE(c().选择夹1->currentIndex(), 1);
}

void TestRemoteExecute::scriptSaysEachStatement_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("stored"); // rows of 人员信息表 with 编号 above 1000 afterwards
    QTest::newRow("rows of each statement")
        << "INSERT INTO 人员信息表 (编号, 姓名) VALUES (1001, N'甲');\n"
           "UPDATE 人员信息表 SET 姓名 = N'乙' WHERE 编号 > 1000;\nCREATE TABLE 练习表 (编号 int)"
        << "例子_执行成功！\n修改了 1 行\n修改了 1 行"
        << "1";
    QTest::newRow("third statement fails")
        << "INSERT INTO 人员信息表 (编号, 姓名) VALUES (1001, N'甲');\n"
           "INSERT INTO 人员信息表 (编号, 姓名) VALUES (1002, N'乙');\nINSERT INTO 不存在的表 VALUES (3)"
        << "例子_执行失败！数据表是否存在？\n第 3 条语句失败，前 2 条已执行"
        << "2";
}

// A script in the "数据库连接" mode on the server: the box says which
// statement failed, or the rows each statement changed.
void TestRemoteExecute::scriptSaysEachStatement()
{
    QFETCH(QString, script);
    QFETCH(QString, said);
    QFETCH(QString, stored);
    openRemote();
    m_program->pickStatement(QStringLiteral("数据库连接"), script);
    c().执行按钮->click();
    QCOMPARE(m_program->messages.texts(), QStringList{said});
    QCOMPARE(RemoteServer::value(QStringLiteral("SELECT count(*) FROM 人员信息表 WHERE 编号 > 1000")), stored);
    QVERIFY(RemoteServer::exec(QStringLiteral("DELETE FROM 人员信息表 WHERE 编号 > 1000")));
}

void TestRemoteExecute::createOnMaster()
{
    openRemote();
    QVERIFY(m_program->select(QStringLiteral("建库")));
    c().执行按钮->click();

    QVERIFY(m_program->messages.shown.isEmpty());
    QCOMPARE(databases(), QStringList{QStringLiteral("qorvex_e2e_a")});
    QVERIFY(c().数据库连接1->isOpen());
    QCOMPARE(c().选择夹1->currentIndex(), 0);
}

void TestRemoteExecute::renameOnMasterRunsStoredLines()
{
    QVERIFY(RemoteServer::exec(QStringLiteral("CREATE DATABASE qorvex_e2e_a"), QStringLiteral("master")));
    openRemote();
    QVERIFY(m_program->select(QStringLiteral("改库名")));
    // An unsaved edit of the editor does not count: the stored lines run.
    c().编辑框_执行语句->setPlainText(QStringLiteral("SELECT 1"));
    c().执行按钮->click();

    QCOMPARE(
        m_program->messages.texts(),
        (QStringList{
            QStringLiteral("执行语句[ALTER DATABASE qorvex_e2e_a RENAME TO qorvex_e2e_b]成功!"),
            QStringLiteral("执行语句[ALTER DATABASE qorvex_e2e_none RENAME TO qorvex_e2e_c]失败!请检查库是否存在.")}));
    QCOMPARE(m_program->messages.shown.at(0).icon, MessageService::Icon::Information);
    QCOMPARE(m_program->messages.shown.at(1).icon, MessageService::Icon::None);
    QCOMPARE(databases(), QStringList{QStringLiteral("qorvex_e2e_b")});
    QCOMPARE(c().选择夹1->currentIndex(), 0);
}

QTEST_MAIN(TestRemoteExecute)
#include "test_execute.moc"
