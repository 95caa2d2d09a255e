/*
 * Loads the simulator library and resolves its ZelcorSim_* exports into the public function
 * pointers. Each missing export appends to error_, so isLoaded() is false when loading or any
 * lookup failed. configure() rewrites the process environment for the model's parameters before
 * calling ZelcorSim_Configure. adapterEntryPoints() resolves the adapter functions from the same
 * library through the ZELCOR_*_FUNCTIONS macros.
 */
#include "support/SimulatorLibrary.h"

#include <QtGlobal>

namespace {
// The model's parameters; the state file and the call log are where a run
// keeps its files, not part of the model.
const QList<QByteArray> kModelParameters = {
    "ZELCOR_SIM_RATE",           "ZELCOR_SIM_MIN_SPEED",      "ZELCOR_SIM_DEAD_MS",     "ZELCOR_SIM_SLACK_MS",
    "ZELCOR_SIM_COAST_MS",       "ZELCOR_SIM_MIN_POS",        "ZELCOR_SIM_MAX_POS",     "ZELCOR_SIM_START",
    "ZELCOR_SIM_NOISE",          "ZELCOR_SIM_DROPOUT",        "ZELCOR_SIM_SEED",        "ZELCOR_SIM_ABSENT",
    "ZELCOR_SIM_REVERSE_FACTOR", "ZELCOR_SIM_DEAD_JITTER_MS", "ZELCOR_SIM_DRIFT",       "ZELCOR_SIM_DRIFT_PERIOD_S",
    "ZELCOR_SIM_OFF_FAIL_AFTER", "ZELCOR_SIM_OFF_FAILURES",   "ZELCOR_SIM_MIC_BLOCK_MS"};
} // namespace

// An unset NELVARIS_SIMULATOR gives an empty path, and the load below then fails.
SimulatorLibrary::SimulatorLibrary() : SimulatorLibrary(qEnvironmentVariable("NELVARIS_SIMULATOR")) {}

SimulatorLibrary::SimulatorLibrary(const QString &path) : library_(path)
{
    // On a failed load error_ holds QLibrary's message and every pointer stays null.
    if (!library_.load()) {
        error_ = library_.errorString();
        return;
    }
    resolve(Configure, "ZelcorSim_Configure");
    resolve(SetPosition, "ZelcorSim_SetPosition");
    resolve(Position, "ZelcorSim_Position");
    resolve(MotorOn, "ZelcorSim_MotorOn");
    resolve(Speed, "ZelcorSim_Speed");
    resolve(PWMCode, "ZelcorSim_PWMCode");
    resolve(LedState, "ZelcorSim_LedState");
    resolve(TrueRate, "ZelcorSim_TrueRate");
    resolve(TrueBacklash, "ZelcorSim_TrueBacklash");
    resolve(TrueRateIn, "ZelcorSim_TrueRateIn");
    resolve(TrueDeadTime, "ZelcorSim_TrueDeadTime");
    resolve(TrueSlack, "ZelcorSim_TrueSlack");
    resolve(TrueCoastMs, "ZelcorSim_TrueCoastMs");
    resolve(DropReadings, "ZelcorSim_DropReadings");
    resolve(Now, "ZelcorSim_Now");
    resolve(MotorLogSize, "ZelcorSim_MotorLogSize");
    resolve(MotorLogEntry, "ZelcorSim_MotorLogEntry");
    resolve(ClearMotorLog, "ZelcorSim_ClearMotorLog");
}

template <typename Fn> void SimulatorLibrary::resolve(Fn &fn, const char *name)
{
    // A null result leaves the pointer null and appends "missing ZelcorSim_Now; " for that name,
    // for example, so several misses collect in one string.
    fn = reinterpret_cast<Fn>(library_.resolve(name));
    if (!fn)
        error_ += QStringLiteral("missing %1; ").arg(QLatin1String(name));
}

void SimulatorLibrary::configure(const Parameters &parameters)
{
    // Every model parameter is unset first, so configure({{"ZELCOR_SIM_RATE", "0.00001"}}) leaves
    // all the others unset and hence at their defaults.
    for (const QByteArray &name : kModelParameters)
        qunsetenv(name.constData());
    for (const auto &[name, value] : parameters)
        qputenv(name.constData(), value);
    // Called without a null check, so callers need isLoaded() true first.
    Configure();
}

ZelcorEntryPoints SimulatorLibrary::adapterEntryPoints()
{
    ZelcorEntryPoints entry;
// Each expansion assigns one adapter entry from the export of the same name; a name that does not
// resolve is set to null and not added to error_.
#define SIM_RESOLVE_ADAPTER(name) entry.name = reinterpret_cast<decltype(entry.name)>(library_.resolve(#name));
    ZELCOR_VOID_FUNCTIONS(SIM_RESOLVE_ADAPTER)
    ZELCOR_VALUE_FUNCTIONS(SIM_RESOLVE_ADAPTER)
    ZELCOR_BUFFER_FUNCTIONS(SIM_RESOLVE_ADAPTER)
#undef SIM_RESOLVE_ADAPTER
    return entry;
}
