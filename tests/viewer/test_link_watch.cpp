// SPDX-License-Identifier: GPL-3.0-or-later
// Watching for a lost server to come back: the address read as config.ini
// writes it, and a call back once a connection to it is accepted.
#include "viewer/LinkWatch.h"

#include <QTcpServer>
#include <QtTest>

class TestLinkWatch : public QObject
{
    Q_OBJECT

private slots:
    void endpoint_data();
    void endpoint();
    void callsBackOnceTheServerListens();
};

void TestLinkWatch::endpoint_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("host"); // empty: not watched
    QTest::addColumn<int>("port");
    QTest::newRow("host and port") << QStringLiteral("127.0.0.1,36435") << QStringLiteral("127.0.0.1") << 36435;
    QTest::newRow("spaces") << QStringLiteral(" db.school , 1444 ") << QStringLiteral("db.school") << 1444;
    QTest::newRow("default port") << QStringLiteral("db.school") << QStringLiteral("db.school") << 1433;
    QTest::newRow("tcp prefix") << QStringLiteral("tcp:10.0.0.5,1500") << QStringLiteral("10.0.0.5") << 1500;
    QTest::newRow("local dot") << QStringLiteral(".") << QStringLiteral("127.0.0.1") << 1433;
    QTest::newRow("instance with port") << QStringLiteral("db\\SQLEXPRESS,1500") << QStringLiteral("db") << 1500;
    QTest::newRow("instance only") << QStringLiteral("db\\SQLEXPRESS") << QString() << 0;
    QTest::newRow("bad port") << QStringLiteral("db,port") << QString() << 0;
    QTest::newRow("port out of range") << QStringLiteral("db,70000") << QString() << 0;
    QTest::newRow("empty") << QString() << QString() << 0;
}

void TestLinkWatch::endpoint()
{
    QFETCH(QString, address);
    QFETCH(QString, host);
    QFETCH(int, port);
    const auto where = LinkWatch::endpoint(address);
    QCOMPARE(where.has_value(), !host.isEmpty());
    if (where) {
        QCOMPARE(where->first, host);
        QCOMPARE(int(where->second), port);
    }
}

void TestLinkWatch::callsBackOnceTheServerListens()
{
    // A port that nobody listens on: take one, then let it go.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const quint16 port = server.serverPort();
    server.close();

    int backs = 0;
    LinkWatch watch([&backs] { ++backs; }, 50);
    watch.watch(QStringLiteral("127.0.0.1,%1").arg(port));
    QVERIFY(watch.watching());
    // Refused tries leave it watching and call nothing.
    QTest::qWait(300);
    QCOMPARE(backs, 0);
    QVERIFY(watch.watching());

    QVERIFY(server.listen(QHostAddress::LocalHost, port));
    QTRY_COMPARE(backs, 1);
    QVERIFY(!watch.watching());
    QTest::qWait(200);
    QCOMPARE(backs, 1);

    // An address it cannot watch stops it.
    watch.watch(QStringLiteral("127.0.0.1,%1").arg(port));
    watch.watch(QStringLiteral("db\\SQLEXPRESS"));
    QVERIFY(!watch.watching());
}

QTEST_MAIN(TestLinkWatch)
#include "test_link_watch.moc"
