// The company row's events, the code lists of the pick lists, the grid query's events and
// display formats, rate texts, the list of computed asset columns, and the events of the
// template query and the task table.
#include "store/uAppData.h"

#include "app/uConstants.h"
#include "engine/uTaxYear.h"
#include "store/Logs.h"
#include "store/uAppState.h"
#include "store/uFormatFloat.h"
#include "store/uMainHost.h"
#include "store/uMiscUtils.h"
#include "store/uTemplatesFormHost.h"

#include <cmath>

using namespace tdb;

namespace {

// Column-name suffixes in the book order used elsewhere (Tax, Amt, Fin, Ace, St, Ot).
// GetCalculatedFields and SetRateFieldsGetText append them to their stems, so each text must match
// the table's column endings.
const char* const kBooks[6] = {"TAX", "AMT", "FIN", "ACE", "ST", "OT"};


bool isFloat(const Field& f)
{
    return f.DataType() == FieldType::Float || f.DataType() == FieldType::Currency;
}

// Controls of a dataset off for a guard's lifetime.
class TControlsOff
{
public:
    explicit TControlsOff(DataSet& ds) : m_ds(ds) { m_ds.DisableControls(); }
    ~TControlsOff() { m_ds.EnableControls(); }
    TControlsOff(const TControlsOff&) = delete;
    TControlsOff& operator=(const TControlsOff&) = delete;

private:
    DataSet& m_ds;
};

// The first day of the month FYR_END ends in, in the year numbering the tax year FYR_START
// begins (the year it begins in, one more after a calendar-to-fiscal short year).
QDate yearUsedOf(const DataSet& ds, const QDate& start, const QDate& end)
{
    // A missing start, a missing end or a year of 0 gives the placeholder 1650-01-01.
    // absTblClientBeforePost tests for that year to recognise a CalcYrLast that has not been
    // filled.
    if (!start.isValid() || start.year() == 0 || !end.isValid() || end.month() < 1 || end.month() > 12)
        return QDate(1650, 1, 1);
    // The year comes from the start and the month from the end. A year from 2023-07-01 to
    // 2024-06-30 with no shift gives 2023-06-01, not a date in 2024.
    return QDate(start.year() + TTaxCalendar::Of(ds).ShiftOn(start), end.month(), 1);
}

// Null while no form is registered, so the template events below test it before each use. Nothing
// here deletes the form.
TTemplatesFormHost* g_templatesForm = nullptr;

} // namespace

TTemplatesFormHost* TemplatesForm() { return g_templatesForm; }

// Returns the form registered before, so a caller can put it back when its own form goes away.
// Passing null unregisters.
TTemplatesFormHost* SetTemplatesForm(TTemplatesFormHost* form)
{
    TTemplatesFormHost* previous = g_templatesForm;
    g_templatesForm = form;
    return previous;
}

// ---------------------------------------------------------------- company row

void TZelqData::absTblClientAfterOpen(DataSet& ds)
{
    Field& scheme = ds.FieldByName("IDAlphaNum");
    // A null scheme is stored as 0, which GetNextAssetID counts as plain numbers; 1 and 2 select
    // its other two schemes. An empty table has no row to edit and is left alone.
    if (scheme.IsNull() && !ds.IsEmpty()) {
        ds.Edit();
        scheme.SetAsInteger(0);
        // Written at once: a company row held in edit would lock every other user out of it.
        ds.Post();
    }
    AssetIDAlphaNumInc = scheme.AsInteger();
    // These two values are the baseline that absTblClientBeforePost compares the row with, to tell
    // whether the tax year has moved.
    ClientInfo_NewClient = ds.FieldByName("New_1st_Yr").AsBoolean();
    ClientInfo_YearUsed = ds.FieldByName("Year_Used").AsDate();
    BookFlags.Tax = ds.FieldByName("OPT_BK_TAX").AsBoolean();
    BookFlags.Amt = ds.FieldByName("OPT_BK_AMT").AsBoolean();
    BookFlags.Fin = ds.FieldByName("OPT_BK_FIN").AsBoolean();
    BookFlags.Ace = ds.FieldByName("OPT_BK_ACE").AsBoolean();
    BookFlags.St = ds.FieldByName("OPT_BK_ST").AsBoolean();
    BookFlags.Ot = ds.FieldByName("OPT_BK_OT").AsBoolean();
}

