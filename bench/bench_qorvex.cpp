// SPDX-License-Identifier: GPL-3.0-or-later
// The program's speed beside the database engine's: the sqlite3 shell
// producing the same rows is the bar. Prints one line per figure:
//   1. the execute path of a "记录集" statement, click to striped, painted
//      grid, at 100,000 and 1,000,000 rows × 8 columns, and the peak memory
//      at 1,000,000 rows against the size of the result as CSV;
//   2. start-up of the real program to its shown window with the catalogue;
//   3. the schema browser's table choice on a table of 100,000 rows;
//   4. the execute path at 10,000, 100,000 and 1,000,000 rows;
//   5. the longest wait of a request to the window while the statement of 1.
//      runs and its grid is shown, at 100,000 and 1,000,000 rows; and while
//      F6 computes the steps of a cross join of the generated tables whose
//      partial queries take seconds;
//   6. with the SQL Server test server running (QORVEX_TDS_PORT), 100,000
//      rows × 8 through FreeTDS into the grid beside FreeTDS's tsql, and the
//      catalogue tree's load on the server.
//   7. the click on the page "关系图" until its picture is painted, for the
//      practice database and for a generated schema of 60 tables with 80
//      foreign keys.
//   8. computing every step of a three-table join with GROUP BY on the
//      100,000-row table (the page 执行过程).
//   and the statement editor's completion list over a schema of 200 tables
//   × 30 columns, from the key press to the shown list; and the longest wait
//   of the window while 1 MB of statements is pasted into the statement
//   editor, until it is coloured and its slips are marked.
// Every time is the median of 5 runs; the shell runs alternate with ours.
//
// Usage (./bench.sh does this): bench_qorvex --program <folder of the staged qorvex>
// The driver starts itself again once per measurement, so that every peak
// of memory is that of one measurement alone:
//   bench_qorvex --execute <program folder> <table> <rows>
//   bench_qorvex --browse <program folder> <table> <rows>
//   bench_qorvex --remote <program folder with config.ini> <table> <rows>
//   bench_qorvex --diagram <program folder>
// and the generated schema of goal 7 by
//   bench_qorvex --prepare-schema <folder of the staged qorvex> <new folder>
//   bench_qorvex --steps <program folder>
//   bench_qorvex --steps-wait <program folder>
//   bench_qorvex --counterexample <program folder>
// and the steps of every query of SQLite's sqllogictest select4 and select5
// (./bench.sh runs it after the driver) by
//   bench_qorvex --sqllogictest-steps <folder of the .test files>
// For profiling one of those under a profiler, a folder with the program
// and the generated tables is made by
//   bench_qorvex --prepare <folder of the staged qorvex> <new folder>
// and the completion figure alone by
//   bench_qorvex --completion
// and the paste of 1 MB into the statement editor by
//   bench_qorvex --paste <program folder>
#include "BenchFigures.h"
#include "BenchWindow.h"
#include "app/ConnectWindow.h"
#include "app/MainWindow.h"
#include "catalogue/CatalogueTree.h"
#include "classroom/ClassProgressPage.h"
#include "components/data/DatabaseConnection.h"
#include "components/data/RecordSet.h"
#include "components/files/AppPaths.h"
#include "components/grid/GridControl.h"
#include "components/sql/SqlCompletion.h"
#include "components/widgets/MessageService.h"
#include "components/widgets/StatementEditor.h"
#include "components/widgets/TabControl.h"
#include "execution/ResultRenderer.h"
#include "exercises/counterexample/Counterexample.h"
#include "schema/SchemaBrowser.h"
#include "schema/SchemaDiagram.h"
#include "steps/ExecutionSteps.h"
#include "steps/QuerySteps.h"

#include "../tests/support/WrongAnswers.h"

#include <sqlite3.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <QEvent>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <thread>
#include <vector>

namespace {

using BenchFigures::median;

constexpr int kRuns = 5;
constexpr int kSizes[] = {10000, 100000, 1000000};

QString tableFor(int rows)
{
    return QStringLiteral("成绩单_%1").arg(rows);
}

// ---- measuring -------------------------------------------------------------

qint64 cpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

struct Timing
{
    double wallMs = 0;
    double cpuMs = 0;
};

Timing timed(const std::function<void()> &run)
{
    QElapsedTimer wall;
    const qint64 cpu = cpuNs();
    wall.start();
    run();
    return {double(wall.nsecsElapsed()) / 1e6, double(cpuNs() - cpu) / 1e6};
}

// A field of /proc/self/status in kB, -1 where there is none.
long statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = status.readAll();
    const qsizetype at = text.indexOf(field);
    return at < 0 ? -1 : std::atol(text.constData() + at + qstrlen(field));
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

QString sqliteShell()
{
    return QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
}

// One run of `sqlite3 -csv <db> "<query>"` with its output thrown away (or
// kept in a file); the wall time from start to exit, -1 on failure.
double runShell(const QString &database, const QString &query, const QString &outputFile = QString())
{
    QProcess process;
    process.setStandardOutputFile(outputFile.isEmpty() ? QProcess::nullDevice() : outputFile);
    QElapsedTimer wall;
    wall.start();
    process.start(sqliteShell(), {QStringLiteral("-csv"), database, query});
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    return double(wall.nsecsElapsed()) / 1e6;
}

// ---- the program in this process (child modes) -----------------------------

// Message boxes would stop the run; they are counted instead.
class CountedMessages : public MessageService
{
public:
    Answer show(const QString &text, const QString &, Icon, Buttons) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        ++count;
        return Answer::Ok;
    }
    int count = 0;
};

// Runs ours and the shell's alternately, kRuns times each, and prints the
// medians as a RESULT line that the driver reads.
void measureBesideShell(const char *mode, int rows, const QString &database, const QString &query,
                        const std::function<Timing()> &ours, long idleKb, qint64 csvBytes)
{
    std::vector<double> oursWall, oursCpu, shell;
    for (int i = 0; i < kRuns; ++i) {
        shell.push_back(runShell(database, query));
        const Timing t = ours();
        oursWall.push_back(t.wallMs);
        oursCpu.push_back(t.cpuMs);
    }
    QStringList runs;
    for (int i = 0; i < kRuns; ++i)
        runs.append(QStringLiteral("%1/%2").arg(oursWall[size_t(i)], 0, 'f', 1).arg(shell[size_t(i)], 0, 'f', 1));
    std::printf("DETAIL runs, ours/shell ms: %s\n", qPrintable(runs.join(QLatin1Char(' '))));
    std::printf("RESULT mode=%s rows=%d ours_ms=%.1f ours_cpu_ms=%.1f shell_ms=%.1f csv_bytes=%lld idle_kb=%ld "
                "peak_kb=%ld\n",
                mode, rows, median(oursWall), median(oursCpu), median(shell), static_cast<long long>(csvBytes), idleKb,
                statusKb("VmHWM:"));
    std::fflush(stdout);
}

