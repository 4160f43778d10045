// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTableView>

#include <functional>

class GridFill;
class GridModel;
class QMenu;

/// Shape and sizes of a grid at design. The counts include the fixed rows
/// and columns; the row height and column width are the settings that
/// setRowCount, setColumnCount and clear return rows and columns to.
struct GridSettings
{
    int rows = 5;
    int columns = 5;
    int fixedRows = 1;
    int fixedColumns = 0;
    int rowHeight = 24;
    int columnWidth = 60;
};

/// The cell grid: a table of text cells addressed by 0-based row and column,
/// whose first rows and columns may be fixed. Cells live in the grid's own
/// model, never as one widget item per cell.
///
/// Fixed rows and columns are headings that stay in view: they are drawn in
/// the view's heading strips (top and left) and left out of the scrolling
/// area, while the model keeps them as ordinary rows and columns, so row 0
/// is row 0 for every operation. The user can select cells (click and drag,
/// Shift+click, Ctrl+A), copy them as tab-separated lines (Ctrl+C or the
/// context menu), drag a column border in the heading to resize a column and
/// double-click it to fit the column to its values; hovering a cell whose
/// text is cut off shows the whole text.
class GridControl : public QTableView
{
    Q_OBJECT

public:
    /// Negative counts and sizes count as 0.
    explicit GridControl(const GridSettings &settings, QWidget *parent = nullptr);
    ~GridControl() override;

    int rowCount() const;
    int columnCount() const;
    /// n > 0 sets the count and resets every row height to the setting; 0 or less: nothing.
    void setRowCount(int n);
    /// n > 0 sets the count and resets every column width to the setting; 0 or less: nothing.
    void setColumnCount(int n);

    int fixedRowCount() const;
    int fixedColumnCount() const;
    void setFixedRowCount(int n);
    void setFixedColumnCount(int n);
    int rowHeightSetting() const;
    /// The row height the grid was made with, before any text size.
    int designRowHeight() const { return m_designRowHeight; }
    /// The cells' text size in points: rows grow to hold it, never below
    /// the design height, and every row takes that height.
    void setTextPoints(int points);
    /// Called with every grid made from now on, once it is made (the grids'
    /// zoom watches it and gives it the size in effect, so that a result
    /// tab or a window's grid made later follows the zoom too). An empty
    /// function: nothing.
    static void setMadeHook(std::function<void(GridControl &)> hook);
    int columnWidthSetting() const;

    /// Empties every cell, keeping the counts; colours, alignments, heights,
    /// widths and fixed counts return to the settings; no cursor cell.
    void clear();

    /// Outside the grid: nothing happens.
    void setCell(int row, int column, const QString &text);
    /// A number stored as decimal text (up to 13 significant digits).
    void setCell(int row, int column, double number);
    /// The one way to show a database NULL: the cell holds no text and
    /// shows "NULL" greyed and in italics, so that it is never taken for a
    /// text 'NULL' nor for an empty text. setCell with any text, the empty
    /// one included, makes the cell an ordinary one again. A grid being
    /// filled in one go marks NULLs with GridFill::setNull. Outside the
    /// grid: nothing happens.
    void setNull(int row, int column);
    /// Whether the cell is NULL; false outside the grid.
    bool isNull(int row, int column) const;
    /// The cell's text, empty for an empty cell and for a NULL one (the
    /// "NULL" it shows is no value: readers of values never see it).
    QString getCell(int row, int column) const;

    using QWidget::setCursor;
    /// Makes the cell the cursor cell; ignored outside the grid.
    void setCursor(int row, int column);
    /// Row of the cursor cell, -1 when there is none.
    int cursorRow() const;

    /// Horizontal alignment of a rectangle: 2 centre, 3 right, other left.
    void setAlignment(int row1, int column1, int row2, int column2, int alignment);
    /// Background of a rectangle; colour is 0x00BBGGRR.
    void setBackColour(int row1, int column1, int row2, int column2, quint32 colour);
    /// Ignored for a column outside the grid.
    void setColumnWidth(int column, int width);
    /// Width of a column, a fixed one included (which is drawn in the left heading).
    int columnWidth(int column) const;
    /// Height of a row, a fixed one included (which is drawn in the top heading).
    int rowHeight(int row) const;
    void setRowHeight(int row, int height);

    /// Inserts an empty row before position; -1, a fixed row or a position not
    /// below the row count appends. The cursor keeps its row number.
    void insertRow(int position = -1);

    /// Whether the user may type into the cells (the sheet grid).
    void setCellsEditable(bool editable);

