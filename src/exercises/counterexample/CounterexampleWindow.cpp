// SPDX-License-Identifier: GPL-3.0-or-later
#include "CounterexampleWindow.h"

#include "components/data/DatabaseConnection.h"
#include "components/grid/GridControl.h"
#include "components/sql/SqlText.h"
#include "exercises/AnswerComparison.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

namespace {

/// Esc stops a running search instead of closing the window.
class SearchDialog : public QDialog
{
public:
    // cancelSearch is asked on each Esc. It returns true when it has stopped a running search, and
    // false when the dialog should close as usual.
    SearchDialog(QWidget *parent, std::function<bool()> cancelSearch)
        : QDialog(parent)
        , m_cancelSearch(std::move(cancelSearch))
    {
    }

    // QDialog sends Esc here. While a search is being cancelled, the dialog stays open so the
    // window can show how far the search got.
    void reject() override
    {
        if (!m_cancelSearch())
            QDialog::reject();
    }

private:
    // This is the lambda from open(). It returns true only when a worker thread exists and has
    // just been asked to stop.
    std::function<bool()> m_cancelSearch;
};

// Makes a one-row, one-column grid whose single row is fixed as the header. The same name is used
// as the object name and the accessible name, so each table's grid can be found by its table's
// name.
GridControl *newGrid(QWidget *parent, const QString &name)
{
    const GridSettings settings{
        .rows = 1, .columns = 1, .fixedRows = 1, .fixedColumns = 0, .rowHeight = 24, .columnWidth = 60};
    auto *grid = new GridControl(settings, parent);
    grid->setObjectName(name);
    grid->setAccessibleName(name);
    return grid;
}

} // namespace

