#include "window/settings/SettingsStore.h"

#include "window/settings/Keys.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QVariant>

#include <algorithm>
#include <limits>

namespace {

const QString userGroup = QStringLiteral("User");
const QString organisation = QStringLiteral("Nelvar");
const QString application = QStringLiteral("Nelvar");

// QSettings guesses a type for every INI value. A value this program wrote is
// always a string, but one edited by hand may come back as a list or a byte
// array; give it back as text rather than as nothing.
QString asText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QStringList:
        // The way QSettings itself writes a list.
        return value.toStringList().join(QStringLiteral(", "));
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    default:
        return value.toString();
    }
}

// A section header that is not closed ("[User" on a line of its own):
// QSettings takes the line for something else and reports nothing, then
// writes over the file as if it were empty of settings.
bool hasUnclosedSection(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith('[') && !line.contains(']'))
            return true;
    }
    return false;
}

} // namespace

SettingsStore::SettingsStore()
    : settings_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, organisation, application))
{
    setAsideIfDamaged();
}

QString SettingsStore::defaultFileName()
{
    // QSettings reads nothing and writes nothing until asked.
    return QSettings(QSettings::IniFormat, QSettings::UserScope, organisation, application).fileName();
}

SettingsStore::SettingsStore(const QString &iniPath)
    : settings_(std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
{
    setAsideIfDamaged();
}

// QSettings parses a file one section at a time, when a key of that section
// is first used, and keeps a parse error in its status from then on, through
// every later save. Parse the whole file now, so that damage anywhere in it is
// found before anything is read and a later save reports only its own outcome.
// A key of a section that ends in "/" (from a line such as "Top/=3") is
// damage too: QSettings reads it, but writes it back as "Top\=3", which it
// cannot parse.
void SettingsStore::setAsideIfDamaged()
{
    const QStringList stored = settings_->allKeys();
    const bool unwritable = std::any_of(stored.begin(), stored.end(), [](const QString &key) {
        const QString inSection = key.section(QLatin1Char('/'), 1);
        return !inSection.isEmpty() && inSection.endsWith(QLatin1Char('/'));
    });
    if (settings_->status() == QSettings::FormatError || unwritable || hasUnclosedSection(settings_->fileName()))
        setAside();
}

// The file was changed on disk during the run (by another copy of the
// program, an editor) and could not be parsed when a save read it again.
// QSettings then wrote over it what it could parse, but its status keeps the
// parse error and would hide a failure to write. A new QSettings on the file
// tells which: it finds the save done, or retries the one that failed.
void SettingsStore::renewStatus()
{
    const QString path = settings_->fileName();
    settings_.reset();
    settings_ = std::make_unique<QSettings>(path, QSettings::IniFormat);
    settings_->allKeys();
}

// Keeps the damaged file for the user under a name of its own, and starts a
// clean file with the program's keys as far as they could be read. Keys of
// other sections, or names the program does not use, are damage too and stay
// in the kept file only.
void SettingsStore::setAside()
{
    const QString path = settings_->fileName();
    QList<QPair<QString, QString>> recovered;
    for (const QString &key : keys::all()) {
        const QVariant value = settings_->value(storedKey(key));
        if (value.isValid())
            recovered.append({key, asText(value)});
    }
    const QString aside = moveAside(path);
    if (aside.isEmpty()) {
        qWarning() << "Settings file" << path << "is damaged and could not be moved aside";
        return;
    }
    qWarning() << "Settings file" << path << "is damaged; kept as" << aside;
    settings_.reset();
    settings_ = std::make_unique<QSettings>(path, QSettings::IniFormat);
    for (const auto &[key, text] : recovered)
        settings_->setValue(storedKey(key), text);
    settings_->sync();
}

// "Nelvar.ini.damaged", or the first of ".damaged.1", ".damaged.2"... that is
// free: an earlier kept file is never replaced. Empty when the file could not
// be moved.
QString SettingsStore::moveAside(const QString &path)
{
    const QString first = path + QStringLiteral(".damaged");
    for (int n = 0; n < std::numeric_limits<int>::max(); ++n) {
        const QString aside = n == 0 ? first : first + QLatin1Char('.') + QString::number(n);
        const QFileInfo taken(aside);
        if (taken.exists() || taken.isSymLink())
            continue;
        // rename() never replaces an existing file, should one appear meanwhile.
        return QFile::rename(path, aside) ? aside : QString();
    }
    return {};
}

QString SettingsStore::read(const QString &key, const QString &defaultText)
{
    journal_.append(QStringLiteral("R ") + key);
    const QVariant value = settings_->value(storedKey(key));
    return value.isValid() ? asText(value) : defaultText;
}

bool SettingsStore::contains(const QString &key) const
{
    return settings_->contains(storedKey(key));
}

void SettingsStore::write(const QString &key, const QString &text)
{
    journal_.append(QStringLiteral("W ") + key);
    settings_->setValue(storedKey(key), text);
}

bool SettingsStore::sync()
{
    settings_->sync();
    if (settings_->status() == QSettings::FormatError)
        renewStatus();
    const QSettings::Status status = settings_->status();
    if (status == QSettings::NoError)
        return true;
    qWarning() << "Settings could not be saved to" << settings_->fileName() << "-" << status;
    return false;
}

QString SettingsStore::fileName() const
{
    return settings_->fileName();
}

QStringList SettingsStore::journal() const
{
    return journal_;
}

QString SettingsStore::storedKey(const QString &key)
{
    return userGroup + QLatin1Char('/') + key;
}
