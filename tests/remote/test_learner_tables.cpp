// SPDX-License-Identifier: GPL-3.0-or-later
// A learner who made a table with the name of one of dbo's: every reader of
// what the database holds lists the name once, and takes its columns and
// keys from the learner's table, which the plain name finds; dbo's other
// tables stay dbo's, each with its schema.
#include "support/ProgramFixture.h"

#include "components/data/DatabaseConnection.h"
#include "components/schema/DatabaseSchema.h"
#include "schema/SchemaBrowser.h"
#include "schema/SchemaNames.h"

#include <QTest>

namespace {

const QString kLearner = QStringLiteral("stu05");
const QString kPassword = QStringLiteral("pw-stu05");
const QString kDepartments = QStringLiteral("部门表");
// The learner's own 部门表, with other columns than dbo's, and a table of the
// learner's referring to it.
const QStringList kLearnersTables{
    QStringLiteral("CREATE TABLE 部门表 (编号 int NOT NULL PRIMARY KEY, 名称 varchar(30), 电话 varchar(12))"),
    QStringLiteral("CREATE TABLE 分部表 (分部号 int NOT NULL PRIMARY KEY, 部门 int REFERENCES 部门表 (编号))")};
const QStringList kLearnersColumns{QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("电话")};

int countOf(const QStringList &names, const QString &name)
{
    return int(names.count(name));
}

QStringList relationsOf(const DatabaseSchema &schema, const QString &table)
{
    QStringList texts;
    for (const SchemaRelation &relation : schema.relations) {
        if (relation.fromTable == table || relation.toTable == table)
            texts.append(relation.text());
    }
    return texts;
}

} // namespace

class TestRemoteLearnerTables : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void tablesPageListsTheLearnersTableOnce();
    void completionOffersTheLearnersColumns();
    void schemaReadsTheLearnersTableAndKeys();
    void focusedReadsFindTheLearnersTable();
    void teacherSeesDbosTable();

private:
    void openAs(const QString &login, const QString &pass);

    std::unique_ptr<RemoteServer::Lock> m_lock;
    std::unique_ptr<ProgramFixture> m_program;
};

void TestRemoteLearnerTables::initTestCase()
{
    QORVEX_REQUIRE_TEST_SERVER(m_lock);
}

void TestRemoteLearnerTables::init()
{
    QVERIFY(RemoteServer::resetFixture());
    QVERIFY(RemoteServer::createLearner(kLearner, kPassword));
    QVERIFY(RemoteServer::runAs(kLearner, kPassword, kLearnersTables));
}

void TestRemoteLearnerTables::cleanup()
{
    m_program.reset();
}

void TestRemoteLearnerTables::openAs(const QString &login, const QString &pass)
{
    m_program = std::make_unique<ProgramFixture>(ProgramFixture::remote(false));
    m_program->workspace.writeConfig(RemoteServer::configText(RemoteServer::address(), login, pass));
    m_program->open();
    QCOMPARE(m_program->state.sqlServerMode, 1);
}

void TestRemoteLearnerTables::tablesPageListsTheLearnersTableOnce()
{
    openAs(kLearner, kPassword);
    MainControls &c = m_program->c();
    c.选择夹1->setCurrentIndex(2);
    c.选择夹1->onTabClicked();
    const QStringList names = tabTexts(*c.高级选择夹2);
    QCOMPARE(countOf(names, kDepartments), 1);
    QCOMPARE(countOf(names, QStringLiteral("人员信息表")), 1);

    QVERIFY(m_program->window->schemaBrowser().showTable(kDepartments));
    QCOMPARE(m_program->state.columnNames, kLearnersColumns);
    QCOMPARE(m_program->state.columnLengths.mid(1), QList<int>({30, 12}));
    // The grid under the strip lists the same columns under its headings.
    QCOMPARE(rowOf(*c.高级表格3, 1).value(0), QStringLiteral("编号"));
    QCOMPARE(rowOf(*c.高级表格3, 3).value(0), QStringLiteral("电话"));
    QCOMPARE(rowOf(*c.高级表格3, 3).value(2), QStringLiteral("12"));
}

void TestRemoteLearnerTables::completionOffersTheLearnersColumns()
{
    openAs(kLearner, kPassword);
    const QList<CompletionTable> tables = SchemaNames::read(m_program->state, *m_program->c().数据库连接);
    QStringList names;
    QStringList departmentColumns;
    for (const CompletionTable &table : tables) {
        names.append(table.name);
        if (table.name == kDepartments)
            departmentColumns = table.columns;
    }
    QCOMPARE(countOf(names, kDepartments), 1);
    QCOMPARE(departmentColumns, kLearnersColumns);
    // The learner's tables come first.
    QCOMPARE(names.mid(0, 2), QStringList({kDepartments, QStringLiteral("分部表")}));
}

