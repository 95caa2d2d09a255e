// The last step of the shut-down: the process ends at once, even from inside
// a nested wait. Tests replace it so that closing a window does not end them.
#pragma once

#include <functional>

// The exit status when the motor could not be switched off at shut-down.
constexpr int kExitMotorNotOff = 1;

void EndProcess(int status = 0);
void setProcessEnd(std::function<void(int status)> end);
// The process, when it ends, ends by this signal (one sent to it) instead
// of with a status.
void endProcessBySignal(int signal);
