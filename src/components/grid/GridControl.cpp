// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/grid/GridControl.h"

#include "components/grid/GridCopy.h"
#include "components/grid/GridDelegate.h"
#include "components/grid/GridFitting.h"
#include "components/grid/GridHeading.h"
#include "components/grid/GridModel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <optional>
#include <utility>

GridControl::GridControl(const GridSettings &settings, QWidget *parent)
    : QTableView(parent)
    , m_model(new GridModel(settings.rows, settings.columns, this))
    , m_fixedRowSetting(std::max(settings.fixedRows, 0))
    , m_fixedColumnSetting(std::max(settings.fixedColumns, 0))
    , m_rowHeight(std::max(settings.rowHeight, 0))
    , m_columnWidth(std::max(settings.columnWidth, 0))
{
    // Not shown yet: cell writes wait for the first show.
    m_model->setDeferChanges(true);
    m_model->setFixedCounts(m_fixedRowSetting, m_fixedColumnSetting);
    // The heading strips show the fixed rows and columns; they must be in
    // place before the model, which they then follow.
    setHorizontalHeader(new GridHeading(Qt::Horizontal, this));
    setVerticalHeader(new GridHeading(Qt::Vertical, this));
    setModel(m_model);
    setItemDelegate(new GridDelegate(m_model, this));

    horizontalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setMinimumSectionSize(0);
    horizontalHeader()->setDefaultSectionSize(m_columnWidth);
    verticalHeader()->setDefaultSectionSize(m_rowHeight);
    // Rows are only ever sized by the grid itself; with fixed sections the
    // view never measures row contents, which keeps a million rows cheap.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);

    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setHighlightSections(false);
    horizontalHeader()->viewport()->installEventFilter(this);
    verticalHeader()->viewport()->installEventFilter(this);
    auto *fixedColumns = new FixedColumnResizer(this);
    fixedColumns->watch(verticalHeader()->viewport());

    connect(verticalHeader(), &QHeaderView::sectionResized, this, [this](int row, int, int newSize) {
        // Hiding a fixed row sizes it to 0; that is no resize of the user's.
        if (newSize != m_rowHeight && row >= m_model->fixedRows())
            m_rowsResized = true;
    });

    // Whatever changes the rows or columns, the fixed ones stay out of the
    // scrolling area (a reset shows every row and column again).
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { applyFixed(); });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] { applyFixed(); });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] { applyFixed(); });
    connect(m_model, &QAbstractItemModel::columnsInserted, this, [this] { applyFixed(); });
    connect(m_model, &QAbstractItemModel::columnsRemoved, this, [this] { applyFixed(); });

    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setCornerButtonEnabled(true);

    // The corner where the two heading strips meet shows the cells that are
    // both in a fixed row and a fixed column.
    const auto buttons = findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly);
    if (!buttons.isEmpty()) {
        m_corner = buttons.first();
        m_corner->installEventFilter(this);
        fixedColumns->watch(m_corner);
        connect(m_model, &QAbstractItemModel::headerDataChanged, m_corner, [this] { m_corner->update(); });
        connect(m_model, &QAbstractItemModel::modelReset, m_corner, [this] { m_corner->update(); });
    }
    applyFixed();
}

GridControl::~GridControl() = default;

int GridControl::rowCount() const
{
    return m_model->rows();
}

int GridControl::columnCount() const
{
    return m_model->columns();
}

void GridControl::setRowCount(int n)
{
    if (n <= 0)
        return;
    m_model->resizeRows(n);
    resetRowHeights();
}

void GridControl::setColumnCount(int n)
{
    if (n <= 0)
        return;
    m_model->resizeColumns(n);
    resetColumnWidths();
}

int GridControl::fixedRowCount() const
{
    return m_model->fixedRows();
}

int GridControl::fixedColumnCount() const
{
    return m_model->fixedColumns();
}

void GridControl::setFixedRowCount(int n)
{
    m_model->setFixedCounts(n, m_model->fixedColumns());
    applyFixed();
    viewport()->update();
}

