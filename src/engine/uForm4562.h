#pragma once
// The figures of federal Form 4562 (Depreciation and Amortization) for the Tax book of
// one company and one report year, read from the stored results of the calculation and
// the company's cost totals. Each form line appends its detail rows to a dataset the
// caller supplies and leaves its amount in a public field; the summary report lays both
// out on the form. Owned by a report-side calculator (TAssetCalc::Form4562), which
// passes on its database, report year and period flags.
#include "platform/data/DataTypes.h"

#include <QDate>
#include "engine/uFormBuilder.h"

#include <QHash>
#include <QString>
#include <memory>
#include <vector>

class TAssetCalc;
namespace tdb {
class DataSet;
class Table;
}

class T4562 : public TFormBuilder
{
public:
    using Currency = tdb::Currency;

    explicit T4562(TAssetCalc* owner) : TFormBuilder(owner) {}

    // Builds every line into the datasets (open, empty, with the fields of their lines)
    // and the line fields. With bTesting, lines 6, 15, 20 and the railroad line take every
    // asset that is not expensed.
    void Init(bool bTesting);


    // ---- detail datasets, supplied by the caller (Sub17Dataset is not written)
    tdb::DataSet* Sub1Dataset = nullptr;   // line 6: Section 179 property
    tdb::DataSet* Sub2Dataset = nullptr;   // line 14: special allowance
    tdb::DataSet* Sub3Dataset = nullptr;   // line 15: property under the 168(f)(1) election
    tdb::DataSet* Sub4Dataset = nullptr;   // line 16: other depreciation (ACRS and others)
    tdb::DataSet* Sub5Dataset = nullptr;   // line 17: MACRS placed in service before the year
    tdb::DataSet* Sub6Dataset = nullptr;   // line 19: GDS
    tdb::DataSet* Sub7Dataset = nullptr;   // line 20: ADS
    tdb::DataSet* Sub8Dataset = nullptr;   // railroad grading and tunnel bores
    tdb::DataSet* Sub9Dataset = nullptr;   // line 25: special allowance, listed property
    tdb::DataSet* Sub10Dataset = nullptr;  // line 26: listed property used more than 50%
    tdb::DataSet* Sub11Dataset = nullptr;  // line 42: amortization beginning in the year
    tdb::DataSet* Sub12Dataset = nullptr;  // line 43: amortization begun before the year
    tdb::DataSet* Sub13Dataset = nullptr;  // line 27: listed property used 50% or less
    tdb::DataSet* Sub17Dataset = nullptr;

    // ---- the lines (dollars; Currency in units of 1/10,000)
    long double TotalLimit = 0;  // phase-out threshold of the report year, as stored
    double LL = 0;               // dollar limitation of the tax year, as stored
    Currency Line2Value, Line4Value, Line5Value;
    double Line6Total = 0, Line7Value = 0, Line12Value = 0;
    double Line14Total = 0, Line15Total = 0, Line16Total = 0, Line17Total = 0;
    double Line19Total = 0, Line20Total = 0, Line21Total = 0;
    double Line23Value = 0;  // railroad grading and tunnel bores
    double Line25Total = 0, Line26Total = 0, Line27Total = 0;
    double Line26Ded = 0, Line24Sec179 = 0, Line27Ded = 0, Line25Ded = 0;
    double Line21Value = 0;
    double Line22Value = 0;
    double Line26Value = 0, Line27Value = 0, Line28Value = 0;
    double Line42Value = 0;  // lines 42 and 43

private:
    struct Allowances
    {
        double a30 = 0, a40 = 0, a50 = 0, a80 = 0, a60 = 0, aGO = 0, a20 = 0;
        double Sum() const { return a30 + a40 + a50 + a80 + a60 + aGO + a20; }
    };

    // A partial disposal of an asset, reported on the asset's line as a row of its own: the
    // share's cost and basis and its deduction of the year.
    struct PartRow
    {
        QDate disposed;
        double cost = 0, basis = 0, deduction = 0;
    };

    void resetLines();
    void readPartialDisposals();
    // The deduction column of the period the report shows.
    QString deductionColumn() const;

    // ---- the current asset row
    QString text(const char* column) const;
    double num(const char* column) const;
    QDate date(const char* column) const;
    double deduction() const;
    bool expensed() const;
    bool inReportYear() const;
    bool beforeReportYear() const;
    bool afterReportYear() const;
    bool withoutTaxAmounts() const;
    bool listed() const;
    bool disposedBeforeTaxYear() const;
    bool inMethodList(const char* list) const;
    QString taxClass() const;
    // Off-the-shelf software: an intangible depreciated straight line over 36 months.
    bool software() const;
    Allowances allowances();
    // The allowances the basis of the regular deduction is reduced by.
    double basisAllowances();

    // ---- rows
    void detailLine(tdb::DataSet& ds, double allowance, bool withAssetID, bool reportBadColumn);
    void setDate(tdb::DataSet& ds, const char* field, const char* column) const;

    // ---- the lines; line2 walks the table itself, the others each take the current row
    // (the asset's own or one of its partial disposals) in the order Init calls them
    void line2();
    void line4And5();
    void line6();
    void line25();
    void line27();
    void line26();
    void line14();
    void line15();
    void line16();
    void line17();
    void line19();
    void line20();
    void railroadLine();
    void line42();
    void line43();
    void amortizationRow(tdb::DataSet& ds);

    template <typename F>
    void walk(F&& perAsset);

    QString DedField;
    double fYearEnd = 0;   // the last day of the report's fiscal year (a date value)
    // The current asset's special allowances, worked out once for all its lines.
    Allowances fAllowances;
    bool fAllowancesRead = false;
    bool Testing = false;
    // The partial disposals by upper-cased asset ID, and the one the lines read now in place
    // of the asset's cost, basis and deduction (none while they read the asset).
    QHash<QString, std::vector<PartRow>> fParts;
    const PartRow* fPart = nullptr;
};
