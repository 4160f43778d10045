// SPDX-License-Identifier: GPL-3.0-or-later
// The statement editor in the real window: completion of Chinese names
// (leading characters, pinyin initials, a table's columns after its alias),
// the run keys with the list open, running the selection, the place a run
// failed, the matched bracket, the slips and their tooltips, a long paste
// (whole, or cut short by a key or a new text), a line of a hundred thousand
// characters (put in whole, left plain, read only near the screen), the
// history on Ctrl+Up and
// Ctrl+Down across a restart and in its dialog, Tab typed while Ctrl+Tab
// leaves the editor, and the clause of a step found in the text that ran
// selected in the editor.
#include "support/ProgramFixture.h"

#include "components/files/StatementHistory.h"
#include "components/widgets/SqlHighlighter.h"
#include "components/widgets/StatementEditor.h"
#include "components/widgets/StatementHistoryDialog.h"
#include "exercises/AnswerComparison.h"
#include "exercises/Exercises.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QDialog>
#include <QHelpEvent>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStringListModel>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolTip>

class TestEditor : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void completesName_data();
    void completesName();
    void completesColumnsOfAlias();
    void opensByItselfAfterTwoCharacters();
    void noListInsideString();
    void tableMadeByStatementOffered();
    void runKeysCloseListAndRun_data();
    void runKeysCloseListAndRun();
    void selectionRunsAlone();
    void failurePlaceMarkedUntilEdited();
    void matchedBracket();
    void slipsMarkedAsTyped();
    void largePasteMarkedAndColoured();
    void largePasteCutShort_data();
    void largePasteCutShort();
    void longLinePastedWhole();
    void longLineWithoutPerKeyReading();
    void historyKeysAcrossRestart();
    void historyDialogPutsChosenStatement();
    void longStatementInHistoryDialog();
    void tabKeys_data();
    void tabKeys();
    void ctrlTabGoesBothWays();
    void divergingClauseSelected_data();
    void divergingClauseSelected();

private:
    StatementEditor &editor() const { return *m_program->c().编辑框_执行语句; }
    QAbstractItemView &popup() const { return *editor().completer()->popup(); }
    QStringList listed() const { return static_cast<QStringListModel *>(editor().completer()->model())->stringList(); }
    /// Gives the editor the keyboard in the active window.
    void focusEditor();
    /// Replaces the text, the cursor at the "|" of the marked text.
    void setText(const QString &marked);
    void run(const QString &text);
    /// Chinese text arrives from an input method, committed a word at a time.
    void commit(const QString &text)
    {
        QInputMethodEvent event;
        event.setCommitString(text);
        QApplication::sendEvent(&editor(), &event);
    }

    std::unique_ptr<ProgramFixture> m_program;
};

void TestEditor::init()
{
    m_program = std::make_unique<ProgramFixture>();
    m_program->window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_program->window.get()));
    editor().setFocus();
}

void TestEditor::cleanup()
{
    m_program.reset();
}

void TestEditor::focusEditor()
{
    QApplication::setActiveWindow(m_program->window.get());
    QVERIFY(QTest::qWaitForWindowActive(m_program->window.get()));
    editor().setFocus(Qt::OtherFocusReason);
    QVERIFY(editor().hasFocus());
}

void TestEditor::setText(const QString &marked)
{
    const int cursor = int(marked.indexOf(QLatin1Char('|')));
    QString text = marked;
    if (cursor >= 0)
        text.remove(cursor, 1);
    editor().setPlainText(text);
    QTextCursor c = editor().textCursor();
    c.setPosition(cursor >= 0 ? cursor : int(text.size()));
    editor().setTextCursor(c);
}

void TestEditor::run(const QString &text)
{
    m_program->pickStatement(QStringLiteral("记录集"), text);
    m_program->c().执行按钮->click();
}

void TestEditor::completesName_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("leading characters") << QStringLiteral("人员");
    QTest::newRow("pinyin initials") << QStringLiteral("ryxx");
}

void TestEditor::completesName()
{
    QFETCH(QString, typed);
    setText(QStringLiteral("SELECT * FROM ") + typed + QLatin1Char('|'));
    QTest::keyClick(&editor(), Qt::Key_Space, Qt::ControlModifier);
    QVERIFY(popup().isVisible());
    QCOMPARE(listed().value(0), QStringLiteral("人员信息表"));
    // Ctrl+Space keeps an open list open.
    QTest::keyClick(&popup(), Qt::Key_Space, Qt::ControlModifier);
    QVERIFY(popup().isVisible());
    QTest::keyClick(&popup(), Qt::Key_Return);
    QVERIFY(!popup().isVisible());
    QCOMPARE(editor().toPlainText(), QStringLiteral("SELECT * FROM 人员信息表"));
    QCOMPARE(editor().textCursor().position(), int(editor().toPlainText().size()));
}

