#pragma once

// Conversions between the texts the settings file holds and the numbers the
// program works with. Numbers are read with a point or a comma as decimal
// separator whatever the user's locale (and in the locale's own digits), never
// with group separators; the settings file gets them with a point, the form
// every locale reads, so a value written under one locale means the same
// under any other. What is shown follows the user's locale. Micrometer
// readings always have a point as decimal separator.

#include <QLocale>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace textforms {

// Decimal text -> single precision: one point or one comma as decimal
// separator, or the locale's own form. Blanks around the number and invisible
// direction marks are allowed; no number, a text with group separators or
// with both a point and a comma, the empty text or a value outside float
// range give nullopt.
std::optional<float> toSingle(const QString &text, const QLocale &locale = QLocale());

// Round to nearest with halves to even; nullopt when the rounded value does not
// fit or the input is NaN or infinite.
std::optional<qint16> toInt16(double value);
std::optional<qint32> toInt32(double value);

// toSingle followed by toInt16 / toInt32.
std::optional<qint16> textToInt16(const QString &text, const QLocale &locale = QLocale());
std::optional<qint32> textToInt32(const QString &text, const QLocale &locale = QLocale());

// Shortest text (1 to 7 significant digits) that toSingle reads back as the
// same float in the same locale, in plain decimal notation (0.00005, never
// 5e-05) with the locale's digits and signs; the 7-digit text when none
// does (a value read back from it is written with the same text again).
QString singleToText(float value, const QLocale &locale = QLocale());

// singleToText as the settings file keeps it: with a point, in every locale.
inline QString singleToStoredText(float value)
{
    return singleToText(value, QLocale::c());
}

// Plain ASCII digits with a leading "-" when negative.
QString intToText(qint64 value);

// "True" / "False"; reading takes exactly those two texts or a number
// (non-zero meaning true). Any other text, "true" or "FALSE" included, is
// not a flag.
QString flagToText(bool flag);
std::optional<bool> textToFlag(const QString &text, const QLocale &locale = QLocale());

// The "0.0000" display format: four decimals, never "-0.0000".
QString formatFixed4(double value, const QLocale &locale = QLocale());

// A micrometer reading such as "1.2345", always with a point as decimal
// separator whatever the user's locale; nullopt for empty or placeholder texts.
std::optional<float> readingToSingle(const QString &text);

} // namespace textforms