void TZelqData::absTblClientAfterPost(DataSet& ds)
{
    // GetNextAssetID reads this copy and not the row, so a changed numbering scheme takes effect
    // only once it is refreshed here.
    AssetIDAlphaNumInc = ds.FieldByName("IDAlphaNum").AsInteger();
    UpdateUseFlags(ds);
}

// Derives Year_Used from the two fiscal year dates on each post, then adjusts the new-first-year
// flag and the last calculated year to fit. A Year_Used set by other means is overwritten.
void TZelqData::absTblClientBeforePost(DataSet& ds)
{
    const QDate start = ds.FieldByName("FYR_START").AsDate();
    const QDate end = ds.FieldByName("FYR_END").AsDate();
    const QDate used = yearUsedOf(ds, start, end);
    ds.FieldByName("Year_Used").SetAsDate(used);
    Field& newFirst = ds.FieldByName("New_1st_Yr");
    // A flag already set is dropped when the year differs from the loaded one. Otherwise it is
    // raised on a year change, but only if the company did not have it when loaded. With
    // 2023-12-01 loaded and the flag off, new dates giving 2024-12-01 switch it on.
    if (newFirst.AsBoolean()) {
        if (used != ClientInfo_YearUsed)
            newFirst.SetAsBoolean(false);
    } else if (!ClientInfo_NewClient && used != ClientInfo_YearUsed) {
        newFirst.SetAsBoolean(true);
    }
    Field& last = ds.FieldByName("CalcYrLast");
    // Only the 1650 placeholder is replaced; a real last calculated year stays as it is.
    if (last.AsDate().year() == 1650)
        last.SetAsDate(used);
}

// ---------------------------------------------------------------- code lists

void TZelqData::CreateMemTables()
{
    // Fills the four in-memory pick lists. The property types come from the constants below, the
    // other three from the tables file, which is opened here if necessary.
    fCodeListsDeferred = false;
    for (MemTable* m : {&kbmMemTaxClass, &kbmMemPPT, &kbmMemAmt, &kbmMemACE}) {
        m->Close();
        m->CreateTable();
    }
    static const char* const ppt[6][2] = {{"PPME", "MACHINERY & EQUIPMENT"}, {"PPFF", "FUNITURE & FIXTURES"},
                                          {"PPSS", "SMALL TOOLS & SUPPLIES"}, {"RE", "REAL ESTATE"},
                                          {"LP", "LEASED PROPERTY"},          {"EP", "EXEMPT PROPERTY"}};
    // This list needs no file, so it is filled before the tables file is tried and is complete
    // even when that cannot be opened. The other three are then left unfilled.
    for (const auto& row : ppt) {
        kbmMemPPT.Append();
        kbmMemPPT.FieldByName("Code").SetAsString(QString::fromLatin1(row[0]));
        kbmMemPPT.FieldByName("Description").SetAsString(QString::fromLatin1(row[1]));
        kbmMemPPT.Post();
    }
    if (!absTablesDB.IsOpen() && !OpenTablesDB())
        return;

    // One row per code table: which index to walk, which list to fill and which columns feed it. A
    // null category means the table has none to copy.
    struct Source
    {
        Table* table;
        const char* index;
        MemTable* list;
        const char* code;
        const char* description;
        const char* category;
    };
    const Source sources[3] = {{&absTblTaxClass, "TAX_CLASS", &kbmMemTaxClass, "tax_class", "desc", "CATEGORY"},
                               {&absTblAmtType, "AMT_TYPE", &kbmMemAmt, "amt_type", "desc", nullptr},
                               {&absTblAceType, "ace_TYPE", &kbmMemACE, "ace_type", "ace_desc", nullptr}};
    for (const Source& s : sources) {
        Table& t = *s.table;
        try {
            // The index is chosen before the walk because it decides the order in which the rows
            // reach the list.
            t.SetIndexName(QString::fromLatin1(s.index));
            if (!t.Active())
                t.Open();
            for (t.First(); !t.Eof(); t.Next()) {
                s.list->Append();
                s.list->FieldByName("Code").SetAsString(t.FieldByName(QString::fromLatin1(s.code)).AsString());
                // The lists are what windows and reports show: the tables' two misspellings are
                // corrected there, the tables themselves keep their text.
                QString description = t.FieldByName(QString::fromLatin1(s.description)).AsString();
                description.replace(QLatin1String("Perosnal"), QLatin1String("Personal"))
                    .replace(QLatin1String("Section168(f)"), QLatin1String("Section 168(f)"));
                s.list->FieldByName("Description").SetAsString(description);
                if (s.category)
                    s.list->FieldByName("Category").SetAsString(t.FieldByName(QString::fromLatin1(s.category)).AsString());
                s.list->Post();
            }
        } catch (...) {
            // The table is closed on failure as well as on success. The exception then goes on to
            // the caller, so lists later in the array are not filled.
            t.Close();
            throw;
        }
        t.Close();
    }
    // The rate table's in-memory copy (made when the rate table opens) is made now, while
    // the tables file is open for the code lists: the first calculation of the session
    // then neither opens the file again nor pays its key derivation.
    if (!kbmTblTable.Active()) {
        absTblTables.Open();
        absTblTables.Close();
    }
}

