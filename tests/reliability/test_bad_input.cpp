// SPDX-License-Identifier: GPL-3.0-or-later
// Bad input through the whole program: malformed SQL in every execution
// mode, statements that return no rows or no columns, awkward results, item
// names that are hard on SQL and on file names, broken sheets, broken
// config.ini files and broken example pages. Each case ends with the
// program's own message (where it has one), the database as it was, and a
// program that still works.

#include "ReliabilityChecks.h"

#include "app/ConnectWindow.h"
#include "components/files/AppPaths.h"
#include "components/widgets/PageView.h"
#include "viewer/ExampleSheet.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include <atomic>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

using namespace Reliability;

namespace {

using Icon = MessageService::Icon;

// The master modes reach the server of config.ini: the test server when one
// runs, so the bad text really is sent; otherwise a port where nothing listens.
QByteArray masterConfig()
{
    // qEnvironmentVariable returns an empty string both when the variable is unset and when it is
    // empty, so either case gives the fallback address. The result is UTF-8 bytes, ready for
    // writeConfig.
    const QString server = qEnvironmentVariable("QORVEX_TEST_SERVER");
    return QStringLiteral("[config]\nip=%1\n用户名=sa\n密码=kzqpw\n")
        .arg(server.isEmpty() ? QStringLiteral("127.0.0.1,1") : server)
        .toUtf8();
}

// Makes text an SQL string literal by doubling each single quote, e.g. it's becomes 'it''s'. This
// lets the texts with quotes, such as the unterminated quote and the injection-shaped one, be
// stored verbatim in SQL语句 instead of breaking the UPDATE that stores them.
QString quoted(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

} // namespace

// Each private slot pair is a QtTest data-driven test: the _data slot declares columns and adds
// named rows, and QtTest then runs the matching slot once per row, where QFETCH reads that row's
// values into locals of the same names.
class TestBadInput : public QObject
{
    Q_OBJECT

private slots:
    void malformedSql_data();
    void malformedSql();
    void noRowsOrNoColumns_data();
    void noRowsOrNoColumns();
    void awkwardResults_data();
    void awkwardResults();
    void itemNames_data();
    void itemNames();
    void sheetBytes_data();
    void sheetBytes();
    void configFile_data();
    void configFile();
    void examplePages_data();
    void examplePages();
    void namedPipeInPlaceOfAFile_data();
    void namedPipeInPlaceOfAFile();
};

// Adds four rows per bad text, one for each of the items Q, C, M and R, which catalogueRows gives
// the modes 记录集, 数据库连接, 创建 and 数据库改名. It then adds one extra row, so the six texts give 25 rows.
void TestBadInput::malformedSql_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("messages");

    // texts and names are paired by index, because the loop below takes names[i] for texts[i]. The
    // two lists must keep the same length and order.
    const QStringList texts{
        QStringLiteral("SELEC * FORM 人员信息表"),
        QStringLiteral("SELECT * FROM 人员信息表 WHERE 姓名='没有结尾"),
        QStringLiteral("SELECT * FROM 不存在的表"),
        QStringLiteral("SELECT ((((( FROM"),
        QStringLiteral("UPDATE 人员信息表 SET 姓名='改了'; SELEC"),
        QStringLiteral("'); DROP TABLE sql信息表; --"),
    };
    const QStringList names{QStringLiteral("misspelt keywords"),
                            QStringLiteral("unterminated quote"),
                            QStringLiteral("unknown table"),
                            QStringLiteral("open parentheses"),
                            QStringLiteral("good statement then a bad one"),
                            QStringLiteral("injection-shaped text")};
    for (int i = 0; i < texts.size(); ++i) {
        const QString &sql = texts[i];
        // Mode 记录集 refuses a text of two statements before it runs.
        const QString queryMessage = sql.contains(QLatin1String("; SELEC"))
            ? QStringLiteral("“记录集”方式一次只执行一条语句，这里有 2 条，都没有执行。"
                             "请选中其中一条再执行，或删去多余的语句。")
            : QStringLiteral("Q_执行失败！");
        // Only the fifth text contains "; SELEC", so only its 记录集 row expects the refusal of a
        // two-statement text. Every other text expects the plain failure message of item Q.
        QTest::addRow("记录集, %s", qPrintable(names[i])) << QStringLiteral("Q") << sql << QStringList{queryMessage};
        // A script that failed after a statement that ran says which one failed.
        const QString commandMessage = sql.contains(QLatin1String("; SELEC"))
            ? QStringLiteral("C_执行失败！数据表是否存在？\n第 2 条语句失败，前 1 条已执行")
            : QStringLiteral("C_执行失败！数据表是否存在？");
        QTest::addRow("数据库连接, %s", qPrintable(names[i]))
            << QStringLiteral("C") << sql << QStringList{commandMessage};
        // Mode 创建 is expected to show no message at all for any of the texts, so its row carries
        // an empty list.
        QTest::addRow("创建, %s", qPrintable(names[i])) << QStringLiteral("M") << sql << QStringList();
        // Mode 数据库改名 quotes the failing statement itself inside its message, so the expected text
        // is built around sql.
        QTest::addRow("数据库改名, %s", qPrintable(names[i]))
            << QStringLiteral("R") << sql
            << QStringList{QStringLiteral("执行语句[") + sql + QStringLiteral("]失败!请检查库是否存在.")};
    }
    // A script of two bad lines reports each line by itself.
    QTest::newRow("数据库改名, two bad lines")
        << QStringLiteral("R") << QStringLiteral("CREATE DATABSE x\r\nALTER DATABSE x")
        << QStringList{QStringLiteral("执行语句[CREATE DATABSE x]失败!请检查库是否存在."),
                       QStringLiteral("执行语句[ALTER DATABSE x]失败!请检查库是否存在.")};
}

