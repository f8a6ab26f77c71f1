/*
 * Reads one asset, its costs and its partial disposals from the company database and prints them
 * as a one-asset report. FillPartials leaves the asset's own values in plain members and puts one
 * row per disposal into dbPartials. BuildLayout then copies the members into fixed captions, while
 * the detail lines and the totals are bound to the dbPartials fields by name. Filling must
 * therefore come before building, the order GeneratePartialsReport keeps. The six books are
 * handled by index throughout, so index b means the same book in the suffixes, captions, selected
 * columns and cost arrays.
 */
#include "reports/modules/uPartialDisposalsReport.h"

#include "platform/data/Database.h"
#include "platform/report/Devices.h"
#include "platform/report/Report.h"
#include "reports/modules/uReportModuleKit.h"
#include "reports/uReportLayouts.h"
#include "store/uAppData.h"
#include "store/uFormatFloat.h"

TdmPartialsReport::TdmPartialsReport() = default;
TdmPartialsReport::~TdmPartialsReport() = default;

namespace {
// The order here must match the book order of the select lists in FillPartials, because their
// results are read by position. The suffixes also form the COST_ field names that tie the layout
// to dbPartials.
const char* const BookSx[6] = {"TAX", "AMT", "FIN", "ACE", "ST", "OT"};
const char* const BookCaption[6] = {"Tax", "AMT", "Financial", "Ace", "State", "Other"};
const char* const KeptFlags[6] = {"OPT_BK_TAX", "OPT_BK_AMT", "OPT_BK_FIN", "OPT_BK_ACE", "OPT_BK_ST", "OPT_BK_OT"};
// Six book columns follow the first one, so book 0 starts at 36, book 5 at 36 + 5 * 22 = 146 and
// the sales price at 168, ending at 191.
constexpr double FirstW = 36, BookW = 22, SaleW = 23;
double BookLeft(int b) { return FirstW + b * BookW; }
constexpr double SaleLeft = FirstW + 6 * BookW;
const QString Money = QStringLiteral("$#.00");
} // namespace

