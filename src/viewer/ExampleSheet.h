// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

struct ProgramState;
class CatalogueTree;
class GridControl;
class DatabaseConnection;
class RecordSet;
class QProgressBar;

/// What the sheet operations work with: the selected item's sheet in the
/// program state, the record set that stores it, its grid and the progress
/// bar that the save steps.
struct ExampleSheetControls
{
    ProgramState *state = nullptr;
    DatabaseConnection *数据库连接 = nullptr;
    RecordSet *记录集 = nullptr;
    GridControl *高级表格2 = nullptr;
    QProgressBar *进度条1 = nullptr;
};

/// The example sheet shown in 高级表格2: load, default, save, row insert.
class ExampleSheet
{
public:
    ExampleSheet(const ExampleSheetControls &controls, CatalogueTree &tree);

    /// Puts the sheet of currentSheetBytes into 高级表格2.
    void loadSheet();
    /// Puts the default sheet of labels into 高级表格2.
    void showDefaultSheet();
    /// The sheet text of a grid, stepping the progress bar (which may be null).
    static QString sheetToText(const GridControl &grid, QProgressBar *bar);
    /// Click on 按钮_高表到字节集.
    void saveSheet();
    /// Click on 按钮_插入行.
    void insertRow();

private:
    ExampleSheetControls m_c;
    CatalogueTree &m_tree;
};
