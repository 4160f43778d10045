// SPDX-License-Identifier: GPL-3.0-or-later
// Colours of the statement editor: each kind of token in its colour, pieces
// that span lines carried over, and the text itself left alone.
#include "support/ProgramFixture.h"

#include "components/widgets/SqlHighlighter.h"

#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

using Kind = SqlHighlighter::Kind;
Q_DECLARE_METATYPE(SqlHighlighter::Kind)

class TestHighlighter : public QObject
{
    Q_OBJECT

private slots:
    void kinds_data();
    void kinds();
    void nestedCommentsInTsql();
    void textIsUnchanged();
    void longLineLeftPlain_data();
    void longLineLeftPlain();
    void editorOfTheMainWindowIsColoured();
};

namespace {

// The kind whose colour the character at the position has.
Kind kindAt(const QTextDocument &doc, const SqlHighlighter &h, int position)
{
    const QTextBlock block = doc.findBlock(position);
    const int inBlock = position - block.position();
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
        if (inBlock < range.start || inBlock >= range.start + range.length)
            continue;
        for (Kind k : {Kind::Keyword, Kind::String, Kind::Number, Kind::Comment, Kind::QuotedName}) {
            if (range.format.foreground() == h.format(k).foreground())
                return k;
        }
    }
    return Kind::Plain;
}

} // namespace

void TestHighlighter::kinds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("piece"); // its first occurrence is checked, every character of it
    QTest::addColumn<Kind>("kind");

    const QString select =
        QStringLiteral("SELECT 姓名, 'it''s -- no comment' AS x1 FROM \"人员 表\" WHERE 工资 > 1.5e3 -- 注释");
    QTest::newRow("keyword") << select << "SELECT" << Kind::Keyword;
    QTest::newRow("keyword in lower case") << "select 1 from t"
                                           << "from" << Kind::Keyword;
    QTest::newRow("Chinese name") << select << "姓名" << Kind::Plain;
    QTest::newRow("text with a doubled quote and dashes") << select << "'it''s -- no comment'" << Kind::String;
    QTest::newRow("digit inside a name") << select << "x1" << Kind::Plain;
    QTest::newRow("quoted name") << select << "\"人员 表\"" << Kind::QuotedName;
    QTest::newRow("number with exponent") << select << "1.5e3" << Kind::Number;
    QTest::newRow("line comment") << select << "-- 注释" << Kind::Comment;
    QTest::newRow("bracketed name") << "SELECT [order] FROM t"
                                    << "[order]" << Kind::QuotedName;
    QTest::newRow("comment over lines") << "SELECT /* one\nFROM two */ 3"
                                        << "FROM two */" << Kind::Comment;
    QTest::newRow("after a comment over lines") << "SELECT /* one\ntwo */ FROM t"
                                                << "FROM" << Kind::Keyword;
    QTest::newRow("text over lines") << "SELECT 'a\nFROM b' FROM t"
                                     << "FROM b'" << Kind::String;
    QTest::newRow("unclosed text runs to the end") << "SELECT 'abc FROM"
                                                   << "'abc FROM" << Kind::String;
}

void TestHighlighter::kinds()
{
    QFETCH(QString, text);
    QFETCH(QString, piece);
    QFETCH(Kind, kind);
    QTextDocument doc;
    SqlHighlighter h(&doc);
    doc.setPlainText(text);
    h.rehighlight();
    const int at = int(text.indexOf(piece));
    QVERIFY(at >= 0);
    for (int i = 0; i < piece.size(); ++i) {
        if (piece[i] == QLatin1Char('\n'))
            continue;
        QCOMPARE(kindAt(doc, h, at + i), kind);
    }
}

void TestHighlighter::nestedCommentsInTsql()
{
    // T-SQL nests block comments, SQLite does not: the same text is coloured
    // by the editor's dialect, over lines too.
    const QString text = QStringLiteral("SELECT /* a /*\nb */ c */ FROM t");
    QTextDocument doc;
    SqlHighlighter h(&doc);
    doc.setPlainText(text);
    h.rehighlight();
    const int c = int(text.indexOf(QLatin1String("c */")));
    QCOMPARE(kindAt(doc, h, c), Kind::Plain);
    QCOMPARE(kindAt(doc, h, int(text.indexOf(QLatin1String("FROM")))), Kind::Keyword);
    h.setDialect(SqlDialect::Tsql);
    QCOMPARE(kindAt(doc, h, c), Kind::Comment);
    QCOMPARE(kindAt(doc, h, int(text.indexOf(QLatin1String("FROM")))), Kind::Keyword);
    QCOMPARE(doc.toPlainText(), text);
}

