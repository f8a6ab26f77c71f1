/*
 * Keeps program settings as section/name pairs in an INI file through one QSettings object. The
 * object is made on first use: reads, writes and queries go through settings(), which calls Open()
 * when there is none yet. Open() prepares the folder and the file's permissions before QSettings
 * touches them. Values are stored as text, and the typed readers parse that text, falling back to
 * the caller's default.
 */
#include "store/uSettingsStore.h"

#include "platform/shell/uFolders.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <fcntl.h>
#include <unistd.h>

namespace {
QString key(const QString& section, const QString& name)
{
    // QSettings keeps a key without a section under [General] in an INI file.
    return section.isEmpty() ? name : section + QLatin1Char('/') + name;
}
} // namespace

TSettingsStore::TSettingsStore() = default;
TSettingsStore::~TSettingsStore() = default;

void TSettingsStore::Open()
{
    // On a repeated call, pending changes reach the disk before the object is replaced.
    if (m_settings)
        m_settings->sync();
    const QString file = GetSettingsFilePath();
    EnsurePrivateFolder(QFileInfo(file).absolutePath());
    // Made empty and private before the first write: each write replaces the file with one
    // of the same permissions.
    if (!QFileInfo::exists(file)) {
        // O_EXCL makes the call fail if the file has appeared since the check, so existing content
        // stays untouched.
        const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
    }
    MakePrivateFile(file);
    m_settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
}

QSettings& TSettingsStore::settings()
{
    if (!m_settings)
        Open();
    return *m_settings;
}

QString TSettingsStore::FileName() const
{
    // Answers before the first use without creating the file.
    return m_settings ? m_settings->fileName() : GetSettingsFilePath();
}

bool TSettingsStore::ReadBool(const QString& section, const QString& name, bool defaultValue)
{
    const QVariant v = settings().value(key(section, name));
    if (!v.isValid())
        return defaultValue;
    bool ok = false;
    // Any nonzero number is true, so "-3" gives true, while "yes" or "true" gives the default.
    const qlonglong n = v.toString().trimmed().toLongLong(&ok);
    return ok ? n != 0 : defaultValue;
}

int TSettingsStore::ReadInteger(const QString& section, const QString& name, int defaultValue)
{
    const QVariant v = settings().value(key(section, name));
    if (!v.isValid())
        return defaultValue;
    bool ok = false;
    // Text outside the int range, such as "3000000000", also gives the default.
    const int n = v.toString().trimmed().toInt(&ok);
    return ok ? n : defaultValue;
}

QString TSettingsStore::ReadString(const QString& section, const QString& name, const QString& defaultValue)
{
    const QVariant v = settings().value(key(section, name));
    if (!v.isValid())
        return defaultValue;
    // An unquoted text with commas, written by hand, comes back as a list.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QStringLiteral(", "));
    return v.toString();
}

void TSettingsStore::WriteBool(const QString& section, const QString& name, bool value)
{
    // Written as digits because ReadBool parses only numbers.
    settings().setValue(key(section, name), value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TSettingsStore::WriteInteger(const QString& section, const QString& name, int value)
{
    settings().setValue(key(section, name), QString::number(value));
}

void TSettingsStore::WriteString(const QString& section, const QString& name, const QString& value)
{
    settings().setValue(key(section, name), value);
}

bool TSettingsStore::ValueExists(const QString& section, const QString& name)
{
    return settings().contains(key(section, name));
}

bool TSettingsStore::SectionExists(const QString& section)
{
    // childGroups() lists top-level groups only, so a nested section such as "A/B" is found by its
    // own keys.
    return settings().childGroups().contains(section) || !ReadSection(section).isEmpty();
}

QStringList TSettingsStore::ReadSection(const QString& section)
{
    QSettings& s = settings();
    s.beginGroup(section);
    const QStringList names = s.childKeys();
    // Without this, later keys would be looked up inside the section.
    s.endGroup();
    return names;
}

void TSettingsStore::DeleteKey(const QString& section, const QString& name)
{
    settings().remove(key(section, name));
}

void TSettingsStore::EraseSection(const QString& section)
{
    // Removes nested groups too; an empty name clears all settings.
    settings().remove(section);
}

void TSettingsStore::Sync()
{
    settings().sync();
}
