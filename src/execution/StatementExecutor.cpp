// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatementExecutor.h"

#include "ErrorExplainer.h"
#include "ResultRenderer.h"
#include "RunWatcher.h"
#include "components/data/DatabaseConnection.h"
#include "components/data/RecordSet.h"
#include "components/files/DatabaseKey.h"
#include "components/files/StatementHistory.h"
#include "components/grid/GridControl.h"
#include "components/sql/SqlSlips.h"
#include "components/sql/SqlTokens.h"
#include "components/sql/StatementKind.h"
#include "components/state/ProgramState.h"
#include "components/text/SheetFormat.h"
#include "components/widgets/MainLayout.h"
#include "components/widgets/MessageService.h"
#include "components/widgets/StatementEditor.h"
#include "components/widgets/StatementText.h"
#include "components/widgets/StatusBar.h"
#include "components/widgets/TabControl.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTextCursor>

#include <algorithm>

namespace {

const QString modeQuery = QStringLiteral("记录集");
const QString modeCommand = QStringLiteral("数据库连接");
const QString modeCreate = QStringLiteral("创建");
const QString modeRename = QStringLiteral("数据库改名");

// The server's master database is reached with the program's own login,
// whatever database and login the user chose at start.
const QString masterDatabase = QStringLiteral("master");
const QString masterUser = QStringLiteral("sa");
const QString masterPassword = QStringLiteral("kzqpw");

// A statement for a connection is read as T-SQL on a server, else as SQLite.
SqlDialect dialectOf(const DatabaseConnection *connection)
{
    return connection ? connection->dialect() : SqlDialect::Sqlite;
}

// The slips in a statement that ran on a connection: a column left out of
// the grouping only on the local file, which accepts it. Read from the
// run's tokens when they are of this text in the connection's dialect.
QList<SqlSlip> slipsOf(const QString &text, const DatabaseConnection *connection,
                       const std::optional<SqlTokens> &tokens)
{
    const SqlDialect dialect = dialectOf(connection);
    const bool localFile = dialect == SqlDialect::Sqlite;
    if (tokens && tokens->dialect() == dialect && tokens->sql() == text)
        return SqlSlips::find(*tokens, localFile);
    return SqlSlips::find(text, dialect, localFile);
}

// Rows changed on the connection since it opened, as SQLite counts them;
// -1 on a server, which does not say it for a statement run as a query.
int rowsChangedSoFar(DatabaseConnection *connection)
{
    if (!connection || dialectOf(connection) != SqlDialect::Sqlite)
        return -1;
    RecordSet count;
    count.bindConnection(connection);
    int rows = -1;
    if (!count.open(QStringLiteral("SELECT total_changes()"), 1) || !readAnyInt(count, 0, rows))
        return -1;
    return rows;
}

// For each statement of the text, in order, whether it writes rows: it
// begins with INSERT, UPDATE, DELETE or MERGE.
QList<bool> statementsWritingRows(const QString &text, SqlDialect dialect)
{
    QList<bool> writes;
    bool atStart = true;
    for (const SqlTokens::Token &token : SqlTokens(text, dialect)) {
        if (token.kind == SqlTokens::Kind::Semicolon) {
            atStart = true;
        } else if (atStart) {
            atStart = false;
            writes.append(token.word == QLatin1String("INSERT") || token.word == QLatin1String("UPDATE")
                          || token.word == QLatin1String("DELETE") || token.word == QLatin1String("MERGE"));
        }
    }
    return writes;
}

// The rows each statement of the text that writes rows changed, in order, as
// the last run on the connection counted them. The local file counts each
// statement itself. A server's driver gives one count a result, where a
// statement without a count (a CREATE) may say 0: the counts are paired with
// the statements when there is one a statement, else only those above 0 are
// taken as counts of rows.
QList<long long> rowsChangedByStatements(const DatabaseConnection &connection, const QString &text)
{
    const std::vector<long long> rows = connection.statementRows();
    QList<long long> changed;
    if (connection.kind() == DatabaseConnection::Kind::Sqlite) {
        for (const long long n : rows) {
            if (n >= 0)
                changed.append(n);
        }
        return changed;
    }
    const QList<bool> writes = statementsWritingRows(text, connection.dialect());
    const bool paired = writes.size() == qsizetype(rows.size());
    for (qsizetype i = 0; i < qsizetype(rows.size()); ++i) {
        if (paired ? writes.at(i) && rows[i] >= 0 : rows[i] > 0)
            changed.append(rows[i]);
    }
    return changed;
}

void say(const QString &text, MessageService::Icon icon)
{
    MessageService::instance().show(text, MessageService::defaultCaption(), icon);
}

} // namespace

