// SPDX-License-Identifier: GPL-3.0-or-later
// The verified repair of a wrong answer, on the bundled practice file with
// the course's own suites: wrong queries of the course's exercises get the
// one edit that makes them agree with the answer there and on every suite
// database (its kind, clause, span and words), a query two edits away gets
// both, and a query no edit mends gets none. The learner's text stays as
// it was. The worker that searches off the window's thread, on the file
// opened by a connection of its own, hands back only the newest search's
// result, and nothing after a cancel.
#include "support/ProgramFixture.h"

#include "exercises/ExerciseProgress.h"
#include "exercises/RepairRunner.h"
#include "exercises/SuiteCheck.h"
#include "exercises/rules/ExerciseSuite.h"

#include <QTest>

// Every case gets a fresh ProgramFixture, but m_suites belongs to the one test object, so every
// case judges repairs with the same SuiteCheck.
class TestRepair : public QObject
{
    Q_OBJECT

private slots:
    // Stops the run before any case if the suite schema is empty, since each expected repair must
    // agree with the answer on the suite databases as well as on the practice file.
    void initTestCase() { QVERIFY(!ExerciseSuite::schema().isEmpty()); }
    // A new fixture per case, destroyed in cleanup, so no case sees another's database state.
    void init() { m_program = std::make_unique<ProgramFixture>(); }
    void cleanup() { m_program.reset(); }

    void oneEdit_data();
    void oneEdit();
    void twoEdits();
    void noEditRepairs();
    void workerHandsBackTheNewestOnly();

private:
    // Reads the exercise's answer through the program's own connection and hands it, with the
    // learner's text and the shared suites, to Repair::find; oneEdit checks afterwards that the
    // text it passed is unchanged.
    Repair find(int exercise, const QString &mine)
    {
        DatabaseConnection &connection = *m_program->c().数据库连接;
        return Repair::find(connection, m_suites, exercise, mine, exerciseOf(&connection, exercise).answer);
    }

    std::unique_ptr<ProgramFixture> m_program;
    SuiteCheck m_suites;
};

