// SPDX-License-Identifier: GPL-3.0-or-later
// The partial queries behind the steps of a SELECT. SQLite's are run on a
// small file and judged by the rows they give: a flag true, false or unknown
// with the learner's condition kept whole, a LIKE pattern with "%1" in it
// left alone, the row cap, group numbering, an outer join's added rows, the
// WITH prefix. T-SQL's cannot run here (the server's steps are run by the
// remote tests): their rows check only where the dialect changes a query's
// shape (TOP's place, a derived table's column names).
#include "components/sql/SelectClauses.h"
#include "steps/StepQueries.h"
#include "support/TestDb.h"

#include <QTemporaryDir>
#include <QTest>

using namespace StepQueries;

namespace {

// Builds queries with the StepQueries functions and checks each against expected text. The data
// slots pair a built query with the rows it should give, or with the exact SQL a dialect should
// produce, and the matching test slots compare the two. initTestCase writes a small SQLite file
// into a temporary directory before any other slot runs. Every SQLite check reads that file
// through TestDb and turns its rows into one string with shown(). T-SQL results are only compared
// as text.
const Context sqlite{SqlDialect::Sqlite, {}};
// Used only to build text for tsqlShape; its queries are never executed.
const Context tsql{SqlDialect::Tsql, {}};
// The CTE keeps only 李四 (35): 张1 is 25 and the NULL ages fail > 30, so a count over 老员工 is 1. In
// T-SQL the expected text shows this prefix placed before SELECT TOP.
const QString with = QStringLiteral("WITH 老员工 AS (SELECT * FROM 人员信息表 WHERE 年龄 > 30) ");

/// People whose name has a "1" or who are over 30: 张1 (kept by the name),
/// 李四 (by the age), 王五 (removed), 赵六 (no age: unknown), 钱1 (kept, no
/// age and no department).
Clauses people()
{
    Clauses clauses;
    clauses.from = QStringLiteral("人员信息表");
    // Trace: 王五 fails both sides, 赵六 gives false OR NULL, which is NULL, and 钱1 gives true OR
    // NULL, which is true. The pattern holds "%1", which QString::arg would treat as a
    // placeholder.
    clauses.where = QStringLiteral("姓名 LIKE '%1%' OR 年龄 > 30");
    return clauses;
}

/// Rows as "cell|cell;cell|cell", NULL as nothing; sorted unless the
/// query's own order is what is checked.
QString shown(const QList<QStringList> &rows, bool inOrder)
{
    QStringList lines;
    for (const QStringList &row : rows)
        lines.append(row.join(QLatin1Char('|')));
    // Sorting makes the comparison independent of the order in which SQLite returns unordered
    // rows.
    if (!inOrder)
        lines.sort();
    return lines.join(QLatin1Char(';'));
}

} // namespace

