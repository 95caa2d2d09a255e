// The focuser as a physical object: where the micrometer spindle is, given
// when the motor was switched on and off, in which direction and how fast.
// Time is passed in (ms on any steady scale) so the motion is computed
// lazily, exactly, at whatever moments the adapter happens to be called.
#pragma once

#include "SimParameters.h"

#include <random>
#include <vector>

namespace zelcorsim {

enum class Direction { None = 0, Forward = 1, Reverse = -1 };

class FocuserMotion {
public:
    explicit FocuserMotion(const Parameters &parameters);

    // Brings the position up to nowMs; every other call with a time does this
    // first, so times must not go backwards.
    void advanceTo(double nowMs);

    // Puts the focuser at rest at position (within the end stops).
    void place(double position, double nowMs);
    void setLastDirection(Direction direction) { lastDirection_ = direction; }

    // Starts a run in direction at the current speed, ending (and coasting
    // out) any run in the other direction. Does nothing if already running
    // that way.
    void start(Direction direction, double nowMs);
    void stop(double nowMs);
    void setSpeed(int speed, double nowMs);

    bool running() const { return running_; }
    Direction lastDirection() const { return lastDirection_; }
    double position() const { return position_; }
    // Where the focuser will come to rest once any coast has run out.
    double restingPosition() const;

    // The rate at full load-free conditions, forward, without drift.
    double rate(int speed) const;
    // The rate a run in `direction` has at `nowMs`: the reverse factor and
    // the drift applied.
    double rateAt(int speed, Direction direction, double nowMs) const;
    double deadMs(int speed) const;
    double slackMs(int speed) const;
    double backlashMs(int speed) const;

private:
    struct Coast {
        double startMs;
        double rate;
        int sign;
    };

    double driveTravel(double fromMs, double toMs);
    double coastTravel(const Coast &coast, double fromMs, double toMs) const;
    double clamped(double position) const;

    double jitterMs();

    Parameters parameters_;
    std::mt19937_64 random_;
    double position_;
    double nowMs_ = 0.0;
    bool running_ = false;
    Direction direction_ = Direction::None;
    Direction lastDirection_ = Direction::None;
    int speed_ = kFullSpeed;
    // Dead time still to pass, in ms at full speed; it passes at speed / 255.
    double takeUpLeft_ = 0.0;
    std::vector<Coast> coasts_;
};

} // namespace zelcorsim
