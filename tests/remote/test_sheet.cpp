// SPDX-License-Identifier: GPL-3.0-or-later
// Example sheets in SQL Server mode: selecting an item shows its sheet (or
// the default one) with the sheet buttons at hand, and a saved sheet is
// stored in the server's 数据集 byte for byte, in code page 936, and read
// back unchanged at the next selection, large sheets included.
#include "support/ProgramFixture.h"

#include "catalogue/CatalogueTree.h"
#include "components/text/Cp936.h"

#include <QTest>
#include <QTreeWidget>

namespace {

// "语句类型\t查询全部\r\n说明\t\"第一行\n第二行\"\r\n\t\r\n" in code page 936.
const QByteArray kStoredSheet =
    QByteArray::fromHex("d3efbee4c0e0d0cd09b2e9d1afc8abb2bf0d0acbb5c3f70922b5dad2bbd0d00ab5dab6fed0d0220d0a090d0a");

// The default sheet with cell (0, 1) filled, a cell holding CR LF in (1, 1)
// and one appended empty row, in code page 936:
// 语句类型\t查询全部\r\n 语句格式\t"第一行\n第二行"\r\n SQL语句\t\r\n 语句说明\t\r\n
// 执行语句\t\r\n 练习语句\t\r\n \t\r\n
const QByteArray kSavedSheet = QByteArray::fromHex(
    "d3efbee4c0e0d0cd09b2e9d1afc8abb2bf0d0ad3efbee4b8f1cabd0922b5dad2bbd0d00ab5dab6fed0d0220d0a53514cd3efbee4"
    "090d0ad3efbee4cbb5c3f7090d0ad6b4d0d0d3efbee4090d0ac1b7cfb0d3efbee4090d0a090d0a");

} // namespace

class TestRemoteSheet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void selectionShowsSheet_data();
    void selectionShowsSheet();
    void savedSheetReadsBackByteForByte();
    void largeSheetRoundTrip();

private:
    QByteArray storedSheet(int id) const
    {
        return RemoteServer::bytes(QStringLiteral("数据集"), QStringLiteral("sql信息表 WHERE 编号 = %1").arg(id));
    }
    MainControls &c() { return m_program->c(); }

    std::unique_ptr<RemoteServer::Lock> m_lock;
    std::unique_ptr<ProgramFixture> m_program;
};

void TestRemoteSheet::initTestCase()
{
    QORVEX_REQUIRE_TEST_SERVER(m_lock);
    QVERIFY(RemoteServer::resetFixture());
}

void TestRemoteSheet::init()
{
    QVERIFY(RemoteServer::setCatalogue(
        QStringLiteral("INSERT INTO sql信息表 (编号, 事件, 父编号, 级别, SQL语句, 执行方式, 数据集) VALUES "
                       "(1, '目录', 0, 1, NULL, NULL, NULL), "
                       "(11, '无表', 1, 1, 'SELECT 1', '记录集', NULL), "
                       "(12, '有表', 1, 2, 'SELECT 2', '记录集', '\\x%1'::bytea);")
            .arg(QString::fromLatin1(kStoredSheet.toHex()))));
    m_program = std::make_unique<ProgramFixture>(ProgramFixture::remote());
    QCOMPARE(m_program->state.sqlServerMode, 1);
}

void TestRemoteSheet::cleanup()
{
    m_program.reset();
}

void TestRemoteSheet::selectionShowsSheet_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QStringList>("column0");
    QTest::addColumn<QString>("cell01");

    QTest::newRow("default sheet") << QStringLiteral("无表") << 6
                                   << QStringList{QStringLiteral("语句类型"), QStringLiteral("语句格式"),
                                                  QStringLiteral("SQL语句"),  QStringLiteral("语句说明"),
                                                  QStringLiteral("执行语句"), QStringLiteral("练习语句")}
                                   << QStringLiteral("语句内容");
    QTest::newRow("stored sheet") << QStringLiteral("有表") << 3
                                  << QStringList{QStringLiteral("语句类型"), QStringLiteral("说明"), QString()}
                                  << QStringLiteral("查询全部");
}

