// SPDX-License-Identifier: GPL-3.0-or-later
// Stepping through a SELECT in SQL Server mode: the T-SQL forms (TOP n,
// [名字], N'…') cut into clauses and run as partial queries on the server
// connection, each step checked against counts the test computes itself
// with plain SQL on the server's database; a refused statement changes nothing.
#include "support/ProgramFixture.h"

#include "execution/RunWatcher.h"
#include "steps/QuerySteps.h"
#include "support/StepExpectations.h"

#include <QLabel>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

// Each slot gets a program fixture built in init and destroyed in cleanup, while m_lock, filled
// once by QORVEX_REQUIRE_TEST_SERVER in initTestCase, is held for the whole object's life.
class TestRemoteSteps : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void steps_data();
    void steps();
    void correlatedSubqueryForEachOuterRow();
    void refusedStatementChangesNothing();
    void f6InsideTheLearnersTransaction();
    void escCancelsALongRun_data();
    void escCancelsALongRun();

private:
    std::unique_ptr<RemoteServer::Lock> m_lock;
    // Rebuilt before every test function and reset after it, so no window, step list or connection
    // state carries from one case into the next.
    std::unique_ptr<ProgramFixture> m_program;
};

void TestRemoteSteps::initTestCase()
{
    QORVEX_REQUIRE_TEST_SERVER(m_lock);
    // A failed check in initTestCase stops every test function, since all the expected counts
    // below are computed against the data that resetFixture puts back.
    QVERIFY(RemoteServer::resetFixture());
}

void TestRemoteSteps::init()
{
    m_program = std::make_unique<ProgramFixture>(ProgramFixture::remote());
    // Every expectation here assumes SQL Server mode, so a fixture that comes up in another mode
    // fails here before any step is computed.
    QCOMPARE(m_program->state.sqlServerMode, 1);
}

void TestRemoteSteps::cleanup()
{
    m_program.reset();
}

