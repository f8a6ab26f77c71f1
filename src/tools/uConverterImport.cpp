#include "uConverterImport.h"

#include "app/uConstants.h"
#include "platform/shell/uFileMode.h"
#include "platform/data/Database.h"
#include "platform/data/LockFile.h"
#include "platform/exchange/Dbf.h"
#include "store/uTraceLog.h"
#include "store/uAppData.h"
#include "store/uMiscUtils.h"
#include "store/uSchema.h"
#include "store/uUpdateDatabase.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QTextStream>

#include <map>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using schema::ColType;
using schema::ColumnDef;
using schema::IndexDef;
using schema::TableDef;

namespace {

// ---- the old table layout

ColumnDef V(const char* n, int size) { return {n, ColType::VarChar, size, {}, false, false}; }
ColumnDef C(const char* n, int size) { return {n, ColType::Char, size, {}, false, false}; }
ColumnDef F(const std::string& n) { return {n, ColType::Float, 0, {}, false, false}; }
ColumnDef D(const char* n) { return {n, ColType::Date, 0, {}, false, false}; }
ColumnDef L(const char* n) { return {n, ColType::Logical, 0, {}, false, false}; }
ColumnDef M(const char* n) { return {n, ColType::Memo, 0, {}, false, false}; }
ColumnDef B(const char* n) { return {n, ColType::Blob, 0, {}, false, false}; }
ColumnDef S(const char* n) { return {n, ColType::SmallInt, 0, {}, false, false}; }
IndexDef I(const char* n, const char* column) { return {n, {column}, false, false, false}; }

std::string Book(const std::string& stem, int b) { return schema::BookColumn(stem, b); }

TableDef OldAssets()
{
    TableDef t{"tblAssets", {}, {}};
    auto& c = t.columns;
    c = {V("ASSET_ID", 10), V("DESCRIPT", 50), D("SERV_DATE"), V("LOCATION", 30), V("AGROUP", 30), V("TAX_CLASS", 3),
         F("NOT_USED1"), V("SEC_VENDOR", 50), V("SERIAL_NUM", 50), V("LIST_PROP", 2), V("AMT_TYPE", 2),
         V("GL_ACCUM", 20), V("GL_ASSET", 20), L("TABLES"), L("NEW_USED"), F("LAND_VAL"), F("SALV_VAL"),
         V("ITC_OPTION", 2), F("ITC_TAKEN"), D("DISP_DATE"), F("SALE_PRICE"), F("ADJUST_BAS"), V("GL_EXPENSE", 20)};
    for (int b = 0; b < 6; ++b) {
        c.push_back(F(Book("COST_", b)));
        c.push_back({Book("METHOD_", b), ColType::VarChar, 5, {}, false, false});
        for (const char* stem : {"LIFE_", "BUS_", "INV_", "PRIOR_", "BASIS_"})
            c.push_back(F(Book(stem, b)));
        c.push_back({Book("CONVID_", b), ColType::VarChar, 3, {}, false, false});
        c.push_back(F(Book("SYEAR_", b)));
        c.push_back(F(Book("EXTLIFE", b)));
    }
    c.push_back(L("LOCKRECORD"));
    for (int b = 0; b < 6; ++b)
        c.push_back(F(Book("ACCUM_", b)));
    c.push_back(F("FIRSTYRADD"));
    c.push_back(F("EXTENDLIFE"));
    for (int b = 0; b < 6; ++b)
        for (const char* stem : {"DED1_", "DED2_", "SYDED_", "SYDED2_", "RATE1_", "RATE2_", "SYRATE_", "SYRAT2_"})
            c.push_back(F(Book(stem, b)));
    c.push_back(F("FISCALYR"));
    for (int b = 0; b < 6; ++b)
        c.push_back(F(Book("SYBASIS", b)));
    for (int b = 0; b < 6; ++b)
        c.push_back(F(Book("SEC179", b)));
    for (const ColumnDef& x : {V("ACE_TYPE", 5), V("PERSONAL_P", 4), M("Notes"), L("SECT179LIMITSUV"), L("EXPENSED")})
        c.push_back(x);
    t.indexes = {I("GL_EXPENSE", "GL_EXPENSE"), I("TAX_CLASS", "TAX_CLASS"), I("GROUP", "AGROUP"),
                 I("LOCATION", "LOCATION"), I("DESCRIPT", "DESCRIPT"), I("FISCALYR", "FISCALYR"),
                 I("SERV_DATE", "SERV_DATE"), I("GL_ACCUM", "GL_ACCUM"), I("GL_ASSET", "GL_ASSET"),
                 I("ASSET_ID", "ASSET_ID")};
    return t;
}

TableDef OldClient()
{
    TableDef t{"tblClient", {}, {}};
    auto& c = t.columns;
    c = {V("CO_NAME", 50), V("CO_ADD1", 25), V("CO_ADD2", 25), V("CO_CITY", 20), V("CO_ST", 2), V("CO_ZIP", 10),
         D("FYR_START"), D("FYR_END"), F("DEF_LIFE"), F("D_LIFE_FIN"), F("D_LIFE_ST"), F("D_LIFE_OT"),
         D("YEAR_USED"), D("CALCYRLAST")};
    for (const char* n : {"RECALC", "SEC_FN_CHB", "SEC_ST_CHB", "SEC_OT_CHB", "APP_FN_CHB", "APP_ST_CHB",
                          "APP_OT_CHB", "AUT_ST_CHB", "AUT_OT_CHB", "OPT_BK_FIN", "OPT_BK_ACE", "OPT_BK_ST",
                          "OPT_BK_OT", "NEW_1ST_YR"})
        c.push_back(L(n));
    c.push_back(D("CALCYR1"));
    c.push_back(D("CALCYR2"));
    for (const char* n : {"YEAR1", "YEAR2", "LASTQTR1", "LASTQTR2", "YEARTOTAL1", "YEARTOTAL2", "SEC179TOT1",
                          "SEC179TOT2", "COSTTOTAL1", "COSTTOTAL2", "USEDCOST1", "USEDCOST2"})
        c.push_back(F(n));
    for (const ColumnDef& x : {D("SHORTYEAR"), S("RANGE"), D("SHORTYRST"), D("SHORTYREN"), L("SHORTYR"), D("SYQTR2"),
                               D("SYQTR3"), D("SYQTR4"), F("SYLEN"), D("SHORTYEAR2"), S("RANGE2"), D("SHORTYRST2"),
                               D("SHORTYREN2"), L("SHORTYR2"), D("SYQTR22"), D("SYQTR32"), D("SYQTR42"), F("SYLEN2"),
                               F("SYSEC179"), F("SYUSEDTOT"), F("SYSEC1792"), F("SYUSEDTOT2"), D("ORIG_START"),
                               D("ORIG_END"), L("ACTIVE_SY"), F("SYCOSTTOT"), F("SYCOSTTOT2"), D("TaxYear")})
        c.push_back(x);
    t.indexes = {{"idxCompany", {"CO_NAME"}, true, true, false}};
    return t;
}

TableDef OldGL(const char* name)
{
    return {name, {V("ACNUM", 20), V("DESC", 30)}, {I("ACNUM", "ACNUM")}};
}

const TableDef* OldTable(const QString& name)
{
    static const std::vector<TableDef> tables = {
        OldAssets(),
        OldClient(),
        OldGL("tblGLAccum"),
        OldGL("tblGLAsset"),
        OldGL("tblGLExpense"),
        {"tblGROUP", {V("AGROUP", 20)}, {}},
        {"tblLocation", {V("LOCATION", 20)}, {I("LOCATION", "LOCATION")}},
        {"tblNotes", {C("ASSET_ID", 11), C("TITLE", 21), B("NOTES")}, {I("ASSET_ID", "ASSET_ID")}},
    };
    for (const TableDef& t : tables)
        if (name.compare(QString::fromStdString(t.name), Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

// One table of the import with its texts.
struct TStep
{
    const char* table;
    const char* file;
    const char* title;
    const char* exists;
    const char* deleting;
    const char* counted;
};

constexpr TStep kSteps[] = {
    {"tblAssets", "ASSET.DBF", "Importing Assets", "Asset Table already exist", "Deleting all Assets Records",
     " Assest(s) Records imported"},
    {"tblClient", "Client.DBF", "Importing Client", "Client Table already exist", "Deleting Client Records",
     " Client Records imported"},
    {"tblGLAccum", "GL_ACCUM.DBF", "Importing GL_ACCUM", "GL_Accum Table already exist", "Deleting GL Accum Records",
     " GL Accum(s) Records imported"},
    {"tblGLAsset", "GL_ASSET.DBF", "Importing GL ASSETS", "GL Asset Table already exist",
     "Deleting GL GL_Asset Records", " GL Asset(s) Records imported"},
    {"tblGLExpense", "GL_EXP.DBF", "Importing GL EXPENSES", "GL Expense Table already exist",
     "Deleting GL Expense Records", " GL Expense(s) Records imported"},
    {"tblGROUP", "GROUP.DBF", "Importing Group Records", "Group Table already exist", "Deleting Group Records",
     " Group(s) Records imported"},
    {"tblLocation", "Location.DBF", "Importing Location Records", "Location Table already exist",
     "Deleting Location Records", " Location(s) Records imported"},
    {"tblNotes", "Notes.DBF", "", "Notes Table already exist", "Deleting Notes Records", " Notes(s) Records imported"},
};

// The rows of an existing company file that belong to its assets; emptied with them, so
// none is left pointing at an asset that is gone (or at a new one of the same ID).
void EmptyAssetRows(tdb::Database& db)
{
    const char* keyed[][2] = {{"tblDisposals", "Asset_ID"},       {"tblDispAssetVals", "Asset_ID"},
                              {"tblAdjustments", "Asset_ID"},     {"tblAdjAssetVals", "Asset_ID"},
                              {"tblAdjustmentsCalc", "Asset_ID"}, {"tblLinks", "ASSET_ID"},
                              {"tblMassEditDisposalsHistory", "ASSET_ID"}, {"tblTempDispAssets", "ASSET_ID"}};
    for (const auto& k : keyed)
        if (db.TableExists(QString::fromLatin1(k[0])) &&
            db.ColumnNames(QString::fromLatin1(k[0])).contains(QString::fromLatin1(k[1]), Qt::CaseInsensitive))
            db.Execute(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(k[0])));
    if (db.TableExists(QStringLiteral("tblTasks"))) {
        const QString ofAssets = QStringLiteral("COALESCE(TRIM(Asset_ID), '') <> ''");
        if (db.TableExists(QStringLiteral("tblTasksHistoryOpen")))
            db.Execute(QStringLiteral("DELETE FROM tblTasksHistoryOpen WHERE TASK_AID IN "
                                      "(SELECT AID FROM tblTasks WHERE %1)").arg(ofAssets));
        db.Execute(QStringLiteral("DELETE FROM tblTasks WHERE %1").arg(ofAssets));
    }
}

// ---- values

enum class TKind { Text, Number, Date, Logical, Memo };

struct TTargetColumn
{
    QString name;
    TKind kind = TKind::Text;
    int size = 0;     // declared characters of a text column, 0 when none
    int source = -1;  // index of the dBase field it is read from
};

TTargetColumn Classify(const QString& name, const QString& declared)
{
    TTargetColumn c;
    c.name = name;
    const QString t = declared.trimmed().toUpper();
    if (t.startsWith(u"VARCHAR") || t.startsWith(u"CHAR")) {
        c.kind = TKind::Text;
        const int open = int(t.indexOf(u'(')), close = int(t.indexOf(u')'));
        if (open > 0 && close > open)
            c.size = t.mid(open + 1, close - open - 1).toInt();
    } else if (t == u"LOGICAL" || t == u"BOOLEAN") {
        c.kind = TKind::Logical;
    } else if (t.startsWith(u"DATE")) {
        c.kind = TKind::Date;
    } else if (t == u"FLOAT" || t == u"DOUBLE" || t == u"REAL" || t.startsWith(u"INT") || t == u"SMALLINT" ||
               t == u"WORD" || t == u"NUMERIC" || t == u"CURRENCY") {
        c.kind = TKind::Number;
    } else {
        c.kind = TKind::Memo;
    }
    return c;
}

// Numbers as the old program wrote them: "," thousands, "." decimals, "$" as currency.
bool ToNumber(const QVariant& v, double& out)
{
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong) {
        out = v.toDouble();
        return true;
    }
    if (v.typeId() == QMetaType::Bool) {
        out = v.toBool() ? 1 : 0;
        return true;
    }
    QString s = v.toString().trimmed();
    s.remove(u',');
    s.remove(u'$');
    bool negative = false;
    if (s.startsWith(u'(') && s.endsWith(u')')) {
        negative = true;
        s = s.mid(1, s.size() - 2);
    }
    bool ok = false;
    out = s.toDouble(&ok);
    if (negative)
        out = -out;
    return ok && std::isfinite(out);
}

bool ToDate(const QVariant& v, QDate& out)
{
    if (v.typeId() == QMetaType::QDate) {
        out = v.toDate();
        return out.isValid();
    }
    const QString s = v.toString().trimmed();
    for (const char* f : {"M/d/yyyy", "yyyyMMdd", "yyyy-MM-dd"}) {
        out = QDate::fromString(s, QString::fromLatin1(f));
        if (out.isValid())
            return true;
    }
    return false;
}

bool ToLogical(const QVariant& v, bool& out)
{
    if (v.typeId() == QMetaType::Bool) {
        out = v.toBool();
        return true;
    }
    const QString s = v.toString().trimmed().toUpper();
    if (s == u"TRUE" || s == u"T" || s == u"Y" || s == u"YES" || s == u"1") { out = true; return true; }
    if (s == u"FALSE" || s == u"F" || s == u"N" || s == u"NO" || s == u"0") { out = false; return true; }
    return false;
}

QString AsText(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("M/d/yyyy"));
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double: return QString::number(v.toDouble(), 'g', 15);
    default: return v.toString();
    }
}