StatementExecutor::StatementExecutor(const StatementExecutorControls &controls)
    : m_c(controls)
{
}

QString StatementExecutor::runTimeText(qint64 milliseconds)
{
    return QStringLiteral(" 用时： ") + QString::number(milliseconds) + QStringLiteral(" 毫秒");
}

void StatementExecutor::execute()
{
    // A run key pressed while a message box of this handler is open must
    // not start a second run inside the first.
    if (m_running)
        return;
    QScopedValueRollback<bool> running(m_running, true);
    const QString text = StatementText::readRun(*m_c.编辑框_执行语句, &m_runStart);
    if (text.isEmpty()) {
        say(QStringLiteral("您还没有选择执行命令！请在‘树型框’中选择SQL命令后再按‘执行’按钮！"),
            MessageService::Icon::None);
        m_c.选择夹1->setCurrentIndex(0);
        return;
    }
    m_failed = false;
    m_failure.clear();
    const ProgramState &state = *m_c.state;
    m_tokens.reset();
    m_outcome = RunOutcome{};
    m_outcome.mode = state.currentMode;
    // "数据库改名" runs the stored script, not the editor's text.
    m_outcome.text = state.currentMode == modeRename ? state.currentSql : text;
    readFacts();
    const bool stay = !runMode(text);
    recordRun();
    if (!stay)
        m_c.选择夹1->setCurrentIndex(0);
    m_outcome.succeeded = !m_failed;
    // Still inside the run (m_running): a run key pressed while a reader
    // works starts nothing.
    m_tokens.reset();
    if (onOutcome)
        onOutcome(m_outcome);
}

void StatementExecutor::readFacts()
{
    m_outcome.dialect = dialectOfRun();
    const SqlTokens &tokens = m_tokens.emplace(m_outcome.text, m_outcome.dialect);
    m_outcome.statementCount = StatementKind::statementCount(tokens);
    m_outcome.mayChangeSchema = StatementKind::mayChangeSchema(tokens);
    m_outcome.singleReadOnlySelect = StatementKind::isSingleReadOnlySelect(tokens);
}

SqlDialect StatementExecutor::dialectOfRun() const
{
    const QString &mode = m_outcome.mode;
    if (mode == modeCreate || mode == modeRename)
        return SqlDialect::Tsql; // the server's master database
    return dialectOf(mode == modeQuery ? m_c.记录集->connection() : m_c.数据库连接);
}

void StatementExecutor::recordRun()
{
    if (!m_c.history)
        return;
    const ProgramState &state = *m_c.state;
    HistoryEntry entry;
    entry.text = m_outcome.text;
    entry.time = QDateTime::currentDateTime();
    entry.mode = state.currentMode;
    entry.database = DatabaseKey::ofProgress(state.sqlServerMode, state.serverAddress);
    entry.succeeded = !m_failed;
    entry.error = m_failure;
    m_c.history->add(entry);
}

QString StatementExecutor::slipNote(const SqlSlip &slip)
{
    return QStringLiteral("  注意：") + slip.message;
}

