/*
 * Parses request parameters from a form or query string and reads them strictly. fromForm decodes
 * the text into ordered pairs; find does the case-aware lookup; required builds on find and turns
 * absence into a BadRequest; the typed readers build on required or find and throw BadRequest for
 * text that wholeNumber or the boolean check rejects.
 */
#include "alpaca/Parameters.h"

#include "alpaca/AlpacaAnswer.h"

#include <QUrlQuery>

#include <limits>

namespace alpaca {

namespace {
BadRequest malformed(const QString &name, const QString &value, const char *expected)
{
    return BadRequest{QStringLiteral("%1=%2 is not %3").arg(name, value, QLatin1String(expected))};
}

// Digits with an optional sign only: no spaces, no decimals, no hexadecimal.
std::optional<qlonglong> wholeNumber(const QString &text)
{
    // Twenty characters hold the longest 64-bit number with its sign, so longer text is refused
    // before parsing; toLongLong still catches overflow within that, as for 99999999999999999999.
    if (text.isEmpty() || text.size() > 20)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A sign counts only as the first character and only when digits follow, so "-" alone and
        // "1-" are refused.
        const bool sign = i == 0 && (c == u'-' || c == u'+') && text.size() > 1;
        if (!sign && !(c >= u'0' && c <= u'9'))
            return std::nullopt;
    }
    bool ok = false;
    const qlonglong number = text.toLongLong(&ok);
    return ok ? std::optional(number) : std::nullopt;
}
} // namespace

Parameters Parameters::fromForm(const QByteArray &encoded, NameCase names)
{
    // Forms encode a space as '+'; QUrlQuery would keep it.
    QByteArray spaced = encoded;
    // Replaced before percent decoding, so an encoded plus, %2B, still decodes to '+'.
    spaced.replace('+', ' ');
    const QUrlQuery query(QString::fromUtf8(spaced));
    QList<QPair<QString, QString>> pairs;
    for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded))
        pairs.append({name, value});
    return Parameters(pairs, names);
}

std::optional<QString> Parameters::find(const QString &name) const
{
    for (const auto &[key, value] : pairs_) {
        // With Any, the first pair in request order wins whatever its case: from
        // Position=1&position=2 the 1 is taken.
        if (key.compare(name, names_ == NameCase::Any ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0)
            return value;
    }
    return std::nullopt;
}

QString Parameters::required(const QString &name) const
{
    const std::optional<QString> value = find(name);
    if (value)
        return *value;
    // Given, but not as the API spells it: say so, rather than "missing".
    for (const auto &[key, given] : pairs_) {
        // Reached only with Exact naming, since under Any find would already have matched; the
        // name as sent is cut to 40 characters in the message.
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            throw BadRequest{QStringLiteral("The parameter %1 was sent as \"%2\": in a PUT's form the names are "
                                            "spelt exactly as the Alpaca API has them (%1)")
                                 .arg(name, key.left(40))};
    }
    throw BadRequest{QStringLiteral("The parameter %1 is missing").arg(name)};
}

int Parameters::requiredInt(const QString &name) const
{
    const QString text = required(name);
    const std::optional<qlonglong> number = wholeNumber(text);
    // The 64-bit value is range-checked before narrowing, so 2147483648 is refused rather than
    // wrapped.
    if (!number || *number < std::numeric_limits<int>::min() || *number > std::numeric_limits<int>::max())
        throw malformed(name, text, "a whole number");
    return static_cast<int>(*number);
}

bool Parameters::requiredBool(const QString &name) const
{
    const QString text = required(name);
    // Only true and false, in any case, are taken; 1, 0 and yes are refused.
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    throw malformed(name, text, "True or False");
}

std::uint32_t Parameters::optionalUnsigned(const QString &name) const
{
    const std::optional<QString> text = find(name);
    if (!text)
        return 0;
    const std::optional<qlonglong> number = wholeNumber(*text);
    if (!number || *number < 0 || *number > std::numeric_limits<std::uint32_t>::max())
        throw malformed(name, *text, "an unsigned 32-bit number");
    return static_cast<std::uint32_t>(*number);
}

} // namespace alpaca
