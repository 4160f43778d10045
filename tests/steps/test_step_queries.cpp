// SPDX-License-Identifier: GPL-3.0-or-later
// The text of the partial queries behind the steps of a SELECT, on both
// dialects, with no database: which clauses each step's rows have gone
// through (WHERE's flag reads the rows before WHERE, HAVING's the groups
// before HAVING), the flag and group numbering around the learner's
// expressions, the row cap as SQLite's LIMIT and T-SQL's TOP, and the WITH
// prefix before every query.
#include "steps/StepQueries.h"

#include <QTest>

using namespace StepQueries;

class TestStepQueries : public QObject
{
    Q_OBJECT

private slots:
    void partialQuery_data();
    void partialQuery();

private:
    static void clauseRows();
    static void joinRows();
    static void subqueryRows();
};

namespace {

const Context sqlite{SqlDialect::Sqlite, {}};
const Context tsql{SqlDialect::Tsql, {}};
const QString with = QStringLiteral("WITH 老员工 AS (SELECT * FROM 人员信息表 WHERE 年龄 > 50) ");

/// A grouped query whose WHERE has an OR (so a flag without its brackets
/// would change its meaning) and a LIKE pattern with "%1" in it.
Clauses grouped()
{
    Clauses clauses;
    clauses.from = QStringLiteral("人员信息表 p");
    clauses.where = QStringLiteral("p.姓名 LIKE '%1%' OR p.年龄 > 30");
    clauses.groupBy = QStringLiteral("p.部门编号, p.性别");
    clauses.having = QStringLiteral("COUNT(*) > 1");
    clauses.columns = QStringLiteral("p.部门编号, p.性别, COUNT(*) AS 人数");
    return clauses;
}

/// FROM … WHERE … GROUP BY … HAVING … of grouped(), as the queries carry it.
const QString fromWhere = QStringLiteral("FROM 人员信息表 p WHERE p.姓名 LIKE '%1%' OR p.年龄 > 30");
const QString groupedBy = fromWhere + QStringLiteral(" GROUP BY p.部门编号, p.性别");
const QString havingKept = groupedBy + QStringLiteral(" HAVING COUNT(*) > 1");
const QString whereFlag = QStringLiteral("CASE WHEN (p.姓名 LIKE '%1%' OR p.年龄 > 30) THEN 1 "
                                         "WHEN NOT (p.姓名 LIKE '%1%' OR p.年龄 > 30) THEN 0 END AS qx_mark");
const QString havingFlag =
    QStringLiteral("CASE WHEN (COUNT(*) > 1) THEN 1 WHEN NOT (COUNT(*) > 1) THEN 0 END AS qx_mark");

} // namespace

/// Each row: the text a builder made, and the text it must be.
void TestStepQueries::partialQuery_data()
{
    QTest::addColumn<QString>("built");
    QTest::addColumn<QString>("expected");
    clauseRows();
    joinRows();
    subqueryRows();
}

void TestStepQueries::partialQuery()
{
    QFETCH(QString, built);
    QFETCH(QString, expected);
    QCOMPARE(built, expected);
}

