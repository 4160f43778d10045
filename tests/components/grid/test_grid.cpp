// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/grid/CellStore.h"
#include "components/grid/GridControl.h"
#include "components/grid/GridExport.h"
#include "components/grid/GridModel.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QBrush>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>

#include <cstring>
#include <memory>

namespace {

// The value backColour reports for a cell that was never coloured or lost its colour.
constexpr quint32 kNone = GridModel::NoColour;
// Colours hold red in the low byte: colourAndAlignmentRoles shows 0x00332211 as red 0x11 and blue
// 0x33. kPink reads the same either way round.
constexpr quint32 kPink = 0xFFA8FF;
constexpr quint32 kGrey = 0xECECEC;

// Text such as "2,3" for row 2, column 3, so wherever a text ends up shows where it was first
// written.
QString label(int row, int column)
{
    return QStringLiteral("%1,%2").arg(row).arg(column);
}

/// A grid whose every cell holds its own "row,column" label.
std::unique_ptr<GridControl> labelledGrid(int rows, int columns, int fixedRows, int fixedColumns)
{
    // Returned by pointer because a widget cannot be copied or moved out of the function.
    auto grid = std::make_unique<GridControl>(
        GridSettings{.rows = rows, .columns = columns, .fixedRows = fixedRows, .fixedColumns = fixedColumns});
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c)
            grid->setCell(r, c, label(r, c));
    }
    return grid;
}

/// True when every cell is empty.
bool allEmpty(const GridControl &grid)
{
    // Scans every cell up to the current row and column counts and stops at the first non-empty
    // text.
    for (int r = 0; r < grid.rowCount(); ++r) {
        for (int c = 0; c < grid.columnCount(); ++c) {
            if (!grid.getCell(r, c).isEmpty())
                return false;
        }
    }
    return true;
}

} // namespace

// Every slot builds its own GridControl, so no grid state carries from one test or data row to the
// next.
class TestGrid : public QObject
{
    Q_OBJECT

private slots:
    void insertRow_data();
    void insertRow();
    void insertRowTakesHeightOfRowZero();

    void counts_data();
    void counts();
    void countsResetSizes();
    void columnCountWithUnwrittenRows_data();
    void columnCountWithUnwrittenRows();

    void rectangles_data();
    void rectangles();
    void colourLayers();
    void colourAndAlignmentRoles();

    void clearReturnsToSettings();
    void setCellOutside_data();
    void setCellOutside();
    void doubleText_data();
    void doubleText();
    void setColumnWidth_data();
    void setColumnWidth();
    void cursor();

    void hiddenGridSendsOneChangeOnShow();
    void refillReshapes();
    void setCellDownAColumn();
    void fillAllCells();
    void appendedRowsKeepWhatIsShown();
    void stagedRowsShowInOneInsertion();
    void fillReadsUtf8AsFromUtf8_data();
    void fillReadsUtf8AsFromUtf8();
    void rewritingCellsKeepsTextsAndBoundsMemory();
    void storeKeepsUtf8AndBorrowedTexts();
    void storeMixesWidths_data();
    void storeMixesWidths();
    void nullCellsFollowTheirCells_data();
    void nullCellsFollowTheirCells();
    void nullMarksOutliveSqueezes();
    void typingEditsEditableGrid();
    void modelStaysConsistent();
    void fixedRowsAndColumnsAreHeadings_data();
    void fixedRowsAndColumnsAreHeadings();
    void fittingMeasuresASample();
    void tooltipTextIsCapped_data();
    void tooltipTextIsCapped();
    void csvField_data();
    void csvField();
};

// Each row gives the grid's shape, a cursor row (-1 for none) and the position passed (-1 calls
// insertRow() without one). It then gives the row that must come out empty, and the cursor, fixed
// counts and columns afterwards. Positions inside the fixed rows, negative ones, and ones at or
// past the row count all append.
void TestGrid::insertRow_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("fixedRows");
    QTest::addColumn<int>("fixedColumns");
    QTest::addColumn<int>("cursorRow");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("insertedAt");
    QTest::addColumn<int>("cursorAfter");
    QTest::addColumn<int>("fixedRowsAfter");
    QTest::addColumn<int>("fixedColumnsAfter");
    QTest::addColumn<int>("columnsAfter");

    //                                rows cols fr fc cursor pos  at  cur fr fc cols
    QTest::newRow("omitted appends") << 5 << 3 << 1 << 0 << -1 << -1 << 5 << -1 << 1 << 0 << 3;
    // Any negative position appends, not only the -1 default.
    QTest::newRow("other negative appends") << 5 << 3 << 1 << 0 << -1 << -7 << 5 << -1 << 1 << 0 << 3;
    // Row 0 is a fixed heading row here, so the new row goes to the end rather than into the
    // headings.
    QTest::newRow("fixed row appends") << 5 << 3 << 1 << 0 << -1 << 0 << 5 << -1 << 1 << 0 << 3;
    QTest::newRow("second fixed row appends") << 5 << 3 << 2 << 0 << -1 << 1 << 5 << -1 << 2 << 0 << 3;
    QTest::newRow("first free row") << 5 << 3 << 1 << 0 << -1 << 1 << 1 << -1 << 1 << 0 << 3;
    QTest::newRow("middle") << 5 << 3 << 1 << 0 << -1 << 3 << 3 << -1 << 1 << 0 << 3;
    QTest::newRow("last row") << 5 << 3 << 1 << 0 << -1 << 4 << 4 << -1 << 1 << 0 << 3;
    QTest::newRow("at row count appends") << 5 << 3 << 1 << 0 << -1 << 5 << 5 << -1 << 1 << 0 << 3;
    QTest::newRow("beyond row count appends") << 5 << 3 << 1 << 0 << -1 << 40 << 5 << -1 << 1 << 0 << 3;
    // With no fixed rows, row 0 is a free row and takes the insertion.
    QTest::newRow("no fixed rows, row 0") << 6 << 2 << 0 << 0 << -1 << 0 << 0 << -1 << 0 << 0 << 2;
    // Inserting at the cursor leaves the cursor at 3, which is now the new empty row.
    QTest::newRow("at cursor: cursor on new row") << 6 << 2 << 0 << 0 << 3 << 3 << 3 << 3 << 0 << 0 << 2;
    // The cursor keeps its number, not its row: inserting at 1 leaves it at 4, which now holds
    // what was row 3.
    QTest::newRow("above cursor: cursor keeps number") << 6 << 2 << 0 << 0 << 4 << 1 << 1 << 4 << 0 << 0 << 2;
    QTest::newRow("below cursor") << 6 << 2 << 0 << 0 << 2 << 5 << 5 << 2 << 0 << 0 << 2;
    QTest::newRow("append with cursor") << 6 << 2 << 0 << 0 << 2 << -1 << 6 << 2 << 0 << 0 << 2;
    // An empty grid gets one row, and with no columns one column too. When neither count was
    // fixed, both become 1; with a fixed row already set, as in the last row, the fixed columns
    // stay 0.
    QTest::newRow("empty grid, nothing fixed") << 0 << 0 << 0 << 0 << -1 << -1 << 0 << -1 << 1 << 1 << 1;
    QTest::newRow("empty grid with columns") << 0 << 3 << 0 << 0 << -1 << 2 << 0 << -1 << 1 << 1 << 3;
    QTest::newRow("empty grid, fixed row kept") << 0 << 3 << 1 << 0 << -1 << -1 << 0 << -1 << 1 << 0 << 3;
}

void TestGrid::insertRow()
{
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(int, fixedRows);
    QFETCH(int, fixedColumns);
    QFETCH(int, cursorRow);
    QFETCH(int, position);
    QFETCH(int, insertedAt);
    QFETCH(int, cursorAfter);
    QFETCH(int, fixedRowsAfter);
    QFETCH(int, fixedColumnsAfter);
    QFETCH(int, columnsAfter);

    auto grid = labelledGrid(rows, columns, fixedRows, fixedColumns);
    // Greys every cell, so the inserted row is the only one without colour. For an empty grid the
    // rectangle ends at row -1, before its start, and changes nothing.
    grid->setBackColour(0, 0, rows - 1, columns - 1, kGrey);
    if (cursorRow >= 0)
        grid->setCursor(cursorRow, 1);

    // -1 stands for the call without a position; every other value, negatives included, goes
    // through insertRow(position).
    if (position == -1)
        grid->insertRow();
    else
        grid->insertRow(position);

    QCOMPARE(grid->rowCount(), rows + 1);
    QCOMPARE(grid->columnCount(), columnsAfter);
    QCOMPARE(grid->fixedRowCount(), fixedRowsAfter);
    QCOMPARE(grid->fixedColumnCount(), fixedColumnsAfter);
    QCOMPARE(grid->cursorRow(), cursorAfter);
    for (int r = 0; r < grid->rowCount(); ++r) {
        for (int c = 0; c < grid->columnCount(); ++c) {
            // Rows below the inserted one hold the label of the row above them: with insertion at
            // 3, row 4 holds "3,c".
            const bool inserted = r == insertedAt;
            const QString expected = inserted ? QString() : label(r > insertedAt ? r - 1 : r, c);
            QCOMPARE(grid->getCell(r, c), expected);
            QCOMPARE(grid->backColour(r, c), inserted ? kNone : kGrey);
        }
    }
}