bool StatementExecutor::runMode(const QString &text)
{
    // Exact comparison: a mode text with a blank or another case runs nothing.
    const QString &mode = m_c.state->currentMode;
    // Noted before the run: a batch that fails half-way may have changed tables too.
    // The rename mode runs the stored script (the outcome's text), but the
    // editor's text is judged too.
    const SqlDialect dialect = dialectOf(m_c.数据库连接);
    if (m_outcome.mayChangeSchema || (mode == modeRename && StatementKind::mayChangeSchema(text, dialect)))
        m_c.state->schemaMayHaveChanged = true;
    if (mode == modeQuery || mode == modeCommand)
        return runShowingResults(text);
    else if (mode == modeCreate)
        runOnMaster(text);
    else if (mode == modeRename)
        runScriptOnMaster();
    return true;
}

void StatementExecutor::sayFailure(const QString &text, MessageService::Icon icon, const DatabaseError &error,
                                   const QString &ranText)
{
    m_failed = true;
    m_failure = StatementHistory::firstLine(error.message.isEmpty() ? text : error.message);
    // A learner's slip that explains the failure is named first, and its
    // place is the one marked.
    QList<SqlSlip> slips;
    const SqlDialect dialect = ErrorExplainer::dialect(error);
    const bool localFile = error.engine != DatabaseError::Engine::Odbc;
    // The run's tokens are read again only when they are not of this text.
    if (!ranText.isNull() && m_tokens && m_tokens->dialect() == dialect && m_tokens->sql() == ranText)
        slips = SqlSlips::find(*m_tokens, localFile);
    else if (!ranText.isNull())
        slips = SqlSlips::find(ranText, dialect, localFile);
    const int slip = ErrorExplainer::explainingSlip(error, ranText, slips);
    const QString details = slip >= 0 ? ErrorExplainer::details(error, slips.at(slip)) : ErrorExplainer::details(error);
    // The learner's open transaction ended with the failure: what they had
    // not committed is gone, which the box says below its verdict.
    const QString said =
        error.transactionEnded ? text + QStringLiteral("\n你的事务已被数据库结束，之前未提交的修改没有保存") : text;
    MessageService::instance().showDetailed(said, details, MessageService::defaultCaption(), icon);
    if (ranText.isNull())
        return;
    if (slip >= 0)
        markInEditor({slips.at(slip).start, slips.at(slip).length}, ranText, details);
    else
        markInEditor(ErrorExplainer::locate(error, ranText), ranText, details);
}

void StatementExecutor::markInEditor(const ErrorExplainer::Range &range, const QString &ranText, const QString &details)
{
    if (!range.isValid())
        return;
    // A selection that ran starts further on in the editor.
    QPlainTextEdit *editor = m_c.编辑框_执行语句;
    const auto [start, end] =
        StatementText::editorRange(*editor, ranText, m_runStart, range.start, range.start + range.length);
    QTextCursor cursor(editor->document());
    // The cursor goes to the place, with nothing selected: a selection is
    // what runs alone, and only the learner makes one. The mark shows the
    // place (underline and tooltip).
    cursor.setPosition(start);
    editor->setTextCursor(cursor);
    if (auto *marked = qobject_cast<StatementEditor *>(editor))
        marked->setMarks(StatementEditor::MarkLayer::Error, {{start, end - start, details}});
    editor->ensureCursorVisible();
    editor->setFocus(Qt::OtherFocusReason);
}

