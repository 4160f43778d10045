// SPDX-License-Identifier: GPL-3.0-or-later
// Stepping through a SELECT on the bundled practice file: each query's step
// texts and step tables against counts the test computes itself with plain
// SQL; statements that must be refused run nothing; and, through the real
// window, F6 on a grouped query and the choice of a step.
#include "support/ProgramFixture.h"

#include "steps/ExecutionSteps.h"
#include "steps/QuerySteps.h"
#include "support/StepExpectations.h"

#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>

class TestQuerySteps : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void steps_data();
    void steps();
    void refusedStatementsRunNothing_data();
    void refusedStatementsRunNothing();
    void correlatedSubqueryForEachOuterRow_data();
    void correlatedSubqueryForEachOuterRow();
    void carriedOntoOtherTables();
    void f6OnAGroupedQuery();
    void f6OnTheCoursesCommaJoin();
    void labelsKeepTheirCountsInView();
    void pickAnOuterRowInTheWindow();
    void f6InsideTheLearnersTransaction();

private:
    /// The window shown and active, sql in the editor and F6 pressed there.
    bool stepInWindow(const QString &sql) { return ::stepInWindow(*m_program, sql); }

    qint64 count(const QString &sql) const
    {
        return TestDb::value(m_program->workspace.databasePath(), sql).toLongLong();
    }

    std::unique_ptr<ProgramFixture> m_program;
    MainControls *m_c = nullptr;
};

void TestQuerySteps::init()
{
    m_program = std::make_unique<ProgramFixture>();
    m_c = &m_program->c();
}

void TestQuerySteps::cleanup()
{
    m_program.reset();
}

