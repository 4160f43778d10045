// SPDX-License-Identifier: GPL-3.0-or-later
// The program in the hands of a learner of a class, logged in with a login
// whose default schema is their own: the program's own tables are dbo's
// whatever the learner made, the listings show each table name once (the
// learner's first) with the columns of the table that name finds, and
// 重置练习数据 empties the learner's schema and nothing else. The teacher
// (sa, default schema dbo) loads the catalogue and answers as before and is
// refused the reset.
#include "support/ProgramFixture.h"

#include "catalogue/CatalogueEditor.h"
#include "catalogue/CatalogueEdits.h"
#include "classroom/PracticeReset.h"
#include "components/data/DatabaseConnection.h"
#include "components/schema/DatabaseSchema.h"
#include "components/state/ProgramState.h"
#include "exercises/ExerciseBoard.h"
#include "schema/SchemaBrowser.h"
#include "schema/SchemaNames.h"

#include <QAbstractButton>
#include <QRegularExpression>
#include <QTest>

namespace {

const QString kLearner = QStringLiteral("stu01");
const QString kPassword = QStringLiteral("pw-stu01");
const QString kOther = QStringLiteral("stu02");

// The exercise item and a query that solves it.
const QString kExercise = QStringLiteral("IN 子查询");
const QString kSolution =
    QStringLiteral("SELECT p.姓名 FROM 人员信息表 AS p JOIN 培训成绩表 AS s ON s.人员编号 = p.编号 "
                   "JOIN 课程表 AS c ON c.课程编号 = s.课程编号 WHERE c.课程名称 = 'SQL入门'");

QStringList column(const QString &sql)
{
    QStringList values;
    for (const QStringList &row : RemoteServer::rows(sql))
        values.append(row.value(0));
    return values;
}

/// Every table and view of a schema, by name.
QStringList schemaObjects(const QString &schema)
{
    return column(QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = %1 "
                                 "ORDER BY table_name")
                      .arg(RemoteServer::quotedText(schema)));
}

} // namespace

class TestRemoteLearner : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void teacherLoadsCatalogueAndAnswers();
    void learnersOwnProgramTablesCaptureNothing();
    void listingsShowEachNameOnceLearnersFirst();
    void resetEmptiesOnlyTheLearnersSchema();
    void resetRefusedForTheTeacher();
    void catalogueControlsFollowTheRightToChangeIt_data();
    void catalogueControlsFollowTheRightToChangeIt();
    void learnersRefusalsAreExplained_data();
    void learnersRefusalsAreExplained();

private:
    /// The program as the learner starts it (their login in config.ini).
    void openAs(const QString &login, const QString &pass);
    void run(const QString &text);
    QString verdict() const
    {
        static const QRegularExpression runTime(QStringLiteral("^ 用时： \\d+ 毫秒( {2}|$)"));
        // The verdict, without the one-time notes of the record of attempts
        // that follow it after two blanks.
        return m_program->c().状态条1->partText(1).remove(runTime).section(QStringLiteral("  "), 0, 0);
    }
    /// The top-level directories of dbo's catalogue, in their order.
    static QStringList sharedDirectories()
    {
        return column(QStringLiteral("SELECT 事件 FROM dbo.sql信息表 WHERE 父编号 = 0 ORDER BY 级别"));
    }

    std::unique_ptr<RemoteServer::Lock> m_lock;
    std::unique_ptr<ProgramFixture> m_program;
};

void TestRemoteLearner::initTestCase()
{
    QORVEX_REQUIRE_TEST_SERVER(m_lock);
}

void TestRemoteLearner::init()
{
    QVERIFY(RemoteServer::resetFixture());
    QVERIFY(RemoteServer::createLearner(kLearner, kPassword));
}

void TestRemoteLearner::cleanup()
{
    m_program.reset();
}

void TestRemoteLearner::openAs(const QString &login, const QString &pass)
{
    m_program = std::make_unique<ProgramFixture>(ProgramFixture::remote(false));
    m_program->workspace.writeConfig(RemoteServer::configText(RemoteServer::address(), login, pass));
    m_program->open();
    QCOMPARE(m_program->state.sqlServerMode, 1);
}

void TestRemoteLearner::run(const QString &text)
{
    m_program->c().setStatementText(text);
    QTest::mouseClick(m_program->c().执行按钮, Qt::LeftButton);
}

