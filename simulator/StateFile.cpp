/*
 * Reads and writes the persisted focuser state as two text lines, "position <number>" and
 * "direction <forward|reverse|none>". Numbers go through to_chars and from_chars, so a saved
 * position reads back exactly whatever the locale. Saving writes a uniquely named temporary file
 * and renames it over the target. Any parse failure yields nothing and any write failure yields
 * false, never a partial state.
 */
#include "StateFile.h"

#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

namespace zelcorsim {
namespace {

constexpr const char *kPositionKey = "position";
constexpr const char *kDirectionKey = "direction";

std::string directionName(Direction direction)
{
    switch (direction) {
    case Direction::Forward:
        return "forward";
    case Direction::Reverse:
        return "reverse";
    case Direction::None:
        break;
    }
    // None, and any value outside the enum, fall through to "none".
    return "none";
}

std::optional<Direction> directionFromName(const std::string &name)
{
    // Inverts directionName by trying each value; any other word gives nothing, which rejects the
    // whole file.
    for (Direction d : {Direction::None, Direction::Forward, Direction::Reverse}) {
        if (directionName(d) == name)
            return d;
    }
    return std::nullopt;
}

// Locale-independent both ways, and exact: the shortest text that reads back
// as the same double.
std::string numberText(double value)
{
    std::array<char, 64> buffer{};
    // The shortest round-trip form of a double is well under 64 characters, so the buffer always
    // holds it.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

std::optional<double> numberFromText(const std::string &text)
{
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing text and inf/nan are rejected, so a damaged file makes the caller fall back to
    // START.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string temporaryNameFor(const std::string &path)
{
    // A random suffix keeps two concurrent writers from sharing one temporary file.
    std::random_device entropy;
    return path + ".tmp" + std::to_string(entropy());
}

} // namespace

std::optional<SavedState> loadState(const std::string &path)
{
    std::ifstream in(path);
    std::string positionKey, positionText, directionKey, directionText;
    // Reads four whitespace-separated words; a missing file fails here, and anything after the
    // fourth word is ignored.
    if (!(in >> positionKey >> positionText >> directionKey >> directionText))
        return std::nullopt;
    const std::optional<double> position = numberFromText(positionText);
    const std::optional<Direction> direction = directionFromName(directionText);
    // Keys are checked after parsing; any mismatch rejects the whole file.
    if (positionKey != kPositionKey || directionKey != kDirectionKey || !position || !direction)
        return std::nullopt;
    return SavedState{*position, *direction};
}

bool saveState(const std::string &path, const SavedState &state)
{
    // An empty path means there is no state location, and nothing is written.
    if (path.empty())
        return false;
    std::error_code error;
    // The folder's mode is set to owner-only only when create_directories reports it newly made,
    // so an existing folder keeps its permissions. Errors here are ignored and surface as a failed
    // write below.
    const std::filesystem::path target(path);
    // The folder is shared with the adapter's lock, which wants it the
    // user's alone.
    if (target.has_parent_path() && std::filesystem::create_directories(target.parent_path(), error))
        std::filesystem::permissions(target.parent_path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, error);
    const std::string temporary = temporaryNameFor(path);
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << kPositionKey << ' ' << numberText(state.position) << '\n'
            << kDirectionKey << ' ' << directionName(state.lastDirection) << '\n';
        // Closing before the check makes a failed flush show in the stream state.
        out.close();
        if (!out) {
            // The partial temporary file is removed on any write failure.
            std::filesystem::remove(temporary, error);
            return false;
        }
    }
    // rename replaces an existing target, so readers see either the old file or the new one.
    std::filesystem::rename(temporary, target, error);
    if (!error)
        return true;
    // On a rename failure the old state stays in place and the temporary is removed.
    std::filesystem::remove(temporary, error);
    return false;
}

} // namespace zelcorsim
