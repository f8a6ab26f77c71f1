/*
 * Builds a depreciation projection for one asset, with a line per projected year and totals below.
 * FillAssetReport selects the asset, runs the projection, and copies its rows from the reports
 * database into kbmMemTable5 while adding up the totals. BuildLayout then turns those members into
 * a page layout, so it must run after the fill. GenerateAssetReport joins the two and prints only
 * when the fill returns true. During the projection a counting message service stands in for the
 * current one, which lets the fill avoid a second message when the user has already been told
 * something.
 */
#include "reports/modules/uAssetReport.h"

#include "app/uConstants.h"
#include "engine/AssetCalc.h"
#include "platform/report/Report.h"
#include "reports/modules/uReportModuleKit.h"
#include "reports/uReportLayouts.h"
#include "reports/uReportSql.h"
#include "store/uAppData.h"
#include "store/uFormatFloat.h"
#include "store/uMessageService.h"
#include "store/uMiscUtils.h"

using tdb::Currency;

namespace {

// Counts what reaches the user while the projection runs, so the module knows whether the
// driver has already said why nothing came of it.
class TCountingMessages : public TMessageService
{
public:
    explicit TCountingMessages(TMessageService& inner) : m_inner(inner) {}
    int MessageBox(const QString& text, const QString& caption, int flags) override
    {
        // Counted before forwarding, so the box is on record even if the inner service throws.
        ++Shown;
        return m_inner.MessageBox(text, caption, flags);
    }
    int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext) override
    {
        ++Shown;
        return m_inner.MessageDlg(text, type, buttons, helpContext);
    }
    bool InputQuery(const QString& caption, const QString& prompt, QString& value, bool secret) override
    {
        ++Shown;
        return m_inner.InputQuery(caption, prompt, value, secret);
    }
    // Beep, cursor and event calls are passed on uncounted, because they give the user no reason
    // for an empty result.
    void Beep() override { m_inner.Beep(); }
    TCursorShape Cursor() const override { return m_inner.Cursor(); }
    void SetCursor(TCursorShape shape) override { m_inner.SetCursor(shape); }
    void ProcessMessages() override { m_inner.ProcessMessages(); }
    int Shown = 0;

private:
    // Held by reference, so the wrapped service has to outlive this object.
    TMessageService& m_inner;
};

// Scope guard: the constructor swaps in a message service and keeps the one it replaced, and the
// destructor puts that one back, even when the projection throws.
struct TInstalled
{
    TMessageService* previous;
    explicit TInstalled(TMessageService* s) : previous(SetMessageService(s)) {}
    ~TInstalled() { SetMessageService(previous); }
};

} // namespace

TdmAssetReport::TdmAssetReport() = default;
TdmAssetReport::~TdmAssetReport() = default;

