// Kept settings are written off libindi's event loop. The loop makes the
// file's text in memory, as libindi's own save does (every kept setting as
// it is now), and hands it to a saver thread: an ABORT that comes while the
// disk is slow (a configuration file that is slow to open, a full or
// read-only folder) is taken at once. A file that could not be written is
// told once, until a later write succeeds; the settings stay in use.
//
// A client's own CONFIG_PROCESS save stays libindi's: the client asked for
// it and sees whether it succeeded.
#include "indi/NelvarisFocuser.h"

#include <libindi/indidriver.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
const std::string kConfig = "configuration";
// How long the process's end waits for settings still being written.
constexpr std::chrono::seconds kEndingWait{2};

// The settings as libindi's save writes them, made in memory.
std::string configText(const char *device, const std::function<void(FILE *)> &items)
{
    char *buffer = nullptr;
    std::size_t size = 0;
    FILE *memory = open_memstream(&buffer, &size);
    if (!memory)
        return {};
    IUSaveConfigTag(memory, 0, device, 1);
    items(memory);
    IUSaveConfigTag(memory, 1, device, 1);
    std::fclose(memory);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

// Written in place, as libindi writes it (INDICONFIG may name any file);
// empty once the whole text is on the disk, else why not.
QString writeFile(const QString &path, const std::string &text)
{
    QDir().mkpath(QFileInfo(path).path());
    const QByteArray name = QFile::encodeName(path);
    FILE *file = std::fopen(name.constData(), "w");
    if (!file)
        return QStringLiteral("%1 could not be opened: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
    const int error = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed)
        return QStringLiteral("%1 could not be written: %2")
            .arg(path, QString::fromLocal8Bit(std::strerror(written ? errno : error)));
    return {};
}

QString writeConfig(const QString &path, const std::string &text)
{
    const QString why = writeFile(path, text);
    // The first settings kept are the defaults a client can go back to, as
    // libindi keeps them.
    const QString defaults = path + QStringLiteral(".default");
    if (why.isEmpty() && !QFileInfo::exists(defaults))
        writeFile(defaults, text);
    return why;
}
} // namespace

void NelvarisFocuser::keepInConfig(const char *property)
{
    if (fromConfigFile())
        return;
    if (!saver_) {
        savedWakeup_ = std::make_unique<LoopWakeup>([this] { tellUnsavedConfig(); });
        LoopWakeup *wakeup = savedWakeup_.get();
        saver_ = std::make_unique<servers::BackgroundSaver>(
            [wakeup](const std::string &, const QString &) { wakeup->wake(); });
        endingSaver_ = saver_.get();
    }
    const std::string text = configText(getDeviceName(), [this](FILE *fp) { saveConfigItems(fp); });
    if (text.empty()) {
        LOGF_WARN("%s is in use but was not kept: no memory to write it", property);
        return;
    }
    saver_->submit(kConfig, [path = configFile(getDeviceName()), text] { return writeConfig(path, text); });
}

void NelvarisFocuser::halt()
{
    focuser_.halt();
    if (servers::BackgroundSaver *saver = endingSaver_.load())
        saver->flush(kEndingWait);
    recorder_.finish();
}

void NelvarisFocuser::tellUnsavedConfig()
{
    if (const QString why = saver_ ? saver_->failure(kConfig) : QString(); !why.isEmpty())
        LOGF_WARN("The settings are in use but were not kept: %s. They are lost when the driver ends; this is told "
                  "once, until a setting is kept again",
                  why.toLocal8Bit().constData());
}