/// Each expected step: its title with %1, %2, ... for counts, then "|" and
/// the plain queries that give those counts.
void TestQuerySteps::steps_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("expected");
    const QString people = QStringLiteral("SELECT COUNT(*) FROM 人员信息表");
    QTest::newRow("FROM with two tables")
        << QStringLiteral("SELECT p.姓名, d.部门名称 FROM 人员信息表 p, 部门表 d WHERE p.部门编号 = d.部门编号")
        << QStringList{
               QStringLiteral("第1步 FROM 人员信息表 p：%1 行|") + people,
               // The comma gives the cross product, as CROSS JOIN does: WHERE judges its rows.
               QStringLiteral("第2步 逗号连接 部门表 d（同 CROSS JOIN）：%1 行|"
                              "SELECT COUNT(*) FROM 人员信息表 p, 部门表 d"),
               QStringLiteral("第3步 WHERE p.部门编号 = d.部门编号：保留 %1 行，去掉 %2 行，未知 %3 行|"
                              "SELECT COUNT(*) FROM 人员信息表 p JOIN 部门表 d ON p.部门编号 = d.部门编号|"
                              "SELECT COUNT(*) FROM 人员信息表 p, 部门表 d WHERE p.部门编号 <> d.部门编号|"
                              "SELECT COUNT(*) FROM 人员信息表 p, 部门表 d WHERE p.部门编号 IS NULL"),
               QStringLiteral("第4步 SELECT p.姓名, d.部门名称：%1 行|"
                              "SELECT COUNT(*) FROM 人员信息表 p JOIN 部门表 d ON p.部门编号 = d.部门编号"),
           };
    QTest::newRow("INNER JOIN, a large cross product")
        << QStringLiteral("SELECT p.姓名, d.部门名称 FROM 人员信息表 p JOIN 部门表 d ON p.部门编号 = d.部门编号")
        << QStringList{
               QStringLiteral("第1步 FROM 人员信息表 p：%1 行|") + people,
               QStringLiteral(
                   "第2步 JOIN 部门表 d ON p.部门编号 = d.部门编号：匹配 %1 行（叉积有 %2 行，只显示连接后的行）|"
                   "SELECT COUNT(*) FROM 人员信息表 p JOIN 部门表 d ON p.部门编号 = d.部门编号|"
                   "SELECT (SELECT COUNT(*) FROM 人员信息表) * (SELECT COUNT(*) FROM 部门表)"),
               QStringLiteral("第3步 SELECT p.姓名, d.部门名称：%1 行|"
                              "SELECT COUNT(*) FROM 人员信息表 p JOIN 部门表 d ON p.部门编号 = d.部门编号"),
           };
    QTest::newRow("LEFT JOIN, a small cross product")
        << QStringLiteral("SELECT d.部门名称, x.项目名称 FROM 部门表 d LEFT JOIN 项目表 x ON x.部门编号 = d.部门编号")
        << QStringList{
               QStringLiteral("第1步 FROM 部门表 d：%1 行|SELECT COUNT(*) FROM 部门表"),
               QStringLiteral("第2步 LEFT JOIN 项目表 x ON x.部门编号 = d.部门编号：匹配 %1 行，补上未匹配的 %2 行|"
                              "SELECT COUNT(*) FROM 部门表 d JOIN 项目表 x ON x.部门编号 = d.部门编号|"
                              "SELECT COUNT(*) FROM 部门表 d WHERE NOT EXISTS "
                              "(SELECT 1 FROM 项目表 x WHERE x.部门编号 = d.部门编号)"),
               QStringLiteral("第3步 SELECT d.部门名称, x.项目名称：%1 行|"
                              "SELECT COUNT(*) FROM 部门表 d LEFT JOIN 项目表 x ON x.部门编号 = d.部门编号"),
           };
    QTest::newRow("WHERE on a column with NULLs")
        << QStringLiteral("SELECT 姓名, 绩效 FROM 人员信息表 WHERE 绩效 > 80")
        << QStringList{
               QStringLiteral("第1步 FROM 人员信息表：%1 行|") + people,
               QStringLiteral("第2步 WHERE 绩效 > 80：保留 %1 行，去掉 %2 行，未知 %3 行|") + people
                   + QStringLiteral(" WHERE 绩效 > 80|") + people + QStringLiteral(" WHERE 绩效 <= 80|") + people
                   + QStringLiteral(" WHERE 绩效 IS NULL"),
               QStringLiteral("第3步 SELECT 姓名, 绩效：%1 行|") + people + QStringLiteral(" WHERE 绩效 > 80"),
           };
    QTest::newRow("GROUP BY with HAVING")
        << QStringLiteral("SELECT 部门编号, COUNT(*) AS 人数 FROM 人员信息表 GROUP BY 部门编号 HAVING COUNT(*) >= 5")
        << QStringList{
               QStringLiteral("第1步 FROM 人员信息表：%1 行|") + people,
               // NULL keys make one group of their own.
               QStringLiteral("第2步 GROUP BY 部门编号：分成 %1 组|"
                              "SELECT COUNT(DISTINCT 部门编号) + MAX(部门编号 IS NULL) FROM 人员信息表"),
               QStringLiteral("第3步 HAVING COUNT(*) >= 5：保留 %1 组，去掉 %2 组|"
                              "SELECT COUNT(*) FROM (SELECT 1 FROM 人员信息表 GROUP BY 部门编号 HAVING COUNT(*) >= 5)|"
                              "SELECT COUNT(*) FROM (SELECT 1 FROM 人员信息表 GROUP BY 部门编号 HAVING COUNT(*) < 5)"),
               QStringLiteral("第4步 SELECT 部门编号, COUNT(*) AS 人数：%1 行|"
                              "SELECT COUNT(*) FROM (SELECT 1 FROM 人员信息表 GROUP BY 部门编号 HAVING COUNT(*) >= 5)"),
           };
    QTest::newRow("DISTINCT") << QStringLiteral("SELECT DISTINCT 性别 FROM 人员信息表")
                              << QStringList{
                                     QStringLiteral("第1步 FROM 人员信息表：%1 行|") + people,
                                     QStringLiteral("第2步 SELECT 性别：%1 行|") + people,
                                     QStringLiteral("第3步 DISTINCT：%1 行|"
                                                    "SELECT COUNT(*) FROM (SELECT DISTINCT 性别 FROM 人员信息表)"),
                                 };
    QTest::newRow("ORDER BY with LIMIT")
        << QStringLiteral("SELECT 姓名, 工资 FROM 人员信息表 ORDER BY 工资 DESC LIMIT 5")
        << QStringList{
               QStringLiteral("第1步 FROM 人员信息表：%1 行|") + people,
               QStringLiteral("第2步 SELECT 姓名, 工资：%1 行|") + people,
               QStringLiteral("第3步 ORDER BY 工资 DESC|"),
               QStringLiteral("第4步 LIMIT 5：%1 行|SELECT MIN(5, COUNT(*)) FROM 人员信息表"),
           };
    const QString inBeijing = QStringLiteral("SELECT 部门编号 FROM 部门表 WHERE 地点 = '北京'");
    QTest::newRow("a subquery in WHERE")
        << QStringLiteral("SELECT 姓名 FROM 人员信息表 WHERE 部门编号 IN (%1)").arg(inBeijing)
        << QStringList{
               QStringLiteral("第1步 FROM 人员信息表：%1 行|") + people,
               QStringLiteral("第2步 WHERE 部门编号 IN (SELECT 部门编号 FROM 部门表 WHERE 地点…：保留 %1 行，去掉 %2 "
                              "行，未知 %3 行|")
                   + people + QStringLiteral(" WHERE 部门编号 IN (%1)|").arg(inBeijing) + people
                   + QStringLiteral(" WHERE 部门编号 NOT IN (%1)|").arg(inBeijing) + people
                   + QStringLiteral(" WHERE 部门编号 IS NULL"),
               QStringLiteral("子查询：") + inBeijing + QLatin1Char('|'),
               QStringLiteral("第1步 FROM 部门表：%1 行|SELECT COUNT(*) FROM 部门表"),
               QStringLiteral("第2步 WHERE 地点 = '北京'：保留 %1 行，去掉 %2 行，未知 %3 行|"
                              "SELECT COUNT(*) FROM 部门表 WHERE 地点 = '北京'|"
                              "SELECT COUNT(*) FROM 部门表 WHERE 地点 <> '北京'|"
                              "SELECT COUNT(*) FROM 部门表 WHERE 地点 IS NULL"),
               QStringLiteral("第3步 SELECT 部门编号：%1 行|SELECT COUNT(*) FROM 部门表 WHERE 地点 = '北京'"),
               QStringLiteral("第3步 SELECT 姓名：%1 行|") + people
                   + QStringLiteral(" WHERE 部门编号 IN (%1)").arg(inBeijing),
           };
    const QString women = QStringLiteral("SELECT * FROM 人员信息表 WHERE 性别 = '女'");
    QTest::newRow("WITH, the named query's steps under it")
        << QStringLiteral("WITH 女 AS (%1)\nSELECT 部门编号, COUNT(*) AS 人数 FROM 女 GROUP BY 部门编号").arg(women)
        << QStringList{
               QStringLiteral("WITH 查询 女：") + women + QLatin1Char('|'),
               QStringLiteral("第1步 FROM 人员信息表：%1 行|") + people,
               QStringLiteral("第2步 WHERE 性别 = '女'：保留 %1 行，去掉 %2 行，未知 %3 行|") + people
                   + QStringLiteral(" WHERE 性别 = '女'|") + people + QStringLiteral(" WHERE 性别 <> '女'|") + people
                   + QStringLiteral(" WHERE 性别 IS NULL"),
               QStringLiteral("第3步 SELECT *：%1 行|") + people + QStringLiteral(" WHERE 性别 = '女'"),
               QStringLiteral("第1步 FROM 女：%1 行|") + people + QStringLiteral(" WHERE 性别 = '女'"),
               QStringLiteral("第2步 GROUP BY 部门编号：分成 %1 组|SELECT COUNT(*) FROM (SELECT 1 FROM 人员信息表 "
                              "WHERE 性别 = '女' GROUP BY 部门编号)"),
               QStringLiteral("第3步 SELECT 部门编号, COUNT(*) AS 人数：%1 行|SELECT COUNT(*) FROM (SELECT 1 FROM "
                              "人员信息表 WHERE 性别 = '女' GROUP BY 部门编号)"),
           };
    const QString numbers =
        QStringLiteral("WITH RECURSIVE 数(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM 数 WHERE n < 5) ");
    QTest::newRow("recursive WITH, named and not stepped into")
        << numbers + QStringLiteral("SELECT n FROM 数 WHERE n > 2")
        << QStringList{
               QStringLiteral("WITH 查询 数（递归，不分步显示）：%1 行|") + numbers
                   + QStringLiteral("SELECT COUNT(*) FROM 数"),
               QStringLiteral("第1步 FROM 数：%1 行|") + numbers + QStringLiteral("SELECT COUNT(*) FROM 数"),
               QStringLiteral("第2步 WHERE n > 2：保留 %1 行，去掉 %2 行，未知 %3 行|") + numbers
                   + QStringLiteral("SELECT COUNT(*) FROM 数 WHERE n > 2|") + numbers
                   + QStringLiteral("SELECT COUNT(*) FROM 数 WHERE n <= 2|SELECT 0"),
               QStringLiteral("第3步 SELECT n：%1 行|") + numbers
                   + QStringLiteral("SELECT COUNT(*) FROM 数 WHERE n > 2"),
           };
    // Four tables by commas: the product's count is the tables' counts
    // multiplied, and WHERE keeps its rows as the statement itself does,
    // the rest of the product counted together.
    const QString product = QStringLiteral("SELECT (SELECT COUNT(*) FROM 人员信息表) * (SELECT COUNT(*) FROM 部门表)");
    const QString teams = QStringLiteral(" FROM 人员信息表 p, 部门表 d, 项目表 x, 项目成员表 m "
                                         "WHERE p.编号 = m.人员编号 AND x.项目编号 = m.项目编号");
    QTest::newRow("four tables by commas, a large product")
        << QStringLiteral("SELECT p.姓名, x.项目名称") + teams
        << QStringList{
               QStringLiteral("第1步 FROM 人员信息表 p：%1 行|") + people,
               QStringLiteral("第2步 逗号连接 部门表 d（同 CROSS JOIN）：%1 行|") + product,
               QStringLiteral("第3步 逗号连接 项目表 x（同 CROSS JOIN）：%1 行|") + product
                   + QStringLiteral(" * (SELECT COUNT(*) FROM 项目表)"),
               QStringLiteral("第4步 逗号连接 项目成员表 m（同 CROSS JOIN）：%1 行|") + product
                   + QStringLiteral(" * (SELECT COUNT(*) FROM 项目表) * (SELECT COUNT(*) FROM 项目成员表)"),
               QStringLiteral("第5步 WHERE p.编号 = m.人员编号 AND x.项目编号 = m.项目编号：保留 %1 行，去掉 %2 "
                              "行（条件为假或未知）|SELECT COUNT(*)")
                   + teams + QLatin1Char('|') + product
                   + QStringLiteral(" * (SELECT COUNT(*) FROM 项目表) * (SELECT COUNT(*) FROM 项目成员表) - "
                                    "(SELECT COUNT(*)")
                   + teams + QLatin1Char(')'),
               QStringLiteral("第6步 SELECT p.姓名, x.项目名称：%1 行|SELECT COUNT(*)") + teams,
           };
    // Names the column list gives, read in WHERE, GROUP BY and HAVING.
    QTest::newRow("an alias in WHERE")
        << QStringLiteral("SELECT 姓名, 工资 * 2 AS 双倍 FROM 人员信息表 WHERE 双倍 > 10000")
        << QStringList{
               QStringLiteral("第1步 FROM 人员信息表：%1 行|") + people,
               QStringLiteral("第2步 WHERE 双倍 > 10000：保留 %1 行，去掉 %2 行，未知 %3 行|") + people
                   + QStringLiteral(" WHERE 工资 * 2 > 10000|") + people + QStringLiteral(" WHERE 工资 * 2 <= 10000|")
                   + people + QStringLiteral(" WHERE 工资 IS NULL"),
               QStringLiteral("第3步 SELECT 姓名, 工资 * 2 AS 双倍：%1 行|") + people
                   + QStringLiteral(" WHERE 工资 * 2 > 10000"),
           };
    QTest::newRow("GROUP BY a position, HAVING an alias")
        << QStringLiteral("SELECT 部门编号, COUNT(*) AS 人数 FROM 人员信息表 GROUP BY 1 HAVING 人数 >= 5")
        << QStringList{
               QStringLiteral("第1步 FROM 人员信息表：%1 行|") + people,
               QStringLiteral("第2步 GROUP BY 1：分成 %1 组|"
                              "SELECT COUNT(DISTINCT 部门编号) + MAX(部门编号 IS NULL) FROM 人员信息表"),
               QStringLiteral("第3步 HAVING 人数 >= 5：保留 %1 组，去掉 %2 组|"
                              "SELECT COUNT(*) FROM (SELECT 1 FROM 人员信息表 GROUP BY 部门编号 HAVING COUNT(*) >= 5)|"
                              "SELECT COUNT(*) FROM (SELECT 1 FROM 人员信息表 GROUP BY 部门编号 HAVING COUNT(*) < 5)"),
               QStringLiteral("第4步 SELECT 部门编号, COUNT(*) AS 人数：%1 行|"
                              "SELECT COUNT(*) FROM (SELECT 1 FROM 人员信息表 GROUP BY 部门编号 HAVING COUNT(*) >= 5)"),
           };
    QTest::newRow("WHERE without FROM")
        << QStringLiteral("SELECT 1 WHERE 1")
        << QStringList{
               QStringLiteral("第1步 WHERE 1：保留 %1 行，去掉 %2 行，未知 %3 行|SELECT 1|SELECT 0|SELECT 0"),
               QStringLiteral("第2步 SELECT 1：%1 行|SELECT 1"),
           };
    // More rows than a step shows: the titles count them all.
    const QString many =
        QStringLiteral("WITH RECURSIVE 数(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM 数 WHERE n < 1500) ");
    QTest::newRow("LIMIT beyond the rows shown")
        << many + QStringLiteral("SELECT n FROM 数 LIMIT 1200")
        << QStringList{
               QStringLiteral("WITH 查询 数（递归，不分步显示）：%1 行|SELECT 1500"),
               QStringLiteral("第1步 FROM 数：%1 行|SELECT 1500"),
               QStringLiteral("第2步 SELECT n：%1 行|SELECT 1500"),
               QStringLiteral("第3步 LIMIT 1200：%1 行|SELECT 1200"),
           };
    // Six tables of 1,500 rows: more rows than a 64-bit count holds.
    const QString ones =
        QStringLiteral(" FROM 数 a, 数 b, 数 c, 数 d, 数 e, 数 f WHERE a.n = 1 AND b.n = 1 AND c.n = 1 "
                       "AND d.n = 1 AND e.n = 1 AND f.n = 1");
    QTest::newRow("a product beyond a count")
        << many + QStringLiteral("SELECT a.n") + ones
        << QStringList{
               QStringLiteral("WITH 查询 数（递归，不分步显示）：%1 行|SELECT 1500"),
               QStringLiteral("第1步 FROM 数 a：%1 行|SELECT 1500"),
               QStringLiteral("第2步 逗号连接 数 b（同 CROSS JOIN）：%1 行|SELECT 1500 * 1500"),
               QStringLiteral("第3步 逗号连接 数 c（同 CROSS JOIN）：%1 行|SELECT 1500 * 1500 * 1500"),
               QStringLiteral("第4步 逗号连接 数 d（同 CROSS JOIN）：%1 行|SELECT 1500 * 1500 * 1500 * 1500"),
               QStringLiteral("第5步 逗号连接 数 e（同 CROSS JOIN）：%1 行|SELECT 1500 * 1500 * 1500 * 1500 * 1500"),
               QStringLiteral("第6步 逗号连接 数 f（同 CROSS JOIN）：行数超出计数范围|"),
               QStringLiteral("第7步 WHERE a.n = 1 AND b.n = 1 AND c.n = 1 AND d.n…：保留 %1 行|SELECT 1"),
               QStringLiteral("第8步 SELECT a.n：%1 行|SELECT 1"),
           };
    QTest::newRow("UNION beyond the rows shown")
        << many + QStringLiteral("SELECT n FROM 数 UNION SELECT n + 1 FROM 数")
        << QStringList{
               QStringLiteral("WITH 查询 数（递归，不分步显示）：%1 行|SELECT 1500"),
               QStringLiteral("分支 1：SELECT n FROM 数|"),
               QStringLiteral("第1步 FROM 数：%1 行|SELECT 1500"),
               QStringLiteral("第2步 SELECT n：%1 行|SELECT 1500"),
               QStringLiteral("分支 2：SELECT n + 1 FROM 数|"),
               QStringLiteral("第3步 FROM 数：%1 行|SELECT 1500"),
               QStringLiteral("第4步 SELECT n + 1：%1 行|SELECT 1500"),
               QStringLiteral("第5步 UNION：%1 行|SELECT 1501"),
           };
    QTest::newRow("UNION")
        << QStringLiteral("SELECT 姓名 FROM 人员信息表 WHERE 性别 = '女' UNION SELECT 部门名称 FROM 部门表")
        << QStringList{
               QStringLiteral("分支 1：SELECT 姓名 FROM 人员信息表 WHERE 性别 = '女'|"),
               QStringLiteral("第1步 FROM 人员信息表：%1 行|") + people,
               QStringLiteral("第2步 WHERE 性别 = '女'：保留 %1 行，去掉 %2 行，未知 %3 行|") + people
                   + QStringLiteral(" WHERE 性别 = '女'|") + people + QStringLiteral(" WHERE 性别 <> '女'|") + people
                   + QStringLiteral(" WHERE 性别 IS NULL"),
               QStringLiteral("第3步 SELECT 姓名：%1 行|") + people + QStringLiteral(" WHERE 性别 = '女'"),
               QStringLiteral("分支 2：SELECT 部门名称 FROM 部门表|"),
               QStringLiteral("第4步 FROM 部门表：%1 行|SELECT COUNT(*) FROM 部门表"),
               QStringLiteral("第5步 SELECT 部门名称：%1 行|SELECT COUNT(*) FROM 部门表"),
               QStringLiteral("第6步 UNION：%1 行|SELECT COUNT(*) FROM (SELECT 姓名 FROM 人员信息表 WHERE 性别 = '女' "
                              "UNION SELECT 部门名称 FROM 部门表)"),
           };
}