void TestRepair::oneEdit_data()
{
    QTest::addColumn<int>("exercise");
    QTest::addColumn<QString>("mine");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("clause");
    /// The text the edit replaces ("" for an insertion).
    QTest::addColumn<QString>("changed");
    QTest::addColumn<QString>("words");
    // The exercise 16 rows share this prefix and differ only after WHERE, so each expected span
    // lies in the WHERE clause.
    const QString where16 = QStringLiteral("SELECT 姓名, 绩效 FROM 人员信息表 WHERE ");
    // A replacement: the span is the single character ">", and the words quote both the old and
    // the new text.
    QTest::newRow("boundary") << 16 << where16 + QStringLiteral("部门编号 = 1 AND 绩效 > 90") << QStringLiteral("边界")
                              << QStringLiteral("WHERE") << QStringLiteral(">") << QStringLiteral("把 `>` 改成 `>=`");
    QTest::newRow("constant") << 16 << where16 + QStringLiteral("部门编号 = 1 AND 绩效 >= 91") << QStringLiteral("边界")
                              << QStringLiteral("WHERE") << QStringLiteral("91") << QStringLiteral("把 `91` 改成 `90`");
    // An insertion: the span has length 0, and mid() of it gives an empty string, which compares
    // equal to the null QString() expected here.
    QTest::newRow("condition missing") << 16 << where16 + QStringLiteral("绩效 >= 90") << QStringLiteral("缺少条件")
                                       << QStringLiteral("WHERE") << QString()
                                       << QStringLiteral("在 WHERE 里加上条件 `部门编号 = 1`");
    // The span removed starts at the space before AND, so no connector is left behind, while the
    // words quote only the condition itself.
    QTest::newRow("condition too many") << 16 << where16 + QStringLiteral("部门编号 = 1 AND 绩效 >= 90 AND 性别 = '男'")
                                        << QStringLiteral("多余条件") << QStringLiteral("WHERE")
                                        << QStringLiteral(" AND 性别 = '男'")
                                        << QStringLiteral("去掉条件 `性别 = '男'`");
    // The span includes the space after DISTINCT, so removing it leaves a single space before 姓名.
    QTest::newRow("repeated rows") << 16
                                   << QStringLiteral("SELECT DISTINCT 姓名, 绩效 FROM 人员信息表 WHERE 部门编号 = 1 "
                                                     "AND 绩效 >= 90")
                                   << QStringLiteral("重复行") << QStringLiteral("SELECT")
                                   << QStringLiteral("DISTINCT ") << QStringLiteral("去掉 `DISTINCT`");
    QTest::newRow("column") << 16
                            << QStringLiteral("SELECT 性别, 绩效 FROM 人员信息表 WHERE 部门编号 = 1 AND 绩效 >= 90")
                            << QStringLiteral("列") << QStringLiteral("SELECT") << QStringLiteral("性别")
                            << QStringLiteral("把 `性别` 改成 `姓名`");
    // The span is only the column inside COUNT, but the words quote the whole call before and
    // after, e.g. `COUNT(结束日期)` to `COUNT(*)`.
    QTest::newRow("COUNT of a column") << 50 << QStringLiteral("SELECT COUNT(结束日期) AS 项目数 FROM 项目表")
                                       << QStringLiteral("空值") << QStringLiteral("SELECT")
                                       << QStringLiteral("结束日期")
                                       << QStringLiteral("把 `COUNT(结束日期)` 改成 `COUNT(*)`");
    QTest::newRow("aggregate") << 54
                               << QStringLiteral("SELECT SUM(成绩) AS 平均成绩 FROM 培训成绩表 WHERE 课程编号 = 1")
                               << QStringLiteral("聚合") << QStringLiteral("SELECT") << QStringLiteral("SUM")
                               << QStringLiteral("把 `SUM` 改成 `AVG`");
    // The clause is GROUP BY although mine has none; the empty span marks an insertion.
    QTest::newRow("grouping") << 59 << QStringLiteral("SELECT 性别, COUNT(*) AS 人数 FROM 人员信息表")
                              << QStringLiteral("分组") << QStringLiteral("GROUP BY") << QString()
                              << QStringLiteral("加上 `GROUP BY 性别`");
    QTest::newRow("order") << 32 << QStringLiteral("SELECT 姓名, 身高 FROM 人员信息表 ORDER BY 身高 DESC")
                           << QStringLiteral("排序") << QStringLiteral("ORDER BY") << QStringLiteral("DESC")
                           << QStringLiteral("去掉 `DESC`");
    QTest::newRow("join") << 68
                          << QStringLiteral("SELECT p.姓名, m.角色 FROM 项目成员表 AS m LEFT JOIN 人员信息表 AS p "
                                            "ON m.人员编号 = p.编号")
                          << QStringLiteral("连接方式") << QStringLiteral("JOIN") << QStringLiteral("LEFT JOIN")
                          << QStringLiteral("把 `LEFT JOIN` 改成 `JOIN`");
    // Same kind as the DISTINCT row: both are about repeated rows, one in SELECT, one in UNION.
    QTest::newRow("UNION ALL") << 91
                               << QStringLiteral("SELECT 部门名称 AS 名称 FROM 部门表 WHERE 地点 = '北京' UNION ALL "
                                                 "SELECT 课程名称 FROM 课程表 WHERE 类别 = '技术'")
                               << QStringLiteral("重复行") << QStringLiteral("UNION") << QStringLiteral("UNION ALL")
                               << QStringLiteral("把 `UNION ALL` 改成 `UNION`");
}