// Inserted rows take row 0's height of 40, in the middle or at the end, while moved rows keep the
// default 24.
void TestGrid::insertRowTakesHeightOfRowZero()
{
    GridControl grid({.rows = 4, .columns = 2, .fixedRows = 1});
    grid.setRowHeight(0, 40);
    grid.insertRow(2);
    QCOMPARE(grid.rowHeight(2), 40);
    QCOMPARE(grid.rowHeight(3), 24);
    grid.insertRow();
    QCOMPARE(grid.rowHeight(5), 40);
}

// setRowCount and setColumnCount ignore zero and negative counts; the grid starts as 5 rows by 4
// columns.
void TestGrid::counts_data()
{
    QTest::addColumn<bool>("writeRows");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("expected");

    QTest::newRow("rows shrink") << true << 2 << 2;
    QTest::newRow("rows to one") << true << 1 << 1;
    QTest::newRow("rows grow") << true << 9 << 9;
    QTest::newRow("rows same") << true << 5 << 5;
    QTest::newRow("rows zero ignored") << true << 0 << 5;
    QTest::newRow("rows negative ignored") << true << -1 << 5;
    QTest::newRow("columns shrink") << false << 2 << 2;
    QTest::newRow("columns to one") << false << 1 << 1;
    QTest::newRow("columns grow") << false << 7 << 7;
    QTest::newRow("columns zero ignored") << false << 0 << 4;
    QTest::newRow("columns negative ignored") << false << -1 << 4;
}

void TestGrid::counts()
{
    QFETCH(bool, writeRows);
    QFETCH(int, value);
    QFETCH(int, expected);

    // Row 0 is a fixed heading. Rows 1 to 4 are pink, and columns 1 to 3 of those rows have
    // alignment 3, so the checks below can tell the fixed row and column 0 apart.
    auto grid = labelledGrid(5, 4, 1, 0);
    grid->setBackColour(1, 0, 4, 3, kPink);
    grid->setAlignment(1, 1, 4, 3, 3);

    if (writeRows)
        grid->setRowCount(value);
    else
        grid->setColumnCount(value);
    QCOMPARE(writeRows ? grid->rowCount() : grid->columnCount(), expected);
    // The other dimension never changes.
    QCOMPARE(writeRows ? grid->columnCount() : grid->rowCount(), writeRows ? 4 : 5);

    // Going back to the old shape shows whether cells beyond the count went.
    const int keptRows = writeRows ? std::min(expected, 5) : 5;
    const int keptColumns = writeRows ? 4 : std::min(expected, 4);
    // Grows back to at least 5 by 4. Cells cut off by a shrink reappear empty, uncoloured and at
    // alignment 1. After shrinking rows to 2, for example, rows 2 to 4 come back blank.
    grid->setRowCount(std::max(grid->rowCount(), 5));
    grid->setColumnCount(std::max(grid->columnCount(), 4));
    for (int r = 0; r < grid->rowCount(); ++r) {
        for (int c = 0; c < grid->columnCount(); ++c) {
            const bool kept = r < keptRows && c < keptColumns;
            QCOMPARE(grid->getCell(r, c), kept ? label(r, c) : QString());
            QCOMPARE(grid->backColour(r, c), kept && r >= 1 ? kPink : kNone);
            // Alignment 1 is the value of a cell never set.
            QCOMPARE(grid->alignment(r, c), kept && r >= 1 && c >= 1 ? 3 : 1);
        }
    }
}

// An ignored count leaves sizes as set. A real row count change returns every height to 24, and a
// column count change returns every width to 60; each resets only its own direction.
void TestGrid::countsResetSizes()
{
    GridControl grid({.rows = 5, .columns = 4, .fixedRows = 1});
    grid.setColumnWidth(1, 200);
    grid.setRowHeight(2, 50);

    // Both counts are invalid, so nothing is reset.
    grid.setRowCount(0);
    grid.setColumnCount(-1);
    QCOMPARE(grid.columnWidth(1), 200);
    QCOMPARE(grid.rowHeight(2), 50);

    grid.setRowCount(6);
    // The row change reset the heights but left the widths.
    QCOMPARE(grid.rowHeight(2), 24);
    QCOMPARE(grid.columnWidth(1), 200);

    grid.setColumnCount(4);
    QCOMPARE(grid.columnWidth(1), 60);

    // A second resize after a reset is undone too.
    grid.setRowHeight(3, 70);
    // A shrink resets too: the 70 set on row 3 is gone once the grid grows back to 6 rows.
    grid.setRowCount(3);
    QCOMPARE(grid.rowHeight(2), 24);
    grid.setRowCount(6);
    QCOMPARE(grid.rowHeight(3), 24);
}

// The number of leading rows filled with labels, and column counts applied in turn. Only columns
// below the smallest count seen keep their text.
void TestGrid::columnCountWithUnwrittenRows_data()
{
    QTest::addColumn<int>("writtenRows");
    QTest::addColumn<QList<int>>("columnCounts");

    QTest::newRow("shrink") << 3 << QList<int>{2};
    QTest::newRow("shrink to one") << 2 << QList<int>{1};
    QTest::newRow("grow") << 3 << QList<int>{7};
    QTest::newRow("shrink then grow") << 4 << QList<int>{3, 9, 2, 4};
    QTest::newRow("nothing written") << 0 << QList<int>{2, 6};
    QTest::newRow("all written") << 6 << QList<int>{1, 6};
}

void TestGrid::columnCountWithUnwrittenRows()
{
    QFETCH(int, writtenRows);
    QFETCH(QList<int>, columnCounts);

    // Rows below the written ones were never touched; a change of column
    // count must leave them empty and keep the written cells in place.
    GridControl grid({.rows = 6, .columns = 4, .fixedRows = 1});
    for (int r = 0; r < writtenRows; ++r) {
        for (int c = 0; c < 4; ++c)
            grid.setCell(r, c, label(r, c));
    }
    // A shrink loses the cut columns for good: after 3, 9, 2, 4 only columns 0 and 1 keep their
    // text.
    int keptColumns = 4;
    for (int columns : columnCounts) {
        grid.setColumnCount(columns);
        keptColumns = std::min(keptColumns, columns);
    }
    for (int r = 0; r < grid.rowCount(); ++r) {
        for (int c = 0; c < grid.columnCount(); ++c)
            QCOMPARE(grid.getCell(r, c), r < writtenRows && c < keptColumns ? label(r, c) : QString());
    }
}

void TestGrid::rectangles_data()
{
    // Rectangle asked for, and the cells that must change (-1: none).
    QTest::addColumn<QList<int>>("rectangle");
    QTest::addColumn<QList<int>>("expected");

    QTest::newRow("inside") << QList<int>{1, 1, 2, 2} << QList<int>{1, 1, 2, 2};
    QTest::newRow("one cell") << QList<int>{3, 2, 3, 2} << QList<int>{3, 2, 3, 2};
    QTest::newRow("whole rows") << QList<int>{1, 0, 3, 3} << QList<int>{1, 0, 3, 3};
    QTest::newRow("row start, part width") << QList<int>{2, 0, 2, 1} << QList<int>{2, 0, 2, 1};
    // A rectangle running past the grid is cut at the last row 4 and column 3 rather than refused.
    QTest::newRow("cut to last row and column") << QList<int>{2, 1, 99, 99} << QList<int>{2, 1, 4, 3};
    QTest::newRow("whole grid by cutting") << QList<int>{0, 0, 1000, 1000} << QList<int>{0, 0, 4, 3};
    // Rectangles that start outside, start at a negative index or end before they start change
    // nothing; they are neither clipped nor swapped.
    QTest::newRow("starts below last row") << QList<int>{5, 0, 6, 3} << QList<int>{-1, -1, -1, -1};
    QTest::newRow("starts right of last column") << QList<int>{0, 4, 2, 6} << QList<int>{-1, -1, -1, -1};
    QTest::newRow("negative row") << QList<int>{-1, 0, 2, 2} << QList<int>{-1, -1, -1, -1};
    QTest::newRow("negative column") << QList<int>{0, -1, 2, 2} << QList<int>{-1, -1, -1, -1};
    QTest::newRow("ends above start") << QList<int>{3, 0, 2, 3} << QList<int>{-1, -1, -1, -1};
    QTest::newRow("ends left of start") << QList<int>{1, 2, 3, 1} << QList<int>{-1, -1, -1, -1};
}

