#pragma once
#include <QString>

// The application title: caption of the message boxes, name of the single-instance
// guard, base of the update launcher's name.
inline const QString kAppTitle = QStringLiteral("Tesvarin");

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

// Message-box style bits and results (the values the message routine's callers pass).
enum : int {
    MB_OK = 0x00,
    MB_OKCANCEL = 0x01,
    MB_ABORTRETRYIGNORE = 0x02,
    MB_YESNOCANCEL = 0x03,
    MB_YESNO = 0x04,
    MB_RETRYCANCEL = 0x05,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_SYSTEMMODAL = 0x1000,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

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
