// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/CatalogueTree.h"
#include "components/files/DatabaseKey.h"

#include <QLabel>
#include <QObject>
#include <QString>

#include <functional>

struct ProgramState;
class DatabaseConnection;
class ExerciseProgress;
class TabControl;
class QTreeWidget;

/// What the exercise board works with: the tree it marks and gives a menu,
/// the page that shows the progress line, the connection it reads the
/// exercises through, and the connection mode that keys the progress.
struct ExerciseBoardControls
{
    ProgramState *state = nullptr;
    QWidget *window = nullptr;
    QTreeWidget *树型框1 = nullptr;
    TabControl *选择夹1 = nullptr;
    DatabaseConnection *数据库连接 = nullptr;
};
class QMenu;
class QTreeWidgetItem;

/// What the learner sees of the exercises besides the verdict: a check
/// beside each solved item of the catalogue tree (drawn after the item's
/// text, the numbered pictures stay as they are), a progress line on the
/// 例程源码 page for the selected directory or item, and a context menu on
/// tree items with "提示" and "查看答案".
class ExerciseBoard : public QObject
{
public:
    /// Item data role: true on a tree item whose exercise is solved.
    static constexpr int SolvedRole = CatalogueTree::SolvedRole;

    /// The board shows and follows the window's progress store.
    ExerciseBoard(const ExerciseBoardControls &controls, CatalogueTree &tree, ExerciseProgress &progress);

    /// Sets or clears the check of every item of the tree.
    void refreshMarks();
    /// The progress line for the selected item (hidden when it has nothing to say).
    void refreshProgress();

    /// The hint and the answer of the item at an index, through the message
    /// service; false when the item has no checked exercise.
    bool showHint(int itemIndex);
    bool showAnswer(int itemIndex);
    /// The menu the tree shows for the item at an index (null when the item
    /// has no checked exercise); the caller owns it.
    QMenu *contextMenuFor(int itemIndex);

    QLabel *progressLabel() const { return m_label; }

    /// While set and true for an item's 编号, its menu also offers
    /// "与答案对比", which runs onCompare.
    std::function<bool(int itemId)> compareOffered;
    std::function<void()> onCompare;
    /// While set and true for an item's 编号 (an exam's item while the exam
    /// runs), the item offers no menu, no hint and no answer.
    std::function<bool(int itemId)> helpClosed;

private:
    DatabaseKey::Names databaseKey() const;
    void markItem(QTreeWidgetItem *item);
    void markRange(const class QModelIndex &parent, int first, int last);

    ExerciseBoardControls m_c;
    CatalogueTree &m_tree;
    ExerciseProgress &m_progress;
    QLabel *m_label = nullptr;
};