// ---------------------------------------------------------------- computed columns

QString TZelqData::GetCalculatedFields() const
{
    // Builds the names book by book, each in single quotes and separated by a comma and a space,
    // such as 'Cost_TAX', 'Sec179TAX' and 'RemBonus_TAX'. Each book gets 19 plain names and 5 x 3
    // prefixed ones, 204 in all. Stems without an underscore are joined directly to the book.
    static const char* const stems[19] = {"Cost_",   "Accum_",  "Ded1_",     "Ded2_",     "Basis_", "Sec179", "Prior_",
                                          "Rate1_",  "Rate2_",  "SYBasis",   "SYRate_",   "SYRat2_", "SYDed_", "SYDed2_",
                                          "AccumBeg_", "AccumEnd_", "NetBV_", "Bonus_",   "Gain_"};
    static const char* const report[5] = {"AccumBeg_", "AccumEnd_", "NetBV_", "Bonus_", "Gain_"};
    QStringList names;
    for (const char* x : kBooks) {
        for (const char* s : stems)
            names << QString::fromLatin1(s) + QString::fromLatin1(x);
        for (const char* r : report)
            for (const char* prefix : {"Rem", "Comb", "Disp"})
                names << QString::fromLatin1(prefix) + QString::fromLatin1(r) + QString::fromLatin1(x);
    }
    for (QString& n : names)
        n = QLatin1Char('\'') + n + QLatin1Char('\'');
    // qAssetsROAfterRefresh strips the quotes and splits on exactly this separator, so a change
    // here must be made there too.
    return names.join(QStringLiteral(", "));
}

// ---------------------------------------------------------------- display

void TZelqData::SetDisplayFormat(DataSet& ds)
{
    if (!absCompanyDB.IsOpen() || !ds.Active())
        return;
    // Attached controls stay off while the formats change field by field, and come back on when
    // the guard leaves scope.
    TControlsOff off(ds);
    for (Field* f : ds.Fields()) {
        if (isFloat(*f))
            f->DisplayFormat = QStringLiteral("#,##0.00");
        else if (f->DataType() == FieldType::Date || f->DataType() == FieldType::DateTime)
            f->Alignment = Qt::AlignRight;
    }
}