// Only stores its arguments. No dialog exists until open() runs.
CounterexampleWindow::CounterexampleWindow(QWidget *window, DatabaseConnection *connection,
                                           const RunWatcherControls &watchControls, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_connection(connection)
    , m_watchControls(watchControls)
{
}

CounterexampleWindow::~CounterexampleWindow()
{
    // Setting the flag first lets wait() return without waiting out the search's whole budget. The
    // worker's lambda holds its own shared copy of the flag, so the flag is still alive while it
    // is read.
    cancel();
    if (m_thread) {
        m_thread->wait();
        // QThread::create gives a thread without a parent, so it is deleted by hand here.
        delete m_thread;
    }
    // m_dialog is a QPointer. It is null once the dialog has closed and deleted itself, so only a
    // dialog that is still open is deleted here.
    delete m_dialog;
}

void CounterexampleWindow::cancel()
{
    // m_cancel exists only during a search on the worker thread, so this does nothing at other
    // times.
    if (m_cancel)
        m_cancel->store(true);
}

QString CounterexampleWindow::suiteFile(const QString &schema, const ExerciseSuite::Database &database)
{
    // Each call replaces the previous temporary directory, and the directory's file goes with it.
    // The returned path stays valid only while m_suiteDir lives.
    m_suiteDir = std::make_unique<QTemporaryDir>();
    if (!m_suiteDir->isValid())
        return {};
    const QString path = m_suiteDir->filePath(QStringLiteral("suite.db"));
    // A URI with its own mode: a plain name would be made in memory too, as
    // the connection it is written from.
    QUrl url = QUrl::fromLocalFile(path);
    url.setQuery(QStringLiteral("mode=rwc"));
    DatabaseConnection memory;
    // Foreign keys are enforced before the schema and the inserts run, so the suite's rows are
    // checked as they load. If any step fails, the path is empty, and openOnSuite turns that into
    // SuiteOpening::Failed.
    if (!memory.connectMemory() || !memory.executeSql(QStringLiteral("PRAGMA foreign_keys = ON"))
        || !memory.executeSql(schema) || !memory.executeSql(database.inserts)
        || !memory.executeSql(QStringLiteral("VACUUM INTO ") + SqlText::text(url.toString(QUrl::FullyEncoded))))
        return {};
    return path;
}

void CounterexampleWindow::openOnSuite(const QString &mine, const QString &answer, const QString &schema,
                                       const ExerciseSuite::Database &database, int budgetMs)
{
    // While a thread runs, the call is refused and the current suite state is left as it is.
    if (m_thread)
        return;
    // The database is copied so that the search and stepThroughOnServer can still read it later.
    m_suite = std::make_unique<ExerciseSuite::Database>(database);
    // The local search reads a file: the suite database becomes one. On
    // SQL Server the search starts from its rows in # tables.
    const bool local = !Counterexample::fileOf(*m_connection).isEmpty();
    m_file = local ? suiteFile(schema, database) : QString();
    // Two examples. On a local connection, an empty suiteFile result gives Failed. On a connection
    // without a file, the result is Ready with m_file empty, which later selects the server
    // search.
    m_openingSuite = local && m_file.isEmpty() ? SuiteOpening::Failed : SuiteOpening::Ready;
    // open() consumes m_openingSuite, so it has to be set before this call.
    open(mine, answer, budgetMs);
}

void CounterexampleWindow::showSource()
{
    // There is nothing to show for a search of the practice tables, or when no dialog exists.
    if (!m_suite || !m_dialog)
        return;
    auto *source = new QLabel(QStringLiteral("%1：在练习表上你的结果与答案相同；下面的行来自为这道练习准备的%1，"
                                             "不是练习表里的数据。")
                                  .arg(suiteLabel()),
                              m_dialog);
    source->setObjectName(QStringLiteral("标签_反例来源"));
    source->setWordWrap(true);
    // Index 0 puts the source line above the searching sentence.
    if (auto *layout = qobject_cast<QVBoxLayout *>(m_dialog->layout()))
        layout->insertWidget(0, source);
}

void CounterexampleWindow::open(const QString &mine, const QString &answer, int budgetMs)
{
    if (m_thread)
        return;
    // A search of the practice tables after one on a suite database.
    const SuiteOpening opening = std::exchange(m_openingSuite, SuiteOpening::None);
    // None means open() was called directly rather than through openOnSuite. The suite and its
    // temporary file from an earlier search are dropped, so this search reads the practice tables.
    if (opening == SuiteOpening::None) {
        m_suite.reset();
        m_suiteDir.reset();
    }
    if (m_dialog)
        m_dialog->close();
    // With no worker thread, the callback returns false, so Esc closes the dialog once a file
    // search is over.
    auto *dialog = new SearchDialog(m_window, [this] {
        if (!m_thread)
            return false;
        cancel();
        return true;
    });
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("最小反例"));
    dialog->setWindowTitle(title());
    auto *layout = new QVBoxLayout(dialog);
    m_sentence = new QLabel(QStringLiteral("正在查找…（按 Esc 取消）"), dialog);
    m_sentence->setObjectName(QStringLiteral("标签_反例说明"));
    m_sentence->setWordWrap(true);
    m_sentence->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_sentence);
    auto *scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    m_body = new QWidget(scroll);
    scroll->setWidget(m_body);
    layout->addWidget(scroll, 1);
    auto *buttons = new QHBoxLayout;
    m_steps = new QPushButton(QStringLiteral("在这些数据上分步执行"), dialog);
    m_steps->setObjectName(QStringLiteral("按钮_分步执行"));
    m_steps->setAutoDefault(false);
    // show() enables this button only for a found counterexample when showSteps is set.
    m_steps->setEnabled(false);
    connect(m_steps, &QPushButton::clicked, this, [this] { stepThrough(); });
    buttons->addWidget(m_steps);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    dialog->resize(900, 620);
    m_dialog = dialog;
    // The dialog is shown before the search starts, so it is already visible while the SQL Server
    // search holds this thread.
    dialog->show();

    showSource();
    m_mine = mine;
    // For the practice tables, the file is the learner's own. For a suite, openOnSuite already set
    // m_file.
    if (!m_suite)
        m_file = Counterexample::fileOf(*m_connection);
    // Reset here so that found() does not report the previous search while this one runs.
    m_found = Counterexample::Found();
    if (opening == SuiteOpening::Failed) {
        m_sentence->setText(QStringLiteral("无法找出反例：无法准备%1。").arg(suiteLabel()));
        return;
    }
    // m_file is empty here only for a connection without a file, because a failed suite file has
    // already returned above.
    if (m_file.isEmpty()) {
        // On SQL Server the search needs the learner's own session (its #
        // tables are private to it), so it runs here, within its time limit.
        Counterexample::Input input;
        input.mine = mine;
        input.answer = answer;
        input.budgetMs = budgetMs;
        // Null for the practice tables. Otherwise the search starts from the suite's rows.
        input.start = m_suite.get();
        std::unique_ptr<RunWatcher> watcher;
        if (m_watchControls.进度条1 && m_watchControls.状态条1) {
            watcher = std::make_unique<RunWatcher>(m_watchControls, *m_connection);
            // Capturing watcher by reference works because searchServer returns before the watcher
            // is reset. Each call serves the watcher and reports whether a cancel was asked for.
            input.watch = [&watcher] {
                watcher->serve();
                return watcher->cancelRequested();
            };
        }
        // Tells afterwards whether the dialog still exists, since it may close while the search is
        // running.
        const QPointer<QDialog> shown = dialog;
        m_found = Counterexample::searchServer(*m_connection, input);
        watcher.reset();
        if (shown)
            show(m_found);
        return;
    }
    // The search works on a connection of its own on the worker thread;
    // only the flag, the result and the progress texts cross over.
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    m_result = std::make_shared<Counterexample::Found>();
    Counterexample::Input input;
    input.mine = mine;
    input.answer = answer;
    input.budgetMs = budgetMs;
    // A raw pointer into the shared flag. cancelFlag, captured by the thread's lambda, keeps it
    // alive.
    input.cancel = m_cancel.get();
    const QPointer<QLabel> label = m_sentence;
    // This runs on the worker thread. It queues the text change to this object's thread, and the
    // QPointer drops updates once the label is gone.
    input.progress = [this, label](int rows, int tries) {
        QMetaObject::invokeMethod(
            this,
            [label, rows, tries] {
                if (label)
                    label->setText(
                        QStringLiteral("正在查找…（还剩 %1 行，试了 %2 次；按 Esc 取消）").arg(rows).arg(tries));
            },
            Qt::QueuedConnection);
    };
    const auto result = m_result;
    const auto cancelFlag = m_cancel;
    // Copied so the worker reads no member that the GUI thread may change.
    const QString file = m_file;
    m_thread =
        QThread::create([result, cancelFlag, file, input] { *result = Counterexample::searchFile(file, input); });
    // The signal comes from another thread, so finish() runs queued on this object's thread.
    connect(m_thread, &QThread::finished, this, [this] { finish(); });
    m_thread->start();
}

