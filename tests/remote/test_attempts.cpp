// SPDX-License-Identifier: GPL-3.0-or-later
// The record of attempts on SQL Server: learners' verdicts land in
// dbo.练习记录 under their own logins, each reads only their own through
// dbo.我的练习记录, a record the server does not take waits in the
// workspace and goes later, the levels of "下一条提示" shown after a verdict
// go beside its record (and nowhere on a database made before they were
// kept), and the teacher's page 班级进度 counts them.
#include "support/ProgramFixture.h"

#include "classroom/AttemptLog.h"
#include "classroom/ClassProgress.h"
#include "classroom/ClassProgressPage.h"
#include "classroom/rules/ClassMistakes.h"
#include "classroom/rules/ClassScript.h"
#include "components/data/DatabaseConnection.h"
#include "components/data/RecordSet.h"
#include "components/grid/GridControl.h"
#include "components/state/ProgramState.h"
#include "components/widgets/StatusBar.h"
#include "components/widgets/TabControl.h"
#include "exercises/ExerciseBoard.h"
#include "exercises/ExerciseVerdict.h"
#include "exercises/Exercises.h"
#include "exercises/HintLadder.h"
#include "exercises/counterexample/CounterexampleWindow.h"

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

namespace {

const QString solveItem = QStringLiteral("IN 子查询");
const QString solveText =
    QStringLiteral("SELECT p.姓名 FROM 人员信息表 AS p JOIN 培训成绩表 AS s ON s.人员编号 = p.编号 "
                   "JOIN 课程表 AS c ON c.课程编号 = s.课程编号 WHERE c.课程名称 = 'SQL入门'");
// A wrong try: it reads one of the answer's tables.
const QString wrongText = QStringLiteral("SELECT 1 AS x FROM 课程表");
const QString missItem = QStringLiteral("查询全部人员");
const QString missText = QStringLiteral("SELECT 部门名称 FROM 部门表");

QString passwordOf(const QString &login)
{
    return QStringLiteral("pw-") + login;
}

// A learner's login as a class's set-up makes one (RemoteServer::createLearner),
// and a member of 练习学员, which may record attempts.
bool makeLearner(const QString &login)
{
    const QString exists = RemoteServer::value(
        QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = %1").arg(RemoteServer::quotedText(login)));
    if (exists == QStringLiteral("0") && !RemoteServer::createLearner(login, passwordOf(login)))
        return false;
    return RemoteServer::exec(QStringLiteral("GRANT 练习学员 TO %1").arg(RemoteServer::quotedName(login)));
}

// Records written behind the program's back, each under its learner's own
// login (the table's check allows no other), as a database that gives the
// learner INSERT on the table lets them: rows of columns, by default
// "(编号, 时间, 完成)".
bool recordAs(const QString &login, const QString &rows, const QString &columns = QStringLiteral("(编号, 时间, 完成)"))
{
    return makeLearner(login)
        && RemoteServer::exec(
               QStringLiteral("BEGIN; GRANT INSERT ON 练习记录 TO \"%1\"; SET SESSION AUTHORIZATION \"%1\"; "
                              "INSERT INTO 练习记录 %3 VALUES %2; RESET SESSION AUTHORIZATION; "
                              "REVOKE INSERT ON 练习记录 FROM \"%1\"; COMMIT;")
                   .arg(login, rows, columns));
}

// Runs statements through the test server as the learner, as any client could.
bool runAsLearner(const QString &login, const QStringList &statements)
{
    return RemoteServer::runAs(login, passwordOf(login), statements);
}

// The server's records as "login|编号|完成|语句", oldest first.
QStringList serverRecords()
{
    QStringList out;
    for (const QStringList &row :
         RemoteServer::rows(QStringLiteral("SELECT 登录名, 编号, 完成, 语句 FROM 练习记录 ORDER BY 时间, 序号")))
        out.append(row.join(QLatin1Char('|')));
    return out;
}

QString itemId(const QString &name)
{
    return RemoteServer::value(QStringLiteral("SELECT 编号 FROM sql信息表 WHERE 事件 = '%1'").arg(name));
}

// The class script's roster (login and name) written to the server as sa,
// as sqlcmd runs the script: false with the failures printed.
bool writeRoster(const QList<QStringList> &loginsAndNames)
{
    QList<ClassScript::Learner> learners;
    for (const QStringList &learner : loginsAndNames)
        learners.append({learner.at(0), learner.at(1), QString(), false});
    DatabaseConnection sa;
    if (!sa.connectSqlServer(RemoteServer::address(), QStringLiteral("mstest"), RemoteServer::user(),
                             RemoteServer::password()))
        return false;
    for (const QString &batch : ClassScript::batches(ClassScript::rosterPart(learners))) {
        if (!sa.executeSql(batch)) {
            qWarning("%s", qPrintable(sa.lastError()));
            return false;
        }
    }
    return true;
}

// The place of the chapter that holds the item in the page's table.
int chapterOf(const ClassProgress::Table &table, const QString &chapterName)
{
    for (int i = 0; i < table.chapters.size(); ++i) {
        if (table.chapters[i].name == chapterName)
            return i;
    }
    return -1;
}

} // namespace

class TestRemoteAttempts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void verdictsAreRecordedUnderTheLearnersLogin();
    void onlyAttemptsAreRecorded();
    void classScriptLearnerRecordsAttempts();
    void learnerReadsAndChangesOnlyOwnRecords_data();
    void learnerReadsAndChangesOnlyOwnRecords();
    void olderDatabaseWithoutTheProcedure();
    void procedureOfTheScriptOnTheServer();
    void hintsBesideTheVerdict_data();
    void hintsBesideTheVerdict();
    void marksComeFromTheServerOnAnotherMachine();
    void teacherPageCountsTheClass();
    void teacherPageRechecksSolvedRecords();
    void learnerHasNoClassPage();
    void csvOfTheClass();
    void refusedRecordWaitsAndGoesLater();
    void lostLinkKeepsTheVerdictAndSendsAfterReconnecting();
    void serverDownIsToldOnSelecting();
    void recordWaitsForTheLearnersTransaction();
    void thirtyLearnersAtOnceWhileTheTeacherRefreshes();
    void rosterNamesAndLearnersWhoHaveNotBegun();
    void byExerciseAndCommonMistakes();
    void refreshesItselfOnlyWhileShown();
    void classResetAsksThenEmptiesEverySchema();

private:
    /// The window of a login on a fresh workspace (another machine).
    void openAs(const QString &login, const QString &password);
    void openLearner(const QString &login) { openAs(login, passwordOf(login)); }
    void run(const QString &text);
    QString statusText() { return c().状态条1->partText(1); }
    MainControls &c() { return m_program->c(); }

    std::unique_ptr<RemoteServer::Lock> m_lock;
    std::unique_ptr<ProgramFixture> m_program;
};

void TestRemoteAttempts::initTestCase()
{
    QORVEX_REQUIRE_TEST_SERVER(m_lock);
}

void TestRemoteAttempts::init()
{
    QVERIFY(RemoteServer::resetFixture());
    QCOMPARE(RemoteServer::value(QStringLiteral("SELECT count(*) FROM 练习记录")), QStringLiteral("0"));
    for (const QString &login : {QStringLiteral("stu_a"), QStringLiteral("stu_b")})
        QVERIFY(makeLearner(login));
}

void TestRemoteAttempts::cleanup()
{
    m_program.reset();
}

void TestRemoteAttempts::cleanupTestCase()
{
    if (m_lock)
        RemoteServer::resetFixture();
}

void TestRemoteAttempts::openAs(const QString &login, const QString &password)
{
    m_program.reset();
    m_program = std::make_unique<ProgramFixture>(ProgramFixture::remote(false));
    m_program->workspace.writeConfig(RemoteServer::configText(RemoteServer::address(), login, password));
    m_program->open();
    QCOMPARE(m_program->state.sqlServerMode, 1);
    QCOMPARE(m_program->state.serverUser, login);
}

void TestRemoteAttempts::run(const QString &text)
{
    c().setStatementText(text);
    QTest::mouseClick(c().执行按钮, Qt::LeftButton);
}