// Seeds the catalogue, writes masterConfig and reopens the program so the master modes read it. It
// then stores the bad text as the chosen item's SQL and runs it from page 1. Finally it checks the
// exact messages, the database, the page index afterwards and that a query still works.
void TestBadInput::malformedSql()
{
    QFETCH(QString, item);
    QFETCH(QString, sql);
    QFETCH(QStringList, messages);

    ProgramFixture p({.sql = catalogueRows()});
    QVERIFY(p.setupOk);
    p.workspace.writeConfig(masterConfig());
    // config.ini is read when the connection window opens: open again.
    p.open(ConnectChoice::Local);
    // quoted(sql) turns the bad text into a literal. item goes in without escaping because every
    // row uses one of the plain names Q, C, M or R.
    QVERIFY(
        TestDb::exec(p.db(), QStringLiteral("UPDATE sql信息表 SET SQL语句=%1 WHERE 事件='%2'").arg(quoted(sql), item)));
    // The snapshot is taken after the UPDATE, so the stored bad text is part of the baseline. Only
    // effects of running it count as changes.
    const QStringList before = snapshot(p.db());

    QVERIFY(p.select(item));
    // Confirms the editor holds the stored text unchanged, so the click below runs exactly the bad
    // text.
    QCOMPARE(p.c().statementText(), sql);
    // Moves to page 1 before executing. The check after the run then shows which modes send the
    // page back to 0.
    p.c().选择夹1->setCurrentIndex(1);
    p.c().执行按钮->click();

    // QCOMPARE on lists compares order as well as content, so the two messages of the
    // two-bad-lines row must come in script order.
    QCOMPARE(p.messages.texts(), messages);
    // SQL Server rejects a batch with a syntax error as a whole; the local
    // file runs the statements one by one, so the UPDATE before the bad
    // statement is kept although the run is reported as failed. (Mode
    // 记录集 runs none of them.)
    QEXPECT_FAIL("数据库连接, good statement then a bad one", "a failed text keeps the effect of its first statements",
                 Continue);
    // snapshot covers every row of every table. Any effect of the run shows up here, including a
    // dropped sql信息表 from the injection-shaped text.
    QCOMPARE(snapshot(p.db()), before);
    // Only a failed command of mode 数据库连接 keeps the page where it was.
    QCOMPARE(p.c().选择夹1->currentIndex(), item == QStringLiteral("C") ? 1 : 0);
    // queryWorks reselects Q and replaces its statement text. It therefore shows the program still
    // answers, without running the bad text again.
    QVERIFY(queryWorks(p));
}

