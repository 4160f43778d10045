// SPDX-License-Identifier: GPL-3.0-or-later
// The SQL Server test server as FreeTDS sees it: FreeTDS's own client talks
// to it, errors come back with SQL Server's numbers and SQLSTATEs, a failed
// batch is read to its end, and the real program connects to it started
// without any launcher's environment.
#include "support/RemoteServer.h"

#include "components/data/DatabaseConnection.h"
#include "components/data/RecordSet.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sql.h>
#include <sqlext.h>

#include <thread>

class TestRemoteTds : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void freetdsClientQueries();
    void errorsCarrySqlServerNumbers_data();
    void errorsCarrySqlServerNumbers();
    void failedBatchRunsToItsEnd();
    void cancelStopsRunningStatement();
    void storeIntoTableWithoutKey();
    void bitComparedWithNumber_data();
    void bitComparedWithNumber();
    void programConnectsWithoutLauncher_data();
    void programConnectsWithoutLauncher();

private:
    QString tdsPort() const { return qEnvironmentVariable("QORVEX_TDS_PORT"); }
    /// tsql's output for the script, TDS 7.4 as users start it.
    QString tsql(const QString &script);
    std::unique_ptr<RemoteServer::Lock> m_lock;
};

void TestRemoteTds::initTestCase()
{
    QORVEX_REQUIRE_TEST_SERVER(m_lock);
    QVERIFY(RemoteServer::resetFixture());
}

QString TestRemoteTds::tsql(const QString &script)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("tsql"));
    if (program.isEmpty())
        return QString();
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TDSVER"), QStringLiteral("7.4"));
    process.setProcessEnvironment(env);
    process.start(program,
                  {QStringLiteral("-H"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), tdsPort(),
                   QStringLiteral("-U"), RemoteServer::user(), QStringLiteral("-P"), RemoteServer::password(),
                   QStringLiteral("-D"), QStringLiteral("mstest")});
    process.write(script.toUtf8());
    process.closeWriteChannel();
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
    }
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
}

void TestRemoteTds::freetdsClientQueries()
{
    if (QStandardPaths::findExecutable(QStringLiteral("tsql")).isEmpty())
        QSKIP("tsql (freetds-bin) is not installed");
    const QString out = tsql(QStringLiteral("SELECT 事件, 级别 FROM sql信息表 WHERE 编号 = 1\ngo\n"
                                            "SELECT 1;\nSELECT * FROM 没有的表\ngo\nexit\n"));
    QVERIFY2(out.contains(QStringLiteral("简单查询\t1")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("(1 row affected)")), qPrintable(out));
    // The error of the batch's second line, as SQL Server numbers it.
    QVERIFY2(out.contains(QStringLiteral("Msg 208 (severity 16, state 1)")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("Line 2")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("Invalid object name '没有的表'.")), qPrintable(out));
}

void TestRemoteTds::errorsCarrySqlServerNumbers_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("message");
    QTest::newRow("undefined table") << "SELECT * FROM 没有的表"
                                     << "42S02"
                                     << "Invalid object name '没有的表'.";
    QTest::newRow("undefined column") << "SELECT 没有的列 FROM 人员信息表"
                                      << "42S22"
                                      << "Invalid column name '没有的列'.";
    QTest::newRow("syntax") << "SELEC 1"
                            << "42000"
                            << "Incorrect syntax near 'SELEC'.";
    QTest::newRow("duplicate key") << "INSERT INTO sql信息表 (编号, 事件, 父编号, 级别) VALUES (1, 'x', 0, 99)"
                                   << "23000"
                                   << "Violation of PRIMARY KEY constraint";
    QTest::newRow("divide by zero") << "SELECT 1/0"
                                    << "22012"
                                    << "Divide by zero error encountered.";
    QTest::newRow("subquery of more than one value") << "SELECT 1 WHERE 1 = (SELECT 编号 FROM sql信息表)"
                                                     << "21000"
                                                     << "Subquery returned more than 1 value.";
    QTest::newRow("commit without begin") << "COMMIT TRANSACTION"
                                          << "25000"
                                          << "has no corresponding BEGIN TRANSACTION";
}