void TestRemoteLearnerTables::schemaReadsTheLearnersTableAndKeys()
{
    openAs(kLearner, kPassword);
    QString error;
    const DatabaseSchema schema = DatabaseSchema::read(*m_program->c().数据库连接, {}, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QStringList names;
    for (const SchemaTable &table : schema.tables)
        names.append(table.name);
    QCOMPARE(countOf(names, kDepartments), 1);

    const SchemaTable *departments = schema.table(kDepartments);
    QVERIFY(departments);
    QCOMPARE(departments->schema, kLearner);
    QCOMPARE(departments->columnNames(), kLearnersColumns);
    QVERIFY2(departments->columns.at(1).type.endsWith(QStringLiteral("(30)")),
             qPrintable(departments->columns.at(1).type));
    QCOMPARE(departments->primaryKey, QStringList({"编号"}));
    const SchemaTable *people = schema.table(QStringLiteral("人员信息表"));
    QVERIFY(people);
    QCOMPARE(people->schema, QStringLiteral("dbo"));
    QCOMPARE(people->primaryKey, QStringList({"编号"}));
    // Only the learner's key reaches the learner's table; dbo's keys to
    // dbo's 部门表 have no table here to draw to.
    QCOMPARE(relationsOf(schema, kDepartments), QStringList({"分部表.部门 → 部门表.编号"}));
    QVERIFY(!people->columns.at(people->columnIndex(QStringLiteral("部门编号"))).foreignKey);
}

void TestRemoteLearnerTables::focusedReadsFindTheLearnersTable()
{
    openAs(kLearner, kPassword);
    DatabaseConnection &db = *m_program->c().数据库连接;
    QString error;
    const DatabaseSchema some =
        DatabaseSchema::readTables(db, {QStringLiteral("分部表"), kDepartments, QStringLiteral("项目表")}, {}, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Names are matched without regard to case, as the server finds them.
    QVERIFY(
        RemoteServer::runAs(kLearner, kPassword, {QStringLiteral("CREATE TABLE Room (Nr int NOT NULL PRIMARY KEY)")}));
    const DatabaseSchema rooms = DatabaseSchema::readTables(db, {QStringLiteral("ROOM")}, {}, &error);
    QCOMPARE(rooms.tables.size(), 1);
    // (The test server keeps an unquoted name in lower case.)
    QCOMPARE(rooms.tables.at(0).name.toUpper(), QStringLiteral("ROOM"));
    QCOMPARE(rooms.tables.at(0).primaryKey.join(u',').toUpper(), QStringLiteral("NR"));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(some.tables.size(), 3);
    QCOMPARE(some.tables.at(1).name, kDepartments);
    QCOMPARE(some.tables.at(1).schema, kLearner);
    QCOMPARE(some.tables.at(1).columnNames(), kLearnersColumns);
    QCOMPARE(some.tables.at(2).schema, QStringLiteral("dbo"));
    QCOMPARE(relationsOf(some, kDepartments), QStringList({"分部表.部门 → 部门表.编号"}));

    QStringList columns;
    for (const SchemaColumn &column : DatabaseSchema::columns(db, kDepartments, {}, &error))
        columns.append(column.name);
    QCOMPARE(columns, kLearnersColumns);
    QCOMPARE(DatabaseSchema::primaryKey(db, kDepartments, {}, &error), QStringList({"编号"}));
    QCOMPARE(DatabaseSchema::primaryKey(db, QStringLiteral("人员信息表"), {}, &error), QStringList({"编号"}));
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestRemoteLearnerTables::teacherSeesDbosTable()
{
    openAs(RemoteServer::user(), RemoteServer::password());
    DatabaseConnection &db = *m_program->c().数据库连接;
    const DatabaseSchema schema = DatabaseSchema::read(db);
    const SchemaTable *departments = schema.table(kDepartments);
    QVERIFY(departments);
    QCOMPARE(departments->schema, QStringLiteral("dbo"));
    QCOMPARE(departments->columnNames().mid(0, 2), QStringList({"部门编号", "部门名称"}));
    QVERIFY(relationsOf(schema, kDepartments).contains(QStringLiteral("人员信息表.部门编号 → 部门表.部门编号")));
    QVERIFY(!schema.table(QStringLiteral("分部表")));
}

QTEST_MAIN(TestRemoteLearnerTables)
#include "test_learner_tables.moc"