// Each row gives a statement and a check query. The check query's single value is read from the
// database after the run and compared with expected. The row also gives the expected text of the
// grid's first header cell and the status bar's first part.
void TestBadInput::noRowsOrNoColumns_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("said"); // the status bar's first part

    // The expected count is read from the database named by QORVEX_GENERATED_DB when the rows are
    // built, not written as a number. The empty query must leave that count as it was.
    QTest::newRow("a query without records")
        << QStringLiteral("SELECT 姓名 FROM 人员信息表 WHERE 1=0") << QStringLiteral("SELECT count(*) FROM 人员信息表")
        << TestDb::value(QStringLiteral(QORVEX_GENERATED_DB), QStringLiteral("SELECT count(*) FROM 人员信息表"))
        << QStringLiteral("姓名") << QStringLiteral(" 符合条件的记录有： 0 条");
    // Statements without result columns run exactly once, and say how many
    // rows they changed rather than that no record matched.
    QTest::newRow("an UPDATE") << QStringLiteral("UPDATE 计数 SET n = n + 1") << QStringLiteral("SELECT n FROM 计数")
                               << QStringLiteral("1") << QString() << QStringLiteral(" 执行成功，修改了 1 行");
    // The table must exist exactly once in sqlite_master, while the status reports 0 changed rows.
    QTest::newRow("a CREATE TABLE") << QStringLiteral("CREATE TABLE 新表 (x INTEGER)")
                                    << QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name='新表'")
                                    << QStringLiteral("1") << QString() << QStringLiteral(" 执行成功，修改了 0 行");
    // 计数 is seeded with one row, so the count 2 shows the INSERT ran exactly once. Two runs would
    // give 3.
    QTest::newRow("an INSERT") << QStringLiteral("INSERT INTO 计数 VALUES (7)")
                               << QStringLiteral("SELECT count(*) FROM 计数") << QStringLiteral("2") << QString()
                               << QStringLiteral(" 执行成功，修改了 1 行");
    // A text that is only a comment changes nothing: n stays 0, yet the status still reports
    // success with 0 rows.
    QTest::newRow("only a comment") << QStringLiteral("-- nothing") << QStringLiteral("SELECT n FROM 计数")
                                    << QStringLiteral("0") << QString() << QStringLiteral(" 执行成功，修改了 0 行");
}

void TestBadInput::noRowsOrNoColumns()
{
    QFETCH(QString, sql);
    QFETCH(QString, check);
    QFETCH(QString, expected);
    QFETCH(QString, header);
    QFETCH(QString, said);

    // Adds table 计数 with one row n=0 for the UPDATE and INSERT rows to count against. One run of
    // the UPDATE gives n=1, two runs would give 2.
    ProgramFixture p(
        {.sql = catalogueRows() + QStringLiteral("CREATE TABLE 计数 (n INTEGER); INSERT INTO 计数 VALUES (0);")});
    QVERIFY(p.setupOk);
    // Kept so the end of the test can show that the statement, whatever it did, left the catalogue
    // rows as they were.
    const QStringList catalogueBefore = p.catalogueRows();
    // An earlier result fills the grid first: none of it may pass for the
    // result of the new statement.
    QVERIFY(queryWorks(p));
    // Reselects Q because queryWorks left its own statement in the editor. setStatementText then
    // replaces it with the row's statement.
    QVERIFY(p.select(QStringLiteral("Q")));
    p.c().setStatementText(sql);
    p.c().执行按钮->click();

    QVERIFY2(p.messages.shown.isEmpty(), qPrintable(p.messages.texts().join(QLatin1Char('\n'))));
    QCOMPARE(p.c().状态条1->partText(0), said);
    QCOMPARE(TestDb::value(p.db(), check), expected);
    GridControl &grid = *p.c().高级表格1;
    // Exactly one grid row must remain, holding the header. It reads 姓名 for the empty query and is
    // empty for statements without columns, so no cell of the earlier 'still' result may survive.
    QCOMPARE(grid.rowCount(), 1);
    for (int column = 0; column < grid.columnCount(); ++column)
        QCOMPARE(grid.getCell(0, column), column == 0 ? header : QString());
    QCOMPARE(p.catalogueRows(), catalogueBefore);
    QVERIFY(queryWorks(p));
}