void TestGrid::rectangles()
{
    QFETCH(QList<int>, rectangle);
    QFETCH(QList<int>, expected);

    GridControl grid({.rows = 5, .columns = 4, .fixedRows = 1});
    // Colour and alignment get the same rectangle, so both must clip it the same way.
    grid.setBackColour(rectangle[0], rectangle[1], rectangle[2], rectangle[3], kPink);
    grid.setAlignment(rectangle[0], rectangle[1], rectangle[2], rectangle[3], 2);

    for (int r = 0; r < grid.rowCount(); ++r) {
        for (int c = 0; c < grid.columnCount(); ++c) {
            const bool inside =
                expected[0] >= 0 && r >= expected[0] && r <= expected[2] && c >= expected[1] && c <= expected[3];
            QCOMPARE(grid.backColour(r, c), inside ? kPink : kNone);
            QCOMPARE(grid.alignment(r, c), inside ? 2 : 1);
        }
    }
}

// Colour writes layer by rectangle and keep to their cells as rows move.
void TestGrid::colourLayers()
{
    GridControl grid({.rows = 6, .columns = 5, .fixedRows = 1});

    // The later write wins, whether it covers a cell or a whole row.
    grid.setBackColour(1, 1, 1, 1, kGrey);
    // The row-wide write replaces the earlier single-cell grey.
    grid.setBackColour(1, 0, 1, 4, kPink);
    QCOMPARE(grid.backColour(1, 1), kPink);

    grid.setBackColour(2, 0, 2, 4, kPink);
    grid.setBackColour(2, 2, 2, 2, kGrey);
    QCOMPARE(grid.backColour(2, 1), kPink);
    QCOMPARE(grid.backColour(2, 2), kGrey);

    // A shorter rectangle from column 0 keeps the rest of the row.
    grid.setBackColour(3, 0, 3, 4, kPink);
    grid.setBackColour(3, 0, 3, 1, kGrey);
    QCOMPARE(grid.backColour(3, 1), kGrey);
    QCOMPARE(grid.backColour(3, 2), kPink);

    // Colours move down with their rows.
    grid.insertRow(2);
    // Row 2 is new and uncoloured, and the old rows 2 and 3 are now 3 and 4: the grey at (2,2) is
    // at (3,2), the grey at (3,1) at (4,1).
    QCOMPARE(grid.backColour(2, 2), kNone);
    QCOMPARE(grid.backColour(3, 2), kGrey);
    QCOMPARE(grid.backColour(3, 1), kPink);
    QCOMPARE(grid.backColour(4, 1), kGrey);
    QCOMPARE(grid.backColour(4, 4), kPink);

    // Only red, green and blue count.
    grid.setBackColour(5, 3, 5, 3, 0xAB123456u);
    // The top byte 0xAB is dropped and 0x123456 kept.
    QCOMPARE(grid.backColour(5, 3), 0x123456u);
}

// Through the model, colours become BackgroundRole brushes with red taken from the low byte, and
// uncoloured cells give no background. Alignment 2 maps to centre and 3 to right; 1 and unknown
// values such as 7 map to left, all vertically centred.
void TestGrid::colourAndAlignmentRoles()
{
    GridControl grid({.rows = 3, .columns = 3, .fixedRows = 1});
    grid.setBackColour(1, 0, 1, 2, kPink);
    grid.setBackColour(2, 1, 2, 1, 0x00332211);
    grid.setAlignment(0, 0, 0, 0, 2);
    grid.setAlignment(0, 1, 0, 1, 3);
    grid.setAlignment(0, 2, 0, 2, 7);

    const GridModel *model = grid.gridModel();
    auto brush = [model](int r, int c) { return model->index(r, c).data(Qt::BackgroundRole).value<QBrush>().color(); };
    auto align = [model](int r, int c) { return model->index(r, c).data(Qt::TextAlignmentRole).toInt(); };
    QCOMPARE(brush(1, 2), QColor(255, 168, 255));
    QCOMPARE(brush(2, 1), QColor(0x11, 0x22, 0x33));
    // No colour set means no BackgroundRole value, so the view draws its own background.
    QVERIFY(!model->index(2, 0).data(Qt::BackgroundRole).isValid());
    QCOMPARE(align(0, 0), int(Qt::AlignHCenter | Qt::AlignVCenter));
    QCOMPARE(align(0, 1), int(Qt::AlignRight | Qt::AlignVCenter));
    QCOMPARE(align(0, 2), int(Qt::AlignLeft | Qt::AlignVCenter));
    QCOMPARE(align(2, 2), int(Qt::AlignLeft | Qt::AlignVCenter));
}

// clear empties every cell and puts fixed counts, sizes, colours, alignment and cursor back to the
// settings and defaults, while keeping the row and column counts.
void TestGrid::clearReturnsToSettings()
{
    auto grid = labelledGrid(6, 4, 1, 1);
    grid->setBackColour(1, 0, 5, 3, kPink);
    grid->setAlignment(0, 0, 5, 3, 3);
    grid->setColumnWidth(2, 150);
    grid->setRowHeight(3, 50);
    // Fixed counts are moved away from the settings so clear has something to restore.
    grid->setFixedRowCount(0);
    grid->setFixedColumnCount(2);
    grid->setCursor(2, 2);
    QCOMPARE(grid->cursorRow(), 2);

    grid->clear();

    QCOMPARE(grid->rowCount(), 6);
    QCOMPARE(grid->columnCount(), 4);
    QVERIFY(allEmpty(*grid));
    QCOMPARE(grid->fixedRowCount(), 1);
    QCOMPARE(grid->fixedColumnCount(), 1);
    QCOMPARE(grid->cursorRow(), -1);
    QCOMPARE(grid->columnWidth(2), 60);
    QCOMPARE(grid->rowHeight(3), 24);
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 4; ++c) {
            QCOMPARE(grid->backColour(r, c), kNone);
            QCOMPARE(grid->alignment(r, c), 1);
        }
    }
}

// Positions just outside each edge, and far away. Writing there must neither store a text nor grow
// the grid.
void TestGrid::setCellOutside_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");

    QTest::newRow("row -1") << -1 << 0;
    QTest::newRow("column -1") << 0 << -1;
    QTest::newRow("row count") << 4 << 0;
    QTest::newRow("column count") << 0 << 3;
    QTest::newRow("far away") << 100000 << 100000;
}

void TestGrid::setCellOutside()
{
    QFETCH(int, row);
    QFETCH(int, column);

    GridControl grid({.rows = 4, .columns = 3, .fixedRows = 1});
    grid.setCell(row, column, QStringLiteral("x"));
    // The double overload is ignored in the same way.
    grid.setCell(row, column, 1.5);
    QVERIFY(allEmpty(grid));
    QCOMPARE(grid.rowCount(), 4);
    QCOMPARE(grid.columnCount(), 3);
    QCOMPARE(grid.getCell(row, column), QString());
}

// Numbers are shown with at most 13 significant digits, without trailing zeros and without the
// sign of -0. They switch to exponent form once the integer part needs more than 13 digits or the
// value is very small.
void TestGrid::doubleText_data()
{
    QTest::addColumn<double>("number");
    QTest::addColumn<QString>("text");

    QTest::newRow("whole") << 3.0 << "3";
    QTest::newRow("half") << 12.5 << "12.5";
    QTest::newRow("negative") << -2.25 << "-2.25";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("negative zero") << -0.0 << "0";
    // 0.1 + 0.2 is 0.30000000000000004 in binary, which rounds to 0.3 at 13 digits.
    QTest::newRow("binary noise dropped") << 0.1 + 0.2 << "0.3";
    QTest::newRow("13 significant digits") << 1.0 / 3.0 << "0.3333333333333";
    // Twelve integer digits leave room for one decimal: 123456789012.3.
    QTest::newRow("large cut to 13 digits") << 123456789012.345 << "123456789012.3";
    QTest::newRow("13 digit integer") << 1234567890123.0 << "1234567890123";
    // 1e13 needs 14 digits, one too many, so it is written with an exponent.
    QTest::newRow("exponent beyond 13 digits") << 1e13 << "1e+13";
    QTest::newRow("tiny") << 2.5e-7 << "2.5e-07";
}

