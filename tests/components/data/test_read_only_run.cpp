// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/data/DatabaseConnection.h"
#include "components/data/ReadOnlyRun.h"
#include "components/data/RecordSet.h"
#include "support/TestDb.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(ReadOnlyRun::Failure)

namespace {

const QString countSql = QStringLiteral("SELECT COUNT(*) FROM 人员");

} // namespace

// The read-only run on the local file: what it refuses, that nothing it ran
// stays, and that a transaction the learner left open stays the learner's.
class TestReadOnlyRun : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_path;
    DatabaseConnection m_db;

    /// The count as the program's own connection sees it.
    QString ownCount()
    {
        RecordSet records;
        records.bindConnection(&m_db);
        return records.open(countSql) ? records.textAt(0, 0) : QStringLiteral("failed");
    }
    /// The count as another connection sees it (committed rows only).
    QString otherCount() { return TestDb::value(m_path, countSql); }
    bool transactionOpen()
    {
        bool open = false;
        return m_db.readTransactionOpen(open) && open;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void init()
    {
        m_db.close();
        m_path = m_dir.filePath(QStringLiteral("run.db"));
        QFile::remove(m_path);
        QVERIFY(TestDb::exec(m_path,
                             QStringLiteral("CREATE TABLE 人员(编号 INTEGER PRIMARY KEY, 姓名 TEXT);"
                                            "INSERT INTO 人员 VALUES (1, '张三'), (2, '李四');")));
        QVERIFY(m_db.connectAccess(m_path, QString()));
    }

    void runs_data()
    {
        QTest::addColumn<bool>("learnerOpen");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<ReadOnlyRun::Failure>("failure");
        QTest::addColumn<QString>("firstCell");

        using F = ReadOnlyRun::Failure;
        QTest::newRow("select") << false << countSql << F::None << QStringLiteral("2");
        QTest::newRow("with query") << false
                                    << QStringLiteral("WITH t AS (SELECT 姓名 FROM 人员) SELECT MIN(姓名) FROM t")
                                    << F::None << QStringLiteral("张三");
        QTest::newRow("write refused") << false << QStringLiteral("DELETE FROM 人员") << F::NotReadOnly << QString();
        QTest::newRow("write after select refused")
            << false << QStringLiteral("SELECT 1; DELETE FROM 人员") << F::NotReadOnly << QString();
        QTest::newRow("two selects refused")
            << false << QStringLiteral("SELECT 1; SELECT 2") << F::NotReadOnly << QString();
        QTest::newRow("failing select") << false << QStringLiteral("SELECT * FROM 没有的表") << F::QueryFailed
                                        << QString();

        QTest::newRow("learner's row seen") << true << countSql << F::None << QStringLiteral("3");
        QTest::newRow("learner's transaction, write refused")
            << true << QStringLiteral("DELETE FROM 人员") << F::NotReadOnly << QString();
        QTest::newRow("learner's transaction, failing select")
            << true << QStringLiteral("SELECT * FROM 没有的表") << F::QueryFailed << QString();
    }

    void runs()
    {
        QFETCH(bool, learnerOpen);
        QFETCH(QString, sql);
        QFETCH(ReadOnlyRun::Failure, failure);
        QFETCH(QString, firstCell);

        if (learnerOpen) {
            QVERIFY(m_db.executeSql(QStringLiteral("BEGIN TRANSACTION")));
            QVERIFY(m_db.executeSql(QStringLiteral("INSERT INTO 人员 VALUES (3, '王五')")));
        }
        {
            ReadOnlyRun run(m_db);
            RecordSet records;
            QCOMPARE(run.open(sql, records), failure == ReadOnlyRun::Failure::None);
            QCOMPARE(run.failure(), failure);
            QCOMPARE(records.isOpen(), failure == ReadOnlyRun::Failure::None);
            if (records.isOpen())
                QCOMPARE(records.textAt(0, 0), firstCell);
            QCOMPARE(run.error().isEmpty(), failure != ReadOnlyRun::Failure::QueryFailed);
            QCOMPARE(run.insideLearnerTransaction(), learnerOpen && failure != ReadOnlyRun::Failure::NotReadOnly);
        }

        const QString stored = learnerOpen ? QStringLiteral("3") : QStringLiteral("2");
        QCOMPARE(ownCount(), stored);
        QCOMPARE(otherCount(), QStringLiteral("2"));
        QCOMPARE(transactionOpen(), learnerOpen);
        if (learnerOpen)
            QVERIFY2(m_db.executeSql(QStringLiteral("COMMIT")), qPrintable(m_db.lastError()));
        // Nothing is left open or locked: the learner's commit (or no
        // commit) is what another connection sees, and it can write.
        QCOMPARE(otherCount(), stored);
        QVERIFY(TestDb::exec(m_path, QStringLiteral("UPDATE 人员 SET 姓名 = 姓名")));
    }

    void severalQueriesInOneScope()
    {
        // The steps of a statement run many queries in one scope, some of
        // which may fail: the learner's transaction outlives all of them.
        QVERIFY(m_db.executeSql(QStringLiteral("BEGIN TRANSACTION; INSERT INTO 人员 VALUES (3, '王五')")));
        ReadOnlyRun run(m_db);
        RecordSet records;
        QVERIFY(run.open(countSql, records));
        QCOMPARE(records.textAt(0, 0), QStringLiteral("3"));
        QVERIFY(!run.open(QStringLiteral("SELECT 没有的列 FROM 人员"), records));
        QVERIFY(!records.isOpen());
        QVERIFY(run.open(QStringLiteral("SELECT 姓名 FROM 人员 WHERE 编号 = 3"), records));
        QCOMPARE(records.textAt(0, 0), QStringLiteral("王五"));
        run.finish();
        QVERIFY(!run.learnerTransactionLost());
        QVERIFY(transactionOpen());
        // A later query begins the scope anew.
        QVERIFY(run.open(countSql, records));
        QCOMPARE(records.textAt(0, 0), QStringLiteral("3"));
        run.finish();
        QVERIFY(m_db.executeSql(QStringLiteral("COMMIT")));
        QCOMPARE(otherCount(), QStringLiteral("3"));
    }

    void readsAFileOpenedReadOnly()
    {
        // A database made by a newer program opens read-only: the run takes
        // no write lock, so it still reads there.
        QVERIFY(m_db.connectAccess(m_path, QString(), true));
        RecordSet records;
        QVERIFY2(ReadOnlyRun::openOnce(m_db, countSql, records), qPrintable(m_db.lastError()));
        QCOMPARE(records.textAt(0, 0), QStringLiteral("2"));
        QVERIFY(!transactionOpen());
    }

    void nothingRunsWithoutConnection()
    {
        m_db.close();
        ReadOnlyRun run(m_db);
        RecordSet records;
        QVERIFY(!run.open(countSql, records));
        QCOMPARE(run.failure(), ReadOnlyRun::Failure::NotStarted);
    }
};

QTEST_APPLESS_MAIN(TestReadOnlyRun)
#include "test_read_only_run.moc"