void GridControl::setFixedColumnCount(int n)
{
    m_model->setFixedCounts(m_model->fixedRows(), n);
    applyFixed();
    viewport()->update();
}

int GridControl::rowHeightSetting() const
{
    return m_rowHeight;
}

int GridControl::columnWidthSetting() const
{
    return m_columnWidth;
}

void GridControl::clear()
{
    m_model->clearAll();
    resetRowHeights();
    resetColumnWidths();
    restoreSettings();
    selectionModel()->clear();
}

void GridControl::setCell(int row, int column, const QString &text)
{
    m_model->setText(row, column, text);
}

void GridControl::setCell(int row, int column, double number)
{
    if (!m_model->contains(row, column))
        return;
    // A negative zero reads as plain 0.
    if (number == 0.0)
        number = 0.0;
    m_model->setText(row, column, QString::number(number, 'g', 13));
}

void GridControl::setNull(int row, int column)
{
    m_model->setNull(row, column);
}

bool GridControl::isNull(int row, int column) const
{
    return m_model->contains(row, column) && m_model->isNull(row, column);
}

QString GridControl::getCell(int row, int column) const
{
    if (!m_model->contains(row, column))
        return QString();
    return m_model->text(row, column);
}

void GridControl::setCursor(int row, int column)
{
    if (!m_model->contains(row, column))
        return;
    setCurrentIndex(m_model->index(row, column));
}

int GridControl::cursorRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void GridControl::setAlignment(int row1, int column1, int row2, int column2, int alignment)
{
    if (!m_model->contains(row1, column1) || row2 < row1 || column2 < column1)
        return;
    m_model->setAlignment(row1, column1, std::min(row2, rowCount() - 1), std::min(column2, columnCount() - 1),
                          alignment);
}

void GridControl::setBackColour(int row1, int column1, int row2, int column2, quint32 colour)
{
    if (!m_model->contains(row1, column1) || row2 < row1 || column2 < column1)
        return;
    // Only the red, green and blue bytes count.
    m_model->setBackColour(row1, column1, std::min(row2, rowCount() - 1), std::min(column2, columnCount() - 1),
                           colour & 0x00ffffffu);
}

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

void GridControl::insertRow(int position)
{
    if (rowCount() == 0 && fixedRowCount() == 0 && fixedColumnCount() == 0) {
        m_model->setFixedCounts(1, 1);
        if (columnCount() == 0)
            setColumnCount(1);
        applyFixed();
    }

    const int rows = rowCount();
    if (position < 0 || position < fixedRowCount() || position >= rows)
        position = rows;

    const QModelIndex cursor = currentIndex();
    const int cursorRowBefore = cursor.isValid() ? cursor.row() : -1;
    const int cursorColumn = cursor.isValid() ? cursor.column() : -1;

    m_model->insertEmptyRow(position);

    if (position > 0) {
        const int height = rowHeight(0);
        if (height != verticalHeader()->defaultSectionSize())
            verticalHeader()->resizeSection(position, height);
    }
    // The cursor stays on its row number, which after an insert at or above
    // it is the row that moved in there.
    if (cursorRowBefore >= 0)
        setCurrentIndex(m_model->index(cursorRowBefore, cursorColumn));
    viewport()->update();
}

void GridControl::setCellsEditable(bool editable)
{
    m_model->setCellsEditable(editable);
    setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                            | QAbstractItemView::AnyKeyPressed
                             : QAbstractItemView::NoEditTriggers);
}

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

quint32 GridControl::backColour(int row, int column) const
{
    if (!m_model->contains(row, column))
        return GridModel::NoColour;
    return m_model->backColour(row, column);
}

int GridControl::alignment(int row, int column) const
{
    if (!m_model->contains(row, column))
        return GridModel::AlignLeft;
    return m_model->alignment(row, column);
}

GridModel *GridControl::gridModel() const
{
    return m_model;
}

void GridControl::showEvent(QShowEvent *event)
{
    m_model->setDeferChanges(false);
    QTableView::showEvent(event);
}

void GridControl::hideEvent(QHideEvent *event)
{
    QTableView::hideEvent(event);
    m_model->setDeferChanges(true);
}