// --paste: 1 MB of statements (three slips in each, comments over lines)
// pasted into the statement editor of the window, until the last line is
// coloured and every slip is marked; the longest wait of the window
// meanwhile.
int runPaste(const QString &programDir)
{
    CountedMessages messages;
    MessageService::install(&messages);
    ProgramState state;
    auto window = startProgram(programDir, state);
    if (!window)
        return 1;
    StatementEditor &editor = *window->controls().编辑框_执行语句;
    const QString unit = QStringLiteral("SELECT 部门编号, 姓名, COUNT(*) FROM 人员信息表 -- 注释里的 (\n"
                                        "WHERE 工资 = NULL GROUP BY 部门编号;\n"
                                        "/* 块注释 'x'\n   ( */ INSERT INTO t VALUES ('a''b', 1)；\n");
    const int units = int((1 << 20) / unit.toUtf8().size()) + 1;
    QString text = unit.repeated(units) + QStringLiteral("SELECT 'end' FROM 人员信息表");
    const qsizetype bytes = text.toUtf8().size();
    editor.setFocus();
    QApplication::clipboard()->setText(text);
    QApplication::processEvents();

    WaitProbe probe;
    QElapsedTimer run;
    run.start();
    double pasteMs = 0;
    double colouredMs = -1;
    double markedMs = -1;
    const double wait = probe.measure([&] {
        editor.paste();
        pasteMs = double(run.nsecsElapsed()) / 1e6;
        while ((colouredMs < 0 || markedMs < 0) && run.elapsed() < 120000) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (colouredMs < 0 && !editor.document()->lastBlock().layout()->formats().isEmpty())
                colouredMs = double(run.nsecsElapsed()) / 1e6;
            if (markedMs < 0 && editor.marks(StatementEditor::MarkLayer::Slips).size() == 3 * units)
                markedMs = double(run.nsecsElapsed()) / 1e6;
        }
    });
    if (colouredMs < 0 || markedMs < 0 || editor.toPlainText() != text || messages.count > 0) {
        std::fprintf(stderr, "the pasted text was not coloured and marked\n");
        return 1;
    }
    std::printf("DETAIL %lld bytes, %d lines: the paste returned after %.1f ms, the last line was coloured after "
                "%.1f ms, the %d slips marked after %.1f ms; the longest wait began %.0f ms after the paste\n",
                static_cast<long long>(bytes), editor.document()->blockCount(), pasteMs, colouredMs, 3 * units,
                markedMs, probe.longestFromMs);
    std::printf("RESULT longest_wait_ms=%.1f ours_ms=%.1f\n", wait, std::max(colouredMs, markedMs));
    std::fflush(stdout);
    return 0;
}

qint64 csvSize(const QString &database, const QString &query)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("result.csv"));
    if (runShell(database, query, file) < 0)
        return -1;
    return QFileInfo(file).size();
}

// --execute: the click on 执行按钮 for a "记录集" statement until the striped
// result grid is painted.
int runExecute(const QString &programDir, const QString &table, int rows)
{
    CountedMessages messages;
    MessageService::install(&messages);
    ProgramState state;
    auto window = startProgram(programDir, state);
    if (!window)
        return 1;
    const long idleKb = statusKb("VmRSS:");
    MainControls &c = window->controls();
    const QString query = QStringLiteral("SELECT * FROM ") + table;
    // As after choosing a statement item of mode "记录集" and typing the query
    // into the SQL editor.
    state.currentMode = QStringLiteral("记录集");
    state.currentItemName = table;
    c.setStatementText(query);
    c.执行按钮->setEnabled(true);
    // Also brings the file into the system's cache for both sides.
    const qint64 csvBytes = csvSize(AppPaths::databaseFile(), query);

    GridControl &grid = *c.高级表格1;
    measureBesideShell(
        "execute", rows, AppPaths::databaseFile(), query,
        [&] {
            return timed([&] {
                c.执行按钮->click();
                grid.viewport()->repaint();
            });
        },
        idleKb, csvBytes);
    if (grid.rowCount() != rows + 1 || grid.columnCount() != 8 || grid.isHidden() || grid.cursorRow() != 1
        || grid.backColour(1, 0) != ResultRenderer::oddRowColour || messages.count > 0) {
        std::fprintf(stderr, "unexpected result grid: %d × %d\n", grid.rowCount(), grid.columnCount());
        return 1;
    }

    // How long the window waits at the longest while the statement runs and
    // its grid is shown: the worst of a few runs with the probe.
    {
        WaitProbe probe;
        double longest = 0;
        QStringList waits;
        for (int i = 0; i < 3; ++i) {
            QElapsedTimer run;
            run.start();
            const double wait = probe.measure([&] {
                c.执行按钮->click();
                grid.viewport()->repaint();
            });
            waits.append(QStringLiteral("%1 ms from %2 ms of %3 ms")
                             .arg(wait, 0, 'f', 1)
                             .arg(probe.longestFromMs, 0, 'f', 0)
                             .arg(run.elapsed()));
            longest = std::max(longest, wait);
        }
        std::printf("DETAIL longest waits of the window (posted every %d ms): %s\n", WaitProbe::kEveryMs,
                    qPrintable(waits.join(QStringLiteral(", "))));
        std::printf("RESULT longest_wait_ms=%.1f\n", longest);
        std::fflush(stdout);
    }

    // The steps one by one, once each, after the peak was taken.
    RecordSet &records = *c.记录集;
    const Timing open = timed([&] { records.open(query, 1); });
    const Timing render = timed([&] { ResultRenderer::renderRecordSet(records, query, grid); });
    // The rendering ends by fitting the columns; the same fitting once more
    // on its own shows its share.
    const Timing fit = timed([&] { ResultRenderer::fitColumns(grid); });
    const Timing stripe = timed([&] { ResultRenderer::stripeRows(grid); });
    const Timing paint = timed([&] { grid.viewport()->repaint(); });
    std::printf("DETAIL open the record set %.1f ms (CPU %.1f), render into the grid %.1f ms (CPU %.1f; "
                "fitting the columns %.2f ms of it), stripe %.1f ms, paint %.1f ms\n",
                open.wallMs, open.cpuMs, render.wallMs, render.cpuMs, fit.wallMs, stripe.wallMs, paint.wallMs);
    return 0;
}

// FreeTDS's own client reading the rows of query from the test server, its
// output thrown away; the wall time from start to exit, -1 on failure.
double runTsql(const QString &query)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TDSVER"), QStringLiteral("7.4"));
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer wall;
    wall.start();
    process.start(QStringLiteral("tsql"),
                  {QStringLiteral("-H"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                   qEnvironmentVariable("QORVEX_TDS_PORT"), QStringLiteral("-U"), QStringLiteral("sa"),
                   QStringLiteral("-P"), QStringLiteral("kzqpw"), QStringLiteral("-D"), QStringLiteral("mstest")});
    process.write((query + QStringLiteral("\ngo\nexit\n")).toUtf8());
    process.closeWriteChannel();
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    return double(wall.nsecsElapsed()) / 1e6;
}

