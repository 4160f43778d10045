// SPDX-License-Identifier: GPL-3.0-or-later
// The result tabs on SQL Server: a script of the "数据库连接" mode shows one
// result a statement from the server, and its failure in a tab of its own.
#include "support/ProgramFixture.h"

#include "execution/ResultTabs.h"

#include <QPlainTextEdit>
#include <QTest>

class TestRemoteResultTabs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void scriptResultsInTabs();

private:
    std::unique_ptr<RemoteServer::Lock> m_lock;
};

void TestRemoteResultTabs::initTestCase()
{
    QORVEX_REQUIRE_TEST_SERVER(m_lock);
    QVERIFY(RemoteServer::resetFixture());
}

void TestRemoteResultTabs::cleanupTestCase()
{
    if (m_lock)
        RemoteServer::resetFixture();
}

// Three statements, the last one failing: two results and the failure, the
// last result in 高级表格1, counted by the status bar.
void TestRemoteResultTabs::scriptResultsInTabs()
{
    const QString count = RemoteServer::value(QStringLiteral("SELECT count(*) FROM 人员信息表"));
    const QString first = RemoteServer::value(QStringLiteral("SELECT 姓名 FROM 人员信息表 ORDER BY 编号 LIMIT 1"));
    ProgramFixture program(ProgramFixture::remote());
    QCOMPARE(program.state.sqlServerMode, 1);
    program.pickStatement(QStringLiteral("数据库连接"),
                          QStringLiteral("SELECT TOP 1 姓名 FROM 人员信息表 ORDER BY 编号;\n"
                                         "SELECT COUNT(*) AS 人数 FROM 人员信息表;\nSELECT * FROM 没有的表"));
    program.c().执行按钮->click();

    ResultTabs &tabs = *program.c().resultTabs;
    QCOMPARE(tabTexts(*tabs.bar()),
             (QStringList{"SELECT TOP 1 姓名 FROM…", "SELECT COUNT(*) AS 人数…", "✖ SELECT * FROM 没有的表"}));
    QCOMPARE(tabs.bar()->currentIndex(), 2);
    auto *firstGrid = qobject_cast<GridControl *>(tabs.widget(0));
    QVERIFY(firstGrid);
    QCOMPARE(gridRows(*firstGrid), (QStringList{"姓名", first}));
    QCOMPARE(tabs.widget(1), program.c().高级表格1);
    QCOMPARE(gridRows(*program.c().高级表格1), (QStringList{"人数", count}));
    auto *failure = qobject_cast<QPlainTextEdit *>(tabs.widget(2));
    QVERIFY(failure);
    QVERIFY2(failure->toPlainText().startsWith(QStringLiteral("第 3 条语句失败：")),
             qPrintable(failure->toPlainText()));
    QVERIFY(failure->toPlainText().contains(QStringLiteral("没有的表")));
    QCOMPARE(program.messages.texts().value(0),
             QStringLiteral("例子_执行失败！数据表是否存在？\n第 3 条语句失败，前 2 条已执行"));
}

QTEST_MAIN(TestRemoteResultTabs)
#include "test_result_tabs.moc"
