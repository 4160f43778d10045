// SPDX-License-Identifier: GPL-3.0-or-later
// The record set's number and date texts are made by hand rather than by
// printf; these tests hold them to what QString::asprintf prints, over
// chosen boundaries and over many generated values.
#include "components/data/FieldText.h"
#include "components/data/RecordTable.h"
#include "components/text/AdoType.h"
#include "components/text/CellText.h"

#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

// Builds the text in a stack buffer of FieldText::fixedTextCapacity; writeFixed returns the end of
// what it wrote, so subtracting the buffer start gives the length and no terminator is needed.
QString fixedText(double value, int decimals)
{
    char buffer[FieldText::fixedTextCapacity];
    return QString::fromLatin1(buffer, FieldText::writeFixed(buffer, value, decimals) - buffer);
}

// Same double, sign of zero included; NaN equals NaN.
bool sameDouble(double a, double b)
{
    // NaN never compares equal to itself, so two NaNs count as the same whatever their sign or
    // payload, and NaN against a number never does.
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    // The bytes are compared instead of using ==, because == treats 0.0 and -0.0 as equal while
    // their texts differ ("0.00" and "-0.00").
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Values of the kinds that give trouble: halves at every decimal place
// (k / 2^n), prices with a trailing 5, random bit patterns, large values.
std::vector<double> generatedValues()
{
    // A fixed seed makes every run draw the same 400000 values, so a failure reported with its
    // value repeats on the next run.
    std::mt19937_64 random(20240611);
    std::vector<double> values;
    values.reserve(400000);
    for (int i = 0; i < 400000; ++i) {
        double v = 0;
        // Each i takes one of five kinds, and odd i are negated below; since 5 and 2 share no
        // factor, every kind appears with both signs.
        switch (i % 5) {
        case 0:
            // An integer below 2e9 scaled by 2^-n with n from 0 to 13 has at most n binary
            // fraction bits and so an exact decimal of n places. For example 5 * 2^-3 = 0.625 is
            // an exact tie when rounded to 2 decimals.
            v = std::ldexp(double(random() % 2000000000), -int(random() % 14));
            break;
        case 1:
            // A signed count of thousandths plus 0, 0.005 or 0.01. For example 1230 gives 1.230 +
            // 0.005 = 1.235, whose stored double lies just off the half, so the rounded digit
            // depends on the exact binary value.
            v = double(std::int64_t(random() % 20000000) - 10000000) / 1000.0 + 0.005 * double(random() % 3);
            break;
        case 2: {
            // 64 random bits reinterpreted as a double give NaNs, infinities, subnormals and huge
            // exponents.
            const std::uint64_t bits = random();
            std::memcpy(&v, &bits, sizeof v);
            break;
        }
        case 3:
            // A value below 2^53 is held exactly in the mantissa, then scaled by 2^-30 up to 2^9.
            v = std::ldexp(double(random() % (1ull << 53)), int(random() % 40) - 30);
            break;
        default:
            // An 8-digit fraction times a power of ten from 10^-4 to 10^11.
            v = double(std::int64_t(random() % 100000000)) / 100000000.0 * std::pow(10.0, int(random() % 16) - 4);
            break;
        }
        // Negation also flips the sign bit of a NaN or a zero, which is why sameDouble compares
        // bits.
        values.push_back(i % 2 ? -v : v);
    }
    return values;
}

} // namespace

class TestFieldText : public QObject
{
    Q_OBJECT

private slots:
    void fixedMatchesPrintf_data();
    void fixedMatchesPrintf();
    void fixedMatchesPrintfOverGeneratedValues();
    void cellTextNumberMatchesText();
    void dateTimeText_data();
    void dateTimeText();
};