void TestQuerySteps::steps()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, expected);
    const StepRun run = QuerySteps::compute(*m_c->数据库连接, sql);
    QVERIFY2(run.ok, qPrintable(run.error));
    QStringList failures;
    const QStringList titles = stepTitles(run.steps, failures);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    const ExpectedSteps wanted = expectedSteps(expected, [this](const QString &query) { return count(query); });
    QCOMPARE(titles, wanted.titles);
    checkStepsAddUp(run.steps, failures);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    for (int i = 0; i < run.steps.size(); ++i) {
        const QueryStep &step = run.steps[i];
        const QList<qint64> &n = wanted.numbers[i];
        const auto marked = [&](StepRowMark mark) { return qint64(step.marks.count(mark)); };
        if (n.isEmpty())
            continue;
        if (step.title.contains(QStringLiteral(" WHERE ")) && n.size() < 3) {
            // Only the kept rows, as the statement keeps them.
            QCOMPARE(marked(StepRowMark::Kept), std::min<qint64>(n[0], QuerySteps::rowCap));
            QCOMPARE(qint64(step.rows.size()), std::min<qint64>(n[0], QuerySteps::rowCap));
        } else if (step.title.contains(QStringLiteral(" WHERE "))) {
            // The rows as the condition judged them, the NULL ones apart.
            QCOMPARE(marked(StepRowMark::Kept), n[0]);
            QCOMPARE(marked(StepRowMark::Removed), n[1]);
            QCOMPARE(marked(StepRowMark::Unknown), n[2]);
        } else if (step.title.contains(QStringLiteral(" GROUP BY "))) {
            QCOMPARE(qint64(QSet<int>(step.groups.begin(), step.groups.end()).size()), n[0]);
            QCOMPARE(step.groupSizes.size(), step.rows.size());
        } else if (step.title.contains(QStringLiteral(" HAVING "))) {
            QCOMPARE(marked(StepRowMark::Kept), n[0]);
            QCOMPARE(qint64(step.rows.size()), n[0] + n[1]);
        } else if (step.title.contains(QStringLiteral("补上"))) {
            // The small cross product, matches marked, then the unmatched rows added.
            QCOMPARE(marked(StepRowMark::Kept), n[0]);
            QCOMPARE(marked(StepRowMark::Added), n[1]);
            QCOMPARE(qint64(step.rows.size()),
                     count(QStringLiteral("SELECT (SELECT COUNT(*) FROM 部门表) * (SELECT COUNT(*) FROM 项目表)"))
                         + n[1]);
        } else if (step.title.contains(QStringLiteral("只显示连接后的行"))) {
            QCOMPARE(qint64(step.rows.size()), n[0]);
        } else if (step.title.endsWith(QStringLiteral(" 行")) && !n.isEmpty()) {
            // The rows it holds, as many as a step shows.
            QCOMPARE(qint64(step.rows.size()), std::min<qint64>(n.first(), QuerySteps::rowCap));
        }
    }
}