void GridControl::restoreSettings()
{
    m_model->setFixedCounts(m_fixedRowSetting, m_fixedColumnSetting);
    applyFixed();
    viewport()->update();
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

QString GridControl::selectionText(bool withHeadings) const
{
    return GridCopy::selectionText(*m_model, *selectionModel(), withHeadings);
}

void GridControl::copySelection(bool withHeadings)
{
    QGuiApplication::clipboard()->setText(selectionText(withHeadings));
}

void GridControl::setExportHandler(std::function<void()> handler)
{
    m_exportHandler = std::move(handler);
}

QMenu *GridControl::createContextMenu()
{
    auto *menu = new QMenu(this);
    menu->addAction(QStringLiteral("复制"), this, [this] { copySelection(false); });
    QAction *withHeadings = menu->addAction(QStringLiteral("复制（含列名）"), this, [this] { copySelection(true); });
    withHeadings->setEnabled(fixedRowCount() > 0);
    if (m_exportHandler) {
        menu->addSeparator();
        menu->addAction(QStringLiteral("导出为 CSV…"), this, [this] {
            if (m_exportHandler)
                m_exportHandler();
        });
    }
    return menu;
}

void GridControl::resizeWithin(int width, int height, const QSize &area)
{
    resize(std::min(width, area.width() - x()), std::min(height, area.height() - y()));
}

QString GridControl::tooltipText(const QString &text)
{
    if (text.size() <= tooltipLimit)
        return text;
    qsizetype cut = tooltipLimit;
    // Never split a surrogate pair.
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QStringLiteral("…");
}

void GridControl::keyPressEvent(QKeyEvent *event)
{
    if (event == QKeySequence::Copy) {
        copySelection(false);
        event->accept();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        selectAll();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void GridControl::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

bool GridControl::showCellTooltip(const QPoint &globalPos, int row, int column, const QRect &cellRect, QWidget *over)
{
    const QString text = m_model->shownText(row, column);
    if (!GridFitting::textCutOff(*this, text, m_model->isFixed(row, column), cellRect.width())) {
        QToolTip::hideText();
        return false;
    }
    // Rich text wraps at the tooltip's width; the cell's own text is shown
    // as it is, line breaks included.
    const QString html =
        QStringLiteral("<p style='white-space:pre-wrap'>") + tooltipText(text).toHtmlEscaped() + QStringLiteral("</p>");
    QToolTip::showText(globalPos, html, over, cellRect);
    return true;
}

bool GridControl::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = indexAt(help->pos());
        if (index.isValid())
            showCellTooltip(help->globalPos(), index.row(), index.column(), visualRect(index), viewport());
        else
            QToolTip::hideText();
        return true;
    }
    return QTableView::viewportEvent(event);
}

bool GridControl::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_corner && event->type() == QEvent::Paint) {
        // The cells in both a fixed row and a fixed column, as headings.
        QPainter painter(m_corner);
        const int rows = std::min(m_model->fixedRows(), m_model->rows());
        const int columns = std::min(m_model->fixedColumns(), m_model->columns());
        int y = 0;
        for (int row = 0; row < rows; ++row) {
            int x = 0;
            for (int column = 0; column < columns; ++column) {
                paintHeadingCell(&painter, QRect(x, y, columnWidth(column), rowHeight(row)), *m_model, row, column,
                                 this);
                x += columnWidth(column);
            }
            y += rowHeight(row);
        }
        return true;
    }
    if (event->type() == QEvent::ToolTip) {
        for (QHeaderView *strip : {horizontalHeader(), verticalHeader()}) {
            if (watched != strip->viewport())
                continue;
            auto *help = static_cast<QHelpEvent *>(event);
            int row = -1;
            int column = -1;
            QRect rect;
            if (static_cast<GridHeading *>(strip)->cellAt(help->pos(), row, column, rect))
                showCellTooltip(help->globalPos(), row, column, rect, strip->viewport());
            else
                QToolTip::hideText();
            return true;
        }
    }
    return QTableView::eventFilter(watched, event);
}
