/*
 * Prints the construction-in-progress report: projects with their invoiced cost and the part not
 * yet moved to assets, optionally followed by each project's invoices and assets. GenerateReport
 * first runs FillReport, which gets a parameterised where clause from Conditions, queries the
 * company database and copies the rows into in-memory tables. BuildLayout then binds bands and
 * subreports to those tables. The invoice and asset tables are linked to the projects table, so a
 * subreport shows the rows of the current project. The fill has to come before the layout, which
 * reads the show flags and company name stored by it.
 */
#include "reports/modules/uCIPReport.h"

#include "platform/data/Database.h"
#include "platform/data/StoredDate.h"
#include "platform/report/Report.h"
#include "reports/modules/uReportModuleKit.h"
#include "reports/uReportLayouts.h"
#include "reports/uReportSql.h"
#include "store/uAppData.h"

// Gathers the values of a where clause while its text is built, so that ids and dates reach the
// query as bound parameters. The object that collected the values must go to the same query as the
// text.
struct CIPParams
{
    tdb::Params Values;
    int Count = 0;
    // The count is raised before use, so the first value is stored as cip1 and returned as
    // ":cip1", the second as cip2. The colon belongs to the SQL text alone, not to the stored
    // name.
    QString Add(const QVariant& v)
    {
        const QString name = QStringLiteral("cip%1").arg(++Count);
        Values.Set(name, v);
        return QLatin1Char(':') + name;
    }
};

TdmCIPReport::TdmCIPReport() = default;
// Defined here because the header merely forward-declares rep::Report, and the unique_ptr needs
// the complete type to delete it.
TdmCIPReport::~TdmCIPReport() = default;

namespace {

const char* const BookFlags[6] = {"OPT_BK_TAX", "OPT_BK_AMT", "OPT_BK_FIN", "OPT_BK_ACE", "OPT_BK_ST", "OPT_BK_OT"};
// Suffixes of the per-book cost columns. Their order must match the option columns read in
// FillReport, which are paired with them by index, and the cost columns of the asset query.
const char* const BookSx[6] = {"TAX", "AMT", "FIN", "ACE", "ST", "OT"};

// Adds zero, one or two conditions for one date column of tblCIP, which the query must alias as c.
// With both dates given, Started yields "date(c.Started) >= :cip1" and "date(c.Started) <= :cip2";
// with neither, nothing is added. Wrapping the column in date() drops a time part, so the last day
// counts in full.
void Range(QStringList& conds, CIPParams& p, const char* column, const QDate& from, const QDate& to)
{
    const QString col = QStringLiteral("date(c.%1)").arg(QLatin1String(column));
    if (from.isValid() && to.isValid()) {
        conds << col + QStringLiteral(" >= ") + p.Add(IsoDate(from));
        conds << col + QStringLiteral(" <= ") + p.Add(IsoDate(to));
    } else if (from.isValid()) {
        conds << col + QStringLiteral(" = ") + p.Add(IsoDate(from));
    } else if (to.isValid()) {
        conds << col + QStringLiteral(" <= ") + p.Add(IsoDate(to));
    }
}

// Turns a stored date that counts as not set into an empty value, so the tables never hold an
// invalid QDate.
QVariant DateValue(const QVariant& v)
{
    const QDate d = tdb::SetDateOrNone(v);
    return d.isValid() ? QVariant(d) : QVariant();
}

QVariant Amount(const QVariant& v) { return v.isNull() ? QVariant() : QVariant(v.toDouble()); }

} // namespace

