/*
 * Prints the adjustments of a single asset with one amount column per book and a total under each.
 * The fill step looks up the asset, then loads its adjustments into the member table; the layout
 * step binds that table and prints the asset's identity from the members the fill has set, so it
 * has to come second. The list of book suffixes ties the two together: it names the table's
 * fields, the detail texts and the sums.
 */
#include "reports/modules/uAdjustmentsReport.h"

#include "platform/data/Database.h"
#include "platform/report/Report.h"
#include "reports/modules/uReportModuleKit.h"
#include "reports/uReportLayouts.h"
#include "store/uAppData.h"

TdmAdjustmentsReport::TdmAdjustmentsReport() = default;
TdmAdjustmentsReport::~TdmAdjustmentsReport() = default;

namespace {
// The order matters: it has to match the order of the amount columns in the select of
// FillAdjustments and the captions below, as the three are paired by position.
const char* const BookSx[6] = {"TAX", "AMT", "FIN", "ACE", "ST", "OT"};
const char* const BookCaption[6] = {"Tax", "AMT", "Financial", "Ace", "State", "Other"};
constexpr double DateW = 22, TypeW = 46, BookW = 21;
// Left edge of a book's column, b from 0 to 5. The first starts at 22 + 46 = 68 and the last at 68
// + 5 * 21 = 173.
double BookLeft(int b) { return DateW + TypeW + b * BookW; }
const QString Money = QStringLiteral("$#.00");
} // namespace

void TdmAdjustmentsReport::FillAdjustments(const QString& AssetID)
{
    TZelqData& d = *ZelqData();
    tdb::Database& db = d.absCompanyDB;
    const tdb::Params id{{QStringLiteral("asset_id"), AssetID}};
    const auto asset = db.Rows(QStringLiteral("select ASSET_ID, DESCRIPT, SERV_DATE from tblAssets where ASSET_ID = "
                                              ":asset_id collate nocase limit 1"),
                               id);
    // An asset that is not found leaves the ID as it was passed in, an empty description and no
    // service date; its adjustments are still read.
    Asset_ID = asset.empty() ? AssetID : asset.front().value(0).toString();
    Descript = asset.empty() ? QString() : asset.front().value(1).toString();
    Serv_Date = asset.empty() ? QDate() : QDate::fromString(asset.front().value(2).toString().left(10), Qt::ISODate);

    dbAdjustments.Clear();
    // Fields are added on the first fill only, so filling again does not repeat them.
    if (!dbAdjustments.HasField(QStringLiteral("Asset_ID"))) {
        dbAdjustments.AddField(QStringLiteral("Asset_ID"));
        dbAdjustments.AddField(QStringLiteral("ADJ_DATE"), rep::ValueKind::Date);
        dbAdjustments.AddField(QStringLiteral("ADJ_TYPE"));
        for (const char* b : BookSx)
            dbAdjustments.AddField(QStringLiteral("ADJ_") + QLatin1String(b), rep::ValueKind::Number);
    }
    for (const QVariantList& r :
         db.Rows(QStringLiteral("select Asset_ID, Adj_Date, Adj_Type, Adj_TAX, Adj_AMT, Adj_FIN, Adj_ACE, Adj_ST, Adj_OT "
                                "from tblAdjustments where asset_id = :asset_id collate nocase order by Adj_date, AID"),
                 id)) {
        const QDate dd = QDate::fromString(r.value(1).toString().left(10), Qt::ISODate);
        // The values follow the order in which the fields were added: ID, date, type, then the six
        // books from result columns 3 to 8. A date that cannot be parsed goes in as null, and a
        // null amount becomes 0.
        QVariantList row{r.value(0).toString(), dd.isValid() ? QVariant(dd) : QVariant(), r.value(2).toString()};
        for (int i = 3; i <= 8; ++i)
            row << r.value(i).toDouble();
        dbAdjustments.AppendRow(row);
    }
}

bool TdmAdjustmentsReport::GenerateAdjustmentsReport(const QString& AssetID)
{
    FillAdjustments(AssetID);
    BuildLayout().Print();
    return true;
}

