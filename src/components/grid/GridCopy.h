// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class GridModel;
class QItemSelectionModel;

/// The grid's cells as the clipboard takes them: tab-separated lines that a
/// spreadsheet reads back cell for cell.
namespace GridCopy {

/// The selected cells, one line per selected row; withHeadings puts the
/// texts of the fixed rows in the selected columns first. Without a
/// selection: the current cell, or the empty text.
QString selectionText(const GridModel &model, const QItemSelectionModel &selection, bool withHeadings);

} // namespace GridCopy
