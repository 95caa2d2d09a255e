/*
 * Drives the program's window on the simulated focuser as a user would, waits with events running,
 * and returns the messages the window showed.
 */
#include "BenchWindow.h"

#include "window/form/Events.h"

#include <QEventLoop>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

BenchWindow::BenchWindow(SimulatorLibrary &sim, double position)
    : sim_(sim), binding_(std::make_unique<ZelcorBinding>(sim.adapterEntryPoints()))
{
    // The simulator's position is set before the window opens; the motor log and the messages are
    // then cleared, so nothing from the opening counts.
    sim.SetPosition(position);
    fixture_.open(*binding_);
    sim.ClearMotorLog();
    fixture_.clearMessages();
}

void BenchWindow::buttonPulse(int ms, bool forward)
{
    ui().sldTime->setValue(ms);
    (forward ? ui().cmdMotorForwardPulse : ui().cmdMotorReversePulse)->click();
    // The pulse timer stays enabled until it has seen the pulse end.
    while (ui().tmrPulse->isEnabled())
        WaitForEvents();
}

QStringList BenchWindow::takeMessages()
{
    const QStringList texts = fixture_.messageTexts();
    fixture_.clearMessages();
    return texts;
}

void BenchWindow::runEventsFor(int ms)
{
    QEventLoop loop;
    // A precise timer ends the wait close to the requested ms.
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}
