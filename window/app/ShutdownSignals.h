// The termination signals every program on the core heeds
// (focuser/MotorSafety.h) close the window as its close button does, so the
// motor is switched off and every setting is stored before the process ends;
// the window's own event loop runs the close, where the programs without a
// window switch off from a thread of their own. A stop signal (Ctrl-Z) runs
// `stopMotor` before the process stops. A crash switches the motor off with
// the adapter's own off command, then goes on. SIGPIPE is ignored.
#pragma once

#include <functional>

class QWidget;

void closeWindowOnTerminationSignals(QWidget *window, std::function<void()> stopMotor);
