// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The reading of stored texts shared by FieldText's files: FieldText.cpp
// gives the cells' texts and numbers, FieldTextNumbers.cpp writes and rounds
// number texts, FieldTextDates.cpp reads and writes dates.

#include "FieldText.h"

#include <QByteArrayView>
#include <QString>

#include <charconv>
#include <system_error>

namespace FieldText {

inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

inline bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

inline QByteArrayView trimmed(QByteArrayView text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && isSpace(text[b]))
        ++b;
    while (e > b && isSpace(text[e - 1]))
        --e;
    return text.sliced(b, e - b);
}

// Parses the whole text as a number ("12.5", "-3", "1e3"); false otherwise.
inline bool wholeNumber(QByteArrayView text, double &value)
{
    text = trimmed(text);
    if (text.isEmpty())
        return false;
    const char *b = text.data();
    const char *e = b + text.size();
    if (*b == '+')
        ++b;
    const auto [end, ec] = std::from_chars(b, e, value, std::chars_format::general);
    return ec == std::errc() && end == e;
}

/// A decimal text without the zeros that end its fraction (nor a bare
/// point), and "0" for "-0".
QString stripZeros(QString text);

} // namespace FieldText
