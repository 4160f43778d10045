// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "LinkWatch.h"
#include "components/files/DatabaseKey.h"

#include <QString>

struct ProgramState;
class CatalogueTree;
class DraftStore;
class ExampleSheet;
class GridControl;
class RecordSet;
class StatusBar;
class TabControl;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QTextBrowser;
class QToolButton;

/// What the selection handler reads and fills: the row through 记录集, the
/// three editors, the page view and the sheet grid, the page it brings to
/// the front and the buttons whose state follows the item's place; and the
/// learner's drafts of the items' statements.
struct ExampleSelectionControls
{
    ProgramState *state = nullptr;
    DraftStore *drafts = nullptr;
    RecordSet *记录集 = nullptr;
    QLineEdit *编辑框_事件名称 = nullptr;
    QPlainTextEdit *编辑框_执行语句 = nullptr;
    QLineEdit *编辑框_执行方式 = nullptr;
    QTextBrowser *超文本浏览框1 = nullptr;
    GridControl *高级表格2 = nullptr;
    TabControl *选择夹1 = nullptr;
    QToolButton *执行按钮 = nullptr;
    QToolButton *超级按钮_上移 = nullptr;
    QToolButton *超级按钮_下移 = nullptr;
    QToolButton *超级按钮_插入子目录 = nullptr;
    /// Where a lost link to the server is told.
    StatusBar *状态条1 = nullptr;
};

/// Shows the tree's current item: name, SQL, mode, page or sheet, and the
/// catalogue buttons that fit its place. The statement editor shows the
/// learner's draft of the item when there is one, else the item's own SQL;
/// the text in the editor is kept as the item's draft when the learner
/// leaves the item (or the program).
class ExampleSelection
{
public:
    ExampleSelection(const ExampleSelectionControls &controls, CatalogueTree &tree, ExampleSheet &sheet);

    /// Handler of the tree's current-item-changed event. When the server's
    /// link is broken the item cannot be read: the last item's texts stay,
    /// and the status bar says the link is down (each selection tries to
    /// connect again, and a watch in the background reads the item again as
    /// soon as the server answers) and, later, that it is back.
    void onCurrentItemChanged();

    /// A login that may not change the catalogue: the tree's buttons this
    /// handler enables by the item's place stay disabled.
    void setCatalogueEditable(bool editable) { m_catalogueEditable = editable; }

    static QString linkLostText();
    static QString linkBackText();

    /// Keeps the editor's text as the draft of the item it shows (a text
    /// equal to the item's own removes the draft). Tells the learner once
    /// per run when the drafts file cannot be written.
    void leaveItem();
    /// True when the editor shows an item and holds a text other than the
    /// item's own.
    bool holdsDraft() const;
    /// "恢复原句": the item's own text back in the editor (as one edit, so
    /// Ctrl+Z brings the draft back) and its draft forgotten.
    void restoreOwnText();
    /// Adds "恢复原句" to the editor's menu while the editor holds a draft.
    void addRestoreAction(QMenu *menu);
    /// After the catalogue stored the editor's text as the item's SQL: the
    /// stored text is the item's own, and no draft is left of it.
    void ownTextSaved();
    /// After the catalogue renamed an item: the draft of the item shown
    /// follows its new name.
    void itemRenamed();
    /// After the catalogue deleted an item: the shown item's draft goes
    /// when the item is gone.
    void itemDeleted();

private:
    /// One field of the shown item's row as the catalogue stores it now;
    /// false when it cannot be read.
    bool readShownField(const QString &column, QString &value);
    DatabaseKey::Names databaseKey() const;
    /// True when the state still names the item the editor was filled for.
    bool showsItem() const;

    ExampleSelectionControls m_c;
    CatalogueTree &m_tree;
    ExampleSheet &m_sheet;
    /// The item whose text was put into the editor (编号 0: none).
    int m_shownId = 0;
    QString m_shownName;
    /// The shown item's name in the catalogue now (its drafts' key), which
    /// a rename changes.
    QString m_storedName;
    bool m_toldUnwritable = false;
    /// The server answers again after a lost link: the current item is read
    /// anew, unless a statement is running (then the watch goes on).
    void serverBack();

    /// The last selection found the server's link broken.
    bool m_linkLost = false;
    LinkWatch m_linkWatch{[this] { serverBack(); }};
    bool m_catalogueEditable = true;
};
