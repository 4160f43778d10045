// SPDX-License-Identifier: GPL-3.0-or-later
// The one SQL lexer: how a text is cut into tokens, in both dialects, as a
// table of cases; every text given back whole; a text lexed line by line
// with the state carried agrees with the text lexed at once.

#include "components/sql/SqlLexer.h"

#include <QTest>

Q_DECLARE_METATYPE(SqlDialect)

class TestSqlLexer : public QObject
{
    Q_OBJECT

private slots:
    void tokens_data();
    void tokens();
    void lines_data();
    void lines();
    void byLinesAsAWhole_data();
    void byLinesAsAWhole();
    void keywords();
    void unquoted_data();
    void unquoted();
};

namespace {

QString code(SqlTokenKind kind)
{
    switch (kind) {
    case SqlTokenKind::Whitespace:
        return QStringLiteral("ws");
    case SqlTokenKind::Comment:
        return QStringLiteral("cm");
    case SqlTokenKind::Keyword:
        return QStringLiteral("kw");
    case SqlTokenKind::Name:
        return QStringLiteral("nm");
    case SqlTokenKind::QuotedName:
        return QStringLiteral("qn");
    case SqlTokenKind::Number:
        return QStringLiteral("nu");
    case SqlTokenKind::String:
        return QStringLiteral("st");
    case SqlTokenKind::Operator:
        return QStringLiteral("op");
    case SqlTokenKind::Punctuation:
        return QStringLiteral("pu");
    case SqlTokenKind::FullWidth:
        return QStringLiteral("fw");
    case SqlTokenKind::Other:
        return QStringLiteral("ot");
    }
    return QStringLiteral("??");
}

// Each token as "kind:text", an unterminated one as "kind!:text".
QStringList shown(QStringView text, const QList<SqlToken> &tokens)
{
    QStringList out;
    for (const SqlToken &t : tokens)
        out.append(code(t.kind) + (t.unterminated ? QStringLiteral("!:") : QStringLiteral(":"))
                   + SqlLexer::textOf(text, t).toString());
    return out;
}

// The tokens cover the text with no gap and no overlap.
bool coversWhole(QStringView text, const QList<SqlToken> &tokens)
{
    int at = 0;
    QString back;
    for (const SqlToken &t : tokens) {
        if (t.start != at || t.length <= 0)
            return false;
        back += SqlLexer::textOf(text, t);
        at += t.length;
    }
    return at == text.size() && back == text;
}

} // namespace

