// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/grid/GridHeading.h"

#include "components/grid/GridControl.h"
#include "components/grid/GridDelegate.h"
#include "components/grid/GridModel.h"

#include <QMouseEvent>

#include <algorithm>
#include <cstdlib>

GridHeading::GridHeading(Qt::Orientation orientation, GridControl *grid)
    : QHeaderView(orientation, grid)
    , m_grid(grid)
{
}

void GridHeading::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    const GridModel &model = *m_grid->gridModel();
    const bool top = orientation() == Qt::Horizontal;
    const int slices = top ? model.fixedRows() : model.fixedColumns();
    int offset = 0;
    for (int i = 0; i < slices; ++i) {
        const int row = top ? i : logicalIndex;
        const int column = top ? logicalIndex : i;
        if (!model.contains(row, column))
            break;
        const int extent = top ? m_grid->rowHeight(row) : m_grid->columnWidth(column);
        const QRect slice = top ? QRect(rect.left(), rect.top() + offset, rect.width(), extent)
                                : QRect(rect.left() + offset, rect.top(), extent, rect.height());
        paintHeadingCell(painter, slice, model, row, column, this);
        offset += extent;
    }
}

bool GridHeading::cellAt(const QPoint &pos, int &row, int &column, QRect &rect) const
{
    const int section = logicalIndexAt(pos);
    if (section < 0)
        return false;
    const GridModel &model = *m_grid->gridModel();
    const bool top = orientation() == Qt::Horizontal;
    const int start = sectionViewportPosition(section);
    const int size = sectionSize(section);
    const int slices = top ? model.fixedRows() : model.fixedColumns();
    int offset = 0;
    for (int i = 0; i < slices; ++i) {
        row = top ? i : section;
        column = top ? section : i;
        if (!model.contains(row, column))
            return false;
        const int extent = top ? m_grid->rowHeight(row) : m_grid->columnWidth(column);
        rect = top ? QRect(start, offset, size, extent) : QRect(offset, start, extent, size);
        if (rect.contains(pos))
            return true;
        offset += extent;
    }
    return false;
}

FixedColumnResizer::FixedColumnResizer(GridControl *grid)
    : QObject(grid)
    , m_grid(grid)
{
}

void FixedColumnResizer::watch(QWidget *strip)
{
    strip->installEventFilter(this);
    // Without a button held, moves tell where the resize cursor shows.
    strip->setMouseTracking(true);
}

bool FixedColumnResizer::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return mouseEvent(static_cast<QWidget *>(watched), static_cast<QMouseEvent *>(event));
    default:
        return false;
    }
}

int FixedColumnResizer::borderAt(int x) const
{
    const int columns = std::min(m_grid->fixedColumnCount(), m_grid->columnCount());
    int edge = 0;
    for (int column = 0; column < columns; ++column) {
        edge += m_grid->columnWidth(column);
        if (std::abs(x - edge) <= 3)
            return column;
    }
    return -1;
}

bool FixedColumnResizer::mouseEvent(QWidget *strip, QMouseEvent *mouse)
{
    const int x = int(mouse->position().x());
    switch (mouse->type()) {
    case QEvent::MouseButtonPress:
        if (mouse->button() != Qt::LeftButton)
            return false;
        m_draggedColumn = borderAt(x);
        m_dragStartX = x;
        m_dragStartWidth = m_draggedColumn >= 0 ? m_grid->columnWidth(m_draggedColumn) : 0;
        return m_draggedColumn >= 0;
    case QEvent::MouseMove:
        if (m_draggedColumn >= 0) {
            m_grid->setColumnWidth(m_draggedColumn, std::max(m_dragStartWidth + x - m_dragStartX, 0));
            return true;
        }
        if (borderAt(x) >= 0)
            strip->setCursor(Qt::SplitHCursor);
        else
            strip->unsetCursor();
        return false;
    case QEvent::MouseButtonRelease:
        if (m_draggedColumn < 0)
            return false;
        m_draggedColumn = -1;
        return true;
    case QEvent::MouseButtonDblClick: {
        const int column = borderAt(x);
        if (column < 0)
            return false;
        m_grid->setColumnWidth(column, m_grid->sizeHintForColumn(column));
        return true;
    }
    default:
        return false;
    }
}
