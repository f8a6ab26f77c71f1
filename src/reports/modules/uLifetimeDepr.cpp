/*
 * Prints the month-by-month depreciation of one asset in one book. FillLifeDep reads the asset's
 * row into Title, has the projection write its months to the LifeTime table of the reports file,
 * and copies them into qLifetime. BuildLayout then turns Title and the captions into fixed labels
 * and binds the detail rows to qLifetime, so it has to run after a successful fill.
 * GenerateLifeDepReport runs both in that order and prints only when the fill found months.
 */
#include "reports/modules/uLifetimeDepr.h"

#include "engine/AssetCalc.h"
#include "platform/data/Query.h"
#include "platform/report/Report.h"
#include "reports/modules/uReportModuleKit.h"
#include "reports/uReportLayouts.h"
#include "reports/uReportSql.h"
#include "store/uAppData.h"
#include "store/uFormatFloat.h"

// Defined here because the header only forward-declares Report and TAssetCalc, and the unique_ptr
// members need the complete types to destroy them.
TdmLifetimeDepr::TdmLifetimeDepr() = default;
TdmLifetimeDepr::~TdmLifetimeDepr() = default;

namespace {

// One list drives both the select and the copy into Title, so a field BuildLayout prints must be
// listed here. The names are those of the Tax book; TitleColumns maps them to the other books.
const char* const TitleFields[] = {
    "Asset_ID",   "Descript",   "Serv_Date", "Method_Tax", "Location",   "AGroup",    "Tax_Class",  "Personal_P",
    "Sec_Vendor", "Serial_NUM", "List_Prop", "Amt_Type",   "Ace_Type",   "GL_ACCUM",  "GL_ASSET",   "Tables",
    "New_Used",   "Land_Val",   "SALV_Val",  "ITC_OPTION", "ITC_TAKEN",  "Disp_Date", "SALE_PRICE", "Adjust_BAS",
    "GL_Expense", "COST_TAX",   "Life_TAX",  "BUS_TAX",    "INV_TAX",    "Prior_TAX", "SEC179TAX",  "BASIS_TAX",
    "CONVID_TAX", "Department", "USERDEFTEXT", "USERDEFDATE", "USERDEFVALUE", "Acquired"};
// Indexed by book number, 0 for Tax to 5 for Other; BookTitle follows the same order and the two
// must change together.
const char* const LifeBookSuffix[6] = {"Tax", "Amt", "Fin", "Ace", "St", "Ot"};
const char* const BookTitle[6] = {"Tax", "Amt", "Financial", "Ace", "State", "Other"};

// Takes the first ten characters as an ISO date, so a time part is ignored: "2023-04-30 00:00:00"
// gives April 30, 2023. Unreadable values and years before 1900 come back as a null date, which
// prints as blank.
QDate DateOf(const QVariant& v)
{
    const QDate d = QDate::fromString(v.toString().left(10), Qt::ISODate);
    return d.isValid() && d.year() >= 1900 ? d : QDate();
}

} // namespace

// Builds the list so that each book delivers the same field names. For book 1, COST_TAX becomes
// "COST_Amt as COST_TAX" and SEC179TAX becomes "SEC179Amt as SEC179TAX", while Tax_Class, which
// doesn't end in "tax", is read as it stands.
QString TdmLifetimeDepr::TitleColumns(int BookType)
{
    QStringList cols;
    const int book = std::clamp(BookType, 0, 5);
    for (const char* f : TitleFields) {
        const QString name = QLatin1String(f);
        // After a partial disposal the row holds the prior amount of the whole asset beside the
        // kept part's cost; the schedule runs for the kept part, so the header prints its prior:
        // the whole less the sold parts' shares.
        if (name == QLatin1String("Prior_TAX")) {
            const QString b = QString::fromLatin1(LifeBookSuffix[book]).toUpper();
            // A prior of 1000.00 with sold shares of 250.00 prints as 750.00. The coalesce keeps
            // the full amount when there are no disposals, since subtracting null would give null;
            // an asset with no prior at all stays null.
            cols << QStringLiteral("case when PRIOR_%1 is null then null else round(PRIOR_%1 - coalesce((select "
                                   "sum(d.Prior_%1) from tblDisposals d where d.Asset_ID = tblAssets.ASSET_ID collate "
                                   "nocase), 0), 2) end as Prior_TAX")
                        .arg(b);
            continue;
        }
        // Every book but Tax reads its own columns under the Tax names the layout prints.
        if (book != 0 && name.endsWith(QLatin1String("tax"), Qt::CaseInsensitive))
            cols << name.left(name.size() - 3) + QLatin1String(LifeBookSuffix[book]) + QStringLiteral(" as ") + name;
        else
            cols << name;
    }
    return cols.join(QStringLiteral(", "));
}

