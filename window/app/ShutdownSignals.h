// The termination signals every program on the core heeds
// (focuser/MotorSafety.h), and a crash signal sent from outside, switch the
// motor off at once from a thread of their own, whatever the window's thread
// is waiting on (a slow disk, say), then close the window as its close
// button does, so that every setting is stored and the adapter closed
// before the process ends; such a close is never refused. A stop signal (Ctrl-Z) switches the motor off at
// once too, and runs `stopMotor` on the window's thread before the process
// stops. A crash switches the motor off with the adapter's own off command,
// then goes on. SIGPIPE is ignored.
#pragma once

#include <functional>

class OrvaneFocus;

void closeWindowOnTerminationSignals(OrvaneFocus *window, std::function<void()> stopMotor);