// --remote: on the SQL Server test server, the connect until the window with
// the catalogue is shown and every directory of the tree loaded, then the
// execute path of a "记录集" statement beside tsql reading the same rows.
int runRemote(const QString &programDir, const QString &table, int rows)
{
    CountedMessages messages;
    MessageService::install(&messages);
    ProgramState state;
    QElapsedTimer started;
    started.start();
    auto window = startProgram(programDir, state, true);
    if (!window)
        return 1;
    const double startMs = double(started.nsecsElapsed()) / 1e6;
    MainControls &c = window->controls();
    const Timing expand = timed([&] {
        for (int i = 0; i < c.树型框1->topLevelItemCount(); ++i)
            c.树型框1->topLevelItem(i)->setExpanded(true);
    });
    const Timing reload = timed([&] { window->catalogueTree().reloadCatalogueTree(); });
    std::printf("RESULT start_ms=%.1f expand_ms=%.1f reload_ms=%.1f items=%d\n", startMs, expand.wallMs, reload.wallMs,
                window->catalogueTree().itemCount());

    const QString query = QStringLiteral("SELECT * FROM ") + table;
    state.currentMode = QStringLiteral("记录集");
    state.currentItemName = table;
    c.setStatementText(query);
    c.执行按钮->setEnabled(true);
    GridControl &grid = *c.高级表格1;
    std::vector<double> oursWall, oursCpu, bar;
    for (int i = 0; i < kRuns; ++i) {
        bar.push_back(runTsql(query));
        const Timing t = timed([&] {
            c.执行按钮->click();
            grid.viewport()->repaint();
        });
        oursWall.push_back(t.wallMs);
        oursCpu.push_back(t.cpuMs);
    }
    if (grid.rowCount() != rows + 1 || grid.columnCount() != 8 || grid.isHidden() || messages.count > 0
        || *std::min_element(bar.begin(), bar.end()) < 0) {
        std::fprintf(stderr, "unexpected result: grid %d × %d, tsql %s\n", grid.rowCount(), grid.columnCount(),
                     *std::min_element(bar.begin(), bar.end()) < 0 ? "failed" : "ran");
        return 1;
    }
    QStringList runs;
    for (int i = 0; i < kRuns; ++i)
        runs.append(QStringLiteral("%1/%2").arg(oursWall[size_t(i)], 0, 'f', 1).arg(bar[size_t(i)], 0, 'f', 1));
    std::printf("DETAIL runs, ours/tsql ms: %s\n", qPrintable(runs.join(QLatin1Char(' '))));
    RecordSet &records = *c.记录集;
    const Timing open = timed([&] { records.open(query, 1); });
    const Timing render = timed([&] { ResultRenderer::renderRecordSet(records, query, grid); });
    std::printf("DETAIL open the record set %.1f ms (CPU %.1f), render into the grid %.1f ms (CPU %.1f)\n", open.wallMs,
                open.cpuMs, render.wallMs, render.cpuMs);
    std::printf("RESULT ours_ms=%.1f ours_cpu_ms=%.1f tsql_ms=%.1f\n", median(oursWall), median(oursCpu), median(bar));
    return 0;
}

// --browse: the choice of a table's tab on page 2 until its data grid is painted.
int runBrowse(const QString &programDir, const QString &table, int rows)
{
    CountedMessages messages;
    MessageService::install(&messages);
    ProgramState state;
    auto window = startProgram(programDir, state);
    if (!window)
        return 1;
    const long idleKb = statusKb("VmRSS:");
    MainControls &c = window->controls();
    c.选择夹1->setCurrentIndex(2);
    window->schemaBrowser().onPageClicked();
    QApplication::processEvents();
    int tab = -1;
    for (int i = 0; i < c.高级选择夹2->count(); ++i) {
        if (c.高级选择夹2->tabText(i) == table)
            tab = i;
    }
    if (tab < 0) {
        std::fprintf(stderr, "no tab for %s\n", qPrintable(table));
        return 1;
    }
    const QString query = window->schemaBrowser().tableQuery(table);
    const qint64 csvBytes = csvSize(AppPaths::databaseFile(), query);

    GridControl &grid = *c.高级表格4;
    measureBesideShell(
        "browse", rows, AppPaths::databaseFile(), query,
        [&] {
            return timed([&] {
                window->schemaBrowser().onTableTabClicked(tab);
                grid.viewport()->repaint();
            });
        },
        idleKb, csvBytes);
    if (grid.rowCount() != rows + 1 || grid.columnCount() != 8 || grid.isHidden() || messages.count > 0) {
        std::fprintf(stderr, "unexpected data grid: %d × %d\n", grid.rowCount(), grid.columnCount());
        return 1;
    }
    return 0;
}

// --diagram: the click on the page "关系图" until its picture is painted. Each
// run reads the schema afresh, as after a statement that changed it; no
// places are kept, so dot lays every box out each time.
int runDiagram(const QString &programDir)
{
    CountedMessages messages;
    MessageService::install(&messages);
    ProgramState state;
    auto window = startProgram(programDir, state);
    if (!window)
        return 1;
    MainControls &c = window->controls();
    QTabBar *bar = c.选择夹1->tabBar();
    int tab = -1;
    for (int i = 0; i < bar->count(); ++i) {
        if (bar->tabText(i) == QStringLiteral("关系图"))
            tab = i;
    }
    if (tab < 0) {
        std::fprintf(stderr, "no page 关系图\n");
        return 1;
    }
    SchemaDiagram &diagram = window->schemaDiagram();
    std::vector<double> wall, cpu, read, layout, draw;
    for (int i = 0; i < kRuns; ++i) {
        c.选择夹1->setCurrentIndex(0);
        QApplication::processEvents();
        state.schemaMayHaveChanged = true;
        const Timing t = timed([&] {
            emit bar->tabBarClicked(tab);
            diagram.view()->viewport()->repaint();
        });
        wall.push_back(t.wallMs);
        cpu.push_back(t.cpuMs);
        const SchemaDiagram::Timings steps = diagram.lastTimings();
        read.push_back(steps.readMs);
        layout.push_back(steps.layoutMs);
        draw.push_back(steps.drawMs);
    }
    const DatabaseSchema &schema = diagram.schema();
    if (schema.tables.isEmpty() || messages.count > 0 || c.选择夹1->currentIndex() != tab) {
        std::fprintf(stderr, "no picture drawn\n");
        return 1;
    }
    std::printf(
        "DETAIL steps: read the schema %.1f ms, boxes and layout (dot) %.1f ms, list and fit %.1f ms%s\n", median(read),
        median(layout), median(draw),
        qPrintable(c.状态条1->partText(1).isEmpty() ? QString() : QStringLiteral(";") + c.状态条1->partText(1)));
    std::printf("RESULT mode=diagram tables=%d keys=%d ours_ms=%.1f ours_cpu_ms=%.1f\n", int(schema.tables.size()),
                int(schema.relations.size()), median(wall), median(cpu));
    std::fflush(stdout);
    return 0;
}

// ---- the driver -------------------------------------------------------------

bool copyFile(const QString &from, const QString &to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    QFile::remove(to);
    return QFile::copy(from, to);
}

// The staged program with its course: the program file, config.ini, the
// database and the pages.
bool copyProgram(const QString &staged, const QString &to)
{
    if (!copyFile(staged + QStringLiteral("/qorvex"), to + QStringLiteral("/qorvex"))
        || !copyFile(staged + QStringLiteral("/config.ini"), to + QStringLiteral("/config.ini"))
        || !copyFile(staged + QStringLiteral("/data/人员信息库.mdb"), to + QStringLiteral("/data/人员信息库.mdb")))
        return false;
    QFile::setPermissions(to + QStringLiteral("/qorvex"), QFile::permissions(staged + QStringLiteral("/qorvex")));
    const QDir pages(staged + QStringLiteral("/photo"));
    for (const QString &page : pages.entryList(QDir::Files)) {
        if (!copyFile(pages.filePath(page), to + QStringLiteral("/photo/") + page))
            return false;
    }
    return true;
}