/// Each expected step: its title with %1, %2, ... for counts, then "|" and
/// the plain queries (on the server's database) that give those counts.
void TestRemoteSteps::steps_data()
{
    // Each expected entry is split on "|": the first part is the title, and each later part is a
    // query whose single value fills the next %n. A title with nothing after the bar, as for ORDER
    // BY, carries no count, and steps() skips its number checks.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("expected");
    // Reused as a prefix: appending " WHERE ..." turns the table count into a filtered count, as
    // in the WHERE and UNION rows below.
    const QString people = QStringLiteral("SELECT count(*) FROM 人员信息表");
    // TOP n is counted with least(n, count(*)): a table of 12 rows gives 5, one of 3 rows gives 3.
    QTest::newRow("TOP with ORDER BY")
        << QStringLiteral("SELECT TOP 5 [姓名], [工资] FROM [人员信息表] ORDER BY [工资] DESC")
        << QStringList{
               QStringLiteral("第1步 FROM [人员信息表]：%1 行|") + people,
               QStringLiteral("第2步 SELECT [姓名], [工资]：%1 行|") + people,
               QStringLiteral("第3步 ORDER BY [工资] DESC|"),
               QStringLiteral("第4步 TOP 5：%1 行|SELECT least(5, count(*)) FROM 人员信息表"),
           };
    // The percentage goes through ceil: with 23 rows, 23 * 10 / 100.0 is 2.3, and ceil makes it 3.
    QTest::newRow("TOP PERCENT with ORDER BY")
        << QStringLiteral("SELECT TOP 10 PERCENT [姓名] FROM [人员信息表] ORDER BY [工资] DESC")
        << QStringList{
               QStringLiteral("第1步 FROM [人员信息表]：%1 行|") + people,
               QStringLiteral("第2步 SELECT [姓名]：%1 行|") + people,
               QStringLiteral("第3步 ORDER BY [工资] DESC|"),
               // A part of a row counts as a whole one.
               QStringLiteral("第4步 TOP 10 PERCENT：%1 行|SELECT ceil(count(*) * 10 / 100.0) FROM 人员信息表"),
           };
    // The three WHERE queries use P, NOT P and P IS NULL. Since NOT of an unknown condition stays
    // unknown, the three counts split the table without overlap. The check queries drop the
    // brackets and the N prefix that the T-SQL statement uses.
    QTest::newRow("WHERE with N'' and NULLs")
        << QStringLiteral("SELECT [姓名], [绩效] FROM [人员信息表] WHERE [绩效] > 80 AND [性别] = N'女'")
        << QStringList{
               QStringLiteral("第1步 FROM [人员信息表]：%1 行|") + people,
               QStringLiteral("第2步 WHERE [绩效] > 80 AND [性别] = N'女'：保留 %1 行，去掉 %2 行，未知 %3 行|")
                   + people + QStringLiteral(" WHERE 绩效 > 80 AND 性别 = '女'|") + people
                   + QStringLiteral(" WHERE NOT (绩效 > 80 AND 性别 = '女')|") + people
                   + QStringLiteral(" WHERE (绩效 > 80 AND 性别 = '女') IS NULL"),
               QStringLiteral("第3步 SELECT [姓名], [绩效]：%1 行|") + people
                   + QStringLiteral(" WHERE 绩效 > 80 AND 性别 = '女'"),
           };
    // The JOIN title takes two numbers: the inner join's match count, then the cross product as
    // the product of both table counts. The HAVING title takes kept groups (>= 5) and removed
    // groups (< 5). Step 5's count equals the kept groups.
    QTest::newRow("JOIN, GROUP BY, HAVING")
        << QStringLiteral("SELECT d.[部门名称], COUNT(*) AS 人数 FROM [人员信息表] p JOIN [部门表] d ON p.部门编号 = "
                          "d.部门编号 GROUP BY d.[部门名称] HAVING COUNT(*) >= 5")
        << QStringList{
               QStringLiteral("第1步 FROM [人员信息表] p：%1 行|") + people,
               QStringLiteral(
                   "第2步 JOIN [部门表] d ON p.部门编号 = d.部门编号：匹配 %1 行（叉积有 %2 行，只显示连接后的行）|"
                   "SELECT count(*) FROM 人员信息表 p JOIN 部门表 d ON p.部门编号 = d.部门编号|"
                   "SELECT (SELECT count(*) FROM 人员信息表) * (SELECT count(*) FROM 部门表)"),
               QStringLiteral(
                   "第3步 GROUP BY d.[部门名称]：分成 %1 组|SELECT count(DISTINCT d.部门名称) FROM 人员信息表 p "
                   "JOIN 部门表 d ON p.部门编号 = d.部门编号"),
               QStringLiteral(
                   "第4步 HAVING COUNT(*) >= 5：保留 %1 组，去掉 %2 组|"
                   "SELECT count(*) FROM (SELECT 1 FROM 人员信息表 p JOIN 部门表 d ON p.部门编号 = d.部门编号 "
                   "GROUP BY d.部门名称 HAVING count(*) >= 5) k|"
                   "SELECT count(*) FROM (SELECT 1 FROM 人员信息表 p JOIN 部门表 d ON p.部门编号 = d.部门编号 "
                   "GROUP BY d.部门名称 HAVING count(*) < 5) k"),
               QStringLiteral(
                   "第5步 SELECT d.[部门名称], COUNT(*) AS 人数：%1 行|"
                   "SELECT count(*) FROM (SELECT 1 FROM 人员信息表 p JOIN 部门表 d ON p.部门编号 = d.部门编号 "
                   "GROUP BY d.部门名称 HAVING count(*) >= 5) k"),
           };
    QTest::newRow("DISTINCT") << QStringLiteral("SELECT DISTINCT [性别] FROM [人员信息表]")
                              << QStringList{
                                     QStringLiteral("第1步 FROM [人员信息表]：%1 行|") + people,
                                     QStringLiteral("第2步 SELECT [性别]：%1 行|") + people,
                                     QStringLiteral("第3步 DISTINCT：%1 行|"
                                                    "SELECT count(*) FROM (SELECT DISTINCT 性别 FROM 人员信息表) k"),
                                 };
    // The LEFT JOIN step adds one row for each department that has no project, found with NOT
    // EXISTS. Step 3's LEFT JOIN count is therefore matched plus unmatched.
    QTest::newRow("LEFT JOIN")
        << QStringLiteral(
               "SELECT d.部门名称, x.项目名称 FROM [部门表] d LEFT JOIN [项目表] x ON x.部门编号 = d.部门编号")
        << QStringList{
               QStringLiteral("第1步 FROM [部门表] d：%1 行|SELECT count(*) FROM 部门表"),
               QStringLiteral("第2步 LEFT JOIN [项目表] x ON x.部门编号 = d.部门编号：匹配 %1 行，补上未匹配的 %2 行|"
                              "SELECT count(*) FROM 部门表 d JOIN 项目表 x ON x.部门编号 = d.部门编号|"
                              "SELECT count(*) FROM 部门表 d WHERE NOT EXISTS "
                              "(SELECT 1 FROM 项目表 x WHERE x.部门编号 = d.部门编号)"),
               QStringLiteral("第3步 SELECT d.部门名称, x.项目名称：%1 行|"
                              "SELECT count(*) FROM 部门表 d LEFT JOIN 项目表 x ON x.部门编号 = d.部门编号"),
           };
    // The course's old-style join: the comma's step has the cross product WHERE judges.
    QTest::newRow("comma join")
        << QStringLiteral("SELECT p.姓名, d.部门名称, d.地点 FROM 人员信息表 p, 部门表 d "
                          "WHERE p.部门编号 = d.部门编号 AND d.地点 = N'上海'")
        << QStringList{
               QStringLiteral("第1步 FROM 人员信息表 p：%1 行|") + people,
               QStringLiteral("第2步 逗号连接 部门表 d（同 CROSS JOIN）：%1 行|"
                              "SELECT count(*) FROM 人员信息表 p, 部门表 d"),
               QStringLiteral("第3步 WHERE p.部门编号 = d.部门编号 AND d.地点 = N'上海'：保留 %1 行，去掉 %2 行，未知 "
                              "%3 行|SELECT count(*) FROM 人员信息表 p, 部门表 d WHERE p.部门编号 = d.部门编号 AND "
                              "d.地点 = '上海'|SELECT count(*) FROM 人员信息表 p, 部门表 d WHERE NOT (p.部门编号 = "
                              "d.部门编号 AND d.地点 = '上海')|SELECT count(*) FROM 人员信息表 p, 部门表 d WHERE "
                              "(p.部门编号 = d.部门编号 AND d.地点 = '上海') IS NULL"),
               QStringLiteral(
                   "第4步 SELECT p.姓名, d.部门名称, d.地点：%1 行|SELECT count(*) FROM 人员信息表 p, 部门表 "
                   "d WHERE p.部门编号 = d.部门编号 AND d.地点 = '上海'"),
           };
    // The product's count from the tables' counts; WHERE keeps its rows as
    // the statement does, the rest of the product counted together.
    const QString teams = QStringLiteral(" FROM 人员信息表 p, 部门表 d, 项目表 x, 项目成员表 m "
                                         "WHERE p.编号 = m.人员编号 AND x.项目编号 = m.项目编号");
    // Step 3 extends product with the 项目表 factor, and all extends it with both remaining factors.
    // WHERE's removed count is all minus kept, so false and unknown rows are counted together
    // under one number.
    const QString product = QStringLiteral("SELECT (SELECT count(*) FROM 人员信息表) * (SELECT count(*) FROM 部门表)");
    const QString all =
        product + QStringLiteral(" * (SELECT count(*) FROM 项目表) * (SELECT count(*) FROM 项目成员表)");
    QTest::newRow("four tables by commas, a large product")
        << QStringLiteral("SELECT p.姓名, x.项目名称") + teams
        << QStringList{
               QStringLiteral("第1步 FROM 人员信息表 p：%1 行|") + people,
               QStringLiteral("第2步 逗号连接 部门表 d（同 CROSS JOIN）：%1 行|") + product,
               QStringLiteral("第3步 逗号连接 项目表 x（同 CROSS JOIN）：%1 行|") + product
                   + QStringLiteral(" * (SELECT count(*) FROM 项目表)"),
               QStringLiteral("第4步 逗号连接 项目成员表 m（同 CROSS JOIN）：%1 行|") + all,
               QStringLiteral("第5步 WHERE p.编号 = m.人员编号 AND x.项目编号 = m.项目编号：保留 %1 行，去掉 %2 "
                              "行（条件为假或未知）|SELECT count(*)")
                   + teams + QLatin1Char('|') + all + QStringLiteral(" - (SELECT count(*)") + teams + QLatin1Char(')'),
               QStringLiteral("第6步 SELECT p.姓名, x.项目名称：%1 行|SELECT count(*)") + teams,
           };
    // TOP counts every row it keeps, beyond the ones a step shows.
    const QString pairs = QStringLiteral("SELECT count(*) FROM 人员信息表 p, 人员信息表 q");
    // When the table's count squared is under 1200, least gives the full pair count. Otherwise the
    // title says 1200 even where the step holds fewer rows than that.
    QTest::newRow("TOP beyond the rows shown")
        << QStringLiteral("SELECT TOP 1200 p.[姓名] FROM [人员信息表] p, [人员信息表] q")
        << QStringList{
               QStringLiteral("第1步 FROM [人员信息表] p：%1 行|") + people,
               QStringLiteral("第2步 逗号连接 [人员信息表] q（同 CROSS JOIN）：%1 行|") + pairs,
               QStringLiteral("第3步 SELECT p.[姓名]：%1 行|") + pairs,
               QStringLiteral("第4步 TOP 1200：%1 行|SELECT least(1200, count(*)) FROM 人员信息表 p, 人员信息表 q"),
           };
    // women is both the named query's body and the text its WITH header must repeat exactly.
    // womenCount is the same filter as a count.
    const QString women = QStringLiteral("SELECT * FROM [人员信息表] WHERE [性别] = N'女'");
    const QString womenCount = people + QStringLiteral(" WHERE 性别 = '女'");
    const QString groups =
        QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM 人员信息表 WHERE 性别 = '女' GROUP BY 部门编号) k");
    // The header line has no count. The named query's steps come first, then the outer query's,
    // with numbering restarting at 第1步. For a single comparison, <> and IS NULL split the rows the
    // same way NOT (...) would.
    QTest::newRow("WITH, the named query's steps under it")
        << QStringLiteral("WITH 女 AS (%1)\nSELECT 部门编号, COUNT(*) AS 人数 FROM 女 GROUP BY 部门编号").arg(women)
        << QStringList{
               QStringLiteral("WITH 查询 女：") + women + QLatin1Char('|'),
               QStringLiteral("第1步 FROM [人员信息表]：%1 行|") + people,
               QStringLiteral("第2步 WHERE [性别] = N'女'：保留 %1 行，去掉 %2 行，未知 %3 行|") + womenCount
                   + QLatin1Char('|') + people + QStringLiteral(" WHERE 性别 <> '女'|") + people
                   + QStringLiteral(" WHERE 性别 IS NULL"),
               QStringLiteral("第3步 SELECT *：%1 行|") + womenCount,
               QStringLiteral("第1步 FROM 女：%1 行|") + womenCount,
               QStringLiteral("第2步 GROUP BY 部门编号：分成 %1 组|") + groups,
               QStringLiteral("第3步 SELECT 部门编号, COUNT(*) AS 人数：%1 行|") + groups,
           };
    // Each branch header has no count, and branch 1's text ends cut short with "N…". Unlike WITH,
    // the step numbers go on across branches (第4步, 第5步). The UNION total is counted over the UNION
    // itself, so duplicates are removed as the statement removes them.
    QTest::newRow("UNION")
        << QStringLiteral("SELECT [姓名] FROM [人员信息表] WHERE [性别] = N'女' UNION SELECT [部门名称] FROM [部门表]")
        << QStringList{
               QStringLiteral("分支 1：SELECT [姓名] FROM [人员信息表] WHERE [性别] = N…|"),
               QStringLiteral("第1步 FROM [人员信息表]：%1 行|") + people,
               QStringLiteral("第2步 WHERE [性别] = N'女'：保留 %1 行，去掉 %2 行，未知 %3 行|") + people
                   + QStringLiteral(" WHERE 性别 = '女'|") + people + QStringLiteral(" WHERE 性别 <> '女'|") + people
                   + QStringLiteral(" WHERE 性别 IS NULL"),
               QStringLiteral("第3步 SELECT [姓名]：%1 行|") + people + QStringLiteral(" WHERE 性别 = '女'"),
               QStringLiteral("分支 2：SELECT [部门名称] FROM [部门表]|"),
               QStringLiteral("第4步 FROM [部门表]：%1 行|SELECT count(*) FROM 部门表"),
               QStringLiteral("第5步 SELECT [部门名称]：%1 行|SELECT count(*) FROM 部门表"),
               QStringLiteral("第6步 UNION：%1 行|SELECT count(*) FROM (SELECT 姓名 FROM 人员信息表 WHERE 性别 = '女' "
                              "UNION SELECT 部门名称 FROM 部门表) k"),
           };
}

