/*
 * Builds the main window and ties its subsystems together. It builds the controls, adds the Plot
 * and Health tabs, sizes the window from twips and wires the handlers, and only then runs the Load
 * step. The focuser core raises callbacks on its own threads; each is posted with a queued
 * invokeMethod call, so every handler runs on the window's thread. Readings and motor switches go
 * both to the in-memory history_ and to historyFeed_. Each change ends with
 * plot_->historyChanged(), so the plot redraws.
 */
#include "window/app/OrvaneFocus.h"

#include "window/app/EventHooks.h"
#include "window/app/Layout.h"
#include "window/app/PlotTab.h"
#include "window/app/ProcessEnd.h"
#include "window/app/SliderValue.h"
#include "window/app/StopKey.h"
#include "window/app/Twips.h"
#include "window/app/UpDown.h"
#include "window/form/CheckValue.h"
#include "window/form/HeldMouse.h"
#include "window/form/SetpointPosition.h"
#include "window/plot/HealthView.h"
#include "window/plot/PositionPlot.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>

OrvaneFocus::OrvaneFocus(ZelcorBinding &zelcor, SettingsStore &store, QWidget *parent)
    : QWidget(parent), binding_(zelcor), zelcor_(zelcor), store_(store)
{
    setObjectName(QStringLiteral("OrvaneFocus"));
    watchMousePresses();
    // Before addPlot, which adds tabs to ui_.tabNelvar.
    buildControls(this, ui_);
    // Before connectHandlers, because addPlot creates ui_.cmdPlotStop, which connectRunTab
    // connects, and plot_, which the night-vision handler uses.
    addPlot();
    // The window may shrink to half the design width, but not below the tab control's own minimum
    // height.
    setMinimumSize(twipsToPixels(kDesignClientWidth / 2, this), ui_.tabNelvar->minimumSizeHint().height());
    resize(twipsToPixels(kDesignClientWidth, this), twipsToPixels(kDesignClientHeight, this));
    // Wired before Form_Load, so value changes the load makes (a checked box, a slider position)
    // reach their handlers.
    connectHandlers();
    Form_Load();
    connectSetpointSaving();
    // Once the Plot and Health tabs are added, the window opens on the first tab.
    ui_.tabNelvar->setCurrentIndex(0);
}

OrvaneFocus::~OrvaneFocus()
{
    // The core outlives nothing here: no more news of the motor.
    zelcor_.setMotorChanges({});
}

void OrvaneFocus::addPlot()
{
    clock_.start();
    // Pairs elapsed time zero with the wall clock now, so plot times in milliseconds from clock_
    // map to real times.
    history_.setWallClockAtZero(QDateTime::currentMSecsSinceEpoch());
    // The last hours as the history recorded them, whichever program read.
    historyFeed_.loadInto(history_, clock_.elapsed());
    // The plot reads the current time through clock_, the same clock the history is stamped with.
    plot_ = new PositionPlot(history_, [this] { return clock_.elapsed(); });
    ui_.cmdPlotStop = new QPushButton(QStringLiteral("Stop"));
    ui_.cmdPlotStop->setObjectName(QStringLiteral("cmdPlotStop"));
    ui_.cmdPlotStop->setToolTip(QStringLiteral("Turns Motor Off and ends a go-to or calibration (Esc)"));
    // PlotTab takes the plot page and the stop button as its children and places them itself.
    ui_.tabNelvar->addTab(new PlotTab(createPlotPage(plot_, ui_.tabNelvar), ui_.cmdPlotStop), QStringLiteral("Plot"));
    health_ = new HealthView(historyFeed_.path(), [this] { return binding_.libraryPath(); });
    ui_.tabNelvar->addTab(health_, QStringLiteral("Health"));
    // Every reading the readout shows is also recorded.
    readout_.readingShown = [this](const Reading &reading) { recordReading(reading); };
    // From whichever thread switched the motor: the time now, the rest here.
    zelcor_.setMotorChanges([this](std::optional<focuser::Direction> running, int) {
        // Because the time is taken here, a run gets its true start and stop times even while the
        // window's thread is busy; the int argument is not used.
        const qint64 ms = clock_.elapsed();
        QMetaObject::invokeMethod(
            this, [this, ms, running] { recordMotor(ms, running); }, Qt::QueuedConnection);
    });
    // Switching tabs refreshes the band and redraws the plot.
    connect(ui_.tabNelvar, &QTabWidget::currentChanged, this, [this] { refreshBand(); });
}

