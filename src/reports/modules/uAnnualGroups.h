#pragma once
// The grouping of the annual book reports (rollforward, UBIA) by the report sort order:
// the outer and inner break fields, which footers show, and the texts of the group labels
// ("Trucks > North Total:", "No Group", a tax class's description).
#include <QDate>
#include <QString>

class TAssetCalc;

// The company row as the annual reports read it: the name and the fiscal year (the
// calendar year where none is set; never-set dates read as none).
struct TAnnualYear
{
    QString Company;
    int FsMonth = 1, FsDay = 1, FeMonth = 12, FeDay = 31;
    bool Fiscal = false;
    QDate ShortSt, ShortEn, ShortSt2, ShortEn2;
};
TAnnualYear ReadAnnualYear(TAssetCalc& c);

struct TAnnualGroups
{
    int SortID = 0;
    QString GL_label = QStringLiteral("GL Expense");
    TAssetCalc* Calc = nullptr;   // for the descriptions of tax classes

    // The grouping of a run: the sort, and the GL label the sort names.
    void Start(int sortID, TAssetCalc* calc);

    // The break fields of the sort (empty: no group at that level).
    void GroupFields(QString& outer, QString& inner) const;
    // Sorts with two levels whose outer footer prints.
    bool OuterFooterShown() const { return SortID == 5 || SortID == 9 || (SortID >= 12 && SortID <= 15); }
    // A group key as the labels print it.
    QString KeyText(const QString& field, const QString& value) const;
    // "outer > inner" for two levels, else the one key.
    QString InnerText(const QString& outerValue, const QString& innerValue) const;

    // Which fields hold the department in this sort (the department takes the place of
    // the location in sorts 12, 14 and 16 and of the group in 13 and 15).
    bool LocationIsDepartment() const { return SortID == 12 || SortID == 14 || SortID == 16; }
    bool GroupIsDepartment() const { return SortID == 13 || SortID == 15; }
    // The general-ledger column the sort names.
    QString GLColumn() const;
};
