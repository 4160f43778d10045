// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ErrorExplainer.h"
#include "RunOutcome.h"
#include "components/data/DatabaseError.h"
#include "components/sql/SqlTokens.h"
#include "components/widgets/MessageService.h"

#include <QString>

#include <functional>
#include <optional>

struct ProgramState;
class RunWatcher;
class DatabaseConnection;
class GridControl;
class RecordSet;
class QProgressBar;
class StatusBar;
class TabControl;
class QPlainTextEdit;
class StatementHistory;
class QWidget;
class ResultTabs;

/// What the execute button works with: the item's mode in the program
/// state, the statement editor, both connections, 记录集, the result grid,
/// the status line and the progress bar that shows a long run, the page it brings to the front and the window whose
/// height places the grid.
struct StatementExecutorControls
{
    ProgramState *state = nullptr;
    QWidget *window = nullptr;
    DatabaseConnection *数据库连接 = nullptr;
    DatabaseConnection *数据库连接1 = nullptr;
    RecordSet *记录集 = nullptr;
    QPlainTextEdit *编辑框_执行语句 = nullptr;
    TabControl *选择夹1 = nullptr;
    GridControl *高级表格1 = nullptr;
    StatusBar *状态条1 = nullptr;
    QProgressBar *进度条1 = nullptr;
    /// Where every run is recorded; none when null.
    StatementHistory *history = nullptr;
    /// The result tabs of page 查询显示: a script's results, one a statement,
    /// and the kept ones. Without them a script shows no rows.
    ResultTabs *resultTabs = nullptr;
};

/// The execute button: runs the editor's statement by the item's mode.
class StatementExecutor
{
public:
    explicit StatementExecutor(const StatementExecutorControls &controls);

    /// Click handler of 执行按钮: runs the editor's selection when it has
    /// one, else its whole text. "记录集" fills 高级表格1 with the query's
    /// records, "数据库连接" runs a command on the program's connection,
    /// "创建" runs the editor's text on the server's master database and
    /// "数据库改名" runs the stored SQL there line by line. Page 0 of 选择夹1
    /// comes to the front afterwards, except after a failed "数据库连接";
    /// then onOutcome hears what the run did.
    void execute();

    /// " 用时： N 毫秒": how long a statement took, as part 1 of 状态条1
    /// shows it after a query.
    static QString runTimeText(qint64 milliseconds);
    /// "  注意：" and the slip's text: what follows the run time in part 1
    /// of 状态条1 when the query that ran has a slip in it.
    static QString slipNote(const SqlSlip &slip);
    /// Milliseconds the last query of mode "记录集" took to run and read
    /// its rows; -1 before the first one and after a failed one.
    qint64 lastRunMilliseconds() const { return m_lastRunMs; }
    /// True while a statement of this handler is running.
    bool isRunning() const { return m_running; }

    /// While set, called once at the end of every run (any mode, failed or
    /// not; not when there was nothing to run) with what the run did.
    std::function<void(const RunOutcome &outcome)> onOutcome;

private:
    /// False when the page must stay where it is.
    bool runMode(const QString &text);
    /// A query or a command, its results in the tabs of page 查询显示.
    bool runShowingResults(const QString &text);
    void runQuery(const QString &text);
    /// After a query that gave no result: 高级表格1 emptied, part 0 of
    /// 状态条1 says why, part 1 is cleared.
    void showNoResult(const QString &why);
    /// Whether the query's rows can be shown while they are read: a single
    /// read-only SELECT on the local file whose plan sorts nothing as a
    /// whole (no ORDER BY, GROUP BY, DISTINCT or UNION that SQLite does
    /// with a temporary tree); on a server one whose text says so
    /// (RecordSet::streamsByText).
    bool streams(const QString &text) const;
    /// Opens 记录集 on the text and puts its rows into 高级表格1; false when
    /// it gave no result. A streamed result shows its rows as they are read.
    bool openAndRender(const QString &text, bool streamed, RunWatcher *watcher);
    /// Says in the status bar that a cancel cut the result shown.
    void showCutResult();
    bool runCommand(const QString &text);
    /// A script of the "数据库连接" mode one of whose statements reads rows:
    /// it runs a statement at a time, each result in a tab of its own (the
    /// last in 高级表格1), up to the first that fails, whose tab says why.
    /// False when the text must run as one batch instead (it declares
    /// variables or a routine whose body holds semicolons).
    bool runScriptWithResults(const QString &text);
    /// Which statement (from 1) of a script of several failed in the
    /// "数据库连接" mode; 0 for a text of one statement.
    int failedStatement(const QString &text) const;
    void runOnMaster(const QString &text);
    void runScriptOnMaster();
    void connectMaster();
    /// The mode's failure message, with the database's feedback below it
    /// (a slip of the learner's that explains it first); then, for a text
    /// from the editor, the place of the error or the slip marked.
    void sayFailure(const QString &text, MessageService::Icon icon, const DatabaseError &error, const QString &ranText);
    /// Puts the editor's cursor at the place, selecting nothing, and marks
    /// it, the box's explanation as the mark's tooltip.
    void markInEditor(const ErrorExplainer::Range &range, const QString &ranText, const QString &details);
    void recordRun();
    /// The dialect the text of the current mode is read in: T-SQL for what
    /// runs on a server, else SQLite's.
    SqlDialect dialectOfRun() const;
    /// The outcome's facts of its text, read in one pass.
    void readFacts();

    StatementExecutorControls m_c;
    qint64 m_lastRunMs = -1;
    /// Records of the last result striped as they were shown (streamed).
    int m_stripedRows = 0;
    bool m_running = false;
    /// Editor position of the first character of the text that runs (the
    /// start of the selection that runs).
    int m_runStart = 0;
    /// Whether the run failed, and the first line of the database's message.
    bool m_failed = false;
    QString m_failure;
    /// False when the run left nothing in 高级表格1 to show beside its other
    /// results (a script that failed before its last result).
    bool m_mainGridShown = true;
    /// What the run in progress did, reported when it ends.
    RunOutcome m_outcome;
    /// The tokens of the outcome's text while it runs, read once for its
    /// facts and its slips (a statement may be a megabyte long).
    std::optional<SqlTokens> m_tokens;
};
