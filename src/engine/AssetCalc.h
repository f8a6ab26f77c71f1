#pragma once
// The report-side calculator: the figures of one asset (or one of its partial
// disposals, or a construction project) in one book for one report year and month,
// read from the stored results of the yearly calculation and worked out for the
// period. One instance serves one report run: create, configure, position on one
// asset after another (SetAssetID), read the figures, destroy.
#include "platform/data/DataTypes.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <unordered_map>

namespace tdb {
class Database;
class DataSet;
class DataSource;
class Field;
class Query;
class Table;
}

struct TMonthOkCompany;
class T4562;
class T4797;

class TAssetCalc
{
public:
    using Currency = tdb::Currency;

    TAssetCalc();
    ~TAssetCalc();
    TAssetCalc(const TAssetCalc&) = delete;
    TAssetCalc& operator=(const TAssetCalc&) = delete;

    // ---- configuration (set before anything opens)
    // The company database: "CompanyDB" (or the open company file's name) is the data
    // module's company connection. SetDatabase names a connection directly.
    void SetDatabaseName(const QString& name);
    const QString& DatabaseName() const { return fDatabaseName; }
    void SetDatabase(tdb::Database* db) { fDB = db; }
    tdb::Database* Database() const { return fDB; }
    void SetReportYear(int year);
    int ReportYear() const { return fReportYear; }
    void SetReportMonth(int month) { fRptMonth = month; }
    int ReportMonth() const { return fRptMonth; }
    void SetBookType(int book) { fBookType = book; }
    int BookType() const { return fBookType; }
    void SetSecYear(bool on);
    bool SecYear() const { return fSecYear; }
    void SetShortYr1(bool on);
    bool ShortYr1() const { return fShortYr1; }
    void SetShortYr2(bool on);
    bool ShortYr2() const { return fShortYr2; }
    void SetSortOption(int option) { fSortOption = option; }
    int SortOption() const { return fSortOption; }
    void SetOrderBy(int v) { fOrderBy = v; }
    int OrderBy() const { return fOrderBy; }
    void SetTypeCode(QChar c) { fTypeCode = c; }
    QChar TypeCode() const { return fTypeCode; }
    void SetPartialDisposals(bool on) { fPartialDisposals = on; }
    bool PartialDisposals() const { return fPartialDisposals; }
    void SetCombinedAsset(bool on) { fCombinedAsset = on; }
    bool CombinedAsset() const { return fCombinedAsset; }
    void SetReturnDisposals(bool on);
    bool ReturnDisposals() const { return fReturnPartials; }
    void SetIncludeCIP(bool on) { fIncludeCIP = on; }
    bool IncludeCIP() const { return fIncludeCIP; }
    void SetReturnCIP(bool on);
    bool ReturnCIP() const { return fReturnCIP; }
    void SetExcludeFullyDeprAssets(bool on) { fExcludeFullyDeprAssets = on; }
    // A report that only reads the assets lets the calculator read of each asset row only
    // the columns its figures use (set before the tables open; the rows are never posted).
    void SetReadOnlyWalk(bool on) { fReadOnlyWalk = on; }
    bool ReadOnlyWalk() const { return fReadOnlyWalk; }
    bool ExcludeFullyDeprAssets() const { return fExcludeFullyDeprAssets; }

    // ---- positioning
    void SetAssetID(const QString& id);
    QString AssetID() const;
    QString Sx() const;          // "TAX" .. "OT"
    QString BookName() const;    // "Tax" .. "Other"
    tdb::Table* AssetTable() const { return fAssetTable.get(); }
    tdb::Table* ClientTable() const { return fClientTable.get(); }
    tdb::DataSet* Disposals() const { return fDisposals; }
    tdb::DataSet* CalcData() const { return fCalcData; }
    tdb::Query* CIPQuery() const { return fCIP.get(); }       // the projects, once opened
    // The tax-form builders, created and freed with the calculator; they take its
    // database name, report year and period flags as these are set.
    T4562* Form4562() const { return f4562.get(); }
    T4797* Form4797() const { return f4797.get(); }
    bool OpenReportTables(bool WithSums = false);

    // ---- report dates
    static Currency Fixed(double FNum);
    QString GetOrderBy() const;
    int FiscalMonth(int Month, int aFym);
    int GetRealMonthYear(int& Month, int& Year);
    QDate GetRealReportDate();
    int CheckDate(const QDate& dt);
    int InReportYear(const QDate& dt);

