// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

/// How a value shows in a result grid cell, by its field's ADO type code:
/// numbers rounded to two places, dates shortened to "2016-9-1", every other
/// text as it is. This is the grid's display rule, applied to what the data
/// layer reads; the data layer's own text of a value (FieldText::cellText,
/// readText) keeps every digit and the time of day, because the catalogue,
/// the sheets and the SQL the program builds rely on it. A NULL is no text
/// and never goes through this rule: the grids show it as a NULL cell.
namespace CellText {

enum class CellRule { Text, Number, Date };
/// The rule of a field type: Number for codes 2, 3, 4, 5, 6 and 131, Date
/// for code 7, Text otherwise.
CellRule ruleOf(int type);

/// The cell text of a value that readText gave, by its field's type code.
/// A timestamp or a server's date (codes 135 and 133, a server's datetime
/// and date) keeps its text unless its time is midnight: then it is a date,
/// shown by the date rule.
QString displayText(int type, const QString &value);

/// Cell text of a number column: the number at the start of the text (0 for
/// none) rounded half away from zero to two places, printed with at most 13
/// significant digits, "1e+013" style from a magnitude of 10^13 on.
QString numberText(QStringView value);
/// Cell text of a date column: the date part of "YYYY-MM-DD[ hh:mm:ss]" as
/// "2016-9-1"; text that is not such a date gives the earliest date, "100-1-1".
QString dateText(QStringView value);
/// Cell text of a timestamp column: a date whose time of day is midnight
/// ("1982-03-14 00:00:00") as dateText shows it, "1982-3-14"; any other text
/// as it is.
QString timestampText(const QString &value);

/// The number at the start of the text, read the way strtod reads it in the
/// C locale (leading white space, sign, digits, fraction, exponent,
/// hexadecimal, inf, nan; beyond the double's range ±inf); 0 when the text
/// starts with no number. The one reading of a leading number: the grid's
/// number rule and the data layer's stored texts both use it.
double leadingNumber(QByteArrayView text);
double leadingNumber(QStringView text);
/// x rounded to two decimal places, half away from zero; a value stored just
/// below a half (1.005, 2.675) rounds up.
double roundTwoPlaces(double x);
/// At most 13 significant digits, no trailing zeros or point, exponent form
/// with a sign and at least three digits ("1e+013") from 10^13 on.
QString formatNumber(double value);

/// Writes a result of roundTwoPlaces as formatNumber prints it, into
/// [out, end) (48 bytes are enough); returns the end of the text.
char *writeRounded(char *out, char *end, double rounded);
/// Writes "year-month-day" without leading zeros; returns the end.
char *writeDate(char *out, int year, int month, int day);

} // namespace CellText
