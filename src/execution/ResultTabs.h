// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

class GridControl;
class QTabBar;
class QWidget;

/// The results of page 查询显示 as tabs: one a statement of a script that
/// returned rows or failed, and the results the learner kept ("保留结果").
/// The main grid 高级表格1 is always the tab of the run's last result; the
/// other results have grids (or, for a failure, a text) of their own, laid
/// over the same place. The strip of tabs shows above the grids only when
/// there is more than one tab or a kept one, so a single result looks as it always did.
/// Kept results come first, in the order they were kept, and survive the
/// next run; each has a close button. Pinning a sixth one closes the oldest.
class ResultTabs
{
public:
    /// The page's grid 高级表格1; the strip and the other results are placed
    /// on its page.
    explicit ResultTabs(GridControl &mainGrid);
    ~ResultTabs();
    ResultTabs(const ResultTabs &) = delete;
    ResultTabs &operator=(const ResultTabs &) = delete;

    /// How many results can be kept at once.
    static constexpr int maxPinned = 5;
    /// Title of the action that keeps the shown result.
    static QString pinActionText();
    /// A tab's title: the statement's first words, cut with "…".
    static QString titleOf(const QString &statement);

    /// A new run begins: the results of the last run that were not kept go.
    /// The main grid's tab is titled by the text that runs.
    void beginRun(const QString &text);
    /// The main grid is to show the result of statement next: a result of
    /// this run it shows already moves to a grid of its own, in a tab
    /// before the main grid's, so the main grid always holds the last one.
    void takeMainGrid(const QString &statement);
    /// A tab that shows a statement's failure, after the main grid's tab when
    /// that holds a result already, else before it.
    void addFailure(const QString &statement, const QString &message, bool afterMainGrid);
    /// The run is over: the failure's tab is current when there is one, else
    /// the main grid's; the main grid loses its tab when it holds no result
    /// and the run has others; the strip shows when needed.
    void finishRun(bool mainGridHasResult);

    /// Keeps the result shown now; the main grid's is copied, so the next
    /// run fills 高级表格1 again. False when there is no result to keep.
    bool pinCurrent();
    /// Closes the kept result of that tab.
    void closeTab(int index);

    /// Places the strip and the grids after the main grid moved or resized.
    void layout();

    QTabBar *bar() const { return m_bar; }
    int count() const;
    int pinnedCount() const;
    /// The widget a tab shows: a grid, or the text of a failure.
    QWidget *widget(int index) const;
    bool isPinned(int index) const;

private:
    struct Tab
    {
        QWidget *widget = nullptr;
        QString title;
        bool pinned = false;
    };

    void rebuildBar(int current);
    void showTab(int index);
    GridControl *newGrid() const;
    GridControl *copyOfMainGrid() const;

    GridControl &m_main;
    QTabBar *m_bar = nullptr;
    QList<Tab> m_tabs;
    /// The main grid's tab, before which this run's other results go; -1
    /// while the main grid has no tab (a run that ended in a failure, a
    /// result just kept).
    int m_mainIndex = 0;
    bool m_rebuilding = false;
    /// Whether the main grid holds a result of this run.
    bool m_mainUsed = false;
    /// The failure of this run's script, null when none failed.
    QWidget *m_failure = nullptr;
};