    /// Replaces the whole grid in one go: the grid takes rows × columns
    /// empty cells, which write fills through GridFill, with no list of all
    /// the texts built on the way. One model reset, no per-cell signals.
    /// Fixed counts stay, and so do colours and alignments inside the new shape.
    void fillAllCells(int rows, int columns, const std::function<void(GridFill &)> &write);
    /// The same in steps (GridModel::startFill): the grid becomes rows ×
    /// columns empty cells, sized as fillAllCells sizes them; the writer
    /// fills them silently, and finishFill shows them. Between the steps the
    /// caller checks that shapeVersion() is still the one after startFill.
    GridFill startFill(int rows, int columns);
    void finishFill();
    /// count empty rows below the last, the rows above untouched and the
    /// view where it is (GridModel::appendRows); the writer is for the
    /// whole grid, to fill the new rows before the window next paints.
    GridFill appendRows(int count);
    /// The same in two steps (GridModel::stageRows): rows filled while the
    /// window is served, shown in one insertion by showStagedRows.
    GridFill stageRows(int count);
    void showStagedRows();
    quint64 shapeVersion() const;

    /// Runs changes of cells, colours and alignments with one change notice
    /// at the end instead of one per call (the grid is redrawn once).
    void batchChanges(const std::function<void()> &changes);

    /// Background of a cell as 0x00BBGGRR, or 0xFFFFFFFF when it has none.
    quint32 backColour(int row, int column) const;
    /// Horizontal alignment of a cell: 1 left, 2 centre, 3 right.
    int alignment(int row, int column) const;

    GridModel *gridModel() const;

    /// Widens each column to fit its heading and the values of at most
    /// sampleRows rows (the first ones and some spread over the rest), never
    /// narrower than the column-width setting nor wider than maxWidth (or
    /// the setting, when that is wider). Longer texts show cut with "…".
    void fitColumns(int sampleRows, int maxWidth);
    /// The width that fits the column's heading and every one of its values,
    /// at most as wide as the visible cell area (double-click on a heading border).
    int sizeHintForColumn(int column) const override;

    /// The selected cells as tab-separated lines, one per selected row, the
    /// texts as the cells hold them (a NULL as an empty field); a text with
    /// a tab, a line break or a leading quote is quoted as spreadsheets read it. withHeadings puts the
    /// heading texts (fixed rows) of the selected columns first. Without a
    /// selection: the cursor cell, or the empty text.
    QString selectionText(bool withHeadings) const;
    /// Puts selectionText on the clipboard.
    void copySelection(bool withHeadings);

    /// Handler of the context menu's "导出为 CSV…"; the entry is offered
    /// only while one is set.
    void setExportHandler(std::function<void()> handler);
    /// The context menu as the user gets it (the caller owns it).
    QMenu *createContextMenu();
    /// Called with the context menu after its own actions, to add more.
    void setMenuHook(std::function<void(QMenu *)> hook) { m_menuHook = std::move(hook); }

    /// Shrinks the wanted size so that the grid, at its current position,
    /// ends inside an area of the given size (its page): a grid that reached
    /// past its page's edge would hide its scroll bars and last columns.
    void resizeWithin(int width, int height, const QSize &area);

    /// Whole text of a cell for its tooltip, long texts cut with "…".
    static QString tooltipText(const QString &text);
    /// Texts longer than this many characters are cut in tooltips.
    static constexpr int tooltipLimit = 2000;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    /// Hides the fixed rows and columns from the scrolling area, gives rows
    /// and columns that stopped being fixed their size back, and sizes the
    /// headings to the fixed rows' heights and the fixed columns' widths.
    void applyFixed();
    /// Shows the cell's whole text as a tooltip when it is cut off in cellRect.
    bool showCellTooltip(const QPoint &globalPos, int row, int column, const QRect &cellRect, QWidget *over);
    void restoreSettings();
    void resetRowHeights();
    void resetColumnWidths();
    /// Runs a replacement of the whole model, then sizes rows and columns as
    /// writing both counts does and puts the cursor back where it still fits.
    void replaceModel(const std::function<void()> &replace);
    static std::function<void(GridControl &)> &madeHook();

    GridModel *m_model;
    /// Heights of the fixed rows and widths of the fixed columns, which the
    /// scrolling area does not show and so keeps no size for.
    QList<int> m_fixedRowHeights;
    QList<int> m_fixedColumnWidths;
    std::function<void()> m_exportHandler;
    std::function<void(QMenu *)> m_menuHook;
    QWidget *m_corner = nullptr;
    int m_fixedRowSetting;
    int m_fixedColumnSetting;
    int m_rowHeight;
    int m_designRowHeight;
    int m_columnWidth;
    /// Whether any row was sized apart from the setting since the last reset,
    /// so a reset with nothing to undo costs nothing on a million rows.
    bool m_rowsResized = false;
};