// Each row gives a query, the expected number of columns, and the expected texts of grid row 1,
// the first record below the header row.
void TestBadInput::awkwardResults_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QStringList>("row1");

    // Literal, random and table blobs alike are expected to show as the text [BLOB], while the
    // text column beside them shows its value.
    QTest::newRow("binary values") << QStringLiteral("SELECT x'00FF10' AS b, randomblob(4096) AS r, 'x' AS t") << 3
                                   << QStringList{QStringLiteral("[BLOB]"), QStringLiteral("[BLOB]"),
                                                  QStringLiteral("x")};
    QTest::newRow("binary column of a table")
        << QStringLiteral("SELECT 数据 FROM 怪值") << 1 << QStringList{QStringLiteral("[BLOB]")};
    // '%.*c' with 1000000 repeats 'x' a million times. hex(zeroblob(500000)) gives 1,000,000 zero
    // digits, whose 500,000 non-overlapping "00" pairs each become 中. That yields the two expected
    // strings.
    QTest::newRow("1 MB texts") << QStringLiteral("SELECT printf('%.*c', 1000000, 'x') AS a, "
                                                  "replace(hex(zeroblob(500000)), '00', '中') AS b")
                                << 2 << QStringList{QString(1000000, QLatin1Char('x')), QString(500000, QChar(0x4E2D))};
    // Builds "SELECT 0 AS c0, 1 AS c1, ..., 999 AS c999". The first .arg fills %1 with the
    // separator, which is empty only for i=0, and the second fills both %2 with i. Column i is
    // therefore expected to hold the text of i.
    QString wide = QStringLiteral("SELECT ");
    QStringList wideRow;
    for (int i = 0; i < 1000; ++i) {
        wide += QStringLiteral("%1%2 AS c%2").arg(i == 0 ? QString() : QStringLiteral(", ")).arg(i);
        wideRow.append(QString::number(i));
    }
    QTest::newRow("1,000 columns") << wide << 1000 << wideRow;
    // Every NULL is a NULL cell, whatever its column's type (a null text here).
    QTest::newRow("NULL in every type") << QStringLiteral("SELECT * FROM 空值") << 11 << QStringList(11, QString());
}

void TestBadInput::awkwardResults()
{
    QFETCH(QString, sql);
    QFETCH(int, columns);
    QFETCH(QStringList, row1);

    // 空值 gets eleven columns of different declared types and one DEFAULT VALUES row. With no
    // defaults declared, every cell is NULL. 怪值 gets one blob value for the table-blob row.
    ProgramFixture p(
        {.sql = catalogueRows()
             + QStringLiteral("CREATE TABLE 空值 (i INTEGER, s SMALLINT, r REAL, m MONEY, n NUMERIC, d DATETIME, "
                              "t VARCHAR(10), b BIT, l LONGBINARY, g GUID, memo MEMO);"
                              "INSERT INTO 空值 DEFAULT VALUES;"
                              "CREATE TABLE 怪值 (数据 LONGBINARY); INSERT INTO 怪值 VALUES (x'00000000FFFE');")});
    QVERIFY(p.setupOk);
    const QStringList before = snapshot(p.db());
    QVERIFY(p.select(QStringLiteral("Q")));
    p.c().setStatementText(sql);
    p.c().执行按钮->click();

    QVERIFY2(p.messages.shown.isEmpty(), qPrintable(p.messages.texts().join(QLatin1Char('\n'))));
    QCOMPARE(p.c().状态条1->partText(0), QStringLiteral(" 符合条件的记录有： 1 条"));
    GridControl &grid = *p.c().高级表格1;
    // Two grid rows are expected: the header row and the one record.
    QCOMPARE(grid.rowCount(), 2);
    QCOMPARE(grid.columnCount(), columns);
    for (int column = 0; column < columns; ++column) {
        QCOMPARE(grid.getCell(1, column), row1[column]);
        // The NULL check follows QString::isNull of the expected text. A default-constructed
        // QString expects a NULL cell, while a non-null string, even an empty one, expects a
        // non-NULL cell.
        QCOMPARE(grid.isNull(1, column), row1[column].isNull());
    }
    QVERIFY(!grid.isHidden());
    QCOMPARE(snapshot(p.db()), before);
    QVERIFY(queryWorks(p));
}

// pageMoves tells whether S2's example page is expected to follow the rename. Names with a path
// separator, "..", or more bytes than a file name allows leave the files untouched.
void TestBadInput::itemNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("pageMoves");

    QTest::newRow("single quote") << QStringLiteral("it's") << true;
    QTest::newRow("double quotes") << QStringLiteral("say \"hi\"") << true;
    QTest::newRow("injection-shaped") << QStringLiteral("x'); DELETE FROM sql信息表; --") << true;
    QTest::newRow("backslash") << QStringLiteral("a\\b") << false;
    QTest::newRow("slash") << QStringLiteral("a/b") << false;
    QTest::newRow("climbs out of photo") << QStringLiteral("../../逃逸") << false;
    QTest::newRow("dot dot") << QStringLiteral("..") << false;
    QTest::newRow("emoji") << QStringLiteral("😀 表情 🎉") << true;
    // 1,500 bytes of UTF-8: longer than any file name may be.
    QTest::newRow("500 characters") << QString(500, QChar(0x540D)) << false;
}

