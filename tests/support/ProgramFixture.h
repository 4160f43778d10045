// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The whole program as the window tests drive it: a workspace (program
// directory), a message recorder, the program state and the main window,
// connected to the local practice file or to the SQL Server test server;
// with the readers the tests check it through: the catalogue's items and
// rows, the texts of grids and tab strips.

#include "support/RemoteServer.h"
#include "support/TestSupport.h"

#include "catalogue/CatalogueEditor.h"
#include "catalogue/CatalogueTree.h"
#include "components/grid/GridControl.h"
#include "components/widgets/StatementEditor.h"
#include "viewer/ExampleSheet.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

/// The texts of one grid row, column by column.
inline QStringList rowOf(const GridControl &grid, int row)
{
    QStringList cells;
    for (int column = 0; column < grid.columnCount(); ++column)
        cells.append(grid.getCell(row, column));
    return cells;
}

/// Every row of a grid, its cells joined by " | ".
inline QStringList gridRows(const GridControl &grid)
{
    QStringList rows;
    for (int row = 0; row < grid.rowCount(); ++row)
        rows.append(rowOf(grid, row).join(QStringLiteral(" | ")));
    return rows;
}

/// The text the editor marks as a failure's place. The place is shown, not
/// selected: the cursor stands at its start with nothing selected, so the
/// next run is the whole text again. "-" when that is not so.
inline QString markedPlace(StatementEditor &editor)
{
    const QList<EditorMark> marks = editor.marks(StatementEditor::MarkLayer::Error);
    const QTextCursor cursor = editor.textCursor();
    if (marks.size() != 1 || cursor.hasSelection() || cursor.position() != marks[0].start)
        return QStringLiteral("-");
    return editor.toPlainText().mid(marks[0].start, marks[0].length);
}

/// The texts of a tab strip's tabs, in order.
inline QStringList tabTexts(const QTabBar &strip)
{
    QStringList texts;
    for (int i = 0; i < strip.count(); ++i)
        texts.append(strip.tabText(i));
    return texts;
}

/// Right-clicks the statement editor and chooses the named entry of its
/// menu, as a user does; false when the menu has no such entry.
inline bool chooseEditorMenuEntry(StatementEditor &editor, const QString &entry)
{
    bool found = false;
    QTimer::singleShot(0, &editor, [&found, &entry] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        QAction *chosen = nullptr;
        for (QAction *action : menu->actions()) {
            if (action->text() == entry)
                chosen = action;
        }
        menu->close();
        if (chosen) {
            found = true;
            chosen->trigger();
        }
    });
    const QPoint at(10, 10);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, editor.viewport()->mapToGlobal(at));
    QApplication::sendEvent(editor.viewport(), &event);
    return found;
}

/// The catalogue of a local practice file as "编号|事件|父编号|级别", ordered by 编号.
inline QStringList localCatalogue(const QString &db)
{
    QStringList out;
    for (const QStringList &row :
         TestDb::rows(db, QStringLiteral("SELECT 编号, 事件, 父编号, 级别 FROM sql信息表 ORDER BY 编号")))
        out.append(row.join(QLatin1Char('|')));
    return out;
}

/// What the local practice file holds when the window opens.
enum class PracticeFile {
    /// The bundled practice database.
    Bundled,
    /// Only the catalogue table and the practice table's structure.
    CatalogueOnly,
};

/// How a ProgramFixture starts.
struct ProgramSetup
{
    /// Remote: config.ini names the test server and its login, and the window
    /// is shown once open (a window on the server is used as a user sees it).
    ConnectChoice connect = ConnectChoice::Local;
    PracticeFile file = PracticeFile::Bundled;
    /// Run on the local practice file before the window opens.
    QString sql = {};
    /// False: the window waits for open().
    bool open = true;
};

/// The program as a user starts it, for one test: the window owns nothing
/// of the fixture, which outlives it (members are destroyed window first).
class ProgramFixture
{
public:
    explicit ProgramFixture(const ProgramSetup &setup = {})
        : m_connect(setup.connect)
    {
        if (setup.file == PracticeFile::CatalogueOnly)
            workspace.useEmptyCatalogue();
        if (!setup.sql.isEmpty())
            setupOk = TestDb::exec(db(), setup.sql);
        if (m_connect == ConnectChoice::Remote)
            workspace.writeConfig(
                RemoteServer::configText(RemoteServer::address(), RemoteServer::user(), RemoteServer::password()));
        if (setup.open)
            open();
    }
    /// A catalogue of the test's own rows (INSERT statements) on the local file.
    static ProgramSetup ownCatalogue(const QString &rowsSql)
    {
        return {.file = PracticeFile::CatalogueOnly, .sql = rowsSql};
    }
    /// The window on the test server (open false: it waits for open()).
    static ProgramSetup remote(bool open = true) { return {.connect = ConnectChoice::Remote, .open = open}; }
    ProgramFixture(const ProgramFixture &) = delete;
    ProgramFixture &operator=(const ProgramFixture &) = delete;

