// SPDX-License-Identifier: GPL-3.0-or-later
// Filling the whole grid in one go or in steps, and batches of changes
// with one change notice: the path every result takes into the grid.
#include "components/grid/GridControl.h"

#include "components/grid/GridModel.h"

#include <optional>

void GridControl::fillAllCells(int rows, int columns, const std::function<void(GridFill &)> &write)
{
    replaceModel([&] { m_model->fill(rows, columns, write); });
}

GridFill GridControl::startFill(int rows, int columns)
{
    std::optional<GridFill> cells;
    replaceModel([&] { cells.emplace(m_model->startFill(rows, columns)); });
    return *cells;
}

void GridControl::finishFill()
{
    replaceModel([&] { m_model->finishFill(); });
}

GridFill GridControl::appendRows(int count)
{
    return m_model->appendRows(count);
}

GridFill GridControl::stageRows(int count)
{
    return m_model->stageRows(count);
}

void GridControl::showStagedRows()
{
    m_model->showStagedRows();
}

quint64 GridControl::shapeVersion() const
{
    return m_model->shapeVersion();
}

void GridControl::replaceModel(const std::function<void()> &replace)
{
    const QModelIndex cursor = currentIndex();
    const int cursorRowBefore = cursor.isValid() ? cursor.row() : -1;
    const int cursorColumn = cursor.isValid() ? cursor.column() : -1;

    replace();
    resetRowHeights();
    resetColumnWidths();
    if (m_model->contains(cursorRowBefore, cursorColumn))
        setCurrentIndex(m_model->index(cursorRowBefore, cursorColumn));
}

void GridControl::batchChanges(const std::function<void()> &changes)
{
    if (m_model->defersChanges()) {
        changes(); // hidden: nothing is sent anyway
        return;
    }
    m_model->setDeferChanges(true);
    changes();
    m_model->setDeferChanges(false);
}
