// The last step of the shut-down: the process ends at once, even from inside
// a nested wait. Tests replace it so that closing a window does not end them.
#pragma once

#include <functional>

void EndProcess();
void setProcessEnd(std::function<void()> end);