    /// Opens the window (again), answering the connection window as set up
    /// (or as told), and forgets the messages shown so far. The state is kept.
    void open() { open(m_connect); }
    void open(ConnectChoice choice)
    {
        window.reset();
        window = openMainWindow(state, choice);
        if (choice == ConnectChoice::Remote)
            window->show();
        messages.reset();
    }
    /// As a restart of the program: a fresh state and a new window.
    void reopen()
    {
        window.reset();
        state = ProgramState();
        open();
    }

    QString db() const { return workspace.databasePath(); }
    MainControls &c() const { return window->controls(); }
    CatalogueTree &tree() const { return window->catalogueTree(); }
    CatalogueEditor &editor() const { return window->catalogueEditor(); }
    ExampleSheet &sheet() const { return window->exampleSheet(); }

    /// Expands the top-level items so their children are loaded.
    void expandAll() const
    {
        for (int i = 0; i < c().树型框1->topLevelItemCount(); ++i)
            c().树型框1->topLevelItem(i)->setExpanded(true);
    }
    /// The first item, depth first, with the given text, or null.
    QTreeWidgetItem *findItem(const QString &text) const
    {
        for (int i = 0; i < tree().itemCount(); ++i) {
            if (tree().itemText(i) == text)
                return tree().itemAt(i);
        }
        return nullptr;
    }
    /// Selects the named item as a click in the tree does, so the selection
    /// handler runs (again, when the item was already selected); expands the
    /// directories first so statements can be found. The item, when the
    /// program took it as the current one; else null.
    QTreeWidgetItem *select(const QString &text) const
    {
        expandAll();
        QTreeWidgetItem *item = findItem(text);
        if (!item)
            return nullptr;
        if (c().树型框1->currentItem() == item)
            c().树型框1->setCurrentItem(nullptr);
        c().树型框1->setCurrentItem(item);
        return state.currentItemName == text ? item : nullptr;
    }
    /// Puts the program where the selection of a statement item of the given
    /// mode leaves it, with no catalogue row behind it: the item 例子, its
    /// stored SQL (the editor's text unless given) and the editor's text, the
    /// execute button enabled.
    void pickStatement(const QString &mode, const QString &editorText, const QString &storedSql = QString())
    {
        state.currentItemName = QStringLiteral("例子");
        state.currentMode = mode;
        state.currentSql = storedSql.isNull() ? editorText : storedSql;
        c().setStatementText(editorText);
        c().执行按钮->setEnabled(true);
    }
    /// Texts of the top-level items, in order.
    QStringList topTexts() const
    {
        QStringList out;
        for (int i = 0; i < c().树型框1->topLevelItemCount(); ++i)
            out.append(c().树型框1->topLevelItem(i)->text(0));
        return out;
    }
    /// Texts of the children of the named directory, in order.
    QStringList childTexts(const QString &directory) const
    {
        QStringList out;
        for (int i = 0; i < c().树型框1->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = c().树型框1->topLevelItem(i);
            if (item->text(0) != directory)
                continue;
            for (int j = 0; j < item->childCount(); ++j)
                out.append(item->child(j)->text(0));
        }
        return out;
    }
    /// The catalogue's rows where the window is connected, as
    /// "编号|事件|父编号|级别", ordered by 编号.
    QStringList catalogueRows() const
    {
        return m_connect == ConnectChoice::Remote ? RemoteServer::catalogueRows() : localCatalogue(db());
    }

    QString pagePath(const QString &name) const
    {
        return workspace.photoDir() + QLatin1Char('/') + name + QStringLiteral(".htm");
    }
    void writePage(const QString &name, const QByteArray &bytes) const
    {
        QFile file(pagePath(name));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
    }
    QByteArray readPage(const QString &name) const
    {
        QFile file(pagePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    mutable RecordingMessageService messages;
    TestWorkspace workspace;
    ProgramState state;
    std::unique_ptr<MainWindow> window;
    /// Whether the setup SQL ran without error.
    bool setupOk = true;

private:
    ConnectChoice m_connect;
};
