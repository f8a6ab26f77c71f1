// Month-by-month schedules of the assets' dated adjustments (tblAdjustmentsCalc).
#include "engine/AssetCalc.h"

#include "app/uConstants.h"
#include "engine/uCalcCore.h"
#include "engine/uCalcDriverRows.h"
#include "engine/uOzraConst.h"
#include "platform/data/Database.h"
#include "platform/data/Query.h"
#include "platform/data/StoredDate.h"
#include "platform/data/Table.h"
#include "store/uMainHost.h"
#include "store/uMiscUtils.h"

#include <cmath>



namespace {

double RM(double x) { return RoundMoney(x).ToDouble(); }
bool DateSet(const QDate& d) { return tdb::IsDateSet(d); }

// Where the schedule's adjustment cursor stands and what falls in a month.
struct TAdjustmentCursor
{
    tdb::Query& rows;
    QString amountColumn;
    bool Falls(const QDate& month) const
    {
        if (rows.Eof() || rows.IsEmpty())
            return false;
        const QDate d = rows.FieldByName(QStringLiteral("adj_date")).AsDate();
        return DateSet(d) && d.year() == month.year() && d.month() == month.month();
    }
    double Amount() const { return rows.FieldByName(amountColumn).AsFloat(); }
    QDate Date() const { return rows.FieldByName(QStringLiteral("adj_date")).AsDate(); }
};

} // namespace

tdb::Currency TAssetCalc::AdjustmentCost(const QString& AssetID, int Year, int Book)
{
    if (!OpenReportTables())
        return {};
    const QString sql = QStringLiteral("select sum(Adj_%1) as AdjCost from tblAdjustments where Asset_ID = :asset_id "
                                       "and ADJ_DATE >= :first and ADJ_DATE < :next")
                            .arg(QLatin1String(BookTypes[std::clamp(Book, 0, 5)]));
    const QVariant v = fDB->ScalarValue(sql, {{QStringLiteral("asset_id"), AssetID},
                                              {QStringLiteral("first"), QDate(Year, 1, 1)},
                                              {QStringLiteral("next"), QDate(Year + 1, 1, 1)}});
    return tdb::Currency::FromDouble(v.toDouble());
}

bool TAssetCalc::AdjustmentScheduleMethod(const QString& method)
{
    return method == QLatin1String("SL") || method == QLatin1String("200DB");
}