void TestEditor::completesColumnsOfAlias()
{
    setText(QStringLiteral("SELECT | FROM 人员信息表 p"));
    QTest::keyClicks(&editor(), QStringLiteral("p."));
    QVERIFY(popup().isVisible());
    QCOMPARE(
        listed(),
        QStringList({QStringLiteral("编号"), QStringLiteral("姓名"), QStringLiteral("性别"), QStringLiteral("出生日期"),
                     QStringLiteral("工资"), QStringLiteral("身高"), QStringLiteral("绩效"), QStringLiteral("在职"),
                     QStringLiteral("备注"), QStringLiteral("部门编号"), QStringLiteral("上级编号")}));
    // Typing narrows the list (by initials too); Tab takes the entry.
    QTest::keyClicks(&popup(), QStringLiteral("gz"));
    QCOMPARE(listed(), QStringList{QStringLiteral("工资")});
    QTest::keyClick(&popup(), Qt::Key_Tab);
    QCOMPARE(editor().toPlainText(), QStringLiteral("SELECT p.工资 FROM 人员信息表 p"));
    QVERIFY(!popup().isVisible());
    // The alias is read from the statement's other lines.
    setText(QStringLiteral("SELECT\n    |\nFROM 人员信息表 p"));
    QTest::keyClicks(&editor(), QStringLiteral("p.gz"));
    QCOMPARE(listed(), QStringList{QStringLiteral("工资")});
}

void TestEditor::opensByItselfAfterTwoCharacters()
{
    setText(QStringLiteral("SELECT * FROM |"));
    QTest::keyClicks(&editor(), QStringLiteral("r"));
    QVERIFY(!popup().isVisible());
    QTest::keyClicks(&editor(), QStringLiteral("y"));
    QVERIFY(popup().isVisible());
    QCOMPARE(listed().value(0), QStringLiteral("人员信息表"));
    QTest::keyClick(&popup(), Qt::Key_Escape);
    QVERIFY(!popup().isVisible());
    QCOMPARE(editor().toPlainText(), QStringLiteral("SELECT * FROM ry"));

    // The end of a word closes the list.
    setText(QStringLiteral("SELECT * FROM |"));
    QTest::keyClicks(&editor(), QStringLiteral("ry"));
    QVERIFY(popup().isVisible());
    QTest::keyClicks(&popup(), QStringLiteral(" "));
    QVERIFY(!popup().isVisible());

    // A word typed out in full closes the list by itself.
    setText(QStringLiteral("SELECT 工|"));
    commit(QStringLiteral("资"));
    QVERIFY(!popup().isVisible());
}

void TestEditor::noListInsideString()
{
    setText(QStringLiteral("SELECT * FROM 人员信息表 WHERE 姓名 = '|"));
    QTest::keyClicks(&editor(), QStringLiteral("ry"));
    commit(QStringLiteral("人员"));
    QVERIFY(!popup().isVisible());
    QTest::keyClick(&editor(), Qt::Key_Space, Qt::ControlModifier);
    QVERIFY(!popup().isVisible());
    setText(QStringLiteral("SELECT 1 -- 人员|"));
    QTest::keyClick(&editor(), Qt::Key_Space, Qt::ControlModifier);
    QVERIFY(!popup().isVisible());
    // A string or a comment opened on a line above still holds the cursor.
    for (const QString &open : {QStringLiteral("SELECT '第一行\n第二行 |"), QStringLiteral("SELECT 1 /* 注释\n|")}) {
        setText(open);
        QTest::keyClicks(&editor(), QStringLiteral("ry"));
        QVERIFY2(!popup().isVisible(), qPrintable(open));
    }
    // Closed above, it no longer does.
    setText(QStringLiteral("SELECT '甲' /* 注释 */\nFROM |"));
    QTest::keyClicks(&editor(), QStringLiteral("ry"));
    QVERIFY(popup().isVisible());
}

