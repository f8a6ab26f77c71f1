#pragma once
// The Form 4797 report: the sales and other disposals of business property of the report
// year in the Tax book, arranged as the parts of Form 4797 (Sales of Business Property).
// The form builder of the run's calculator decides which disposal goes into which part and
// computes the amounts; this module gives it the part tables and the fiscal year's bounds
// and prints the tables.
#include "reports/modules/uFormReportBlocks.h"

#include <QDate>
#include <QString>

#include <memory>

class TAssetCalc;

class Tdm4797
{
public:
    Tdm4797();
    ~Tdm4797();
    Tdm4797(const Tdm4797&) = delete;
    Tdm4797& operator=(const Tdm4797&) = delete;

    // Fills the part tables (the builder's work), sorted for printing.
    void Fill4797(int ReportYear, int ReportMonth, int BookType, int SortID, const QString& Preparer, bool SecYear,
                  bool ShortYr1, bool ShortYr2);
    // Fills, lays out and prints the report (preview first). Always true.
    bool Generate4797(int ReportYear, int ReportMonth, int BookType, int SortID, const QString& Preparer,
                      bool SecYear, bool ShortYr1, bool ShortYr2);
    rep::Report& BuildLayout();
    rep::Report* pp4797() const { return fReport.get(); }

    // The form's summary lines, from the filled part tables. Section 1250, 1252, 1254 and
    // 1255 recapture (lines 26 to 29) is not figured, and lines 3 to 5 and 14 to 16 come
    // from other forms, so they count as 0.
    struct TLines
    {
        double Line2 = 0, Line6 = 0, Line7 = 0, Line10 = 0, Line11 = 0, Line13 = 0, Line17 = 0;
        double Line30 = 0, Line31 = 0, Line32 = 0;
    };
    TLines Lines();

    // The first and last day of the fiscal year of ReportYear as "m/d/yyyy" texts, from the
    // company's fiscal start and end.
    static void FiscalBounds(const QDate& FyrStart, const QDate& FyrEnd, int ReportYear, QString& Start,
                             QString& End);

    // ---- the part tables, in the builder's dataset order (only 1-5, 8 and 10 print)
    formrep::LineTable kbmMemSub[14];   // Sub1..Sub13, then Sub17
    formrep::LineTable& Sub(int n) { return kbmMemSub[n == 17 ? 13 : n - 1]; }
    // The disposals of the year that no part of the form takes, with the reason.
    formrep::LineTable kbmMemUnplaced;

    // ---- what the run used and the layout prints
    int Year = 0;
    QString PreparerName, CompanyName;
    QString StartDateReport, EndDateReportReal;   // the bounds handed to the builder

private:
    void CreateTables();

    std::unique_ptr<TAssetCalc> AssetCalc;
    std::unique_ptr<rep::Report> fReport;
};
