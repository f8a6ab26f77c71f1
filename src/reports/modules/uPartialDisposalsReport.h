#pragma once
// The partial disposals report of one asset, printed from the partial disposals window:
// the asset's identity, its cost per book before the disposals and its remaining cost,
// then one line per partial disposal with its date, the cost taken out of each book, the
// sales price and its notes, and the totals. One instance serves one print.
#include "platform/report/Pipeline.h"

#include <QDate>
#include <QString>

#include <array>
#include <memory>

namespace rep {
class Report;
}

class TdmPartialsReport
{
public:
    TdmPartialsReport();
    ~TdmPartialsReport();
    TdmPartialsReport(const TdmPartialsReport&) = delete;
    TdmPartialsReport& operator=(const TdmPartialsReport&) = delete;

    // Reads the asset, its totals and its partial disposals.
    void FillPartials(const QString& AssetID);
    // Fills and prints the report of the asset (preview first). Always true.
    bool GeneratePartialsReport(const QString& AssetID);
    rep::Report& BuildLayout();
    rep::Report* ppPartialsReport() const { return fReport.get(); }

    rep::TablePipeline dbPartials;   // the asset's partial disposals in disposal-date order
    QString Asset_ID, Descript, CompanyName;
    QDate Serv_Date;
    std::array<double, 6> TotalCost{}, RemainingCost{};   // 0 for a book the company does not keep

private:
    std::unique_ptr<rep::Report> fReport;
};
