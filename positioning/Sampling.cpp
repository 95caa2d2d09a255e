// GetPos, the validated sample, and SettlePause, the pause before it.
#include "positioning/Positioning.h"

#include "form/Events.h"
#include "form/Message.h"
#include "positioning/PositioningConstants.h"
#include "readout/Readout.h"
#include "settings/TextForms.h"

#include <cmath>
#include <thread>

using namespace positioning;

namespace {
const QString kReadingError = QStringLiteral("Error reading micrometer: ");

// Written so that a reading that is not a number at all (NaN) counts as
// invalid too.
bool isValidReading(float position)
{
    return std::fabs(position) < kValidReadingLimit;
}
} // namespace

// One reading into FocusPos. The buffer is the caller's and is not cleared:
// a failed adapter call leaves the previous reading in it. False when the
// text is not a number.
bool Positioning::readOnce(MicBuffer &buffer, QString &text)
{
    form_.zelcor.Zelcor_MicPosition(buffer); // the status tells nothing here
    text = Readout::ConvertByteArrayToString(buffer);
    if (text == kNoReadingText) {
        form_.state.FocusPos = kMissingPosition;
        return true;
    }
    const std::optional<float> position = textforms::readingToSingle(text);
    if (!position)
        return false;
    form_.state.FocusPos = *position;
    return true;
}

float Positioning::GetPos()
{
    FormState &s = form_.state;
    readout_.stopContinuous();
    DoEvents();

    s.FocusPos = kStartFocusPos;
    MicBuffer buffer{};
    QString text;
    std::int32_t readings = 0;
    do {
        // A text that is not a number ends the sample silently, FocusPos as
        // it stands and the display untouched.
        if (!readOnce(buffer, text))
            return kMissingPosition;
        ++readings;
    } while (!isValidReading(s.FocusPos) && readings < kMaxReadings);

    if (!isValidReading(s.FocusPos))
        showMessage(kReadingError + text, kNelvarTitle);
    // Shown even when invalid, so the user sees what came in. A display that
    // fails half-way (a difference beyond single precision) ends the sample
    // like a reading that failed.
    if (!readout_.tryShowReading(text))
        return kMissingPosition;
    return s.FocusPos;
}

void Positioning::SettlePause()
{
    // A plain sleep: the window stays frozen and no timer fires, so nothing
    // can move the focuser or take a reading meanwhile.
    std::this_thread::sleep_for(kSettleTime);
}
