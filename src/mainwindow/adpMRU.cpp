#include "mainwindow/adpMRU.h"

#include "store/uSettingsStore.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

namespace {
const char* const kEntryMark = "adpMRUEntry";
}

TadpMRU::TadpMRU(TSettingsStore& store, QObject* parent) : QObject(parent), m_store(store) {}

TadpMRU::~TadpMRU()
{
    SaveToRegistry();
    if (m_parent)
        for (QAction* a : m_parent->actions())
            if (a->property(kEntryMark).toBool())
                delete a;
}

void TadpMRU::SetMaxItems(unsigned value)
{
    if (value == m_maxItems)
        return;
    if (value == 0) {
        m_maxItems = 1;
        return;
    }
    if (value > 2147483647u) {
        m_maxItems = 2147483646u;
        return;
    }
    m_maxItems = value;
    bool changed = false;
    while (unsigned(m_items.size()) > m_maxItems) {
        m_items.removeLast();
        changed = true;
    }
    if (changed)
        rebuildMenu();
}

void TadpMRU::SetShowFullPath(bool value)
{
    if (value == m_showFullPath)
        return;
    m_showFullPath = value;
    rebuildMenu();
}

void TadpMRU::SetRegistryPath(const QString& value)
{
    if (value == m_registryPath)
        return;
    m_registryPath = value;
    loadFromRegistry();
}

void TadpMRU::SetParentMenuItem(QMenu* menu)
{
    if (menu == m_parent)
        return;
    if (m_parent)
        for (QAction* a : m_parent->actions())
            if (a->property(kEntryMark).toBool())
                delete a;
    m_parent = menu;
    rebuildMenu();
}

void TadpMRU::AddItem(QString fileName)
{
    if (fileName.isEmpty())
        return;
    for (int i = m_items.size() - 1; i >= 0; --i)
        if (m_items[i].compare(fileName, Qt::CaseInsensitive) == 0)
            m_items.removeAt(i);
    m_items.prepend(fileName);
    while (unsigned(m_items.size()) > m_maxItems)
        m_items.removeLast();
    rebuildMenu();
}

bool TadpMRU::RemoveItem(const QString& fileName)
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items[i].compare(fileName, Qt::CaseInsensitive) == 0) {
            m_items.removeAt(i);
            rebuildMenu();
            return true;
        }
    }
    return false;
}

void TadpMRU::loadFromRegistry()
{
    if (m_registryPath.isEmpty() || !m_store.SectionExists(m_registryPath))
        return;
    m_items.clear();
    for (unsigned n = 1; n <= m_maxItems; ++n) {
        const QString name = QStringLiteral("MRU") + QString::number(n);
        if (m_store.ValueExists(m_registryPath, name))
            m_items << m_store.ReadString(m_registryPath, name, QString());
    }
    rebuildMenu();
}

void TadpMRU::SaveToRegistry()
{
    if (m_registryPath.isEmpty())
        return;
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("MRU") + QString::number(n);
        if (!m_store.ValueExists(m_registryPath, name))
            break;
        m_store.DeleteKey(m_registryPath, name);
    }
    for (int i = 0; i < m_items.size(); ++i)
        m_store.WriteString(m_registryPath, QStringLiteral("MRU") + QString::number(i + 1), m_items[i]);
    m_store.Sync();
}

void TadpMRU::rebuildMenu()
{
    if (!m_parent)
        return;
    const QList<QAction*> actions = m_parent->actions();
    for (int i = actions.size() - 1; i >= 0; --i)
        if (actions[i]->property(kEntryMark).toBool())
            delete actions[i];
    for (int i = 0; i < m_items.size(); ++i) {
        QString caption = m_showFullPath ? m_items[i] : QFileInfo(m_items[i]).fileName();
        caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* a = m_parent->addAction(caption);
        a->setProperty(kEntryMark, true);
        a->setData(i);
        connect(a, &QAction::triggered, this, [this, i] {
            if (OnClick && i < m_items.size())
                OnClick(m_items[i]);
        });
    }
}