void StatementExecutor::runQuery(const QString &text)
{
    ProgramState &state = *m_c.state;
    GridControl &grid = *m_c.高级表格1;
    grid.setGeometry(grid.x(), 27, grid.width(), MainLayout::tabControlHeight(m_c.window->height()));
    state.lastQuerySql = text; // what the state records; the run itself uses text
    RecordSet &records = *m_c.记录集;
    DatabaseConnection *connection = records.connection();
    // The grid shows one result: of a text of several statements the
    // others would run unseen (an UPDATE after the SELECT shown). Nothing
    // of it runs.
    const int statements = m_outcome.statementCount;
    if (statements > 1) {
        m_failed = true;
        const QString why = QStringLiteral("“记录集”方式一次只执行一条语句，这里有 ") + QString::number(statements)
            + QStringLiteral(" 条，都没有执行。请选中其中一条再执行，或删去多余的语句。");
        m_failure = why;
        m_lastRunMs = -1;
        say(why, MessageService::Icon::Exclamation);
        showNoResult(QStringLiteral(" 没有执行：一次只能执行一条语句"));
        return;
    }
    bool opened = false;
    const int changedBefore = rowsChangedSoFar(connection);
    const bool streamed = streams(text);
    {
        // One watcher for the statement and the filling of its grid: the
        // window keeps answering through both.
        std::unique_ptr<RunWatcher> watcher;
        if (connection)
            watcher = std::make_unique<RunWatcher>(RunWatcherControls{m_c.进度条1, m_c.状态条1}, *connection);
        opened = openAndRender(text, streamed, watcher.get());
    }
    if (!opened && records.wasCut()) {
        showCutResult();
        return;
    }
    if (opened) {
        m_outcome.recordCount = records.recordCount();
        m_outcome.milliseconds = m_lastRunMs;
        // A statement without a result set (an UPDATE) matched no records to
        // count: the count is of the rows it changed, where the engine tells.
        const int changedAfter = records.fieldCount() == 0 && changedBefore >= 0 ? rowsChangedSoFar(connection) : -1;
        // A server says the count itself, with the statement's own result.
        const QList<long long> changedRows = records.fieldCount() == 0 && changedBefore < 0 && connection
            ? rowsChangedByStatements(*connection, text)
            : QList<long long>();
        const long long changedOnServer = changedRows.size() == 1 ? changedRows.first() : -1;
        m_c.状态条1->setPartText(
            0,
            records.fieldCount() > 0 ? QStringLiteral(" 符合条件的记录有： ") + QString::number(records.recordCount())
                    + QStringLiteral(" 条")
                : changedAfter >= 0 ? QStringLiteral(" 执行成功，修改了 %1 行").arg(changedAfter - changedBefore)
                : changedOnServer >= 0 ? QStringLiteral(" 执行成功，修改了 %1 行").arg(changedOnServer)
                                       : QStringLiteral(" 执行成功，没有返回记录"));
        // The statement ran as typed; a slip in it is pointed out after the time.
        const QList<SqlSlip> slips = slipsOf(text, connection, m_tokens);
        m_outcome.statusText =
            slips.isEmpty() ? runTimeText(m_lastRunMs) : runTimeText(m_lastRunMs) + slipNote(slips.first());
        m_c.状态条1->setPartText(1, m_outcome.statusText);
        ResultRenderer::stripeRows(grid, m_stripedRows + 1);
    } else {
        const DatabaseError error = connection ? connection->lastErrorDetail() : DatabaseError();
        // The grid and the status bar say the run gave nothing before the
        // box says why: no earlier result stays on show as if it were this one.
        showNoResult(ErrorExplainer::classify(error) == ErrorExplainer::Mistake::Cancelled
                         ? QStringLiteral(" 已取消，没有结果")
                         : QStringLiteral(" 执行失败，没有结果"));
        sayFailure(state.currentItemName + QStringLiteral("_执行失败！"), MessageService::Icon::None, error, text);
    }
}

bool StatementExecutor::streams(const QString &text) const
{
    DatabaseConnection *connection = m_c.记录集->connection();
    if (!m_outcome.singleReadOnlySelect || !connection)
        return false;
    // A server gives no cheap plan: its statement is judged by its text.
    if (connection->kind() != DatabaseConnection::Kind::Sqlite)
        return m_tokens && m_tokens->dialect() == connection->dialect() && RecordSet::streamsByText(*m_tokens);
    // SQLite's own plan says where it must see every row before the first:
    // a temporary tree for ORDER BY, GROUP BY, DISTINCT or UNION.
    RecordSet plan;
    plan.bindConnection(connection);
    if (!plan.open(QStringLiteral("EXPLAIN QUERY PLAN ") + text, 1))
        return false;
    const int detail = plan.fieldIndex(u"detail");
    for (; !plan.isEof(); plan.moveNext()) {
        QString step;
        if (detail < 0 || !plan.readText(detail, step) || step.contains(QLatin1String("TEMP B-TREE")))
            return false;
    }
    return true;
}

