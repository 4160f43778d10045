// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class GridModel;

/// Writing a grid's texts to a file.
namespace GridExport {

/// Why a write failed.
enum class Failure { None, Create, Write, Replace };

/// Writes every row and column of the grid, heading rows included, as CSV:
/// fields separated by commas, lines ended by CR LF, a field quoted (its
/// quotes doubled) when it holds a comma, a quote or a line break, the
/// whole in UTF-8 after a byte-order mark. A NULL cell is an empty field,
/// an empty text the field "" (so that the two read back apart). The texts
/// go to a temporary file beside path that replaces path only once it is
/// complete, so a failure leaves neither a half-written file nor a changed
/// old one. systemError receives the system's own description of a failure.
Failure writeCsv(const GridModel &model, const QString &path, QString *systemError = nullptr);

/// The text in double quotes, its own quotes doubled, as CSV and
/// tab-separated readers take a field that holds separators.
QString quotedField(const QString &text);

/// One CSV field as writeCsv writes a cell's text ("" for the empty text).
QString csvField(const QString &text);

} // namespace GridExport