void TestQuerySteps::refusedStatementsRunNothing_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("message");
    QTest::newRow("an UPDATE") << QStringLiteral("UPDATE 人员信息表 SET 工资 = 0")
                               << QStringLiteral("只能分步执行一条 SELECT 查询（可以以 WITH 开头）。");
    QTest::newRow("two statements") << QStringLiteral("SELECT * FROM 人员信息表; DELETE FROM 人员信息表")
                                    << QStringLiteral("只能分步执行一条语句：分号后面还有别的语句。");
    QTest::newRow("half-typed") << QStringLiteral("SELECT 姓名 FROM 人员信息表 WHERE 工资 >")
                                << QString(); // the database's own error shows on the step
    // Brackets that do not pair are named as such, as F5's message names them.
    QTest::newRow("a semicolon inside brackets")
        << QStringLiteral("SELECT 姓名 FROM 人员信息表 WHERE 部门编号 IN (SELECT 部门编号 FROM 部门表;)")
        << QStringLiteral("括号不成对：分号前缺少右括号“)”。");
    QTest::newRow("a bracket left open") << QStringLiteral("SELECT 姓名 FROM 人员信息表 WHERE (工资 > 5000")
                                         << QStringLiteral("括号不成对：缺少右括号“)”。");
    QTest::newRow("a bracket closed twice") << QStringLiteral("SELECT 姓名 FROM 人员信息表 WHERE (工资 > 5000));")
                                            << QStringLiteral("括号不成对：多了一个右括号“)”。");
    QTest::newRow("half-typed clause") << QStringLiteral("SELECT 姓名 FROM 人员信息表 GROUP")
                                       << QStringLiteral("语句没有写完：GROUP 后面缺少 BY。");
}