void TestRemoteTds::errorsCarrySqlServerNumbers()
{
    QFETCH(QString, sql);
    QFETCH(QString, state);
    QFETCH(QString, message);
    DatabaseConnection db;
    QVERIFY2(db.connectSqlServer(RemoteServer::address(), QStringLiteral("mstest"), RemoteServer::user(),
                                 RemoteServer::password()),
             qPrintable(db.lastError()));
    QVERIFY(!db.executeSql(sql));
    QVERIFY2(db.lastError().startsWith(QLatin1Char('[') + state + QLatin1Char(']')), qPrintable(db.lastError()));
    QVERIFY2(db.lastError().contains(message), qPrintable(db.lastError()));
    // The session goes on working after the error.
    RecordSet rs;
    rs.bindConnection(&db);
    QVERIFY(rs.open(QStringLiteral("SELECT 事件 FROM sql信息表 WHERE 编号 = 1")));
    QString name;
    QVERIFY(rs.readText(0, name));
    QCOMPARE(name, QStringLiteral("简单查询"));
}

void TestRemoteTds::failedBatchRunsToItsEnd()
{
    QVERIFY(RemoteServer::resetFixture());
    DatabaseConnection db;
    QVERIFY2(db.connectSqlServer(RemoteServer::address(), QStringLiteral("mstest"), RemoteServer::user(),
                                 RemoteServer::password()),
             qPrintable(db.lastError()));
    // A division by zero ends only its statement on SQL Server: the batch
    // goes on. When the call returns, every later statement has run and its
    // error is reported too.
    QVERIFY(!db.executeSql(QStringLiteral("UPDATE sql信息表 SET 事件 = '先' WHERE 编号 = 3; SELECT 1/0; "
                                          "UPDATE sql信息表 SET 事件 = '后来' WHERE 编号 = 1; SELECT 2/0; "
                                          "UPDATE sql信息表 SET 事件 = '最后' WHERE 编号 = 2")));
    QCOMPARE(db.lastError().count(QStringLiteral("Divide by zero")), 2);
    QCOMPARE(RemoteServer::value(QStringLiteral("SELECT 事件 FROM sql信息表 WHERE 编号 = 1")), QStringLiteral("后来"));
    QCOMPARE(RemoteServer::value(QStringLiteral("SELECT 事件 FROM sql信息表 WHERE 编号 = 2")), QStringLiteral("最后"));
    // The same for a query: the record set fails, the batch has run.
    RecordSet rs;
    rs.bindConnection(&db);
    QVERIFY(!rs.open(QStringLiteral("UPDATE sql信息表 SET 事件 = '先' WHERE 编号 = 3; SELECT 1/0; "
                                    "UPDATE sql信息表 SET 事件 = '查询后' WHERE 编号 = 1")));
    QCOMPARE(RemoteServer::value(QStringLiteral("SELECT 事件 FROM sql信息表 WHERE 编号 = 1")),
             QStringLiteral("查询后"));
    QVERIFY(db.executeSql(QStringLiteral("UPDATE sql信息表 SET 事件 = '简单查询' WHERE 编号 = 1")));
    QVERIFY(RemoteServer::resetFixture());
}

namespace {

/// SQLSTATE of the first diagnostic record of a statement.
QString sqlState(SQLHSTMT stmt)
{
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR message[512];
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRecA(SQL_HANDLE_STMT, stmt, 1, state, &native, message, sizeof message, &length)))
        return QString();
    return QString::fromLatin1(reinterpret_cast<const char *>(state));
}

} // namespace

