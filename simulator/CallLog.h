// An optional trace of every adapter call, one line each, so that a test in
// another process can see what the program sent to the focuser. A line may
// be recorded from a crash handler (the program's last off command): it is
// made on the stack and written with one write(), with no lock a thread the
// handler interrupted could hold.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>

namespace zelcorsim {

class CallLog {
public:
    // Appends to path from now on; an empty path switches the trace off.
    // Not to be called by two threads at once.
    void reopen(const std::string &path);

    // "<ms, 3 decimals> <name>[ <argument>]". `whileRecording` runs between
    // the making of the line and its writing (a fault the tests inject),
    // and with the trace off too.
    void record(double ms, const char *name, std::optional<int> argument,
                const std::function<void()> &whileRecording = {});

private:
    std::atomic<int> fd_{-1};
};

} // namespace zelcorsim
