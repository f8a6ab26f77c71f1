/*
 * Keeps the process-wide settings record, fills it at start-up from default folders and the
 * settings store, and writes it back later. Loading needs a live data module, because the store
 * belongs to it and several values are copied into its own fields. Saving does nothing unless both
 * the record and the data module exist, so it has to run before FreeAppProps. The update check and
 * the month lookup at the end stand apart from that state.
 */
#include "app/uAppProps.h"

#include "app/uConstants.h"
#include "app/uErrors.h"
#include "platform/shell/uFileCopy.h"
#include "platform/shell/uFolders.h"
#include "store/Logs.h"
#include "store/uAppData.h"
#include "store/uMiscUtils.h"
#include "uBuiltInDBPassword.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <array>
#include <memory>

namespace {
// Sole owner of the record. It is null before CreateAppProps and after FreeAppProps, and AppProps
// then returns null.
std::unique_ptr<TAppProps> g_appProps;

// Setting keys, in the same order as both userFields arrays. Position i must mean the same field
// in all three, or a flag is stored under another field's name.
const char* const kUserFieldNames[15] = {
    "USERDEFTEXT", "USERDEFTEXT2", "USERDEFTEXT3", "USERDEFTEXT4", "USERDEFTEXT5",
    "USERDEFDATE", "USERDEFDATE2", "USERDEFDATE3", "USERDEFDATE4", "USERDEFDATE5",
    "USERDEFVALUE", "USERDEFVALUE2", "USERDEFVALUE3", "USERDEFVALUE4", "USERDEFVALUE5",
};

// Gives the loops access to separate members by index. The pointers lead into p itself, so they
// are good only as long as p lives.
std::array<bool*, 15> userFields(TAppProps& p)
{
    return {&p.USERDEFTEXT, &p.USERDEFTEXT2, &p.USERDEFTEXT3, &p.USERDEFTEXT4, &p.USERDEFTEXT5,
            &p.USERDEFDATE, &p.USERDEFDATE2, &p.USERDEFDATE3, &p.USERDEFDATE4, &p.USERDEFDATE5,
            &p.USERDEFVALUE, &p.USERDEFVALUE2, &p.USERDEFVALUE3, &p.USERDEFVALUE4, &p.USERDEFVALUE5};
}

std::array<bool*, 15> userFields(TZelqData& d)
{
    return {&d.USERDEFTEXT, &d.USERDEFTEXT2, &d.USERDEFTEXT3, &d.USERDEFTEXT4, &d.USERDEFTEXT5,
            &d.USERDEFDATE, &d.USERDEFDATE2, &d.USERDEFDATE3, &d.USERDEFDATE4, &d.USERDEFDATE5,
            &d.USERDEFVALUE, &d.USERDEFVALUE2, &d.USERDEFVALUE3, &d.USERDEFVALUE4, &d.USERDEFVALUE5};
}

QString path(const QString& folder, const QString& name)
{
    return QDir(folder).filePath(name);
}

// The shared files the program writes live per user; the first run starts them from
// the shipped copies.
void provideUserCopy(const QString& shipped, const QString& userCopy)
{
    // An existing user copy is never replaced, so the user's changes outlast later starts. If the
    // shipped file is missing, no copy is made and no error raised.
    if (QFileInfo::exists(userCopy) || !QFileInfo(shipped).isFile())
        return;
    // The folder is prepared before the copy, which needs it to exist.
    EnsurePrivateFolder(QFileInfo(userCopy).absolutePath());
    // A result of 0 means the copy succeeded; the file's own access is set only then.
    if (CopyFileReplacing(shipped, userCopy) == 0)
        MakePrivateFile(userCopy);
}

// Turns a missing data module into an exception, which the loading code reports like any other
// failure.
TZelqData& dataModule()
{
    TZelqData* data = ZelqData();
    if (!data)
        throw EAppError(QStringLiteral("Could not instantiate data module."));
    return *data;
}
} // namespace

void CreateAppProps()
{
    // Replaces a record that already exists, so a pointer taken from AppProps before this call
    // must not be used after it.
    g_appProps = std::make_unique<TAppProps>();
}

