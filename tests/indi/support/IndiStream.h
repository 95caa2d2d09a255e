// Reads the INDI protocol as a driver writes it: a stream of top-level XML
// messages (defNumberVector, setSwitchVector, message, delProperty...), each
// preceded by its own XML declaration, so not one well-formed document.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QXmlStreamReader>

struct IndiMember {
    QString value; // the element's text, trimmed
    QMap<QString, QString> attributes;
};

struct IndiMessage {
    QString tag;                       // "defNumberVector", "setSwitchVector", "message", ...
    QMap<QString, QString> attributes; // device, name, state, message, ...
    QMap<QString, IndiMember> members; // by member name, in no particular order

    QString name() const { return attributes.value(QStringLiteral("name")); }
    QString state() const { return attributes.value(QStringLiteral("state")); }
    QString text() const { return attributes.value(QStringLiteral("message")); }
    bool isDefinition() const { return tag.startsWith(QLatin1String("def")); }
    bool isUpdate() const { return tag.startsWith(QLatin1String("set")); }
    // A member's value as a number (NaN when absent or not a number).
    double number(const QString &member) const;
    // The member of a switch vector that is On, empty when none is.
    QString onSwitch() const;
};

class IndiStream {
public:
    IndiStream();
    // Forgets everything fed so far: a new driver's output starts.
    void restart();
    // Adds what the driver wrote; returns the messages it completed.
    QList<IndiMessage> feed(const QByteArray &bytes);
    // The stream broke the XML rules (the driver wrote something that is not
    // INDI); empty while all is well.
    QString error() const;

private:
    QByteArray withoutDeclarations(const QByteArray &bytes);

    QXmlStreamReader reader_;
    QByteArray held_; // a possible start of an XML declaration, kept for the next feed
    IndiMessage current_;
    QString member_;
    QString memberText_;
};
