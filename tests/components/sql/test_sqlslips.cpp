// SPDX-License-Identifier: GPL-3.0-or-later
// The learner's usual slips, as a table: which are found, where, with what
// message, and the look-alikes that are no slip.

#include "components/sql/SqlSlips.h"

#include <QTest>

// The data columns hold these enums, so they must be declared as metatypes; without this,
// addColumn and QFETCH cannot store or read them.
Q_DECLARE_METATYPE(SqlDialect)
Q_DECLARE_METATYPE(SqlSlipKind)

class TestSqlSlips : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs each slot once for every row that its _data slot adds, with the row's columns
    // fetched by name.
    void slips_data();
    void slips();
    void messages_data();
    void messages();
};

namespace {

// Each slip as the text it covers.
QStringList covered(const QString &sql, const QList<SqlSlip> &slips)
{
    // The list keeps the order that find returns, so a row's expected list also checks that order.
    // A wrong start or length shows up as a wrong piece of text, not as a bare number.
    QStringList out;
    for (const SqlSlip &s : slips)
        out.append(sql.mid(s.start, s.length));
    return out;
}

} // namespace

void TestSqlSlips::slips_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<SqlDialect>("dialect");
    // Passed to find as its third argument. In these rows SQLite always goes with true and T-SQL
    // with false.
    QTest::addColumn<bool>("localFile");
    QTest::addColumn<QStringList>("found"); // the text each slip covers, in order

    const auto sqlite = SqlDialect::Sqlite;
    const auto tsql = SqlDialect::Tsql;
    // The Chinese names around the comma are not slips; only the full-width comma itself is
    // covered.
    QTest::newRow("full-width comma") << "SELECT 姓名，工资 FROM 人员信息表" << sqlite << true << QStringList{"，"};
    // Each mark is a slip of its own, listed in text order. The full-width quotes do not open a
    // string, so “a” gives two one-character slips, and the half-width comma after it gives none.
    QTest::newRow("every full-width mark, in order")
        << "SELECT COUNT（*），“a”, ‘b’ FROM t WHERE x ＝ 1 OR y ＜ 2 OR z ＞ 3；" << tsql << false
        << QStringList{"（", "）", "，", "“", "”", "‘", "’", "＝", "＜", "＞", "；"};
    // Text inside a single-quoted string, a -- comment or a block comment is never searched for
    // full-width marks.
    QTest::newRow("full-width marks inside strings and comments are none")
        << "SELECT '姓名，工资（）' -- 注释，（）\n/* “” */ FROM t" << sqlite << true << QStringList{};
    // A run of consecutive full-width letters is one slip covering the whole run, not one slip per
    // letter.
    QTest::newRow("full-width letters") << "ＳＥＬＥＣＴ 姓名 FROM t" << sqlite << true << QStringList{"ＳＥＬＥＣＴ"};
    // A run inside a word covers only its full-width part: FＲＯM gives ＲＯ, leaving F and M out. The
    // trailing digit of a Chinese name, the full-width underscore and a lone digit are each a run
    // of their own.
    QTest::newRow("full-width letters and digits inside words, one slip a run")
        << "SELECT 姓名 FＲＯM 人员信息表２ WHERE 编号 = 1 AND x＿y > ０" << tsql << false
        << QStringList{"ＲＯ", "２", "＿", "０"};
    // The byte order mark at position 0 counts like the other zero-width characters, and each one
    // is a one-character slip.
    QTest::newRow("every zero-width character")
        << QChar(0xFEFF) + QString::fromUtf16(u"SEL\u200BECT a\u200C, b\u200D FROM\u2060 t") << sqlite << true
        << QStringList{QString(QChar(0xFEFF)), QString(QChar(0x200B)), QString(QChar(0x200C)), QString(QChar(0x200D)),
                       QString(QChar(0x2060))};
    // Unlike full-width letters, adjacent zero-width characters are not merged, so two side by
    // side give two slips.
    QTest::newRow("two zero-width spaces side by side") << QString::fromUtf16(u"SELECT\u200B\u200B 1") << sqlite << true
                                                        << QStringList{QString(QChar(0x200B)), QString(QChar(0x200B))};
    // None of the content of single-quoted strings, double-quoted names, bracketed names or either
    // kind of comment is searched for these characters.
    QTest::newRow("full-width letters and zero-width ones in strings, quoted names and comments are none")
        << QString::fromUtf16(u"SELECT 'ＡＢ\u200B１', \"Ｎａｍｅ\u200B\", [ｘ\u200D] -- ＳＥＬ\u200BＥＣＴ\n"
                              u"/* ｆｕｌｌ\u2060 */ FROM t")
        << tsql << false << QStringList{};
    // U+3000 is treated as white space between words, so it gives no slip.
    QTest::newRow("the full-width space is white space")
        << QString::fromUtf16(u"SELECT\u3000姓名\u3000FROM t") << sqlite << true << QStringList{};
    // The slip spans from the operator to the end of NULL, including the space between them.
    QTest::newRow("= NULL") << "SELECT * FROM t WHERE 工资 = NULL" << sqlite << true << QStringList{"= NULL"};
    // Both not-equal operators count, and NULL is matched in any letter case.
    QTest::newRow("<> NULL and != null") << "SELECT * FROM t WHERE a <> NULL AND b != null" << tsql << false
                                         << QStringList{"<> NULL", "!= null"};
    QTest::newRow("IS NULL is right") << "SELECT * FROM t WHERE a IS NULL OR b IS NOT NULL" << sqlite << true
                                      << QStringList{};
    // In SET, a = NULL assigns a value and is left alone. The same text after WHERE is a
    // comparison and is reported.
    QTest::newRow("assignments of NULL are none")
        << "UPDATE t SET a = NULL, b = 1 WHERE c = NULL" << sqlite << true << QStringList{"= NULL"};
    // A default in DECLARE, a variable assigned in SELECT and one set with SET are all
    // assignments, so none is reported.
    QTest::newRow("T-SQL variables set to NULL")
        << "DECLARE @v INT = NULL; SELECT @v = NULL; SET @v = NULL" << tsql << false << QStringList{};
    // Inside the bracketed subquery the WHERE comparison is reported, even though the subquery
    // sits in a SET clause.
    QTest::newRow("NULL compared in a subquery of SET")
        << "UPDATE t SET a = (SELECT MAX(x) FROM u WHERE y = NULL)" << sqlite << true << QStringList{"= NULL"};
    // The slip covers the double-quoted value together with its quotes.
    QTest::newRow("double-quoted value compared")
        << "SELECT * FROM 人员信息表 WHERE 姓名 = \"张三\"" << sqlite << true << QStringList{"\"张三\""};
    // Values in a LIKE pattern and in an IN list are reported; the single-quoted 'y' among them is
    // not.
    QTest::newRow("double-quoted values in LIKE and IN")
        << "SELECT * FROM t WHERE a LIKE \"张%\" OR b IN (\"x\", 'y', \"z\")" << tsql << false
        << QStringList{"\"张%\"", "\"x\"", "\"z\""};
    // Double quotes in the column list name columns and give no slip; only the double-quoted
    // values in VALUES are reported.
    QTest::newRow("double-quoted values in VALUES")
        << "INSERT INTO t (\"a\", \"b\") VALUES (1, \"张三\"), (2, \"李四\")" << sqlite << true
        << QStringList{"\"张三\"", "\"李四\""};
    // Double quotes around a selected column, a table name with a space, an alias and both sides
    // of a qualified name all stand for names.
    QTest::newRow("double-quoted names are none")
        << "SELECT \"姓名\" FROM \"人员 表\" AS \"p\" JOIN u ON \"p\".x = \"u\".y" << sqlite << true << QStringList{};
    // The slip covers only the column name that is neither in GROUP BY nor inside an aggregate.
    QTest::newRow("column neither grouped nor aggregated")
        << "SELECT 部门编号, 姓名, COUNT(*) FROM 人员信息表 GROUP BY 部门编号" << sqlite << true << QStringList{"姓名"};
    // The same text as the row above gives nothing with T-SQL and false.
    QTest::newRow("not looked for on a server")
        << "SELECT 部门编号, 姓名, COUNT(*) FROM 人员信息表 GROUP BY 部门编号" << tsql << false << QStringList{};
    // Each of these counts as grouped or allowed: a qualified column whose bare name is grouped, a
    // double-quoted name inside UPPER whose bare name is grouped, aggregates with DISTINCT or
    // inside arithmetic, literals, and an ORDER BY that uses an alias.
    QTest::newRow("grouped, aggregated, qualified, aliased, in expressions")
        << "SELECT p.部门编号 AS 部门, UPPER(\"职务\") 职, COUNT(DISTINCT 姓名), SUM(工资) * 2, 1, 'x' "
           "FROM 人员信息表 p GROUP BY 部门编号, 职务 HAVING COUNT(*) > 1 ORDER BY 部门"
        << sqlite << true << QStringList{};
    // An expression counts as grouped when GROUP BY holds the same expression.
    QTest::newRow("an expression grouped as a whole")
        << "SELECT 工资 / 1000, COUNT(*) FROM t GROUP BY 工资 / 1000" << sqlite << true << QStringList{};
    // GROUP BY by column number gives no slip for the selected column.
    QTest::newRow("grouped by the column's number")
        << "SELECT 部门编号, COUNT(*) FROM t GROUP BY 1" << sqlite << true << QStringList{};
    // Each statement is checked against its own GROUP BY. UPPER is not an aggregate, so the 姓名
    // inside it is reported, and a bare * is reported as a whole.
    QTest::newRow("a column inside a function, and *")
        << "SELECT UPPER(姓名), COUNT(*) FROM t GROUP BY 部门编号;\nSELECT * FROM t GROUP BY a" << sqlite << true
        << QStringList{"姓名", "*"};
    // The outer SELECT has no GROUP BY, so its 姓名 is fine; each subquery is checked only against
    // its own grouping.
    QTest::newRow("a subquery has its own grouping")
        << "SELECT 姓名, (SELECT COUNT(*) FROM u GROUP BY u.k) FROM t WHERE x IN "
           "(SELECT 部门编号 FROM t GROUP BY 部门编号)"
        << sqlite << true << QStringList{};
    // The derived table's column is reported; the outer * is not, because the outer query has no
    // GROUP BY.
    QTest::newRow("a subquery's column not grouped")
        << "SELECT * FROM (SELECT 部门编号, 姓名 FROM t GROUP BY 部门编号) x" << sqlite << true << QStringList{"姓名"};
    QTest::newRow("no GROUP BY, no slip")
        << "SELECT 部门编号, 姓名 FROM t ORDER BY 1" << sqlite << true << QStringList{};
    // Slips of four kinds come back in text order, not sorted by kind.
    QTest::newRow("one of each, by position")
        << "SELECT 部门编号, 姓名 FROM t WHERE 姓名 = \"张三\" AND 工资 = NULL GROUP BY 部门编号；" << sqlite << true
        << QStringList{"姓名", "\"张三\"", "= NULL", "；"};
    QTest::newRow("empty") << "" << sqlite << true << QStringList{};
    // The unterminated string hides whatever follows it, but the comma before it is still found.
    QTest::newRow("cut off") << "SELECT 姓名， 'abc" << sqlite << true << QStringList{"，"};
    // An unterminated double-quoted piece is not reported as a value.
    QTest::newRow("a double-quoted piece cut off is no value")
        << "SELECT 1 WHERE a = \"张三" << sqlite << true << QStringList{};
}