void TestSqlLexer::tokens_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<SqlDialect>("dialect");
    QTest::addColumn<QStringList>("expected"); // whitespace left out

    const auto sqlite = SqlDialect::Sqlite;
    const auto tsql = SqlDialect::Tsql;
    QTest::newRow("keywords in any case, Chinese names")
        << QStringLiteral("select 姓名 From 人员信息表") << sqlite
        << QStringList{"kw:select", "nm:姓名", "kw:From", "nm:人员信息表"};
    QTest::newRow("names with digits, _, variables, temporary tables")
        << QStringLiteral("x1 _a @v @@ROWCOUNT #t a$b") << tsql
        << QStringList{"nm:x1", "nm:_a", "nm:@v", "nm:@@ROWCOUNT", "nm:#t", "nm:a$b"};
    QTest::newRow("quoted names") << QStringLiteral("\"人员 表\" \"a\"\"b\" `x``y` [order]") << sqlite
                                  << QStringList{"qn:\"人员 表\"", "qn:\"a\"\"b\"", "qn:`x``y`", "qn:[order]"};
    QTest::newRow("bracket doubled inside in T-SQL")
        << QStringLiteral("[a]]b] c") << tsql << QStringList{"qn:[a]]b]", "nm:c"};
    QTest::newRow("bracket ends at the first one in SQLite")
        << QStringLiteral("[a]]b] c") << sqlite << QStringList{"qn:[a]", "ot:]", "nm:b", "ot:]", "nm:c"};
    QTest::newRow("strings with a doubled quote and dashes")
        << QStringLiteral("'it''s -- no comment' '/* no */' ''") << sqlite
        << QStringList{"st:'it''s -- no comment'", "st:'/* no */'", "st:''"};
    QTest::newRow("national strings") << QStringLiteral("N'张三' n'x' an'y'") << tsql
                                      << QStringList{"st:N'张三'", "st:n'x'", "nm:an", "st:'y'"};
    QTest::newRow("blob in SQLite") << QStringLiteral("X'0A'") << sqlite << QStringList{"st:X'0A'"};
    QTest::newRow("no blob in T-SQL") << QStringLiteral("X'0A'") << tsql << QStringList{"nm:X", "st:'0A'"};
    QTest::newRow("numbers") << QStringLiteral("12 1.5 .5 1. 1e-3 2.5E+3 0x1F 7e") << sqlite
                             << QStringList{"nu:12",   "nu:1.5",    "nu:.5",   "nu:1.",
                                            "nu:1e-3", "nu:2.5E+3", "nu:0x1F", "ot:7e"};
    QTest::newRow("digits running into a word") << QStringLiteral("1st 3a") << sqlite << QStringList{"ot:1st", "ot:3a"};
    QTest::newRow("full-width digits are no number") << QStringLiteral("１２") << sqlite << QStringList{"nm:１２"};
    QTest::newRow("line comment ends before the line break")
        << QStringLiteral("a -- 注释 'x\nb") << sqlite << QStringList{"nm:a", "cm:-- 注释 'x", "nm:b"};
    QTest::newRow("block comment over lines")
        << QStringLiteral("a /* x\n-- y */ b") << sqlite << QStringList{"nm:a", "cm:/* x\n-- y */", "nm:b"};
    QTest::newRow("block comments nest in T-SQL")
        << QStringLiteral("/* a /* b */ c */ d") << tsql << QStringList{"cm:/* a /* b */ c */", "nm:d"};
    QTest::newRow("block comments do not nest in SQLite")
        << QStringLiteral("/* a /* b */ c */ d") << sqlite
        << QStringList{"cm:/* a /* b */", "nm:c", "op:*", "op:/", "nm:d"};
    QTest::newRow("operators of several characters")
        << QStringLiteral("a<>b<=c>=d!=e||f::g<<h>>i !< !> += -> ->> <") << tsql
        << QStringList{"nm:a", "op:<>", "nm:b",  "op:<=", "nm:c",  "op:>=",  "nm:d", "op:!=",
                       "nm:e", "op:||", "nm:f",  "op:::", "nm:g",  "op:<<",  "nm:h", "op:>>",
                       "nm:i", "op:!<", "op:!>", "op:+=", "op:->", "op:->>", "op:<"};
    QTest::newRow("== in SQLite") << QStringLiteral("a==b") << sqlite << QStringList{"nm:a", "op:==", "nm:b"};
    QTest::newRow("== in T-SQL") << QStringLiteral("a==b") << tsql << QStringList{"nm:a", "op:=", "op:=", "nm:b"};
    QTest::newRow("minus before a number") << QStringLiteral("-1") << sqlite << QStringList{"op:-", "nu:1"};
    QTest::newRow("punctuation") << QStringLiteral("f(a, t.b);") << sqlite
                                 << QStringList{"nm:f", "pu:(", "nm:a", "pu:,", "nm:t", "pu:.", "nm:b", "pu:)", "pu:;"};
    QTest::newRow("full-width punctuation") << QStringLiteral("SELECT 姓名，工资（）；＝＜＞") << sqlite
                                            << QStringList{"kw:SELECT", "nm:姓名", "fw:，", "nm:工资", "fw:（",
                                                           "fw:）",     "fw:；",   "fw:＝", "fw:＜",   "fw:＞"};
    QTest::newRow("full-width quotes outside strings, not inside")
        << QStringLiteral("“张三” ‘李四’ '“王五”'") << sqlite
        << QStringList{"fw:“", "nm:张三", "fw:”", "fw:‘", "nm:李四", "fw:’", "st:'“王五”'"};
    QTest::newRow("unterminated string") << QStringLiteral("a = 'abc\ndef") << sqlite
                                         << QStringList{"nm:a", "op:=", "st!:'abc\ndef"};
    QTest::newRow("unterminated national string") << QStringLiteral("N'abc") << tsql << QStringList{"st!:N'abc"};
    QTest::newRow("unterminated quoted names") << QStringLiteral("\"a") << sqlite << QStringList{"qn!:\"a"};
    QTest::newRow("unterminated bracket") << QStringLiteral("[a]]") << tsql << QStringList{"qn!:[a]]"};
    QTest::newRow("unterminated block comment")
        << QStringLiteral("a /* b") << sqlite << QStringList{"nm:a", "cm!:/* b"};
    QTest::newRow("unterminated nested comment") << QStringLiteral("/* /* */") << tsql << QStringList{"cm!:/* /* */"};
    QTest::newRow("a comment mark alone") << QStringLiteral("/*") << sqlite << QStringList{"cm!:/*"};
    QTest::newRow("CR LF") << QStringLiteral("SELECT 1 -- x\r\nFROM t\r\n") << sqlite
                           << QStringList{"kw:SELECT", "nu:1", "cm:-- x\r", "kw:FROM", "nm:t"};
    QTest::newRow("lone CR is white space") << QStringLiteral("a\rb") << sqlite << QStringList{"nm:a", "nm:b"};
    QTest::newRow("name beyond the basic plane")
        << QStringLiteral("𠀀𠀁 x") << sqlite << QStringList{"nm:𠀀𠀁", "nm:x"};
    QTest::newRow("emoji stays whole") << QStringLiteral("a😀b") << sqlite << QStringList{"nm:a", "ot:😀", "nm:b"};
    QTest::newRow("lone surrogates and NUL")
        << (QStringLiteral("a") + QChar(0xDC00) + QChar(0xD800) + QChar(0) + QStringLiteral("b")) << sqlite
        << QStringList{"nm:a", QStringLiteral("ot:") + QChar(0xDC00), QStringLiteral("ot:") + QChar(0xD800),
                       QStringLiteral("ot:") + QChar(0), "nm:b"};
    QTest::newRow("empty") << QString() << sqlite << QStringList{};
}

