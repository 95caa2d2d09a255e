/*
 * Lays out, fills and reads back one INDI number vector that holds a motion model for two speed
 * slots. Each slot takes kPerSlot consecutive members: its speed first, then the four quantities
 * for each direction, and index() maps a slot, direction and quantity to that position.
 * fillModelProperty sizes the vector, so it must run before showModel or modelShown. showModel
 * multiplies the core's values by toShown. modelShown divides them back and rejects anything that
 * is not a complete model.
 */
#include "indi/ModelProperty.h"

#include "focuser/FocuserTypes.h"
#include "servers/StepScale.h"

#include <array>
#include <string>

namespace indi {

namespace {
struct Quantity {
    const char *name;
    const char *label;
    // Pointer to member that selects which Motion field this quantity reads or writes, so one loop
    // serves all four quantities.
    double focuser::Motion::*field;
    double toShown; // from the core's unit to the property's
};

// Rates go from micrometer units per ms to steps per second.
const std::array<Quantity, 4> kQuantities = {{
    {"RATE", "rate (steps/s)", &focuser::Motion::ratePerMs, servers::StepScale::kStepsPerUnit * 1000},
    {"DEAD", "dead time (ms)", &focuser::Motion::deadMs, 1},
    {"SLACK", "reversal slack (ms)", &focuser::Motion::slackMs, 1},
    {"COAST", "coast (ms)", &focuser::Motion::coastMs, 1},
}};
const std::array<const char *, 2> kSlots = {"FAST", "FINE"};
const std::array<const char *, 2> kDirections = {"FORWARD", "REVERSE"};
// 1 + 2 * 4 = 9 members per slot, so 18 members in the whole vector.
constexpr int kPerSlot = 1 + int(kDirections.size() * kQuantities.size());

int index(std::size_t slot, std::size_t direction, std::size_t quantity)
{
    // The + 1 skips the slot's speed member. For example, slot 1, reverse (1), COAST (3) gives 1 *
    // 9 + 1 + (1 * 4 + 3) = 17, the last member.
    return int(slot) * kPerSlot + 1 + int(direction * kQuantities.size() + quantity);
}

focuser::Motion &motionOf(focuser::SpeedModel &speed, std::size_t direction)
{
    // Direction 0 is forward, following the order of kDirections.
    return direction == 0 ? speed.forward : speed.reverse;
}
} // namespace

void fillModelProperty(INDI::PropertyNumber &property, const char *device, const char *group)
{
    property.resize(kSlots.size() * kPerSlot);
    for (std::size_t slot = 0; slot < kSlots.size(); ++slot) {
        const std::string prefix = kSlots[slot];
        const std::string speedLabel = slot == 0 ? "Fast" : "Fine";
        // Only fastSpeed and fineSpeed are read from it, as the initial value of each slot's speed
        // member.
        const focuser::PositionerSettings defaults;
        property[slot * kPerSlot].fill(prefix + "_SPEED", speedLabel + " speed", "%.0f", 0, focuser::kFullSpeed, 1,
                                       slot == 0 ? defaults.fastSpeed : defaults.fineSpeed);
        for (std::size_t d = 0; d < kDirections.size(); ++d) {
            for (std::size_t q = 0; q < kQuantities.size(); ++q) {
                const Quantity &quantity = kQuantities[q];
                property[index(slot, d, q)].fill(prefix + "_" + kDirections[d] + "_" + quantity.name,
                                                 speedLabel + (d == 0 ? ", forward " : ", reverse ") + quantity.label,
                                                 "%.3f", 0, 1e6, 0, 0);
            }
        }
    }
    property.fill(device, "MOTION_MODEL", "Motion model", group, IP_RW, 0, IPS_IDLE);
}

void showModel(INDI::PropertyNumber &property, const focuser::MotionModel &model, int fastSpeed, int fineSpeed)
{
    const std::array<int, 2> speeds = {fastSpeed, fineSpeed};
    for (std::size_t slot = 0; slot < kSlots.size(); ++slot) {
        property[slot * kPerSlot].setValue(speeds[slot]);
        for (std::size_t d = 0; d < kDirections.size(); ++d) {
            const focuser::Motion *motion =
                model.find(speeds[slot], d == 0 ? focuser::Direction::Forward : focuser::Direction::Reverse);
            for (std::size_t q = 0; q < kQuantities.size(); ++q) {
                const Quantity &quantity = kQuantities[q];
                property[index(slot, d, q)].setValue(motion ? motion->*quantity.field * quantity.toShown : 0);
            }
        }
    }
}

std::optional<focuser::MotionModel> modelShown(const INDI::PropertyNumber &property)
{
    focuser::MotionModel model;
    int ratesGiven = 0;
    for (std::size_t slot = 0; slot < kSlots.size(); ++slot) {
        focuser::SpeedModel speed;
        // The shown value is truncated toward zero when it is converted to int.
        speed.speed = int(property[slot * kPerSlot].getValue());
        for (std::size_t d = 0; d < kDirections.size(); ++d) {
            focuser::Motion &motion = motionOf(speed, d);
            for (std::size_t q = 0; q < kQuantities.size(); ++q) {
                const double shown = property[index(slot, d, q)].getValue();
                // A single negative value rejects the whole property, not just that slot.
                if (shown < 0)
                    return std::nullopt;
                motion.*kQuantities[q].field = shown / kQuantities[q].toShown;
            }
            // Counts directions with a positive rate, up to 4 over both slots.
            ratesGiven += motion.ratePerMs > 0 ? 1 : 0;
        }
        // The rates of a skipped slot are already counted, so the size check below rejects it
        // unless no rate was given anywhere.
        if (speed.speed < 1 || speed.speed > focuser::kFullSpeed)
            continue;
        model.speeds.push_back(speed);
    }
    const int allRates = int(kSlots.size() * kDirections.size());
    if (ratesGiven == 0)
        return focuser::MotionModel{};
    // For example, fast calibrated in both directions and fine all zero gives ratesGiven = 2, not
    // 4, so the result is nullopt.
    if (ratesGiven != allRates || model.speeds.size() != kSlots.size())
        return std::nullopt;
    return model;
}

} // namespace indi