void TestEditor::tableMadeByStatementOffered()
{
    setText(QStringLiteral("SELECT * FROM 编辑器|"));
    QTest::keyClick(&editor(), Qt::Key_Space, Qt::ControlModifier);
    QVERIFY(!popup().isVisible());
    m_program->pickStatement(QStringLiteral("数据库连接"), QStringLiteral("CREATE TABLE 编辑器新表 (甲 INT)"));
    m_program->c().执行按钮->click();
    QCOMPARE(m_program->messages.texts().value(0), QStringLiteral("例子_执行成功！"));
    setText(QStringLiteral("SELECT * FROM bjq|"));
    QTest::keyClick(&editor(), Qt::Key_Space, Qt::ControlModifier);
    QVERIFY(popup().isVisible());
    QCOMPARE(listed(), QStringList{QStringLiteral("编辑器新表")});
}

void TestEditor::runKeysCloseListAndRun_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("F5") << int(Qt::Key_F5) << int(Qt::NoModifier);
    QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << int(Qt::ControlModifier);
    QTest::newRow("Ctrl+Enter") << int(Qt::Key_Enter) << int(Qt::ControlModifier | Qt::KeypadModifier);
}

void TestEditor::runKeysCloseListAndRun()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    m_program->pickStatement(QStringLiteral("记录集"), QString());
    setText(QStringLiteral("SELECT * FROM 人员信息表|"));
    QTest::keyClick(&editor(), Qt::Key_Space, Qt::ControlModifier);
    QVERIFY(popup().isVisible());
    // While the list is open the keyboard's keys reach it first.
    QTest::keyClick(&popup(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(!popup().isVisible());
    QVERIFY(m_program->messages.shown.isEmpty());
    QCOMPARE(m_program->c().状态条1->partText(0), QStringLiteral(" 符合条件的记录有： 36 条"));
    QCOMPARE(editor().toPlainText(), QStringLiteral("SELECT * FROM 人员信息表"));
    QCOMPARE(editor().history()->entries().size(), 1); // ran once
}

void TestEditor::selectionRunsAlone()
{
    m_program->pickStatement(QStringLiteral("记录集"), QString());
    setText(QStringLiteral("SELECT * FROM 人员信息表\nSELECT * FROM 部门表|"));
    const QString count = TestDb::value(m_program->db(), QStringLiteral("SELECT COUNT(*) FROM 部门表"));
    QVERIFY(count.toInt() != 36);
    QTextCursor c = editor().textCursor();
    c.setPosition(int(editor().toPlainText().indexOf(QLatin1Char('\n'))) + 1, QTextCursor::KeepAnchor);
    editor().setTextCursor(c);
    QTest::keyClick(&editor(), Qt::Key_F5);
    QVERIFY(m_program->messages.shown.isEmpty());
    QCOMPARE(m_program->c().状态条1->partText(0), QStringLiteral(" 符合条件的记录有： %1 条").arg(count));
    QCOMPARE(m_program->state.lastQuerySql, QStringLiteral("SELECT * FROM 部门表"));

    // Without a selection the whole text runs (and fails: two statements).
    c.clearSelection();
    editor().setTextCursor(c);
    m_program->c().执行按钮->click();
    QCOMPARE(m_program->state.lastQuerySql, QStringLiteral("SELECT * FROM 人员信息表\r\nSELECT * FROM 部门表"));
}

void TestEditor::failurePlaceMarkedUntilEdited()
{
    m_program->pickStatement(QStringLiteral("记录集"), QString());
    // The selection on the second line fails; the mark is where it is in the editor.
    const QString text = QStringLiteral("SELECT 1\nSELECT 工钱 FROM 人员信息表");
    setText(text);
    QTextCursor c = editor().textCursor();
    c.setPosition(9);
    c.setPosition(int(text.size()), QTextCursor::KeepAnchor);
    editor().setTextCursor(c);
    m_program->c().执行按钮->click();
    QCOMPARE(m_program->messages.shown.size(), 1);
    const QList<EditorMark> marks = editor().marks(StatementEditor::MarkLayer::Error);
    QCOMPARE(marks.size(), 1);
    QCOMPARE(text.mid(marks[0].start, marks[0].length), QStringLiteral("工钱"));
    QVERIFY(marks[0].tooltip.contains(QStringLiteral("工钱")));
    // Shown, not selected: the cursor stands at the place.
    QVERIFY(!editor().textCursor().hasSelection());
    QCOMPARE(editor().textCursor().position(), marks[0].start);
    QCOMPARE(editor().markTooltipAt(marks[0].start), marks[0].tooltip);

    QTest::keyClick(&editor(), Qt::Key_End);
    QTest::keyClicks(&editor(), QStringLiteral(" "));
    QTRY_VERIFY(editor().marks(StatementEditor::MarkLayer::Error).isEmpty());
}

void TestEditor::matchedBracket()
{
    setText(QStringLiteral("SELECT |(1 + (2 * 3))"));
    QCOMPARE(editor().matchedBrackets(), qMakePair(7, 19));
    setText(QStringLiteral("SELECT (1 + (2 * 3)|)"));
    QCOMPARE(editor().matchedBrackets(), qMakePair(19, 7));
    setText(QStringLiteral("SELECT (1 + |"));
    QCOMPARE(editor().matchedBrackets(), qMakePair(-1, -1));
    // Brackets in strings and comments are text, not the statement's.
    setText(QStringLiteral("SELECT |(')' || /* ) */ ')')"));
    QCOMPARE(editor().matchedBrackets(), qMakePair(7, 26));
    QVERIFY(editor().lineNumberAreaWidth() > 0);
    QVERIFY(editor().viewport()->x() >= editor().lineNumberAreaWidth());
}

void TestEditor::slipsMarkedAsTyped()
{
    setText(QStringLiteral("SELECT 姓名|"));
    commit(QStringLiteral("，"));
    QTest::keyClicks(&editor(), QStringLiteral(" x FROM t"));
    // Looked for once the learner pauses.
    QTRY_COMPARE(editor().marks(StatementEditor::MarkLayer::Slips).size(), 1);
    const EditorMark mark = editor().marks(StatementEditor::MarkLayer::Slips).first();
    QCOMPARE(mark.start, 9);
    QCOMPARE(mark.length, 1);
    QVERIFY(mark.tooltip.contains(QStringLiteral("全角逗号")));
    QCOMPARE(editor().markTooltipAt(9), mark.tooltip);
    QVERIFY(editor().markTooltipAt(8).isEmpty());
    // The mouse over the mark shows its tooltip; over other text, none.
    const auto hover = [this](int position) {
        QToolTip::hideText();
        QTextCursor at = editor().textCursor();
        at.setPosition(position);
        const QRect caret = editor().cursorRect(at);
        const QPoint point(caret.x() + 2, caret.center().y());
        QHelpEvent help(QEvent::ToolTip, point, editor().viewport()->mapToGlobal(point));
        QApplication::sendEvent(editor().viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QCOMPARE(hover(2), QString());
    QCOMPARE(hover(9), mark.tooltip);
    // The text itself is never changed.
    QCOMPARE(editor().toPlainText(), QStringLiteral("SELECT 姓名， x FROM t"));

    // A character that takes no room is marked where it is, and drawn and
    // hovered with its neighbours so that it can be seen and pointed at.
    setText(QStringLiteral("SELECT 名\u200B字|"));
    QTRY_COMPARE(editor().marks(StatementEditor::MarkLayer::Slips).size(), 1);
    const EditorMark unseen = editor().marks(StatementEditor::MarkLayer::Slips).first();
    QCOMPARE(editor().toPlainText().mid(unseen.start, unseen.length), QStringLiteral("\u200B"));
    QVERIFY(editor().markTooltipAt(7).contains(QStringLiteral("零宽空格")));
    QVERIFY(editor().markTooltipAt(9).contains(QStringLiteral("零宽空格")));
    QStringList drawn;
    for (const QTextEdit::ExtraSelection &selection : editor().extraSelections())
        drawn.append(selection.cursor.selectedText());
    QVERIFY2(drawn.contains(QStringLiteral("名\u200B字")), qPrintable(drawn.join(QLatin1Char('|'))));
}

void TestEditor::largePasteMarkedAndColoured()
{
    // Over 1 MB of statements, each with three slips, a comment with a
    // bracket in it and a block comment over lines; the last line is a
    // statement of its own.
    const QString unit = QStringLiteral("SELECT 部门编号, 姓名, COUNT(*) FROM 人员信息表 -- 注释里的 (\n"
                                        "WHERE 工资 = NULL GROUP BY 部门编号;\n"
                                        "/* 块注释 'x'\n   ( */ INSERT INTO t VALUES ('a''b', 1)；\n");
    QString text;
    int units = 0;
    while (text.toUtf8().size() < (1 << 20)) {
        QString many;
        for (int i = 0; i < 500; ++i)
            many += unit;
        text += many;
        units += 500;
    }
    const QString last = QStringLiteral("SELECT 'end' FROM 人员信息表");
    text += last;

    const QString before = QStringLiteral("SELECT 1;\n");
    setText(before + QStringLiteral("|x"));
    QTextCursor selected = editor().textCursor();
    selected.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor);
    editor().setTextCursor(selected);
    QApplication::clipboard()->setText(text);
    QTest::keyClick(&editor(), Qt::Key_V, Qt::ControlModifier);
    // The selection is replaced; the text goes in whole and in order.
    text.prepend(before);
    QTRY_COMPARE_WITH_TIMEOUT(editor().toPlainText(), text, 20000);
    QVERIFY(!editor().isReadOnly());
    QCOMPARE(editor().textCursor().position(), int(text.size()));
    QTRY_COMPARE_WITH_TIMEOUT(editor().marks(StatementEditor::MarkLayer::Slips).size(), 3 * units, 20000);

    // Every slip where the text has it, the last ones at the end.
    const QList<EditorMark> marks = editor().marks(StatementEditor::MarkLayer::Slips);
    const int lastUnit = int((units - 1) * unit.size() + before.size());
    QCOMPARE(text.mid(marks.at(marks.size() - 3).start, marks.at(marks.size() - 3).length), QStringLiteral("姓名"));
    QCOMPARE(marks.at(marks.size() - 3).start, lastUnit + int(unit.indexOf(QStringLiteral("姓名"))));
    QCOMPARE(text.mid(marks.at(marks.size() - 2).start, marks.at(marks.size() - 2).length), QStringLiteral("= NULL"));
    QCOMPARE(marks.last().start, int(text.lastIndexOf(QStringLiteral("；"))));
    QVERIFY(editor().markTooltipAt(marks.last().start).contains(QStringLiteral("全角分号")));

    // The last line is coloured as a statement, not as the comment or string
    // of a line before it.
    const auto *h = editor().document()->findChild<SqlHighlighter *>();
    QVERIFY(h);
    const QTextBlock block = editor().document()->lastBlock();
    QCOMPARE(block.text(), last);
    QTRY_VERIFY_WITH_TIMEOUT(!block.layout()->formats().isEmpty(), 20000);
    QStringList kinds;
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
        for (auto k : {SqlHighlighter::Kind::Keyword, SqlHighlighter::Kind::String, SqlHighlighter::Kind::Comment}) {
            if (range.format.foreground() == h->format(k).foreground())
                kinds.append(block.text().mid(range.start, range.length) + QLatin1Char(':') + QString::number(int(k)));
        }
    }
    QCOMPARE(kinds, (QStringList{QStringLiteral("SELECT:1"), QStringLiteral("'end':2"), QStringLiteral("FROM:1")}));

    // The bracket of the first statement finds its match; the one in the
    // comment does not count.
    QTextCursor cursor = editor().textCursor();
    cursor.setPosition(int(before.size() + unit.indexOf(QLatin1Char('('))));
    editor().setTextCursor(cursor);
    QCOMPARE(editor().matchedBrackets().second, int(before.size() + unit.indexOf(QLatin1Char(')'))));
    // So does the one of the last statement but one, deep in the text.
    const int open = int(text.lastIndexOf(QStringLiteral("VALUES ("))) + 7;
    cursor.setPosition(open);
    editor().setTextCursor(cursor);
    QCOMPARE(editor().matchedBrackets(), qMakePair(open, int(text.indexOf(QLatin1Char(')'), open))));

    // The paste is one step to undo.
    editor().undo();
    QCOMPARE(editor().toPlainText(), before + QLatin1Char('x'));

    // Back again, the completion list at its end offers the names as in a
    // short text.
    editor().redo();
    QCOMPARE(editor().toPlainText(), text);
    editor().moveCursor(QTextCursor::End);
    QTest::keyClick(&editor(), Qt::Key_Return);
    QTest::keyClicks(&editor(), QStringLiteral("SELECT * FROM ry"));
    QVERIFY(popup().isVisible());
    QVERIFY2(listed().contains(QStringLiteral("人员信息表")), qPrintable(listed().join(QLatin1Char(','))));
}

void TestEditor::largePasteCutShort_data()
{
    QTest::addColumn<bool>("byKey"); // else another text is put in meanwhile
    QTest::newRow("a key puts the rest in at once") << true;
    QTest::newRow("a new text drops the rest") << false;
}

// While a long paste goes in by pieces, a key finds it whole; a text put in
// meanwhile (another item chosen) ends it, and the editor takes keys again.
void TestEditor::largePasteCutShort()
{
    QFETCH(bool, byKey);
    QString text;
    while (text.size() < 300 * 1024)
        text += QStringLiteral("SELECT 姓名 FROM 人员信息表;\n");
    setText(QString());
    QApplication::clipboard()->setText(text);
    QTest::keyClick(&editor(), Qt::Key_V, Qt::ControlModifier);
    QVERIFY(editor().isReadOnly());
    QVERIFY(editor().toPlainText().size() < text.size());
    if (byKey) {
        QTest::keyClick(&editor(), Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(editor().toPlainText(), text);
    } else {
        m_program->c().setStatementText(QStringLiteral("SELECT 1"));
        QTRY_VERIFY(!editor().isReadOnly());
        QCOMPARE(editor().toPlainText(), QStringLiteral("SELECT 1"));
    }
    QVERIFY(!editor().isReadOnly());
    // The paste is one step to undo.
    if (byKey) {
        editor().undo();
        QCOMPARE(editor().toPlainText(), QString());
    }
}

namespace {

// "SELECT * FROM 人员信息表 WHERE 编号 IN (1, 2, …)" on one line of more than
// the given length; every tenth number after a full-width comma (a slip).
QString longInList(int length)
{
    QString line = QStringLiteral("SELECT * FROM 人员信息表 WHERE 编号 IN (1");
    for (int i = 2; line.size() <= length; ++i)
        line += (i % 10 ? QStringLiteral(", ") : QStringLiteral("，")) + QString::number(i);
    return line + QLatin1Char(')');
}

} // namespace

// A line longer than a piece of a long paste goes in whole, at once: cut
// into pieces, the whole line would be laid out again with every piece.
// The scroll bar is shown before it goes in (a bar that came afterwards
// would have the line laid out once more), until no long line is left.
void TestEditor::longLinePastedWhole()
{
    const QString before = QStringLiteral("SELECT 1;\n");
    const QString line = longInList(100 * 1024);
    const QString after = QStringLiteral("\nSELECT 2;\n").repeated(2000);
    QCOMPARE(editor().verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    setText(QString());
    QApplication::clipboard()->setText(before + line + after);
    QTest::keyClick(&editor(), Qt::Key_V, Qt::ControlModifier);
    // The short line and the long one are in; the short lines after it come
    // by pieces.
    QVERIFY(editor().toPlainText().startsWith(before + line + QLatin1Char('\n')));
    QVERIFY(editor().verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn);
    QTRY_COMPARE(editor().toPlainText(), before + line + after);
    QVERIFY(!editor().isReadOnly());
    editor().undo();
    QCOMPARE(editor().toPlainText(), QString());
    QTRY_COMPARE(editor().verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);

    // A long line alone goes in with the paste itself.
    QApplication::clipboard()->setText(line);
    QTest::keyClick(&editor(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(editor().toPlainText(), line);
    QVERIFY(!editor().isReadOnly());
}

// In a line too long to colour, nothing reads the line at every key or move
// of the cursor: no bracket match, no completion list; the tooltip says so.
// Its slips are marked, and only those near the screen are drawn.
void TestEditor::longLineWithoutPerKeyReading()
{
    const QString line = longInList(SqlHighlighter::longLine + 1000);
    const int slips = int(line.count(QStringLiteral("，")));
    setText(QStringLiteral("SELECT (1)\n") + line + QStringLiteral("|\nSELECT (2)"));
    QCOMPARE(editor().matchedBrackets(), qMakePair(-1, -1));
    const int open = int(editor().toPlainText().indexOf(QLatin1Char('(')));
    QTextCursor cursor = editor().textCursor();
    cursor.setPosition(open);
    editor().setTextCursor(cursor);
    QCOMPARE(editor().matchedBrackets(), qMakePair(open, open + 2));

    const int end = int(QStringLiteral("SELECT (1)\n").size() + line.size());
    cursor.setPosition(end);
    editor().setTextCursor(cursor);
    QTest::keyClicks(&editor(), QStringLiteral(" AND ry"));
    QVERIFY(!popup().isVisible());
    QTest::keyClick(&editor(), Qt::Key_Space, Qt::ControlModifier);
    QVERIFY(!popup().isVisible());
    // The lines around it are read as before.
    editor().moveCursor(QTextCursor::End);
    QTest::keyClicks(&editor(), QStringLiteral(" FROM ry"));
    QVERIFY(popup().isVisible());
    QTest::keyClick(&popup(), Qt::Key_Escape);

    QVERIFY(editor().tooltipAt(end).contains(QStringLiteral("这一行很长")));
    QVERIFY(!editor().tooltipAt(3).contains(QStringLiteral("这一行很长")));

    QTRY_COMPARE(editor().marks(StatementEditor::MarkLayer::Slips).size(), slips);
    // Scrolled to the top: the marks of the first lines are drawn.
    editor().moveCursor(QTextCursor::Start);
    QCoreApplication::processEvents();
    const QList<QTextEdit::ExtraSelection> drawn = editor().extraSelections();
    QVERIFY2(!drawn.isEmpty() && drawn.size() < slips / 2, qPrintable(QString::number(drawn.size())));
}

void TestEditor::historyKeysAcrossRestart()
{
    run(QStringLiteral("SELECT 1"));
    run(QStringLiteral("SELECT 2\nFROM 人员信息表"));
    run(QStringLiteral("SELECT 3 FROM 没有的表"));
    QCOMPARE(m_program->messages.shown.size(), 1);

    setText(QStringLiteral("SELECT 正在写|"));
    QTest::keyClick(&editor(), Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(editor().toPlainText(), QStringLiteral("SELECT 3 FROM 没有的表"));
    QTest::keyClick(&editor(), Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(editor().toPlainText(), QStringLiteral("SELECT 2\nFROM 人员信息表"));
    QTest::keyClick(&editor(), Qt::Key_Down, Qt::ControlModifier);
    QTest::keyClick(&editor(), Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(editor().toPlainText(), QStringLiteral("SELECT 正在写"));

    const QList<HistoryEntry> entries = editor().history()->entries();
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries[1].text, QStringLiteral("SELECT 2\r\nFROM 人员信息表"));
    QCOMPARE(entries[1].mode, QStringLiteral("记录集"));
    QVERIFY(entries[1].succeeded);
    QVERIFY(!entries[2].succeeded);
    QVERIFY(entries[2].error.contains(QStringLiteral("没有的表")));

    m_program->reopen();
    m_program->window->show();
    setText(QString());
    QTest::keyClick(&editor(), Qt::Key_Up, Qt::ControlModifier);
    QTest::keyClick(&editor(), Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(editor().toPlainText(), QStringLiteral("SELECT 2\nFROM 人员信息表"));
}

void TestEditor::historyDialogPutsChosenStatement()
{
    run(QStringLiteral("SELECT 姓名 FROM 人员信息表"));
    run(QStringLiteral("SELECT 1"));
    setText(QString());
    editor().showHistoryDialog();
    auto *dialog = editor().findChild<StatementHistoryDialog *>();
    QVERIFY(dialog);
    QCOMPARE(dialog->list()->model()->rowCount(), 2);
    dialog->filterBox()->setText(QStringLiteral("姓名"));
    QCOMPARE(dialog->list()->model()->rowCount(), 1);
    QTest::keyClick(dialog->filterBox(), Qt::Key_Return);
    QCOMPARE(editor().toPlainText(), QStringLiteral("SELECT 姓名 FROM 人员信息表"));
    QVERIFY(!dialog->isVisible());

    // The right-click menu opens it too; the newest statement comes first.
    setText(QString());
    QVERIFY(chooseEditorMenuEntry(editor(), QStringLiteral("历史记录…")));
    StatementHistoryDialog *again = nullptr;
    for (auto *shown : editor().findChildren<StatementHistoryDialog *>()) {
        if (shown->isVisible())
            again = shown;
    }
    QVERIFY(again);
    QTest::keyClick(again->filterBox(), Qt::Key_Return);
    QCOMPARE(editor().toPlainText(), QStringLiteral("SELECT 1"));
}

// A statement of a hundred thousand characters is listed by its start; its
// tooltip shows only a part of it (a tooltip is laid out whole), and the
// chosen entry puts all of it back.
void TestEditor::longStatementInHistoryDialog()
{
    const QString statement = longInList(100000);
    run(statement);
    setText(QString());
    editor().showHistoryDialog();
    auto *dialog = editor().findChild<StatementHistoryDialog *>();
    QVERIFY(dialog);
    const QString tip = dialog->list()->model()->index(0, 0).data(Qt::ToolTipRole).toString();
    QVERIFY2(tip.size() < 3000, qPrintable(QString::number(tip.size())));
    QVERIFY(tip.startsWith(statement.left(20).toHtmlEscaped()));
    QVERIFY(tip.endsWith(QChar(0x2026)));
    QTest::keyClick(dialog->filterBox(), Qt::Key_Return);
    QCOMPARE(editor().toPlainText(), statement);
}

void TestEditor::tabKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("leaves");
    QTest::newRow("Tab types") << int(Qt::Key_Tab) << int(Qt::NoModifier) << false;
    QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << int(Qt::ControlModifier) << true;
    QTest::newRow("Ctrl+Shift+Tab as Backtab")
        << int(Qt::Key_Backtab) << int(Qt::ControlModifier | Qt::ShiftModifier) << true;
    QTest::newRow("Ctrl+Shift+Tab as Tab") << int(Qt::Key_Tab) << int(Qt::ControlModifier | Qt::ShiftModifier) << true;
}

void TestEditor::tabKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, leaves);
    focusEditor();
    setText(QStringLiteral("SELECT *|"));
    QTest::keyClick(&editor(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(editor().hasFocus(), !leaves);
    QCOMPARE(editor().toPlainText(), leaves ? QStringLiteral("SELECT *") : QStringLiteral("SELECT *\t"));
    if (leaves) {
        QVERIFY(QApplication::focusWidget());
        QVERIFY(QApplication::focusWidget()->window() == m_program->window.get());
    }
}

void TestEditor::ctrlTabGoesBothWays()
{
    focusEditor();
    QTest::keyClick(&editor(), Qt::Key_Tab, Qt::ControlModifier);
    QWidget *next = QApplication::focusWidget();
    focusEditor();
    QTest::keyClick(&editor(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QWidget *previous = QApplication::focusWidget();
    QVERIFY(next && previous);
    QVERIFY(next != &editor() && previous != &editor());
    QVERIFY(next != previous);

    // With the completion list open, Tab still takes the entry.
    focusEditor();
    setText(QStringLiteral("SELECT * FROM 人员|"));
    QTest::keyClick(&editor(), Qt::Key_Space, Qt::ControlModifier);
    QVERIFY(popup().isVisible());
    QTest::keyClick(&popup(), Qt::Key_Tab);
    QCOMPARE(editor().toPlainText(), QStringLiteral("SELECT * FROM 人员信息表"));
    QVERIFY(editor().hasFocus());
}

void TestEditor::divergingClauseSelected_data()
{
    QTest::addColumn<QString>("before"); // a line before the query that does not run
    QTest::newRow("the whole text") << QString();
    QTest::newRow("a selection after another line") << QStringLiteral("SELECT 1\n");
}

// A wrong answer written on several lines ran with CR LF line ends; the
// editor holds line feeds. The step the comparison names selects exactly its
// clause in the editor.
void TestEditor::divergingClauseSelected()
{
    QFETCH(QString, before);
    MainControls &c = m_program->c();
    const QString item = TestDb::value(m_program->db(), QStringLiteral("SELECT 事件 FROM sql信息表 WHERE 编号 = 16"));
    QVERIFY(m_program->select(item));
    const QString clause = QStringLiteral("WHERE 部门编号 = 1 AND 绩效 > 90");
    setText(before + QStringLiteral("SELECT 姓名, 绩效\nFROM 人员信息表\n") + clause);
    if (!before.isEmpty()) {
        QTextCursor selection = editor().textCursor();
        selection.setPosition(int(before.size()));
        selection.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        editor().setTextCursor(selection);
    }
    c.执行按钮->click();
    QVERIFY(c.按钮_与答案对比->isVisible());
    QTest::mouseClick(c.按钮_与答案对比, Qt::LeftButton);
    QDialog *dialog = m_program->window->exercises().comparison().dialog();
    QVERIFY(dialog);
    auto *sentence = dialog->findChild<QLabel *>(QStringLiteral("标签_第一处分歧"));
    QVERIFY(sentence);
    QTRY_VERIFY(sentence->text() != AnswerComparison::searchingText());
    QVERIFY2(sentence->text().contains(clause), qPrintable(sentence->text()));
    QTest::mouseDClick(sentence, Qt::LeftButton);
    QCOMPARE(editor().textCursor().selectedText(), clause);
}

QTEST_MAIN(TestEditor)
#include "test_editor.moc"
