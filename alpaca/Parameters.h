// A request's parameters: the query string of a GET, the form body of a
// PUT. Names are matched without regard to case ("position", "Position" and
// "POSITION" are one parameter); values are read strictly, and one that does
// not parse is a BadRequest (HTTP 400), never a guess.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>
#include <optional>

namespace alpaca {

class Parameters {
public:
    Parameters() = default;
    // Decoded name and value pairs, in the order the request gave them.
    explicit Parameters(QList<QPair<QString, QString>> pairs) : pairs_(std::move(pairs)) {}
    // From "a=1&b=two" with percent and plus decoding, as forms send them.
    static Parameters fromForm(const QByteArray &encoded);

    // The first value given under this name, whatever its case.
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
};

} // namespace alpaca