bool StatementExecutor::openAndRender(const QString &text, bool streamed, RunWatcher *watcher)
{
    RecordSet &records = *m_c.记录集;
    GridControl &grid = *m_c.高级表格1;
    std::function<void()> serve;
    if (watcher)
        serve = [watcher] { watcher->serve(); };
    QElapsedTimer clock;
    clock.start();
    m_stripedRows = 0;
    if (!streamed) {
        const bool opened = records.open(text, 1);
        m_lastRunMs = opened ? clock.elapsed() : -1;
        if (opened)
            ResultRenderer::renderRecordSet(records, text, grid, serve);
        return opened;
    }
    // The count follows the rows shown; its usual text comes at the end.
    ResultRenderer::ResultStream stream(grid, serve, [this](int rows) {
        m_c.状态条1->setPartText(0, QStringLiteral(" 已读到 %1 条记录，还在读取……").arg(rows));
    });
    // The rows shown are on the result page, brought to the front at once
    // rather than after the run; the learner's input reaches the grid.
    stream.onStart = [this, watcher, &grid] {
        m_c.选择夹1->setCurrentIndex(0);
        if (watcher)
            watcher->letThrough(&grid);
    };
    const bool opened = records.openStreaming(text, [&stream](const RecordSet &read) { stream.rowsRead(read); });
    m_lastRunMs = opened || records.wasCut() ? clock.elapsed() : -1;
    if (!opened && !records.wasCut())
        return false;
    if (stream.started()) {
        stream.finish(records);
        m_stripedRows = stream.shown();
    } else
        ResultRenderer::renderRecordSet(records, text, grid, serve);
    return opened;
}

void StatementExecutor::showCutResult()
{
    RecordSet &records = *m_c.记录集;
    m_failed = true;
    m_failure = ErrorExplainer::explanation(ErrorExplainer::Mistake::Cancelled);
    m_outcome.recordCount = records.recordCount();
    m_outcome.milliseconds = m_lastRunMs;
    m_c.状态条1->setPartText(0, QStringLiteral(" 已取消，只显示取消前读到的 %1 条记录").arg(records.recordCount()));
    m_outcome.statusText = runTimeText(m_lastRunMs);
    m_c.状态条1->setPartText(1, m_outcome.statusText);
    ResultRenderer::stripeRows(*m_c.高级表格1, m_stripedRows + 1);
}

void StatementExecutor::showNoResult(const QString &why)
{
    GridControl &grid = *m_c.高级表格1;
    grid.clear();
    grid.setRowCount(1);
    ResultRenderer::stripeRows(grid);
    m_c.状态条1->setPartText(0, why);
    m_c.状态条1->setPartText(1, QString());
}

bool StatementExecutor::runCommand(const QString &text)
{
    ProgramState &state = *m_c.state;
    state.lastQuerySql = text;
    // A failed script keeps the page where it was, as every failed command
    // does, unless statements before the failure showed rows: then their
    // results and the failure's tab are on 查询显示.
    if (runScriptWithResults(text))
        return !m_failed || m_mainGridShown;
    m_c.高级表格1->clear();
    m_c.高级表格1->setRowCount(1);
    bool ok = false;
    {
        RunWatcher watcher(RunWatcherControls{m_c.进度条1, m_c.状态条1}, *m_c.数据库连接);
        ok = m_c.数据库连接->executeSql(text);
    }
    // The emptied grid is this run's: the status bar no longer counts the
    // rows or tells the verdict of an earlier query.
    const bool cancelled =
        !ok && ErrorExplainer::classify(m_c.数据库连接->lastErrorDetail()) == ErrorExplainer::Mistake::Cancelled;
    m_c.状态条1->setPartText(
        0, ok ? QStringLiteral(" 执行成功") : (cancelled ? QStringLiteral(" 已取消") : QStringLiteral(" 执行失败")));
    m_c.状态条1->setPartText(1, QString());
    if (!ok) {
        QString said = state.currentItemName + QStringLiteral("_执行失败！数据表是否存在？");
        const int failed = cancelled ? 0 : failedStatement(text);
        if (failed > 0)
            said += QStringLiteral("\n第 %1 条语句失败，前 %2 条已执行").arg(failed).arg(failed - 1);
        sayFailure(said, MessageService::Icon::Information, m_c.数据库连接->lastErrorDetail(), text);
        return false;
    }
    // Below the verdict, the rows each statement changed, in the order they ran.
    QString said = state.currentItemName + QStringLiteral("_执行成功！");
    for (const long long rows : rowsChangedByStatements(*m_c.数据库连接, text))
        said += QStringLiteral("\n修改了 %1 行").arg(rows);
    say(said, MessageService::Icon::Information);
    ResultRenderer::stripeRows(*m_c.高级表格1);
    return true;
}

