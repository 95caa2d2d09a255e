// The focuser's place kept across runs of the program, as a small text file.
#pragma once

#include "FocuserMotion.h"

#include <optional>
#include <string>

namespace zelcorsim {

struct SavedState {
    double position = 0.0;
    Direction lastDirection = Direction::None;
};

// Nothing when the file is missing or does not read as a saved state.
std::optional<SavedState> loadState(const std::string &path);

// Writes a temporary file beside path and renames it over path, creating the
// folders on the way, so a reader never sees half a state. False on failure.
bool saveState(const std::string &path, const SavedState &state);

} // namespace zelcorsim
