// SPDX-License-Identifier: GPL-3.0-or-later
// The grid's sizes: row heights and column widths, the fixed rows and
// columns kept out of the scrolling area and drawn in the heading strips,
// fitting columns to their values, and the grid's own size on its page.
#include "components/grid/GridControl.h"

#include "components/grid/GridFitting.h"
#include "components/grid/GridModel.h"

#include <QFontMetrics>
#include <QHeaderView>

#include <algorithm>

void GridControl::setColumnWidth(int column, int width)
{
    if (column < 0 || column >= columnCount())
        return;
    width = std::max(width, 0);
    if (column < m_fixedColumnWidths.size()) {
        m_fixedColumnWidths[column] = width;
        applyFixed();
        return;
    }
    horizontalHeader()->resizeSection(column, width);
}

int GridControl::columnWidth(int column) const
{
    if (column >= 0 && column < m_fixedColumnWidths.size() && column < columnCount())
        return m_fixedColumnWidths.at(column);
    return QTableView::columnWidth(column);
}

int GridControl::rowHeight(int row) const
{
    if (row >= 0 && row < m_fixedRowHeights.size() && row < rowCount())
        return m_fixedRowHeights.at(row);
    return QTableView::rowHeight(row);
}

void GridControl::setRowHeight(int row, int height)
{
    if (row < 0 || row >= rowCount())
        return;
    height = std::max(height, 0);
    if (row < m_fixedRowHeights.size()) {
        m_fixedRowHeights[row] = height;
        applyFixed();
        return;
    }
    QTableView::setRowHeight(row, height);
}

void GridControl::restoreSettings()
{
    m_model->setFixedCounts(m_fixedRowSetting, m_fixedColumnSetting);
    applyFixed();
    viewport()->update();
}

void GridControl::setTextPoints(int points)
{
    const int heightBefore = QFontMetrics(font()).height();
    QFont larger = font();
    larger.setPointSize(points);
    setFont(larger);
    // The columns grow and shrink with their text, so that what fitted in a
    // column still fits and a zoomed-out grid does not leave wide gaps.
    const double scale = double(QFontMetrics(larger).height()) / std::max(1, heightBefore);
    if (scale != 1.0) {
        for (int column = 0; column < columnCount(); ++column) {
            const int width = columnWidth(column);
            if (width > 0 && !isColumnHidden(column))
                setColumnWidth(column, std::max(1, qRound(width * scale)));
        }
    }
    // The text and a little room above and below it.
    m_rowHeight = std::max(m_designRowHeight, QFontMetrics(larger).height() + 8);
    m_rowsResized = true;
    resetRowHeights();
}

void GridControl::resetRowHeights()
{
    if (std::any_of(m_fixedRowHeights.cbegin(), m_fixedRowHeights.cend(), [this](int h) { return h != m_rowHeight; })) {
        m_fixedRowHeights.fill(m_rowHeight);
        applyFixed();
    }
    if (!m_rowsResized)
        return;
    // Setting the default size again sizes every section to it in one pass.
    verticalHeader()->setDefaultSectionSize(m_rowHeight);
    m_rowsResized = false;
}

void GridControl::resetColumnWidths()
{
    horizontalHeader()->setDefaultSectionSize(m_columnWidth);
    if (std::any_of(m_fixedColumnWidths.cbegin(), m_fixedColumnWidths.cend(),
                    [this](int w) { return w != m_columnWidth; })) {
        m_fixedColumnWidths.fill(m_columnWidth);
        applyFixed();
    }
}

void GridControl::applyFixed()
{
    const int rows = m_model->rows();
    const int columns = m_model->columns();
    const int fixedRows = m_model->fixedRows();
    const int fixedColumns = m_model->fixedColumns();

    // Rows that stopped being fixed come back with the height they had.
    for (int row = fixedRows; row < m_fixedRowHeights.size(); ++row) {
        if (row < rows && isRowHidden(row)) {
            setRowHidden(row, false);
            QTableView::setRowHeight(row, m_fixedRowHeights.at(row));
        }
    }
    while (m_fixedRowHeights.size() > fixedRows)
        m_fixedRowHeights.removeLast();
    while (m_fixedRowHeights.size() < fixedRows) {
        const int row = int(m_fixedRowHeights.size());
        m_fixedRowHeights.append(row < rows && !isRowHidden(row) ? QTableView::rowHeight(row) : m_rowHeight);
    }
    for (int column = fixedColumns; column < m_fixedColumnWidths.size(); ++column) {
        if (column < columns && isColumnHidden(column)) {
            setColumnHidden(column, false);
            horizontalHeader()->resizeSection(column, m_fixedColumnWidths.at(column));
        }
    }
    while (m_fixedColumnWidths.size() > fixedColumns)
        m_fixedColumnWidths.removeLast();
    while (m_fixedColumnWidths.size() < fixedColumns) {
        const int column = int(m_fixedColumnWidths.size());
        m_fixedColumnWidths.append(column < columns && !isColumnHidden(column) ? QTableView::columnWidth(column)
                                                                               : m_columnWidth);
    }

    int headingHeight = 0;
    for (int row = 0; row < std::min(fixedRows, rows); ++row) {
        if (!isRowHidden(row))
            setRowHidden(row, true);
        headingHeight += m_fixedRowHeights.at(row);
    }
    int headingWidth = 0;
    for (int column = 0; column < std::min(fixedColumns, columns); ++column) {
        if (!isColumnHidden(column))
            setColumnHidden(column, true);
        headingWidth += m_fixedColumnWidths.at(column);
    }

    QHeaderView *top = horizontalHeader();
    QHeaderView *left = verticalHeader();
    if (top->height() != headingHeight || top->minimumHeight() != headingHeight)
        top->setFixedHeight(headingHeight);
    if (left->width() != headingWidth || left->minimumWidth() != headingWidth)
        left->setFixedWidth(headingWidth);
    top->setVisible(headingHeight > 0);
    left->setVisible(headingWidth > 0);
    top->viewport()->update();
    left->viewport()->update();
    if (m_corner)
        m_corner->update();
    updateGeometries();
}

void GridControl::fitColumns(int sampleRows, int maxWidth)
{
    const int cap = std::max(maxWidth, m_columnWidth);
    for (int column = 0; column < m_model->columns(); ++column) {
        const int width =
            std::clamp(GridFitting::sampledWidth(*m_model, *this, column, sampleRows), m_columnWidth, cap);
        if (width != columnWidth(column))
            setColumnWidth(column, width);
    }
}

int GridControl::sizeHintForColumn(int column) const
{
    if (column < 0 || column >= m_model->columns())
        return -1;
    // Never wider than what the grid shows at once.
    return std::min(GridFitting::fullWidth(*m_model, *this, column), std::max(viewport()->width(), m_columnWidth));
}

void GridControl::resizeWithin(int width, int height, const QSize &area)
{
    resize(std::min(width, area.width() - x()), std::min(height, area.height() - y()));
}
