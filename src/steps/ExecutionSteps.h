// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "steps/QuerySteps.h"

#include <QObject>
#include <QPair>
#include <QSize>

#include <functional>
#include <memory>

class DatabaseConnection;
class GridControl;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class StatusBar;
class QTreeWidget;
class QTreeWidgetItem;
class TabControl;
class QWidget;

/// What the page "执行过程" works with: the connection the steps run on,
/// the statement editor (its text or selection, and the clause it selects),
/// the tab control whose page it brings to the front, the page's own step
/// list, grid and label of names in scope, and where a long run shows that
/// it is busy (as a statement does).
struct ExecutionStepsControls
{
    DatabaseConnection *数据库连接 = nullptr;
    QProgressBar *进度条1 = nullptr;
    StatusBar *状态条1 = nullptr;
    QPlainTextEdit *编辑框_执行语句 = nullptr;
    TabControl *选择夹1 = nullptr;
    QTreeWidget *步骤列表 = nullptr;
    GridControl *步骤表格 = nullptr;
    QLabel *步骤说明 = nullptr;
};

/// Tables that steps shown by showStatementOn read in place of the ones the
/// statement names (a counterexample's rows, copied aside on the learner's
/// SQL Server session): made before each run of the steps and removed after
/// it, every partial query carried onto them. Empty: the connection's own
/// tables.
struct StepTables
{
    /// Makes the tables: empty when done, else why not (nothing runs then).
    std::function<QString()> make;
    std::function<void()> remove;
    StepCarry carry;
};

/// "分步执行": steps through the editor's SELECT (or its selection) clause
/// by clause on the page "执行过程" of 选择夹1.
class ExecutionSteps : public QObject
{
public:
    explicit ExecutionSteps(const ExecutionStepsControls &controls, QObject *parent = nullptr);

    static QString pageTitle() { return QStringLiteral("执行过程"); }
    static QString actionText() { return QStringLiteral("分步执行"); }
    static QString cancelledStatusText() { return QStringLiteral(" 已取消分步执行，没有显示步骤"); }

    /// F6: computes the steps of the editor's statement, brings the page to
    /// the front and shows the first step; or says on the page why nothing ran.
    /// The partial queries run watched as a statement does: the window keeps
    /// answering, a long run shows the busy bar and Esc cancels it; a
    /// cancelled run shows no steps, only that it was cancelled.
    void run();

    /// The steps of a statement that is not the editor's, on a connection
    /// of its own (such as a few rows copied into memory): the page shows
    /// them as it shows F6's, but selects nothing in the editor, and an
    /// outer row picked later reads that connection too, until the next F6.
    /// The status bar's first part says what data the steps ran on (note),
    /// so the counts are not taken for those of the whole tables. With
    /// tables, each run (a picked outer row's too) reads those; on the page's
    /// own connection (the learner's) a run is watched as F6's is.
    void showStatementOn(std::shared_ptr<DatabaseConnection> connection, const QString &sql, const QString &note = {},
                         const StepTables &tables = {});

    /// Adds "分步执行" (F6) to a menu of the statement editor.
    void addStepAction(QMenu *menu);

    /// Shows the step of the given row of the list and selects its clause.
    void showStep(int index);

    /// Steps through sql, a statement the learner ran (the comparison with
    /// the answer names one of its steps), on the page's connection, brings
    /// the page to the front and shows the step `index`. Its clauses are
    /// selected in the editor while the editor still holds sql.
    void showStepOf(const QString &sql, int index);

    /// For the shown step of a correlated subquery: its steps for the outer
    /// row `row` of the grid (0 = the first row under the headings), put
    /// under the step in the list in place of an earlier row's.
    void pickOuterRow(int row);

    const StepRun &lastRun() const { return m_run; }

    /// Places the list, the grid and the label on a page of the given size.
    void layout(const QSize &page);

    /// The index of the page titled 执行过程 in 选择夹1, -1 when missing.
    int pageIndex() const;

private:
    /// Runs compute (a statement's steps, or an outer row's) under a
    /// RunWatcher on the connection.
    StepRun watched(const std::function<StepRun(const StepWatch &)> &compute);
    /// Runs compute on the connection of showStatementOn, between the making
    /// and the removing of its tables.
    StepRun onOther(const std::function<StepRun(DatabaseConnection &, const StepWatch &)> &compute);
    /// Brings the page to the front with m_run's steps, the first chosen.
    void present();
    /// The page without steps, the text in the grid's place.
    void showNote(const QString &text);
    /// The status bar's first part after a run of the steps: a cancelled
    /// run says so there (an earlier statement's word must not stand for
    /// it); the next run that is not cancelled takes that word away again.
    void tellCancelled(bool cancelled);
    void fillGrid(const QueryStep &step);
    /// The list from m_run, the step `current` chosen.
    void fillList(int current);
    /// Each label of the list as wide as its place: a title too long is
    /// shortened in its clause text, so that its counts stay in view.
    void fitLabels();

    ExecutionStepsControls m_c;
    StepRun m_run;
    /// The text stepped through: its clauses' places are places in it (a
    /// statement that ran has CR LF line ends).
    QString m_text;
    /// Where the stepped text starts in the editor (a selection's start).
    int m_offset = 0;
    /// Its length, -1 for the whole text.
    int m_length = -1;
    /// The step shown.
    int m_current = -1;
    /// The clause a chosen step selected in the editor.
    QPair<int, int> m_selected{-1, -1};
    /// The connection of steps shown by showStatementOn; null for F6's.
    std::shared_ptr<DatabaseConnection> m_other;
    /// The tables those steps read, with m_other.
    StepTables m_tables;
    /// The page's size at the last layout.
    QSize m_page{1000, 420};
};
