// The INDI driver's input guard against what a hostile client may send: the
// rate at which InputFilter takes each kind of input, and how much it held
// at most, so that a change that makes it slower or hungrier shows.
#include "Benchmarks.h"

#include "indi/InputFilter.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <algorithm>

namespace {
// A label for the table and the bytes fed to the filter.
struct Load {
    const char *what;
    QByteArray bytes;
};

QList<Load> loads()
{
    const QByteArray abort = "<newSwitchVector device='Nelvaris' name='FOCUS_ABORT_MOTION'>"
                             "<oneSwitch name='ABORT'>On</oneSwitch></newSwitchVector>\n";
    const QByteArray misspelt = "<newNumberVector device='Nelvaris' name='FOCUS_SPEED'>"
                                "<oneNumber name='FOCUS_SPEED_VALUE'>1</oneNumbr></newNumberVector>\n";
    // Each load is large, so a rate can be measured and any growth in held bytes shows.
    return {
        {"whole commands", abort.repeated(200000)},
        {"misspelt end tags", misspelt.repeated(200000)},
        {"end tags of 20000 characters",
         ("<newNumberVector device='Nelvaris' name='FOCUS_SPEED'></" + QByteArray(20000, 'B') + ">\n").repeated(1000)},
        {"a junk line of 10 MB", QByteArray(10 << 20, 'x') + '\n'},
        {"unclosed messages of 2 MB",
         ("<newTextVector device='Nelvaris' name='T'><oneText name='X'>" + QByteArray(2 << 20, 'x')).repeated(5)},
        {"100000 attributes", "<message device='Nelvaris' " + QByteArray("a='1' ").repeated(100000) + "/>"},
    };
}
} // namespace

void bench::inputGuardRates(QTextStream &out)
{
    out << "INDI driver's input guard, fed in reads of 64 KB\n";
    out << QStringLiteral("%1 %2 %3 %4\n")
               .arg(QStringLiteral("input"), -32)
               .arg(QStringLiteral("MB/s"), 8)
               .arg(QStringLiteral("passed"), 8)
               .arg(QStringLiteral("most held (kB)"), 15);
    // The input is fed in 64 KB pieces, as reads from a pipe would arrive.
    constexpr qsizetype kRead = 64 * 1024;
    for (const Load &load : loads()) {
        InputFilter filter;
        std::size_t passed = 0;
        std::size_t mostHeld = 0;
        QElapsedTimer timer;
        timer.start();
        for (qsizetype at = 0; at < load.bytes.size(); at += kRead) {
            // The last piece is whatever is left, which can be less than 64 KB.
            const qsizetype size = std::min(kRead, load.bytes.size() - at);
            passed += filter.feed({load.bytes.constData() + at, std::size_t(size)}).messages.size();
            // Sampled after each piece, so this is the most held between feeds.
            mostHeld = std::max(mostHeld, filter.heldBytes());
        }
        // Clamped to 1 ns so the rate never divides by zero.
        const double seconds = std::max<double>(timer.nsecsElapsed(), 1) / 1e9;
        out << QStringLiteral("%1 %2 %3 %4\n")
                   .arg(QLatin1String(load.what), -32)
                   .arg(double(load.bytes.size()) / (1 << 20) / seconds, 8, 'f', 1)
                   .arg(passed, 8)
                   .arg(double(mostHeld) / 1024, 15, 'f', 0);
    }
    out << "\n";
    out.flush();
}
