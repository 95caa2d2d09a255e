// Conversions between settings texts and numbers, in a point-decimal and a
// comma-decimal locale, and the point-only parser for micrometer readings.

#include "window/settings/TextForms.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace textforms;

namespace {

// Point-decimal reference locale for most rows. For this locale, QLocale's own default formatting
// would insert group separators, so the rows that expect plain digits check that the code turns
// them off.
const QLocale english(QLocale::English, QLocale::UnitedStates);
// Comma-decimal locale, where the point is normally the group separator. Its rows check that a
// point is still read as a decimal separator and never as grouping.
const QLocale german(QLocale::German, QLocale::Germany);
// Arabic-Indic digits, and a direction mark before the minus sign.
const QLocale egyptian(QLocale::Arabic, QLocale::Egypt);
// Used only through writtenLocales, so every round-trip and stable-writing row also runs in this
// locale.
const QLocale indian(QLocale::Hindi, QLocale::India);

// The locales every written number must read back in.
const QLocale writtenLocales[] = {QLocale::c(), german, egyptian, indian};

// Significant digits of a number text, in any script: from the first
// non-zero digit to the last.
int significantDigits(const QString &text)
{
    // Each digit is mapped to its ASCII form through digitValue, so Arabic-Indic and other scripts
    // count the same way. Signs, separators and direction marks are skipped.
    QString digits;
    for (QChar c : text) {
        if (c.isDigit())
            digits += QChar(u'0' + c.digitValue());
    }
    // Leading zeros go first, then trailing ones. Example: "12345680" keeps "1234568" and counts
    // 7, which lets the eight-place text of 12345678 pass the seven-digit limit. "-0.003400" gives
    // "34" and counts 2.
    while (digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    while (digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    // A text of only zeros, or with no digits at all, ends with nothing left and counts 0.
    return int(digits.size());
}

bool hasExponent(const QString &text, const QLocale &locale)
{
    // Checks both the locale's own exponent symbol and a plain 'e' in either case, so a C-style
    // exponent is caught even in a locale whose symbol is different.
    return text.contains(locale.exponential(), Qt::CaseInsensitive)
           || text.contains(QLatin1Char('e'), Qt::CaseInsensitive);
}

// Tables carry the expected optional as (has value, value).
template <typename T> void compareOptional(const std::optional<T> &actual, bool expectValue, T expected)
{
    // Presence is compared first, and the value only when one is expected, so the placeholder 0 in
    // refused rows is never read. A failed QCOMPARE returns only from this helper, so the calling
    // slot goes on to its next line.
    QCOMPARE(actual.has_value(), expectValue);
    if (expectValue)
        QCOMPARE(*actual, expected);
}

} // namespace

// Table-driven QtTest class: each _data slot builds rows that QtTest feeds one at a time into the
// slot of the same name. Between slots, only the file-scope locales are shared, plus the
// process-wide default locale, which several slots set and then restore.
class TestTextForms : public QObject {
    Q_OBJECT

private slots:
    void toSingleParsesLocaleDecimals_data();
    void toSingleParsesLocaleDecimals();
    void roundsToIntegersHalfToEven_data();
    void roundsToIntegersHalfToEven();
    void textToIntegers_data();
    void textToIntegers();
    void singleToTextIsShortest_data();
    void singleToTextIsShortest();
    void singleToTextRoundTrips_data();
    void singleToTextRoundTrips();
    void singleToTextStopsAtSevenDigits_data();
    void singleToTextStopsAtSevenDigits();
    void longerValuesAreWrittenStably_data();
    void longerValuesAreWrittenStably();
    void intToTextHasPlainDigits_data();
    void intToTextHasPlainDigits();
    void flags_data();
    void flags();
    void formatsFourDecimals_data();
    void formatsFourDecimals();
    void readingsAlwaysUseAPoint_data();
    void readingsAlwaysUseAPoint();
    void readingParserDiffersFromCommaLocale();
    void defaultArgumentsFollowTheDefaultLocale();
};

void TestTextForms::toSingleParsesLocaleDecimals_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<float>("expected");

    // The expected column is float, so rows compare against the float rounding of each literal
    // rather than a double.
    QTest::newRow("point decimal") << english << "0.0003" << true << 0.0003f;
    QTest::newRow("integer") << english << "12" << true << 12.0f;
    QTest::newRow("negative") << english << "-0.5" << true << -0.5f;
    QTest::newRow("exponent") << english << "1e-05" << true << 1e-5f;
    QTest::newRow("surrounding blanks") << english << "  2.5 \t" << true << 2.5f;
    // 0.1 has no exact binary form, so this row expects the float nearest to it: the parse must
    // end in single precision.
    QTest::newRow("rounded to single") << english << "0.1" << true << 0.1f;
    QTest::newRow("comma decimal") << german << "0,0003" << true << 0.0003f;
    QTest::newRow("comma negative") << german << "-12,75" << true << -12.75f;
    // Either decimal separator, whatever the locale; never a group separator.
    QTest::newRow("comma in a point locale") << english << "1,234" << true << 1.234f;
    QTest::newRow("point in a comma locale") << german << "0.0003" << true << 0.0003f;
    QTest::newRow("C locale, comma") << QLocale::c() << "-1,5" << true << -1.5f;
    // When a comma and a point both appear, the text is refused in either locale rather than
    // guessing which one is grouping.
    QTest::newRow("both separators") << english << "1,234.5" << false << 0.0f;
    QTest::newRow("both separators, comma locale") << german << "1.234,5" << false << 0.0f;
    QTest::newRow("two commas") << german << "1,2,3" << false << 0.0f;
    QTest::newRow("empty") << english << "" << false << 0.0f;
    QTest::newRow("blanks only") << english << "   " << false << 0.0f;
    QTest::newRow("letters") << english << "abc" << false << 0.0f;
    QTest::newRow("trailing garbage") << english << "1.5x" << false << 0.0f;
    // 1e39 is a valid double but lies above the float maximum of about 3.4e38, so it must be
    // refused instead of becoming infinity. The next row is the negative case just past that
    // limit.
    QTest::newRow("beyond float range") << english << "1e39" << false << 0.0f;
    QTest::newRow("beyond float range negative") << english << "-3.5e38" << false << 0.0f;
    // 1e400 overflows even a double, so this is checked apart from the float-range rows.
    QTest::newRow("beyond double range") << english << "1e400" << false << 0.0f;
    // The way Qt writes negative numbers where a direction mark precedes the sign.
    QTest::newRow("Arabic-Indic negative")
        << egyptian << QStringLiteral(u"\u061C-\u0661\u0662\u066B\u0665") << true << -12.5f;
    // A direction mark before an ASCII minus and ASCII digits, in a locale whose decimal separator
    // is a point.
    QTest::newRow("Hebrew negative") << QLocale(QLocale::Hebrew, QLocale::Israel) << QStringLiteral(u"\u200E-0.25")
                                     << true << -0.25f;
    // Arabic-Indic digits with a plain minus and no mark: the mark is allowed but not required.
    QTest::newRow("Arabic-Indic digits, plain minus")
        << egyptian << QStringLiteral(u"-\u0660\u066B\u0665") << true << -0.5f;
}

void TestTextForms::toSingleParsesLocaleDecimals()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(float, expected);
    compareOptional(toSingle(text, locale), valid, expected);
}

