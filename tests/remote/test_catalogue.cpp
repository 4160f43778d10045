// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogue in SQL Server mode: the tree is read from the server's
// sql信息表, and every editing button changes the server's rows as it does
// the local file's.
#include "support/ProgramFixture.h"

#include "catalogue/CatalogueTree.h"

#include <QAbstractButton>
#include <QTest>
#include <QTreeWidget>

namespace {

// Three top-level directories (父编号 0) with 级别 1 to 3, three statements under 目录一, one under 目录二
// and none under 目录三. init loads these rows before every test function and every data row.
const QString kCatalogue =
    QStringLiteral("INSERT INTO sql信息表 (编号, 事件, 父编号, 级别, SQL语句, 执行方式) VALUES "
                   "(1, '目录一', 0, 1, NULL, NULL), (2, '目录二', 0, 2, NULL, NULL), (3, '目录三', 0, 3, NULL, NULL), "
                   "(11, '语句甲', 1, 1, 'SELECT 1', '记录集'), (12, '语句乙', 1, 2, 'SELECT 2', '记录集'), "
                   "(13, '语句丙', 1, 3, 'SELECT 3', '记录集'), (21, '语句丁', 2, 1, 'SELECT 4', '记录集');");

// The same rows in the "编号|事件|父编号|级别" form that catalogueRows() yields, in ascending 编号.
// saveSqlAndMode compares against it unchanged, because saving SQL and mode touches none of these
// four columns.
const QStringList kRows{QStringLiteral("1|目录一|0|1"),  QStringLiteral("2|目录二|0|2"),
                        QStringLiteral("3|目录三|0|3"),  QStringLiteral("11|语句甲|1|1"),
                        QStringLiteral("12|语句乙|1|2"), QStringLiteral("13|语句丙|1|3"),
                        QStringLiteral("21|语句丁|2|1")};

/// kRows with some rows replaced ("编号|..." keyed by 编号), removed (value
/// empty) or added.
QStringList rowsWith(const QMap<int, QString> &changes)
{
    // Keyed by 编号, so the result comes out in ascending 编号 whatever order the changes arrive in.
    // For example, an added 22 lands after 21.
    QMap<int, QString> rows;
    for (const QString &row : kRows)
        rows.insert(row.section(QLatin1Char('|'), 0, 0).toInt(), row);
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        // An empty value drops the row. For example, {{12, {}}} removes "12|语句乙|1|2".
        if (it.value().isEmpty())
            rows.remove(it.key());
        else
            rows.insert(it.key(), it.value());
    }
    // QMap::values() returns its values in ascending key order, which matches the order of kRows.
    return rows.values();
}

} // namespace

class TestRemoteCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void treeFromServer();
    void editingButtons_data();
    void editingButtons();
    void saveSqlAndMode();

private:
    // Valid only between init and cleanup, since cleanup destroys m_program.
    MainControls &c() { return m_program->c(); }

    // Taken once in initTestCase and held for the whole test case.
    std::unique_ptr<RemoteServer::Lock> m_lock;
    std::unique_ptr<ProgramFixture> m_program;
};

void TestRemoteCatalogue::initTestCase()
{
    QORVEX_REQUIRE_TEST_SERVER(m_lock);
    // The fixture is reset once here. init then replaces only the catalogue before each test.
    QVERIFY(RemoteServer::resetFixture());
}

void TestRemoteCatalogue::init()
{
    // Reloading before each data row keeps the editingButtons rows from seeing each other's edits.
    QVERIFY(RemoteServer::setCatalogue(kCatalogue));
    m_program = std::make_unique<ProgramFixture>(ProgramFixture::remote());
    // A mode of 1 confirms that the fixture opened on the server connection rather than the local
    // file.
    QCOMPARE(m_program->state.sqlServerMode, 1);
}

void TestRemoteCatalogue::cleanup()
{
    // Destroys the program before the next init rewrites the server's catalogue.
    m_program.reset();
}