// A table of n rows × 8 columns: integers, a short Chinese name, a small
// integer, reals, money, dates, cities and a long remark, NULLs among them.
bool addTable(const QString &database, int rows)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(database).constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    // Put together by hand: the printf patterns in the text would take QString::arg's numbers.
    const QString table = tableFor(rows);
    const QByteArray sql =
        (QStringLiteral("BEGIN; CREATE TABLE ") + table
         + QStringLiteral(" (编号 INTEGER PRIMARY KEY, 姓名 VARCHAR(20), 年龄 SMALLINT, 分数 REAL, 工资 MONEY, "
                          "  出生日期 DATE, 城市 VARCHAR(40), 备注 MEMO);"
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ")
         + QString::number(rows) + QStringLiteral(") INSERT INTO ") + table
         + QStringLiteral(
             " SELECT i, '学生' || i, 18 + i % 50, "
             "  CASE WHEN i % 11 = 0 THEN NULL ELSE (i % 10007) / 7.0 END, "
             "  3000 + (i % 7001) * 1.25, "
             "  CASE WHEN i % 13 = 0 THEN NULL ELSE printf('%04d-%02d-%02d', 1950 + i % 60, 1 + i % 12, 1 + i % 28) "
             "END, "
             "  CASE i % 7 WHEN 0 THEN NULL WHEN 1 THEN '北京' WHEN 2 THEN '上海' WHEN 3 THEN 'Guangzhou' "
             "    WHEN 4 THEN '深圳' WHEN 5 THEN 'Chengdu' ELSE '杭州' END, "
             "  CASE WHEN i % 3 = 0 THEN NULL ELSE '第' || i || '号记录的备注：a longer remark about this person, "
             "closer to a real comment field than a single word.' END "
             "FROM n; COMMIT;"))
            .toUtf8();
    char *error = nullptr;
    const bool ok = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error) == SQLITE_OK;
    if (!ok)
        std::fprintf(stderr, "could not fill %s: %s\n", qPrintable(table), error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    return ok;
}

// A copy of the staged program whose database holds, beside the program's
// own tables, 60 generated tables with 80 foreign keys instead of the
// practice tables: every table after the first refers to an earlier one,
// the first 21 of them to a second one too.
bool prepareSchema(const QString &staged, const QString &folder)
{
    if (!copyProgram(staged, folder))
        return false;
    QString sql =
        QStringLiteral("BEGIN; DROP TABLE 培训成绩表; DROP TABLE 课程表; DROP TABLE 项目成员表; DROP TABLE 项目表; "
                       "DROP TABLE 人员信息表; DROP TABLE 部门表;");
    for (int i = 1; i <= 60; ++i) {
        sql +=
            QStringLiteral("CREATE TABLE 表%1 (编号 INTEGER PRIMARY KEY, 名称 VARCHAR(20), 数量 INTEGER, 金额 MONEY, "
                           "日期 DATE")
                .arg(i, 2, 10, QLatin1Char('0'));
        if (i >= 2)
            sql += QStringLiteral(", 上级编号 INTEGER REFERENCES 表%1 (编号)")
                       .arg((i * 7) % (i - 1) + 1, 2, 10, QLatin1Char('0'));
        if (i >= 2 && i <= 22)
            sql += QStringLiteral(", 来源编号 INTEGER REFERENCES 表%1 (编号)")
                       .arg((i * 13) % (i - 1) + 1, 2, 10, QLatin1Char('0'));
        sql += QStringLiteral(");");
    }
    sql += QStringLiteral("COMMIT;");
    sqlite3 *db = nullptr;
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/data/人员信息库.mdb"));
    if (sqlite3_open(path.constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    char *error = nullptr;
    const bool ok = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) == SQLITE_OK;
    if (!ok)
        std::fprintf(stderr, "could not make the generated schema: %s\n", error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    return ok;
}

using Result = QMap<QString, QString>;

// Runs this program in one of its child modes and reads its RESULT line.
bool runChild(const QStringList &arguments, Result &result, QStringList &details)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(1800000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::fprintf(stderr, "%s failed\n", qPrintable(arguments.join(QLatin1Char(' '))));
        return false;
    }
    const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("RESULT "))) {
            for (const QString &pair : line.mid(7).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                result.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        } else if (line.startsWith(QLatin1String("DETAIL "))) {
            details.append(line.mid(7));
        }
    }
    return result.contains(QStringLiteral("ours_ms"));
}

struct Startup
{
    double ms = -1;
    long rssKb = -1;
};

// The real program in its own folder, from process start to the line it
// prints once its window is on screen with the catalogue.
Startup measureStartup(const QString &program)
{
    std::vector<double> times;
    long rssKb = -1;
    for (int i = 0; i < kRuns; ++i) {
        QProcess process;
        process.setProcessChannelMode(QProcess::SeparateChannels);
        QElapsedTimer wall;
        wall.start();
        process.start(program, {QStringLiteral("--bench-startup")});
        QByteArray output;
        double shownMs = -1;
        while (shownMs < 0 && process.waitForReadyRead(30000)) {
            output += process.readAllStandardOutput();
            if (output.contains('\n'))
                shownMs = double(wall.nsecsElapsed()) / 1e6;
        }
        process.waitForFinished(30000);
        output += process.readAllStandardOutput();
        if (shownMs < 0 || !output.contains("exposed=1") || process.exitCode() != 0) {
            std::fprintf(stderr, "start-up run failed: %s\n", output.constData());
            return {};
        }
        const qsizetype at = output.indexOf("rss_kb=");
        rssKb = at < 0 ? -1 : std::atol(output.constData() + at + 7);
        times.push_back(shownMs);
    }
    return {median(times), rssKb};
}

double number(const Result &result, const char *key)
{
    return result.value(QString::fromLatin1(key)).toDouble();
}

const char *verdict(bool met)
{
    return met ? "met" : "NOT MET";
}

// A copy of the staged program whose database holds the generated tables.
bool prepare(const QString &staged, const QString &folder)
{
    if (!copyProgram(staged, folder)) {
        std::fprintf(stderr, "could not copy the staged program into %s\n", qPrintable(folder));
        return false;
    }
    for (const int rows : kSizes) {
        if (!addTable(folder + QStringLiteral("/data/人员信息库.mdb"), rows))
            return false;
    }
    return true;
}

// --steps: every step of a three-table join with GROUP BY on the
// 100,000-row table, each partial query run and its rows read (the page
// 执行过程 without drawing).
int runSteps(const QString &folder)
{
    DatabaseConnection connection;
    if (!connection.connectAccess(folder + QStringLiteral("/data/人员信息库.mdb"), QString())) {
        std::fprintf(stderr, "could not open the generated tables\n");
        return 1;
    }
    const QString sql = QStringLiteral("SELECT d.部门名称, COUNT(*) AS 人数, AVG(s.分数) AS 平均分\n"
                                       "FROM %1 s\n"
                                       "JOIN %2 t ON t.编号 = s.年龄\n"
                                       "JOIN 部门表 d ON d.部门编号 = s.编号 % 7 + 1\n"
                                       "WHERE s.分数 > 100\n"
                                       "GROUP BY d.部门名称\n"
                                       "HAVING COUNT(*) > 10\n"
                                       "ORDER BY 人数 DESC")
                            .arg(tableFor(100000), tableFor(10000));
    std::vector<double> times;
    std::vector<double> cpu;
    int steps = 0;
    bool clean = true;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer clock;
        clock.start();
        const qint64 cpuStart = cpuNs();
        const StepRun result = QuerySteps::compute(connection, sql);
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
        cpu.push_back(double(cpuNs() - cpuStart) / 1e6);
        steps = int(result.steps.size());
        clean = clean && result.ok;
        for (const QueryStep &step : result.steps)
            clean = clean && step.error.isEmpty();
    }
    const double ms = median(times);
    std::printf("goal 8  steps of a three-table join with GROUP BY, 100000 rows: %.1f ms (CPU %.1f) for %d steps%s "
                "(under 1000: %s)\n",
                ms, median(cpu), steps, clean ? "" : " (a step FAILED)", verdict(clean && ms < 1000));
    std::fflush(stdout);
    return 0;
}

// --sqllogictest-steps: the steps of every query of SQLite's sqllogictest
// files select4 and select5 (many tables joined by commas, conditions over
// them), beside the query's own run, both on the program's connection to a
// file holding the tables the file's statements make. Skipped with a note
// when the files are not there (they are not part of the repository).
struct SltRecord
{
    bool query = false;
    QString sql;
};

