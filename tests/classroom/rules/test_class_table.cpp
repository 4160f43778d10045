// SPDX-License-Identifier: GPL-3.0-or-later
// The class's table as the teacher's page shows it: the record's times to
// the second with a blank between date and time whichever way the engine
// gives them, a chapter's cell as "solved/exercises（attempts次）" and empty
// without attempts (with the exercises that failed or wait for the re-check
// after it), the filter by login, and how the re-checks of a learner's solved
// records make the counts: an exercise is solved once one record passed,
// refused once all failed, and records are re-checked newest first, only
// until one passes.
#include "classroom/rules/ClassTable.h"

#include <QTest>

using namespace ClassProgress;

namespace {

// Builds a Learner with only login, cells and name set; every other field keeps its
// default-constructed value, so the tests below that compare totals set those fields themselves or
// let applyRechecks fill them.
Learner learner(const QString &login, const QList<Cell> &cells = {}, const QString &name = {})
{
    Learner l;
    l.login = login;
    l.cells = cells;
    l.name = name;
    return l;
}

} // namespace

class TestClassTable : public QObject
{
    Q_OBJECT

private slots:
    // Rows for timeText: fractional seconds are cut, an ISO 'T' separator becomes a blank, a date
    // alone passes through unchanged, and a null text stays null.
    void timeText_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        QTest::newRow("milliseconds cut")
            << QStringLiteral("2026-12-13 18:00:05.123") << QStringLiteral("2026-12-13 18:00:05");
        QTest::newRow("ISO T") << QStringLiteral("2026-12-13T18:00:05") << QStringLiteral("2026-12-13 18:00:05");
        QTest::newRow("no time") << QStringLiteral("2026-12-13") << QStringLiteral("2026-12-13");
        QTest::newRow("none") << QString() << QString();
    }

    void timeText()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        QCOMPARE(ClassProgress::timeText(stored), expected);
    }

    // Only solved and attempts come from the rows; cellText derives refused, unchecked and hinted
    // from the row's tag, so a tag renamed here silently changes what that row tests.
    void cellText_data()
    {
        QTest::addColumn<int>("solved");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<QString>("expected");
        // With no attempts the cell is empty even though the chapter has 7 exercises.
        QTest::newRow("no attempt") << 0 << 0 << QString();
        QTest::newRow("tried, none solved") << 0 << 2 << QStringLiteral("0/7（2次）");
        QTest::newRow("solved") << 3 << 5 << QStringLiteral("3/7（5次）");
        // Refused and waiting counts follow the "solved/7（attempts次）" part as suffixes, refused
        // first, as the "both" row shows.
        QTest::newRow("refused") << 1 << 5 << QStringLiteral("1/7（5次） 未通过复核 2");
        QTest::newRow("waiting") << 1 << 5 << QStringLiteral("1/7（5次） 待复核 1");
        QTest::newRow("both") << 0 << 5 << QStringLiteral("0/7（5次） 未通过复核 2 待复核 1");
        // Hints add nothing to the cell's text; they only show in the tooltip.
        QTest::newRow("hinted") << 1 << 5 << QStringLiteral("1/7（5次）");
    }

    void cellText()
    {
        QFETCH(int, solved);
        QFETCH(int, attempts);
        QFETCH(QString, expected);
        const Chapter chapter{4, QStringLiteral("子查询"), 7};
        const QString tag = QString::fromUtf8(QTest::currentDataTag());
        // Tag to counts: "refused" gives refused 2, "waiting" gives unchecked 1, and "both" gives
        // both; "hinted" gives hinted 2; any other tag leaves all three at 0.
        const int refused = tag == QLatin1String("refused") || tag == QLatin1String("both") ? 2 : 0;
        const int unchecked = tag == QLatin1String("waiting") || tag == QLatin1String("both") ? 1 : 0;
        const int hinted = tag == QLatin1String("hinted") ? 2 : 0;
        // The brace order follows Cell's members: solved, attempts, an empty text, refused,
        // unchecked, hinted.
        const Cell cell{solved, attempts, QString(), refused, unchecked, hinted};
        QCOMPARE(ClassProgress::cellText(cell, chapter), expected);
        // The tooltip says what the re-check found and how often hints
        // followed an attempt, and nothing for a plain cell.
        const QString tip = ClassProgress::cellToolTip(cell, QStringLiteral("stu01"));
        QCOMPARE(tip.contains(QStringLiteral("未通过复核")), refused > 0);
        QCOMPARE(tip.contains(QStringLiteral("还没有复核")), unchecked > 0);
        QCOMPARE(tip.contains(QStringLiteral("2 次练习之后看了“下一条提示”")), hinted > 0);
        QCOMPARE(tip.isEmpty(), refused == 0 && unchecked == 0 && hinted == 0);
        // A tooltip for refused records carries the login passed in, here stu01.
        if (refused > 0)
            QVERIFY2(tip.contains(QStringLiteral("以 stu01 的身份")), qPrintable(tip));
    }

    // The next column is the serial to re-check next, and 0 when none is left; the state column is
    // a ClaimState as int so it can be a data column.
    void rechecksMakeTheCounts_data()
    {
        // One learner, one exercise with records 30, 20, 10 (newest first).
        QTest::addColumn<QList<int>>("passed");
        QTest::addColumn<QList<int>>("failed");
        QTest::addColumn<int>("next");
        QTest::addColumn<int>("state");
        const int unchecked = int(ClaimState::Unchecked);
        QTest::newRow("nothing checked: the newest first") << QList<int>{} << QList<int>{} << 30 << unchecked;
        QTest::newRow("newest passed: done") << QList<int>{30} << QList<int>{} << 0 << int(ClaimState::Solved);
        // Record 30 failed, so checking moves on to the next newer record, 20, and the state stays
        // Unchecked.
        QTest::newRow("newest failed: the next") << QList<int>{} << QList<int>{30} << 20 << unchecked;
        // Records 30 and 20 failed but 10 passed, so the exercise is solved and nothing is left to
        // check.
        QTest::newRow("an older one passed") << QList<int>{10} << QList<int>{30, 20} << 0 << int(ClaimState::Solved);
        QTest::newRow("all failed") << QList<int>{} << QList<int>{30, 20, 10} << 0 << int(ClaimState::Refused);
    }

    void rechecksMakeTheCounts()
    {
        QFETCH(QList<int>, passed);
        QFETCH(QList<int>, failed);
        QFETCH(int, next);
        QFETCH(int, state);
        // Rechecks are keyed by record serial; a passed record carries an empty difference, a
        // failed one a difference text.
        Rechecks rechecks;
        for (int serial : passed)
            rechecks.insert(serial, Recheck{true, QString()});
        for (int serial : failed)
            rechecks.insert(serial, Recheck{false, QStringLiteral("多了 1 行")});
        // The records are listed newest first; only record 30 carries a text.
        const ClaimGroup group{QStringLiteral("stu_a"), 1, 7, {{30, QStringLiteral("c")}, {20, {}}, {10, {}}}};
        QCOMPARE(nextClaim(group, rechecks), next);
        QCOMPARE(int(claimState(group, rechecks)), state);

        // In a table: a second exercise of the same chapter, solved and
        // passed, counts beside it; another learner's records are theirs.
        Table table;
        table.chapters = {Chapter{1, QStringLiteral("简单查询"), 3}, Chapter{2, QStringLiteral("子查询"), 4}};
        table.learners = {learner(QStringLiteral("stu_a"), {Cell{}, Cell{}}),
                          learner(QStringLiteral("stu_b"), {Cell{}, Cell{}})};
        table.exercises = {Exercise{7, 1, QStringLiteral("七"), 0, 0, {}, 0},
                           Exercise{8, 1, QStringLiteral("八"), 0, 0, {}, 0}};
        // stu_a also has exercise 8 with record 40, which passes below; stu_b's record 50 for
        // exercise 7 never gets a re-check.
        table.claims = {group, ClaimGroup{QStringLiteral("stu_a"), 1, 8, {{40, {}}}},
                        ClaimGroup{QStringLiteral("stu_b"), 1, 7, {{50, {}}}}};
        rechecks.insert(40, Recheck{true, QString()});
        applyRechecks(table, rechecks);
        // The counts land in cells[1] while cells[0] stays 0, so the 1 in the groups and exercises
        // selects the second cell.
        const Cell &cell = table.learners[0].cells[1];
        // Trace for "an older one passed": exercise 8 gives 1, and exercise 7 is Solved, giving 2;
        // in every other row the count is 1.
        QCOMPARE(cell.solved, 1 + (state == int(ClaimState::Solved) ? 1 : 0));
        QCOMPARE(cell.refused, state == int(ClaimState::Refused) ? 1 : 0);
        QCOMPARE(cell.unchecked, state == int(ClaimState::Unchecked) ? 1 : 0);
        // The learner's totals equal this cell because the other cell gets nothing.
        QCOMPARE(table.learners[0].solved, cell.solved);
        QCOMPARE(table.learners[0].refused, cell.refused);
        QCOMPARE(table.learners[0].cells[0].solved, 0);
        // stu_b's unre-checked record counts as waiting, not solved; stu_a's rechecks do not reach
        // it.
        QCOMPARE(table.learners[1].unchecked, 1);
        QCOMPARE(table.learners[1].solved, 0);
        // By exercise: how many learners solved each.
        QCOMPARE(table.exercises[0].solvedBy, state == int(ClaimState::Solved) ? 1 : 0);
        QCOMPARE(table.exercises[1].solvedBy, 1);
    }

    void chapterTotalsSayOfHowMany()
    {
        const Chapter chapter{1, QStringLiteral("简单查询"), 3};
        const Chapter empty{2, QStringLiteral("空章"), 0};
        Cell done;
        done.solved = 3;
        done.attempts = 5;
        Cell half;
        half.solved = 1;
        half.attempts = 9;
        const QList<Learner> learners{learner(QStringLiteral("a"), {done, Cell{}}),
                                      learner(QStringLiteral("b"), {half, Cell{}}),
                                      learner(QStringLiteral("c"), {Cell{}, Cell{}})};
        // Only learner a solved all 3 exercises; b's 1 of 3 and c's empty cell do not count.
        QCOMPARE(completedChapter(learners, 0, chapter), 1);
        // A chapter without exercises is nobody's to finish.
        QCOMPARE(completedChapter(learners, 1, empty), 0);
        QCOMPARE(ofLearnersText(8, 30), QStringLiteral("8/30 人完成"));
    }

    void csvKeepsNumbersInTheirOwnColumns()
    {
        Cell cell;
        cell.solved = 2;
        cell.attempts = 12;
        cell.refused = 1;
        Learner a = learner(QStringLiteral("stu_a"), {cell, Cell{}}, QStringLiteral("张三"));
        a.solved = 2;
        a.attempts = 12;
        a.last = QStringLiteral("2026-12-13 18:00:05");
        // The result is a header row plus one row per learner, in the given order.
        const QList<QStringList> rows =
            csvRows({a, learner(QStringLiteral("stu_b"), {Cell{}, Cell{}}, QStringLiteral("李四"))},
                    {Chapter{1, QStringLiteral("简单查询"), 8}, Chapter{2, QStringLiteral("子查询"), 4}});
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0],
                 (QStringList{QStringLiteral("登录名"), QStringLiteral("姓名"),
                              QStringLiteral("简单查询 完成（共8题）"), QStringLiteral("简单查询 尝试次数"),
                              QStringLiteral("子查询 完成（共4题）"), QStringLiteral("子查询 尝试次数"),
                              QStringLiteral("完成合计"), QStringLiteral("尝试次数"), QStringLiteral("最后活动")}));
        // The totals come from the learner's own solved and attempts fields, set by hand above;
        // the cell's refused count does not appear in any column.
        QCOMPARE(rows[1],
                 (QStringList{QStringLiteral("stu_a"), QStringLiteral("张三"), QStringLiteral("2"),
                              QStringLiteral("12"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("2"),
                              QStringLiteral("12"), QStringLiteral("2026-12-13 18:00:05")}));
        // A learner who has not begun: zeros, not empty cells.
        QCOMPARE(rows[2],
                 (QStringList{QStringLiteral("stu_b"), QStringLiteral("李四"), QStringLiteral("0"), QStringLiteral("0"),
                              QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                              QString()}));
    }

    void filterByLogin_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("expected");
        const QStringList all{QStringLiteral("stu_a"), QStringLiteral("stu_b"), QStringLiteral("学员甲")};
        // A null or all-blank filter keeps every learner; a filter is trimmed and matched
        // case-insensitively as a substring of the login or the name.
        QTest::newRow("empty keeps all") << QString() << all;
        QTest::newRow("blanks keep all") << QStringLiteral("  ") << all;
        QTest::newRow("any case, outer blanks ignored")
            << QStringLiteral(" B ") << QStringList{QStringLiteral("stu_b")};
        // Matches keep the input order.
        QTest::newRow("part of a login") << QStringLiteral("stu") << QStringList{all.at(0), all.at(1)};
        QTest::newRow("Chinese") << QStringLiteral("甲") << QStringList{QStringLiteral("学员甲")};
        // "李" matches no login, only stu_b's name 李四.
        QTest::newRow("by name") << QStringLiteral("李") << QStringList{QStringLiteral("stu_b")};
        QTest::newRow("nobody") << QStringLiteral("x") << QStringList();
    }

    void filterByLogin()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, expected);
        QList<Learner> learners;
        for (const QString &login : {QStringLiteral("stu_a"), QStringLiteral("stu_b"), QStringLiteral("学员甲")})
            learners.append(learner(login, {}, login == QLatin1String("stu_b") ? QStringLiteral("李四") : QString()));
        QStringList shown;
        for (const Learner &learner : filtered(learners, filter))
            shown.append(learner.login);
        QCOMPARE(shown, expected);
    }
};

// The tests run without an application object, so none of these functions may need one.
QTEST_APPLESS_MAIN(TestClassTable)
#include "test_class_table.moc"