void TestGrid::doubleText()
{
    QFETCH(double, number);
    QFETCH(QString, text);

    GridControl grid({.rows = 2, .columns = 2, .fixedRows = 0});
    grid.setCell(1, 1, number);
    QCOMPARE(grid.getCell(1, 1), text);
}

// Widths of all three columns after one call. The setting's width is 60, negative widths become 0,
// and columns outside are ignored.
void TestGrid::setColumnWidth_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("width");
    QTest::addColumn<QList<int>>("widths");

    QTest::newRow("inside") << 1 << 120 << QList<int>{60, 120, 60};
    QTest::newRow("last") << 2 << 5 << QList<int>{60, 60, 5};
    QTest::newRow("negative width is zero") << 0 << -30 << QList<int>{0, 60, 60};
    QTest::newRow("column -1") << -1 << 120 << QList<int>{60, 60, 60};
    QTest::newRow("column count") << 3 << 120 << QList<int>{60, 60, 60};
}

void TestGrid::setColumnWidth()
{
    QFETCH(int, column);
    QFETCH(int, width);
    QFETCH(QList<int>, widths);

    GridControl grid({.rows = 2, .columns = 3, .fixedRows = 0});
    grid.setColumnWidth(column, width);
    QList<int> actual;
    for (int c = 0; c < grid.columnCount(); ++c)
        actual << grid.columnWidth(c);
    QCOMPARE(actual, widths);
}

// The cursor starts at -1. A row or column outside the grid is ignored and the current cursor
// kept.
void TestGrid::cursor()
{
    GridControl grid({.rows = 5, .columns = 5, .fixedRows = 1});
    QCOMPARE(grid.cursorRow(), -1);
    grid.setCursor(5, 0);
    grid.setCursor(1, 5);
    grid.setCursor(-1, 0);
    QCOMPARE(grid.cursorRow(), -1);
    grid.setCursor(1, 1);
    QCOMPARE(grid.cursorRow(), 1);
    grid.setCursor(9, 1);
    QCOMPARE(grid.cursorRow(), 1);
    grid.setCursor(4, 0);
    QCOMPARE(grid.cursorRow(), 4);
    grid.setRowCount(3);
    // Only checks that the cursor lies below the new count after the shrink; -1 also passes.
    QVERIFY(grid.cursorRow() < 3);
}

// While hidden, writes emit no dataChanged. On show, one signal covers the whole grid from (0,0)
// to (199,7).
void TestGrid::hiddenGridSendsOneChangeOnShow()
{
    GridControl grid({.rows = 200, .columns = 8, .fixedRows = 1});
    QSignalSpy changes(grid.gridModel(), &QAbstractItemModel::dataChanged);

    for (int r = 0; r < 200; ++r) {
        for (int c = 0; c < 8; ++c)
            grid.setCell(r, c, label(r, c));
    }
    grid.setBackColour(1, 0, 199, 7, kPink);
    QCOMPARE(changes.count(), 0);

    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.at(0).at(0).value<QModelIndex>(), grid.gridModel()->index(0, 0));
    QCOMPARE(changes.at(0).at(1).value<QModelIndex>(), grid.gridModel()->index(199, 7));

    // Shown, every write is announced; hidden again, nothing is.
    changes.clear();
    grid.setCell(3, 3, QStringLiteral("new"));
    QCOMPARE(changes.count(), 1);
    grid.hide();
    // Written while hidden, so no signal, but the text is stored at once.
    grid.setCell(4, 4, QStringLiteral("later"));
    QCOMPARE(changes.count(), 1);
    QCOMPARE(grid.getCell(4, 4), QStringLiteral("later"));

    // Nothing written while hidden: no change on show.
    grid.show();
    // The hidden write at (4,4) makes this show send one more change.
    QCOMPARE(changes.count(), 2);
    grid.hide();
    grid.show();
    // A hide and show with no writes in between sends nothing.
    QCOMPARE(changes.count(), 2);
}

void TestGrid::refillReshapes()
{
    auto grid = labelledGrid(3, 3, 1, 0);
    grid->setBackColour(1, 0, 2, 2, kPink);
    grid->setColumnWidth(0, 200);
    grid->setCursor(2, 1);

    // Fewer columns: the fixed row, the colours inside and the cursor stay,
    // widths return to the setting.
    grid->fillAllCells(3, 2, [](GridFill &cells) {
        // Five texts written row by row over two columns: a b, c d, e, leaving (2,1) empty.
        const char *texts[] = {"a", "b", "c", "d", "e"};
        // i / 2 is the row and i % 2 the column, so i = 4 lands at (2,0).
        for (int i = 0; i < 5; ++i)
            cells.setLatin1(i / 2, i % 2, texts[i], 1);
    });
    QCOMPARE(grid->rowCount(), 3);
    QCOMPARE(grid->columnCount(), 2);
    QCOMPARE(grid->fixedRowCount(), 1);
    QCOMPARE(grid->getCell(0, 0), QStringLiteral("a"));
    QCOMPARE(grid->getCell(1, 1), QStringLiteral("d"));
    QCOMPARE(grid->getCell(2, 0), QStringLiteral("e"));
    QCOMPARE(grid->getCell(2, 1), QString());
    // The colour at (2,1) survives because that cell lies inside the new 3 by 2 shape.
    QCOMPARE(grid->backColour(2, 1), kPink);
    QCOMPARE(grid->columnWidth(0), 60);
    QCOMPARE(grid->cursorRow(), 2);

    // More rows and columns: the columns that came back start without colour.
    grid->fillAllCells(4, 5, [](GridFill &cells) {
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 5; ++c)
                cells.setText(r, c, u"z");
        }
    });
    QCOMPARE(grid->rowCount(), 4);
    QCOMPARE(grid->columnCount(), 5);
    QCOMPARE(grid->getCell(3, 4), QStringLiteral("z"));
    QCOMPARE(grid->backColour(1, 1), kPink);
    // Column 2 was cut by the first fill, so its colour did not come back.
    QCOMPARE(grid->backColour(1, 2), kNone);
}

void TestGrid::setCellDownAColumn()
{
    // A column written cell by cell, as the example sheet and the schema
    // grids are: rows past the last one and columns outside are ignored.
    GridControl grid({.rows = 4, .columns = 3, .fixedRows = 1});
    const QStringList texts{"x", "y", "z", "past the end"};
    // Writes rows 1 to 4 of column 1. A 4-row grid has no row 4, so the last text is dropped.
    for (int i = 0; i < texts.size(); ++i)
        grid.setCell(1 + i, 1, texts.at(i));
    QCOMPARE(grid.rowCount(), 4);
    QCOMPARE(grid.getCell(0, 1), QString());
    QCOMPARE(grid.getCell(1, 1), QStringLiteral("x"));
    QCOMPARE(grid.getCell(3, 1), QStringLiteral("z"));
    QCOMPARE(grid.getCell(3, 2), QString());

    grid.setCell(0, 3, QStringLiteral("outside"));
    grid.setCell(4, 0, QStringLiteral("outside"));
    grid.setCell(0, -1, QStringLiteral("outside"));
    QCOMPARE(grid.getCell(0, 0), QString());
    QCOMPARE(grid.columnCount(), 3);
}

