// SPDX-License-Identifier: GPL-3.0-or-later
// 重置练习数据 on the local practice file, chosen from the editor's menu:
// the practice tables back as the program ships them, the tables and views
// the course made gone, and everything the learner owns kept (the catalogue
// with their own items and edits, the answers, progress, drafts, history).
// Refused while a transaction is open; a failure halfway changes nothing.
#include "support/ProgramFixture.h"

#include "classroom/PracticeReset.h"
#include "components/data/WorkspaceSchema.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTest>

namespace {

using Answer = MessageService::Answer;

// The practice tables of the shipped file, each read whole in a fixed order.
const QStringList kPracticeTables{QStringLiteral("部门表"), QStringLiteral("人员信息表"),
                                  QStringLiteral("项目表"), QStringLiteral("项目成员表"),
                                  QStringLiteral("课程表"), QStringLiteral("培训成绩表")};

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

QByteArray hashOf(const QString &path)
{
    return QCryptographicHash::hash(fileBytes(path), QCryptographicHash::Sha256);
}

/// Every row of a table, ordered by all its columns.
QList<QStringList> tableRows(const QString &db, const QString &table)
{
    const int columns = TestDb::rows(db, QStringLiteral("SELECT * FROM pragma_table_info('%1')").arg(table)).size();
    QStringList order;
    for (int i = 1; i <= columns; ++i)
        order.append(QString::number(i));
    return TestDb::rows(db, QStringLiteral("SELECT * FROM \"%1\" ORDER BY %2").arg(table, order.join(u',')));
}

QStringList objectNames(const QString &db)
{
    QStringList names;
    for (const QStringList &row : TestDb::rows(db,
                                               QStringLiteral("SELECT type || ' ' || name FROM sqlite_master "
                                                              "WHERE name NOT LIKE 'sqlite_autoindex%' "
                                                              "ORDER BY type, name")))
        names.append(row.first());
    return names;
}

// The learner's own work that a reset keeps: an item of their own, an
// edited statement, the answers.
const QString kLearnersEdits =
    QStringLiteral("INSERT INTO sql信息表 (编号, 事件, 父编号, 级别) "
                   "SELECT MAX(编号) + 1, '我的例子', 0, (SELECT MAX(级别) + 1 FROM sql信息表 WHERE 父编号 = 0) "
                   "FROM sql信息表;"
                   "UPDATE sql信息表 SET SQL语句 = 'SELECT 1 AS 我的' WHERE 编号 = (SELECT MIN(编号) FROM sql信息表 "
                   "WHERE 父编号 <> 0);");
// What the course's statements do to the practice data.
const QString kCourseChanges = QStringLiteral("DELETE FROM 人员信息表 WHERE 编号 = (SELECT MAX(编号) FROM 人员信息表);"
                                              "UPDATE 部门表 SET 部门名称 = '改过' WHERE 部门编号 = 1;"
                                              "DROP TABLE 培训成绩表;"
                                              "CREATE TABLE 新员工表 (编号 INTEGER PRIMARY KEY, 姓名 TEXT);"
                                              "INSERT INTO 新员工表 VALUES (1, '新人');"
                                              "CREATE VIEW 部门人员视图 AS SELECT 姓名 FROM 人员信息表;"
                                              "CREATE INDEX ix_课程 ON 课程表 (课程名称);");

} // namespace

class TestPracticeReset : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void bringsBackThePracticeDataAndKeepsTheLearnersWork();
    void refusedOrDeclinedChangesNothing_data();
    void refusedOrDeclinedChangesNothing();
    void failureHalfwayChangesNothing_data();
    void failureHalfwayChangesNothing();

private:
    /// Right-clicks the editor and chooses 重置练习数据; false when the menu lacks it.
    bool chooseReset();
    /// The learner's files beside the database, by name.
    QHash<QString, QByteArray> learnersFiles() const;

    std::unique_ptr<ProgramFixture> m_program;
};

void TestPracticeReset::init()
{
    m_program = std::make_unique<ProgramFixture>();
    m_program->window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_program->window.get()));
}

void TestPracticeReset::cleanup()
{
    WorkspaceSchema::setResetStatementCheck({});
    m_program.reset();
}

bool TestPracticeReset::chooseReset()
{
    return chooseEditorMenuEntry(*m_program->c().编辑框_执行语句, PracticeReset::actionText());
}

QHash<QString, QByteArray> TestPracticeReset::learnersFiles() const
{
    QHash<QString, QByteArray> files;
    for (const QString &name :
         {QStringLiteral("exercises.json"), QStringLiteral("drafts.json"), QStringLiteral("history.json")})
        files.insert(name, fileBytes(m_program->workspace.dir() + QLatin1Char('/') + name));
    return files;
}

