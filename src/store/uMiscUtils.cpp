/*
 * Routes the program's messages either to the user or to a list of warnings gathered during a
 * batch run, and holds small helpers for the cursor, fields, texts and files. ShowAppMessage
 * decides the route from CollectWarnings, SkipMessages and the remembered answers; AddCalcWarning
 * fills the list, and SaveCalcWarnings writes, opens and empties it. This state is global to the
 * program, so a fresh run starts with ResetMessageRoutine.
 */
#include "store/uMiscUtils.h"

#include "app/uConstants.h"
#include "app/uErrors.h"
#include "platform/data/Field.h"
#include "platform/shell/uFileCopy.h"
#include "platform/shell/uFileMode.h"
#include "platform/shell/uShellOpen.h"
#include "store/uAppData.h"
#include "store/uBatchChecks.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>

#include <sys/stat.h>

bool CollectWarnings = false;
bool SkipMessages = true;

namespace {
QStringList g_calcWarnings;
QHash<QString, int> g_rememberedAnswers;
int g_busyDepth = 0;

// Questions that start alike share one answer: "Recalculate asset 1?" and "Recalculate asset 2?"
// both give the key "RECALCULATE ASS".
QString answerKey(const QString& text)
{
    return text.left(15).toUpper();
}

void rememberAnswer(const QString& text, int answer)
{
    g_rememberedAnswers.insert(answerKey(text), answer);
}

bool isQuestion(int flags)
{
    return (flags & 0xF0) == MB_ICONQUESTION;
}

TMsgDlgType dialogTypeFor(int flags)
{
    switch (flags & 0xF0) {
    case MB_ICONERROR:
        return TMsgDlgType::mtError;
    case MB_ICONWARNING:
        return TMsgDlgType::mtWarning;
    case MB_ICONQUESTION:
        return TMsgDlgType::mtConfirmation;
    default:
        return TMsgDlgType::mtInformation;
    }
}

} // namespace

namespace {
// Leaves withAssetID at false, so messages arriving by this path carry no asset ID. It is
// registered during static initialisation, by the constant below.
int platformMessage(const QString& text, int flags)
{
    return ShowAppMessage(text, flags);
}
// The platform's editors and windows show their messages through this routine too, so
// a batch run's collect mode catches them as it catches the program's own.
const bool kPlatformMessagesRouted = (SetAppMessageRoutine(&platformMessage), true);
} // namespace

int ShowAppMessage(const QString& text, int flags, bool withAssetID)
{
    int answer = IDOK;
    bool remembered = false;
    if (isQuestion(flags)) {
        // Zero means that no answer is remembered, so it can never serve as a stored answer.
        if (const int r = RememberedAnswer(text)) {
            answer = r;
            remembered = true;
        }
    }

    QString assetIDText;
    QString prefix;
    if (withAssetID) {
        const TZelqData* data = ZelqData();
        QString id;
        if (data && data->CurrentAssetID(id)) {
            // An open table without a current asset (none yet) names none.
            assetIDText = id;
            if (!id.isEmpty())
                prefix = QStringLiteral("Asset ID ") + id + QStringLiteral("\r\r");
        } else {
            assetIDText = QStringLiteral("DB Closed");
        }
    }

    // A question skipped without a remembered answer returns IDOK, neither IDYES nor IDNO, so
    // callers must allow for that value.
    if (CollectWarnings && (remembered || SkipMessages)) {
        AddCalcWarning(text, assetIDText);
        return answer;
    }

    TDialogCursor cursor;
    if (CollectWarnings) {
        const TMsgDlgType type = dialogTypeFor(flags);
        if (isQuestion(flags)) {
            // A question with Cancel gets no "to All" buttons, so its answer is never remembered
            // from here. Other questions get the four Yes and No buttons whatever set their flags
            // name.
            const TMsgDlgButtons buttons =
                (flags & 0x0F) == MB_YESNOCANCEL ? (mbYes | mbNo | mbCancel) : (mbYes | mbNo | mbNoToAll | mbYesToAll);
            switch (MessageService().MessageDlg(prefix + text, type, buttons, 0)) {
            case mrCancel:
                answer = IDCANCEL;
                break;
            case mrYes:
                answer = IDYES;
                break;
            case mrNo:
                answer = IDNO;
                break;
            // Besides storing the answer, the AddCalcWarning call sets SkipMessages, so later
            // messages of the batch go to the list as well, not just this question.
            case mrNoToAll:
                answer = IDNO;
                rememberAnswer(text, IDNO);
                AddCalcWarning(text, assetIDText);
                break;
            case mrYesToAll:
                answer = IDYES;
                rememberAnswer(text, IDYES);
                AddCalcWarning(text, assetIDText);
                break;
            default:
                break;
            }
        } else {
            if (MessageService().MessageDlg(prefix + text, type, mbOK | mbAll, 0) == mrAll)
                AddCalcWarning(text, assetIDText);
        }
    } else {
        // Outside collect mode the user is asked every time; this result overwrites an answer
        // found in the remembered ones.
        answer = MessageService().MessageBox(prefix + text, kAppTitle, flags | MB_SYSTEMMODAL);
    }
    return answer;
}