// Rows appended while a result is read: one insertion each time, no reset,
// the rows above, their colours, the cursor and the view's place untouched;
// many appends in a row keep every text (the cells' room moves seldom, but
// when it does nothing may be lost).
void TestGrid::appendedRowsKeepWhatIsShown()
{
    auto grid = labelledGrid(3, 2, 1, 0);
    grid->setBackColour(1, 0, 1, 1, kPink);
    grid->setCursor(2, 1);
    QSignalSpy resets(grid->gridModel(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(grid->gridModel(), &QAbstractItemModel::rowsInserted);
    const QString above = grid->getCell(2, 1);

    int next = 3;
    // Counts include 0, which must insert nothing, and 70000, the large append that tests growth
    // of the stored cells while earlier rows are kept.
    for (const int count : {1, 5, 0, 70000, 3}) {
        // The returned GridFill addresses rows by absolute number, so the first new row is the old
        // row count, tracked in next.
        GridFill cells = grid->appendRows(count);
        for (int row = next; row < next + count; ++row) {
            cells.setText(row, 0, QString::number(row));
            cells.setNull(row, 1);
        }
        next += count;
    }
    QCOMPARE(resets.count(), 0);
    QCOMPARE(inserts.count(), 4); // none for the append of no rows
    QCOMPARE(grid->rowCount(), next);
    QCOMPARE(grid->getCell(2, 1), above);
    QCOMPARE(grid->backColour(1, 1), kPink);
    QCOMPARE(grid->cursorRow(), 2);
    // Spot checks across the batches, including the first and the last appended rows.
    for (const int row : {3, 4, 9, 5000, next - 1}) {
        QCOMPARE(grid->getCell(row, 0), QString::number(row));
        QVERIFY(grid->isNull(row, 1));
    }
    // A grid emptied after a long result starts afresh.
    grid->clear();
    // After clear, growing to 2 rows shows row 1 empty; nothing from the long result comes back.
    grid->setRowCount(2);
    QCOMPARE(grid->rowCount(), 2);
    QCOMPARE(grid->getCell(1, 0), QString());
}

// Rows written while the window is served: none of them is seen until they
// are all in, then they come in one insertion; a change of shape in between
// drops them rather than show cells written for another shape.
void TestGrid::stagedRowsShowInOneInsertion()
{
    auto grid = labelledGrid(2, 2, 1, 0);
    QSignalSpy inserts(grid->gridModel(), &QAbstractItemModel::rowsInserted);
    // The 3000 staged rows are written as rows 2 to 3001, after the existing two, and rowCount
    // stays 2 until showStagedRows.
    GridFill cells = grid->stageRows(3000);
    for (int row = 2; row < 3002; ++row)
        cells.setText(row, 0, QString::number(row));
    QCOMPARE(grid->rowCount(), 2);
    QCOMPARE(inserts.count(), 0);
    grid->showStagedRows();
    QCOMPARE(grid->rowCount(), 3002);
    QCOMPARE(inserts.count(), 1);
    QCOMPARE(grid->getCell(2, 0), QStringLiteral("2"));
    QCOMPARE(grid->getCell(3001, 0), QStringLiteral("3001"));
    // A second showStagedRows with nothing staged changes nothing.
    grid->showStagedRows();
    QCOMPARE(grid->rowCount(), 3002);

    GridFill dropped = grid->stageRows(5);
    dropped.setText(3002, 0, QStringLiteral("dropped"));
    // A reshape between staging and showing drops the staged rows. The show then adds nothing, and
    // the count stays at setRowCount's 10.
    grid->setRowCount(10);
    grid->showStagedRows();
    QCOMPARE(grid->rowCount(), 10);
    QCOMPARE(inserts.count(), 1);
    // Growing to 3003 reaches row 3002, and the dropped staged text is not there.
    grid->setRowCount(3003);
    QCOMPARE(grid->getCell(3002, 0), QString());
}

// fillAllCells sets the new shape, then resets the model once instead of sending per-cell changes.
// Every cell the callback does not write is empty. Colours inside the new shape, the fixed rows
// and the cursor stay, while column widths return to the setting.
void TestGrid::fillAllCells()
{
    auto grid = labelledGrid(3, 3, 1, 0);
    grid->setBackColour(1, 0, 2, 2, kPink);
    grid->setColumnWidth(0, 200);
    grid->setCursor(2, 1);
    QSignalSpy resets(grid->gridModel(), &QAbstractItemModel::modelReset);
    QSignalSpy changes(grid->gridModel(), &QAbstractItemModel::dataChanged);

    grid->fillAllCells(4, 2, [](GridFill &cells) {
        cells.setText(0, 0, u"姓名");
        // setLatin1 takes an explicit length, here 4 for "12.5"; a length of 0 leaves the cell
        // empty.
        cells.setLatin1(1, 1, "12.5", 4);
        cells.setUtf8(3, 0, "北京");
        cells.setUtf8(2, 0, "plain");
        cells.setLatin1(2, 1, "", 0);
        // Outside the new shape: ignored.
        cells.setText(4, 0, u"below");
        cells.setText(0, 2, u"right");
        cells.setText(-1, 0, u"above");
    });
    QCOMPARE(resets.count(), 1);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(grid->rowCount(), 4);
    QCOMPARE(grid->columnCount(), 2);
    QCOMPARE(grid->fixedRowCount(), 1);
    QCOMPARE(grid->getCell(0, 0), QStringLiteral("姓名"));
    QCOMPARE(grid->getCell(1, 1), QStringLiteral("12.5"));
    QCOMPARE(grid->getCell(2, 0), QStringLiteral("plain"));
    QCOMPARE(grid->getCell(3, 0), QStringLiteral("北京"));
    // Cells not written are empty, whatever the grid held before.
    QCOMPARE(grid->getCell(0, 1), QString());
    QCOMPARE(grid->getCell(1, 0), QString());
    QCOMPARE(grid->getCell(2, 1), QString());
    QCOMPARE(grid->backColour(2, 1), kPink);
    // Row 3 is new, so it has no colour.
    QCOMPARE(grid->backColour(3, 0), kNone);
    QCOMPARE(grid->columnWidth(0), 60);
    QCOMPARE(grid->cursorRow(), 2);

    // A smaller fill drops the cursor that no longer fits.
    grid->fillAllCells(2, 1, [](GridFill &) {});
    QCOMPARE(grid->rowCount(), 2);
    // The cursor was on row 2, which a 2-row grid lacks, so it becomes -1.
    QCOMPARE(grid->cursorRow(), -1);
}

// Valid and malformed byte runs. Whatever setUtf8 stores must read back exactly as
// QString::fromUtf8 decodes the same bytes, byte order marks and invalid sequences included.
void TestGrid::fillReadsUtf8AsFromUtf8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ascii") << QByteArray("SELECT 1");
    QTest::newRow("chinese") << QByteArray("备注文字 42");
    QTest::newRow("latin-1 range") << QByteArray("caf\xc3\xa9");
    QTest::newRow("four-byte character") << QByteArray("a\xf0\x9f\x98\x80"
                                                       "b");
    QTest::newRow("leading byte order mark") << QByteArray("\xef\xbb\xbf"
                                                           "abc");
    QTest::newRow("second byte order mark") << QByteArray("\xef\xbb\xbf\xef\xbb\xbf"
                                                          "a");
    QTest::newRow("stray continuation") << QByteArray("a\x80\xbf"
                                                      "b");
    QTest::newRow("cut sequence at the end") << QByteArray("ab\xe4\xb8");
    QTest::newRow("overlong") << QByteArray("\xc0\xaf"
                                            "x");
    QTest::newRow("surrogate encoded") << QByteArray("\xed\xa0\x80");
    QTest::newRow("only invalid") << QByteArray("\xff\xfe\xfd");
}

void TestGrid::fillReadsUtf8AsFromUtf8()
{
    QFETCH(QByteArray, bytes);
    GridControl grid({.rows = 3, .columns = 1, .fixedRows = 0});
    grid.fillAllCells(3, 1, [&](GridFill &cells) {
        // A long text first, so the buffer kept between cells is not fresh.
        cells.setUtf8(0, 0, QByteArray(200, '\xe4'));
        cells.setUtf8(1, 0, bytes);
        // The first byte alone, which for the multi-byte rows is a cut sequence.
        cells.setUtf8(2, 0, bytes.left(1));
    });
    QCOMPARE(grid.getCell(0, 0), QString::fromUtf8(QByteArray(200, '\xe4')));
    QCOMPARE(grid.getCell(1, 0), QString::fromUtf8(bytes));
    QCOMPARE(grid.getCell(2, 0), QString::fromUtf8(bytes.left(1)));
}

// Cells point into a caller's byte block kept alive through a shared_ptr. The store must keep that
// owner alive, decode like fromUtf8 and never write into the block. It lets the owner go once a
// squeeze has copied the texts out and a reset drops them.
void TestGrid::storeKeepsUtf8AndBorrowedTexts()
{
    // A block of UTF-8 texts as a record set holds them.
    const QByteArray texts = QByteArrayLiteral("学生42|a plain remark|broken \xe4\xb8|\xef\xbb\xbf");
    // The bytes live apart from the owner's count, so only free releases them.
    auto *bytes = new char[size_t(texts.size())];
    std::memcpy(bytes, texts.constData(), size_t(texts.size()));
    auto owner = std::make_shared<int>(0); // counts who keeps the block
    // Aliasing constructor: block points at bytes but shares owner's count, so alive expires only
    // when every copy of it is gone.
    std::shared_ptr<const char> block(owner, bytes);
    std::weak_ptr<int> alive = owner;
    // From here only block, and whatever copies the store keeps, hold the count up.
    owner.reset();
    // Declared before the store, so it frees the bytes only after the store is destroyed.
    const std::unique_ptr<char[]> free(bytes);

    CellStore store(6);
    // Offsets follow the '|' separators: 8 bytes from 0, then 14 from 9, 9 from 24 and 3 from 34.
    store.shareUtf8(0, bytes, 8, block);      // 学生42
    store.shareUtf8(1, bytes + 9, 14, block); // a plain remark
    store.shareUtf8(2, bytes + 24, 9, block); // a cut sequence
    store.shareUtf8(3, bytes + 34, 3, block); // a byte order mark alone
    store.setUtf8(4, bytes, 8);
    store.shareUtf8(5, bytes, 8, nullptr); // no owner: copied
    block.reset();
    QVERIFY(!alive.expired()); // the store keeps the block
    QCOMPARE(store.text(0), QStringLiteral("学生42"));
    QCOMPARE(store.text(1), QStringLiteral("a plain remark"));
    QCOMPARE(store.text(2), QString::fromUtf8(texts.mid(24, 9)));
    // It decodes to nothing, so the cell counts as empty too.
    QCOMPARE(store.text(3), QString());
    QVERIFY(store.isEmpty(3));
    QCOMPARE(store.text(4), QStringLiteral("学生42"));
    QCOMPARE(store.text(5), QStringLiteral("学生42"));

    // Writing a shorter text over a borrowed one never writes into the block.
    store.set(1, u"short remark");
    store.setLatin1(0, "12", 2);
    store.set(4, u"学");
    // The block still holds exactly what was copied in, so no write reached it.
    QCOMPARE(QByteArray(bytes, texts.size()), texts);
    QCOMPARE(store.text(1), QStringLiteral("short remark"));
    QCOMPARE(store.text(0), QStringLiteral("12"));
    QCOMPARE(store.text(4), QStringLiteral("学"));

    // Squeezed, the borrowed texts move into the store's own blocks.
    qsizetype written = 0;
    // Two hundred ever longer texts go into cell 5, 419,900 characters in all. storedBytes staying
    // under half of that shows old space was reclaimed.
    for (int pass = 0; pass < 200; ++pass) {
        store.set(5, QString(2000 + pass, QChar(u'x')));
        written += 2000 + pass;
    }
    QVERIFY(store.storedBytes() < written / 2);
    QCOMPARE(store.text(2), QString::fromUtf8(texts.mid(24, 9)));
    QCOMPARE(store.text(1), QStringLiteral("short remark"));

    // With the borrowed texts squeezed into the store's own blocks and reset(2) dropping the
    // cells, nothing holds the owner any more.
    store.reset(2);
    QVERIFY(alive.expired());
}

void TestGrid::rewritingCellsKeepsTextsAndBoundsMemory()
{
    // Texts of changing lengths, written over and over: shorter ones reuse
    // their place, longer ones leave old characters behind until a squeeze.
    // Eighty passes write far more than the bound below, which a store that
    // never squeezed would pass.
    const int cells = 300;
    CellStore store(cells);
    QList<QString> expected(cells);
    qsizetype mostLive = 0;
    qsizetype written = 0;
    for (int pass = 0; pass < 80; ++pass) {
        for (int i = 0; i < cells; ++i) {
            // Lengths run from 0 to 899 and differ per pass and cell: pass 1, cell 2 gives (37 +
            // 22) % 900 = 59.
            const int length = (pass * 37 + i * 11) % 900;
            expected[i] = QString(length, QChar(u'a' + (pass + i) % 26));
            // Every 17th cell is written empty, so empty writes mix in.
            if (i % 17 == 0)
                expected[i].clear();
            store.set(i, expected[i]);
            written += expected[i].size();
        }
        for (int i = 0; i < cells; ++i)
            QCOMPARE(store.text(i), expected[i]);
        // Largest live text total seen so far, the base of the bound below.
        mostLive = std::max(mostLive, store.liveBytes());
        // Unused characters never outweigh the texts by more than one block.
        QVERIFY2(store.storedBytes() <= 2 * mostLive + (1 << 20) + (1 << 16),
                 qPrintable(QStringLiteral("pass %1: %2 stored for %3 live")
                                .arg(pass)
                                .arg(store.storedBytes())
                                .arg(store.liveBytes())));
    }
    // Confirms the passes write well past the bound, so meeting it requires squeezes.
    QVERIFY(written > 4 * ((1 << 20) + 2 * mostLive));

    // A text longer than a whole block gets one of its own.
    const QString huge((1 << 20) + 5, QChar(u'h'));
    store.set(7, huge);
    // Written right after the huge text; both must read back.
    store.set(8, u"after");
    QCOMPARE(store.text(7), huge);
    QCOMPARE(store.text(8), QStringLiteral("after"));
    expected[7] = huge;
    expected[8] = QStringLiteral("after");

    // Columns and rows dropped: their characters count as unused.
    store.relayout(30, 10, 4);
    // relayout(30, 10, 4) keeps 30 rows of the old 10-column layout and narrows them to 4 columns,
    // 30 × 4 = 120 cells. New cell row*4+column takes old cell row*10+column.
    QCOMPARE(store.size(), 120);
    for (int row = 0; row < 30; ++row) {
        for (int column = 0; column < 4; ++column)
            QCOMPARE(store.text(row * 4 + column), expected[row * 10 + column]);
    }
    // Short texts sit in their cells and take no bytes of the blocks.
    qsizetype live = 0;
    for (int i = 0; i < store.size(); ++i) {
        // Only texts longer than inlineLength count toward liveBytes.
        if (store.text(i).size() > CellStore::inlineLength)
            live += store.text(i).size();
    }
    QCOMPARE(store.liveBytes(), live);

    // Emptied, the store fills again into the blocks it kept.
    store.reset(2000);
    // reset empties every cell, so live bytes drop to 0 at once.
    QCOMPARE(store.liveBytes(), 0);
    QCOMPARE(store.text(5), QString());
    // Up to 300 repeats of the index: cell 1999 gets "1999" 200 times.
    for (int i = 0; i < 2000; ++i)
        store.set(i, QString::number(i).repeated(1 + i % 300));
    for (int i = 0; i < 2000; ++i)
        QCOMPARE(store.text(i), QString::number(i).repeated(1 + i % 300));
    // A second refill, shorter and with longer texts, over the same blocks.
    store.reset(1500);
    for (int i = 0; i < 1500; ++i)
        store.set(i, QString(i % 700, QChar(u'0' + i % 10)));
    QCOMPARE(store.size(), 1500);
    for (int i = 0; i < 1500; ++i)
        QCOMPARE(store.text(i), QString(i % 700, QChar(u'0' + i % 10)));
}

// Each row writes texts in turn into the middle of three cells, switching between Latin-1 and
// wider characters and between longer and shorter lengths. The neighbours must never be touched.
void TestGrid::storeMixesWidths_data()
{
    // Texts written one after another into cell 1 of three.
    QTest::addColumn<QStringList>("writes");

    QTest::newRow("Latin-1 then Chinese, longer") << QStringList{QStringLiteral("abc"), QStringLiteral("中文字段名")};
    QTest::newRow("Chinese then Latin-1 in its place")
        << QStringList{QStringLiteral("人员信息表"), QStringLiteral("42"), QStringLiteral("ab")};
    QTest::newRow("Chinese into a longer Latin-1 slot")
        << QStringList{QStringLiteral("1234567"), QStringLiteral("中文"), QStringLiteral("x中")};
    QTest::newRow("odd Latin-1 slot, then wide")
        << QStringList{QStringLiteral("abcde"), QStringLiteral("é"), QStringLiteral("Āb")};
    QTest::newRow("Latin-1 accents stay narrow")
        << QStringList{QStringLiteral("café ÿ"), QStringLiteral("naïve"), QString()};
    QTest::newRow("first character past Latin-1")
        << QStringList{QString(QChar(0x0100)), QString(QChar(0x00ff)), QString(QChar(0xffff))};
    QTest::newRow("emptied and written again")
        << QStringList{QStringLiteral("数据"), QString(), QStringLiteral("again")};
    QTest::newRow("long Latin-1, shorter ones in its place")
        << QStringList{QStringLiteral("a longer text"), QStringLiteral("shorter!"), QStringLiteral("é in place")};
    QTest::newRow("odd long slot, then wide") << QStringList{QStringLiteral("abcdefghi"), QStringLiteral("中文字段名")};
    QTest::newRow("seven and eight characters")
        << QStringList{QStringLiteral("1234567"), QStringLiteral("12345678"), QStringLiteral("7654321"),
                       QStringLiteral("ÿÿÿÿÿÿÿ"), QStringLiteral("\x01")};
    // By the row's name, "-0.01" and "1e+013" fit in the cell while "2016-12-31" goes to a block.
    QTest::newRow("in the cell, then in a block, then back")
        << QStringList{QStringLiteral("-0.01"), QStringLiteral("2016-12-31"), QStringLiteral("1e+013"), QString()};
}

// After each write, the cell and both neighbours are checked, and isEmpty must agree with the
// text.
void TestGrid::storeMixesWidths()
{
    QFETCH(QStringList, writes);

    CellStore store(3);
    store.set(0, u"left");
    store.set(2, u"右边");
    for (const QString &text : writes) {
        store.set(1, text);
        QCOMPARE(store.text(1), text);
        QCOMPARE(store.isEmpty(1), text.isEmpty());
        QCOMPARE(store.text(0), QStringLiteral("left"));
        QCOMPARE(store.text(2), QStringLiteral("右边"));
    }
}

// Needs a shown, active window so key events reach the grid. Cells refuse typing until
// setCellsEditable(true), and fixed rows never take it.
void TestGrid::typingEditsEditableGrid()
{
    GridControl grid({.rows = 3, .columns = 2, .fixedRows = 1, .fixedColumns = 0, .rowHeight = 32, .columnWidth = 80});
    grid.show();
    grid.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&grid));

    // Not editable: typing changes nothing.
    grid.setCursor(1, 1);
    grid.setFocus();
    QTest::keyClicks(&grid, QStringLiteral("abc"));
    // Return goes to whatever has focus, which must still be the grid, since no editor opened.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::qWait(20);
    QCOMPARE(grid.getCell(1, 1), QString());
    QCOMPARE(QApplication::focusWidget(), &grid);

    // Typing into a cell opens its editor, which takes the rest.
    grid.setCellsEditable(true);
    grid.setCursor(2, 1);
    grid.setFocus();
    // The first key opens the editor and becomes its first character; the rest goes to the editor,
    // giving "typed".
    QTest::keyClick(&grid, Qt::Key_T);
    QWidget *editor = QApplication::focusWidget();
    QVERIFY(editor && editor != &grid);
    QTest::keyClicks(editor, QStringLiteral("yped"));
    // The editor commits on Return from the event loop.
    QTest::keyClick(editor, Qt::Key_Return);
    // QTRY_COMPARE spins the event loop until the commit has happened.
    QTRY_COMPARE(grid.getCell(2, 1), QStringLiteral("typed"));

    // Headings are not typed into.
    const GridModel *model = grid.gridModel();
    // Row 0 is the fixed heading row, so it is not editable. Column 0 is editable because no
    // column is fixed.
    QVERIFY(!(model->flags(model->index(0, 1)) & Qt::ItemIsEditable));
    QVERIFY(model->flags(model->index(1, 0)) & Qt::ItemIsEditable);
}

