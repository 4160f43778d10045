// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "components/grid/CellAttributeMap.h"
#include "components/grid/CellStore.h"

#include <QAbstractTableModel>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

/// Writes the cells of a grid being filled in one go (GridModel::fill,
/// GridControl::fillAllCells) or in steps (GridModel::startFill,
/// GridControl::startFill). Cells outside the grid are ignored.
class GridFill
{
public:
    void setText(int row, int column, QStringView text);
    /// Marks the cell NULL (see GridModel::isNull).
    void setNull(int row, int column);
    /// Bytes that are Latin-1 characters (plain ASCII digits, for instance).
    void setLatin1(int row, int column, const char *text, qsizetype length);
    /// UTF-8 bytes, read as QString::fromUtf8 reads them.
    void setUtf8(int row, int column, QByteArrayView text);
    /// The same, for bytes in a block that owner keeps alive and that never
    /// change (owner.get() is the block's start): the grid refers to them.
    void shareUtf8(int row, int column, QByteArrayView text, const std::shared_ptr<const char> &owner);

private:
    friend class GridModel;
    GridFill(CellStore &cells, int rows, int columns)
        : m_cells(cells)
        , m_rows(rows)
        , m_columns(columns)
    {
    }
    bool contains(int row, int column) const { return row >= 0 && column >= 0 && row < m_rows && column < m_columns; }
    qsizetype offset(int row, int column) const { return qsizetype(row) * m_columns + column; }

    CellStore &m_cells;
    int m_rows;
    int m_columns;
};

/// The cells of a GridControl: texts row-major in one compact store, colours
/// and alignments sparse. While changes are deferred (the grid is hidden), cell
/// writes send no signal; the first notification afterwards covers them all.
class GridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    /// Background value meaning "no colour of its own".
    static constexpr quint32 NoColour = 0xffffffffu;
    /// Data role: true for a NULL cell.
    static constexpr int NullRole = Qt::UserRole + 1;
    /// What a NULL cell shows, greyed and in italics so that it is never
    /// taken for a text "NULL".
    static QString nullText() { return QStringLiteral("NULL"); }
    enum Alignment { AlignLeft = 1, AlignCentre = 2, AlignRight = 3 };

    GridModel(int rows, int columns, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    /// The fixed rows' texts of a column (horizontal) or the fixed columns'
    /// texts of a row (vertical), so assistive technology announces the
    /// headings the strips draw; the default numbers where nothing is fixed.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    int rows() const { return m_rows; }
    int columns() const { return m_columns; }
    bool contains(int row, int column) const { return row >= 0 && column >= 0 && row < m_rows && column < m_columns; }
    /// The caller asks for a cell inside the grid. A NULL cell holds no
    /// text: this is the empty text for it, so copies, exports and every
    /// reader of values see an empty value, never the word shown.
    QString text(int row, int column) const { return m_cells.text(offset(row, column)); }
    /// Ignored outside the grid.
    void setText(int row, int column, QStringView text);
    /// A NULL cell shows nullText() (DisplayRole) greyed (ForegroundRole)
    /// and in italics (FontRole), and answers true to NullRole; writing a
    /// text into it, the empty one included, makes it an ordinary cell.
    bool isNull(int row, int column) const { return m_cells.isNull(offset(row, column)); }
    /// Ignored outside the grid.
    void setNull(int row, int column);
    /// The text the cell shows: nullText() for a NULL cell, text() otherwise.
    QString shownText(int row, int column) const { return isNull(row, column) ? nullText() : text(row, column); }

    /// Row and column counts; rows or columns beyond n go, new ones are empty.
    void resizeRows(int n);
    void resizeColumns(int n);
    /// An empty row before position (0..rows); later rows move down.
    void insertEmptyRow(int position);
    /// Empties every cell and drops colours and alignments, in one reset.
    void clearAll();
    /// One reset: rows × columns cells, empty until write fills them.
    /// Colours and alignments inside the new shape stay.
    void fill(int rows, int columns, const std::function<void(GridFill &)> &write);
    /// The same in steps, so that the window can be served between them:
    /// one reset makes rows × columns empty cells, the returned writer then
    /// writes them without any notice, and finishFill sends the one reset
    /// that shows them. The writer is only good while shapeVersion() is the
    /// one startFill left (any change of shape in between ends it).
    GridFill startFill(int rows, int columns);
    void finishFill();
    /// count empty rows below the last, in one insertion (the rows above
    /// keep their cells, colours and the view its place), and a writer for
    /// the whole grid with them; written before the window next paints, the
    /// new rows need no notice of their own. Room for more rows is kept so
    /// that appending again seldom moves the cells already there.
    GridFill appendRows(int count);
    /// The same in two steps, for rows filled while the window is served:
    /// stageRows makes room for count rows below the last and returns a
    /// writer for them, while the grid still shows none of them (no notice,
    /// no row more); showStagedRows then shows them in one insertion. Any
    /// change of shape in between drops the staged rows (the writer is only
    /// good while shapeVersion() is the one stageRows left).
    GridFill stageRows(int count);
    void showStagedRows();
    /// Changes with every change of the row or column count and every fill.
    quint64 shapeVersion() const { return m_shapeVersion; }

    int fixedRows() const { return m_fixedRows; }
    int fixedColumns() const { return m_fixedColumns; }
    void setFixedCounts(int rows, int columns);
    bool isFixed(int row, int column) const { return row < m_fixedRows || column < m_fixedColumns; }

    /// 0x00BBGGRR, or NoColour.
    quint32 backColour(int row, int column) const { return m_colours.value(row, column); }
    /// 1 left, 2 centre, 3 right.
    int alignment(int row, int column) const { return m_alignments.value(row, column); }
    /// The rectangle must already lie inside the grid.
    void setBackColour(int row1, int column1, int row2, int column2, quint32 colour);
    void setAlignment(int row1, int column1, int row2, int column2, int alignment);

    bool cellsEditable() const { return m_editable; }
    void setCellsEditable(bool editable) { m_editable = editable; }

    /// While deferred, cell, colour and alignment writes send no signal; ending
    /// the deferral sends one dataChanged over the whole grid when anything changed.
    void setDeferChanges(bool defer);
    bool defersChanges() const { return m_defer; }

private:
    qsizetype offset(int row, int column) const { return qsizetype(row) * m_columns + column; }
    enum class Change { Text, Colour, Alignment };
    void cellsChanged(int row1, int column1, int row2, int column2, Change change);
    void headingsChanged(int row1, int column1, int row2, int column2);
    /// The new shape of fill; the caller resets the model around it.
    void reshape(int rows, int columns);

    int m_rows = 0;
    int m_columns = 0;
    CellStore m_cells;
    CellAttributeMap<quint32> m_colours{NoColour};
    CellAttributeMap<int> m_alignments{AlignLeft};
    int m_fixedRows = 0;
    int m_fixedColumns = 0;
    bool m_editable = false;
    bool m_defer = false;
    bool m_dirty = false;
    quint64 m_shapeVersion = 0;
    /// Rows written below the last by stageRows, not yet shown.
    int m_stagedRows = 0;
    quint64 m_stagedVersion = 0;
};