// Collects the conditions in a list and joins them with "and", or returns an empty text when there
// are none, so the caller can append the result directly after its joins. For project 7, filter 1
// and just a start date, the clause tests c.AID against :cip1, then the status, then the start day
// against :cip2.
QString TdmCIPReport::Conditions(int iFilter, int iCIP, const QDate& bStarted, const QDate& bServiced,
                                 const QDate& bCompleted, const QDate& eStarted, const QDate& eServiced,
                                 const QDate& eCompleted, CIPParams& p)
{
    QStringList conds;
    // Zero or a negative id means all projects.
    if (iCIP > 0)
        conds << QStringLiteral("c.AID = ") + p.Add(iCIP);
    // The status filters test stored dates: 1 wants started and not completed, 2 in service and
    // not completed, 3 completed; other values add no status test. They may overlap, as a started
    // project already in service but not completed passes both 1 and 2. Date ranges narrow the
    // status further.
    if (iFilter == 1)
        conds << tdb::SqlDateIsSet(QStringLiteral("c.Started")) + QStringLiteral(" and ") +
                 tdb::SqlDateNotSet(QStringLiteral("c.Completed"));
    Range(conds, p, "Started", bStarted, eStarted);
    if (iFilter == 2)
        conds << tdb::SqlDateIsSet(QStringLiteral("c.Serviced")) + QStringLiteral(" and ") +
                 tdb::SqlDateNotSet(QStringLiteral("c.Completed"));
    Range(conds, p, "Serviced", bServiced, eServiced);
    if (iFilter == 3)
        conds << tdb::SqlDateIsSet(QStringLiteral("c.Completed"));
    Range(conds, p, "Completed", bCompleted, eCompleted);
    return conds.isEmpty() ? QString() : QStringLiteral(" where ") + conds.join(QStringLiteral(" and "));
}

