// The INDI focuser device "Nelvaris" on the focuser core: the standard
// focuser properties, so that every INDI client understands them, and the
// device's own (calibration and motion model, LED, PWM frequency, the
// micrometer's text, the positioner's tolerance and approach side).
//
// Everything here runs on libindi's event-loop thread, which never waits on
// the adapter once connected: the core takes the readings on its own thread
// (requested at the polling period, never while a move runs) and its
// callbacks only wake the loop, which then reads the core's status (see
// LoopWakeup).
//
// Commands while a move runs are refused, not queued or retargeted: the
// running move's property keeps its state, and the refused property shows
// Alert only when it is not the one running. Numbers are checked before
// anything starts: not a finite number, outside the property's range, or a
// move whose end lies outside 0..FOCUS_MAX is refused with the reason.
#pragma once

#include "indi/DeviceProperties.h"
#include "indi/LoopWakeup.h"
#include "servers/BackgroundSaver.h"
#include "servers/FocuserRecorder.h"
#include "servers/GuardedFocuser.h"
#include "servers/StepScale.h"

#include <libindi/indifocuser.h>

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class NelvarisFocuser : public INDI::Focuser {
public:
    NelvarisFocuser();

    const char *getDefaultName() override;
    bool initProperties() override;
    void ISGetProperties(const char *dev) override;
    bool updateProperties() override;
    bool ISNewNumber(const char *dev, const char *name, double values[], char *names[], int n) override;
    bool ISNewSwitch(const char *dev, const char *name, ISState *states, char *names[], int n) override;
    bool ISNewText(const char *dev, const char *name, char *texts[], char *names[], int n) override;
    void TimerHit() override;

    // Motor off and adapter closed for good, then the kept settings not yet
    // written given a moment to reach the disk: the last step before the
    // process ends. Any thread.
    void halt();
    // Motor off and what runs ended, before a stop signal stops the process;
    // the command's end then says why. Any thread.
    void interrupt();

protected:
    bool Connect() override;
    bool Disconnect() override;
    void simulationTriggered(bool enable) override;
    bool saveConfigItems(FILE *fp) override;
    bool loadConfig(bool silent = false, const char *property = nullptr) override;
    bool loadDefaultConfig() override;

    IPState MoveAbsFocuser(uint32_t targetTicks) override;
    IPState MoveRelFocuser(FocusDirection dir, uint32_t ticks) override;
    IPState MoveFocuser(FocusDirection dir, int speed, uint16_t duration) override;
    bool AbortFocuser() override;
    bool SyncFocuser(uint32_t ticks) override;
    bool ReverseFocuser(bool enabled) override;
    bool SetFocuserSpeed(int speed) override;
    bool SetFocuserMaxPosition(uint32_t ticks) override;
    bool SetFocuserBacklash(int32_t steps) override;
    bool SetFocuserBacklashEnabled(bool enabled) override;

private:
    // What a client started and waits to see end.
    enum class Command { None, Absolute, Relative, Timed, Calibration };

    std::string libraryPath() const;
    // Whether this message is for this device and names only members the
    // property has (libindi's focuser would take a stranger's value).
    bool addressedHere(const char *dev, const char *name, INDI_PROPERTY_TYPE type, char *names[], int n);
    focuser::Focuser &core() { return focuser_.core(); }

    // The configuration file (ConfigLoading.cpp): settings only.
    bool fromConfigFile() const;
    bool isKeptSetting(const char *name) const;
    // True (and the name noted) for a property a file must not change.
    bool ignoredFromFile(const char *name);
    bool readConfigFile(const QString &file, const std::function<bool()> &read);
    static std::optional<std::string> whyUnreadable(const QString &file);

    // Checks before anything starts (FocuserChecks.cpp): true when the
    // message was refused (and answered).
    bool refusedNumbers(const char *name, double values[], char *names[], int n);
    bool refusedWhileBusy(const char *name);
    bool refusedMaximum(double maximum);
    bool refusedRelativeEnd(double steps);
    // Answers a refused change: Alert with the reason on the property, or a
    // message only while the property shows a command under way.
    void refuse(INDI::Property property, const std::string &why);
    // ABS's, SYNC's, REL's and the presets' ranges follow FOCUS_MAX.
    void applyLimits();
    std::optional<double> positionSteps();

    // Moves (FocuserMoves.cpp).
    IPState startMoveTo(double targetSteps, Command command);
    bool startCommand(Command command, const std::function<bool(focuser::Focuser &)> &start);
    void finishCommand(const focuser::Result &result);
    void applyPositionerSettings(double targetSteps);
    // Properties a cut move left Busy go back to Idle.
    void endInterruptedCommand(const char *why);

    // Own properties (DeviceControls.cpp).
    bool handleOwnNumber(const char *name, double values[], char *names[], int n);
    bool handleOwnSwitch(const char *name, ISState *states, char *names[], int n);
    void applyDeviceSettings();
    void publishModel();
    // Keeps the settings, with the property's new value, in INDI's
    // configuration file (unless the change came from that file): the text
    // is made here, and written on the saver's thread (ConfigSaving.cpp).
    void keepInConfig(const char *property);
    // Tells, once, that the kept settings did not reach the disk.
    void tellUnsavedConfig();
    // $INDICONFIG, else ~/.indi/<device>_config.xml: the file libindi reads.
    static QString configFile(const char *device);
    // The standard settings a change of which is kept at once as well.
    void keepIfStandardSetting(const char *property);

    // Status (FocuserStatus.cpp).
    void refresh();
    void tell(const std::string &line); // any thread
    void tellPending();
    void showPosition(std::optional<double> reading, IPState state, const std::string &message = {});
    void showMicrometer(const std::optional<std::string> &text);
    // Alert on the move's properties while the adapter refuses to switch
    // the motor off; back to normal once it has.
    void showMotorOffRefused(bool refused);
    void showStepSize();

    DeviceProperties own_;
    servers::StepScale scale_;
    Command command_ = Command::None;
    std::uint64_t finishedBefore_ = 0; // the core's finished count when the command started
    int pollTimer_ = -1;
    bool libraryDefined_ = false;
    bool offRefusedShown_ = false;
    std::atomic<bool> stoppedBySignal_{false};
    bool loadingFromFile_ = false;
    std::vector<std::string> ignoredInFile_;
    std::string unreadableTold_; // the bad file last told of
    // What the history has to tell (the focuser's health), from the core's
    // thread to the driver's loop, which alone may speak to the clients.
    std::mutex toldMutex_;
    std::vector<std::string> toTell_;
    // Declared before the core, so that the core and its threads end first.
    std::unique_ptr<LoopWakeup> wakeup_;
    // The saver tells its failures through this one: declared first, it
    // outlives the saver's thread.
    std::unique_ptr<LoopWakeup> savedWakeup_;
    std::unique_ptr<servers::BackgroundSaver> saver_;
    std::atomic<servers::BackgroundSaver *> endingSaver_{nullptr}; // saver_, for the ending's thread
    servers::FocuserRecorder recorder_;
    std::string libraryInUse_; // the adapter library the core opened
    servers::GuardedFocuser focuser_;
};