void TestQuerySteps::refusedStatementsRunNothing()
{
    QFETCH(QString, sql);
    QFETCH(QString, message);
    const QString fingerprint = QStringLiteral("SELECT COUNT(*), TOTAL(工资), GROUP_CONCAT(姓名) FROM 人员信息表");
    const QList<QStringList> before = TestDb::rows(m_program->db(), fingerprint);
    const StepRun run = QuerySteps::compute(*m_c->数据库连接, sql);
    if (message.isEmpty()) {
        // It reads, so it runs; the step that cannot run says why.
        QVERIFY(run.ok);
        bool failed = false;
        for (const QueryStep &step : run.steps)
            failed = failed || !step.error.isEmpty();
        QVERIFY(failed);
    } else {
        QVERIFY(!run.ok);
        QCOMPARE(run.error, message);
        QVERIFY(run.steps.isEmpty());
    }
    QCOMPARE(TestDb::rows(m_program->db(), fingerprint), before);
    // The connection is left with no transaction open: a write of the program still commits.
    QVERIFY(m_c->数据库连接->executeSql(QStringLiteral("UPDATE 人员信息表 SET 备注 = 备注 WHERE 1 = 0")));
}

/// A correlated subquery shown for every outer row in turn: the step of the
/// outer rows, then for each row the subquery's WHERE and its last value
/// against plain queries with that row's value put in by the test.
void TestQuerySteps::correlatedSubqueryForEachOuterRow_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("outerColumn"); // the outer column the subquery reads
    QTest::addColumn<QString>("innerWhere");  // the subquery's WHERE as its title shows it
    QTest::addColumn<QString>("innerTable");  // its table and the column compared with the outer one
    QTest::addColumn<QString>("innerColumn");
    QTest::addColumn<QString>("lastValue"); // the subquery's value for the outer value %1
    QTest::newRow("scalar in WHERE, an alias")
        << QStringLiteral("SELECT a.姓名, a.工资 FROM 人员信息表 AS a WHERE a.工资 > "
                          "(SELECT AVG(b.工资) FROM 人员信息表 AS b WHERE b.部门编号 = a.部门编号)")
        << QStringLiteral("部门编号") << QStringLiteral("WHERE b.部门编号 = a.部门编号") << QStringLiteral("人员信息表")
        << QStringLiteral("部门编号") << QStringLiteral("SELECT AVG(工资) FROM 人员信息表 WHERE 部门编号 = %1");
    QTest::newRow("EXISTS, the outer table's own name")
        << QStringLiteral("SELECT 姓名 FROM 人员信息表 WHERE EXISTS "
                          "(SELECT * FROM 项目成员表 m WHERE m.人员编号 = 人员信息表.编号)")
        << QStringLiteral("编号") << QStringLiteral("WHERE m.人员编号 = 人员信息表.编号")
        << QStringLiteral("项目成员表") << QStringLiteral("人员编号") << QString();
    QTest::newRow("in the column list") << QStringLiteral(
        "SELECT p.姓名, (SELECT COUNT(*) FROM 项目成员表 m WHERE m.人员编号 = p.编号) AS 项目数 "
        "FROM 人员信息表 p") << QStringLiteral("编号")
                                        << QStringLiteral("WHERE m.人员编号 = p.编号") << QStringLiteral("项目成员表")
                                        << QStringLiteral("人员编号")
                                        << QStringLiteral("SELECT COUNT(*) FROM 项目成员表 WHERE 人员编号 = %1");
    QTest::newRow("EXISTS, an outer column without its table's name")
        << QStringLiteral(
               "SELECT 姓名 FROM 人员信息表 WHERE EXISTS (SELECT * FROM 项目成员表 m WHERE m.人员编号 = 编号)")
        << QStringLiteral("编号") << QStringLiteral("WHERE m.人员编号 = 编号") << QStringLiteral("项目成员表")
        << QStringLiteral("人员编号") << QString();
    QTest::newRow("in HAVING, a group key")
        << QStringLiteral("SELECT p.部门编号, COUNT(*) AS 人数 FROM 人员信息表 p GROUP BY p.部门编号 "
                          "HAVING COUNT(*) > (SELECT COUNT(*) FROM 项目表 x WHERE x.部门编号 = p.部门编号)")
        << QStringLiteral("部门编号") << QStringLiteral("WHERE x.部门编号 = p.部门编号") << QStringLiteral("项目表")
        << QStringLiteral("部门编号") << QStringLiteral("SELECT COUNT(*) FROM 项目表 WHERE 部门编号 = %1");
}

void TestQuerySteps::correlatedSubqueryForEachOuterRow()
{
    QFETCH(QString, sql);
    QFETCH(QString, outerColumn);
    QFETCH(QString, innerWhere);
    QFETCH(QString, innerTable);
    QFETCH(QString, innerColumn);
    QFETCH(QString, lastValue);
    const StepRun run = QuerySteps::compute(*m_c->数据库连接, sql);
    QVERIFY2(run.ok, qPrintable(run.error));
    const QueryStep *offered = correlatedStep(run.steps);
    QVERIFY2(offered, "no step offers the outer rows");
    const QueryStep &head = *offered;
    QVERIFY(head.title.startsWith(QStringLiteral("相关子查询（引用外层查询的列）：")));
    QVERIFY2(head.error.isEmpty(), qPrintable(head.error));
    const qint64 people = count(QStringLiteral("SELECT COUNT(*) FROM 人员信息表"));
    QCOMPARE(qint64(head.rows.size()), people);
    QCOMPARE(head.correlated->picks.size(), head.rows.size());
    if (!head.marks.isEmpty())
        QCOMPARE(qint64(head.marks.count(StepRowMark::Kept)),
                 count(QStringLiteral("SELECT COUNT(*) FROM (%1)").arg(sql)));
    const int column = int(head.columns.indexOf(outerColumn));
    QVERIFY(column >= 0);

    const qint64 innerRows = count(QStringLiteral("SELECT COUNT(*) FROM ") + innerTable);
    const qint64 innerNulls =
        count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 IS NULL").arg(innerTable, innerColumn));
    for (int row = 0; row < head.rows.size(); ++row) {
        const QString value = head.rows[row][column];
        const QString literal = value.isNull() ? QStringLiteral("NULL") : value;
        const StepRun picked = QuerySteps::computeForOuterRow(*m_c->数据库连接, head, row);
        QVERIFY2(picked.ok, qPrintable(picked.error));
        QVERIFY(picked.steps.size() >= 3);
        QVERIFY2(picked.steps[0].title.startsWith(QStringLiteral("外层第 %1 行：").arg(row + 1)),
                 qPrintable(picked.steps[0].title));
        QVERIFY2(picked.steps[0].title.contains(QStringLiteral(" = ") + literal), qPrintable(picked.steps[0].title));
        QCOMPARE(picked.steps[0].rows, QList<QStringList>{head.rows[row]});
        QCOMPARE(picked.steps[0].depth, head.depth + 1);

        // The subquery's WHERE as written, its clause at its place in the
        // statement, judged with the outer row's value.
        QStringList failures;
        const QueryStep *where = whereStep(picked.steps, failures);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        QVERIFY(where);
        QCOMPARE(where->depth, head.depth + 2);
        QVERIFY2(where->title.startsWith(QStringLiteral("第2步 ") + innerWhere + QStringLiteral("：")),
                 qPrintable(where->title));
        QCOMPARE(sql.mid(where->clauseStart, where->clauseEnd - where->clauseStart), innerWhere);
        const qint64 kept =
            count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = %3").arg(innerTable, innerColumn, literal));
        const qint64 unknown = value.isNull() ? innerRows : innerNulls;
        QCOMPARE(qint64(where->marks.count(StepRowMark::Kept)), kept);
        QCOMPARE(qint64(where->marks.count(StepRowMark::Unknown)), unknown);
        QCOMPARE(qint64(where->marks.count(StepRowMark::Removed)), innerRows - kept - unknown);
        QVERIFY(where->scope.endsWith(QStringLiteral("；外层的：") + head.correlated->references.first()));

        if (!lastValue.isEmpty()) {
            const QueryStep &last = picked.steps.last();
            QCOMPARE(last.rows.size(), 1);
            const QString expected = TestDb::value(m_program->db(), lastValue.arg(literal));
            const QString got = last.rows.first().first();
            QCOMPARE(got.isNull(), expected.isEmpty());
            if (!got.isNull())
                QVERIFY2(qAbs(got.toDouble() - expected.toDouble()) < 1e-6, qPrintable(got + " " + expected));
        }
    }
}