// One book's schedule of an asset with adjustments, month by month from its service month.
// The figures foot as the reports print them: the cost carried is the book's cost plus the
// adjustments so far (each December row: the cost at the start of the calendar year, the
// cost placed in service in it as Increase, the year's adjustments as IncreaseOther, and the
// ending cost); the accumulation runs on through an adjustment, so that the year's
// depreciation is the accumulation's growth; and the net book value is the cost carried less
// the accumulation. Straight line, as the calculation figures it without a convention,
// depreciates from the service month itself, and after an adjustment spreads the carrying
// amount over the months of life left.
void TAssetCalc::adjustmentSchedule(tdb::Table& out, tdb::Query& adjustments, const QString& id, int book)
{
    const QString sx = QLatin1String(BookTypes[book]);
    tdb::Table& a = *fAssetTable;
    const QString method = a.FieldByName(QStringLiteral("METHOD_") + sx).AsString();
    const bool sl = method == QLatin1String("SL");
    const double Lf = a.FieldByName(QStringLiteral("LIFE_") + sx).AsFloat();
    const int L = int(RoundHalfEven(Lf));
    const double cost = a.FieldByName(QStringLiteral("COST_") + sx).AsFloat();
    const double basis = a.FieldByName(QStringLiteral("Basis_") + sx).AsFloat();
    const QDate serv = a.FieldByName(QStringLiteral("SERV_DATE")).AsDate();
    if (!DateSet(serv))
        return;

    TAdjustmentCursor cursor{adjustments, QStringLiteral("Adj_") + sx};
    adjustments.First();
    const int R = 12 * L + 1;
    int Q = 12 * L + 1;
    // NBV net book value, ACC accumulation, YTD and ANN the calendar year's depreciation,
    // CST and BAS the cost and basis carried, BEG the accumulation at the start of the year,
    // PEC the cost at the start of the year, INC the cost placed in service in the year and
    // ADJ the year's adjustments.
    double NBV = 0, ACC = 0, YTD = 0, ANN = 0, CST = 0, BAS = 0, BEG = 0, PEC = 0, INC = 0, ADJ = 0;
    int DY = 1;
    double A = 0, PDN = 0;
    QDate month(serv.year(), serv.month(), 1);
    bool ending = false;

    auto set = [&](const char* name, double value) { out.FieldByName(QLatin1String(name)).SetAsFloat(RM(value)); };
    for (int V = 1;; ++V) {
        const bool falls = cursor.Falls(month);
        const double amount = falls ? cursor.Amount() : 0;
        out.Append();
        out.FieldByName(QStringLiteral("Asset_ID")).SetAsString(id);
        out.FieldByName(QStringLiteral("Method")).SetAsString(method);
        out.FieldByName(QStringLiteral("BOOK")).SetAsInteger(book);
        if (falls)
            out.FieldByName(QStringLiteral("adj_date")).SetAsDate(cursor.Date());
        out.FieldByName(QStringLiteral("adj_calc_date")).SetAsDate(month);
        out.FieldByName(QStringLiteral("Adj_Calc_Year")).SetAsInteger(month.year());
        out.FieldByName(QStringLiteral("adj_Calc_Month")).SetAsInteger(month.month());
        out.FieldByName(QStringLiteral("adj_Calc_Day")).SetAsInteger(1);
        set("Adj", amount);

        const bool pastLife = V > R;
        double left;
        if (V == 1) {
            left = Lf * 12;
            if (!sl && DY == 1)
                A = RM(cost * 0.2);
            NBV = cost;
            CST = cost;
            BAS = basis;
            INC = cost;
            set("BeginingCOST", 0);
        } else {
            left = sl ? Lf * 12 - V + 1 : (DY > 3 ? Lf * 12 - V + 1 : Lf * 12 / 2 - V + 1);
        }
        if (left < 0)
            left = 0;
        set("Adj_Left_Life_Months", left);
        if (falls) {
            NBV = RM(NBV + amount);
            CST = RM(CST + amount);
            BAS = RM(BAS + amount);
            ADJ = RM(ADJ + amount);
        }
        set("COST", CST);
        set("EndingCOST", CST);
        set("Basis", BAS);

        double monthly = 0;
        if (!pastLife && NBV > 0) {
            // A month past the life has no months left to spread a raised value over.
            if (sl || (V > 1 && DY > 3))
                monthly = left <= 0 ? 0 : RM(NBV / left);
            else
                monthly = DY == 1 ? RM(A * 2 / 12) : RM(A / 12);
            // Never below nothing: the accumulation takes what the net book value gives.
            monthly = std::min(monthly, NBV);
        }
        NBV = RM(NBV - monthly);
        ACC = RM(ACC + monthly);
        set("Adj_NETBOOKVALUE", NBV);
        set("Adj_ACCUM", ACC);
        set("AccumEnd", ACC);
        set("Adj_Monthly", monthly);
        ANN = RM(ANN + monthly);
        if (!sl)
            set("Adj_ANNUAL", std::max(A, 0.0));
        YTD = RM(YTD + monthly);
        set("Adj_YTD", YTD);
        set("AccumBeg", BEG);
        if (pastLife)
            set("Adj_Left_Life_Months", 0);

        const bool december = month.month() == 12;
        if (december) {
            if (!sl)
                PDN = NBV;
            set("BeginingAccum", BEG);
            set("EndingAccum", ACC);
            set("BeginingCOST", PEC);
            out.FieldByName(QStringLiteral("Increase")).SetAsCurrency(Currency::FromDouble(RM(INC)));
            out.FieldByName(QStringLiteral("IncreaseOther")).SetAsCurrency(Currency::FromDouble(RM(ADJ)));
            set("Adj_ANNUAL", ANN);
            set("EndingNBV", NBV);
            PEC = CST;
            INC = ADJ = 0;
            ANN = 0;
            YTD = 0;
            BEG = ACC;
            if (!sl) {
                const int before = DY;
                DY += 1;
                if (before == 1 || before == 2)
                    A = RM((NBV + AdjustmentCost(id, month.year() + 1, book).ToDouble()) * 0.4);
            }
        }
        out.Post();
        if (falls)
            adjustments.Next();
        // The schedule ends with the December of its last year, so that every year it covers
        // has its year's totals.
        if (december && (pastLife || ending))
            break;

        const QDate next = month.addMonths(1);
        if (next.year() != month.year()) {
            if (Q - V < 12)
                Q = 2 * Q - V;
            if (!sl && DY > 3) {
                if (DY == 4 && L > 0) {
                    const double years = RM(L * (double(12 * L - V) / (12 * L)));
                    A = years != 0 ? RM(NBV / years) : NBV;
                }
                if (12 * L - V < 12)
                    A = NBV;
            }
        }
        (void)PDN;
        month = next;
        if (V + 1 > Q)
            ending = true;
    }
}

