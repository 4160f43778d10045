// SPDX-License-Identifier: GPL-3.0-or-later
#include "CellText.h"

#include "AdoType.h"

#include <QDate>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace CellText {

CellRule ruleOf(int type)
{
    switch (type) {
    case AdoType::SmallInt:
    case AdoType::Integer:
    case AdoType::Single:
    case AdoType::Double:
    case AdoType::Currency:
    case AdoType::Numeric:
        return CellRule::Number;
    case AdoType::Date:
        return CellRule::Date;
    default:
        return CellRule::Text;
    }
}

namespace {

bool isCSpace(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// strtod in the C locale, whatever locale the application set: the decimal
// point of stored numbers is always '.'.
double strtodC(const char *text)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return strtod_l(text, nullptr, cLocale);
}

// Writes x as by "%.13g" with the exponent widened to three digits.
char *writeNumber(char *out, char *end, double value)
{
    if (value == 0.0) { // also -0, which a tiny negative value rounds to
        *out++ = '0';
        return out;
    }
    const auto result = std::to_chars(out, end, value, std::chars_format::general, 13);
    char *last = result.ptr;
    char *e = out;
    while (e < last && *e != 'e')
        ++e;
    if (e == last)
        return last;
    // e, sign, then the exponent's digits: pad them to three.
    char *digits = e + 2;
    const long width = last - digits;
    if (width >= 3)
        return last;
    const long pad = 3 - width;
    for (char *p = last - 1; p >= digits; --p)
        p[pad] = *p;
    for (long i = 0; i < pad; ++i)
        digits[i] = '0';
    return last + pad;
}

QString latin1(const char *begin, const char *end)
{
    return QString::fromLatin1(begin, end - begin);
}

// Reads up to maxDigits decimal digits (at least one) at text[pos].
bool readDigits(QStringView text, qsizetype &pos, int maxDigits, int &value)
{
    value = 0;
    int count = 0;
    while (pos < text.size() && count < maxDigits) {
        const char16_t c = text[pos].unicode();
        if (c < u'0' || c > u'9')
            break;
        value = value * 10 + (c - u'0');
        ++pos;
        ++count;
    }
    if (count == 0)
        return false;
    // More digits than the field holds: not this format.
    return !(pos < text.size() && text[pos].unicode() >= u'0' && text[pos].unicode() <= u'9');
}

bool expect(QStringView text, qsizetype &pos, char16_t c)
{
    if (pos < text.size() && text[pos].unicode() == c) {
        ++pos;
        return true;
    }
    return false;
}

// "YYYY-MM-DD", optionally followed by " hh:mm[:ss[.fff]]", within the date
// type's range (years 100 to 9999). This is not the data layer's reading of
// stored dates (FieldText::readStoredDateTime), and must not become it: that
// one takes whatever a database stores (slashes, a bare time, zones, day
// numbers, years from 0) and prints it as "YYYY-MM-DD hh:mm:ss"; this one is
// the grid's rule on that printed text, where anything else, a year before
// 100 included, shows as the date type's earliest date.
bool readShownDate(QStringView text, int &year, int &month, int &day)
{
    qsizetype pos = 0;
    if (!readDigits(text, pos, 4, year) || !expect(text, pos, u'-') || !readDigits(text, pos, 2, month)
        || !expect(text, pos, u'-') || !readDigits(text, pos, 2, day))
        return false;
    if (year < 100 || !QDate::isValid(year, month, day))
        return false;
    if (pos == text.size())
        return true;
    if (!expect(text, pos, u' ') && !expect(text, pos, u'T'))
        return false;
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (!readDigits(text, pos, 2, hour) || !expect(text, pos, u':') || !readDigits(text, pos, 2, minute))
        return false;
    if (expect(text, pos, u':')) {
        if (!readDigits(text, pos, 2, second))
            return false;
        if (expect(text, pos, u'.')) {
            const qsizetype start = pos;
            while (pos < text.size() && text[pos].unicode() >= u'0' && text[pos].unicode() <= u'9')
                ++pos;
            if (pos == start)
                return false;
        }
    }
    return pos == text.size() && hour < 24 && minute < 60 && second < 60;
}

char *writeUnsigned(char *out, int value)
{
    char digits[12];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (n > 0)
        *out++ = digits[--n];
    return out;
}

// An integer of at most 13 digits without leading zeros prints by the
// number rule exactly as it stands, so its text can be kept as it is.
bool keepsItsText(QStringView text)
{
    qsizetype pos = 0;
    if (!text.isEmpty() && text[0] == u'-')
        pos = 1;
    const qsizetype digits = text.size() - pos;
    if (digits < 1 || digits > 13)
        return false;
    if (text[pos] == u'0')
        return digits == 1 && pos == 0;
    for (; pos < text.size(); ++pos) {
        if (text[pos].unicode() < u'0' || text[pos].unicode() > u'9')
            return false;
    }
    return true;
}

} // namespace