void TestSqlLexer::tokens()
{
    QFETCH(QString, text);
    QFETCH(SqlDialect, dialect);
    QFETCH(QStringList, expected);
    const QList<SqlToken> all = SqlLexer::tokenize(text, dialect);
    QVERIFY(coversWhole(text, all));
    QList<SqlToken> shownTokens = all;
    shownTokens.removeIf([](const SqlToken &t) { return t.kind == SqlTokenKind::Whitespace; });
    QCOMPARE(shown(text, shownTokens), expected);
    // What parsers read: neither white space nor comments.
    QList<SqlToken> parsed = shownTokens;
    parsed.removeIf([](const SqlToken &t) { return t.kind == SqlTokenKind::Comment; });
    QCOMPARE(shown(text, SqlLexer::significant(text, dialect)), shown(text, parsed));
}

void TestSqlLexer::lines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<SqlDialect>("dialect");
    QTest::addColumn<int>("startState");
    QTest::addColumn<QStringList>("expected"); // every token
    QTest::addColumn<bool>("leftOpen");        // the line ends inside something

    const auto sqlite = SqlDialect::Sqlite;
    const auto tsql = SqlDialect::Tsql;
    int inString = 0;
    SqlLexer::tokenize(u"'a", sqlite, 0, &inString);
    int inName = 0;
    SqlLexer::tokenize(u"[a", tsql, 0, &inName);
    int inComment = 0;
    SqlLexer::tokenize(u"/*", sqlite, 0, &inComment);
    int inNested = 0;
    SqlLexer::tokenize(u"/* /*", tsql, 0, &inNested);
    QVERIFY(inString != 0 && inName != 0 && inComment != 0 && inNested != 0);
    QVERIFY(inNested != inComment);

    QTest::newRow("normal start") << "SELECT 1" << sqlite << 0 << QStringList{"kw:SELECT", "ws: ", "nu:1"} << false;
    QTest::newRow("string goes on and ends")
        << "b'' c' FROM" << sqlite << inString << QStringList{"st:b'' c'", "ws: ", "kw:FROM"} << false;
    QTest::newRow("string goes on over a whole line")
        << "x -- y" << sqlite << inString << QStringList{"st!:x -- y"} << true;
    QTest::newRow("empty line keeps the state") << "" << sqlite << inComment << QStringList{} << true;
    QTest::newRow("comment ends") << "x */ y" << sqlite << inComment << QStringList{"cm:x */", "ws: ", "nm:y"} << false;
    QTest::newRow("nested comment closes one level") << "*/ a" << tsql << inNested << QStringList{"cm!:*/ a"} << true;
    QTest::newRow("nested comment closes both levels")
        << "*/ */ a" << tsql << inNested << QStringList{"cm:*/ */", "ws: ", "nm:a"} << false;
    QTest::newRow("bracketed name goes on")
        << "]]b] x" << tsql << inName << QStringList{"qn:]]b]", "ws: ", "nm:x"} << false;
}

void TestSqlLexer::lines()
{
    QFETCH(QString, line);
    QFETCH(SqlDialect, dialect);
    QFETCH(int, startState);
    QFETCH(QStringList, expected);
    QFETCH(bool, leftOpen);
    int endState = -1;
    const QList<SqlToken> tokens = SqlLexer::tokenize(line, dialect, startState, &endState);
    QVERIFY(coversWhole(line, tokens));
    QCOMPARE(shown(line, tokens), expected);
    QCOMPARE(endState != 0, leftOpen);
    if (leftOpen && line.isEmpty())
        QCOMPARE(endState, startState);
    // Read for its state alone (a line too long to colour), the same.
    QCOMPARE(SqlLexer::endState(line, dialect, startState), endState);
}

