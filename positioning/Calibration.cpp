// Calibrate: travel rate and backlash of the motor at full and at low speed,
// each the mean of a forward and a reverse measurement, and the report of
// the "Calibrate" button.
//
// One measurement nudges twice in the same direction, for the base time and
// for twice that. With a rate r and a backlash b a pulse of t ms travels
// r * (t - b), so the second pulse travels r * base farther than the first:
// that extra travel gives the rate, and the first travel the backlash.
#include "positioning/Positioning.h"

#include "form/Message.h"
#include "positioning/PositioningConstants.h"
#include "settings/TextForms.h"

#include <QCheckBox>
#include <QPushButton>
#include <QStringList>

#include <cmath>

using namespace positioning;

namespace {
const QString kNotConnected = QStringLiteral("Focuser Controller is not connected!");
} // namespace

std::optional<Positioning::Measurement> Positioning::measure(bool Dir)
{
    const float p0 = GetPos();
    Nudge(Dir, kBasePulseMs);
    SettlePause();
    const float p1 = GetPos();
    Nudge(Dir, kLongPulseMs);
    SettlePause();
    const float p2 = GetPos();

    const float firstTravel = float(std::fabs(double(p1) - double(p0)));
    const float secondTravel = float(std::fabs(double(p2) - double(p1)));
    const float extraTravel = float(double(secondTravel) - double(firstTravel));
    Measurement m;
    m.rate = float(std::fabs(double(extraTravel) / kBasePulseMs));
    // No travel to speak of (a focuser that did not move, or readings that
    // all failed): nothing to divide by.
    if (m.rate == 0)
        return std::nullopt;
    const double backlash =
        std::fabs(double(firstTravel) / double(m.rate) - double(extraTravel) / double(m.rate));
    // Two travels almost but not quite equal give a tiny rate and a backlash
    // beyond 32 bits; that is no measurement either, and counts as a zero rate.
    const std::optional<std::int32_t> wholeBacklash = textforms::toInt32(backlash);
    if (!wholeBacklash)
        return std::nullopt;
    m.backlash = *wholeBacklash;
    return m;
}

// Both directions at one speed. The pair of results changes only when both
// measurements succeeded.
bool Positioning::calibrateSpeed(std::int16_t speed, float &rate, std::int32_t &backlash)
{
    sendSpeed(speed);
    const std::optional<Measurement> forward = measure(true);
    if (!forward)
        return false;
    const std::optional<Measurement> reverse = measure(false);
    if (!reverse)
        return false;
    rate = float((double(forward->rate) + double(reverse->rate)) / kDirectionsAveraged);
    // The mean of two 32-bit values always fits in 32 bits.
    backlash = *textforms::toInt32((double(forward->backlash) + double(reverse->backlash)) / kDirectionsAveraged);
    return true;
}

bool Positioning::Calibrate()
{
    FormState &s = form_.state;
    if (s.ZelcorConnected == 0) {
        showMessage(kNotConnected, kNelvarTitle);
        // Only the flag: the reading timer and its button stay as they are.
        s.Continuous = false;
        return false;
    }
    // A failed stage leaves the motor at that stage's speed.
    if (!calibrateSpeed(kFullSpeed, s.HiSpeed, s.HSBacklash))
        return false;
    if (!calibrateSpeed(kLowSpeed, s.LoSpeed, s.LSBacklash))
        return false;
    restoreSliderSpeed();
    s.Continuous = false;
    return true;
}

QString Positioning::calibrationReport() const
{
    using textforms::intToText;
    using textforms::singleToText;
    const FormState &s = form_.state;
    const QStringList lines = {
        QStringLiteral("Calibration Complete:"),
        s.Direction ? QStringLiteral("Direction = FWD") : QStringLiteral("Direction = REV"),
        QStringLiteral("Full Speed = ") + singleToText(s.HiSpeed),
        QStringLiteral("Full Speed Backlash = ") + intToText(s.HSBacklash),
        QStringLiteral("Low Speed = ") + singleToText(s.LoSpeed),
        QStringLiteral("Low Speed Backlash = ") + intToText(s.LSBacklash),
    };
    return lines.join(QStringLiteral("\r\n"));
}

void Positioning::chkShowPositioning_Click()
{
    const bool shown = form_.ui.chkShowPositioning->isChecked();
    form_.ui.cmdCalibrate->setVisible(shown);
    form_.ui.cmdGotoSP->setVisible(shown);
}

void Positioning::cmdCalibrate_Click()
{
    form_.state.StopRequested = true;
    if (Calibrate())
        showMessage(calibrationReport(), kNelvarTitle);
}
