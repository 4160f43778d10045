// SPDX-License-Identifier: GPL-3.0-or-later
// A new program over a workspace an older build made: the database is
// upgraded in place at start-up (the learner's catalogue edits, pages and
// progress kept, the exercises checked), and a database made by a newer
// program is opened read-only and left exactly as it was.
#include "support/ProgramFixture.h"

#include "components/data/DatabaseConnection.h"
#include "components/data/WorkspaceSchema.h"
#include "exercises/ExerciseBoard.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray hashOf(const QString &path)
{
    return QCryptographicHash::hash(fileBytes(path), QCryptographicHash::Sha256);
}

// The item whose exercise the test solves, and the query that solves it.
const QString checkedItem = QStringLiteral("IN 子查询");
const QString joinAnswer = QStringLiteral("SELECT p.姓名\nFROM 人员信息表 AS p\n"
                                          "JOIN 培训成绩表 AS s ON s.人员编号 = p.编号\n"
                                          "JOIN 课程表 AS c ON c.课程编号 = s.课程编号\n"
                                          "WHERE c.课程名称 = 'SQL入门'");

} // namespace

class TestWorkspaceUpgrade : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void olderWorkspaceKeepsTheLearnersWork_data();
    void olderWorkspaceKeepsTheLearnersWork();
    void brokenPositionsAreRenumbered();
    void newerDatabaseIsOnlyRead();
    void otherDatabaseIsLeftAlone();
    void unreadableProgressIsKeptAside();

private:
    /// The workspace's database as the build before versions made it.
    bool useUnversionedFixture();
    QString db(const QString &sql) const { return TestDb::value(m_program->db(), sql); }

    std::unique_ptr<ProgramFixture> m_program;
};

void TestWorkspaceUpgrade::init()
{
    m_program = std::make_unique<ProgramFixture>(ProgramSetup{.open = false});
}

void TestWorkspaceUpgrade::cleanup()
{
    m_program.reset();
}

bool TestWorkspaceUpgrade::useUnversionedFixture()
{
    const QString dump =
        QString::fromUtf8(fileBytes(QStringLiteral(QORVEX_SOURCE_DIR "/tests/fixtures/workspace_unversioned.sql")));
    QFile::remove(m_program->db());
    return !dump.isEmpty() && TestDb::exec(m_program->db(), dump) && WorkspaceSchema::versionOf(m_program->db()) == 0;
}

void TestWorkspaceUpgrade::olderWorkspaceKeepsTheLearnersWork_data()
{
    QTest::addColumn<QString>("before");
    QTest::newRow("made before versions") << QString();
    // A workspace from before the exercises: no sql练习表 at all.
    QTest::newRow("made before exercises") << QStringLiteral("DROP TRIGGER sql信息表_删除练习; DROP TABLE sql练习表;");
}

