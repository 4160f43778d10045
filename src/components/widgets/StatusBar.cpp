// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatusBar.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>

StatusBar::StatusBar(QWidget *parent)
    : QWidget(parent)
{
    m_layout = new QHBoxLayout(this);
    auto *layout = m_layout;
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(2);
    for (int i = 0; i < 2; ++i) {
        m_parts[i] = new QLabel(this);
        m_parts[i]->setFrameShape(QFrame::Panel);
        m_parts[i]->setFrameShadow(QFrame::Sunken);
        m_parts[i]->setTextFormat(Qt::PlainText);
        // A long text is cut at the part's edge rather than widening the bar.
        m_parts[i]->setMinimumWidth(1);
        m_parts[i]->setObjectName(QStringLiteral("状态条1_%1").arg(i));
        layout->addWidget(m_parts[i], i == 0 ? 3 : 2);
    }
}

void StatusBar::setPartText(int part, const QString &text)
{
    if (part >= 0 && part < 2) {
        m_parts[part]->setText(text);
        // The part may cut the text: hovering it reads all of it.
        m_parts[part]->setToolTip(text.trimmed());
    }
}

QString StatusBar::partText(int part) const
{
    if (part >= 0 && part < 2)
        return m_parts[part]->text();
    return {};
}

void StatusBar::addTrailingWidget(QWidget *widget)
{
    widget->setParent(this);
    m_layout->addWidget(widget, 0);
}

void StatusBar::showNotice(const QString &text)
{
    const QString whole = text.trimmed();
    if (whole.isEmpty()) {
        if (m_notice)
            m_notice->hide();
        return;
    }
    if (!m_notice) {
        if (!parentWidget())
            return;
        m_notice = new QLabel(parentWidget());
        m_notice->setObjectName(QStringLiteral("状态条1_消息"));
        m_notice->setTextFormat(Qt::PlainText);
        m_notice->setWordWrap(true);
        m_notice->setFrameShape(QFrame::Panel);
        m_notice->setFrameShadow(QFrame::Raised);
        m_notice->setMargin(3);
        m_notice->setAutoFillBackground(true);
        m_notice->setBackgroundRole(QPalette::ToolTipBase);
        m_notice->setForegroundRole(QPalette::ToolTipText);
        m_notice->setToolTip(QStringLiteral("单击关闭"));
        // Reachable with Tab like the other controls, read by a screen
        // reader, and put away with Esc, Return or Space as with a click.
        m_notice->setFocusPolicy(Qt::TabFocus);
        m_notice->setAccessibleName(QStringLiteral("消息"));
        m_notice->installEventFilter(this);
    }
    m_notice->setText(whole);
    m_notice->setAccessibleDescription(whole);
    placeNotice();
    m_notice->show();
    m_notice->raise();
}

QString StatusBar::notice() const
{
    return m_notice && !m_notice->isHidden() ? m_notice->text() : QString();
}

void StatusBar::placeNotice()
{
    if (!m_notice)
        return;
    const int height = m_notice->heightForWidth(width());
    m_notice->setGeometry(x(), y() - height, width(), height);
}

void StatusBar::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    placeNotice();
}

void StatusBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeNotice();
}

bool StatusBar::eventFilter(QObject *watched, QEvent *event)
{
    // A click on the message line puts it away once it has been read.
    if (watched == m_notice && event->type() == QEvent::MouseButtonPress)
        m_notice->hide();
    if (watched == m_notice && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            m_notice->hide();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