void FreeAppProps()
{
    g_appProps.reset();
}

TAppProps* AppProps()
{
    return g_appProps.get();
}

QString DefaultMakerContactText()
{
    return QStringLiteral("support@quorvane.com");
}

// The added slash shows that a folder is meant: "/opt/x" gives "Invalid setup, cannot find
// /opt/x/.", with the separators of the platform.
QString InvalidSetupMessage(const QString& folder)
{
    return QStringLiteral("Invalid setup, cannot find ") + QDir::toNativeSeparators(folder + "/") +
           QStringLiteral(".");
}

// Sets the paths first, outside the try block, so they are in place even when the data module or
// the store fails. Failures inside the block are shown to the user and not passed on; settings not
// reached by then keep the values they had.
void LoadApplicationSettings()
{
    if (!g_appProps)
        CreateAppProps();
    TAppProps& p = *g_appProps;

    // 1. default folders
    p.AppPath = path(GetDocumentsFolder(), kProductFolder);
    // The four working folders are built from AppPath, so it has to be set first.
    p.DocPath = path(p.AppPath, kDocFolder);
    p.ExportPath = path(p.AppPath, kExportFolder);
    p.ImportPath = path(p.AppPath, kImportFolder);
    p.ReportPath = path(p.AppPath, kReportFolder);

    // 2., 3. shared files
    const QString shared = GetSharedDataFolder();
    // A missing shared folder is reported but does not stop the start.
    if (!QFileInfo(shared).isDir())
        ShowAppMessage(InvalidSetupMessage(shared), MB_OK);
    const QString userData = GetUserDataFolder();
    // The master and tables files are used where they were installed. The other three point into
    // the user's folder and are supplied below if absent.
    p.MasterDBPath = path(shared, kMasterDBName);
    p.TablesDBPath = path(shared, kTablesDBName);
    p.PreparerDBPath = path(userData, kPreparerDBName);
    p.ReportsDBPath = path(userData, kReportsDBName);
    p.ReportWriterDBPath = path(userData, kReportWriterDBName);
    provideUserCopy(path(shared, kPreparerDBName), p.PreparerDBPath);
    provideUserCopy(path(shared, kReportsDBName), p.ReportsDBPath);
    provideUserCopy(path(shared, kReportWriterDBName), p.ReportWriterDBPath);

    // 4. the five default folders (folders named by the settings are not created)
    for (const QString& folder : {p.AppPath, p.DocPath, p.ExportPath, p.ImportPath, p.ReportPath})
        EnsureFolderExists(folder);

    // Fetched before the try block so that the handlers can reach it. It may be null here;
    // dataModule then throws inside the block.
    TZelqData* data = ZelqData();
    try {
        TZelqData& d = dataModule();
        // 5.
        d.CloseCompanyConnection();
        // 6.
        TSettingsStore& s = d.RzRegIniFile1;
        s.Open();

        // 7.
        p.WindowPosLeft = s.ReadInteger("WindowPosition", "Left", 0);
        p.WindowPosTop = s.ReadInteger("WindowPosition", "Top", 0);
        p.WindowPosWidth = s.ReadInteger("WindowPosition", "Width", 0);
        p.WindowPosHeight = s.ReadInteger("WindowPosition", "Height", 0);
        p.WindowMaximized = s.ReadBool("WindowPosition", "Maximized", false);

        p.EnableLog = s.ReadBool("Options", "EnableLog", false);
        // The record and the data module each hold a copy of this setting. SaveApplicationSettings
        // writes the record's copy, so a change made in the data module alone is not saved. The
        // same goes for the print device type and the user fields.
        d.vEnableLog = p.EnableLog;
        p.SavePrintDeviceType = s.ReadString("Options", "SavePrintDeviceType", "XLSReport");
        d.vSavePrintDeviceType = p.SavePrintDeviceType;
        const auto pf = userFields(p);
        const auto df = userFields(d);
        for (int i = 0; i < 15; ++i) {
            *pf[i] = s.ReadBool("Options", kUserFieldNames[i], true);
            *df[i] = *pf[i];
        }

        d.LastDatabaseName = s.ReadString("Last", "Database", QString());
        d.LabelFontSize = 8;
        d.DataFontSize = 8;

        d.DisplayTextOption = s.ReadInteger("Options", "DisplayTitleOption", 0);
        d.LoadGrid = s.ReadBool("Options", "LoadGrid", true);
        d.Pads = s.ReadInteger("Options", "Pads", 5);
        d.bShowToolBarCaption = s.ReadBool("Options", "ShowToolBarCaption", true);
        d.CaptionLocation = s.ReadInteger("Options", "CaptionLocation", 3);
        d.Transform = s.ReadBool("Options", "Transform", false);
        d.Password = s.ReadBool("Options", "UsePassword", false);
        // Read only: the built-in password is never written back.
        d.BuiltInDBPassword = s.ReadString("Options", "BuiltInDBPassword", QString::fromUtf8(kBuiltInDBPasswordDefault));

        d.LastReport = s.ReadInteger("Last", "Report", -1);
        // No report has run yet: an empty name (the report button then reads "Select A Report").
        d.LastReportName = s.ReadString("Last", "ReportName", QString());
        // The button's caption can turn up as a stored name; it stands for no report and is turned
        // back into an empty name.
        if (d.LastReportName == QStringLiteral("Select A Report"))
            d.LastReportName.clear();
        d.AutoReloadDatabase = s.ReadBool("Last", "AutoReloadDatabase", false);

        // Each folder's current value is passed as the default, so a missing key keeps the folder
        // set above.
        p.ExportPath = s.ReadString("Options", "Export", p.ExportPath);
        p.ImportPath = s.ReadString("Options", "Import", p.ImportPath);
        p.ReportPath = s.ReadString("Options", "Report", p.ReportPath);
        // A second key for the same path, which wins over "Report". With just "Report" = /a the
        // result is /a; with "ReportPath" = /b as well it is /b; with neither, the default folder
        // stays.
        p.ReportPath = s.ReadString("Options", "ReportPath", p.ReportPath);
        p.DocPath = s.ReadString("Options", "DocPath", p.DocPath);

        p.ExportOpen = s.ReadBool("Reports", "ExportOpen", true);
        const int month = s.ReadInteger("Reports", "LastMonth", 11);
        // The range is checked before the cast because quint8 would wrap: a stored 300 would
        // become 44. Out-of-range values fall back to 11 instead.
        p.LastMonth = quint8(month >= 0 && month <= 255 ? month : 11);
        p.PrintOnlySubtotals = s.ReadBool("Reports", "PrintOnlySubtotals", false);
        p.IncludeFullyDepreciated = s.ReadBool("Reports", "IncludeFullyDepreciated", true);
        // No range yet: the expensed-assets report then takes the company's fiscal year.
        p.ExpensedDateStart = s.ReadString("Reports", "ExpensedDateStart", QString());
        p.ExpensedDateFin = s.ReadString("Reports", "ExpensedDateFin", QString());
        p.ReportPeriodIndex = s.ReadInteger("Reports", "ReportPeriodIndex", 0);

        SkipMessages = s.ReadBool("Options", "SkipMsgs", true);
        p.MakerContactText = s.ReadString("Options", "MakerContactText", DefaultMakerContactText());

        // 8.
        d.bShutDown = false;
    } catch (const EAppError& e) {
        // The flag is cleared on failure too, as on the normal path, but data is null when the
        // missing data module was the cause.
        if (data)
            data->bShutDown = false;
        ShowAppMessage(e.Message(), MB_ICONERROR);
    } catch (const std::exception& e) {
        if (data)
            data->bShutDown = false;
        ShowAppMessage(QString::fromStdString(e.what()), MB_ICONERROR);
    }
}

