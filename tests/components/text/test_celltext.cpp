// SPDX-License-Identifier: GPL-3.0-or-later
// The cell text rules of the result grid, as tables of value → cell text.
#include "components/text/AdoType.h"
#include "components/text/CellText.h"

#include <QTest>

#include <cstdlib>
#include <limits>
#include <locale.h>

// Each rule is tested as a pair of slots: the _data slot builds rows of input text and expected
// result, and QTest runs the matching slot once per row, fetching that row's columns with QFETCH.
class TestCellText : public QObject
{
    Q_OBJECT

private slots:
    void numberRule_data();
    void numberRule();
    void dateRule_data();
    void dateRule();
    void ruleByTypeCode_data();
    void ruleByTypeCode();
    void timestampRule_data();
    void timestampRule();
    void leadingNumber_data();
    void leadingNumber();
};

// The rows pair a value's text with the cell text the number rule should give. The same rows are
// checked through numberText and through displayText for two number codes, so one table covers
// every number column.
void TestCellText::numberRule_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    // Integers as readText prints them.
    QTest::newRow("integer") << "42"
                             << "42";
    QTest::newRow("negative integer") << "-17"
                                      << "-17";
    QTest::newRow("zero") << "0"
                          << "0";
    QTest::newRow("large integer") << "9876543210"
                                   << "9876543210";
    QTest::newRow("13-digit integer") << "-1234567890123"
                                      << "-1234567890123";
    // Fourteen digits are one more than the 13 significant digits allowed, so 12345678901234 keeps
    // 1234567890123 (the dropped 4 rounds down) and switches to exponent form with a three-digit
    // exponent: 1.234567890123e+013.
    QTest::newRow("14-digit integer") << "12345678901234"
                                      << "1.234567890123e+013";
    // The text is read as a number, so leading zeros vanish; "-0" below likewise prints as plain
    // "0".
    QTest::newRow("leading zeros") << "007"
                                   << "7";
    QTest::newRow("negative zero") << "-0"
                                   << "0";
    // Doubles and decimals arrive with 8 decimals.
    QTest::newRow("double 12.5") << "12.50000000"
                                 << "12.5";
    QTest::newRow("money 3") << "3"
                             << "3";
    QTest::newRow("whole double") << "3.00000000"
                                  << "3";
    // At most two decimals are kept and trailing zeros are trimmed: 1234.5678 becomes 1234.57,
    // just as 12.50000000 becomes 12.5 and 3.00000000 becomes 3.
    QTest::newRow("two places kept") << "1234.56780000"
                                     << "1234.57";
    QTest::newRow("single, 4 decimals") << "1.7500"
                                        << "1.75";
    // Half away from zero, with values stored just below a half rounding up.
    QTest::newRow("1.005") << "1.00500000"
                           << "1.01";
    QTest::newRow("2.675") << "2.67500000"
                           << "2.68";
    // The negative mirror rounds away from zero to -2.68; rounding toward positive infinity would
    // have given -2.67.
    QTest::newRow("-2.675") << "-2.67500000"
                            << "-2.68";
    QTest::newRow("0.125") << "0.12500000"
                           << "0.13";
    QTest::newRow("-0.125") << "-0.12500000"
                            << "-0.13";
    // The third decimal 4 is below a half, so the value rounds down to 0.12.
    QTest::newRow("below half") << "0.12490000"
                                << "0.12";
    // 0.005 is the smallest positive value that still shows as 0.01; the negative row below
    // mirrors it to -0.01.
    QTest::newRow("0.005") << "0.00500000"
                           << "0.01";
    QTest::newRow("-0.005") << "-0.00500000"
                            << "-0.01";
    // A tiny negative value rounds to zero and prints without a sign.
    QTest::newRow("-0.001") << "-0.00100000"
                            << "0";
    // At most 13 significant digits; exponent form with three digits from 1e13.
    QTest::newRow("13 digits") << "123456789012.34500000"
                               << "123456789012.4";
    // 9999999999999 has exactly 13 digits, so it stays in fixed form.
    QTest::newRow("just below 1e13") << "9999999999999.00000000"
                                     << "9999999999999";
    // 1e13 is the first whole number with 14 digits, so it prints in exponent form as 1e+013.
    QTest::newRow("1e13") << "10000000000000"
                          << "1e+013";
    QTest::newRow("-1e13") << "-10000000000000.00000000"
                           << "-1e+013";
    QTest::newRow("1.5e14") << "150000000000000"
                            << "1.5e+014";
    // Rounding to 13 significant digits carries 9999999999999.995 up to 10000000000000, and that
    // rounded value is what crosses into exponent form.
    QTest::newRow("rounds up to 1e13") << "9999999999999.99500000"
                                       << "1e+013";
    // Exponents that already have three digits are printed as they are: 1e+100.
    QTest::newRow("1e100") << "1e100"
                           << "1e+100";
    // Near the top of the double range the value is its own rounding.
    QTest::newRow("1e308") << "1e308"
                           << "1e+308";
    // The lowest double keeps 13 significant digits: 1.797693134862 followed by a 3 that rounds
    // down, giving -1.797693134862e+308.
    QTest::newRow("-1.7976931348623157e308") << "-1.7976931348623157e308"
                                             << "-1.797693134862e+308";
    // The number at the start of the text, as strtod reads it; none gives 0.
    QTest::newRow("NULL") << ""
                          << "0";
    // Text with no number at its start reads as 0 and prints as "0".
    QTest::newRow("no number") << "abc"
                               << "0";
    // strtod stops at the first letter and takes 12.345, which then rounds half away from zero to
    // 12.35.
    QTest::newRow("number then text") << "12.345abc"
                                      << "12.35";
    QTest::newRow("leading blanks") << "  7.5"
                                    << "7.5";
    QTest::newRow("plus sign") << "+2.5"
                               << "2.5";
    // Only one optional sign is accepted, so "+-2.5" has no number at its start and gives 0.
    QTest::newRow("two signs") << "+-2.5"
                               << "0";
    QTest::newRow("fraction only") << ".5"
                                   << "0.5";
    QTest::newRow("exponent") << "1.2345e2"
                              << "123.45";
    // strtod reads hexadecimal, so 0x10 is 16.
    QTest::newRow("hexadecimal") << "0x10"
                                 << "16";
    // A value beyond the double's range overflows to infinity, which prints as "inf".
    QTest::newRow("beyond double") << "1e999"
                                   << "inf";
    // Full-width digits are not ASCII digits, so no number is read and the result is 0.
    QTest::newRow("wide digits") << QStringLiteral("１２") << "0";
}