void TestRemoteCatalogue::treeFromServer()
{
    QTreeWidget *tree = c().树型框1;
    // Three directories are shown in 级别 order, so 目录三 is index 2.
    QCOMPARE(tree->topLevelItemCount(), 3);
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("目录一"));
    QCOMPARE(tree->topLevelItem(2)->text(0), QStringLiteral("目录三"));
    // Directories with statements wait with a placeholder; the empty one has none.
    QCOMPARE(m_program->childTexts(QStringLiteral("目录一")), QStringList{CatalogueTree::placeholderText()});
    // 目录三 has no statements, so it gets no placeholder child.
    QCOMPARE(m_program->childTexts(QStringLiteral("目录三")), QStringList());

    // Expanding replaces the placeholder with the directory's statements in 级别 order.
    tree->topLevelItem(0)->setExpanded(true);
    QCOMPARE(m_program->childTexts(QStringLiteral("目录一")),
             (QStringList{QStringLiteral("语句甲"), QStringLiteral("语句乙"), QStringLiteral("语句丙")}));
    QCOMPARE(m_program->window->catalogueTree().itemValue(2), 12);

    // A statement added on the server while the directory is collapsed shows
    // at the next expansion.
    tree->topLevelItem(0)->setExpanded(false);
    // This row leaves SQL语句 and 执行方式 NULL. Its 级别 of 4 places it after 语句丙.
    QVERIFY(RemoteServer::exec(
        QStringLiteral("INSERT INTO sql信息表 (编号, 事件, 父编号, 级别) VALUES (14, '语句戊', 1, 4)")));
    tree->topLevelItem(0)->setExpanded(true);
    QCOMPARE(m_program->childTexts(QStringLiteral("目录一")).last(), QStringLiteral("语句戊"));
}

void TestRemoteCatalogue::editingButtons_data()
{
    // An empty selected means nothing is selected. A null newName leaves the name editor
    // untouched; only the rename row sets it.
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("messages");

    // The same question is expected whether a directory or a statement is deleted.
    const QString deleteQuestion = QStringLiteral("注意!将删除该目录及其子目录！删除后不可恢复！您真的要删除吗？");
    // The new directory gets 编号 22, one past the largest existing 21, and 级别 4, after the three
    // directories.
    QTest::newRow("insert directory") << QString() << QString() << QStringLiteral("超级按钮_插入目录")
                                      << rowsWith({{22, QStringLiteral("22|新目录4|0|4")}})
                                      << QStringList{QStringLiteral("插入新目录4成功！")};
    // The new statement goes under 目录二 with 级别 2, after 语句丁 at 级别 1.
    QTest::newRow("insert statement") << QStringLiteral("目录二") << QString() << QStringLiteral("超级按钮_插入子目录")
                                      << rowsWith({{22, QStringLiteral("22|新事件2|2|2")}})
                                      << QStringList{QStringLiteral("插入—目录二—新事件2成功！")};
    // The directory and its three statements go. The remaining directories close up: 目录二 goes from
    // 2 to 1 and 目录三 from 3 to 2.
    QTest::newRow("delete directory with its statements")
        << QStringLiteral("目录一") << QString() << QStringLiteral("超级按钮_删除")
        << rowsWith({{1, {}},
                     {11, {}},
                     {12, {}},
                     {13, {}},
                     {2, QStringLiteral("2|目录二|0|1")},
                     {3, QStringLiteral("3|目录三|0|2")}})
        << QStringList{deleteQuestion};
    // The renumbering touches no row here; ODBC answers such an UPDATE with
    // SQL_NO_DATA, which is success.
    QTest::newRow("delete last directory") << QStringLiteral("目录三") << QString() << QStringLiteral("超级按钮_删除")
                                           << rowsWith({{3, {}}}) << QStringList{deleteQuestion};
    // 语句乙 goes, and 语句丙 closes up from 级别 3 to 2. 语句甲 and the other directories keep their rows.
    QTest::newRow("delete statement") << QStringLiteral("语句乙") << QString() << QStringLiteral("超级按钮_删除")
                                      << rowsWith({{12, {}}, {13, QStringLiteral("13|语句丙|1|2")}})
                                      << QStringList{deleteQuestion};
    // Moving down swaps 级别 with the next sibling: 目录一 goes from 1 to 2 and 目录二 from 2 to 1. No
    // message is shown.
    QTest::newRow("move directory down") << QStringLiteral("目录一") << QString() << QStringLiteral("超级按钮_下移")
                                         << rowsWith({{1, QStringLiteral("1|目录一|0|2")},
                                                      {2, QStringLiteral("2|目录二|0|1")}})
                                         << QStringList();
    // 语句丙 and 语句乙 exchange 级别 3 and 2.
    QTest::newRow("move statement up") << QStringLiteral("语句丙") << QString() << QStringLiteral("超级按钮_上移")
                                       << rowsWith({{12, QStringLiteral("12|语句乙|1|3")},
                                                    {13, QStringLiteral("13|语句丙|1|2")}})
                                       << QStringList();
    // The single quote must reach the server's 事件 as typed.
    QTest::newRow("rename with a quote") << QStringLiteral("语句甲") << QStringLiteral("it's 甲")
                                         << QStringLiteral("按钮_修改事件")
                                         << rowsWith({{11, QStringLiteral("11|it's 甲|1|1")}}) << QStringList();
}

