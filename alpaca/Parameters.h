// A request's parameters: the query string of a GET, the form body of a
// PUT. A GET's names are matched without regard to case ("position",
// "Position" and "POSITION" are one parameter); a PUT's only as written
// ("Position"), as the Alpaca API has it, so that a mis-cased name is not
// taken: the BadRequest then says how it was sent and how it is spelt.
// Values are read strictly, and one that does not parse, or a required one
// that is missing, is a BadRequest (HTTP 400), never a guess.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>
#include <optional>

namespace alpaca {

class Parameters {
public:
    // How names are matched: Any case for a GET's query, Exact for a PUT's
    // (or the setup page's POST's) form body.
    enum class NameCase { Any, Exact };

    Parameters() = default;
    // Decoded name and value pairs, in the order the request gave them.
    explicit Parameters(QList<QPair<QString, QString>> pairs, NameCase names = NameCase::Any)
        : pairs_(std::move(pairs)), names_(names)
    {
    }
    // From "a=1&b=two" with percent and plus decoding, as forms and query
    // strings send them.
    static Parameters fromForm(const QByteArray &encoded, NameCase names);

    // The first value given under this name (whatever its case, for Any).
    std::optional<QString> find(const QString &name) const;

    // A parameter that must be there: a whole number within int32 or
    // "true"/"false" in any case.
    int requiredInt(const QString &name) const;
    bool requiredBool(const QString &name) const;
    // ClientID and ClientTransactionID: unsigned 32-bit, 0 when absent.
    std::uint32_t optionalUnsigned(const QString &name) const;

private:
    QString required(const QString &name) const;

    QList<QPair<QString, QString>> pairs_;
    NameCase names_ = NameCase::Any;
};

} // namespace alpaca
