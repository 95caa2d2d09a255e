// The window under measurement: the program's main window on the simulated
// focuser, its message boxes captured (so the benchmark runs unattended) and
// its settings in a scratch file.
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

    // One pulse of `ms` through the "Fwd Pulse" or "Rev Pulse" button,
    // waited for as the window waits: with events running until its timer
    // has seen the end.
    void buttonPulse(int ms, bool forward);

    // The texts of the messages shown since the last call.
    QStringList takeMessages();

    // Lets events run until `ms` have passed, without spinning.
    static void runEventsFor(int ms);

private:
    SimulatorLibrary &sim_;
    std::unique_ptr<ZelcorBinding> binding_;
    WindowFixture fixture_;
};
