// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ConnectWindow.h"
#include "app/MainWindow.h"
#include "app/QtTranslations.h"
#include "catalogue/CatalogueTree.h"
#include "classroom/rules/ClassScript.h"
#include "components/files/AppPaths.h"
#include "components/files/Workspace.h"
#include "components/state/ProgramState.h"
#include "components/widgets/MessageService.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

std::unique_ptr<ProgramState> g_state;

// Message boxes of the unattended modes: the text goes to the error output
// and the box answers OK, so no run waits for a click.
class StderrMessageService : public MessageService
{
public:
    Answer show(const QString &text, const QString &caption, Icon, Buttons) override
    {
        std::fprintf(stderr, "%s %s\n", qPrintable(caption), qPrintable(text));
        return Answer::Ok;
    }
};

// The folder of the program's files: beside the program, or the user's
// workspace filled from the installed data folder. False, after telling the
// user why, when the workspace cannot be made.
bool chooseProgramFiles(bool unattended)
{
    const QString programDir = AppPaths::programDir();
    const QString pristineDir = QDir::cleanPath(programDir + QStringLiteral("/" QORVEX_INSTALLED_DATA_DIR));
    const Workspace::Choice workspace = Workspace::prepare(programDir, pristineDir, Workspace::userDir());
    if (!workspace.error.isEmpty()) {
        // Started from a menu, the error output ends up in the session's log.
        if (!unattended)
            std::fprintf(stderr, "qorvex: %s\n", qPrintable(workspace.error));
        MessageService::instance().show(workspace.error, MessageService::defaultCaption(), MessageService::Icon::Error);
        return false;
    }
    AppPaths::setProgramDir(workspace.dir);
    return true;
}

// The exit routine: releases the program state.
void exitRoutine()
{
    if (g_state)
        g_state->release();
    g_state.reset();
}

// --self-test: answers the connection window with the local file, checks
// that the catalogue loaded, and quits. The smoke test of the build runs it.
// --self-test-remote does the same with the server of config.ini.
int selfTest(QApplication &app, bool remote)
{
    QTimer::singleShot(0, [remote] {
        if (auto *window = dynamic_cast<ConnectWindow *>(QApplication::activeModalWidget()))
            (remote ? window->按钮1 : window->按钮2)->click();
    });
    MainWindow window(*g_state);
    window.show();
    QTimer::singleShot(0, &app, &QApplication::quit);
    app.exec();
    const int items = window.catalogueTree().itemCount();
    std::printf("self-test: files in %s\n", qPrintable(AppPaths::programDir()));
    std::printf("self-test: accessMode=%d, sqlServerMode=%d, catalogue items=%d\n", g_state->accessMode,
                g_state->sqlServerMode, items);
    return (remote ? g_state->sqlServerMode : g_state->accessMode) == 1 && items > 0 ? 0 : 1;
}

// Resident memory of this process in kB, -1 where the system does not say.
long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = status.readAll();
    const qsizetype at = text.indexOf("VmRSS:");
    return at < 0 ? -1 : std::atol(text.constData() + at + 6);
}

// --bench-startup: answers the connection window with the local file, shows
// the main window, waits until it is on screen and drawn, then prints one
// line (the benchmark times the process up to it) and quits.
int benchStartup()
{
    QTimer::singleShot(0, [] {
        if (auto *window = dynamic_cast<ConnectWindow *>(QApplication::activeModalWidget()))
            window->按钮2->click();
    });
    MainWindow window(*g_state);
    window.show();
    QElapsedTimer waited;
    waited.start();
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && waited.elapsed() < 10000) {
        QApplication::processEvents();
        if (!window.windowHandle() || !window.windowHandle()->isExposed())
            QThread::usleep(200);
    }
    // The paint that the exposure asked for.
    QApplication::processEvents();
    const bool exposed = window.windowHandle() && window.windowHandle()->isExposed();
    const int items = window.catalogueTree().itemCount();
    std::printf("bench-startup: exposed=%d accessMode=%d catalogue_items=%d rss_kb=%ld\n", exposed ? 1 : 0,
                g_state->accessMode, items, residentKb());
    std::fflush(stdout);
    return exposed && g_state->accessMode == 1 && items > 0 ? 0 : 1;
}

