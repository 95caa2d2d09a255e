// The ten setpoints: selecting one, setting it from the reading, adding it
// with a note, clearing it, and going to it.
//
// A setpoint's position is absolute everywhere: the proximity colour, the
// offset display and GoTo all take it so. Its text is what the window shows
// for it, relative to the local zero while the offset display is on. The
// settings store keeps only the texts, so the texts stored at shut-down are
// made to agree with the Offset and DisplayOffset stored beside them, and the
// start-up reads them back the same way.
#pragma once

#include "window/form/FormContext.h"

#include <QString>

class Positioning;
class Readout;

class Setpoints {
public:
    Setpoints(FormContext &form, Readout &readout, Positioning &positioning)
        : form_(form), readout_(readout), positioning_(positioning)
    {
    }

    void cboSP_Click();
    void cmdSetSP_Click();
    void cmdAddSP_Click();
    void cmdClearSP_Click();
    void cmdGotoSP_Click();

    // Start-up, once Offset is loaded and before the offset display is
    // restored: the stored texts were written while the display was on, so a
    // numeric one is relative and its position is the text plus Offset.
    // Other texts keep position 0.
    void rebaseStoredPositions();
    // Shut-down: the text to store for setpoint n. With the offset display on,
    // a numeric text is rendered afresh from the position relative to the
    // Offset stored now ("Set Zero" may have moved the zero since the text was
    // shown); otherwise the text is stored as it is.
    QString textToStore(int n) const;

private:
    // Set's three steps, shared by Add. Only a position that was read
    // becomes a setpoint: after a failed reading, or before the first, the
    // setpoint stays as it was and the user is told why.
    void setFromReading();
    // The absolute position the position box shows: FocusPos to the four
    // decimals shown. Used while the box shows it relative to Offset.
    float shownAbsolutePosition() const;

    FormContext &form_;
    Readout &readout_;
    Positioning &positioning_;
};
