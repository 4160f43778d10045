// SPDX-License-Identifier: GPL-3.0-or-later
// Number texts: a double written with a fixed number of decimals, a half
// rounded away from zero, the number such a text reads back as, and a
// decimal text rounded digit by digit.
#include "FieldTextReading.h"

#include "components/text/CellText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace FieldText {

namespace {

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};

// |value| × 10^decimals rounded to a whole number, a half away from zero.
// The product's rounding error is recovered exactly with fma, so the result
// is that of the exact product. False when the product is too large (or
// not a number) for this: 2^52 and more.
bool scaledRounded(double value, int decimals, std::int64_t &scaled)
{
    const double scale = kPowersOfTen[decimals];
    const double magnitude = std::fabs(value);
    const double product = magnitude * scale;
    if (!(product < 4503599627370496.0))
        return false;
    const double error = std::fma(magnitude, scale, -product); // exact product − product
    const double whole = std::floor(product);
    // The exact product is whole + (product − whole) + error; it rounds up
    // when (product − whole) − 0.5 ≥ −error. The subtraction is exact where
    // it can decide the comparison.
    const double aboveHalf = (product - whole) - 0.5;
    scaled = static_cast<std::int64_t>(whole) + (aboveHalf >= -error ? 1 : 0);
    return true;
}

// Whether value lies exactly half way between two texts of so many decimals.
bool isHalfWay(double value, int decimals)
{
    const double shifted = std::ldexp(std::fabs(value), decimals + 1);
    return std::isfinite(shifted) && shifted == std::trunc(shifted) && std::fmod(shifted, 2.0) == 1.0;
}

// Adds one unit in the last digit of the decimal text [begin, end) (a
// sign, digits, maybe a point); returns the new end.
char *incrementMagnitude(char *begin, char *end)
{
    char *p = end - 1;
    for (; p >= begin && *p != '-'; --p) {
        if (*p == '.')
            continue;
        if (*p != '9') {
            ++*p;
            return end;
        }
        *p = '0';
    }
    // All nines: a new leading 1 after the sign.
    char *first = p + 1;
    std::memmove(first + 1, first, static_cast<std::size_t>(end - first));
    *first = '1';
    return end + 1;
}

} // namespace

QString stripZeros(QString text)
{
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

QString currencyText(double value)
{
    char buffer[fixedTextCapacity];
    return stripZeros(QString::fromLatin1(buffer, writeFixed(buffer, value, 4) - buffer));
}

char *writeFixed(char *out, double value, int decimals)
{
    decimals = std::clamp(decimals, 0, 8);
    if (std::isnan(value)) {
        std::memcpy(out, "nan", 3);
        return out + 3;
    }
    if (value == 0)
        value = 0.0; // no sign on negative zero
    std::int64_t scaled = 0;
    if (scaledRounded(value, decimals, scaled)) {
        if (value < 0)
            *out++ = '-';
        char digits[24];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + scaled % 10);
            scaled /= 10;
        } while (scaled > 0);
        while (count <= decimals)
            digits[count++] = '0';
        while (count > 0) {
            *out++ = digits[--count];
            if (count == decimals && decimals > 0)
                *out++ = '.';
        }
        return out;
    }
    // Large values and infinities: exact digits from to_chars, which sends
    // a half to the even neighbour. A half is printed with one decimal
    // more (exact, ending in 5), which is then dropped and rounded away.
    char *end = out + fixedTextCapacity;
    if (!isHalfWay(value, decimals))
        return std::to_chars(out, end, value, std::chars_format::fixed, decimals).ptr;
    char *last = std::to_chars(out, end, value, std::chars_format::fixed, decimals + 1).ptr - 1;
    if (decimals == 0)
        --last; // the point goes with the dropped digit
    return incrementMagnitude(out, last);
}

double fixedValue(double value, int decimals)
{
    decimals = std::clamp(decimals, 0, 8);
    std::int64_t scaled = 0;
    if (!std::isnan(value) && scaledRounded(value, decimals, scaled)) {
        // The text is scaled with a point before its last digits; as it is
        // exact, dividing gives the double that reading the text gives.
        const double magnitude = static_cast<double>(scaled) / kPowersOfTen[decimals];
        return value < 0 ? -magnitude : magnitude;
    }
    char buffer[fixedTextCapacity];
    const char *end = writeFixed(buffer, value, decimals);
    return CellText::leadingNumber(QByteArrayView(buffer, end - buffer));
}

bool fixedDecimalText(QByteArrayView text, int decimals, QString &out)
{
    text = trimmed(text);
    qsizetype pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
        negative = text[pos] == '-';
        ++pos;
    }
    QByteArray digits; // integer digits, then exactly `decimals` fraction digits
    qsizetype intDigits = 0;
    while (pos < text.size() && isDigit(text[pos])) {
        digits.append(text[pos++]);
        ++intDigits;
    }
    qsizetype fracDigits = 0;
    bool roundUp = false;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        while (pos < text.size() && isDigit(text[pos])) {
            if (fracDigits < decimals)
                digits.append(text[pos]);
            else if (fracDigits == decimals)
                roundUp = text[pos] >= '5';
            ++fracDigits;
            ++pos;
        }
    }
    if (pos != text.size() || (intDigits == 0 && fracDigits == 0))
        return false;
    for (qsizetype i = fracDigits; i < decimals; ++i)
        digits.append('0');
    if (intDigits == 0) {
        digits.prepend('0');
        intDigits = 1;
    }
    if (roundUp) {
        qsizetype i = digits.size() - 1;
        while (i >= 0 && digits[i] == '9') {
            digits[i] = '0';
            --i;
        }
        if (i >= 0) {
            digits[i] = static_cast<char>(digits[i] + 1);
        } else {
            digits.prepend('1');
            ++intDigits;
        }
    }
    // Drop leading zeros of the integer part, keeping one.
    qsizetype lead = 0;
    while (lead < intDigits - 1 && digits[lead] == '0')
        ++lead;
    digits.remove(0, lead);
    intDigits -= lead;
    const bool zero = digits.count('0') == digits.size();
    QByteArray result;
    if (negative && !zero)
        result.append('-');
    result.append(digits.left(intDigits));
    if (decimals > 0) {
        result.append('.');
        result.append(digits.mid(intDigits));
    }
    out = QString::fromLatin1(result);
    return true;
}

} // namespace FieldText
