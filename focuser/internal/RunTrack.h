// The micrometer readings taken while the motor runs, and what they tell:
// when the travel began (the run's dead time as it really was), how fast it
// went and whether it is still advancing. Positions in units, times in ms
// after the motor's on command.
#pragma once

#include "focuser/FocuserTypes.h"

#include <optional>
#include <vector>

namespace focuser {

struct TrackPoint {
    double ms = 0;
    double position = 0;
};

class RunTrack {
public:
    // Travel below this many digits may be noise; above it the run moves.
    static constexpr double kMovingDigits = 3.0;
    // A two-parameter fit needs this many moving points over this span.
    static constexpr int kPointsForRate = 10;
    static constexpr double kSpanForRateMs = 30.0;

    // `noiseDigits`: the scatter of one reading (see PositionSampler); a
    // noisy micrometer needs more travel before a run counts as moving, and
    // a bigger step before the travel counts as advancing.
    RunTrack(double startPosition, Direction direction, double noiseDigits = 0);

    void add(double ms, double position);
    const std::vector<TrackPoint> &points() const { return points_; }
    double startPosition() const { return start_; }
    // Travel of a position in the run's direction; negative when behind.
    double travelOf(double position) const;
    // Travel beyond this (units) is no noise: the run moves.
    double movingTravel() const { return movingDigits_ * kMicDigit; }

    struct Fit {
        double onsetMs = 0;
        double ratePerMs = 0;
        bool rateFitted = false; // false: modelRate was used
        int points = 0;
    };
    // Onset and rate from the moving points taken before untilMs: a straight
    // line through them when there are enough, else the onset that fits
    // modelRate best. Nothing when no point moves yet (or no rate is known).
    std::optional<Fit> fit(double untilMs, double modelRate) const;

    bool moving() const { return bestTravel_ >= movingTravel(); }
    // When the travel last advanced by a digit or more (the onset time's
    // stand-in before any travel); nothing before the first point. Judged
    // on the middle of three readings, so a stray one does not count.
    std::optional<double> lastAdvanceMs() const { return lastAdvanceMs_; }
    // None of the last `count` readings is beyond the travel counted so far:
    // not even the first sign of an advance that the middle of three has not
    // confirmed yet.
    bool stillFor(int count) const;

private:
    double start_;
    double sign_;
    double movingDigits_;
    double advanceDigits_;
    std::vector<TrackPoint> points_;
    double bestTravel_ = 0;
    std::optional<double> lastAdvanceMs_;
};

} // namespace focuser
