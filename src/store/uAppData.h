#pragma once
#include "store/uSettingsStore.h"

#include <QColor>
#include <QDateTime>
#include <QString>
#include <functional>

class TMRU_QIV;

// Which of the six books a company keeps.
struct TBookFlags
{
    bool Tax = false;
    bool Amt = false;
    bool Fin = false;
    bool Ace = false;
    bool St = false;
    bool Ot = false;
};

// Flags of one import run; all four are cleared by the import command before it starts.
struct TImportState
{
    bool Cancelled = false;          // the user answered Cancel in a post-error message
    bool SkipConstraintErrors = false;
    bool SkipEngineErrors = false;
    bool SkipOtherErrors = false;
    void Clear() { *this = TImportState(); }
};

// The program's one data module. It lives from before the main window's creation
// to the end of the run; its flags exist from the first step on. The databases
// and datasets of the company file are added to this class as they are built.
class TZelqData
{
public:
    // Becomes the global instance (there is one per run).
    TZelqData();
    ~TZelqData();
    TZelqData(const TZelqData&) = delete;
    TZelqData& operator=(const TZelqData&) = delete;

    // ---- settings store
    TSettingsStore RzRegIniFile1;

    // ---- run flags (defaults as at creation; "settings" ones are filled by LoadApplicationSettings)
    bool MultiUser = true;
    bool Password = false;              // settings: "UsePassword"
    bool vEnableLog = false;            // settings: "EnableLog"
    QString vSavePrintDeviceType;       // settings: "SavePrintDeviceType"
    bool USERDEFTEXT = true, USERDEFTEXT2 = true, USERDEFTEXT3 = true, USERDEFTEXT4 = true, USERDEFTEXT5 = true;
    bool USERDEFDATE = true, USERDEFDATE2 = true, USERDEFDATE3 = true, USERDEFDATE4 = true, USERDEFDATE5 = true;
    bool USERDEFVALUE = true, USERDEFVALUE2 = true, USERDEFVALUE3 = true, USERDEFVALUE4 = true, USERDEFVALUE5 = true;
    bool DidBackup = false;
    bool IgnoreAllWrongLife = false;
    bool NeverNewYear = false;

    bool Transform = false;             // settings: "Transform"
    bool fImporting = false;
    TImportState fImportState;
    int RecNumber = 0;

    int LastReport = -1;                // settings: "Last" "Report"
    QString LastReportName;             // settings: "Last" "ReportName"
    QString LastDatabaseName;           // settings: "Last" "Database"

    bool AutoReloadDatabase = false;    // settings
    int Pads = 5;                       // settings
    bool LoadGrid = true;               // settings
    int DisplayTextOption = 0;          // settings: "DisplayTitleOption"
    int LabelFontSize = 8;
    int DataFontSize = 8;
    bool bShowToolBarCaption = false;   // settings: "ShowToolBarCaption"
    int CaptionLocation = 3;            // settings
    bool bShutDown = false;

    bool SaveReportOptions = true;
    QColor GradientColorStart = QColor(0xCF, 0xEA, 0xFE);
    QColor GradientColorStop = QColor(0xCF, 0xEA, 0xFE);
    bool fLoad16 = false;
    QDateTime LastInsertDate;
    bool LastInserting = false;

    int AssetIDAlphaNumInc = 0;
    QString fNextID;
    const QString& NextAssetID() const { return fNextID; }

    TBookFlags BookFlags;
    bool ClientInfo_NewClient = false;
    bool ConvertToMQ = false;
    bool AskedConvertToMQ = false;
    bool IsLastCalculatedYear = true;
    bool IsGridLocked = false;

    TMRU_QIV* MRU_QIV = nullptr;        // owned by the main window

    // ---- the current asset, as the message routine's "with asset ID" needs it.
    // The asset table installs a source when it opens and clears it when it closes;
    // the source returns false when the table is not open.
    std::function<bool(QString& assetID)> CurrentAssetIDSource;
    bool CurrentAssetID(QString& assetID) const;

    // Property-style accessors for the two flags other units read by these names.
    bool EnableLog() const { return vEnableLog; }
    void SetEnableLog(bool on) { vEnableLog = on; }
    const QString& SavePrintDeviceType() const { return vSavePrintDeviceType; }
    void SetSavePrintDeviceType(const QString& device) { vSavePrintDeviceType = device; }
};

// The global instance, or null before it is created and after it is destroyed.
TZelqData* ZelqData();
