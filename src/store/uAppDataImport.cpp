// Import staging: the two work tables of an import, the per-column transform scripts and
// the validation of the staged rows with its error log and the question to the user.
#include "store/uAppData.h"

#include "app/uAppProps.h"
#include "app/uConstants.h"
#include "app/uErrors.h"
#include "engine/uOzraConst.h"
#include "engine/uVerifyAssetDataEntry.h"
#include "platform/data/StoredDate.h"
#include "platform/script/uTransformScript.h"
#include "platform/shell/uShellOpen.h"
#include "store/uImportDefaults.h"
#include "store/uMainHost.h"
#include "store/uMessageService.h"
#include "store/uSchema.h"
#include "store/uMiscUtils.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <optional>

using tdb::Field;

namespace {

const QString kStaging = QStringLiteral("tblImportAssets");
const QString kColumns = QStringLiteral("tblTransForm");

// Field types of the column table.
enum : int { ftText = 1, ftDate = 2, ftYesNo = 3, ftNumber = 4, ftMethod = 5, ftTaxClass = 6, ftOtherCost = 8 };

struct TransFormRow
{
    QString Column;
    QString Caption;
    int Type;
    long long Length;
};

QString CreateSql(const QString& table)
{
    const schema::TableDef* def = schema::FindTable(schema::SchemaFile::Company, table.toStdString());
    if (!def)
        throw EAppError(QStringLiteral("No layout for table %1").arg(table));
    return QString::fromStdString(schema::CreateTableSql(*def));
}

// Groups A and B (B only for a full import), C and D (D only for a full import).
std::vector<TransFormRow> FirstBatch(bool AssetControlOnly)
{
    std::vector<TransFormRow> r = {{"Asset_ID", "Asset ID", ftText, 10}, {"Serial_Num", "Serial Number", ftText, 50}};
    if (!AssetControlOnly) {
        const std::vector<TransFormRow> b = {
            {"Descript", "Description", ftText, 100},
            {"InvoiceNumber", "Invoice Number", ftText, 15},
            {"SERV_DATE", "Service Date", ftDate, 0},
            {"Acquired", "Acquired Date", ftDate, 0},
            {"Agroup", "Group", ftText, 30},
            {"Location", "Location", ftText, 30},
            {"Department", "Department", ftText, 30},
            {"Sec_Vendor", "Vendor", ftText, 50},
            {"Disp_Date", "Disposal Date", ftDate, 0},
            {"SALE_PRICE", "Sales Price at Disposal", ftNumber, 0},
            {"SaleExpense", "Sale Expense", ftNumber, 0},
            {"GL_ASSET", "G/L Fixed Asset Account Number", ftText, 20},
            {"GL_ACCUM", "G/L Accumulated Depreciation Account Number", ftText, 20},
            {"GL_EXPENSE", "G/L Depreciation Expense Account Number", ftText, 20},
            {"SALV_VAL", "Salvage Value", ftNumber, 0},
            {"Land_Val", "Land Value", ftNumber, 0},
            {"Expensed", "Expensed", ftYesNo, 1},
            {"Tax_Class", "Tax Class", ftTaxClass, 0},
            {"TaxPropertyType", "Tax Property Type", ftText, 50},
            {"TaxDisposalType", "Tax Disposal Type", ftText, 50},
            {"Personal_P", "Personal Property Type", ftText, 30},
            {"List_Prop", "Listed Property Type", ftText, 1},
            {"SECT179LIMITSUV", "SUV Over 6000 lbs", ftYesNo, 1},
            {"Amt_TYPE", "Alternative Minimum Tax Type", ftText, 2},
            {"Ace_TYPE", "Adjusted Current Earnings (ACE) Type", ftText, 5},
            {"TABLES", "Use Tax Tables (Yes/No)", ftYesNo, 1},
            {"New_USED", "New (Yes/No)", ftYesNo, 1},
            {"ITC_OPTION", "Investment Tax Credit (ITC) Option", ftDate, 2},
            {"ITC_TAKEN", "Investment Tax Credit (ITC) Taken", ftNumber, 0},
            {"ADJUST_BAS", "Investment Tax Credit (ITC) Basis Adjustment", ftNumber, 0},
        };
        r.insert(r.end(), b.begin(), b.end());
        const char* suffixes[] = {"TAX", "AMT", "Fin", "ACE", "ST", "OT"};
        const char* prefixes[] = {"Tax Book; ",  "Alt. Min. Tax Book; ", "Financial Book; ",
                                  "ACE Book; ", "State Book; ",         "Other Book; "};
        for (int book = 0; book < 6; ++book) {
            const QString x = suffixes[book];
            const QString p = prefixes[book];
            r.push_back({"Cost_" + x, p + "Cost", book < 2 ? ftNumber : ftOtherCost, 0});
            r.push_back({"Method_" + x, p + "Depreciation Method", ftMethod, 0});
            r.push_back({"Life_" + x, p + "Useful Life", ftNumber, 0});
            r.push_back({"Bus_" + x, p + "Business Use Percentage", ftNumber, 0});
            r.push_back({"INV_" + x, p + "Investment Use Percentage", ftNumber, 0});
            r.push_back({"Prior_" + x, p + "Prior Accumulated", ftNumber, 0});
            r.push_back({"Sec179" + x, p + "Section 179 Deduction", ftNumber, 0});
            r.push_back({"Convid_" + x, p + "Convention (HY, MQ, MM)", ftNumber, 0});
            r.push_back({book == 0 ? QStringLiteral("ExtLifeTax") : "ExtLife" + x, p + "Declining Balance Switch Year",
                         ftNumber, 0});
        }
        r.push_back({"FirstYrAdd", "First Year Additional Depreciation (Pre 1981)", ftNumber, 0});
    }
    const std::vector<TransFormRow> c = {
        {"TagNumber", "Tag Number", ftText, 50},         {"InventoryNumber", "Inventory Number", ftText, 50},
        {"ControlNumber", "Control Number", ftText, 50}, {"Barcode", "Barcode Value", ftText, 50},
        {"Custodian", "Custodian", ftText, 30},          {"PhysicalLocation", "Physical Location", ftText, 30},
        {"Condition", "Condition", ftText, 30},          {"LastUpdated", "Last Updated", ftDate, 0},
    };
    r.insert(r.end(), c.begin(), c.end());
    if (!AssetControlOnly)
        r.push_back({"Notes", "Notes", ftText, 2147483647LL});
    return r;
}

// Groups E (warranties) and F (user-defined fields with the company's captions).
std::vector<TransFormRow> SecondBatch(TZelqData& d)
{
    std::vector<TransFormRow> r;
    for (const QString n : {"1", "2"}) {
        const QString w = "War" + n;
        const QString t = " Warranty " + n;
        r.push_back({w + "StartDate", "Start Date" + t, ftDate, 0});
        r.push_back({w + "ExpDate", "Expiration Date" + t, ftDate, 0});
        r.push_back({w + "Limit", "Limit" + t, ftNumber, 0});
        r.push_back({w + "LimitUnits", "Limit Units" + t, ftText, 15});
        r.push_back({w + "Actual", "Actual" + t, ftNumber, 0});
        r.push_back({w + "Provider", "Provider" + t, ftText, 50});
        r.push_back({w + "Tel", "Telephone" + t, ftText, 25});
        r.push_back({w + "Details", "Details" + t, ftText, 256});
    }
    const struct { const char* stem; int type; int length; } kinds[] = {
        {"USERDEFTEXT", ftText, 30}, {"USERDEFDATE", ftDate, 0}, {"USERDEFVALUE", ftNumber, 0}};
    for (const auto& k : kinds)
        for (int i = 1; i <= 5; ++i) {
            const QString n = i == 1 ? QString() : QString::number(i);
            r.push_back({k.stem + n, d.UserLabels(QString::fromLatin1(k.stem) + "_LABEL" + n), k.type, k.length});
        }
    return r;
}

void InsertRows(tdb::Database& db, const std::vector<TransFormRow>& rows)
{
    tdb::Statement st(db, QStringLiteral(
                              "INSERT INTO tblTransForm (ColumnName, FriendlyName, FieldType, FieldLength) VALUES (?, ?, ?, ?)"));
    for (const TransFormRow& r : rows) {
        st.Bind(1, r.Column);
        st.Bind(2, r.Caption);
        st.Bind(3, r.Type);
        st.Bind(4, r.Length);
        st.Step();
        st.Reset();
    }
}

// The checks of one column, read once from the column table.
struct ColumnCheck
{
    Field* Staged;      // the staging table's field of that column
    int Type;
    long long Length;
    double RangeLow;
    double RangeHigh;
    bool IsAssetID;
    bool IsDescription;   // required: an asset without one is not imported
    bool IsServiceDate;   // required: the asset table would put today in its place
};

const QStringList& ValidTaxClasses()
{
    static const QStringList codes = {"03M", "05M", "07M", "10M", "15M", "20M", "25M", "RR",  "NR",  "RGB", "ADP", "ADR",
                                      "LM",  "03A", "05A", "10A", "15A", "LIH", "18A", "19A", "LA",  "P81", "AM"};
    return codes;
}

bool ValidMethod(const QString& text)
{
    if (text.isEmpty() || text == u"0")
        return true;
    // The codes are ASCII: a text of ASCII letters is looked up with them folded to capitals.
    static const QSet<QString> upperCodes = [] {
        QSet<QString> codes;
        for (int i = 1; i < MethodCount; ++i)
            if (MethodCodes[size_t(i)][0])
                codes.insert(QString::fromLatin1(MethodCodes[size_t(i)]).toUpper());
        return codes;
    }();
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 128; });
    if (ascii) {
        QString key = text;
        for (QChar& c : key)
            if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                c = QChar(c.unicode() - 32);
        return upperCodes.contains(key);
    }
    for (int i = 1; i < MethodCount; ++i)
        if (MethodCodes[size_t(i)][0] && text.compare(QLatin1String(MethodCodes[size_t(i)]), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The status line and progress bar of a staging run, cleared on every way out.
struct StatusGuard
{
    explicit StatusGuard(const QString& text) { Host().DisplayStatus(text); }
    ~StatusGuard()
    {
        Host().SetProgress(-1);
        Host().DisplayStatus(QString());
    }
    StatusGuard(const StatusGuard&) = delete;
    StatusGuard& operator=(const StatusGuard&) = delete;
};

void OpenIfClosed(tdb::DataSet& ds)
{
    if (!ds.Active())
        ds.Open();
}

// A walk over the wide staging table that reads a few of its columns reads only those.
struct NarrowWalk
{
    tdb::DataSet& ds;
    explicit NarrowWalk(tdb::DataSet& d) : ds(d) { ds.BeginNarrowReads(); }
    ~NarrowWalk()
    {
        try {
            ds.EndNarrowReads();
        } catch (...) {
            // The current row stays as read; the next move reads rows whole again.
        }
    }
    NarrowWalk(const NarrowWalk&) = delete;
    NarrowWalk& operator=(const NarrowWalk&) = delete;
};

} // namespace

QString TZelqData::ImportErrorLogFileName()
{
    return QDir(AppProps()->ImportPath).filePath(QStringLiteral("ImportErrors.txt"));
}

QString TZelqData::RunTransformScript(const QString& ProcName, const QString& Script, const QString& Value)
{
    return tscript::RunStringProcedure(Script, ProcName, Value).Value;
}

void TZelqData::CreateImportTable(bool AssetControlOnly)
{
    OpenIfClosed(absTblClient);
    TblImportAssets.Close();
    TblTransForm.Close();
    tdb::Transaction tx(absCompanyDB);
    absCompanyDB.Execute(QStringLiteral("DROP TABLE IF EXISTS tblImportAssets"));
    absCompanyDB.Execute(QStringLiteral("DROP TABLE IF EXISTS tblTransForm"));
    absCompanyDB.Execute(CreateSql(kStaging));
    absCompanyDB.Execute(CreateSql(kColumns));
    InsertRows(absCompanyDB, FirstBatch(AssetControlOnly));
    InsertRows(absCompanyDB, SecondBatch(*this));
    tx.Commit();
}

bool TZelqData::DoTransForm()
{
    StatusGuard status(QStringLiteral("Transforming data..."));
    OpenIfClosed(TblImportAssets);
    OpenIfClosed(TblTransForm);

    // Each column's script is compiled once and run on every row.
    struct Script { Field* Staged; std::unique_ptr<tscript::TStringProcedure> Proc; };
    std::vector<Script> scripts;
    for (TblTransForm.First(); !TblTransForm.Eof(); TblTransForm.Next()) {
        const Field& code = TblTransForm.FieldByName(QStringLiteral("TransformCode"));
        const QString column = TblTransForm.FieldByName(QStringLiteral("ColumnName")).AsString();
        Field* staged = TblImportAssets.FindField(column);
        if (code.IsNull() || !staged || TblTransForm.FieldByName(QStringLiteral("FieldType")).AsInteger() != ftText)
            continue;
        scripts.push_back({staged, std::make_unique<tscript::TStringProcedure>(code.AsString(),
                                                                              QStringLiteral("Transform_") + column)});
    }

    const int total = TblImportAssets.RecordCount();
    tdb::Transaction tx(absCompanyDB);
    RecNumber = 0;
    NarrowWalk narrow(TblImportAssets);
    for (TblImportAssets.First(); !TblImportAssets.Eof(); TblImportAssets.Next()) {
        ++RecNumber;
        // The row's changed columns are written by one post.
        for (const Script& s : scripts) {
            const QString value = s.Staged->AsString().trimmed();
            const QString result = s.Proc->Run(value).Value.trimmed();
            if (result == value)
                continue;
            if (TblImportAssets.State() != tdb::DataSetState::Edit)
                TblImportAssets.Edit();
            s.Staged->SetAsString(result);
        }
        if (TblImportAssets.State() == tdb::DataSetState::Edit)
            TblImportAssets.Post();
        Host().SetProgress(total > 0 ? int(RecNumber * 100LL / total) : 100);
    }
    tx.Commit();
    return true;
}

bool TZelqData::DoValidation(bool CheckExistingIDs)
{
    QSet<QString> existing;
    for (const QVariantList& row : absCompanyDB.Rows(QStringLiteral("SELECT ASSET_ID FROM tblAssets")))
        existing.insert(row.value(0).toString().trimmed().toUpper());

    // The status line and the bar belong to the checking; the question after it stands alone.
    std::optional<StatusGuard> status(std::in_place, QStringLiteral("Validating data..."));
    OpenIfClosed(TblImportAssets);
    OpenIfClosed(TblTransForm);

    // Control data is checked on its own columns only: the column table keeps the rows of a
    // full import run before, with their scripts, but those columns are not imported now.
    const bool controlOnly = !CheckExistingIDs;
    QSet<QString> ownColumns;
    if (controlOnly) {
        for (const TransFormRow& r : FirstBatch(true))
            ownColumns.insert(r.Column.toUpper());
        for (const TransFormRow& r : SecondBatch(*this))
            ownColumns.insert(r.Column.toUpper());
    }

    std::vector<ColumnCheck> checks;
    for (TblTransForm.First(); !TblTransForm.Eof(); TblTransForm.Next()) {
        const QString column = TblTransForm.FieldByName(QStringLiteral("ColumnName")).AsString();
        Field* staged = TblImportAssets.FindField(column);
        if (!staged || (controlOnly && !ownColumns.contains(column.toUpper())))
            continue;
        checks.push_back({staged, TblTransForm.FieldByName(QStringLiteral("FieldType")).AsInteger(),
                          TblTransForm.FieldByName(QStringLiteral("FieldLength")).AsInteger(),
                          TblTransForm.FieldByName(QStringLiteral("RangeLow")).AsFloat(),
                          TblTransForm.FieldByName(QStringLiteral("RangeHigh")).AsFloat(),
                          column.compare(QLatin1String("ASSET_ID"), Qt::CaseInsensitive) == 0,
                          column.compare(QLatin1String("DESCRIPT"), Qt::CaseInsensitive) == 0,
                          column.compare(QLatin1String("SERV_DATE"), Qt::CaseInsensitive) == 0});
    }

    const Field& idField = TblImportAssets.FieldByName(QStringLiteral("ASSET_ID"));
    const Field& descField = TblImportAssets.FieldByName(QStringLiteral("DESCRIPT"));
    const Field& expensed = TblImportAssets.FieldByName(QStringLiteral("EXPENSED"));
    const bool kept[6] = {BookFlags.Tax, BookFlags.Amt, BookFlags.Fin, BookFlags.Ace, BookFlags.St, BookFlags.Ot};
    // The book columns every row is checked on, looked up once.
    const Field* costOf[6];
    const Field* lifeOf[6];
    const Field* methodOf[6];
    for (int b = 0; b < 6; ++b) {
        const QString suffix = QLatin1String(schema::kBookSuffixes[size_t(b)]);
        costOf[b] = &TblImportAssets.FieldByName("COST_" + suffix);
        lifeOf[b] = &TblImportAssets.FieldByName("LIFE_" + suffix);
        methodOf[b] = &TblImportAssets.FieldByName("METHOD_" + suffix);
    }
    const Field& taxClass = TblImportAssets.FieldByName(QStringLiteral("TAX_CLASS"));

    const int total = TblImportAssets.RecordCount();
    QStringList errors;
    QSet<QString> seen;
    RecNumber = 0;
    std::optional<NarrowWalk> narrow(std::in_place, TblImportAssets);
    // The bar is told when its whole percent moves, not at every row.
    int shownPercent = -1;
    for (TblImportAssets.First(); !TblImportAssets.Eof(); TblImportAssets.Next()) {
        ++RecNumber;
        if (const int percent = int(RecNumber * 100LL / total); percent != shownPercent) {
            shownPercent = percent;
            Host().SetProgress(percent);
        }
        const QString id = idField.AsString();
        // The head of the row's error lines, made when the row has one.
        QString headText;
        const auto headLine = [&]() -> const QString& {
            if (headText.isNull())
                headText = QStringLiteral("Error : Record Number %1, Asset ID %2, Description %3")
                               .arg(RecNumber)
                               .arg(id, descField.AsString());
            return headText;
        };
        for (const ColumnCheck& c : checks) {
            const long long low = static_cast<long long>(c.RangeLow);
            const long long high = static_cast<long long>(c.RangeHigh);
            const bool ranged = c.RangeLow != 0 && c.RangeHigh != 0;
            const bool unranged = c.RangeLow == 0 && c.RangeHigh == 0;
            // The text is read for the checks that look at it; a figure's range is checked on
            // the figure, and its text read only for the error line.
            const bool readsText = c.Type == ftTaxClass || c.Type == ftMethod || c.Type == ftText || c.IsDescription;
            const QString text = readsText ? c.Staged->AsString() : QString();
            const QString& name = c.Staged->FieldName();
            if (c.Type == ftTaxClass) {
                const QString t = text.trimmed();
                if (!t.isEmpty() && !ValidTaxClasses().contains(t, Qt::CaseInsensitive))
                    errors << headLine() + QStringLiteral("; Field Name: %1; Invalid Tax class \"%2\"").arg(name, text);
            }
            if (c.Type == ftMethod && !ValidMethod(text.trimmed()))
                errors << headLine() + QStringLiteral("; Field Name: %1; Invalid Method \"%2\"").arg(name, text);
            if (c.Type == ftNumber && ranged) {
                const double v = c.Staged->AsFloat();
                if (v < double(low) || v > double(high))
                    errors << headLine() + QStringLiteral("; Value outside of allowable range %1").arg(readsText ? text : c.Staged->AsString());
            }
            if (c.Type == ftText && unranged && text.size() > c.Length)
                errors << headLine() + QStringLiteral(":  Field %1 string exceeds length of %2 characters").arg(name).arg(c.Length);
            if (c.Type == ftText && ranged && (text.size() < low || text.size() > high))
                errors << headLine() + QStringLiteral("; string outside of allowable range %1 - %2").arg(low).arg(high);
            if (c.IsDescription && text.trimmed().isEmpty())
                errors << headLine() + QStringLiteral("; Field Name: %1; Description is empty. A Description is required, the "
                                                "record will not be imported.").arg(name);
            if (c.IsServiceDate && !IsDateSet(*c.Staged))
                errors << headLine() + QStringLiteral("; Field Name: %1; Service Date is empty. A Service Date is required, the "
                                                "record will not be imported.").arg(name);
            if (c.IsAssetID) {
                const QString key = id.trimmed().toUpper();
                if (CheckExistingIDs && existing.contains(key))
                    errors << headLine() + QStringLiteral("; Asset ID already exist in destination database.");
                if (seen.contains(key)) {
                    if (key.isEmpty())
                        errors << QStringLiteral("Error : Record Number %1, Asset ID is empty or not set, Your data "
                                                 "contains a blank Asset ID").arg(RecNumber);
                    else
                        errors << headLine() + QStringLiteral("; Your data contains a duplicate Asset ID");
                } else {
                    seen.insert(key);
                }
            }
        }
        if (CheckExistingIDs) {
            // A cost is never negative; a credit is entered as an adjustment.
            for (int b = 0; b < 6; ++b) {
                const QString suffix = QLatin1String(schema::kBookSuffixes[size_t(b)]);
                if (kept[b] && costOf[b]->AsFloat() < 0)
                    errors << headLine() + QStringLiteral("; Field Name: COST_%1; The Cost in the %1 Book is negative. A cost "
                                                    "cannot be negative, the record will not be imported.")
                                         .arg(suffix);
            }
        }
        // Lives are checked only where whole assets arrive; control data carries no lives. What
        // the file gives nothing for takes the defaults on import (the other books from the Tax
        // book, the Tax life from the class), so only the lives the file gives, and a Tax life
        // nothing can give, are the user's to mend.
        if (CheckExistingIDs && !expensed.AsBoolean())
            for (int b = 0; b < 6; ++b) {
                const QString suffix = QLatin1String(schema::kBookSuffixes[size_t(b)]);
                const Field& life = *lifeOf[b];
                // Unmapped columns of the staging table hold an empty text or a zero rather than
                // NULL, and a book without a method or life takes the defaults on import, so a
                // book counts as given only by a method text or a nonzero life.
                const bool lifeGiven = b == 0 ? !life.IsNull() : !life.IsNull() && life.AsFloat() != 0;
                const bool given =
                    lifeGiven ||
                    (b == 0 ? taxClass.AsString().trimmed().isEmpty() : !methodOf[b]->AsString().trimmed().isEmpty());
                if (kept[b] && given && life.AsFloat() < 1 && !entry::IsManualMethod(methodOf[b]->AsString()))
                    errors << headLine() + "; Useful Life in " + suffix + " Book needs to be 1 year or greater. Please correct.";
            }
    }
    narrow.reset();
    status.reset();
    if (total == 0)
        return false;

    const QString count = QString::number(total) + QStringLiteral(" Record(s) Processed");
    const QString close = QStringLiteral("Please close this window to continue with the import process.");
    QStringList log;
    if (errors.isEmpty())
        log << QStringLiteral("No errors were detected during data validation. ") << close << count;
    else
        log << QStringLiteral("Tesvarin import error log generated at ") + DateTimeToStr(QDateTime::currentDateTime()) +
                   " " + count
            << close << QString(67, u'-') << errors;

    const QString fileName = ImportErrorLogFileName();
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QSaveFile file(fileName);
    QByteArray bytes;
    for (const QString& line : log)
        bytes += line.toUtf8() + "\r\n";
    // The log quotes the company's assets and values: it is the user's alone.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(bytes) != bytes.size() || !file.commit())
        throw EAppError(QStringLiteral("The import error log %1 could not be written.").arg(fileName));
    ShellService().Wait(1000);
    const bool shown = OpenDocument(fileName) == TOpenResult::Opened;
    ShellService().Wait(1000);

    QString question;
    if (errors.isEmpty()) {
        // Nothing to read in a log no window shows: the box says so itself, and names no log.
        if (!shown)
            question = QStringLiteral("No errors were detected during data validation.\r\r");
    } else if (!shown) {
        // No window shows the log: the question names the file and brings the errors along.
        question = QStringLiteral("The import error log could not be opened. It is saved as\r") +
                   QDir::toNativeSeparators(fileName) + QStringLiteral("\r\r");
        const int shownLines = 20;
        for (int i = 0; i < errors.size() && i < shownLines; ++i)
            question += errors[i] + QStringLiteral("\r");
        if (errors.size() > shownLines)
            question += QStringLiteral("... and %1 more errors in the log.\r").arg(errors.size() - shownLines);
        if (!errors.isEmpty())
            question += QStringLiteral("\r");
    }
    question += errors.isEmpty()
                    ? QStringLiteral("Ready to import your data into the Tesvarin database. \rDo you want to proceed?")
                    : QStringLiteral("Errors detected during data validation.\rDo you want to import anyway?");
    if (!CheckExistingIDs)
        question += QStringLiteral("\rThe program will automatically make a backup of your data in the same folder before importing.");
    return MessageService().MessageBox(question, QStringLiteral("Data Validation"), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// ---------------------------------------------------------------- defaults of an imported asset

bool IsImportableMethod(const QString& code)
{
    return ValidMethod(code.trimmed());
}

void CompleteImportedAsset(TZelqData& d)
{
    tdb::Table& a = d.absTblAssets;
    if (!a.Active() || a.State() != tdb::DataSetState::Insert)
        return;
    auto field = [&a](const QString& column) -> Field& { return a.FieldByName(column); };
    auto blank = [&field](const QString& column) { return field(column).AsString().trimmed().isEmpty(); };
    // The codes a new asset starts with.
    for (const char* code : {"ITC_OPTION", "LIST_PROP"})
        if (blank(QLatin1String(code)))
            field(QLatin1String(code)).SetAsString(QStringLiteral("N"));
    if (blank(QStringLiteral("AMT_TYPE")))
        field(QStringLiteral("AMT_TYPE")).SetAsString(QStringLiteral("NA"));
    if (field(QStringLiteral("BUS_TAX")).IsNull())
        field(QStringLiteral("BUS_TAX")).SetAsFloat(100);
    for (const char* flag : {"TABLES", "LOCKRECORD", "EXPENSED"})
        if (field(QLatin1String(flag)).IsNull())
            field(QLatin1String(flag)).SetAsBoolean(false);
    if (field(QStringLiteral("NEW_USED")).IsNull())
        field(QStringLiteral("NEW_USED")).SetAsBoolean(true);
    if (field(QStringLiteral("EXPENSED")).AsBoolean())
        return;

    const TBookFlags& f = d.BookFlags;
    const bool kept[6] = {f.Tax, f.Amt, f.Fin, f.Ace, f.St, f.Ot};
    // The Tax amounts reach the kept books the file gives none for, as typing them does.
    for (int b = 1; b < 6; ++b) {
        if (!kept[b])
            continue;
        const QString x = QLatin1String(schema::kBookSuffixes[size_t(b)]);
        if (field("COST_" + x).AsFloat() == 0)
            field("COST_" + x).SetAsFloat(field(QStringLiteral("COST_TAX")).AsFloat());
        if (field("INV_" + x).IsNull())
            field("INV_" + x).SetAsFloat(field(QStringLiteral("INV_TAX")).AsFloat());
    }
    d.SetDefaultPercent();
    // The class's rules, as leaving the class editor of a new asset applies them (the AMT
    // property type of MACRS property, the class life), when the file gives no AMT type or
    // no Tax life.
    const QString taxClass = field(QStringLiteral("TAX_CLASS")).AsString().trimmed();
    const QString methodTax = field(QStringLiteral("METHOD_TAX")).AsString();
    const bool noTaxLife = field(QStringLiteral("LIFE_TAX")).AsFloat() == 0 && !entry::IsManualMethod(methodTax);
    if (f.Tax && !taxClass.isEmpty() &&
        (field(QStringLiteral("AMT_TYPE")).AsString().trimmed() == QLatin1String("NA") || noTaxLife)) {
        TCollectWarnings collected;
        d.CheckMethodRules(methodTax, 1);
    }
    {
        // Messages of the defaults are not shown for a row nobody is entering: they go to the
        // warnings list.
        TCollectWarnings collected;
        d.SetBookDefaults();
        // The ACE book follows the Amt book's defaults, as leaving the Amt method editor
        // gives them.
        if (f.Ace)
            d.CheckMethodRules(field(QStringLiteral("METHOD_AMT")).AsString(), 2);
    }
}