// QAbstractItemModelTester checks every signal the model emits through this run of reshapes,
// fills, inserts and hide/show, and fails the test on any inconsistency.
void TestGrid::modelStaysConsistent()
{
    GridControl grid({.rows = 5, .columns = 5, .fixedRows = 1, .fixedColumns = 1});
    grid.show();
    QAbstractItemModelTester tester(grid.gridModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);

    grid.setCell(1, 1, QStringLiteral("a"));
    grid.setRowCount(12);
    grid.setColumnCount(3);
    grid.setColumnCount(7);
    grid.setRowCount(2);
    grid.setCursor(1, 1);
    grid.insertRow(1);
    grid.insertRow();
    grid.setBackColour(0, 0, 99, 99, kGrey);
    grid.setAlignment(1, 1, 2, 2, 3);
    grid.clear();
    grid.fillAllCells(2, 2, [](GridFill &cells) {
        cells.setText(0, 0, u"1");
        cells.setText(1, 1, u"4");
    });
    // A fill with no rows; the insertRow after it gives the single row checked below.
    grid.fillAllCells(0, 3, [](GridFill &) {});
    grid.insertRow();
    QCOMPARE(grid.rowCount(), 1);
    // Changes made while hidden are checked again when the grid is shown.
    grid.hide();
    grid.setRowCount(4);
    grid.setCell(3, 0, QStringLiteral("hidden"));
    grid.show();
}