void OrvaneFocus::recordReading(const Reading &reading)
{
    // A failed reading leaves a gap: the line does not run across it, and
    // nothing is recorded.
    if (reading.valid) {
        // Stamped when recorded here, in clock_'s milliseconds.
        history_.add(clock_.elapsed(), reading.value, reading.source);
        historyFeed_.reading(reading.value, reading.source);
    } else {
        history_.readingFailed(clock_.elapsed());
    }
    // Every reading, valid or not, redraws the plot with the current setpoint's band.
    refreshBand();
}

void OrvaneFocus::recordMotor(qint64 ms, std::optional<focuser::Direction> running)
{
    // The status line and frame title are updated first, then the history the plot draws.
    runShown_.motorChanged(running);
    if (running)
        history_.motorStarted(ms, *running == focuser::Direction::Forward);
    else
        history_.motorStopped(ms);
    // The speed recorded is the slider's value when this queued call runs, not at the moment of
    // the switch.
    historyFeed_.motor(running, ui_.sldSpeed->value());
    plot_->historyChanged();
}

void OrvaneFocus::historyProblem(const QString &problem)
{
    // Posted because problems may arrive from any thread; the health view is touched only on the
    // window's thread.
    QMetaObject::invokeMethod(
        this, [this, problem] { health_->setProblem(problem); }, Qt::QueuedConnection);
}

void OrvaneFocus::refreshBand()
{
    // For example, setpoint 2 at position 1500 with GreenTol 10 and YellowTol 30 gives Band{1500,
    // 10, 30}.
    const int s = selectedSetpoint(ui_);
    // A setpoint without a position has no line to draw.
    if (setpointHasPosition(state_, s))
        history_.setBand(plot::Band{state_.SetpointPos[s], state_.GreenTol, state_.YellowTol});
    else
        history_.setBand(std::nullopt);
    plot_->historyChanged();
}

void OrvaneFocus::resizeEvent(QResizeEvent *event)
{
    // The tab control fills the client area.
    ui_.tabNelvar->setGeometry(rect());
    QWidget::resizeEvent(event);
}

void OrvaneFocus::closeEvent(QCloseEvent *event)
{
    // An ignored close event keeps the window open.
    if (Form_Unload())
        event->accept();
    else
        event->ignore();
}

void OrvaneFocus::connectHandlers()
{
    connectRunTab();
    connectSetupTab();
    // FormTimer's Timer signal drives the readout's periodic reading.
    connect(ui_.tmrRead, &FormTimer::Timer, this, [this] { readout_.tmrRead_Timer(); });
    // The core's timing thread ends a pulse; the rest of the end runs here.
    zelcor_.setPulseEnded([this](const focuser::DirectControl::PulseEnd &end) {
        // The PulseEnd is copied into the posted call, so it outlives the callback's reference
        // argument.
        QMetaObject::invokeMethod(
            this, [this, end] { motor_.tmrPulse_Timer(end); }, Qt::QueuedConnection);
    });
    // The same for the calibration's and the go-to's reports.
    zelcor_.setOperationReports(
        [this](const focuser::Progress &progress) {
            QMetaObject::invokeMethod(
                this, [this, progress] { positioning_.operationProgress(progress); }, Qt::QueuedConnection);
        },
        [this](const focuser::DirectControl::OperationEnd &end) {
            QMetaObject::invokeMethod(
                this,
                [this, end] {
                    // The history feed records the operation's end before positioning handles it.
                    historyFeed_.operationEnded(end.result, end.model, binding_.libraryPath());
                    positioning_.operationEnded(end.result, end.model);
                },
                Qt::QueuedConnection);
        });
    // Readings taken during a run are delivered to positioning on the window's thread.
    zelcor_.setRunReadings([this](double reading) {
        QMetaObject::invokeMethod(
            this, [this, reading] { positioning_.runReading(reading); }, Qt::QueuedConnection);
    });
}