void TestRemoteTds::cancelStopsRunningStatement()
{
    // An ODBC cancel from another thread becomes a TDS attention: the
    // running statement stops with "operation cancelled" and the session
    // goes on. (The statement waits 30 s unless it is cancelled.)
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    QVERIFY(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)));
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    QVERIFY(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc)));
    DatabaseConnection::prepareSqlServerDriver(RemoteServer::address());
    const QByteArray text =
        DatabaseConnection::sqlServerConnectionText(RemoteServer::address(), QStringLiteral("mstest"),
                                                    RemoteServer::user(), RemoteServer::password())
            .toUtf8();
    QVERIFY(SQL_SUCCEEDED(SQLDriverConnectA(dbc, nullptr, reinterpret_cast<SQLCHAR *>(const_cast<char *>(text.data())),
                                            SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)));
    QVERIFY(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt)));

    SQLRETURN rc = SQL_SUCCESS;
    std::thread worker([&] {
        rc = SQLExecDirectA(stmt, reinterpret_cast<SQLCHAR *>(const_cast<char *>("WAITFOR DELAY '00:00:30'")), SQL_NTS);
    });
    // A failed check below still ends the statement and the thread.
    struct Joiner
    {
        std::thread &thread;
        SQLHSTMT stmt;
        ~Joiner()
        {
            if (thread.joinable()) {
                SQLCancel(stmt);
                thread.join();
            }
        }
    } joiner{worker, stmt};
    // Cancel once the stand-in runs the statement (the test server runs
    // WAITFOR DELAY as pg_sleep).
    const QString running = QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE query LIKE 'SELECT pg_sleep%' "
                                           "AND state = 'active'");
    QTRY_COMPARE_WITH_TIMEOUT(RemoteServer::value(running), QStringLiteral("1"), 20000);
    const SQLRETURN cancelled = SQLCancel(stmt);
    worker.join();
    QVERIFY(SQL_SUCCEEDED(cancelled));
    QCOMPARE(rc, SQLRETURN(SQL_ERROR));
    QCOMPARE(sqlState(stmt), QStringLiteral("HY008"));

    SQLFreeStmt(stmt, SQL_CLOSE);
    QVERIFY(SQL_SUCCEEDED(SQLExecDirectA(stmt, reinterpret_cast<SQLCHAR *>(const_cast<char *>("SELECT 7")), SQL_NTS)));
    QVERIFY(SQL_SUCCEEDED(SQLFetch(stmt)));
    SQLINTEGER value = 0;
    SQLLEN ind = 0;
    QVERIFY(SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_SLONG, &value, 0, &ind)));
    QCOMPARE(value, 7);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
}

void TestRemoteTds::storeIntoTableWithoutKey()
{
    // No primary key: the record is found by its 编号, which is first
    // counted; the count's result must be closed before the UPDATE runs on
    // the same session (FreeTDS has one active result at a time).
    QVERIFY(RemoteServer::exec(QStringLiteral("DROP TABLE IF EXISTS 无键表; CREATE TABLE 无键表 (编号 integer, 名称 "
                                              "varchar(20), 内容 bytea); INSERT INTO 无键表 VALUES (1, 'a', NULL), "
                                              "(2, 'b', NULL), (3, 'c', NULL), (3, 'd', NULL)")));
    DatabaseConnection db;
    QVERIFY2(db.connectSqlServer(RemoteServer::address(), QStringLiteral("mstest"), RemoteServer::user(),
                                 RemoteServer::password()),
             qPrintable(db.lastError()));
    RecordSet rs;
    rs.bindConnection(&db);
    const QByteArray bytes("\x00\xff\r\n", 4);
    QVERIFY(rs.open(QStringLiteral("select * from 无键表 where 编号=2")));
    QVERIFY(rs.writeBytes(u"内容", bytes));
    QVERIFY2(rs.update(), qPrintable(db.lastError()));
    QCOMPARE(RemoteServer::bytes(QStringLiteral("内容"), QStringLiteral("无键表 WHERE 编号 = 2")), bytes);
    // Two rows with the same 编号: nothing is written.
    QVERIFY(rs.open(QStringLiteral("select * from 无键表 where 编号=3")));
    QVERIFY(rs.writeBytes(u"内容", bytes));
    QVERIFY(!rs.update());
    QCOMPARE(RemoteServer::value(QStringLiteral("SELECT count(*) FROM 无键表 WHERE 内容 IS NOT NULL")),
             QStringLiteral("1"));
    QVERIFY(RemoteServer::exec(QStringLiteral("DROP TABLE 无键表")));
}