// Returns true when there is something to print, which includes the case where no asset matched.
// It returns false only when an asset was found but the projection left no rows.
bool TdmAssetReport::FillAssetReport(int ReportYear, int ReportMonth, int BookType, int SortID, bool SecYear,
                                     bool ShortYr1, bool ShortYr2, const QString& Where)
{
    TZelqData& d = *ZelqData();
    // 1.
    AssetCalc = rk::NewCalc(ReportYear, ReportMonth, BookType, SortID, SecYear, ShortYr1, ShortYr2);
    CompanyName = rk::CompanyName();
    // 2.
    const QString sql = QStringLiteral("select Asset_ID, Descript, Serv_Date, Cost_Tax, Method_TAX, Life_Tax, Basis_Tax, "
                                       "AGROUP, LOCATION, TAX_CLASS, GL_EXPENSE from tblAssets") +
                        AndCondition(Where, QStringLiteral("( (EXPENSED is null) or (EXPENSED = 0) )")) +
                        AssetCalc->GetOrderBy();
    // The values below are read by position, so the select list and the a.value(n) indexes must
    // change together.
    const auto assets = d.absCompanyDB.Rows(sql, WhereParams);
    // 3.
    TotalTaxDeduction = TotalStraightLine = TotalAmtDeduction = TotalFinDeduction = Currency();
    kbmMemTable5.Clear();
    // The fields are added on the first run only. Their order must match the value list given to
    // AppendRow.
    if (!kbmMemTable5.HasField(QStringLiteral("Asset_ID"))) {
        kbmMemTable5.AddField(QStringLiteral("Asset_ID"));
        kbmMemTable5.AddField(QStringLiteral("YearEnded"));
        for (const char* f : {"TaxDeduction", "AmtDeduction", "FinancialDeduction", "StraightLineDeduction"})
            kbmMemTable5.AddField(QLatin1String(f), rep::ValueKind::Number);
        for (const char* f : {"Location", "AGroup", "TAX_CLASS"})
            kbmMemTable5.AddField(QLatin1String(f));
    }
    AssetFound = !assets.empty();
    if (!AssetFound)
        return true;   // an expensed or filtered-out asset: the layout prints without rows

    // Only the first row is used. If Where matches several assets, the sort order decides which
    // one is reported.
    const QVariantList& a = assets.front();
    Asset_ID = a.value(0).toString();
    Descript = a.value(1).toString();
    // Keeps just the date part: "2020-03-15 00:00:00" becomes "2020-03-15". A null or unreadable
    // value gives an invalid date, which the layout prints as blank.
    Serv_Date = QDate::fromString(a.value(2).toString().left(10), Qt::ISODate);
    Cost_Tax = a.value(3).toDouble();
    Method_TAX = a.value(4).toString();
    Life_Tax = a.value(5).toDouble();
    Basis_Tax = a.value(6).toDouble();

    // 4.
    AssetCalc->SetAssetID(Asset_ID);
    // Taken before the projection, so that a change in the count afterwards shows it added
    // warnings of its own.
    const int warningsBefore = int(CalcWarnings().size());
    bool ok = false;
    int shown = 0;
    {
        // The wrapper takes the current service before TInstalled replaces it. Destruction runs in
        // reverse, so the old service is back in place before the wrapper goes away.
        TCountingMessages counting(MessageService());
        TInstalled installed(&counting);
        ok = d.CalcProjection(Asset_ID, -1, false, false, false);
        // Copied out because the counter ends with this block.
        shown = counting.Shown;
    }
    const bool said = shown > 0 || int(CalcWarnings().size()) != warningsBefore;
    if (ok) {
        // The reports database is left as it was found: closed again on both the normal and the
        // error path if it was opened here, and left open otherwise.
        const bool wasOpen = d.absReports.IsOpen();
        if (!wasOpen && !d.OpenReportsDB())
            throw tdb::EngineError(tdb::code::General, QStringLiteral("Could not open the reports file."));
        std::vector<QVariantList> rows;
        try {
            rows = d.absReports.Rows(
                QStringLiteral("select Column1, Column2, Column3, Column4, Column5 from Tempdb order by rowid"));
        } catch (...) {
            if (!wasOpen)
                d.CloseReportsDB();
            throw;
        }
        if (!wasOpen)
            d.CloseReportsDB();
        for (const QVariantList& r : rows) {
            // Columns 2 to 5 hold tax, AMT, financial and straight-line amounts, in that order.
            // Rows and totals use the same converted values, so tax amounts of 2,000.00 and
            // 3,200.00 add 5,200.00 to TotalTaxDeduction.
            const Currency tax = Currency::FromDouble(r.value(1).toDouble());
            const Currency amt = Currency::FromDouble(r.value(2).toDouble());
            const Currency fin = Currency::FromDouble(r.value(3).toDouble());
            const Currency st = Currency::FromDouble(r.value(4).toDouble());
            // The last three values leave Location, AGroup and TAX_CLASS empty.
            kbmMemTable5.AppendRow({Asset_ID, r.value(0).toString().left(60), tax.ToDouble(), amt.ToDouble(),
                                    fin.ToDouble(), st.ToDouble(), QString(), QString(), QString()});
            TotalTaxDeduction += tax;
            TotalStraightLine += st;
            TotalAmtDeduction += amt;
            TotalFinDeduction += fin;
        }
    }
    // Tests the rows rather than ok, so a projection that succeeds without producing any years
    // also counts as nothing to print.
    if (kbmMemTable5.RowCount() > 0)
        return true;
    // Nothing to print: say so unless the projection has said why already.
    if (!said)
        ShowMessageDlg(QStringLiteral("Asset ID \"%1\": the projection gave no years to report.").arg(Asset_ID),
                       TMsgDlgType::mtInformation, mbOK);
    return false;
}

bool TdmAssetReport::GenerateAssetReport(int ReportYear, int ReportMonth, int BookType, int SortID, bool SecYear,
                                         bool ShortYr1, bool ShortYr2, const QString& Where)
{
    const bool print = FillAssetReport(ReportYear, ReportMonth, BookType, SortID, SecYear, ShortYr1, ShortYr2, Where);
    if (print)
        BuildLayout().Print();
    // The layout works from copied members, so the calculator is no longer needed after printing.
    AssetCalc.reset();
    return print;
}