void ShowInfoMessage(const QString& text, bool withAssetID)
{
    // While collecting, the asset ID is added even if not asked for, so a line in the list can be
    // traced to its asset.
    ShowAppMessage(text, MB_ICONINFORMATION, withAssetID || CollectWarnings);
}

int ShowMessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext)
{
    TDialogCursor cursor;
    return MessageService().MessageDlg(text, type, buttons, helpContext);
}

// A run of line breaks becomes one space, keeping each warning on one line: asset ID A1 with
// "Bad", CR, LF, "rate" gives A1, a tab and "Bad rate" in quotes.
void AddCalcWarning(const QString& text, const QString& assetIDText)
{
    SkipMessages = true;
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n]+"));
    QString folded = text;
    folded.replace(lineBreaks, QStringLiteral(" "));
    const QString line = assetIDText + QLatin1Char('\t') + QLatin1Char('"') + folded + QLatin1Char('"');
    if (!g_calcWarnings.contains(line, Qt::CaseInsensitive))
        g_calcWarnings.append(line);
}

const QStringList& CalcWarnings()
{
    return g_calcWarnings;
}

void ClearCalcWarnings()
{
    g_calcWarnings.clear();
}

QString CalcWarningsFileName(const QString& prefix)
{
    return prefix + QStringLiteral("_") + QStringLiteral("CalcWarnings.txt");
}

namespace {
// Starts true, so before any file is written it does not look as if opening had failed. A save
// that returns early leaves the previous value.
bool g_lastWarningsOpened = true;
}

bool LastCalcWarningsOpened()
{
    return g_lastWarningsOpened;
}

// Returns a reference, so callers can count up or reset the value themselves; ResetMessageRoutine
// leaves it alone.
int& EntryCheckRefusals()
{
    static int refusals = 0;
    return refusals;
}

void SaveCalcWarnings(const QString& prefix)
{
    if (g_calcWarnings.isEmpty())
        return;
    // Without a company file there is nowhere to write them; kept, they would end up in
    // the next company's file as if they were its own.
    if (prefix.isEmpty()) {
        g_calcWarnings.clear();
        return;
    }
    const QString fileName = CalcWarningsFileName(prefix);
    // The target is replaced only at commit, so an exception before that leaves an earlier
    // warnings file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EAppError(QStringLiteral("Error saving warnings"));
    // The warnings name the company's assets: they are for the company's readers only.
    if (::fchmod(file.handle(), ModeBesideCompany(prefix)) != 0)
        throw EAppError(QStringLiteral("Error saving warnings"));
    QByteArray bytes;
    for (const QString& line : g_calcWarnings)
        bytes += line.toUtf8() + "\r\n";
    // The text is built first and written in one call, so a short write shows up as a length
    // mismatch.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw EAppError(QStringLiteral("Error saving warnings"));

    ShellService().Wait(500);
    MessageService().ProcessMessages();
    // Without a desktop the file is simply left for the user; the caller may say where.
    g_lastWarningsOpened = OpenDocument(fileName) == TOpenResult::Opened;
    ShellService().Wait(1000);
    // Reached only after a successful commit; the exceptions above leave the list filled, so the
    // save can be tried again.
    g_calcWarnings.clear();
}

int RememberedAnswer(const QString& text)
{
    return g_rememberedAnswers.value(answerKey(text), 0);
}