// Writes the record back under the section and key names that loading uses for most of them, so a
// key renamed here must be renamed there too.
void SaveApplicationSettings()
{
    TAppProps* p = AppProps();
    TZelqData* d = ZelqData();
    if (!p || !d)
        return;
    TSettingsStore& s = d->RzRegIniFile1;

    s.WriteString("App_Data", "ReportPath", p->ReportPath);

    s.WriteInteger("AssetTemplatePosition", "Left", p->AssetTemplateWindowPos.x());
    s.WriteInteger("AssetTemplatePosition", "Top", p->AssetTemplateWindowPos.y());

    s.WriteInteger("WindowPosition", "Left", p->WindowPosLeft);
    s.WriteInteger("WindowPosition", "Top", p->WindowPosTop);
    s.WriteInteger("WindowPosition", "Width", p->WindowPosWidth);
    s.WriteInteger("WindowPosition", "Height", p->WindowPosHeight);
    s.WriteBool("WindowPosition", "Maximized", p->WindowMaximized);

    // Loading reads this key into the data module's LastDatabaseName.
    s.WriteString("Last", "Database", p->DBPath);

    s.WriteBool("Options", "EnableLog", p->EnableLog);
    s.WriteString("Options", "SavePrintDeviceType", p->SavePrintDeviceType);
    const auto pf = userFields(*p);
    for (int i = 0; i < 15; ++i)
        s.WriteBool("Options", kUserFieldNames[i], *pf[i]);
    s.WriteString("Options", "Export", p->ExportPath);
    s.WriteString("Options", "DocPath", p->DocPath);
    s.WriteBool("Options", "SkipMsgs", SkipMessages);
    s.WriteInteger("Options", "ExportTo", p->ExportTo);
    s.WriteInteger("Options", "ExportTasksTo", p->ExportTasksTo);
    s.WriteBool("Options", "SliderTasks", p->SliderTasks);

    s.WriteBool("Reports", "ExportOpen", p->ExportOpen);
    s.WriteInteger("Reports", "LastMonth", p->LastMonth);
    s.WriteBool("Reports", "PrintOnlySubtotals", p->PrintOnlySubtotals);
    s.WriteBool("Reports", "IncludeFullyDepreciated", p->IncludeFullyDepreciated);
    s.WriteString("Reports", "ExpensedDateStart", p->ExpensedDateStart);
    s.WriteString("Reports", "ExpensedDateFin", p->ExpensedDateFin);
    s.WriteInteger("Reports", "ReportPeriodIndex", p->ReportPeriodIndex);
    // Comes after the last write, so one call covers the whole set.
    s.Sync();
}

