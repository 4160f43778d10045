// SPDX-License-Identifier: GPL-3.0-or-later
// The relationship picture on the SQL Server connection: the keys read from
// INFORMATION_SCHEMA equal those of the practice file, and the page draws them.
#include "support/ProgramFixture.h"

#include "support/PracticeKeys.h"

#include "schema/DiagramItems.h"
#include "schema/SchemaBrowser.h"
#include "schema/SchemaDiagram.h"

#include <QListWidget>
#include <QTabBar>
#include <QTest>

namespace {

// The practice tables' keys, and the one key among the program's own tables
// on the server: an assignment's items belong to their assignment.
QStringList serverRelations()
{
    QStringList all = PracticeKeys::relations();
    all.append(QStringLiteral("作业题目.作业 → 作业.序号"));
    std::sort(all.begin(), all.end());
    return all;
}

} // namespace

class TestSchemaDiagramRemote : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void readsPracticeKeys();
    void pageDrawsServerSchema();
    void typeTextsAsTablesPage();

private:
    std::unique_ptr<RemoteServer::Lock> m_lock;
};

void TestSchemaDiagramRemote::initTestCase()
{
    QORVEX_REQUIRE_TEST_SERVER(m_lock);
    QVERIFY(RemoteServer::resetFixture());
}

void TestSchemaDiagramRemote::cleanupTestCase()
{
    if (!RemoteServer::address().isEmpty())
        RemoteServer::resetFixture();
}

void TestSchemaDiagramRemote::readsPracticeKeys()
{
    ProgramFixture program(ProgramFixture::remote());
    QCOMPARE(program.state.sqlServerMode, 1);
    QString error;
    const DatabaseSchema schema = DatabaseSchema::read(*program.c().数据库连接, {}, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(PracticeKeys::relationTexts(schema), serverRelations());
    QStringList marks = PracticeKeys::expectedServerMarks();
    marks << QStringLiteral("作业.序号 PK") << QStringLiteral("作业题目.作业 PK FK")
          << QStringLiteral("作业题目.编号 PK");
    std::sort(marks.begin(), marks.end());
    QCOMPARE(PracticeKeys::marks(schema), marks);
    QStringList tables;
    for (const SchemaTable &table : schema.tables)
        tables.append(table.name);
    QCOMPARE(tables,
             QStringList({"sql信息表", "部门表", "人员信息表", "项目表", "项目成员表", "课程表", "培训成绩表",
                          "sql练习表", "练习记录", "作业", "作业题目"}));
    // Columns in the table's order, with their sizes.
    const SchemaTable &people = schema.tables.at(schema.tableIndex(QStringLiteral("人员信息表")));
    QCOMPARE(people.columns.first().name, QStringLiteral("编号"));
    QCOMPARE(people.columns.at(1).name, QStringLiteral("姓名"));
    QVERIFY2(people.columns.at(1).type.endsWith(QStringLiteral("(20)")), qPrintable(people.columns.at(1).type));
}

void TestSchemaDiagramRemote::pageDrawsServerSchema()
{
    ProgramFixture program(ProgramFixture::remote());
    QVERIFY(QTest::qWaitForWindowExposed(program.window.get()));
    MainControls &c = program.c();
    QTabBar *bar = c.选择夹1->tabBar();
    const int tab = tabTexts(*bar).indexOf(QStringLiteral("关系图"));
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());

    SchemaDiagram &diagram = program.window->schemaDiagram();
    QVERIFY(diagram.box(QStringLiteral("项目成员表")));
    QCOMPARE(diagram.relationList()->count(), serverRelations().size());
    QCOMPARE(diagram.relationList()->item(0)->text(), QStringLiteral("人员信息表.部门编号 → 部门表.部门编号"));
    QVERIFY(diagram.databaseKey().startsWith(QStringLiteral("server:") + RemoteServer::address()));
    QVERIFY(program.messages.shown.isEmpty());
}

void TestSchemaDiagramRemote::typeTextsAsTablesPage()
{
    ProgramFixture program(ProgramFixture::remote());
    QVERIFY(QTest::qWaitForWindowExposed(program.window.get()));
    MainControls &c = program.c();
    QTabBar *bar = c.选择夹1->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tabTexts(*bar).indexOf(QStringLiteral("关系图"))).center());
    const DiagramBox *box = program.window->schemaDiagram().box(QStringLiteral("人员信息表"));
    QVERIFY(box);

    // Each column's text in the picture is the type page 数据表 lists, with
    // the listed length in brackets for a text column.
    QVERIFY(program.window->schemaBrowser().showTable(QStringLiteral("人员信息表")));
    const QList<SchemaColumn> &columns = box->table().columns;
    QCOMPARE(c.高级表格3->rowCount(), columns.size() + 1);
    for (int i = 0; i < columns.size(); ++i) {
        const QStringList row = rowOf(*c.高级表格3, i + 1);
        QCOMPARE(columns.at(i).name, row.at(0));
        const QString sized = row.at(1) + QLatin1Char('(') + row.at(2) + QLatin1Char(')');
        QVERIFY2(columns.at(i).type == row.at(1) || columns.at(i).type == sized,
                 qPrintable(columns.at(i).type + QStringLiteral(" / ") + row.join(QLatin1Char(' '))));
    }
    const int name = box->table().columnIndex(QStringLiteral("姓名"));
    QCOMPARE(columns.at(name).type, rowOf(*c.高级表格3, name + 1).at(1) + QStringLiteral("(20)"));
    QCOMPARE(columns.at(0).type, rowOf(*c.高级表格3, 1).at(1));
    QVERIFY(program.messages.shown.isEmpty());
}

QTEST_MAIN(TestSchemaDiagramRemote)
#include "test_schema_diagram.moc"
