// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/grid/GridCopy.h"

#include "components/grid/GridExport.h"
#include "components/grid/GridModel.h"

#include <QItemSelectionModel>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

/// A cell text as one field of a line: quoted when it holds a tab, a line
/// break or starts with a quote, so that a spreadsheet reads it back as one
/// cell.
QString clipboardField(const QString &text)
{
    if (!text.contains(QLatin1Char('\t')) && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))
        && !text.startsWith(QLatin1Char('"')))
        return text;
    return GridExport::quotedField(text);
}

/// Sorted, merged inclusive intervals.
void mergeIntervals(std::vector<std::pair<int, int>> &intervals)
{
    std::sort(intervals.begin(), intervals.end());
    std::vector<std::pair<int, int>> merged;
    for (const auto &interval : intervals) {
        if (!merged.empty() && interval.first <= merged.back().second + 1)
            merged.back().second = std::max(merged.back().second, interval.second);
        else
            merged.push_back(interval);
    }
    intervals = std::move(merged);
}

} // namespace

namespace GridCopy {

QString selectionText(const GridModel &model, const QItemSelectionModel &selectionModel, bool withHeadings)
{
    const int fixedRows = std::min(model.fixedRows(), model.rows());
    QItemSelection selection = selectionModel.selection();
    const QModelIndex current = selectionModel.currentIndex();
    if (selection.isEmpty() && current.isValid())
        selection.select(current, current);

    std::vector<std::pair<int, int>> rows;
    std::vector<std::pair<int, int>> columns;
    for (const QItemSelectionRange &range : std::as_const(selection)) {
        // Heading rows are copied as headings only.
        const int top = std::max(range.top(), fixedRows);
        if (top <= range.bottom())
            rows.emplace_back(top, range.bottom());
        columns.emplace_back(range.left(), range.right());
    }
    mergeIntervals(rows);
    mergeIntervals(columns);
    if (columns.empty())
        return QString();

    // One rectangle needs no test per cell; cells of a ragged selection
    // that are not selected leave their place empty.
    const bool whole = selection.size() == 1;
    QString out;
    bool firstLine = true;
    const auto line = [&](int row, bool heading) {
        if (!firstLine)
            out += QLatin1Char('\n');
        firstLine = false;
        bool firstField = true;
        for (const auto &[left, right] : columns) {
            for (int column = left; column <= right; ++column) {
                if (!firstField)
                    out += QLatin1Char('\t');
                firstField = false;
                if (heading || whole || selectionModel.isSelected(model.index(row, column)))
                    out += clipboardField(model.text(row, column));
            }
        }
    };
    if (withHeadings) {
        for (int row = 0; row < fixedRows; ++row)
            line(row, true);
    }
    for (const auto &[top, bottom] : rows) {
        for (int row = top; row <= bottom; ++row)
            line(row, false);
    }
    return out;
}

} // namespace GridCopy