// Looks in the Windows folder's "Installer" subfolder for the all-users entry and falls back to
// the plain name if that is absent. The busy cursor object lives until the function returns, on
// every path.
void LaunchUpdateCheck()
{
    TBusyCursor busy;
    const QString folder = QDir(GetWindowsFolder()).filePath("Installer");
    QString candidate = QDir(folder).filePath(kAppTitle + " Updates" + " for All Users");
    if (!QFileInfo::exists(candidate)) {
        MessageService().MessageBox(QDir::toNativeSeparators(candidate), kAppTitle, MB_OK);
        candidate = QDir(folder).filePath(kAppTitle + " Updates");
        MessageService().MessageBox(QDir::toNativeSeparators(candidate), kAppTitle, MB_OK);
    }
    // Tests whichever name was chosen last, so when neither exists nothing is started.
    if (!QFileInfo::exists(candidate))
        return;
    // Started directly, never through a shell, so nothing in the name is interpreted.
    if (!QProcess::startDetached(candidate, {QStringLiteral("/iact")}))
        MessageService().MessageBox(QStringLiteral("Cannot start ") + QDir::toNativeSeparators(candidate), kAppTitle,
                                    MB_OK);
}

// Accepts full English month names in any case, whatever the system language: "march" gives 3.
// Abbreviations such as "Mar", text with extra blanks and empty text give 0, which no month uses,
// so callers can test for it.
int MonthNameToNumber(const QString& text)
{
    static const char* const names[12] = {"January", "February", "March",     "April",   "May",      "June",
                                          "July",    "August",   "September", "October", "November", "December"};
    for (int i = 0; i < 12; ++i)
        if (text.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return i + 1;
    return 0;
}
