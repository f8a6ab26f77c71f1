/*
 * Prints a fixed asset card: one page per asset, with its general data in two columns and a table
 * of its tax figures in six books. GenerateFixedAssetCardReport opens the asset query, builds the
 * layout over ppDBPipeline2, prints it and then releases the calculation object.
 * OpenFixedAssetCard also stores the company name and the user field captions, so it must run
 * before BuildLayout. The constant tables below drive the layout: each entry names a caption, a
 * column and a format, and BuildLayout turns them into labels and fields.
 */
#include "reports/modules/uFixedAssetCard.h"

#include "engine/AssetCalc.h"
#include "platform/report/Report.h"
#include "reports/modules/uReportModuleKit.h"
#include "reports/uReportLayouts.h"
#include "store/uAppData.h"

#include <iterator>

TdmFixedAssetCard::TdmFixedAssetCard() = default;
TdmFixedAssetCard::~TdmFixedAssetCard()
{
    ABSQuery2.Close();
}

// Where is put directly behind the table name, so it must be empty or start with a space and the
// word where. The values it refers to must be in WhereParams before the call. The calculation
// object is created first because it supplies the sort order of the query.
void TdmFixedAssetCard::OpenFixedAssetCard(int ReportYear, int ReportMonth, int BookType, int SortID, bool SecYear,
                                           bool ShortYr1, bool ShortYr2, const QString& Where)
{
    TZelqData& d = *ZelqData();
    // 1.
    AssetCalc = rk::NewCalc(ReportYear, ReportMonth, BookType, SortID, SecYear, ShortYr1, ShortYr2);
    CompanyName = rk::CompanyName();
    UserTextLabel = d.UserLabels(QStringLiteral("USERDEFTEXT_LABEL"));
    UserDateLabel = d.UserLabels(QStringLiteral("USERDEFDATE_LABEL"));
    UserValueLabel = d.UserLabels(QStringLiteral("USERDEFVALUE_LABEL"));
    // 2. Expensed assets are not left out.
    ABSQuery2.Close();
    ABSQuery2.SetDatabase(&d.absCompanyDB);
    ABSQuery2.ReadOnly = true;
    // After a partial disposal the asset's row holds the kept part's cost but the prior
    // amount of the whole; the sold parts' shares (split off by the calculation) are taken
    // off, so that each book prints one basis.
    QString sql = QStringLiteral("select *");
    // Adds one computed column per book. If PRIOR_TAX is 1,000 and the disposals of the asset hold
    // 250 and 150, KEPTPRIOR_TAX is 600. Without disposals the sum is null, coalesce makes it 0
    // and the prior amount stays whole; a null prior amount stays null. Asset ids are matched
    // regardless of case.
    for (const char* sx : {"TAX", "AMT", "FIN", "ACE", "ST", "OT"}) {
        const QString b = QLatin1String(sx);
        sql += QStringLiteral(", case when PRIOR_%1 is null then null else round(PRIOR_%1 - coalesce((select sum(d.Prior_%1) "
                              "from tblDisposals d where d.Asset_ID = tblAssets.ASSET_ID collate nocase), 0), 2) end "
                              "as KEPTPRIOR_%1")
                   .arg(b);
    }
    ABSQuery2.SetSQL(sql + QStringLiteral(" from tblAssets") + Where + AssetCalc->GetOrderBy());
    // Parameters belong to the statement, so they are bound after the text is set and before the
    // query opens.
    rk::BindParams(ABSQuery2, WhereParams);
    ABSQuery2.Open();
}

// The query stays open after printing, until the next open or the destructor; the calculation
// object is dropped as soon as Print returns.
bool TdmFixedAssetCard::GenerateFixedAssetCardReport(int ReportYear, int ReportMonth, int BookType, int SortID,
                                                     bool SecYear, bool ShortYr1, bool ShortYr2, const QString& Where)
{
    OpenFixedAssetCard(ReportYear, ReportMonth, BookType, SortID, SecYear, ShortYr1, ShortYr2, Where);
    // 3.
    BuildLayout().Print();
    AssetCalc.reset();
    return true;
}

