// SPDX-License-Identifier: GPL-3.0-or-later
// An assignment's rules without a server: open from its opening time up to
// its closing time, the time left as the learner reads it, and a learner's
// state on an item from their records: only records from the opening on
// count, a solution after the closing time with none before it is late.
#include "classroom/rules/Assignments.h"

#include <QTest>

using namespace Assignments;

namespace {
const QDateTime opens(QDate(2026, 12, 14), QTime(8, 0));
const QDateTime closes(QDate(2026, 12, 14), QTime(10, 0));
} // namespace

class TestAssignments : public QObject
{
    Q_OBJECT

private slots:
    void openAndExam()
    {
        const Assignment homework{1, QStringLiteral("作业"), opens, closes, false, true, {5}};
        Assignment exam = homework;
        exam.exam = true;
        QVERIFY(!isOpen(homework, opens.addSecs(-1)));
        QVERIFY(isOpen(homework, opens));
        QVERIFY(isOpen(homework, closes.addSecs(-1)));
        QVERIFY(!isOpen(homework, closes));
        QVERIFY(!examRunning(homework, opens));
        QVERIFY(examRunning(exam, opens));
        QVERIFY(!examRunning(exam, closes));
    }

    void timeLeft_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("days") << qint64(2 * 86400 + 3 * 3600) << QStringLiteral("还剩 2 天 3 小时");
        QTest::newRow("hours") << qint64(3600 + 5 * 60) << QStringLiteral("还剩 1 小时 5 分");
        QTest::newRow("a part of a minute counts whole") << qint64(61) << QStringLiteral("还剩 2 分");
        QTest::newRow("closed") << qint64(0) << QStringLiteral("已截止");
        QTest::newRow("past") << qint64(-600) << QStringLiteral("已截止");
    }
    void timeLeft()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, expected);
        QCOMPARE(Assignments::timeLeft(closes.addSecs(-seconds), closes), expected);
    }

    void stateOf_data()
    {
        QTest::addColumn<QList<Record>>("records");
        QTest::addColumn<int>("expected");
        const auto at = [](int minutes, bool solved) { return Record{5, opens.addSecs(minutes * 60), solved}; };
        QTest::newRow("none") << QList<Record>{} << int(ItemState::NotTried);
        QTest::newRow("another item") << QList<Record>{{6, opens.addSecs(60), true}} << int(ItemState::NotTried);
        QTest::newRow("before the opening") << QList<Record>{at(-10, true)} << int(ItemState::NotTried);
        QTest::newRow("tried") << QList<Record>{at(10, false)} << int(ItemState::Tried);
        QTest::newRow("solved") << QList<Record>{at(10, false), at(20, true)} << int(ItemState::Solved);
        QTest::newRow("at the closing time") << QList<Record>{at(120, true)} << int(ItemState::Solved);
        QTest::newRow("late") << QList<Record>{at(10, false), at(121, true)} << int(ItemState::SolvedLate);
        QTest::newRow("in time, then again late")
            << QList<Record>{at(130, true), at(30, true)} << int(ItemState::Solved);
    }
    void stateOf()
    {
        QFETCH(QList<Record>, records);
        QFETCH(int, expected);
        const Assignment a{1, QStringLiteral("作业"), opens, closes, false, true, {5, 6}};
        QCOMPARE(int(Assignments::stateOf(a, 5, records)), expected);
    }

    void serverTimes()
    {
        QCOMPARE(readTime(QStringLiteral("2026-12-14 08:00:05.123")), opens.addSecs(5));
        QCOMPARE(readTime(QStringLiteral("2026-12-14")), QDateTime(QDate(2026, 12, 14), QTime(0, 0)));
        QCOMPARE(timeLiteral(opens), QStringLiteral("'2026-12-14T08:00:00'"));
    }
};

QTEST_APPLESS_MAIN(TestAssignments)
#include "test_assignments.moc"
