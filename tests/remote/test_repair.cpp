// SPDX-License-Identifier: GPL-3.0-or-later
// The verified repair in SQL Server mode: the answers read from the server's
// sql练习表, each edited query checked on the practice tables and on the
// exercise's suite in session-private # tables; nothing stays behind.
#include "support/ProgramFixture.h"

#include "components/data/DatabaseConnection.h"
#include "exercises/ExerciseProgress.h"
#include "exercises/RepairRunner.h"
#include "exercises/SuiteCheck.h"

#include <QTest>

class TestRemoteRepair : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QORVEX_REQUIRE_TEST_SERVER(m_lock);
        QVERIFY(RemoteServer::resetFixture());
    }
    void init()
    {
        m_program = std::make_unique<ProgramFixture>(ProgramFixture::remote());
        QCOMPARE(m_program->state.sqlServerMode, 1);
    }
    void cleanup() { m_program.reset(); }

    void repairs_data();
    void repairs();

private:
    std::unique_ptr<RemoteServer::Lock> m_lock;
    std::unique_ptr<ProgramFixture> m_program;
};

void TestRemoteRepair::repairs_data()
{
    QTest::addColumn<QString>("mine");
    QTest::addColumn<QString>("words");
    QTest::newRow("boundary") << QStringLiteral("SELECT 姓名, 绩效 FROM 人员信息表 WHERE 部门编号 = 1 AND 绩效 > 90")
                              << QStringLiteral("把 `>` 改成 `>=`");
    QTest::newRow("condition missing") << QStringLiteral("SELECT 姓名, 绩效 FROM 人员信息表 WHERE 绩效 >= 90")
                                       << QStringLiteral("在 WHERE 里加上条件 `部门编号 = 1`");
    QTest::newRow("none") << QStringLiteral("SELECT 部门名称, 地点 FROM 部门表 WHERE 部门编号 > 3") << QString();
}

void TestRemoteRepair::repairs()
{
    QFETCH(QString, mine);
    QFETCH(QString, words);
    DatabaseConnection &connection = *m_program->c().数据库连接;
    SuiteCheck suites;
    QVERIFY(!suites.suite(16).isEmpty());
    const Repair repair = Repair::find(connection, suites, 16, mine, exerciseOf(&connection, 16).answer, 5000);
    if (words.isEmpty()) {
        QVERIFY(!repair.found);
    } else {
        QVERIFY2(repair.found, "no repair found");
        QCOMPARE(repair.edits.size(), 1);
        QCOMPARE(repair.edits.first().text, words);
    }
    // No transaction is left open by the runs.
    bool open = true;
    QVERIFY(connection.readTransactionOpen(open));
    QVERIFY(!open);
}

QTEST_MAIN(TestRemoteRepair)
#include "test_repair.moc"
