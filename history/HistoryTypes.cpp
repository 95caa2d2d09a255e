/*
 * Converts Program and ReadingSource between their enum values, display names and the numbers
 * stored in the file.
 */
#include "history/HistoryTypes.h"

namespace history {

QString programName(Program program)
{
    switch (program) {
    case Program::Window:
        return QStringLiteral("window");
    case Program::Indi:
        return QStringLiteral("indi");
    case Program::Alpaca:
        return QStringLiteral("alpaca");
    // Other falls through to the fallback below, which also catches any value outside the
    // enumerators.
    case Program::Other:
        break;
    }
    return QStringLiteral("other");
}

QString sourceName(ReadingSource source)
{
    switch (source) {
    case ReadingSource::Read:
        return QStringLiteral("read");
    case ReadingSource::Continuous:
        return QStringLiteral("continuous");
    case ReadingSource::Move:
        return QStringLiteral("move");
    case ReadingSource::Calibration:
        return QStringLiteral("calibration");
    case ReadingSource::Client:
        return QStringLiteral("client");
    }
    // Reached only for a value that is none of the enumerators.
    return QStringLiteral("other");
}

Program programFromCode(int code)
{
    // Only codes 1 to 3 pass through; every other code, including 9, gives Other.
    switch (code) {
    case int(Program::Window):
    case int(Program::Indi):
    case int(Program::Alpaca):
        return Program(code);
    default:
        return Program::Other;
    }
}

ReadingSource sourceFromCode(int code)
{
    // This relies on Read to Client being the contiguous codes 1 to 5; any other code becomes
    // Read.
    if (code >= int(ReadingSource::Read) && code <= int(ReadingSource::Client))
        return ReadingSource(code);
    return ReadingSource::Read;
}

} // namespace history
