#pragma once
#include <QString>
#include <QStringList>
#include <memory>

class QSettings;

// The settings store: sections and named values in the INI file that stands in for
// the registry key. Booleans are written as "0" and "1" and read as numbers (true
// when not 0); integers are decimal text. A value that is missing or cannot be read
// as its type gives the default.
class TSettingsStore
{
public:
    TSettingsStore();
    ~TSettingsStore();
    TSettingsStore(const TSettingsStore&) = delete;
    TSettingsStore& operator=(const TSettingsStore&) = delete;

    // Points the store at the settings file of the current TESVARIN_HOME (or the
    // user's config folder); done again whenever asked.
    void Open();
    // The file the store reads and writes.
    QString FileName() const;

    bool ReadBool(const QString& section, const QString& name, bool defaultValue);
    int ReadInteger(const QString& section, const QString& name, int defaultValue);
    QString ReadString(const QString& section, const QString& name, const QString& defaultValue);
    void WriteBool(const QString& section, const QString& name, bool value);
    void WriteInteger(const QString& section, const QString& name, int value);
    void WriteString(const QString& section, const QString& name, const QString& value);

    bool ValueExists(const QString& section, const QString& name);
    bool SectionExists(const QString& section);
    QStringList ReadSection(const QString& section);
    void DeleteKey(const QString& section, const QString& name);
    void EraseSection(const QString& section);
    // Writes pending changes to disk.
    void Sync();

private:
    QSettings& settings();
    std::unique_ptr<QSettings> m_settings;
};