/// Steps carried onto tables of other names (a few rows copied aside, as
/// the counterexample's are on SQL Server): every query reads those, a
/// subquery's and a picked outer row's too, while the titles keep the names
/// the statement was written with.
void TestQuerySteps::carriedOntoOtherTables()
{
    DatabaseConnection &db = *m_c->数据库连接;
    QVERIFY(
        db.executeSql(QStringLiteral("CREATE TEMP TABLE qx_few AS SELECT * FROM 人员信息表 ORDER BY 编号 LIMIT 3")));
    const StepCarry carry = [](const QString &query) {
        return QString(query).replace(QStringLiteral("人员信息表"), QStringLiteral("qx_few"));
    };
    const QString sql = QStringLiteral("SELECT a.姓名 FROM 人员信息表 a WHERE a.工资 >= "
                                       "(SELECT AVG(b.工资) FROM 人员信息表 b WHERE b.部门编号 = a.部门编号) "
                                       "AND a.编号 IN (SELECT 编号 FROM 人员信息表)");
    const StepRun run = QuerySteps::compute(db, sql, {}, carry);
    QVERIFY2(run.ok, qPrintable(run.error));
    QStringList titles;
    for (const QueryStep &step : run.steps)
        titles.append(step.title);
    QVERIFY2(titles.contains(QStringLiteral("第1步 FROM 人员信息表 a：3 行")), qPrintable(titles.join(u'\n')));
    // The subquery that runs alone, one level deeper.
    QVERIFY2(titles.contains(QStringLiteral("第1步 FROM 人员信息表：3 行")), qPrintable(titles.join(u'\n')));
    const QueryStep *head = correlatedStep(run.steps);
    QVERIFY(head);
    QCOMPARE(head->rows.size(), 3);
    const StepRun picked = QuerySteps::computeForOuterRow(db, *head, 0, {}, carry);
    QVERIFY2(picked.ok, qPrintable(picked.error));
    QVERIFY(picked.steps.size() >= 2);
    QCOMPARE(picked.steps[1].title, QStringLiteral("第1步 FROM 人员信息表 b：3 行"));
    QVERIFY(db.executeSql(QStringLiteral("DROP TABLE qx_few")));
}