void OrvaneFocus::connectRunTab()
{
    // Connects a button's clicked signal with this window as context, so the connection ends with
    // the window.
    auto click = [this](QPushButton *button, auto handler) { connect(button, &QPushButton::clicked, this, handler); };
    // The handlers capture references to members, which live as long as the window and its
    // connections.
    MotorControl &m = motor_;
    click(ui_.cmdMotorReverse, [&m] { m.cmdMotorReverse_Click(); });
    click(ui_.cmdMotorForward, [&m] { m.cmdMotorForward_Click(); });
    click(ui_.cmdMotorReversePulse, [&m] { m.cmdMotorReversePulse_Click(); });
    click(ui_.cmdMotorForwardPulse, [&m] { m.cmdMotorForwardPulse_Click(); });
    click(ui_.cmdMotorOff, [&m] { m.cmdMotorOff_Click(); });
    click(ui_.cmdPlotStop, [&m] { m.cmdPlotStop_Click(); });
    new StopKey(this, [&m] { m.stopAll(); });
    // The hold buttons answer the mouse only, with any of its buttons.
    EventHooks::onMouseDown(ui_.cmdMotorReverseHold, [&m] { m.cmdMotorReverseHold_MouseDown(); });
    EventHooks::onMouseUp(ui_.cmdMotorReverseHold, [&m] { m.cmdMotorReverseHold_MouseUp(); });
    EventHooks::onMouseDown(ui_.cmdMotorForwardHold, [&m] { m.cmdMotorForwardHold_MouseDown(); });
    EventHooks::onMouseUp(ui_.cmdMotorForwardHold, [&m] { m.cmdMotorForwardHold_MouseUp(); });

    Readout &r = readout_;
    click(ui_.cmdReadFocus, [&r] { r.cmdReadFocus_Click(); });
    click(ui_.cmdContinuous, [&r] { r.cmdContinuous_Click(); });
    click(ui_.cmdZero, [&r] { r.cmdZero_Click(); });
    // Setting the box from code raises the handler too, as a click does.
    connect(ui_.chkOffset, &QCheckBox::stateChanged, this, [&r] { r.chkOffset_Click(); });

    Setpoints &sp = setpoints_;
    // Fires on index changes made from code too, not only on a user's pick.
    connect(ui_.cboSP, &QComboBox::currentIndexChanged, this, [&sp] { sp.cboSP_Click(); });
    click(ui_.cmdSetSP, [&sp] { sp.cmdSetSP_Click(); });
    click(ui_.cmdAddSP, [&sp] { sp.cmdAddSP_Click(); });
    click(ui_.cmdClearSP, [&sp] { sp.cmdClearSP_Click(); });
    click(ui_.cmdGotoSP, [&sp] { sp.cmdGotoSP_Click(); });
}