// Each row must give the same text from numberText and from displayText under both the Integer and
// the Double code.
void TestCellText::numberRule()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QCOMPARE(CellText::numberText(value), expected);
    // Every number column code gives the same text.
    QCOMPARE(CellText::displayText(AdoType::Integer, value), expected);
    QCOMPARE(CellText::displayText(AdoType::Double, value), expected);
}

// A valid date prints as year-month-day with no leading zeros and no time. Anything that is not a
// valid date, empty text included, gives the fallback 100-1-1.
void TestCellText::dateRule_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    // Month and day lose their leading zeros: 09 becomes 9 and 01 becomes 1.
    QTest::newRow("date and midnight") << "2016-09-01 00:00:00"
                                       << "2016-9-1";
    QTest::newRow("time dropped") << "2015-12-25 13:45:59"
                                  << "2015-12-25";
    QTest::newRow("date only") << "1988-03-14"
                               << "1988-3-14";
    QTest::newRow("last day") << "9999-12-31 23:59:59"
                              << "9999-12-31";
    QTest::newRow("leap day") << "2016-02-29 00:00:00"
                              << "2016-2-29";
    // Not a date: the earliest date of the date type.
    QTest::newRow("NULL") << ""
                          << "100-1-1";
    QTest::newRow("text") << "tomorrow"
                          << "100-1-1";
    // 2015 is not a leap year, so 29 February is rejected and gives the fallback; it is not rolled
    // over to 1 March.
    QTest::newRow("no leap day") << "2015-02-29 00:00:00"
                                 << "100-1-1";
    QTest::newRow("month 13") << "2016-13-01 00:00:00"
                              << "100-1-1";
    // Hour 24 is rejected outright rather than read as midnight of the next day.
    QTest::newRow("hour 24") << "2016-09-01 24:00:00"
                             << "100-1-1";
    // Year 99 is below the earliest year the rule accepts, so the result is the fallback, which is
    // that earliest date itself.
    QTest::newRow("before year 100") << "0099-12-31 00:00:00"
                                     << "100-1-1";
    // One extra character after the seconds makes the whole value invalid, so the full text must
    // match the date form.
    QTest::newRow("trailing text") << "2016-09-01 00:00:00x"
                                   << "100-1-1";
    // A five-digit year is rejected; the last valid year is 9999, as the "last day" row shows.
    QTest::newRow("five-digit year") << "20160-09-01"
                                     << "100-1-1";
}