void TestQuerySteps::f6OnAGroupedQuery()
{
    const QString sql = QStringLiteral("SELECT 性别, COUNT(*) AS 人数\nFROM 人员信息表\nWHERE 绩效 > 80\n"
                                       "GROUP BY 性别\nHAVING COUNT(*) > 1");
    QVERIFY(stepInWindow(sql));
    QCOMPARE(m_c->选择夹1->tabBar()->tabText(m_c->选择夹1->currentIndex()), QStringLiteral("执行过程"));
    QTreeWidget &list = *m_c->步骤列表;
    QCOMPARE(list.topLevelItemCount(), 5);
    const QString db = m_program->db();
    const QString kept = TestDb::value(db, QStringLiteral("SELECT COUNT(*) FROM 人员信息表 WHERE 绩效 > 80"));
    const QString groups = TestDb::value(
        db, QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM 人员信息表 WHERE 绩效 > 80 GROUP BY 性别)"));
    // A label too wide for the list is shortened; its whole title shows on hovering.
    QCOMPARE(list.topLevelItem(0)->text(0),
             QStringLiteral("第1步 FROM 人员信息表：%1 行")
                 .arg(TestDb::value(db, QStringLiteral("SELECT COUNT(*) FROM 人员信息表"))));
    QVERIFY(list.topLevelItem(1)->toolTip(0).startsWith(QStringLiteral("第2步 WHERE 绩效 > 80：保留 %1 行").arg(kept)));
    QCOMPARE(list.topLevelItem(2)->text(0), QStringLiteral("第3步 GROUP BY 性别：分成 %1 组").arg(groups));
    QVERIFY(list.topLevelItem(3)->toolTip(0).startsWith(QStringLiteral("第4步 HAVING COUNT(*) > 1：保留 ")));
    QVERIFY(list.topLevelItem(4)->toolTip(0).startsWith(QStringLiteral("第5步 SELECT 性别, COUNT(*) AS 人数：")));
    // The list has the keys; the first step is chosen.
    QCOMPARE(list.currentItem(), list.topLevelItem(0));
    QVERIFY(list.hasFocus());

    // Down twice: the GROUP BY step, its clause selected in the editor, its
    // groups in the grid with a leading column.
    QTest::keyClick(&list, Qt::Key_Down);
    QTest::keyClick(&list, Qt::Key_Down);
    QCOMPARE(list.currentItem(), list.topLevelItem(2));
    QCOMPARE(m_c->编辑框_执行语句->textCursor().selectedText(), QStringLiteral("GROUP BY 性别"));
    const GridControl &grid = *m_c->步骤表格;
    QCOMPARE(grid.getCell(0, 0), QStringLiteral("分组"));
    QCOMPARE(grid.rowCount(), kept.toInt() + 1);
    QVERIFY(grid.getCell(1, 0).startsWith(QStringLiteral("第1组（")));
    QVERIFY(m_c->步骤说明->text().startsWith(QStringLiteral("可用的名字：人员信息表.编号, 人员信息表.姓名")));

    // The WHERE step: unknown rows in amber with their mark.
    QTest::keyClick(&list, Qt::Key_Up);
    QCOMPARE(m_c->编辑框_执行语句->textCursor().selectedText(), QStringLiteral("WHERE 绩效 > 80"));
    const int unknown = TestDb::value(db, QStringLiteral("SELECT COUNT(*) FROM 人员信息表 WHERE 绩效 IS NULL")).toInt();
    int performance = 1;
    while (performance < grid.columnCount() && !grid.getCell(0, performance).endsWith(QStringLiteral("绩效")))
        ++performance;
    QVERIFY(performance < grid.columnCount());
    int amber = 0;
    for (int row = 1; row < grid.rowCount(); ++row) {
        // Unknown exactly where 绩效 is NULL, which shows as a NULL cell.
        const bool unknownRow = grid.getCell(row, 0) == QStringLiteral("未知 (NULL)");
        QCOMPARE(grid.isNull(row, performance), unknownRow);
        if (unknownRow) {
            ++amber;
            QCOMPARE(grid.backColour(row, 1), quint32(0x7FD7FF));
        }
    }
    QCOMPARE(amber, unknown);

    // F6 again with the clause still selected: the same statement's steps,
    // not those of the selected clause.
    QTest::keyClick(m_c->编辑框_执行语句, Qt::Key_F6);
    QCOMPARE(list.topLevelItemCount(), 5);
    // A selected part of the text is stepped through on its own, its
    // clauses found at their places in the editor.
    m_c->setStatementText(QStringLiteral("SELECT 1;\n") + sql);
    QTextCursor part = m_c->编辑框_执行语句->textCursor();
    part.setPosition(10);
    part.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    m_c->编辑框_执行语句->setTextCursor(part);
    QTest::keyClick(m_c->编辑框_执行语句, Qt::Key_F6);
    QCOMPARE(list.topLevelItemCount(), 5);
    list.setCurrentItem(list.topLevelItem(3));
    QCOMPARE(m_c->编辑框_执行语句->textCursor().selectedText(), QStringLiteral("HAVING COUNT(*) > 1"));

    // A statement that is not a SELECT: the page says why, nothing runs.
    m_c->setStatementText(QStringLiteral("DELETE FROM 人员信息表"));
    QTest::keyClick(m_c->编辑框_执行语句, Qt::Key_F6);
    QCOMPARE(list.topLevelItemCount(), 0);
    QCOMPARE(m_c->步骤说明->text(), QStringLiteral("没有执行：只能分步执行一条 SELECT 查询（可以以 WITH 开头）。"));
    QVERIFY(m_c->步骤说明->isVisible());
    QVERIFY(!m_c->步骤表格->isVisible());
    m_c->setStatementText(QStringLiteral("SELECT 姓名 FROM 人员信息表"));
    QTest::keyClick(m_c->编辑框_执行语句, Qt::Key_F6);
    QCOMPARE(list.topLevelItemCount(), 2);
    QVERIFY(m_c->步骤表格->isVisible());
    QVERIFY(TestDb::value(db, QStringLiteral("SELECT COUNT(*) FROM 人员信息表")).toInt() > 0);
}

/// The course's comma join picked in the catalogue and F6 pressed: the
/// comma's step has the cross product, and WHERE judges those very rows.
void TestQuerySteps::f6OnTheCoursesCommaJoin()
{
    m_program->window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_program->window.get()));
    QVERIFY(m_program->select(QStringLiteral("旧式连接")));
    QVERIFY(m_c->编辑框_执行语句->toPlainText().contains(QStringLiteral("人员信息表 p, 部门表 d")));
    m_c->编辑框_执行语句->setFocus();
    QTest::keyClick(m_c->编辑框_执行语句, Qt::Key_F6);
    QTreeWidget &list = *m_c->步骤列表;
    QCOMPARE(list.topLevelItemCount(), 4);
    const qint64 product = count(QStringLiteral("SELECT COUNT(*) FROM 人员信息表, 部门表"));
    QCOMPARE(list.topLevelItem(1)->text(0),
             QStringLiteral("第2步 逗号连接 部门表 d（同 CROSS JOIN）：%1 行").arg(product));
    list.setCurrentItem(list.topLevelItem(1));
    QCOMPARE(m_c->编辑框_执行语句->textCursor().selectedText(), QStringLiteral("部门表 d"));
    QCOMPARE(m_c->步骤表格->rowCount(), product + 1);
    // WHERE: kept, removed and unknown make up the product.
    const QString where = list.topLevelItem(2)->text(0);
    const QRegularExpression counts(QStringLiteral("保留 (\\d+) 行，去掉 (\\d+) 行，未知 (\\d+) 行$"));
    const QRegularExpressionMatch match = counts.match(where);
    QVERIFY2(match.hasMatch(), qPrintable(where));
    QCOMPARE(match.captured(1).toLongLong() + match.captured(2).toLongLong() + match.captured(3).toLongLong(), product);
    QCOMPARE(match.captured(1).toLongLong(),
             count(QStringLiteral("SELECT COUNT(*) FROM 人员信息表 p JOIN 部门表 d ON p.部门编号 = d.部门编号 "
                                  "WHERE d.地点 = '上海'")));
    list.setCurrentItem(list.topLevelItem(2));
    QCOMPARE(m_c->步骤表格->rowCount(), product + 1);
}

/// A long LEFT JOIN with a comment in it: every label fits the list, its
/// counts at its end in view, and the comment is in none of them.
void TestQuerySteps::labelsKeepTheirCountsInView()
{
    QVERIFY(stepInWindow(QStringLiteral("SELECT d.部门名称, x.项目名称, x.开始日期\n"
                                        "FROM 部门表 d\n"
                                        "LEFT JOIN 项目表 x\n"
                                        "  ON x.部门编号 = d.部门编号 -- 没有项目的部门也列出来\n"
                                        "  AND x.项目名称 IS NOT NULL")));
    QTreeWidget &list = *m_c->步骤列表;
    QCOMPARE(list.topLevelItemCount(), 3);
    const QString matched =
        QString::number(count(QStringLiteral("SELECT COUNT(*) FROM 部门表 d JOIN 项目表 x ON x.部门编号 = d.部门编号 "
                                             "AND x.项目名称 IS NOT NULL")));
    const QString added =
        QString::number(count(QStringLiteral("SELECT COUNT(*) FROM 部门表 d WHERE NOT EXISTS (SELECT 1 FROM 项目表 x "
                                             "WHERE x.部门编号 = d.部门编号 AND x.项目名称 IS NOT NULL)")));
    QTreeWidgetItem *join = list.topLevelItem(1);
    QVERIFY2(join->text(0).startsWith(QStringLiteral("第2步 LEFT JOIN ")), qPrintable(join->text(0)));
    QVERIFY2(join->text(0).endsWith(QStringLiteral("：匹配 %1 行，补上未匹配的 %2 行").arg(matched, added)),
             qPrintable(join->text(0)));
    // The whole title on hovering.
    QVERIFY(join->toolTip(0).contains(QStringLiteral("ON x.部门编号 = d.部门编号 AND x.项目名称 IS NOT NULL")));
    const QFontMetrics metrics(list.font());
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = list.topLevelItem(i);
        QVERIFY2(!item->text(0).contains(QStringLiteral("--"))
                     && !item->toolTip(0).contains(QStringLiteral("没有项目")),
                 qPrintable(item->toolTip(0)));
        QVERIFY2(metrics.horizontalAdvance(item->text(0)) <= list.visualItemRect(item).width(),
                 qPrintable(item->text(0)));
    }
}

