// Nelvaris: reads the command line, opens the main window, runs it.
#include "Version.h"
#include "adapter/LibraryLocation.h"
#include "adapter/ZelcorBinding.h"
#include "history/CsvExport.h"
#include "history/HistoryStore.h"
#include "window/app/DisplayLoss.h"
#include "window/app/OrvaneFocus.h"
#include "window/app/ShutdownSignals.h"
#include "window/app/SingleInstance.h"
#include "window/form/Message.h"
#include "window/form/Style.h"
#include "window/nightvision/SystemColors.h"
#include "window/settings/Keys.h"
#include "window/settings/SettingsStore.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QSettings>

namespace {
// What the command line asked for; an empty exportFile means the window is to open.
struct CommandLine {
    adapter::LibraryChoice choice;
    QString exportFile; // --export-history: write the history and end
    QString since;
};

// QCommandLineParser::process ends the program itself for --help, --version or an unknown option,
// so only a run that goes on returns from here.
CommandLine parseCommandLine(const QCoreApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Controls a motorised focuser through its focus-controller adapter.\n\n"
                       "The adapter library is %1, looked for in the program's own folder and then\n"
                       "on the system's library search path (never the current directory).")
            .arg(adapter::adapterLibraryFileName()));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption adapter(QStringLiteral("adapter"), QStringLiteral("Use the adapter library at <path>."),
                                     QStringLiteral("path"));
    const QCommandLineOption simulate(QStringLiteral("simulate"),
                                      QStringLiteral("Use the bundled simulated focuser instead of an adapter."));
    const QCommandLineOption exportHistory(
        QStringLiteral("export-history"),
        QStringLiteral("Write the focuser's history (readings, motor runs, moves, calibrations) as CSV to <file> "
                       "(- for standard output) and end, without opening the window."),
        QStringLiteral("file"));
    const QCommandLineOption since(QStringLiteral("since"),
                                   QStringLiteral("With --export-history: only the last <span> (12h, 90m, 2d, 45s)."),
                                   QStringLiteral("span"));
    parser.addOption(adapter);
    parser.addOption(simulate);
    parser.addOption(exportHistory);
    parser.addOption(since);
    parser.process(app);
    // The adapter path is empty when --adapter was not given; --since is passed on as text and is
    // read only by the export.
    return {{parser.value(adapter), parser.isSet(simulate)}, parser.value(exportHistory), parser.value(since)};
}

// A running copy that does not answer (it hangs, or is stopped): said in
// the colours the running copy shows, and on standard error.
void refuseSecondCopy(qint64 process)
{
    // The process id is named only when it is known, that is above 0.
    const QString who = process > 0 ? QStringLiteral("Nelvaris is already running (process %1)").arg(process)
                                    : QStringLiteral("Nelvaris is already running");
    const QString text = who
                         + QStringLiteral(", but it does not answer.\nWait for it, or end it, then start "
                                          "Nelvaris again.");
    qWarning().noquote() << text;
    // Reads the stored night-vision choice straight from the settings file, without SettingsStore
    // and without writing, so the message matches the colours the running copy shows.
    const QSettings stored(SettingsStore::defaultFileName(), QSettings::IniFormat);
    if (stored.value(QStringLiteral("User/") + keys::NightVision).toString() == QLatin1String("1"))
        systemcolors::SetNightColors();
    showMessage(text);
}

void bringToFront(QWidget &window)
{
    // Clears only the minimised bit and keeps the other state bits, such as maximised, before
    // showing, raising and activating the window.
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
}
} // namespace

// The command line is read first; only the copy that claims the single-instance lock goes on to
// open the adapter and the settings and run the event loop.
int main(int argc, char *argv[])
{
    // --help, --version and --export-history answer without a display.
    adapter::LibraryChoice choice;
    {
        // A core application is enough for parsing and the export, and it is destroyed at the end
        // of this block, before the QApplication is made, because Qt allows only one application
        // object at a time.
        QCoreApplication commandLine(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("nelvaris"));
        QCoreApplication::setApplicationVersion(QString::fromLatin1(kVersionText));
        const CommandLine given = parseCommandLine(commandLine);
        // The export's own result becomes the exit code, and no display or window is ever opened.
        if (!given.exportFile.isEmpty())
            return history::exportCommand(history::defaultPath(), given.exportFile, given.since);
        // Kept outside the block, because `given` ends with it.
        choice = given.choice;
    }
    QApplication app(argc, argv);
    // Ties the window to its menu entry and icon in the desktop's task list.
    QGuiApplication::setDesktopFileName(QStringLiteral(NELVARIS_APP_ID));
    applyProgramStyle(app);

    // One copy at a time: a later one hands over to the running window and
    // ends before it has opened the adapter or the settings.
    SingleInstance instance(SettingsStore::defaultFileName());
    // claim() waits up to its default of 2000 ms for a running copy to answer.
    switch (instance.claim()) {
    case SingleInstance::Claim::RaisedOther:
        return 0;
    case SingleInstance::Claim::OtherSilent:
        // A copy that runs but does not answer is refused with exit code 1; a copy that came to
        // the front ends this one with 0.
        refuseSecondCopy(instance.otherProcess());
        return 1;
    case SingleInstance::Claim::First:
        break;
    }

    // The adapter library is chosen from --adapter, --simulate and the program's own folder.
    ZelcorBinding zelcor(adapter::adapterLibraryPath(choice, QCoreApplication::applicationDirPath()));
    SettingsStore store;
    OrvaneFocus window(zelcor, store);
    // Set only once the window exists, so a later copy's request to come forward reaches a window
    // that is there.
    instance.onRaise = [&window] { bringToFront(window); };
    // On a termination signal the window is closed, and the callback asks the motor to stop before
    // suspend.
    closeWindowOnTerminationSignals(&window, [&window] { window.motor().stopBeforeSuspend(); });
    // Lives until main returns, so it covers the whole of app.exec().
    const CloseAdapterOnExit displayLoss(window);
    window.show();
    return app.exec();
}