void TestWorkspaceUpgrade::olderWorkspaceKeepsTheLearnersWork()
{
    QFETCH(QString, before);
    QVERIFY(useUnversionedFixture());
    const QString answers = db(QStringLiteral("SELECT COUNT(*) FROM sql练习表"));
    // The learner's edits: an exercise item's statement rewritten, a
    // directory renamed, a page of their own, a solved exercise.
    const QString rewritten =
        db(QStringLiteral(
               "SELECT e.编号 FROM sql练习表 e JOIN sql信息表 i ON i.编号 = e.编号 WHERE i.事件 <> '%1' LIMIT 1")
               .arg(checkedItem));
    QVERIFY(!rewritten.isEmpty());
    const QString rewrittenAnswer = db(QStringLiteral("SELECT 答案 FROM sql练习表 WHERE 编号 = ") + rewritten);
    QVERIFY(TestDb::exec(m_program->db(),
                         QStringLiteral("UPDATE sql信息表 SET SQL语句 = 'SELECT 1 AS 我的' WHERE 编号 = %1;"
                                        "UPDATE sql信息表 SET 事件 = '我的目录' WHERE 编号 = "
                                        "(SELECT MIN(编号) FROM sql信息表 WHERE 父编号 = 0);")
                                 .arg(rewritten)
                             + before));
    m_program->writePage(checkedItem, "<html><body>我的笔记</body></html>");
    const QString solvedName = db(QStringLiteral("SELECT 事件 FROM sql信息表 WHERE 编号 = ") + rewritten);
    const QString progressPath = m_program->workspace.dir() + QStringLiteral("/exercises.json");
    const QByteArray progress =
        QStringLiteral(R"({"solved": {"本地": [{"编号": %1, "事件": "%2"}]}})").arg(rewritten, solvedName).toUtf8();
    {
        QFile file(progressPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(progress);
    }
    const QStringList catalogue = localCatalogue(m_program->db());
    const QString statements = db(QStringLiteral("SELECT group_concat(编号 || ':' || ifnull(SQL语句, ''), '|') FROM "
                                                 "(SELECT * FROM sql信息表 ORDER BY 编号)"));

    m_program->open();
    QCOMPARE(m_program->state.accessMode, 1);
    m_program->window->show();
    QVERIFY(m_program->messages.shown.isEmpty());

    // Upgraded in place, the learner's work untouched.
    QCOMPARE(WorkspaceSchema::versionOf(m_program->db()), WorkspaceSchema::currentVersion);
    QCOMPARE(localCatalogue(m_program->db()), catalogue);
    QCOMPARE(db(QStringLiteral("SELECT group_concat(编号 || ':' || ifnull(SQL语句, ''), '|') FROM "
                               "(SELECT * FROM sql信息表 ORDER BY 编号)")),
             statements);
    QCOMPARE(m_program->readPage(checkedItem), QByteArray("<html><body>我的笔记</body></html>"));
    QCOMPARE(fileBytes(progressPath), progress);
    // Answers for every unchanged item; the rewritten one keeps what it had
    // and gets none where it had none.
    const bool hadTable = before.isEmpty();
    QCOMPARE(db(QStringLiteral("SELECT COUNT(*) FROM sql练习表")),
             hadTable ? answers : QString::number(answers.toInt() - 1));
    QCOMPARE(db(QStringLiteral("SELECT 答案 FROM sql练习表 WHERE 编号 = ") + rewritten),
             hadTable ? rewrittenAnswer : QString());
    QCOMPARE(db(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'sql信息表_删除练习'")),
             QStringLiteral("1"));

    // The progress shows, and the unchanged item's exercise is checked.
    m_program->expandAll();
    QTreeWidgetItem *solved = m_program->findItem(solvedName);
    QVERIFY(solved);
    QVERIFY(solved->data(0, ExerciseBoard::SolvedRole).toBool());
    QVERIFY(m_program->select(checkedItem));
    MainControls &c = m_program->c();
    c.setStatementText(joinAnswer);
    QTest::mouseClick(c.执行按钮, Qt::LeftButton);
    QVERIFY(m_program->messages.shown.isEmpty());
    QVERIFY2(c.状态条1->partText(1).endsWith(QStringLiteral("练习完成！")), qPrintable(c.状态条1->partText(1)));

    // A second start finds nothing to do.
    const QByteArray upgraded = hashOf(m_program->db());
    m_program->reopen();
    QCOMPARE(m_program->state.accessMode, 1);
    QCOMPARE(hashOf(m_program->db()), upgraded);
}

// Older programs editing one catalogue at once could leave two siblings at
// the same place: the upgrade numbers each directory's items 1..n in their
// order (a tie by 编号) before it makes the index that keeps places unique.
void TestWorkspaceUpgrade::brokenPositionsAreRenumbered()
{
    QVERIFY(useUnversionedFixture());
    const QString parent = db(QStringLiteral("SELECT 父编号 FROM sql信息表 WHERE 父编号 <> 0 "
                                             "GROUP BY 父编号 HAVING COUNT(*) >= 3 LIMIT 1"));
    QVERIFY(!parent.isEmpty());
    const QString order = QStringLiteral("SELECT group_concat(编号, ',') FROM (SELECT 编号 FROM sql信息表 "
                                         "WHERE 父编号 = %1 ORDER BY 级别, 编号)")
                              .arg(parent);
    // The second item takes the first one's place; the third leaves a gap.
    QVERIFY(TestDb::exec(m_program->db(),
                         QStringLiteral("UPDATE sql信息表 SET 级别 = 1 WHERE 父编号 = %1 AND 级别 = 2;"
                                        "UPDATE sql信息表 SET 级别 = 7 WHERE 父编号 = %1 AND 级别 = 3;")
                             .arg(parent)));
    const QString before = db(order);

    m_program->open();
    QVERIFY(m_program->messages.shown.isEmpty());
    QCOMPARE(WorkspaceSchema::versionOf(m_program->db()), WorkspaceSchema::currentVersion);
    QCOMPARE(db(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'sql信息表_位置'")),
             QStringLiteral("1"));
    QCOMPARE(db(order), before);
    QCOMPARE(db(QStringLiteral("SELECT COUNT(*) FROM sql信息表 AS a WHERE 级别 <> (SELECT COUNT(*) FROM sql信息表 "
                               "AS b WHERE b.父编号 = a.父编号 AND b.级别 <= a.级别)")),
             QStringLiteral("0"));
}

void TestWorkspaceUpgrade::newerDatabaseIsOnlyRead()
{
    QVERIFY(TestDb::exec(m_program->db(),
                         QStringLiteral("PRAGMA user_version = %1").arg(WorkspaceSchema::currentVersion + 1)));
    const QByteArray before = hashOf(m_program->db());

    m_program->open();
    QCOMPARE(m_program->state.accessMode, 1);
    // The message came with the connection window, before open() forgot it;
    // the file says it all the same: nothing written, nothing writable.
    QCOMPARE(WorkspaceSchema::versionOf(m_program->db()), WorkspaceSchema::currentVersion + 1);
    QVERIFY(!m_program->c().数据库连接->executeSql(QStringLiteral("CREATE TABLE 新表 (x INTEGER)")));
    QVERIFY(m_program->tree().itemCount() > 0);
    m_program->window.reset();
    QCOMPARE(hashOf(m_program->db()), before);

    const WorkspaceSchema::Result result =
        WorkspaceSchema::upgrade(m_program->db(), WorkspaceSchema::bundledReference());
    QCOMPARE(int(result.outcome), int(WorkspaceSchema::Outcome::Newer));
    QVERIFY(result.message.contains(QStringLiteral("只读")));
    QCOMPARE(hashOf(m_program->db()), before);
}

void TestWorkspaceUpgrade::otherDatabaseIsLeftAlone()
{
    // A catalogue of the learner's own that shares nothing with the program's.
    m_program->workspace.useEmptyCatalogue();
    QVERIFY(TestDb::exec(m_program->db(),
                         QStringLiteral("INSERT INTO sql信息表 (编号, 事件, 父编号, 级别) "
                                        "VALUES (1, '自己的目录', 0, 1)")));
    const QByteArray before = hashOf(m_program->db());
    const WorkspaceSchema::Result result =
        WorkspaceSchema::upgrade(m_program->db(), WorkspaceSchema::bundledReference());
    QCOMPARE(int(result.outcome), int(WorkspaceSchema::Outcome::Untouched));
    QCOMPARE(hashOf(m_program->db()), before);
    m_program->open();
    QCOMPARE(m_program->state.accessMode, 1);
    m_program->window.reset();
    QCOMPARE(hashOf(m_program->db()), before);
}

// A progress file the program cannot read is kept under a new name, the
// learner is told once, and the next solved exercise starts a new file.
void TestWorkspaceUpgrade::unreadableProgressIsKeptAside()
{
    const QString progressPath = m_program->workspace.dir() + QStringLiteral("/exercises.json");
    const QByteArray cut = R"({"solved": {"本地": [{"编号": 12, "事)";
    {
        QFile file(progressPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(cut);
    }
    m_program->messages.onShow = nullptr;
    m_program->window = openMainWindow(m_program->state, ConnectChoice::Local);
    const QStringList told = m_program->messages.texts();
    QCOMPARE(told.size(), 1);
    QVERIFY(told.first().contains(QStringLiteral("exercises.json.unreadable-")));
    const QStringList aside =
        QDir(m_program->workspace.dir()).entryList({QStringLiteral("exercises.json.unreadable-*")}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QCOMPARE(fileBytes(m_program->workspace.dir() + QLatin1Char('/') + aside.first()), cut);
    QVERIFY(!QFile::exists(progressPath));

    // Solving an exercise writes a new file; the kept one stays as it was.
    m_program->window->show();
    QVERIFY(m_program->select(checkedItem));
    m_program->c().setStatementText(joinAnswer);
    QTest::mouseClick(m_program->c().执行按钮, Qt::LeftButton);
    QVERIFY(m_program->c().状态条1->partText(1).endsWith(QStringLiteral("练习完成！")));
    QVERIFY(QFile::exists(progressPath));
    QCOMPARE(fileBytes(m_program->workspace.dir() + QLatin1Char('/') + aside.first()), cut);

    // Told once: the next start says nothing.
    m_program->messages.reset();
    m_program->window = openMainWindow(m_program->state, ConnectChoice::Local);
    QVERIFY(m_program->messages.shown.isEmpty());
}

QTEST_MAIN(TestWorkspaceUpgrade)
#include "test_workspace_upgrade.moc"
