#include "settings/SettingsStore.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QVariant>

namespace {

const QString userGroup = QStringLiteral("User");
const QString organisation = QStringLiteral("Nelvar");
const QString application = QStringLiteral("Nelvar");

// QSettings guesses a type for every INI value. A value this program wrote is
// always a string, but one edited by hand may come back as a list or a byte
// array; give it back as text rather than as nothing.
QString asText(const QVariant& value)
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

} // namespace

SettingsStore::SettingsStore()
    : m_settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, organisation,
                                             application))
{
    recoverUnparsableFile();
}

SettingsStore::SettingsStore(const QString& iniPath)
    : m_settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
{
    recoverUnparsableFile();
}

// QSettings refuses to write over a file it could not parse, so a damaged
// file would silently swallow every setting of every later run. Keep what
// could be read, move the damaged file aside for the user, and start a clean
// file with the values that were recovered.
void SettingsStore::recoverUnparsableFile()
{
    if (m_settings->status() != QSettings::FormatError)
        return;
    const QString path = m_settings->fileName();
    QList<QPair<QString, QVariant>> recovered;
    for (const QString& key : m_settings->allKeys())
        recovered.append({key, m_settings->value(key)});
    m_settings.reset();
    const QString aside = path + QStringLiteral(".damaged");
    QFile::remove(aside);
    QFile::rename(path, aside);
    qWarning() << "Settings file" << path << "could not be parsed; kept as" << aside;
    m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    for (const auto& [key, value] : recovered)
        m_settings->setValue(key, value);
}

QString SettingsStore::read(const QString& key, const QString& defaultText)
{
    m_journal.append(QStringLiteral("R ") + key);
    const QVariant value = m_settings->value(storedKey(key));
    return value.isValid() ? asText(value) : defaultText;
}

void SettingsStore::write(const QString& key, const QString& text)
{
    m_journal.append(QStringLiteral("W ") + key);
    m_settings->setValue(storedKey(key), text);
}

bool SettingsStore::sync()
{
    m_settings->sync();
    const QSettings::Status status = m_settings->status();
    if (status == QSettings::NoError)
        return true;
    qWarning() << "Settings could not be saved to" << m_settings->fileName() << "-" << status;
    return false;
}

QString SettingsStore::fileName() const
{
    return m_settings->fileName();
}

QStringList SettingsStore::journal() const
{
    return m_journal;
}

QString SettingsStore::storedKey(const QString& key)
{
    return userGroup + QLatin1Char('/') + key;
}
