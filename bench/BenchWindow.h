// The window under measurement: the program's main window on the simulated
// focuser, its message boxes captured (so the benchmark runs unattended),
// its settings in a scratch file, and its micrometer readings counted.
#pragma once

#include "support/SimulatorLibrary.h"
#include "support/WindowFixture.h"

#include <memory>

class BenchWindow {
public:
    // Opens the window with the focuser at rest at `position`.
    BenchWindow(SimulatorLibrary &sim, double position);

    OrvaneFocus &window() { return fixture_.window(); }
    FormState &state() { return fixture_.state(); }
    Controls &ui() { return fixture_.ui(); }
    SimulatorLibrary &sim() { return sim_; }

    // Micrometer readings taken since the last reset.
    static int readings();
    static void resetReadings();

    // The texts of the messages shown since the last call.
    QStringList takeMessages();

    // Length of the first motor run since the motor log was last cleared, ms.
    double firstRunMs() const;
    // Lets events run until `ms` have passed, without spinning.
    static void runEventsFor(int ms);

private:
    SimulatorLibrary &sim_;
    std::unique_ptr<ZelcorBinding> binding_;
    WindowFixture fixture_;
};