void TestRemoteTds::bitComparedWithNumber_data()
{
    // SQL Server compares a bit with a number as numbers (int ranks above
    // bit): the bit is 0 or 1, so no bit equals 2. Each condition through
    // the test server beside its meaning on PostgreSQL's boolean.
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("meaning");
    QTest::newRow("= 1") << "在职 = 1"
                         << "在职";
    QTest::newRow("1 =") << "1 = 在职"
                         << "在职";
    QTest::newRow("= 0") << "在职 = 0"
                         << "NOT 在职";
    QTest::newRow("= 2") << "在职 = 2"
                         << "false";
    QTest::newRow("2 =") << "2 = 在职"
                         << "false";
    QTest::newRow("<> 2") << "在职 <> 2"
                          << "在职 IS NOT NULL";
    QTest::newRow("<> 1") << "在职 <> 1"
                          << "NOT 在职";
    QTest::newRow("CASE WHEN = 2") << "CASE WHEN 在职 = 2 THEN 1 ELSE 0 END = 1"
                                   << "false";
}

void TestRemoteTds::bitComparedWithNumber()
{
    QFETCH(QString, condition);
    QFETCH(QString, meaning);
    DatabaseConnection db;
    QVERIFY2(db.connectSqlServer(RemoteServer::address(), QStringLiteral("mstest"), RemoteServer::user(),
                                 RemoteServer::password()),
             qPrintable(db.lastError()));
    RecordSet rs;
    rs.bindConnection(&db);
    QVERIFY2(rs.open(QStringLiteral("SELECT COUNT(*) FROM 人员信息表 WHERE ") + condition), qPrintable(db.lastError()));
    QString count;
    QVERIFY(rs.readText(0, count));
    QCOMPARE(count, RemoteServer::value(QStringLiteral("SELECT count(*) FROM dbo.人员信息表 WHERE ") + meaning));
}

void TestRemoteTds::programConnectsWithoutLauncher_data()
{
    QTest::addColumn<QString>("ip");
    QTest::newRow("address and port") << RemoteServer::address();
    // Without a port the program's own default, 1433, has to be used.
    if (tdsPort() == QLatin1String("1433"))
        QTest::newRow("address only") << QStringLiteral("127.0.0.1");
}

void TestRemoteTds::programConnectsWithoutLauncher()
{
    QFETCH(QString, ip);
    // The program as a desktop launcher starts it: its own folder, its
    // config.ini, and nothing of run.sh's environment for FreeTDS. The driver
    // registration ("SQL Server" is FreeTDS) stays, as setup_odbc.sh leaves it.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString binary = dir.path() + QStringLiteral("/qorvex");
    QVERIFY(QFile::copy(QStringLiteral(QORVEX_BINARY_DIR "/qorvex"), binary));
    QFile config(dir.path() + QStringLiteral("/config.ini"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(RemoteServer::configText(ip, RemoteServer::user(), RemoteServer::password()));
    config.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"TDSVER", "TDSPORT", "TDSHOST", "FREETDSCONF"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(dir.path());
    process.start(binary, {QStringLiteral("--self-test-remote")});
    QVERIFY(process.waitForFinished(60000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    QVERIFY2(process.exitCode() == 0, qPrintable(out + QString::fromUtf8(process.readAllStandardError())));
    QVERIFY2(out.contains(QStringLiteral("sqlServerMode=1")), qPrintable(out));
}

QTEST_MAIN(TestRemoteTds)
#include "test_tds.moc"
