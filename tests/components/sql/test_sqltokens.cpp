// SPDX-License-Identifier: GPL-3.0-or-later
// The token reader every reader of a statement's structure shares: the kind
// of each significant token, the word to compare, the plain name in the
// dialect, the bracket depth, and what the text leaves open at its end.

#include "components/sql/SqlTokens.h"

#include <QTest>

Q_DECLARE_METATYPE(SqlDialect)

namespace {

// Each token as "kind:plain" (a bracket, comma or semicolon as itself);
// a word by its upper-cased word. "/n" after it when inside n brackets.
QString shown(const SqlTokens &tokens)
{
    QStringList out;
    for (const SqlTokens::Token &t : tokens) {
        QString s;
        switch (t.kind) {
        case SqlTokens::Kind::Keyword:
            s = QStringLiteral("k:") + t.word;
            break;
        case SqlTokens::Kind::Name:
            s = QStringLiteral("n:") + t.word;
            break;
        case SqlTokens::Kind::QuotedName:
            s = QStringLiteral("q:") + t.name;
            break;
        case SqlTokens::Kind::String:
            s = QStringLiteral("s:") + t.name;
            break;
        case SqlTokens::Kind::Number:
            s = QStringLiteral("#:") + t.name;
            break;
        case SqlTokens::Kind::Open:
        case SqlTokens::Kind::Close:
        case SqlTokens::Kind::Comma:
        case SqlTokens::Kind::Semicolon:
            s = t.text.toString();
            break;
        case SqlTokens::Kind::Other:
            s = QStringLiteral("o:") + t.text.toString();
            break;
        case SqlTokens::Kind::None:
            s = QStringLiteral("none");
            break;
        }
        if (t.depth > 0)
            s += QStringLiteral("/") + QString::number(t.depth);
        out.append(s);
    }
    return out.join(QLatin1Char(' '));
}

} // namespace

class TestSqlTokens : public QObject
{
    Q_OBJECT

private slots:
    void tokens_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<SqlDialect>("dialect");
        QTest::addColumn<QString>("expected");
        const SqlDialect lite = SqlDialect::Sqlite;
        const SqlDialect tsql = SqlDialect::Tsql;
        QTest::newRow("words, names and marks")
            << "select p.姓名, count(*) FROM t;" << lite << "k:SELECT n:P o:. n:姓名 , k:COUNT ( o:*/1 ) k:FROM n:T ;";
        QTest::newRow("comments and white space left out")
            << "SELECT 1 -- x\n/* y */ + 2.5" << lite << "k:SELECT #:1 o:+ #:2.5";
        QTest::newRow("quoted names and strings, T-SQL")
            << "SELECT [a]]b], \"x\"\"y\", N'it''s'" << tsql << "k:SELECT q:a]b , q:x\"y , s:it's";
        QTest::newRow("] is not doubled in SQLite") << "SELECT [a]]b]" << lite << "k:SELECT q:a o:] n:B o:]";
        QTest::newRow("nested comment, T-SQL") << "SELECT /* a /* b */ c */ 1" << tsql << "k:SELECT #:1";
        QTest::newRow("no nesting in SQLite") << "SELECT /* a /* b */ c */ 1" << lite << "k:SELECT n:C o:* o:/ #:1";
        QTest::newRow("depth") << "((a), b)" << lite << "( (/1 n:A/2 )/1 ,/1 n:B/1 )";
        QTest::newRow("a close that closes nothing stays at 0") << "a), (b" << lite << "n:A ) , ( n:B/1";
        QTest::newRow("full-width marks are others") << "a，b" << lite << "n:A o:， n:B";
    }
    void tokens()
    {
        QFETCH(QString, sql);
        QFETCH(SqlDialect, dialect);
        QFETCH(QString, expected);
        const SqlTokens tokens(sql, dialect);
        QCOMPARE(shown(tokens), expected);
        for (const SqlTokens::Token &t : tokens)
            QCOMPARE(t.text, QStringView(sql).mid(t.start(), t.length()));
    }

    // What a text leaves open at its end: a string, quoted name or block
    // comment makes it incomplete; the completion list also stays shut in
    // a -- comment that runs to the end.
    void ends_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<SqlDialect>("dialect");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<bool>("inComment");
        QTest::addColumn<int>("unmatchedClose");
        QTest::addColumn<int>("openAtEnd");
        const SqlDialect lite = SqlDialect::Sqlite;
        const SqlDialect tsql = SqlDialect::Tsql;
        QTest::newRow("whole") << "SELECT (1)" << lite << true << false << -1 << 0;
        QTest::newRow("open string") << "SELECT 'abc" << lite << false << false << -1 << 0;
        QTest::newRow("open bracketed name") << "SELECT [abc" << tsql << false << false << -1 << 0;
        QTest::newRow("open block comment") << "SELECT 1 /* x" << lite << false << true << -1 << 0;
        QTest::newRow("nested comment still open") << "SELECT 1 /* /* */" << tsql << false << true << -1 << 0;
        QTest::newRow("nested comment closed in SQLite") << "SELECT 1 /* /* */" << lite << true << false << -1 << 0;
        QTest::newRow("line comment to the end") << "SELECT 1 -- x" << lite << true << true << -1 << 0;
        QTest::newRow("line comment, then a line") << "SELECT 1 -- x\n" << lite << true << false << -1 << 0;
        QTest::newRow("brackets left open") << "SELECT COUNT((1" << lite << true << false << -1 << 2;
        QTest::newRow("one close too many") << "SELECT 1) + (2)) + (3" << lite << true << false << 2 << 1;
    }
    void ends()
    {
        QFETCH(QString, sql);
        QFETCH(SqlDialect, dialect);
        QFETCH(bool, complete);
        QFETCH(bool, inComment);
        QFETCH(int, unmatchedClose);
        QFETCH(int, openAtEnd);
        const SqlTokens tokens(sql, dialect);
        QCOMPARE(tokens.complete(), complete);
        QCOMPARE(tokens.endsInComment(), inComment);
        QCOMPARE(tokens.unmatchedClose(), unmatchedClose);
        QCOMPARE(tokens.openAtEnd(), openAtEnd);
    }

    // Readers look one past either end; a quoted name compares as the bare
    // name it stands for, a string by its exact text.
    void lookingAndComparing()
    {
        const QString sql = QStringLiteral("SELECT [姓名], 姓名, 'a', 'A'");
        const SqlTokens tokens(sql, SqlDialect::Tsql);
        for (const int i : {-1, tokens.size()}) {
            QCOMPARE(tokens.at(i).kind, SqlTokens::Kind::None);
            QVERIFY(tokens.at(i).word.isEmpty());
            QVERIFY(!tokens.at(i).is(u")"));
            QVERIFY(!tokens.at(i).isWord() && !tokens.at(i).isName());
        }
        QCOMPARE(tokens.at(1).folded(), tokens.at(3).folded());
        QVERIFY(tokens.at(5).folded() != tokens.at(7).folded());
    }
};

QTEST_APPLESS_MAIN(TestSqlTokens)
#include "test_sqltokens.moc"