void OrvaneFocus::connectSetupTab()
{
    MotorControl &m = motor_;
    connect(ui_.cmdConnectIF, &QPushButton::clicked, this, [&m] { m.cmdConnectIF_Click(); });
    // MotorControl calls back into the window after opening the adapter.
    m.adapterOpened = [this] { announceSimulation(); };
    connect(ui_.cmdLED_On, &QPushButton::clicked, this, [&m] { m.cmdLED_On_Click(); });
    connect(ui_.cmdLED_Off, &QPushButton::clicked, this, [&m] { m.cmdLED_Off_Click(); });
    // Runs the handler only when a radio button turns on. A button turning off emits
    // toggled(false) too and runs nothing, so each choice runs one handler.
    auto option = [this](QRadioButton *button, auto handler) {
        connect(button, &QRadioButton::toggled, this, [handler](bool on) {
            if (on)
                handler();
        });
    };
    option(ui_.optFreq16x, [&m] { m.optFreq16x_Click(); });
    option(ui_.optFreq4x, [&m] { m.optFreq4x_Click(); });
    option(ui_.optFreq1x, [&m] { m.optFreq1x_Click(); });
    connect(ui_.sldSpeed, &QSlider::valueChanged, this, [&m] { m.sldSpeed_Change(); });
    connect(ui_.sldTime, &QSlider::valueChanged, this, [&m] { m.sldTime_Change(); });
    // Formats 128 as "128 of 255"; the Pulse Time format turns 124 into "124 ms".
    showSliderValue(
        ui_.sldSpeed, QStringLiteral("Motor Speed"), [](int v) { return QStringLiteral("%1 of 255").arg(v); }, status_);
    showSliderValue(
        ui_.sldTime, QStringLiteral("Pulse Time"), [](int v) { return QStringLiteral("%1 ms").arg(v); }, status_);

    ReadoutEntry &e = readoutEntry_;
    // Return in a box is passed to its KeyPress handler as ReadoutEntry::kEnterKey; losing focus
    // runs its LostFocus handler.
    auto entry = [this](QLineEdit *box, auto keyPress, auto lostFocus) {
        connect(box, &QLineEdit::returnPressed, this, [keyPress] { keyPress(ReadoutEntry::kEnterKey); });
        EventHooks::onLostFocus(box, lostFocus);
    };
    entry(
        ui_.txtPollTime, [&e](int k) { e.txtPollTime_KeyPress(k); }, [&e] { e.txtPollTime_LostFocus(); });
    entry(
        ui_.txtGreen, [&e](int k) { e.txtGreen_KeyPress(k); }, [&e] { e.txtGreen_LostFocus(); });
    entry(
        ui_.txtYellow, [&e](int k) { e.txtYellow_KeyPress(k); }, [&e] { e.txtYellow_LostFocus(); });
    // Each up-down's two clicks go to ReadoutEntry's matching handlers.
    connect(ui_.updPollTime, &UpDown::DownClick, this, [&e] { e.updPollTime_DownClick(); });
    connect(ui_.updPollTime, &UpDown::UpClick, this, [&e] { e.updPollTime_UpClick(); });
    connect(ui_.updGreen, &UpDown::DownClick, this, [&e] { e.updGreen_DownClick(); });
    connect(ui_.updGreen, &UpDown::UpClick, this, [&e] { e.updGreen_UpClick(); });
    connect(ui_.updYellow, &UpDown::DownClick, this, [&e] { e.updYellow_DownClick(); });
    connect(ui_.updYellow, &UpDown::UpClick, this, [&e] { e.updYellow_UpClick(); });

    NightVision &nv = nightVision_;
    // Connected before the next lambda, because Qt calls the slots of one signal in connection
    // order.
    connect(ui_.chkNightVision, &QCheckBox::stateChanged, this, [&nv] { nv.chkNightVision_Click(); });
    // After the scheme: the setpoint box's band in the new scheme's colours.
    connect(ui_.chkNightVision, &QCheckBox::stateChanged, this, [this] {
        readout_.showBand();
        plot_->setNight(checkValue(ui_.chkNightVision) == 1);
    });
    Positioning &p = positioning_;
    connect(ui_.cmdCalibrate, &QPushButton::clicked, this, [&p] { p.cmdCalibrate_Click(); });
    connect(ui_.chkShowPositioning, &QCheckBox::stateChanged, this, [&p] { p.chkShowPositioning_Click(); });
}
