#pragma once
// The report numbers of the program, their menu captions and default export files, the
// sort captions of report headings and the export-folder naming of a module's files.
#include <QString>

struct TReportInfo
{
    int Number;              // negative: the journal-entry variant
    const char* Caption;     // the menu caption, which is also the report's name
    const char* Runner;      // the options dialog's runner (trace lines)
    const char* ExportFile;  // default export file name as the layouts carry it
};

// Every report number, in menu order; Find returns null for an unknown number.
const TReportInfo* ReportInfos(int& count);
const TReportInfo* FindReportInfo(int number);
QString ReportCaption(int number);

// "Asset ID", "Date", ... for 0..16; empty for any other id.
void GetSortCaption(int SortID, QString& Caption);
QString GetSortCaption(int SortID);

// A layout's export file: the export folder + "/" + the design-time name, whose ".xls"
// becomes ".xlsx" (there is no writer of the old binary format).
QString ExportFileName(const QString& designName);
QString ExportFileName(const QString& exportPath, const QString& designName);

// Whether the report's run is built in this program: its menu items can be chosen.
bool ReportIsBuilt(int tag);
