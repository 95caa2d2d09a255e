#include "indi/NelvarisFocuser.h"

#include "adapter/LibraryLocation.h"
#include "servers/ExecutableDir.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
template <typename Typed> bool hasMembers(const INDI::Property &property, char *names[], int n)
{
    const Typed typed(property);
    for (int i = 0; i < n; ++i) {
        if (!names[i] || !typed.findWidgetByName(names[i]))
            return false;
    }
    return true;
}

constexpr uint32_t kPollingMs = 500;
const char kLibraryNotFound[] = "not found";
// How long a disconnection waits for a refused motor off to go through.
constexpr int kOffRetryBeforeDisconnectMs = 500;
} // namespace

NelvarisFocuser::NelvarisFocuser() : recorder_(history::Program::Indi, [this](const std::string &line) { tell(line); })
{
    recorder_.setEnding([this] { halt(); });
    setVersion(NELVARIS_VERSION_MAJOR, NELVARIS_VERSION_MINOR);
    setSupportedConnections(CONNECTION_NONE);
    FI::SetCapability(FOCUSER_CAN_ABS_MOVE | FOCUSER_CAN_REL_MOVE | FOCUSER_CAN_ABORT | FOCUSER_CAN_REVERSE
                      | FOCUSER_CAN_SYNC | FOCUSER_HAS_VARIABLE_SPEED | FOCUSER_HAS_BACKLASH);
}

const char *NelvarisFocuser::getDefaultName()
{
    return "Nelvaris";
}

bool NelvarisFocuser::initProperties()
{
    INDI::Focuser::initProperties();
    addAuxControls();
    setDefaultPollingPeriod(kPollingMs);

    // Speed 0 does not move the motor: a timed move at it would report a
    // move that never happened.
    FocusSpeedN[0].min = 1;
    FocusSpeedN[0].max = focuser::kFullSpeed;
    FocusSpeedN[0].value = focuser::kFullSpeed;
    FocusTimerN[0].min = 1;
    FocusTimerN[0].max = focuser::Focuser::kMaxMoveMs;
    FocusTimerN[0].step = 100;
    FocusMaxPosN[0].value = servers::kDefaultMaxSteps;
    // The positioner always ends a move from one side, by default passing a
    // target on the other side by its back-off.
    FocusBacklashS[INDI_ENABLED].s = ISS_ON;
    FocusBacklashS[INDI_DISABLED].s = ISS_OFF;
    FocusBacklashN[0].min = 1;
    FocusBacklashN[0].max = 10000;
    FocusBacklashN[0].step = 10;
    FocusBacklashN[0].value = std::round(focuser::PositionerSettings{}.backOff * servers::StepScale::kStepsPerUnit);
    // libindi labels both backlash properties "Backlash"; a client that lists
    // them by label could not tell them apart.
    std::snprintf(FocusBacklashSP.label, sizeof FocusBacklashSP.label, "%s", "Backlash compensation");
    std::snprintf(FocusBacklashNP.label, sizeof FocusBacklashNP.label, "%s", "Backlash steps");
    applyLimits();
    // Nothing has run yet.
    for (INumberVectorProperty *command : {&FocusAbsPosNP, &FocusRelPosNP, &FocusTimerNP, &FocusSyncNP})
        command->s = IPS_IDLE;

    own_.fill(getDeviceName());
    const std::string path = libraryPath();
    own_.adapterLibrary[0].setText(QFileInfo::exists(QString::fromStdString(path)) ? path : kLibraryNotFound);
    return true;
}

void NelvarisFocuser::ISGetProperties(const char *dev)
{
    // A request for another device's properties is not for this driver.
    if (dev && *dev && std::strcmp(dev, getDeviceName()) != 0)
        return;
    INDI::Focuser::ISGetProperties(dev);
    // Once defined, the base class lists it with the rest.
    if (!libraryDefined_) {
        defineProperty(own_.adapterLibrary);
        libraryDefined_ = true;
    }
}

