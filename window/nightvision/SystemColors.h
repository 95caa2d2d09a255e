// The program's colour library: records the "system colours", switches them to
// the night scheme and puts the recorded ones back. Here the system colours
// are the application's palette (every role of every colour group) and the
// tooltips' palette, which Qt keeps apart and a night scheme must not forget.
//
// The buffer holds, as 32-bit ARGB values:
//   [0]                        the number of colours recorded (0: nothing yet)
//   [1 .. n/2]                 application palette, group by group, role by role
//   [n/2 + 1 .. n]             tooltip palette, in the same order
// The rest stays zero. Every call returns 1 when it did its work, 0 when not.
#pragma once

#include "window/form/FormState.h"

#include <array>
#include <cstdint>

namespace systemcolors {

using Buffer = std::array<std::int32_t, kSavedColorCount>;

// Writes the number of colours a recording holds into count, and returns it.
std::int32_t GetNumberOfSystemColors(std::int32_t &count);
// Records the current colours into buffer.
std::int32_t SaveSystemColors(Buffer &buffer);
// Puts the night scheme in force.
std::int32_t SetNightColors();
// Puts back the colours recorded in buffer; a buffer with nothing recorded,
// or recorded in another layout, changes nothing.
std::int32_t RestoreSystemColors(const Buffer &buffer);

} // namespace systemcolors
