// SPDX-License-Identifier: GPL-3.0-or-later
// The learner's draft of an item in the real window: kept when another
// item is chosen (or right-clicked for 提示) and across a restart,
// "恢复原句" in the editor's menu, the catalogue's save making the text the
// item's own, a rename keeping the draft and a delete dropping it, an
// unreadable drafts file kept
// aside, a draft of one line of a hundred thousand characters shown whole, and the drafts of the server's items apart
// from the local file's and found again whatever address reaches the server.
#include "support/ProgramFixture.h"

#include "components/widgets/SqlHighlighter.h"
#include "components/widgets/StatementEditor.h"
#include "exercises/ExerciseBoard.h"
#include "exercises/Exercises.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QDir>
#include <QInputMethodEvent>
#include <QMenu>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

namespace {

const QString kAll = QStringLiteral("查询全部人员");
const QString kAllSql = QStringLiteral("SELECT * FROM 人员信息表");
const QString kDepartments = QStringLiteral("查询部门表");
const QString kDepartmentsSql = QStringLiteral("SELECT * FROM 部门表");
const QString kColumns = QStringLiteral("查询指定列");
const QString kDraft = QStringLiteral("SELECT 姓名 FROM 人员信息表 WHERE 工资 > 1000");

} // namespace

class TestDrafts : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void draftKeptAcrossChoicesAndRestart();
    void restoreOwnText();
    void longDraftShownWhole();
    void savedTextIsNoDraft();
    void draftFollowsRename();
    void deletedItemTakesItsDraft();
    void unreadableFileKeptAside();
    void keptPerDatabaseOnTheServer();
    void foundUnderAnotherAddressOfTheServer();

private:
    StatementEditor &editor() const { return *m_program->c().编辑框_执行语句; }
    void open(ProgramFixture &program);
    /// Replaces the editor's text by typing, as the learner does.
    void type(const QString &text);
    /// A right-click on the item in the tree, then "提示" from its menu.
    void askHint(const QString &item);
    /// Opens the editor's right-click menu; its entries' names. The entry
    /// named `choose` is chosen, when given.
    QStringList editorMenu(const QString &choose = QString());

    std::unique_ptr<ProgramFixture> m_program;
};

void TestDrafts::init()
{
    m_program = std::make_unique<ProgramFixture>();
    open(*m_program);
}

void TestDrafts::cleanup()
{
    m_program.reset();
}

void TestDrafts::open(ProgramFixture &program)
{
    program.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(program.window.get()));
}

void TestDrafts::type(const QString &text)
{
    editor().setFocus();
    editor().selectAll();
    QTest::keyClick(&editor(), Qt::Key_Delete);
    // Latin letters by key, Chinese words from an input method.
    for (qsizetype i = 0; i < text.size();) {
        const bool latin = text.at(i).unicode() < 0x80;
        qsizetype end = i;
        while (end < text.size() && (text.at(end).unicode() < 0x80) == latin)
            ++end;
        if (latin) {
            QTest::keyClicks(&editor(), text.mid(i, end - i));
        } else {
            QInputMethodEvent event;
            event.setCommitString(text.mid(i, end - i));
            QApplication::sendEvent(&editor(), &event);
        }
        i = end;
    }
    if (editor().isCompletionVisible())
        QTest::keyClick(editor().completer()->popup(), Qt::Key_Escape);
    QCOMPARE(editor().toPlainText(), text);
}

void TestDrafts::askHint(const QString &item)
{
    QTreeWidget &tree = *m_program->c().树型框1;
    QTreeWidgetItem *target = m_program->findItem(item);
    QVERIFY(target);
    tree.scrollToItem(target);
    const QPoint at = tree.visualItemRect(target).center();
    QTest::mousePress(tree.viewport(), Qt::RightButton, {}, at);
    QTest::mouseRelease(tree.viewport(), Qt::RightButton, {}, at);
    QCOMPARE(m_program->state.currentItemName, item);
    std::unique_ptr<QMenu> menu(
        m_program->window->exercises().board().contextMenuFor(m_program->tree().indexOf(tree.itemAt(at))));
    QVERIFY(menu);
    const qsizetype shown = m_program->messages.shown.size();
    menu->actions().value(0)->trigger();
    QCOMPARE(m_program->messages.shown.size(), shown + 1);
    QCOMPARE(m_program->messages.shown.last().caption, QStringLiteral("提示"));
}

