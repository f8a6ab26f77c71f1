#pragma once
#include <QPoint>
#include <QString>

// Paths and per-user settings of the program; one global instance (AppProps()).
class TAppProps
{
public:
    // Folders (set by LoadApplicationSettings).
    QString AppPath;             // <documents>/Tesvarin
    QString DocPath;             // company files; AppPath/Application Data unless the settings say otherwise
    QString ExportPath;          // AppPath/Export unless the settings say otherwise
    QString ImportPath;          // AppPath/Import unless the settings say otherwise
    QString ReportPath;          // AppPath/Reports unless the settings say otherwise
    QString DBPath;              // the company file now open; empty when none
    QString MasterDBPath;        // shipped, read in place
    QString PreparerDBPath;      // per-user copy
    QString TablesDBPath;        // shipped, read in place
    QString ReportsDBPath;       // per-user copy
    QString ReportWriterDBPath;  // per-user copy

    // Main window placement.
    int WindowPosLeft = 0;
    int WindowPosTop = 0;
    int WindowPosWidth = 0;
    int WindowPosHeight = 0;
    bool WindowMaximized = false;
    QPoint AssetQuickAddWindowPos;   // this run only
    QPoint AssetTemplateWindowPos;   // "AssetTemplatePosition"
    int SelectedView = 0;

    bool EnableLog = false;
    QString SavePrintDeviceType = QStringLiteral("XLSReport");

    bool USERDEFTEXT = true, USERDEFTEXT2 = true, USERDEFTEXT3 = true, USERDEFTEXT4 = true, USERDEFTEXT5 = true;
    bool USERDEFDATE = true, USERDEFDATE2 = true, USERDEFDATE3 = true, USERDEFDATE4 = true, USERDEFDATE5 = true;
    bool USERDEFVALUE = true, USERDEFVALUE2 = true, USERDEFVALUE3 = true, USERDEFVALUE4 = true, USERDEFVALUE5 = true;

    // Report defaults (section "Reports").
    bool ExportOpen = true;
    quint8 LastMonth = 11;
    bool PrintOnlySubtotals = false;
    bool IncludeFullyDepreciated = true;
    QString ExpensedDateStart;
    QString ExpensedDateFin;
    int ReportPeriodIndex = 0;

    // The main window's export and task-slider choices ("Options" "ExportTo",
    // "ExportTasksTo", "SliderTasks"), read at its creation and written by its save.
    int ExportTo = 0;
    int ExportTasksTo = 0;
    bool SliderTasks = true;

    // How to reach the maker, named in the newer-version warning ("Options"
    // "MakerContactText"; read with its default, never written back).
    QString MakerContactText;
};

// The default of the setting MakerContactText.
QString DefaultMakerContactText();

// Creates the global instance (first thing at start-up); FreeAppProps frees it.
void CreateAppProps();
void FreeAppProps();
// The global instance; null before CreateAppProps and after FreeAppProps.
TAppProps* AppProps();

// Fills the settings object and the data module's run flags from the settings file and
// creates the five document folders. A missing shared data folder is reported and is
// not fatal; a setting that is missing or malformed takes its default.
void LoadApplicationSettings();

// Writes every value the main window's save writes, from the settings object, the data
// module and the message routine (the caller puts the window placement in first).
void SaveApplicationSettings();

// The "Invalid setup" text for a shared data folder that is missing.
QString InvalidSetupMessage(const QString& folder);

// Runs the update launcher of the install data folder's "Installer" folder.
void LaunchUpdateCheck();

// "January" .. "December" (any case) → 1 .. 12, else 0.
int MonthNameToNumber(const QString& text);
