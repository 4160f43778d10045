// SPDX-License-Identifier: GPL-3.0-or-later
// Names and texts the program puts into SQL it builds: each quoted as its
// dialect reads it, and read back by the lexer as one token standing for
// exactly what was quoted, whatever quotes, keywords or Chinese it holds.
#include "components/sql/SqlLexer.h"
#include "components/sql/SqlText.h"

#include <QTest>

// Needed so that the dialect can be a data column and be read back with QFETCH.
Q_DECLARE_METATYPE(SqlDialect)

namespace {

// The one token a quoted piece is read as, and the value it stands for;
// an empty value and a token count other than one when the lexer cuts it.
QString readBack(const QString &quoted, SqlDialect dialect, SqlTokenKind kind)
{
    // All three failure cases return the marker text, so a failing QCOMPARE prints how many tokens
    // the text was cut into. A terminated token of the right kind is unquoted instead.
    const QList<SqlToken> tokens = SqlLexer::tokenize(quoted, dialect);
    if (tokens.size() != 1 || tokens.first().kind != kind || tokens.first().unterminated)
        return QStringLiteral("<cut into %1 tokens>").arg(tokens.size());
    // Removes the quotes and undoes the doubling, giving the value the token stands for.
    return SqlLexer::unquoted(quoted, tokens.first(), dialect);
}

} // namespace

class TestSqlText : public QObject
{
    Q_OBJECT

private slots:
    void name_data()
    {
        QTest::addColumn<SqlDialect>("dialect");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("quoted");
        const SqlDialect lite = SqlDialect::Sqlite;
        const SqlDialect tsql = SqlDialect::Tsql;
        QTest::newRow("Chinese, SQLite") << lite << "人员信息表"
                                         << "\"人员信息表\"";
        QTest::newRow("Chinese, T-SQL") << tsql << "人员信息表"
                                        << "[人员信息表]";
        // Bracketing a keyword makes it read as a name.
        QTest::newRow("keyword") << tsql << "order"
                                 << "[order]";
        QTest::newRow("space") << lite << "SQL 语句"
                               << "\"SQL 语句\"";
        // SQLite wraps names in double quotes, so an inner double quote is doubled: a"b becomes
        // "a""b".
        QTest::newRow("double quote, SQLite") << lite << "a\"b"
                                              << "\"a\"\"b\"";
        // Inside T-SQL brackets a double quote needs no escape.
        QTest::newRow("double quote, T-SQL") << tsql << "a\"b"
                                             << "[a\"b]";
        // Only ] is doubled, so the rest of the text stays inside the name; the read-back in
        // name() shows it is one QuotedName token.
        QTest::newRow("closing bracket, T-SQL") << tsql << "x]; DROP TABLE t --"
                                                << "[x]]; DROP TABLE t --]";
        QTest::newRow("closing bracket, SQLite") << lite << "x]y"
                                                 << "\"x]y\"";
        // An opening bracket inside the name is left single.
        QTest::newRow("opening bracket") << tsql << "[a"
                                         << "[[a]";
        QTest::newRow("single quote") << tsql << "it's"
                                      << "[it's]";
        // The empty name still gets a pair of quotes.
        QTest::newRow("empty") << lite << ""
                               << "\"\"";
    }

    void name()
    {
        QFETCH(SqlDialect, dialect);
        QFETCH(QString, name);
        QFETCH(QString, quoted);
        QCOMPARE(SqlText::name(dialect, name), quoted);
        // The empty row is only compared as text and is not read back.
        if (!name.isEmpty())
            QCOMPARE(readBack(quoted, dialect, SqlTokenKind::QuotedName), name);
    }

    // Each part is quoted on its own and the parts are joined by a dot; with an empty schema only
    // the table is quoted.
    void qualifiedName_data()
    {
        QTest::addColumn<SqlDialect>("dialect");
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("schema and table") << SqlDialect::Tsql << "dbo"
                                          << "练习记录"
                                          << "[dbo].[练习记录]";
        // The dot stays inside the schema's brackets, and the table's ] becomes ]] before the
        // closing bracket, giving three in a row.
        QTest::newRow("learner schema with a dot") << SqlDialect::Tsql << "s1.a"
                                                   << "t]"
                                                   << "[s1.a].[t]]]";
        QTest::newRow("no schema, T-SQL") << SqlDialect::Tsql << ""
                                          << "t"
                                          << "[t]";
        QTest::newRow("no schema, SQLite") << SqlDialect::Sqlite << ""
                                           << "t"
                                           << "\"t\"";
        // In SQLite the schema part names an attached database, and each part follows the
        // double-quote rule.
        QTest::newRow("attached database, SQLite") << SqlDialect::Sqlite << "main"
                                                   << "a\"b"
                                                   << "\"main\".\"a\"\"b\"";
    }

    void qualifiedName()
    {
        QFETCH(SqlDialect, dialect);
        QFETCH(QString, schema);
        QFETCH(QString, table);
        QFETCH(QString, quoted);
        QCOMPARE(SqlText::qualifiedName(dialect, schema, table), quoted);
    }

    // plain comes from text, which takes no dialect; national comes from nationalText, which adds
    // N in T-SQL and equals plain in SQLite.
    void text_data()
    {
        QTest::addColumn<SqlDialect>("dialect");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("national");
        const SqlDialect lite = SqlDialect::Sqlite;
        const SqlDialect tsql = SqlDialect::Tsql;
        QTest::newRow("Chinese, T-SQL") << tsql << "张三"
                                        << "'张三'"
                                        << "N'张三'";
        QTest::newRow("Chinese, SQLite") << lite << "张三"
                                         << "'张三'"
                                         << "'张三'";
        QTest::newRow("quote inside") << tsql << "O'Brien"
                                      << "'O''Brien'"
                                      << "N'O''Brien'";
        // The leading quote is doubled, so the result opens with three quotes and the whole input
        // stays one string.
        QTest::newRow("statement inside") << lite << "'; DELETE FROM t; --"
                                          << "'''; DELETE FROM t; --'"
                                          << "'''; DELETE FROM t; --'";
        // A line break is kept as is inside the quotes and still reads back as one token.
        QTest::newRow("line break") << tsql << "a\r\nb"
                                    << "'a\r\nb'"
                                    << "N'a\r\nb'";
        // An empty value gives an empty quoted string, which is different from NULL.
        QTest::newRow("empty, not NULL") << tsql << ""
                                         << "''"
                                         << "N''";
        QTest::newRow("null") << tsql << QString() << "NULL"
                              << "NULL";
    }

    void text()
    {
        QFETCH(SqlDialect, dialect);
        QFETCH(QString, value);
        QFETCH(QString, plain);
        QFETCH(QString, national);
        QCOMPARE(SqlText::text(value), plain);
        QCOMPARE(SqlText::nationalText(dialect, value), national);
        // A null value becomes the bare word NULL, which is not a String token, so it is not read
        // back.
        if (!value.isNull()) {
            QCOMPARE(readBack(plain, dialect, SqlTokenKind::String), value);
            QCOMPARE(readBack(national, dialect, SqlTokenKind::String), value);
        }
    }
};

QTEST_APPLESS_MAIN(TestSqlText)
#include "test_sqltext.moc"
