// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <functional>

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
/// Colours rows 1, 3, 5, ... 0xFFA8FF and rows 2, 4, ... 0xECECEC.
void stripeRows(GridControl &grid);

/// Rows whose texts a column is fitted to after a rendering: the first ones
/// and some spread over the rest, however long the result.
inline constexpr int fitSampleRows = 200;
/// Widens each column of a rendered grid to fit its heading and its values
/// (measured on fitSampleRows rows), never narrower than the grid's column
/// width setting nor wider than 40 % of the grid. renderRecordSet does this
/// after every successful rendering.
void fitColumns(GridControl &grid);

} // namespace ResultRenderer