/// A SELECT's own clauses, from FROM to ORDER BY.
void TestStepQueries::clauseRows()
{
    const Clauses clauses = grouped();

    QTest::newRow("FROM reads 1,001 rows: SQLite's LIMIT")
        << tableRows(sqlite, QStringLiteral("人员信息表 p")) << QStringLiteral("SELECT * FROM 人员信息表 p LIMIT 1001");
    QTest::newRow("FROM reads 1,001 rows: T-SQL's TOP")
        << tableRows(tsql, QStringLiteral("人员信息表 p")) << QStringLiteral("SELECT TOP 1001 * FROM 人员信息表 p");
    QTest::newRow("WITH kept before a step query") << tableRows({SqlDialect::Tsql, with}, QStringLiteral("老员工"))
                                                   << with + QStringLiteral("SELECT TOP 1001 * FROM 老员工");
    QTest::newRow("WITH kept before a count") << rowCount({SqlDialect::Sqlite, with}, QStringLiteral("老员工"))
                                              << with + QStringLiteral("SELECT COUNT(*) FROM 老员工");

    QTest::newRow("WHERE flags the rows FROM gives, condition bracketed")
        << whereRows(sqlite, clauses)
        << QStringLiteral("SELECT *, ") + whereFlag + QStringLiteral(" FROM 人员信息表 p LIMIT 1001");
    QTest::newRow("WHERE flags under TOP")
        << whereRows(tsql, clauses)
        << QStringLiteral("SELECT TOP 1001 *, ") + whereFlag + QStringLiteral(" FROM 人员信息表 p");
    QTest::newRow("WHERE counts all, kept and removed rows") << whereCounts({SqlDialect::Sqlite, with}, clauses)
                                                             << with
            + QStringLiteral("SELECT COUNT(*), SUM(CASE WHEN (p.姓名 LIKE '%1%' OR p.年龄 > 30) THEN 1 ELSE 0 END), "
                             "SUM(CASE WHEN NOT (p.姓名 LIKE '%1%' OR p.年龄 > 30) THEN 1 ELSE 0 END) "
                             "FROM 人员信息表 p");

    QTest::newRow("GROUP BY numbers the groups WHERE leaves")
        << groupSizes(tsql, clauses)
        << QStringLiteral("SELECT COUNT(*) AS qx_size, DENSE_RANK() OVER (ORDER BY p.部门编号, p.性别) AS qx_group ")
            + groupedBy + QStringLiteral(" ORDER BY qx_group");
    QTest::newRow("GROUP BY rows sorted on the keys: SQLite")
        << rowsByGroup(sqlite, clauses)
        << QStringLiteral("SELECT * ") + fromWhere + QStringLiteral(" ORDER BY p.部门编号, p.性别 LIMIT 1001");
    QTest::newRow("GROUP BY rows sorted on the keys: T-SQL")
        << rowsByGroup(tsql, clauses)
        << QStringLiteral("SELECT TOP 1001 * ") + fromWhere + QStringLiteral(" ORDER BY p.部门编号, p.性别");

    QTest::newRow("HAVING flags the groups before HAVING")
        << havingRows(sqlite, clauses)
        << QStringLiteral("SELECT p.部门编号, p.性别, COUNT(*) AS 行数, ") + havingFlag + QLatin1Char(' ') + groupedBy
            + QStringLiteral(" LIMIT 1001");
    Clauses oneGroup = clauses;
    oneGroup.groupBy.clear();
    QTest::newRow("HAVING without GROUP BY: the whole as one group")
        << havingRows(tsql, oneGroup)
        << QStringLiteral("SELECT TOP 1001 COUNT(*) AS 行数, ") + havingFlag + QLatin1Char(' ') + fromWhere;
    QTest::newRow("HAVING's kept groups counted")
        << havingKeptCount(sqlite, clauses)
        << QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 AS qx_one ") + havingKept + QStringLiteral(") qx_kept");

    QTest::newRow("SELECT over the groups HAVING keeps")
        << selectRows(tsql, clauses)
        << QStringLiteral("SELECT TOP 1001 p.部门编号, p.性别, COUNT(*) AS 人数 ") + havingKept;
    QTest::newRow("SELECT's rows counted whatever its columns") << selectCount({SqlDialect::Tsql, with}, clauses)
                                                                << with
            + QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 AS qx_one ") + havingKept + QStringLiteral(") qx_rows");
    Clauses plain;
    plain.from = QStringLiteral("人员信息表");
    plain.columns = QStringLiteral("部门编号");
    QTest::newRow("SELECT of a table alone")
        << selectRows(sqlite, plain) << QStringLiteral("SELECT 部门编号 FROM 人员信息表 LIMIT 1001");

    QTest::newRow("DISTINCT before TOP") << distinctRows(
        tsql, clauses) << QStringLiteral("SELECT DISTINCT TOP 1001 p.部门编号, p.性别, COUNT(*) AS 人数 ") + havingKept;
    QTest::newRow("DISTINCT count: SQLite's derived table needs no names")
        << distinctCount(sqlite, plain, 1)
        << QStringLiteral("SELECT COUNT(*) FROM (SELECT DISTINCT 部门编号 FROM 人员信息表) qx_distinct");
    QTest::newRow("DISTINCT count: T-SQL names every column")
        << distinctCount(tsql, clauses, 3)
        << QStringLiteral("SELECT COUNT(*) FROM (SELECT DISTINCT p.部门编号, p.性别, COUNT(*) AS 人数 ") + havingKept
            + QStringLiteral(") qx_distinct(qx_1,qx_2,qx_3)");

    Clauses distinctPlain = plain;
    distinctPlain.distinct = true;
    QTest::newRow("ORDER BY keeps DISTINCT: SQLite")
        << orderedRows(sqlite, distinctPlain, QStringLiteral("部门编号 DESC"))
        << QStringLiteral("SELECT DISTINCT 部门编号 FROM 人员信息表 ORDER BY 部门编号 DESC LIMIT 1001");
    QTest::newRow("ORDER BY after HAVING: T-SQL")
        << orderedRows(tsql, clauses, QStringLiteral("人数 DESC"))
        << QStringLiteral("SELECT TOP 1001 p.部门编号, p.性别, COUNT(*) AS 人数 ") + havingKept
            + QStringLiteral(" ORDER BY 人数 DESC");
}