void TestGrid::fixedRowsAndColumnsAreHeadings_data()
{
    QTest::addColumn<int>("fixedRows");
    QTest::addColumn<int>("fixedColumns");
    QTest::newRow("none") << 0 << 0;
    QTest::newRow("heading row") << 1 << 0;
    QTest::newRow("heading row and column") << 1 << 1;
    QTest::newRow("two of each") << 2 << 2;
}

void TestGrid::fixedRowsAndColumnsAreHeadings()
{
    QFETCH(int, fixedRows);
    QFETCH(int, fixedColumns);

    // Every grid shape is reached from a grid that had other fixed counts,
    // so a change both ways is covered.
    for (const auto &[startRows, startColumns] : {std::pair{0, 0}, std::pair{2, 2}, std::pair{1, 0}}) {
        auto grid = labelledGrid(6, 4, startRows, startColumns);
        grid->setRowHeight(1, 30);
        grid->setColumnWidth(1, 90);
        grid->setFixedRowCount(fixedRows);
        grid->setFixedColumnCount(fixedColumns);

        // Fixed rows and columns are drawn in the heading strips, the others
        // in the scrolling area; the program still sees every cell where it was.
        QHeaderView *top = grid->horizontalHeader();
        QHeaderView *left = grid->verticalHeader();
        // The top strip is hidden when no rows are fixed, the left one when no columns are.
        QCOMPARE(top->isHidden(), fixedRows == 0);
        QCOMPARE(left->isHidden(), fixedColumns == 0);
        int headingHeight = 0;
        for (int r = 0; r < grid->rowCount(); ++r) {
            // Fixed rows are hidden in the scrolling area because the strip draws them.
            QCOMPARE(grid->isRowHidden(r), r < fixedRows);
            if (r < fixedRows)
                headingHeight += grid->rowHeight(r);
        }
        int headingWidth = 0;
        for (int c = 0; c < grid->columnCount(); ++c) {
            QCOMPARE(grid->isColumnHidden(c), c < fixedColumns);
            if (c < fixedColumns)
                headingWidth += grid->columnWidth(c);
        }
        // Each strip's size is the sum of its fixed sizes: two fixed rows of 24 and 30 give a
        // 54-pixel strip.
        if (fixedRows > 0)
            QCOMPARE(top->height(), headingHeight);
        if (fixedColumns > 0)
            QCOMPARE(left->width(), headingWidth);
        // Sizes survive a row or column going into and out of the headings.
        QCOMPARE(grid->rowHeight(1), 30);
        QCOMPARE(grid->columnWidth(1), 90);
        QCOMPARE(grid->rowHeight(3), 24);
        for (int r = 0; r < grid->rowCount(); ++r) {
            for (int c = 0; c < grid->columnCount(); ++c)
                QCOMPARE(grid->getCell(r, c), label(r, c));
        }

        // A new fill keeps the shape's headings out of the scrolling area.
        grid->fillAllCells(3, 3, [](GridFill &cells) {
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c)
                    cells.setText(r, c, u"x");
            }
        });
        for (int r = 0; r < 3; ++r)
            QCOMPARE(grid->isRowHidden(r), r < fixedRows);
        for (int c = 0; c < 3; ++c)
            QCOMPARE(grid->isColumnHidden(c), c < fixedColumns);
    }
}

// fitColumns(20, 240) measures only a sample of rows, with the heading in bold, and caps widths at
// 240. sizeHintForColumn measures every row but stays within the viewport.
void TestGrid::fittingMeasuresASample()
{
    // 10,000 rows of "1"; one long text far down, outside a sample of 20 rows.
    GridControl grid({.rows = 10001, .columns = 3, .fixedRows = 1, .fixedColumns = 1});
    QList<QString> cells(10001 * 3, QStringLiteral("1"));
    cells[0] = QStringLiteral("编号");
    cells[1] = QStringLiteral("一个相当长的列名，比设置宽");
    cells[2] = QStringLiteral("c");
    // Row 7777 of column 2, far beyond the sample.
    cells[7777 * 3 + 2] = QStringLiteral("a text far longer than any other in this column");
    // Row 5 of the fixed column, within the first 20 rows.
    cells[5 * 3 + 0] = QStringLiteral("in the fixed column, long as well");
    grid.fillAllCells(10001, 3, [&](GridFill &fill) {
        for (int i = 0; i < cells.size(); ++i)
            fill.setText(i / 3, i % 3, cells.at(i));
    });
    grid.resize(600, 300);

    grid.fitColumns(20, 240);
    QFontMetrics bold([&] {
        QFont f = grid.font();
        f.setBold(true);
        return f;
    }());
    QCOMPARE(grid.columnWidth(2), 60); // the long text was not in the sample
    const int heading = grid.columnWidth(1);
    QVERIFY(heading > 60);
    QVERIFY(heading >= bold.horizontalAdvance(QStringLiteral("一个相当长的列名，比设置宽")));
    QVERIFY(heading <= 240);
    // The fixed column is fitted too, in its heading strip.
    QVERIFY(grid.columnWidth(0) > 60);
    // The left strip's width follows the fitted width of the fixed column.
    QCOMPARE(grid.verticalHeader()->width(), grid.columnWidth(0));

    // Fitting to every value finds it, at most as wide as the visible cells.
    const int all = grid.sizeHintForColumn(2);
    QVERIFY(all >= QFontMetrics(grid.font())
                       .horizontalAdvance(QStringLiteral("a text far longer than any other in this column")));
    // Capped at the viewport's width, or at 60 when the viewport is narrower.
    QVERIFY(all <= std::max(grid.viewport()->width(), 60));

    // A cap below the setting leaves the setting.
    grid.setColumnCount(3);
    grid.fitColumns(20, 10);
    for (int c = 0; c < 3; ++c)
        QCOMPARE(grid.columnWidth(c), 60);
}