/// The records of a sqllogictest file that SQLite runs: "statement …" and
/// "query …" with their SQL, those marked for other engines left out.
QList<SltRecord> sltRecords(const QString &path)
{
    QList<SltRecord> records;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return records;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    bool skip = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            if (line.isEmpty())
                skip = false;
            continue;
        }
        if (line.startsWith(QLatin1String("skipif "))) {
            skip = skip || line.mid(7).trimmed() == QLatin1String("sqlite");
            continue;
        }
        if (line.startsWith(QLatin1String("onlyif "))) {
            skip = skip || line.mid(7).trimmed() != QLatin1String("sqlite");
            continue;
        }
        if (line == QLatin1String("halt"))
            break;
        const bool query = line.startsWith(QLatin1String("query "));
        if (!query && !line.startsWith(QLatin1String("statement ")))
            continue;
        QStringList sql;
        for (++i; i < lines.size() && !lines[i].trimmed().isEmpty() && lines[i].trimmed() != QLatin1String("----"); ++i)
            sql.append(lines[i]);
        // A query's expected rows go on to the blank line.
        while (i < lines.size() && !lines[i].trimmed().isEmpty())
            ++i;
        if (!skip && !(line.startsWith(QLatin1String("statement error"))))
            records.append({query, sql.join(QLatin1Char('\n'))});
        skip = false;
    }
    return records;
}

double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(share * double(values.size())))];
}

int runSqllogictestSteps(const QString &folder)
{
    const QStringList names{QStringLiteral("select4.test"), QStringLiteral("select5.test")};
    for (const QString &name : names)
        if (!QFileInfo::exists(QDir(folder).filePath(name))) {
            std::printf("steps   sqllogictest select4 + select5: skipped (%s not found)\n",
                        qPrintable(QDir(folder).filePath(name)));
            std::fflush(stdout);
            return 0;
        }
    QTemporaryDir dir;
    std::vector<double> stepTimes;
    std::vector<double> queryTimes;
    int failedSteps = 0;
    int failedQueries = 0;
    double worst = -1;
    QString worstSql;
    for (const QString &name : names) {
        const QString database = dir.filePath(QFileInfo(name).completeBaseName() + QStringLiteral(".db"));
        sqlite3 *db = nullptr;
        if (sqlite3_open(QFile::encodeName(database).constData(), &db) != SQLITE_OK) {
            std::fprintf(stderr, "could not make %s\n", qPrintable(database));
            return 1;
        }
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
        DatabaseConnection connection;
        if (!connection.connectAccess(database, QString())) {
            std::fprintf(stderr, "could not open %s\n", qPrintable(database));
            sqlite3_close(db);
            return 1;
        }
        for (const SltRecord &record : sltRecords(QDir(folder).filePath(name))) {
            if (!record.query) {
                sqlite3_exec(db, record.sql.toUtf8().constData(), nullptr, nullptr, nullptr);
                continue;
            }
            QElapsedTimer clock;
            clock.start();
            RecordSet rows;
            rows.bindConnection(&connection);
            if (!rows.open(record.sql))
                ++failedQueries;
            rows.close();
            queryTimes.push_back(double(clock.nsecsElapsed()) / 1e6);
            clock.restart();
            const StepRun steps = QuerySteps::compute(connection, record.sql);
            const double ms = double(clock.nsecsElapsed()) / 1e6;
            stepTimes.push_back(ms);
            bool clean = steps.ok;
            for (const QueryStep &step : steps.steps)
                clean = clean && step.error.isEmpty();
            failedSteps += clean ? 0 : 1;
            if (ms > 1000)
                std::fprintf(stderr, "        the steps took %.0f ms: %s\n", ms, qPrintable(record.sql.simplified()));
            if (ms > worst) {
                worst = ms;
                worstSql = record.sql.simplified();
            }
        }
        connection.close();
        sqlite3_close(db);
    }
    std::printf("steps   sqllogictest select4 + select5, %d queries: all finish; steps median %.2f ms, p99 %.1f ms, "
                "worst %.1f ms; the queries' own median %.2f ms, p99 %.2f ms, worst %.1f ms\n",
                int(stepTimes.size()), median(stepTimes), percentile(stepTimes, 0.99), worst, median(queryTimes),
                percentile(queryTimes, 0.99),
                queryTimes.empty() ? 0 : *std::max_element(queryTimes.begin(), queryTimes.end()));
    std::printf("        %d with a failed step (%d of the queries themselves fail); the slowest: %s\n", failedSteps,
                failedQueries, qPrintable(worstSql.left(160)));
    std::fflush(stdout);
    return 0;
}

// --counterexample: the smallest counterexample of each wrong answer of the
// tests' shared table on the practice file, then of two wrong queries on
// the generated 10,000- and 100,000-row tables (a comparison that leaves out
// the rows equal to 60, a COUNT(*) for a COUNT of a column with NULLs), each
// searched to its end (a time limit far beyond the goals).
int runCounterexample(const QString &folder)
{
    const QString database = folder + QStringLiteral("/data/人员信息库.mdb");
    DatabaseConnection connection;
    if (!connection.connectAccess(database, QString())) {
        std::fprintf(stderr, "could not open the generated tables\n");
        return 1;
    }
    int tries = 0;
    const auto search = [&](const QString &mine, const QString &answer, double &ms, int &rows, bool &minimal) {
        Counterexample::Input input;
        input.mine = mine;
        input.answer = answer;
        input.budgetMs = 60000;
        std::vector<double> times;
        Counterexample::Found found;
        for (int run = 0; run < kRuns; ++run) {
            QElapsedTimer clock;
            clock.start();
            found = Counterexample::searchFile(database, input);
            times.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
        ms = median(times);
        rows = found.rowCount();
        tries = found.tries;
        minimal = found.outcome == Counterexample::Found::Outcome::Found && found.minimal;
    };
    std::vector<double> times;
    std::vector<double> sizes;
    bool allMinimal = true;
    for (const WrongAnswers::Case &c : WrongAnswers::cases) {
        if (!c.wrong())
            continue;
        RecordSet answer;
        answer.bindConnection(&connection);
        if (!answer.open(QStringLiteral("SELECT 答案 FROM sql练习表 WHERE 编号 = %1").arg(c.exercise))
            || answer.recordCount() != 1) {
            std::fprintf(stderr, "no answer for exercise %d\n", c.exercise);
            return 1;
        }
        double ms = 0;
        int rows = 0;
        bool minimal = false;
        search(c.text(false), answer.textAt(0, 0), ms, rows, minimal);
        times.push_back(ms);
        sizes.push_back(rows);
        allMinimal = allMinimal && minimal;
    }
    std::printf("cex     smallest counterexample, %d wrong answers on the practice file: median %.1f ms, median %.0f "
                "rows%s\n",
                int(times.size()), median(times), median(sizes), allMinimal ? "" : " (one was NOT minimal)");
    const double goals[] = {1000, 3000};
    int goal = 0;
    for (const int size : {10000, 100000}) {
        const QString table = tableFor(size);
        const QString filter = QStringLiteral("SELECT 编号, 分数 FROM %1 WHERE 分数 %2 60").arg(table);
        double worst = 0;
        QStringList figures;
        bool minimal = true;
        for (const auto &[mine, answer] :
             {std::pair{filter.arg(QStringLiteral(">")), filter.arg(QStringLiteral(">="))},
              std::pair{QStringLiteral("SELECT 城市, COUNT(*) FROM %1 GROUP BY 城市").arg(table),
                        QStringLiteral("SELECT 城市, COUNT(分数) FROM %1 GROUP BY 城市").arg(table)}}) {
            double ms = 0;
            int rows = 0;
            bool one = false;
            search(mine, answer, ms, rows, one);
            worst = std::max(worst, ms);
            minimal = minimal && one;
            figures.append(QStringLiteral("%1 ms to %2 rows in %3 tries").arg(ms, 0, 'f', 1).arg(rows).arg(tries));
        }
        std::printf("cex     smallest counterexample on a generated %6d-row table: %s%s (under %.0f: %s)\n", size,
                    qPrintable(figures.join(QStringLiteral(", "))), minimal ? "" : " (NOT minimal)", goals[goal],
                    verdict(minimal && worst < goals[goal]));
        ++goal;
    }
    std::fflush(stdout);
    return 0;
}

// --steps-wait: F6 in the window on a cross join of the generated tables,
// whose partial queries count 10^8 rows: how long the window waits at the
// longest while the steps are computed and shown (the worst of a few runs).
int runStepsWait(const QString &programDir)
{
    CountedMessages messages;
    MessageService::install(&messages);
    ProgramState state;
    auto window = startProgram(programDir, state);
    if (!window)
        return 1;
    MainControls &c = window->controls();
    c.setStatementText(QStringLiteral("SELECT COUNT(*) AS 行数 FROM %1 a, %1 b").arg(tableFor(10000)));
    ExecutionSteps &steps = window->executionSteps();
    WaitProbe probe;
    double longest = 0;
    std::vector<double> times;
    QStringList waits;
    bool clean = true;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer run;
        run.start();
        // What F6 does.
        const double wait = probe.measure([&] { steps.run(); });
        times.push_back(double(run.elapsed()));
        waits.append(QStringLiteral("%1 ms from %2 ms of %3 ms")
                         .arg(wait, 0, 'f', 1)
                         .arg(probe.longestFromMs, 0, 'f', 0)
                         .arg(run.elapsed()));
        longest = std::max(longest, wait);
        clean = clean && steps.lastRun().ok && !steps.lastRun().steps.isEmpty();
        for (const QueryStep &step : steps.lastRun().steps)
            clean = clean && step.error.isEmpty();
    }
    std::printf("DETAIL longest waits of the window during F6 (posted every %d ms): %s%s\n", WaitProbe::kEveryMs,
                qPrintable(waits.join(QStringLiteral(", "))), clean ? "" : " (a step FAILED)");
    std::printf("RESULT ours_ms=%.1f longest_wait_ms=%.1f clean=%d\n", median(times), longest, clean ? 1 : 0);
    std::fflush(stdout);
    return messages.count > 0 ? 1 : 0;
}

