/*
 * Turns the driver's output bytes into IndiMessage values a piece at a time. feed() strips each
 * XML declaration and holds back any part of one that is cut off. It adds the rest to one
 * QXmlStreamReader, which already holds an artificial <indi> root, and returns every top-level
 * element that closed in these bytes, with its child elements as members. The reader, the message
 * being built and the held bytes carry over from one feed to the next, so restart() has to come
 * before a new driver's output.
 */
#include "IndiStream.h"

#include <cmath>
#include <limits>

double IndiMessage::number(const QString &member) const
{
    bool ok = false;
    const double value = members.value(member).value.toDouble(&ok);
    // NaN compares unequal to every value, so an absent or non-numeric member never matches a
    // target or limit the tests compare against.
    return ok ? value : std::numeric_limits<double>::quiet_NaN();
}

QString IndiMessage::onSwitch() const
{
    // If several members are On, the first in the QMap's key order is returned.
    for (auto it = members.cbegin(); it != members.cend(); ++it) {
        if (it->value == QLatin1String("On"))
            return it.key();
    }
    return {};
}

IndiStream::IndiStream()
{
    restart();
}

void IndiStream::restart()
{
    reader_.clear();
    held_.clear();
    current_ = IndiMessage{};
    member_.clear();
    // One artificial root makes the messages its children, so the reader
    // can take them one after another.
    reader_.addData(QByteArrayLiteral("<indi>"));
}

QByteArray IndiStream::withoutDeclarations(const QByteArray &bytes)
{
    static const QByteArray declarationStart = QByteArrayLiteral("<?xml");
    QByteArray text = held_ + bytes;
    held_.clear();
    // The search resumes at `start` because the removal shifts the following bytes there: in
    // "<?xml v='1.0'?><?xml v='1.0'?><a/>" the second declaration is found at index 0 on the next
    // pass.
    for (qsizetype start = text.indexOf(declarationStart); start >= 0; start = text.indexOf(declarationStart, start)) {
        const qsizetype end = text.indexOf("?>", start);
        // An unterminated declaration is cut from what the reader gets and kept in held_, to be
        // rejoined with the next feed's bytes.
        if (end < 0) {
            held_ = text.mid(start);
            text.truncate(start);
            return text;
        }
        text.remove(start, end + 2 - start);
    }
    // A declaration may be cut anywhere in its first bytes.
    for (qsizetype keep = std::min<qsizetype>(declarationStart.size() - 1, text.size()); keep > 0; --keep) {
        if (text.endsWith(declarationStart.left(keep))) {
            held_ = text.right(keep);
            text.chop(keep);
            break;
        }
    }
    return text;
}

QList<IndiMessage> IndiStream::feed(const QByteArray &bytes)
{
    QList<IndiMessage> done;
    reader_.addData(withoutDeclarations(bytes));
    while (!reader_.atEnd()) {
        const auto token = reader_.readNext();
        // Below the artificial root: messages, and in them their members.
        if (token == QXmlStreamReader::StartElement) {
            // The first start element below the root opens a message. A start element inside an
            // open message opens a member, keyed by its name attribute. Elements nested inside a
            // member fall through both branches and are skipped.
            if (current_.tag.isEmpty() && reader_.name() != QLatin1String("indi")) {
                current_ = IndiMessage{};
                current_.tag = reader_.name().toString();
                for (const auto &a : reader_.attributes())
                    current_.attributes.insert(a.name().toString(), a.value().toString());
            } else if (!current_.tag.isEmpty() && member_.isEmpty()) {
                IndiMember m;
                for (const auto &a : reader_.attributes())
                    m.attributes.insert(a.name().toString(), a.value().toString());
                member_ = m.attributes.value(QStringLiteral("name"));
                memberText_.clear();
                current_.members.insert(member_, m);
            }
        } else if (token == QXmlStreamReader::Characters && !member_.isEmpty()) {
            // A member's text can arrive as several Characters tokens, split across feeds, so it
            // builds up in memberText_ until the member's end tag.
            memberText_ += reader_.text();
        } else if (token == QXmlStreamReader::EndElement) {
            if (!member_.isEmpty()) {
                current_.members[member_].value = memberText_.trimmed();
                member_.clear();
            } else if (!current_.tag.isEmpty()) {
                // An end tag with no member open closes the message. The artificial root never
                // closes, so it never reaches this branch.
                done.append(current_);
                current_ = IndiMessage{};
            }
        }
    }
    return done;
}

QString IndiStream::error() const
{
    // A premature end is the normal state between feeds, because the root never closes and the
    // last message may be only partly fed.
    if (reader_.error() == QXmlStreamReader::NoError
        || reader_.error() == QXmlStreamReader::PrematureEndOfDocumentError)
        return {};
    return reader_.errorString();
}
