/*
 * Turns a micrometer buffer into text, one Latin-1 character per byte.
 */
#include "readout/Readout.h"

QString Readout::ConvertByteArrayToString(const MicBuffer &ByteArray)
{
    QString text;
    for (std::uint8_t byte : ByteArray) {
        // The first zero byte ends the text. A buffer without one gives one character per byte.
        if (byte == 0)
            break;
        text.append(QChar::fromLatin1(char(byte)));
    }
    return text;
}

void Readout::cmdReadFocus_Click() {}
void Readout::cmdContinuous_Click() {}
void Readout::tmrRead_Timer() {}
void Readout::cmdZero_Click() {}
void Readout::chkOffset_Click() {}
void Readout::ShowReading(const QString &) {}
void Readout::stopContinuous() {}