void TestRemoteLearner::teacherLoadsCatalogueAndAnswers()
{
    openAs(RemoteServer::user(), RemoteServer::password());
    QVERIFY(!sharedDirectories().isEmpty());
    QCOMPARE(m_program->topTexts(), sharedDirectories());
    QTreeWidgetItem *item = m_program->select(kExercise);
    QVERIFY(item);
    run(kSolution);
    QVERIFY2(m_program->messages.shown.isEmpty(), qPrintable(m_program->messages.texts().join(u'\n')));
    QCOMPARE(verdict(), QStringLiteral("练习完成！"));
    QVERIFY(item->data(0, ExerciseBoard::SolvedRole).toBool());
}

void TestRemoteLearner::learnersOwnProgramTablesCaptureNothing()
{
    const QString id = RemoteServer::value(
        QStringLiteral("SELECT 编号 FROM dbo.sql信息表 WHERE 事件 = %1").arg(RemoteServer::quotedText(kExercise)));
    QVERIFY(!id.isEmpty());
    // Tables of the program's names in the learner's schema, with rows that
    // would show a wrong catalogue and judge the right answer wrong.
    QVERIFY(RemoteServer::runAs(
        kLearner, kPassword,
        {QStringLiteral("CREATE TABLE sql信息表 (编号 int, 事件 varchar(50), 父编号 int, 级别 int, "
                        "SQL语句 varchar(200), 执行方式 varchar(20))"),
         QStringLiteral("INSERT INTO sql信息表 (编号, 事件, 父编号, 级别) VALUES (1, N'冒名目录', 0, 1)"),
         QStringLiteral("CREATE TABLE sql练习表 (编号 int, 答案 varchar(200), 提示 varchar(200))"),
         QStringLiteral("INSERT INTO sql练习表 VALUES (%1, N'SELECT 1 AS 姓名', N'冒名提示')").arg(id)}));

    openAs(kLearner, kPassword);
    QCOMPARE(m_program->topTexts(), sharedDirectories());
    QTreeWidgetItem *item = m_program->select(kExercise);
    QVERIFY(item);
    QCOMPARE(m_program->state.currentItemId, id);
    run(kSolution);
    QVERIFY2(m_program->messages.shown.isEmpty(), qPrintable(m_program->messages.texts().join(u'\n')));
    QCOMPARE(verdict(), QStringLiteral("练习完成！"));
}

void TestRemoteLearner::listingsShowEachNameOnceLearnersFirst()
{
    // The learner's own 人员信息表 shadows dbo's, with other columns.
    QVERIFY(RemoteServer::runAs(kLearner, kPassword,
                                {QStringLiteral("CREATE TABLE 人员信息表 (编号 int, 备注 varchar(20))"),
                                 QStringLiteral("CREATE TABLE 新员工表 (工号 int)")}));
    const QStringList shared = column(QStringLiteral("SELECT table_name FROM information_schema.tables "
                                                     "WHERE table_schema = 'dbo' AND table_type = 'BASE TABLE'"));
    QVERIFY(shared.contains(QStringLiteral("人员信息表")));

    openAs(kLearner, kPassword);
    MainControls &c = m_program->c();
    c.选择夹1->setCurrentIndex(2);
    c.选择夹1->onTabClicked();
    const QStringList names = m_program->state.tableNames;
    QCOMPARE(names.mid(0, 2), QStringList({QStringLiteral("人员信息表"), QStringLiteral("新员工表")}));
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), names.size());
    QStringList rest = names.mid(2);
    QStringList expected = shared;
    expected.removeAll(QStringLiteral("人员信息表"));
    rest.sort();
    expected.sort();
    QCOMPARE(rest, expected);
    QCOMPARE(tabTexts(*c.高级选择夹2), names);

    m_program->window->schemaBrowser().onTableTabClicked(0);
    QCOMPARE(m_program->state.currentTableName, QStringLiteral("人员信息表"));
    QCOMPARE(m_program->state.columnNames, QStringList({QStringLiteral("编号"), QStringLiteral("备注")}));

    // The completion names and the relationship picture read the same tables.
    DatabaseConnection &db = *c.数据库连接;
    const QList<CompletionTable> completion = SchemaNames::read(m_program->state, db);
    QCOMPARE(completion.size(), names.size());
    QCOMPARE(completion.first().name, QStringLiteral("人员信息表"));
    QCOMPARE(completion.first().columns, QStringList({QStringLiteral("编号"), QStringLiteral("备注")}));
    QString error;
    const DatabaseSchema schema = DatabaseSchema::read(db, {}, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(schema.tables.size(), names.size());
    const SchemaTable &people = schema.tables.at(schema.tableIndex(QStringLiteral("人员信息表")));
    QCOMPARE(people.columns.size(), 2);
}