// The value for the column, or false with the reason the record cannot go in.
bool Convert(const TTargetColumn& c, const QVariant& v, QVariant& out, QString& why)
{
    if (v.isNull() || (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty() && c.kind != TKind::Text &&
                       c.kind != TKind::Memo)) {
        out = QVariant();
        return true;
    }
    switch (c.kind) {
    case TKind::Text: {
        QString s = AsText(v);
        if (c.size > 0 && s.size() > c.size)
            s.truncate(c.size);
        out = s;
        return true;
    }
    case TKind::Memo: out = AsText(v); return true;
    case TKind::Number: {
        double d = 0;
        if (!ToNumber(v, d)) { why = QStringLiteral("%1: \"%2\" is not a number").arg(c.name, AsText(v)); return false; }
        out = d;
        return true;
    }
    case TKind::Date: {
        QDate d;
        if (!ToDate(v, d)) { why = QStringLiteral("%1: \"%2\" is not a date").arg(c.name, AsText(v)); return false; }
        out = d.toString(Qt::ISODate);
        return true;
    }
    case TKind::Logical: {
        bool b = false;
        if (!ToLogical(v, b)) { why = QStringLiteral("%1: \"%2\" is not True or False").arg(c.name, AsText(v)); return false; }
        out = b ? 1 : 0;
        return true;
    }
    }
    return false;
}

