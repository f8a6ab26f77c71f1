#pragma once
// "Lifetime Depreciation": for one asset and one book the depreciation of every month of
// its life with the year-to-date and accumulated amounts, under the asset's data in that
// book. The months are recalculated for the report by the projection. One instance
// serves one run.
#include "platform/data/Database.h"
#include "platform/report/Pipeline.h"

#include <QString>
#include <QVariantMap>

#include <memory>

namespace rep {
class Report;
}
class TAssetCalc;

class TdmLifetimeDepr
{
public:
    TdmLifetimeDepr();
    ~TdmLifetimeDepr();
    TdmLifetimeDepr(const TdmLifetimeDepr&) = delete;
    TdmLifetimeDepr& operator=(const TdmLifetimeDepr&) = delete;

    tdb::Params WhereParams;   // the chosen asset ID
    QString PreparerName;      // the preparer chosen in the dialog

    // The title query's column list for a book: the Tax columns read from the book's own.
    static QString TitleColumns(int BookType);
    // Reads the asset and projects its months; false when there is nothing to print.
    bool FillLifeDep(int ReportYear, int ReportMonth, int BookType, int SortID, bool SecYear, bool ShortYr1,
                     bool ShortYr2, const QString& Where);
    // Fills the months and prints them (preview first) when there are any. Always true.
    bool GenerateLifeDepReport(int ReportYear, int ReportMonth, int BookType, int SortID, bool SecYear, bool ShortYr1,
                               bool ShortYr2, const QString& Where);
    rep::Report& BuildLayout();
    rep::Report* ppLifeDep() const { return fReport.get(); }

    rep::TablePipeline qLifetime;   // RptYear, RptMonth, Monthly, YTD, ACCUM
    QVariantMap Title;              // the asset's row of the title query
    QString lblAsset, ppLblSumBook, CompanyName;
    QString UserTextLabel, UserDateLabel, UserValueLabel;

private:
    std::unique_ptr<rep::Report> fReport;
    std::unique_ptr<TAssetCalc> AssetCalc;
};