void TestRemoteLearner::resetEmptiesOnlyTheLearnersSchema()
{
    QVERIFY(RemoteServer::createLearner(kOther, kPassword));
    QVERIFY(RemoteServer::runAs(kOther, kPassword, {QStringLiteral("CREATE TABLE 乙表 (x int)")}));
    // A foreign key between two of the learner's tables, a view on one, and
    // a copy that shadows dbo's table.
    QVERIFY(RemoteServer::runAs(
        kLearner, kPassword,
        {QStringLiteral("CREATE TABLE 部门甲 (编号 int PRIMARY KEY, 名称 varchar(10))"),
         QStringLiteral("CREATE TABLE 员工甲 (编号 int PRIMARY KEY, 部门 int REFERENCES 部门甲 (编号))"),
         QStringLiteral("INSERT INTO 部门甲 VALUES (1, 'a')"), QStringLiteral("INSERT INTO 员工甲 VALUES (1, 1)"),
         QStringLiteral("CREATE VIEW 视图甲 AS SELECT e.编号, d.名称 FROM 员工甲 e JOIN 部门甲 d ON d.编号 = e.部门"),
         QStringLiteral("SELECT TOP 1 * INTO 人员信息表 FROM dbo.人员信息表")}));
    QCOMPARE(schemaObjects(kLearner).size(), 4);
    const QStringList dbo = schemaObjects(QStringLiteral("dbo"));
    const QString people = RemoteServer::value(QStringLiteral("SELECT count(*) FROM dbo.人员信息表"));

    openAs(kLearner, kPassword);
    MainControls &c = m_program->c();
    c.选择夹1->setCurrentIndex(2);
    c.选择夹1->onTabClicked();
    QVERIFY(m_program->state.tableNames.contains(QStringLiteral("部门甲")));

    QVERIFY(chooseEditorMenuEntry(*c.编辑框_执行语句, PracticeReset::actionText()));
    QCOMPARE(m_program->messages.shown.size(), 1);
    QCOMPARE(m_program->messages.shown[0].buttons, MessageService::Buttons::OkCancel);
    QCOMPARE(c.状态条1->partText(0), PracticeReset::doneText());
    QCOMPARE(schemaObjects(kLearner), QStringList());
    QCOMPARE(schemaObjects(QStringLiteral("dbo")), dbo);
    QCOMPARE(RemoteServer::value(QStringLiteral("SELECT count(*) FROM dbo.人员信息表")), people);
    QCOMPARE(schemaObjects(kOther), QStringList({QStringLiteral("乙表")}));
    // The page in view lists dbo's tables again; the plain name reads dbo's rows.
    QVERIFY(!m_program->state.tableNames.contains(QStringLiteral("部门甲")));
    QCOMPARE(tabTexts(*c.高级选择夹2), m_program->state.tableNames);
    m_program->state.currentMode = QStringLiteral("记录集");
    run(QStringLiteral("SELECT * FROM 人员信息表"));
    QCOMPARE(c.高级表格1->rowCount() - 1, people.toInt());
}

void TestRemoteLearner::resetRefusedForTheTeacher()
{
    QVERIFY(RemoteServer::runAs(kLearner, kPassword, {QStringLiteral("CREATE TABLE 学员表 (学号 int)")}));
    const QStringList dbo = schemaObjects(QStringLiteral("dbo"));
    openAs(RemoteServer::user(), RemoteServer::password());
    QVERIFY(chooseEditorMenuEntry(*m_program->c().编辑框_执行语句, PracticeReset::actionText()));
    // Refused before anything is asked.
    QCOMPARE(m_program->messages.shown.size(), 1);
    QVERIFY2(m_program->messages.shown[0].text.contains(QStringLiteral("dbo")),
             qPrintable(m_program->messages.shown[0].text));
    QCOMPARE(schemaObjects(QStringLiteral("dbo")), dbo);
    QCOMPARE(schemaObjects(kLearner), QStringList({QStringLiteral("学员表")}));
}

