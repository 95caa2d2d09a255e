// The one way into the focus-controller adapter. Every call that can block or
// fail at the hardware goes through this class. The adapter library is loaded
// at run time on the first Zelcor_Open; a library that cannot be loaded, or
// lacks one of the thirteen entry points, makes Zelcor_Open give 0 and every
// other call give 0 without touching its arguments.
#pragma once

#include "adapter/ZelcorApi.h"

#include <QLibrary>
#include <QString>

#include <array>
#include <cstdint>
#include <string>

// The resolved entry points. Tests hand in a scripted table of their own, so
// that the same binding code runs in the program and under test.
struct ZelcorEntryPoints {
#define ZELCOR_DECLARE_VOID(name) ZelcorVoidFn name = nullptr;
#define ZELCOR_DECLARE_VALUE(name) ZelcorValueFn name = nullptr;
#define ZELCOR_DECLARE_BUFFER(name) ZelcorBufferFn name = nullptr;
    ZELCOR_VOID_FUNCTIONS(ZELCOR_DECLARE_VOID)
    ZELCOR_VALUE_FUNCTIONS(ZELCOR_DECLARE_VALUE)
    ZELCOR_BUFFER_FUNCTIONS(ZELCOR_DECLARE_BUFFER)
#undef ZELCOR_DECLARE_VOID
#undef ZELCOR_DECLARE_VALUE
#undef ZELCOR_DECLARE_BUFFER

    bool complete() const;
};

using MicBuffer = std::array<std::uint8_t, kMicBufferSize>;

// The micrometer's text in a buffer Zelcor_MicPosition filled: its bytes up
// to the first NUL (all of them when there is none), one character a byte.
std::string micBufferText(const MicBuffer &buffer);

class ZelcorBinding {
public:
    // Nothing to load: every call fails.
    ZelcorBinding() = default;
    // A library file to load on the first Zelcor_Open.
    explicit ZelcorBinding(const QString &libraryPath);
    // Entry points already at hand (tests).
    explicit ZelcorBinding(const ZelcorEntryPoints &entryPoints);
    ~ZelcorBinding();

    ZelcorBinding(const ZelcorBinding &) = delete;
    ZelcorBinding &operator=(const ZelcorBinding &) = delete;

    QString errorString() const { return error_; }
    bool isLoaded() const { return loaded_; }
    // The loaded library is the bundled simulated focuser (it has the
    // simulator's own entry points), however it was chosen.
    bool isSimulated() const { return simulated_; }
    // The library file to load; empty when none was found.
    QString libraryPath() const { return library_.fileName(); }
    // Another library file for the next Zelcor_Open; only while none is
    // loaded (false, nothing changed, once one is).
    bool useLibrary(const QString &libraryPath);
    // The adapter answered an open and has not been closed since, whatever
    // later commands returned.
    bool isOpen() const { return open_; }

    // Loads the library if it is not loaded yet, then opens the adapter.
    std::int16_t Zelcor_Open();
    std::int16_t Zelcor_Reset();
    std::int16_t Zelcor_Close();
    std::int16_t Zelcor_FocuserForward();
    std::int16_t Zelcor_FocuserReverse();
    std::int16_t Zelcor_FocuserOff();
    std::int16_t Zelcor_FocuserSpeed(std::int16_t speed);
    std::int16_t Zelcor_PWMFreq(std::int16_t code);
    std::int16_t Zelcor_LEDOn();
    std::int16_t Zelcor_LEDOff();
    std::int16_t Zelcor_LEDGreen();
    std::int16_t Zelcor_LEDRed();
    // Fills the caller's buffer with the micrometer's text; a failed call
    // leaves the buffer as it was.
    std::int16_t Zelcor_MicPosition(MicBuffer &buffer);

private:
    bool ensureLoaded();
    static std::int16_t call(ZelcorVoidFn fn) { return fn ? fn() : 0; }
    std::int16_t startMotor(ZelcorVoidFn start);

    QLibrary library_;
    ZelcorEntryPoints entry_;
    bool loaded_ = false;
    bool simulated_ = false;
    bool open_ = false;
    QString error_;
};