// tooltipText keeps texts up to tooltipLimit characters and cuts longer ones to the limit plus an
// ellipsis.
void TestGrid::tooltipTextIsCapped_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const int limit = GridControl::tooltipLimit;
    QTest::newRow("short") << QStringLiteral("abc") << QStringLiteral("abc");
    QTest::newRow("at the limit") << QString(limit, u'x') << QString(limit, u'x');
    QTest::newRow("one over") << QString(limit + 1, u'x') << QString(limit, u'x') + QStringLiteral("…");
    // A character outside the basic plane is never split at the cut.
    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80");
    // The pair would sit at positions limit-1 and limit. A cut at limit would split it, so the cut
    // falls before it and leaves limit-1 characters.
    QTest::newRow("pair across the cut") << QString(limit - 1, u'x') + pair + QStringLiteral("y")
                                         << QString(limit - 1, u'x') + QStringLiteral("…");
}

void TestGrid::tooltipTextIsCapped()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(GridControl::tooltipText(text), expected);
}

// Each row applies comma-separated steps to a 3 by 3 grid with a NULL at (1,1), then says where
// the NULL must be.
void TestGrid::nullCellsFollowTheirCells_data()
{
    QTest::addColumn<QString>("change");
    // Without texts the grid takes its quickest way of reshaping.
    QTest::addColumn<bool>("withTexts");
    // Where the NULL is afterwards (column, row); (-1, -1) for nowhere.
    QTest::addColumn<QPoint>("nullAt");
    const QPoint none(-1, -1);
    QTest::newRow("more columns, no texts") << "columns 5" << false << QPoint(1, 1);
    QTest::newRow("more columns, texts beside") << "columns 5" << true << QPoint(1, 1);
    QTest::newRow("fewer columns, kept") << "columns 2" << true << QPoint(1, 1);
    QTest::newRow("fewer columns, dropped") << "columns 1" << true << none;
    // Shrinking to one row drops row 1 with its mark, and growing back does not restore it.
    QTest::newRow("fewer rows, then more") << "rows 1, rows 3" << false << none;
    // Inserting at 1 moves the NULL row down to 2; inserting at 2 lies below it and leaves it at
    // 1.
    QTest::newRow("row inserted above") << "insert 1" << true << QPoint(1, 2);
    QTest::newRow("row inserted below") << "insert 2" << true << QPoint(1, 1);
    // Writing the text "NULL" replaces the mark: the cell then holds that text and isNull is
    // false. Writing an empty text also clears the mark.
    QTest::newRow("text NULL written over") << "text NULL" << true << none;
    QTest::newRow("empty text written over") << "text" << false << none;
    QTest::newRow("cleared") << "clear" << true << none;
}

void TestGrid::nullCellsFollowTheirCells()
{
    QFETCH(QString, change);
    QFETCH(bool, withTexts);
    QFETCH(QPoint, nullAt);
    GridControl grid(GridSettings{.rows = 3, .columns = 3, .fixedRows = 1});
    for (int r = 0; withTexts && r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            grid.setCell(r, c, label(r, c));
    }
    grid.setNull(1, 1);
    QVERIFY(grid.isNull(1, 1));
    QCOMPARE(grid.getCell(1, 1), QString());

    // Steps are split on ", " and each into a verb and the rest as its argument, as "rows 3" gives
    // rows and 3.
    for (const QString &step : change.split(QStringLiteral(", "))) {
        const QString verb = step.section(QLatin1Char(' '), 0, 0);
        const QString argument = step.section(QLatin1Char(' '), 1);
        if (verb == QStringLiteral("columns"))
            grid.setColumnCount(argument.toInt());
        else if (verb == QStringLiteral("rows"))
            grid.setRowCount(argument.toInt());
        else if (verb == QStringLiteral("insert"))
            grid.insertRow(argument.toInt());
        else if (verb == QStringLiteral("text"))
            grid.setCell(1, 1, argument);
        else if (verb == QStringLiteral("clear"))
            grid.clear();
        else
            QFAIL(qPrintable(step));
    }
    for (int r = 0; r < grid.rowCount(); ++r) {
        for (int c = 0; c < grid.columnCount(); ++c) {
            // QPoint holds the column as x and the row as y.
            QCOMPARE(grid.isNull(r, c), QPoint(c, r) == nullAt);
            if (QPoint(c, r) == nullAt)
                QCOMPARE(grid.getCell(r, c), QString());
        }
    }
    if (change == QStringLiteral("text NULL"))
        QCOMPARE(grid.getCell(1, 1), QStringLiteral("NULL"));
    // isNull outside the grid gives false rather than failing.
    QVERIFY(!grid.isNull(-1, 0));
    QVERIFY(!grid.isNull(0, grid.columnCount()));
}

void TestGrid::nullMarksOutliveSqueezes()
{
    // Long texts rewritten over and over leave unused bytes that are
    // squeezed out into fresh blocks; the NULL cells among them, which hold
    // no bytes, must stay NULL through every squeeze and reshape.
    const int cells = 200;
    CellStore store(cells);
    // Every tenth cell, 0, 10 up to 190, is NULL and never rewritten.
    for (int i = 0; i < cells; i += 10)
        store.setNull(i);
    qsizetype mostStored = 0;
    bool squeezed = false;
    for (int pass = 0; pass < 60; ++pass) {
        for (int i = 0; i < cells; ++i) {
            if (i % 10 != 0)
                store.set(i, QString(100 + (pass * 53 + i * 7) % 800, QChar(u'a' + pass % 26)));
        }
        // A storedBytes value below its past high shows a squeeze happened, and at least one is
        // required.
        squeezed = squeezed || store.storedBytes() < mostStored;
        mostStored = std::max(mostStored, store.storedBytes());
    }
    QVERIFY(squeezed);
    for (int i = 0; i < cells; ++i) {
        QCOMPARE(store.isNull(i), i % 10 == 0);
        QCOMPARE(store.isEmpty(i), i % 10 == 0);
    }
    // 20 rows of 10 columns become 20 rows of 3: column 0 keeps its NULLs.
    store.relayout(20, 10, 3);
    // New cell i is row i / 3, column i % 3. Column 0 came from old column 0, which holds the
    // multiples of 10, so it stays NULL.
    for (int i = 0; i < store.size(); ++i)
        QCOMPARE(store.isNull(i), i % 3 == 0);
    // reset clears NULL marks along with the texts.
    store.reset(cells);
    QVERIFY(!store.isNull(0));
}

// csvField quotes a field only when it is empty or holds a comma, quote, LF or CR, and doubles
// each quote inside. Blanks alone do not cause quoting.
void TestGrid::csvField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field");
    QTest::newRow("plain") << QStringLiteral("张伟 1982") << QStringLiteral("张伟 1982");
    // An empty text is a value; a NULL is no field at all (writeCsv).
    QTest::newRow("empty") << QString() << QStringLiteral("\"\"");
    QTest::newRow("comma") << QStringLiteral("a,b") << QStringLiteral("\"a,b\"");
    QTest::newRow("quotes doubled") << QStringLiteral("说\"是\"") << QStringLiteral("\"说\"\"是\"\"\"");
    QTest::newRow("line feed") << QStringLiteral("a\nb") << QStringLiteral("\"a\nb\"");
    QTest::newRow("carriage return") << QStringLiteral("a\rb") << QStringLiteral("\"a\rb\"");
    QTest::newRow("blanks kept as they are") << QStringLiteral(" a ") << QStringLiteral(" a ");
}

void TestGrid::csvField()
{
    QFETCH(QString, text);
    QFETCH(QString, field);
    QCOMPARE(GridExport::csvField(text), field);
}

// Builds a full QApplication, since the slots show widgets and send keys.
QTEST_MAIN(TestGrid)
#include "test_grid.moc"
