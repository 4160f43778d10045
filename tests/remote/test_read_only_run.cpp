// SPDX-License-Identifier: GPL-3.0-or-later
// The read-only run on SQL Server: what it refuses, that nothing it ran
// stays, and that a transaction the learner left open stays the learner's,
// a failing query inside it included (also under XACT_ABORT).
#include "components/data/DatabaseConnection.h"
#include "components/data/ReadOnlyRun.h"
#include "components/data/RecordSet.h"
#include "support/RemoteServer.h"

#include <QTest>

Q_DECLARE_METATYPE(ReadOnlyRun::Failure)

namespace {

const QString countSql = QStringLiteral("SELECT COUNT(*) FROM 部门表");
const QString learnerInsert = QStringLiteral("INSERT INTO 部门表 (部门编号, 部门名称) VALUES (99, N'新部门')");

} // namespace

class TestRemoteReadOnlyRun : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<RemoteServer::Lock> m_lock;
    DatabaseConnection m_db;
    QString m_stored;

    QString ownCount()
    {
        RecordSet records;
        records.bindConnection(&m_db);
        return records.open(countSql) ? records.textAt(0, 0) : QStringLiteral("failed");
    }
    /// What another session sees: committed rows only.
    QString otherCount() { return RemoteServer::value(countSql); }
    bool transactionOpen()
    {
        bool open = false;
        return m_db.readTransactionOpen(open) && open;
    }
    bool xactAbortOn()
    {
        RecordSet records;
        records.bindConnection(&m_db);
        int options = 0;
        return records.open(QStringLiteral("SELECT @@OPTIONS")) && records.readInt(0, options)
            && (options & 16384) != 0;
    }

