// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/grid/GridModel.h"

#include <QBrush>
#include <QColor>
#include <QFont>

#include <algorithm>
#include <utility>

GridModel::GridModel(int rows, int columns, QObject *parent)
    : QAbstractTableModel(parent)
    , m_rows(std::max(rows, 0))
    , m_columns(std::max(columns, 0))
    , m_cells(qsizetype(m_rows) * m_columns)
{
}

int GridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int GridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant GridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !contains(index.row(), index.column()))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return shownText(index.row(), index.column());
    case Qt::EditRole:
        return text(index.row(), index.column());
    case NullRole:
        return isNull(index.row(), index.column());
    case Qt::FontRole: {
        if (!isNull(index.row(), index.column()))
            return {};
        // Only the style is set: the view's own font fills in the rest.
        QFont font;
        font.setItalic(true);
        return font;
    }
    case Qt::ForegroundRole:
        if (!isNull(index.row(), index.column()))
            return {};
        return QBrush(QColor(128, 128, 128));
    case Qt::BackgroundRole: {
        const quint32 colour = backColour(index.row(), index.column());
        if (colour == NoColour)
            return {};
        return QBrush(QColor(int(colour & 0xff), int((colour >> 8) & 0xff), int((colour >> 16) & 0xff)));
    }
    case Qt::TextAlignmentRole: {
        Qt::Alignment horizontal = Qt::AlignLeft;
        switch (alignment(index.row(), index.column())) {
        case AlignCentre:
            horizontal = Qt::AlignHCenter;
            break;
        case AlignRight:
            horizontal = Qt::AlignRight;
            break;
        default:
            break;
        }
        return int(horizontal | Qt::AlignVCenter);
    }
    default:
        return {};
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    const bool top = orientation == Qt::Horizontal;
    const int slices = top ? m_fixedRows : m_fixedColumns;
    if (slices <= 0 || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return QAbstractTableModel::headerData(section, orientation, role);
    if (section < 0 || section >= (top ? m_columns : m_rows))
        return {};
    const int count = std::min(slices, top ? m_rows : m_columns);
    if (count <= 0)
        return {};
    // One heading slice, the usual case, is the cell's text as it is; more
    // slices are read in order, blank ones left out.
    QString heading = top ? shownText(0, section) : shownText(section, 0);
    for (int i = 1; i < count; ++i) {
        const QString more = top ? shownText(i, section) : shownText(section, i);
        if (more.isEmpty())
            continue;
        if (!heading.isEmpty())
            heading += QLatin1Char(' ');
        heading += more;
    }
    return heading;
}

bool GridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !contains(index.row(), index.column()))
        return false;
    setText(index.row(), index.column(), value.toString());
    return true;
}

Qt::ItemFlags GridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_editable && !isFixed(index.row(), index.column()))
        result |= Qt::ItemIsEditable;
    return result;
}

void GridModel::setText(int row, int column, QStringView text)
{
    if (!contains(row, column))
        return;
    m_cells.set(offset(row, column), text);
    cellsChanged(row, column, row, column, Change::Text);
}

void GridModel::setNull(int row, int column)
{
    if (!contains(row, column))
        return;
    m_cells.setNull(offset(row, column));
    cellsChanged(row, column, row, column, Change::Text);
}

void GridModel::resizeRows(int n)
{
    if (n < 0 || n == m_rows)
        return;
    if (n > m_rows) {
        beginInsertRows(QModelIndex(), m_rows, n - 1);
        m_cells.resize(qsizetype(n) * m_columns);
        m_rows = n;
        ++m_shapeVersion;
        endInsertRows();
    } else {
        beginRemoveRows(QModelIndex(), n, m_rows - 1);
        m_cells.resize(qsizetype(n) * m_columns);
        m_rows = n;
        ++m_shapeVersion;
        m_colours.truncateRows(n);
        m_alignments.truncateRows(n);
        endRemoveRows();
    }
}

GridFill GridModel::appendRows(int count)
{
    if (count > 0) {
        beginInsertRows(QModelIndex(), m_rows, m_rows + count - 1);
        m_cells.grow(qsizetype(m_rows + count) * m_columns);
        m_rows += count;
        ++m_shapeVersion;
        endInsertRows();
    }
    return GridFill(m_cells, m_rows, m_columns);
}

GridFill GridModel::stageRows(int count)
{
    count = std::max(count, 0);
    // Cells past the shown rows: no reader of the model reaches them.
    m_cells.grow(qsizetype(m_rows + count) * m_columns);
    ++m_shapeVersion;
    m_stagedRows = count;
    m_stagedVersion = m_shapeVersion;
    return GridFill(m_cells, m_rows + count, m_columns);
}

void GridModel::showStagedRows()
{
    const int count = std::exchange(m_stagedRows, 0);
    if (count <= 0 || m_stagedVersion != m_shapeVersion || m_cells.size() != qsizetype(m_rows + count) * m_columns)
        return;
    beginInsertRows(QModelIndex(), m_rows, m_rows + count - 1);
    m_rows += count;
    ++m_shapeVersion;
    endInsertRows();
}

