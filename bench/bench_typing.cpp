// SPDX-License-Identifier: GPL-3.0-or-later
// Typing in the statement editor of the real window: each key, from its
// press until the editor has painted the glyph, while the editor holds
//   - the course's longest script (the longest "SQL：" text of
//     data/course/*.txt), typed at its end and in its middle, and
//   - a paste of 1 MB of statements on many lines, typed in its middle and
//     at its end.
// A learner's typing is copied: a few digits, a space, and back again,
// with a pause of about a key's time between keys in which the window does
// what it left for later (colouring, the slip search, the completion list).
// Each key is posted to the window as the platform would and timed until
// the editor's viewport is painted; the line gives the median, the 99th
// percentile and the worst of all keys of each case.
//
// Usage (./bench.sh does this):
//   bench_typing --program <folder of the staged qorvex> --course <data/course> [keys]
#include "BenchWindow.h"
#include "app/ConnectWindow.h"
#include "app/MainWindow.h"
#include "components/files/AppPaths.h"
#include "components/widgets/MessageService.h"
#include "components/widgets/StatementEditor.h"
#include "components/widgets/StatementText.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr double kFrameMs = 16.7;
// The pause between two keys: a quick typist's pace.
constexpr int kPauseMs = 60;

class Silent : public MessageService
{
public:
    Answer show(const QString &text, const QString &, Icon, Buttons) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text.left(200)));
        return Answer::Ok;
    }
};

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

// The longest text after "SQL：" in the course files: its lines up to the
// next field ("说明：", "答案：", …).
QString longestScript(const QString &courseDir)
{
    static const QRegularExpression field(QStringLiteral("^(目录|例程|类型|方式|格式|说明|练习|答案|SQL)："));
    QString longest;
    for (const QFileInfo &info : QDir(courseDir).entryInfoList({QStringLiteral("*.txt")}, QDir::Files)) {
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines[i].trimmed() != QStringLiteral("SQL："))
                continue;
            QStringList script;
            for (qsizetype j = i + 1; j < lines.size() && !field.match(lines[j]).hasMatch(); ++j)
                script.append(lines[j].trimmed().isEmpty() ? QString() : lines[j]);
            const QString text = script.join(QLatin1Char('\n')).trimmed();
            if (text.size() > longest.size())
                longest = text;
        }
    }
    return longest;
}

// About 1 MB of statements on many lines, slips and comments among them,
// like a learner's pasted exercise file.
QString megabyte()
{
    QString text;
    text.reserve(1100000);
    for (int i = 0; text.size() < 1024 * 1024; ++i) {
        text += QStringLiteral("-- 第 %1 组\n").arg(i);
        text += QStringLiteral("SELECT 姓名, 工资，部门编号 FROM 人员信息表 WHERE 编号 = %1 AND 备注 = NULL;\n").arg(i);
        text += QStringLiteral("INSERT INTO 练习表 (编号, 名称) VALUES (%1, '名称%1');\n").arg(i);
        text += QStringLiteral("UPDATE 人员信息表 SET 工资 = 工资 * 1.05 WHERE 部门编号 IN (1, 2, %1);\n").arg(i % 97);
    }
    return text;
}

// Counts the paints of a widget.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

void settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// One key typed: posted as the platform posts it, then the event loop runs
// until the editor's viewport has painted. Milliseconds.
double typeKey(StatementEditor &editor, PaintWatch &watch, int key, const QString &text)
{
    const int before = watch.paints;
    QElapsedTimer clock;
    clock.start();
    QApplication::postEvent(&editor, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
    QApplication::postEvent(&editor, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
    while (watch.paints == before && clock.elapsed() < 2000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
    return double(clock.nsecsElapsed()) / 1e6;
}

struct Figures
{
    double median = 0;
    double p99 = 0;
    double worst = 0;
};

Figures figuresOf(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    if (times.empty())
        return {};
    const auto at = [&times](double q) { return times[std::min(times.size() - 1, size_t(q * double(times.size())))]; };
    return {at(0.5), at(0.99), times.back()};
}

// Types keys at the place: "2024 " and back with Backspace, again and
// again, the text the same at the end (digits: the completion list, which
// opens after two letters of a name, has its own figure).
std::vector<double> typeAt(StatementEditor &editor, PaintWatch &watch, int position, int keys)
{
    QTextCursor cursor(editor.document());
    cursor.setPosition(position);
    editor.setTextCursor(cursor);
    editor.ensureCursorVisible();
    settle(300);
    const QString word = QStringLiteral("2024 ");
    std::vector<double> times;
    while (int(times.size()) < keys) {
        for (const QChar c : word) {
            times.push_back(typeKey(
                editor, watch, c == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key_0 + (c.unicode() - '0'), QString(c)));
            settle(kPauseMs);
        }
        for (qsizetype i = 0; i < word.size(); ++i) {
            times.push_back(typeKey(editor, watch, Qt::Key_Backspace, QString()));
            settle(kPauseMs);
        }
    }
    return times;
}

bool copyFile(const QString &from, const QString &to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    QFile::remove(to);
    return QFile::copy(from, to);
}

void report(const char *what, const std::vector<double> &times)
{
    const Figures f = figuresOf(times);
    std::printf("typing  %-44s %4zu keys  median %5.1f ms  p99 %5.1f ms  worst %6.1f ms  goal p99 <= %.1f ms: %s\n",
                what, times.size(), f.median, f.p99, f.worst, kFrameMs, f.p99 <= kFrameMs ? "met" : "NOT MET");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype programAt = args.indexOf(QStringLiteral("--program"));
    const qsizetype courseAt = args.indexOf(QStringLiteral("--course"));
    if (programAt < 0 || programAt + 1 >= args.size() || courseAt < 0 || courseAt + 1 >= args.size()) {
        std::fprintf(stderr,
                     "usage: bench_typing --program <folder of the staged qorvex> --course <data/course> [keys]\n");
        return 2;
    }
    const QString staged = args.at(programAt + 1);
    const QString script = longestScript(args.at(courseAt + 1));
    const int keys = args.size() > std::max(programAt, courseAt) + 2 ? args.last().toInt() : 240;
    if (script.isEmpty() || keys <= 0) {
        std::fprintf(stderr, "no script found in %s\n", qPrintable(args.at(courseAt + 1)));
        return 2;
    }
    QTemporaryDir work;
    const QString folder = work.filePath(QStringLiteral("program"));
    if (!copyFile(staged + QStringLiteral("/data/人员信息库.mdb"), folder + QStringLiteral("/data/人员信息库.mdb"))) {
        std::fprintf(stderr, "%s holds no staged qorvex with its data/ folder\n", qPrintable(staged));
        return 2;
    }
    Silent messages;
    MessageService::install(&messages);
    ProgramState state;
    auto window = startLocalProgram(folder, state);
    if (!window)
        return 1;
    StatementEditor &editor = *window->controls().编辑框_执行语句;
    // A projector's editor: room for the lines, as a learner would enlarge it.
    // Raised over the pages below it, which would otherwise hide its lower lines.
    editor.resize(editor.width(), 300);
    editor.raise();
    editor.setFocus();
    PaintWatch watch(editor.viewport());
    std::printf("typing: the longest script %lld characters on %lld lines; %d keys a case, %d ms apart; load "
                "average %s\n",
                static_cast<long long>(script.size()), static_cast<long long>(script.count(QLatin1Char('\n')) + 1),
                keys, kPauseMs, qPrintable(loadAverage()));

    StatementText::replace(editor, script);
    settle(1000);
    report("longest course script, at its end", typeAt(editor, watch, editor.document()->characterCount() - 1, keys));
    report("longest course script, in its middle",
           typeAt(editor, watch, editor.document()->findBlockByNumber(editor.document()->blockCount() / 2).position(),
                  keys));

    const QString paste = megabyte();
    editor.selectAll();
    QApplication::clipboard()->setText(paste);
    editor.paste();
    QElapsedTimer clock;
    clock.start();
    while ((editor.isReadOnly() || editor.document()->characterCount() - 1 < paste.size()) && clock.elapsed() < 600000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    // The colouring and the slip search of the paste run in the background first.
    settle(5000);
    std::printf("typing: 1 MB paste of %lld characters on %d lines in %.0f ms\n", static_cast<long long>(paste.size()),
                editor.document()->blockCount(), double(clock.elapsed()));
    report("1 MB paste, in its middle",
           typeAt(editor, watch, editor.document()->findBlockByNumber(editor.document()->blockCount() / 2).position(),
                  keys));
    report("1 MB paste, at its end", typeAt(editor, watch, editor.document()->characterCount() - 1, keys));
    return 0;
}
