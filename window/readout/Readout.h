// Reading the micrometer and showing the focus position: the single read,
// continuous reading on tmrRead, the local zero and the offset display.
#pragma once

#include "window/form/FormContext.h"
#include "window/plot/PositionHistory.h"

#include <QString>

#include <functional>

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
    // status line. False when a difference overflows single precision, which
    // ends the display at that step (the steps before it stay done).
    bool tryShowReading(const QString &readingText);
    // Continuous reading off: caption, timer and flag.
    void stopContinuous();

    // How close the last reading stood to the selected setpoint.
    enum class Band { None, Green, Yellow };
    // Colours the setpoint box for the band of the last reading in the
    // scheme in force; a switch of night vision calls it, so that no day
    // colour is left on the box at night.
    void showBand();

    // Told of every reading shown (FocusPos), with where it came from.
    std::function<void(plot::Source)> readingShown;
    void noteReading(plot::Source source)
    {
        if (readingShown)
            readingShown(source);
    }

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
    Band band_ = Band::None;
};
