// SPDX-License-Identifier: GPL-3.0-or-later
// What the data layer reports about a failed statement, and how a watched
// statement is stopped, on a real SQLite file.
#include "support/TestDb.h"

#include "components/data/DatabaseConnection.h"
#include "components/data/RecordSet.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// The recursive query never ends by itself, so only the progress handler can stop it.
const QString endless =
    QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT MAX(x) FROM c");

} // namespace

class TestStatementFeedback : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void offsetCountsFromTheWholeText();
    void progressHandlerCancels();
    void connectionRefusesASecondStatementWhileBusy();
    void successClearsTheDetail();

private:
    // The folder is made afresh for each test. cleanup closes the connection before resetting it,
    // so the database file is no longer in use when the folder is removed.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    DatabaseConnection m_db;
};

void TestStatementFeedback::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_path = m_dir->filePath(QStringLiteral("practice.db"));
    // Every test starts from table t holding the single row 1. The busy test relies on that count
    // staying 1.
    QVERIFY(TestDb::exec(m_path, QStringLiteral("CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (1);")));
    QVERIFY(m_db.connectAccess(m_path, QString()));
}

void TestStatementFeedback::cleanup()
{
    m_db.close();
    m_dir.reset();
}

void TestStatementFeedback::offsetCountsFromTheWholeText()
{
    // The error is in the second statement: its offset counts from the start
    // of the whole text, in UTF-8 bytes.
    const QString sql = QStringLiteral("SELECT '名字' FROM t; SELEC x FROM t");
    QVERIFY(!m_db.executeSql(sql));
    const DatabaseError error = m_db.lastErrorDetail();
    QCOMPARE(error.engine, DatabaseError::Engine::Sqlite);
    QCOMPARE(error.code, 1); // SQLITE_ERROR
    QVERIFY(error.message.contains(QStringLiteral("SELEC")));
    // The text before "SELEC x" is 20 characters but 24 UTF-8 bytes, because each of 名字 takes
    // three bytes. The expected offset is therefore 24.
    QCOMPARE(error.byteOffset, int(sql.left(sql.indexOf(QStringLiteral("SELEC x"))).toUtf8().size()));
    QVERIFY(!error.cancelled);
}

void TestStatementFeedback::progressHandlerCancels()
{
    int calls = 0;
    // The handler asks to stop on its 50th call. Requiring exactly 50 calls shows it is not called
    // again once it has asked.
    m_db.setProgressHandler([&calls] { return ++calls >= 50; });
    QVERIFY(!m_db.executeSql(endless));
    QCOMPARE(calls, 50);
    QVERIFY(m_db.lastErrorDetail().cancelled);

    RecordSet records;
    records.bindConnection(&m_db);
    // The counter is reset so that the open through RecordSet is cancelled after 50 more calls.
    calls = 0;
    QVERIFY(!records.open(
        QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT x FROM c"), 1));
    QVERIFY(m_db.lastErrorDetail().cancelled);

    // Without a handler, statements run as before.
    m_db.setProgressHandler({});
    QVERIFY(records.open(QStringLiteral("SELECT x FROM t"), 1));
    QCOMPARE(records.recordCount(), 1);
}

void TestStatementFeedback::connectionRefusesASecondStatementWhileBusy()
{
    RecordSet other;
    other.bindConnection(&m_db);
    bool tried = false;
    bool secondRan = true;
    bool secondOpened = true;
    bool busySeen = false;
    int calls = 0;
    // The handler runs while the endless statement is still executing. On its first call it tries
    // a second statement both directly and through another RecordSet on the same connection, and
    // both must be refused.
    m_db.setProgressHandler([&] {
        if (!tried) {
            tried = true;
            busySeen = m_db.isBusy();
            secondRan = m_db.executeSql(QStringLiteral("INSERT INTO t VALUES (2)"));
            secondOpened = other.open(QStringLiteral("SELECT x FROM t"), 1);
        }
        return ++calls >= 20;
    });
    QVERIFY(!m_db.executeSql(endless));
    QVERIFY(tried);
    QVERIFY(busySeen);
    QVERIFY(!secondRan);
    QVERIFY(!secondOpened);
    // The first statement was stopped by its handler, not by the second.
    QVERIFY(m_db.lastErrorDetail().cancelled);
    m_db.setProgressHandler({});
    QVERIFY(!m_db.isBusy());
    // The refused INSERT left no row behind, so t still holds only its first row.
    QCOMPARE(TestDb::value(m_path, QStringLiteral("SELECT COUNT(*) FROM t")), QStringLiteral("1"));
}

void TestStatementFeedback::successClearsTheDetail()
{
    // A column that does not exist makes the statement fail and fills in the error detail.
    QVERIFY(!m_db.executeSql(QStringLiteral("SELECT nothing FROM t")));
    QVERIFY(!m_db.lastErrorDetail().isEmpty());
    QVERIFY(m_db.executeSql(QStringLiteral("SELECT x FROM t")));
    QVERIFY(m_db.lastErrorDetail().isEmpty());
}

QTEST_APPLESS_MAIN(TestStatementFeedback)
#include "test_statement_feedback.moc"
