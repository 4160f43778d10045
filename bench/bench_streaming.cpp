// SPDX-License-Identifier: GPL-3.0-or-later
// A "记录集" result shown while its rows are read: prints, at 100,000 and
// 1,000,000 rows × 8 columns, the time from the click on 执行按钮 until
// the grid is first painted with rows, the time until the last row is in,
// the longest wait of the window meanwhile (a request posted every 4 ms
// from a second thread), and at 1,000,000 rows the peak memory beside the
// result as CSV; with the SQL Server test server running (QORVEX_TDS_PORT,
// started by bench.sh with its table of 100,000 rows), the time to the
// first painted rows of that table through FreeTDS; then the longest wait
// while F6 computes the steps of a cross join whose partial queries take
// seconds.
//
// Usage (./bench.sh does this), on a folder made by
//   bench_qorvex --prepare <folder of the staged qorvex> <new folder>
// bench_streaming <that folder>. It starts itself once per size, so that
// every peak of memory is that of one size alone:
//   bench_streaming --child <folder> <rows>
//   bench_streaming --remote-child <folder naming the server> <rows>
//   bench_streaming --steps-wait <folder>
#include "BenchFigures.h"
#include "BenchWindow.h"
#include "app/ConnectWindow.h"
#include "app/MainWindow.h"
#include "components/files/AppPaths.h"
#include "components/grid/GridControl.h"
#include "components/widgets/MessageService.h"
#include "components/widgets/StatusBar.h"
#include "steps/ExecutionSteps.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using BenchFigures::median;

constexpr int kRuns = 3;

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

// The size of the rows of query as `sqlite3 -csv` writes them; -1 without the shell.
qint64 csvSize(const QString &database, const QString &query)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("result.csv"));
    QProcess shell;
    shell.setStandardOutputFile(file);
    shell.start(QStandardPaths::findExecutable(QStringLiteral("sqlite3")), {QStringLiteral("-csv"), database, query});
    if (!shell.waitForFinished(-1) || shell.exitCode() != 0)
        return -1;
    return QFileInfo(file).size();
}

class CountedMessages : public MessageService
{
public:
    int count = 0;
    Answer show(const QString &text, const QString &, Icon, Buttons) override
    {
        ++count;
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return Answer::Ok;
    }
};

// Notes when the grid is first painted showing rows of a result.
class FirstPaint : public QObject
{
public:
    explicit FirstPaint(GridControl &grid)
        : m_grid(grid)
    {
        grid.viewport()->installEventFilter(this);
    }
    void start()
    {
        m_clock.start();
        firstMs = -1;
    }
    double firstMs = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && firstMs < 0 && m_grid.isVisible() && m_grid.rowCount() > 1
            && !m_grid.getCell(1, 0).isEmpty())
            firstMs = double(m_clock.nsecsElapsed()) / 1e6;
        return QObject::eventFilter(watched, event);
    }

private:
    GridControl &m_grid;
    QElapsedTimer m_clock;
};

// remote: the folder's config.ini names the SQL Server test server, which
// holds the table too (bench.sh makes it); no CSV size then.
int runChild(const QString &folder, int rows, bool remote)
{
    CountedMessages messages;
    MessageService::install(&messages);
    ProgramState state;
    auto window = startProgram(folder, state, remote);
    if (!window)
        return 1;
    const long idleKb = statusKb("VmRSS:");
    MainControls &c = window->controls();
    const QString query = QStringLiteral("SELECT * FROM 成绩单_%1").arg(rows);
    state.currentMode = QStringLiteral("记录集");
    state.currentItemName = QStringLiteral("成绩单");
    c.setStatementText(query);
    c.执行按钮->setEnabled(true);
    const qint64 csvBytes = remote ? -1 : csvSize(AppPaths::databaseFile(), query);
    GridControl &grid = *c.高级表格1;
    FirstPaint paint(grid);
    WaitProbe probe;
    std::vector<double> first;
    std::vector<double> total;
    std::vector<double> waits;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer run;
        run.start();
        paint.start();
        waits.push_back(probe.measure([&] {
            c.执行按钮->click();
            grid.viewport()->repaint();
        }));
        total.push_back(double(run.nsecsElapsed()) / 1e6);
        first.push_back(paint.firstMs);
        std::fprintf(
            stderr,
            "DETAIL run %d: first rows painted after %.1f ms, all in %.0f ms, longest wait %.1f ms from %.0f ms\n",
            i + 1, first.back(), total.back(), waits.back(), probe.longestFromMs);
    }
    if (grid.rowCount() != rows + 1 || messages.count > 0) {
        std::fprintf(stderr, "unexpected result grid: %d rows\n", grid.rowCount());
        return 1;
    }
    std::printf("RESULT first_ms=%.1f total_ms=%.1f wait_ms=%.1f peak_kb=%ld idle_kb=%ld csv_bytes=%lld\n",
                median(first), median(total), *std::max_element(waits.begin(), waits.end()), statusKb("VmHWM:"), idleKb,
                static_cast<long long>(csvBytes));
    std::fflush(stdout);
    return 0;
}

int runStepsWait(const QString &folder)
{
    CountedMessages messages;
    MessageService::install(&messages);
    ProgramState state;
    auto window = startProgram(folder, state);
    if (!window)
        return 1;
    window->controls().setStatementText(QStringLiteral("SELECT COUNT(*) AS 行数 FROM 成绩单_10000 a, 成绩单_10000 b"));
    WaitProbe probe;
    std::vector<double> waits;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer run;
        run.start();
        waits.push_back(probe.measure([&] { window->executionSteps().run(); }));
        std::fprintf(stderr, "DETAIL F6 run %d: longest wait %.1f ms from %.0f ms of %lld ms\n", i + 1, waits.back(),
                     probe.longestFromMs, static_cast<long long>(run.elapsed()));
    }
    std::printf("RESULT wait_ms=%.1f\n", *std::max_element(waits.begin(), waits.end()));
    std::fflush(stdout);
    return messages.count > 0 ? 1 : 0;
}