// Renames S2 (编号 21) through the form, selects it by its new name, then deletes it. After each
// step it checks the catalogue, the workspace files and the page shown.
void TestBadInput::itemNames()
{
    QFETCH(QString, name);
    QFETCH(bool, pageMoves);

    ProgramFixture p({.sql = catalogueRows()});
    QVERIFY(p.setupOk);
    // Writes a ten-byte page, so files() lists it with size 10. The expected entries "photo/S2.htm
    // 10" further down depend on that size.
    QVERIFY(writeFile(p.pagePath(QStringLiteral("S2")), "page of S2"));
    const QStringList filesBefore = files(p.workspace.dir());
    // The negative lookahead matches every row not starting with "21|". othersBefore is thus the
    // catalogue without S2's own row, and the rename may change only that row.
    const QRegularExpression notS2(QStringLiteral("^(?!21\\|)"));
    const QStringList othersBefore = p.catalogueRows().filter(notS2);

    // Rename S2 through the name box and its save button.
    QVERIFY(p.select(QStringLiteral("S2")));
    p.c().编辑框_事件名称->setText(name);
    p.c().按钮_修改事件->click();
    QVERIFY(p.messages.shown.isEmpty());
    // The stored name must equal the typed text exactly. Quotes and the injection-shaped text must
    // reach the database as data.
    QCOMPARE(TestDb::value(p.db(), QStringLiteral("SELECT 事件 FROM sql信息表 WHERE 编号=21")), name);
    QCOMPARE(p.catalogueRows().filter(notS2), othersBefore);

    // When the page moves, only its entry is renamed, with the same size. Otherwise the list must
    // equal filesBefore. Since files() lists the whole workspace, this also catches a file written
    // outside photo.
    QStringList filesAfterRename = filesBefore;
    if (pageMoves) {
        filesAfterRename.removeAll(QStringLiteral("photo/S2.htm 10"));
        filesAfterRename.append(QStringLiteral("photo/") + name + QStringLiteral(".htm 10"));
        filesAfterRename.sort();
    }
    QCOMPARE(files(p.workspace.dir()), filesAfterRename);

    // Select it under its new name: the row is found and shown.
    QVERIFY(p.select(name));
    // 编号 21 and "SELECT 2" are S2's values from catalogueRows, so the new name leads to the same
    // row.
    QCOMPARE(p.state.currentItemId, QStringLiteral("21"));
    QCOMPARE(p.c().编辑框_事件名称->text(), name);
    QCOMPARE(p.state.currentSql, QStringLiteral("SELECT 2"));
    // Only a page that moved is still shown. When it did not move, the browser is expected to be
    // empty.
    QCOMPARE(p.c().超文本浏览框1->toPlainText(), pageMoves ? QStringLiteral("page of S2") : QString());

    // Delete it: the later sibling moves up, nothing else changes.
    p.messages.answers.append(MessageService::Answer::Ok);
    p.c().超级按钮_删除->click();
    QCOMPARE(p.messages.shown.size(), 1);
    QCOMPARE(p.messages.shown[0].caption, QStringLiteral("删除提示"));
    // With 21 deleted, S3 (编号 22) moves from 级别 3 to 2. Every other row stays as catalogueRows
    // seeded it.
    QCOMPARE(p.catalogueRows(),
             (QStringList{QStringLiteral("1|D1|0|1"), QStringLiteral("2|D2|0|2"), QStringLiteral("10|Q|1|1"),
                          QStringLiteral("11|C|1|2"), QStringLiteral("12|M|1|3"), QStringLiteral("13|R|1|4"),
                          QStringLiteral("20|S1|2|1"), QStringLiteral("22|S3|2|2")}));
    // levelGap checks that every parent's children still run 1 to n without gaps or repeats.
    QCOMPARE(levelGap(p.db()), QString());
    // The page file is expected to go with the item only where it had followed the rename.
    // Otherwise the old S2.htm stays.
    QStringList filesAfterDelete = filesBefore;
    if (pageMoves)
        filesAfterDelete.removeAll(QStringLiteral("photo/S2.htm 10"));
    QCOMPARE(files(p.workspace.dir()), filesAfterDelete);
    QVERIFY(queryWorks(p));
}