// Writes a result of roundTwoPlaces as writeNumber does. A whole number of
// hundredths k below 10^13 has at most 13 significant digits, and the
// double nearest k / 100 lies far closer to it than half the 13th digit, so
// its "%.13g" text is k's digits with the point before the last two and
// trailing zeros dropped; those are written straight from k.
char *writeRounded(char *out, char *end, double rounded)
{
    const double magnitude = std::fabs(rounded);
    if (rounded != 0.0 && magnitude < 1e11) {
        const long long hundredths = std::llround(magnitude * 100.0);
        if (static_cast<double>(hundredths) / 100.0 == magnitude) {
            if (rounded < 0)
                *out++ = '-';
            out = std::to_chars(out, end, hundredths / 100).ptr;
            const int cents = static_cast<int>(hundredths % 100);
            if (cents != 0) {
                *out++ = '.';
                *out++ = static_cast<char>('0' + cents / 10);
                if (cents % 10 != 0)
                    *out++ = static_cast<char>('0' + cents % 10);
            }
            return out;
        }
    }
    return writeNumber(out, end, rounded);
}

char *writeDate(char *out, int year, int month, int day)
{
    out = writeUnsigned(out, year);
    *out++ = '-';
    out = writeUnsigned(out, month);
    *out++ = '-';
    return writeUnsigned(out, day);
}

double leadingNumber(QByteArrayView text)
{
    qsizetype start = 0;
    while (start < text.size() && isCSpace(char16_t(uchar(text[start]))))
        ++start;
    // A number is plain ASCII without blanks: nothing past that run counts.
    qsizetype stop = start;
    while (stop < text.size() && uchar(text[stop]) < 128 && !isCSpace(char16_t(uchar(text[stop]))))
        ++stop;
    const char *const begin = text.data() + start;
    const char *const end = text.data() + stop;
    const char *p = begin;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    if (p == end || *p == '+' || *p == '-')
        return 0.0;
    // Hexadecimal text and values beyond the double's range are rare enough
    // to take the slower C library path, which handles them as strtod does;
    // from_chars reads neither.
    bool slowPath = p + 1 < end && p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
    double value = 0.0;
    if (!slowPath) {
        const auto result = std::from_chars(p, end, value, std::chars_format::general);
        if (result.ec == std::errc::invalid_argument)
            return 0.0;
        slowPath = result.ec == std::errc::result_out_of_range;
    }
    if (slowPath) {
        const std::string copy(begin, end); // strtod needs the terminating zero
        return strtodC(copy.c_str());
    }
    return negative ? -value : value;
}

double leadingNumber(QStringView text)
{
    qsizetype start = 0;
    while (start < text.size() && isCSpace(text[start].unicode()))
        ++start;
    // A number is plain ASCII without blanks: copy that run only.
    qsizetype stop = start;
    while (stop < text.size() && text[stop].unicode() < 128 && !isCSpace(text[stop].unicode()))
        ++stop;
    const qsizetype length = stop - start;
    char small[128];
    std::string large;
    char *buffer = small;
    if (length > qsizetype(sizeof small)) {
        large.resize(size_t(length));
        buffer = large.data();
    }
    for (qsizetype i = 0; i < length; ++i)
        buffer[i] = char(text[start + i].unicode());
    return leadingNumber(QByteArrayView(buffer, length));
}

double roundTwoPlaces(double x)
{
    if (x == 0.0 || !std::isfinite(x))
        return x == 0.0 ? 0.0 : x;
    // From 2^52 / 100 on, a double holds no fraction of a cent: the value is
    // its own rounding, and |x| × 100 could overflow to infinity.
    if (std::fabs(x) >= 4503599627370496.0 / 100.0)
        return x;
    const double m = std::fabs(x) * 100.0 + 0.000000000001;
    const double k = std::floor(m);
    const double f = m - k;
    const double r = (f >= 0.5 ? k + 1.0 : k) / 100.0;
    return x < 0.0 ? -r : r;
}

QString formatNumber(double value)
{
    char buffer[48];
    return latin1(buffer, writeNumber(buffer, buffer + sizeof buffer, value));
}

QString numberText(QStringView value)
{
    return formatNumber(roundTwoPlaces(leadingNumber(value)));
}

QString dateText(QStringView value)
{
    int year = 100;
    int month = 1;
    int day = 1;
    if (!readShownDate(value, year, month, day)) {
        year = 100;
        month = 1;
        day = 1;
    }
    char buffer[16];
    return latin1(buffer, writeDate(buffer, year, month, day));
}

QString timestampText(const QString &value)
{
    int year = 0;
    int month = 0;
    int day = 0;
    if (!readShownDate(value, year, month, day))
        return value;
    // Past the date only separators and zeros: the time is midnight.
    for (qsizetype i = 10; i < value.size(); ++i) {
        const char16_t c = value[i].unicode();
        if (c >= u'1' && c <= u'9')
            return value;
    }
    char buffer[16];
    return latin1(buffer, writeDate(buffer, year, month, day));
}

QString displayText(int type, const QString &value)
{
    switch (ruleOf(type)) {
    case CellRule::Number:
        return keepsItsText(value) ? value : numberText(value);
    case CellRule::Date:
        return dateText(value);
    case CellRule::Text:
        break;
    }
    return type == AdoType::DBTimeStamp || type == AdoType::DBDate ? timestampText(value) : value;
}

} // namespace CellText
