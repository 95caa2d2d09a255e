// INDI's configuration file holds settings, never commands. Whatever a file
// says, only the settings the driver itself keeps are taken from it; a move,
// a timed run, a calibration, a preset's Goto, an abort or a motion, and any
// property that loads, saves or removes a configuration, are ignored and
// named in one message. A load never starts another, so a file cannot make
// the driver load itself over and over.
#include "indi/NelvarisFocuser.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <libindi/lilxml.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

namespace {
// Set while a file is read, for the one load under way: a second load
// started from inside it is refused.
class LoadingFromFile {
public:
    explicit LoadingFromFile(bool &flag) : flag_(flag) { flag_ = true; }
    ~LoadingFromFile() { flag_ = false; }
    LoadingFromFile(const LoadingFromFile &) = delete;
    LoadingFromFile &operator=(const LoadingFromFile &) = delete;

private:
    bool &flag_;
};

} // namespace

QString NelvarisFocuser::configFile(const char *device)
{
    const QString chosen = qEnvironmentVariable("INDICONFIG");
    if (!chosen.isEmpty())
        return chosen;
    return qEnvironmentVariable("HOME") + QStringLiteral("/.indi/") + QString::fromUtf8(device)
           + QStringLiteral("_config.xml");
}

bool NelvarisFocuser::fromConfigFile() const
{
    return loadingFromFile_ || isConfigLoading();
}

// The settings saveConfigItems() writes, and only those.
bool NelvarisFocuser::isKeptSetting(const char *name) const
{
    const char *const settings[] = {// libindi's own: debugging and logging, polling, the joystick.
                                    "DEBUG", "DEBUG_LEVEL", "LOGGING_LEVEL", "LOG_OUTPUT", "POLLING_PERIOD",
                                    "USEJOYSTICK", "JOYSTICKSETTINGS", "SNOOP_JOYSTICK",
                                    // The focuser's standard settings.
                                    FocusReverseSP.name, FocusMaxPosNP.name, FocusSpeedNP.name, PresetNP.name,
                                    FocusBacklashSP.name, FocusBacklashNP.name,
                                    // The device's own.
                                    own_.model.getName(), own_.pwm.getName(), own_.tolerance.getName(),
                                    own_.approach.getName(), own_.zero.getName(), own_.unit.getName()};
    return std::any_of(std::begin(settings), std::end(settings),
                       [name](const char *setting) { return std::strcmp(name, setting) == 0; });
}

// libindi hands on only properties the device has, so the names noted are
// few.
bool NelvarisFocuser::ignoredFromFile(const char *name)
{
    if (!fromConfigFile() || isKeptSetting(name))
        return false;
    if (std::find(ignoredInFile_.begin(), ignoredInFile_.end(), name) == ignoredInFile_.end())
        ignoredInFile_.emplace_back(name);
    return true;
}

bool NelvarisFocuser::loadConfig(bool silent, const char *property)
{
    if (loadingFromFile_)
        return false;
    return readConfigFile(configFile(getDeviceName()), [&] { return INDI::Focuser::loadConfig(silent, property); });
}

bool NelvarisFocuser::loadDefaultConfig()
{
    if (loadingFromFile_)
        return false;
    return readConfigFile(configFile(getDeviceName()) + QStringLiteral(".default"),
                          [this] { return INDI::Focuser::loadDefaultConfig(); });
}

// Why libindi's parser cannot read the file; nothing when it can, or when
// there is no file at all.
std::optional<std::string> NelvarisFocuser::whyUnreadable(const QString &file)
{
    const QByteArray path = QFile::encodeName(file);
    FILE *stream = std::fopen(path.constData(), "r");
    if (!stream)
        return std::nullopt;
    LilXML *parser = newLilXML();
    char error[MAXRBUF] = {};
    XMLEle *root = readXMLFile(stream, parser, error);
    std::fclose(stream);
    delLilXML(parser);
    if (root) {
        delXMLEle(root);
        return std::nullopt;
    }
    return std::string(error[0] ? error : "not a configuration");
}

bool NelvarisFocuser::readConfigFile(const QString &file, const std::function<bool()> &read)
{
    // libindi reads its file once for every property it loads on its own:
    // a bad file is told once, until it is mended.
    if (const std::optional<std::string> why = whyUnreadable(file)) {
        if (unreadableTold_ != file.toStdString())
            LOGF_WARN("The configuration file %s could not be read (%s); the settings stay as they were",
                      file.toLocal8Bit().constData(), why->c_str());
        unreadableTold_ = file.toStdString();
        return false;
    }
    unreadableTold_.clear();
    ignoredInFile_.clear();
    bool loaded = false;
    {
        const LoadingFromFile loading(loadingFromFile_);
        loaded = read();
    }
    if (!ignoredInFile_.empty()) {
        std::string names;
        for (const std::string &name : std::exchange(ignoredInFile_, {}))
            names += (names.empty() ? "" : ", ") + name;
        LOGF_WARN("Ignored in the configuration file: %s (a configuration holds settings, never commands)",
                  names.c_str());
    }
    return loaded;
}