// The rows are exact binary halves at 8, 4, 2 and 0 places, decimals whose doubles fall just
// beside a half, carries through nines, values around 2^53, the extremes of the type, and
// non-finite values.
void TestFieldText::fixedMatchesPrintf_data()
{
    QTest::addColumn<double>("value");
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        const char *name;
        double value;
    } rows[] = {
        {"zero", 0.0},
        {"negative zero", -0.0},
        {"tiny negative", -1e-10},
        {"half of the last place, 8", 0.000000005},
        {"exact half at 8 (2^-9)", 0.001953125},
        {"exact half at 8, negative", -12.001953125},
        {"exact half at 4 (2^-5)", 0.03125},
        {"exact half at 4, large", 987906.40625},
        {"exact half at 2", 0.125},
        {"exact half at 0", 2.5},
        {"exact half at 0, odd", 3.5},
        {"1.005", 1.005},
        {"2.675", 2.675},
        {"12.5", 12.5},
        {"1234.5678", 1234.5678},
        {"carry through nines", 9.99999999999},
        {"below the exact range, 8", 45035996.27370495},
        {"above the exact range, 8", 45035996.27370497},
        {"half above the exact range", 99999999.5},
        {"many nines, half", 9007199254740991.0 / 2.0},
        {"2^53", 9007199254740992.0},
        {"1e22", 1e22},
        {"largest", std::numeric_limits<double>::max()},
        {"smallest subnormal", std::numeric_limits<double>::denorm_min()},
        {"infinity", inf},
        {"negative infinity", -inf},
        {"nan", std::numeric_limits<double>::quiet_NaN()},
        {"negative nan", -std::numeric_limits<double>::quiet_NaN()},
    };
    // Each row is named by its text, and fixedMatchesPrintf runs every decimal count from 0 to 8
    // on it.
    for (const auto &row : rows)
        QTest::newRow(row.name) << row.value;
}

void TestFieldText::fixedMatchesPrintf()
{
    QFETCH(double, value);
    // For each decimal count, the hand-made text must equal printf's text. fixedValue must also be
    // bit for bit the number that leadingNumber parses back from that printf text.
    for (int decimals = 0; decimals <= 8; ++decimals) {
        const QString expected = QString::asprintf("%.*f", decimals, value);
        QCOMPARE(fixedText(value, decimals), expected);
        const double read = CellText::leadingNumber(expected.toLatin1());
        // The message names the decimal count because the data row alone does not tell which pass
        // failed.
        QVERIFY2(sameDouble(FieldText::fixedValue(value, decimals), read),
                 qPrintable(QStringLiteral("decimals %1").arg(decimals)));
    }
}

void TestFieldText::fixedMatchesPrintfOverGeneratedValues()
{
    // This makes 800000 comparisons. QFAIL is used instead of QCOMPARE so the message carries the
    // value at 17 significant digits, enough to rebuild the exact double.
    for (const double value : generatedValues()) {
        for (const int decimals : {4, 8}) {
            const QString expected = QString::asprintf("%.*f", decimals, value);
            const QString made = fixedText(value, decimals);
            if (made != expected)
                QFAIL(qPrintable(QStringLiteral("%1 with %2 decimals: %3, printf %4")
                                     .arg(value, 0, 'g', 17)
                                     .arg(decimals)
                                     .arg(made, expected)));
            const double read = CellText::leadingNumber(expected.toLatin1());
            if (!sameDouble(FieldText::fixedValue(value, decimals), read))
                QFAIL(qPrintable(QStringLiteral("value of %1 with %2 decimals").arg(value, 0, 'g', 17).arg(decimals)));
        }
    }
}

