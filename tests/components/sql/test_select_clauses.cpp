// SPDX-License-Identifier: GPL-3.0-or-later
// Cutting a SELECT into its clauses, as a table of statements and the
// clauses read from them.

#include "components/sql/SelectClauses.h"

#include <QtTest>

using namespace SelectClauses;

namespace {

QString join(JoinKind kind)
{
    switch (kind) {
    case JoinKind::First:
        return QStringLiteral("first");
    case JoinKind::Comma:
        return QStringLiteral("comma");
    case JoinKind::Inner:
        return QStringLiteral("inner");
    case JoinKind::Left:
        return QStringLiteral("left");
    case JoinKind::Right:
        return QStringLiteral("right");
    case JoinKind::Full:
        return QStringLiteral("full");
    case JoinKind::Cross:
        return QStringLiteral("cross");
    case JoinKind::Natural:
        return QStringLiteral("natural");
    }
    return {};
}

/// One line per clause: "name=content", the sources as "alias:join:table[:on]",
/// WITH's named queries as "named=name:query[:recursive]".
QString describe(const QString &sql, SqlDialect dialect)
{
    const Statement s = cut(sql, dialect);
    if (!s.ok)
        return QStringLiteral("error: ") + s.error;
    QStringList parts;
    if (s.with.present())
        parts << QStringLiteral("with=") + s.with.text(sql);
    for (const NamedQuery &named : s.named) {
        QString text = QStringLiteral("named=") + named.name + QLatin1Char(':') + named.query.text(sql);
        if (named.recursive)
            text += QStringLiteral(":recursive");
        parts << text;
    }
    for (int b = 0; b < s.branches.size(); ++b) {
        const Core &c = s.branches[b];
        if (b > 0)
            parts << QStringLiteral("op=") + s.setOperators[b - 1];
        if (c.distinct)
            parts << QStringLiteral("distinct");
        if (c.top.present())
            parts << QStringLiteral("top=") + c.top.content(sql);
        parts << QStringLiteral("select=") + c.list.content(sql);
        for (const Source &src : c.sources) {
            QString text = src.alias + QLatin1Char(':') + join(src.join) + QLatin1Char(':') + src.table.text(sql);
            if (src.on.present())
                text += QLatin1Char(':') + src.on.content(sql);
            if (src.usingColumns.present())
                text += QStringLiteral(":using ") + src.usingColumns.content(sql);
            parts << text;
        }
        if (c.where.present())
            parts << QStringLiteral("where=") + c.where.content(sql);
        if (c.groupBy.present())
            parts << QStringLiteral("group=") + c.groupBy.content(sql);
        if (c.having.present())
            parts << QStringLiteral("having=") + c.having.content(sql);
    }
    if (s.orderBy.present())
        parts << QStringLiteral("order=") + s.orderBy.content(sql);
    if (s.limit.present())
        parts << QStringLiteral("limit=") + s.limit.text(sql);
    return parts.join(QStringLiteral(" | "));
}

} // namespace

class TestSelectClauses : public QObject
{
    Q_OBJECT

private slots:
    void clauses_data();
    void clauses();
    void clauseSpans();
    void helpers();
};