bool NelvarisFocuser::updateProperties()
{
    INDI::Focuser::updateProperties();
    // libindi leaves the timer out for a focuser that moves to positions;
    // this one runs the motor for a time as well.
    if (isConnected()) {
        defineProperty(&FocusTimerNP);
        for (INDI::Property &property : own_.whileConnected())
            defineProperty(property);
        // The settings kept from earlier sessions: model, maximum, reverse,
        // zero, PWM frequency, positioner, speed.
        loadConfig(true);
    } else {
        deleteProperty(FocusTimerNP.name);
        for (INDI::Property &property : own_.whileConnected())
            deleteProperty(property.getName());
    }
    return true;
}

bool NelvarisFocuser::addressedHere(const char *dev, const char *name, INDI_PROPERTY_TYPE type, char *names[], int n)
{
    if (!dev || !name || std::strcmp(dev, getDeviceName()) != 0)
        return false;
    const INDI::Property property = getProperty(name, type);
    const bool known = !property.isValid()
                       || (type == INDI_NUMBER && hasMembers<INDI::PropertyNumber>(property, names, n))
                       || (type == INDI_SWITCH && hasMembers<INDI::PropertySwitch>(property, names, n))
                       || (type == INDI_TEXT && hasMembers<INDI::PropertyText>(property, names, n));
    if (!known)
        LOGF_WARN("Ignored a change of %s naming a member it does not have", name);
    return known;
}

bool NelvarisFocuser::ISNewNumber(const char *dev, const char *name, double values[], char *names[], int n)
{
    if (!addressedHere(dev, name, INDI_NUMBER, names, n))
        return false;
    if (ignoredFromFile(name))
        return true;
    if (refusedNumbers(name, values, names, n) || refusedWhileBusy(name))
        return true;
    if (handleOwnNumber(name, values, names, n))
        return true;
    if (std::strcmp(name, FocusMaxPosNP.name) == 0 && refusedMaximum(values[0]))
        return true;
    if (std::strcmp(name, FocusRelPosNP.name) == 0 && refusedRelativeEnd(values[0]))
        return true;
    const bool handled = INDI::Focuser::ISNewNumber(dev, name, values, names, n);
    if (std::strcmp(name, FocusMaxPosNP.name) == 0)
        applyLimits();
    keepIfStandardSetting(name);
    return handled;
}

bool NelvarisFocuser::ISNewSwitch(const char *dev, const char *name, ISState *states, char *names[], int n)
{
    if (!addressedHere(dev, name, INDI_SWITCH, names, n))
        return false;
    if (ignoredFromFile(name))
        return true;
    if (refusedWhileBusy(name))
        return true;
    if (handleOwnSwitch(name, states, names, n))
        return true;
    // A preset asked to go with Off asks for nothing.
    if (std::strcmp(name, PresetGotoSP.name) == 0 && std::find(states, states + n, ISS_ON) == states + n)
        return true;
    const bool handled = INDI::Focuser::ISNewSwitch(dev, name, states, names, n);
    keepIfStandardSetting(name);
    return handled;
}

bool NelvarisFocuser::ISNewText(const char *dev, const char *name, char *texts[], char *names[], int n)
{
    if (!addressedHere(dev, name, INDI_TEXT, names, n))
        return false;
    if (ignoredFromFile(name))
        return true;
    return INDI::Focuser::ISNewText(dev, name, texts, names, n);
}

// The adapter library: NELVARIS_ADAPTER when the one who starts the INDI
// server sets it, else found as the window finds it. Clients cannot change
// it, as loading a library runs its code.
std::string NelvarisFocuser::libraryPath() const
{
    adapter::LibraryChoice choice;
    choice.adapterPath = qEnvironmentVariable("NELVARIS_ADAPTER");
    const QString remedies = QStringLiteral(
        "Set NELVARIS_ADAPTER to its path in the INDI server's environment, put it into one of those folders "
        "(/usr/local/lib for a library of your own), or switch the driver's SIMULATION property on to use the "
        "simulated focuser. The ADAPTER_LIBRARY property shows which library the next connection loads.");
    return adapter::adapterLibraryPath(choice, servers::executableDir(), remedies).toStdString();
}