void TestTextForms::roundsToIntegersHalfToEven_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("valid16");
    QTest::addColumn<int>("expected16");
    QTest::addColumn<bool>("valid32");
    QTest::addColumn<int>("expected32");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Exact halves go to the even neighbour, so 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
    // std::round would give 3, 4 and -3.
    QTest::newRow("2.5 to even below") << 2.5 << true << 2 << true << 2;
    QTest::newRow("3.5 to even above") << 3.5 << true << 4 << true << 4;
    QTest::newRow("-2.5 to even") << -2.5 << true << -2 << true << -2;
    QTest::newRow("below half") << 7.49 << true << 7 << true << 7;
    QTest::newRow("above half") << -7.51 << true << -8 << true << -8;
    QTest::newRow("int16 top") << 32767.4 << true << 32767 << true << 32767;
    // 32767.5 is halfway between 32767 and 32768 and goes to the even 32768, one past the int16
    // top. The range check therefore applies after rounding, and only the int32 result is valid.
    QTest::newRow("rounds past int16 top") << 32767.5 << false << 0 << true << 32768;
    // -32768.5 rounds to the even -32768, exactly the int16 minimum, so it is still valid.
    QTest::newRow("int16 bottom") << -32768.5 << true << -32768 << true << -32768;
    QTest::newRow("below int16 bottom") << -32769.0 << false << 0 << true << -32769;
    // 2147483647.0 is exact in a double and valid for int32. In the next row, 2147483647.5 rounds
    // to the even 2147483648 and is refused.
    QTest::newRow("int32 top") << 2147483647.0 << false << 0 << true << 2147483647;
    QTest::newRow("rounds past int32 top") << 2147483647.5 << false << 0 << false << 0;
    // Written through a long long literal because 2147483648 does not fit an int; converted back,
    // it is the int32 minimum.
    QTest::newRow("int32 bottom") << -2147483648.0 << false << 0 << true << int(-2147483648LL);
    QTest::newRow("below int32 bottom") << -2147483649.0 << false << 0 << false << 0;
    // NaN and both infinities have no integer value and are refused for both widths.
    QTest::newRow("NaN") << nan << false << 0 << false << 0;
    QTest::newRow("infinity") << inf << false << 0 << false << 0;
    QTest::newRow("minus infinity") << -inf << false << 0 << false << 0;
}

