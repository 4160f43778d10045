// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CatalogueEdits.h"

#include <QString>

struct ProgramState;
class CatalogueTree;
class DatabaseConnection;
class RecordSet;
class QLineEdit;
class QPlainTextEdit;

/// What the editing operations work with: the selected item in the program
/// state, the connection they write through, the record set they read with
/// and the three editors whose texts they save.
struct CatalogueEditorControls
{
    ProgramState *state = nullptr;
    DatabaseConnection *数据库连接 = nullptr;
    RecordSet *记录集 = nullptr;
    QLineEdit *编辑框_事件名称 = nullptr;
    QLineEdit *编辑框_执行方式 = nullptr;
    QPlainTextEdit *编辑框_执行语句 = nullptr;
};

/// The eight editing operations of the catalogue, one per button. Every one
/// but the directory insert works on the selected item (currentItemId and
/// currentItemName of the program state). The database side of each is one
/// transaction of CatalogueEdits; this class adds the messages, the tree
/// reload and the example pages. Pages follow the rows: a new item's page is
/// copied from the template, a rename renames it and a delete removes it. A
/// page that another item of the same name still uses is kept. Every edit
/// that fails says so.
class CatalogueEditor
{
public:
    CatalogueEditor(const CatalogueEditorControls &controls, CatalogueTree &tree);

    void insertDirectory(); ///< 超级按钮_插入目录
    void insertStatement(); ///< 超级按钮_插入子目录
    void deleteItem();      ///< 超级按钮_删除
    void moveUp();          ///< 超级按钮_上移
    void moveDown();        ///< 超级按钮_下移
    void renameItem();      ///< 按钮_修改事件
    void saveSql();         ///< 按钮_修改命令
    void saveMode();        ///< 按钮_修改执行方式

    /// What the learner is told when the selected item is gone or stands
    /// elsewhere since it was selected (another program changed it).
    static QString goneMessage();
    static QString movedMessage();

private:
    /// True when an item other than exceptId carries the name.
    bool nameInUse(const QString &name, const QString &exceptId);
    void move(int step);
    /// Copies the template page to the example page of a new item's name.
    void createPage(const QString &name, int newId);
    /// The selected item where the selection found it.
    CatalogueEdits::Shown shownItem() const;
    /// Tells the learner why an edit that did not succeed changed nothing:
    /// the item moved or gone (the tree is reloaded so it shows the rows as
    /// they are), others editing at the same time, or the database's refusal
    /// under failedText. False for a successful edit.
    bool reportUnsuccessful(const CatalogueEdits::Result &result, const QString &failedText);

    CatalogueEditorControls m_c;
    CatalogueTree &m_tree;
    CatalogueEdits m_edits;
};