// Each row gives raw bytes for S2's 数据集 column, plus the expected row count, first row and last
// row of the second grid. An empty list skips that row's check.
void TestBadInput::sheetBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QStringList>("firstRow");
    QTest::addColumn<QStringList>("lastRow");

    // "*" stands for a cell whose replacement characters are not checked.
    QTest::newRow("not code page 936") << QByteArray("\x81\x20\xff\xfe\x80\tok\r\n\xa1\r\n") << 2
                                       << QStringList{QStringLiteral("*"), QStringLiteral("ok")} << QStringList{};
    // The expected second cell ends in U+FFFD, the replacement character, for the cut-off final
    // byte.
    QTest::newRow("lead byte cut off at the end")
        << QByteArray("a\t\xd6\xd0\xb9") << 1 << QStringList{QStringLiteral("a"), QStringLiteral("中\uFFFD")}
        << QStringList{};
    // The explicit size 11 keeps the zero byte and the bytes after it. Only the line before the
    // zero byte is expected in the grid.
    QTest::newRow("zero byte inside") << QByteArray("a\tb\r\n\0c\td\r\n", 11) << 1
                                      << QStringList{QStringLiteral("a"), QStringLiteral("b")} << QStringList{};
    QTest::newRow("zero byte first: no lines")
        << QByteArray("\0a\tb\r\n", 6) << 6 << QStringList{QString(), QString()} << QStringList{QString(), QString()};
    // 10,000 lines of "key" plus its number, a tab, 1,000 x and CRLF make about 10 MB. The first
    // and last rows are expected as key0 and key9999.
    QByteArray manyLines;
    const QByteArray filler(1000, 'x');
    for (int i = 0; i < 10000; ++i)
        manyLines += "key" + QByteArray::number(i) + '\t' + filler + "\r\n";
    QTest::newRow("10 MB of lines") << manyLines << 10000
                                    << QStringList{QStringLiteral("key0"), QString::fromLatin1(filler)}
                                    << QStringList{QStringLiteral("key9999"), QString::fromLatin1(filler)};
    // One line whose second cell is 10 MiB of y, expected whole in a single cell.
    QTest::newRow("10 MB in one cell") << "big\t" + QByteArray(10 * 1024 * 1024, 'y')
            + "\r\n" << 1 << QStringList{QStringLiteral("big"), QString(10 * 1024 * 1024, QLatin1Char('y'))}
                                       << QStringList{};
}

void TestBadInput::sheetBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, rows);
    QFETCH(QStringList, firstRow);
    QFETCH(QStringList, lastRow);

    ProgramFixture p({.sql = catalogueRows()});
    QVERIFY(p.setupOk);
    // toHex gives the digits of an SQL blob literal x'...', so zero bytes and invalid sequences
    // are stored exactly as given.
    QVERIFY(TestDb::exec(
        p.db(),
        QStringLiteral("UPDATE sql信息表 SET 数据集=x'%1' WHERE 编号=21").arg(QString::fromLatin1(bytes.toHex()))));
    const QStringList before = snapshot(p.db());

    QVERIFY(p.select(QStringLiteral("S2")));
    // The state must hold the stored bytes unchanged, before any decoding.
    QCOMPARE(p.state.currentSheetBytes, bytes);
    GridControl &grid = *p.c().高级表格2;
    QCOMPARE(grid.rowCount(), rows);
    QCOMPARE(grid.columnCount(), 2);
    for (int column = 0; column < firstRow.size(); ++column) {
        // Cells marked "*" are skipped, and all other cells must match exactly.
        if (firstRow[column] != QStringLiteral("*"))
            QCOMPARE(grid.getCell(0, column), firstRow[column]);
    }
    for (int column = 0; column < lastRow.size(); ++column)
        QCOMPARE(grid.getCell(rows - 1, column), lastRow[column]);
    QVERIFY(p.messages.shown.isEmpty());
    QCOMPARE(snapshot(p.db()), before);

    // The next item shows its own (default) sheet, and the program goes on.
    QVERIFY(p.select(QStringLiteral("S3")));
    // 高级表格2 is the same grid object as before, so this shows S2's cells were replaced by S3's
    // sheet, not kept.
    QCOMPARE(grid.getCell(0, 0), rows > 0 ? QStringLiteral("语句类型") : QString());
    QVERIFY(queryWorks(p));
}