void TestTextForms::roundsToIntegersHalfToEven()
{
    QFETCH(double, value);
    QFETCH(bool, valid16);
    QFETCH(int, expected16);
    QFETCH(bool, valid32);
    QFETCH(int, expected32);
    // Each expected int is narrowed to the optional's own type so that QCOMPARE compares like with
    // like.
    compareOptional(toInt16(value), valid16, qint16(expected16));
    compareOptional(toInt32(value), valid32, qint32(expected32));
}

void TestTextForms::textToIntegers_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid16");
    QTest::addColumn<int>("expected16");
    QTest::addColumn<bool>("valid32");
    QTest::addColumn<int>("expected32");

    // Text is parsed in the locale and then rounded half to even: 200.5 gives 200 and 201.5 gives
    // 202.
    QTest::newRow("half to even below") << english << "200.5" << true << 200 << true << 200;
    QTest::newRow("half to even above") << english << "201.5" << true << 202 << true << 202;
    QTest::newRow("whole number") << english << "5000" << true << 5000 << true << 5000;
    QTest::newRow("negative") << english << "-17" << true << -17 << true << -17;
    // 40000 exceeds the int16 top of 32767, so it is refused there and still valid as int32.
    QTest::newRow("too big for int16") << english << "40000" << false << 0 << true << 40000;
    QTest::newRow("not a number") << english << "abc" << false << 0 << false << 0;
    QTest::newRow("empty") << english << "" << false << 0 << false << 0;
    // The comma text reads as 201.5 and rounds to 202, the same result as the point row above.
    QTest::newRow("comma locale") << german << "201,5" << true << 202 << true << 202;
}

void TestTextForms::textToIntegers()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    QFETCH(bool, valid16);
    QFETCH(int, expected16);
    QFETCH(bool, valid32);
    QFETCH(int, expected32);
    compareOptional(textToInt16(text, locale), valid16, qint16(expected16));
    compareOptional(textToInt32(text, locale), valid32, qint32(expected32));
}