rep::Report& TdmAdjustmentsReport::BuildLayout()
{
    fReport = rk::NewListReport(QStringLiteral("ppAdjustmentsReport"), QStringLiteral("Adjustments Report"),
                                QStringLiteral("Adjustments Report.xls"), dbAdjustments, QStringLiteral("dbAdjustments"));
    rep::Report& r = *fReport;

    rep::Band& head = r.Band(rep::BandType::PageHeader);
    const double w = r.Page.PrintableWidth();
    rk::AddCreatedDate(head, 0);
    // Starts 40 before the right edge and is 40 wide, so it ends at the margin.
    rk::AddPageText(head, rep::SystemVarType::PageNo, w - 40, 0, 40).Prefix = QStringLiteral("Page: ");
    rl::AddLabel(head, QStringLiteral("ppLabelTitle"), QStringLiteral("Adjustments"), 0, 5, w, Qt::AlignHCenter, true,
                 11, 0);
    head.Height = 12;

    // The asset, and the captions of its lines.
    rep::Group& g = r.AddGroup(QStringLiteral("ppGroupAsset"));
    // The group header carries the column captions and the group footer the totals, both bound to
    // the asset's ID.
    g.SetBreakField(QStringLiteral("Asset_ID"));
    rep::Band& gh = g.Header();
    rk::AddAssetIdentity(gh, Asset_ID, Serv_Date, Descript);
    const double yc = 12;
    rl::AddLabel(gh, QStringLiteral("ppLabelType"), QStringLiteral("Type"), DateW, yc, TypeW - 1, Qt::AlignLeft, true, 8,
                 1);
    for (int b = 0; b < 6; ++b)
        rl::AddLabel(gh, QStringLiteral("ppLabelBook") + QLatin1String(BookSx[b]), QLatin1String(BookCaption[b]),
                     BookLeft(b), yc, BookW - 1, Qt::AlignRight, true, 8, 1);
    rl::AddLine(gh, QStringLiteral("ppLineHead"), 0, yc + 4.5, w);
    gh.Height = yc + 6;

    // A line per adjustment.
    rep::Band& det = r.Band(rep::BandType::Detail);
    rl::AddText(det, QStringLiteral("ppDBTextAdjDate"), QStringLiteral("ADJ_DATE"), 0, 0.5, DateW - 1, Qt::AlignLeft,
                QStringLiteral("mm/dd/yyyy"));
    rl::AddText(det, QStringLiteral("ppDBTextAdjType"), QStringLiteral("ADJ_TYPE"), DateW, 0.5, TypeW - 1);
    for (int b = 0; b < 6; ++b) {
        const QString f = QStringLiteral("ADJ_") + QLatin1String(BookSx[b]);
        // A book the adjustment does not touch prints its zero amount instead of an empty cell.
        rl::AddText(det, QStringLiteral("ppDBText") + f, f, BookLeft(b), 0.5, BookW - 1, Qt::AlignRight, Money)
            .BlankWhenZero = false;
    }
    det.Height = 4.6;

    rep::Band& f = g.Footer();
    rl::AddLine(f, QStringLiteral("ppLineTotal"), BookLeft(0), 0.3, 6 * BookW);
    rl::AddLabel(f, QStringLiteral("ppLabelTotal"), QStringLiteral("Total:"), 0, 1, DateW + TypeW, Qt::AlignLeft, true, 8,
                 1);
    for (int b = 0; b < 6; ++b) {
        const QString c = QStringLiteral("ADJ_") + QLatin1String(BookSx[b]);
        // The reset ties each sum to the asset group, so it starts again with each new group. It
        // takes the same left edge and width as the detail text above it, which keeps the amounts
        // in line.
        rl::AddSum(f, QStringLiteral("ppDBCalc") + c, c, BookLeft(b), 1, BookW - 1, Money).ResetGroup = &g;
    }
    f.Height = 7;
    rk::ApplyFontSizes(r);
    return r;
}
