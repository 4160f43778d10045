// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class GridControl;

/// Saving a result grid as a file, for the grid's context menu.
namespace ResultExport {

/// Asks where to save (through the message service, so tests answer), then
/// writes the grid's whole result, every row and the headings, as CSV. A
/// failure is told in a message box and leaves no file behind.
void exportCsv(GridControl &grid);

} // namespace ResultExport