void TestCellText::dateRule()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QCOMPARE(CellText::dateText(value), expected);
}

// The type code is stored as an int so displayText gets the raw column code. Number codes use the
// number rule, Date and DBDate use the date rule, DBTimeStamp uses the timestamp rule, and every
// other code keeps the text unchanged.
void TestCellText::ruleByTypeCode_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("smallint") << int(AdoType::SmallInt) << "7"
                              << "7";
    QTest::newRow("int") << int(AdoType::Integer) << "42"
                         << "42";
    // A Single arrives with four decimals but follows the same two-decimal rounding: 1.0050
    // becomes 1.01.
    QTest::newRow("single") << int(AdoType::Single) << "1.0050"
                            << "1.01";
    QTest::newRow("double") << int(AdoType::Double) << "12.50000000"
                            << "12.5";
    QTest::newRow("currency") << int(AdoType::Currency) << "3"
                              << "3";
    QTest::newRow("numeric") << int(AdoType::Numeric) << "1.00500000"
                             << "1.01";
    // Empty text under a number code gives "0", the same as numberText on empty text.
    QTest::newRow("numeric NULL") << int(AdoType::Numeric) << ""
                                  << "0";
    QTest::newRow("date 7") << int(AdoType::Date) << "2016-09-01 00:00:00"
                            << "2016-9-1";
    // Empty text under the Date code gives the fallback date, not empty text.
    QTest::newRow("date 7 NULL") << int(AdoType::Date) << ""
                                 << "100-1-1";
    // A timestamp at midnight is a date; one with a time keeps its text.
    QTest::newRow("timestamp 135 at midnight") << int(AdoType::DBTimeStamp) << "2016-09-01 00:00:00"
                                               << "2016-9-1";
    // A timestamp with a time is returned exactly as written, leading zeros included, unlike the
    // date rule, which would give 2016-9-1.
    QTest::newRow("timestamp 135 with a time") << int(AdoType::DBTimeStamp) << "2016-09-01 08:30:00"
                                               << "2016-09-01 08:30:00";
    // DBDate follows the date rule even when the value carries a midnight time.
    QTest::newRow("server date 133") << int(AdoType::DBDate) << "2016-09-01 00:00:00"
                                     << "2016-9-1";
    // Every other code keeps the text: decimals 14, bits, texts.
    QTest::newRow("decimal 14") << int(AdoType::Decimal) << "1.00500000"
                                << "1.00500000";
    // BigInt keeps all 14 digits as text, where numberText would give 1.234567890123e+013 for the
    // same digits.
    QTest::newRow("bigint 20") << int(AdoType::BigInt) << "12345678901234"
                               << "12345678901234";
    QTest::newRow("bit") << int(AdoType::Boolean) << "TRUE"
                         << "TRUE";
    // Text columns keep their leading and trailing blanks.
    QTest::newRow("text") << int(AdoType::VarWChar) << "  张伟 "
                          << "  张伟 ";
    // Empty text under a text code stays empty; it becomes neither "0" nor the fallback date.
    QTest::newRow("text NULL") << int(AdoType::VarWChar) << ""
                               << "";
}

void TestCellText::ruleByTypeCode()
{
    QFETCH(int, type);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QCOMPARE(CellText::displayText(type, value), expected);
}

// One reading of a leading number serves the grid's texts and the data
// layer's stored bytes: strtod's in the C locale. The cases where a reading
// by from_chars alone would differ (hexadecimal, beyond the double's range,
// vertical tab and form feed as blanks) are the ones that matter here.
void TestCellText::timestampRule_data()
{
    // Midnight written in any form (with a fraction, without seconds, or as a date alone)
    // collapses to the short date text. Any other time keeps the value exactly as written.
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("midnight") << "1982-03-14 00:00:00"
                              << "1982-3-14";
    QTest::newRow("midnight with fraction") << "1982-03-14 00:00:00.000"
                                            << "1982-3-14";
    QTest::newRow("midnight without seconds") << "1982-03-14 00:00"
                                              << "1982-3-14";
    QTest::newRow("date alone") << "1982-03-14"
                                << "1982-3-14";
    QTest::newRow("one second past") << "1982-03-14 00:00:01"
                                     << "1982-03-14 00:00:01";
    // Three milliseconds past midnight is not midnight, so the whole text is kept.
    QTest::newRow("a millisecond past") << "1982-03-14 00:00:00.003"
                                        << "1982-03-14 00:00:00.003";
    QTest::newRow("noon") << "1982-03-14 12:00:00"
                          << "1982-03-14 12:00:00";
    QTest::newRow("ten o'clock") << "2010-10-10 10:00:00"
                                 << "2010-10-10 10:00:00";
    // Text that is not a date passes through unchanged; dateText would give 100-1-1 for it.
    QTest::newRow("not a date") << "明天"
                                << "明天";
    // 30 February is not a date, so the text is kept as written rather than replaced by a
    // fallback.
    QTest::newRow("out of range day") << "1982-02-30 00:00:00"
                                      << "1982-02-30 00:00:00";
    // Empty text stays empty.
    QTest::newRow("empty") << ""
                           << "";
}

