/*
 * Lists the assets with their minimum tax and regular tax deductions and the adjustment between
 * them, with totals at the end. FillMinTaxReport selects the assets in service by the end of the
 * fiscal year, points one calculator at each in turn and stores the results as plain rows in
 * kbmMemTable3. BuildLayout binds the report to those rows and needs the texts the fill has set.
 * GenerateMinTaxReport calls them in that order and then drops the calculator.
 */
#include "reports/modules/uMinTax.h"

#include "engine/AssetCalc.h"
#include "engine/uTaxYear.h"
#include "platform/data/Table.h"
#include "platform/report/Report.h"
#include "reports/modules/uReportModuleKit.h"
#include "reports/uReportLayouts.h"
#include "reports/uReportSql.h"
#include "store/uAppData.h"

// Defined here, where the types held by the unique_ptr members are complete.
TdmMinTax::TdmMinTax() = default;
TdmMinTax::~TdmMinTax() = default;

namespace {
// The field names must match those added to kbmMemTable3 below. Totals find their place by field
// name, so a moved or resized column takes its total along.
const std::vector<rk::Col> MinTaxCols = {{"Description", "Descript", 36, false, ""},
                                         {"Service Date", "Serv_Date", 17, false, "mm/dd/yyyy"},
                                         {"Basis", "Basis_Amt", 21, true, "#,#.00"},
                                         {"AMT Type", "Amt_Type", 12, false, ""},
                                         {"AMT Method", "Method_Amt", 14, false, ""},
                                         {"AMT Life", "Life_Amt", 11, true, "#.0"},
                                         {"AMT Accumulated", "AmtAccumulated", 22, true, "#,#.00"},
                                         {"AMT Deduction", "AmtDeduction", 22, true, "#,#.00"},
                                         {"Tax Deduction", "TaxDeduction", 22, true, "#,#.00"},
                                         {"Adjustment", "Adjustment", 22, true, "#,#.00"}};
// Amt_Life is numeric too but is not summed, as a total of lives would say nothing.
const char* const MinTaxSums[] = {"Basis_Amt", "AmtAccumulated", "AmtDeduction", "TaxDeduction", "Adjustment"};
} // namespace

// Throws when the report tables can't be opened, which has to come first because the fiscal year
// start is read from the client table.
void TdmMinTax::FillMinTaxReport(int ReportYear, int ReportMonth, int BookType, int SortID, bool SecYear,
                                 bool ShortYr1, bool ShortYr2, const QString& Preparer)
{
    TZelqData& d = *ZelqData();
    // 1.
    Preparername = Preparer;
    AssetCalc = rk::NewCalc(ReportYear, ReportMonth, BookType, SortID, SecYear, ShortYr1, ShortYr2);
    CompanyName = rk::CompanyName();
    if (!AssetCalc->OpenReportTables())
        throw tdb::EngineError(tdb::code::General, QStringLiteral("Could not open report tables!"));
    // 2. In service before the fiscal year that follows the report year starts.
    const QDate fs = AssetCalc->ClientTable()->FieldByName(QStringLiteral("FYR_START")).AsDate();
    const int m = fs.isValid() ? fs.month() : 1, day = fs.isValid() ? fs.day() : 1;
    // The day is limited to the length of the month, because February 29 doesn't exist in most
    // years. A July 1 start and report year 2023 give July 1, 2024 as the first day after the
    // year.
    QDate next(ReportYear + 1, m, std::min(day, QDate(ReportYear + 1, m, 1).daysInMonth()));
    // When the tax year has a valid end date, the day after it replaces the computed one: an end
    // of December 31, 2023 gives January 1, 2024.
    if (QDate s, e; (TaxYearDates(*AssetCalc->ClientTable(), ReportYear, s, e), e.isValid()))
        next = e.addDays(1);
    // The loop below reads these columns by position, so new ones belong at the end of the list.
    // An asset without a service date fails the comparison and is not listed.
    const auto assets = d.absCompanyDB.Rows(
        QStringLiteral("select Asset_ID, Descript, Serv_Date, Basis_Amt, Amt_Type, Life_Amt, Method_AMT, AGROUP, "
                       "LOCATION, GL_EXPENSE, TAX_CLASS from tblAssets where SERV_DATE < :next and "
                       "( (EXPENSED is null) or (EXPENSED = 0) )") +
            AssetCalc->GetOrderBy(),
        {{QStringLiteral("next"), IsoDate(next)}});

    kbmMemTable3.Clear();
    // Added once per instance, in the same order as the twelve values of AppendRow below; the two
    // lists must be changed together.
    if (!kbmMemTable3.HasField(QStringLiteral("Descript"))) {
        using rep::ValueKind;
        kbmMemTable3.AddField(QStringLiteral("Descript"));
        kbmMemTable3.AddField(QStringLiteral("Serv_Date"), ValueKind::Date);
        for (const char* f : {"Basis_Amt", "AmtAccumulated", "AmtDeduction", "TaxDeduction", "Adjustment"})
            kbmMemTable3.AddField(QLatin1String(f), ValueKind::Number);
        kbmMemTable3.AddField(QStringLiteral("Amt_Type"));
        kbmMemTable3.AddField(QStringLiteral("Life_Amt"), ValueKind::Number);
        kbmMemTable3.AddField(QStringLiteral("Method_Amt"));
        kbmMemTable3.AddField(QStringLiteral("Location"));
        kbmMemTable3.AddField(QStringLiteral("AmtMethod"), ValueKind::Number);
    }
    // 3.
    const QDate from(ReportYear, m, std::min(day, QDate(ReportYear, m, 1).daysInMonth()));
    TAssetCalc& c = *AssetCalc;
    for (const QVariantList& a : assets) {
        c.SetReturnDisposals(false);
        c.SetAssetID(a.value(0).toString());
        const QDate serv = QDate::fromString(a.value(2).toString().left(10), Qt::ISODate);
        // Reads the amounts from the calculator at the moment of the call, so the same lambda
        // serves the asset itself and then each sold share the calculator has moved to.
        auto row = [&](const QString& descript) {
            kbmMemTable3.AppendRow({descript.left(35), serv.isValid() ? QVariant(serv) : QVariant(),
                                    c.BasisMinTax().ToDouble(), c.AmtAccumulated().ToDouble(), c.AmtDeduction().ToDouble(),
                                    c.TaxDeduction().ToDouble(), c.Adjustment().ToDouble(), a.value(4).toString().left(20),
                                    a.value(5).toDouble(), a.value(6).toString().left(20), a.value(8).toString().left(20),
                                    0.0});
        };
        // The asset's own row and those of its sold shares are decided separately, so a share can
        // be listed even when the asset is not.
        if (c.Alt_MinTax_Printable())
            row(a.value(1).toString());
        // A share sold off the asset in the year has its own deductions and adjustment.
        for (bool more = c.PartialDisposalsFirst(); more; more = c.PartialDisposalsNext()) {
            c.SetReturnDisposals(true);
            const QDate dd = c.DisposedDate();
            // The first day of the year counts and the day after its end doesn't: with a July 1,
            // 2023 start and a next of July 1, 2024, a sale on June 30, 2024 is listed and one on
            // July 1 is not. A share with neither deduction adds nothing and is skipped.
            if (dd.isValid() && from <= dd && dd < next && (c.TaxDeduction() != tdb::Currency() || c.AmtDeduction() != tdb::Currency()))
                row(a.value(1).toString().left(20) + QStringLiteral(" - part disposed"));
        }
        c.SetReturnDisposals(false);
    }
    // 4.
    TaxYearText = QStringLiteral("Tax Year: ") + QString::number(AssetCalc->ReportYear());
}

