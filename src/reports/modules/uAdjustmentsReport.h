#pragma once
// The adjustments report of one asset, printed from the asset adjustments window: the
// asset's identity, then one line per adjustment with its date, type and the amount of
// each book, and the totals. One instance serves one print.
#include "platform/report/Pipeline.h"

#include <QDate>
#include <QString>

#include <memory>

namespace rep {
class Report;
}

class TdmAdjustmentsReport
{
public:
    TdmAdjustmentsReport();
    ~TdmAdjustmentsReport();
    TdmAdjustmentsReport(const TdmAdjustmentsReport&) = delete;
    TdmAdjustmentsReport& operator=(const TdmAdjustmentsReport&) = delete;

    // Reads the asset and its adjustments.
    void FillAdjustments(const QString& AssetID);
    // Fills and prints the report of the asset (preview first). Always true.
    bool GenerateAdjustmentsReport(const QString& AssetID);
    rep::Report& BuildLayout();
    rep::Report* ppAdjustmentsReport() const { return fReport.get(); }

    rep::TablePipeline dbAdjustments;   // the asset's adjustments by date, then entry
    QString Asset_ID, Descript;
    QDate Serv_Date;

private:
    std::unique_ptr<rep::Report> fReport;
};