// A schema of 200 tables × 30 columns with Chinese names made of GB2312
// first-level characters, so every name has pinyin initials.
QList<CompletionTable> generatedSchema()
{
    const QString pool = QStringLiteral("人员信息部门项目成绩课程工资姓名编号日期培训地址电话学生教师班级");
    QList<CompletionTable> tables;
    for (int t = 0; t < 200; ++t) {
        CompletionTable table;
        table.name = QString(pool.at(t % pool.size())) + pool.at((t / pool.size() + 3) % pool.size())
            + QStringLiteral("表") + QString::number(t);
        for (int c = 0; c < 30; ++c)
            table.columns.append(QString(pool.at((t + c) % pool.size())) + pool.at((c * 7 + 1) % pool.size())
                                 + QString::number(c));
        tables.append(table);
    }
    return tables;
}

struct CompletionFigure
{
    const char *what;
    double ms;
    double cpuMs;
    int entries;
};

// The editor's completion, from the key press that opens the list until the
// list is shown: the median of kRuns for each case.
QList<CompletionFigure> measureCompletion(double &schemaMs)
{
    SqlCompletion completion;
    completion.setDialect(SqlDialect::Sqlite);
    const QList<CompletionTable> schema = generatedSchema();
    schemaMs = timed([&] { completion.setTables(schema); }).wallMs;
    StatementEditor editor;
    editor.resize(600, 200);
    editor.show();
    editor.setCompletionSource([&completion](const QString &text, int position) {
        const SqlCompletion::Result r = completion.at(text, position);
        return CompletionChoice{r.allowed, r.wordStart, r.typed, r.qualified, r.entries};
    });
    const QString table = schema.at(117).name;
    struct Case
    {
        const char *what;
        QString before; // the text, the cursor at its end
        QString keys;   // typed one by one; the last one is timed
        bool ctrlSpace;
    };
    const QList<Case> cases = {
        {"two letters, pinyin initials", QStringLiteral("SELECT * FROM 人员信息表 WHERE "), QStringLiteral("gz"),
         false},
        {"two letters, leading characters", QStringLiteral("SELECT * FROM "), QStringLiteral("se"), false},
        {"Ctrl+Space, every name", QStringLiteral("SELECT * FROM "), QString(), true},
        {"alias and dot, one table's columns", QStringLiteral("SELECT "), QStringLiteral("p."), false},
    };
    QList<CompletionFigure> figures;
    for (const Case &c : cases) {
        std::vector<double> wall;
        std::vector<double> cpu;
        int entries = 0;
        for (int run = 0; run < kRuns; ++run) {
            editor.completer()->popup()->hide();
            editor.setPlainText(c.before + QStringLiteral(" FROM ") + table + QStringLiteral(" p"));
            QTextCursor cursor = editor.textCursor();
            cursor.setPosition(int(c.before.size()));
            editor.setTextCursor(cursor);
            for (int k = 0; k + 1 < c.keys.size(); ++k) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, c.keys.mid(k, 1));
                QApplication::sendEvent(&editor, &press);
            }
            QCoreApplication::processEvents();
            const Timing t = timed([&] {
                if (c.ctrlSpace) {
                    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::ControlModifier);
                    QApplication::sendEvent(&editor, &press);
                } else {
                    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, c.keys.right(1));
                    QApplication::sendEvent(&editor, &press);
                }
                QCoreApplication::processEvents();
            });
            if (!editor.isCompletionVisible())
                return {};
            entries = editor.completer()->completionModel()->rowCount();
            wall.push_back(t.wallMs);
            cpu.push_back(t.cpuMs);
        }
        figures.append({c.what, median(wall), median(cpu), entries});
    }
    return figures;
}

// Prints the completion figure; false when the list did not open.
bool printCompletion()
{
    double schemaMs = 0;
    const QList<CompletionFigure> figures = measureCompletion(schemaMs);
    if (figures.isEmpty()) {
        std::fprintf(stderr, "the completion list did not open\n");
        return false;
    }
    double worst = 0;
    for (const CompletionFigure &f : figures)
        worst = std::max(worst, f.ms);
    std::printf("editor  completion list, 200 tables × 30 columns: at most %.1f ms from the key to the shown "
                "list (within 50: %s)\n",
                worst, verdict(worst <= 50));
    for (const CompletionFigure &f : figures)
        std::printf("          %-36s %6.1f ms (CPU %.1f), %d entries\n", f.what, f.ms, f.cpuMs, f.entries);
    std::printf("          reading the schema's names with their initials: %.1f ms\n", schemaMs);
    return true;
}

