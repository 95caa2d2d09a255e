// The real program ($NELVARIS_EXECUTABLE --simulate) run by a test, headless,
// against the simulated focuser in a scratch folder of its own: its settings
// file, the simulator's state and call log, and a mouse the test clicks with.
// Its window opens at the top left corner of the screen (the stored Left and
// Top are 0), where controlsOnScreen() finds its controls. A program still
// running when the run goes away is killed.
#pragma once

#include "support/ChildProcess.h"
#include "support/InjectedMouse.h"

#include <QHash>
#include <QPoint>
#include <QStringList>

class ProgramRun {
public:
    ProgramRun();
    ProgramRun(const ProgramRun &) = delete;
    ProgramRun &operator=(const ProgramRun &) = delete;

    // Empty when the run can start, else what is missing.
    QString problem() const;

    QString iniPath() const;
    // A settings value, or an environment variable, for the next start.
    void preset(const QString &key, const QString &text);
    void setEnvironment(const QString &name, const QString &value);
    void removeEnvironment(const QString &name);

    // Starts the program; true once its Load step has ended (the simulator
    // logged the PWM frequency), after which the window reads the mouse.
    bool start();
    bool click(QPoint point) { return mouse_.clickAt(point); }
    // The adapter calls the simulator logged, by name, in order.
    QStringList loggedCalls() const;
    // Waits until the simulator has logged `name` `count` times.
    bool waitForCall(const QString &name, int count = 1, int timeoutMs = 15000) const;

    QProcess &process() { return child_.process(); }
    QString output();

private:
    InjectedMouse mouse_;
    // After the mouse: the program is killed before its mouse goes away.
    ChildProcess child_{ChildProcess::Ending::Kill};
};

// Where each named control's centre (a check box's indicator) appears on the
// screen in a window placed at the top left corner, worked out from the same
// layout code that the program runs. Needs the program's style in force
// (applyProgramStyle) to match it to the pixel.
QHash<QString, QPoint> controlsOnScreen(const QStringList &objectNames);
