/*
 * Records the readings of one motor run and turns them into travel along the run's direction.
 * add() keeps a high-water mark of travel, taken as the middle of the last three readings, and the
 * time it last rose. stillFor() checks the latest readings against that mark. fit() draws a line
 * through the moving points to find the onset and rate. All three read travel through travelOf(),
 * so the start and sign set in the constructor must stay fixed for the run.
 */
#include "focuser/internal/RunTrack.h"

#include "focuser/internal/Directions.h"
#include "focuser/internal/MicReading.h"

#include <algorithm>

namespace focuser {

// Both thresholds grow with the noise: noiseDigits 2 gives a moving threshold of max(3, 6) = 6
// digits and an advance step of max(1, 4) = 4 digits; with no noise they are 3 and 1.
RunTrack::RunTrack(double startPosition, Direction direction, double noiseDigits)
    : start_(startPosition), sign_(signOf(direction)), movingDigits_(std::max(kMovingDigits, 3 * noiseDigits)),
      advanceDigits_(std::max(1.0, 2 * noiseDigits))
{
}

double RunTrack::travelOf(double position) const
{
    // sign_ flips a reverse run, so travel in the run's direction is always positive.
    return sign_ * (position - start_);
}

void RunTrack::add(double ms, double position)
{
    points_.push_back({ms, position});
    // The middle of the last three, so one stray reading does not count as
    // an advance.
    const std::size_t n = points_.size();
    double travel = travelOf(position);
    // With fewer than three points the raw travel of this reading is used.
    if (n >= 3) {
        double last[3] = {travelOf(points_[n - 1].position), travelOf(points_[n - 2].position),
                          travelOf(points_[n - 3].position)};
        std::sort(last, last + 3);
        travel = last[1];
    }
    // The first point always sets lastAdvanceMs_, even when its travel is zero or negative; after
    // that, only a rise of advanceDigits_ digits above the best travel counts.
    if (!lastAdvanceMs_ || travel >= bestTravel_ + advanceDigits_ * kMicDigit) {
        // bestTravel_ starts at 0 and never falls, so a first reading behind the start leaves it
        // at 0.
        bestTravel_ = std::max(bestTravel_, travel);
        lastAdvanceMs_ = ms;
    }
}

bool RunTrack::stillFor(int count) const
{
    if (static_cast<int>(points_.size()) < count)
        return false;
    // The size check above keeps end() - count inside the vector; a count of 0 gives an empty loop
    // and true.
    for (auto p = points_.end() - count; p != points_.end(); ++p) {
        if (travelOf(p->position) >= bestTravel_ + advanceDigits_ * kMicDigit)
            return false;
    }
    return true;
}

std::optional<RunTrack::Fit> RunTrack::fit(double untilMs, double modelRate) const
{
    std::vector<TrackPoint> moving;
    for (const TrackPoint &p : points_) {
        // A point taken exactly at untilMs is included; each is stored as travel, so the line's
        // zero is the start position.
        if (p.ms <= untilMs && travelOf(p.position) >= movingTravel())
            moving.push_back({p.ms, travelOf(p.position)});
    }
    if (moving.empty())
        return std::nullopt;
    const double n = static_cast<double>(moving.size());
    // The span runs from the first to the last moving point in the order they were added.
    const double span = moving.back().ms - moving.front().ms;
    double st = 0, sd = 0;
    for (const TrackPoint &p : moving) {
        st += p.ms;
        sd += p.position;
    }
    const double meanT = st / n, meanD = sd / n;
    // Least-squares slope: rate = covariance / variance. The onset is where the line meets zero
    // travel: a mean of 50 ms, a mean travel of 20 units and a rate of 0.5 per ms give 50 - 40 =
    // 10 ms.
    if (static_cast<int>(moving.size()) >= kPointsForRate && span >= kSpanForRateMs) {
        double stt = 0, std_ = 0;
        for (const TrackPoint &p : moving) {
            stt += (p.ms - meanT) * (p.ms - meanT);
            std_ += (p.ms - meanT) * (p.position - meanD);
        }
        const double rate = std_ / stt;
        // A flat or backward slope falls through to modelRate.
        if (rate > 0)
            return Fit{meanT - meanD / rate, rate, true, static_cast<int>(moving.size())};
    }
    if (modelRate <= 0)
        return std::nullopt;
    // The onset is taken from a line of slope modelRate through the mean point, so a single moving
    // point is enough.
    return Fit{meanT - meanD / modelRate, modelRate, false, static_cast<int>(moving.size())};
}

} // namespace focuser