void TestRemoteCatalogue::editingButtons()
{
    QFETCH(QString, selected);
    QFETCH(QString, newName);
    QFETCH(QString, button);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, messages);

    if (!selected.isEmpty())
        QVERIFY(m_program->select(selected));
    // isNull rather than isEmpty, so a row could set an empty name. QString() in the data leaves
    // the editor alone.
    if (!newName.isNull())
        c().编辑框_事件名称->setText(newName);
    // Found by object name, so the button column must match the widget's objectName.
    auto *target = m_program->window->findChild<QAbstractButton *>(button);
    QVERIFY(target);
    // A disabled button would ignore click(), and the comparisons below would then test nothing.
    QVERIFY(target->isEnabled());
    // Cleared so that only the messages raised by this click are compared.
    m_program->messages.reset();
    target->click();

    QCOMPARE(m_program->catalogueRows(), rows);
    QCOMPARE(m_program->messages.texts(), messages);
    // The tree was reloaded from the server: its top level follows the rows.
    QStringList expectedTop;
    // Built from the server's own query ordered by 级别, so it follows whatever renumbering the edit
    // made.
    for (const QStringList &row :
         RemoteServer::rows(QStringLiteral("SELECT 事件 FROM sql信息表 WHERE 父编号 = 0 ORDER BY 级别")))
        expectedTop.append(row.first());
    QStringList top;
    for (int i = 0; i < c().树型框1->topLevelItemCount(); ++i)
        top.append(c().树型框1->topLevelItem(i)->text(0));
    QCOMPARE(top, expectedTop);
}

void TestRemoteCatalogue::saveSqlAndMode()
{
    QVERIFY(m_program->select(QStringLiteral("语句甲")));
    // Lines of the editor are stored with CR LF, quotes doubled in the SQL.
    c().编辑框_执行语句->setPlainText(QStringLiteral("SELECT '它''s', 姓名\nFROM 人员信息表"));
    c().按钮_修改命令->click();
    c().编辑框_执行方式->setText(QStringLiteral("数据库连接"));
    c().按钮_修改执行方式->click();

    // Hex of the UTF-8 bytes compares CR LF and the doubled quotes byte for byte instead of
    // through text that might be normalised.
    QCOMPARE(RemoteServer::value(
                 QStringLiteral("SELECT encode(convert_to(SQL语句, 'UTF8'), 'hex') FROM sql信息表 WHERE 编号 = 11")),
             QString::fromLatin1(QStringLiteral("SELECT '它''s', 姓名\r\nFROM 人员信息表").toUtf8().toHex()));
    QCOMPARE(RemoteServer::value(QStringLiteral("SELECT 执行方式 FROM sql信息表 WHERE 编号 = 11")),
             QStringLiteral("数据库连接"));
    // Neither save changes 事件, 父编号 or 级别.
    QCOMPARE(m_program->catalogueRows(), kRows);
    // A successful save shows no message.
    QVERIFY(m_program->messages.shown.isEmpty());
}

QTEST_MAIN(TestRemoteCatalogue)
#include "test_catalogue.moc"