void TestRemoteAttempts::verdictsAreRecordedUnderTheLearnersLogin()
{
    openLearner(QStringLiteral("stu_a"));
    QVERIFY(m_program->select(solveItem));
    run(wrongText);
    // The verdict shows as always; the first record says once what is kept.
    QVERIFY2(statusText().contains(QStringLiteral("与答案不同")), qPrintable(statusText()));
    QVERIFY2(statusText().contains(QStringLiteral("老师可以看到")), qPrintable(statusText()));
    // Part 1 cuts the notice off: the message line above the bar has all of it.
    QCOMPARE(c().状态条1->notice(),
             QStringLiteral("练习的判定和执行的语句会以登录名 stu_a 记录在服务器上，老师可以看到。"));
    run(solveText);
    QVERIFY2(statusText().contains(QStringLiteral("练习完成！")), qPrintable(statusText()));
    QVERIFY2(!statusText().contains(QStringLiteral("老师")), qPrintable(statusText()));
    QCOMPARE(c().状态条1->notice(), QString());
    QVERIFY(m_program->messages.shown.isEmpty());

    // Told once per login, remembered in the workspace: not again after a restart.
    m_program->open();
    QVERIFY(m_program->select(missItem));
    run(missText);
    QVERIFY2(!statusText().contains(QStringLiteral("老师")), qPrintable(statusText()));

    openLearner(QStringLiteral("stu_b"));
    QVERIFY(m_program->select(solveItem));
    run(solveText);
    QVERIFY2(statusText().contains(QStringLiteral("老师可以看到")), qPrintable(statusText()));

    const QString solveId = itemId(solveItem);
    const QString missId = itemId(missItem);
    QCOMPARE(serverRecords(),
             (QStringList{
                 QStringLiteral("stu_a|%1|0|%2").arg(solveId, wrongText),
                 QStringLiteral("stu_a|%1|1|%2").arg(solveId, solveText),
                 QStringLiteral("stu_a|%1|0|%2").arg(missId, missText),
                 QStringLiteral("stu_b|%1|1|%2").arg(solveId, solveText),
             }));
    // A miss keeps what differed; a solution none.
    QCOMPARE(RemoteServer::rows(QStringLiteral("SELECT 差异 IS NULL FROM 练习记录 ORDER BY 序号")),
             (QList<QStringList>{
                 {QStringLiteral("f")}, {QStringLiteral("t")}, {QStringLiteral("f")}, {QStringLiteral("t")}}));
}

void TestRemoteAttempts::onlyAttemptsAreRecorded()
{
    openLearner(QStringLiteral("stu_a"));
    QVERIFY(m_program->select(solveItem));
    // A look at the transaction count reads none of the answer's tables: no
    // attempt, however often, and no verdict on the status bar.
    for (int i = 0; i < 9; ++i) {
        run(QStringLiteral("SELECT @@TRANCOUNT"));
        QVERIFY2(!statusText().contains(QStringLiteral("与答案不同")), qPrintable(statusText()));
    }
    QCOMPARE(serverRecords(), QStringList());

    const QString attempt = QStringLiteral("SELECT 姓名 FROM 人员信息表");
    run(attempt);
    QVERIFY2(statusText().contains(QStringLiteral("与答案不同")), qPrintable(statusText()));
    QCOMPARE(serverRecords(), QStringList{QStringLiteral("stu_a|%1|0|%2").arg(itemId(solveItem), attempt)});
}

void TestRemoteAttempts::classScriptLearnerRecordsAttempts()
{
    // A learner made by the class's set-up script (run as sqlcmd runs it, as sa).
    const QList<ClassScript::Learner> learners{
        {QStringLiteral("stu_s"), QStringLiteral("张三"), passwordOf(QStringLiteral("stu_s")), true}};
    DatabaseConnection teacher;
    QVERIFY(teacher.connectSqlServer(RemoteServer::address(), QStringLiteral("mstest"), RemoteServer::user(),
                                     RemoteServer::password()));
    for (const QString &batch : ClassScript::batches(ClassScript::script(learners)))
        QVERIFY2(teacher.executeSql(batch), qPrintable(batch + QLatin1Char('\n') + teacher.lastError()));
    openLearner(QStringLiteral("stu_s"));
    QVERIFY(m_program->select(solveItem));
    run(solveText);
    QVERIFY2(statusText().contains(QStringLiteral("练习完成！")), qPrintable(statusText()));
    QVERIFY(m_program->window->attemptLog());
    QVERIFY(m_program->window->attemptLog()->outbox().pendingCount() == 0);
    QCOMPARE(serverRecords(), QStringList{QStringLiteral("stu_s|%1|1|%2").arg(itemId(solveItem), solveText)});
    // The learner has no page of the class.
    QVERIFY(!c().选择夹1->pageTitled(ClassProgressPage::title()));
}

void TestRemoteAttempts::learnerReadsAndChangesOnlyOwnRecords_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("ownAfter");
    // Records are written through dbo.记录练习 only, which stamps the
    // caller's login; the table itself takes no learner's row.
    QTest::newRow("own record through the procedure")
        << QStringLiteral("EXEC dbo.记录练习 @编号 = 2, @完成 = 0, @差异 = NULL, @语句 = N'x'") << 2;
    QTest::newRow("own record by INSERT") << QStringLiteral(
        "INSERT INTO dbo.练习记录 (编号, 时间, 完成, 语句) VALUES (2, '2026-01-01T08:00:00.000', 0, N'x')")
                                          << 1;
    QTest::newRow("every exercise solved by INSERT")
        << QStringLiteral("INSERT INTO dbo.练习记录 (编号, 完成, 语句) SELECT 编号, 1, N'伪造' FROM dbo.sql练习表")
        << 1;
    QTest::newRow("another's record") << QStringLiteral("INSERT INTO dbo.练习记录 (登录名, 编号, 时间, 完成) VALUES "
                                                        "(N'stu_b', 2, '2026-01-01T08:00:00.000', 1)")
                                      << 1;
    QTest::newRow("change records") << QStringLiteral("UPDATE dbo.练习记录 SET 完成 = 1, 登录名 = N'stu_a'") << 1;
    QTest::newRow("delete records") << QStringLiteral("DELETE FROM dbo.练习记录") << 1;
    QTest::newRow("change through the view") << QStringLiteral("UPDATE dbo.我的练习记录 SET 完成 = 0") << 1;
}

void TestRemoteAttempts::learnerReadsAndChangesOnlyOwnRecords()
{
    QFETCH(QString, sql);
    QFETCH(int, ownAfter);
    QVERIFY(recordAs(QStringLiteral("stu_a"), QStringLiteral("(2, '2026-01-01 08:00', 1)")));
    QVERIFY(recordAs(QStringLiteral("stu_b"), QStringLiteral("(2, '2026-01-01 08:00', 0)")));
    DatabaseConnection learner;
    QVERIFY2(learner.connectSqlServer(RemoteServer::address(), QStringLiteral("mstest"), QStringLiteral("stu_a"),
                                      passwordOf(QStringLiteral("stu_a"))),
             qPrintable(learner.lastError()));
    learner.executeSql(sql);
    // Whatever was tried, the view shows the learner's own rows, the other
    // learner's row is as it was, and the table gives away none of it
    // (SQL Server refuses the read; the stand-in shows no row).
    RecordSet rs;
    rs.bindConnection(&learner);
    QVERIFY2(rs.open(QStringLiteral("SELECT 登录名, 完成 FROM dbo.我的练习记录 ORDER BY 序号")),
             qPrintable(learner.lastError()));
    QCOMPARE(rs.recordCount(), ownAfter);
    for (int row = 0; row < rs.recordCount(); ++row)
        QCOMPARE(rs.textAt(row, 0), QStringLiteral("stu_a"));
    QCOMPARE(rs.textAt(0, 1), QStringLiteral("1"));
    rs.close();
    QCOMPARE(RemoteServer::value(QStringLiteral("SELECT count(*) FROM 练习记录")), QString::number(ownAfter + 1));
    QCOMPARE(RemoteServer::rows(QStringLiteral("SELECT 编号, 完成 FROM 练习记录 WHERE 登录名 = 'stu_b'")),
             (QList<QStringList>{{QStringLiteral("2"), QStringLiteral("0")}}));
    if (rs.open(QStringLiteral("SELECT 登录名 FROM dbo.练习记录 WHERE 登录名 <> N'stu_a'")))
        QCOMPARE(rs.recordCount(), 0);
}

