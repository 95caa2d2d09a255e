/*
 * Serializes an Answer, with the two transaction numbers, into the compact JSON body of an Alpaca
 * reply.
 */
#include "alpaca/AlpacaAnswer.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace alpaca {

QByteArray answerBody(const Answer &answer, std::uint32_t clientTransactionId, std::uint32_t serverTransactionId)
{
    QJsonObject body;
    // Answer::done() and Answer::error() leave value Undefined, so their bodies carry no Value
    // member at all.
    if (!answer.value.isUndefined())
        body.insert(QStringLiteral("Value"), answer.value);
    // Unsigned 32-bit numbers: a double holds them exactly.
    body.insert(QStringLiteral("ClientTransactionID"), static_cast<double>(clientTransactionId));
    body.insert(QStringLiteral("ServerTransactionID"), static_cast<double>(serverTransactionId));
    body.insert(QStringLiteral("ErrorNumber"), answer.errorNumber);
    body.insert(QStringLiteral("ErrorMessage"), answer.errorMessage);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

} // namespace alpaca