class TestStepQueries : public QObject
{
    Q_OBJECT

private:
    // With its default auto-remove, the directory and the database in it are deleted when the test
    // object is destroyed.
    QTemporaryDir m_dir;
    // Set in initTestCase; every slot that runs SQL reads it.
    QString m_path;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("steps.db"));
        // 部门编号 holds 1, 1, 2, 2 and NULL while 部门表 holds 1 and 3, so department 2 and the NULL key
        // both go unmatched in the outer join. 大表 gets 1 to 1500 from a recursive CTE, more rows
        // than the cap.
        QVERIFY(TestDb::exec(
            m_path,
            QStringLiteral(
                "CREATE TABLE 人员信息表(编号 INTEGER PRIMARY KEY, 姓名 TEXT, 年龄 INTEGER, 部门编号 INTEGER,"
                " 性别 TEXT);"
                "INSERT INTO 人员信息表 VALUES(1, '张1', 25, 1, '男'), (2, '李四', 35, 1, '女'),"
                " (3, '王五', 20, 2, '男'), (4, '赵六', NULL, 2, '女'), (5, '钱1', NULL, NULL, '男');"
                "CREATE TABLE 部门表(部门编号 INTEGER PRIMARY KEY, 名称 TEXT);"
                "INSERT INTO 部门表 VALUES(1, '一部'), (3, '三部');"
                "CREATE TABLE 大表(n INTEGER);"
                "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 1500)"
                " INSERT INTO 大表 SELECT n FROM c;")));
    }

    void runOnTheLocalFile_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<bool>("inOrder");
        const Clauses clauses = people();

        // The last column is the flag: 1, 1, 0, empty for 赵六's NULL, then 1.
        QTest::newRow("WHERE flag: 1, 0, and NULL where the whole condition is unknown")
            << whereRows(sqlite, clauses)
            << QStringLiteral("1|张1|25|1|男|1;2|李四|35|1|女|1;3|王五|20|2|男|0;4|赵六||2|女|;5|钱1|||男|1") << false;
        // 5 rows, 3 kept, 1 removed: 赵六 is counted in neither.
        QTest::newRow("WHERE counts: an unknown row is neither kept nor removed")
            << whereCounts(sqlite, clauses) << QStringLiteral("5|3|1") << false;
        QTest::newRow("WHERE's kept rows as the statement filters them")
            << keptRows(sqlite, clauses) << QStringLiteral("1|张1|25|1|男|1;2|李四|35|1|女|1;5|钱1|||男|1") << false;
        QTest::newRow("WHERE's kept rows counted") << keptCount(sqlite, clauses) << QStringLiteral("3") << false;
        Clauses noTable;
        noTable.where = QStringLiteral("1");
        // With no FROM, the one produced row has only the flag, and 1 is true, so the counts read
        // 1 total, 1 kept, 0 removed.
        QTest::newRow("WHERE without FROM: one row of no columns, flagged")
            << whereRows(sqlite, noTable) << QStringLiteral("1") << false;
        QTest::newRow("WHERE without FROM: counted")
            << whereCounts(sqlite, noTable) << QStringLiteral("1|1|0") << false;

        Clauses grouped = clauses;
        grouped.groupBy = QStringLiteral("部门编号");
        grouped.having = QStringLiteral("COUNT(*) > 1");
        grouped.columns = QStringLiteral("部门编号, COUNT(*) AS 人数");
        // WHERE keeps 张1 and 李四 in department 1 and 钱1 with a NULL department. The two expected
        // lines fit the NULL group of one row, which SQLite sorts first, and department 1's group
        // of two.
        QTest::newRow("GROUP BY numbers the groups WHERE leaves, NULL a group of its own")
            << groupSizes(sqlite, grouped) << QStringLiteral("1|1;2|2") << false;
        // Only department 1 has more than one row, so one group is kept, and the SELECT gives 1|2
        // for its 部门编号 and 人数.
        QTest::newRow("HAVING's kept groups counted")
            << havingKeptCount(sqlite, grouped) << QStringLiteral("1") << false;
        QTest::newRow("SELECT over the groups HAVING keeps")
            << selectRows(sqlite, grouped) << QStringLiteral("1|2") << false;
        Clauses oneGroup = clauses;
        oneGroup.having = QStringLiteral("COUNT(*) > 3");
        // The three rows WHERE keeps form one group; 3 > 3 is false, so the expected row pairs 3
        // with 0.
        QTest::newRow("HAVING without GROUP BY: the rows WHERE keeps as one group")
            << havingRows(sqlite, oneGroup) << QStringLiteral("3|0") << false;

        Clauses genders;
        genders.from = QStringLiteral("人员信息表");
        genders.columns = QStringLiteral("性别");
        // Counts 男 and 女; the last argument is the number of columns in the list, as the T-SQL
        // case with two columns shows.
        QTest::newRow("DISTINCT count") << distinctCount(sqlite, genders, 1) << QStringLiteral("2") << false;
        genders.distinct = true;
        // inOrder is true here, so the DESC order itself is compared, and each gender appears
        // once.
        QTest::newRow("ORDER BY keeps DISTINCT")
            << orderedRows(sqlite, genders, QStringLiteral("性别 DESC")) << QStringLiteral("男;女") << true;

        const QString condition = QStringLiteral("p.部门编号 = d.部门编号");
        const QString joined = QStringLiteral("人员信息表 p LEFT JOIN 部门表 d ON ") + condition;
        // 部门表 has no 2, and 钱1's NULL key equals nothing. So 王五, 赵六 and 钱1 come back with 部门表's
        // two columns empty and a trailing 2.
        QTest::newRow("outer join's added rows: ON not true, NULL keys included, marked 2")
            << unmatchedRows(sqlite, joined, condition)
            << QStringLiteral("3|王五|20|2|男|||2;4|赵六||2|女|||2;5|钱1|||男|||2") << false;
        // The LEFT JOIN keeps all 5 people; only 张1 and 李四 match department 1.
        QTest::newRow("joined and matched rows counted")
            << joinCounts(sqlite, joined, condition) << QStringLiteral("5|2") << false;

        const QString outerRows = QStringLiteral("FROM 人员信息表 a WHERE a.姓名 LIKE '%1%'");
        const QString order = QStringLiteral("a.部门编号, a.性别");
        // outerRows keeps 张1 and 钱1. Ordered by 部门编号 with SQLite's NULLs first, 钱1 is number 1 and
        // 张1 number 2, so picking 2 gives 张1.
        QTest::newRow("the outer row picked by number, '%1' kept in its rows") << QStringLiteral("SELECT ")
                + valueInPickedRow(SqlDialect::Sqlite, QStringLiteral("a.姓名"), order, outerRows, 2)
                                                                               << QStringLiteral("张1") << false;
        // The same two rows with their number appended: 钱1 gets 1 and 张1 gets 2, as above.
        QTest::newRow("outer rows numbered by the values the subquery reads")
            << outerRowsPicked(sqlite, {QStringLiteral("a.部门编号"), QStringLiteral("a.性别")}, QString(), outerRows)
            << QStringLiteral("1|张1|25|1|男|2;5|钱1|||男|1") << false;

        QTest::newRow("WITH before a count")
            << rowCount({SqlDialect::Sqlite, with}, QStringLiteral("老员工")) << QStringLiteral("1") << false;
        // The count over 老员工 is 1 and the second subquery gives 2, so the single row is 1|2.
        QTest::newRow("WITH before the picked values") << pickedValues(
            {SqlDialect::Sqlite, with}, {QStringLiteral("(SELECT COUNT(*) FROM 老员工)"), QStringLiteral("(SELECT 2)")})
                                                       << QStringLiteral("1|2") << false;
    }

    void runOnTheLocalFile()
    {
        QFETCH(QString, query);
        QFETCH(QString, rows);
        QFETCH(bool, inOrder);
        // QFETCH reads the columns named in runOnTheLocalFile_data, so names and types must match
        // there.
        QCOMPARE(shown(TestDb::rows(m_path, query), inOrder), rows);
    }

    void rowCap()
    {
        // One row more than a step shows, so the step knows there are more.
        const QString count = QStringLiteral("SELECT COUNT(*) FROM (%1)");
        // 大表 has 1500 rows, but the capped query gives 1001.
        QCOMPARE(TestDb::value(m_path, count.arg(tableRows(sqlite, QStringLiteral("大表")))), QStringLiteral("1001"));
        // WHERE's step shows the rows FROM gives, the removed ones too.
        Clauses some;
        some.from = QStringLiteral("大表");
        some.where = QStringLiteral("n > 1495");
        // Only 5 rows pass n > 1495, yet the WHERE step's query still returns 1001. It returns
        // FROM's rows with a flag, not only the kept ones.
        QCOMPARE(TestDb::value(m_path, count.arg(whereRows(sqlite, some))), QStringLiteral("1001"));
    }

    void namesOfTheColumnList_data()
    {
        QTest::addColumn<int>("dialect");
        QTest::addColumn<QString>("clause");
        QTest::addColumn<QString>("list");
        QTest::addColumn<bool>("positions");
        QTest::addColumn<QString>("expected");
        const int lite = int(SqlDialect::Sqlite);
        const QString doubled = QStringLiteral("姓名, 年龄 * 2 AS 双倍");
        // The alias 双倍 is replaced by its expression in parentheses, while 姓名, a table column,
        // stays.
        QTest::newRow("an alias") << lite << QStringLiteral("双倍 > 60 AND 姓名 <> 'x'") << doubled << false
                                  << QStringLiteral("(年龄 * 2) > 60 AND 姓名 <> 'x'");
        QTest::newRow("an alias without AS, quoted where used")
            << lite << QStringLiteral("\"加一\" > 30") << QStringLiteral("年龄 + 1 加一") << false
            << QStringLiteral("(年龄 + 1) > 30");
        QTest::newRow("an alias of an aggregate in HAVING")
            << lite << QStringLiteral("人数 > 1") << QStringLiteral("部门编号, COUNT(*) AS 人数") << false
            << QStringLiteral("(COUNT(*)) > 1");
        // 年龄 is among the table's columns passed in, so the alias of that name is not substituted.
        QTest::newRow("a table's column wins over an alias of its name")
            << lite << QStringLiteral("年龄 > 30") << QStringLiteral("年龄 + 1 AS 年龄") << false
            << QStringLiteral("年龄 > 30");
        QTest::newRow("qualified names and functions are not aliases")
            << lite << QStringLiteral("p.双倍 > 1 OR 双倍(1)") << doubled << false
            << QStringLiteral("p.双倍 > 1 OR 双倍(1)");
        // Only the outer 双倍 is replaced; the one inside the subquery is left as written.
        QTest::newRow("a subquery's names are its own")
            << lite << QStringLiteral("双倍 IN (SELECT 双倍 FROM t)") << doubled << false
            << QStringLiteral("(年龄 * 2) IN (SELECT 双倍 FROM t)");
        // With positions on, 2 and 1 index the list from 1: 2 is 性别 and 1 is 部门编号.
        QTest::newRow("GROUP BY positions")
            << lite << QStringLiteral("2, 1") << QStringLiteral("部门编号, 性别, COUNT(*)") << true
            << QStringLiteral("(性别), (部门编号)");
        QTest::newRow("a number in an expression is a number")
            << lite << QStringLiteral("部门编号 + 1, 3") << QStringLiteral("部门编号, 性别") << true
            << QStringLiteral("部门编号 + 1, 3");
        // positions is false, so a bare 1 stays a literal.
        QTest::newRow("WHERE 1 is true, not a position")
            << lite << QStringLiteral("1") << QStringLiteral("姓名") << false << QStringLiteral("1");
        QTest::newRow("T-SQL reads neither") << int(SqlDialect::Tsql) << QStringLiteral("双倍 > 60, 1") << doubled
                                             << true << QStringLiteral("双倍 > 60, 1");
    }

    void namesOfTheColumnList()
    {
        QFETCH(int, dialect);
        QFETCH(QString, clause);
        QFETCH(QString, list);
        QFETCH(bool, positions);
        QFETCH(QString, expected);
        // The dialect travels through the data table as an int and is turned back into the enum
        // here.
        const SqlDialect read = SqlDialect(dialect);
        // 人员信息表's columns; these decide that a table column beats an alias of the same name.
        const QStringList columns{QStringLiteral("编号"), QStringLiteral("姓名"), QStringLiteral("年龄"),
                                  QStringLiteral("部门编号"), QStringLiteral("性别")};
        // The list is split at top level first, so the commas inside a call such as COUNT(*) or a
        // subquery do not split an item.
        QCOMPARE(withListNames(read, clause, SelectClauses::splitTopLevel(list, read), columns, positions), expected);
    }

    void tsqlShape_data()
    {
        QTest::addColumn<QString>("built");
        QTest::addColumn<QString>("expected");
        Clauses clauses;
        clauses.from = QStringLiteral("人员信息表 p");
        clauses.columns = QStringLiteral("p.部门编号, p.性别");

        // The same cap of 1001 checked in rowCap appears here as TOP 1001.
        QTest::newRow("TOP after SELECT")
            << tableRows(tsql, QStringLiteral("人员信息表 p")) << QStringLiteral("SELECT TOP 1001 * FROM 人员信息表 p");
        QTest::newRow("TOP after DISTINCT")
            << distinctRows(tsql, clauses)
            << QStringLiteral("SELECT DISTINCT TOP 1001 p.部门编号, p.性别 FROM 人员信息表 p");
        QTest::newRow("WITH before TOP") << tableRows({SqlDialect::Tsql, with}, QStringLiteral("老员工"))
                                         << with + QStringLiteral("SELECT TOP 1001 * FROM 老员工");
        // T-SQL needs every column of a derived table to have a name. The expected text lists qx_1
        // and qx_2, one for each of the two columns passed.
        QTest::newRow("a derived table names every column")
            << distinctCount(tsql, clauses, 2)
            << QStringLiteral("SELECT COUNT(*) FROM (SELECT DISTINCT p.部门编号, p.性别 FROM 人员信息表 p) "
                              "qx_distinct(qx_1,qx_2)");
        // DENSE_RANK numbers the outer rows by the ORDER BY values, so equal values share a
        // number. TOP 1 then takes one value from the rows numbered 12.
        QTest::newRow("the picked outer value: TOP 1")
            << valueInPickedRow(SqlDialect::Tsql, QStringLiteral("a.性别"), QStringLiteral("a.性别"),
                                QStringLiteral("FROM 人员信息表 a"), 12)
            << QStringLiteral("(SELECT TOP 1 qx_v FROM (SELECT a.性别 AS qx_v, DENSE_RANK() OVER (ORDER BY a.性别) "
                              "AS qx_pick FROM 人员信息表 a) AS qx_pin WHERE qx_pick = 12)");
    }

    void tsqlShape()
    {
        QFETCH(QString, built);
        QFETCH(QString, expected);
        QCOMPARE(built, expected);
    }
};

// Runs the slots without creating a QApplication, since nothing here needs an event loop.
QTEST_APPLESS_MAIN(TestStepQueries)
#include "test_step_queries.moc"
