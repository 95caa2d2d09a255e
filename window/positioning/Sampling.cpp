// GetPos: the core's validated sample, shown like any reading.
#include "window/positioning/Positioning.h"

#include "window/form/Events.h"
#include "window/form/Message.h"
#include "window/positioning/PositioningConstants.h"
#include "window/readout/Readout.h"

using namespace positioning;

namespace {
const QString kReadingError = QStringLiteral("Error reading micrometer: ");
} // namespace

float Positioning::GetPos()
{
    readout_.stopContinuous();
    DoEvents();
    if (const std::optional<double> position = form_.zelcor.samplePosition()) {
        showPosition(*position);
        return form_.state.FocusPos;
    }
    // What the micrometer says now tells the user why: "XXXXXXX", a garbled
    // text, or nothing at all. The stand-in 10000 is only GetPos's answer
    // and FocusPos's: it is never shown or drawn as a place.
    const QString text = QString::fromStdString(form_.zelcor.readText().value_or(std::string()));
    showMessage(kReadingError + text, kNelvarTitle);
    readout_.showFailed(Reading::failed(text, sampleSource()));
    form_.state.FocusPos = kMissingPosition;
    return kMissingPosition;
}