QString Quote(const QString& name)
{
    return QString::fromStdString(schema::QuoteName(name.toStdString()));
}

} // namespace

// ---- TCompanyPreview

QString TCompanyPreview::CityLine() const
{
    const QString stateZip = CO_ST + QLatin1Char(' ') + CO_ZIP;
    return CO_CITY.trimmed().isEmpty() ? stateZip : CO_CITY + QStringLiteral(", ") + stateZip;
}

// ---- TConverterImport

TConverterImport::TConverterImport(TZelqData* data, const QString& logFolder) : m_data(data), m_logFolder(logFolder)
{
}

const QStringList& TConverterImport::RequiredFiles()
{
    static const QStringList files = {"Asset.dbf", "Client.dbf", "Group.dbf", "Location.dbf",
                                      "GL_ACCUM.dbf", "GL_ASSET.dbf", "GL_EXP.dbf"};
    return files;
}

QString TConverterImport::now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("M/d/yyyy h:mm:ss AP"));
}

QString TConverterImport::logPath(const QString& fileName) const
{
    return QDir(m_logFolder).filePath(fileName);
}

void TConverterImport::saveLog(const QString& fileName)
{
    if (m_logFolder.isEmpty())
        return;
    QDir().mkpath(m_logFolder);
    QSaveFile f(logPath(fileName));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
        return;
    f.write((StatusMessages.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    if (!f.commit())
        TraceLog(QStringLiteral("TfrmNewUpgrader ERROR : cannot write ") + f.fileName());
}

QStringList TConverterImport::DbfFiles(const QString& folder)
{
    QStringList out;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase))
        if (QFileInfo(name).suffix().compare(QLatin1String("dbf"), Qt::CaseInsensitive) == 0)
            out << name;
    return out;
}