namespace {

// One line of the general data. The format "mm/dd/yyyy" also marks a field as a date for the
// handling of old dates.
struct InfoField
{
    const char* Caption;   // empty: a user-field caption
    const char* Field;
    const char* Format;
};
// Entries print from top to bottom in this order. The length of this list alone decides where the
// tax table starts, so the right-hand list should not become longer than this one; now they have
// 15 and 14 entries.
const InfoField LeftInfo[] = {{"Asset Id:", "ASSET_ID", ""},         {"Description:", "DESCRIPT", ""},
                              {"Service Date:", "SERV_DATE", "mm/dd/yyyy"}, {"Acquired Date:", "Acquired", "mm/dd/yyyy"},
                              {"Location:", "LOCATION", ""},         {"Group:", "AGROUP", ""},
                              {"Department:", "Department", ""},     {"Tax Class:", "TAX_CLASS", ""},
                              {"Personal Prop:", "PERSONAL_P", ""},  {"Vendor:", "SEC_VENDOR", ""},
                              {"Serial Number:", "SERIAL_NUM", ""},  {"Listed Prop:", "LIST_PROP", ""},
                              {"Amt/Ace Type:", "AMT_TYPE", ""},     {"G/L Asset:", "GL_ASSET", ""},
                              {"G/L Accum:", "GL_ACCUM", ""}};
const InfoField RightInfo[] = {{"G/L Expense:", "GL_EXPENSE", ""},    {"Tax Tables:", "TABLES", ""},
                               {"New:", "NEW_USED", ""},              {"Land Value:", "LAND_VAL", "$#.00"},
                               {"Salvage Value:", "SALV_VAL", "$#.00"}, {"ITC Options:", "ITC_OPTION", ""},
                               {"ITC Taken:", "ITC_TAKEN", "$#.00"},  {"Dispose Date:", "DISP_DATE", "mm/dd/yyyy"},
                               {"Sales Price:", "SALE_PRICE", "$#.00"}, {"ITC Adj Basis:", "ADJUST_BAS", "$#.00"},
                               {"Invoice Number:", "InvoiceNumber", ""}, {"", "USERDEFTEXT", ""},
                               {"", "USERDEFDATE", "mm/dd/yyyy"},     {"", "USERDEFVALUE", "#,#.00"}};

struct BookCol
{
    const char* Caption;
    // The suffix is added as it is, so a stem needs its own underscore where the column has one:
    // COST_ gives COST_TAX, but SEC179 gives SEC179TAX.
    const char* Stem;   // column = stem + book suffix
    double Width;
    bool Right;
    const char* Format;
};
const BookCol BookCols[] = {{"Cost:", "COST_", 24, true, "$#.00"},     {"Method:", "METHOD_", 17, false, ""},
                            {"Life:", "LIFE_", 11, true, "#.0"},       {"Bus.%:", "BUS_", 18, true, "#.00%"},
                            {"Inv.%:", "INV_", 18, true, "#.00%"},     {"Prior:", "PRIOR_", 22, true, "$#.00"},
                            {"Sec. 179:", "SEC179", 22, true, "$#.00"}, {"Basis:", "BASIS_", 24, true, "$#.00"},
                            {"Conven:", "CONVID_", 14, false, ""}};
// Row captions and column suffixes are paired by index, so both arrays must keep the same order
// and length.
const char* const BookRows[6] = {"Tax", "AMT", "Financial", "Ace", "State", "Other"};
const char* const BookSx[6] = {"TAX", "AMT", "FIN", "ACE", "ST", "OT"};

} // namespace