void TestRemoteSteps::steps()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, expected);
    // Runs the statement's steps on the program's own connection, the same one the window uses.
    const StepRun run = QuerySteps::compute(*m_program->c().数据库连接, sql);
    QVERIFY2(run.ok, qPrintable(run.error));
    QStringList errors;
    const QStringList titles = stepTitles(run.steps, errors);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    // Each count query goes to RemoteServer::value, so the expected titles rest on the server's
    // data, not on anything the step code computed.
    const ExpectedSteps wanted =
        expectedSteps(expected, [](const QString &query) { return RemoteServer::value(query).toLongLong(); });
    // Once the titles match one for one, step i and numbers i describe the same step, which the
    // loop below relies on.
    QCOMPARE(titles, wanted.titles);
    // errors was empty after the title check, so any entry here comes from checkStepsAddUp.
    checkStepsAddUp(run.steps, errors);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    for (int i = 0; i < run.steps.size(); ++i) {
        const QueryStep &step = run.steps[i];
        const QList<qint64> &n = wanted.numbers[i];
        // Steps whose entry had no count queries, such as ORDER BY and the WITH and branch
        // headers, have nothing to compare.
        if (n.isEmpty())
            continue;
        const auto marked = [&](StepRowMark mark) { return qint64(step.marks.count(mark)); };
        // This branch must come before the " WHERE " test, because the capped WHERE title also
        // contains " WHERE ". Its product is too large to hold, so both kept marks and held rows
        // are bounded by rowCap.
        if (step.title.contains(QStringLiteral("（条件为假或未知）"))) {
            QCOMPARE(marked(StepRowMark::Kept), std::min<qint64>(n[0], QuerySteps::rowCap));
            QCOMPARE(qint64(step.rows.size()), std::min<qint64>(n[0], QuerySteps::rowCap));
        } else if (step.title.contains(QStringLiteral(" WHERE "))) {
            QCOMPARE(marked(StepRowMark::Kept), n[0]);
            QCOMPARE(marked(StepRowMark::Removed), n[1]);
            QCOMPARE(marked(StepRowMark::Unknown), n[2]);
        } else if (step.title.contains(QStringLiteral(" GROUP BY "))) {
            // The number of distinct group ids among the step's rows must equal the group count.
            QCOMPARE(qint64(QSet<int>(step.groups.begin(), step.groups.end()).size()), n[0]);
        } else if (step.title.contains(QStringLiteral(" HAVING "))) {
            // Only the kept groups are compared; the removed count is checked through the title
            // alone.
            QCOMPARE(marked(StepRowMark::Kept), n[0]);
        } else if (step.title.endsWith(QStringLiteral(" 行")) && !step.title.contains(QStringLiteral("JOIN"))) {
            // The rows it holds, as many as a step shows.
            QCOMPARE(qint64(step.rows.size()), std::min<qint64>(n.first(), QuerySteps::rowCap));
        }
    }
}

