/*
 * Lists the adjustments of one book that fall in a fiscal or short year and prints them with their
 * total. The fill step settles the sort, the book and the period, queries the company database and
 * copies the result into the member table; it also composes the heading texts. The layout step
 * only reads that table and those texts, so it follows the fill. ShortYr1 and ShortYr2 must be set
 * before the run, because they are handed to the calculator and can replace the period.
 */
#include "reports/modules/uAnnualAdjustmentsReport.h"

#include "app/uConstants.h"
#include "engine/AssetCalc.h"
#include "engine/uTaxYear.h"
#include "platform/data/Table.h"
#include "platform/report/Report.h"
#include "reports/modules/uReportModuleKit.h"
#include "reports/uReportLayouts.h"
#include "reports/uReportNames.h"
#include "reports/uReportSql.h"
#include "store/uAppData.h"
#include "store/uMiscUtils.h"

TdmAnnualAdjustmentsReport::TdmAnnualAdjustmentsReport() = default;
TdmAnnualAdjustmentsReport::~TdmAnnualAdjustmentsReport() = default;

namespace {
// Indexed by the book number, so the order must agree with the numbering of the book type.
const char* const BookSx[6] = {"TAX", "AMT", "FIN", "ACE", "ST", "OT"};
const std::vector<rk::Col> AdjCols = {{"Asset ID", "adj_asset_id", 22, false, ""},
                                      {"Asset Description", "adj_description", 60, false, ""},
                                      {"Adjustment  Type", "adj_type", 55, false, ""},
                                      {"Adjustment Date", "adj_date", 28, false, "mm/dd/yyyy"},
                                      {"Adjustment Amount", "adj_amount", 34, true, "#,#.00"}};
} // namespace

void TdmAnnualAdjustmentsReport::FillAnnualAdjustments(int ReportYear, int, int BookType, int SortID, const QString&)
{
    TZelqData& d = *ZelqData();
    // 1.
    fSortID = SortID == 0 || SortID == 1 ? SortID : 0;
    // 2. The calculator serves for the book's name.
    const int book = std::clamp(BookType, 0, 5);
    AssetCalc = rk::NewCalc(ReportYear, 12, book, fSortID, false, ShortYr1, ShortYr2);
    if (!AssetCalc->OpenReportTables())
        throw tdb::EngineError(tdb::code::General, QStringLiteral("Could not open report tables!"));
    // The fiscal year the heading names, or the short year of a short-year run.
    tdb::Table& client = *AssetCalc->ClientTable();
    auto cdate = [&](const char* n) { return client.FieldByName(QLatin1String(n)).AsDate(); };
    const QDate fs = cdate("FYR_START");
    const int m = fs.isValid() ? fs.month() : 1, day = fs.isValid() ? fs.day() : 1;
    // The day is cut to the length of the month so that the date is valid: a February 29 start
    // gives February 28 in 2023.
    PeriodStart = QDate(ReportYear, m, std::min(day, QDate(ReportYear, m, 1).daysInMonth()));
    // Twelve months on, less a day: a start of 7/1/2023 ends on 6/30/2024.
    PeriodEnd = PeriodStart.addMonths(12).addDays(-1);
    // The dates of TaxYearDates take the place of the computed ones, but only if both are valid.
    if (QDate s, e; (TaxYearDates(client, ReportYear, s, e), s.isValid() && e.isValid())) {
        PeriodStart = s;
        PeriodEnd = e;
    }
    // Short years come last because they override the full year. A short year counts only when its
    // flag is set and both of its dates are filled in; otherwise the period found above stays. The
    // first one wins if both qualify.
    if (ShortYr1 && cdate("ShortYrSt").isValid() && cdate("ShortYrEn").isValid()) {
        PeriodStart = cdate("ShortYrSt");
        PeriodEnd = cdate("ShortYrEn");
    } else if (ShortYr2 && cdate("ShortYrSt2").isValid() && cdate("ShortYrEn2").isValid()) {
        PeriodStart = cdate("ShortYrSt2");
        PeriodEnd = cdate("ShortYrEn2");
    }
    // 3., 4. An adjustment whose asset is gone keeps its own asset ID.
    const QString amount = QStringLiteral("a.Adj_") + QLatin1String(BookSx[book]);
    // AID is the last key in both orders, so adjustments with the same asset and date come out in
    // a fixed order.
    const QString order = fSortID == 1 ? QStringLiteral(" order by a.Adj_Date, a.Asset_ID, a.AID")
                                       : QStringLiteral(" order by a.Asset_ID, a.Adj_Date, a.AID");
    // The left join keeps adjustments without an asset, and for those EXPENSED is null, which the
    // condition lets through. Requiring EXPENSED = 0 alone would drop them. Adjustments of
    // expensed assets and those with a zero amount in this book are left out.
    const auto rows = d.absCompanyDB.Rows(
        QStringLiteral("select a.Asset_ID as adj_asset_id, b.DESCRIPT as adj_description, a.Adj_Type, a.Adj_Date, ") +
            amount +
            QStringLiteral(" as adj_amount from tblAdjustments a left join tblAssets b on a.Asset_ID = b.ASSET_ID "
                           "collate nocase where ") +
            amount +
            QStringLiteral(" <> 0 and a.Adj_Date >= :start and a.Adj_Date <= :end and "
                           "( (b.EXPENSED is null) or (b.EXPENSED = 0) )") +
            order,
        {{QStringLiteral("start"), IsoDate(PeriodStart)}, {QStringLiteral("end"), IsoDate(PeriodEnd)}});
    kbmMemTableAnnualAdj.Clear();
    if (!kbmMemTableAnnualAdj.HasField(QStringLiteral("adj_asset_id"))) {
        kbmMemTableAnnualAdj.AddField(QStringLiteral("adj_asset_id"));
        kbmMemTableAnnualAdj.AddField(QStringLiteral("adj_description"));
        kbmMemTableAnnualAdj.AddField(QStringLiteral("adj_type"));
        kbmMemTableAnnualAdj.AddField(QStringLiteral("adj_date"), rep::ValueKind::Date);
        kbmMemTableAnnualAdj.AddField(QStringLiteral("adj_amount"), rep::ValueKind::Number);
    }
    // An error while copying rows or composing the texts is shown and then thrown on, so the
    // caller never goes on to print a half-filled table. Errors of the query above pass out
    // without a message from here.
    try {
        // 5. Values longer than a column are cut to its width.
        for (const QVariantList& r : rows) {
            const QDate date = QDate::fromString(r.value(3).toString().left(10), Qt::ISODate);
            // The values are appended by position, in the order of the fields above. The amount
            // goes through Currency so that the total adds up values of that precision.
            kbmMemTableAnnualAdj.AppendRow({r.value(0).toString().left(10), r.value(1).toString().left(100),
                                            r.value(2).toString().left(100), date.isValid() ? QVariant(date) : QVariant(),
                                            tdb::Currency::FromDouble(r.value(4).toDouble()).ToDouble()});
        }
        // 6.
        BookSortText = AssetCalc->BookName() + QStringLiteral(" Book, Sort by ") + GetSortCaption(fSortID);
        PeriodText = QStringLiteral("For the Year Ended ") + PeriodEnd.toString(QStringLiteral("M/d/yyyy"));
    } catch (const std::exception& e) {
        ShowAppMessage(QString::fromUtf8(e.what()), MB_ICONERROR);
        throw;
    }
}

