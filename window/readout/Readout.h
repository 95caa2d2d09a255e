// Reading the micrometer and showing the focus position: the single read,
// continuous reading on tmrRead, the local zero and the offset display.
#pragma once

#include "window/form/FormContext.h"
#include "window/readout/Reading.h"

#include <QString>

#include <functional>
#include <optional>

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
    // One reading from the adapter, as the single read and the tick take it.
    Reading takeReading(plot::Source source);
    // The one way a reading reaches the window. A valid one goes into
    // FocusPos, the position box, the proximity colour and the status line;
    // a failed one changes none of them (the box keeps what was read last).
    // Either is the window's reading from now on and goes to the plot. False
    // for a failed reading, and when a difference overflows single precision,
    // which ends the display at that step (the steps before it stay done).
    bool show(const Reading &reading);
    // A failed reading of an operation's sample: besides show(), the status
    // line says that nothing came, and the proximity colour, which no longer
    // stands for anything, goes back to normal.
    void showFailed(const Reading &reading);
    // The window's latest reading, valid or not. Invalid before the first.
    const Reading &reading() const { return current_; }
    // Continuous reading off: caption, timer and flag.
    void stopContinuous();

    // How close the last reading stood to the selected setpoint.
    enum class Band { None, Green, Yellow };
    // Colours the setpoint box for the band of the last reading in the
    // scheme in force; a switch of night vision calls it, so that no day
    // colour is left on the box at night.
    void showBand();

    // Told of every reading, valid or failed.
    std::function<void(const Reading &)> readingShown;

private:
    // One call into the adapter with a fresh buffer; its result is not used:
    // a call that cannot be made leaves the buffer empty, which reads as no
    // number at all.
    QString readMicrometer();
    // The display steps for FocusPos and the reading text.
    bool tryShowReading(const QString &readingText);
    // The position box from the last reading that was read; left as it is
    // when none was.
    bool showPosition();
    bool showProximity();

    FormContext &form_;
    Band band_ = Band::None;
    Reading current_;
    // What the position box shows: the last reading that was read.
    std::optional<float> shownValue_;
};
