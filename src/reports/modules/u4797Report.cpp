#include "reports/modules/u4797Report.h"

#include "engine/AssetCalc.h"
#include "engine/uForm4797.h"
#include "reports/uReportLayouts.h"
#include "store/uAppData.h"

using FT = tdb::FieldType;
using formrep::Col;
using formrep::Kind;
using Defs = std::vector<tdb::MemTable::FieldDef>;

namespace {

QString MDY(const QDate& d) { return QStringLiteral("%1/%2/%3").arg(d.month()).arg(d.day()).arg(d.year()); }

// The disposals' own columns that the other parts share.
const Defs OtherHead = {{"Asset_ID", FT::String, 20},    {"Descript", FT::String, 100}, {"Date_Acquired", FT::DateTime, 0},
                        {"Date_Sold", FT::DateTime, 0},  {"serv_date", FT::DateTime, 0}};

Defs Plus(Defs d, const Defs& more)
{
    d.insert(d.end(), more.begin(), more.end());
    return d;
}

// Parts I and II: the seven columns of the form.
const std::vector<Col> SalesCols = {
    {"(a) Description of property", "Descript", 44, Kind::Text, false},
    {"(b) Date acquired", "Date_acquired", 19, Kind::Date, false},
    {"(c) Date sold", "Date_sold", 19, Kind::Date, false},
    {"(d) Gross sales price", "Sale_Price", 29, Kind::Money, true},
    {"(e) Depreciation allowed or allowable since acquisition", "EndingAccumTax", 30, Kind::Money, true},
    {"(f) Cost or other basis, plus improvements and expense of sale", "Cost_Tax", 31, Kind::Money, true},
    {"(g) Gain or (loss) Subtract (f) from the sum of (d) and (e)", "DisposalGainTax", 31, Kind::Money, true}};

std::vector<Col> OtherCols(bool depreciationTotal)
{
    return {{"Description of property", "Descript", 66, Kind::Text, false},
            {"Date acquired", "Date_Acquired", 22, Kind::Date, false},
            {"Date sold", "Date_Sold", 22, Kind::Date, false},
            {"Cost or other basis plus expense of sale", "Cost", 40, Kind::Money, true},
            {"Depreciation allowed or allowable", "Depreciation", 40, Kind::Money, depreciationTotal}};
}

} // namespace

Tdm4797::Tdm4797() { CreateTables(); }
Tdm4797::~Tdm4797() = default;

void Tdm4797::FiscalBounds(const QDate& FyrStart, const QDate& FyrEnd, int ReportYear, QString& Start, QString& End)
{
    const int sm = FyrStart.isValid() ? FyrStart.month() : 1, sd = FyrStart.isValid() ? FyrStart.day() : 1;
    const int em = FyrEnd.isValid() ? FyrEnd.month() : 12, ed = FyrEnd.isValid() ? FyrEnd.day() : 31;
    const bool calendar = sm == 1 && sd == 1 && em == 12 && ed == 31;
    const int endYear = calendar ? ReportYear : ReportYear + 1;
    const QDate s(ReportYear, sm, std::min(sd, QDate(ReportYear, sm, 1).daysInMonth()));
    const QDate e(endYear, em, std::min(ed, QDate(endYear, em, 1).daysInMonth()));
    Start = MDY(s);
    End = MDY(e);
}