// Returns false when no asset matches, when the projection fails or when it leaves no months, and
// throws when the reports file can't be opened. WhereParams must hold the values for Where before
// the call.
bool TdmLifetimeDepr::FillLifeDep(int ReportYear, int ReportMonth, int BookType, int SortID, bool SecYear,
                                  bool ShortYr1, bool ShortYr2, const QString& Where)
{
    TZelqData& d = *ZelqData();
    // 1.
    AssetCalc = rk::NewCalc(ReportYear, ReportMonth, BookType, SortID, SecYear, ShortYr1, ShortYr2);
    AssetCalc->SetCombinedAsset(true);
    CompanyName = rk::CompanyName();
    UserTextLabel = d.UserLabels(QStringLiteral("USERDEFTEXT_LABEL"));
    UserDateLabel = d.UserLabels(QStringLiteral("USERDEFDATE_LABEL"));
    UserValueLabel = d.UserLabels(QStringLiteral("USERDEFVALUE_LABEL"));
    // A book number outside the tables is pulled to the nearest end, so 9 is treated as 5.
    const int book = std::clamp(BookType, 0, 5);
    // 2., 3.
    tdb::Query qTitle(&d.absCompanyDB);
    qTitle.ReadOnly = true;
    // Assets marked as expensed are left out, so choosing one ends in an empty result and no
    // report.
    qTitle.SetSQL(QStringLiteral("select ") + TitleColumns(book) + QStringLiteral(" from tblAssets ") +
                  AndCondition(Where, QStringLiteral("( (EXPENSED is null) or (EXPENSED = 0) )")));
    rk::BindParams(qTitle, WhereParams);
    qTitle.Open();
    // Emptied before the first early return, so a run that finds nothing can't show the months of
    // an earlier one.
    qLifetime.Clear();
    // The fields are added only once per instance. Their order is the order of the values in
    // AppendRow below, and RptMonth holds a date, not a month number.
    if (!qLifetime.HasField(QStringLiteral("RptYear"))) {
        qLifetime.AddField(QStringLiteral("RptYear"), rep::ValueKind::Number);
        qLifetime.AddField(QStringLiteral("RptMonth"), rep::ValueKind::Date);
        for (const char* f : {"Monthly", "YTD", "ACCUM"})
            qLifetime.AddField(QLatin1String(f), rep::ValueKind::Number);
    }
    if (qTitle.IsEmpty())
        return false;
    Title.clear();
    // Keys are stored in upper case because the lookups in BuildLayout convert their field names
    // the same way. Only the first row of the query is used.
    for (const char* f : TitleFields)
        Title.insert(QString::fromLatin1(f).toUpper(), qTitle.FieldByName(QLatin1String(f)).Value());
    qTitle.Close();
    const QString id = Title.value(QStringLiteral("ASSET_ID")).toString();

    // 4. The lifetime table starts empty.
    const bool wasOpen = d.absReports.IsOpen();
    if (!wasOpen && !d.OpenReportsDB())
        throw tdb::EngineError(tdb::code::General, QStringLiteral("Could not open the reports file."));
    // The table is read back without an asset filter, so months left from an earlier projection
    // would print among the new ones.
    d.absReports.Execute(QStringLiteral("delete from LifeTime"));
    AssetCalc->SetAssetID(id);

    // 5.
    struct LastYear
    {
        TZelqData& d;
        ~LastYear() { d.IsLastCalculatedYear = true; }   // 7.
    } last{d};
    if (!d.CalcProjection(id, book, false, false, false)) {
        if (!wasOpen && d.absReports.IsOpen())
            d.CloseReportsDB();
        return false;
    }
    // 6.
    if (!d.absReports.IsOpen() && !d.OpenReportsDB())
        throw tdb::EngineError(tdb::code::General, QStringLiteral("Could not open the reports file."));
    std::vector<QVariantList> rows;
    try {
        // Row order is the order in which the months were written. The year groups depend on it,
        // because a group breaks whenever RptYear changes. The rows are copied to memory so the
        // file can be closed before the report is built.
        rows = d.absReports.Rows(QStringLiteral("select RptYear, RptMonth, Monthly, YTD, Accum from LifeTime order by rowid"));
    } catch (...) {
        if (!wasOpen)
            d.CloseReportsDB();
        throw;
    }
    if (!wasOpen)
        d.CloseReportsDB();
    for (const QVariantList& r : rows)
        qLifetime.AppendRow({r.value(0).toInt(), DateOf(r.value(1)), r.value(2).toDouble(), r.value(3).toDouble(),
                             r.value(4).toDouble()});
    if (rows.empty())
        return false;
    lblAsset = QStringLiteral("Asset  ") + id + QStringLiteral("  ") + Title.value(QStringLiteral("DESCRIPT")).toString();
    ppLblSumBook = QLatin1String(BookTitle[book]) + QStringLiteral(" Book");
    return true;
}