// The teacher's page 班级进度 read again (the class's counts and the grid)
// over 30 learners × the course's 124 exercises × 10 attempts each. On the
// local file, with the server's table of attempts made in a copy of it: the
// page's reading is the same SQL on both engines, and the figure does not
// depend on the test server's stand-in.
bool printClassProgress(const QString &programDir)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("class.mdb"));
    if (!dir.isValid() || !QFile::copy(programDir + AppPaths::databaseTail, file))
        return false;
    DatabaseConnection connection;
    if (!connection.connectAccess(file, QString()))
        return false;
    const bool made = connection.executeSql(QStringLiteral(
                          "CREATE TABLE 练习记录 (序号 INTEGER PRIMARY KEY, 登录名 NVARCHAR(128) NOT NULL, 编号 INT "
                          "NOT NULL, 时间 DATETIME NOT NULL, 完成 TINYINT NOT NULL, 差异 NVARCHAR(400), 语句 "
                          "NVARCHAR(4000))"))
        && connection.executeSql(QStringLiteral("CREATE INDEX 练习记录_登录名 ON 练习记录 (登录名, 编号)"))
        && connection.executeSql(QStringLiteral(
            "WITH RECURSIVE l(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM l WHERE n < 30), "
            "a(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM a WHERE k < 10), "
            "e(id) AS (SELECT 编号 FROM sql练习表 ORDER BY 编号 LIMIT 124) "
            "INSERT INTO 练习记录 (登录名, 编号, 时间, 完成, 差异, 语句) "
            "SELECT 'stu' || substr('0' || n, -2), id, datetime('2026-12-01 08:00', '+' || (n * 7 + k * 13 + id) || "
            "' minutes'), k = 10 AND (n + id) % 3 <> 0, CASE WHEN k = 10 AND (n + id) % 3 <> 0 THEN NULL ELSE '少了 "
            "1 行' END, 'SELECT * FROM 人员信息表 WHERE 编号 = ' || k FROM l, a, e"));
    RecordSet count;
    count.bindConnection(&connection);
    int records = 0;
    if (!made || !readSingleInt(count, QStringLiteral("SELECT COUNT(*) FROM 练习记录"), records)) {
        std::fprintf(stderr, "could not make the table of attempts: %s\n", qPrintable(connection.lastError()));
        return false;
    }
    TabControl tabs({QStringLiteral("查询显示")});
    tabs.resize(1024, 428);
    ClassProgressPage page({.数据库连接 = &connection, .选择夹1 = &tabs});
    if (!page.setUp() || page.table().learners.size() != 30) {
        std::fprintf(stderr, "the page read %d learners: %s\n", int(page.table().learners.size()),
                     qPrintable(connection.lastError()));
        return false;
    }
    std::vector<double> wall;
    std::vector<double> cpu;
    for (int run = 0; run < kRuns; ++run) {
        const Timing t = timed([&] { page.refresh(); });
        wall.push_back(t.wallMs);
        cpu.push_back(t.cpuMs);
    }
    const double ms = median(wall);
    std::printf("class   班级进度 refresh, 30 learners × 124 exercises × 10 attempts (%d records, local file): %.1f ms "
                "(CPU %.1f; under 300: %s)\n",
                records, ms, median(cpu), verdict(ms < 300));
    std::fflush(stdout);
    return true;
}