QString TConverterImport::FindFile(const QString& name) const
{
    if (ImportDirectory.isEmpty())
        return QString();
    for (const QString& f : DbfFiles(ImportDirectory))
        if (f.compare(name, Qt::CaseInsensitive) == 0)
            return QDir(ImportDirectory).filePath(f);
    return QString();
}

bool TConverterImport::FolderChanged(const QString& folder)
{
    // 1. The folder log keeps every check.
    StatusMessages.clear();
    QFile old(logPath(QStringLiteral("ImpDir.log")));
    if (!m_logFolder.isEmpty() && old.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QString text = QString::fromUtf8(old.readAll());
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        StatusMessages = text.split(QLatin1Char('\n'));
    }
    log(QString());
    log(now());

    // 2.-3.
    ImportDirectory.clear();
    FolderProblem.clear();
    const QStringList files = DbfFiles(folder);
    if (files.isEmpty()) {
        FolderProblem = QStringLiteral("No files in directory ") + folder;
        log(FolderProblem);
        saveLog(QStringLiteral("ImpDir.log"));
        return false;
    }
    // 4.
    log(QStringLiteral("Loading Directory ") + folder);
    for (const QString& f : files)
        log(QStringLiteral("File name = ") + f);
    static const char* missing[] = {"Asset.DBF missing", "Client.DBF missing", "Group.dbf missing",
                                    "Location.dbf missing", "GL_ACCUM.DBF missing", "GL_ASSET.DBF missing",
                                    "GL_EXP.DBF missing"};
    for (int i = 0; i < RequiredFiles().size(); ++i) {
        const bool present = std::any_of(files.begin(), files.end(), [&](const QString& f) {
            return f.compare(RequiredFiles()[i], Qt::CaseInsensitive) == 0;
        });
        if (!present) {
            FolderProblem = QString::fromLatin1(missing[i]);
            log(FolderProblem);
            saveLog(QStringLiteral("ImpDir.log"));
            return false;
        }
    }
    // 5.
    saveLog(QStringLiteral("ImpDir.log"));
    ImportDirectory = folder;
    return true;
}

