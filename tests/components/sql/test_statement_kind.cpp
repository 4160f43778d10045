// SPDX-License-Identifier: GPL-3.0-or-later
// What kind of statement a text is, in both dialects: a single read-only
// SELECT (what the exercise check, the steps and the course tools run), and
// one that may change the schema (after which the program reads its tables
// again). Strings, quoted names and comments never count.
#include "components/sql/StatementKind.h"

#include <QTest>

// Needed so that the dialect can be a data column and be read back with QFETCH.
Q_DECLARE_METATYPE(SqlDialect)

class TestStatementKind : public QObject
{
    Q_OBJECT

private slots:
    void singleReadOnlySelect_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<SqlDialect>("dialect");
        QTest::addColumn<bool>("readOnly");
        const SqlDialect lite = SqlDialect::Sqlite;
        const SqlDialect tsql = SqlDialect::Tsql;
        QTest::newRow("plain query") << "select * from t" << lite << true;
        QTest::newRow("WITH query") << "WITH c AS (SELECT 1 AS a) SELECT a FROM c" << lite << true;
        // Extra semicolons and a trailing comment do not add a statement.
        QTest::newRow("closing semicolons and a comment") << "SELECT 1;;\n-- 完\n" << lite << true;
        // Bracketed names, even a keyword such as delete, are names and not commands.
        QTest::newRow("bracketed names") << "SELECT [名字], [delete] FROM [人员 信息表]" << tsql << true;
        // In T-SQL, ]] is an escaped bracket, so the ; and DROP stay inside the name. The next row
        // shows SQLite reading the same text differently.
        QTest::newRow("]] inside a bracketed name") << "SELECT [a]]; DROP TABLE t] FROM t" << tsql << true;
        // SQLite ends the name at the first ], leaving ; DROP TABLE t as a second statement.
        QTest::newRow("]] ends the name in SQLite") << "SELECT [a]]; DROP TABLE t] FROM t" << lite << false;
        QTest::newRow("N string") << "SELECT * FROM t WHERE 姓名 = N'张三; DELETE FROM t'" << tsql << true;
        QTest::newRow("N string with a quote") << "SELECT N'it''s; drop' AS x" << tsql << true;
        QTest::newRow("nested block comments") << "SELECT 1 /* a /* b */ DELETE FROM t */" << tsql << true;
        QTest::newRow("SQLite does not nest them") << "SELECT 1 /* a /* b */ DELETE FROM t */" << lite << false;
        // An unclosed comment leaves the text incomplete, and incomplete text never counts as a
        // read-only SELECT.
        QTest::newRow("a nested comment left open") << "SELECT 1 /* a /* b */" << tsql << false;
        QTest::newRow("second statement after ;") << "SELECT 1; SELECT 2" << lite << false;
        QTest::newRow("second statement, T-SQL") << "SELECT [a] FROM t;\r\nDELETE FROM t" << tsql << false;
        // INTO makes this SELECT create a table, so it is not read-only.
        QTest::newRow("SELECT INTO") << "SELECT * INTO t2 FROM t" << tsql << false;
        // The statement's first word alone does not decide: a WITH followed by DELETE is rejected.
        QTest::newRow("WITH, then DELETE") << "WITH d AS (SELECT 1 AS a) DELETE FROM t" << tsql << false;
        // A string run by EXEC counts as not read-only, whatever the string holds.
        QTest::newRow("EXEC of a string") << "EXEC('SELECT 1')" << tsql << false;
        QTest::newRow("open bracketed name") << "SELECT [名字" << tsql << false;
        QTest::newRow("open N string") << "SELECT N'abc" << tsql << false;
        // With no statement at all, the answer is false.
        QTest::newRow("empty") << "" << lite << false;
        QTest::newRow("only a comment") << "  -- SELECT 1" << lite << false;
    }
    void singleReadOnlySelect()
    {
        QFETCH(QString, sql);
        QFETCH(SqlDialect, dialect);
        QFETCH(bool, readOnly);
        QCOMPARE(StatementKind::isSingleReadOnlySelect(sql, dialect), readOnly);
        // The overload taking a prepared SqlTokens must agree with the one taking text and a
        // dialect.
        QCOMPARE(StatementKind::isSingleReadOnlySelect(SqlTokens(sql, dialect)), readOnly);
    }

    void statementCount_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<SqlDialect>("dialect");
        QTest::addColumn<int>("count");
        const SqlDialect lite = SqlDialect::Sqlite;
        const SqlDialect tsql = SqlDialect::Tsql;
        QTest::newRow("one") << "SELECT * FROM 部门表" << lite << 1;
        // Pieces holding nothing but white space between semicolons are not counted.
        QTest::newRow("closing semicolons") << "SELECT 1;\n;  ;" << lite << 1;
        QTest::newRow("leading semicolon") << "; SELECT 1" << lite << 1;
        // Comments after the last statement, even one holding SELECT 2;, add nothing.
        QTest::newRow("comments after the end") << "SELECT 1; -- 下一条\n/* SELECT 2; */" << lite << 1;
        QTest::newRow("two") << "SELECT * FROM 部门表; UPDATE 课程表 SET 学时 = 学时 + 1 WHERE 课程编号 = 1" << lite
                             << 2;
        QTest::newRow("two on lines, T-SQL") << "SELECT [a] FROM t;\r\nDELETE FROM t;" << tsql << 2;
        QTest::newRow("three") << "SELECT 1;SELECT 2;SELECT 3" << lite << 3;
        QTest::newRow("semicolon in a string") << "SELECT ';' AS x, N';' AS y" << tsql << 1;
        QTest::newRow("semicolon in a quoted name") << "SELECT [a;b], \"c;d\" FROM t" << tsql << 1;
        QTest::newRow("semicolon in a line comment") << "SELECT 1 -- ; DELETE FROM t\nFROM t" << lite << 1;
        // The second statement counts although its string is open, and the ; inside that string
        // does not split it, so the count is 2, not 3.
        QTest::newRow("open string") << "SELECT 1; SELECT 'a;" << lite << 2;
        QTest::newRow("empty") << "" << lite << 0;
        // Pieces holding only comments count as empty.
        QTest::newRow("only comments and semicolons") << " -- x\n; /* y */ ;" << lite << 0;
    }
    void statementCount()
    {
        QFETCH(QString, sql);
        QFETCH(SqlDialect, dialect);
        QFETCH(int, count);
        QCOMPARE(StatementKind::statementCount(sql, dialect), count);
    }

    void mayChangeSchema_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<SqlDialect>("dialect");
        QTest::addColumn<bool>("changes");
        const SqlDialect lite = SqlDialect::Sqlite;
        const SqlDialect tsql = SqlDialect::Tsql;
        QTest::newRow("create table") << "CREATE TABLE t (a INTEGER)" << lite << true;
        QTest::newRow("create, lower case") << "create table t (x int)" << lite << true;
        // Any statement in the text counts, whatever its letter case: here the DROP in the second
        // statement.
        QTest::newRow("lower case, lines") << "select 1;\r\ndrop table t" << lite << true;
        QTest::newRow("alter") << "Alter Table t ADD b INTEGER" << lite << true;
        QTest::newRow("alter, upper case") << "ALTER TABLE t ADD y int" << lite << true;
        QTest::newRow("drop") << "DROP TABLE t" << lite << true;
        QTest::newRow("create view") << "create view v as select 1" << lite << true;
        // SELECT INTO counts because it creates a table.
        QTest::newRow("select into") << "SELECT * INTO t2 FROM t" << lite << true;
        QTest::newRow("query") << "SELECT * FROM 人员信息表" << lite << false;
        // Only whole words count; names that merely contain CREATE, DROP or ALTER do not.
        QTest::newRow("words that contain them") << "SELECT created, dropped FROM alterations" << lite << false;
        QTest::newRow("insert") << "INSERT INTO 课程表 VALUES (9, '新课', 4, '技术')" << lite << false;
        // INSERT changes rows, not the schema, even when fed by a SELECT.
        QTest::newRow("insert select") << "INSERT INTO t SELECT * FROM t" << lite << false;
        QTest::newRow("in a string and a comment") << "SELECT 'create' FROM t -- drop" << lite << false;
        QTest::newRow("bracketed name") << "SELECT [create], N'drop' FROM t" << tsql << false;
        QTest::newRow("in a nested comment") << "/* /* */ DROP TABLE t */ SELECT 1" << tsql << false;
        QTest::newRow("after a comment SQLite ends") << "/* /* */ DROP TABLE t */ SELECT 1" << lite << true;
    }
    void mayChangeSchema()
    {
        QFETCH(QString, sql);
        QFETCH(SqlDialect, dialect);
        QFETCH(bool, changes);
        QCOMPARE(StatementKind::mayChangeSchema(sql, dialect), changes);
    }
};

QTEST_APPLESS_MAIN(TestStatementKind)
#include "test_statement_kind.moc"
