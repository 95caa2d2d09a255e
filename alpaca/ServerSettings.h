// The server's settings, kept with QSettings in a file of its own
// (nelvaris-alpaca/server.ini under the user's configuration folder), apart
// from the window's store: the zero and the maximum that give the step
// numbers their meaning, the positioner's approach side and tolerance, the
// micrometer's unit for StepSize, the simulated focuser switch, the device's
// UniqueID (made once) and the last motion model, so that a new session
// moves without calibrating first.
#pragma once

#include "focuser/Focuser.h"
#include "servers/StepScale.h"

#include <QString>

namespace alpaca {

struct ServerSettings {
    // The ranges the settings must lie in, from the setup page and from the
    // file alike.
    static constexpr double kMaxStepsRange[] = {1, 10'000'000};
    static constexpr double kZeroRange[] = {-100, 100};
    static constexpr double kToleranceRange[] = {1, 1000};
    // From a micron to ten centimetres: millimetres (1000) and inches (25400)
    // and whatever else a micrometer counts in.
    static constexpr double kMicronsRange[] = {1, 100'000};

    double zeroReading = 0; // the reading at step 0
    int maxSteps = servers::kDefaultMaxSteps;
    focuser::Side approachFrom = focuser::Side::Below;
    int toleranceSteps = 1;       // a move has arrived this close to its target
    double micronsPerUnit = 1000; // the micrometer counts millimetres
    bool simulate = false;
    QString uniqueId;

    // What is wrong with these values for a client to see, or empty.
    QString problem() const;
};

// Reads the kept settings; a UniqueID is made and kept on first use. A value
// that is not a number, not finite or outside its range is reported on
// standard error and its default used instead.
ServerSettings loadSettings();
void saveSettings(const ServerSettings &settings);

focuser::MotionModel loadMotionModel();
void saveMotionModel(const focuser::MotionModel &model);

} // namespace alpaca