// Reloads the three tables from the database and can be called again on the same object, as each
// table is cleared first. The show flags are kept for BuildLayout; a table that was not asked for
// is still given its fields and its link but holds no rows.
void TdmCIPReport::FillReport(int iFilter, int iCIP, bool ShowInvoices, bool ShowAssets, const QDate& bStarted,
                              const QDate& bServiced, const QDate& bCompleted, const QDate& eStarted,
                              const QDate& eServiced, const QDate& eCompleted)
{
    TZelqData& d = *ZelqData();
    tdb::Database& db = d.absCompanyDB;
    fShowInvoices = ShowInvoices;
    fShowAssets = ShowAssets;
    CompanyName = rk::CompanyName();
    // 1.
    CIPParams p;
    const QString where = Conditions(iFilter, iCIP, bStarted, bServiced, bCompleted, eStarted, eServiced, eCompleted, p);
    // 2. Each kept book's cost of the assets placed in service from a project; the work
    // table starts empty at every run.
    db.Execute(QStringLiteral("drop table if exists MEMORY.bCIPCosts"));
    // Takes one row per project and kept book, so the books can be reduced to a single figure per
    // project by the next query.
    db.Execute(QStringLiteral("create table MEMORY.bCIPCosts (AID INTEGER, aCost FLOAT)"));
    const auto flags = db.Rows(QStringLiteral("select OPT_BK_TAX, OPT_BK_AMT, OPT_BK_FIN, OPT_BK_ACE, OPT_BK_ST, OPT_BK_OT "
                                              "from tblClient limit 1"));
    // A book that the client does not keep adds no rows. Without a client row no book does, and
    // the remaining cost then equals the total cost.
    for (int b = 0; b < 6; ++b) {
        if (flags.empty() || !flags.front().value(b).toBool())
            continue;
        (void)BookFlags[b];
        // The left join gives a project without assets a row with a null cost. MAX passes over
        // nulls, so such a row does not affect the result.
        db.Execute(QStringLiteral("insert into MEMORY.bCIPCosts (AID, aCost) select c.AID, aCost from tblCIP c left join "
                                  "(select CIP, sum(Cost_%1) as aCost from tblAssets group by CIP) a on a.CIP = c.AID")
                       .arg(QLatin1String(BookSx[b])));
    }
    // 3. By project name, then id.
    const auto projects = db.Rows(
        QStringLiteral("select c.AID, c.ProjectName, c.Started, c.Completed, c.Serviced, c.Notes, TotalCost, "
                       "COALESCE(TotalCost - mCost, TotalCost) as RemCost from tblCIP c left join (select CIP, sum(Cost) "
                       "as TotalCost from tblInvoices group by CIP) i on c.AID = i.CIP left join (select AID, MAX(aCost) "
                       "as mCost from MEMORY.bCIPCosts group by AID) a on a.AID = c.AID") +
            where + QStringLiteral(" order by c.ProjectName, c.AID"),
        p.Values);
    // The project rows have already been fetched, so the work table is no longer needed.
    db.Execute(QStringLiteral("drop table if exists MEMORY.bCIPCosts"));

    using rep::ValueKind;
    // RemCost is the invoice total less the highest cost that any kept book has placed in service.
    // With invoices of 1,000 and asset costs of 600 for tax and 700 for state, it is 1,000 - 700 =
    // 300. With no assets the subtraction is null and COALESCE falls back to the full 1,000.
    dbProjects.Clear();
    // Fields are defined once; the check keeps a second fill from adding them again.
    if (!dbProjects.HasField(QStringLiteral("AID"))) {
        dbProjects.AddField(QStringLiteral("AID"), ValueKind::Number);
        dbProjects.AddField(QStringLiteral("ProjectName"));
        for (const char* f : {"Started", "Completed", "Serviced"})
            dbProjects.AddField(QLatin1String(f), ValueKind::Date);
        dbProjects.AddField(QStringLiteral("Notes"));
        dbProjects.AddField(QStringLiteral("TotalCost"), ValueKind::Number);
        dbProjects.AddField(QStringLiteral("RemCost"), ValueKind::Number);
    }
    QStringList ids;
    for (const QVariantList& r : projects) {
        // Values go in by position, so this list, the select and the AddField calls must keep the
        // same order.
        dbProjects.AppendRow({r.value(0).toLongLong(), r.value(1), DateValue(r.value(2)), DateValue(r.value(3)),
                              DateValue(r.value(4)), r.value(5), Amount(r.value(6)), Amount(r.value(7))});
        ids << QString::number(r.value(0).toLongLong());
    }
    // 4. The invoices, only when asked for.
    dbInvoices.Clear();
    if (!dbInvoices.HasField(QStringLiteral("AID"))) {
        dbInvoices.AddField(QStringLiteral("AID"), ValueKind::Number);
        dbInvoices.AddField(QStringLiteral("CIP"), ValueKind::Number);
        dbInvoices.AddField(QStringLiteral("InvoiceNo"));
        dbInvoices.AddField(QStringLiteral("InvoiceDate"), ValueKind::Date);
        dbInvoices.AddField(QStringLiteral("Created"), ValueKind::Date);
        dbInvoices.AddField(QStringLiteral("Cost"), ValueKind::Number);
        dbInvoices.AddField(QStringLiteral("Notes"));
    }
    // Reads the invoices of all projects, whatever the filter; the link below picks out those of
    // each printed project. Sorting by CIP first keeps the rows of one project together. A null
    // cost becomes 0 here.
    if (ShowInvoices)
        for (const QVariantList& r : db.Rows(QStringLiteral("select AID, CIP, InvoiceNo, InvoiceDate, Created, Cost, Notes "
                                                            "from tblInvoices order by CIP, AID")))
            dbInvoices.AppendRow({r.value(0).toLongLong(), r.value(1).toLongLong(), r.value(2), DateValue(r.value(3)),
                                  DateValue(r.value(4)), r.value(5).toDouble(), r.value(6)});
    // Matches CIP of the invoice with AID of the current project. It is set even if no invoices
    // were loaded, because the invoice subreport is also built when just assets are asked for.
    dbInvoices.MasterPipeline = &dbProjects;
    dbInvoices.MasterFields = QStringLiteral("AID");
    dbInvoices.DetailFields = QStringLiteral("CIP");
    // The assets placed in service from each project, in service-date order.
    dbAssets.Clear();
    if (!dbAssets.HasField(QStringLiteral("Asset_ID"))) {
        dbAssets.AddField(QStringLiteral("CIP"), ValueKind::Number);
        dbAssets.AddField(QStringLiteral("Asset_ID"));
        for (const char* b : BookSx)
            dbAssets.AddField(QStringLiteral("COST_") + QLatin1String(b), ValueKind::Number);
        dbAssets.AddField(QStringLiteral("SERV_DATE"), ValueKind::Date);
    }
    // Assets with a null or zero CIP come from no project and are left out. The six costs are
    // selected in the order of BookSx, which also named the fields above.
    if (ShowAssets)
        for (const QVariantList& r :
             db.Rows(QStringLiteral("select CIP, ASSET_ID, COST_TAX, COST_AMT, COST_FIN, COST_ACE, COST_ST, COST_OT, SERV_DATE "
                                    "from tblAssets where CIP is not null and CIP <> 0 order by CIP, SERV_DATE")))
            dbAssets.AppendRow({r.value(0).toLongLong(), r.value(1), r.value(2).toDouble(), r.value(3).toDouble(),
                                r.value(4).toDouble(), r.value(5).toDouble(), r.value(6).toDouble(),
                                r.value(7).toDouble(), DateValue(r.value(8))});
    dbAssets.MasterPipeline = &dbProjects;
    dbAssets.MasterFields = QStringLiteral("AID");
    dbAssets.DetailFields = QStringLiteral("CIP");
    (void)ids;
}

