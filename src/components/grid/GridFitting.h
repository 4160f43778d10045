// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class GridModel;
class QWidget;

/// Measuring a grid's texts as its cells and headings draw them (headings
/// in bold): how wide a column must be for its texts, and whether a text is
/// cut off in its cell. view gives the font and the style's margins.
namespace GridFitting {

/// Width for the column's headings (its fixed rows) and the values of at
/// most sampleRows rows below them: the first ones, and some spread evenly
/// over the rest, so that a long result costs no more to fit than a short one.
int sampledWidth(const GridModel &model, const QWidget &view, int column, int sampleRows);

/// Width for the column's headings and every one of its values.
int fullWidth(const GridModel &model, const QWidget &view, int column);

/// Whether text does not show whole in a cell of the given width: it is
/// too wide or has more than one line.
bool textCutOff(const QWidget &view, const QString &text, bool heading, int cellWidth);

} // namespace GridFitting