void TestRemoteAttempts::hintsBesideTheVerdict_data()
{
    QTest::addColumn<bool>("older");
    QTest::newRow("the hints kept") << false;
    // A database made before the hints were kept: no column, no procedure.
    QTest::newRow("older database") << true;
}

void TestRemoteAttempts::hintsBesideTheVerdict()
{
    QFETCH(bool, older);
    if (older)
        QVERIFY(
            RemoteServer::exec(QStringLiteral("DROP PROCEDURE dbo.记录提示; ALTER TABLE 练习记录 DROP COLUMN 提示")));
    openLearner(QStringLiteral("stu_a"));
    QVERIFY(m_program->select(solveItem));
    HintLadder &ladder = m_program->window->exercises().ladder();
    qint64 now = 1000000;
    ladder.now = [&now] { return now; };
    const auto next = [&] {
        now += HintLadder::gateSeconds * 1000;
        const bool opened = ladder.next();
        m_program->window->exercises().counterexample().cancel();
        if (QDialog *data = m_program->window->exercises().counterexample().dialog())
            data->close();
        return QTest::qWaitFor([&ladder] { return !ladder.searching(); }, 20000) && opened;
    };
    run(wrongText);
    QVERIFY(next());
    QVERIFY(next());
    QCOMPARE(ladder.level(), HintLadder::Level::Data);
    run(wrongText);
    QVERIFY(next());
    QCOMPARE(ladder.level(), HintLadder::Level::Place);
    // Every record and every level went: nothing waits.
    QCOMPARE(m_program->window->attemptLog()->outbox().pendingCount(), 0);
    const QString solveId = itemId(solveItem);
    QCOMPARE(serverRecords(),
             (QStringList{QStringLiteral("stu_a|%1|0|%2").arg(solveId, wrongText),
                          QStringLiteral("stu_a|%1|0|%2").arg(solveId, wrongText)}));
    if (!older)
        QCOMPARE(RemoteServer::rows(QStringLiteral("SELECT coalesce(提示, '') FROM 练习记录 ORDER BY 序号")),
                 (QList<QStringList>{{QStringLiteral("方向、数据")}, {QStringLiteral("定位")}}));

    // The teacher sees them beside each attempt.
    openAs(RemoteServer::user(), RemoteServer::password());
    ClassProgressPage *page = m_program->window->classProgress();
    QVERIFY(page);
    page->finishRechecks();
    const int chapter = chapterOf(page->table(), QStringLiteral("子查询"));
    QVERIFY(chapter >= 0);
    QVERIFY(page->showAttempts(1, chapter + ClassProgressPage::firstChapterColumn));
    // The learner's cell says how many attempts were followed by hints.
    QCOMPARE(page->table().learners.at(0).cells.at(chapter).hinted, older ? 0 : 2);
    GridControl &attempts = *page->attemptsGrid();
    QCOMPARE(attempts.rowCount(), 3);
    QCOMPARE(attempts.getCell(0, 6), QStringLiteral("之后看的提示"));
    QCOMPARE(attempts.getCell(1, 6), older ? QString() : QStringLiteral("方向、数据"));
    QCOMPARE(attempts.getCell(2, 6), older ? QString() : QStringLiteral("定位"));
}

void TestRemoteAttempts::marksComeFromTheServerOnAnotherMachine()
{
    openLearner(QStringLiteral("stu_a"));
    QVERIFY(m_program->select(solveItem));
    run(solveText);
    QVERIFY(statusText().contains(QStringLiteral("练习完成！")));

    // The same login on a machine without its exercises.json.
    openLearner(QStringLiteral("stu_a"));
    QVERIFY(!QFile::exists(m_program->workspace.dir() + QStringLiteral("/exercises.json")));
    QTreeWidgetItem *item = m_program->select(solveItem);
    QVERIFY(item);
    QVERIFY(item->data(0, ExerciseBoard::SolvedRole).toBool());
    QTreeWidgetItem *other = m_program->select(missItem);
    QVERIFY(other);
    QVERIFY(!other->data(0, ExerciseBoard::SolvedRole).toBool());
    // Another learner's solution is not this one's.
    openLearner(QStringLiteral("stu_b"));
    item = m_program->select(solveItem);
    QVERIFY(item);
    QVERIFY(!item->data(0, ExerciseBoard::SolvedRole).toBool());
}

void TestRemoteAttempts::teacherPageCountsTheClass()
{
    const QString chapterOfSolve = QStringLiteral("子查询");
    for (const QString &login : {QStringLiteral("stu_a"), QStringLiteral("stu_b")}) {
        openLearner(login);
        QVERIFY(m_program->select(solveItem));
        run(wrongText);
        if (login == QStringLiteral("stu_a")) {
            run(solveText);
            run(solveText);
        }
    }

    openAs(RemoteServer::user(), RemoteServer::password());
    ClassProgressPage *page = m_program->window->classProgress();
    QVERIFY(page);
    QVERIFY(page->page());
    QCOMPARE(c().选择夹1->pageTitled(ClassProgressPage::title()), page->page());
    page->finishRechecks();
    QVERIFY(!page->rechecking());
    const ClassProgress::Table &table = page->table();
    int chapter = -1;
    for (int i = 0; i < table.chapters.size(); ++i) {
        if (table.chapters[i].name == chapterOfSolve)
            chapter = i;
    }
    QVERIFY(chapter >= 0);
    QVERIFY(table.chapters[chapter].exercises > 0);
    QCOMPARE(table.learners.size(), 2);
    QCOMPARE(table.learners[0].login, QStringLiteral("stu_a"));
    // Solved twice is one exercise solved; every attempt counts.
    QCOMPARE(table.learners[0].cells[chapter].solved, 1);
    QCOMPARE(table.learners[0].cells[chapter].refused, 0);
    QCOMPARE(table.learners[0].cells[chapter].attempts, 3);
    QCOMPARE(table.learners[1].cells[chapter].solved, 0);
    QCOMPARE(table.learners[1].cells[chapter].attempts, 1);
    QCOMPARE(table.learners[1].attempts, 1);
    QVERIFY(!table.learners[0].last.isEmpty());

    GridControl &grid = *page->classGrid();
    // A row per learner and the totals.
    QCOMPARE(grid.rowCount(), 4);
    QCOMPARE(grid.getCell(0, chapter + ClassProgressPage::firstChapterColumn),
             QStringLiteral("%1（%2题）").arg(chapterOfSolve).arg(table.chapters[chapter].exercises));
    QCOMPARE(grid.getCell(1, 0), QStringLiteral("stu_a"));
    QCOMPARE(grid.getCell(1, chapter + ClassProgressPage::firstChapterColumn),
             QStringLiteral("1/%1（3次）").arg(table.chapters[chapter].exercises));

    // The learner's attempts in the chapter, in order, with statements and verdicts.
    QVERIFY(page->showAttempts(1, chapter + ClassProgressPage::firstChapterColumn));
    GridControl &attempts = *page->attemptsGrid();
    QCOMPARE(attempts.rowCount(), 4);
    QCOMPARE(attempts.getCell(1, 3), QStringLiteral("未完成"));
    QCOMPARE(attempts.getCell(1, 5), wrongText);
    QCOMPARE(attempts.getCell(2, 3), QStringLiteral("完成"));
    QCOMPARE(attempts.getCell(2, 2), solveItem);
    // A double-click on the other learner's cell shows theirs, and so does
    // Enter on it, for a teacher who works by keyboard.
    GridControl *classGrid = page->classGrid();
    const QModelIndex otherCell = classGrid->model()->index(2, chapter + ClassProgressPage::firstChapterColumn);
    emit classGrid->doubleClicked(otherCell);
    emit classGrid->activated(otherCell); // what the view sends with a double-click
    QCOMPARE(attempts.rowCount(), 2);
    QCOMPARE(attempts.getCell(1, 3), QStringLiteral("未完成"));
    QVERIFY(page->showAttempts(1, chapter + ClassProgressPage::firstChapterColumn));
    classGrid->setFocus();
    classGrid->setCurrentIndex(otherCell);
    QTest::keyClick(classGrid, Qt::Key_Return);
    QCOMPARE(attempts.rowCount(), 2);
    QCOMPARE(attempts.getCell(1, 3), QStringLiteral("未完成"));
    QVERIFY(!page->showAttempts(0, chapter + ClassProgressPage::firstChapterColumn));
    QVERIFY(!page->showAttempts(1, 0));

    // The filter by name; a refresh reads new records.
    page->filterEdit()->setText(QStringLiteral("B"));
    QCOMPARE(grid.rowCount(), 3);
    QCOMPARE(grid.getCell(1, 0), QStringLiteral("stu_b"));
    QVERIFY(recordAs(QStringLiteral("stu_c"), QStringLiteral("(%1, '2026-01-01 08:00', 1)").arg(itemId(solveItem))));
    page->filterEdit()->clear();
    QVERIFY(page->refresh());
    QCOMPARE(grid.rowCount(), 5);
    QCOMPARE(grid.getCell(3, 0), QStringLiteral("stu_c"));
    // A refresh reads the solved records added since the last reading, and
    // all of them again once an earlier one went.
    const auto claimsOf = [&](const QString &login) {
        int n = 0;
        for (const ClassProgress::ClaimGroup &group : page->table().claims)
            n += group.login == login ? int(group.claims.size()) : 0;
        return n;
    };
    QCOMPARE(page->table().claims.size(), 2);
    QCOMPARE(claimsOf(QStringLiteral("stu_a")), 2);
    QCOMPARE(claimsOf(QStringLiteral("stu_c")), 1);
    QVERIFY(recordAs(QStringLiteral("stu_c"), QStringLiteral("(%1, '2026-01-01 09:00', 1)").arg(itemId(solveItem))));
    QVERIFY(page->refresh());
    QCOMPARE(page->table().claims.size(), 2);
    QCOMPARE(claimsOf(QStringLiteral("stu_c")), 2);
    QVERIFY(RemoteServer::exec(QStringLiteral("DELETE FROM 练习记录 WHERE 登录名 = 'stu_a' AND 完成 = 1")));
    QVERIFY(page->refresh());
    QCOMPARE(page->table().claims.size(), 1);
    QCOMPARE(claimsOf(QStringLiteral("stu_a")), 0);
    QCOMPARE(claimsOf(QStringLiteral("stu_c")), 2);

    // The teacher's own verdicts are no learner's attempts: shown, not recorded, nothing told.
    QVERIFY(m_program->select(solveItem));
    run(solveText);
    QVERIFY2(statusText().endsWith(QStringLiteral("练习完成！")), qPrintable(statusText()));
    QCOMPARE(RemoteServer::value(QStringLiteral("SELECT count(*) FROM 练习记录 WHERE 登录名 = 'sa'")),
             QStringLiteral("0"));
}

