// SPDX-License-Identifier: GPL-3.0-or-later
// The class's table as the teacher's page shows it: the record's times to
// the second with a blank between date and time whichever way the engine
// gives them, a chapter's cell as "solved/exercises（attempts次）" and empty
// without attempts, and the filter by login.
#include "classroom/rules/ClassTable.h"

#include <QTest>

using namespace ClassProgress;

class TestClassTable : public QObject
{
    Q_OBJECT

private slots:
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

    void cellText_data()
    {
        QTest::addColumn<int>("solved");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no attempt") << 0 << 0 << QString();
        QTest::newRow("tried, none solved") << 0 << 2 << QStringLiteral("0/7（2次）");
        QTest::newRow("solved") << 3 << 5 << QStringLiteral("3/7（5次）");
    }

    void cellText()
    {
        QFETCH(int, solved);
        QFETCH(int, attempts);
        QFETCH(QString, expected);
        const Chapter chapter{4, QStringLiteral("子查询"), 7};
        QCOMPARE(ClassProgress::cellText(Cell{solved, attempts, QString()}, chapter), expected);
    }

    void filterByLogin_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("expected");
        const QStringList all{QStringLiteral("stu_a"), QStringLiteral("stu_b"), QStringLiteral("学员甲")};
        QTest::newRow("empty keeps all") << QString() << all;
        QTest::newRow("blanks keep all") << QStringLiteral("  ") << all;
        QTest::newRow("any case, outer blanks ignored")
            << QStringLiteral(" B ") << QStringList{QStringLiteral("stu_b")};
        QTest::newRow("part of a login") << QStringLiteral("stu") << QStringList{all.at(0), all.at(1)};
        QTest::newRow("Chinese") << QStringLiteral("甲") << QStringList{QStringLiteral("学员甲")};
        QTest::newRow("nobody") << QStringLiteral("x") << QStringList();
    }

    void filterByLogin()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, expected);
        QList<Learner> learners;
        for (const QString &login : {QStringLiteral("stu_a"), QStringLiteral("stu_b"), QStringLiteral("学员甲")})
            learners.append(Learner{login, {}, 0, 0, QString()});
        QStringList shown;
        for (const Learner &learner : filtered(learners, filter))
            shown.append(learner.login);
        QCOMPARE(shown, expected);
    }
};

QTEST_APPLESS_MAIN(TestClassTable)
#include "test_class_table.moc"