/// Through the window: the correlated subquery's step, an outer row chosen
/// in the grid with Return, its steps under the step; another row's replace them.
void TestQuerySteps::pickAnOuterRowInTheWindow()
{
    QVERIFY(stepInWindow(QStringLiteral("SELECT a.姓名, a.工资\nFROM 人员信息表 AS a\nWHERE a.工资 > "
                                        "(SELECT AVG(b.工资) FROM 人员信息表 AS b WHERE b.部门编号 = a.部门编号)")));
    QTreeWidget &list = *m_c->步骤列表;
    QTreeWidgetItem *where = list.topLevelItem(1);
    QVERIFY(where->text(0).startsWith(QStringLiteral("第2步 WHERE ")));
    QCOMPARE(where->childCount(), 1);
    QTreeWidgetItem *head = where->child(0);
    QVERIFY(head->text(0).startsWith(QStringLiteral("相关子查询（引用外层查询的列）：")));
    list.setCurrentItem(head);
    QCOMPARE(m_c->编辑框_执行语句->textCursor().selectedText(),
             QStringLiteral("SELECT AVG(b.工资) FROM 人员信息表 AS b WHERE b.部门编号 = a.部门编号"));
    QVERIFY(m_c->步骤说明->text().contains(QStringLiteral("它读外层的 a.部门编号")));
    GridControl &grid = *m_c->步骤表格;
    const QString people = TestDb::value(m_program->db(), QStringLiteral("SELECT COUNT(*) FROM 人员信息表"));
    QCOMPARE(grid.rowCount(), people.toInt() + 1);

    // The third outer row, chosen with the keyboard: Tab from the list to the grid.
    QVERIFY(list.hasFocus());
    QTest::keyClick(&list, Qt::Key_Tab);
    QVERIFY(grid.hasFocus());
    grid.setCurrentIndex(grid.model()->index(3, 1));
    QTest::keyClick(&grid, Qt::Key_Return);
    // The list is made anew with the row's steps.
    head = list.topLevelItem(1)->child(0);
    QCOMPARE(head->childCount(), 1);
    QTreeWidgetItem *picked = head->child(0);
    QVERIFY2(picked->text(0).startsWith(QStringLiteral("外层第 3 行：a.部门编号 = ")), qPrintable(picked->text(0)));
    QCOMPARE(list.currentItem(), picked);
    QVERIFY(list.hasFocus());
    QCOMPARE(grid.rowCount(), 2);
    QVERIFY(picked->childCount() >= 3);
    QTest::keyClick(&list, Qt::Key_Down);
    QCOMPARE(list.currentItem(), picked->child(0));
    QCOMPARE(picked->child(0)->text(0), QStringLiteral("第1步 FROM 人员信息表 AS b：%1 行").arg(people));
    QCOMPARE(m_c->编辑框_执行语句->textCursor().selectedText(), QStringLiteral("FROM 人员信息表 AS b"));
    QTest::keyClick(&list, Qt::Key_Down);
    QCOMPARE(m_c->编辑框_执行语句->textCursor().selectedText(), QStringLiteral("WHERE b.部门编号 = a.部门编号"));

    // Back on the outer rows, a double-click on the first: its steps replace the third's.
    list.setCurrentItem(head);
    const QRect cell = grid.visualRect(grid.model()->index(1, 1));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    head = list.topLevelItem(1)->child(0);
    QCOMPARE(head->childCount(), 1);
    QVERIFY(head->child(0)->text(0).startsWith(QStringLiteral("外层第 1 行：")));
    // The statement's own steps go on after the subquery's, numbered as before.
    QVERIFY(list.topLevelItem(2)->text(0).startsWith(QStringLiteral("第3步 SELECT a.姓名, a.工资：")));
}

/// The learner began a transaction and added a row: F6 shows the steps
/// inside it, reading that row, and leaves the transaction theirs.
void TestQuerySteps::f6InsideTheLearnersTransaction()
{
    DatabaseConnection &connection = *m_c->数据库连接;
    const qint64 departments = count(QStringLiteral("SELECT COUNT(*) FROM 部门表"));
    const QString added = QStringLiteral("SELECT COUNT(*) FROM 部门表 WHERE 地点 = '杭州'");
    QVERIFY(connection.executeSql(QStringLiteral("BEGIN TRANSACTION")));
    QVERIFY(connection.executeSql(
        QStringLiteral("INSERT INTO 部门表 (部门编号, 部门名称, 地点) VALUES (8, '试验部', '杭州')")));

    QVERIFY(stepInWindow(QStringLiteral("SELECT 部门名称 FROM 部门表 WHERE 地点 = '杭州'")));
    QVERIFY2(!m_c->步骤说明->text().startsWith(QStringLiteral("没有执行")), qPrintable(m_c->步骤说明->text()));
    QTreeWidget &list = *m_c->步骤列表;
    QCOMPARE(list.topLevelItemCount(), 3);
    QCOMPARE(list.topLevelItem(0)->text(0), QStringLiteral("第1步 FROM 部门表：%1 行").arg(departments + 1));
    QVERIFY2(list.topLevelItem(1)->toolTip(0).startsWith(QStringLiteral("第2步 WHERE 地点 = '杭州'：保留 1 行")),
             qPrintable(list.topLevelItem(1)->toolTip(0)));

    // The row is still the learner's, unseen by another connection until
    // the learner's COMMIT stores it.
    RecordSet inside;
    inside.bindConnection(&connection);
    QVERIFY(inside.open(added));
    QCOMPARE(inside.textAt(0, 0), QStringLiteral("1"));
    inside.close();
    QCOMPARE(count(added), 0);
    QVERIFY2(connection.executeSql(QStringLiteral("COMMIT")), qPrintable(connection.lastError()));
    QCOMPARE(count(added), 1);
}

QTEST_MAIN(TestQuerySteps)
#include "test_query_steps.moc"
