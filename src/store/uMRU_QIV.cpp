/*
 * Keeps a list of recent file paths in memory, newest first, and mirrors it to a small text file.
 * AddItem and DeleteFile change the list and rewrite the whole file at once through SaveList. Only
 * ReadRegistry goes the other way, and the constructors do not call it, so load the list before
 * changing it: a save replaces the stored paths with whatever is in memory.
 */
#include "store/uMRU_QIV.h"

#include "app/uConstants.h"
#include "app/uErrors.h"
#include "platform/shell/uFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

QString TMRU_QIV::DefaultListFileName()
{
    return QDir(GetUserDataFolder()).filePath(QStringLiteral("ListFiles.txt"));
}

TMRU_QIV::TMRU_QIV() : TMRU_QIV(DefaultListFileName()) {}

TMRU_QIV::TMRU_QIV(const QString& listFileName) : ListFileName(listFileName)
{
    if (!QFileInfo::exists(ListFileName))
        SaveList();
}

void TMRU_QIV::ReadRegistry()
{
    ListFiles.clear();
    ListDateFiles.clear();
    QFile f(ListFileName);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = f.readAll();
    // Written as UTF-8; a list from elsewhere may still be in the Windows code page.
    QString text = QString::fromUtf8(bytes);
    // Invalid UTF-8 decodes to replacement characters, so encoding the text again no longer gives
    // the same bytes; that mismatch selects the single-byte reading.
    if (text.toUtf8() != bytes)
        text = QString::fromLatin1(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    // A last line ended by its line break leaves an empty entry behind.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    ListFiles = lines.mid(0, kMaxFiles);
    // One date entry is added per path, blank lines included, so both lists share their indexes
    // after a load.
    for (const QString& path : ListFiles) {
        const QFileInfo info(path);
        if (!path.isEmpty() && info.exists())
            ListDateFiles << DateTimeToStr(info.lastModified());
        else
            ListDateFiles << QStringLiteral("--------");
    }
}

void TMRU_QIV::AddItem(const QString& path)
{
    for (int i = 0; i < ListFiles.size(); ++i) {
        if (ListFiles[i].compare(path, Qt::CaseInsensitive) == 0) {
            ListFiles.removeAt(i);
            ListFiles.prepend(path);
            SaveList();
            return;
        }
    }
    // Makes room before the new path goes in: with ten entries the last is dropped, leaving nine,
    // and the prepend brings the count back to ten.
    if (ListFiles.size() > kMaxFiles - 1)
        ListFiles.removeLast();
    ListFiles.prepend(path);
    SaveList();
}

void TMRU_QIV::DeleteFile(const QString& path)
{
    for (int i = 0; i < ListFiles.size(); ++i) {
        if (ListFiles[i].compare(path, Qt::CaseInsensitive) == 0) {
            ListFiles.removeAt(i);
            // AddItem adds no date, so the date list can be shorter than the path list.
            if (i < ListDateFiles.size())
                ListDateFiles.removeAt(i);
            SaveList();
            return;
        }
    }
}

void TMRU_QIV::SaveList()
{
    // QSaveFile writes to a temporary file and replaces the old list at commit, which also reports
    // earlier write errors; a failed save leaves the old file intact.
    QSaveFile f(ListFileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EAppError(QStringLiteral("Cannot create file \"") + QDir::toNativeSeparators(ListFileName) +
                        QStringLiteral("\". ") + f.errorString());
    // The list names the user's companies.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    for (const QString& path : ListFiles) {
        f.write(path.toUtf8());
        f.write("\r\n");
    }
    if (!f.commit())
        throw EAppError(QStringLiteral("Cannot create file \"") + QDir::toNativeSeparators(ListFileName) +
                        QStringLiteral("\". ") + f.errorString());
}