void TestSelectClauses::clauses_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("tsql");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one table") << QStringLiteral("SELECT 姓名 FROM 人员信息表") << false
                               << QStringLiteral("select=姓名 | 人员信息表:first:人员信息表");
    QTest::newRow("two tables, aliases") << QStringLiteral("select p.姓名, d.部门名称 from 人员信息表 p, 部门表 AS d")
                                         << false
                                         << QStringLiteral("select=p.姓名, d.部门名称 | p:first:人员信息表 p | "
                                                           "d:comma:部门表 AS d");
    QTest::newRow("joins") << QStringLiteral("SELECT * FROM 人员信息表 p JOIN 部门表 d ON p.部门编号 = d.部门编号 "
                                             "LEFT OUTER JOIN 项目表 x ON x.部门编号 = d.部门编号 AND x.预算 > 0")
                           << false
                           << QStringLiteral(
                                  "select=* | p:first:人员信息表 p | d:inner:部门表 d:p.部门编号 = d.部门编号 | "
                                  "x:left:项目表 x:x.部门编号 = d.部门编号 AND x.预算 > 0");
    QTest::newRow("all clauses, semicolon")
        << QStringLiteral("SELECT DISTINCT 性别, COUNT(*) AS n FROM 人员信息表\nWHERE 绩效 > 80 AND (工资 > 1)\n"
                          "GROUP BY 性别 HAVING COUNT(*) > 1 ORDER BY n DESC LIMIT 3 OFFSET 1;")
        << false
        << QStringLiteral("distinct | select=性别, COUNT(*) AS n | 人员信息表:first:人员信息表 | where=绩效 > 80 AND "
                          "(工资 > 1) | group=性别 | having=COUNT(*) > 1 | order=n DESC | limit=LIMIT 3 OFFSET 1");
    QTest::newRow("subquery in WHERE stays whole")
        << QStringLiteral("SELECT 姓名 FROM 人员信息表 WHERE 部门编号 IN (SELECT 部门编号 FROM 部门表 WHERE 地点 = "
                          "'北京' GROUP BY 部门编号)")
        << false
        << QStringLiteral("select=姓名 | 人员信息表:first:人员信息表 | where=部门编号 IN (SELECT 部门编号 FROM 部门表 "
                          "WHERE 地点 = '北京' GROUP BY 部门编号)");
    QTest::newRow("derived table") << QStringLiteral("SELECT * FROM (SELECT 1 AS a) AS t WHERE t.a = 1") << false
                                   << QStringLiteral("select=* | t:first:(SELECT 1 AS a) AS t | where=t.a = 1");
    QTest::newRow("union")
        << QStringLiteral("SELECT 姓名 FROM 人员信息表 UNION ALL SELECT 部门名称 FROM 部门表 ORDER BY 1") << false
        << QStringLiteral("select=姓名 | 人员信息表:first:人员信息表 | op=UNION ALL | select=部门名称 | "
                          "部门表:first:部门表 | order=1");
    QTest::newRow("with") << QStringLiteral("WITH a AS (SELECT 1 AS x) SELECT x FROM a") << false
                          << QStringLiteral(
                                 "with=WITH a AS (SELECT 1 AS x) | named=a:SELECT 1 AS x | select=x | a:first:a");
    QTest::newRow("with, columns named, two queries")
        << QStringLiteral("WITH a(x) AS (SELECT 1), [b c] AS MATERIALIZED (SELECT x FROM a) SELECT * FROM [b c]")
        << true
        << QStringLiteral("with=WITH a(x) AS (SELECT 1), [b c] AS MATERIALIZED (SELECT x FROM a) | named=a:SELECT 1 | "
                          "named=b c:SELECT x FROM a | select=* | b c:first:[b c]");
    QTest::newRow("recursive with")
        << QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3) SELECT i FROM n")
        << false
        << QStringLiteral(
               "with=WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3) | "
               "named=n:SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3:recursive | select=i | n:first:n");
    QTest::newRow("left() is a function")
        << QStringLiteral("SELECT LEFT(姓名, 1) FROM 人员信息表 WHERE LEFT(姓名,1)='张'") << false
        << QStringLiteral("select=LEFT(姓名, 1) | 人员信息表:first:人员信息表 | "
                          "where=LEFT(姓名,1)='张'");
    QTest::newRow("using") << QStringLiteral("SELECT * FROM 人员信息表 JOIN 部门表 USING (部门编号)") << false
                           << QStringLiteral(
                                  "select=* | 人员信息表:first:人员信息表 | 部门表:inner:部门表:using (部门编号)");
    QTest::newRow("T-SQL top and brackets")
        << QStringLiteral("SELECT TOP 5 [姓名] FROM [人员信息表] p WITH (NOLOCK) WHERE 姓名 <> N'张伟' ORDER BY [姓名]")
        << true
        << QStringLiteral("top=5 | select=[姓名] | p:first:[人员信息表] p WITH (NOLOCK) | where=姓名 <> N'张伟' | "
                          "order=[姓名]");
    QTest::newRow("T-SQL top with ties")
        << QStringLiteral("SELECT TOP (3) WITH TIES 姓名 FROM 人员信息表 ORDER BY 工资") << true
        << QStringLiteral("top=(3) WITH TIES | select=姓名 | 人员信息表:first:人员信息表 "
                          "| order=工资");
    // Refused: nothing of these may run.
    QTest::newRow("update") << QStringLiteral("UPDATE 人员信息表 SET 工资 = 0") << false
                            << QStringLiteral("error: 只能分步执行一条 SELECT 查询（可以以 WITH 开头）。");
    QTest::newRow("two statements") << QStringLiteral("SELECT 1; DELETE FROM 人员信息表") << false
                                    << QStringLiteral("error: 只能分步执行一条语句：分号后面还有别的语句。");
    QTest::newRow("half-typed WHERE") << QStringLiteral("SELECT * FROM 人员信息表 WHERE") << false
                                      << QStringLiteral("error: 语句没有写完：WHERE 后面缺少条件。");
    QTest::newRow("open string") << QStringLiteral("SELECT * FROM 人员信息表 WHERE 姓名 = '张") << false
                                 << QStringLiteral("error: 语句没有写完：有没有结束的字符串、名字或注释。");
    QTest::newRow("open block comment") << QStringLiteral("SELECT 姓名 /* FROM 人员信息表") << false
                                        << QStringLiteral("error: 语句没有写完：有没有结束的字符串、名字或注释。");
    QTest::newRow("open bracket") << QStringLiteral("SELECT COUNT(* FROM 人员信息表") << false
                                  << QStringLiteral("error: 括号不成对：缺少右括号“)”。");
    QTest::newRow("bracket closed twice") << QStringLiteral("SELECT COUNT(*)) FROM 人员信息表") << false
                                          << QStringLiteral("error: 括号不成对：多了一个右括号“)”。");
    QTest::newRow("semicolon inside brackets")
        << QStringLiteral("SELECT * FROM 人员信息表 WHERE 部门编号 IN (SELECT 部门编号 FROM 部门表;)") << false
        << QStringLiteral("error: 括号不成对：分号前缺少右括号“)”。");
    QTest::newRow("bracket after the semicolon")
        << QStringLiteral("SELECT 1; )") << false << QStringLiteral("error: 括号不成对：多了一个右括号“)”。");
    QTest::newRow("join without on") << QStringLiteral("SELECT * FROM 人员信息表 LEFT JOIN 部门表") << false
                                     << QStringLiteral("error: 语句没有写完：LEFT JOIN 后面缺少 ON 连接条件。");
    // SQLite runs a plain JOIN without ON as a product; SQL Server refuses it.
    QTest::newRow("join without on, sqlite")
        << QStringLiteral("SELECT * FROM 人员信息表 p JOIN 部门表 d WHERE p.部门编号 = d.部门编号") << false
        << QStringLiteral("select=* | p:first:人员信息表 p | d:cross:部门表 d | where=p.部门编号 = d.部门编号");
    QTest::newRow("join without on, tsql") << QStringLiteral("SELECT * FROM 人员信息表 INNER JOIN 部门表") << true
                                           << QStringLiteral("error: 语句没有写完：INNER JOIN 后面缺少 ON 连接条件。");
    QTest::newRow("select into") << QStringLiteral("SELECT * INTO 副本 FROM 人员信息表") << false
                                 << QStringLiteral("error: SELECT … INTO 会写入数据库，不能分步执行。");
    QTest::newRow("with delete") << QStringLiteral("WITH a AS (SELECT 1) DELETE FROM 人员信息表") << false
                                 << QStringLiteral("error: 只能分步执行只读的 SELECT 查询。");
    QTest::newRow("full-width comma") << QStringLiteral("SELECT 姓名，性别 FROM 人员信息表") << false
                                      << QStringLiteral("error: 语句里有全角符号“，”，请改成半角的。");
    QTest::newRow("empty") << QStringLiteral("  -- nothing\n") << false << QStringLiteral("error: 编辑框里没有语句。");
}