void TestRemoteSheet::selectionShowsSheet()
{
    QFETCH(QString, item);
    QFETCH(int, rows);
    QFETCH(QStringList, column0);
    QFETCH(QString, cell01);

    QVERIFY(m_program->select(item));
    const int id = m_program->state.currentItemId.toInt();
    QCOMPARE(m_program->state.currentSheetBytes, storedSheet(id));
    QCOMPARE(c().选择夹1->currentIndex(), 1);
    QVERIFY(c().高级表格2->isVisible());
    QVERIFY(!c().超文本浏览框1->isVisible());
    QVERIFY(c().按钮_插入行->isEnabled());
    QVERIFY(c().按钮_高表到字节集->isEnabled());

    GridControl &grid = *c().高级表格2;
    QCOMPARE(grid.rowCount(), rows);
    QStringList shown;
    for (int row = 0; row < rows; ++row)
        shown.append(grid.getCell(row, 0));
    QCOMPARE(shown, column0);
    QCOMPARE(grid.getCell(0, 1), cell01);
}

void TestRemoteSheet::savedSheetReadsBackByteForByte()
{
    QVERIFY(m_program->select(QStringLiteral("无表")));
    GridControl &grid = *c().高级表格2;
    grid.setCell(0, 1, QStringLiteral("查询全部"));
    grid.setCell(1, 1, QStringLiteral("第一行\r\n第二行"));
    c().按钮_插入行->click();
    QCOMPARE(grid.rowCount(), 7);
    c().按钮_高表到字节集->click();

    QCOMPARE(storedSheet(11), kSavedSheet);
    QCOMPARE(m_program->state.pendingSheetBytes, kSavedSheet);
    QCOMPARE(c().进度条1->maximum(), 7);
    QCOMPARE(c().进度条1->value(), 7);
    QVERIFY(m_program->messages.shown.isEmpty());
    // The other rows are untouched.
    QCOMPARE(storedSheet(12), kStoredSheet);

    // The next selection reads the stored bytes back unchanged.
    QVERIFY(m_program->select(QStringLiteral("有表")));
    QVERIFY(m_program->select(QStringLiteral("无表")));
    QCOMPARE(m_program->state.currentSheetBytes, kSavedSheet);
    QCOMPARE(grid.rowCount(), 7);
    QCOMPARE(grid.getCell(0, 1), QStringLiteral("查询全部"));
    QCOMPARE(grid.getCell(5, 0), QStringLiteral("练习语句"));
}

void TestRemoteSheet::largeSheetRoundTrip()
{
    // Far more than one piece of the driver's transfers, both ways.
    QVERIFY(m_program->select(QStringLiteral("有表")));
    GridControl &grid = *c().高级表格2;
    const int rows = 5000;
    grid.setRowCount(rows);
    QString text;
    for (int row = 0; row < rows; ++row) {
        const QString left = QStringLiteral("第%1行").arg(row);
        const QString right = QStringLiteral("数据库查询操作练习，爱好者学习的好帮手 %1").arg(row * 7);
        grid.setCell(row, 0, left);
        grid.setCell(row, 1, right);
        text += left + QLatin1Char('\t') + right + QStringLiteral("\r\n");
    }
    const QByteArray expected = Cp936::encode(text);
    QVERIFY(expected.size() > 200 * 1024);
    c().按钮_高表到字节集->click();

    const QByteArray stored = storedSheet(12);
    QCOMPARE(stored.size(), expected.size());
    QVERIFY(stored == expected);

    QVERIFY(m_program->select(QStringLiteral("无表")));
    QVERIFY(m_program->select(QStringLiteral("有表")));
    QCOMPARE(m_program->state.currentSheetBytes.size(), expected.size());
    QVERIFY(m_program->state.currentSheetBytes == expected);
    QCOMPARE(grid.rowCount(), rows);
    QCOMPARE(grid.getCell(rows - 1, 1),
             QStringLiteral("数据库查询操作练习，爱好者学习的好帮手 %1").arg((rows - 1) * 7));
}

QTEST_MAIN(TestRemoteSheet)
#include "test_sheet.moc"