QString TZelqData::RateText(double fraction)
{
    // Three significant digits, written with four decimals.
    double v = fraction * 100.0;
    // Zero and non-finite values skip the rounding, since log10 has no usable result for them.
    if (v != 0 && std::isfinite(v)) {
        // Counts the digits before the decimal point, so the scale leaves three significant ones.
        // For 0.14286, v is 14.286, digits is 2 and scale is 10; 142.86 rounds to 143 and the text
        // is 14.3000%. For 0.03636, digits is 1 and the text is 3.6400%.
        const int digits = int(std::floor(std::log10(std::fabs(v)))) + 1;
        const double scale = std::pow(10.0, 3 - digits);
        const double scaled = v * scale;
        // Negative values are rounded by magnitude, so halves move away from zero on both sides
        // and a rate and its negative show the same digits.
        v = (scaled < 0 ? -std::floor(-scaled + 0.5) : std::floor(scaled + 0.5)) / scale;
    }
    return FormatFloat(QStringLiteral("#,##0.0000"), v) + QLatin1Char('%');
}

void TZelqData::absTblAssetsRATE1_TAXGetText(Field& Sender, QString& Text, bool)
{
    // The field holds a fraction and only its text is a percentage. The unused flag means that the
    // same text is given whatever the caller asks for.
    Text = RateText(Sender.AsFloat());
}

void TZelqData::SetRateFieldsGetText()
{
    // One handler serves the rate columns of every book: four stems by six books. FindField lets a
    // column absent from the table be passed over. The handlers capture this object, so they must
    // not be called after it is gone.
    for (const char* stem : {"RATE1_", "RATE2_", "SYRATE_", "SYRAT2_"})
        for (const char* x : kBooks)
            if (Field* f = absTblAssets.FindField(QString::fromLatin1(stem) + QString::fromLatin1(x)))
                f->OnGetText = [this](Field& s, QString& t, bool d) { absTblAssetsRATE1_TAXGetText(s, t, d); };
}

// ---------------------------------------------------------------- grid query

void TZelqData::qAssetsROBeforeScroll(DataSet&)
{
    // Asks only when there is something to save and the program is idle. Cursor moves made while a
    // file opens or an asset is saved must not raise the question.
    if (!Host().IsSaveEnabled() || AppState != asReady)
        return;
    // The ID comes from the asset table, whose row is being edited, not from the grid query that
    // is about to move.
    const QString id = absTblAssets.Active() ? absTblAssets.FieldByName("Asset_Id").AsString() : QString();
    // Both answers end the edit, by Save or by Cancel, before the grid moves on.
    if (ShowAppMessage(QStringLiteral("Do you want to save changes to asset #") + id + QStringLiteral("?"),
                       MB_YESNO | MB_ICONQUESTION, false) == IDYES)
        Host().PressSave();
    else
        Host().PressCancel();
}

void TZelqData::qAssetsROAfterOpen(DataSet& ds)
{
    // A fresh open needs the same formats as a refresh, but they are applied here only when the
    // dataset has AfterRefresh set.
    if (ds.AfterRefresh)
        qAssetsROAfterRefresh(ds);
}

void TZelqData::qAssetsROAfterRefresh(DataSet& ds)
{
    if (!absCompanyDB.IsOpen() || !ds.Active())
        return;
    TControlsOff off(ds);
    // The partial-disposal sums are expressions whose type the query cannot declare; they
    // are money all the same.
    static const QStringList computed = GetCalculatedFields().remove(QLatin1Char('\'')).split(QStringLiteral(", "));
    for (Field* f : ds.Fields()) {
        const bool money = isFloat(*f) || computed.contains(f->FieldName(), Qt::CaseInsensitive);
        if (!money)
            continue;
        // A column that the asset table also has as a number takes over that field's format,
        // without the dollar sign. The rest, such as the partial-disposal sums, get the plain
        // money format.
        Field* own = absTblAssets.Active() ? absTblAssets.FindField(f->FieldName()) : nullptr;
        if (own && isFloat(*own))
            f->DisplayFormat = QString(own->DisplayFormat).remove(QLatin1Char('$'));
        else
            f->DisplayFormat = QStringLiteral("#,##0.00");
    }
}

