// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHeaderView>
#include <QObject>

class GridControl;

/// A heading strip of a GridControl: the top one shows the fixed rows of
/// every column (stacked when there are several), the left one the fixed
/// columns of every row (side by side). Both stay in view while the cells
/// scroll; the top one's section borders resize the columns.
class GridHeading : public QHeaderView
{
    Q_OBJECT

public:
    GridHeading(Qt::Orientation orientation, GridControl *grid);

    /// The fixed cell under a point of the strip's viewport, with its
    /// rectangle there; false when there is none.
    bool cellAt(const QPoint &pos, int &row, int &column, QRect &rect) const;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    GridControl *m_grid;
};

/// Resizing the fixed columns, which the left heading and the corner show
/// instead of the top heading: their right borders are dragged and
/// double-clicked there as the top heading's borders are.
class FixedColumnResizer : public QObject
{
public:
    explicit FixedColumnResizer(GridControl *grid);

    /// Takes the mouse on strip (the left heading's viewport or the corner).
    void watch(QWidget *strip);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    /// The fixed column whose right border lies at x, -1 for none.
    int borderAt(int x) const;
    bool mouseEvent(QWidget *strip, QMouseEvent *event);

    GridControl *m_grid;
    /// The fixed column being resized by a drag, -1 for none.
    int m_draggedColumn = -1;
    int m_dragStartX = 0;
    int m_dragStartWidth = 0;
};
