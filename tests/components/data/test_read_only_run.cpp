// SPDX-License-Identifier: GPL-3.0-or-later
// The read-only run on the local file (the checks shared with SQL Server are
// in ReadOnlyRunChecks.h beside it), and what only the local file has: a
// file opened read-only, no connection at all.
#include "ReadOnlyRunChecks.h"
#include "support/TestDb.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestReadOnlyRun : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_path;
    DatabaseConnection m_db;
    ReadOnlyRunChecks::Engine m_engine;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("run.db"));
        m_engine.db = &m_db;
        m_engine.table = QStringLiteral("人员");
        m_engine.learnerBegins = QStringLiteral("BEGIN TRANSACTION; INSERT INTO 人员 VALUES (3, '王五')");
        m_engine.nameColumn = QStringLiteral("姓名");
        m_engine.keyColumn = QStringLiteral("编号");
        m_engine.key = QStringLiteral("3");
        m_engine.addedName = QStringLiteral("王五");
        m_engine.commit = QStringLiteral("COMMIT");
        m_engine.otherCount = [this] { return TestDb::value(m_path, m_engine.countSql()); };
        m_engine.nothingHeld = [this] { return TestDb::exec(m_path, QStringLiteral("UPDATE 人员 SET 姓名 = 姓名")); };
    }

    void init()
    {
        m_db.close();
        QFile::remove(m_path);
        QVERIFY(TestDb::exec(m_path,
                             QStringLiteral("CREATE TABLE 人员(编号 INTEGER PRIMARY KEY, 姓名 TEXT);"
                                            "INSERT INTO 人员 VALUES (1, '张三'), (2, '李四');")));
        QVERIFY(m_db.connectAccess(m_path, QString()));
    }

    void runs_data() { ReadOnlyRunChecks::addRuns(m_engine); }
    void runs() { ReadOnlyRunChecks::checkRun(m_engine); }
    void severalQueriesInOneScope() { ReadOnlyRunChecks::checkSeveralQueriesInOneScope(m_engine); }

    void readsAFileOpenedReadOnly()
    {
        // A database made by a newer program opens read-only: the run takes
        // no write lock, so it still reads there.
        QVERIFY(m_db.connectAccess(m_path, QString(), true));
        RecordSet records;
        QVERIFY2(ReadOnlyRun::openOnce(m_db, m_engine.countSql(), records), qPrintable(m_db.lastError()));
        QCOMPARE(records.textAt(0, 0), QStringLiteral("2"));
        QVERIFY(!m_engine.transactionOpen());
    }

    void nothingRunsWithoutConnection()
    {
        m_db.close();
        ReadOnlyRun run(m_db);
        RecordSet records;
        QVERIFY(!run.open(m_engine.countSql(), records));
        QCOMPARE(run.failure(), ReadOnlyRun::Failure::NotStarted);
    }
};

QTEST_APPLESS_MAIN(TestReadOnlyRun)
#include "test_read_only_run.moc"
