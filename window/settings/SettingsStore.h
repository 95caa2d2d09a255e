#pragma once

// The program's settings file: texts under the group "User" of an INI file,
// by default $XDG_CONFIG_HOME/Nelvar/Nelvar.ini. Values are stored exactly as
// given and come back unchanged; nothing is ever deleted.
//
// A file with any line that cannot be parsed is moved aside when it is opened
// (as Nelvar.ini.damaged, or .damaged.1, .damaged.2... beside earlier ones)
// and replaced by a clean file with the program's keys that could be read.
// Saving goes through QSettings, which writes a temporary file and renames it
// over the old one: the file on disk is always one complete save or another.

#include <QSettings>
#include <QString>
#include <QStringList>

#include <memory>

class SettingsStore {
public:
    SettingsStore();
    explicit SettingsStore(const QString &iniPath);

    SettingsStore(const SettingsStore &) = delete;
    SettingsStore &operator=(const SettingsStore &) = delete;

    // The stored text (an empty one included) or defaultText when the key is absent.
    QString read(const QString &key, const QString &defaultText);
    void write(const QString &key, const QString &text);
    // Whether the key is stored; a look, not a read (not in the journal).
    bool contains(const QString &key) const;

    // Writes every value written since the last save to disk, together;
    // false (with a warning naming the cause) only when that failed.
    bool sync();

    QString fileName() const;
    // The file the default constructor opens, found without opening it.
    static QString defaultFileName();

    // Every read and write so far, in order, as "R Key" / "W Key".
    QStringList journal() const;

private:
    static QString storedKey(const QString &key);
    static QString moveAside(const QString &path);
    void setAsideIfDamaged();
    void setAside();
    void renewStatus();

    std::unique_ptr<QSettings> settings_;
    QStringList journal_;
};