bool TConverterImport::ReadPreview(TCompanyPreview& preview, QString* error) const
{
    preview = {};
    const QString file = FindFile(QStringLiteral("Client.DBF"));
    exchange::DbfReader r;
    if (file.isEmpty() || !r.Open(file)) {
        if (error)
            *error = file.isEmpty() ? QStringLiteral("Client.DBF missing") : r.ErrorString();
        return false;
    }
    std::map<QString, int> at;
    for (int i = 0; i < r.Fields().size(); ++i)
        at[r.Fields()[i].name.toUpper()] = i;
    QVariantList row;
    if (!r.Next(row)) {
        if (error)
            *error = r.ErrorString();
        return !r.HasError();
    }
    auto text = [&](const char* n) {
        const auto it = at.find(QString::fromLatin1(n));
        return it == at.end() ? QString() : AsText(row.value(it->second));
    };
    auto date = [&](const char* n) {
        const auto it = at.find(QString::fromLatin1(n));
        QDate d;
        if (it != at.end())
            ToDate(row.value(it->second), d);
        return d;
    };
    preview.CO_NAME = text("CO_NAME").left(60);
    preview.CO_ADD1 = text("CO_ADD1").left(25);
    preview.CO_ADD2 = text("CO_ADD2").left(25);
    preview.CO_CITY = text("CO_CITY").left(20);
    preview.CO_ST = text("CO_ST").left(2);
    preview.CO_ZIP = text("CO_ZIP").left(10);
    preview.FYR_START = date("FYR_START");
    preview.FYR_END = date("FYR_END");
    return true;
}

QString TConverterImport::TargetFileName(const QString& edit)
{
    const QString name = edit.trimmed();
    if (name.isEmpty())
        return name;
    return QFileInfo(name).suffix().isEmpty() ? name + QStringLiteral(".ozra") : name;
}

bool TConverterImport::IsOpenCompanyFile(const QString& file) const
{
    if (!m_data || !m_data->absCompanyDB.IsOpen() || file.isEmpty())
        return false;
    const QFileInfo a(file), b(m_data->absCompanyDB.FileName());
    if (a.exists() && b.exists())
        return a.canonicalFilePath() == b.canonicalFilePath();
    return QDir::cleanPath(a.absoluteFilePath()) == QDir::cleanPath(b.absoluteFilePath());
}

QStringList TConverterImport::CreateTableStatements(const QString& table)
{
    QStringList out;
    const TableDef* t = OldTable(table);
    if (!t)
        return out;
    out << QString::fromStdString(schema::CreateTableSql(*t));
    for (const std::string& s : schema::CreateIndexSql(*t))
        out << QString::fromStdString(s);
    return out;
}

int TConverterImport::StepCount()
{
    return int(std::size(kSteps));
}

int TConverterImport::SkippedTotal() const
{
    int n = 0;
    for (const TConvertedTable& r : m_results)
        n += r.Skipped;
    return n;
}