bool NelvarisFocuser::Connect()
{
    adapter::LibraryChoice simulated;
    simulated.simulate = true;
    const std::string path =
        isSimulation() ? adapter::adapterLibraryPath(simulated, servers::executableDir()).toStdString() : libraryPath();
    if (isSimulation() && !QFileInfo::exists(QString::fromStdString(path))) {
        LOGF_ERROR("The simulated focuser is not installed (%s); it comes with the program nelvaris", path.c_str());
        return false;
    }
    if (!QFileInfo::exists(QString::fromStdString(path))) {
        LOGF_ERROR("No adapter library %s beside the driver or in the system's library folders; set "
                   "NELVARIS_ADAPTER for the INDI server, or switch SIMULATION on",
                   adapter::adapterLibraryFileName().toStdString().c_str());
        return false;
    }
    if (!wakeup_)
        wakeup_ = std::make_unique<LoopWakeup>([this] { refresh(); });
    LoopWakeup *wakeup = wakeup_.get();
    if (!focuser_.start([&path](focuser::Focuser &f) { return f.open(path); })) {
        LOGF_ERROR("The adapter did not answer (%s): %s", path.c_str(), core().lastError().c_str());
        return false;
    }
    focuser::Callbacks callbacks;
    callbacks.finished = [wakeup](const focuser::Result &) { wakeup->wake(); };
    callbacks.reading = [wakeup] { wakeup->wake(); };
    libraryInUse_ = path;
    core().setCallbacks(recorder_.wrap(core(), libraryInUse_, callbacks));
    command_ = Command::None;
    offRefusedShown_ = false;
    // The properties that show all this are defined once connected.
    applyDeviceSettings();
    if (const std::optional<double> reading = core().readPosition())
        FocusAbsPosN[0].value = scale_.toSteps(*reading);
    LOGF_INFO("Connected to %s", isSimulation() ? "the simulated focuser" : path.c_str());
    pollTimer_ = SetTimer(getCurrentPollingPeriod());
    return true;
}

// A motor the adapter will not switch off keeps the connection, so that the
// core goes on sending the off command; everything else ends here.
bool NelvarisFocuser::Disconnect()
{
    core().stop();
    if (core().status().motorOffRefused) {
        core().waitIdle(kOffRetryBeforeDisconnectMs);
        if (core().status().motorOffRefused) {
            LOG_ERROR("Not disconnected: the motor could not be switched off; the driver keeps trying");
            return false;
        }
    }
    // A refusal that came only with the close's own off keeps it too.
    if (!core().close()) {
        LOG_ERROR("Not disconnected: the motor could not be switched off; the driver keeps trying");
        return false;
    }
    RemoveTimer(pollTimer_);
    endInterruptedCommand("interrupted by the disconnection");
    return true;
}

void NelvarisFocuser::simulationTriggered(bool enable)
{
    if (isConnected())
        LOGF_INFO("The %s focuser will be used from the next connection on", enable ? "simulated" : "real");
}

bool NelvarisFocuser::saveConfigItems(FILE *fp)
{
    INDI::Focuser::saveConfigItems(fp);
    IUSaveConfigNumber(fp, &FocusSpeedNP);
    own_.save(fp);
    return true;
}

// The zero that sync and reverse set is kept at once; so are reverse itself
// and the maximum, which give the zero its meaning, the speed, the polling
// period, the presets and the backlash settings.
void NelvarisFocuser::keepIfStandardSetting(const char *property)
{
    const std::initializer_list<const char *> settings = {FocusReverseSP.name, FocusMaxPosNP.name, FocusSpeedNP.name,
                                                          "POLLING_PERIOD",    PresetNP.name,      FocusBacklashSP.name,
                                                          FocusBacklashNP.name};
    for (const char *kept : settings) {
        if (std::strcmp(property, kept) == 0)
            keepInConfig(kept);
    }
}

void NelvarisFocuser::TimerHit()
{
    if (!isConnected())
        return;
    // The reading comes back through the core's callback; while a move
    // runs, the core takes it after the move.
    if (!core().status().busy)
        core().requestReading();
    refresh();
    pollTimer_ = SetTimer(getCurrentPollingPeriod());
}
