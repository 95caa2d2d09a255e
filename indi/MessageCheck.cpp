#include "indi/MessageCheck.h"

#include "indi/IndiCommands.h"

#include <libindi/indiapi.h>

#include <QByteArray>
#include <QLatin1String>
#include <QString>
#include <QXmlStreamReader>

#include <cstdlib>

namespace indi {

namespace {
// A vector and its members.
constexpr int kDeepest = 2;
// A note quotes no more of the parser's complaint than this.
constexpr qsizetype kLongestNoteDetail = 120;

bool isAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Element and attribute names as INDI writes them, and as libindi's parser
// reads them: short, of ASCII letters, digits and '_', not led by a digit.
bool isPlainName(QStringView name)
{
    if (name.isEmpty() || name.size() >= MAXINDINAME || !(isAsciiLetter(name[0].unicode()) || name[0] == u'_'))
        return false;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if (!isAsciiLetter(u) && !(u >= u'0' && u <= u'9') && u != u'_')
            return false;
    }
    return true;
}

// libindi copies these into buffers of INDI's sizes, terminator included.
qsizetype longestValue(QStringView attribute)
{
    const bool identifier = attribute == QLatin1String("device") || attribute == QLatin1String("name");
    return (identifier ? MAXINDINAME : MAXINDIMESSAGE) - 1;
}

// libindi's parser knows the five named entities only, and drops line ends
// within an attribute's value. A carriage return in text (only a reference
// makes one) is written as the line end an XML reader makes of a written
// one: read again, the text stays the same.
void appendEscaped(QString &out, QStringView text, bool attribute)
{
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        case u'"':
            out += QLatin1String("&quot;");
            break;
        case u'\'':
            out += QLatin1String("&apos;");
            break;
        case u'\t':
        case u'\n':
            out += attribute ? QChar(u' ') : c;
            break;
        case u'\r':
            out += attribute ? QChar(u' ') : QChar(u'\n');
            break;
        default:
            out += c;
        }
    }
}

// libindi ends the process when a client's version, read as atof() reads
// it, is above its own.
bool isNewerThanLibindi(const QString &version)
{
    return std::atof(version.toUtf8().constData()) > INDIV;
}

class Rewriter {
public:
    explicit Rewriter(std::string_view message)
        : reader_(QByteArray::fromRawData(message.data(), qsizetype(message.size())))
    {
        reader_.setNamespaceProcessing(false);
    }

    CheckedMessage run()
    {
        while (!reader_.atEnd() && !reader_.hasError()) {
            if (const char *why = step())
                return refused(why);
        }
        if (reader_.hasError())
            return refused("not XML (" + reader_.errorString().left(kLongestNoteDetail).toStdString() + ")");
        return {out_.toUtf8().toStdString(), note_};
    }

private:
    // Why the message is refused at this token; nullptr while all is well.
    const char *step()
    {
        switch (reader_.readNext()) {
        case QXmlStreamReader::StartElement:
            return startElement();
        case QXmlStreamReader::EndElement:
            --depth_;
            out_ += QLatin1String("</");
            out_ += reader_.qualifiedName();
            out_ += QLatin1Char('>');
            return nullptr;
        case QXmlStreamReader::Characters:
            if (reader_.isCDATA())
                return "markup INDI does not use";
            appendEscaped(out_, reader_.text(), false);
            return nullptr;
        case QXmlStreamReader::StartDocument:
        case QXmlStreamReader::EndDocument:
        case QXmlStreamReader::Invalid: // the error is told after the loop
            return nullptr;
        default:
            return "markup INDI does not use";
        }
    }

    const char *startElement()
    {
        const QStringView name = reader_.qualifiedName();
        if (++depth_ > kDeepest)
            return "nested deeper than INDI nests";
        if (!isPlainName(name))
            return "a name INDI does not use";
        if (depth_ == 1 && !isIndiCommand(name.toLatin1().toStdString()))
            return "an element INDI does not have";
        const bool getProperties = depth_ == 1 && name == QLatin1String("getProperties");
        bool versioned = false;
        out_ += QLatin1Char('<');
        out_ += name;
        for (const QXmlStreamAttribute &attribute : reader_.attributes()) {
            const QStringView attributeName = attribute.qualifiedName();
            QString value = attribute.value().toString();
            if (!isPlainName(attributeName))
                return "a name INDI does not use";
            if (value.toUtf8().size() > longestValue(attributeName))
                return "an attribute longer than INDI allows";
            if (getProperties && attributeName == QLatin1String("version")) {
                versioned = !value.isEmpty();
                value = answeredVersion(value);
            }
            out_ += QLatin1Char(' ');
            out_ += attributeName;
            out_ += QLatin1String("=\"");
            appendEscaped(out_, value, true);
            out_ += QLatin1Char('"');
        }
        if (getProperties && !versioned)
            return "getProperties without a version"; // libindi would end the process
        out_ += QLatin1Char('>');
        return nullptr;
    }

    // A newer client is answered as libindi's version: what a driver of that
    // version does, where libindi itself would end the process.
    QString answeredVersion(const QString &version)
    {
        if (!isNewerThanLibindi(version))
            return version;
        const QString own = QString::number(INDIV);
        note_ = "Answered a client of INDI " + version.left(kLongestNoteDetail).toStdString() + " as INDI "
                + own.toStdString();
        return own;
    }

    CheckedMessage refused(const std::string &why) const { return {{}, "Ignored a message: " + why}; }

    QXmlStreamReader reader_;
    QString out_;
    std::string note_;
    int depth_ = 0;
};
} // namespace

CheckedMessage checkMessage(std::string_view message)
{
    return Rewriter(message).run();
}

} // namespace indi
