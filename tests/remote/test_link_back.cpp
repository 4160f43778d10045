// SPDX-License-Identifier: GPL-3.0-or-later
// A server that goes away and comes back while the learner only looks: the
// window says the link is down, keeps the last item, and shows the chosen
// item by itself once the server takes the learner's login again.
#include "support/ProgramFixture.h"

#include "components/state/ProgramState.h"
#include "components/widgets/StatusBar.h"

#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>

namespace {

const QString login = QStringLiteral("stu_link");
const QString password = QStringLiteral("pw-stu_link");

} // namespace

class TestRemoteLinkBack : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void itemShowsByItselfWhenTheServerIsBack();

private:
    std::unique_ptr<RemoteServer::Lock> m_lock;
};

void TestRemoteLinkBack::initTestCase()
{
    QORVEX_REQUIRE_TEST_SERVER(m_lock);
    QVERIFY(RemoteServer::resetFixture());
    QVERIFY(RemoteServer::createLearner(login, password));
}

void TestRemoteLinkBack::cleanupTestCase()
{
    if (m_lock)
        RemoteServer::resetFixture();
}

void TestRemoteLinkBack::itemShowsByItselfWhenTheServerIsBack()
{
    ProgramFixture program(ProgramFixture::remote(false));
    program.workspace.writeConfig(RemoteServer::configText(RemoteServer::address(), login, password));
    program.open();
    QCOMPARE(program.state.sqlServerMode, 1);
    MainControls &c = program.c();
    QVERIFY(program.select(QStringLiteral("查询全部人员")));

    // The server takes no new session for the login, and the old one ends.
    QVERIFY(RemoteServer::exec(QStringLiteral("ALTER ROLE %1 NOLOGIN").arg(login)));
    auto loginBack = qScopeGuard([] { RemoteServer::exec(QStringLiteral("ALTER ROLE %1 LOGIN").arg(login)); });
    QVERIFY(RemoteServer::exec(
        QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = '%1'").arg(login)));
    const QString down = QStringLiteral("与服务器的连接已断开，正在重新连接…");
    const QString wanted = QStringLiteral("IN 子查询");
    program.select(wanted);
    QCOMPARE(c.状态条1->notice(), down);
    QCOMPARE(c.编辑框_事件名称->text(), QStringLiteral("查询全部人员"));

    // A while later it still says so: the watch's tries found no login.
    QTest::qWait(4000);
    QCOMPARE(c.状态条1->notice(), down);

    // Back: nothing is clicked, and the chosen item shows.
    QVERIFY(RemoteServer::exec(QStringLiteral("ALTER ROLE %1 LOGIN").arg(login)));
    QTRY_COMPARE_WITH_TIMEOUT(c.编辑框_事件名称->text(), wanted, 20000);
    QCOMPARE(c.状态条1->partText(0).trimmed(), QStringLiteral("与服务器的连接已恢复"));
    QCOMPARE(c.状态条1->notice(), QString());
}

QTEST_MAIN(TestRemoteLinkBack)
#include "test_link_back.moc"
