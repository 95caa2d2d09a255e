#include "BenchWindow.h"

#include <QEventLoop>
#include <QTimer>

#include <cmath>

namespace {
ZelcorBufferFn simulatorMicPosition = nullptr;
int readingCount = 0;

std::int16_t countedMicPosition(std::uint8_t *buffer)
{
    ++readingCount;
    return simulatorMicPosition(buffer);
}
} // namespace

BenchWindow::BenchWindow(SimulatorLibrary &sim, double position) : sim_(sim)
{
    ZelcorEntryPoints entry = sim.adapterEntryPoints();
    simulatorMicPosition = entry.Zelcor_MicPosition;
    entry.Zelcor_MicPosition = &countedMicPosition;
    binding_ = std::make_unique<ZelcorBinding>(entry);
    sim.SetPosition(position);
    fixture_.open(*binding_);
    sim.ClearMotorLog();
    fixture_.clearMessages();
}

int BenchWindow::readings()
{
    return readingCount;
}

void BenchWindow::resetReadings()
{
    readingCount = 0;
}

QStringList BenchWindow::takeMessages()
{
    const QStringList texts = fixture_.messageTexts();
    fixture_.clearMessages();
    return texts;
}

double BenchWindow::firstRunMs() const
{
    double on = 0, off = 0;
    int forward = 0, speed = 0;
    if (!sim_.MotorLogEntry(0, &on, &off, &forward, &speed) || off < 0)
        return std::nan("");
    return off - on;
}

void BenchWindow::runEventsFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}