void CounterexampleWindow::finish()
{
    if (!m_thread)
        return;
    // The thread is waited on, so it has fully ended before it is deleted and before m_result is
    // read.
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_found = *m_result;
    m_result.reset();
    m_cancel.reset();
    // If the dialog closed during the search, the result is kept in m_found but not shown.
    if (m_dialog)
        show(m_found);
}

QString CounterexampleWindow::sentenceOf(const Counterexample::Found &found)
{
    // The window opens on a verdict that the results differ: results that
    // agree on the copied rows mean the queries read something no copy
    // holds, and the window must not say they agree.
    if (found.outcome == Counterexample::Found::Outcome::Same)
        return QStringLiteral("无法找出反例：复制出来的数据上两个结果相同，查询读了复制不到的东西"
                              "（例如数据库的目录或会话的状态），所以没有哪几行数据能显示两个结果的不同。");
    return found.sentence;
}

void CounterexampleWindow::show(const Counterexample::Found &found)
{
    m_sentence->setText(sentenceOf(found));
    // Every outcome except Found shows only the sentence.
    if (found.outcome != Counterexample::Found::Outcome::Found)
        return;
    auto *grid = new QGridLayout(m_body);
    int row = 0;
    // Each table read with its chosen rows, then both results on them.
    auto *tables = new QHBoxLayout;
    for (const Counterexample::Table &table : found.tables) {
        auto *column = new QVBoxLayout;
        // Example titles: "orders（另一组检验数据，3 行）" for a suite, and "orders（3 行）" otherwise.
        auto *title =
            new QLabel(m_suite ? QStringLiteral("%1（%2，%3 行）").arg(table.name, suiteLabel()).arg(table.rows.size())
                               : QStringLiteral("%1（%2 行）").arg(table.name).arg(table.rows.size()),
                       m_body);
        auto *rows = newGrid(m_body, table.name);
        ExerciseRules::Result cells;
        cells.columns = int(table.columns.size());
        cells.rows = table.rows;
        // The input tables have no rows marked: the marked set is empty and the colour is 0.
        AnswerComparison::fillMarked(*rows, table.columns, cells, {}, 0);
        // Allows 24 px per row plus two rows more, capped at 240. For example, 3 rows give 120,
        // and 12 rows give 336, which is capped to 240.
        rows->setMinimumHeight(std::min(24 * (int(table.rows.size()) + 2), 240));
        column->addWidget(title);
        column->addWidget(rows);
        tables->addLayout(column);
    }
    grid->addLayout(tables, row++, 0, 1, 2);
    auto *mineTitle = new QLabel(QStringLiteral("你的结果"), m_body);
    auto *answerTitle = new QLabel(QStringLiteral("答案的结果"), m_body);
    auto *answer = newGrid(m_body, QStringLiteral("答案的结果"));
    const ExerciseRules::Difference &d = found.difference;
    QWidget *mine = nullptr;
    if (found.mineError.isEmpty()) {
        auto *rows = newGrid(m_body, QStringLiteral("你的结果"));
        // Rows that appear only in the learner's result, and rows out of place, get the extra
        // colour.
        AnswerComparison::fillMarked(*rows, found.mineNames, found.mine, d.extra + d.misplaced,
                                     AnswerComparison::extraColour);
        mine = rows;
    } else {
        // No result: in its place what the database said.
        auto *failure = new QLabel(QStringLiteral("你的语句在这些数据上出错，没有结果：\n") + found.mineError, m_body);
        failure->setObjectName(QStringLiteral("标签_你的语句出错"));
        failure->setWordWrap(true);
        failure->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        failure->setTextInteractionFlags(Qt::TextSelectableByMouse);
        mine = failure;
        // Half the width each, as for two results.
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
    }
    // Misplaced rows are marked in both grids. Missing rows are marked only here.
    AnswerComparison::fillMarked(*answer, found.answerNames, found.answer, d.missing + d.misplaced,
                                 AnswerComparison::missingColour);
    grid->addWidget(mineTitle, row, 0);
    grid->addWidget(answerTitle, row++, 1);
    grid->addWidget(mine, row, 0);
    grid->addWidget(answer, row, 1);
    // The results row takes all the spare height.
    grid->setRowStretch(row, 1);
    // show() reaches this line only for Found.
    m_steps->setEnabled(bool(showSteps));
}

