// Every control of the main window, by the name its handlers use. The layout
// (Layout.cpp) creates them; the subsystems only read and set them.
#pragma once

#include "window/form/FormTimer.h"

#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;
class QWidget;
class UpDown;

struct Controls {
    QTabWidget *tabNelvar = nullptr;
    QWidget *runTab = nullptr;
    QWidget *setupTab = nullptr;

    // Run tab. The motor buttons' names and captions run opposite ways on
    // purpose: "Forward" names send the adapter's forward command and are
    // captioned "Rev", "Reverse" names are captioned "Fwd".
    QPushButton *cmdMotorReverse = nullptr;
    QPushButton *cmdMotorReverseHold = nullptr;
    QPushButton *cmdMotorReversePulse = nullptr;
    QPushButton *cmdMotorOff = nullptr;
    QPushButton *cmdMotorForwardPulse = nullptr;
    QPushButton *cmdMotorForwardHold = nullptr;
    QPushButton *cmdMotorForward = nullptr;
    QPushButton *cmdReadFocus = nullptr;
    QPushButton *cmdContinuous = nullptr;
    QPushButton *cmdZero = nullptr;
    QCheckBox *chkOffset = nullptr;
    QGroupBox *fraFocusPos = nullptr;
    QLineEdit *txtFocusPosition = nullptr;
    QGroupBox *fraSP = nullptr;
    QComboBox *cboSP = nullptr;
    QLineEdit *txtSP = nullptr;
    QLineEdit *txtSPNote = nullptr;
    QPushButton *cmdGotoSP = nullptr;
    QPushButton *cmdSetSP = nullptr;
    QPushButton *cmdAddSP = nullptr;
    QPushButton *cmdClearSP = nullptr;

    // Setup tab.
    QPushButton *cmdConnectIF = nullptr;
    QPushButton *cmdLED_On = nullptr;
    QPushButton *cmdLED_Off = nullptr;
    QGroupBox *fraPWM = nullptr;
    QRadioButton *optFreq16x = nullptr;
    QRadioButton *optFreq4x = nullptr;
    QRadioButton *optFreq1x = nullptr;
    QLabel *lblMotorSpeed = nullptr;
    QSlider *sldSpeed = nullptr;
    QLabel *lblPulseTime = nullptr;
    QSlider *sldTime = nullptr;
    QLabel *lblStat = nullptr;
    QGroupBox *Frame1 = nullptr;
    QGroupBox *fraGreen = nullptr;
    QLineEdit *txtGreen = nullptr;
    UpDown *updGreen = nullptr;
    QGroupBox *fraYellow = nullptr;
    QLineEdit *txtYellow = nullptr;
    UpDown *updYellow = nullptr;
    QCheckBox *chkNightVision = nullptr;
    QGroupBox *fraPollTime = nullptr;
    QLineEdit *txtPollTime = nullptr;
    UpDown *updPollTime = nullptr;
    QPushButton *cmdCalibrate = nullptr;
    // Shows cmdCalibrate and cmdGotoSP, hidden by default.
    QCheckBox *chkShowPositioning = nullptr;
    std::array<QLabel *, 2> picLogo{}; // 0 day logo, 1 night logo

    // Plot tab: a stop within reach while the plot is watched.
    QPushButton *cmdPlotStop = nullptr;

    // The two hidden windows that only hold the day and the night icon.
    QWidget *frmIcon = nullptr;
    QWidget *DkIcon = nullptr;

    FormTimer *tmrRead = nullptr;
    FormTimer *tmrPulse = nullptr;
};

// The selected setpoint number, 1 to 10 (list index plus one).
int selectedSetpoint(const Controls &ui);
