#pragma once
// The Form 4562 report: the figures a business carries to Form 4562 (Depreciation and
// Amortization) for the report year in the Tax book, laid out line by line in the form's
// order. The form builder of the run's calculator chooses the assets of each line and
// computes the figures; this module gives it the line tables and prints them.
#include "reports/modules/uFormReportBlocks.h"

#include <QString>

#include <memory>
#include <optional>

class TAssetCalc;

class Tdm4562
{
public:
    Tdm4562();
    ~Tdm4562();
    Tdm4562(const Tdm4562&) = delete;
    Tdm4562& operator=(const Tdm4562&) = delete;

    // Fills the line tables and the line figures (the builder's work), sorted for printing.
    void Fill4562(int ReportYear, int ReportMonth, int BookType, int SortID, bool SecYear, bool ShortYr1,
                  bool ShortYr2);
    // Fills, lays out and prints the report (preview first). Always true.
    bool Generate4562(int ReportYear, int ReportMonth, int BookType, int SortID, bool SecYear, bool ShortYr1,
                      bool ShortYr2);
    rep::Report& BuildLayout();
    rep::Report* pp4562() const { return fReport.get(); }
    TAssetCalc* AssetCalc() const { return fAssetCalc.get(); }

    // ---- the line tables, in the builder's dataset order
    formrep::LineTable kbmMemSub1;    // line 6
    formrep::LineTable kbmMemSub2;    // line 14
    formrep::LineTable kbmMemSub3;    // line 15
    formrep::LineTable kbmMemSub4;    // line 16
    formrep::LineTable kbmMemSub5;    // line 17
    formrep::LineTable kbmMemSub6;    // line 19
    formrep::LineTable kbmMemSub7;    // line 20
    formrep::LineTable kbmMemSub8;    // railroad gradings and tunnel bores
    formrep::LineTable kbmMemSub9;    // line 25
    formrep::LineTable kbmMemSub10;   // line 26
    formrep::LineTable kbmMemSub11;   // line 42
    formrep::LineTable kbmMemSub12;   // line 43
    formrep::LineTable kbmMemSub13;   // line 27
    formrep::LineTable kbmMemLine17;  // not printed

    // ---- the texts the layout prints
    int Year = 0;
    QString CompanyName, PreparerName;
    // The preparer chosen in the report dialog (empty: none); unset, the preparer file's
    // current row.
    std::optional<QString> ChosenPreparer;
    QString Line4Caption, Line5Caption, Line17Caption, Line42Caption, Line43Caption;

private:
    void CreateTables();

    std::unique_ptr<TAssetCalc> fAssetCalc;
    std::unique_ptr<rep::Report> fReport;
};
