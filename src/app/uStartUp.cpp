// The steps of the program's start around its main window.
#include "app/uStartUp.h"

#include "app/uConstants.h"
#include "store/Logs.h"
#include "store/uAppData.h"
#include "store/uCheckedFiles.h"

#include <QFileInfo>

void BeginStart(const QString& namedFile)
{
    FormatSettings() = TFormatSettings();
    InitLogFolder();
    // The open checks the file it opens against its digest; the window is built meanwhile.
    if (!namedFile.isEmpty() && QFileInfo::exists(namedFile))
        checked::DigestAhead(QFileInfo(namedFile).absoluteFilePath());
}

void HashCompanyToReopen(const QString& namedFile, const TZelqData& data)
{
    if (!namedFile.isEmpty() && QFileInfo::exists(namedFile))
        return;
    if (data.AutoReloadDatabase && !data.LastDatabaseName.isEmpty() && QFileInfo(data.LastDatabaseName).isFile())
        checked::DigestAhead(data.LastDatabaseName);
}

void EndStart() { checked::DropDigestAhead(); }
