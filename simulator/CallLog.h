// An optional trace of every adapter call, one line each, so that a test in
// another process can see what the program sent to the focuser.
#pragma once

#include <fstream>
#include <mutex>
#include <optional>
#include <string>

namespace zelcorsim {

class CallLog {
public:
    // Appends to path from now on; an empty path switches the trace off.
    void reopen(const std::string &path);

    // "<ms, 3 decimals> <name>[ <argument>]", flushed at once.
    void record(double ms, const char *name, std::optional<int> argument);

private:
    std::mutex mutex_;
    std::ofstream out_;
};

} // namespace zelcorsim
