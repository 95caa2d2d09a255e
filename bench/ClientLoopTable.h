// The imaging programs' loop, whichever server they speak to: move to a
// target, wait for the move's end, repeat until the position shown equals
// the target, giving up after a minute; over a walk of random targets on
// the plain simulated focuser, on ones whose readings scatter by one and
// three digits and on one whose reverse runs are slower. How many targets
// end, and each one's time over the ideal one and over the true ideal.
// Each server's table differs only in how it is spoken to.
#pragma once

#include "support/SimulatorLibrary.h"

#include <QString>
#include <QTextStream>

#include <functional>
#include <memory>
#include <optional>

namespace bench {

// A server on the simulated focuser as an imaging program drives it, in
// steps.
class LoopClient {
public:
    virtual ~LoopClient() = default;
    // The position the server shows now.
    virtual std::optional<int> position() = 0;
    // One move to `target`, waited on as the client waits; the position the
    // server then shows, nothing when the move was refused or did not end
    // within timeoutMs.
    virtual std::optional<int> move(int target, int timeoutMs) = 0;
};

struct LoopTable {
    QString title;    // the table's first line, before "(N targets per focuser)"
    QString command;  // what the loop sends, for the note under the table
    QString position; // what it compares with the target, for the note
    QString waits;    // how the client waits for a move's end, for the note
    // A server on a simulated focuser of these parameters (the
    // ZELCOR_SIM_* variables of its environment; none: the plain one),
    // connected, its first move (which calibrates) made; nothing when any
    // of it failed.
    std::function<std::unique_ptr<LoopClient>(const SimulatorLibrary::Parameters &)> start;
};

// `sim`: this process's own simulated focuser, for the truth of the
// servers' (it is configured anew).
void clientLoopTable(QTextStream &out, const LoopTable &table, int targets, SimulatorLibrary &sim);

} // namespace bench
