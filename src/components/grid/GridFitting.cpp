// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/grid/GridFitting.h"

#include "components/grid/GridModel.h"

#include <QFontMetrics>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

/// Pixels that a cell's text keeps free on each side, as the standard cell
/// drawing does.
int cellTextMargin(const QWidget &widget)
{
    return widget.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &widget) + 1;
}

int headingTextMargin(const QWidget &widget)
{
    return widget.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &widget);
}

QFont boldFont(const QFont &font)
{
    QFont bold = font;
    bold.setBold(true);
    return bold;
}

/// Widths of texts in one font, the advance of each character looked up
/// once: measuring a whole column of a million rows stays a table look-up
/// per character.
class TextWidths
{
public:
    explicit TextWidths(const QFont &font)
        : m_metrics(font)
        , m_advances(0x10000, -1)
    {
    }

    int width(QStringView text)
    {
        int total = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text[i].unicode();
            if (QChar::isHighSurrogate(c) && i + 1 < text.size()) {
                total += m_metrics.horizontalAdvance(text.mid(i, 2).toString());
                ++i;
                continue;
            }
            int &advance = m_advances[c];
            if (advance < 0)
                advance = m_metrics.horizontalAdvance(QChar(c));
            total += advance;
        }
        return total;
    }

private:
    QFontMetrics m_metrics;
    std::vector<int> m_advances;
};

using RowVisitor = std::function<void(int)>;

/// Width that the texts of one column need: its headings in bold, then the
/// values of the rows that visitRows hands to its visitor.
int contentWidth(const GridModel &model, const QWidget &view, int column,
                 const std::function<void(const RowVisitor &)> &visitRows)
{
    TextWidths headings(boldFont(view.font()));
    const int headingMargin = 2 * headingTextMargin(view) + 2;
    int widest = 0;
    const int fixedRows = std::min(model.fixedRows(), model.rows());
    for (int row = 0; row < fixedRows; ++row)
        widest = std::max(widest, headings.width(model.shownText(row, column)) + headingMargin);

    TextWidths cells(view.font());
    const int cellMargin = 2 * cellTextMargin(view) + 2;
    const bool headingColumn = column < model.fixedColumns();
    visitRows([&](int row) {
        const QString text = model.shownText(row, column);
        if (text.isEmpty())
            return;
        const int width = headingColumn ? headings.width(text) + headingMargin : cells.width(text) + cellMargin;
        widest = std::max(widest, width);
    });
    return widest;
}

} // namespace

namespace GridFitting {

int sampledWidth(const GridModel &model, const QWidget &view, int column, int sampleRows)
{
    const int rows = model.rows();
    const int first = std::min(model.fixedRows(), rows);
    const int body = rows - first;
    const int leading = std::min(body, std::max(sampleRows / 2, 1));
    const int spread = std::min(body - leading, std::max(sampleRows - leading, 0));
    return contentWidth(model, view, column, [&](const RowVisitor &visit) {
        for (int i = 0; i < leading; ++i)
            visit(first + i);
        for (int i = 0; i < spread; ++i)
            visit(first + leading + int(qint64(body - leading) * i / spread));
    });
}

int fullWidth(const GridModel &model, const QWidget &view, int column)
{
    const int rows = model.rows();
    const int first = std::min(model.fixedRows(), rows);
    return contentWidth(model, view, column, [&](const RowVisitor &visit) {
        for (int row = first; row < rows; ++row)
            visit(row);
    });
}

bool textCutOff(const QWidget &view, const QString &text, bool heading, int cellWidth)
{
    if (text.isEmpty())
        return false;
    if (text.contains(QLatin1Char('\n')))
        return true;
    const QFontMetrics metrics(heading ? boldFont(view.font()) : view.font());
    const int margin = heading ? 2 * headingTextMargin(view) : 2 * cellTextMargin(view) + 1;
    return metrics.horizontalAdvance(text) + margin > cellWidth;
}

} // namespace GridFitting
