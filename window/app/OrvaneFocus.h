// The main window. It owns every control and the form's state record, wires
// each control to its subsystem's handler, and frames every run with its Load
// step (on creation, before it is shown) and its Unload step (on close).
#pragma once

#include "window/app/HistoryFeed.h"
#include "window/app/MotorRunShown.h"
#include "window/form/Controls.h"
#include "window/form/FormContext.h"
#include "window/form/FormState.h"
#include "window/motor/MotorControl.h"
#include "window/nightvision/NightVision.h"
#include "window/plot/PositionHistory.h"
#include "window/positioning/Positioning.h"
#include "window/readout/Readout.h"
#include "window/readout/ReadoutEntry.h"
#include "window/setpoints/Setpoints.h"

#include <QElapsedTimer>
#include <QWidget>

#include <optional>

class HealthView;
class PositionPlot;

class SettingsStore;
class ZelcorBinding;

class OrvaneFocus : public QWidget {
    Q_OBJECT
public:
    // Runs the Load step: geometry, settings, adapter. The binding, the
    // caller's, is driven through the focuser core.
    OrvaneFocus(ZelcorBinding &zelcor, SettingsStore &store, QWidget *parent = nullptr);
    ~OrvaneFocus() override;

    FormState &state() { return state_; }
    Controls &controls() { return ui_; }
    Readout &readout() { return readout_; }
    ReadoutEntry &readoutEntry() { return readoutEntry_; }
    MotorControl &motor() { return motor_; }
    Positioning &positioning() { return positioning_; }
    Setpoints &setpoints() { return setpoints_; }
    focuser::DirectControl &adapter() { return zelcor_; }
    const plot::PositionHistory &history() const { return history_; }
    PositionPlot &plot() { return *plot_; }
    HealthView &health() { return *health_; }
    const MotorRunShown &runShown() const { return runShown_; }

    // The Unload step; its last step ends the process. False, with the
    // window left open, only for the first close while the adapter refuses
    // the motor's off.
    bool Form_Unload();
    // A close that ends the process whatever the adapter answers (a signal).
    void closeForEnding();
    // The display has gone and Qt is ending the process (exit()): the
    // Unload step without the screen - every setting stored, the motor off,
    // the adapter closed - after which the process goes on ending as Qt
    // asked.
    void Display_Lost();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void Form_Load();
    void connectHandlers();
    void connectRunTab();
    void connectSetupTab();
    // The plot's tab and what feeds it.
    void addPlot();
    void recordReading(const Reading &reading);
    void recordMotor(qint64 ms, std::optional<focuser::Direction> running);
    void refreshBand();
    void historyProblem(const QString &problem); // any thread

    // Load step parts.
    void loadGeometry();
    void loadSettings();
    void openAdapter();
    void announceSimulation();
    void loadAdapterSettings();
    // Saving while the window runs.
    void connectSetpointSaving();
    void saveSetpoints();
    void saveCalibration();
    // Unload step parts.
    void storeGeometry();
    void storeSettings();
    void storeSetpointTexts();
    std::optional<std::int16_t> closingOff();
    bool keepOpenWhileOffRefused();
    void closeAdapter(std::optional<std::int16_t> off);
    std::int16_t finalMotorOff();

    ZelcorBinding &binding_;
    FormState state_;
    Controls ui_;
    focuser::DirectControl zelcor_;
    SettingsStore &store_;
    StatusLine status_{ui_};
    FormContext form_{state_, ui_, zelcor_, status_};
    Readout readout_{form_};
    ReadoutEntry readoutEntry_{form_};
    MotorControl motor_{form_};
    Positioning positioning_{form_, readout_};
    Setpoints setpoints_{form_, readout_, positioning_};
    NightVision nightVision_{form_, this};
    MotorRunShown runShown_{form_, readout_, motor_, positioning_, this};
    bool unloaded_ = false;
    bool ending_ = false;         // closeForEnding(): no close is refused
    bool offRefusalTold_ = false; // a close was refused once already
    QString baseTitle_;           // the title without the simulation's mark
    QElapsedTimer clock_;         // the plot's time
    plot::PositionHistory history_;
    PositionPlot *plot_ = nullptr;
    HealthView *health_ = nullptr;
    // After the health view, which its problems reach.
    HistoryFeed historyFeed_{[this](const QString &problem) { historyProblem(problem); }};
};
