// SPDX-License-Identifier: GPL-3.0-or-later
// The names the learner's drafts and solved marks are kept under: a server
// by its own name, its database and the login, whatever address reached it,
// with the address's name as the one older files used.
#include "components/files/DatabaseKey.h"

#include <QTest>

class TestDatabaseKey : public QObject
{
    Q_OBJECT

private slots:
    void ofLearner_data();
    void ofLearner();
};

// Each row gives the mode, the address used, the name the server reported, the database and the
// login, then the expected key and old key.
void TestDatabaseKey::ofLearner_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("serverName");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("oldKey");

    // Rows below show the key is built as "SQL Server " plus the server name, "/" and the
    // database, with the login in parentheses, all in lower case.
    const QString server = QStringLiteral("SQL Server qorvextds/mstest (stu_a)");
    // With mode 0 the key is always 本地 and there is no old key, whatever address and names are
    // given.
    QTest::newRow("the local file") << 0 << QStringLiteral("127.0.0.1,1433") << QStringLiteral("QORVEXTDS")
                                    << QStringLiteral("mstest") << QStringLiteral("stu_a") << QStringLiteral("本地")
                                    << QString();
    QTest::newRow("a server by its own name")
        << 1 << QStringLiteral("127.0.0.1,33259") << QStringLiteral("QORVEXTDS") << QStringLiteral("mstest")
        << QStringLiteral("stu_a") << server << QStringLiteral("SQL Server 127.0.0.1,33259");
    // A different port, upper-case names and a trailing space still give the same key. Only the
    // old key follows the address.
    QTest::newRow("another port, its name in other letters")
        << 1 << QStringLiteral("127.0.0.1,40001") << QStringLiteral("qorvextds ") << QStringLiteral("MSTEST")
        << QStringLiteral("STU_A") << server << QStringLiteral("SQL Server 127.0.0.1,40001");
    // Spaces around the address are trimmed before it goes into the old key, so " localhost,33259
    // " becomes "SQL Server localhost,33259".
    QTest::newRow("a host name") << 1 << QStringLiteral(" localhost,33259 ") << QStringLiteral("QORVEXTDS")
                                 << QStringLiteral("mstest") << QStringLiteral("stu_a") << server
                                 << QStringLiteral("SQL Server localhost,33259");
    // The login and the database each form part of the key, so changing either gives a different
    // key while the old key stays the same.
    QTest::newRow("another login") << 1 << QStringLiteral("127.0.0.1,33259") << QStringLiteral("QORVEXTDS")
                                   << QStringLiteral("mstest") << QStringLiteral("stu_b")
                                   << QStringLiteral("SQL Server qorvextds/mstest (stu_b)")
                                   << QStringLiteral("SQL Server 127.0.0.1,33259");
    QTest::newRow("another database") << 1 << QStringLiteral("127.0.0.1,33259") << QStringLiteral("QORVEXTDS")
                                      << QStringLiteral("practice") << QStringLiteral("stu_a")
                                      << QStringLiteral("SQL Server qorvextds/practice (stu_a)")
                                      << QStringLiteral("SQL Server 127.0.0.1,33259");
    QTest::newRow("another server") << 1 << QStringLiteral("127.0.0.1,33259") << QStringLiteral("LAB-02")
                                    << QStringLiteral("mstest") << QStringLiteral("stu_a")
                                    << QStringLiteral("SQL Server lab-02/mstest (stu_a)")
                                    << QStringLiteral("SQL Server 127.0.0.1,33259");
    // When the server name or the database was not read, the key falls back to the address form
    // and there is no old key.
    QTest::newRow("the server's name unread")
        << 1 << QStringLiteral("127.0.0.1,33259") << QString() << QStringLiteral("mstest") << QStringLiteral("stu_a")
        << QStringLiteral("SQL Server 127.0.0.1,33259") << QString();
    QTest::newRow("the database unread") << 1 << QStringLiteral("127.0.0.1,33259") << QStringLiteral("QORVEXTDS")
                                         << QString() << QStringLiteral("stu_a")
                                         << QStringLiteral("SQL Server 127.0.0.1,33259") << QString();
}

void TestDatabaseKey::ofLearner()
{
    QFETCH(int, mode);
    QFETCH(QString, address);
    QFETCH(QString, serverName);
    QFETCH(QString, database);
    QFETCH(QString, login);
    QFETCH(QString, key);
    QFETCH(QString, oldKey);
    // ofLearner returns both names together, so a caller can look up drafts under the new key and
    // fall back to the old one.
    const DatabaseKey::Names names = DatabaseKey::ofLearner(mode, address, serverName, database, login);
    QCOMPARE(names.key, key);
    QCOMPARE(names.oldKey, oldKey);
    // The old name is the one the statement history still uses.
    if (!oldKey.isEmpty())
        QCOMPARE(names.oldKey, DatabaseKey::ofProgress(mode, address));
}

QTEST_APPLESS_MAIN(TestDatabaseKey)
#include "test_database_key.moc"
