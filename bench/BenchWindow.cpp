#include "BenchWindow.h"

#include <QEventLoop>
#include <QTimer>


namespace {
ZelcorVoidFn simulatorForward = nullptr;
ZelcorVoidFn simulatorReverse = nullptr;
int pulseCount = 0;

std::int16_t countedForward()
{
    ++pulseCount;
    return simulatorForward();
}

std::int16_t countedReverse()
{
    ++pulseCount;
    return simulatorReverse();
}
} // namespace

BenchWindow::BenchWindow(SimulatorLibrary &sim, double position) : sim_(sim)
{
    ZelcorEntryPoints entry = sim.adapterEntryPoints();
    simulatorForward = entry.Zelcor_FocuserForward;
    simulatorReverse = entry.Zelcor_FocuserReverse;
    entry.Zelcor_FocuserForward = &countedForward;
    entry.Zelcor_FocuserReverse = &countedReverse;
    binding_ = std::make_unique<ZelcorBinding>(entry);
    sim.SetPosition(position);
    fixture_.open(*binding_);
    sim.ClearMotorLog();
    fixture_.clearMessages();
}

int BenchWindow::pulses()
{
    return pulseCount;
}

void BenchWindow::resetPulses()
{
    pulseCount = 0;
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
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}
