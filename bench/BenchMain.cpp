// The benchmark: pulse timing, processor time, calibration and go-to
// accuracy of the window's closed-loop operations and of the focuser core,
// measured against the simulated focuser in real time, the INDI driver's
// input guard under hostile input, the Alpaca server's request round
// trips, and the imaging programs' client loop over Alpaca and over INDI.
// It prints tables and asserts nothing. Run it with scripts/bench.sh.
//
// --only pulses, --only processor, --only goto, --only input, --only history,
// --only alpaca, --only indi or --only stops runs one part.
// The same executable serves as its own helper processes: with --busy it
// spins (a load of one core), with --goto METHOD --profile KEY --targets N it
// runs one column of the go-to table and prints one line per target.

#include "BenchWindow.h"
#include "Benchmarks.h"
#include "BusyLoad.h"
#include "Profiles.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>

namespace {
// The simulated focuser built beside this executable, unless the caller
// names another.
QString simulatorPath()
{
    const QString named = qEnvironmentVariable("NELVARIS_SIMULATOR");
    if (!named.isEmpty())
        return named;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(SIMULATOR_FILE_NAME));
}

// The window's figures and the pulse table: everything but the go-to table.
void windowAndPulses(SimulatorLibrary &sim, QTextStream &out)
{
    QList<bench::PulseErrors> pulses;
    {
        BenchWindow window(sim, 6.0);
        pulses << bench::buttonPulses(window, QStringLiteral("pulse buttons"));
        {
            const bench::BusyLoad load;
            pulses << bench::buttonPulses(window, QStringLiteral("pulse buttons, loaded"));
        }
        bench::processorTime(window, out);
        bench::calibrationError(window, out);
    }
    pulses << bench::timingThreadPulses(sim, QStringLiteral("timing thread"));
    {
        const bench::BusyLoad load;
        pulses << bench::timingThreadPulses(sim, QStringLiteral("timing thread, loaded"));
    }
    pulses << bench::clockAlone(QStringLiteral("clock alone"));
    {
        const bench::BusyLoad load;
        pulses << bench::clockAlone(QStringLiteral("clock alone, loaded"));
    }
    bench::printPulseErrors(out, pulses);
    out << "(the pulse buttons are the window's only pulse path: its calibration and go-to run the core's, and\n"
           "both end their pulses on the core's timing thread, which the timing thread's columns drive through\n"
           "the core's facade alone. \"Clock alone\": no pulse, a thread that waits as the timing thread does,\n"
           "how late it sees the end of the wait: the limit of this machine for the other columns)\n";
    out << QStringLiteral("(\"loaded\": one busy process per core, %1 of them, started by the benchmark)\n\n")
               .arg(QThread::idealThreadCount());
}

int runBenchmark(SimulatorLibrary &sim, const QString &only, int targets)
{
    QTextStream out(stdout);
    // The model with its default parameters.
    sim.configure();
    QElapsedTimer total;
    total.start();
    out << "Nelvaris benchmark against the simulated focuser\n\n";
    out.flush();
    if (only.isEmpty() || only == u"input")
        bench::inputGuardRates(out);
    if (only.isEmpty() || only == u"pulses")
        windowAndPulses(sim, out);
    if (only == u"processor") {
        BenchWindow window(sim, 6.0);
        bench::processorTime(window, out);
    }
    if (only.isEmpty() || only == u"history")
        bench::historyFigures(out);
    if (only.isEmpty() || only == u"goto")
        bench::gotoComparison(out);
    if (only.isEmpty() || only == u"alpaca") {
        bench::alpacaRoundTrips(out);
        bench::alpacaClientLoop(out, targets, sim);
    }
    if (only.isEmpty() || only == u"indi")
        bench::indiClientLoop(out, targets, sim);
    if (only.isEmpty() || only == u"stops")
        bench::stopsWithSlowReadings(out);
    out << QStringLiteral("Total time %1 s\n").arg(double(total.elapsed()) / 1000, 0, 'f', 0);
    return 0;
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption busy(QStringLiteral("busy"), QStringLiteral("Spin until killed (a load of one core)."));
    const QCommandLineOption gotoMethod(QStringLiteral("goto"), QStringLiteral("Run one go-to column: window or core."),
                                        QStringLiteral("method"));
    const QCommandLineOption profileKey(QStringLiteral("profile"), QStringLiteral("The simulated focuser's profile."),
                                        QStringLiteral("key"), QStringLiteral("default"));
    const QCommandLineOption targets(QStringLiteral("targets"),
                                     QStringLiteral("How many targets (of a go-to child, or of each client loop "
                                                    "per focuser)."),
                                     QStringLiteral("count"), QStringLiteral("200"));
    const QCommandLineOption only(
        QStringLiteral("only"),
        QStringLiteral("Run only one part: pulses (the window's figures and the pulse table), processor (the window's "
                       "processor time alone), goto (the go-to table), input (the INDI driver's input guard), history "
                       "(the focuser's history), alpaca (the Alpaca server's round trips and client loop), indi (the "
                       "client loop over the INDI driver) or stops (the motor's off after Halt and abort with slow "
                       "readings)."),
        QStringLiteral("part"));
    parser.addOptions({busy, gotoMethod, profileKey, targets, only});
    parser.addHelpOption();
    parser.process(app);
    if (parser.isSet(busy))
        bench::BusyLoad::spin();

    SimulatorLibrary sim(simulatorPath());
    if (!sim.isLoaded()) {
        std::fprintf(stderr, "simulated focuser not loaded: %s\n", qPrintable(sim.errorString()));
        return 1;
    }
    if (!parser.isSet(gotoMethod))
        return runBenchmark(sim, parser.value(only), parser.value(targets).toInt());

    const bench::Profile *profile = bench::profileWithKey(parser.value(profileKey));
    if (!profile) {
        std::fprintf(stderr, "no such profile: %s\n", qPrintable(parser.value(profileKey)));
        return 1;
    }
    const int count = parser.value(targets).toInt();
    if (parser.value(gotoMethod) == u"window")
        return bench::windowGotoChild(sim, *profile, count);
    if (parser.value(gotoMethod) == u"core")
        return bench::coreGotoChild(sim, *profile, count);
    std::fprintf(stderr, "no such method: %s\n", qPrintable(parser.value(gotoMethod)));
    return 1;
}