/// JOIN … ON: the cross product with each row's verdict, an outer join's added rows.
void TestStepQueries::joinRows()
{
    const QString condition = QStringLiteral("p.部门编号 = d.部门编号 OR d.部门编号 IS NULL");
    const QString joined = QStringLiteral("人员信息表 p LEFT JOIN 部门表 d ON ") + condition;
    const QString flag =
        QStringLiteral("CASE WHEN (p.部门编号 = d.部门编号 OR d.部门编号 IS NULL) THEN 1 "
                       "WHEN NOT (p.部门编号 = d.部门编号 OR d.部门编号 IS NULL) THEN 0 END AS qx_mark");
    const QString matchedOrAdded =
        QStringLiteral("CASE WHEN (p.部门编号 = d.部门编号 OR d.部门编号 IS NULL) THEN 1 ELSE 2 END AS qx_mark");

    QTest::newRow("cross product flagged by ON: SQLite")
        << crossProductFlagged(sqlite, QStringLiteral("人员信息表 p"), QStringLiteral("部门表 d"), condition)
        << QStringLiteral("SELECT *, ") + flag + QStringLiteral(" FROM 人员信息表 p CROSS JOIN 部门表 d LIMIT 1001");
    QTest::newRow("cross product flagged by ON: T-SQL")
        << crossProductFlagged(tsql, QStringLiteral("人员信息表 p"), QStringLiteral("部门表 d"), condition)
        << QStringLiteral("SELECT TOP 1001 *, ") + flag + QStringLiteral(" FROM 人员信息表 p CROSS JOIN 部门表 d");
    QTest::newRow("outer join's added rows: ON not true")
        << unmatchedRows(sqlite, joined, condition)
        << QStringLiteral("SELECT *, ") + matchedOrAdded + QStringLiteral(" FROM ") + joined
            + QStringLiteral(" WHERE CASE WHEN (p.部门编号 = d.部门编号 OR d.部门编号 IS NULL) THEN 0 ELSE 1 END = 1"
                             " LIMIT 1001");
    QTest::newRow("joined rows marked when the cross product is large")
        << joinedRowsMarked(tsql, joined, condition)
        << QStringLiteral("SELECT TOP 1001 *, ") + matchedOrAdded + QStringLiteral(" FROM ") + joined;
    QTest::newRow("joined and matched rows counted") << joinCounts({SqlDialect::Sqlite, with}, joined, condition)
                                                     << with
            + QStringLiteral("SELECT COUNT(*), SUM(CASE WHEN (p.部门编号 = d.部门编号 OR d.部门编号 IS NULL) "
                             "THEN 1 ELSE 0 END) FROM ")
            + joined;
}

/// A subquery: whether it runs alone, and a correlated one for a picked outer row.
void TestStepQueries::subqueryRows()
{
    const QString outerRows = QStringLiteral("FROM 人员信息表 a WHERE a.姓名 LIKE '%1%'");
    const QStringList references{QStringLiteral("a.部门编号"), QStringLiteral("a.性别")};
    const QString numbered = QStringLiteral("SELECT a.性别 AS qx_v, DENSE_RANK() OVER (ORDER BY a.部门编号, a.性别) "
                                            "AS qx_pick FROM 人员信息表 a WHERE a.姓名 LIKE '%1%'");

    QTest::newRow("a subquery runs alone or not, under WITH")
        << subqueryProbe({SqlDialect::Tsql, with}, QStringLiteral("SELECT MAX(年龄) FROM 老员工"))
        << with + QStringLiteral("SELECT * FROM (SELECT MAX(年龄) FROM 老员工) qx_probe WHERE 1=0");
    QTest::newRow("outer rows numbered by the values the subquery reads")
        << outerRowsPicked(sqlite, references, QString(), outerRows)
        << QStringLiteral("SELECT *, DENSE_RANK() OVER (ORDER BY a.部门编号, a.性别) AS qx_pick ") + outerRows
            + QStringLiteral(" LIMIT 1001");
    QTest::newRow("outer rows flagged by the clause that holds the subquery")
        << outerRowsPicked(tsql, references, QStringLiteral("a.年龄 > 30"), outerRows)
        << QStringLiteral("SELECT TOP 1001 *, DENSE_RANK() OVER (ORDER BY a.部门编号, a.性别) AS qx_pick, "
                          "CASE WHEN (a.年龄 > 30) THEN 1 WHEN NOT (a.年龄 > 30) THEN 0 END AS qx_mark ")
            + outerRows;
    QTest::newRow("an outer value in the picked row: SQLite, '%1' in the rows kept")
        << valueInPickedRow(SqlDialect::Sqlite, references[1], references.join(QStringLiteral(", ")), outerRows, 3)
        << QStringLiteral("(SELECT qx_v FROM (") + numbered + QStringLiteral(") AS qx_pin WHERE qx_pick = 3 LIMIT 1)");
    QTest::newRow("an outer value in the picked row: T-SQL")
        << valueInPickedRow(SqlDialect::Tsql, references[1], references.join(QStringLiteral(", ")), outerRows, 12)
        << QStringLiteral("(SELECT TOP 1 qx_v FROM (") + numbered + QStringLiteral(") AS qx_pin WHERE qx_pick = 12)");
    QTest::newRow("the picked values in one row, under WITH")
        << pickedValues({SqlDialect::Sqlite, with}, {QStringLiteral("(SELECT 1)"), QStringLiteral("(SELECT 2)")})
        << with + QStringLiteral("SELECT (SELECT 1) AS v1, (SELECT 2) AS v2");
}

QTEST_APPLESS_MAIN(TestStepQueries)
#include "test_step_queries.moc"
