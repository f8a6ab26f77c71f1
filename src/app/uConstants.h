#pragma once
// The title and the message-box style bits belong to the platform layer, which shows
// messages too; they are kept reachable from here under their old names.
#include "platform/shell/uAppTitle.h"
#include "platform/shell/uMessageService.h"

#include <QString>

// Organisation and application of the settings (the former registry key
// "\Software\Quorvane\Tesvarin").
inline const QString kSettingsOrganization = QStringLiteral("Quorvane");
inline const QString kSettingsApplication = QStringLiteral("Tesvarin");

// The product's folder below the documents folder and its four subfolders.
inline const QString kProductFolder = QStringLiteral("Tesvarin");
inline const QString kDocFolder = QStringLiteral("Application Data");
inline const QString kExportFolder = QStringLiteral("Export");
inline const QString kImportFolder = QStringLiteral("Import");
inline const QString kReportFolder = QStringLiteral("Reports");

// Shared files.
inline const QString kMasterDBName = QStringLiteral("master.ozram");
inline const QString kPreparerDBName = QStringLiteral("Preparers.dat");
inline const QString kTablesDBName = QStringLiteral("zelq.dat");
inline const QString kReportsDBName = QStringLiteral("reports.dat");
inline const QString kReportWriterDBName = QStringLiteral("ReportWriter.dat");

// The program's own date conversion settings, fixed at start-up so that dates read
// and written as text never depend on the user's locale.
struct TFormatSettings
{
    QString ShortDateFormat = QStringLiteral("M/d/yyyy");
    QChar DateSeparator = QLatin1Char('/');
    QString LongTimeFormat = QStringLiteral("h:mm:ss AP");
};
TFormatSettings& FormatSettings();

class QDateTime;
class QDate;
// Date and time as the program shows them ("12/14/2026 3:15:00 PM").
QString DateTimeToStr(const QDateTime& value);
QString DateToStr(const QDate& value);