// Keeps a copy of mine, runs the search, then checks the text is unchanged, that exactly one edit
// was found, and its kind, clause, span and words.
void TestRepair::oneEdit()
{
    QFETCH(int, exercise);
    QFETCH(QString, mine);
    QFETCH(QString, kind);
    QFETCH(QString, clause);
    QFETCH(QString, changed);
    QFETCH(QString, words);
    const QString before = mine;
    const Repair repair = find(exercise, mine);
    QCOMPARE(mine, before);
    QVERIFY2(repair.found, "no repair found");
    QCOMPARE(repair.edits.size(), 1);
    const RepairSearch::Edit &edit = repair.edits.first();
    QCOMPARE(edit.kind, kind);
    QCOMPARE(edit.clause, clause);
    QCOMPARE(mine.mid(edit.start, edit.length), changed);
    QCOMPARE(edit.text, words);
    // The verified query must be exactly what applying the reported edits to mine yields, so the
    // edits shown and the query checked cannot drift apart.
    QCOMPARE(repair.query, RepairSearch::applied(mine, repair.edits));
}

// Two faults at once, in SELECT and in WHERE; the repair must carry both edits.
void TestRepair::twoEdits()
{
    const QString mine = QStringLiteral("SELECT DISTINCT 姓名, 绩效 FROM 人员信息表 WHERE 部门编号 = 1 AND 绩效 > 90");
    const Repair repair = find(16, mine);
    QVERIFY2(repair.found, "no repair found");
    QCOMPARE(repair.edits.size(), 2);
    QStringList words;
    for (const RepairSearch::Edit &edit : repair.edits)
        words.append(edit.text);
    // Sorted because the test does not fix the order in which the edits come back.
    words.sort();
    QCOMPARE(words, QStringList({QStringLiteral("去掉 `DISTINCT`"), QStringLiteral("把 `>` 改成 `>=`")}));
}

// tried > 0 shows the search did try candidates before reporting no repair.
void TestRepair::noEditRepairs()
{
    // Another table, other columns: no one or two edits reach the answer.
    const Repair repair = find(16, QStringLiteral("SELECT 部门名称, 地点 FROM 部门表 WHERE 部门编号 > 3"));
    QVERIFY(!repair.found);
    QVERIFY(repair.edits.isEmpty());
    QVERIFY(repair.tried > 0);
}

void TestRepair::workerHandsBackTheNewestOnly()
{
    DatabaseConnection &connection = *m_program->c().数据库连接;
    // The worker's source must name the same database file the program uses; the worker opens it
    // on a connection of its own.
    const RepairWorker::Source source = RepairWorker::sourceOf(connection, m_program->state);
    QCOMPARE(source.file, m_program->db());
    const QString answer = exerciseOf(&connection, 16).answer;
    const QString where = QStringLiteral("SELECT 姓名, 绩效 FROM 人员信息表 WHERE 部门编号 = 1 AND ");
    RepairWorker worker;
    QStringList done;
    // Appends the first edit's words, or "none" when nothing was found, so done lists every result
    // handed back, in order.
    const auto record = [&done](const Repair &repair) {
        done.append(repair.found ? repair.edits.first().text : QStringLiteral("none"));
    };
    // A newer search replaces the one running; only its result comes back.
    worker.start(source, 16, where + QStringLiteral("绩效 > 90"), answer, record);
    // Started while the first search still runs: busy() is still true, and once it clears done
    // holds just the 91 repair, so the replaced search handed back nothing.
    worker.start(source, 16, where + QStringLiteral("绩效 >= 91"), answer, record);
    QVERIFY(worker.busy());
    QTRY_VERIFY(!worker.busy());
    QCOMPARE(done, QStringList{QStringLiteral("把 `91` 改成 `90`")});
    // A cancelled search hands back nothing; the worker is ready again.
    done.clear();
    worker.start(source, 16, where + QStringLiteral("绩效 > 90"), answer, record);
    // Cancelled right after starting: busy() clears and done stays empty.
    worker.cancel();
    QTRY_VERIFY(!worker.busy());
    QVERIFY(done.isEmpty());
    // After a cancel the worker takes a new search and hands back its result as usual.
    worker.start(source, 16, where + QStringLiteral("绩效 > 90"), answer, record);
    QTRY_VERIFY(!worker.busy());
    QCOMPARE(done, QStringList{QStringLiteral("把 `>` 改成 `>=`")});
}

QTEST_MAIN(TestRepair)
#include "test_repair.moc"
