// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextZoom.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QWheelEvent>

#include <algorithm>

TextZoom::TextZoom(QObject *parent)
    : QObject(parent)
{
}

int TextZoom::desktopPoints()
{
    const int points = QApplication::font().pointSize();
    return std::clamp(points > 0 ? points : 9, minPoints, maxPoints);
}

void TextZoom::watch(QWidget *widget)
{
    widget->installEventFilter(this);
    if (auto *area = qobject_cast<QAbstractScrollArea *>(widget))
        area->viewport()->installEventFilter(this);
}

int TextZoom::points() const
{
    return m_points > 0 ? m_points : desktopPoints();
}

void TextZoom::setPoints(int points)
{
    m_points = points > 0 ? std::clamp(points, minPoints, maxPoints) : 0;
    if (onChanged)
        onChanged(this->points(), m_points);
}

bool TextZoom::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (!(wheel->modifiers() & Qt::ControlModifier) || wheel->angleDelta().y() == 0)
            return QObject::eventFilter(watched, event);
        setPoints(points() + (wheel->angleDelta().y() > 0 ? 1 : -1));
        return true;
    }
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (!(key->modifiers() & Qt::ControlModifier) || (key->modifiers() & Qt::AltModifier))
            return QObject::eventFilter(watched, event);
        int step = 0;
        switch (key->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            step = 1;
            break;
        case Qt::Key_Minus:
        case Qt::Key_Underscore:
            step = -1;
            break;
        case Qt::Key_0:
            break;
        default:
            return QObject::eventFilter(watched, event);
        }
        // The key is the zoom's, not a shortcut's nor the control's.
        event->accept();
        if (event->type() == QEvent::ShortcutOverride)
            return true;
        setPoints(step == 0 ? 0 : points() + step);
        return true;
    }
    return QObject::eventFilter(watched, event);
}