int drive(const QString &staged)
{
    if (!QFileInfo::exists(staged + QStringLiteral("/qorvex"))
        || !QFileInfo::exists(staged + QStringLiteral("/data/人员信息库.mdb"))) {
        std::fprintf(stderr, "%s holds no staged qorvex with its data/ folder\n", qPrintable(staged));
        return 2;
    }
    if (sqliteShell().isEmpty()) {
        std::fprintf(stderr, "the sqlite3 shell is needed for the comparison\n");
        return 2;
    }
    QTemporaryDir work;
    const QString startupDir = work.filePath(QStringLiteral("startup"));
    const QString bigDir = work.filePath(QStringLiteral("big"));
    if (!work.isValid() || !copyProgram(staged, startupDir)) {
        std::fprintf(stderr, "could not copy the staged program into %s\n", qPrintable(work.path()));
        return 1;
    }
    const QString loadBefore = loadAverage();
    std::printf("Qorvex benchmarks; load average %s on %d cores; times are medians of %d runs\n",
                qPrintable(loadBefore), QThread::idealThreadCount(), kRuns);
    std::fflush(stdout);

    QElapsedTimer generation;
    generation.start();
    if (!prepare(staged, bigDir))
        return 1;
    std::printf("  (generated tables of 10,000, 100,000 and 1,000,000 rows × 8 columns in %.1f s)\n",
                double(generation.elapsed()) / 1000.0);
    std::fflush(stdout);

    // Goals 1 and 4: the execute path at each size.
    QMap<int, Result> executed;
    for (const int rows : kSizes) {
        Result result;
        QStringList details;
        if (!runChild({QStringLiteral("--execute"), bigDir, tableFor(rows), QString::number(rows)}, result, details))
            return 1;
        executed.insert(rows, result);
        const double ours = number(result, "ours_ms");
        const double shell = number(result, "shell_ms");
        const double limit = rows >= 1000000 ? 2.5 : 2.0;
        if (rows >= 100000) {
            std::printf("goal 1  execute path, %7d rows × 8: %8.1f ms (CPU %.1f); sqlite3 -csv %8.1f ms; "
                        "ratio %.2f (at most %.1f: %s)\n",
                        rows, ours, number(result, "ours_cpu_ms"), shell, ours / shell, limit,
                        verdict(ours / shell <= limit));
        }
        if (rows >= 100000) {
            const double wait = number(result, "longest_wait_ms");
            std::printf("goal 5  longest wait of the window, %7d rows × 8: %8.1f ms (at most 250: %s)\n", rows, wait,
                        verdict(wait <= 250));
        }
        for (const QString &detail : details)
            std::printf("          %7d rows: %s\n", rows, qPrintable(detail));
        std::fflush(stdout);
    }
    // Goal 5 for the steps: F6 on a cross join whose partial queries take seconds.
    {
        Result result;
        QStringList details;
        if (!runChild({QStringLiteral("--steps-wait"), bigDir}, result, details))
            return 1;
        const double wait = number(result, "longest_wait_ms");
        const bool clean = number(result, "clean") > 0;
        std::printf("goal 5  longest wait of the window, F6 on a cross join of 10000 × 10000 rows (%.0f ms): %8.1f ms "
                    "(at most 250: %s)%s\n",
                    number(result, "ours_ms"), wait, verdict(clean && wait <= 250), clean ? "" : " (a step FAILED)");
        for (const QString &detail : details)
            std::printf("          %s\n", qPrintable(detail));
        std::fflush(stdout);
    }
    {
        const Result &big = executed.value(1000000);
        const double peakMb = number(big, "peak_kb") / 1024.0;
        const double idleMb = number(big, "idle_kb") / 1024.0;
        const double csvMb = number(big, "csv_bytes") / (1024.0 * 1024.0);
        const double allowedMb = 3 * csvMb + idleMb;
        std::printf("goal 1  peak memory, 1000000 rows × 8: %.0f MB; result as CSV %.0f MB, idle %.0f MB; "
                    "(peak − idle) / CSV %.2f (at most 3, i.e. %.0f MB: %s)\n",
                    peakMb, csvMb, idleMb, (peakMb - idleMb) / csvMb, allowedMb, verdict(peakMb <= allowedMb));
    }

    // Goal 2: start-up of the real program.
    const Startup startup = measureStartup(startupDir + QStringLiteral("/qorvex"));
    if (startup.ms < 0)
        return 1;
    std::printf("goal 2  start-up to the shown window with the catalogue: %.1f ms (under 300: %s); "
                "idle footprint %.1f MB\n",
                startup.ms, verdict(startup.ms < 300), double(startup.rssKb) / 1024.0);
    std::fflush(stdout);

    // Goal 3: the schema browser's table choice.
    {
        Result result;
        QStringList details;
        if (!runChild({QStringLiteral("--browse"), bigDir, tableFor(100000), QStringLiteral("100000")}, result,
                      details))
            return 1;
        const double ours = number(result, "ours_ms");
        const double shell = number(result, "shell_ms");
        std::printf("goal 3  schema browser table choice, 100000 rows × 8: %8.1f ms (CPU %.1f); sqlite3 -csv "
                    "%8.1f ms; ratio %.2f (at most 2: %s)\n",
                    ours, number(result, "ours_cpu_ms"), shell, ours / shell, verdict(ours / shell <= 2.0));
    }

    // Goal 4: growth with the size of the result.
    {
        const double t10k = number(executed.value(10000), "ours_ms");
        const double t100k = number(executed.value(100000), "ours_ms");
        const double t1m = number(executed.value(1000000), "ours_ms");
        const double worst = std::max(t100k / t10k, t1m / t100k);
        std::printf("goal 4  execute path at 10k / 100k / 1M rows: %.1f / %.1f / %.1f ms; steps × %.1f and × %.1f "
                    "(each at most 12: %s)\n",
                    t10k, t100k, t1m, t100k / t10k, t1m / t100k, verdict(worst <= 12));
    }
    // The SQL Server path: through FreeTDS's ODBC driver into the grid, beside
    // FreeTDS's own tsql on the same rows of the same test server.
    if (qEnvironmentVariableIsEmpty("QORVEX_TDS_PORT")) {
        std::printf("goal 6  SQL Server path: skipped (no test server: QORVEX_TDS_PORT is not set)\n");
    } else {
        const QString remoteDir = work.filePath(QStringLiteral("remote"));
        QFile config(remoteDir + QStringLiteral("/config.ini"));
        if (!copyProgram(staged, remoteDir) || !config.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::fprintf(stderr, "could not copy the staged program into %s\n", qPrintable(remoteDir));
            return 1;
        }
        config.write(QStringLiteral("[config]\nip=127.0.0.1,%1\n用户名=sa\n密码=kzqpw\n")
                         .arg(qEnvironmentVariable("QORVEX_TDS_PORT"))
                         .toUtf8());
        config.close();
        Result result;
        QStringList details;
        if (!runChild({QStringLiteral("--remote"), remoteDir, tableFor(100000), QStringLiteral("100000")}, result,
                      details))
            return 1;
        const double ours = number(result, "ours_ms");
        const double tsql = number(result, "tsql_ms");
        std::printf("goal 6  SQL Server path, 100000 rows × 8 through FreeTDS into the grid: %8.1f ms (CPU %.1f); "
                    "tsql %8.1f ms; ratio %.2f (at most 2: %s)\n",
                    ours, number(result, "ours_cpu_ms"), tsql, ours / tsql, verdict(ours / tsql <= 2.0));
        std::printf(
            "        catalogue tree on the server (%d items): connect to the shown window with the tree %.1f ms, "
            "every directory loaded %.1f ms, reloaded %.1f ms\n",
            int(number(result, "items")), number(result, "start_ms"), number(result, "expand_ms"),
            number(result, "reload_ms"));
        for (const QString &detail : details)
            std::printf("           100000 rows: %s\n", qPrintable(detail));
    }

    // Goal 7: the relationship picture.
    {
        const QString schemaDir = work.filePath(QStringLiteral("schema"));
        if (!prepareSchema(staged, schemaDir))
            return 1;
        const struct
        {
            const char *what;
            QString folder;
        } cases[] = {{"practice database", startupDir}, {"generated schema", schemaDir}};
        for (const auto &one : cases) {
            Result result;
            QStringList details;
            if (!runChild({QStringLiteral("--diagram"), one.folder}, result, details))
                return 1;
            const double ours = number(result, "ours_ms");
            const bool practice = one.folder == startupDir;
            std::printf("goal 7  click on 关系图 to the drawn picture, %s (%s tables, %s foreign-key columns): "
                        "%.1f ms (CPU %.1f)%s\n",
                        one.what, qPrintable(result.value(QStringLiteral("tables"))),
                        qPrintable(result.value(QStringLiteral("keys"))), ours, number(result, "ours_cpu_ms"),
                        practice ? (ours < 300 ? "; under 300: met" : "; under 300: NOT MET") : "");
            for (const QString &detail : details)
                std::printf("          %s\n", qPrintable(detail));
            std::fflush(stdout);
        }
    }

    // Goal 8: the steps of a SELECT.
    if (runSteps(bigDir) != 0)
        return 1;

    // The smallest counterexample.
    if (runCounterexample(bigDir) != 0)
        return 1;

    // The completion list of the statement editor.
    if (!printCompletion())
        return 1;

    // The teacher's page over a class's attempts.
    if (!printClassProgress(startupDir)) {
        std::fprintf(stderr, "could not measure the page 班级进度\n");
        return 1;
    }

    // A paste of 1 MB into the statement editor.
    {
        Result result;
        QStringList details;
        if (!runChild({QStringLiteral("--paste"), startupDir}, result, details))
            return 1;
        const double wait = number(result, "longest_wait_ms");
        std::printf("editor  paste of 1 MB into the statement editor: longest wait of the window %.1f ms (at most "
                    "250: %s); coloured and marked after %.1f ms\n",
                    wait, verdict(wait <= 250), number(result, "ours_ms"));
        for (const QString &detail : details)
            std::printf("          %s\n", qPrintable(detail));
        std::fflush(stdout);
    }
    std::printf("load average at the end: %s\n", qPrintable(loadAverage()));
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
    if (args.size() == 3 && args[1] == QLatin1String("--program"))
        return drive(QFileInfo(args[2]).absoluteFilePath());
    if (args.size() == 5 && args[1] == QLatin1String("--execute"))
        return runExecute(args[2], args[3], args[4].toInt());
    if (args.size() == 5 && args[1] == QLatin1String("--remote"))
        return runRemote(args[2], args[3], args[4].toInt());
    if (args.size() == 5 && args[1] == QLatin1String("--browse"))
        return runBrowse(args[2], args[3], args[4].toInt());
    if (args.size() == 3 && args[1] == QLatin1String("--diagram"))
        return runDiagram(args[2]);
    if (args.size() == 4 && args[1] == QLatin1String("--prepare-schema"))
        return prepareSchema(QFileInfo(args[2]).absoluteFilePath(), args[3]) ? 0 : 1;
    if (args.size() == 3 && args[1] == QLatin1String("--steps"))
        return runSteps(args[2]);
    if (args.size() == 3 && args[1] == QLatin1String("--sqllogictest-steps"))
        return runSqllogictestSteps(args[2]);
    if (args.size() == 3 && args[1] == QLatin1String("--counterexample"))
        return runCounterexample(args[2]);
    if (args.size() == 3 && args[1] == QLatin1String("--steps-wait"))
        return runStepsWait(args[2]);
    if (args.size() == 2 && args[1] == QLatin1String("--completion"))
        return printCompletion() ? 0 : 1;
    if (args.size() == 3 && args[1] == QLatin1String("--class-progress"))
        return printClassProgress(args[2]) ? 0 : 1;
    if (args.size() == 3 && args[1] == QLatin1String("--paste"))
        return runPaste(args[2]);
    if (args.size() == 4 && args[1] == QLatin1String("--prepare"))
        return prepare(QFileInfo(args[2]).absoluteFilePath(), args[3]) ? 0 : 1;
    std::fprintf(stderr, "usage: bench_qorvex --program <folder of the staged qorvex>\n");
    return 2;
}