void TestPracticeReset::bringsBackThePracticeDataAndKeepsTheLearnersWork()
{
    const QString db = m_program->db();
    const QString shipped = QStringLiteral(QORVEX_GENERATED_DB);
    QVERIFY(TestDb::exec(db, kLearnersEdits + kCourseChanges));
    const QString dir = m_program->workspace.dir() + QLatin1Char('/');
    writeFile(dir + QStringLiteral("exercises.json"), R"({"solved": {"本地": [{"编号": 12, "事件": "例"}]}})");
    writeFile(dir + QStringLiteral("drafts.json"), R"({"drafts": {}})");
    writeFile(dir + QStringLiteral("history.json"), R"(["SELECT 1"])");
    const QHash<QString, QByteArray> files = learnersFiles();
    const QList<QStringList> catalogue = tableRows(db, QStringLiteral("sql信息表"));
    const QList<QStringList> answers = tableRows(db, QStringLiteral("sql练习表"));
    QVERIFY(catalogue != tableRows(shipped, QStringLiteral("sql信息表")));

    // Page 数据表 in view lists the course's table before the reset.
    MainControls &c = m_program->c();
    c.选择夹1->setCurrentIndex(2);
    c.选择夹1->onTabClicked();
    QVERIFY(tabTexts(*c.高级选择夹2).contains(QStringLiteral("新员工表")));

    QVERIFY(chooseReset());
    QCOMPARE(m_program->messages.shown.size(), 1);
    QCOMPARE(m_program->messages.shown[0].buttons, MessageService::Buttons::OkCancel);
    QCOMPARE(c.状态条1->partText(0), PracticeReset::doneText());

    for (const QString &table : kPracticeTables)
        QCOMPARE(tableRows(db, table), tableRows(shipped, table));
    QCOMPARE(objectNames(db), objectNames(shipped));
    QCOMPARE(tableRows(db, QStringLiteral("sql信息表")), catalogue);
    QCOMPARE(tableRows(db, QStringLiteral("sql练习表")), answers);
    QCOMPARE(learnersFiles(), files);
    QCOMPARE(TestDb::value(db, QStringLiteral("PRAGMA foreign_key_check")), QString());

    // The page in view lists what the file has now; the program's own
    // connection reads the restored rows.
    QCOMPARE(tabTexts(*c.高级选择夹2), m_program->state.tableNames);
    QVERIFY(!m_program->state.tableNames.contains(QStringLiteral("新员工表")));
    QVERIFY(m_program->state.tableNames.contains(QStringLiteral("培训成绩表")));
    c.setStatementText(QStringLiteral("SELECT * FROM 培训成绩表"));
    m_program->state.currentMode = QStringLiteral("记录集");
    QTest::mouseClick(c.执行按钮, Qt::LeftButton);
    QCOMPARE(m_program->messages.shown.size(), 1);
    QCOMPARE(c.高级表格1->rowCount() - 1, tableRows(shipped, QStringLiteral("培训成绩表")).size());
}

void TestPracticeReset::refusedOrDeclinedChangesNothing_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("declined");
    QTest::addColumn<QString>("said");
    QTest::newRow("declined") << QString() << true << QStringLiteral("确定要重置吗？");
    QTest::newRow("transaction open") << QStringLiteral("BEGIN TRANSACTION") << false
                                      << QStringLiteral("还有没有结束的事务");
}

void TestPracticeReset::refusedOrDeclinedChangesNothing()
{
    QFETCH(QString, statement);
    QFETCH(bool, declined);
    QFETCH(QString, said);
    const QString db = m_program->db();
    QVERIFY(TestDb::exec(db, kCourseChanges));
    MainControls &c = m_program->c();
    if (!statement.isEmpty()) {
        m_program->pickStatement(QStringLiteral("数据库连接"), statement);
        QTest::mouseClick(c.执行按钮, Qt::LeftButton);
        // The mode says the statement ran.
        QCOMPARE(m_program->messages.shown.size(), 1);
        m_program->messages.reset();
    }
    const QByteArray before = hashOf(db);
    if (declined)
        m_program->messages.answers.append(Answer::Cancel);

    QVERIFY(chooseReset());
    QCOMPARE(m_program->messages.shown.size(), 1);
    QVERIFY2(m_program->messages.shown[0].text.contains(said), qPrintable(m_program->messages.shown[0].text));
    QCOMPARE(hashOf(db), before);
    QVERIFY(c.状态条1->partText(0) != PracticeReset::doneText());
}

void TestPracticeReset::failureHalfwayChangesNothing_data()
{
    QTest::addColumn<QByteArray>("failing");
    // After the course's view and tables are dropped; after the practice
    // tables are made again and filled.
    QTest::newRow("making a practice table") << QByteArray("CREATE TABLE");
    QTest::newRow("the last practice rows") << QByteArray("INSERT INTO main.\"培训成绩表\"");
}

void TestPracticeReset::failureHalfwayChangesNothing()
{
    QFETCH(QByteArray, failing);
    const QString db = m_program->db();
    QVERIFY(TestDb::exec(db, kLearnersEdits + kCourseChanges));
    const QByteArray before = hashOf(db);
    bool reached = false;
    WorkspaceSchema::setResetStatementCheck([&](const QByteArray &sql) {
        if (!sql.startsWith(failing))
            return true;
        reached = true;
        return false;
    });

    QVERIFY(chooseReset());
    QVERIFY(reached);
    QCOMPARE(m_program->messages.shown.size(), 2);
    QVERIFY2(m_program->messages.shown[1].text.startsWith(QStringLiteral("重置练习数据没有成功，数据保持原样")),
             qPrintable(m_program->messages.shown[1].text));
    QCOMPARE(hashOf(db), before);
    QVERIFY(TestDb::value(db, QStringLiteral("SELECT COUNT(*) FROM 新员工表")) == QStringLiteral("1"));
}

QTEST_MAIN(TestPracticeReset)
#include "test_practice_reset.moc"
