#pragma once
#include "store/uMessageService.h"

#include <QString>
#include <QStringList>

// ---- the message routine
//
// ShowAppMessage shows a message with the style bits of uConstants.h (MB_YESNO |
// MB_ICONQUESTION ...) and returns IDOK, IDCANCEL, IDYES or IDNO. While
// CollectWarnings is set the user may send this and later messages to the
// calculation-warnings list instead (the "All", "Yes to All", "No to All" buttons);
// a question answered "to All" keeps that answer, by its first 15 characters
// upper-cased, for the rest of the run.

extern bool CollectWarnings;   // set around a batch run (see TCollectWarnings)
extern bool SkipMessages;      // while collecting, send every message to the list; setting "SkipMsgs"

int ShowAppMessage(const QString& text, int flags, bool withAssetID = false);
void ShowInfoMessage(const QString& text, bool withAssetID = false);
int ShowMessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext = 0);

// Adds one line (asset-ID text, tab, quoted text with line breaks folded) unless the
// list already holds it ignoring case; sets SkipMessages.
void AddCalcWarning(const QString& text, const QString& assetIDText = QString());
// The collected lines, in the order they came.
const QStringList& CalcWarnings();
// Forgets the collected lines (a failed run leaves none behind for the next).
void ClearCalcWarnings();
// The warnings file that belongs to a company file path.
QString CalcWarningsFileName(const QString& prefix);
// Writes the list to prefix + "_CalcWarnings.txt", opens it and empties the list;
// nothing when the list is empty or the prefix is. Throws EAppError("Error saving
// warnings") when the file cannot be written; the list is then kept.
void SaveCalcWarnings(const QString& prefix);
// Remembered answer for a question text, or 0.
int RememberedAnswer(const QString& text);
// Forgets the collected lines and remembered answers and resets both flags to their
// start values (SkipMessages true); for a fresh run.
void ResetMessageRoutine();

// Collect mode for the lifetime of the guard, restored on every exit path.
class TCollectWarnings
{
public:
    TCollectWarnings() : m_previous(CollectWarnings) { CollectWarnings = true; }
    ~TCollectWarnings() { CollectWarnings = m_previous; }
    TCollectWarnings(const TCollectWarnings&) = delete;
    TCollectWarnings& operator=(const TCollectWarnings&) = delete;

private:
    bool m_previous;
};

// ---- busy cursor
// -11 pushes the hourglass; 0 or -2 pops (the depth may go below zero); -999 resets
// to zero; every call lets pending window events run.
enum : short { crBusyPush = -11, crBusyPop = 0, crBusyPopAlt = -2, crBusyReset = -999 };
void SetBusyCursor(short code);
int BusyCursorDepth();

// The hourglass for the guard's lifetime.
class TBusyCursor
{
public:
    TBusyCursor() { SetBusyCursor(crBusyPush); }
    ~TBusyCursor() { SetBusyCursor(crBusyPop); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

// ---- fields
namespace tdb { class Field; }
// Whether a field holds nothing worth keeping: no field; a date that is null or today;
// a number that is 0; a text that is empty.
bool IsFieldBlank(const tdb::Field* field);

// ---- texts
QString ProperCase(const QString& text);
QString RemoveBlanks(const QString& text);

// ---- shell
// Opens a document or address; refuses (with a message) what may not be opened.
// True when the desktop took it; a machine without a desktop is not an error.
bool ShellOpenFile(const QString& pathOrAddress);
// Copies a file (folders created, target replaced whole); 0 on success.
int ShellCopyFile(const QString& source, const QString& destination);
// Linux has no universal names: the path stays as it is and the code is 0.
void GetUniversalName(const QString& path, int& errorCode, QString& result);