void TestTextForms::singleToTextIsShortest_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("expected");

    // Expected texts are the shortest that read back to the same float, with no exponent and no
    // group separator.
    QTest::newRow("small") << english << 0.0003f << "0.0003";
    QTest::newRow("smaller") << english << 0.0002f << "0.0002";
    QTest::newRow("whole") << english << 12.0f << "12";
    QTest::newRow("negative") << english << -0.5f << "-0.5";
    QTest::newRow("one tenth") << english << 0.1f << "0.1";
    QTest::newRow("no group separator") << english << 12345.0f << "12345";
    QTest::newRow("comma decimal") << german << 0.0003f << "0,0003";
    QTest::newRow("comma, no group separator") << german << 1234.5f << "1234,5";
    // Plain decimal notation, never an exponent.
    QTest::newRow("ten") << english << 10.0f << "10";
    QTest::newRow("hundred") << english << 100.0f << "100";
    // 1e10f is exactly 10000000000 as a float, so plain notation writes all eleven digits.
    // Trailing zeros are not significant, so the text stays within seven.
    QTest::newRow("ten billion") << english << 1e10f << "10000000000";
    QTest::newRow("one hundred-thousandth") << english << 1e-5f << "0.00001";
    QTest::newRow("five hundred-thousandths") << english << 5e-5f << "0.00005";
    QTest::newRow("comma ten") << german << 10.0f << "10";
    QTest::newRow("comma five hundred-thousandths") << german << 5e-5f << "0,00005";
    // 12345678 is an exact float but has eight significant digits. Seven digits give 1234568,
    // padded with one zero to 12345680, and that text does not read back to the same value.
    QTest::newRow("needs eight digits") << english << 12345678.0f << "12345680";
    // Egyptian rows expect the locale's own digits and decimal separator, not ASCII.
    QTest::newRow("Arabic-Indic digits") << egyptian << 12.5f << QStringLiteral(u"١٢٫٥");
    QTest::newRow("Arabic-Indic, small") << egyptian << 5e-5f << QStringLiteral(u"٠٫٠٠٠٠٥");
}

void TestTextForms::singleToTextIsShortest()
{
    QFETCH(QLocale, locale);
    QFETCH(float, value);
    QFETCH(QString, expected);
    QCOMPARE(singleToText(value, locale), expected);
}

void TestTextForms::singleToTextRoundTrips_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<float>("value");

    // Values that came from texts of up to seven digits, as everything the
    // user types into a setting does.
    const float values[] = {0.0003f,     0.01f,     12.3456f,   -0.5f,  1e-5f,    5e-5f, 3.4e38f, 10.0f,      100.0f,
                            0.1f + 0.2f, 1234.567f, -98.76543f, 1e-30f, 65535.0f, 0.0f,  -1e-5f,  12345670.0f};
    // Every value is crossed with every written locale. Row names carry the locale name and the
    // value at nine significant digits, enough to tell any two floats apart.
    for (const QLocale &locale : writtenLocales) {
        for (float value : values) {
            const QString name = locale.name() + QLatin1Char(' ') + QString::number(value, 'g', 9);
            QTest::newRow(qPrintable(name)) << locale << value;
        }
    }
}

void TestTextForms::singleToTextRoundTrips()
{
    QFETCH(QLocale, locale);
    QFETCH(float, value);
    const QString text = singleToText(value, locale);
    const std::optional<float> back = toSingle(text, locale);
    QVERIFY2(back.has_value(), qPrintable(text));
    // Exact equality is required: for these values, the written text must give back the very same
    // float.
    QCOMPARE(*back, value);
    // No exponent and at most seven significant digits, so a short text cannot come from switching
    // to scientific notation.
    QVERIFY2(!hasExponent(text, locale), qPrintable(text));
    QVERIFY2(significantDigits(text) <= 7, qPrintable(text));
}

void TestTextForms::singleToTextStopsAtSevenDigits_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("expected");

    // These floats need eight or nine digits to come back exactly.
    QTest::newRow("one third") << 1.0f / 3.0f << "0.3333333";
    // 16777215 is 2^24 - 1, exact in a float but eight digits long. Seven digits give 16777220,
    // which reads back as a different float.
    QTest::newRow("odd integer above 2^24 digits") << 16777215.0f << "16777220";
}

void TestTextForms::singleToTextStopsAtSevenDigits()
{
    QFETCH(float, value);
    QFETCH(QString, expected);
    const QString text = singleToText(value, english);
    QCOMPARE(text, expected);
    const std::optional<float> back = toSingle(text, english);
    QVERIFY(back.has_value());
    // The tolerance is one millionth of the value. For one third, 0.3333333 is off by about
    // 3.3e-8, well inside 3.3e-7.
    QVERIFY(std::fabs(*back - value) <= std::fabs(value) * 1e-6f);
}