QStringList TestDrafts::editorMenu(const QString &choose)
{
    QStringList names;
    QTimer::singleShot(0, this, [&names, &choose] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        QAction *chosen = nullptr;
        for (QAction *action : menu->actions()) {
            if (action->isSeparator())
                continue;
            names.append(action->text());
            if (action->text() == choose)
                chosen = action;
        }
        menu->close();
        if (chosen)
            chosen->trigger();
    });
    const QPoint at(10, 10);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, editor().viewport()->mapToGlobal(at));
    QApplication::sendEvent(editor().viewport(), &event);
    return names;
}

void TestDrafts::draftKeptAcrossChoicesAndRestart()
{
    QVERIFY(m_program->select(kAll));
    QCOMPARE(editor().toPlainText(), kAllSql);
    type(kDraft);

    // Another item shows its own text; a right-click on a third for its
    // hint chooses that one too.
    QVERIFY(m_program->select(kDepartments));
    QCOMPARE(editor().toPlainText(), kDepartmentsSql);
    askHint(kColumns);
    QCOMPARE(m_program->state.currentItemName, kColumns);

    QVERIFY(m_program->select(kAll));
    QCOMPARE(editor().toPlainText(), kDraft);
    // The draft is the learner's text, not the item's: a run would take it,
    // the catalogue still holds the example.
    QCOMPARE(m_program->state.currentSql, kAllSql);

    // Leaving the program keeps the draft of the item it shows.
    type(kDraft + QStringLiteral(" ORDER BY 姓名"));
    m_program->reopen();
    open(*m_program);
    QVERIFY(m_program->select(kDepartments));
    QCOMPARE(editor().toPlainText(), kDepartmentsSql);
    QVERIFY(m_program->select(kAll));
    QCOMPARE(editor().toPlainText(), kDraft + QStringLiteral(" ORDER BY 姓名"));
    QVERIFY(m_program->messages.shown.isEmpty());
}

