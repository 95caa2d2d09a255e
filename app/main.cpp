// Nelvaris: reads the command line, opens the main window, runs it.
#include "Version.h"
#include "adapter/LibraryLocation.h"
#include "adapter/ZelcorBinding.h"
#include "app/OrvaneFocus.h"
#include "app/ShutdownSignals.h"
#include "form/Style.h"
#include "settings/SettingsStore.h"

#include <QApplication>
#include <QCommandLineParser>

namespace {
LibraryChoice parseCommandLine(const QCoreApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Controls a motorised focuser through its focus-controller adapter.\n\n"
                       "The adapter library is %1, looked for in the program's own folder and then\n"
                       "on the system's library search path (never the current directory).")
            .arg(adapterLibraryFileName()));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption adapter(QStringLiteral("adapter"),
                                     QStringLiteral("Use the adapter library at <path>."),
                                     QStringLiteral("path"));
    const QCommandLineOption simulate(QStringLiteral("simulate"),
                                      QStringLiteral("Use the bundled simulated focuser instead of an adapter."));
    parser.addOption(adapter);
    parser.addOption(simulate);
    // On --help, --version or a bad option, process prints its answer and ends the program here.
    parser.process(app);
    // The path is empty when --adapter is not given.
    return {parser.value(adapter), parser.isSet(simulate)};
}
} // namespace

int main(int argc, char *argv[])
{
    // --help and --version answer without a display.
    LibraryChoice choice;
    {
        // A plain QCoreApplication needs no display, and it is destroyed at the end of this block
        // before the QApplication is made, since only one application object may exist at a time.
        QCoreApplication commandLine(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("nelvaris"));
        QCoreApplication::setApplicationVersion(QString::fromLatin1(kVersionText));
        choice = parseCommandLine(commandLine);
    }
    QApplication app(argc, argv);
    // Ties the window to its menu entry and icon in the desktop's task list.
    QGuiApplication::setDesktopFileName(QStringLiteral(NELVARIS_APP_ID));
    applyProgramStyle(app);

    // The binding and the store are declared before the window, so they are destroyed after it.
    ZelcorBinding zelcor(adapterLibraryPath(choice, QCoreApplication::applicationDirPath()));
    SettingsStore store;
    OrvaneFocus window(zelcor, store);
    // The handlers are installed only once the window exists, because a termination signal closes
    // it.
    closeWindowOnTerminationSignals(&window, [&window] { window.motor().stopBeforeSuspend(); });
    window.show();
    return app.exec();
}