// Each row is the whole content of config.ini.
void TestBadInput::configFile_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("no section") << QByteArray("ip=127.0.0.1,1\n用户名=sa\n密码=kzqpw\n");
    QTest::newRow("duplicate keys") << QByteArray("[config]\nip=127.0.0.1,1\nip=127.0.0.1,2\n用户名=a\n用户名=b\n"
                                                  "[config]\n密码=x\n密码=y\n");
    // The explicit size 32 keeps the zero bytes inside the literal.
    QTest::newRow("binary noise") << QByteArray("\x00\xff\xfe[config\x01\n=\n\x80\x81\n[config]\nip=\x01\x02\x00\n",
                                                32);
    // Fills 3 MiB with bytes computed from each index, so the noise is the same on every run.
    QByteArray noise(3 * 1024 * 1024, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 2654435761u) >> 13);
    QTest::newRow("3 MB of noise") << noise;
    // A line of over a million spaces sits inside the ip value before its last character.
    QTest::newRow("a line of 1 MB") << "[config]\nip=127.0.0.1,1" + QByteArray(1024 * 1024, ' ') + "x\n";
}

// Builds the workspace and database by hand, writes the row's config.ini, and constructs
// MainWindow directly. Its connection window is answered from a timer.
void TestBadInput::configFile()
{
    QFETCH(QByteArray, bytes);

    RecordingMessageService messages;
    TestWorkspace workspace;
    QVERIFY(TestDb::exec(workspace.databasePath(), catalogueRows()));
    workspace.writeConfig(bytes);
    const QStringList before = snapshot(workspace.databasePath());

    // The remote choice fails with its message; the local one still works.
    ProgramState state;
    bool stayedOpen = false;
    // A zero-time timer fires only once an event loop runs. Here that is the modal loop of the
    // connection window opened while MainWindow is being constructed. Without a modal
    // ConnectWindow the callback returns early, stayedOpen stays false, and the next check fails.
    QTimer::singleShot(0, [&] {
        auto *window = dynamic_cast<ConnectWindow *>(QApplication::activeModalWidget());
        if (!window)
            return;
        window->按钮1->click();
        stayedOpen = window->isVisible();
        window->按钮2->click();
    });
    MainWindow window(state);
    QVERIFY(stayedOpen);
    QCOMPARE(messages.texts(),
             QStringList{QStringLiteral("连接SQL失败!,远程服务器未开启或服务器忙!请使用MDB数据库连接.")});
    // After the local choice, SQL Server mode must be 0 and access mode 1.
    QCOMPARE(state.sqlServerMode, 0);
    QCOMPARE(state.accessMode, 1);
    // The two top-level items are D1 and D2, the parents with 父编号 0 in catalogueRows.
    QCOMPARE(window.controls().树型框1->topLevelItemCount(), 2);
    QCOMPARE(snapshot(workspace.databasePath()), before);
}

// kind chooses how S2's page path is prepared. shownStart is the expected start of the browser's
// trimmed plain text.
void TestBadInput::examplePages_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shownStart");

    // The same enum is declared again in examplePages. Rows carry it as int, so both declarations
    // must list the values in the same order.
    enum { File, Missing, Folder, NoPhotoFolder };
    QTest::newRow("missing") << int(Missing) << QByteArray() << QString();
    QTest::newRow("empty") << int(File) << QByteArray() << QString();
    // The explicit size 16 keeps the zero bytes. 4,096 more computed bytes follow.
    QByteArray binary("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    for (int i = 0; i < 4096; ++i)
        binary += char(i * 7);
    QTest::newRow("not HTML: image bytes") << int(File) << binary << QString();
    QTest::newRow("not HTML: plain text")
        << int(File) << QByteArray("just words, < and & too") << QStringLiteral("just words");
    QTest::newRow("unclosed tags") << int(File) << QByteArray("<html><body><table><tr><td>cell<b><i>")
                                   << QStringLiteral("cell");
    // Paragraphs of 1,000 z are appended until the page reaches 20 MiB. Only its first paragraph,
    // "start", is checked.
    QByteArray huge = "<html><body><p>start</p>";
    const QByteArray paragraph = "<p>" + QByteArray(1000, 'z') + "</p>\n";
    while (huge.size() < 20 * 1024 * 1024)
        huge += paragraph;
    QTest::newRow("20 MB") << int(File) << huge << QStringLiteral("start");
    QTest::newRow("a folder in its place") << int(Folder) << QByteArray() << QString();
    QTest::newRow("no photo folder") << int(NoPhotoFolder) << QByteArray() << QString();
}

