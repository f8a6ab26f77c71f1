/*
 * Shared helpers of the report modules: texts and years read from the company database, a
 * calculator set up for a run, and routines that place columns, identity lines and page texts on
 * bands. AddColumns, LeftOf and WidthOf work on one column list, so totals placed with the last
 * two line up with the printed columns. When the program data is not there, the helpers that read
 * it fall back to a simpler result.
 */
#include "reports/modules/uReportModuleKit.h"

#include "engine/AssetCalc.h"
#include "reports/uReportLayouts.h"
#include "platform/data/Query.h"
#include "platform/report/Pipeline.h"
#include "store/uAppData.h"

#include <algorithm>

namespace rk {

QString CompanyName()
{
    TZelqData* d = ZelqData();
    if (!d || !d->absCompanyDB.IsOpen())
        return {};
    return d->absCompanyDB.ScalarValue(QStringLiteral("select CO_NAME from tblClient limit 1")).toString();
}

// Cuts the day to the month's length: 2023, 2, 29 gives February 28, 2023. The month must be 1 to
// 12, otherwise the date is invalid.
QDate DayIn(int y, int m, int d) { return QDate(y, m, std::min(d, QDate(y, m, 1).daysInMonth())); }

// Names a fiscal year by the year it ends in. With a July 1 start, August 10, 2023 gives 2024 and
// March 5, 2023 gives 2023. The start is read from the database at each call with a usable date.
int YearOfDate(const QDate& shown, int fallback)
{
    if (!shown.isValid() || shown.year() < 1900)
        return fallback;
    TZelqData* d = ZelqData();
    QDate fs;
    if (d && d->absCompanyDB.IsOpen())
        fs = QDate::fromString(
            d->absCompanyDB.ScalarValue(QStringLiteral("select FYR_START from tblClient limit 1")).toString().left(10),
            Qt::ISODate);
    if (!fs.isValid() || fs.year() < 1900 || (fs.month() == 1 && fs.day() == 1))
        return shown.year();
    // The fiscal year that begins in the date's calendar year ends in the next.
    return shown >= DayIn(shown.year(), fs.month(), fs.day()) ? shown.year() + 1 : shown.year();
}

// Returns the code in upper case when there is no list or no description for it; otherwise the
// text is built from the first entry that matches.
QString ClassGroupName(const QString& code)
{
    const QString c = code.trimmed().toUpper();
    TZelqData* d = ZelqData();
    if (d)
        d->EnsureCodeLists();
    tdb::MemTable* list = d ? &d->kbmMemTaxClass : nullptr;
    if (c.isEmpty() || !list || !list->Active() || list->IsEmpty())
        return c;
    QString description, category;
    for (list->First(); !list->Eof(); list->Next())
        if (list->FieldByName(QStringLiteral("Code")).AsString().trimmed().toUpper() == c) {
            description = list->FieldByName(QStringLiteral("Description")).AsString().trimmed();
            category = list->FieldByName(QStringLiteral("Category")).AsString().trimmed();
            break;
        }
    // The loop moves the cursor of the shared list; this leaves it on the first row, not where it
    // stood before.
    list->First();
    if (description.isEmpty())
        return c;
    // Every class carries its category, so that an ACRS and a MACRS class of one description
    // stay two groups and every group reads alike.
    return category.isEmpty() ? description : category + QLatin1Char(' ') + description;
}

QString PreparedBy(const QString& name)
{
    return name.trimmed().isEmpty() ? QString() : QStringLiteral("Prepared by: ") + name;
}

void ApplyFontSizes(rep::Layout& r)
{
    if (TZelqData* d = ZelqData())
        rep::ApplyTagFontSizes(r, d->LabelFontSize, d->DataFontSize);
}

std::unique_ptr<rep::Report> NewListReport(const QString& name, const QString& documentName, const QString& exportFile,
                                           rep::TablePipeline& pipeline, const QString& pipelineName)
{
    auto report = std::make_unique<rep::Report>();
    report->Name = name;
    report->DocumentName = documentName;
    rl::LetterPortrait(*report);
    rl::PrintSettings(*report, exportFile, false);
    pipeline.Name = pipelineName;
    // The report only points at the pipeline, which the caller has to keep alive as long as the
    // report uses it.
    report->DataPipeline = &pipeline;
    return report;
}

void AddAssetIdentity(rep::Band& band, const QString& id, const QDate& serv, const QString& descript)
{
    auto pair = [&](const QString& name, const QString& caption, const QString& value, double x, double y) {
        rl::AddLabel(band, name + QStringLiteral("Caption"), caption, x, y, 26, Qt::AlignLeft, true, 8, 1);
        rl::AddLabel(band, name, value, x + 26, y, 70, Qt::AlignLeft, false, 8, 2);
    };
    pair(QStringLiteral("ppDBTextAssetID"), QStringLiteral("Asset Id:"), id, 0, 1);
    pair(QStringLiteral("ppDBTextServDate"), QStringLiteral("Service Date:"),
         serv.isValid() && serv.year() >= 1900 ? serv.toString(QStringLiteral("MM/dd/yyyy")) : QString(), 100, 1);
    pair(QStringLiteral("ppDBTextDescript"), QStringLiteral("Description:"), descript, 0, 5.5);
}

rep::SystemVariable& AddCreatedDate(rep::Band& band, double top)
{
    rep::SystemVariable& created = band.Add<rep::SystemVariable>(QStringLiteral("ppSystemVariableCreated"));
    created.VarType = rep::SystemVarType::PrintDate;
    created.DisplayFormat = QStringLiteral("mm/dd/yyyy");
    created.Prefix = QStringLiteral("Report Created: ");
    created.Top = top;
    created.Width = 70;
    created.Font.setPointSizeF(8);
    created.Tag = 1;
    return created;
}

rep::SystemVariable& AddPageText(rep::Band& band, rep::SystemVarType type, double left, double top, double width)
{
    rep::SystemVariable& page = band.Add<rep::SystemVariable>(QStringLiteral("ppSystemVariablePage"));
    page.VarType = type;
    page.Left = left;
    page.Top = top;
    page.Width = width;
    page.Alignment = Qt::AlignRight | Qt::AlignVCenter;
    page.Font.setPointSizeF(8);
    page.Tag = 1;
    return page;
}

// The tables are not opened here; the caller does that with OpenReportTables before reading
// figures.
std::unique_ptr<TAssetCalc> NewCalc(int ReportYear, int ReportMonth, int BookType, int SortID, bool SecYear,
                                    bool ShortYr1, bool ShortYr2)
{
    auto c = std::make_unique<TAssetCalc>();
    c->SetDatabaseName(QStringLiteral("CompanyDB"));
    c->SetReportYear(ReportYear);
    // A month of 0 or less becomes 12. The next line moves a book type outside 0 to 5 to the
    // nearer end, so 7 becomes 5.
    c->SetReportMonth(ReportMonth > 0 ? ReportMonth : 12);
    c->SetBookType(std::clamp(BookType, 0, 5));
    c->SetSortOption(SortID);
    c->SetShortYr1(ShortYr1);
    c->SetShortYr2(ShortYr2);
    c->SetSecYear(SecYear);
    return c;
}

void AddColumns(rep::Band& head, double y, rep::Band& det, const std::vector<Col>& cols, const QString& prefix,
                double x0, std::vector<double>* lefts)
{
    double x = x0;
    bool afterRight = false;
    for (const Col& c : cols) {
        const Qt::Alignment a = c.Right ? Qt::AlignRight : Qt::AlignLeft;
        // A left-aligned column keeps some air after a right-aligned neighbour.
        const double pad = afterRight && !c.Right ? 2.5 : 0;
        afterRight = c.Right;
        rep::Label& l = rl::AddLabel(head, prefix + QStringLiteral("Head") + QLatin1String(c.Field),
                                     QString::fromLatin1(c.Caption), x + pad, y, c.Width - 1 - pad, a, true, 7.5, 1);
        l.WordWrap = true;
        l.Height = 8;
        l.Alignment = a | Qt::AlignBottom;
        rep::DBText& t = rl::AddText(det, prefix + QLatin1String(c.Field), QLatin1String(c.Field), x + pad, 0, c.Width - 1 - pad, a,
                                     QString::fromLatin1(c.Format ? c.Format : ""));
        t.BlankWhenZero = false;
        if (lefts)
            lefts->push_back(x);
        // The pad is not added here, so column edges stay where LeftOf computes them. A
        // left-aligned column of 26 after a right-aligned one starts 2.5 later and is 26 - 1 - 2.5
        // = 22.5 wide.
        x += c.Width;
    }
}

double LeftOf(const std::vector<Col>& cols, const char* field, double x0)
{
    double x = x0;
    for (const Col& c : cols) {
        if (qstrcmp(c.Field, field) == 0)
            return x;
        x += c.Width;
    }
    return x0;
}

// Takes off the same 1 that AddColumns leaves between columns, so a sum ends under its column. An
// unknown field gives 20.
double WidthOf(const std::vector<Col>& cols, const char* field)
{
    for (const Col& c : cols)
        if (qstrcmp(c.Field, field) == 0)
            return c.Width - 1;
    return 20;
}

// Binds only names the query contains, so one set can serve several queries; a name missing from
// params is not set here.
void BindParams(tdb::Query& q, const tdb::Params& params)
{
    for (const QString& name : q.ParamNames())
        if (const QVariant* v = params.Find(name))
            q.SetParam(name, *v);
}

void BlankOldDates(rep::DBText& text, rep::Pipeline* pipeline)
{
    // Copied now, so DataField has to be set before this call. The pipeline is kept by pointer and
    // must still exist when the text prints.
    const QString field = text.DataField;
    text.OnGetText = [pipeline, field](rep::Component&, QString& s) {
        const QVariant v = pipeline->Value(field);
        QDate d = v.toDate();
        // Stored text with a time, such as "2021-03-15 00:00:00", is read from its first ten
        // characters. A value that is no date is blanked as well.
        if (!d.isValid())
            d = QDate::fromString(v.toString().left(10), Qt::ISODate);
        if (!d.isValid() || d.year() < 1900)
            s.clear();
    };
}

} // namespace rk
