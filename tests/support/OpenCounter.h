#pragma once
// Counts the connections the process opens on one database file, for the life of the
// counter: a file system layer of the engine's put in front of its default one, which
// passes every call on and counts each main-file open of the file named. Only one counter
// lives at a time; it is made and dropped on the main thread while no other thread opens.
#include <sqlite3.h>

#include <QFileInfo>
#include <QString>

#include <atomic>
#include <string>

class OpenCounter
{
public:
    explicit OpenCounter(const QString& path) : m_name(QFileInfo(path).canonicalFilePath().toStdString())
    {
        Layer& l = layer();
        if (!l.base) {
            l.base = sqlite3_vfs_find(nullptr);
            l.vfs = *l.base;
            l.vfs.zName = "open-counter";
            l.vfs.pNext = nullptr;
            l.vfs.xOpen = &OpenCounter::xOpen;
        }
        l.counter = this;
        sqlite3_vfs_register(&l.vfs, 1);
    }
    // The layer stays registered (connections opened through it may outlive the counter);
    // it counts no more and the engine's own layer is the default again.
    ~OpenCounter()
    {
        Layer& l = layer();
        l.counter = nullptr;
        sqlite3_vfs_register(l.base, 1);
    }
    OpenCounter(const OpenCounter&) = delete;
    OpenCounter& operator=(const OpenCounter&) = delete;

    // Every connection opened on the file.
    int all() const { return m_all; }
    // Those opened read-write on an existing file only (never creating it): the upgrade
    // checker's, not the data layer's, which may create the file.
    int existingOnly() const { return m_existingOnly; }
    void reset() { m_all = m_existingOnly = 0; }

private:
    struct Layer
    {
        sqlite3_vfs* base = nullptr;
        sqlite3_vfs vfs{};
        std::atomic<OpenCounter*> counter{nullptr};
    };
    static Layer& layer()
    {
        static Layer l;
        return l;
    }
    static int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
    {
        Layer& l = layer();
        OpenCounter* c = l.counter.load();
        if (c && name && (flags & SQLITE_OPEN_MAIN_DB) && c->m_name == name) {
            ++c->m_all;
            if ((flags & SQLITE_OPEN_READWRITE) && !(flags & SQLITE_OPEN_CREATE))
                ++c->m_existingOnly;
        }
        return l.base->xOpen(l.base, name, file, flags, outFlags);
    }

    std::string m_name;
    std::atomic<int> m_all{0}, m_existingOnly{0};
};
