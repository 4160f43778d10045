// SPDX-License-Identifier: GPL-3.0-or-later
// The stored text of an example sheet, both ways, as tables of cases.

#include "components/text/Cp936.h"
#include "components/text/SheetFormat.h"

#include <QtTest>

using Rows = QList<QStringList>;

// A sheet is stored as rows ending in CR LF with TAB between cells. A cell holding CR LF is
// wrapped in quotes, with LF in place of each CR LF and its quotes doubled.
class TestSheetFormat : public QObject
{
    Q_OBJECT

private slots:
    void splitPieces_data();
    void splitPieces();
    void encodeCell_data();
    void encodeCell();
    void encodeRows_data();
    void encodeRows();
    void decodeLine_data();
    void decodeLine();
    void roundTrip_data();
    void roundTrip();
    void textOfBytes_data();
    void textOfBytes();
};

// A closing separator adds no empty piece, but a separator between two others does; empty text
// gives no pieces at all.
void TestSheetFormat::splitPieces_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QStringList>("pieces");
    const QString crlf = QStringLiteral("\r\n");
    const QString tab = QStringLiteral("\t");
    QTest::newRow("empty text") << QString() << crlf << QStringList{};
    QTest::newRow("closing separator adds nothing")
        << QStringLiteral("a\r\nb\r\n") << crlf << QStringList{QStringLiteral("a"), QStringLiteral("b")};
    QTest::newRow("last piece without separator")
        << QStringLiteral("a\r\nb") << crlf << QStringList{QStringLiteral("a"), QStringLiteral("b")};
    QTest::newRow("empty piece in between")
        << QStringLiteral("a\r\n\r\nb\r\n") << crlf << QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")};
    // One separator alone gives a single empty piece: the empty piece before it, with the closing
    // separator adding nothing.
    QTest::newRow("separator alone") << crlf << crlf << QStringList{QString()};
    QTest::newRow("one piece") << QStringLiteral("a") << crlf << QStringList{QStringLiteral("a")};
    // Only the whole separator splits the text. A CR just before CR LF stays in the piece, and a
    // lone LF is ordinary text.
    QTest::newRow("CR before CR LF stays")
        << QStringLiteral("a\r\r\nb") << crlf << QStringList{QStringLiteral("a\r"), QStringLiteral("b")};
    QTest::newRow("lone LF is no separator")
        << QStringLiteral("a\nb\r\n") << crlf << QStringList{QStringLiteral("a\nb")};
    // A single TAB gives one empty piece under the same closing-separator rule, which is how a row
    // of two empty cells comes back as one cell.
    QTest::newRow("tab row of empty cells") << QStringLiteral("\t") << tab << QStringList{QString()};
    QTest::newRow("three cells") << QStringLiteral("a\tb\tc") << tab
                                 << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
}

void TestSheetFormat::splitPieces()
{
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QFETCH(QStringList, pieces);
    QCOMPARE(SheetFormat::splitPieces(text, separator), pieces);
}

// Only a cell that contains CR LF is changed. For example, "\"q\"\r\nx" has its quotes doubled,
// its CR LF turned into LF and the whole cell wrapped in quotes, giving "\"\"\"q\"\"\nx\"".
void TestSheetFormat::encodeCell_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("stored");
    QTest::newRow("plain") << QStringLiteral("语句类型") << QStringLiteral("语句类型");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("CR LF is quoted, LF kept") << QStringLiteral("a\r\nb") << QStringLiteral("\"a\nb\"");
    QTest::newRow("quotes without CR LF unchanged") << QStringLiteral("say \"hi\"") << QStringLiteral("say \"hi\"");
    QTest::newRow("quotes with CR LF doubled") << QStringLiteral("\"q\"\r\nx") << QStringLiteral("\"\"\"q\"\"\nx\"");
    QTest::newRow("TAB unchanged") << QStringLiteral("a\tb") << QStringLiteral("a\tb");
    // A lone CR or lone LF does not trigger quoting; only the CR LF pair does.
    QTest::newRow("lone CR unchanged") << QStringLiteral("a\rb") << QStringLiteral("a\rb");
    QTest::newRow("lone LF unchanged") << QStringLiteral("a\nb") << QStringLiteral("a\nb");
    // A cell that already looks quoted but contains no CR LF is left exactly as it is.
    QTest::newRow("quoted form stays as it is") << QStringLiteral("\"a\nb\"") << QStringLiteral("\"a\nb\"");
}

void TestSheetFormat::encodeCell()
{
    QFETCH(QString, cell);
    QFETCH(QString, stored);
    QCOMPARE(SheetFormat::encodeCell(cell), stored);
}

// Every row ends in CR LF, the last row included, and no rows give empty text.
void TestSheetFormat::encodeRows_data()
{
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QString>("text");
    QTest::newRow("no rows") << Rows{} << QString();
    QTest::newRow("two cells") << Rows{{QStringLiteral("a"), QStringLiteral("b")}} << QStringLiteral("a\tb\r\n");
    // Two empty cells give a single TAB followed by CR LF.
    QTest::newRow("empty row") << Rows{{QString(), QString()}} << QStringLiteral("\t\r\n");
    QTest::newRow("last line ends in CR LF too")
        << Rows{{QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("c"), QStringLiteral("d\r\ne")}}
        << QStringLiteral("a\tb\r\nc\t\"d\ne\"\r\n");
}

