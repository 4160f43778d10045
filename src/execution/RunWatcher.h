// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

class DatabaseConnection;
class StatusBar;
class QProgressBar;
class QWidget;

/// What a watched run shows its state on.
struct RunWatcherControls
{
    QProgressBar *进度条1 = nullptr;
    StatusBar *状态条1 = nullptr;
};

/// Watches the statements that run on one connection for as long as it
/// lives, and whatever the caller does with their results meanwhile (serve).
/// The window is served every kPumpEveryMs from the start: it repaints and
/// takes posted events and timers, while the user's input waits until the
/// run ends. A run that takes longer than busyAfterMs shows that the program
/// is busy (busy cursor, 进度条1 in busy mode, a note in part 1 of 状态条1)
/// and can be cancelled with Esc or a click on 进度条1; from then on other
/// input is dropped. No handler of input can start in the middle of a run,
/// and a request to close a window waits until the run has ended.
class RunWatcher : public QObject
{
public:
    static constexpr int busyAfterMs = 500;
    /// How often the window is served during a run, in milliseconds; a
    /// test sets 0 to have it served at every step of the run.
    static inline qint64 pumpEveryMs = 8;
    /// How often once input is let through to a widget (letThrough): the
    /// learner scrolls the rows already shown while the rest are read.
    static constexpr qint64 pumpThroughMs = 8;
    /// The note shown in part 1 of 状态条1 while a statement is busy.
    static QString busyText();
    /// The note in part 1 of 状态条1 once a close of the window waits for
    /// the run.
    static QString closeHeldText();

    RunWatcher(const RunWatcherControls &controls, DatabaseConnection &connection);
    ~RunWatcher() override;
    RunWatcher(const RunWatcher &) = delete;
    RunWatcher &operator=(const RunWatcher &) = delete;

    /// Serves the window when it is due, as a running statement does; for
    /// work on the window's thread between the statement's steps.
    void serve();

    /// Stops watching the connection: its later statements run unwatched and
    /// are never cancelled, such as the rollback that must follow a cancelled
    /// run. The busy state stays shown, and input held, until the watcher ends.
    void releaseConnection();

    /// From now on the user's input to widget (and what lies in it) reaches
    /// it while the run goes on: the learner scrolls and reads a result whose
    /// rows are still coming. The busy state is not shown (ended if it was),
    /// part 1 of 状态条1 says how to cancel, Esc and a click on 进度条1 still
    /// cancel, and every other input is dropped.
    void letThrough(QWidget *widget);

    /// The user asked to cancel the statement.
    bool cancelRequested() const { return m_cancel; }
    /// Whether the busy state was shown.
    bool wasBusy() const { return m_busy; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool onProgress();
    void showBusy();
    void endBusy();
    bool hitsProgressBar(QEvent *event) const;
    /// Input the widget let through takes: it goes to that widget.
    bool passesThrough(QObject *watched, QEvent *event) const;
    void pump();

    RunWatcherControls m_c;
    DatabaseConnection &m_connection;
    bool m_watching = true;
    QElapsedTimer m_clock;
    qint64 m_lastPump = 0;
    bool m_busy = false;
    bool m_cancel = false;
    /// Inside a pump: the events that arrive now come from outside.
    bool m_pumping = false;
    /// A window whose close was asked for during the run.
    static QObject *closeTarget(QObject *watched);
    QPointer<QObject> m_closeAsked;
    int m_savedMinimum = 0;
    int m_savedMaximum = 0;
    int m_savedValue = 0;
    QString m_savedPartText;
    QPointer<QWidget> m_through;
    bool m_throughSet = false;
};
