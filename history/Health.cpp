/*
 * Compares the latest motion model with the calibrations before it and turns each departure into a
 * sentence. healthWarnings takes a window of up to rule.compared earlier models. For each speed
 * and direction of the latest model it runs every check in kChecks: earlier() gathers that measure
 * from the window, median() sums it up, and judge() decides whether the latest value is far enough
 * from it. A check that has fewer than rule.least earlier values for that speed and direction is
 * skipped.
 */
#include "history/Health.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace history {
namespace {

using Measure = std::function<double(const focuser::Motion &)>;

// Takes the vector by value, so the sort leaves the caller's values alone. An odd count gives the
// middle value; an even count gives the mean of the two middle ones, e.g. {2, 4, 7, 9} gives (4 +
// 7) / 2 = 5.5. The vector must not be empty.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

QString speedName(int speed)
{
    return speed == focuser::kFullSpeed ? QStringLiteral("full speed") : QStringLiteral("speed %1").arg(speed);
}

// The same speed and direction in the calibrations before the latest.
std::vector<double> earlier(const std::vector<focuser::MotionModel> &models, std::size_t from, int speed,
                            focuser::Direction direction, const Measure &measure)
{
    std::vector<double> values;
    // Stops before the last model, so the latest never counts toward its own median. A model
    // without this speed and direction adds nothing, so fewer values than the window can come
    // back.
    for (std::size_t i = from; i + 1 < models.size(); ++i)
        if (const focuser::Motion *motion = models[i].find(speed, direction))
            values.push_back(measure(*motion));
    return values;
}

struct Check {
    const char *what;
    Measure measure;
    bool rising; // a rise is the warning (times); else a drop (rate)
    const char *meaning;
};

const Check kChecks[] = {
    {"Rate", [](const focuser::Motion &m) { return m.ratePerMs; }, false, "the drive may be slipping or tiring"},
    {"Dead time", [](const focuser::Motion &m) { return m.deadMs; }, true, "the focuser may be stiffening"},
    {"Backlash", [](const focuser::Motion &m) { return m.slackMs; }, true, "the drive may be wearing"},
};

// share is the change relative to the median. Dead time with median 20 and latest 32 gives share
// 0.6 ≥ 0.5 and 12 ≥ 5 ms, so it warns "60 % above". Rate with median 2.0 and latest 1.6 gives
// share −0.2, and 0.2 ≥ 0.15 warns "20 % below".
std::optional<QString> judge(const Check &check, double latest, double usual, int count, const HealthRule &rule,
                             const QString &where)
{
    // A median of zero or less gives no base for a share and would divide by zero.
    if (usual <= 0)
        return std::nullopt;
    const double share = (latest - usual) / usual;
    const bool departs =
        check.rising ? share >= rule.timeRise && latest - usual >= rule.timeFloorMs : -share >= rule.rateDrop;
    if (!departs)
        return std::nullopt;
    return QStringLiteral("%1 at %2 %3 % %4 its median of the last %5: %6")
        .arg(QLatin1String(check.what), where)
        .arg(std::lround(std::abs(share) * 100))
        .arg(check.rising ? QStringLiteral("above") : QStringLiteral("below"))
        .arg(count)
        .arg(QLatin1String(check.meaning));
}

} // namespace

QStringList healthWarnings(const std::vector<focuser::MotionModel> &models, const HealthRule &rule)
{
    QStringList warnings;
    // Needs rule.least earlier models plus the latest one; with least 3 that takes four models.
    if (models.size() < std::size_t(rule.least) + 1)
        return warnings;
    // With 15 models and compared 10, from = 15 − 1 − 10 = 4, so indices 4 to 13 are the ten
    // before the latest at 14. With 5 models, from is 0.
    const std::size_t from = models.size() - 1 - std::min<std::size_t>(models.size() - 1, std::size_t(rule.compared));
    for (const focuser::SpeedModel &speed : models.back().speeds) {
        for (const auto direction : {focuser::Direction::Forward, focuser::Direction::Reverse}) {
            const focuser::Motion &latest = direction == focuser::Direction::Forward ? speed.forward : speed.reverse;
            const QString where =
                speedName(speed.speed)
                + (direction == focuser::Direction::Forward ? QStringLiteral(" forward") : QStringLiteral(" reverse"));
            for (const Check &check : kChecks) {
                const std::vector<double> before = earlier(models, from, speed.speed, direction, check.measure);
                // A speed that appears only in recent models can have fewer earlier values than
                // the window holds.
                if (int(before.size()) < rule.least)
                    continue;
                if (auto warning = judge(check, check.measure(latest), median(before), int(before.size()), rule, where))
                    warnings << *warning;
            }
        }
    }
    return warnings;
}

} // namespace history
