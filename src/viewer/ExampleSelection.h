// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

struct ProgramState;
class CatalogueTree;
class ExampleSheet;
class GridControl;
class RecordSet;
class TabControl;
class QLineEdit;
class QPlainTextEdit;
class QTextBrowser;
class QToolButton;

/// What the selection handler reads and fills: the row through 记录集, the
/// three editors, the page view and the sheet grid, the page it brings to
/// the front and the buttons whose state follows the item's place.
struct ExampleSelectionControls
{
    ProgramState *state = nullptr;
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
};

/// Shows the tree's current item: name, SQL, mode, page or sheet, and the
/// catalogue buttons that fit its place.
class ExampleSelection
{
public:
    ExampleSelection(const ExampleSelectionControls &controls, CatalogueTree &tree, ExampleSheet &sheet);

    /// Handler of the tree's current-item-changed event.
    void onCurrentItemChanged();

private:
    ExampleSelectionControls m_c;
    CatalogueTree &m_tree;
    ExampleSheet &m_sheet;
};
