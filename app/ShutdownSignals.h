// SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2 and SIGALRM close the
// window as its close button does, so the motor is switched off and every
// setting is stored before the process ends. SIGPIPE is ignored.
#pragma once

class QWidget;

void closeWindowOnTerminationSignals(QWidget *window);