/// A correlated subquery in T-SQL's forms, shown for every outer row: the
/// subquery's WHERE judged with that row's value, and its value, against
/// plain queries on the server's database.
void TestRemoteSteps::correlatedSubqueryForEachOuterRow()
{
    // TOP 20 limits only the final rows. head.rows below must still hold every row of the table,
    // one per outer row.
    const QString sql = QStringLiteral("SELECT TOP 20 a.[姓名], a.[工资] FROM [人员信息表] a WHERE a.[工资] > "
                                       "(SELECT AVG(b.[工资]) FROM [人员信息表] b WHERE b.[部门编号] = a.[部门编号])");
    DatabaseConnection &connection = *m_program->c().数据库连接;
    const StepRun run = QuerySteps::compute(connection, sql);
    QVERIFY2(run.ok, qPrintable(run.error));
    // correlatedStep picks the step that carries the outer rows and the correlated reference.
    const QueryStep *offered = correlatedStep(run.steps);
    QVERIFY2(offered, "no step offers the outer rows");
    const QueryStep &head = *offered;
    QVERIFY2(head.error.isEmpty(), qPrintable(head.error));
    // Exactly one outer column is referenced by the subquery, written as in the statement.
    QCOMPARE(head.correlated->references, QStringList{QStringLiteral("a.[部门编号]")});
    const qint64 people = RemoteServer::value(QStringLiteral("SELECT count(*) FROM 人员信息表")).toLongLong();
    QCOMPARE(qint64(head.rows.size()), people);
    QCOMPARE(qint64(head.marks.count(StepRowMark::Kept)),
             RemoteServer::value(QStringLiteral("SELECT count(*) FROM 人员信息表 a WHERE 工资 > (SELECT avg(工资) "
                                                "FROM 人员信息表 b WHERE b.部门编号 = a.部门编号)"))
                 .toLongLong());
    // indexOf gives -1 when the column is absent, which the next check rejects.
    const int column = int(head.columns.indexOf(QStringLiteral("部门编号")));
    QVERIFY(column >= 0);
    // Inner rows with a NULL department make the comparison unknown for any outer value. This
    // count is the unknown count whenever the outer value is not NULL.
    const qint64 nulls =
        RemoteServer::value(QStringLiteral("SELECT count(*) FROM 人员信息表 WHERE 部门编号 IS NULL")).toLongLong();
    bool sawNull = false;
    for (int row = 0; row < head.rows.size(); ++row) {
        // isNull tells a SQL NULL apart from an empty string, and that difference picks which
        // expectations apply.
        const QString value = head.rows[row][column];
        sawNull = sawNull || value.isNull();
        // A NULL outer value is written as NULL, so the title reads "a.[部门编号] = NULL", and the
        // check queries compare with "= NULL", which matches no row.
        const QString literal = value.isNull() ? QStringLiteral("NULL") : value;
        const StepRun picked = QuerySteps::computeForOuterRow(connection, head, row);
        QVERIFY2(picked.ok, qPrintable(picked.error));
        QVERIFY(picked.steps.first().title.contains(QStringLiteral("a.[部门编号] = ") + literal));
        QStringList failures;
        const QueryStep *where = whereStep(picked.steps, failures);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        QVERIFY(where);
        QVERIFY(where->title.startsWith(QStringLiteral("第2步 WHERE b.[部门编号] = a.[部门编号]：")));
        const qint64 kept =
            RemoteServer::value(QStringLiteral("SELECT count(*) FROM 人员信息表 WHERE 部门编号 = %1").arg(literal))
                .toLongLong();
        // With a NULL outer value, every inner comparison is unknown, so all rows count as
        // unknown. Otherwise only the inner NULLs do.
        const qint64 unknown = value.isNull() ? people : nulls;
        QCOMPARE(qint64(where->marks.count(StepRowMark::Kept)), kept);
        QCOMPARE(qint64(where->marks.count(StepRowMark::Unknown)), unknown);
        QCOMPARE(qint64(where->marks.count(StepRowMark::Removed)), people - kept - unknown);
        // value(0) on an empty list gives a null QString, so a missing result row reads the same
        // as a NULL average.
        const QString average = picked.steps.last().rows.value(0).value(0);
        const QString expected =
            RemoteServer::value(QStringLiteral("SELECT avg(工资) FROM 人员信息表 WHERE 部门编号 = %1").arg(literal));
        // A NULL average must be NULL on both sides: null on the step's side, empty from
        // RemoteServer::value.
        QCOMPARE(average.isNull(), expected.isEmpty());
        // A tolerance of 0.01 absorbs the two sides formatting the average differently.
        if (!average.isNull())
            QVERIFY2(qAbs(average.toDouble() - expected.toDouble()) < 0.01, qPrintable(average + " " + expected));
    }
    // At least one outer row must have a NULL department, so the NULL path above ran at least
    // once.
    QVERIFY(sawNull);
}