// The number a cell's text starts with, had without the text, is the one
// the text reads as, for every number field type and every stored kind.
void TestFieldText::cellTextNumberMatchesText()
{
    // All nine numeric field types are checked against the same table.
    const int types[] = {AdoType::SmallInt, AdoType::Integer, AdoType::UnsignedTinyInt,
                         AdoType::BigInt,   AdoType::Single,  AdoType::Double,
                         AdoType::Decimal,  AdoType::Numeric, AdoType::Currency};
    RecordTable table;
    table.addColumn(QStringLiteral("v"));
    const std::vector<double> values = generatedValues();
    // The first 60000 generated values are used.
    const qsizetype count = 60000;
    for (qsizetype i = 0; i < count; ++i) {
        const double v = values[size_t(i)];
        // The stored kinds cycle through null, integer, real and integral real. Because 4 and 5
        // share no factor, each stored kind receives every generated kind.
        switch (i % 4) {
        case 0:
            table.appendNull(0);
            break;
        case 1:
            // Converting NaN, infinity or a magnitude past int64 to int64 is undefined. Those
            // values store the row index instead, and 9e18 stays below the int64 maximum of about
            // 9.22e18.
            table.appendInteger(0, std::isfinite(v) && std::fabs(v) < 9e18 ? std::int64_t(v) : std::int64_t(i));
            break;
        case 2:
            table.appendReal(0, v);
            break;
        default:
            // trunc keeps NaN and infinity, and turns -0.5 into -0.0, which tests the sign of
            // zero.
            table.appendReal(0, std::trunc(v));
            break;
        }
        table.finishRow();
    }
    // The last row stores text, which cellTextNumber must refuse for every type.
    table.appendText(0, "12.5", 4);
    table.finishRow();

    for (const int type : types) {
        // Rows where cellTextNumber declines are skipped, not failed; the count shows whether any
        // row took the fast path.
        int fast = 0;
        for (int row = 0; row < table.rowCount(); ++row) {
            double number = 0;
            if (!FieldText::cellTextNumber(type, table, row, 0, number))
                continue;
            ++fast;
            const QString text = FieldText::cellText(type, table, row, 0);
            const double expected = CellText::leadingNumber(text.toUtf8());
            // The signbit check is needed because == would let a fast -0.0 pass against text
            // reading as 0.0.
            if (number != expected || std::signbit(number) != std::signbit(expected))
                QFAIL(qPrintable(QStringLiteral("type %1, row %2: text %3 reads %4, fast %5")
                                     .arg(type)
                                     .arg(row)
                                     .arg(text)
                                     .arg(expected, 0, 'g', 17)
                                     .arg(number, 0, 'g', 17)));
        }
        // Without this check, a type whose fast path declined every row would pass while testing
        // nothing.
        QVERIFY2(fast > 0, qPrintable(QStringLiteral("type %1").arg(type)));
        double number = 0;
        QVERIFY(!FieldText::cellTextNumber(type, table, table.rowCount() - 1, 0, number)); // a stored text
    }
}

void TestFieldText::dateTimeText_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::addColumn<int>("second");
    // Year is printed with plain %d, so year 0 gives "0-01-01 00:00:00" and year 100 gives
    // "100-01-01 01:02:03"; every other field is padded to two digits.
    QTest::newRow("ordinary") << 2016 << 9 << 1 << 0 << 0 << 0;
    QTest::newRow("end of year") << 2015 << 12 << 31 << 23 << 59 << 59;
    QTest::newRow("year 0") << 0 << 1 << 1 << 0 << 0 << 0;
    QTest::newRow("year 100") << 100 << 1 << 1 << 1 << 2 << 3;
    QTest::newRow("year 9999") << 9999 << 12 << 31 << 12 << 0 << 0;
    QTest::newRow("day zero of the type") << 1899 << 12 << 30 << 10 << 5 << 7;
}

void TestFieldText::dateTimeText()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(int, hour);
    QFETCH(int, minute);
    QFETCH(int, second);
    FieldText::DateTime value;
    value.year = year;
    value.month = month;
    value.day = day;
    value.hour = hour;
    value.minute = minute;
    value.second = second;
    QCOMPARE(FieldText::dateTimeText(value),
             QString::asprintf("%d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second));
}

// No application object is created, because nothing here needs an event loop.
QTEST_APPLESS_MAIN(TestFieldText)
#include "test_fieldtext.moc"
