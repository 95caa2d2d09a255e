// The entry points of the focus-controller adapter library, as this program
// calls them. The adapter library is loaded at run time; this header only
// names the thirteen functions and their C signatures so that the binding and
// the bundled simulated focuser agree on them.
//
// Every function returns a signed 16-bit result, non-zero for success.
// Zelcor_MicPosition writes the micrometer's reading as ASCII text into the
// caller's 9-byte buffer, NUL-terminated when shorter than 9 bytes.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define ZELCOR_CALL __stdcall
#else
#define ZELCOR_CALL
#endif

extern "C" {
using ZelcorVoidFn = std::int16_t(ZELCOR_CALL *)();
using ZelcorValueFn = std::int16_t(ZELCOR_CALL *)(std::int16_t);
using ZelcorBufferFn = std::int16_t(ZELCOR_CALL *)(std::uint8_t *);
}

// The library's file name without platform prefix or suffix.
inline constexpr const char *kZelcorLibraryBaseName = "Zelcor_DLL";

// Size of the buffer handed to Zelcor_MicPosition.
inline constexpr int kMicBufferSize = 9;

// The thirteen exported names, in one place for the loader and the simulator.
#define ZELCOR_VOID_FUNCTIONS(X)                                                                                       \
    X(Zelcor_Open)                                                                                                     \
    X(Zelcor_Reset)                                                                                                    \
    X(Zelcor_Close)                                                                                                    \
    X(Zelcor_FocuserForward)                                                                                           \
    X(Zelcor_FocuserReverse)                                                                                           \
    X(Zelcor_FocuserOff)                                                                                               \
    X(Zelcor_LEDOn)                                                                                                    \
    X(Zelcor_LEDOff)                                                                                                   \
    X(Zelcor_LEDGreen)                                                                                                 \
    X(Zelcor_LEDRed)
#define ZELCOR_VALUE_FUNCTIONS(X)                                                                                      \
    X(Zelcor_FocuserSpeed)                                                                                             \
    X(Zelcor_PWMFreq)
#define ZELCOR_BUFFER_FUNCTIONS(X) X(Zelcor_MicPosition)
