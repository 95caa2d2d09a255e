// Positions as the INDI driver and the Alpaca server count them: whole steps of the micrometer's last digit
// (0.0001), increasing outward, from a zero that sync sets. Outward is the
// direction in which the reading rises, or falls when the motion is
// reversed; the step numbers then still grow outward.
#pragma once

#include "focuser/FocuserTypes.h"

#include <optional>

namespace servers {

// The micrometer's travel, 12.7 units, in steps: the maximum both servers
// start with until their user sets another.
inline constexpr int kDefaultMaxSteps = 127000;

class StepScale {
public:
    // One step a digit of the micrometer: 10000 to the unit.
    static constexpr double kStepsPerUnit = 1.0 / focuser::kMicDigit;

    // The readings at the two ends of the steps 0..maxSteps, lower first:
    // the limits the core refuses targets outside of.
    struct Limits {
        double min = 0;
        double max = 0;
    };

    // Steps at this reading, rounded to a whole step.
    double toSteps(double reading) const;
    // The reading at a step number.
    double toReading(double steps) const;
    // The motor direction that moves outward (or inward).
    focuser::Direction direction(bool outward) const;
    // The limits for steps 0..maxSteps, with no room added (see the .cpp).
    Limits limits(double maxSteps) const;

    // The reading where step 0 lies, kept in the configuration.
    double zeroReading() const { return zero_; }
    void setZeroReading(double reading) { zero_ = reading; }
    // From now on `reading` counts as `steps`.
    void sync(double reading, double steps);

    bool reversed() const { return reversed_; }
    // Reverses the counting; when a reading is known, the position there
    // keeps its step number.
    void setReversed(bool reversed, std::optional<double> readingNow = std::nullopt);

private:
    double sign() const { return reversed_ ? -1.0 : 1.0; }

    double zero_ = 0;
    bool reversed_ = false;
};

} // namespace servers
