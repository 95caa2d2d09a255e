#include "window/settings/TextForms.h"

#include <cmath>
#include <limits>

namespace textforms {

namespace {

// Settings texts must never carry group separators: "1,234" would read back
// as a different number in a locale with a comma as decimal separator.
QLocale withoutGroupSeparators(const QLocale &locale)
{
    QLocale result = locale;
    result.setNumberOptions(result.numberOptions() | QLocale::OmitGroupSeparator);
    return result;
}

template <typename Int> std::optional<Int> roundHalfToEven(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // std::nearbyint follows the default rounding mode, round to nearest even.
    const double rounded = std::nearbyint(value);
    if (rounded < double(std::numeric_limits<Int>::min()) || rounded > double(std::numeric_limits<Int>::max()))
        return std::nullopt;
    return static_cast<Int>(rounded);
}

constexpr int maxSingleDigits = 7;

// Several locales (ar_EG, fa_IR, he_IL...) put an invisible direction mark
// before the minus sign. Qt writes it but its own parser refuses it, so a
// negative number written in such a locale would not read back. A number
// never needs such marks to be understood.
QString withoutFormatCharacters(const QString &text)
{
    QString result = text;
    result.removeIf([](QChar c) { return c.category() == QChar::Other_Format; });
    return result;
}

// `value` rounded to `digits` significant digits, written out in full
// (never in exponent notation) in the locale.
QString plainDecimal(float value, int digits, const QLocale &locale)
{
    // Rounded in the exponent form, which counts significant digits; the
    // double nearest that decimal is then written in its own shortest form,
    // which is that decimal again, without its trailing zeros.
    const double rounded = QString::number(double(value), 'e', digits - 1).toDouble();
    return locale.toString(rounded, 'f', QLocale::FloatingPointShortest);
}

} // namespace

namespace {
std::optional<float> parseIn(const QString &text, QLocale locale)
{
    // A group separator is never part of a number here: "1,234" read as
    // 1234 under one locale would be 1.234 under another.
    locale.setNumberOptions(locale.numberOptions() | QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = locale.toDouble(text, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    if (std::fabs(value) > double(std::numeric_limits<float>::max()))
        return std::nullopt;
    return static_cast<float>(value);
}

// The text with its one decimal separator, point or comma, as a point; as
// it is when it holds both (its meaning is not plain then).
QString withDecimalPoint(const QString &text)
{
    if (text.count(QLatin1Char(',')) == 1 && !text.contains(QLatin1Char('.')))
        return QString(text).replace(QLatin1Char(','), QLatin1Char('.'));
    return text;
}
} // namespace

std::optional<float> toSingle(const QString &text, const QLocale &locale)
{
    const QString plain = withoutFormatCharacters(text).trimmed();
    // A point or a comma as decimal separator, whatever the locale: a value
    // written under one locale means the same under every other.
    if (const std::optional<float> value = parseIn(withDecimalPoint(plain), QLocale::c()))
        return value;
    // The locale's own digits and signs, as earlier versions wrote them.
    return parseIn(plain, locale);
}

std::optional<qint16> toInt16(double value)
{
    return roundHalfToEven<qint16>(value);
}

std::optional<qint32> toInt32(double value)
{
    return roundHalfToEven<qint32>(value);
}

std::optional<qint16> textToInt16(const QString &text, const QLocale &locale)
{
    const std::optional<float> single = toSingle(text, locale);
    return single ? toInt16(*single) : std::nullopt;
}

std::optional<qint32> textToInt32(const QString &text, const QLocale &locale)
{
    const std::optional<float> single = toSingle(text, locale);
    return single ? toInt32(*single) : std::nullopt;
}

QString singleToText(float value, const QLocale &locale)
{
    const QLocale output = withoutGroupSeparators(locale);
    for (int digits = 1; digits < maxSingleDigits; ++digits) {
        const QString text = plainDecimal(value, digits, output);
        if (toSingle(text, output) == value)
            return text;
    }
    // Seven digits, whether or not they give the value back: a float that
    // needs eight or nine comes back as the one nearest these seven, which is
    // then written with the same seven again.
    return plainDecimal(value, maxSingleDigits, output);
}

QString intToText(qint64 value)
{
    return QString::number(value);
}

QString flagToText(bool flag)
{
    return flag ? QStringLiteral("True") : QStringLiteral("False");
}

std::optional<bool> textToFlag(const QString &text, const QLocale &locale)
{
    if (text == flagToText(true))
        return true;
    if (text == flagToText(false))
        return false;
    const std::optional<float> number = toSingle(text, locale);
    if (!number)
        return std::nullopt;
    return *number != 0.0f;
}

QString formatFixed4(double value, const QLocale &locale)
{
    const QLocale output = withoutGroupSeparators(locale);
    const QString zero = output.toString(0.0, 'f', 4);
    // A small negative value would otherwise show as "-0.0000".
    if (output.toString(std::fabs(value), 'f', 4) == zero)
        return zero;
    return output.toString(value, 'f', 4);
}

std::optional<float> readingToSingle(const QString &text)
{
    // The instrument's texts are plain C numbers; a comma in one is garbage,
    // neither a thousands nor a decimal separator.
    return parseIn(withoutFormatCharacters(text).trimmed(), QLocale::c());
}

} // namespace textforms
