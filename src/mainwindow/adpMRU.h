#pragma once
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

class TSettingsStore;

// A recent-files list kept in the settings under one key (values "MRU1", "MRU2" ...,
// 1 the most recent) and shown as entries of a menu. Loads when its key is set, saves
// when it is destroyed.
class TadpMRU : public QObject
{
    Q_OBJECT
public:
    TadpMRU(TSettingsStore& store, QObject* parent = nullptr);
    ~TadpMRU() override;

    unsigned MaxItems() const { return m_maxItems; }
    void SetMaxItems(unsigned value);
    bool ShowFullPath() const { return m_showFullPath; }
    void SetShowFullPath(bool value);
    QString RegistryPath() const { return m_registryPath; }
    void SetRegistryPath(const QString& value);
    QMenu* ParentMenuItem() const { return m_parent; }
    void SetParentMenuItem(QMenu* menu);
    // Called with the chosen entry's file name.
    std::function<void(const QString& fileName)> OnClick;

    // By value: the name may be one of this list's own entries, which the call moves.
    void AddItem(QString fileName);
    bool RemoveItem(const QString& fileName);
    const QStringList& Items() const { return m_items; }
    void SaveToRegistry();

private:
    void loadFromRegistry();
    void rebuildMenu();

    TSettingsStore& m_store;
    QStringList m_items;
    unsigned m_maxItems = 4;
    bool m_showFullPath = true;
    QString m_registryPath;
    // The menu can go before this list does (its window closes first).
    QPointer<QMenu> m_parent;
};