    // ---- cost, basis, allowances, stored figures
    Currency AssetCost();
    Currency Cost();
    Currency DisposedCost();
    Currency SumDisposedCost();
    double AnnualRatio() const { return 1.0; }
    double CostRatio() const { return 1.0; }
    double BookRatio() const { return 1.0; }
    double SumDisposedRatio() const { return 1.0; }
    double AnnualDisposedRatio() const { return 1.0; }
    double DisposedRatio() const { return 1.0; }
    double DisposedAnnualRatio() const { return 1.0; }
    Currency AssetSalesPrice();
    Currency SalesPrice();
    Currency DisposedSalesPrice();
    QDate DisposedDate();
    QDate AcquiredDate();
    Currency RawBasis();
    Currency Basis();
    Currency RealBasis();
    Currency BasisMinTax();
    bool AddOn179();
    Currency Sec179only();
    Currency Sec179bonus();
    double v30perc();
    double v40perc();
    double v50perc();
    double v80perc();
    double v60perc();
    double vGOperc();
    double v20perc();
    Currency vBonus();
    // The allowances the basis of the regular deduction is reduced by (for a listed vehicle the
    // whole allowance, where vBonus is the part its first-year limit lets it take).
    double vBonusOfBasis();
    Currency TaxDeduction();
    Currency AmtDeduction();
    Currency AceDepreciaiton();
    Currency AmtAccumulated();
    Currency Adjustment();
    double Rate();
    Currency Prior();
    Currency Bonus();
    double Life();
    Currency ITC();
    Currency LandValue();

    // ---- partial disposals and construction in progress
    bool PartialDisposalsFirst();
    bool PartialDisposalsNext();
    int GetPartialDisposalsCount();
    bool IsPartial();
    bool IsCIP();
    bool AnyCIP(bool DoCIP);
    bool IsAcquired();

    // ---- printability, descriptive values, lookups
    QString Description();
    QDate Serv_Date();
    int FiscalYear();
    QString Location();
    QString Group();
    QString Department();
    QString TaxClass();
    QString AMTCode();
    QString AMT();
    QString Method();
    QString LocationOrGL();
    QString GetLocationOrGL(tdb::DataSet& Dataset) const;
    QString GetGL(const QString& glfield);
    QString LookupAMT(const QString& Code) const;
    QString LookUpPPP(const QString& Code) const;
    QString LookUpTaxClass(const QString& Code) const;
    bool IsMACRS();
    bool BookPrintAble();
    bool PrintAble();
    bool AssetInService(const QDate& dispdate);
    bool Alt_MinTax_Printable();
    bool Ace_IsPrintable();
    bool PPT_CheckShortYear();

    // ---- period deductions, accumulated depreciation, end of life
    Currency AnnualDeduction();
    Currency PeriodDeduction();
    Currency PartialDeduction(bool ReturnAnnual);
    Currency GetDed();
    Currency GetCur179Ex(bool WithSec179);
    Currency Cur179();
    Currency YTD();
    Currency Accumulated();
    Currency BeginAccumulated();
    Currency Beg179();
    Currency End179();
    bool EndOfLife();
    int EndOfLifeYear();
    bool IsAfterEndOfLifeYear();

    // ---- adjustment schedules
    void CalcAllAdjustments(int CalcYear1, int CalcYear2);
    Currency AdjustmentCost(const QString& AssetID, int Year, int Book);
    // Whether a book's method (its METHOD_ text as stored) has an adjustment schedule: an
    // adjustment of a book under any other method is not carried into its figures.
    static bool AdjustmentScheduleMethod(const QString& method);

private:
    // Fields by a literal name, resolved on first use and kept: a dataset keeps its field
    // objects while the calculator lives, so the report's walk looks no name up. The
    // literal's address identifies the name. bookFieldOf reads stem + Sx of the book set.
    tdb::Field& fieldOf(tdb::DataSet& ds, const char* name) const;
    tdb::Field& bookFieldOf(tdb::DataSet& ds, const char* stem) const;
    // What the asset row gives the per-book rules again and again, worked out once per
    // row and book (a move, an edit or a re-read of the row starts again).
    struct TRowMemo
    {
        quint64 change = ~quint64(0);
        const tdb::DataSet* table = nullptr;
        int book = -1;
        QString method;          // trimmed, upper case
        int methodIndex = 0;     // MethodCodeIndex of that
        unsigned allowances = 0; // bit n: the method is one of allowance n's methods
    };
    const TRowMemo& rowMemo();
    // Stored columns of the book (stem + Sx).
    QString col(const char* stem) const;
    double calcNum(const char* stem) const;
    Currency calcCur(const char* stem) const;
    double assetNum(const char* stem) const;
    Currency assetCur(const char* stem) const;
    QDate assetDate(const char* name) const;
    QDate clientDate(const char* name) const;
    bool clientFlag(const char* name) const;
    bool calcHasRow() const;
    bool cipRow();
    void syncDisposals();   // the disposal table shows the current asset's rows
    bool sumsHold();        // the sums query stands on the current asset's row
    bool positionSums();    // moves the sums to the current asset; true when found
    void composeSums();
    void openCIPQuery();
    bool PlacedInReportYear();
    bool PlacedAfterReportYear();
    int FiscalYearOf(const QDate& d);
    bool inShortYear1();
    bool beforeShortYear1();
    bool inShortYear2();
    bool beforeShortYear2();
    // law: the allowance the basis is reduced by, not the part a vehicle's limit lets it take.
    double allowance(int which, bool law = false);
    bool endOfLife(int& year);
    // Runs rowFigure once on the asset row and, in combined mode, once on the sums.
    Currency combined(const std::function<Currency()>& rowFigure);
    Currency getDedRow();
    Currency cur179Row(bool WithSec179);
    Currency accumulatedRow();
    Currency beginAccumulatedRow(bool WithSec179);
    Currency end179Row();
    Currency realBasisRow();
    Currency BeginAccumulatedEx(bool WithSec179);
    void monthSplit(tdb::DataSet* disposals, Currency& annual, Currency& period);
    void adjustmentSchedule(tdb::Table& out, tdb::Query& adjustments, const QString& id, int book);

