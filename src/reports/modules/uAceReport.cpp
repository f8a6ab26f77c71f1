/*
 * Works out the ACE depreciation of a report year asset by asset and prints it with a total. The
 * fill step sets up the calculator, reads the assets in sort order and adds a row to the memory
 * table for each printable asset, plus rows for shares of it disposed of in the year. The layout
 * step takes its captions from members the fill has set and its rows from that same table, so the
 * fill must run first. The calculator is released after printing, as the layout does not use it.
 */
#include "reports/modules/uAceReport.h"

#include "engine/AssetCalc.h"
#include "engine/uTaxYear.h"
#include "platform/data/Table.h"
#include "platform/report/Report.h"
#include "reports/modules/uReportModuleKit.h"
#include "reports/uReportLayouts.h"
#include "store/uAppData.h"

#include <algorithm>

TdmAce::TdmAce() = default;
TdmAce::~TdmAce() = default;

namespace {
const std::vector<rk::Col> AceCols = {{"Service Date", "Serv_Date", 30, false, "mm/dd/yyyy"},
                                      {"Description", "Descript", 90, false, ""},
                                      {"ACE Depreciation", "AceDepreciation", 35, true, "#,#.00"}};
} // namespace

// Where is joined straight onto the table name, so it must bring its own leading space and
// keyword, or be empty. WhereParams has to hold its values before the call.
void TdmAce::FillAceReport(int ReportYear, int ReportMonth, int BookType, int SortID, bool SecYear, bool ShortYr1,
                           bool ShortYr2, const QString& Where, const QString& Preparer)
{
    TZelqData& d = *ZelqData();
    // 1., 2.
    PreParerName = Preparer;
    AssetCalc = rk::NewCalc(ReportYear, ReportMonth, BookType, SortID, SecYear, ShortYr1, ShortYr2);
    CompanyName = rk::CompanyName();
    TaxYearText = QStringLiteral("Tax Year: ") + QString::number(ReportYear);
    // 3.
    const auto assets = d.absCompanyDB.Rows(
        QStringLiteral("select Asset_ID, Descript, Serv_Date from tblAssets") + Where + AssetCalc->GetOrderBy(), WhereParams);
    // 4.
    kbmMemTable1.Clear();
    // The fields are added only once, so a second fill does not double them. Rows are appended by
    // position and must keep this order of fields.
    if (!kbmMemTable1.HasField(QStringLiteral("Asset_ID"))) {
        kbmMemTable1.AddField(QStringLiteral("Serv_Date"), rep::ValueKind::Date);
        kbmMemTable1.AddField(QStringLiteral("AceDepreciation"), rep::ValueKind::Number);
        kbmMemTable1.AddField(QStringLiteral("Descript"));
        kbmMemTable1.AddField(QStringLiteral("Asset_ID"));
    }
    TAssetCalc& c = *AssetCalc;
    // If the report tables do not open or no fiscal start is set, fs stays invalid and the year
    // starts on January 1.
    const QDate fs = c.OpenReportTables() ? c.ClientTable()->FieldByName(QStringLiteral("FYR_START")).AsDate() : QDate();
    const int m = fs.isValid() ? fs.month() : 1, day = fs.isValid() ? fs.day() : 1;
    // The day is held to the length of the month, since QDate is invalid for a day the month
    // lacks: a February 29 start becomes February 28 in 2023.
    QDate from(ReportYear, m, std::min(day, QDate(ReportYear, m, 1).daysInMonth()));
    // The first day after the year, which the test of the disposal dates leaves out. With a July 1
    // start, report year 2023 runs from 7/1/2023 up to but not including 7/1/2024.
    QDate next(ReportYear + 1, m, std::min(day, QDate(ReportYear + 1, m, 1).daysInMonth()));
    // The comma operator runs TaxYearDates before its two dates are tested; when both are valid
    // they replace the computed bounds. Testing fs first keeps the client table untouched when it
    // did not open.
    if (QDate s, e; fs.isValid() && (TaxYearDates(*c.ClientTable(), ReportYear, s, e), s.isValid() && e.isValid())) {
        from = s;
        next = e.addDays(1);
    }
    for (const QVariantList& a : assets) {
        c.SetReturnDisposals(false);
        c.SetAssetID(a.value(0).toString());
        if (!c.Ace_IsPrintable())
            continue;
        const QDate serv = QDate::fromString(a.value(2).toString().left(10), Qt::ISODate);
        // The description is cut to 30 characters.
        kbmMemTable1.AppendRow({serv.isValid() ? QVariant(serv) : QVariant(), c.AceDepreciaiton().ToDouble(),
                                a.value(1).toString().left(30), a.value(0).toString().left(20)});
        // A share sold off the asset in the year has its own ACE depreciation.
        for (bool more = c.PartialDisposalsFirst(); more; more = c.PartialDisposalsNext()) {
            // From here the date and the depreciation are those of the current disposed share, no
            // longer those of the asset.
            c.SetReturnDisposals(true);
            const QDate dd = c.DisposedDate();
            // A share gets a row only if it was disposed of within the year and its depreciation
            // is not zero. Its text is 14 characters of the description plus the 16 of the suffix,
            // which just fills the 30 allowed.
            if (dd.isValid() && from <= dd && dd < next && c.AceDepreciaiton() != tdb::Currency())
                kbmMemTable1.AppendRow({serv.isValid() ? QVariant(serv) : QVariant(), c.AceDepreciaiton().ToDouble(),
                                        (a.value(1).toString().left(14) + QStringLiteral(" - part disposed")).left(30),
                                        a.value(0).toString().left(20)});
        }
        c.SetReturnDisposals(false);
    }
}