void TZelqData::qAssetsROAfterClose(DataSet&)
{
    if (qSearch.Active())
        qSearch.Close();
}

void TZelqData::absTblAssetsBeforeClose(DataSet&)
{
    // A cascade still pending or in a transaction is rolled back before the dependent datasets
    // close, and its record is reset so that nothing of it carries over to the next open.
    if (fCascade.Pending || fCascadeTx) {
        rollbackAssetCascade();
        fCascade = TAssetCascade();
    }
    qAssetsRO.Close();
    if (qDisposals.Active())
        qDisposals.Close();
    absTblDisposals.Close();
}

// ---------------------------------------------------------------- templates and tasks

void TZelqData::absQAssetsTemplatesBeforeInsert(DataSet&)
{
    if (TTemplatesFormHost* f = TemplatesForm()) {
        f->SetSaveEnabled(true);
        f->UpdateButtons();
        // The grid is locked while a new template is entered, so no other row can be picked there.
        // absQAssetsTemplatesAfterPost and absQAssetsTemplatesAfterCancel unlock it.
        f->SetGridEnabled(false);
    }
}

void TZelqData::absQAssetsTemplatesAfterInsert(DataSet&)
{
    if (TTemplatesFormHost* f = TemplatesForm()) {
        f->SetSaveEnabled(true);
        f->UpdateButtons();
    }
}

void TZelqData::absQAssetsTemplatesAfterPost(DataSet&)
{
    if (TTemplatesFormHost* f = TemplatesForm()) {
        f->SetSaveEnabled(false);
        f->UpdateButtons();
        f->SetGridEnabled(true);
        // Clears any pass left by a refused save, so the next scroll with unsaved changes asks
        // again.
        f->SetCancelTag(0);
    }
}

void TZelqData::absQAssetsTemplatesAfterCancel(DataSet&)
{
    if (TTemplatesFormHost* f = TemplatesForm())
        f->SetGridEnabled(true);
}

void TZelqData::absQAssetsTemplatesBeforeScroll(DataSet&)
{
    TTemplatesFormHost* f = TemplatesForm();
    if (!f)
        return;
    // A tag of 1 lets exactly one scroll through without a question. It is set below when a save
    // is refused for want of a name, and is used up here.
    if (f->CancelTag() == 1) {
        f->SetCancelTag(0);
        return;
    }
    if (f->SaveEnabled()) {
        if (ShowAppMessage(QStringLiteral("Do you want to save changes to template?"), MB_YESNO | MB_ICONQUESTION, false) ==
            IDYES) {
            if (f->TemplateName().trimmed().isEmpty()) {
                ShowMessageDlg(QStringLiteral("Cannot save template without a Template Name. Please try again and enter "
                                              "a name in the Template Name field."),
                               TMsgDlgType::mtError, mbOK);
                // The tag has to be set before Abort, because Abort leaves the method and stops
                // the scroll.
                f->SetCancelTag(1);
                Abort();
            }
            f->PressSave();
        }
    }
    f->UpdateButtons();
    f->SetCancelTag(0);
}

void TZelqData::ABSTblTasksForEditAfterInsert(DataSet& ds)
{
    // Starting values for a new task, set after the insert so that the user sees them and can
    // change them before posting.
    ds.FieldByName("CREATED_DATE").SetAsDateTime(QDateTime::currentDateTime());
    ds.FieldByName("STATUS").SetAsString(QStringLiteral("Not Started"));
    ds.FieldByName("CATEGORY").SetAsString(QStringLiteral("None"));
    ds.FieldByName("RELATED").SetAsString(QStringLiteral("No Related Item"));
}

void TZelqData::ScrollTimerEvent()
{
    WriteLog(QStringLiteral("TZelqData.ScrollTimerEvent BEGIN"));
    WriteLog(QStringLiteral("TZelqData.ScrollTimerEvent END"));
}