void TestRemoteAttempts::learnerHasNoClassPage()
{
    openLearner(QStringLiteral("stu_a"));
    ClassProgressPage *page = m_program->window->classProgress();
    QVERIFY(!page || !page->page());
    QVERIFY(!c().选择夹1->pageTitled(ClassProgressPage::title()));
}

void TestRemoteAttempts::csvOfTheClass()
{
    // A chapter name with a comma and quotes, and a learner's record in it.
    QVERIFY(RemoteServer::exec(QStringLiteral("UPDATE sql信息表 SET 事件 = '简单, \"基础\"查询' WHERE 编号 = 1")));
    QVERIFY(recordAs(QStringLiteral("学员甲"),
                     QStringLiteral("(2, '2026-01-01 08:00', 1, (SELECT 答案 FROM 练习答案 WHERE 编号 = 2))"),
                     QStringLiteral("(编号, 时间, 完成, 语句)")));
    openAs(RemoteServer::user(), RemoteServer::password());
    ClassProgressPage *page = m_program->window->classProgress();
    QVERIFY(page && page->page());
    page->finishRechecks();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("班级进度.csv"));
    m_program->messages.savePaths = {path};
    QVERIFY(page->exportCsv());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    // Login and name, then each chapter's solved exercises and attempts in
    // columns of their own, so a spreadsheet adds them up.
    QVERIFY2(lines[0].startsWith(QStringLiteral("登录名,姓名,\"简单, \"\"基础\"\"查询 完成（共")),
             qPrintable(lines[0]));
    QVERIFY2(lines[0].contains(QStringLiteral("题）\",\"简单, \"\"基础\"\"查询 尝试次数\",")), qPrintable(lines[0]));
    QVERIFY2(lines[0].endsWith(QStringLiteral(",完成合计,尝试次数,最后活动")), qPrintable(lines[0]));
    QVERIFY2(lines[1].startsWith(QStringLiteral("学员甲,\"\",1,1,0,0,")), qPrintable(lines[1]));
    QVERIFY2(lines[1].endsWith(QStringLiteral(",1,1,2026-01-01 08:00:00")), qPrintable(lines[1]));
    QCOMPARE(lines[1].count(QLatin1Char(',')), lines[0].count(QLatin1Char(',')) - 2);
    // A cancelled dialog writes nothing.
    QVERIFY(!page->exportCsv());
}

void TestRemoteAttempts::refusedRecordWaitsAndGoesLater()
{
    QVERIFY(RemoteServer::exec(QStringLiteral("REVOKE EXECUTE ON PROCEDURE dbo.记录练习 FROM 练习学员")));
    openLearner(QStringLiteral("stu_a"));
    QVERIFY(m_program->select(solveItem));
    run(solveText);
    // The verdict as always, the mark too; the status bar says once that the record waits.
    QVERIFY2(statusText().contains(QStringLiteral("练习完成！")), qPrintable(statusText()));
    QVERIFY2(statusText().contains(QStringLiteral("之后会自动补交")), qPrintable(statusText()));
    QVERIFY2(c().状态条1->notice().endsWith(QStringLiteral("练习记录暂时写不到服务器，已保存在本机，之后会自动补交。")),
             qPrintable(c().状态条1->notice()));
    QVERIFY(m_program->messages.shown.isEmpty());
    QVERIFY(m_program->select(solveItem)->data(0, ExerciseBoard::SolvedRole).toBool());
    run(wrongText);
    QVERIFY2(!statusText().contains(QStringLiteral("补交")), qPrintable(statusText()));
    QVERIFY(serverRecords().isEmpty());

    // Kept in the workspace across a restart, and sent, oldest first, once the right is back.
    m_program->open();
    QCOMPARE(m_program->window->attemptLog()->outbox().pendingCount(), 2);
    QVERIFY(RemoteServer::exec(QStringLiteral("GRANT EXECUTE ON PROCEDURE dbo.记录练习 TO 练习学员")));
    QVERIFY(m_program->select(missItem));
    run(missText);
    const QString solveId = itemId(solveItem);
    QCOMPARE(serverRecords(),
             (QStringList{
                 QStringLiteral("stu_a|%1|1|%2").arg(solveId, solveText),
                 QStringLiteral("stu_a|%1|0|%2").arg(solveId, wrongText),
                 QStringLiteral("stu_a|%1|0|%2").arg(itemId(missItem), missText),
             }));
    QCOMPARE(m_program->window->attemptLog()->outbox().pendingCount(), 0);
}

