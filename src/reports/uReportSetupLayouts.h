#pragma once
// Layouts of the reports the options dialog prints itself: the depreciation summary,
// the acquisitions report and the journal entry.
#include <QString>

namespace rep {
class TablePipeline;
}

struct TSummaryTexts
{
    QString Company, Title, Months, Book, Preparer, Filter, Column;
    int SortID = 0;
    bool OnlySubtotals = false;
};

struct TActivityTexts
{
    QString Company, Title, Date, Book, Preparer, Filter;
    int SortID = 0;
    bool OnlySubtotals = false;
    int Year = 0;
};

struct TJournalTexts
{
    QString Company, Title, Date, Book, Memo;
};

// Empty keys print as the summary names them ("No Group", "No GL Asset" ...).
QString SummaryKeyText(int SortID, const QString& field, const QString& value);

// Each lays out its report over the filled work table and prints it (preview first).
void PrintSummaryLayout(rep::TablePipeline& summary, const TSummaryTexts& texts);
void PrintActivityLayout(const TActivityTexts& texts);
void PrintJournalLayout(const TJournalTexts& texts, const QString& exportFile);