void TAssetCalc::CalcAllAdjustments(int /*CalcYear1*/, int /*CalcYear2*/)
{
    struct HideBar {
        ~HideBar() { Host().SetProgressVisible(false); }
    } hideBar;
    try {
        if (!OpenReportTables())
            return;
        // One transaction: a failure leaves the schedules as they were before the run.
        tdb::Transaction tx(*fDB);
        fDB->Execute(QStringLiteral("delete from tblAdjustmentsCalc"));
        tdb::Query assets(fDB, QStringLiteral("select a.Asset_ID from tblassets a where a.Asset_ID in "
                                              "(select distinct Asset_ID from tblAdjustments)"));
        assets.Open();
        const int count = assets.RecordCount();
        Host().SetProgressVisible(true);
        Host().SetProgressTotalParts(count);
        Host().SetProgressPercent(0);
        tdb::Table out(fDB, QStringLiteral("tblAdjustmentsCalc"));
        out.Open();
        tdb::Query rows(fDB, QStringLiteral("select * from tblAdjustments where Asset_ID = :asset_id order by adj_date"));
        int done = 0;
        for (assets.First(); !assets.Eof(); assets.Next()) {
            const QString id = assets.FieldByName(QStringLiteral("Asset_ID")).AsString();
            rows.Close();
            rows.SetParam(QStringLiteral("asset_id"), id);
            rows.Open();
            if (!rows.IsEmpty()) {
                fDB->Execute(QStringLiteral("delete from tblAdjustmentsCalc where Asset_ID = :asset_id"),
                             {{QStringLiteral("asset_id"), id}});
                SetAssetID(id);
                for (int b = 0; b < 6; ++b) {
                    static const char* const kept[6] = {"OPT_BK_TAX", "OPT_BK_AMT", "OPT_BK_FIN",
                                                        "OPT_BK_ACE", "OPT_BK_ST",  "OPT_BK_OT"};
                    if (!clientFlag(kept[b]))
                        continue;
                    const QString method = fAssetTable->FieldByName(QStringLiteral("METHOD_") + QLatin1String(BookTypes[b])).AsString();
                    if (AdjustmentScheduleMethod(method))
                        adjustmentSchedule(out, rows, id, b);
                }
            }
            ++done;
            Host().SetProgressPercent(count ? int(double(done) / count * 100) : 100);
            Host().IncProgressPartsByOne();
        }
        tx.Commit();
    } catch (...) {
        ShowAppMessage(QStringLiteral("Function CalcAllAdjustments: ") + CalcErrorText(std::current_exception()),
                       MB_ICONINFORMATION, true);
    }
}
