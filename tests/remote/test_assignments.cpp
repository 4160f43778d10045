// SPDX-License-Identifier: GPL-3.0-or-later
// Assignments and exams on SQL Server: the teacher makes an assignment in
// the program, learners see it above the tree with their state per item and
// the time left, a solution after the closing time counts as late in the
// gradebook; while an exam runs its items offer no help in the program and
// their answers are kept from the learners' logins by the server.
#include "support/ProgramFixture.h"

#include "catalogue/CatalogueTree.h"
#include "classroom/AssignmentEditor.h"
#include "classroom/AssignmentPanel.h"
#include "classroom/ClassProgressPage.h"
#include "classroom/Gradebook.h"
#include "components/data/DatabaseConnection.h"
#include "components/data/RecordSet.h"
#include "components/state/ProgramState.h"
#include "components/widgets/StatusBar.h"
#include "components/widgets/TabControl.h"
#include "exercises/AnswerComparison.h"
#include "exercises/ExerciseBoard.h"
#include "exercises/ExerciseProgress.h"
#include "exercises/Exercises.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace {

const QString solveItem = QStringLiteral("IN 子查询");
const QString solveText =
    QStringLiteral("SELECT p.姓名 FROM 人员信息表 AS p JOIN 培训成绩表 AS s ON s.人员编号 = p.编号 "
                   "JOIN 课程表 AS c ON c.课程编号 = s.课程编号 WHERE c.课程名称 = 'SQL入门'");
const QString wrongText = QStringLiteral("SELECT 姓名 FROM 人员信息表");
const QString otherItem = QStringLiteral("查询全部人员");
const QString otherText = QStringLiteral("SELECT * FROM 部门表");

QString passwordOf(const QString &login)
{
    return QStringLiteral("pw-") + login;
}

bool makeLearner(const QString &login)
{
    return RemoteServer::createLearner(login, passwordOf(login))
        && RemoteServer::exec(QStringLiteral("GRANT 练习学员 TO %1").arg(RemoteServer::quotedName(login)));
}

QString itemId(const QString &name)
{
    return RemoteServer::value(QStringLiteral("SELECT 编号 FROM sql信息表 WHERE 事件 = '%1'").arg(name));
}

// An assignment put on the server behind the program's back: opened an hour
// ago, closing in an hour (or as given, in minutes from now).
QString makeAssignment(const QString &name, const QStringList &items, bool exam, bool showVerdict,
                       int closesInMinutes = 60)
{
    const QString id = RemoteServer::value(
        QStringLiteral("INSERT INTO 作业 (名称, 开始, 截止, 考试, 显示判定) VALUES ('%1', localtimestamp - interval "
                       "'1 hour', localtimestamp + interval '%2 minutes', %3, %4) RETURNING 序号")
            .arg(name)
            .arg(closesInMinutes)
            .arg(exam ? 1 : 0)
            .arg(showVerdict ? 1 : 0));
    for (int i = 0; i < items.size(); ++i)
        RemoteServer::exec(QStringLiteral("INSERT INTO 作业题目 (作业, 编号, 次序) VALUES (%1, %2, %3)")
                               .arg(id, itemId(items.at(i)))
                               .arg(i + 1));
    return id;
}

} // namespace

class TestRemoteAssignments : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void teacherMakesAnAssignmentInTheEditor();
    void learnersSeeTheirStateAndLateSolutionsCount();
    void examClosesEveryWayToHelp_data();
    void examClosesEveryWayToHelp();
    void examBannerAndVerdict_data();
    void examBannerAndVerdict();
    void examAnswersAreKeptFromTheLearnersLogin();

private:
    void openAs(const QString &login, const QString &password);
    void openLearner(const QString &login) { openAs(login, passwordOf(login)); }
    void run(const QString &text);
    QString statusText() { return c().状态条1->partText(1); }
    MainControls &c() { return m_program->c(); }
    AssignmentPanel *panel() { return m_program->window->assignmentPanel(); }
    /// The panel's items: "assignment/item text" per line.
    QStringList panelLines();

    std::unique_ptr<RemoteServer::Lock> m_lock;
    std::unique_ptr<ProgramFixture> m_program;
};