void TestRemoteSteps::refusedStatementChangesNothing()
{
    // The count, the salary sum, and the names joined in 编号 order give the same text only if no
    // row was changed, added or removed.
    const QString fingerprint =
        QStringLiteral("SELECT count(*), sum(工资), string_agg(姓名, ',' ORDER BY 编号) FROM 人员信息表");
    const QList<QStringList> before = RemoteServer::rows(fingerprint);
    // An UPDATE, a SELECT batched with a DELETE, and a WHERE with no condition. Each must be
    // refused with no steps at all.
    for (const QString &sql : {QStringLiteral("UPDATE [人员信息表] SET [工资] = 0"),
                               QStringLiteral("SELECT TOP 1 * FROM [人员信息表]; DELETE FROM [人员信息表]"),
                               QStringLiteral("SELECT [姓名] FROM [人员信息表] WHERE")}) {
        const StepRun run = QuerySteps::compute(*m_program->c().数据库连接, sql);
        QVERIFY(!run.ok);
        QVERIFY(run.steps.isEmpty());
    }
    // Compared after all three statements, so a change by any one of them fails here.
    QCOMPARE(RemoteServer::rows(fingerprint), before);
}

/// The learner began a transaction on the server and added a row: F6 shows
/// the steps inside it, reading that row, and leaves the transaction theirs.
void TestRemoteSteps::f6InsideTheLearnersTransaction()
{
    MainControls &controls = m_program->c();
    DatabaseConnection &connection = *controls.数据库连接;
    const qint64 departments = RemoteServer::value(QStringLiteral("SELECT count(*) FROM 部门表")).toLongLong();
    const QString added = QStringLiteral("SELECT count(*) FROM 部门表 WHERE 地点 = '杭州'");
    // The guard runs when the function returns, also on an early return from a failed check, so
    // department 8 does not stay behind for later cases.
    const auto removeRow =
        qScopeGuard([] { RemoteServer::exec(QStringLiteral("DELETE FROM 部门表 WHERE 部门编号 = 8")); });
    // The transaction is opened on the program's connection and left open, so the steps must run
    // inside it.
    QVERIFY(connection.executeSql(QStringLiteral(
        "BEGIN TRANSACTION; INSERT INTO [部门表] (部门编号, 部门名称, 地点) VALUES (8, N'试验部', N'杭州')")));

    QVERIFY(stepInWindow(*m_program, QStringLiteral("SELECT [部门名称] FROM [部门表] WHERE [地点] = N'杭州'")));
    QVERIFY2(!controls.步骤说明->text().startsWith(QStringLiteral("没有执行")), qPrintable(controls.步骤说明->text()));
    QTreeWidget &list = *controls.步骤列表;
    // Three steps: FROM, WHERE, SELECT. FROM's count includes the uncommitted row, hence
    // departments + 1.
    QCOMPARE(list.topLevelItemCount(), 3);
    QCOMPARE(list.topLevelItem(0)->text(0), QStringLiteral("第1步 FROM [部门表]：%1 行").arg(departments + 1));
    // Step 2 is checked through its tooltip, and only by prefix.
    QVERIFY2(list.topLevelItem(1)->toolTip(0).startsWith(QStringLiteral("第2步 WHERE [地点] = N'杭州'：保留 1 行")),
             qPrintable(list.topLevelItem(1)->toolTip(0)));

    // The row is still the learner's, unseen by another session until the
    // learner's COMMIT stores it.
    RecordSet inside;
    // Bound to the same connection, this record set reads inside the open transaction and sees the
    // added row.
    inside.bindConnection(&connection);
    QVERIFY(inside.open(added));
    QCOMPARE(inside.textAt(0, 0), QStringLiteral("1"));
    inside.close();
    QCOMPARE(RemoteServer::value(added), QStringLiteral("0"));
    // The commit also ends the transaction, so it does not outlive this case, and the guard then
    // deletes the committed row.
    QVERIFY2(connection.executeSql(QStringLiteral("COMMIT TRANSACTION")), qPrintable(connection.lastError()));
    QCOMPARE(RemoteServer::value(added), QStringLiteral("1"));
}