// True doesn't mean that something was printed: a fill without months skips the layout. The
// calculator is released afterwards, while the report stays available through ppLifeDep().
bool TdmLifetimeDepr::GenerateLifeDepReport(int ReportYear, int ReportMonth, int BookType, int SortID, bool SecYear,
                                            bool ShortYr1, bool ShortYr2, const QString& Where)
{
    if (FillLifeDep(ReportYear, ReportMonth, BookType, SortID, SecYear, ShortYr1, ShortYr2, Where))
        BuildLayout().Print();
    AssetCalc.reset();
    return true;
}

// Each call replaces the former report, so references to the old one become invalid. The report
// reads qLifetime through a pointer and can't outlive this object.
rep::Report& TdmLifetimeDepr::BuildLayout()
{
    fReport = std::make_unique<rep::Report>();
    rep::Report& r = *fReport;
    r.Name = QStringLiteral("ppLifeDep");
    r.DocumentName = QStringLiteral("Lifetime Depreciation");
    rl::LetterPortrait(r);
    rl::PrintSettings(r, QStringLiteral("Lifetime Depreciation.xls"), false);
    r.DataPipeline = &qLifetime;

    rep::Band& head = r.Band(rep::BandType::PageHeader);
    rl::TitleLabels t;
    const double top = rl::AddTitleArea(r, head, t, QStringLiteral("ppLabel63"), QStringLiteral("ppLabelTitle"),
                                        QStringLiteral("lblAsset"), QStringLiteral("ppLblSumBook"),
                                        QStringLiteral("ppLabel103"), QStringLiteral("ppLabelFilter"));
    t.Company->Caption = CompanyName;
    t.Title->Caption = QStringLiteral("Lifetime Depreciation Report");
    // The slot for the date line carries the asset's ID and description here.
    t.Date->Caption = lblAsset;
    t.Book->Caption = ppLblSumBook;
    t.Preparer->Caption = rk::PreparedBy(PreparerName);
    t.Filter->Visible = false;
    if (auto* page = r.Find<rep::SystemVariable>(QStringLiteral("ppSystemVariablePage"))) {
        page->VarType = rep::SystemVarType::PageNo;
        page->Prefix = QStringLiteral("Page: ");
    }
    head.Height = top;

    // The asset's data in the book, on the first page.
    rep::Band& title = r.Band(rep::BandType::Title);
    // "date" is a marker handled by this lambda, not a number picture. An empty format prints the
    // value as text; any other one converts it to a number first, so a null amount is formatted as
    // zero.
    auto text = [&](const char* field, const char* format) -> QString {
        const QVariant v = Title.value(QString::fromLatin1(field).toUpper());
        const QString f = QLatin1String(format);
        if (f == QLatin1String("date")) {
            const QDate dt = DateOf(v);
            return dt.isValid() ? dt.toString(QStringLiteral("MM/dd/yyyy")) : QString();
        }
        if (!f.isEmpty())
            return FormatFloat(f, v.toDouble());
        return v.toString();
    };
    struct Item
    {
        const char* Caption;
        const char* Field;
        const char* Format;
    };
    const Item leftItems[] = {{"Service Date:", "Serv_Date", "date"},  {"Date Acquired:", "Acquired", "date"},
                              {"Dispose Date:", "Disp_Date", "date"},  {"Sales Price:", "SALE_PRICE", "$#.00"},
                              {"Location:", "Location", ""},           {"Group:", "AGroup", ""},
                              {"Department:", "Department", ""}};
    const Item rightItems[] = {{"Cost:", "COST_TAX", "$#.00"},          {"Method:", "Method_Tax", ""},
                               {"Useful Life:", "Life_TAX", "#.0"},     {"Business Use %:", "BUS_TAX", "#.00%"},
                               {"Investment %:", "INV_TAX", "#.00%"},   {"Prior Accum:", "Prior_TAX", "$#.00"},
                               {"Section 179:", "SEC179TAX", "$#.00"},  {"Basis:", "BASIS_TAX", "$#.00"},
                               {"Convention:", "CONVID_TAX", ""}};
    // The two columns of labels keep separate running tops, y on the left and y2 on the right,
    // with 4.5 per line.
    double y = 1;
    for (const Item& i : leftItems) {
        rl::AddLabel(title, QStringLiteral("ppLabelCap") + QLatin1String(i.Field), QLatin1String(i.Caption), 0, y, 36,
                     Qt::AlignLeft, true, 8, 1);
        rl::AddLabel(title, QStringLiteral("ppDBText") + QLatin1String(i.Field), text(i.Field, i.Format), 37, y, 60,
                     Qt::AlignLeft, false, 8, 2);
        y += 4.5;
    }
    const struct
    {
        const char* Name;
        QString Caption;
        const char* Field;
        const char* Format;
    } userItems[] = {{"ppDBText5", UserTextLabel, "USERDEFTEXT", ""},
                     {"ppDBText84", UserDateLabel, "USERDEFDATE", "date"},
                     {"ppDBText85", UserValueLabel, "USERDEFVALUE", "#,#.00"}};
    // The captions of these three come from the user labels read in FillLifeDep, and the lines
    // continue below the left column.
    for (const auto& u : userItems) {
        rl::AddLabel(title, QLatin1String(u.Name), u.Caption + QStringLiteral(":"), 0, y, 36, Qt::AlignLeft, true, 8, 1);
        rl::AddLabel(title, QStringLiteral("ppDBText") + QLatin1String(u.Field), text(u.Field, u.Format), 37, y, 60,
                     Qt::AlignLeft, false, 8, 2);
        y += 4.5;
    }
    double y2 = 1;
    for (const Item& i : rightItems) {
        rl::AddLabel(title, QStringLiteral("ppLabelCap") + QLatin1String(i.Field), QLatin1String(i.Caption), 105, y2, 32,
                     Qt::AlignLeft, true, 8, 1);
        rl::AddLabel(title, QStringLiteral("ppDBText") + QLatin1String(i.Field), text(i.Field, i.Format), 137, y2, 50,
                     Qt::AlignLeft, false, 8, 2);
        y2 += 4.5;
    }
    // The longer column sets the height. Seven fixed and three user lines end at 1 + 10 x 4.5 =
    // 46, the nine on the right at 41.5, so the band is 49 high.
    title.Height = std::max(y, y2) + 3;

    // A group per year with the headings over its months.
    const std::vector<rk::Col> cols = {{"Date", "RptMonth", 35, false, "mmm-yy"},
                                       {"Monthly Depreciation", "Monthly", 40, true, "#,0.00"},
                                       {"YTD", "YTD", 40, true, "#,0.00"},
                                       {"Accumulated Depreciation", "ACCUM", 40, true, "#,0.00"}};
    rep::Group& g = r.AddGroup(QStringLiteral("ppGroupYear"));
    // The break follows the RptYear value of consecutive rows, so each run of equal years gets one
    // set of headings.
    g.SetBreakField(QStringLiteral("RptYear"));
    g.KeepTogether = true;
    g.ReprintHeaderOnNewPage = true;
    rep::Band& det = r.Band(rep::BandType::Detail);
    det.Height = 4.2;
    // The columns start at 20, and their widths add up to 35 + 3 x 40 = 155, the same start and
    // length as the rule below. A changed width needs the rule changed too.
    rk::AddColumns(g.Header(), 2, det, cols, QStringLiteral("ppDBTextLife"), 20);
    rl::AddLine(g.Header(), QStringLiteral("ppLineYear"), 20, 10.5, 155);
    g.Header().Height = 12;
    g.Footer().Height = 2;
    rk::ApplyFontSizes(r);
    return r;
}
