// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The read-only run's checks, one body for both engines: what it refuses,
// that nothing it ran stays, and that a transaction the learner left open
// stays the learner's, a failing query inside it included. The local test
// (tests/components/data) and the SQL Server test (tests/remote) each say
// how their engine is reached and add what only their engine has; a
// header, so the local test links nothing more than the data layer.

#include "components/data/DatabaseConnection.h"
#include "components/data/ReadOnlyRun.h"
#include "components/data/RecordSet.h"

#include <QTest>

#include <functional>

Q_DECLARE_METATYPE(ReadOnlyRun::Failure)

namespace ReadOnlyRunChecks {

/// One engine as the checks reach it.
struct Engine
{
    DatabaseConnection *db = nullptr;
    /// The table the learner adds a row to.
    QString table;
    /// Begins the learner's transaction and adds one row to table.
    QString learnerBegins;
    /// The name of the row learnerBegins adds, in a column `nameColumn` of
    /// table whose key `keyColumn` = `key`.
    QString nameColumn;
    QString keyColumn;
    QString key;
    QString addedName;
    QString commit;
    /// The count of table as another session sees it: committed rows only.
    std::function<QString()> otherCount;
    /// True when nothing of the run holds on: another session can write,
    /// and the connection commits on its own again.
    std::function<bool()> nothingHeld;
    /// Whether XACT_ABORT is on; empty where the engine has none.
    std::function<bool()> xactAbortOn;

    QString countSql() const { return QStringLiteral("SELECT COUNT(*) FROM ") + table; }
    QString ownCount() const
    {
        RecordSet records;
        records.bindConnection(db);
        return records.open(countSql()) ? records.textAt(0, 0) : QStringLiteral("failed");
    }
    bool transactionOpen() const
    {
        bool open = false;
        return db->readTransactionOpen(open) && open;
    }
};

/// The rows both engines run; an engine adds its own after them.
inline void addRuns(const Engine &engine)
{
    QTest::addColumn<bool>("learnerOpen");
    QTest::addColumn<bool>("xactAbort");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<ReadOnlyRun::Failure>("failure");
    QTest::addColumn<int>("added"); // rows the query counts beyond the stored ones

    using F = ReadOnlyRun::Failure;
    const QString count = engine.countSql();
    const QString remove = QStringLiteral("DELETE FROM ") + engine.table;
    QTest::newRow("select") << false << false << count << F::None << 0;
    QTest::newRow("with query")
        << false << false << QStringLiteral("WITH t AS (SELECT * FROM %1) SELECT COUNT(*) FROM t").arg(engine.table)
        << F::None << 0;
    QTest::newRow("write refused") << false << false << remove << F::NotReadOnly << 0;
    QTest::newRow("write after select refused")
        << false << false << QStringLiteral("SELECT 1; ") + remove << F::NotReadOnly << 0;
    QTest::newRow("two selects refused") << false << false << QStringLiteral("SELECT 1; SELECT 2") << F::NotReadOnly
                                         << 0;
    QTest::newRow("failing select") << false << false << QStringLiteral("SELECT * FROM 没有的表") << F::QueryFailed
                                    << 0;

    QTest::newRow("learner's row seen") << true << false << count << F::None << 1;
    QTest::newRow("learner's transaction, write refused") << true << false << remove << F::NotReadOnly << 0;
    QTest::newRow("learner's transaction, failing select")
        << true << false << QStringLiteral("SELECT * FROM 没有的表") << F::QueryFailed << 0;
}

/// One row of addRuns: the run's answer, then the learner's transaction
/// and the stored rows as they must be.
inline void checkRun(const Engine &engine)
{
    QFETCH(bool, learnerOpen);
    QFETCH(bool, xactAbort);
    QFETCH(QString, sql);
    QFETCH(ReadOnlyRun::Failure, failure);
    QFETCH(int, added);
    DatabaseConnection &db = *engine.db;
    const int stored = engine.otherCount().toInt();
    QVERIFY(stored > 0);

    if (xactAbort)
        QVERIFY(db.executeSql(QStringLiteral("SET XACT_ABORT ON")));
    if (learnerOpen)
        QVERIFY2(db.executeSql(engine.learnerBegins), qPrintable(db.lastError()));
    {
        ReadOnlyRun run(db);
        RecordSet records;
        QCOMPARE(run.open(sql, records), failure == ReadOnlyRun::Failure::None);
        QCOMPARE(run.failure(), failure);
        QCOMPARE(records.isOpen(), failure == ReadOnlyRun::Failure::None);
        if (records.isOpen())
            QCOMPARE(records.textAt(0, 0), QString::number(stored + added));
        QCOMPARE(run.error().isEmpty(), failure != ReadOnlyRun::Failure::QueryFailed);
        QCOMPARE(run.insideLearnerTransaction(), learnerOpen && failure != ReadOnlyRun::Failure::NotReadOnly);
        run.finish();
        QVERIFY(!run.learnerTransactionLost());
    }

    const QString afterwards = QString::number(stored + (learnerOpen ? 1 : 0));
    QCOMPARE(engine.ownCount(), afterwards);
    QCOMPARE(engine.otherCount(), QString::number(stored));
    QCOMPARE(engine.transactionOpen(), learnerOpen);
    if (engine.xactAbortOn)
        QCOMPARE(engine.xactAbortOn(), xactAbort);
    if (learnerOpen)
        QVERIFY2(db.executeSql(engine.commit), qPrintable(db.lastError()));
    // The learner's commit (or no commit) is what another session sees, and
    // nothing of the run is left open or locked.
    QCOMPARE(engine.otherCount(), afterwards);
    QVERIFY(engine.nothingHeld());
    QVERIFY(!engine.transactionOpen());
}

/// The steps of a statement run many queries in one scope, some of which
/// may fail: the learner's transaction outlives all of them, and a later
/// query begins the scope anew.
inline void checkSeveralQueriesInOneScope(const Engine &engine)
{
    DatabaseConnection &db = *engine.db;
    const int stored = engine.otherCount().toInt();
    const QString more = QString::number(stored + 1);
    QVERIFY2(db.executeSql(engine.learnerBegins), qPrintable(db.lastError()));
    ReadOnlyRun run(db);
    RecordSet records;
    QVERIFY(run.open(engine.countSql(), records));
    QCOMPARE(records.textAt(0, 0), more);
    QVERIFY(!run.open(QStringLiteral("SELECT 没有的列 FROM ") + engine.table, records));
    QVERIFY(!records.isOpen());
    QVERIFY(run.open(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = %4")
                         .arg(engine.nameColumn, engine.table, engine.keyColumn, engine.key),
                     records));
    QCOMPARE(records.textAt(0, 0), engine.addedName);
    run.finish();
    QVERIFY(!run.learnerTransactionLost());
    QVERIFY(engine.transactionOpen());
    QVERIFY(run.open(engine.countSql(), records));
    QCOMPARE(records.textAt(0, 0), more);
    run.finish();
    QVERIFY(!run.learnerTransactionLost());
    QVERIFY(engine.transactionOpen());
    QVERIFY(db.executeSql(engine.commit));
    QCOMPARE(engine.otherCount(), more);
}

} // namespace ReadOnlyRunChecks