void TestRemoteAttempts::lostLinkKeepsTheVerdictAndSendsAfterReconnecting()
{
    openLearner(QStringLiteral("stu_a"));
    QVERIFY(m_program->select(solveItem));
    run(solveText);
    QCOMPARE(serverRecords().size(), 1);

    // The link breaks right after a verdict: its record cannot go.
    QVERIFY(RemoteServer::exec(
        QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = 'stu_a'")));
    QVERIFY(m_program->window->attemptLog());
    AttemptLog &log = *m_program->window->attemptLog();
    const QString note = log.record(itemId(solveItem).toInt(), ExerciseVerdict::Kind::Differs,
                                    QStringLiteral("少了 1 行"), QStringLiteral("SELECT 2 AS y"));
    QVERIFY2(note.contains(QStringLiteral("补交")), qPrintable(note));
    QCOMPARE(log.outbox().pendingCount(), 1);
    QCOMPARE(serverRecords().size(), 1);

    // The next run connects again, gives its verdict and sends both.
    run(solveText);
    QVERIFY2(statusText().contains(QStringLiteral("练习完成！")), qPrintable(statusText()));
    QCOMPARE(log.outbox().pendingCount(), 0);
    const QStringList records = serverRecords();
    QCOMPARE(records.size(), 3);
    QCOMPARE(records[1], QStringLiteral("stu_a|%1|0|SELECT 2 AS y").arg(itemId(solveItem)));
}

void TestRemoteAttempts::serverDownIsToldOnSelecting()
{
    openLearner(QStringLiteral("stu_a"));
    QVERIFY(m_program->select(missItem));
    const QString shownText = c().statementText();
    const QString shownName = c().编辑框_事件名称->text();
    QVERIFY(c().执行按钮->isEnabled());

    // The server goes away and takes no new session for the login.
    QVERIFY(RemoteServer::exec(QStringLiteral("ALTER ROLE stu_a NOLOGIN")));
    auto loginBack = qScopeGuard([] { RemoteServer::exec(QStringLiteral("ALTER ROLE stu_a LOGIN")); });
    QVERIFY(RemoteServer::exec(
        QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = 'stu_a'")));
    const QString down = QStringLiteral("与服务器的连接已断开，正在重新连接…");
    m_program->select(solveItem);
    QCOMPARE(c().状态条1->partText(0).trimmed(), down);
    QCOMPARE(c().状态条1->notice(), down);
    // The last item's texts stay, and 执行语句 with them.
    QCOMPARE(c().statementText(), shownText);
    QCOMPARE(c().编辑框_事件名称->text(), shownName);
    QVERIFY(c().执行按钮->isEnabled());

    // Back: the next selection shows the item and says so.
    QVERIFY(RemoteServer::exec(QStringLiteral("ALTER ROLE stu_a LOGIN")));
    m_program->select(missItem);
    m_program->select(solveItem);
    QCOMPARE(c().编辑框_事件名称->text(), solveItem);
    QCOMPARE(c().状态条1->notice(), QString());
}

void TestRemoteAttempts::recordWaitsForTheLearnersTransaction()
{
    QVERIFY(RemoteServer::exec(QStringLiteral("GRANT UPDATE ON 部门表 TO stu_a")));
    openLearner(QStringLiteral("stu_a"));
    QVERIFY(m_program->select(missItem));
    run(QStringLiteral("BEGIN TRANSACTION"));
    run(QStringLiteral("UPDATE 部门表 SET 部门名称 = N'改过' WHERE 部门编号 = 1"));
    run(missText);
    QVERIFY2(m_program->messages.shown.isEmpty(), qPrintable(m_program->messages.texts().join(QLatin1Char('\n'))));
    QVERIFY2(statusText().contains(QStringLiteral("与答案不同")), qPrintable(statusText()));
    // Nothing written inside the learner's transaction: the record waits,
    // and the transaction is still open with the learner's change in it.
    QVERIFY(m_program->window->attemptLog());
    AttemptLog &log = *m_program->window->attemptLog();
    QCOMPARE(log.outbox().pendingCount(), 1);
    QVERIFY2(!statusText().contains(QStringLiteral("补交")), qPrintable(statusText()));
    QVERIFY(serverRecords().isEmpty());
    bool open = false;
    QVERIFY(c().数据库连接->readTransactionOpen(open));
    QVERIFY(open);
    const QString name = QStringLiteral("SELECT 部门名称 FROM 部门表 WHERE 部门编号 = 1");
    RecordSet own;
    own.bindConnection(c().数据库连接);
    QVERIFY(own.open(name));
    QCOMPARE(own.textAt(0, 0), QStringLiteral("改过"));
    own.close();
    // The learner's COMMIT keeps the learner's work; the record goes after it.
    run(QStringLiteral("COMMIT TRANSACTION"));
    QCOMPARE(log.outbox().pendingCount(), 0);
    QCOMPARE(serverRecords(), QStringList{QStringLiteral("stu_a|%1|0|%2").arg(itemId(missItem), missText)});
    QCOMPARE(RemoteServer::value(name), QStringLiteral("改过"));
}

void TestRemoteAttempts::thirtyLearnersAtOnceWhileTheTeacherRefreshes()
{
    constexpr int learners = 30;
    constexpr int attemptsEach = 10;
    QStringList logins;
    for (int i = 1; i <= learners; ++i) {
        logins.append(QStringLiteral("load%1").arg(i, 2, 10, QLatin1Char('0')));
        QVERIFY(makeLearner(logins.last()));
    }
    const int item = itemId(solveItem).toInt();
    QTemporaryDir dir;
    std::atomic<int> unsent{0};
    std::atomic<int> connectFailures{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (const QString &login : logins) {
        threads.emplace_back([&, login] {
            ProgramState state;
            state.sqlServerMode = 1;
            state.serverAddress = RemoteServer::address();
            state.serverUser = login;
            DatabaseConnection connection;
            if (!connection.connectSqlServer(state.serverAddress, QStringLiteral("mstest"), login, passwordOf(login))) {
                ++connectFailures;
                return;
            }
            AttemptLog log({.state = &state, .数据库连接 = &connection}, dir.filePath(login + QStringLiteral(".json")));
            for (int n = 0; n < attemptsEach; ++n) {
                const ExerciseVerdict verdict = n % 3 == 0
                    ? ExerciseVerdict::solved()
                    : ExerciseVerdict::differs(ExerciseRules::shapeDifference(1, 1, 1, 2));
                log.record(item, verdict.kind(), verdict.detail(), QStringLiteral("SELECT %1 AS n").arg(n));
            }
            if (log.flush() != AttemptLog::Sending::Sent)
                unsent += log.outbox().pendingCount();
        });
    }
    // The teacher's view reads the class again and again meanwhile.
    DatabaseConnection teacher;
    QVERIFY(teacher.connectSqlServer(RemoteServer::address(), QStringLiteral("mstest"), RemoteServer::user(),
                                     RemoteServer::password()));
    int refreshes = 0;
    std::thread watcher([&] {
        for (auto &t : threads)
            t.join();
        done = true;
    });
    QString refreshError;
    while (!done) {
        ClassProgress::Table table;
        if (!ClassProgress::read(teacher, table, refreshError))
            break;
        ++refreshes;
    }
    watcher.join();
    QVERIFY2(refreshError.isEmpty(), qPrintable(refreshError));
    QCOMPARE(connectFailures.load(), 0);
    QCOMPARE(unsent.load(), 0);
    QVERIFY(refreshes > 0);

    ClassProgress::Table table;
    QString error;
    QVERIFY2(ClassProgress::read(teacher, table, error), qPrintable(error));
    QCOMPARE(table.learners.size(), learners);
    // Each learner's solved records name one exercise, which waits for the
    // page's re-check (their statements read no table: it would not pass).
    for (const ClassProgress::Learner &learner : table.learners) {
        QCOMPARE(learner.attempts, attemptsEach);
        QCOMPARE(learner.unchecked, 1);
        QCOMPARE(learner.solved, 0);
    }
    QCOMPARE(RemoteServer::rows(QStringLiteral("SELECT 登录名, count(*), count(DISTINCT 语句) FROM 练习记录 "
                                               "GROUP BY 登录名 HAVING count(*) <> 10 OR count(DISTINCT 语句) <> 10")),
             QList<QStringList>());
}

void TestRemoteAttempts::olderDatabaseWithoutTheProcedure()
{
    // A database set up before the procedure: learners insert into the table.
    QVERIFY(RemoteServer::exec(QStringLiteral("DROP PROCEDURE dbo.记录练习; GRANT INSERT ON 练习记录 TO 练习学员")));
    openLearner(QStringLiteral("stu_a"));
    QVERIFY(m_program->select(solveItem));
    run(wrongText);
    run(solveText);
    QVERIFY2(statusText().contains(QStringLiteral("练习完成！")), qPrintable(statusText()));
    QVERIFY2(!statusText().contains(QStringLiteral("补交")), qPrintable(statusText()));
    QCOMPARE(m_program->window->attemptLog()->outbox().pendingCount(), 0);
    const QString solveId = itemId(solveItem);
    QCOMPARE(serverRecords(),
             (QStringList{QStringLiteral("stu_a|%1|0|%2").arg(solveId, wrongText),
                          QStringLiteral("stu_a|%1|1|%2").arg(solveId, solveText)}));
}

void TestRemoteAttempts::procedureOfTheScriptOnTheServer()
{
    // The procedure and the rights exactly as data/mstest.sql makes them,
    // run through the test server as the teacher, twice (the script may run
    // again), in place of the fixture's own.
    QFile file(QStringLiteral(QORVEX_SOURCE_DIR "/data/mstest.sql"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList all = ClassScript::batches(QString::fromUtf8(file.readAll()));
    QStringList batches;
    for (int i = 0; i + 1 < all.size(); ++i) {
        if (all.at(i).trimmed().startsWith(QStringLiteral("CREATE OR ALTER PROCEDURE dbo.记录练习")))
            batches << all.at(i) << all.at(i + 1);
    }
    QCOMPARE(batches.size(), 2);
    QVERIFY2(batches.at(1).contains(QStringLiteral("GRANT EXECUTE ON dbo.记录练习 TO 练习学员")),
             qPrintable(batches.at(1)));
    // And the procedure that puts the hints shown beside the last record.
    for (int i = 0; i + 1 < all.size(); ++i) {
        if (all.at(i).trimmed().startsWith(QStringLiteral("CREATE OR ALTER PROCEDURE dbo.记录提示")))
            batches << all.at(i) << all.at(i + 1);
    }
    QCOMPARE(batches.size(), 4);
    QVERIFY2(batches.at(3).contains(QStringLiteral("GRANT EXECUTE ON dbo.记录提示 TO 练习学员")),
             qPrintable(batches.at(3)));
    QVERIFY(RemoteServer::exec(QStringLiteral(
        "DROP PROCEDURE dbo.记录练习; DROP PROCEDURE dbo.记录提示; GRANT INSERT ON 练习记录 TO 练习学员")));
    DatabaseConnection teacher;
    QVERIFY(teacher.connectSqlServer(RemoteServer::address(), QStringLiteral("mstest"), RemoteServer::user(),
                                     RemoteServer::password()));
    for (int round = 0; round < 2; ++round) {
        for (const QString &batch : batches)
            QVERIFY2(teacher.executeSql(batch), qPrintable(batch + QLatin1Char('\n') + teacher.lastError()));
    }

    openLearner(QStringLiteral("stu_a"));
    QVERIFY(m_program->select(solveItem));
    run(solveText);
    QVERIFY2(statusText().contains(QStringLiteral("练习完成！")), qPrintable(statusText()));
    QCOMPARE(m_program->window->attemptLog()->outbox().pendingCount(), 0);
    QCOMPARE(serverRecords(), QStringList{QStringLiteral("stu_a|%1|1|%2").arg(itemId(solveItem), solveText)});
    // The INSERT the old script granted is taken back.
    QVERIFY(
        !runAsLearner(QStringLiteral("stu_a"),
                      {QStringLiteral("INSERT INTO dbo.练习记录 (编号, 完成) VALUES (%1, 1)").arg(itemId(solveItem))}));
    QCOMPARE(serverRecords().size(), 1);
    QVERIFY(
        runAsLearner(QStringLiteral("stu_a"),
                     {QStringLiteral("EXEC dbo.记录提示 @编号 = %1, @提示 = N'方向、数据'").arg(itemId(solveItem))}));
    QCOMPARE(RemoteServer::value(QStringLiteral("SELECT 提示 FROM 练习记录")), QStringLiteral("方向、数据"));
}

void TestRemoteAttempts::teacherPageRechecksSolvedRecords()
{
    struct Case
    {
        QString login;
        /// What the teacher's page counts in the chapter (refused -1: every
        /// exercise of it), and the verdict of the learner's newest record there.
        int solved;
        int refused;
        QString verdict;
    };
    const QString solveId = itemId(solveItem);
    const QString chapterOfSolve = QStringLiteral("子查询");
    // A real solution, through the program.
    openLearner(QStringLiteral("stu_a"));
    QVERIFY(m_program->select(solveItem));
    run(solveText);
    QVERIFY2(statusText().contains(QStringLiteral("练习完成！")), qPrintable(statusText()));
    // A record claiming a solution whose statement does not give the answer,
    // written by calling the procedure from another client.
    QVERIFY(runAsLearner(
        QStringLiteral("stu_b"),
        {QStringLiteral("EXEC dbo.记录练习 @编号 = %1, @完成 = 1, @语句 = N'%2'").arg(solveId, wrongText)}));
    // A record the teacher (dbo) wrote in a learner's name, without a statement.
    QVERIFY(makeLearner(QStringLiteral("stu_c")));
    QVERIFY(RemoteServer::exec(QStringLiteral("ALTER TABLE 练习记录 DROP CONSTRAINT \"CK_练习记录_本人\"; "
                                              "INSERT INTO 练习记录 (登录名, 编号, 完成) VALUES ('stu_c', %1, 1)")
                                   .arg(solveId)));
    // Every exercise "solved" by a learner on a database that still grants INSERT.
    QVERIFY(makeLearner(QStringLiteral("stu_d")));
    QVERIFY(RemoteServer::exec(QStringLiteral("GRANT INSERT ON 练习记录 TO 练习学员")));
    QVERIFY(runAsLearner(QStringLiteral("stu_d"),
                         {QStringLiteral("INSERT INTO dbo.练习记录 (编号, 完成, 语句) "
                                         "SELECT 编号, 1, N'伪造' FROM dbo.练习答案")}));
    const QList<Case> cases{
        {QStringLiteral("stu_a"), 1, 0, QStringLiteral("完成")},
        {QStringLiteral("stu_b"), 0, 1, ClassProgress::refusedText},
        {QStringLiteral("stu_c"), 0, 1, ClassProgress::refusedText},
        {QStringLiteral("stu_d"), 0, -1, ClassProgress::refusedText},
    };

    openAs(RemoteServer::user(), RemoteServer::password());
    ClassProgressPage *page = m_program->window->classProgress();
    QVERIFY(page && page->page());
    // Stopped, the exercises not re-checked wait and do not count; every
    // claimed exercise is solved, refused or waiting.
    page->stopRechecks();
    QVERIFY(!page->rechecking());
    for (const ClassProgress::Learner &learner : page->table().learners) {
        int claimed = 0;
        for (const ClassProgress::ClaimGroup &group : page->table().claims)
            claimed += group.login == learner.login ? 1 : 0;
        QCOMPARE(learner.solved + learner.refused + learner.unchecked, claimed);
    }
    QVERIFY(page->refresh());
    page->finishRechecks();
    QVERIFY(!page->rechecking());
    const ClassProgress::Table &table = page->table();
    int chapter = -1;
    for (int i = 0; i < table.chapters.size(); ++i) {
        if (table.chapters[i].name == chapterOfSolve)
            chapter = i;
    }
    QVERIFY(chapter >= 0);
    QCOMPARE(table.learners.size(), cases.size());
    GridControl &grid = *page->classGrid();
    for (int row = 0; row < cases.size(); ++row) {
        Case expected = cases.at(row);
        if (expected.refused < 0)
            expected.refused = table.chapters.at(chapter).exercises;
        const ClassProgress::Learner &learner = table.learners.at(row);
        QCOMPARE(learner.login, expected.login);
        const ClassProgress::Cell &cell = learner.cells.at(chapter);
        QCOMPARE(cell.solved, expected.solved);
        QCOMPARE(cell.refused, expected.refused);
        QCOMPARE(cell.unchecked, 0);
        const QString text = grid.getCell(row + 1, chapter + ClassProgressPage::firstChapterColumn);
        QCOMPARE(text.contains(ClassProgress::refusedText), expected.refused > 0);
        QCOMPARE(grid.backColour(row + 1, chapter + ClassProgressPage::firstChapterColumn)
                     == ClassProgress::refusedColour,
                 expected.refused > 0);
        QVERIFY(page->showAttempts(row + 1, chapter + ClassProgressPage::firstChapterColumn));
        GridControl &attempts = *page->attemptsGrid();
        QCOMPARE(attempts.getCell(attempts.rowCount() - 1, 3), expected.verdict);
        if (expected.refused > 0)
            QVERIFY2(attempts.getCell(attempts.rowCount() - 1, 4).startsWith(QStringLiteral("复核：")),
                     qPrintable(attempts.getCell(attempts.rowCount() - 1, 4)));
    }
    // Nothing of the forged class counts: not one exercise of stu_d.
    QCOMPARE(table.learners.at(3).solved, 0);
    QVERIFY(table.learners.at(3).refused > 10);
    QCOMPARE(table.learners.at(0).solved, 1);

    // The findings are kept: a refresh re-checks nothing again.
    const int checked = int(page->rechecks().size());
    QVERIFY(page->refresh());
    QVERIFY(!page->rechecking());
    QCOMPARE(int(page->rechecks().size()), checked);
    QCOMPARE(page->table().learners.at(1).cells.at(chapter).refused, 1);
    // A later real solution of stu_b is re-checked on the next refresh and counts.
    QVERIFY(runAsLearner(QStringLiteral("stu_b"),
                         {QStringLiteral("EXEC dbo.记录练习 @编号 = %1, @完成 = 1, @语句 = N'%2'")
                              .arg(solveId, QString(solveText).replace(QLatin1Char('\''), QStringLiteral("''")))}));
    QVERIFY(page->refresh());
    QVERIFY(page->rechecking());
    page->finishRechecks();
    QCOMPARE(page->table().learners.at(1).cells.at(chapter).solved, 1);
    QCOMPARE(page->table().learners.at(1).cells.at(chapter).refused, 0);
    QCOMPARE(int(page->rechecks().size()), checked + 1);
}

void TestRemoteAttempts::rosterNamesAndLearnersWhoHaveNotBegun()
{
    // stu_z is on the roster and has not begun; stu_b has records and is not on it.
    QVERIFY(writeRoster(
        {{QStringLiteral("stu_a"), QStringLiteral("张三")}, {QStringLiteral("stu_z"), QStringLiteral("赵 六")}}));
    const QString item = itemId(solveItem);
    QVERIFY(recordAs(QStringLiteral("stu_a"),
                     QStringLiteral("(%1, '2026-01-01 08:00', 0, '少了 1 行', 'SELECT 1 FROM 课程表')").arg(item),
                     QStringLiteral("(编号, 时间, 完成, 差异, 语句)")));
    QVERIFY(recordAs(QStringLiteral("stu_b"), QStringLiteral("(%1, '2026-01-01 09:00', 0)").arg(item)));

    openAs(RemoteServer::user(), RemoteServer::password());
    ClassProgressPage *page = m_program->window->classProgress();
    QVERIFY(page && page->page());
    page->finishRechecks();
    const ClassProgress::Table &table = page->table();
    QCOMPARE(table.learners.size(), 3);
    QCOMPARE(table.learners[0].name, QStringLiteral("张三"));
    QCOMPARE(table.learners[1].name, QString());
    QCOMPARE(table.learners[2].login, QStringLiteral("stu_z"));
    QCOMPARE(table.learners[2].attempts, 0);

    GridControl &grid = *page->classGrid();
    const int chapter = chapterOf(table, QStringLiteral("子查询"));
    QVERIFY(chapter >= 0);
    const int tail = ClassProgressPage::firstChapterColumn + int(table.chapters.size());
    QCOMPARE(grid.rowCount(), 5);
    QCOMPARE(grid.getCell(0, 1), QStringLiteral("姓名"));
    QCOMPARE(grid.getCell(1, 1), QStringLiteral("张三"));
    QCOMPARE(grid.getCell(3, 0), QStringLiteral("stu_z"));
    QCOMPARE(grid.getCell(3, 1), QStringLiteral("赵 六"));
    // Not begun: 0 in the totals, nothing in the chapters.
    QCOMPARE(grid.getCell(3, tail), QStringLiteral("0"));
    QCOMPARE(grid.getCell(3, tail + 1), QStringLiteral("0"));
    QCOMPARE(grid.getCell(3, ClassProgressPage::firstChapterColumn + chapter), QString());
    // The last verdict and statement of each learner.
    QCOMPARE(grid.getCell(1, tail + 3), QStringLiteral("未完成：少了 1 行"));
    QCOMPARE(grid.getCell(1, tail + 4), QStringLiteral("SELECT 1 FROM 课程表"));
    // The totals row says of how many.
    QCOMPARE(grid.getCell(4, 0), QStringLiteral("合计"));
    QCOMPARE(grid.getCell(4, ClassProgressPage::firstChapterColumn + chapter), QStringLiteral("0/3 人完成"));
    QCOMPARE(grid.getCell(4, tail + 1), QStringLiteral("2"));
    const QString status = page->page()->findChild<QLabel *>(QStringLiteral("标签_班级进度"))->text();
    QVERIFY2(status.startsWith(QStringLiteral("名单上 2 人，2/3 人已开始练习")), qPrintable(status));
    // The filter finds a learner by name.
    page->filterEdit()->setText(QStringLiteral("赵"));
    QCOMPARE(grid.rowCount(), 3);
    QCOMPARE(grid.getCell(1, 0), QStringLiteral("stu_z"));
    QCOMPARE(grid.getCell(2, ClassProgressPage::firstChapterColumn + chapter), QStringLiteral("0/1 人完成"));
    page->filterEdit()->clear();

    // The CSV: names beside logins, the learner who has not begun at 0.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("班级进度.csv"));
    QVERIFY(page->writeCsv(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines =
        QString::fromUtf8(file.readAll().mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    QVERIFY2(lines[1].startsWith(QStringLiteral("stu_a,张三,")), qPrintable(lines[1]));
    QVERIFY2(lines[3].startsWith(QStringLiteral("stu_z,赵 六,0,0,")), qPrintable(lines[3]));
    QVERIFY2(lines[3].endsWith(QStringLiteral(",0,0,\"\"")), qPrintable(lines[3]));
}

void TestRemoteAttempts::byExerciseAndCommonMistakes()
{
    const QString item = itemId(solveItem);
    const QString columns = QStringLiteral("(编号, 时间, 完成, 差异, 语句)");
    const QString twoColumns = QStringLiteral("SELECT p.姓名, p.编号 FROM 人员信息表 p");
    QVERIFY(recordAs(QStringLiteral("stu_a"),
                     QStringLiteral("(%1, '2026-01-01 08:00', 0, '列数不同：你的 2 列，答案 1 列', '%2'), "
                                    "(%1, '2026-01-01 08:01', 0, '列数不同：你的 2 列，答案 1 列', '%2'), "
                                    "(%1, '2026-01-01 08:02', 1, NULL, '%3')")
                         .arg(item, twoColumns, QString(solveText).replace(QLatin1String("'"), QLatin1String("''"))),
                     columns));
    QVERIFY(recordAs(
        QStringLiteral("stu_b"),
        QStringLiteral("(%1, '2026-01-01 09:00', 0, '列数不同：你的 3 列，答案 1 列', 'SELECT * FROM 课程表'), "
                       "(%1, '2026-01-01 09:01', 0, '行的顺序不同（从第 1 行起）', 'SELECT 姓名 FROM 人员信息表')")
            .arg(item),
        columns));

    openAs(RemoteServer::user(), RemoteServer::password());
    ClassProgressPage *page = m_program->window->classProgress();
    QVERIFY(page && page->page());
    page->finishRechecks();
    const ClassProgress::Table &table = page->table();
    int row = -1;
    for (int i = 0; i < table.exercises.size(); ++i) {
        if (table.exercises[i].itemId == item.toInt())
            row = i + 1;
    }
    QVERIFY(row > 0);
    GridControl &exercises = *page->exerciseGrid();
    QCOMPARE(exercises.rowCount(), int(table.exercises.size()) + 1);
    QCOMPARE(exercises.getCell(row, 2), solveItem);
    QCOMPARE(exercises.getCell(row, 3), QStringLiteral("1/2 人完成"));
    QCOMPARE(exercises.getCell(row, 4), QStringLiteral("5"));
    QCOMPARE(exercises.getCell(row, 5), QStringLiteral("列数不同（3 次）"));
    // An exercise nobody tried.
    const int other = row == 1 ? 2 : 1;
    QCOMPARE(exercises.getCell(other, 3), QStringLiteral("0/2 人完成"));
    QCOMPARE(exercises.getCell(other, 5), QString());

    // A double-click on the exercise: its mistakes, commonest first.
    emit exercises.activated(exercises.model()->index(row, 2));
    QCOMPARE(page->views()->currentIndex(), 2);
    QCOMPARE(page->views()->tabText(2), QStringLiteral("常见错误"));
    const QList<ClassMistakes::Mistake> &mistakes = page->mistakes();
    QCOMPARE(mistakes.size(), 2);
    QCOMPARE(mistakes[0].label, QStringLiteral("列（列数不同）"));
    QCOMPARE(mistakes[0].count, 3);
    QCOMPARE(mistakes[0].logins, (QStringList{QStringLiteral("stu_a"), QStringLiteral("stu_b")}));
    QCOMPARE(mistakes[1].label, QStringLiteral("排序（顺序不同）"));
    GridControl &grid = *page->mistakesGrid();
    QCOMPARE(grid.rowCount(), 3);
    QCOMPARE(grid.getCell(1, 0), QStringLiteral("列（列数不同）"));
    QCOMPARE(grid.getCell(1, 1), QStringLiteral("3"));
    QCOMPARE(grid.getCell(1, 2), QStringLiteral("2"));
    QCOMPARE(grid.getCell(1, 3), QStringLiteral("stu_a、stu_b"));
    QCOMPARE(grid.getCell(1, 4), twoColumns);
    // A double-click on a mistake lists its attempts below.
    emit grid.activated(grid.model()->index(1, 0));
    GridControl &attempts = *page->attemptsGrid();
    QCOMPARE(attempts.rowCount(), 4);
    QCOMPARE(attempts.getCell(3, 1), QStringLiteral("stu_b"));
    QCOMPARE(attempts.getCell(3, 5), QStringLiteral("SELECT * FROM 课程表"));
    QVERIFY(!page->showMistakeAttempts(3));
    QVERIFY(!page->showMistakes(0));
}

void TestRemoteAttempts::refreshesItselfOnlyWhileShown()
{
    openAs(RemoteServer::user(), RemoteServer::password());
    ClassProgressPage *page = m_program->window->classProgress();
    QVERIFY(page && page->page());
    page->finishRechecks();
    QCOMPARE(page->autoRefreshTimer()->interval(), ClassProgressPage::autoRefreshMs);
    QVERIFY(page->autoRefreshTimer()->isActive());
    page->autoRefreshTimer()->setInterval(50);
    TabControl *tabs = c().选择夹1;
    const int classTab = tabs->count() - 1;
    QCOMPARE(tabs->page(classTab), page->page());

    // Shown: a learner's new record turns up by itself.
    tabs->setCurrentIndex(classTab);
    QVERIFY(page->page()->isVisible());
    QCOMPARE(page->table().learners.size(), 0);
    QVERIFY(recordAs(QStringLiteral("stu_a"), QStringLiteral("(%1, '2026-01-01 08:00', 0)").arg(itemId(solveItem))));
    QTRY_COMPARE(page->table().learners.size(), 1);

    // Hidden: no reading at all.
    tabs->setCurrentIndex(0);
    QVERIFY(!page->page()->isVisible());
    const int readings = page->readings();
    QVERIFY(recordAs(QStringLiteral("stu_b"), QStringLiteral("(%1, '2026-01-01 08:00', 0)").arg(itemId(solveItem))));
    QTest::qWait(400);
    QCOMPARE(page->readings(), readings);
    QCOMPARE(page->table().learners.size(), 1);
    // Shown again: it follows again.
    tabs->setCurrentIndex(classTab);
    QTRY_COMPARE(page->table().learners.size(), 2);
}

void TestRemoteAttempts::classResetAsksThenEmptiesEverySchema()
{
    QVERIFY(writeRoster(
        {{QStringLiteral("stu_a"), QStringLiteral("张三")}, {QStringLiteral("stu_b"), QStringLiteral("李四")}}));
    for (const QString &login : {QStringLiteral("stu_a"), QStringLiteral("stu_b")}) {
        QVERIFY(runAsLearner(login,
                             {QStringLiteral("CREATE TABLE 我的表 (编号 int)"),
                              QStringLiteral("CREATE VIEW 我的视图 AS SELECT 编号 FROM 我的表")}));
        QVERIFY(recordAs(
            login, QStringLiteral("(%1, '2026-01-01 08:00', 0), (%1, localtimestamp, 0)").arg(itemId(solveItem))));
    }
    const auto ownObjects = [] {
        return RemoteServer::value(
            QStringLiteral("SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = "
                           "c.relnamespace WHERE n.nspname IN ('stu_a', 'stu_b') AND c.relkind IN "
                           "('r', 'v')"));
    };
    QCOMPARE(ownObjects(), QStringLiteral("4"));
    const QString dboTables =
        RemoteServer::value(QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = 'dbo'"));

    openAs(RemoteServer::user(), RemoteServer::password());
    ClassProgressPage *page = m_program->window->classProgress();
    QVERIFY(page && page->page());
    page->finishRechecks();
    page->resetPeriod()->setCurrentIndex(1); // today's records

    // Cancelled: the question names what would go, and nothing goes.
    m_program->messages.reset();
    m_program->messages.answers = {MessageService::Answer::Cancel};
    QVERIFY(!page->resetClass());
    QCOMPARE(m_program->messages.shown.size(), 1);
    const RecordingMessageService::Shown asked = m_program->messages.shown.first();
    QCOMPARE(asked.buttons, MessageService::Buttons::OkCancel);
    QCOMPARE(
        asked.text,
        QStringLiteral("将以每个学员的身份清空下列 2 名学员自己架构里的全部表和视图，让他们的练习数据回到课程开始时"
                       "的样子：\nstu_a（张三）、stu_b（李四）\n并删除今天的练习记录，共 2 条。\n"
                       "dbo 里全班共用的表不受影响。此操作不能撤销，确定要继续吗？"));
    QCOMPARE(ownObjects(), QStringLiteral("4"));
    QCOMPARE(RemoteServer::value(QStringLiteral("SELECT count(*) FROM 练习记录")), QStringLiteral("4"));

    // Agreed: every learner's tables and views go, today's records go, the older stay, dbo stays.
    m_program->messages.reset();
    QVERIFY(page->resetClass());
    QCOMPARE(ownObjects(), QStringLiteral("0"));
    QCOMPARE(RemoteServer::value(QStringLiteral("SELECT count(*) FROM 练习记录")), QStringLiteral("2"));
    QCOMPARE(RemoteServer::value(QStringLiteral("SELECT count(*) FROM 练习记录 WHERE 时间 < '2026-01-02'")),
             QStringLiteral("2"));
    QCOMPARE(RemoteServer::value(QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = 'dbo'")), dboTables);
    QCOMPARE(m_program->messages.shown.size(), 2);
    QCOMPARE(m_program->messages.shown.last().text, QStringLiteral("已清空 2 名学员的练习数据，删除练习记录 2 条。"));
    // The teacher's connection is the teacher's again.
    RecordSet rs;
    rs.bindConnection(c().数据库连接);
    QVERIFY(rs.open(QStringLiteral("SELECT SUSER_SNAME()")));
    QCOMPARE(rs.textAt(0, 0), RemoteServer::user());
}

QTEST_MAIN(TestRemoteAttempts)
#include "test_attempts.moc"
