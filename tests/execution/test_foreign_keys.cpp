// SPDX-License-Identifier: GPL-3.0-or-later
// Foreign keys hold on both engines: a row that points nowhere, or a change
// that would leave one, is refused on the local practice file as SQL Server
// refuses it (error 547), the learner sees the explanation of a foreign-key
// failure, and the rows stay as they were.
#include "support/ProgramFixture.h"

#include "execution/ErrorExplainer.h"

#include <QTest>

using ErrorExplainer::Mistake;

class TestForeignKeys : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void refused_data();
    void refused();
    void rowsThatPointSomewhereAreKept();

private:
    std::unique_ptr<RemoteServer::Lock> m_lock;
};

void TestForeignKeys::initTestCase()
{
    // The server's rows are the bundled ones again afterwards; without a
    // server the server rows of the table below skip.
    if (RemoteServer::address().isEmpty() || RemoteServer::fixtureScript().isEmpty())
        return;
    m_lock = std::make_unique<RemoteServer::Lock>();
    QVERIFY2(m_lock->locked(), "another server test held the server too long");
    QVERIFY(RemoteServer::resetFixture());
}

void TestForeignKeys::cleanupTestCase()
{
    if (m_lock)
        RemoteServer::resetFixture();
}

void TestForeignKeys::refused_data()
{
    QTest::addColumn<bool>("server");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("check"); // a query whose answer the refused statement must not change

    struct Case
    {
        const char *name;
        const char *sql;
        const char *check;
    };
    const Case cases[] = {
        {"orphan person", "INSERT INTO 人员信息表 (编号, 姓名, 部门编号) VALUES (900, '孤儿', 99)",
         "SELECT COUNT(*) FROM 人员信息表"},
        {"orphan project member", "INSERT INTO 项目成员表 (项目编号, 人员编号, 角色, 工时) VALUES (99, 1, '成员', 10)",
         "SELECT COUNT(*) FROM 项目成员表"},
        {"score of nobody", "INSERT INTO 培训成绩表 (人员编号, 课程编号, 成绩) VALUES (999, 1, 80)",
         "SELECT COUNT(*) FROM 培训成绩表"},
        {"moved to a missing department", "UPDATE 人员信息表 SET 部门编号 = 99 WHERE 编号 = 1",
         "SELECT 部门编号 FROM 人员信息表 WHERE 编号 = 1"},
        {"department still referenced", "DELETE FROM 部门表 WHERE 部门编号 = 1", "SELECT COUNT(*) FROM 部门表"},
    };
    for (const bool server : {false, true}) {
        for (const Case &c : cases) {
            QTest::addRow("%s, %s", server ? "server" : "local", c.name)
                << server << QString::fromUtf8(c.sql) << QString::fromUtf8(c.check);
        }
    }
}

void TestForeignKeys::refused()
{
    QFETCH(bool, server);
    QFETCH(QString, sql);
    QFETCH(QString, check);
    if (server && !m_lock)
        QSKIP("no test server: run ./test.sh, or start tests/support/test_server.sh");

    ProgramFixture program(server ? ProgramSetup{.connect = ConnectChoice::Remote} : ProgramSetup{});
    QCOMPARE(program.state.sqlServerMode, server ? 1 : 0);
    auto value = [&] {
        return server ? RemoteServer::value(check) : TestDb::value(program.workspace.databasePath(), check);
    };
    const QString before = value();

    program.pickStatement(QStringLiteral("数据库连接"), sql);
    program.c().执行按钮->click();

    QCOMPARE(program.messages.texts(), QStringList{QStringLiteral("例子_执行失败！数据表是否存在？")});
    const DatabaseError error = program.c().数据库连接->lastErrorDetail();
    QCOMPARE(ErrorExplainer::classify(error), Mistake::ForeignKeyViolated);
    if (server)
        QCOMPARE(error.code, 547);
    const QString details = program.messages.shown[0].details;
    QVERIFY2(details.contains(error.message), qPrintable(details));
    QVERIFY2(details.endsWith(ErrorExplainer::explanation(Mistake::ForeignKeyViolated)), qPrintable(details));
    QCOMPARE(value(), before);
}

void TestForeignKeys::rowsThatPointSomewhereAreKept()
{
    // A key that is NULL, or names an existing row, is accepted; the catalogue
    // (no keys) is edited as before.
    ProgramFixture program;
    program.pickStatement(QStringLiteral("数据库连接"),
                          QStringLiteral("INSERT INTO 人员信息表 (编号, 姓名, 部门编号) VALUES (901, '新人', NULL);"
                                         "INSERT INTO 人员信息表 (编号, 姓名, 部门编号) VALUES (902, '新人二', 6);"
                                         "UPDATE sql信息表 SET 事件 = 事件 WHERE 编号 = 1"));
    program.c().执行按钮->click();
    QCOMPARE(program.messages.texts(),
             QStringList{QStringLiteral("例子_执行成功！\n修改了 1 行\n修改了 1 行\n修改了 1 行")});
    QCOMPARE(TestDb::value(program.workspace.databasePath(),
                           QStringLiteral("SELECT COUNT(*) FROM 人员信息表 WHERE 编号 IN (901, 902)")),
             QStringLiteral("2"));
}

QTEST_MAIN(TestForeignKeys)
#include "test_foreign_keys.moc"
