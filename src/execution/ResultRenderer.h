// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

#include <functional>
#include <vector>

class RecordSet;
class GridControl;
class QString;

/// Turns records into grid cells and stripes grid rows. How one value
/// shows in a cell is CellText's rule.
namespace ResultRenderer {

/// Background of the odd rows below the header (0x00BBGGRR).
inline constexpr quint32 oddRowColour = 0xFFA8FF;
/// Background of the even rows below the header (0x00BBGGRR).
inline constexpr quint32 evenRowColour = 0xECECEC;

/// Fills the grid from the record set: field names in row 0, one row per
/// record below, each value as text by its column's type (CellText's rule),
/// a NULL as a NULL cell (GridControl::setNull). The record set is
/// read where the caller left it when it is open on sql (rewound, never run
/// again, so a statement with side effects runs once); otherwise it is
/// opened on sql here. The grid is hidden while it fills and shown after,
/// with the cursor on (1, 1). A failed open shows "打开数据源失败。" and
/// leaves the grid hidden. Afterwards the record set is on its first record.
/// The cells are written fillSliceRows records at a time; serve, when
/// given, is called between the slices to let the window answer (a
/// RunWatcher's serve), the grid staying hidden until the last slice.
void renderRecordSet(RecordSet &records, const QString &sql, GridControl &grid,
                     const std::function<void()> &serve = {});
/// Records written between two calls of renderRecordSet's serve.
inline constexpr int fillSliceRows = 8192;
/// Colours rows 1, 3, 5, ... 0xFFA8FF and rows 2, 4, ... 0xECECEC, from
/// firstRow on.
void stripeRows(GridControl &grid, int firstRow = 1);

/// Shows a result while its rows are read (RecordSet::openStreaming, whose
/// rowsRead is this rowsRead). Once a screenful of rows is read the grid
/// shows the field names and those rows, and from then on takes the rows
/// read since, every appendEveryMs or appendRows rows, appended below
/// the others without a reset, so the learner reads and scrolls what is
/// there (rowsShown is told each new count); serve is called after each
/// step and between slices of appendSliceRows rows of an append, which
/// shows its rows once all are written. A result that ends before a screenful never starts: the caller
/// renders it whole (renderRecordSet). The cells are those renderRecordSet
/// writes, the last rows written by finish.
class ResultStream
{
public:
    /// Each append makes the view lay out and paint again, so rows are
    /// appended at most this often, or once so many are waiting.
    static constexpr qint64 appendEveryMs = 50;
    static constexpr int appendRows = 2 * fillSliceRows;
    /// Rows written between two calls of serve while rows are appended, so
    /// that the window waits for no more than a slice (about a millisecond).
    static constexpr int appendSliceRows = 1024;

    ResultStream(GridControl &grid, std::function<void()> serve, std::function<void(int rows)> rowsShown);
    void rowsRead(const RecordSet &records);
    /// Whether the grid shows the result already.
    bool started() const { return m_started; }
    /// The records shown so far, striped.
    int shown() const { return m_shown; }
    /// After the open, succeeded or cut by a cancel: the rows not yet shown
    /// are appended, the record set rewound and the columns fitted. Nothing
    /// when the stream never started.
    void finish(RecordSet &records);
    /// Called when the grid first shows the result.
    std::function<void()> onStart;

private:
    void start(const RecordSet &records);
    void append(const RecordSet &records);

    GridControl &m_grid;
    std::function<void()> m_serve;
    std::function<void(int)> m_rowsShown;
    int m_firstRows = 1;
    bool m_started = false;
    /// Something else changed the grid while rows were written: the stream
    /// shows no more.
    bool m_lost = false;
    int m_shown = 0;
    std::vector<int> m_types;
    QElapsedTimer m_clock;
};

/// Rows whose texts a column is fitted to after a rendering: the first ones
/// and some spread over the rest, however long the result.
inline constexpr int fitSampleRows = 200;
/// Widens each column of a rendered grid to fit its heading and its values
/// (measured on fitSampleRows rows), never narrower than the grid's column
/// width setting nor wider than 40 % of the grid. renderRecordSet does this
/// after every successful rendering.
void fitColumns(GridControl &grid);

} // namespace ResultRenderer