void TdmPartialsReport::FillPartials(const QString& AssetID)
{
    TZelqData& d = *ZelqData();
    tdb::Database& db = d.absCompanyDB;
    CompanyName = rk::CompanyName();
    const tdb::Params id{{QStringLiteral("asset_id"), AssetID}};
    // The ID is matched without regard to letter case, and the spelling stored in the table then
    // replaces the one passed in. When no asset is found, the passed ID is kept, the description
    // and date stay empty and the costs are 0.
    const auto asset = db.Rows(QStringLiteral("select ASSET_ID, DESCRIPT, SERV_DATE, COST_TAX, COST_AMT, COST_FIN, "
                                              "COST_ACE, COST_ST, COST_OT from tblAssets where ASSET_ID = :asset_id "
                                              "collate nocase limit 1"),
                               id);
    // Each book's cost before any partial disposal: the pre-change row when there is one.
    QStringList cols;
    // The fallback works book by book, so a null in one pre-change column takes only that book
    // from the asset. With 10000 stored before the change and 7000 on the asset, the total is
    // 10000 and the remaining cost 7000; without a pre-change row both are 7000.
    for (const char* b : BookSx)
        cols << QStringLiteral("COALESCE(d.Cost_%1, a.Cost_%1)").arg(QLatin1String(b));
    // The left join keeps the asset's row even when tblDispAssetVals has none for it; an inner
    // join would return nothing and turn all the total costs into 0.
    const auto totals = db.Rows(QStringLiteral("select %1 from tblAssets a left join tblDispAssetVals d on d.Asset_ID = "
                                               "a.ASSET_ID collate nocase where a.ASSET_ID = :asset_id collate nocase "
                                               "limit 1")
                                    .arg(cols.join(QStringLiteral(", "))),
                                id);
    const auto kept = db.Rows(QStringLiteral("select OPT_BK_TAX, OPT_BK_AMT, OPT_BK_FIN, OPT_BK_ACE, OPT_BK_ST, OPT_BK_OT "
                                             "from tblClient limit 1"));
    (void)KeptFlags;
    Asset_ID = asset.empty() ? AssetID : asset.front().value(0).toString();
    Descript = asset.empty() ? QString() : asset.front().value(1).toString();
    Serv_Date = asset.empty() ? QDate() : QDate::fromString(asset.front().value(2).toString().left(10), Qt::ISODate);
    for (int b = 0; b < 6; ++b) {
        // A book that is not kept shows 0 in both arrays even if the asset has a cost stored for
        // it. If tblClient has no row, no book counts as kept.
        const bool k = !kept.empty() && kept.front().value(b).toBool();
        TotalCost[size_t(b)] = k && !totals.empty() ? totals.front().value(b).toDouble() : 0.0;
        // The ID, description and service date take columns 0 to 2, so book b is at 3 + b; the
        // last book, 5, reads column 8, COST_OT.
        RemainingCost[size_t(b)] = k && !asset.empty() ? asset.front().value(3 + b).toDouble() : 0.0;
    }

    dbPartials.Clear();
    // The fields are defined on the first fill only, so filling the same instance again replaces
    // the rows without adding the fields twice.
    if (!dbPartials.HasField(QStringLiteral("Asset_ID"))) {
        dbPartials.AddField(QStringLiteral("Asset_ID"));
        dbPartials.AddField(QStringLiteral("Disp_Date"), rep::ValueKind::Date);
        for (const char* b : BookSx)
            dbPartials.AddField(QStringLiteral("COST_") + QLatin1String(b), rep::ValueKind::Number);
        dbPartials.AddField(QStringLiteral("Sale_Price"), rep::ValueKind::Number);
        dbPartials.AddField(QStringLiteral("Notes"));
    }
    // The selected columns stand in the same order as the fields defined above, because AppendRow
    // takes its values by position. AID settles the order of disposals made on the same date.
    for (const QVariantList& r :
         db.Rows(QStringLiteral("select Asset_ID, Disp_Date, Cost_TAX, Cost_AMT, Cost_FIN, Cost_ACE, Cost_ST, Cost_OT, "
                                "Sale_Price, Notes from tblDisposals where asset_id = :asset_id collate nocase "
                                "order by Disp_date, AID"),
                 id)) {
        // Only the first ten characters are parsed, so a time after the date is ignored. A missing
        // or unreadable date goes into the row as null, not as an invalid date.
        const QDate dd = QDate::fromString(r.value(1).toString().left(10), Qt::ISODate);
        QVariantList row{r.value(0).toString(), dd.isValid() ? QVariant(dd) : QVariant()};
        // Columns 2 to 7 are the six book costs and 8 is the sales price; a null amount becomes 0
        // here and so adds nothing to the totals.
        for (int i = 2; i <= 8; ++i)
            row << r.value(i).toDouble();
        row << r.value(9).toString();
        dbPartials.AppendRow(row);
    }
}

bool TdmPartialsReport::GeneratePartialsReport(const QString& AssetID)
{
    FillPartials(AssetID);
    // Its plain-text export stays on offer here, whatever other report runs took away.
    rep::DeviceRegistry::Instance().Restore(QStringLiteral("TextFile"));
    BuildLayout().Print();
    return true;
}

