// The server's settings, kept with QSettings in a file of its own
// (nelvaris-alpaca/server.ini under the user's configuration folder), apart
// from the window's store: the zero and the maximum that give the step
// numbers their meaning, the positioner's approach side and tolerance, the
// micrometer's unit for StepSize, the simulated focuser switch, the device's
// UniqueID and the last motion model, so that a new session moves without
// calibrating first.
//
// Writing may fail (a read-only or full folder, server.ini a folder) or be
// slow (another process holding server.ini.lock): the savers say why not,
// and are meant to run where nobody waits for them.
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

// Reads the kept settings. A value that is not a number, not finite or
// outside its range is reported on standard error and its default used
// instead. Without a kept UniqueID one is derived from this machine, this
// user and the settings file's place, and kept: the same at every start even
// where it cannot be written.
ServerSettings loadSettings();
// Empty once written to the disk, else why not.
QString saveSettings(const ServerSettings &settings);

focuser::MotionModel loadMotionModel();
QString saveMotionModel(const focuser::MotionModel &model);

} // namespace alpaca
