#pragma once
// The fixed asset card: a page per asset with its descriptive data and a grid of its six
// books, every value printed straight from the asset's row. One instance serves one run.
#include "platform/data/Database.h"
#include "platform/data/Query.h"
#include "platform/report/Pipeline.h"

#include <QString>

#include <memory>

namespace rep {
class Report;
}
class TAssetCalc;

class TdmFixedAssetCard
{
public:
    TdmFixedAssetCard();
    ~TdmFixedAssetCard();
    TdmFixedAssetCard(const TdmFixedAssetCard&) = delete;
    TdmFixedAssetCard& operator=(const TdmFixedAssetCard&) = delete;

    tdb::Params WhereParams;   // the chosen group or asset ID
    QString PreparerName;      // the preparer chosen in the dialog

    void OpenFixedAssetCard(int ReportYear, int ReportMonth, int BookType, int SortID, bool SecYear, bool ShortYr1,
                            bool ShortYr2, const QString& Where);
    // Opens the assets and prints a card each (preview first). Always true.
    bool GenerateFixedAssetCardReport(int ReportYear, int ReportMonth, int BookType, int SortID, bool SecYear,
                                      bool ShortYr1, bool ShortYr2, const QString& Where);
    rep::Report& BuildLayout();
    rep::Report* ppFixedAssetCard() const { return fReport.get(); }

    tdb::Query ABSQuery2;
    rep::DataSetPipeline ppDBPipeline2{&ABSQuery2};
    QString CompanyName;
    QString UserTextLabel, UserDateLabel, UserValueLabel;

private:
    std::unique_ptr<rep::Report> fReport;
    std::unique_ptr<TAssetCalc> AssetCalc;
};
