// The benchmark: the program's closed-loop operations and pulse timing,
// measured against the simulated focuser in real time. It prints a table and
// asserts nothing. Run it with scripts/bench.sh.

#include "BenchWindow.h"
#include "Benchmarks.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>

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
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QTextStream out(stdout);
    SimulatorLibrary sim(simulatorPath());
    if (!sim.isLoaded()) {
        std::fprintf(stderr, "simulated focuser not loaded: %s\n", qPrintable(sim.errorString()));
        return 1;
    }
    // The model with its default parameters.
    sim.configure();
    BenchWindow window(sim, 6.0);

    QElapsedTimer total;
    total.start();
    out << "Nelvaris benchmark against the simulated focuser (default model parameters)\n\n";
    out.flush();
    bench::pulseLengthError(window, out);
    bench::processorTime(window, out);
    bench::calibrationError(window, out);
    bench::gotoTrials(window, out);
    out << QStringLiteral("\nTotal time %1 s\n").arg(double(total.elapsed()) / 1000, 0, 'f', 0);
    return 0;
}
