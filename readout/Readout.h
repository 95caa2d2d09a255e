// Reading the micrometer and showing the focus position: the single read,
// continuous reading on tmrRead, the local zero and the offset display.
#pragma once

#include "form/FormContext.h"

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
    // zero byte, at most all nine, each byte one Latin-1 character.
    static QString ConvertByteArrayToString(const MicBuffer &ByteArray);
    // Shows FocusPos (already parsed from readingText) in the position box,
    // colours the setpoint box by proximity and puts the raw text in the
    // status line.
    void ShowReading(const QString &readingText);
    // ShowReading that tells whether every step was done: false when a
    // difference overflows single precision, which ends the display at that
    // step (the steps before it stay done). Callers with failure handling of
    // their own use this one.
    bool tryShowReading(const QString &readingText);
    // Continuous reading off: caption, timer and flag.
    void stopContinuous();

private:
    // One call into the adapter with a fresh buffer; its result is not used:
    // a call that cannot be made leaves the buffer empty, which reads as no
    // number at all.
    QString readMicrometer();
    // Parses the reading text into FocusPos; false (FocusPos kept) when the
    // text is not a number.
    bool storeReading(const QString &readingText);
    bool showPosition();
    bool showProximity();

    FormContext &form_;
};