void TestTextForms::longerValuesAreWrittenStably_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<float>("value");

    // Floats that no text of seven digits gives back.
    const float values[] = {1.0f / 3.0f, 12345678.0f, -16777215.0f, 1.0000001f};
    // Same crossing of values and written locales as the round-trip table. Here, though, no value
    // can come back exactly.
    for (const QLocale &locale : writtenLocales) {
        for (float value : values) {
            const QString name = locale.name() + QLatin1Char(' ') + QString::number(value, 'g', 9);
            QTest::newRow(qPrintable(name)) << locale << value;
        }
    }
}

void TestTextForms::longerValuesAreWrittenStably()
{
    QFETCH(QLocale, locale);
    QFETCH(float, value);
    // The text reads back, within the seventh digit, and what it reads back
    // as is written again with the same text: no drift from run to run.
    const QString text = singleToText(value, locale);
    QVERIFY2(!hasExponent(text, locale), qPrintable(text));
    QVERIFY2(significantDigits(text) <= 7, qPrintable(text));
    const std::optional<float> back = toSingle(text, locale);
    QVERIFY2(back.has_value(), qPrintable(text));
    // The tolerance is half a unit in the seventh digit, tighter than in
    // singleToTextStopsAtSevenDigits. Example: 1.0000001f is the float just above 1, about
    // 1.00000012; it is written as 1, which is within 5e-7.
    QVERIFY2(std::fabs(*back - value) <= std::fabs(value) * 5e-7f, qPrintable(text));
    // Writing the parsed value again must give the same text, so a value that is saved, loaded and
    // saved again settles after one pass instead of drifting.
    QCOMPARE(singleToText(*back, locale), text);
}

void TestTextForms::intToTextHasPlainDigits_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("zero") << qint64(0) << "0";
    QTest::newRow("thousands") << qint64(1234567) << "1234567";
    QTest::newRow("negative") << qint64(-32768) << "-32768";
    // The qint64 maximum has nineteen digits; a path through double would turn it into a number
    // ending in 808.
    QTest::newRow("largest") << std::numeric_limits<qint64>::max() << "9223372036854775807";
}

void TestTextForms::intToTextHasPlainDigits()
{
    QFETCH(qint64, value);
    QFETCH(QString, expected);
    // The user's locale must not matter, not even one with its own digits.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    const QString text = intToText(value);
    QLocale::setDefault(previous);
    QCOMPARE(text, expected);
}

void TestTextForms::flags_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("expected");

    // Only the exact spellings True and False count as words; any other case or a leading blank is
    // refused.
    QTest::newRow("True") << english << "True" << true << true;
    QTest::newRow("False") << english << "False" << true << false;
    // Only the two texts the program writes are flags.
    QTest::newRow("lower case") << english << "true" << false << false;
    QTest::newRow("upper case") << english << "FALSE" << false << false;
    QTest::newRow("capitals") << english << "TRUE" << false << false;
    QTest::newRow("mixed case") << english << "fAlse" << false << false;
    QTest::newRow("blank before") << english << " True" << false << false;
    // Numbers are read in the row's locale, and any non-zero value is true, so -1 and the German
    // 0,5 are both true.
    QTest::newRow("one") << english << "1" << true << true;
    QTest::newRow("zero") << english << "0" << true << false;
    QTest::newRow("negative number") << english << "-1" << true << true;
    QTest::newRow("comma fraction") << german << "0,5" << true << true;
    QTest::newRow("empty") << english << "" << false << false;
    QTest::newRow("word") << english << "yes" << false << false;
}

void TestTextForms::flags()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(bool, expected);
    compareOptional(textToFlag(text, locale), valid, expected);
    // What is written reads back.
    QCOMPARE(textToFlag(flagToText(true), locale), std::optional<bool>(true));
    QCOMPARE(textToFlag(flagToText(false), locale), std::optional<bool>(false));
}