// Prints even when no asset qualified, and returns true in that case as well. The calculator can
// go after printing because the rows hold copies of its amounts.
bool TdmMinTax::GenerateMinTaxReport(int ReportYear, int ReportMonth, int BookType, int SortID, bool SecYear,
                                     bool ShortYr1, bool ShortYr2, const QString& Preparer)
{
    FillMinTaxReport(ReportYear, ReportMonth, BookType, SortID, SecYear, ShortYr1, ShortYr2, Preparer);
    BuildLayout().Print();
    AssetCalc.reset();
    return true;
}

// Replaces any earlier report, which ends the life of references to it. The report points at
// kbmMemTable3, so this object must outlive it.
rep::Report& TdmMinTax::BuildLayout()
{
    fReport = std::make_unique<rep::Report>();
    rep::Report& r = *fReport;
    r.Name = QStringLiteral("ppAltMinTax");
    r.DocumentName = QStringLiteral("Alternative Minimum Tax");
    rl::LetterPortrait(r);
    rl::PrintSettings(r, QStringLiteral("Alternative Minimum Tax.xls"), true);
    kbmMemTable3.Name = QStringLiteral("ppDBPipeline4");
    r.DataPipeline = &kbmMemTable3;

    rep::Band& head = r.Band(rep::BandType::PageHeader);
    rl::TitleLabels t;
    double y = rl::AddTitleArea(r, head, t, QStringLiteral("ppLabelCompany"), QStringLiteral("ppLabelTitle"),
                                QStringLiteral("ppLabel1"), QStringLiteral("ppLabelBook"),
                                QStringLiteral("ppLabelPreparer"), QStringLiteral("ppLabelFilter"));
    t.Company->Caption = CompanyName;
    t.Title->Caption = QStringLiteral("Adjustments For Alternative Minimum Tax");
    t.Date->Caption = TaxYearText;
    t.Preparer->Caption = rk::PreparedBy(Preparername);
    // The report sets two books side by side, so the title area's line for a single book is
    // hidden.
    t.Book->Visible = false;
    t.Filter->Visible = false;

    rep::Band& det = r.Band(rep::BandType::Detail);
    det.Height = 4.5;
    // The headings go into the page header below the title area, so they repeat on each page; the
    // rule and the band height are measured from the same y.
    rk::AddColumns(head, y, det, MinTaxCols, QStringLiteral("ppDBText"));
    rl::AddLine(head, QStringLiteral("ppLineHead"), 0, y + 9, r.Page.PrintableWidth());
    head.Height = y + 10.5;

    rep::Band& sum = r.Band(rep::BandType::Summary);
    // The label takes the space left of the first summed column, where description and service
    // date use 36 + 17 = 53, and the rule runs from there to the right margin.
    const double x = rk::LeftOf(MinTaxCols, "Basis_Amt");
    rl::AddLine(sum, QStringLiteral("ppLineTotal"), x, 0.5, r.Page.PrintableWidth() - x);
    rl::AddLabel(sum, QStringLiteral("ppLabelTotal"), QStringLiteral("Adjustments Total:"), 0, 1.5, x, Qt::AlignLeft,
                 true, 8, 1);
    for (const char* f : MinTaxSums)
        rl::AddSum(sum, QStringLiteral("ppDBCalc") + QLatin1String(f), QLatin1String(f), rk::LeftOf(MinTaxCols, f), 1.5,
                   rk::WidthOf(MinTaxCols, f));
    sum.Height = 7;
    rk::ApplyFontSizes(r);
    return r;
}
