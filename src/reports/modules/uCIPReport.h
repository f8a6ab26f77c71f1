#pragma once
// The construction-in-progress report: one line per project with its dates, the total of
// its invoices, the part not yet placed in service and its notes; on request each
// project's invoices and the assets placed in service from it. One instance serves one run.
#include "platform/report/Pipeline.h"

#include <QDate>
#include <QString>

#include <memory>

namespace rep {
class Report;
}

class TdmCIPReport
{
public:
    TdmCIPReport();
    ~TdmCIPReport();
    TdmCIPReport(const TdmCIPReport&) = delete;
    TdmCIPReport& operator=(const TdmCIPReport&) = delete;

    // The condition of the status filter, the project and the date ranges, with the
    // values it compares as parameters. A range with both dates is inclusive; a To date
    // alone means on or before; a From date alone, on that day. Invalid dates are not given.
    static QString Conditions(int iFilter, int iCIP, const QDate& bStarted, const QDate& bServiced,
                              const QDate& bCompleted, const QDate& eStarted, const QDate& eServiced,
                              const QDate& eCompleted, struct CIPParams& params);

    void FillReport(int iFilter, int iCIP, bool ShowInvoices, bool ShowAssets, const QDate& bStarted,
                    const QDate& bServiced, const QDate& bCompleted, const QDate& eStarted, const QDate& eServiced,
                    const QDate& eCompleted);
    // Fills the projects and prints the layout the options ask for (preview first). True
    // when printed; a failure raises its error to the run, which shows it.
    bool GenerateReport(int iFilter, int iCIP, bool ShowInvoices, bool ShowAssets, const QDate& bStarted,
                        const QDate& bServiced, const QDate& bCompleted, const QDate& eStarted, const QDate& eServiced,
                        const QDate& eCompleted);
    rep::Report& BuildLayout();
    rep::Report* Layout() const { return fReport.get(); }

    rep::TablePipeline dbProjects;   // AID, ProjectName, Started, Completed, Serviced, Notes, TotalCost, RemCost
    rep::TablePipeline dbInvoices;   // a detail of the projects by CIP
    rep::TablePipeline dbAssets;     // a detail of the projects by CIP
    bool fShowInvoices = false, fShowAssets = false;
    QString CompanyName;

private:
    std::unique_ptr<rep::Report> fReport;
};