int StatementExecutor::failedStatement(const QString &text) const
{
    const int statements = m_outcome.statementCount;
    if (statements < 2)
        return 0;
    const DatabaseConnection &connection = *m_c.数据库连接;
    // The local file runs a statement at a time and counts each one that
    // ran; a server runs the script as one batch, and the statement is the
    // one at the place its error names (its line), or at least the one
    // after the results that came back.
    int failed = static_cast<int>(connection.statementRows().size()) + 1;
    if (connection.kind() != DatabaseConnection::Kind::Sqlite) {
        const ErrorExplainer::Range place = ErrorExplainer::locate(connection.lastErrorDetail(), text);
        if (place.isValid())
            failed = std::max(failed,
                              StatementKind::statementCount(QStringView(text).left(place.start + place.length),
                                                            connection.dialect()));
    }
    return std::clamp(failed, 1, statements);
}

void StatementExecutor::connectMaster()
{
    m_c.数据库连接1->connectSqlServer(m_c.state->serverAddress, masterDatabase, masterUser, masterPassword);
}

void StatementExecutor::runOnMaster(const QString &text)
{
    connectMaster();
    m_c.state->lastQuerySql = text;
    bool ok = false;
    {
        RunWatcher watcher(RunWatcherControls{m_c.进度条1, m_c.状态条1}, *m_c.数据库连接1);
        ok = m_c.数据库连接1->executeSql(text);
    }
    // This mode shows no message box; the database's word on a failure goes
    // to the status bar instead, and a success clears an earlier one.
    if (ok) {
        m_c.状态条1->setPartText(1, QString());
        return;
    }
    const DatabaseError error = m_c.数据库连接1->lastErrorDetail();
    m_failed = true;
    m_failure = StatementHistory::firstLine(error.message);
    const QString said = ErrorExplainer::classify(error) == ErrorExplainer::Mistake::Cancelled
        ? ErrorExplainer::explanation(ErrorExplainer::Mistake::Cancelled)
        : error.message;
    m_c.状态条1->setPartText(1, QLatin1Char(' ') + said);
}

void StatementExecutor::runScriptOnMaster()
{
    connectMaster();
    // The stored text, not the editor's: a script runs as it was saved, a
    // line at a time, its lines ended by CR LF as a sheet's rows are.
    const QStringList lines = SheetFormat::splitPieces(m_c.state->currentSql, QStringLiteral("\r\n"));
    for (const QString &line : lines) {
        bool ok = false;
        {
            RunWatcher watcher(RunWatcherControls{m_c.进度条1, m_c.状态条1}, *m_c.数据库连接1);
            ok = m_c.数据库连接1->executeSql(line);
        }
        if (ok)
            say(QStringLiteral("执行语句[") + line + QStringLiteral("]成功!"), MessageService::Icon::Information);
        else
            sayFailure(QStringLiteral("执行语句[") + line + QStringLiteral("]失败!请检查库是否存在."),
                       MessageService::Icon::None, m_c.数据库连接1->lastErrorDetail(), QString());
    }
}