// Prepares S2's page as a file, a folder or nothing, then selects S2 and resizes. It checks the
// text shown and the form, and that the database and files stay as they were.
void TestBadInput::examplePages()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shownStart);
    enum { File, Missing, Folder, NoPhotoFolder };

    ProgramFixture p({.sql = catalogueRows()});
    QVERIFY(p.setupOk);
    const QString page = p.pagePath(QStringLiteral("S2"));
    if (kind == File)
        QVERIFY(writeFile(page, bytes));
    else if (kind == Folder)
        QVERIFY(QDir().mkpath(page));
    else if (kind == NoPhotoFolder)
        QVERIFY(QDir(p.workspace.photoDir()).removeRecursively());
    const QStringList before = snapshot(p.db());
    const QStringList filesBefore = files(p.workspace.dir());

    // The selection time is only logged, not checked.
    QElapsedTimer timer;
    timer.start();
    QVERIFY(p.select(QStringLiteral("S2")));
    qInfo("selection with this page took %lld ms", timer.elapsed());
    const QString shown = p.c().超文本浏览框1->toPlainText();
    // For the kinds other than File with no expected start, the browser must be empty. For File
    // rows, an empty shownStart accepts any text, since every string starts with the empty string.
    if (shownStart.isEmpty() && kind != File)
        QVERIFY(shown.isEmpty());
    QVERIFY2(shown.trimmed().startsWith(shownStart), qPrintable(shown.left(80)));
    QCOMPARE(p.c().编辑框_事件名称->text(), QStringLiteral("S2"));
    QCOMPARE(p.state.currentSql, QStringLiteral("SELECT 2"));
    QVERIFY(p.messages.shown.isEmpty());
    // A resize shows the page again (the size handler): no change either.
    p.window->resize(p.window->width() + 10, p.window->height());
    QCOMPARE(snapshot(p.db()), before);
    QCOMPARE(files(p.workspace.dir()), filesBefore);
    QVERIFY(queryWorks(p));
}

// Each row names the file that is replaced by a named pipe.
void TestBadInput::namedPipeInPlaceOfAFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("example page") << "page";
    QTest::newRow("config.ini") << "config";
    QTest::newRow("exercise progress") << "progress";
}

// Puts a FIFO where the program expects a file, then times either the selection of S2 or a fresh
// start-up. A helper thread releases any blocked reader, so a hang turns into a slow, failing run.
void TestBadInput::namedPipeInPlaceOfAFile()
{
    QFETCH(QString, file);
    const bool isPage = file == QLatin1String("page");

    // Opening a named pipe for reading waits for a writer that never comes:
    // neither the selection nor the start-up may wait with it.
    ProgramFixture p({.sql = catalogueRows()});
    QVERIFY(p.setupOk);
    const QString path = isPage           ? p.pagePath(QStringLiteral("S2"))
        : file == QLatin1String("config") ? AppPaths::configFile()
                                          : AppPaths::progressFile();
    // The old file is removed first because mkfifo fails when the path already exists. mkfifo
    // returns 0 on success.
    QFile::remove(path);
    const QByteArray pipe = QFile::encodeName(path);
    QCOMPARE(::mkfifo(pipe.constData(), 0644), 0);
    // Should the program wait anyway, a writer comes after five seconds so
    // the test fails instead of hanging.
    std::atomic<bool> done = false;
    // Polls done every 100 ms, up to 50 times or five seconds. It then opens the pipe for writing
    // with O_NONBLOCK. That open fails unless a reader has the pipe open, so it only succeeds, and
    // releases the reader, if the program is blocked on it.
    std::thread rescue([pipe, &done] {
        for (int i = 0; i < 50 && !done; ++i)
            ::usleep(100 * 1000);
        const int fd = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    });
    QElapsedTimer timer;
    timer.start();
    if (isPage)
        QVERIFY(p.select(QStringLiteral("S2")));
    else
        p.open(ConnectChoice::Local);
    const qint64 elapsed = timer.elapsed();
    // Setting done after the timed call lets the thread stop within about 100 ms. The join must
    // come before any QVERIFY, because a failing check returns, and destroying a joinable
    // std::thread calls std::terminate.
    done = true;
    rescue.join();
    // The 4,000 ms limit is below the rescue's five seconds. A program that waited until the
    // rescue writer came still fails here.
    QVERIFY2(elapsed < 4000, qPrintable(QStringLiteral("the program waited %1 ms on the pipe").arg(elapsed)));
    if (isPage)
        QVERIFY(p.c().超文本浏览框1->toPlainText().isEmpty());
    else if (file == QLatin1String("config"))
        QVERIFY(p.state.serverAddress.isEmpty());
    // Every row, whichever file was a pipe, must end in access mode 1.
    QCOMPARE(p.state.accessMode, 1);
    QVERIFY(queryWorks(p));
}

QTEST_MAIN(TestBadInput)
#include "test_bad_input.moc"