TConverterImport::TOutcome TConverterImport::Execute(const QString& targetEdit, const std::function<void(int)>& progress)
{
    TraceLog(QStringLiteral("TfrmNewUpgrader.Execute BEGIN"));
    m_results.clear();
    m_backup.clear();
    m_duplicates.clear();
    auto tell = [&](int step) {
        if (progress)
            progress(step);
    };

    // 1.
    SaveToFile = true;
    DatabaseFileName = TargetFileName(targetEdit);
    // 2.
    StatusMessages.clear();
    log(QStringLiteral("Starting import @ ") + now());
    log(QStringLiteral("Import Directory ->") + ImportDirectory + QStringLiteral("<-"));
    log(QStringLiteral("Database Name -> ") + targetEdit + QStringLiteral("<-"));
    log(QStringLiteral("Data Path ->") + DocPath + QStringLiteral("<-"));
    log(QStringLiteral("Empty Table is True"));
    log(QStringLiteral("Full Name ->") + DatabaseFileName + QStringLiteral("<-"));

    auto endWith = [&](TOutcome outcome, const QString& status) {
        m_status = status;
        if (outcome != TOutcome::Imported)
            DatabaseFileName.clear();   // nothing for the main window to open
        log(status);
        saveLog(QStringLiteral("Import.log"));
        TraceLog(QStringLiteral("TfrmNewUpgrader.Execute END"));
        return outcome;
    };

    if (ImportDirectory.isEmpty())
        return endWith(TOutcome::Refused, QStringLiteral("No complete old data folder was chosen."));
    if (DatabaseFileName.isEmpty())
        return endWith(TOutcome::Refused, QStringLiteral("No company file was named."));

    // The open company file is not written to behind the program's back.
    if (IsOpenCompanyFile(DatabaseFileName)) {
        const QString text = QStringLiteral("\"%1\" is the company file that is open. Choose another file, "
                                            "or close this one first.").arg(DatabaseFileName);
        ShowAppMessage(text, MB_OK | MB_ICONERROR);
        return endWith(TOutcome::Refused, text);
    }

    const bool existed = QFileInfo::exists(DatabaseFileName);
    const QString password =
        existed && m_data && m_data->Password ? m_data->BuiltInDBPassword : QString();

    // An existing company file is replaced only at the user's word and after a verified backup.
    if (existed) {
        const QString question =
            QStringLiteral("The company file \"%1\" already exists.\r\n\r\nIts assets, company information, G/L "
                           "accounts, groups, locations and notes will be replaced by those of the old data folder, "
                           "and the partial disposals, adjustments, links and tasks of its assets will be deleted. "
                           "A backup copy is made first.\r\n\r\nImport into this file?")
                .arg(DatabaseFileName);
        if (ShowAppMessage(question, MB_YESNO | MB_ICONQUESTION) != IDYES)
            return endWith(TOutcome::Cancelled, QStringLiteral("Import cancelled; nothing was changed."));
        TUpdateDatabase backup;
        backup.SetDataBasePassword(password.toStdString());
        if (!backup.CreateBackupDB(DatabaseFileName.toStdString(), "_oldimport")) {
            const QString text = QStringLiteral("No backup of \"%1\" could be made; nothing was imported.")
                                     .arg(DatabaseFileName);
            ShowAppMessage(text, MB_OK | MB_ICONERROR);
            return endWith(TOutcome::Failed, text);
        }
        m_backup = QString::fromStdString(backup.GetLastBackupName());
        log(QStringLiteral("Backup -> ") + m_backup + QStringLiteral("<-"));
    }

    // 3. A new company is built under a work name beside it and takes its own name only when
    // complete: a run cut short leaves no company file that is empty or half-filled. The work
    // file of an earlier run cut short is removed first.
    const QString work = existed ? DatabaseFileName : DatabaseFileName + QStringLiteral(".converting");
    auto removeWork = [&] {
        if (existed)
            return;
        for (const QString& f : {work, work + QStringLiteral("-journal"), tdb::LockFile::PathFor(work)})
            QFile::remove(f);
    };
    removeWork();
    tdb::Database db;
    try {
        if (!existed) {
            log(QStringLiteral("Created database"));
            // Its owner's alone while it is filled; once whole it takes the old data's mode.
            if (!CreatePrivateFile(work))
                throw std::runtime_error(QStringLiteral("\"%1\" cannot be created").arg(work).toStdString());
        }
        db.Open(work, tdb::OpenMode::Shared, password, !existed);
        db.ScalarValue(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    } catch (const std::exception& e) {
        db.Close();
        removeWork();
        log(QString::fromUtf8(e.what()));
        ShowAppMessage(QStringLiteral("Cannot open \"%1\" database file").arg(DatabaseFileName), MB_OK | MB_ICONERROR);
        return endWith(TOutcome::CannotOpen, QStringLiteral("Cannot open \"%1\" database file").arg(DatabaseFileName));
    }

    // 4.-6. One transaction: a failure that ends the import leaves the file as it was.
    QStringList problems;
    try {
        tdb::Transaction tx(db);
        int step = 0;
        for (const TStep& s : kSteps) {
            tell(++step);
            const QString table = QString::fromLatin1(s.table);
            TConvertedTable result;
            result.Table = table;
            result.File = QString::fromLatin1(s.file);
            if (db.TableExists(table)) {
                log(QString::fromLatin1(s.exists));
                log(QString::fromLatin1(s.deleting));
                db.Execute(QStringLiteral("Delete from ") + table);
                if (table == u"tblAssets")
                    EmptyAssetRows(db);
                log(QStringLiteral("done"));
            } else {
                log(QStringLiteral("Creating Table"));
                for (const QString& sql : CreateTableStatements(table))
                    db.Execute(sql);
            }
            if (table == u"tblNotes")
                saveLog(QStringLiteral("Import.log"));

            // The target's columns as the file declares them.
            std::vector<TTargetColumn> columns;
            for (const QVariantList& r : db.Rows(QStringLiteral("PRAGMA table_info(%1)").arg(Quote(table))))
                columns.push_back(Classify(r.value(1).toString(), r.value(2).toString()));

            const QString path = FindFile(result.File);
            exchange::DbfReader reader;
            bool opened = false;
            if (path.isEmpty()) {
                if (table != u"tblNotes") {
                    log(result.File + QStringLiteral(" missing"));
                    problems << result.File + QStringLiteral(" missing");
                }
            } else if (!(opened = reader.Open(path))) {
                log(reader.ErrorString());
                if (table == u"tblNotes")
                    log(QStringLiteral("Notes.DBF cannot be opened; no notes are read"));
                else
                    problems << reader.ErrorString();
            } else if (table != u"tblNotes" && reader.RecordsInFile() != reader.RowCount()) {
                // A header that counts other records than the file holds would import some of
                // them, or none, as if that were all.
                const QString damaged = QStringLiteral("%1 is damaged: its header counts %2 records, but the file "
                                                       "holds %3.")
                                            .arg(result.File)
                                            .arg(reader.RowCount())
                                            .arg(reader.RecordsInFile());
                log(damaged);
                problems << damaged;
                opened = false;
            }
            // A table of the old folder that cannot be read would leave the company without
            // its rows while the result says it was upgraded: the import fails instead.
            if (!problems.isEmpty())
                throw std::runtime_error(problems.join(QStringLiteral("; ")).toStdString());
            if (opened) {
                if (*s.title)
                    log(QString::fromLatin1(s.title));
                // Columns by name; the group comes from the old column GROUP.
                const bool groupMapped = table == u"tblAssets" || table == u"tblGROUP";
                std::vector<const TTargetColumn*> used;
                for (TTargetColumn& c : columns) {
                    const QString from =
                        groupMapped && c.name.compare(QLatin1String("AGROUP"), Qt::CaseInsensitive) == 0
                            ? QStringLiteral("GROUP")
                            : c.name;
                    for (int i = 0; i < reader.Fields().size(); ++i)
                        if (reader.Fields()[i].name.compare(from, Qt::CaseInsensitive) == 0)
                            c.source = i;
                    if (c.source >= 0)
                        used.push_back(&c);
                }
                QString names, marks;
                for (const TTargetColumn* c : used) {
                    names += (names.isEmpty() ? "" : ", ") + Quote(c->name);
                    marks += marks.isEmpty() ? QStringLiteral("?") : QStringLiteral(", ?");
                }
                std::unique_ptr<tdb::Statement> insert;
                if (!used.empty())
                    insert = std::make_unique<tdb::Statement>(
                        db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(Quote(table), names, marks));
                // An asset ID is one asset: a company file keeps its IDs unique without case,
                // so a later record with an ID already read is left out and named.
                int idAt = -1;
                if (table == u"tblAssets")
                    for (int i = 0; i < int(used.size()); ++i)
                        if (used[i]->name.compare(QLatin1String("ASSET_ID"), Qt::CaseInsensitive) == 0)
                            idAt = i;
                // A group list read without its GROUP column would hold no group at all.
                QString missingKey;
                if (table == u"tblGROUP")
                    for (const TTargetColumn& c : columns)
                        if (c.name.compare(QLatin1String("AGROUP"), Qt::CaseInsensitive) == 0 && c.source < 0)
                            missingKey = QStringLiteral("the file has no GROUP column");
                if (!missingKey.isEmpty())
                    log(result.File + QStringLiteral(": ") + missingKey);
                QSet<QString> ids;
                QVariantList row;
                qint64 record = 0;
                while (reader.Next(row)) {
                    record = reader.SourceRow();
                    QString why = missingKey;
                    QVariantList values;
                    for (const TTargetColumn* c : used) {
                        QVariant v;
                        if (!why.isEmpty() || !Convert(*c, row.value(c->source), v, why))
                            break;
                        values << v;
                    }
                    if (why.isEmpty() && idAt >= 0) {
                        const QString id = values.value(idAt).toString().trimmed();
                        if (!id.isEmpty() && ids.contains(id.toUpper())) {
                            why = QStringLiteral("Asset ID %1 is a duplicate; the first asset with it was kept").arg(id);
                            m_duplicates << id;
                        }
                    }
                    if (why.isEmpty() && insert) {
                        try {
                            insert->Reset();
                            for (int i = 0; i < values.size(); ++i)
                                insert->Bind(i + 1, values[i]);
                            insert->Step();
                            insert->Reset();
                        } catch (const tdb::EngineError& e) {
                            insert->Reset();
                            why = e.ErrorMessage();
                        }
                    }
                    if (!why.isEmpty()) {
                        ++result.Skipped;
                        if (result.FirstReason.isEmpty())
                            result.FirstReason = why;
                        log(QStringLiteral("Skipped %1 record %2: %3").arg(result.File).arg(record).arg(why));
                    } else if (insert) {
                        ++result.Imported;
                        if (idAt >= 0)
                            ids.insert(values.value(idAt).toString().trimmed().toUpper());
                    }
                }
                if (reader.HasError()) {
                    // The rest of a damaged file cannot be read.
                    log(reader.ErrorString());
                    const qint64 left = std::max<qint64>(0, reader.RowCount() - record);
                    result.Skipped += int(std::min<qint64>(left, std::numeric_limits<int>::max()));
                    if (result.FirstReason.isEmpty())
                        result.FirstReason = reader.ErrorString();
                }
            }
            // A table whose every record failed was not read at all: the company would be made
            // without its rows.
            if (table != u"tblNotes" && result.Imported == 0 && result.Skipped > 0)
                throw std::runtime_error(QStringLiteral("No record of %1 could be read: %2")
                                             .arg(result.File, result.FirstReason)
                                             .toStdString());
            log(QString::number(result.Imported) + QString::fromLatin1(s.counted));
            saveLog(QStringLiteral("Import.log"));
            if (table == u"tblNotes" && m_data)
                m_data->CopyNotes(path);
            m_results.push_back(result);
        }
        // Every file of the old versions had the import's column table, and the open road's
        // upgrade changes its rows; without it the upgrade stops at version 15.
        if (!db.TableExists(QStringLiteral("tblTransForm")))
            if (const TableDef* t = schema::FindTable(schema::SchemaFile::Company, "tblTransForm")) {
                db.Execute(QString::fromStdString(schema::CreateTableSql(*t)));
                for (const std::string& sql : schema::CreateIndexSql(*t))
                    db.Execute(QString::fromStdString(sql));
            }
        tx.Commit();
        db.Close();
        if (!existed) {
            // Never over a file that appeared meanwhile.
            const QByteArray from = QFile::encodeName(work), to = QFile::encodeName(DatabaseFileName);
            // The company holds what the old folder's asset table holds: no more people may read it.
            if (!TakeCompanyMode(FindFile(QStringLiteral("ASSET.DBF")), work))
                throw std::runtime_error(QStringLiteral("The permissions of \"%1\" cannot be set (%2)")
                                             .arg(work, QString::fromLocal8Bit(std::strerror(errno)))
                                             .toStdString());
            const int fd = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                ::fsync(fd);
                ::close(fd);
            }
            if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0)
                throw std::runtime_error(QStringLiteral("\"%1\" cannot be given its name (%2)")
                                             .arg(DatabaseFileName, QString::fromLocal8Bit(std::strerror(errno)))
                                             .toStdString());
            const int dir = ::open(QFile::encodeName(QFileInfo(DatabaseFileName).absolutePath()).constData(),
                                   O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dir >= 0) {
                ::fsync(dir);
                ::close(dir);
            }
        }
    } catch (const std::exception& e) {
        db.Close();
        removeWork();
        const QString why = dynamic_cast<const tdb::EngineError*>(&e)
                                ? static_cast<const tdb::EngineError&>(e).ErrorMessage()
                                : QString::fromUtf8(e.what());
        const QString text = QStringLiteral("The import failed: %1\r\nNothing was imported.").arg(why);
        ShowAppMessage(text, MB_OK | MB_ICONERROR);
        return endWith(TOutcome::Failed, text);
    }
    db.Close();

    // 7.
    log(QStringLiteral("Finish Importing @ ") + now());
    QString status;
    if (SkippedTotal() == 0 && problems.isEmpty()) {
        status = QStringLiteral("Old database successfully upgraded.");
    } else {
        QStringList parts;
        for (const TConvertedTable& r : m_results)
            if (r.Skipped)
                parts << QStringLiteral("%1 %2 (%3)").arg(r.File).arg(r.Skipped).arg(r.FirstReason);
        parts << problems;
        if (!m_duplicates.isEmpty())
            parts << QStringLiteral("duplicate Asset ID(s) %1, each kept once").arg(m_duplicates.join(QStringLiteral(", ")));
        status = QStringLiteral("Old database upgraded; %1 record(s) were skipped: %2. See Import.log.")
                     .arg(SkippedTotal())
                     .arg(parts.join(QStringLiteral("; ")));
    }
    return endWith(TOutcome::Imported, status);
}
