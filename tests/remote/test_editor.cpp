// SPDX-License-Identifier: GPL-3.0-or-later
// The statement editor on a SQL Server: the completion list offers the
// server's tables and columns (read through the program's connection) and
// SQL Server's functions, and a table made by a statement is offered next.
#include "support/ProgramFixture.h"

#include "components/widgets/StatementEditor.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QStringListModel>
#include <QTest>

class TestRemoteEditor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void completesServerNames();

private:
    StatementEditor &editor() const { return *m_program->c().编辑框_执行语句; }
    QStringList listAt(const QString &text);

    std::unique_ptr<RemoteServer::Lock> m_lock;
    std::unique_ptr<ProgramFixture> m_program;
};

void TestRemoteEditor::initTestCase()
{
    QORVEX_REQUIRE_TEST_SERVER(m_lock);
}

void TestRemoteEditor::init()
{
    QVERIFY(RemoteServer::resetFixture());
    m_program = std::make_unique<ProgramFixture>(ProgramFixture::remote());
    QCOMPARE(m_program->state.sqlServerMode, 1);
    QVERIFY(QTest::qWaitForWindowExposed(m_program->window.get()));
    editor().setFocus();
}

void TestRemoteEditor::cleanup()
{
    m_program.reset();
}

// The list Ctrl+Space opens with the cursor at the "|" of the text.
QStringList TestRemoteEditor::listAt(const QString &marked)
{
    const int cursor = int(marked.indexOf(QLatin1Char('|')));
    QString text = marked;
    text.remove(cursor, 1);
    editor().setPlainText(text);
    QTextCursor c = editor().textCursor();
    c.setPosition(cursor);
    editor().setTextCursor(c);
    QTest::keyClick(&editor(), Qt::Key_Space, Qt::ControlModifier);
    if (!editor().isCompletionVisible())
        return {};
    const QStringList entries = static_cast<QStringListModel *>(editor().completer()->model())->stringList();
    QTest::keyClick(editor().completer()->popup(), Qt::Key_Escape);
    return entries;
}

void TestRemoteEditor::completesServerNames()
{
    QCOMPARE(listAt(QStringLiteral("SELECT * FROM ryxx|")).value(0), QStringLiteral("人员信息表"));
    QStringList columns;
    for (const QStringList &row : TestDb::rows(QString::fromUtf8(QORVEX_GENERATED_DB),
                                               QStringLiteral("SELECT name FROM pragma_table_info('人员信息表')")))
        columns.append(row.first());
    QCOMPARE(listAt(QStringLiteral("SELECT p.| FROM 人员信息表 p")), columns);
    QVERIFY(listAt(QStringLiteral("SELECT GETD|")).contains(QStringLiteral("GETDATE")));

    m_program->pickStatement(QStringLiteral("数据库连接"), QStringLiteral("CREATE TABLE 编辑器新表 (甲 INT)"));
    m_program->c().执行按钮->click();
    QCOMPARE(m_program->messages.texts().value(0), QStringLiteral("例子_执行成功！"));
    QCOMPARE(listAt(QStringLiteral("SELECT * FROM 编辑器|")), QStringList{QStringLiteral("编辑器新表")});
    QCOMPARE(listAt(QStringLiteral("SELECT t.| FROM 编辑器新表 t")), QStringList{QStringLiteral("甲")});
}

QTEST_MAIN(TestRemoteEditor)
#include "test_editor.moc"
