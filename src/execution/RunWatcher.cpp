// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunWatcher.h"

#include "components/data/DatabaseConnection.h"
#include "components/widgets/StatusBar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProgressBar>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace {

// How often a busy statement lets the window paint and look at the keys.

} // namespace

QString RunWatcher::busyText()
{
    return QStringLiteral("正在执行……按 Esc 取消");
}

QString RunWatcher::closeHeldText()
{
    return QStringLiteral("窗口将在执行结束或按 Esc 取消后关闭");
}

RunWatcher::RunWatcher(const RunWatcherControls &controls, DatabaseConnection &connection)
    : m_c(controls)
    , m_connection(connection)
{
    m_clock.start();
    m_connection.setProgressHandler([this] { return onProgress(); });
    qApp->installEventFilter(this);
}

RunWatcher::~RunWatcher()
{
    releaseConnection();
    qApp->removeEventFilter(this);
    endBusy();
    if (m_throughSet)
        m_c.状态条1->setPartText(1, m_savedPartText);
    // The close asked for during the run happens now that it is over.
    if (m_closeAsked)
        QMetaObject::invokeMethod(m_closeAsked.data(), "close", Qt::QueuedConnection);
}

void RunWatcher::releaseConnection()
{
    if (std::exchange(m_watching, false))
        m_connection.setProgressHandler({});
}

void RunWatcher::letThrough(QWidget *widget)
{
    endBusy();
    if (!m_throughSet) {
        m_throughSet = true;
        m_savedPartText = m_c.状态条1->partText(1);
    }
    m_through = widget;
    m_c.状态条1->setPartText(1, m_closeAsked ? closeHeldText() : busyText());
}

bool RunWatcher::passesThrough(QObject *watched, QEvent *event) const
{
    if (!m_through)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
            return false;
        break;
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        break;
    default:
        // A menu or a drag would start a loop of its own in the run.
        return false;
    }
    // Input from the window system reaches the top-level window first, which
    // hands it on to the widget under the mouse or with the focus; that
    // second delivery comes through this filter again and is judged there.
    if (auto *window = qobject_cast<QWindow *>(watched))
        return m_through->window()->windowHandle() == window;
    auto *widget = qobject_cast<QWidget *>(watched);
    return widget && (widget == m_through || m_through->isAncestorOf(widget));
}

void RunWatcher::pump()
{
    m_lastPump = m_clock.elapsed();
    const bool wasPumping = std::exchange(m_pumping, true);
    // Before the busy state the user's input is kept for after the run (a
    // quick statement loses no click); once busy, the filter drops it.
    // Input let through to a widget is taken at once, the rest dropped.
    QCoreApplication::processEvents(m_busy || m_through ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    m_pumping = wasPumping;
}

bool RunWatcher::onProgress()
{
    if (m_cancel)
        return true;
    serve();
    return m_cancel;
}

void RunWatcher::serve()
{
    // Also after a cancel: work that goes on between the statement's steps
    // (the filling of a grid) still lets the window paint.
    const qint64 now = m_clock.elapsed();
    if (!m_busy && !m_throughSet && now >= busyAfterMs)
        showBusy();
    else if (now - m_lastPump >= (m_through ? std::min(pumpEveryMs, pumpThroughMs) : pumpEveryMs))
        // Paint, timers and the keys; the event filter keeps every other
        // input from reaching a handler.
        pump();
}

void RunWatcher::showBusy()
{
    m_busy = true;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    QProgressBar &bar = *m_c.进度条1;
    m_savedMinimum = bar.minimum();
    m_savedMaximum = bar.maximum();
    m_savedValue = bar.value();
    bar.setRange(0, 0);
    m_savedPartText = m_c.状态条1->partText(1);
    m_c.状态条1->setPartText(1, m_closeAsked ? closeHeldText() : busyText());
    pump();
}

void RunWatcher::endBusy()
{
    if (!m_busy)
        return;
    m_busy = false;
    QProgressBar &bar = *m_c.进度条1;
    bar.setRange(m_savedMinimum, m_savedMaximum);
    bar.setValue(m_savedValue);
    m_c.状态条1->setPartText(1, m_savedPartText);
    QApplication::restoreOverrideCursor();
}

bool RunWatcher::hitsProgressBar(QEvent *event) const
{
    const QProgressBar *bar = m_c.进度条1;
    if (!bar->isVisible())
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    return bar->rect().contains(bar->mapFromGlobal(mouse->globalPosition().toPoint()));
}

// A close that reaches a top-level window's QWindow is the close of its
// widget: closing the QWindow alone after the run would not close the widget.
QObject *RunWatcher::closeTarget(QObject *watched)
{
    if (auto *window = qobject_cast<QWindow *>(watched)) {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->windowHandle() == window)
                return widget;
        }
    }
    return watched;
}

bool RunWatcher::eventFilter(QObject *watched, QEvent *event)
{
    // Events the program sends itself while it works (a grid hidden and
    // shown) pass; only what arrives from outside during a pump is held.
    if (!m_pumping || passesThrough(watched, event))
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
            m_cancel = true;
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (hitsProgressBar(event))
            m_cancel = true;
        return true;
    case QEvent::KeyRelease:
    case QEvent::InputMethod: // text an input method commits, a key press by other means
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonRelease:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::FocusAboutToChange:
        // A window that becomes active again hands focus to a control, and
        // a view that gets focus makes an item current: the tree would run
        // its selection handler in the middle of the statement.
        return true;
    case QEvent::Close:
        // The window stays open until the run has ended, then closes.
        event->ignore();
        if (!m_closeAsked) {
            m_closeAsked = closeTarget(watched);
            // Said at once: a window that does not close looks hung.
            m_c.状态条1->setPartText(1, closeHeldText());
        }
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}