void Tdm4797::CreateTables()
{
    Sub(1).Define({{"Asset_ID", FT::String, 20},    {"Descript", FT::String, 60},     {"Date_acquired", FT::Date, 0},
                   {"Date_sold", FT::Date, 0},      {"Sale_Price", FT::Float, 0},     {"EndingAccumTax", FT::Float, 0},
                   {"Cost_Tax", FT::Float, 0},      {"DisposalGainTax", FT::Float, 0}, {"serv_date", FT::DateTime, 0},
                   {"Partial", FT::Integer, 0},     {"Accumulated", FT::Float, 0},    {"ITC", FT::Float, 0},
                   {"SEC179TAX", FT::Float, 0},     {"SalePrice", FT::Float, 0},      {"Cost", FT::Float, 0},
                   {"SEC179", FT::Float, 0}});
    Sub(2).Define({{"Asset_ID", FT::String, 20},   {"Descript", FT::String, 60},      {"Date_acquired", FT::Date, 0},
                   {"Date_sold", FT::Date, 0},     {"Sale_Price", FT::Float, 0},      {"EndingAccumTax", FT::Float, 0},
                   {"Cost_Tax", FT::Float, 0},     {"DisposalGainTax", FT::Float, 0}, {"serv_date", FT::DateTime, 0},
                   {"Accumulated", FT::Float, 0},  {"SEC179", FT::Float, 0},          {"ITC", FT::Float, 0}});
    Sub(5).Define(Plus(OtherHead, {{"Accumulated", FT::Float, 0}, {"SalePrice", FT::Float, 0}, {"ITC", FT::Float, 0},
                                   {"SEC179", FT::Float, 0}, {"Cost", FT::Float, 0}, {"DisposalGainTax", FT::Float, 0}}));
    Sub(4).Define(Plus(OtherHead, {{"Sale_Price", FT::Float, 0}, {"EndingAccumTax", FT::Float, 0}, {"Cost_Tax", FT::Float, 0},
                                   {"Adjusted_Basis", FT::Float, 0}, {"DisposalGainTax", FT::Float, 0}, {"ITC", FT::Float, 0},
                                   {"SEC179", FT::Float, 0}, {"Accumulated", FT::Float, 0}}));
    Sub(3).Define(Plus(OtherHead, {{"Cost", FT::Float, 0}, {"Depreciation", FT::Float, 0}, {"Accumulated", FT::Float, 0},
                                   {"ITC", FT::Float, 0}, {"SEC179", FT::Float, 0}, {"Sale_Price", FT::Float, 0}}));
    const Defs other = Plus(OtherHead, {{"Cost", FT::Float, 0}, {"Depreciation", FT::Float, 0}, {"Accumulated", FT::Float, 0}});
    Sub(8).Define(other);
    Sub(10).Define(other);
    // The builder's other datasets are not printed; they get the line-table shape of Form 4562.
    const Defs line = {{"Description", FT::String, 60}, {"ServiceDate", FT::DateTime, 0}, {"Basis", FT::Currency, 0},
                       {"Period", FT::Float, 0},        {"Convention", FT::String, 20},  {"Method", FT::String, 20},
                       {"Deduction", FT::Currency, 0}};
    for (int n : {6, 7, 9, 11, 12, 13, 17})
        Sub(n).Define(line);
    kbmMemUnplaced.Define({{"Asset_ID", FT::String, 20}, {"Descript", FT::String, 100}, {"Date_Sold", FT::DateTime, 0},
                           {"Reason", FT::String, 100}});
}

void Tdm4797::Fill4797(int ReportYear, int ReportMonth, int BookType, int SortID, const QString& Preparer, bool SecYear,
                       bool ShortYr1, bool ShortYr2)
{
    // 1.
    PreparerName = Preparer;
    Year = ReportYear;
    // 2.
    AssetCalc = std::make_unique<TAssetCalc>();
    TAssetCalc& c = *AssetCalc;
    c.SetDatabaseName(QStringLiteral("CompanyDB"));
    c.SetReportYear(ReportYear);
    c.SetReportMonth(ReportMonth);
    c.SetBookType(BookType);
    c.SetSortOption(SortID);
    c.SetShortYr1(ShortYr1);
    c.SetShortYr2(ShortYr2);
    c.SetSecYear(SecYear);
    c.SetPartialDisposals(true);

    // 3.
    TZelqData& d = *ZelqData();
    const std::vector<QVariantList> client =
        d.absCompanyDB.Rows(QStringLiteral("select FYR_START, FYR_END, CO_NAME from tblClient limit 1"));
    QDate fs, fe;
    if (!client.empty()) {
        fs = QDate::fromString(client[0].value(0).toString().left(10), Qt::ISODate);
        fe = QDate::fromString(client[0].value(1).toString().left(10), Qt::ISODate);
        CompanyName = client[0].value(2).toString();
    }
    FiscalBounds(fs, fe, ReportYear, StartDateReport, EndDateReportReal);

    // 4.
    CreateTables();
    T4797& f = *c.Form4797();
    tdb::DataSet** targets[14] = {&f.Sub1Dataset, &f.Sub2Dataset,  &f.Sub3Dataset,  &f.Sub4Dataset,  &f.Sub5Dataset,
                                  &f.Sub6Dataset, &f.Sub7Dataset,  &f.Sub8Dataset,  &f.Sub9Dataset,  &f.Sub10Dataset,
                                  &f.Sub11Dataset, &f.Sub12Dataset, &f.Sub13Dataset, &f.Sub17Dataset};
    for (int i = 0; i < 14; ++i)
        *targets[i] = &kbmMemSub[i].Table;

    // 5.
    f.TaxYear(ReportYear);
    f.Init(&c, false, StartDateReport, EndDateReportReal);

    // 6.
    for (int n : {1, 2, 3, 4, 5, 8, 10})
        Sub(n).Table.SortOn(QStringLiteral("Asset_ID:A"));
    tdb::MemTable& u = kbmMemUnplaced.Table;
    for (const T4797::TUnplacedDisposal& x : f.Unplaced) {
        u.Append();
        u.FieldByName(QStringLiteral("Asset_ID")).SetAsString(x.AssetID);
        u.FieldByName(QStringLiteral("Descript")).SetAsString(x.Descript);
        u.FieldByName(QStringLiteral("Date_Sold")).SetAsDate(x.Disposed);
        u.FieldByName(QStringLiteral("Reason")).SetAsString(x.Reason);
        u.Post();
    }
}

