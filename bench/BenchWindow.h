// SPDX-License-Identifier: GPL-3.0-or-later
// What the window benchmarks share: the main window started as a user
// starts it, and the probe that measures how long the window's thread
// keeps a request waiting.
#pragma once

#include "app/ConnectWindow.h"
#include "app/MainWindow.h"
#include "components/files/AppPaths.h"
#include "components/state/ProgramState.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPushButton>
#include <QSize>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

// The main window as the user gets it: the connection window answered with
// the local file (or the server), the window shown and drawn.
inline std::unique_ptr<MainWindow> startProgram(const QString &programDir, ProgramState &state, bool remote = false,
                                                const QSize &size = {})
{
    AppPaths::setProgramDir(programDir);
    QTimer::singleShot(0, [remote] {
        if (auto *window = dynamic_cast<ConnectWindow *>(QApplication::activeModalWidget()))
            (remote ? window->按钮1 : window->按钮2)->click();
    });
    auto window = std::make_unique<MainWindow>(state);
    if (size.isValid())
        window->resize(size);
    window->show();
    QElapsedTimer waited;
    waited.start();
    while (!(window->windowHandle() && window->windowHandle()->isExposed()) && waited.elapsed() < 10000)
        QApplication::processEvents();
    QApplication::processEvents();
    if (remote ? state.sqlServerMode != 1 : state.accessMode != 1) {
        std::fprintf(stderr, "could not open %s\n",
                     qPrintable(remote ? state.serverAddress : AppPaths::databaseFile()));
        return nullptr;
    }
    return window;
}

// A request to the window, posted from another thread every few
// milliseconds: how late the window's thread handles it is how long a
// user's click or a repaint would have waited.
class WaitProbe : public QObject
{
public:
    static constexpr int kEveryMs = 4;

    struct Posted : QEvent
    {
        explicit Posted(qint64 at)
            : QEvent(QEvent::User)
            , postedNs(at)
        {
        }
        qint64 postedNs;
    };

    static qint64 nowNs()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    // The longest wait, in ms, of a request posted while run() ran.
    double measure(const std::function<void()> &run)
    {
        m_longestNs = 0;
        m_startNs = nowNs();
        std::atomic<bool> stop{false};
        std::thread poster([&] {
            while (!stop.load()) {
                QCoreApplication::postEvent(this, new Posted(nowNs()));
                std::this_thread::sleep_for(std::chrono::milliseconds(kEveryMs));
            }
        });
        run();
        stop = true;
        poster.join();
        // The requests still queued waited until now.
        QCoreApplication::sendPostedEvents(this, QEvent::User);
        return double(m_longestNs) / 1e6;
    }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        const qint64 now = nowNs();
        const qint64 posted = static_cast<Posted *>(event)->postedNs;
        if (now - posted > m_longestNs) {
            m_longestNs = now - posted;
            longestFromMs = double(posted - m_startNs) / 1e6;
        }
        return true;
    }

public:
    /// When the longest wait began, in ms after the start of the run.
    double longestFromMs = 0;

private:
    qint64 m_longestNs = 0;
    qint64 m_startNs = 0;
};

// The local file's window at the size the editor benchmarks measure in.
inline std::unique_ptr<MainWindow> startLocalProgram(const QString &programDir, ProgramState &state)
{
    return startProgram(programDir, state, false, QSize(1024, 720));
}
