/*
 * Starts one copy of this executable with --busy for each of QThread::idealThreadCount() threads,
 * each spinning until killed. The destructor kills every copy and waits for each one to end.
 */
#include "BusyLoad.h"

#include <QCoreApplication>
#include <QThread>

namespace bench {

BusyLoad::BusyLoad()
{
    for (int i = 0; i < QThread::idealThreadCount(); ++i) {
        auto process = std::make_unique<QProcess>();
        process->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--busy")});
        process->waitForStarted();
        processes_.push_back(std::move(process));
    }
    // Let the scheduler see them busy before anything is measured.
    QThread::msleep(500);
}

BusyLoad::~BusyLoad()
{
    for (const auto &process : processes_) {
        process->kill();
        process->waitForFinished();
    }
}

void BusyLoad::spin()
{
    // volatile makes every increment a real memory write, so the loop is not optimized away and
    // the process keeps its core busy.
    volatile unsigned long long counter = 0;
    for (;;)
        counter = counter + 1;
}

} // namespace bench
