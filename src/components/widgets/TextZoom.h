// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <functional>

class QWidget;

/// The text size of a group of controls, for a projector or tired eyes:
/// Ctrl+wheel, Ctrl+plus and Ctrl+minus over any of the controls watched make
/// it a point larger or smaller (8 to 32 points), Ctrl+0 goes back to the
/// desktop's size. The owner applies a size through onChanged.
class TextZoom : public QObject
{
public:
    static constexpr int minPoints = 8;
    static constexpr int maxPoints = 32;

    explicit TextZoom(QObject *parent = nullptr);

    /// The desktop's font size in points, the size when nothing was chosen.
    static int desktopPoints();
    /// Takes key presses and the wheel of the widget (over its viewport when
    /// it scrolls).
    void watch(QWidget *widget);
    /// The chosen size; 0 when none was chosen (the desktop's).
    int chosen() const { return m_points; }
    /// The size in effect.
    int points() const;
    /// Chooses a size (clamped; 0 is the desktop's) and reports it.
    void setPoints(int points);

    /// Called with the size in effect and the one chosen (0 for the desktop's).
    std::function<void(int points, int chosen)> onChanged;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int m_points = 0;
};
