/*
 * Converts between settings texts and numbers or flags. Text is parsed in the given locale as a
 * float, which may then be rounded half to even into a 16- or 32-bit integer; any failure gives an
 * empty optional. Numbers are written without group separators, and a float uses the fewest
 * significant digits that read back to the same value.
 */
#include "settings/TextForms.h"

#include <cmath>
#include <limits>

namespace textforms {

namespace {

// Settings texts must never carry group separators: "1,234" would read back
// as a different number in a locale with a comma as decimal separator.
QLocale withoutGroupSeparators(const QLocale& locale)
{
    QLocale result = locale;
    result.setNumberOptions(result.numberOptions() | QLocale::OmitGroupSeparator);
    return result;
}

// Gives nothing for NaN, infinity or a rounded value outside Int's range: 2.5 gives 2, 3.5 gives
// 4, and 40000.0 gives nothing for qint16.
template <typename Int>
std::optional<Int> roundHalfToEven(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // std::nearbyint follows the default rounding mode, round to nearest even.
    const double rounded = std::nearbyint(value);
    if (rounded < double(std::numeric_limits<Int>::min())
        || rounded > double(std::numeric_limits<Int>::max()))
        return std::nullopt;
    return static_cast<Int>(rounded);
}

constexpr int maxSingleDigits = 7;

} // namespace

std::optional<float> toSingle(const QString& text, const QLocale& locale)
{
    bool ok = false;
    const double value = locale.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    // A finite double beyond float's range would become infinity when narrowed, so a value such as
    // 1e39 is refused instead.
    if (std::fabs(value) > double(std::numeric_limits<float>::max()))
        return std::nullopt;
    return static_cast<float>(value);
}

std::optional<qint16> toInt16(double value)
{
    return roundHalfToEven<qint16>(value);
}

std::optional<qint32> toInt32(double value)
{
    return roundHalfToEven<qint32>(value);
}

// The text passes through float before rounding, so large integers lose precision first:
// "16777217" reaches toInt32 as 16777216.
std::optional<qint16> textToInt16(const QString& text, const QLocale& locale)
{
    const std::optional<float> single = toSingle(text, locale);
    return single ? toInt16(*single) : std::nullopt;
}

std::optional<qint32> textToInt32(const QString& text, const QLocale& locale)
{
    const std::optional<float> single = toSingle(text, locale);
    return single ? toInt32(*single) : std::nullopt;
}

QString singleToText(float value, const QLocale& locale)
{
    const QLocale output = withoutGroupSeparators(locale);
    // Tries 1 to 6 significant digits and keeps the first that parses back to exactly this float,
    // so 0.1f gives "0.1". If none does, it uses 7 digits.
    for (int digits = 1; digits < maxSingleDigits; ++digits) {
        const QString text = output.toString(double(value), 'g', digits);
        if (toSingle(text, output) == value)
            return text;
    }
    return output.toString(double(value), 'g', maxSingleDigits);
}

QString intToText(qint64 value)
{
    return QString::number(value);
}

QString flagToText(bool flag)
{
    return flag ? QStringLiteral("True") : QStringLiteral("False");
}

std::optional<bool> textToFlag(const QString& text, const QLocale& locale)
{
    const QString trimmed = text.trimmed();
    if (trimmed.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (trimmed.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    const std::optional<float> number = toSingle(trimmed, locale);
    if (!number)
        return std::nullopt;
    // Any nonzero number is true: "-1" and "0.5" give true, "0" gives false, and "yes" gives
    // nothing. The words match in any case, so "TRUE" counts too.
    return *number != 0.0f;
}

QString formatFixed4(double value, const QLocale& locale)
{
    const QLocale output = withoutGroupSeparators(locale);
    const QString zero = output.toString(0.0, 'f', 4);
    // A small negative value would otherwise show as "-0.0000".
    if (output.toString(std::fabs(value), 'f', 4) == zero)
        return zero;
    return output.toString(value, 'f', 4);
}

std::optional<float> readingToSingle(const QString& text)
{
    // The instrument's texts are plain C numbers; a comma in one is garbage,
    // not a thousands separator.
    QLocale reading = QLocale::c();
    // With this option, "1,234" fails to parse instead of being read as 1234.
    reading.setNumberOptions(QLocale::RejectGroupSeparator);
    return toSingle(text, reading);
}

} // namespace textforms