// The busy depth and the result of the last opening are not reset here.
void ResetMessageRoutine()
{
    g_calcWarnings.clear();
    g_rememberedAnswers.clear();
    CollectWarnings = false;
    SkipMessages = true;
}

void SetBusyCursor(short code)
{
    switch (code) {
    case crBusyPush:
        ++g_busyDepth;
        MessageService().SetCursor(TCursorShape::crHourGlass);
        break;
    case crBusyPop:
    case crBusyPopAlt:
        --g_busyDepth;
        // The normal cursor returns when the outermost user pops: after two pushes, one pop leaves
        // depth 1 and the hourglass. After a surplus pop the depth is -1; the next push still
        // shows the hourglass, and its pop restores the normal cursor.
        if (g_busyDepth <= 0)
            MessageService().SetCursor(TCursorShape::crDefault);
        break;
    case crBusyReset:
        g_busyDepth = 0;
        MessageService().SetCursor(TCursorShape::crDefault);
        break;
    default:
        break;
    }
    // Pending events run here even for an unknown code, so other handlers can run inside this
    // call, also when a TBusyCursor is created or destroyed.
    MessageService().ProcessMessages();
}

int BusyCursorDepth()
{
    return g_busyDepth;
}

bool IsFieldBlank(const tdb::Field* field)
{
    if (!field)
        return false;
    const tdb::FieldType type = field->DataType();
    switch (type) {
    case tdb::FieldType::Date:
    case tdb::FieldType::DateTime:
        // Today's date counts as blank, so the result for the same stored value can change from
        // one day to the next.
        return field->IsNull() || field->AsDate() == QDate::currentDate();
    case tdb::FieldType::Float:
    case tdb::FieldType::Currency:
        return field->AsFloat() == 0;
    default:
        // Integer types are tested by a helper, not by case labels; whatever is left is judged by
        // its text.
        if (tdb::IsIntegerType(type))
            return field->AsLargeInt() == 0;
        return field->AsString().isEmpty();
    }
}

// Lowers everything first, then raises letters at the start or after a space, so the input's case
// does not matter: "OFFICE DESK-TOP" gives "Office Desk-top". Only A to Z are changed; accented
// letters stay as they are.
QString ProperCase(const QString& text)
{
    QString result = text;
    for (qsizetype i = 0; i < result.size(); ++i) {
        const char16_t c = result[i].unicode();
        if (c >= u'A' && c <= u'Z')
            result[i] = QChar(char16_t(c + 32));
    }
    for (qsizetype i = 0; i < result.size(); ++i) {
        const char16_t c = result[i].unicode();
        if (c >= u'a' && c <= u'z' && (i == 0 || result[i - 1] == QLatin1Char(' ')))
            result[i] = QChar(char16_t(c - 32));
    }
    return result;
}

// Removes the plain space character wherever it stands, but not tabs or other white space.
QString RemoveBlanks(const QString& text)
{
    QString result = text;
    result.remove(QLatin1Char(' '));
    return result;
}

bool ShellOpenFile(const QString& pathOrAddress)
{
    // A relative path stored in a company file is relative to that file, never to the
    // folder the program happened to start in.
    QString base;
    // With a company file at /data/books.db the base is /data; with none open it stays empty.
    if (const TZelqData* d = ZelqData(); d && d->absCompanyDB.IsOpen())
        base = QFileInfo(d->absCompanyDB.FileName()).absolutePath();
    switch (OpenDocument(pathOrAddress, base)) {
    case TOpenResult::Opened:
        return true;
    case TOpenResult::NotOpened:
        return false;
    case TOpenResult::Refused:
        break;
    }
    // Only a refusal is reported, while NotOpened returns false silently. In collect mode this
    // message can end up in the warnings list.
    ShowAppMessage(QStringLiteral("Cannot open \"%1\": only existing documents and web or mail addresses can be opened.")
                       .arg(pathOrAddress),
                   MB_ICONWARNING);
    return false;
}

int ShellCopyFile(const QString& source, const QString& destination)
{
    return CopyFileReplacing(source, destination);
}

// Both outputs are set on each call, so callers need not initialise them.
void GetUniversalName(const QString& path, int& errorCode, QString& result)
{
    result = path;
    errorCode = 0;
}