// A statement of one long line, pasted and run, is the item's draft: it
// comes back whole when the item is chosen again and after a restart, laid
// out once (the scroll bar there before it, the line left plain) and as
// setPlainText leaves a text (the cursor at its start, nothing to undo).
void TestDrafts::longDraftShownWhole()
{
    QString line = QStringLiteral("SELECT * FROM 人员信息表 WHERE 编号 IN (1");
    for (int i = 2; line.size() < 120 * 1024; ++i)
        line += QStringLiteral(", ") + QString::number(i);
    line += QLatin1Char(')');
    QVERIFY(m_program->select(kAll));
    editor().setFocus();
    editor().selectAll();
    QApplication::clipboard()->setText(line);
    QTest::keyClick(&editor(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(editor().toPlainText(), line);
    m_program->c().执行按钮->click();
    QCOMPARE(m_program->c().高级表格1->rowCount(),
             1 + TestDb::value(m_program->db(), QStringLiteral("SELECT COUNT(*) FROM 人员信息表")).toInt());
    QVERIFY(m_program->messages.shown.isEmpty());

    const auto shownWhole = [this, &line] {
        QCOMPARE(editor().toPlainText(), line);
        QCOMPARE(m_program->c().statementText(), line);
        const QTextBlock block = editor().document()->firstBlock();
        QVERIFY(SqlHighlighter::isLongLine(block));
        QCOMPARE(block.layout()->formats().size(), 0);
        QCOMPARE(editor().verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(editor().textCursor().position(), 0);
        QVERIFY(!editor().document()->isUndoAvailable());
    };
    QVERIFY(m_program->select(kDepartments));
    QCOMPARE(editor().toPlainText(), kDepartmentsSql);
    QTRY_COMPARE(editor().verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QVERIFY(m_program->select(kAll));
    shownWhole();
    if (QTest::currentTestFailed())
        return;
    m_program->reopen();
    open(*m_program);
    QVERIFY(m_program->select(kAll));
    shownWhole();
    QVERIFY(m_program->messages.shown.isEmpty());
}

void TestDrafts::restoreOwnText()
{
    QVERIFY(m_program->select(kAll));
    // Only a draft can be put back.
    QVERIFY(!editorMenu().contains(QStringLiteral("恢复原句")));
    type(kDraft);
    QVERIFY(m_program->select(kDepartments));
    QVERIFY(m_program->select(kAll));
    QCOMPARE(editor().toPlainText(), kDraft);

    QVERIFY(editorMenu(QStringLiteral("恢复原句")).contains(QStringLiteral("恢复原句")));
    QCOMPARE(editor().toPlainText(), kAllSql);
    // Ctrl+Z brings the draft back into the editor.
    QTest::keyClick(&editor(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(editor().toPlainText(), kDraft);
    QTest::keyClick(&editor(), Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(editor().toPlainText(), kAllSql);

    // The draft is forgotten, now and after a restart.
    QVERIFY(m_program->select(kDepartments));
    QVERIFY(m_program->select(kAll));
    QCOMPARE(editor().toPlainText(), kAllSql);
    m_program->reopen();
    open(*m_program);
    QVERIFY(m_program->select(kAll));
    QCOMPARE(editor().toPlainText(), kAllSql);
}

void TestDrafts::savedTextIsNoDraft()
{
    QVERIFY(m_program->select(kAll));
    type(kDraft);
    m_program->c().按钮_修改命令->click();
    QVERIFY(m_program->messages.shown.isEmpty());
    QCOMPARE(m_program->state.currentSql, kDraft);
    QVERIFY(!editorMenu().contains(QStringLiteral("恢复原句")));

    QVERIFY(m_program->select(kDepartments));
    QVERIFY(m_program->select(kAll));
    QCOMPARE(editor().toPlainText(), kDraft);
    QVERIFY(!editorMenu().contains(QStringLiteral("恢复原句")));
    QFile file(m_program->workspace.dir() + QStringLiteral("/drafts.json"));
    QVERIFY(!file.open(QIODevice::ReadOnly) || !file.readAll().contains(kDraft.toUtf8()));
}

void TestDrafts::draftFollowsRename()
{
    QVERIFY(m_program->select(kAll));
    type(kDraft);
    QVERIFY(m_program->select(kDepartments));
    QVERIFY(m_program->select(kAll));
    const QString renamed = QStringLiteral("查询所有人员");
    m_program->c().编辑框_事件名称->setText(renamed);
    m_program->c().按钮_修改事件->click();
    QVERIFY(m_program->messages.shown.isEmpty());
    type(kDraft + QStringLiteral(" ORDER BY 姓名"));

    QVERIFY(m_program->select(kDepartments));
    QVERIFY(m_program->select(renamed));
    QCOMPARE(editor().toPlainText(), kDraft + QStringLiteral(" ORDER BY 姓名"));
}

void TestDrafts::deletedItemTakesItsDraft()
{
    QVERIFY(m_program->select(kAll));
    type(kDraft);
    QVERIFY(m_program->select(kDepartments));
    QVERIFY(m_program->select(kAll));
    QCOMPARE(editor().toPlainText(), kDraft);
    m_program->messages.answers = {MessageService::Answer::Ok};
    m_program->c().超级按钮_删除->click();
    QVERIFY(!m_program->findItem(kAll));
    m_program->reopen();
    QFile file(m_program->workspace.dir() + QStringLiteral("/drafts.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains(kDraft.toUtf8()));
}

void TestDrafts::unreadableFileKeptAside()
{
    m_program.reset();
    m_program = std::make_unique<ProgramFixture>(ProgramSetup{.open = false});
    const QString path = m_program->workspace.dir() + QStringLiteral("/drafts.json");
    const QByteArray bytes = R"({"drafts":[{"text":)";
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The message is asked while the window is made, before the fixture
    // forgets what was shown: the file kept aside is what it reports.
    m_program->open();
    open(*m_program);
    const QStringList aside =
        QDir(m_program->workspace.dir()).entryList({QStringLiteral("drafts.json.unreadable-*")}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QFile kept(m_program->workspace.dir() + QLatin1Char('/') + aside.first());
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), bytes);

    // The program works on, with new drafts.
    QVERIFY(m_program->select(kAll));
    type(kDraft);
    QVERIFY(m_program->select(kDepartments));
    QVERIFY(m_program->select(kAll));
    QCOMPARE(editor().toPlainText(), kDraft);
}

void TestDrafts::keptPerDatabaseOnTheServer()
{
    std::unique_ptr<RemoteServer::Lock> lock;
    QORVEX_REQUIRE_TEST_SERVER(lock);
    QVERIFY(RemoteServer::resetFixture());
    m_program.reset();
    m_program = std::make_unique<ProgramFixture>(ProgramFixture::remote());
    QCOMPARE(m_program->state.sqlServerMode, 1);
    open(*m_program);
    QVERIFY(m_program->select(kAll));
    type(kDraft);
    QVERIFY(m_program->select(kDepartments));

    // The local file's item of the same number and name has no draft.
    m_program->open(ConnectChoice::Local);
    open(*m_program);
    QCOMPARE(m_program->state.sqlServerMode, 0);
    QVERIFY(m_program->select(kAll));
    QCOMPARE(editor().toPlainText(), kAllSql);

    m_program->open(ConnectChoice::Remote);
    open(*m_program);
    QVERIFY(m_program->select(kAll));
    QCOMPARE(editor().toPlainText(), kDraft);
    // Saved into the server's catalogue, the text is the item's own.
    m_program->c().按钮_修改命令->click();
    QVERIFY(m_program->messages.shown.isEmpty());
    QVERIFY(!editorMenu().contains(QStringLiteral("恢复原句")));
    QCOMPARE(RemoteServer::value(QStringLiteral("SELECT sql语句 FROM sql信息表 WHERE 编号 = 2")), kDraft);
    QVERIFY(m_program->select(kDepartments));
    QFile file(m_program->workspace.dir() + QStringLiteral("/drafts.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains(kDraft.toUtf8()));
}

void TestDrafts::foundUnderAnotherAddressOfTheServer()
{
    std::unique_ptr<RemoteServer::Lock> lock;
    QORVEX_REQUIRE_TEST_SERVER(lock);
    QVERIFY(RemoteServer::resetFixture());
    m_program.reset();
    m_program = std::make_unique<ProgramFixture>(ProgramFixture::remote());
    QVERIFY(RemoteServer::address().startsWith(QStringLiteral("127.0.0.1,")));
    open(*m_program);
    QVERIFY(m_program->select(kAll));
    type(kDraft);
    QVERIFY(m_program->select(kDepartments));

    // The same server by its host name: the draft is the learner's still.
    const QString byName =
        QStringLiteral("localhost") + RemoteServer::address().mid(QStringLiteral("127.0.0.1").size());
    m_program->workspace.writeConfig(RemoteServer::configText(byName, RemoteServer::user(), RemoteServer::password()));
    m_program->reopen();
    open(*m_program);
    QCOMPARE(m_program->state.sqlServerMode, 1);
    QCOMPARE(m_program->state.serverAddress, byName);
    QVERIFY(m_program->select(kAll));
    QCOMPARE(editor().toPlainText(), kDraft);
}

QTEST_MAIN(TestDrafts)
#include "test_drafts.moc"
