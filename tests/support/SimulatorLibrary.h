// The simulated focuser's own exports (ZelcorSim_*, see
// simulator/ZelcorSim.h), resolved from the library file the program loads.
// A library is loaded once per process, so these act on the very focuser
// that a ZelcorBinding of the same path drives.
#pragma once

#include "adapter/ZelcorBinding.h"
#include "simulator/ZelcorSim.h"

#include <QByteArray>
#include <QLibrary>
#include <QList>
#include <QPair>
#include <QString>

class SimulatorLibrary {
public:
    // The path CTest and the benchmark hand over in NELVARIS_SIMULATOR.
    SimulatorLibrary();
    explicit SimulatorLibrary(const QString &path);

    QString path() const { return library_.fileName(); }
    // Empty when every export resolved.
    QString errorString() const { return error_; }
    bool isLoaded() const { return error_.isEmpty(); }

    using Parameters = QList<QPair<QByteArray, QByteArray>>;
    // Sets the model's parameters ({"ZELCOR_SIM_RATE", "0.00001"}, ...) and
    // resets the model. Parameters not named go back to their defaults;
    // ZELCOR_SIM_STATE and ZELCOR_SIM_LOG are left as the caller's
    // environment has them unless named.
    void configure(const Parameters &parameters = {});

    // The thirteen adapter functions of the same library, for a binding that
    // wraps some of them (to count readings, say).
    ZelcorEntryPoints adapterEntryPoints();

    decltype(&::ZelcorSim_Configure) Configure = nullptr;
    decltype(&::ZelcorSim_SetPosition) SetPosition = nullptr;
    decltype(&::ZelcorSim_Position) Position = nullptr;
    decltype(&::ZelcorSim_MotorOn) MotorOn = nullptr;
    decltype(&::ZelcorSim_Speed) Speed = nullptr;
    decltype(&::ZelcorSim_PWMCode) PWMCode = nullptr;
    decltype(&::ZelcorSim_LedState) LedState = nullptr;
    decltype(&::ZelcorSim_TrueRate) TrueRate = nullptr;
    decltype(&::ZelcorSim_TrueBacklash) TrueBacklash = nullptr;
    decltype(&::ZelcorSim_TrueRateIn) TrueRateIn = nullptr;
    decltype(&::ZelcorSim_TrueDeadTime) TrueDeadTime = nullptr;
    decltype(&::ZelcorSim_TrueSlack) TrueSlack = nullptr;
    decltype(&::ZelcorSim_TrueCoastMs) TrueCoastMs = nullptr;
    decltype(&::ZelcorSim_DropReadings) DropReadings = nullptr;
    decltype(&::ZelcorSim_Now) Now = nullptr;
    decltype(&::ZelcorSim_MotorLogSize) MotorLogSize = nullptr;
    decltype(&::ZelcorSim_MotorLogEntry) MotorLogEntry = nullptr;
    decltype(&::ZelcorSim_ClearMotorLog) ClearMotorLog = nullptr;

private:
    template <typename Fn> void resolve(Fn &fn, const char *name);

    QLibrary library_;
    QString error_;
};