void TestTextForms::formatsFourDecimals_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("four decimals") << english << 1.2345 << "1.2345";
    QTest::newRow("padded") << english << 2.5 << "2.5000";
    QTest::newRow("rounded") << english << 0.123456 << "0.1235";
    QTest::newRow("leading zero") << english << 0.5 << "0.5000";
    QTest::newRow("negative") << english << -0.25 << "-0.2500";
    // No group separator, even with five integer digits.
    QTest::newRow("no group separator") << english << 12345.5 << "12345.5000";
    // -0.00004 rounds to zero at four decimals and is written without a minus sign, as is -0.0.
    // The next row, -0.00006, rounds to -0.0001 and keeps its sign.
    QTest::newRow("small negative is zero") << english << -0.00004 << "0.0000";
    QTest::newRow("negative zero") << english << -0.0 << "0.0000";
    QTest::newRow("small negative not zero") << english << -0.00006 << "-0.0001";
    QTest::newRow("comma decimal") << german << 1.2345 << "1,2345";
    QTest::newRow("comma, no group separator") << german << 12345.5 << "12345,5000";
    QTest::newRow("comma small negative") << german << -0.00001 << "0,0000";
}

void TestTextForms::formatsFourDecimals()
{
    QFETCH(QLocale, locale);
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(formatFixed4(value, locale), expected);
}

void TestTextForms::readingsAlwaysUseAPoint_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<float>("expected");

    QTest::newRow("reading") << "1.2345" << true << 1.2345f;
    QTest::newRow("negative") << "-0.0012" << true << -0.0012f;
    // Blanks around a reading are accepted, including a trailing carriage return and line feed.
    QTest::newRow("blanks") << " 3.5000\r\n" << true << 3.5f;
    QTest::newRow("empty") << "" << false << 0.0f;
    // A row of X characters, which is not a number, is refused.
    QTest::newRow("no reading") << "XXXXXXX" << false << 0.0f;
    QTest::newRow("garbage") << "1.2a45" << false << 0.0f;
    QTest::newRow("comma") << "1,2345" << false << 0.0f;
}

void TestTextForms::readingsAlwaysUseAPoint()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(float, expected);
    // The same in every user locale.
    const QLocale previous;
    for (const QLocale &locale : {english, german}) {
        // The default is changed only around the call itself, and the result must be the same
        // under the English and German defaults.
        QLocale::setDefault(locale);
        const std::optional<float> reading = readingToSingle(text);
        QLocale::setDefault(previous);
        compareOptional(reading, valid, expected);
    }
}

void TestTextForms::readingParserDiffersFromCommaLocale()
{
    // A reading takes only a point: "1,2345" from the micrometer is garbage,
    // while a settings text reads either separator in any locale.
    QCOMPARE(readingToSingle(QStringLiteral("1.2345")), std::optional<float>(1.2345f));
    QCOMPARE(readingToSingle(QStringLiteral("1,2345")), std::nullopt);
    // toSingle accepts both separators whatever the locale, so the two parsers disagree only on
    // the comma.
    QCOMPARE(toSingle(QStringLiteral("1.2345"), german), std::optional<float>(1.2345f));
    QCOMPARE(toSingle(QStringLiteral("1,2345"), german), std::optional<float>(1.2345f));
}

void TestTextForms::defaultArgumentsFollowTheDefaultLocale()
{
    const QLocale previous;
    // The overloads without a locale argument use QLocale's default at call time. All three calls
    // run while German is set, and the default is restored before any QCOMPARE can return early.
    QLocale::setDefault(german);
    const QString text = singleToText(0.25f);
    const std::optional<float> parsed = toSingle(QStringLiteral("0,25"));
    const QString fixed = formatFixed4(0.25);
    QLocale::setDefault(previous);

    QCOMPARE(text, QStringLiteral("0,25"));
    QCOMPARE(parsed, std::optional<float>(0.25f));
    QCOMPARE(fixed, QStringLiteral("0,2500"));
}

// GUI-less main: only QLocale and text handling are needed, no widgets.
QTEST_GUILESS_MAIN(TestTextForms)
#include "test_textforms.moc"
