/*
 * Both run the current thread's event queue through processEvents; only WaitForEvents can block.
 */
#include "window/form/Events.h"

#include <QCoreApplication>
#include <QEventLoop>

void DoEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void WaitForEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}