// The layout is built anew after each fill, so that its report name, blocks and heading follow the
// options of this run.
bool TdmCIPReport::GenerateReport(int iFilter, int iCIP, bool ShowInvoices, bool ShowAssets, const QDate& bStarted,
                                  const QDate& bServiced, const QDate& bCompleted, const QDate& eStarted,
                                  const QDate& eServiced, const QDate& eCompleted)
{
    FillReport(iFilter, iCIP, ShowInvoices, ShowAssets, bStarted, bServiced, bCompleted, eStarted, eServiced, eCompleted);
    BuildLayout().Print();
    return true;
}

// Replaces the previous report, so a reference returned by an earlier call is no longer valid. The
// tables are bound by pointer; they are members declared before fReport, so they are destroyed
// after it.
rep::Report& TdmCIPReport::BuildLayout()
{
    fReport = std::make_unique<rep::Report>();
    rep::Report& r = *fReport;
    // When both blocks are asked for, the asset name wins.
    r.Name = fShowAssets ? QStringLiteral("ppCIPAssetReport")
                         : fShowInvoices ? QStringLiteral("ppCIPInvReport") : QStringLiteral("ppCIPReport");
    r.DocumentName = QStringLiteral("CIP Report");
    rl::LetterPortrait(r);
    r.Page.MarginTop = r.Page.MarginBottom = 6.35;
    rl::PrintSettings(r, QStringLiteral("Construction in Progress.xls"), false);
    dbProjects.Name = QStringLiteral("dbProjects");
    dbInvoices.Name = QStringLiteral("dbInvoices");
    dbAssets.Name = QStringLiteral("dbAssets");
    r.DataPipeline = &dbProjects;

    rep::Band& head = r.Band(rep::BandType::PageHeader);
    // Taken after the page has been set to letter portrait, since the width depends on it.
    const double w = r.Page.PrintableWidth();
    rl::AddLabel(head, QStringLiteral("ppLabel63"), CompanyName, 0, 0, w, Qt::AlignHCenter, true, 10, 0);
    rl::AddLabel(head, QStringLiteral("ppLabelTitle"), QStringLiteral("Construction-In-Progress"), 0, 5.5, w,
                 Qt::AlignHCenter, true, 11, 0);
    rk::AddCreatedDate(head, 12);
    rk::AddPageText(head, rep::SystemVarType::PageNo, w - 40, 12, 40).Prefix = QStringLiteral("Page: ");
    double y = 18;

    // One list places the headings, the detail fields and the grand totals, so changing a width
    // here moves all of them together. The second entry is the field name, by which the totals
    // find their column.
    const std::vector<rk::Col> cols = {{"Project Name", "ProjectName", 44, false, ""},
                                       {"Started", "Started", 19, false, "mm/dd/yyyy"},
                                       {"In Service", "Serviced", 19, false, "mm/dd/yyyy"},
                                       {"Completed", "Completed", 19, false, "mm/dd/yyyy"},
                                       {"Remaining", "RemCost", 25, true, "#,#0.00"},
                                       {"Total Cost", "TotalCost", 25, true, "#,#0.00"},
                                       {"Memo", "Notes", 52, false, ""}};
    rep::Band& det = r.Band(rep::BandType::Detail);
    det.Height = 4.5;
    // Either option puts blocks between the project lines. The headings then move from the page
    // header to a group header, so that they stand above each project again.
    const bool perProject = fShowInvoices || fShowAssets;
    if (!perProject) {
        rk::AddColumns(head, y, det, cols, QStringLiteral("ppDBText"));
        rl::AddLine(head, QStringLiteral("ppLineHead"), 0, y + 9, w);
        head.Height = y + 10.5;
    } else {
        head.Height = y;
        rep::Group& g = r.AddGroup(QStringLiteral("ppGroupProject"));
        // Breaks on the id and not on the name, so two projects of the same name stay separate.
        g.SetBreakField(QStringLiteral("AID"));
        rk::AddColumns(g.Header(), 2, det, cols, QStringLiteral("ppDBText"));
        rl::AddLine(g.Header(), QStringLiteral("ppLineProject"), 0, 10.5, w);
        g.Header().Height = 11.5;
        g.Footer().Height = 2;
    }
    // The element name is the prefix given to AddColumns plus the field name. Long notes wrap.
    if (auto* notes = r.Find<rep::DBText>(QStringLiteral("ppDBTextNotes")))
        notes->WordWrap = true;
    // Zero amounts are printed, so a project whose cost is all in service shows 0.00 as remaining.
    for (const char* f : {"RemCost", "TotalCost"})
        if (auto* t = r.Find<rep::DBText>(QStringLiteral("ppDBText") + QLatin1String(f)))
            t->BlankWhenZero = false;

    // The project line is 4.5 high, so the blocks begin just below it at 5. The invoice block
    // moves the next one to 6, and the detail band ends up 7 high.
    double subTop = 5;
    const double Indent = 8;   // the blocks under a project
    if (perProject) {
        // The invoice block (empty unless invoices are asked for).
        rep::SubReport& sub = det.Add<rep::SubReport>(QStringLiteral("ppSubReportInvoices"));
        sub.Top = subTop;
        sub.Left = 0;
        sub.Width = w;
        rep::Layout& l = sub.Report();
        l.Name = QStringLiteral("ppChildReportInvoices");
        l.DataPipeline = &dbInvoices;
        const std::vector<rk::Col> inv = {{"Invoice No.", "InvoiceNo", 30, false, ""},
                                          {"Date", "InvoiceDate", 22, false, "mm/dd/yyyy"},
                                          {"Cost", "Cost", 28, true, "#,#0.00"},
                                          {"Memo", "Notes", 90, false, ""}};
        // The headings are in the title band, which prints once for a run of the subreport and not
        // for each invoice.
        rep::Band& ih = l.Band(rep::BandType::Title);
        rep::Band& id = l.Band(rep::BandType::Detail);
        id.Height = 4.2;
        rk::AddColumns(ih, 0.5, id, inv, QStringLiteral("ppDBTextInv"), Indent);
        ih.Height = 9;
        if (auto* n = l.Find<rep::DBText>(QStringLiteral("ppDBTextInvNotes")))
            n->WordWrap = true;
        rep::Band& is = l.Band(rep::BandType::Summary);
        // The total is aligned with the Cost column, and its label takes the space from the indent
        // up to there.
        const double cx = rk::LeftOf(inv, "Cost", Indent);
        rl::AddLine(is, QStringLiteral("ppLineInvTotal"), cx, 0.3, rk::WidthOf(inv, "Cost"));
        rl::AddLabel(is, QStringLiteral("ppLabelInvTotal"), QStringLiteral("Total:"), Indent, 1, cx - Indent, Qt::AlignLeft, true,
                     7.5, 1);
        rl::AddSum(is, QStringLiteral("ppDBCalcInvCost"), QStringLiteral("Cost"), cx, 1, rk::WidthOf(inv, "Cost"),
                   QStringLiteral("#,#0.00"));
        is.Height = 6;
        subTop += 1;
    }
    if (fShowAssets) {
        rep::SubReport& sub = det.Add<rep::SubReport>(QStringLiteral("ppSubReportAssets"));
        sub.Top = subTop;
        sub.Left = 0;
        sub.Width = w;
        rep::Layout& l = sub.Report();
        l.Name = QStringLiteral("ppChildReportAssets");
        l.DataPipeline = &dbAssets;
        const std::vector<rk::Col> as = {{"Asset ID", "Asset_ID", 22, false, ""},  {"Tax", "COST_TAX", 22, true, "#,#0.00"},
                                         {"AMT", "COST_AMT", 22, true, "#,#0.00"},   {"Financial", "COST_FIN", 22, true, "#,#0.00"},
                                         {"Ace", "COST_ACE", 22, true, "#,#0.00"},   {"State", "COST_ST", 22, true, "#,#0.00"},
                                         {"Other", "COST_OT", 22, true, "#,#0.00"},  {"Service Date", "SERV_DATE", 22, false, "mm/dd/yyyy"}};
        rep::Band& ah = l.Band(rep::BandType::Title);
        rep::Band& ad = l.Band(rep::BandType::Detail);
        ad.Height = 4.2;
        rk::AddColumns(ah, 0.5, ad, as, QStringLiteral("ppDBTextAsset"), Indent);
        ah.Height = 9;
        rep::Band& asum = l.Band(rep::BandType::Summary);
        const double cx = rk::LeftOf(as, "COST_TAX", Indent);
        // The line runs from the first cost column to the start of the service date, spanning all
        // six books.
        rl::AddLine(asum, QStringLiteral("ppLineAssetTotal"), cx, 0.3, rk::LeftOf(as, "SERV_DATE", Indent) - cx);
        rl::AddLabel(asum, QStringLiteral("ppLabelAssetTotal"), QStringLiteral("Total:"), Indent, 1, cx - Indent, Qt::AlignLeft,
                     true, 7.5, 1);
        for (const char* b : BookSx) {
            const QString f = QStringLiteral("COST_") + QLatin1String(b);
            // Both toLatin1 temporaries live until the end of the whole call, so the pointers
            // taken from them stay valid while the column is looked up.
            rl::AddSum(asum, QStringLiteral("ppDBCalcAsset") + f, f, rk::LeftOf(as, f.toLatin1().constData(), Indent), 1,
                       rk::WidthOf(as, f.toLatin1().constData()), QStringLiteral("#,#0.00"));
        }
        asum.Height = 6;
    }
    if (perProject)
        det.Height = subTop + 1;

    rep::Band& sum = r.Band(rep::BandType::Summary);
    // The line covers the Remaining and Total Cost columns up to the memo, and the label fills the
    // space before them. The sums run over the projects printed, not over the invoice rows.
    const double rx = rk::LeftOf(cols, "RemCost");
    rl::AddLine(sum, QStringLiteral("ppLineGrand"), rx, 0.5, rk::LeftOf(cols, "Notes") - rx, true);
    rl::AddLabel(sum, QStringLiteral("ppLabelGrand"), QStringLiteral("Grand Total Cost"), 0, 1.8, rx, Qt::AlignLeft, true, 8, 1);
    rl::AddSum(sum, QStringLiteral("ppDBCalcRemCost"), QStringLiteral("RemCost"), rx, 1.8, rk::WidthOf(cols, "RemCost"),
               QStringLiteral("#,#0.00"));
    rl::AddSum(sum, QStringLiteral("ppDBCalcTotalCost"), QStringLiteral("TotalCost"), rk::LeftOf(cols, "TotalCost"), 1.8,
               rk::WidthOf(cols, "TotalCost"), QStringLiteral("#,#0.00"));
    sum.Height = 7;
    rk::ApplyFontSizes(r);
    return r;
}
