#pragma once
// The program's preview plug-in: one "Print/Export" button instead of the engine's print and
// export buttons, "Export Journal Entry" for journal entries, the preview window's state kept
// in the settings, the current-preview reference and the spreadsheet header move.
#include "platform/widgets/report/ReportPreview.h"

#include <QVariantList>

class QAction;

class TmyPreview : public TPreviewPlugin
{
public:
    explicit TmyPreview(TReportPreview& window);
    ~TmyPreview() override;

    void SetupToolbar() override;
    void BeforePreview() override;
    void WindowShown() override;
    void WindowClosed() override;
    // A spreadsheet export moves the page header for its time.
    void ExportBegins(const QString& deviceType) override;
    void ExportEnded() override;

    // Spreadsheet exports write the page header once, at the top of the sheet, between these two.
    void DoHeaderSetup();
    void DoHeaderReset();

    // The "Export Journal Entry" button.
    void ExportJournalEntryClick();

    QAction* FNewButton = nullptr;   // the last button added to the toolbar
    rep::Document* ThisReport = nullptr;

private:
    bool m_headerMoved = false;
    bool m_headerOnceBefore = false;   // what the document asked for before the move
};

// Registers the plug-in with the preview windows, installs the preview opener, the printer
// device and the program's number formatter (at program start).
void RegisterMyPreview();
void UnregisterMyPreview();
// The preview shown now; null when none.
TmyPreview* CurrentPreview();

// ---- journal-entry export

// Keys of Document::Extra a journal-entry producer fills: "JournalEntry" (true) and "JEReport"
// (rows in table order, each a map of "Location", "Descrip", "Debit", "Credit"; a null amount is
// an invalid QVariant). The header lines and the memo are read from the printed texts of the
// layout's labels ppJECompany, ppJETitle, ppJEDate, ppJEBook and ppJEMemo.
bool IsJournalEntry(const rep::Document& doc);
// The file's text: comma form (every field quoted, embedded quotes doubled) or tab form (tabs
// and line breaks inside a field become blanks); every line ends with CR LF.
QString JournalEntryText(const rep::Document& doc, bool commaSeparated);
// Writes the file as UTF-8; throws rep::DeviceError when it cannot be written.
void WriteJournalEntryFile(const rep::Document& doc, const QString& fileName, bool commaSeparated);
// The save dialog (test seam): returns the chosen file name (empty: cancelled) and the filter
// item (1 comma, 2 tab).
using JournalEntrySaveChooser = std::function<QString(QWidget* parent, const QString& folder, int& filterItem)>;
JournalEntrySaveChooser SetJournalEntrySaveChooser(JournalEntrySaveChooser chooser);