void TestRemoteSteps::escCancelsALongRun_data()
{
    QTest::addColumn<bool>("inTransaction");
    // The same cancel is tried with no transaction open and with one the learner left open.
    QTest::newRow("no transaction open") << false;
    QTest::newRow("inside the learner's transaction") << true;
}

/// F6 on a statement whose steps would count billions of rows on the
/// server: the window answers and shows the busy bar, Esc sends the cancel,
/// the page says so and shows no steps; the steps' own transaction or
/// savepoint is rolled back, a transaction the learner left open stays
/// open with its row, and the next F6 works.
void TestRemoteSteps::escCancelsALongRun()
{
    QFETCH(bool, inTransaction);
    MainControls &controls = m_program->c();
    DatabaseConnection &connection = *controls.数据库连接;
    const QString added = QStringLiteral("SELECT count(*) FROM 部门表 WHERE 地点 = '杭州'");
    const auto removeRow =
        qScopeGuard([] { RemoteServer::exec(QStringLiteral("DELETE FROM 部门表 WHERE 部门编号 = 8")); });
    if (inTransaction)
        QVERIFY(connection.executeSql(QStringLiteral(
            "BEGIN TRANSACTION; INSERT INTO [部门表] (部门编号, 部门名称, 地点) VALUES (8, N'试验部', N'杭州')")));

    // Both are set only inside the timer, so they stay false and -1 unless the event loop ran
    // during the steps.
    bool seen = false;
    int barMaximum = -1;
    // The timer fires while stepInWindow is still running, only if the window is served meanwhile.
    // With the window as context, the lambda is dropped if the window goes first. A maximum of 0
    // is QProgressBar's busy form.
    QTimer::singleShot(RunWatcher::busyAfterMs + 500, m_program->window.get(), [&] {
        seen = true;
        barMaximum = controls.进度条1->maximum();
        // Esc goes to the statement editor, where the window takes it as the cancel.
        QTest::keyClick(controls.编辑框_执行语句, Qt::Key_Escape);
    });
    // Six copies of the table joined by commas make a product far too large to count before the
    // timer fires.
    QVERIFY(stepInWindow(*m_program,
                         QStringLiteral("SELECT COUNT(*) AS 行数 FROM [人员信息表] a, [人员信息表] b, "
                                        "[人员信息表] c, [人员信息表] d, [人员信息表] e, [人员信息表] f")));
    QVERIFY2(seen, "the window was not served while the steps ran");
    QCOMPARE(barMaximum, 0);
    QCOMPARE(controls.步骤列表->topLevelItemCount(), 0);
    QCOMPARE(controls.步骤说明->text(), QuerySteps::cancelledText());
    // After the cancel, the bar is back to its normal range of 100.
    QCOMPARE(controls.进度条1->maximum(), 100);

    // open starts as the opposite of the expected answer, so a call that leaves it unchanged
    // cannot pass.
    bool open = !inTransaction;
    QVERIFY(connection.readTransactionOpen(open));
    QCOMPARE(open, inTransaction);
    if (inTransaction) {
        RecordSet inside;
        inside.bindConnection(&connection);
        QVERIFY(inside.open(added));
        QCOMPARE(inside.textAt(0, 0), QStringLiteral("1"));
        inside.close();
        // Another session still reads 0, so the cancel neither rolled back the learner's insert
        // nor committed it.
        QCOMPARE(RemoteServer::value(added), QStringLiteral("0"));
        QVERIFY2(connection.executeSql(QStringLiteral("COMMIT TRANSACTION")), qPrintable(connection.lastError()));
        QCOMPARE(RemoteServer::value(added), QStringLiteral("1"));
    }

    // The session goes on working: F6 on a small query shows its steps.
    QVERIFY(stepInWindow(*m_program, QStringLiteral("SELECT [部门名称] FROM [部门表]")));
    // Two steps for the small query, FROM and SELECT, showing that the connection works after the
    // cancel.
    QCOMPARE(controls.步骤列表->topLevelItemCount(), 2);
    QVERIFY(controls.步骤表格->isVisible());
}

// QTEST_MAIN builds the application object that the widgets need and runs every private slot in
// order.
QTEST_MAIN(TestRemoteSteps)
#include "test_steps.moc"
