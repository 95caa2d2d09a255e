/*
 * Loads the adapter library on demand and forwards each command to its entry points, returning 0
 * for any entry point that is missing. ensureLoaded() resolves all thirteen names into a local
 * table and adopts it only when none is missing. Opening arms the crash-time motor off with the
 * library's own off, and closing or destruction disarms it, which ties the crash path to the
 * library's lifetime.
 */
#include "adapter/ZelcorBinding.h"

#include "adapter/AdapterLog.h"
#include "adapter/CrashOff.h"

#include <QFileInfo>

// A buffer holding "12.3456" then a NUL gives "12.3456"; nine non-NUL bytes give all nine, since
// the buffer need not hold a NUL.
std::string micBufferText(const MicBuffer &buffer)
{
    std::string text;
    for (std::uint8_t byte : buffer) {
        if (byte == 0)
            break;
        text.push_back(static_cast<char>(byte));
    }
    return text;
}

bool ZelcorEntryPoints::complete() const
{
    bool all = true;
// Expands once per name of the three lists, so a name added to ZelcorApi.h is checked here without
// change.
#define ZELCOR_CHECK(name) all = all && (name != nullptr);
    ZELCOR_VOID_FUNCTIONS(ZELCOR_CHECK)
    ZELCOR_VALUE_FUNCTIONS(ZELCOR_CHECK)
    ZELCOR_BUFFER_FUNCTIONS(ZELCOR_CHECK)
#undef ZELCOR_CHECK
    return all;
}

ZelcorBinding::ZelcorBinding(const QString &libraryPath)
{
    library_.setFileName(libraryPath);
}

ZelcorBinding::~ZelcorBinding()
{
    // The library may be unloaded with this object.
    adapter::disarmCrashOff(entry_.Zelcor_FocuserOff);
}

ZelcorBinding::ZelcorBinding(const ZelcorEntryPoints &entryPoints)
    : entry_(entryPoints), loaded_(entryPoints.complete())
{
    if (!loaded_)
        error_ = QStringLiteral("incomplete entry points");
}

bool ZelcorBinding::useLibrary(const QString &libraryPath)
{
    if (loaded_)
        return false;
    library_.setFileName(libraryPath);
    error_.clear();
    return true;
}

bool ZelcorBinding::ensureLoaded()
{
    if (loaded_)
        return true;
    if (library_.fileName().isEmpty()) {
        // Where it was looked for has been said when it was not found.
        error_ = QStringLiteral("the adapter library was not found");
        return false;
    }
    // QLibrary would go on to try other names and folders for a missing file,
    // and report the last of them: a path nobody asked for.
    const QFileInfo file(library_.fileName());
    if (file.isAbsolute() && !file.isFile()) {
        error_ = QStringLiteral("there is no file %1").arg(library_.fileName());
        qCWarning(lcAdapter).noquote() << "cannot load the adapter library:" << error_;
        return false;
    }
    if (!library_.load()) {
        error_ = library_.errorString();
        qCWarning(lcAdapter) << "cannot load the adapter library:" << error_;
        return false;
    }
    ZelcorEntryPoints found;
    QStringList missing;
    auto resolve = [&](auto &slot, const char *name) {
        // Each slot's own pointer type is taken from the slot, so one lambda serves all three
        // signatures.
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(library_.resolve(name));
        if (!slot)
            missing << QString::fromLatin1(name);
    };
#define ZELCOR_RESOLVE(name) resolve(found.name, #name);
    ZELCOR_VOID_FUNCTIONS(ZELCOR_RESOLVE)
    ZELCOR_VALUE_FUNCTIONS(ZELCOR_RESOLVE)
    ZELCOR_BUFFER_FUNCTIONS(ZELCOR_RESOLVE)
#undef ZELCOR_RESOLVE
    if (!missing.isEmpty()) {
        error_ = QStringLiteral("%1 lacks %2").arg(library_.fileName(), missing.join(u", "));
        qCWarning(lcAdapter) << "unusable adapter library:" << error_;
        // Unloading leaves loaded_ false and entry_ untouched, so the next Zelcor_Open tries the
        // same file again.
        library_.unload();
        return false;
    }
    entry_ = found;
    loaded_ = true;
    // The extra symbol only tells the simulator apart; it is never called here.
    simulated_ = library_.resolve("ZelcorSim_Configure") != nullptr;
    error_.clear();
    qCDebug(lcAdapter) << "adapter library loaded:" << library_.fileName();
    return true;
}

std::int16_t ZelcorBinding::Zelcor_Open()
{
    const std::int16_t result = ensureLoaded() ? call(entry_.Zelcor_Open) : 0;
    // open_ stays true after a later failing open, and the crash off stays armed with it.
    open_ = open_ || result != 0;
    if (open_)
        adapter::armCrashOff(entry_.Zelcor_FocuserOff);
    return result;
}

std::int16_t ZelcorBinding::Zelcor_Reset()
{
    return call(entry_.Zelcor_Reset);
}
std::int16_t ZelcorBinding::Zelcor_Close()
{
    open_ = false;
    // Disarmed before the library's close is called, so from then on a crash handler does not
    // reach this adapter.
    adapter::disarmCrashOff(entry_.Zelcor_FocuserOff);
    return call(entry_.Zelcor_Close);
}
std::int16_t ZelcorBinding::Zelcor_FocuserForward()
{
    return startMotor(entry_.Zelcor_FocuserForward);
}
std::int16_t ZelcorBinding::Zelcor_FocuserReverse()
{
    return startMotor(entry_.Zelcor_FocuserReverse);
}

// Once the program ends no start goes out; one that raced with the ending's
// off (from another thread) is switched off again: whichever of the two
// checks sees the ending, the last command the motor gets is an off.
std::int16_t ZelcorBinding::startMotor(ZelcorVoidFn start)
{
    if (adapter::isEnding())
        return 0;
    const std::int16_t result = call(start);
    // Checked again after the start: if the ending came meanwhile, this thread sends the off
    // itself.
    if (adapter::isEnding())
        call(entry_.Zelcor_FocuserOff);
    return result;
}
std::int16_t ZelcorBinding::Zelcor_FocuserOff()
{
    return call(entry_.Zelcor_FocuserOff);
}
std::int16_t ZelcorBinding::Zelcor_LEDOn()
{
    return call(entry_.Zelcor_LEDOn);
}
std::int16_t ZelcorBinding::Zelcor_LEDOff()
{
    return call(entry_.Zelcor_LEDOff);
}
std::int16_t ZelcorBinding::Zelcor_LEDGreen()
{
    return call(entry_.Zelcor_LEDGreen);
}
std::int16_t ZelcorBinding::Zelcor_LEDRed()
{
    return call(entry_.Zelcor_LEDRed);
}

std::int16_t ZelcorBinding::Zelcor_FocuserSpeed(std::int16_t speed)
{
    // These signatures cannot go through call(), so each tests its own slot; without a loaded
    // library they give 0 and leave the argument alone.
    return entry_.Zelcor_FocuserSpeed ? entry_.Zelcor_FocuserSpeed(speed) : 0;
}

std::int16_t ZelcorBinding::Zelcor_PWMFreq(std::int16_t code)
{
    return entry_.Zelcor_PWMFreq ? entry_.Zelcor_PWMFreq(code) : 0;
}

std::int16_t ZelcorBinding::Zelcor_MicPosition(MicBuffer &buffer)
{
    return entry_.Zelcor_MicPosition ? entry_.Zelcor_MicPosition(buffer.data()) : 0;
}