void TestRemoteAssignments::initTestCase()
{
    QORVEX_REQUIRE_TEST_SERVER(m_lock);
}

void TestRemoteAssignments::init()
{
    QVERIFY(RemoteServer::resetFixture());
    for (const QString &login : {QStringLiteral("stu_a"), QStringLiteral("stu_b")})
        QVERIFY(makeLearner(login));
}

void TestRemoteAssignments::cleanup()
{
    m_program.reset();
}

void TestRemoteAssignments::cleanupTestCase()
{
    if (m_lock)
        RemoteServer::resetFixture();
}

void TestRemoteAssignments::openAs(const QString &login, const QString &password)
{
    m_program.reset();
    m_program = std::make_unique<ProgramFixture>(ProgramFixture::remote(false));
    m_program->workspace.writeConfig(RemoteServer::configText(RemoteServer::address(), login, password));
    m_program->open();
    QCOMPARE(m_program->state.serverUser, login);
}

void TestRemoteAssignments::run(const QString &text)
{
    c().setStatementText(text);
    QTest::mouseClick(c().执行按钮, Qt::LeftButton);
}

QStringList TestRemoteAssignments::panelLines()
{
    QStringList out;
    QTreeWidget *list = panel()->list();
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *top = list->topLevelItem(i);
        for (int j = 0; j < top->childCount(); ++j)
            out << top->text(0).section(QStringLiteral("（"), 0, 0) + QLatin1Char('/') + top->child(j)->text(0);
    }
    return out;
}

void TestRemoteAssignments::teacherMakesAnAssignmentInTheEditor()
{
    openAs(RemoteServer::user(), RemoteServer::password());
    QWidget *page = c().选择夹1->pageTitled(ClassProgressPage::title());
    QVERIFY(page);
    QVERIFY(page->findChild<QPushButton *>(QStringLiteral("按钮_作业")));
    QVERIFY(page->findChild<QPushButton *>(QStringLiteral("按钮_导出成绩")));
    // The teacher sets assignments and has no panel of their own to do.
    QVERIFY(!panel());

    AssignmentEditor editor(*c().数据库连接, m_program->window.get());
    QVERIFY(editor.assignments().isEmpty());
    // Refused without a name, without items, with the times the wrong way round.
    QVERIFY(!editor.saveCurrent());
    editor.nameEdit()->setText(QStringLiteral("第一次作业"));
    QVERIFY(!editor.saveCurrent());
    QVERIFY(editor.tickItem(itemId(solveItem).toInt()));
    QVERIFY(editor.tickItem(itemId(otherItem).toInt()));
    QVERIFY(!editor.tickItem(1)); // a directory is no exercise
    editor.closesEdit()->setDateTime(editor.opensEdit()->dateTime().addSecs(-60));
    QVERIFY(!editor.saveCurrent());
    QCOMPARE(m_program->messages.shown.size(), 3);
    editor.opensEdit()->setDateTime(QDateTime::currentDateTime().addSecs(-3600));
    editor.closesEdit()->setDateTime(QDateTime::currentDateTime().addDays(2));
    editor.examBox()->setChecked(true);
    editor.verdictBox()->setChecked(false);
    QVERIFY(editor.saveCurrent());
    QCOMPARE(RemoteServer::rows(QStringLiteral("SELECT 名称, 考试, 显示判定 FROM 作业")),
             (QList<QStringList>{{QStringLiteral("第一次作业"), QStringLiteral("1"), QStringLiteral("0")}}));
    // The items in catalogue order, as ticked.
    const QString items =
        RemoteServer::value(QStringLiteral("SELECT string_agg(编号::text, ',' ORDER BY 次序) FROM 作业题目"));
    QCOMPARE(items.split(QLatin1Char(',')).size(), 2);

    // Edited: no longer an exam, one item fewer. The saved one stays in the form, its items ticked.
    QCOMPARE(editor.list()->count(), 1);
    QCOMPARE(editor.list()->currentRow(), 0);
    QCOMPARE(editor.nameEdit()->text(), QStringLiteral("第一次作业"));
    editor.examBox()->setChecked(false);
    QVERIFY(editor.tickItem(itemId(otherItem).toInt(), false));
    QVERIFY(editor.saveCurrent());
    QCOMPARE(RemoteServer::rows(QStringLiteral("SELECT a.考试, t.编号 FROM 作业 a JOIN 作业题目 t ON t.作业 = a.序号")),
             (QList<QStringList>{{QStringLiteral("0"), itemId(solveItem)}}));

    // A learner may read the assignments but not change them.
    DatabaseConnection learner;
    QVERIFY(learner.connectSqlServer(RemoteServer::address(), QStringLiteral("mstest"), QStringLiteral("stu_a"),
                                     passwordOf(QStringLiteral("stu_a"))));
    QList<Assignments::Assignment> seen;
    QDateTime now;
    QVERIFY(Assignments::load(learner, seen, now));
    QCOMPARE(seen.size(), 1);
    QVERIFY(!learner.executeSql(QStringLiteral("DELETE FROM dbo.作业")));
    QVERIFY(!learner.executeSql(QStringLiteral("INSERT INTO dbo.作业题目 (作业, 编号, 次序) VALUES (1, 1, 1)")));
    QCOMPARE(RemoteServer::value(QStringLiteral("SELECT count(*) FROM 作业")), QStringLiteral("1"));
}