QTEST_MAIN(TestRemoteLearner)
void TestRemoteLearner::catalogueControlsFollowTheRightToChangeIt_data()
{
    QTest::addColumn<bool>("learner");
    QTest::newRow("teacher") << false;
    QTest::newRow("learner") << true;
}

void TestRemoteLearner::catalogueControlsFollowTheRightToChangeIt()
{
    QFETCH(bool, learner);
    if (learner)
        openAs(kLearner, kPassword);
    else
        openAs(RemoteServer::user(), RemoteServer::password());
    // A directory, where every button of the tree but 上移 applies, then a statement.
    const QStringList top = sharedDirectories();
    QVERIFY(top.size() > 1);
    QVERIFY(m_program->select(top.at(1)));
    const MainControls &c = m_program->c();
    QCOMPARE(c.超级按钮_插入子目录->isEnabled(), !learner);
    QVERIFY(m_program->select(kExercise));
    const QList<QAbstractButton *> editing{c.按钮_修改事件,     c.按钮_修改执行方式, c.按钮_修改命令, c.按钮_插入行,
                                           c.按钮_高表到字节集, c.超级按钮_插入目录, c.超级按钮_删除};
    for (QAbstractButton *button : editing) {
        QVERIFY2(button->isEnabled() == !learner, qPrintable(button->objectName()));
        if (learner)
            QCOMPARE(button->toolTip(), CatalogueEdits::teachersOnlyText());
    }
    if (!learner)
        return;
    // The buttons that follow the item's place stay off too.
    for (QAbstractButton *button : {c.超级按钮_上移, c.超级按钮_下移, c.超级按钮_插入子目录})
        QVERIFY2(!button->isEnabled(), qPrintable(button->objectName()));
    // The learner's own text stays theirs, as a draft of the item; a save
    // that still reaches the server is refused with the reason in Chinese.
    const QString mine = QStringLiteral("SELECT 姓名 FROM 人员信息表");
    m_program->c().setStatementText(mine);
    m_program->window->catalogueEditor().saveSql();
    QCOMPARE(m_program->messages.shown.size(), 1);
    QVERIFY2(m_program->messages.shown.first().text.contains(CatalogueEdits::teachersOnlyText()),
             qPrintable(m_program->messages.shown.first().text));
    QCOMPARE(m_program->c().statementText(), mine);
    QVERIFY(m_program->select(top.at(1)));
    QVERIFY(m_program->select(kExercise));
    QCOMPARE(m_program->c().statementText(), mine);
}

void TestRemoteLearner::learnersRefusalsAreExplained_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("text");
    // Words of the explanation (the server may refuse another learner's
    // table for the schema or for the table: both explanations name it).
    QTest::addColumn<QString>("reason");
    QTest::newRow("a table in dbo") << "数据库连接"
                                    << "CREATE TABLE dbo.我的表 (编号 int)"
                                    << "不能在 dbo 里建表";
    QTest::newRow("reading another learner's table") << "记录集"
                                                     << "SELECT * FROM stu02.同学的表"
                                                     << "别的同学的表";
    QTest::newRow("dropping another learner's table") << "数据库连接"
                                                      << "DROP TABLE stu02.同学的表"
                                                      << "别的同学的表";
    QTest::newRow("changing the catalogue") << "数据库连接"
                                            << "UPDATE dbo.sql信息表 SET 事件 = 事件 WHERE 编号 = 0"
                                            << "目录和练习是老师的";
}

void TestRemoteLearner::learnersRefusalsAreExplained()
{
    QFETCH(QString, mode);
    QFETCH(QString, text);
    QFETCH(QString, reason);
    QVERIFY(RemoteServer::createLearner(kOther, QStringLiteral("pw-stu02")));
    QVERIFY(
        RemoteServer::runAs(kOther, QStringLiteral("pw-stu02"), {QStringLiteral("CREATE TABLE 同学的表 (编号 int)")}));
    openAs(kLearner, kPassword);
    QVERIFY(m_program->select(kExercise));
    m_program->state.currentMode = mode;
    run(text);
    QCOMPARE(m_program->messages.shown.size(), 1);
    const QString details = m_program->messages.shown.first().details;
    QVERIFY2(details.section(QLatin1Char('\n'), 1).contains(reason), qPrintable(details));
}

#include "test_learner.moc"