void TestSqlSlips::slips()
{
    QFETCH(QString, sql);
    QFETCH(SqlDialect, dialect);
    QFETCH(bool, localFile);
    QFETCH(QStringList, found);
    // Kept so that the second comparison shows find leaves its argument as it was.
    const QString before = sql;
    QCOMPARE(covered(sql, SqlSlips::find(sql, dialect, localFile)), found);
    QCOMPARE(sql, before);
}

// Each row's text holds exactly one slip, so its whole message and its kind can be compared.
void TestSqlSlips::messages_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("message");
    QTest::addColumn<SqlSlipKind>("kind");
    QTest::newRow("comma") << "SELECT 姓名，工资 FROM t"
                           << "你用了全角逗号“，”，SQL 只认半角逗号“,”" << SqlSlipKind::FullWidth;
    QTest::newRow("bracket") << "SELECT COUNT（*) FROM t"
                             << "你用了全角左括号“（”，SQL 只认半角左括号“(”" << SqlSlipKind::FullWidth;
    QTest::newRow("equals") << "SELECT 1 WHERE 1 ＝ 1"
                            << "你用了全角等号“＝”，SQL 只认半角等号“=”" << SqlSlipKind::FullWidth;
    // Only the opening mark is full-width here. The expected message for a quote differs from the
    // other marks because it mentions text.
    QTest::newRow("single quote") << "SELECT ‘a' FROM t"
                                  << "你用了全角单引号“‘”，SQL 的文字只认半角单引号“'”" << SqlSlipKind::FullWidth;
    // The message spells out the half-width form of the whole run.
    QTest::newRow("full-width letters") << "ＳＥＬＥＣＴ 1"
                                        << "你用了全角字母“ＳＥＬＥＣＴ”，SQL 只认半角字母“SELECT”"
                                        << SqlSlipKind::FullWidth;
    QTest::newRow("full-width digits") << "SELECT １２"
                                       << "你用了全角数字“１２”，SQL 只认半角数字“12”" << SqlSlipKind::FullWidth;
    // A run that mixes letters and digits is one slip, and its message names both.
    QTest::newRow("full-width letters and digits")
        << "SELECT ａ１ FROM t"
        << "你用了全角字母和数字“ａ１”，SQL 只认半角字母和数字“a1”" << SqlSlipKind::FullWidth;
    // Marks without a wording of their own get the general "symbol" message.
    QTest::newRow("another full-width mark") << "SELECT ＊ FROM t"
                                             << "你用了全角符号“＊”，SQL 只认半角符号“*”" << SqlSlipKind::FullWidth;
    // An invisible-character message names the character and its code point.
    QTest::newRow("zero-width space") << QString::fromUtf16(u"SEL\u200BECT 1")
                                      << "这里夹着一个看不见的字符（零宽空格 U+200B），SQL 不认它：把它删掉"
                                      << SqlSlipKind::Invisible;
    QTest::newRow("byte order mark") << QChar(0xFEFF) + QStringLiteral("SELECT 1")
                                     << "这里夹着一个看不见的字符（字节顺序标记 U+FEFF），SQL 不认它：把它删掉"
                                     << SqlSlipKind::Invisible;
    QTest::newRow("= NULL") << "SELECT 1 WHERE a = NULL"
                            << "“= NULL”永远不成立，什么也选不出：判断空值要写 IS NULL" << SqlSlipKind::NullComparison;
    // The suggested fix follows the operator: = points to IS NULL, and <> points to IS NOT NULL.
    QTest::newRow("<> NULL") << "SELECT 1 WHERE a <> NULL"
                             << "“<> NULL”永远不成立，什么也选不出：判断非空要写 IS NOT NULL"
                             << SqlSlipKind::NullComparison;
    // The message quotes the value as written and rewrites it single-quoted, doubling the inner
    // apostrophe: it's becomes 'it''s'.
    QTest::newRow("double quotes")
        << "SELECT 1 WHERE a = \"it's\""
        << "双引号括起的 \"it's\" 是名字（列名、表名），不是文字：文字要用单引号，写成 'it''s'"
        << SqlSlipKind::DoubleQuotedString;
    // Each of CR and LF shows as one space in the message, so 张\r\n三 appears with two spaces
    // between the characters.
    QTest::newRow("a line break in a quoted value")
        << "SELECT 1 WHERE a = \"张\r\n三\""
        << "双引号括起的 \"张  三\" 是名字（列名、表名），不是文字：文字要用单引号，写成 '张  三'"
        << SqlSlipKind::DoubleQuotedString;
    // The bracketed name appears bare, without its brackets. The message cites SQL Server even
    // though find runs here with SQLite.
    QTest::newRow("not grouped") << "SELECT a, [姓 名] FROM t GROUP BY a"
                                 << "“姓 名”既不在 GROUP BY 里，也不在聚合函数里：SQL Server 会拒绝（错误 8120）"
                                 << SqlSlipKind::NotGrouped;
}

void TestSqlSlips::messages()
{
    QFETCH(QString, sql);
    QFETCH(QString, message);
    QFETCH(SqlSlipKind, kind);
    // Every row uses SQLite with true, the pair under which the grouping check runs in the slips
    // table.
    const QList<SqlSlip> slips = SqlSlips::find(sql, SqlDialect::Sqlite, true);
    // The count is checked first, so first() below is never called on an empty list.
    QCOMPARE(slips.size(), 1);
    QCOMPARE(slips.first().message, message);
    QCOMPARE(slips.first().kind, kind);
    // The message stays on one line; the line-break row is the one that exercises this.
    QVERIFY(!slips.first().message.contains(QLatin1Char('\n')));
    QVERIFY(!slips.first().message.contains(QLatin1Char('\r')));
}

QTEST_APPLESS_MAIN(TestSqlSlips)
#include "test_sqlslips.moc"