// --class-script <roster> [--server <address>]: prints the T-SQL script that
// gives every learner of the roster a login and a schema of their own on
// the class's SQL Server, and writes beside the roster the handout
// (<roster>-账号.txt: login, name, password), its printable pages, one per
// learner (<roster>-账号.html), and a config.ini per learner
// (<roster>-config/<login>/config.ini). Passwords the roster leaves out are
// taken from an earlier handout, else made up, so running it again after
// adding names keeps the passwords already handed out. No window opens.
int classScript(const QStringList &arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--class-script"));
    const QString rosterPath = arguments.value(at + 1);
    const qsizetype serverAt = arguments.indexOf(QStringLiteral("--server"));
    const QString server = serverAt >= 0 ? arguments.value(serverAt + 1) : QString();
    if (rosterPath.isEmpty() || rosterPath.startsWith(QLatin1Char('-')) || (serverAt >= 0 && server.isEmpty())) {
        std::fprintf(stderr, "usage: qorvex --class-script <名单.txt> [--server <服务器地址>]\n");
        return 2;
    }
    QFile roster(rosterPath);
    if (!roster.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "qorvex: 读不了名单 %s：%s\n", qPrintable(rosterPath), qPrintable(roster.errorString()));
        return 1;
    }
    const QFileInfo info(rosterPath);
    const QString base = info.absolutePath() + QLatin1Char('/') + info.completeBaseName();
    const QString handoutPath = base + QStringLiteral("-账号.txt");
    const QString configDir = base + QStringLiteral("-config");
    QHash<QString, QString> earlier;
    QFile previous(handoutPath);
    if (previous.open(QIODevice::ReadOnly))
        earlier = ClassScript::handoutPasswords(previous.readAll());
    const ClassScript::Roster read = ClassScript::readRoster(roster.readAll(), earlier, &ClassScript::makePassword);
    for (const QString &problem : read.problems)
        std::fprintf(stderr, "qorvex: %s: %s\n", qPrintable(rosterPath), qPrintable(problem));
    if (!read.problems.isEmpty())
        return 1;
    if (read.learners.isEmpty()) {
        std::fprintf(stderr, "qorvex: %s: 名单里没有学员。\n", qPrintable(rosterPath));
        return 1;
    }
    // The handout and every config.ini hold passwords: for the teacher's eyes only.
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QString error;
        if (ClassScript::writeOwnerOnly(path, bytes, &error))
            return true;
        std::fprintf(stderr, "qorvex: 写不了 %s：%s\n", qPrintable(path), qPrintable(error));
        return false;
    };
    if (!write(handoutPath, ClassScript::handout(read.learners, server))
        || !write(base + QStringLiteral("-账号.html"), ClassScript::handoutPages(read.learners, server)))
        return 1;
    for (const ClassScript::Learner &learner : read.learners) {
        const QString folder = configDir + QLatin1Char('/') + learner.login;
        if (!QDir().mkpath(folder)
            || !write(folder + QStringLiteral("/config.ini"), ClassScript::configIni(learner, server)))
            return 1;
    }
    std::fputs(ClassScript::script(read.learners).toUtf8().constData(), stdout);
    std::fflush(stdout);
    std::fprintf(
        stderr,
        "qorvex: %lld 名学员；账号和密码在 %s（打印用的每人一页在 -账号.html），每人的 config.ini 在 %s/<登录名>/\n",
        static_cast<long long>(read.learners.size()), qPrintable(handoutPath), qPrintable(configDir));
    return 0;
}

// --help: what the command line takes.
void printUsage()
{
    std::printf("用法：qorvex [选项]\n"
                "  （不带选项）                    打开练习窗口\n"
                "  --class-script <名单.txt> [--server <服务器地址>]\n"
                "                                  打印为名单上每个学员建登录名和架构的 T-SQL 脚本，\n"
                "                                  并在名单旁写出账号表和每人的 config.ini（不开窗口）\n"
                "  --self-test                     用本地练习库打开窗口，检查目录后退出\n"
                "  --self-test-remote              同上，连接 config.ini 里的服务器\n"
                "  -h, --help                      显示这段说明\n"
                "  -v, --version                   显示版本\n");
}

} // namespace

int main(int argc, char **argv)
{
    // The modes without a window need no display: they answer before any
    // application object that would connect to one is made.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            printUsage();
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0) {
            std::printf("Qorvex %s\n", QORVEX_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--class-script") == 0) {
            QCoreApplication core(argc, argv);
            return classScript(QCoreApplication::arguments());
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Qorvex"));
    QApplication::setApplicationVersion(QStringLiteral(QORVEX_VERSION));
    // Qt's own texts (menus, dialog buttons, file dialogs) in the window's language.
    QtTranslations::install();
    // The installed desktop entry and icon share this id: desktops match the
    // window to its menu entry by it, and the icon theme has the icon under it.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.qorvex.Qorvex"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("io.github.qorvex.Qorvex")));

    const bool unattended = app.arguments().contains(QStringLiteral("--self-test"))
        || app.arguments().contains(QStringLiteral("--bench-startup"));
    static StderrMessageService stderrMessages;
    if (unattended)
        MessageService::install(&stderrMessages);
    if (!chooseProgramFiles(unattended))
        return 1;

    g_state = std::make_unique<ProgramState>();
    std::atexit(exitRoutine);

    if (app.arguments().contains(QStringLiteral("--self-test")))
        return selfTest(app, false);
    if (app.arguments().contains(QStringLiteral("--self-test-remote")))
        return selfTest(app, true);
    if (app.arguments().contains(QStringLiteral("--bench-startup")))
        return benchStartup();

    MainWindow window(*g_state);
    window.show();
    app.exec();
    return 0;
}