// The returned reference belongs to fReport. The next call replaces that report and invalidates
// earlier references.
rep::Report& TdmAssetReport::BuildLayout()
{
    fReport = std::make_unique<rep::Report>();
    rep::Report& r = *fReport;
    r.Name = QStringLiteral("ppIndividualAssetReport");
    r.DocumentName = QStringLiteral("Projection");
    rl::LetterPortrait(r);
    rl::PrintSettings(r, QStringLiteral("Projection.xls"), false);
    kbmMemTable5.Name = QStringLiteral("ppDBPipeline6");
    // The report points at the member table instead of a copy, so the rows must stay in place
    // until printing is done.
    r.DataPipeline = &kbmMemTable5;

    rep::Band& head = r.Band(rep::BandType::PageHeader);
    rl::TitleLabels t;
    double y = rl::AddTitleArea(r, head, t, QStringLiteral("ppLabelCompany"), QStringLiteral("ppLabelTitle"),
                                QStringLiteral("ppLabelDate"), QStringLiteral("ppLabelBook"),
                                QStringLiteral("ppLabelPreparer"), QStringLiteral("ppLabelFilter"));
    t.Company->Caption = CompanyName;
    t.Title->Caption = QStringLiteral("Individual Asset Depreciation Projection Report");
    t.Preparer->Caption = rk::PreparedBy(PreparerName);
    for (rep::Label* l : {t.Date, t.Book, t.Filter})
        l->Visible = false;

    // The asset's tax data.
    auto pair = [&](const QString& name, const QString& caption, const QString& value, double x, double top) {
        // Caption 38 wide, then value 55 wide: a pair at x 0 ends at 93, clear of the right-hand
        // pairs that start at 105.
        rl::AddLabel(head, name + QStringLiteral("Caption"), caption, x, top, 38, Qt::AlignLeft, true, 8, 1);
        rl::AddLabel(head, name, value, x + 38, top, 55, Qt::AlignLeft, false, 8, 2);
    };
    const QString date = Serv_Date.isValid() ? Serv_Date.toString(QStringLiteral("MM/dd/yyyy")) : QString();
    pair(QStringLiteral("ppLabelAssetID"), QStringLiteral("Asset ID:"), Asset_ID, 0, y);
    pair(QStringLiteral("ppLabelDescript"), QStringLiteral("Asset Description:"), Descript, 0, y + 4.5);
    pair(QStringLiteral("ppLabelServDate"), QStringLiteral("Date Placed In Service:"), date, 0, y + 9);
    pair(QStringLiteral("ppLabelMethod"), QStringLiteral("Tax method:"), Method_TAX, 105, y);
    // Without an asset the numeric values stay blank instead of showing a figure that belongs to
    // no asset.
    pair(QStringLiteral("ppLabelLife"), QStringLiteral("Tax Life:"), AssetFound ? FormatFloat("#.0", Life_Tax) : QString(),
         105, y + 4.5);
    pair(QStringLiteral("ppLabelCost"), QStringLiteral("Cost:"), AssetFound ? FormatFloat("#,#.00", Cost_Tax) : QString(),
         105, y + 9);
    pair(QStringLiteral("ppLabelBasis"), QStringLiteral("Tax Basis:"),
         AssetFound ? FormatFloat("#,#.00", Basis_Tax) : QString(), 105, y + 13.5);
    y += 20;

    // Columns find their data by field name, so this order may differ from the table's, where
    // straight line comes last.
    const std::vector<rk::Col> cols = {{"Year Ended", "YearEnded", 40, false, ""},
                                       {"Tax Deduction", "TaxDeduction", 38, true, "#,#.00"},
                                       {"Straight Line Deduction", "StraightLineDeduction", 38, true, "#,#.00"},
                                       {"Amt Deduction", "AmtDeduction", 38, true, "#,#.00"},
                                       {"Financial Deduction", "FinancialDeduction", 38, true, "#,#.00"}};
    rep::Band& det = r.Band(rep::BandType::Detail);
    det.Height = 4.5;
    rk::AddColumns(head, y, det, cols, QStringLiteral("ppDBText"));
    rl::AddLine(head, QStringLiteral("ppLineHead"), 0, y + 9, r.Page.PrintableWidth());
    head.Height = y + 10.5;

    rep::Band& sum = r.Band(rep::BandType::Summary);
    const double x1 = rk::LeftOf(cols, "TaxDeduction");
    // Runs from the left edge of the tax column to the right edge of the last one. The 38 repeats
    // that column's width in cols, so change both together.
    rl::AddLine(sum, QStringLiteral("ppLineTotal"), x1, 0.5, rk::LeftOf(cols, "FinancialDeduction") + 38 - x1);
    rl::AddLabel(sum, QStringLiteral("ppLabelTotal"), QStringLiteral("Total"), 0, 1.5, 38, Qt::AlignLeft, true, 8, 1);
    const struct
    {
        const char* name;
        const char* field;
        Currency value;
    } totals[] = {{"ppLabelTotalTax", "TaxDeduction", TotalTaxDeduction},
                  {"ppLabelTotalSL", "StraightLineDeduction", TotalStraightLine},
                  {"ppLabelTotalAmt", "AmtDeduction", TotalAmtDeduction},
                  {"ppLabelTotalFin", "FinancialDeduction", TotalFinDeduction}};
    // Position and width are looked up by field name, which keeps each total under its column when
    // cols changes.
    for (const auto& k : totals)
        rl::AddLabel(sum, QLatin1String(k.name), FormatFloat("#,#.00", k.value.ToDouble()), rk::LeftOf(cols, k.field), 1.5,
                     rk::WidthOf(cols, k.field), Qt::AlignRight, true, 8, 2);
    sum.Height = 7;

    // 5.
    rk::ApplyFontSizes(r);
    return r;
}
