// Reading the micrometer and showing the focus position: the single read,
// continuous reading on tmrRead, the local zero and the offset display.
#pragma once

#include "app/FormContext.h"

#include <QString>

class Readout {
public:
    explicit Readout(FormContext &form) : form_(form) {}

    void cmdReadFocus_Click();
    void cmdContinuous_Click();
    void tmrRead_Timer();
    void cmdZero_Click();
    void chkOffset_Click();

    // The reading text held in a micrometer buffer: its bytes up to the first
    // zero byte, at most all nine.
    static QString ConvertByteArrayToString(const MicBuffer &ByteArray);
    // Shows FocusPos (already parsed from readingText) in the position box,
    // colours the setpoint box by proximity and puts the raw text in the
    // status line.
    void ShowReading(const QString &readingText);
    // Continuous reading off: caption, timer and flag.
    void stopContinuous();

private:
    FormContext &form_;
};
