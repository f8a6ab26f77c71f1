#pragma once
// What the two tax-form builders share: the tax year, the database name their calculator
// hands on, and the asset and company-row tables they read, opened on the calculator's
// database at first use and closed with the builder.
#include <QString>
#include <memory>

class TAssetCalc;
namespace tdb {
class Table;
}

class TFormBuilder
{
public:
    explicit TFormBuilder(TAssetCalc* owner) : fAssetCalc(owner) {}
    ~TFormBuilder();
    TFormBuilder(const TFormBuilder&) = delete;
    TFormBuilder& operator=(const TFormBuilder&) = delete;

    void TaxYear(int Year) { fTaxYear = Year; }
    int GetTaxYear() const { return fTaxYear; }
    // Called by the calculator when its database name is set; the tables open on the
    // calculator's database when the form is first built.
    void SetDatabaseName(const QString& name) { fDatabaseName = name; }
    const QString& DatabaseName() const { return fDatabaseName; }
    void CloseTables();
    tdb::Table* AssetTable() const { return fAssetTable.get(); }
    tdb::Table* ClientTable() const { return fClientTable.get(); }

    // ---- the report period, set by the owning calculator
    int ReportYear = 0;
    bool ShortYear1 = false, ShortYear2 = false, SecondYear = false;

protected:
    void openTables();

    int fTaxYear = 0;
    QString fDatabaseName;
    std::unique_ptr<tdb::Table> fClientTable;
    std::unique_ptr<tdb::Table> fAssetTable;
    TAssetCalc* fAssetCalc;
};
