// What every Alpaca answer carries: the value (if any), the client's and the
// server's transaction numbers, and an error number with its message. Errors
// of the device travel in these fields of an HTTP 200 answer; a request the
// server cannot take as it stands (a value that does not parse) is answered
// with HTTP 400 and a plain text instead (BadRequest).
#pragma once

#include <QJsonValue>
#include <QString>

#include <cstdint>

namespace alpaca {

// The error numbers clients understand; 0x500..0xFFF are this driver's own.
enum Error : int {
    kOk = 0,
    kNotImplemented = 0x400,
    kInvalidValue = 0x401,
    kValueNotSet = 0x402,
    kNotConnected = 0x407,
    kInvalidOperation = 0x40B,
    kActionNotImplemented = 0x40C,
    kDriverError = 0x500,     // the adapter failed or gave no valid reading
    kMotorOffRefused = 0x501, // the adapter refuses to switch the motor off
};

struct Answer {
    QJsonValue value = QJsonValue::Undefined; // Undefined: no Value member
    int errorNumber = kOk;
    QString errorMessage;

    static Answer of(const QJsonValue &value) { return {value, kOk, {}}; }
    static Answer done() { return {}; }
    static Answer error(int number, const QString &message) { return {QJsonValue::Undefined, number, message}; }
};

// Thrown while reading a request that cannot be served: HTTP 400 with this
// text as the body.
struct BadRequest {
    QString text;
};

// The answer's JSON body.
QByteArray answerBody(const Answer &answer, std::uint32_t clientTransactionId, std::uint32_t serverTransactionId);

} // namespace alpaca
