// SPDX-License-Identifier: GPL-3.0-or-later
// A statement of about 600 KB on one line in the real window: the query
//   SELECT * FROM 人员信息表 WHERE 编号 IN (1, 2, 3, …, 100000)
// pasted into the statement editor until it is shown, a key typed at its
// end, run with 执行按钮 (beside the sqlite3 shell running the same
// statement on the same file), its item chosen again after another one
// so that the editor shows the kept draft, and run with a misspelt column at
// its end until the failure is told and its place marked. For each step: its time and the
// window's longest wait, the longest gap between two turns of its event loop
// (a 10 ms timer on the window's thread measures how late it fires).
//
// Usage (./bench.sh does this):
//   bench_long_statement --program <folder of the staged qorvex> [runs]
// Each step is measured runs times (default 3) and the median is printed,
// the longest wait the worst of them.
#include "BenchFigures.h"
#include "BenchWindow.h"
#include "app/ConnectWindow.h"
#include "app/MainWindow.h"
#include "catalogue/CatalogueTree.h"
#include "components/files/AppPaths.h"
#include "components/grid/GridControl.h"
#include "components/widgets/MessageService.h"
#include "components/widgets/StatementEditor.h"
#include "components/widgets/StatusBar.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using BenchFigures::median;

const QString kItem = QStringLiteral("查询全部人员");
const QString kOtherItem = QStringLiteral("查询指定列");
constexpr int kNumbers = 100000;
constexpr double kWaitGoalMs = 250;
constexpr double kRunFactorGoal = 3;

const char *verdict(bool met)
{
    return met ? "met" : "NOT MET";
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

// The statement, one line: "SELECT * FROM 人员信息表 WHERE 编号 IN (1, 2, …, 100000)".
QString longStatement()
{
    QString text = QStringLiteral("SELECT * FROM 人员信息表 WHERE 编号 IN (");
    text.reserve(700000);
    for (int i = 1; i <= kNumbers; ++i) {
        if (i > 1)
            text += QLatin1String(", ");
        text += QString::number(i);
    }
    text += QLatin1Char(')');
    return text;
}

// The longest gap between two turns of the window's event loop while it
// runs, less the timer's own interval: how long a click or a repaint would
// have waited at the worst.
class TurnProbe : public QObject
{
public:
    static constexpr int kEveryMs = 10;

    TurnProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kEveryMs);
        connect(&m_timer, &QTimer::timeout, this, [this] { turn(); });
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_longest = 0;
        m_longestAt = 0;
        m_timer.start();
    }
    /// The longest wait in ms since start().
    double stop()
    {
        turn();
        m_timer.stop();
        return std::max(0.0, double(m_longest) / 1e6 - kEveryMs);
    }
    /// When the longest wait began, in ms after start().
    double longestAtMs() const { return double(m_longestAt) / 1e6; }

private:
    void turn()
    {
        const qint64 now = m_clock.nsecsElapsed();
        if (now - m_last > m_longest) {
            m_longest = now - m_last;
            m_longestAt = m_last;
        }
        m_last = now;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_longestAt = 0;
};

// Message boxes would stop the run; they are printed and counted instead.
class CountedMessages : public MessageService
{
public:
    Answer show(const QString &text, const QString &, Icon, Buttons) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text.left(200)));
        ++count;
        return Answer::Ok;
    }
    int count = 0;
};

bool copyFile(const QString &from, const QString &to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    QFile::remove(to);
    return QFile::copy(from, to);
}

// Chooses a catalogue item with a click of the mouse in the tree.
bool choose(MainWindow &window, ProgramState &state, const QString &name)
{
    QTreeWidget &tree = *window.controls().树型框1;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        tree.topLevelItem(i)->setExpanded(true);
    CatalogueTree &items = window.catalogueTree();
    for (int i = 0; i < items.itemCount(); ++i) {
        if (items.itemText(i) != name)
            continue;
        QTreeWidgetItem *item = items.itemAt(i);
        tree.scrollToItem(item);
        QApplication::processEvents();
        const QPoint at = tree.visualItemRect(item).center();
        const QPoint global = tree.viewport()->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree.viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(tree.viewport(), &release);
        return state.currentItemName == name;
    }
    return false;
}

// Tells when a widget was last painted.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget *widget) { widget->installEventFilter(this); }
    /// Runs the event loop until the widget is painted, at most for ms.
    void waitForPaint(int ms)
    {
        m_painted = false;
        QElapsedTimer clock;
        clock.start();
        while (!m_painted && clock.elapsed() < ms)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            m_painted = true;
        return false;
    }

