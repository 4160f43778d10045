// SPDX-License-Identifier: GPL-3.0-or-later
// The outbox of exercise records: records (and the levels of hints shown
// after one) kept in order per server and login across loads with every field, only the sent ones of one login taken
// away, the logins told remembered, and a damaged file read as an empty one.
#include "classroom/rules/AttemptOutbox.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString server = QStringLiteral("127.0.0.1,1433");

PendingAttempt attempt(const QString &login, int itemId, const QString &statement)
{
    PendingAttempt a;
    a.server = server;
    a.login = login;
    a.itemId = itemId;
    a.time = QDateTime(QDate(2026, 12, 13), QTime(18, 5, 7, 123));
    a.solved = itemId % 2 == 0;
    a.difference = a.solved ? QString() : QStringLiteral("少了 1 行");
    a.statement = statement;
    return a;
}

} // namespace

class TestAttemptOutbox : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_path = m_dir->filePath(QStringLiteral("attempts.json"));
    }

    void keptInOrderPerLoginAcrossLoads()
    {
        const PendingAttempt first = attempt(QStringLiteral("stu01"), 3, QStringLiteral("SELECT '引号''', \"名\"\r\n"));
        const PendingAttempt other = attempt(QStringLiteral("stu02"), 4, QStringLiteral("SELECT 2"));
        const PendingAttempt second = attempt(QStringLiteral("stu01"), 8, QStringLiteral("SELECT 3"));
        PendingAttempt hints = attempt(QStringLiteral("stu01"), 3, QString());
        hints.hintsOnly = true;
        hints.hints = QStringLiteral("方向、数据");
        {
            AttemptOutbox outbox(m_path);
            QCOMPARE(outbox.pendingCount(), 0);
            QVERIFY(outbox.add(first));
            QVERIFY(outbox.add(other));
            QVERIFY(outbox.add(hints));
            QVERIFY(outbox.add(second));
        }
        AttemptOutbox again(m_path);
        QCOMPARE(again.pending(server, QStringLiteral("stu01")), (QList<PendingAttempt>{first, hints, second}));
        QCOMPARE(again.pending(server, QStringLiteral("stu02")), QList<PendingAttempt>{other});
        QVERIFY(again.pending(QStringLiteral("another server"), QStringLiteral("stu01")).isEmpty());

        // The first of one login's records went: the other login's stay.
        QVERIFY(again.removeSent(server, QStringLiteral("stu01"), 1));
        AttemptOutbox third(m_path);
        QCOMPARE(third.pending(server, QStringLiteral("stu01")), (QList<PendingAttempt>{hints, second}));
        QCOMPARE(third.pendingCount(), 3);
    }

    void toldOncePerServerAndLogin()
    {
        {
            AttemptOutbox outbox(m_path);
            QVERIFY(!outbox.wasTold(server, QStringLiteral("stu01")));
            QVERIFY(outbox.markTold(server, QStringLiteral("stu01")));
        }
        AttemptOutbox again(m_path);
        QVERIFY(again.wasTold(server, QStringLiteral("stu01")));
        QVERIFY(!again.wasTold(server, QStringLiteral("stu02")));
        QVERIFY(!again.wasTold(QStringLiteral("127.0.0.1,1434"), QStringLiteral("stu01")));
    }

    void damagedFileIsAnEmptyOne_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("cut short") << QByteArray("{\"outbox\": [{\"编号\": 3,");
        QTest::newRow("not an object") << QByteArray("[1, 2]");
        QTest::newRow("a record without a time") << QByteArray("{\"outbox\": [{\"编号\": 3, \"login\": \"a\"}]}");
    }

    void damagedFileIsAnEmptyOne()
    {
        QFETCH(QByteArray, bytes);
        {
            QFile file(m_path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        AttemptOutbox outbox(m_path);
        QCOMPARE(outbox.pendingCount(), 0);
        // A new record still goes in, and is read back.
        QVERIFY(outbox.add(attempt(QStringLiteral("stu01"), 2, QStringLiteral("SELECT 1"))));
        QCOMPARE(AttemptOutbox(m_path).pendingCount(), 1);
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

QTEST_APPLESS_MAIN(TestAttemptOutbox)
#include "test_attemptoutbox.moc"