void TestSelectClauses::clauses()
{
    QFETCH(QString, sql);
    QFETCH(bool, tsql);
    QFETCH(QString, expected);
    QCOMPARE(describe(sql, tsql ? SqlDialect::Tsql : SqlDialect::Sqlite), expected);
}

void TestSelectClauses::clauseSpans()
{
    // Whole clauses (keyword included) are what the editor selects.
    const QString sql = QStringLiteral("SELECT 性别 FROM 人员信息表 p  WHERE 绩效 > 80\nGROUP BY 性别 ;");
    const Statement s = cut(sql, SqlDialect::Sqlite);
    QVERIFY(s.ok);
    const Core &c = s.branches.first();
    QCOMPARE(c.select.text(sql), QStringLiteral("SELECT 性别"));
    QCOMPARE(c.from.text(sql), QStringLiteral("FROM 人员信息表 p"));
    QCOMPARE(c.where.text(sql), QStringLiteral("WHERE 绩效 > 80"));
    QCOMPARE(c.groupBy.text(sql), QStringLiteral("GROUP BY 性别"));
    QCOMPARE(s.body.text(sql), QStringLiteral("SELECT 性别 FROM 人员信息表 p  WHERE 绩效 > 80\nGROUP BY 性别"));
}

void TestSelectClauses::helpers()
{
    QCOMPARE(splitTopLevel(u"a, f(b, c) ,  [d]", SqlDialect::Sqlite), (QStringList{"a", "f(b, c)", "[d]"}));
    QCOMPARE(namesIn(u"p.部门编号 = d.[部门编号] AND COUNT(x) > 1 AND '文字' = 名", SqlDialect::Sqlite),
             (QStringList{"p", "部门编号", "d", "x", "名"}));
    QVERIFY(hasSubquery(u"a IN (SELECT b FROM t)", SqlDialect::Sqlite));
    QVERIFY(!hasSubquery(u"a IN (1, 2)", SqlDialect::Sqlite));
}

QTEST_APPLESS_MAIN(TestSelectClauses)
#include "test_select_clauses.moc"