// A server's datetime shows as a date when its time is midnight, as the
// local file's dates do, and keeps its time otherwise.
void TestCellText::timestampRule()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QCOMPARE(CellText::timestampText(value), expected);
}

// The rows list the double expected from the number at the start of each text, including the edge
// cases of strtod: hexadecimal, overflow, underflow and the infinity word.
void TestCellText::leadingNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");

    // strtod returns this infinity, with the input's sign, when a value is beyond the double's
    // range.
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("no number") << "abc" << 0.0;
    QTest::newRow("number then text") << "12.5abc" << 12.5;
    // In the C locale, space, tab, LF, VT, FF and CR all count as blanks and are skipped before
    // the sign.
    QTest::newRow("blanks of every kind") << " \t\n\v\f\r-7.25" << -7.25;
    // A blank between the sign and the digits ends the reading, so no number is read and the
    // result is 0.
    QTest::newRow("blank after the sign") << "- 1" << 0.0;
    QTest::newRow("two signs") << "+-1" << 0.0;
    QTest::newRow("fraction only") << ".5" << 0.5;
    // An "e" with no digits after it is not consumed, so only the 3 is read.
    QTest::newRow("exponent without digits") << "3e" << 3.0;
    QTest::newRow("hexadecimal") << "0x1A" << 26.0;
    QTest::newRow("negative hexadecimal") << "-0X10" << -16.0;
    // A hexadecimal mantissa takes a binary exponent after "p": 0x1p4 is 1 × 2^4 = 16.
    QTest::newRow("hexadecimal exponent") << "0x1p4" << 16.0;
    // "0x" with no hex digits after it reads just the 0.
    QTest::newRow("0x alone") << "0x" << 0.0;
    QTest::newRow("beyond the double") << "1e400" << inf;
    QTest::newRow("beyond the double, negative") << "-1e400" << -inf;
    // A value below the smallest double underflows to 0.
    QTest::newRow("below the smallest double") << "1e-400" << 0.0;
    // The smallest subnormal must come back exactly as denorm_min.
    QTest::newRow("smallest subnormal") << "4.9406564584124654e-324" << std::numeric_limits<double>::denorm_min();
    // strtod accepts the word "infinity" without regard to case, with its sign.
    QTest::newRow("infinity") << "-Infinity" << -inf;
    QTest::newRow("wide digits") << QStringLiteral("１２") << 0.0;
    // é ends the number after 12, both in the UTF-16 view and in the UTF-8 bytes.
    QTest::newRow("letter beyond ASCII ends it") << QStringLiteral("12é") << 12.0;
}

// Each row is checked three ways: the QStringView overload, the QByteArrayView overload on the
// same text's UTF-8 bytes, and strtod_l itself, so all three must agree.
void TestCellText::leadingNumber()
{
    QFETCH(QString, text);
    QFETCH(double, expected);
    // The UTF-8 bytes feed both the byte overload and strtod_l; strtod_l needs the NUL terminator
    // that QByteArray::constData provides.
    const QByteArray bytes = text.toUtf8();
    QCOMPARE(CellText::leadingNumber(QStringView(text)), expected);
    QCOMPARE(CellText::leadingNumber(QByteArrayView(bytes)), expected);
    // The same as strtod in the C locale, which is the rule.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    QCOMPARE(strtod_l(bytes.constData(), nullptr, cLocale), expected);
}

// No application object is created, since none of the rules needs an event loop.
QTEST_APPLESS_MAIN(TestCellText)
#include "test_celltext.moc"