    static const std::array<const char*, 6> BookTypes;

    tdb::Database* fDB = nullptr;
    std::unique_ptr<tdb::Table> fAssetTable;
    std::unique_ptr<tdb::DataSource> fdsAssets;
    std::unique_ptr<tdb::Table> fClientTable;
    std::unique_ptr<tdb::Table> ftblDisposals;
    tdb::DataSet* fCalcData = nullptr;
    tdb::DataSet* fDisposals = nullptr;
    std::unique_ptr<tdb::Query> fCIP;
    std::unique_ptr<tdb::Query> fSumDisposals;

    int fSortOption = 0;
    bool fSecYear = false;
    int fRptMonth = 12;
    bool fShortYr1 = false, fShortYr2 = false;
    int fOrderBy = 0;
    QString fDatabaseName;
    QString fAssetID;
    int fBookType = 0;
    int fReportYear = 0;
    QChar fTypeCode = QLatin1Char('X');
    bool fIncludeCIP = true, fReturnCIP = false;
    bool fCombinedAsset = false;
    bool fReturnPartials = false;
    bool fPartialDisposals = true;
    int fLastCIP = -1, fLastDispAID = -1;
    bool fExcludeFullyDeprAssets = false;
    bool fReadOnlyWalk = false;
    bool fNarrowReads = false;   // the asset table reads narrow rows until it closes
    // Assets that own partial disposals (lower case), read when the tables open, and the
    // asset the disposal table's range shows.
    QSet<QString> fWithPartials;
    // Where each asset's row is (lower-case ID -> row key), read once when a run walks the
    // assets in another order than the table's; -1 marks an ID that two rows share.
    QHash<QString, qint64> fRowOfID;
    bool fRowOfIDRead = false;
    bool gotoIndexedRow(const QString& id);
    QString fDispRange;
    bool fDispRangeSet = false;
    // The company row as read once for this report run (its dates and the month split's values).
    mutable std::unordered_map<const char*, QDate> fClientDates;
    struct THandleKey
    {
        const tdb::DataSet* ds;
        const char* name;
        int book;
        bool operator==(const THandleKey&) const = default;
    };
    struct THandleHash
    {
        size_t operator()(const THandleKey& k) const
        {
            return std::hash<const void*>()(k.ds) ^ (std::hash<const void*>()(k.name) * 31) ^ size_t(k.book + 1) * 0x9e3779b9u;
        }
    };
    mutable std::unordered_map<THandleKey, tdb::Field*, THandleHash> fHandles;
    TRowMemo fRowMemo;
    // What a method column's text comes to, by the text: a company has a handful of methods.
    struct TMethodInfo
    {
        QString method;
        int methodIndex = 0;
        unsigned allowances = 0;
    };
    QHash<QString, TMethodInfo> fMethods;
    // The last month split: a report line asks for the year's and the month's share of
    // the same row, and the second answer is the first one's unless anything it reads
    // has changed (the rows' change counts, the book, the period and its flags).
    struct TSplitMemo
    {
        bool valid = false;
        const tdb::DataSet* disposals = nullptr;
        quint64 assetChange = 0, disposalChange = 0, clientChange = 0;
        int book = 0, year = 0, month = 0;
        bool secYear = false, shortYr1 = false, shortYr2 = false;
        Currency annual, period;
        bool operator==(const TSplitMemo& o) const
        {
            return valid == o.valid && disposals == o.disposals && assetChange == o.assetChange &&
                   disposalChange == o.disposalChange && clientChange == o.clientChange && book == o.book &&
                   year == o.year && month == o.month && secYear == o.secYear && shortYr1 == o.shortYr1 &&
                   shortYr2 == o.shortYr2;
        }
    };
    TSplitMemo fSplitMemo;

    std::unique_ptr<TMonthOkCompany> fCompany;
    // The tax tables opened for the disposal-year recalculations, closed at the end.
    bool fOpenedTablesDB = false;
    std::unique_ptr<T4562> f4562;
    std::unique_ptr<T4797> f4797;
};