void CounterexampleWindow::stepThrough()
{
    // Only a found counterexample has rows to step through.
    if (!showSteps || m_found.outcome != Counterexample::Found::Outcome::Found)
        return;
    const QString note = m_suite
        ? QStringLiteral("执行过程：你的查询在%1的 %2 行数据上，不是在练习表上")
              .arg(suiteLabel())
              .arg(m_found.rowCount())
        : QStringLiteral("执行过程：你的查询在最小反例的 %1 行数据上，不是在整张表上").arg(m_found.rowCount());
    // An empty file means the rows lie in # tables of the learner's session.
    if (m_file.isEmpty()) {
        stepThroughOnServer(note);
        return;
    }
    // A new in-memory connection is made on each click and shared with the steps view, which may
    // keep it after this method returns.
    auto memory = std::make_shared<DatabaseConnection>();
    // loadRows attaches the file read-only, copies only the found rows by their rowids, and then
    // detaches the file.
    if (!memory->connectMemory() || !Counterexample::loadRows(*memory, m_file, m_found)) {
        m_sentence->setText(m_found.sentence + QStringLiteral("（无法准备这些数据）"));
        return;
    }
    // Empty StepTables, because this connection holds only those rows.
    showSteps(memory, m_mine, note, {});
}

// The aliasing shared_ptr below has an empty owner, so releasing it never deletes m_connection.
void CounterexampleWindow::stepThroughOnServer(const QString &note)
{
    // The # tables are private to the learner's session: the steps run
    // there, the learner's open transaction left as it is (the steps read
    // from a savepoint they roll back to).
    auto rows = std::make_shared<Counterexample::ServerRows>(*m_connection, m_found, m_suite.get());
    // Every lambda shares rows, so the ServerRows object lives as long as the steps view keeps
    // these tables.
    StepTables tables{
        .make = [rows] { return rows->make(); },
        .remove = [rows] { rows->drop(); },
        .carry = [rows](const QString &sql) { return rows->carried(sql); },
    };
    // The learner's connection stays the main window's: not owned here.
    showSteps(std::shared_ptr<DatabaseConnection>(std::shared_ptr<DatabaseConnection>(), m_connection), m_mine, note,
              tables);
}