void TestHighlighter::textIsUnchanged()
{
    const QString text = QStringLiteral("SELECT  姓名\t,'x'\n\n/* c */ FROM [t]  -- end ");
    QPlainTextEdit editor;
    auto *h = new SqlHighlighter(editor.document());
    editor.setPlainText(text);
    editor.document()->setModified(false);
    // Colouring again (here for the other dialect) touches only the layout:
    // no edit, nothing to undo, and no colour stored in the document, so a
    // copy of the text carries none.
    h->setDialect(SqlDialect::Tsql);
    QCOMPARE(editor.toPlainText(), text);
    QVERIFY(!editor.document()->isModified());
    QVERIFY(!editor.document()->isUndoAvailable());
    for (QTextBlock block = editor.document()->begin(); block.isValid(); block = block.next()) {
        QVERIFY(!block.layout()->formats().isEmpty() || block.text().isEmpty());
        for (auto it = block.begin(); !it.atEnd(); ++it)
            QCOMPARE(it.fragment().charFormat().foreground().style(), Qt::NoBrush);
    }
}

void TestHighlighter::longLineLeftPlain_data()
{
    QTest::addColumn<QString>("end");   // how the long line ends
    QTest::addColumn<Kind>("nextLine"); // the kind the next line's first word is coloured as

    QTest::newRow("closed") << ")" << Kind::Keyword;
    QTest::newRow("comment left open") << ") /* 注释" << Kind::Comment;
    QTest::newRow("text left open") << ") AND 姓名 = 'a" << Kind::String;
}

// A line of a hundred thousand numbers is laid out again at every edit, the
// dearer the more coloured pieces it holds: a line longer than longLine is
// left plain, and what it leaves open still colours the line after it.
void TestHighlighter::longLineLeftPlain()
{
    QFETCH(QString, end);
    QFETCH(Kind, nextLine);
    QString line = QStringLiteral("SELECT * FROM 人员信息表 WHERE 编号 IN (1");
    for (int i = 2; line.size() <= SqlHighlighter::longLine; ++i)
        line += QStringLiteral(", ") + QString::number(i);
    line += end;
    QPlainTextEdit editor;
    auto *h = new SqlHighlighter(editor.document());
    editor.setPlainText(QStringLiteral("SELECT 1\n") + line + QStringLiteral("\nFROM t"));
    const QTextBlock first = editor.document()->firstBlock();
    const QTextBlock longOne = first.next();
    QVERIFY(SqlHighlighter::isLongLine(longOne));
    QVERIFY(!SqlHighlighter::isLongLine(first));
    QCOMPARE(kindAt(*editor.document(), *h, 0), Kind::Keyword);
    QCOMPARE(longOne.layout()->formats().size(), 0);
    QCOMPARE(kindAt(*editor.document(), *h, longOne.next().position()), nextLine);

    // A coloured line that grows past the limit loses its colours; one cut
    // back below it has them again.
    QTextCursor cursor(first);
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.insertText(QStringLiteral(" + 0").repeated(SqlHighlighter::longLine / 4));
    QVERIFY(SqlHighlighter::isLongLine(first));
    QCOMPARE(first.layout()->formats().size(), 0);
    editor.undo();
    QCOMPARE(kindAt(*editor.document(), *h, 0), Kind::Keyword);
}

void TestHighlighter::editorOfTheMainWindowIsColoured()
{
    ProgramFixture program;
    MainControls &c = program.c();
    const auto *h = c.编辑框_执行语句->document()->findChild<SqlHighlighter *>();
    QVERIFY(h);
    c.setStatementText(QStringLiteral("SELECT 姓名 FROM 人员信息表"));
    QCOMPARE(kindAt(*c.编辑框_执行语句->document(), *h, 0), Kind::Keyword);
    QCOMPARE(c.statementText(), QStringLiteral("SELECT 姓名 FROM 人员信息表"));
}

QTEST_MAIN(TestHighlighter)
#include "test_highlighter.moc"