// The key=value pairs of the child's RESULT line.
QMap<QString, double> child(const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(), arguments);
    process.waitForFinished(-1);
    QMap<QString, double> result;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("RESULT "))
            continue;
        for (const QByteArray &pair : line.mid(7).split(' ')) {
            const qsizetype eq = pair.indexOf('=');
            if (eq > 0)
                result.insert(QString::fromLatin1(pair.left(eq)), pair.mid(eq + 1).toDouble());
        }
    }
    return result;
}

// A program folder at to that is the one at folder (its files linked) with
// a config.ini naming the SQL Server test server and the program's login.
bool remoteProgram(const QString &folder, const QString &to)
{
    const QDir from(folder);
    for (const QFileInfo &entry : from.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (entry.fileName() != QLatin1String("config.ini")
            && !QFile::link(entry.absoluteFilePath(), to + QLatin1Char('/') + entry.fileName()))
            return false;
    }
    QFile config(to + QStringLiteral("/config.ini"));
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    config.write(QStringLiteral("[config]\nip=127.0.0.1,%1\n用户名=sa\n密码=kzqpw\n")
                     .arg(qEnvironmentVariable("QORVEX_TDS_PORT"))
                     .toUtf8());
    return true;
}

const char *verdict(bool met)
{
    return met ? "met" : "NOT MET";
}

int drive(const QString &folder)
{
    std::printf("stream  load average %s\n", qPrintable(loadAverage()));
    bool ok = true;
    for (const int rows : {100000, 1000000}) {
        const QMap<QString, double> r = child({QStringLiteral("--child"), folder, QString::number(rows)});
        if (r.isEmpty()) {
            std::printf("stream  %7d rows × 8: FAILED\n", rows);
            ok = false;
            continue;
        }
        std::printf("stream  first rows painted, %7d rows × 8: %6.1f ms (at most 100: %s); all rows in %.0f ms; "
                    "longest wait of the window %.1f ms (at most 50: %s)\n",
                    rows, r.value(QStringLiteral("first_ms")), verdict(r.value(QStringLiteral("first_ms")) <= 100),
                    r.value(QStringLiteral("total_ms")), r.value(QStringLiteral("wait_ms")),
                    verdict(r.value(QStringLiteral("wait_ms")) <= 50));
        if (rows == 1000000) {
            const double peakMb = r.value(QStringLiteral("peak_kb")) / 1024.0;
            const double idleMb = r.value(QStringLiteral("idle_kb")) / 1024.0;
            const double csvMb = r.value(QStringLiteral("csv_bytes")) / (1024.0 * 1024.0);
            const double ratio = (peakMb - idleMb) / csvMb;
            std::printf("stream  peak memory, %7d rows × 8: %.0f MB; result as CSV %.0f MB, idle %.0f MB; "
                        "(peak − idle) / CSV %.2f (at most 2: %s)\n",
                        rows, peakMb, csvMb, idleMb, ratio, verdict(ratio <= 2));
        }
    }
    // The same result from the SQL Server test server, through FreeTDS.
    if (qEnvironmentVariableIsEmpty("QORVEX_TDS_PORT")) {
        std::printf("stream  SQL Server: skipped (no test server: QORVEX_TDS_PORT is not set)\n");
    } else {
        QTemporaryDir remote;
        if (!remoteProgram(folder, remote.path())) {
            std::printf("stream  SQL Server: FAILED (could not make its program folder)\n");
            ok = false;
        } else if (const QMap<QString, double> r =
                       child({QStringLiteral("--remote-child"), remote.path(), QStringLiteral("100000")});
                   r.isEmpty()) {
            std::printf("stream  SQL Server, 100000 rows × 8: FAILED\n");
            ok = false;
        } else {
            std::printf("stream  SQL Server, first rows painted, 100000 rows × 8: %6.1f ms (at most 100: %s); all rows "
                        "in %.0f ms; longest wait of the window %.1f ms\n",
                        r.value(QStringLiteral("first_ms")), verdict(r.value(QStringLiteral("first_ms")) <= 100),
                        r.value(QStringLiteral("total_ms")), r.value(QStringLiteral("wait_ms")));
        }
    }
    const QMap<QString, double> steps = child({QStringLiteral("--steps-wait"), folder});
    if (steps.isEmpty()) {
        std::printf("stream  longest wait during F6: FAILED\n");
        ok = false;
    } else {
        std::printf("stream  longest wait of the window during F6 on a cross join: %.1f ms (at most 50: %s)\n",
                    steps.value(QStringLiteral("wait_ms")), verdict(steps.value(QStringLiteral("wait_ms")) <= 50));
    }
    std::printf("stream  load average %s\n", qPrintable(loadAverage()));
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--child"))
        return runChild(args[2], args[3].toInt(), false);
    if (args.size() == 4 && args[1] == QLatin1String("--remote-child"))
        return runChild(args[2], args[3].toInt(), true);
    if (args.size() == 3 && args[1] == QLatin1String("--steps-wait"))
        return runStepsWait(args[2]);
    if (args.size() == 2)
        return drive(args[1]);
    std::fprintf(stderr, "usage: bench_streaming <folder made by bench_qorvex --prepare>\n");
    return 2;
}
