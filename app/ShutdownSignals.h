// SIGINT, SIGTERM and SIGHUP close the window as its close button does, so the
// motor is switched off and every setting is stored before the process ends.
#pragma once

class QWidget;

void closeWindowOnTerminationSignals(QWidget *window);