void GridModel::resizeColumns(int n)
{
    if (n < 0 || n == m_columns)
        return;
    const int old = m_columns;
    if (n > old) {
        beginInsertColumns(QModelIndex(), old, n - 1);
        m_cells.relayout(m_rows, old, n);
        m_columns = n;
        ++m_shapeVersion;
        endInsertColumns();
    } else {
        beginRemoveColumns(QModelIndex(), n, old - 1);
        m_cells.relayout(m_rows, old, n);
        m_columns = n;
        ++m_shapeVersion;
        m_colours.truncateColumns(n);
        m_alignments.truncateColumns(n);
        endRemoveColumns();
    }
}

void GridModel::insertEmptyRow(int position)
{
    position = std::clamp(position, 0, m_rows);
    beginInsertRows(QModelIndex(), position, position);
    m_cells.insert(offset(position, 0), m_columns);
    ++m_rows;
    ++m_shapeVersion;
    m_colours.insertRow(position);
    m_alignments.insertRow(position);
    endInsertRows();
}

void GridModel::clearAll()
{
    beginResetModel();
    m_cells.reset(qsizetype(m_rows) * m_columns);
    ++m_shapeVersion;
    m_colours.clear();
    m_alignments.clear();
    m_dirty = false;
    endResetModel();
}

void GridModel::fill(int rows, int columns, const std::function<void(GridFill &)> &write)
{
    rows = std::max(rows, 0);
    columns = std::max(columns, 0);
    beginResetModel();
    m_cells.reset(qsizetype(rows) * columns);
    reshape(rows, columns);
    GridFill cells(m_cells, rows, columns);
    write(cells);
    endResetModel();
}

void GridModel::reshape(int rows, int columns)
{
    if (columns < m_columns) {
        m_colours.truncateColumns(columns);
        m_alignments.truncateColumns(columns);
    }
    if (rows < m_rows) {
        m_colours.truncateRows(rows);
        m_alignments.truncateRows(rows);
    }
    m_rows = rows;
    m_columns = columns;
    m_dirty = false;
    ++m_shapeVersion;
}

GridFill GridModel::startFill(int rows, int columns)
{
    rows = std::max(rows, 0);
    columns = std::max(columns, 0);
    beginResetModel();
    m_cells.reset(qsizetype(rows) * columns);
    reshape(rows, columns);
    endResetModel();
    return GridFill(m_cells, rows, columns);
}

void GridModel::finishFill()
{
    beginResetModel();
    endResetModel();
}

void GridModel::setFixedCounts(int rows, int columns)
{
    m_fixedRows = std::max(rows, 0);
    m_fixedColumns = std::max(columns, 0);
}

void GridModel::setBackColour(int row1, int column1, int row2, int column2, quint32 colour)
{
    m_colours.set(row1, column1, row2, column2, colour);
    cellsChanged(row1, column1, row2, column2, Change::Colour);
}

void GridModel::setAlignment(int row1, int column1, int row2, int column2, int alignment)
{
    if (alignment != AlignCentre && alignment != AlignRight)
        alignment = AlignLeft;
    m_alignments.set(row1, column1, row2, column2, alignment);
    cellsChanged(row1, column1, row2, column2, Change::Alignment);
}

void GridModel::setDeferChanges(bool defer)
{
    m_defer = defer;
    if (!defer && m_dirty) {
        m_dirty = false;
        if (m_rows > 0 && m_columns > 0) {
            emit dataChanged(index(0, 0), index(m_rows - 1, m_columns - 1));
            headingsChanged(0, 0, m_rows - 1, m_columns - 1);
        }
    }
}

void GridModel::cellsChanged(int row1, int column1, int row2, int column2, Change change)
{
    if (m_defer) {
        m_dirty = true;
        return;
    }
    QList<int> roles;
    switch (change) {
    case Change::Text:
        roles = {Qt::DisplayRole, Qt::EditRole, NullRole, Qt::FontRole, Qt::ForegroundRole};
        break;
    case Change::Colour:
        roles = {Qt::BackgroundRole};
        break;
    case Change::Alignment:
        roles = {Qt::TextAlignmentRole};
        break;
    }
    emit dataChanged(index(row1, column1), index(row2, column2), roles);
    headingsChanged(row1, column1, row2, column2);
}

void GridModel::headingsChanged(int row1, int column1, int row2, int column2)
{
    // The fixed cells are drawn by the grid's heading strips, which listen
    // for heading changes rather than cell changes.
    if (row1 < m_fixedRows)
        emit headerDataChanged(Qt::Horizontal, column1, column2);
    if (column1 < m_fixedColumns)
        emit headerDataChanged(Qt::Vertical, row1, row2);
}

void GridFill::setText(int row, int column, QStringView text)
{
    if (contains(row, column))
        m_cells.set(offset(row, column), text);
}

void GridFill::setNull(int row, int column)
{
    if (contains(row, column))
        m_cells.setNull(offset(row, column));
}

void GridFill::setLatin1(int row, int column, const char *text, qsizetype length)
{
    if (contains(row, column))
        m_cells.setLatin1(offset(row, column), text, length);
}

void GridFill::setUtf8(int row, int column, QByteArrayView text)
{
    if (contains(row, column))
        m_cells.setUtf8(offset(row, column), text.data(), text.size());
}

void GridFill::shareUtf8(int row, int column, QByteArrayView text, const std::shared_ptr<const char> &owner)
{
    if (contains(row, column))
        m_cells.shareUtf8(offset(row, column), text.data(), text.size(), owner);
}
