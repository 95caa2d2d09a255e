#pragma once

// The program's settings file: texts under the group "User" of an INI file,
// by default $XDG_CONFIG_HOME/Nelvar/Nelvar.ini. Values are stored exactly as
// given and come back unchanged; nothing is ever deleted.

#include <QSettings>
#include <QString>
#include <QStringList>

#include <memory>

class SettingsStore {
public:
    SettingsStore();
    explicit SettingsStore(const QString& iniPath);

    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The stored text (an empty one included) or defaultText when the key is absent.
    QString read(const QString& key, const QString& defaultText);
    void write(const QString& key, const QString& text);

    // Flushes to disk; false (with a warning naming the cause) when it failed.
    bool sync();

    QString fileName() const;

    // Every read and write so far, in order, as "R Key" / "W Key".
    QStringList journal() const;

private:
    static QString storedKey(const QString& key);
    void recoverUnparsableFile();

    std::unique_ptr<QSettings> m_settings;
    QStringList m_journal;
};