// Discards the previous report and builds a new one, so earlier references to it become invalid.
// Each asset is a single detail band with fixed positions.
rep::Report& TdmFixedAssetCard::BuildLayout()
{
    fReport = std::make_unique<rep::Report>();
    rep::Report& r = *fReport;
    r.Name = QStringLiteral("ppFixedAssetCard");
    r.DocumentName = QStringLiteral("Fixed Asset Card");
    rl::LetterPortrait(r);
    rl::PrintSettings(r, QStringLiteral("Fixed Asset Card.xls"), false);
    ppDBPipeline2.Name = QStringLiteral("ppDBPipeline2");
    rep::Pipeline* pipe = &ppDBPipeline2;
    r.DataPipeline = pipe;

    rep::Band& head = r.Band(rep::BandType::PageHeader);
    rl::TitleLabels t;
    const double top = rl::AddTitleArea(r, head, t, QStringLiteral("ppLabelCompany"), QStringLiteral("ppLabelTitle"),
                                        QStringLiteral("ppLabelDate"), QStringLiteral("ppLabelBook"),
                                        QStringLiteral("ppLabelPreparer"), QStringLiteral("ppLabelFilter"));
    t.Company->Caption = CompanyName;
    t.Title->Caption = QStringLiteral("Fixed Asset Card");
    t.Preparer->Caption = rk::PreparedBy(PreparerName);
    // The shared title area creates these labels too, but the card has no text for them, so they
    // are hidden.
    for (rep::Label* l : {t.Date, t.Book, t.Filter})
        l->Visible = false;
    if (auto* page = r.Find<rep::SystemVariable>(QStringLiteral("ppSystemVariablePage"))) {
        page->VarType = rep::SystemVarType::PageNo;
        page->Prefix = QStringLiteral("Page: ");
    }
    rl::AddLine(head, QStringLiteral("ppLineHead"), 0, top, r.Page.PrintableWidth());
    head.Height = top + 2;

    // A page per asset.
    rep::Group& g = r.AddGroup(QStringLiteral("ppGroupAsset"));
    // The group exists for the page break alone, hence the zero heights of its header and footer.
    g.SetBreakField(QStringLiteral("ASSET_ID"));
    g.NewPage = true;
    g.Header().Height = 0;
    g.Footer().Height = 0;

    rep::Band& det = r.Band(rep::BandType::Detail);
    rl::AddLabel(det, QStringLiteral("ppLabelAssetInfo"), QStringLiteral("Asset Info"), 0, 1, 60, Qt::AlignLeft, true, 9, 1);
    const double rowH = 4.6;
    // Places one column of captions and values from x on, each row 4.6 below the last: the third
    // row is at 7 + 2 * 4.6 = 16.2. An empty caption is replaced by the user's own label for the
    // field, and any field other than the text and date ones gets the value label.
    auto info = [&](const InfoField* fields, int count, double x) {
        for (int i = 0; i < count; ++i) {
            const InfoField& f = fields[i];
            const double y = 7 + i * rowH;
            QString caption = QString::fromLatin1(f.Caption);
            const QString field = QString::fromLatin1(f.Field);
            if (caption.isEmpty())
                caption = (field == QLatin1String("USERDEFTEXT")   ? UserTextLabel
                           : field == QLatin1String("USERDEFDATE") ? UserDateLabel
                                                                   : UserValueLabel) +
                          QStringLiteral(":");
            rl::AddLabel(det, QStringLiteral("ppLabelInfo") + field, caption, x, y, 32, Qt::AlignLeft, true, 8, 1);
            rep::DBText& v = rl::AddText(det, QStringLiteral("ppDBTextInfo") + field, field, x + 32, y, 62, Qt::AlignLeft,
                                         QString::fromLatin1(f.Format));
            if (QLatin1String(f.Format) == QLatin1String("mm/dd/yyyy"))
                rk::BlankOldDates(v, pipe);
            if (field == QLatin1String("AMT_TYPE")) {
                // Amt and Ace type side by side.
                v.Width = 14;
                rl::AddText(det, QStringLiteral("ppDBTextInfoACE_TYPE"), QStringLiteral("ACE_TYPE"), x + 47, y, 30);
            }
        }
    };
    info(LeftInfo, int(std::size(LeftInfo)), 0);
    info(RightInfo, int(std::size(RightInfo)), 102);

    // Starts below the longer left column: 7 + 15 * 4.6 + 4 = 80.
    double y = 7 + int(std::size(LeftInfo)) * rowH + 4;
    rl::AddLabel(det, QStringLiteral("ppLabelTaxInfo"), QStringLiteral("Tax Info"), 0, y, 60, Qt::AlignLeft, true, 9, 1);
    y += 6;
    const double x0 = 20;
    double x = x0;
    // Adds up the widths while placing the headings, so x finishes at the right edge of the table,
    // 20 + 170 = 190, which gives the length of the line below.
    for (const BookCol& c : BookCols) {
        const double pad = c.Right ? 0 : 3;   // air after the amount to the left
        rl::AddLabel(det, QStringLiteral("ppLabelBook") + QLatin1String(c.Stem), QString::fromLatin1(c.Caption), x + pad, y,
                     c.Width - 1 - pad, c.Right ? Qt::AlignRight : Qt::AlignLeft, true, 8, 1);
        x += c.Width;
    }
    rl::AddLine(det, QStringLiteral("ppLineTaxInfo"), 0, y + 4.5, x);
    y += 5.5;
    for (int b = 0; b < 6; ++b) {
        rl::AddLabel(det, QStringLiteral("ppLabelBookRow") + QLatin1String(BookSx[b]), QString::fromLatin1(BookRows[b]), 0, y,
                     x0 - 1, Qt::AlignLeft, true, 8, 1);
        x = x0;
        for (const BookCol& c : BookCols) {
            // The prior column reads the reduced amount computed by the query, while the element
            // keeps its plain name: ppDBTextPRIOR_TAX shows KEPTPRIOR_TAX.
            const QString stem = QLatin1String(c.Stem) == QLatin1String("PRIOR_") ? QStringLiteral("KEPTPRIOR_")
                                                                                  : QString::fromLatin1(c.Stem);
            const QString field = stem + QLatin1String(BookSx[b]);
            const double pad = c.Right ? 0 : 3;
            rep::DBText& v = rl::AddText(det, QStringLiteral("ppDBText") + QLatin1String(c.Stem) + QLatin1String(BookSx[b]), field, x + pad, y, c.Width - 1 - pad,
                                         c.Right ? Qt::AlignRight : Qt::AlignLeft, QString::fromLatin1(c.Format));
            // A zero is printed and not left blank, so it can be told from a missing value.
            v.BlankWhenZero = false;
            x += c.Width;
        }
        y += rowH;
    }
    // The height follows from the last row, so adding a book or an information line makes the band
    // grow with it.
    det.Height = y + 2;
    rk::ApplyFontSizes(r);
    return r;
}