bool TdmAce::GenerateAceReport(int ReportYear, int ReportMonth, int BookType, int SortID, bool SecYear, bool ShortYr1,
                               bool ShortYr2, const QString& Where, const QString& Preparer)
{
    FillAceReport(ReportYear, ReportMonth, BookType, SortID, SecYear, ShortYr1, ShortYr2, Where, Preparer);
    BuildLayout().Print();
    AssetCalc.reset();
    return true;
}

rep::Report& TdmAce::BuildLayout()
{
    fReport = std::make_unique<rep::Report>();
    rep::Report& r = *fReport;
    r.Name = QStringLiteral("ppAceReport");
    r.DocumentName = QStringLiteral("Adjusted Current Earnings Worksheet");
    rl::LetterPortrait(r);
    rl::PrintSettings(r, QStringLiteral("Adjusted Current Earnings ACE.xls"), false);
    // The report keeps a pointer to the member table, so this object must outlive the report.
    r.DataPipeline = &kbmMemTable1;

    rep::Band& head = r.Band(rep::BandType::PageHeader);
    rl::TitleLabels t;
    double y = rl::AddTitleArea(r, head, t, QStringLiteral("ppLabel5"), QStringLiteral("ppLabelTitle"),
                                QStringLiteral("ppLabel7"), QStringLiteral("ppLabelBook"), QStringLiteral("ppLabel6"),
                                QStringLiteral("ppLabelFilter"));
    t.Company->Caption = CompanyName;
    t.Title->Caption = QStringLiteral("Adjusted Current Earnings Worksheet");
    t.Date->Caption = TaxYearText;
    t.Preparer->Caption = rk::PreparedBy(PreParerName);
    t.Book->Visible = false;
    t.Filter->Visible = false;
    rl::AddLabel(head, QStringLiteral("ppLabelTransfer"),
                 QStringLiteral("Transfer the ACE Depreciation from this worksheet to IRS Form 4626 ACE Worksheet"), 0, y,
                 r.Page.PrintableWidth(), Qt::AlignHCenter, false, 8, 0);
    y += 6;

    rep::Band& det = r.Band(rep::BandType::Detail);
    det.Height = 4.5;
    // The three columns are 30, 90 and 35 wide, 155 together, which is the length of the heading
    // line; x0 moves them all in from the left edge.
    const double x0 = 20;
    rk::AddColumns(head, y, det, AceCols, QStringLiteral("ppDBText"), x0);
    rl::AddLine(head, QStringLiteral("ppLineHead"), x0, y + 9, 155);
    head.Height = y + 10.5;
    // The three headings take the label font size, the texts and the total the data size.

    rep::Band& sum = r.Band(rep::BandType::Summary);
    const double x = rk::LeftOf(AceCols, "AceDepreciation", x0);
    rl::AddLine(sum, QStringLiteral("ppLineTotal"), x, 0.5, 34);
    rl::AddLabel(sum, QStringLiteral("ppLabelTotal"), QStringLiteral("Total"), x0, 1.5, 60, Qt::AlignLeft, true, 8, 0);
    rl::AddSum(sum, QStringLiteral("ppDBCalcAce"), QStringLiteral("AceDepreciation"), x, 1.5,
               rk::WidthOf(AceCols, "AceDepreciation"));
    sum.Height = 7;
    rk::ApplyFontSizes(r);
    return r;
}