// Each call builds a new report and replaces the one held in fReport, so a reference from an
// earlier call is no longer valid. Asset_ID, the costs and the other captions are fixed at this
// moment; a later fill does not change them.
rep::Report& TdmPartialsReport::BuildLayout()
{
    fReport = rk::NewListReport(QStringLiteral("ppPartialsReport"), QStringLiteral("Partial Disposals Report"),
                                QStringLiteral("Partial Disposals Report.xls"), dbPartials, QStringLiteral("dbPartials"));
    rep::Report& r = *fReport;

    rep::Band& head = r.Band(rep::BandType::PageHeader);
    const double w = r.Page.PrintableWidth();
    rl::AddLabel(head, QStringLiteral("ppLabel63"), CompanyName, 0, 0, w, Qt::AlignHCenter, true, 10, 0);
    rl::AddLabel(head, QStringLiteral("ppLabelTitle"), QStringLiteral("Partial Disposals"), 0, 5.5, w, Qt::AlignHCenter,
                 true, 11, 0);
    rk::AddCreatedDate(head, 12);
    rk::AddPageText(head, rep::SystemVarType::PageNo, w - 40, 12, 40).Prefix = QStringLiteral("Page: ");
    head.Height = 18;

    // The asset: identity, its costs before the disposals and what remains.
    rep::Group& g = r.AddGroup(QStringLiteral("ppGroupAsset"));
    // The rows are selected for a single asset, so this group serves to place the asset's costs
    // above the disposal lines and the totals below them.
    g.SetBreakField(QStringLiteral("Asset_ID"));
    rep::Band& gh = g.Header();
    rk::AddAssetIdentity(gh, Asset_ID, Serv_Date, Descript);
    const double yb = 12;
    for (int b = 0; b < 6; ++b)
        rl::AddLabel(gh, QStringLiteral("ppLabelBook") + QLatin1String(BookSx[b]), QLatin1String(BookCaption[b]), BookLeft(b),
                     yb, BookW - 1, Qt::AlignRight, true, 8, 1);
    rl::AddLabel(gh, QStringLiteral("ppLabelSalesPrice"), QStringLiteral("Sales Price"), SaleLeft, yb, SaleW - 1,
                 Qt::AlignRight, true, 8, 1);
    rl::AddLine(gh, QStringLiteral("ppLineBooks"), BookLeft(0), yb + 4.5, SaleLeft + SaleW - BookLeft(0));
    // These amounts are not in dbPartials, so they are formatted here and placed as labels. They
    // use the same left edges and money format as the detail fields, which keeps each book in one
    // straight column down the page.
    auto costRow = [&](const QString& name, const QString& caption, const std::array<double, 6>& v, double y) {
        rl::AddLabel(gh, name, caption, 0, y, FirstW, Qt::AlignLeft, true, 8, 1);
        for (int b = 0; b < 6; ++b)
            rl::AddLabel(gh, name + QLatin1String(BookSx[b]), FormatFloat(Money, v[size_t(b)]), BookLeft(b), y, BookW - 1,
                         Qt::AlignRight, false, 8, 2);
    };
    costRow(QStringLiteral("ppLabelCost"), QStringLiteral("Cost:"), TotalCost, yb + 5.5);
    costRow(QStringLiteral("ppLabelRemaining"), QStringLiteral("Cost Remaining:"), RemainingCost, yb + 10);
    rl::AddLine(gh, QStringLiteral("ppLineHead"), 0, yb + 15, w);
    gh.Height = yb + 16.5;

    // A line per disposal, its notes below.
    rep::Band& det = r.Band(rep::BandType::Detail);
    rep::DBText& date = rl::AddText(det, QStringLiteral("ppDBTextDispDate"), QStringLiteral("Disp_Date"), 0, 0.5, FirstW - 1,
                                    Qt::AlignLeft, QStringLiteral("mm/dd/yyyy"));
    (void)date;
    for (int b = 0; b < 6; ++b) {
        const QString f = QStringLiteral("COST_") + QLatin1String(BookSx[b]);
        // The sum of a zero amount and its format is printed rather than left blank, so a disposal
        // that took nothing out of a book still shows a figure there.
        rl::AddText(det, QStringLiteral("ppDBText") + f, f, BookLeft(b), 0.5, BookW - 1, Qt::AlignRight, Money).BlankWhenZero =
            false;
    }
    rl::AddText(det, QStringLiteral("ppDBTextSalePrice"), QStringLiteral("Sale_Price"), SaleLeft, 0.5, SaleW - 1,
                Qt::AlignRight, Money)
        .BlankWhenZero = false;
    // The notes start below the amounts, indented by 8, and run to the right edge; long notes wrap
    // onto further lines.
    rep::DBText& notes = rl::AddText(det, QStringLiteral("ppDBMemoNotes"), QStringLiteral("Notes"), 8, 4.6, w - 8);
    notes.WordWrap = true;
    det.Height = 9;

    rep::Band& f = g.Footer();
    rl::AddLine(f, QStringLiteral("ppLineTotal"), BookLeft(0), 0.3, SaleLeft + SaleW - BookLeft(0));
    rl::AddLabel(f, QStringLiteral("ppLabelTotal"), QStringLiteral("Total:"), 0, 1, FirstW, Qt::AlignLeft, true, 8, 1);
    for (int b = 0; b < 6; ++b) {
        const QString c = QStringLiteral("COST_") + QLatin1String(BookSx[b]);
        // The totals add up the disposal rows themselves, so they show the cost taken out and not
        // the asset's total or remaining cost.
        rl::AddSum(f, QStringLiteral("ppDBCalc") + c, c, BookLeft(b), 1, BookW - 1, Money).ResetGroup = &g;
    }
    rl::AddSum(f, QStringLiteral("ppDBCalcSalePrice"), QStringLiteral("Sale_Price"), SaleLeft, 1, SaleW - 1, Money)
        .ResetGroup = &g;
    f.Height = 7;
    // This comes last because it works on the finished report and has to find the components of
    // every band in place.
    rk::ApplyFontSizes(r);
    return r;
}
