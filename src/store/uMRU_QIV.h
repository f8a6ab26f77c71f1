#pragma once
#include <QString>
#include <QStringList>

// The recent company files kept in the list file "ListFiles.txt" of the per-user data
// folder: at most ten paths, most recent first, one a line. The dates are worked out
// when the list is loaded, never stored.
class TMRU_QIV
{
public:
    static constexpr int kMaxFiles = 10;

    // Writes the list file empty when it does not exist.
    TMRU_QIV();
    explicit TMRU_QIV(const QString& listFileName);

    QString ListFileName;
    QStringList ListFiles;
    QStringList ListDateFiles;

    // Loads the list file (its first ten lines) and each file's date and time, or
    // "--------" for a file that no longer exists.
    void ReadRegistry();
    // Moves the path (compared ignoring case) or puts it at the top; drops the oldest
    // beyond ten; saves.
    void AddItem(const QString& path);
    // Removes the first entry equal to the path ignoring case and saves; nothing
    // otherwise.
    void DeleteFile(const QString& path);
    // Writes ListFiles to the list file; throws EAppError when it cannot be written.
    void SaveList();

    static QString DefaultListFileName();
};