private:
    bool m_painted = false;
};

// Lets the window run for a while, as a learner who waits after a step:
// work the step left for later (colouring, the slip search) happens here.
void settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

struct Step
{
    std::vector<double> ms;
    std::vector<double> waits;
    void add(double time, double wait)
    {
        ms.push_back(time);
        waits.push_back(wait);
    }
    double worstWait() const { return waits.empty() ? 0 : *std::max_element(waits.begin(), waits.end()); }
};

// One run of `sqlite3 -csv <db> < statement` with its output thrown away;
// the wall time from start to exit, -1 on failure. The statement goes in on
// standard input: it is longer than one argument may be.
double runShell(const QString &database, const QString &statementFile)
{
    QProcess process;
    process.setStandardInputFile(statementFile);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer wall;
    wall.start();
    process.start(QStandardPaths::findExecutable(QStringLiteral("sqlite3")), {QStringLiteral("-csv"), database});
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    return double(wall.nsecsElapsed()) / 1e6;
}

int measure(const QString &staged, int runs)
{
    if (!QFileInfo::exists(staged + QStringLiteral("/data/人员信息库.mdb"))) {
        std::fprintf(stderr, "%s holds no staged qorvex with its data/ folder\n", qPrintable(staged));
        return 2;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty()) {
        std::fprintf(stderr, "the sqlite3 shell is needed for the comparison\n");
        return 2;
    }
    QTemporaryDir work;
    const QString folder = work.filePath(QStringLiteral("program"));
    if (!copyFile(staged + QStringLiteral("/data/人员信息库.mdb"), folder + QStringLiteral("/data/人员信息库.mdb"))
        || (QFileInfo::exists(staged + QStringLiteral("/config.ini"))
            && !copyFile(staged + QStringLiteral("/config.ini"), folder + QStringLiteral("/config.ini")))) {
        std::fprintf(stderr, "could not copy the staged program into %s\n", qPrintable(folder));
        return 1;
    }
    const QString statement = longStatement();
    const QString statementFile = work.filePath(QStringLiteral("statement.sql"));
    {
        QFile file(statementFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(statement.toUtf8() + ";\n") < 0)
            return 1;
    }
    std::printf("long statement: %lld KB on one line (%d numbers in IN); load average %s; medians of %d runs\n",
                static_cast<long long>(statement.toUtf8().size() / 1024), kNumbers, qPrintable(loadAverage()), runs);
    std::fflush(stdout);

    CountedMessages messages;
    MessageService::install(&messages);
    ProgramState state;
    auto window = startLocalProgram(folder, state);
    if (!window)
        return 1;
    MainControls &c = window->controls();
    StatementEditor &editor = *c.编辑框_执行语句;
    TurnProbe probe;
    PaintWatch editorPainted(editor.viewport());
    PaintWatch gridPainted(c.高级表格1->viewport());
    Step paste, typing, run, reopen, failed;
    std::vector<double> shell, engine;
    const auto fail = [](const char *what) {
        std::fprintf(stderr, "%s\n", what);
        return 1;
    };

    for (int i = 0; i < runs; ++i) {
        // A fresh start from the item's own text each time.
        if (!choose(*window, state, kItem))
            return fail("the item could not be chosen");
        editor.setFocus();
        editor.selectAll();
        QApplication::clipboard()->setText(statement);
        QApplication::processEvents();

        // The paste until the whole text is in and the editor painted.
        QElapsedTimer clock;
        probe.start();
        clock.start();
        editor.paste();
        while ((editor.isReadOnly() || editor.document()->characterCount() - 1 != statement.size())
               && clock.elapsed() < 600000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        editor.viewport()->update();
        editorPainted.waitForPaint(600000);
        const double shown = double(clock.nsecsElapsed()) / 1e6;
        settle(1000);
        paste.add(shown, probe.stop());
        if (editor.toPlainText() != statement)
            return fail("the pasted text is not the statement");

        // A key typed at the end of the line, and taken back: each key
        // until the editor is painted with it.
        editor.moveCursor(QTextCursor::End);
        QApplication::processEvents();
        probe.start();
        clock.start();
        for (const int key : {Qt::Key_Space, Qt::Key_Backspace}) {
            QApplication::postEvent(&editor,
                                    new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier,
                                                  key == Qt::Key_Space ? QStringLiteral(" ") : QString()));
            QApplication::postEvent(&editor, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
            editorPainted.waitForPaint(600000);
        }
        const double typed = double(clock.nsecsElapsed()) / 2e6;
        settle(500);
        typing.add(typed, probe.stop());
        if (editor.toPlainText() != statement)
            return fail("the typed key was not taken back");

        // The run: the click until the result grid is painted.
        shell.push_back(runShell(AppPaths::databaseFile(), statementFile));
        probe.start();
        clock.start();
        c.执行按钮->click();
        gridPainted.waitForPaint(600000);
        const double ran = double(clock.nsecsElapsed()) / 1e6;
        settle(500);
        run.add(ran, probe.stop());
        engine.push_back(c.状态条1->partText(1).section(QLatin1Char(' '), 2, 2).toDouble());
        if (c.高级表格1->rowCount() != 37 || messages.count > 0) {
            std::fprintf(stderr, "the result has %d rows, %d messages; status: %s\n", c.高级表格1->rowCount() - 1,
                         messages.count, qPrintable(c.状态条1->partText(0)));
            return 1;
        }

        // Another item, then this one again: its draft is the statement.
        if (!choose(*window, state, kOtherItem))
            return fail("the other item could not be chosen");
        settle(300);
        probe.start();
        clock.start();
        if (!choose(*window, state, kItem))
            return fail("the item could not be chosen again");
        editorPainted.waitForPaint(600000);
        const double reopened = double(clock.nsecsElapsed()) / 1e6;
        settle(1000);
        reopen.add(reopened, probe.stop());
        if (editor.toPlainText() != statement)
            return fail("the item chosen again does not show its draft");

        // A run that fails at the end of the line (a misspelt column), until
        // its message is answered and the place is marked in the editor.
        c.setStatementText(statement + QStringLiteral(" AND 编号x = 1"));
        settle(300);
        const int messagesBefore = messages.count;
        probe.start();
        clock.start();
        c.执行按钮->click();
        editorPainted.waitForPaint(600000);
        const double failedMs = double(clock.nsecsElapsed()) / 1e6;
        settle(500);
        failed.add(failedMs, probe.stop());
        const QList<EditorMark> marked = editor.marks(StatementEditor::MarkLayer::Error);
        if (messages.count != messagesBefore + 1 || marked.size() != 1
            || editor.toPlainText().mid(marked.first().start, marked.first().length) != QStringLiteral("编号x"))
            return fail("the failed run did not say so once and mark its place");
        messages.count = messagesBefore;
        std::printf("DETAIL run %d: paste %.1f ms (wait %.1f), key %.1f ms (wait %.1f), run %.1f ms (wait %.1f, "
                    "engine %.0f ms, sqlite3 %.1f ms), reopen %.1f ms (wait %.1f), failed run %.1f ms (wait %.1f)\n",
                    i + 1, paste.ms.back(), paste.waits.back(), typing.ms.back(), typing.waits.back(), run.ms.back(),
                    run.waits.back(), engine.back(), shell.back(), reopen.ms.back(), reopen.waits.back(),
                    failed.ms.back(), failed.waits.back());
        std::fflush(stdout);
    }

    const double shellMs = median(shell);
    const double runMs = median(run.ms);
    const struct
    {
        const char *what;
        const Step &step;
    } steps[] = {{"paste into the editor until shown", paste},
                 {"a key typed at its end (each of two)", typing},
                 {"执行按钮 until the grid is painted", run},
                 {"its item chosen again, the draft shown", reopen},
                 {"a run failing at its end, place marked", failed}};
    for (const auto &one : steps) {
        std::printf("long    %-40s %9.1f ms; longest wait of the window %7.1f ms (at most %.0f: %s)\n", one.what,
                    median(one.step.ms), one.step.worstWait(), kWaitGoalMs,
                    verdict(one.step.worstWait() <= kWaitGoalMs));
    }
    std::printf("long    run beside sqlite3 on the same file: %.1f ms (the engine's own %.0f ms in the status bar); "
                "sqlite3 %.1f ms; ratio %.2f (at most %.0f: %s)\n",
                runMs, median(engine), shellMs, runMs / shellMs, kRunFactorGoal,
                verdict(shellMs > 0 && runMs <= kRunFactorGoal * shellMs));
    std::printf("load average at the end: %s\n", qPrintable(loadAverage()));
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // A benchmark runs on machines without a display too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if ((args.size() == 3 || args.size() == 4) && args[1] == QLatin1String("--program"))
        return measure(QFileInfo(args[2]).absoluteFilePath(), args.size() == 4 ? std::max(1, args[3].toInt()) : 3);
    std::fprintf(stderr, "usage: bench_long_statement --program <folder of the staged qorvex> [runs]\n");
    return 2;
}