bool TdmAnnualAdjustmentsReport::GenerateAnnualAdjustmentsReport(int ReportYear, int ReportMonth, int BookType,
                                                                 int SortID, const QString& FilterSql)
{
    // Frees the calculator on each way out, including an exception from the fill. It holds a
    // reference to the member, so it resets the member itself.
    struct Free
    {
        std::unique_ptr<TAssetCalc>& c;
        ~Free() { c.reset(); }
    } freeCalc{AssetCalc};
    FillAnnualAdjustments(ReportYear, ReportMonth, BookType, SortID, FilterSql);
    // A failure in layout or printing is shown and goes no further, so the result is still true; a
    // failure in the fill leaves the method as an exception.
    try {
        BuildLayout().Print();
    } catch (const std::exception& e) {
        ShowAppMessage(QString::fromUtf8(e.what()), MB_ICONERROR);
    }
    return true;
}

rep::Report& TdmAnnualAdjustmentsReport::BuildLayout()
{
    fReport = std::make_unique<rep::Report>();
    rep::Report& r = *fReport;
    r.Name = QStringLiteral("ppAnnualAdjustmentsReport");
    r.DocumentName = QStringLiteral("Annual Adjustments");
    rl::LetterPortrait(r);
    rl::PrintSettings(r, QStringLiteral("Annual Adjustments.xls"), true);
    r.DataPipeline = &kbmMemTableAnnualAdj;

    rep::Band& head = r.Band(rep::BandType::PageHeader);
    rl::TitleLabels t;
    const double y = rl::AddTitleArea(r, head, t, QStringLiteral("ppLabelCompany"), QStringLiteral("ppLabelTitle"),
                                      QStringLiteral("ppLabelPeriod"), QStringLiteral("ppLabelBookSort"),
                                      QStringLiteral("ppLabelPreparer"), QStringLiteral("ppLabelFilter"));
    t.Company->Caption = rk::CompanyName();
    t.Title->Caption = QStringLiteral("Annual Asset Adjustments Report");
    t.Date->Caption = PeriodText;
    t.Book->Caption = BookSortText;
    t.Preparer->Visible = false;
    t.Filter->Visible = false;

    rep::Band& det = r.Band(rep::BandType::Detail);
    det.Height = 4.5;
    rk::AddColumns(head, y, det, AdjCols, QStringLiteral("ppDBText"));
    rl::AddLine(head, QStringLiteral("ppLineHead"), 0, y + 9, r.Page.PrintableWidth());
    head.Height = y + 10.5;

    rep::Band& sum = r.Band(rep::BandType::Summary);
    const double x = rk::LeftOf(AdjCols, "adj_amount");
    const double w = rk::WidthOf(AdjCols, "adj_amount");
    rl::AddLine(sum, QStringLiteral("ppLineTotal"), x, 0.5, w);
    // Starts at the type column, at 22 + 60 = 82, and ends at 142, clear of the amount column that
    // begins at 165.
    rl::AddLabel(sum, QStringLiteral("ppLabelTotal"), QStringLiteral("Total Adjustments:"), rk::LeftOf(AdjCols, "adj_type"),
                 1.5, 60, Qt::AlignLeft, true, 8, 1);
    rl::AddSum(sum, QStringLiteral("ppDBCalcTotal"), QStringLiteral("adj_amount"), x, 1.5, w);
    sum.Height = 7;
    rk::ApplyFontSizes(r);
    return r;
}
