#include "CallLog.h"

#include <array>
#include <charconv>

namespace zelcorsim {

void CallLog::reopen(const std::string &path)
{
    const std::lock_guard lock(m_mutex);
    m_out.close();
    m_out.clear();
    if (!path.empty())
        m_out.open(path, std::ios::app);
}

void CallLog::record(double ms, const char *name, std::optional<int> argument)
{
    const std::lock_guard lock(m_mutex);
    if (!m_out.is_open())
        return;
    // to_chars, not a stream's number formatting: no locale may change the
    // decimal point of a line another process parses.
    std::array<char, 32> time{};
    const auto result = std::to_chars(time.data(), time.data() + time.size(), ms, std::chars_format::fixed, 3);
    m_out.write(time.data(), result.ptr - time.data());
    m_out << ' ' << name;
    if (argument)
        m_out << ' ' << std::to_string(*argument);
    m_out << '\n' << std::flush;
}

} // namespace zelcorsim