void TestSqlLexer::byLinesAsAWhole_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<SqlDialect>("dialect");
    QTest::newRow("string over lines") << QStringLiteral("SELECT 'a\n''b\n' AS x\r\nFROM t") << SqlDialect::Sqlite;
    QTest::newRow("nested comment over lines") << QStringLiteral("/* a\n/* b\n*/ c\n*/ d") << SqlDialect::Tsql;
    QTest::newRow("bracket over lines") << QStringLiteral("[a\n]]\n] x") << SqlDialect::Tsql;
    QTest::newRow("names over lines") << QStringLiteral("\"a\n\"\"\n\" `b\n`") << SqlDialect::Sqlite;
    QTest::newRow("empty lines and CR") << QStringLiteral("\n\r\n/*\n\n*/\r") << SqlDialect::Sqlite;
}

// Lexed line by line as a highlighter does, with the state carried: every
// character is of the same kind, the tokens start where they start in the
// whole text (a line's start aside), and the state at the end agrees.
void TestSqlLexer::byLinesAsAWhole()
{
    QFETCH(QString, text);
    QFETCH(SqlDialect, dialect);
    int wholeEnd = -1;
    const QList<SqlToken> whole = SqlLexer::tokenize(text, dialect, 0, &wholeEnd);
    QList<SqlTokenKind> kindOf(text.size());
    QList<bool> startsHere(text.size() + 1, false);
    for (const SqlToken &t : whole) {
        startsHere[t.start] = true;
        for (int i = 0; i < t.length; ++i)
            kindOf[t.start + i] = t.kind;
    }
    int state = 0;
    qsizetype lineStart = 0;
    for (const QStringView line : QStringView(text).split(u'\n')) {
        const QList<SqlToken> tokens = SqlLexer::tokenize(line, dialect, state, &state);
        QVERIFY(coversWhole(line, tokens));
        for (const SqlToken &t : tokens) {
            if (t.start > 0)
                QVERIFY2(startsHere[lineStart + t.start], qPrintable(QString::number(lineStart + t.start)));
            for (int i = 0; i < t.length; ++i)
                QCOMPARE(t.kind, kindOf[lineStart + t.start + i]);
        }
        for (qsizetype i = lineStart + 1; i < lineStart + line.size(); ++i) {
            if (startsHere[i]) {
                const auto starts = [&](const SqlToken &t) { return lineStart + t.start == i; };
                QVERIFY2(std::any_of(tokens.begin(), tokens.end(), starts), qPrintable(QString::number(i)));
            }
        }
        lineStart += line.size() + 1;
    }
    QCOMPARE(state, wholeEnd);
    QCOMPARE(SqlLexer::endState(text, dialect), wholeEnd);
}

void TestSqlLexer::keywords()
{
    QVERIFY(SqlLexer::isKeyword(u"SELECT"));
    QVERIFY(SqlLexer::isKeyword(u"group"));
    QVERIFY(SqlLexer::isKeyword(u"NvarChar"));
    QVERIFY(!SqlLexer::isKeyword(u"姓名"));
    QVERIFY(!SqlLexer::isKeyword(u"SELECTS"));
    QVERIFY(SqlLexer::isKeyword(u"autoIncrement"));
    QVERIFY(!SqlLexer::isKeyword(u"autoincrementautoincrement"));
    QVERIFY(!SqlLexer::isKeyword(u""));
    // A word that upper-cases to a keyword only beyond ASCII is none.
    QVERIFY(!SqlLexer::isKeyword(u"ſelect"));
}

void TestSqlLexer::unquoted_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<SqlDialect>("dialect");
    QTest::addColumn<QString>("value");
    QTest::newRow("string") << "'it''s'" << SqlDialect::Sqlite << "it's";
    QTest::newRow("national string") << "N'张三'" << SqlDialect::Tsql << "张三";
    QTest::newRow("unterminated string") << "'ab" << SqlDialect::Sqlite << "ab";
    QTest::newRow("double-quoted name") << "\"a\"\"b\"" << SqlDialect::Sqlite << "a\"b";
    QTest::newRow("bracket in T-SQL") << "[x]]y]" << SqlDialect::Tsql << "x]y";
    QTest::newRow("bracket in SQLite") << "[x]" << SqlDialect::Sqlite << "x";
    QTest::newRow("back-quoted") << "`a``b`" << SqlDialect::Sqlite << "a`b";
    QTest::newRow("bare word") << "姓名" << SqlDialect::Sqlite << "姓名";
}

void TestSqlLexer::unquoted()
{
    QFETCH(QString, text);
    QFETCH(SqlDialect, dialect);
    QFETCH(QString, value);
    const QList<SqlToken> tokens = SqlLexer::tokenize(text, dialect);
    QCOMPARE(tokens.size(), 1);
    QCOMPARE(SqlLexer::unquoted(text, tokens.first(), dialect), value);
}

QTEST_APPLESS_MAIN(TestSqlLexer)
#include "test_sqllexer.moc"