bool Tdm4797::Generate4797(int ReportYear, int ReportMonth, int BookType, int SortID, const QString& Preparer,
                           bool SecYear, bool ShortYr1, bool ShortYr2)
{
    Fill4797(ReportYear, ReportMonth, BookType, SortID, Preparer, SecYear, ShortYr1, ShortYr2);
    // 7.
    BuildLayout().Print();
    return true;
}

rep::Report& Tdm4797::BuildLayout()
{
    fReport = std::make_unique<rep::Report>();
    rep::Report& r = *fReport;
    r.Name = QStringLiteral("pp4797");
    r.DocumentName = QStringLiteral("Form 4797 Summary");
    rl::LetterPortrait(r);
    rl::PrintSettings(r, QStringLiteral("Tax Form 4797 Report.xls"), true);
    formrep::AddFormHeader(r, QStringLiteral("Form 4797 Report, Sales of Business Property"), Year, CompanyName,
                           PreparerName);
    const double w = r.Page.PrintableWidth();
    rep::Band& body = r.Band(rep::BandType::Detail);
    body.Height = 1;
    const double tall = 11.2;   // the form's long column headings take up to four lines
    const double tallest = 14.4;   // and those of parts I and II five
    int order = 0;

    formrep::AddBlock(body, ++order, QStringLiteral("PartI"),
                      {QStringLiteral("Part I - Sales or Exchanges of Property Used in a Trade or Business and "
                                      "Involuntary Conversions From Other"),
                       QStringLiteral("Than Casualty or Theft\u2014Most Property Held More Than 1 Year")},
                      &Sub(1), SalesCols, w, QStringLiteral("Total:"), tallest);
    formrep::AddBlock(body, ++order, QStringLiteral("PartII"),
                      {QStringLiteral("Part II - Ordinary Gains and Losses"),
                       QStringLiteral("10   Ordinary gains and losses not included on lines 11 through 16 (include "
                                      "property held 1 year or less):")},
                      &Sub(2), SalesCols, w, QStringLiteral("Total:"), tallest);
    formrep::AddBlock(body, ++order, QStringLiteral("PartIII19"),
                      {QStringLiteral("Part III - Gain From Disposition of Property Under Sections 1245 and 1250"),
                       QStringLiteral("(Gains From Sections 1252, 1254, and 1255 property are not included in this report.)")},
                      &Sub(5),
                      {{"19 (a) Description of section 1245 and 1250 property", "Descript", 110, Kind::Text, false},
                       {"19b Date acquired", "Date_Acquired", 30, Kind::Date, false},
                       {"19c Date sold", "Date_Sold", 30, Kind::Date, false}},
                      w, QStringLiteral("Total:"), tall);
    formrep::AddBlock(body, ++order, QStringLiteral("PartIII20"), {}, &Sub(4),
                      {{"19 (a) Description", "Descript", 53, Kind::Text, false},
                       {"20 Gross sales price", "Sale_Price", 30, Kind::Money, true},
                       {"21 Cost or other basis plus expense of sale", "Cost_Tax", 30, Kind::Money, true},
                       {"22 Depreciation allowed or allowable", "EndingAccumTax", 30, Kind::Money, true},
                       {"23 Adjusted basis", "Adjusted_Basis", 29, Kind::Money, true},
                       {"24 Total gain", "DisposalGainTax", 29, Kind::Money, true}},
                      w, QStringLiteral("Total:"), tall);
    formrep::AddBlock(body, ++order, QStringLiteral("Casualty"),
                      {QStringLiteral("Other Disposals - Casualty & Theft, Like-Kind Exchanges, and Installment Sales"),
                       QStringLiteral("Casualty & Theft: description of property")},
                      &Sub(3), OtherCols(true), w, QStringLiteral("Total:"), tall);
    formrep::AddBlock(body, ++order, QStringLiteral("LikeKind"), {QStringLiteral("Like-Kind Exchanges: description of property")},
                      &Sub(8), OtherCols(false), w, QStringLiteral("Total:"), tall);
    formrep::AddBlock(body, ++order, QStringLiteral("Installment"),
                      {QStringLiteral("Installment Sales: description of property")}, &Sub(10), OtherCols(true), w,
                      QStringLiteral("Total:"), tall);
    // Disposals the parts above leave out are named, so none is missed unseen.
    if (kbmMemUnplaced.Table.RecordCount() > 0)
        formrep::AddBlock(body, ++order, QStringLiteral("Unplaced"),
                          {QStringLiteral("Disposals Not Placed on This Form"),
                           QStringLiteral("Set the Tax Property Type and Tax Disposal Type of these assets to place "
                                          "their disposals on the form.")},
                          &kbmMemUnplaced,
                          {{"Asset ID", "Asset_ID", 24, Kind::Text, false},
                           {"Description of property", "Descript", 70, Kind::Text, false},
                           {"Date sold", "Date_Sold", 22, Kind::Date, false},
                           {"Why it is not placed", "Reason", 80, Kind::Text, false}},
                          w, QString(), tall);

    if (TZelqData* d = ZelqData())
        rep::ApplyTagFontSizes(r, d->LabelFontSize, d->DataFontSize);
    return r;
}