void TestSheetFormat::encodeRows()
{
    QFETCH(Rows, rows);
    QFETCH(QString, text);
    QCOMPARE(SheetFormat::encode(rows), text);
}

// Each line is split back into cells. A trailing empty cell is dropped ("a\t" gives just "a"), and
// an empty line gives no cells.
void TestSheetFormat::decodeLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("cells");
    QTest::newRow("two cells") << QStringLiteral("a\tb") << QStringList{QStringLiteral("a"), QStringLiteral("b")};
    QTest::newRow("empty line") << QString() << QStringList{};
    QTest::newRow("empty row") << QStringLiteral("\t") << QStringList{QString()};
    QTest::newRow("empty last cell") << QStringLiteral("a\t") << QStringList{QStringLiteral("a")};
    QTest::newRow("more cells than columns")
        << QStringLiteral("a\tb\tc") << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    // A cell that opens with a quote, contains an LF and closes at a TAB or at the end of the line
    // is unwrapped: each LF becomes CR LF again.
    QTest::newRow("quoted cell gets its CR LF back")
        << QStringLiteral("\"a\nb\"\tc") << QStringList{QStringLiteral("a\r\nb"), QStringLiteral("c")};
    QTest::newRow("quoted cell last") << QStringLiteral("x\t\"a\nb\"")
                                      << QStringList{QStringLiteral("x"), QStringLiteral("a\r\nb")};
    QTest::newRow("doubled quotes undone")
        << QStringLiteral("\"\"\"q\"\"\nx\"") << QStringList{QStringLiteral("\"q\"\r\nx")};
    // A TAB inside a quoted cell belongs to the cell and does not split it.
    QTest::newRow("TAB inside a quoted cell kept")
        << QStringLiteral("\"a\tb\nc\"\td") << QStringList{QStringLiteral("a\tb\r\nc"), QStringLiteral("d")};
    // A quoted cell with no LF is taken literally, which matches encodeCell never quoting such a
    // cell.
    QTest::newRow("quotes without LF taken as written")
        << QStringLiteral("\"hi\"\tb") << QStringList{QStringLiteral("\"hi\""), QStringLiteral("b")};
    // A single quote inside the cell does not close it, so the cell is taken as written.
    QTest::newRow("quote not closing the cell taken as written")
        << QStringLiteral("\"x\"y\nz\"") << QStringList{QStringLiteral("\"x\"y\nz\"")};
    // Without a closing quote, the cell runs up to the next TAB exactly as written.
    QTest::newRow("unclosed quote taken as written")
        << QStringLiteral("\"a\nb\tc") << QStringList{QStringLiteral("\"a\nb"), QStringLiteral("c")};
    QTest::newRow("TAB in a plain cell splits it")
        << QStringLiteral("a\tb\tc") << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
}

void TestSheetFormat::decodeLine()
{
    QFETCH(QString, line);
    QFETCH(QStringList, cells);
    QCOMPARE(SheetFormat::decodeLine(line), cells);
}

// Each row has two cells, the same shape as the grid of a sheet.
void TestSheetFormat::roundTrip_data()
{
    QTest::addColumn<Rows>("rows");
    QTest::newRow("default labels") << Rows{{QStringLiteral("语句类型"), QStringLiteral("语句内容")},
                                            {QStringLiteral("语句格式"), QString()}};
    QTest::newRow("CR LF cells") << Rows{{QStringLiteral("a\r\nb"), QStringLiteral("\r\n")},
                                         {QStringLiteral("x"), QStringLiteral("line1\r\nline2\r\n")}};
    QTest::newRow("quotes and CR LF") << Rows{{QStringLiteral("say \"hi\"\r\nok"), QStringLiteral("\"")}};
    QTest::newRow("empty rows") << Rows{{QString(), QString()}, {QString(), QStringLiteral("b")}};
    QTest::newRow("TAB and CR LF in one cell") << Rows{{QStringLiteral("a\tb\r\nc"), QStringLiteral("d")}};
}

void TestSheetFormat::roundTrip()
{
    QFETCH(Rows, rows);
    // The round trip goes through code page 936 bytes and textOfBytes, the same path stored sheets
    // take, so the encoding is checked too.
    const QByteArray bytes = Cp936::encode(SheetFormat::encode(rows));
    Rows back = SheetFormat::decode(SheetFormat::textOfBytes(bytes));
    // A grid row that is shorter than the grid is filled with empty cells.
    for (QStringList &row : back) {
        while (row.size() < 2)
            row.append(QString());
    }
    QCOMPARE(back, rows);
}

// Bytes are read as code page 936 text up to the first zero byte.
void TestSheetFormat::textOfBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("code page 936") << Cp936::encode(QStringLiteral("语句\t内容\r\n"))
                                   << QStringLiteral("语句\t内容\r\n");
    QTest::newRow("full-width dash") << QByteArray("\xA1\xAA") << QStringLiteral("—");
    QTest::newRow("up to the first zero byte") << QByteArray("ab\0cd", 5) << QStringLiteral("ab");
    // A zero byte at the start gives empty text, and everything after it is ignored.
    QTest::newRow("zero byte first") << QByteArray("\0a\tb\r\n", 6) << QString();
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestSheetFormat::textOfBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(SheetFormat::textOfBytes(bytes), text);
}

QTEST_APPLESS_MAIN(TestSheetFormat)
#include "test_sheetformat.moc"