private slots:
    void initTestCase()
    {
        QORVEX_REQUIRE_TEST_SERVER(m_lock);
        QVERIFY(RemoteServer::resetFixture());
        m_stored = otherCount();
        QVERIFY(m_stored.toInt() > 0);
    }

    void init()
    {
        QVERIFY2(m_db.connectSqlServer(RemoteServer::address(), QStringLiteral("mstest"), RemoteServer::user(),
                                       RemoteServer::password()),
                 qPrintable(m_db.lastError()));
    }

    void cleanup()
    {
        m_db.close();
        RemoteServer::exec(QStringLiteral("DELETE FROM 部门表 WHERE 部门编号 = 99"));
    }

    void cleanupTestCase()
    {
        if (m_lock)
            RemoteServer::resetFixture();
    }

    void runs_data()
    {
        QTest::addColumn<bool>("learnerOpen");
        QTest::addColumn<bool>("xactAbort");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<ReadOnlyRun::Failure>("failure");
        QTest::addColumn<int>("added"); // rows the query counts beyond the stored ones

        using F = ReadOnlyRun::Failure;
        QTest::newRow("select") << false << false << countSql << F::None << 0;
        QTest::newRow("write refused") << false << false << QStringLiteral("DELETE FROM 部门表") << F::NotReadOnly << 0;
        QTest::newRow("select into refused")
            << false << false << QStringLiteral("SELECT * INTO 副本 FROM 部门表") << F::NotReadOnly << 0;
        QTest::newRow("two statements refused")
            << false << false << QStringLiteral("SELECT 1; DELETE FROM 部门表") << F::NotReadOnly << 0;
        QTest::newRow("failing select") << false << false << QStringLiteral("SELECT * FROM 没有的表") << F::QueryFailed
                                        << 0;

        QTest::newRow("learner's row seen") << true << false << countSql << F::None << 1;
        QTest::newRow("learner's transaction, write refused")
            << true << false << QStringLiteral("DELETE FROM 部门表") << F::NotReadOnly << 0;
        QTest::newRow("learner's transaction, failing select")
            << true << false << QStringLiteral("SELECT * FROM 没有的表") << F::QueryFailed << 0;
        QTest::newRow("learner's transaction under XACT_ABORT, failing select")
            << true << true << QStringLiteral("SELECT 1 / 0") << F::QueryFailed << 0;
        QTest::newRow("learner's transaction under XACT_ABORT, row seen") << true << true << countSql << F::None << 1;
    }

    void runs()
    {
        QFETCH(bool, learnerOpen);
        QFETCH(bool, xactAbort);
        QFETCH(QString, sql);
        QFETCH(ReadOnlyRun::Failure, failure);
        QFETCH(int, added);

        if (xactAbort)
            QVERIFY(m_db.executeSql(QStringLiteral("SET XACT_ABORT ON")));
        if (learnerOpen)
            QVERIFY2(m_db.executeSql(QStringLiteral("BEGIN TRANSACTION; ") + learnerInsert),
                     qPrintable(m_db.lastError()));
        {
            ReadOnlyRun run(m_db);
            RecordSet records;
            QCOMPARE(run.open(sql, records), failure == ReadOnlyRun::Failure::None);
            QCOMPARE(run.failure(), failure);
            if (records.isOpen())
                QCOMPARE(records.textAt(0, 0), QString::number(m_stored.toInt() + added));
            QCOMPARE(run.error().isEmpty(), failure != ReadOnlyRun::Failure::QueryFailed);
            QCOMPARE(run.insideLearnerTransaction(), learnerOpen && failure != ReadOnlyRun::Failure::NotReadOnly);
            run.finish();
            QVERIFY(!run.learnerTransactionLost());
        }

        const QString stored = QString::number(m_stored.toInt() + (learnerOpen ? 1 : 0));
        QCOMPARE(ownCount(), stored);
        QCOMPARE(otherCount(), m_stored);
        QCOMPARE(transactionOpen(), learnerOpen);
        QCOMPARE(xactAbortOn(), xactAbort);
        if (learnerOpen)
            QVERIFY2(m_db.executeSql(QStringLiteral("COMMIT TRANSACTION")), qPrintable(m_db.lastError()));
        // The learner's commit stores the row; without one the connection
        // commits on its own again: another session sees a command's change.
        QCOMPARE(otherCount(), stored);
        const QString place = QStringLiteral("SELECT 地点 FROM 部门表 WHERE 部门编号 = 1");
        const QString before = RemoteServer::value(place);
        QVERIFY(m_db.executeSql(QStringLiteral("UPDATE 部门表 SET 地点 = N'改过' WHERE 部门编号 = 1")));
        QCOMPARE(RemoteServer::value(place), QStringLiteral("改过"));
        QVERIFY(m_db.executeSql(QStringLiteral("UPDATE 部门表 SET 地点 = N'%1' WHERE 部门编号 = 1").arg(before)));
        QVERIFY(!transactionOpen());
    }

    void severalQueriesInOneScope()
    {
        QVERIFY(m_db.executeSql(QStringLiteral("BEGIN TRANSACTION; ") + learnerInsert));
        ReadOnlyRun run(m_db);
        RecordSet records;
        QVERIFY(run.open(countSql, records));
        QCOMPARE(records.textAt(0, 0), QString::number(m_stored.toInt() + 1));
        QVERIFY(!run.open(QStringLiteral("SELECT 没有的列 FROM 部门表"), records));
        QVERIFY(run.open(QStringLiteral("SELECT 部门名称 FROM 部门表 WHERE 部门编号 = 99"), records));
        QCOMPARE(records.textAt(0, 0), QStringLiteral("新部门"));
        run.finish();
        QVERIFY(!run.learnerTransactionLost());
        QVERIFY(transactionOpen());
        QVERIFY(m_db.executeSql(QStringLiteral("COMMIT TRANSACTION")));
        QCOMPARE(otherCount(), QString::number(m_stored.toInt() + 1));
    }
};

QTEST_MAIN(TestRemoteReadOnlyRun)
#include "test_read_only_run.moc"