void TestRemoteAssignments::learnersSeeTheirStateAndLateSolutionsCount()
{
    const QString id = makeAssignment(QStringLiteral("连接查询"), {solveItem, otherItem}, false, true);

    openLearner(QStringLiteral("stu_a"));
    QVERIFY(panel()->isVisible());
    QCOMPARE(panelLines(),
             (QStringList{QStringLiteral("连接查询/○ ") + solveItem, QStringLiteral("连接查询/○ ") + otherItem}));
    QVERIFY2(panel()->list()->topLevelItem(0)->text(0).contains(QStringLiteral("还剩 ")),
             qPrintable(panel()->list()->topLevelItem(0)->text(0)));
    QVERIFY(panel()->banner()->isHidden());
    // A click on an item selects it in the tree.
    QTreeWidgetItem *first = panel()->list()->topLevelItem(0)->child(0);
    panel()->list()->itemClicked(first, 0);
    QCOMPARE(m_program->state.currentItemName, solveItem);
    run(wrongText);
    QVERIFY2(statusText().contains(QStringLiteral("与答案不同")), qPrintable(statusText()));
    QCOMPARE(panelLines().first(), QStringLiteral("连接查询/… ") + solveItem);
    run(solveText);
    QCOMPARE(panelLines().first(), QStringLiteral("连接查询/✓ ") + solveItem);

    // The assignment closes; stu_b solves the other item afterwards.
    QVERIFY(RemoteServer::exec(QStringLiteral("UPDATE 作业 SET 截止 = localtimestamp WHERE 序号 = %1").arg(id)));
    openLearner(QStringLiteral("stu_b"));
    QVERIFY(!panel()->isVisible());
    QVERIFY(m_program->select(otherItem));
    run(otherText);
    QVERIFY2(statusText().contains(QStringLiteral("练习完成！")), qPrintable(statusText()));

    // The gradebook: per learner and item solved, late, attempts, and totals.
    QList<Gradebook::Sheet> sheets;
    DatabaseConnection teacher;
    QVERIFY(teacher.connectSqlServer(RemoteServer::address(), QStringLiteral("mstest"), RemoteServer::user(),
                                     RemoteServer::password()));
    QVERIFY(Gradebook::read(teacher, sheets));
    QCOMPARE(sheets.size(), 1);
    const QStringList lines = Gradebook::csvLines(sheets);
    QCOMPARE(
        lines.mid(1),
        (QStringList{QStringLiteral("登录名,%1 完成,%1 迟交,%1 次数,%2 完成,%2 迟交,%2 次数,完成合计,迟交合计,次数合计")
                         .arg(solveItem, otherItem),
                     QStringLiteral("stu_a,1,0,2,0,0,0,1,0,2"), QStringLiteral("stu_b,0,0,0,1,1,1,1,1,1"), QString()}));
    QVERIFY2(lines.first().startsWith(QStringLiteral("作业,连接查询,开始,")), qPrintable(lines.first()));

    // Through the page's button, into a file in UTF-8 with a byte order mark.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("成绩.csv"));
    openAs(RemoteServer::user(), RemoteServer::password());
    m_program->messages.savePaths = {path};
    QWidget *page = c().选择夹1->pageTitled(ClassProgressPage::title());
    QVERIFY(page);
    QTest::mouseClick(page->findChild<QPushButton *>(QStringLiteral("按钮_导出成绩")), Qt::LeftButton);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    QCOMPARE(QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n")).mid(0, 4), lines.mid(0, 4));
}

namespace {
enum class Way { TreeMenu, Hint, Answer, CompareLink, CompareWindow, CounterexampleLink, Counterexample };
}

void TestRemoteAssignments::examClosesEveryWayToHelp_data()
{
    QTest::addColumn<int>("way");
    QTest::newRow("目录树右键菜单") << int(Way::TreeMenu);
    QTest::newRow("提示") << int(Way::Hint);
    QTest::newRow("查看答案") << int(Way::Answer);
    QTest::newRow("状态条的与答案对比") << int(Way::CompareLink);
    QTest::newRow("与答案对比窗口（含第一处分歧）") << int(Way::CompareWindow);
    QTest::newRow("状态条的最小反例") << int(Way::CounterexampleLink);
    QTest::newRow("最小反例窗口") << int(Way::Counterexample);
}

void TestRemoteAssignments::examClosesEveryWayToHelp()
{
    QFETCH(int, way);
    makeAssignment(QStringLiteral("期中考试"), {solveItem}, true, true);
    openLearner(QStringLiteral("stu_a"));
    QVERIFY(m_program->select(solveItem));
    run(wrongText);
    QVERIFY2(statusText().contains(QStringLiteral("与答案不同")), qPrintable(statusText()));
    Exercises &exercises = m_program->window->exercises();
    ExerciseBoard &board = exercises.board();
    const int index = m_program->window->catalogueTree().currentIndex();
    switch (Way(way)) {
    case Way::TreeMenu:
        QVERIFY(!std::unique_ptr<QMenu>(board.contextMenuFor(index)));
        break;
    case Way::Hint:
        QVERIFY(!board.showHint(index));
        break;
    case Way::Answer:
        QVERIFY(!board.showAnswer(index));
        break;
    case Way::CompareLink:
        QVERIFY(c().按钮_与答案对比->isHidden());
        break;
    case Way::CompareWindow:
        exercises.comparison().open();
        QVERIFY(!exercises.comparison().dialog());
        break;
    case Way::CounterexampleLink:
        QVERIFY(exercises.counterexampleButton()->isHidden());
        break;
    case Way::Counterexample:
        exercises.openCounterexample();
        QVERIFY(!m_program->window->findChild<QDialog *>(QStringLiteral("最小反例")));
        break;
    }
    QVERIFY2(m_program->messages.shown.isEmpty(), qPrintable(m_program->messages.texts().join(QLatin1Char('\n'))));

    // The same item outside the exam offers it again (the case's way is real).
    RemoteServer::exec(QStringLiteral("UPDATE 作业 SET 考试 = 0"));
    panel()->refresh();
    run(wrongText);
    switch (Way(way)) {
    case Way::TreeMenu:
        QVERIFY(std::unique_ptr<QMenu>(board.contextMenuFor(index)));
        break;
    case Way::Hint:
        QVERIFY(board.showHint(index));
        break;
    case Way::Answer:
        QVERIFY(board.showAnswer(index));
        break;
    case Way::CompareLink:
        QVERIFY(!c().按钮_与答案对比->isHidden());
        break;
    case Way::CompareWindow:
        exercises.comparison().open();
        QVERIFY(exercises.comparison().dialog());
        exercises.comparison().dialog()->close();
        break;
    case Way::CounterexampleLink:
        QVERIFY(!exercises.counterexampleButton()->isHidden());
        break;
    case Way::Counterexample:
        break;
    }
}

void TestRemoteAssignments::examBannerAndVerdict_data()
{
    QTest::addColumn<bool>("showVerdict");
    QTest::newRow("显示对错") << true;
    QTest::newRow("不显示对错") << false;
}

void TestRemoteAssignments::examBannerAndVerdict()
{
    QFETCH(bool, showVerdict);
    makeAssignment(QStringLiteral("期中考试"), {solveItem}, true, showVerdict);
    openLearner(QStringLiteral("stu_a"));
    QVERIFY(!panel()->banner()->isHidden());
    QVERIFY2(panel()->banner()->text().startsWith(QStringLiteral("考试进行中：期中考试，还剩 ")),
             qPrintable(panel()->banner()->text()));
    QVERIFY2(m_program->window->windowTitle().startsWith(QStringLiteral("考试进行中：")),
             qPrintable(m_program->window->windowTitle()));
    QVERIFY(m_program->select(solveItem));
    run(wrongText);
    QCOMPARE(statusText().contains(QStringLiteral("与答案不同")), showVerdict);
    run(solveText);
    // Judged without the answer's text, by the rows of the server's procedure.
    QCOMPARE(statusText().contains(QStringLiteral("练习完成！")), showVerdict);
    QCOMPARE(statusText().contains(QStringLiteral("本场考试不显示对错")), !showVerdict);
    QCOMPARE(RemoteServer::rows(QStringLiteral("SELECT 完成 FROM 练习记录 ORDER BY 序号")),
             (QList<QStringList>{{QStringLiteral("0")}, {QStringLiteral("1")}}));
    // A hidden verdict leaves no mark in the tree or the panel either.
    QCOMPARE(panelLines(),
             QStringList{QStringLiteral("【考试】期中考试/%1 %2")
                             .arg(showVerdict ? QStringLiteral("✓") : QStringLiteral("•"), solveItem)});
    QCOMPARE(m_program->findItem(solveItem)->data(0, CatalogueTree::SolvedRole).toBool(), showVerdict);
}

void TestRemoteAssignments::examAnswersAreKeptFromTheLearnersLogin()
{
    makeAssignment(QStringLiteral("期中考试"), {solveItem}, true, true);
    const QString exam = itemId(solveItem);
    const QString other = itemId(otherItem);
    // As a plain client with the learner's login: the table is refused (or,
    // on the stand-in, shows no row), the view gives no text for the exam's item.
    DatabaseConnection learner;
    QVERIFY(learner.connectSqlServer(RemoteServer::address(), QStringLiteral("mstest"), QStringLiteral("stu_a"),
                                     passwordOf(QStringLiteral("stu_a"))));
    const auto firstValue = [&](const QString &sql, bool &opened) {
        RecordSet rs;
        rs.bindConnection(&learner);
        opened = rs.open(sql);
        QString text;
        if (opened && !rs.isEof())
            rs.readText(0, text);
        return text;
    };
    bool opened = false;
    QCOMPARE(firstValue(QStringLiteral("SELECT 答案 FROM dbo.sql练习表 WHERE 编号 = %1").arg(exam), opened), QString());
    QCOMPARE(firstValue(QStringLiteral("SELECT 答案 FROM dbo.练习答案 WHERE 编号 = %1").arg(exam), opened), QString());
    QVERIFY(opened);
    QVERIFY(!firstValue(QStringLiteral("SELECT 答案 FROM dbo.练习答案 WHERE 编号 = %1").arg(other), opened).isEmpty());
    // The procedure gives the answer's rows, never its text.
    RecordSet rows;
    rows.bindConnection(&learner);
    QVERIFY(rows.open(QStringLiteral("EXEC dbo.答案结果 @编号 = %1").arg(exam)));
    QCOMPARE(rows.fieldNames(), QStringList{QStringLiteral("姓名")});
    rows.close();

    // Through the program's own connection: the exercise reads as hidden.
    openLearner(QStringLiteral("stu_a"));
    const Exercise seen = exerciseOf(c().数据库连接, exam.toInt());
    QVERIFY(!seen.found);
    QVERIFY(seen.hidden);
    QVERIFY(seen.answer.isEmpty() && seen.hint.isEmpty());
    QVERIFY(exerciseOf(c().数据库连接, other.toInt()).found);
    // The teacher reads every answer as before.
    openAs(RemoteServer::user(), RemoteServer::password());
    QVERIFY(exerciseOf(c().数据库连接, exam.toInt()).found);
}

QTEST_MAIN(TestRemoteAssignments)
#include "test_assignments.moc"
