// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "exercises/ExerciseVerdict.h"

#include <QString>

#include <functional>
#include <memory>

struct ProgramState;
struct RunOutcome;
class AnswerComparison;
class CatalogueTree;
class CounterexampleWindow;
class DatabaseConnection;
class ExerciseBoard;
class ExerciseChecker;
class ExerciseProgress;
class GridControl;
class QProgressBar;
class QToolButton;
class QTreeWidget;
class QWidget;
class RecordSet;
class StatementEditor;
class StatusBar;
class HintLadder;
class TabControl;
class VerdictRecorder;

/// What the exercise feature works with: the selected item in the program
/// state, the window that owns its dialogs, the catalogue tree it marks,
/// the page that shows the progress line, the connection the answers run
/// on, 记录集 and the grid with the learner's last result, the status bar
/// whose part 1 shows the verdict after the run's own text, and the status
/// bar's button "与答案对比".
struct ExercisesControls
{
    ProgramState *state = nullptr;
    QWidget *window = nullptr;
    QTreeWidget *树型框1 = nullptr;
    TabControl *选择夹1 = nullptr;
    DatabaseConnection *数据库连接 = nullptr;
    RecordSet *记录集 = nullptr;
    GridControl *高级表格1 = nullptr;
    StatusBar *状态条1 = nullptr;
    QToolButton *按钮_与答案对比 = nullptr;
    /// Where a search of "最小反例" on SQL Server shows that it is busy.
    QProgressBar *进度条1 = nullptr;
    /// The statement editor, where "下一条提示" underlines what to change.
    StatementEditor *编辑框_执行语句 = nullptr;
};

/// The exercise feature as one piece: the progress store, the check of
/// each query's run, the comparison window and its offer, the tree's marks
/// and menu, and the verdict's place in the status bar. The window hands it
/// every finished run and every change of the selected item.
class Exercises
{
public:
    /// Reads the progress store at progressFile at once (a notice about a
    /// damaged file goes through the message service).
    Exercises(const ExercisesControls &controls, CatalogueTree &tree, const QString &progressFile);
    ~Exercises();
    Exercises(const Exercises &) = delete;
    Exercises &operator=(const Exercises &) = delete;

    /// A run has finished (any mode). A query's run is checked and part 1
    /// of the status bar becomes the run's own text followed by the
    /// verdict; a failed query only takes the last verdict away. The offer
    /// of "与答案对比" follows the verdict after every run.
    void afterRun(const RunOutcome &outcome);
    /// Another item (or none) is selected: the verdict was about the one
    /// before and goes; the offer and the progress line follow the item.
    void afterSelection();

    const ExerciseVerdict &verdict() const;

    ExerciseChecker &checker() { return *m_checker; }
    AnswerComparison &comparison() { return *m_comparison; }
    CounterexampleWindow &counterexample() { return *m_counterexample; }
    /// Opens "最小反例" for the last query, while the comparison is offered.
    void openCounterexample();
    /// The status bar's button "最小反例", beside "与答案对比".
    QToolButton *counterexampleButton() const { return m_counterexampleButton; }
    ExerciseBoard &board() { return *m_board; }
    /// "下一条提示", offered with the comparison.
    HintLadder &ladder() { return *m_ladder; }
    ExerciseProgress &progress() { return *m_progress; }
    /// Where every verdict is also reported (on SQL Server, the class's
    /// record of attempts); none (the local file) keeps no such record. The
    /// recorder outlives this object or is taken away first.
    void setRecorder(VerdictRecorder *recorder) { m_recorder = recorder; }

    /// Closes the help of an exam's items while it runs: 提示, 查看答案,
    /// 与答案对比 (with its 第一处分歧 and 最小反例) and the status bar's links
    /// are not offered for an item for which helpClosed is true, and for
    /// one for which verdictHidden is true part 1 says only that the
    /// attempt was recorded (no mark in the tree either).
    /// The offers follow the exam rules again (an exam began or ended).
    void refreshHelp() { refreshOffers(); }
    void setExamRules(std::function<bool(int itemId)> helpClosed, std::function<bool(int itemId)> verdictHidden);

    /// Reads again which items the recorder's records show solved; false
    /// without a recorder or when it could not tell, the file's marks then
    /// stand alone.
    bool readServerProgress();

private:
    /// Part 1 of the status bar from the last query's own text and the
    /// verdict. Right after a query that opened the part is ours; at other
    /// times only while it still shows what this wrote (another page may
    /// have put its own text there since).
    void showVerdict(bool afterOpenedQuery);
    /// Opens "最小反例" on the suite database the verdict found the
    /// difference on; false when the verdict is about the practice data.
    bool openOnSuite(const QString &answer);
    /// Both status bar buttons follow the verdict.
    void refreshOffers();
    /// The verdict on the selected item is kept from the learner (an exam's choice).
    bool hiddenVerdict() const;

    ExercisesControls m_c;
    // Declared in the order they depend on each other: each is gone before
    // what it refers to.
    std::unique_ptr<ExerciseProgress> m_progress;
    std::unique_ptr<ExerciseChecker> m_checker;
    std::unique_ptr<AnswerComparison> m_comparison;
    std::unique_ptr<ExerciseBoard> m_board;
    std::unique_ptr<CounterexampleWindow> m_counterexample;
    QToolButton *m_counterexampleButton = nullptr;
    std::unique_ptr<HintLadder> m_ladder;
    /// The text of the last query that ran.
    QString m_lastQuery;
    VerdictRecorder *m_recorder = nullptr;
    /// A one-time word from the recorder, shown after the verdict.
    QString m_note;
    std::function<bool(int itemId)> m_verdictHidden;
    /// Part 1's text of the last query that opened, without the verdict.
    QString m_runText;
    /// What part 1 showed when this last wrote it.
    QString m_shown;
};
