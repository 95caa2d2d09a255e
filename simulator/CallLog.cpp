#include "CallLog.h"

#include <array>
#include <charconv>

namespace zelcorsim {

void CallLog::reopen(const std::string &path)
{
    const std::lock_guard lock(mutex_);
    out_.close();
    out_.clear();
    if (!path.empty())
        out_.open(path, std::ios::app);
}

void CallLog::record(double ms, const char *name, std::optional<int> argument)
{
    const std::lock_guard lock(mutex_);
    if (!out_.is_open())
        return;
    // to_chars, not a stream's number formatting: no locale may change the
    // decimal point of a line another process parses.
    std::array<char, 32> time{};
    const auto result = std::to_chars(time.data(), time.data() + time.size(), ms, std::chars_format::fixed, 3);
    out_.write(time.data(), result.ptr - time.data());
    out_ << ' ' << name;
    if (argument)
        out_ << ' ' << std::to_string(*argument);
    out_ << '\n' << std::flush;
}

} // namespace zelcorsim
