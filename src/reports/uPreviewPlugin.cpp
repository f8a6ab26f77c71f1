/*
 * Adapts the report preview window: it replaces the toolbar's print button, remembers the window's
 * place and size, and adds an export for journal entries. RegisterMyPreview installs a factory
 * that makes a TmyPreview for a window, and the window's events then drive it through the
 * overridden methods. The last preview shown is kept in g_current until it closes. Journal entries
 * are recognised by a flag in the document's Extra values, and their export combines header texts
 * found among the printed items with rows also stored in Extra.
 */
#include "uPreviewPlugin.h"

#include "app/uAppProps.h"
#include "platform/report/Devices.h"
#include "platform/report/Report.h"
#include "platform/shell/uShellOpen.h"
#include "store/uAppData.h"
#include "store/uFormatFloat.h"
#include "store/uSettingsStore.h"

#include <QAction>
#include <QFileDialog>
#include <QMessageBox>
#include <QSaveFile>
#include <QScreen>
#include <QStyle>
#include <QToolBar>
#include <QWindow>

namespace {
// Does not own the preview. Both WindowClosed and the destructor clear it, and only when it still
// points to that same object, so closing an older window leaves a newer one current.
TmyPreview* g_current = nullptr;

// Holds the replacement for the save dialog. While it is empty, ExportJournalEntryClick uses
// defaultSaveChooser.
JournalEntrySaveChooser& saveChooser()
{
    static JournalEntrySaveChooser c;
    return c;
}

const QString kSection = QStringLiteral("PreviewWindow");

// Runs f on the application's open settings store, or on a temporary one when there is no
// application data. The temporary store ends with this call, so f must not keep a reference to it.
template <class F> void withStore(F f)
{
    if (TZelqData* z = ZelqData()) {
        f(z->RzRegIniFile1);
        return;
    }
    TSettingsStore s;
    s.Open();
    f(s);
}

QString defaultSaveChooser(QWidget* parent, const QString& folder, int& filterItem)
{
    QFileDialog dlg(parent, QStringLiteral("Save As"), folder);
    dlg.setObjectName(QStringLiteral("dlgSave"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    const QStringList filters{QStringLiteral("Comma Delimited / Excel (*.csv)"), QStringLiteral("Tab Delimited (*.txt)")};
    dlg.setNameFilters(filters);
    dlg.setDefaultSuffix(QStringLiteral("txt"));
    // The overwrite question has to come from the dialog, because WriteJournalEntryFile replaces
    // an existing file without asking.
    dlg.setOption(QFileDialog::DontConfirmOverwrite, false);
    QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg, [&dlg](const QString& f) {
        dlg.setDefaultSuffix(f.contains(QLatin1String("csv")) ? QStringLiteral("csv") : QStringLiteral("txt"));
    });
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    // Counted from 1: the comma filter gives 1 and the tab filter 2. After a cancel the value is
    // left as it was and the returned name is empty.
    filterItem = filters.indexOf(dlg.selectedNameFilter()) + 1;
    return dlg.selectedFiles().first();
}

// Returns the text of the first item printed by the named component, in page order and ignoring
// case. The found flag tells a component that printed empty text from one that did not print at
// all.
QString printedText(const rep::Document& doc, const QString& component, bool* found = nullptr)
{
    for (const rep::Page& p : doc.Pages)
        for (const rep::DrawItem& it : p.Items)
            if (it.Component.compare(component, Qt::CaseInsensitive) == 0) {
                if (found)
                    *found = true;
                return it.Text;
            }
    if (found)
        *found = false;
    return {};
}
} // namespace

TmyPreview::TmyPreview(TReportPreview& window) : TPreviewPlugin(window), ThisReport(&window.Document()) {}

TmyPreview::~TmyPreview()
{
    if (g_current == this)
        g_current = nullptr;
}

void TmyPreview::SetupToolbar()
{
    QToolBar* tb = Window().Toolbar();
    // Repainting is held back until all buttons are in place and switched on again at the end.
    tb->setUpdatesEnabled(false);
    const QIcon exportIcon = Window().style()->standardIcon(QStyle::SP_DialogSaveButton);
    if (IsJournalEntry(Window().Document())) {
        FNewButton = AddButton(QStringLiteral("Export Journal Entry"), QStringLiteral("Export Journal Entry"), exportIcon,
                               [this] { ExportJournalEntryClick(); });
        FNewButton->setObjectName(QStringLiteral("btnExportJournalEntry"));
        QAction* spacer = AddButton(QStringLiteral(" "), QString(), QIcon(), nullptr);
        spacer->setEnabled(false);
        // FNewButton held the export button only long enough to name it. From here on it means the
        // print button in both branches, which the shared code below relies on.
        FNewButton = AddButton(QStringLiteral("Print"), QStringLiteral("Print report"), QIcon(), nullptr);
    } else {
        FNewButton = AddButton(QStringLiteral("Print/Export"), QStringLiteral("Print report or export to file"), QIcon(), nullptr);
    }
    FNewButton->setObjectName(QStringLiteral("btnPrintExport"));
    // Runs after our own buttons are added, so they come before whatever the base class adds.
    TPreviewPlugin::SetupToolbar();
    // the engine's print button hides; ours takes its handler and image
    QAction* enginePrint = Window().PrintAction();
    enginePrint->setVisible(false);
    FNewButton->setIcon(enginePrint->icon());
    // The button was added without a handler and gets it here. With the window as context, Qt
    // drops the connection when the window is destroyed.
    QObject::connect(FNewButton, &QAction::triggered, &Window(), [this] { Window().PrintClick(); });
    tb->setUpdatesEnabled(true);
}

void TmyPreview::BeforePreview()
{
    if (QAction* e = Window().ExportAction())
        e->setVisible(false);
}

void TmyPreview::WindowShown()
{
    g_current = this;
    bool maximized = true;
    QRect geometry;
    withStore([&](TSettingsStore& s) {
        maximized = s.ReadBool(kSection, QStringLiteral("Maximized"), true);
        const int w = s.ReadInteger(kSection, QStringLiteral("Width"), 0);
        const int h = s.ReadInteger(kSection, QStringLiteral("Height"), 0);
        // Missing or zero sizes leave the rectangle invalid, and the window then keeps the
        // geometry it already has.
        if (w > 0 && h > 0)
            geometry = QRect(s.ReadInteger(kSection, QStringLiteral("Left"), 0), s.ReadInteger(kSection, QStringLiteral("Top"), 0), w, h);
    });
    // Set before maximizing, so that restoring the window later returns it to the stored place and
    // size.
    if (geometry.isValid())
        Window().setGeometry(geometry);
    if (maximized)
        Window().setWindowState(Window().windowState() | Qt::WindowMaximized);
    else
        Window().setWindowState(Window().windowState() & ~Qt::WindowMaximized);
}

void TmyPreview::WindowClosed()
{
    const bool maximized = Window().isMaximized();
    // For a maximized window the normal geometry is saved; otherwise the full-screen size would
    // come back as the restored size.
    const QRect g = maximized ? Window().normalGeometry() : Window().geometry();
    // A preview that opened maximized by its report's own settings keeps the kept state as it was.
    const bool ownState = Window().Document().Extra.value(QStringLiteral("PreviewMaximized")).toBool();
    withStore([&](TSettingsStore& s) {
        if (!ownState)
            s.WriteBool(kSection, QStringLiteral("Maximized"), maximized);
        if (g.isValid()) {
            s.WriteInteger(kSection, QStringLiteral("Left"), g.left());
            s.WriteInteger(kSection, QStringLiteral("Top"), g.top());
            s.WriteInteger(kSection, QStringLiteral("Width"), g.width());
            s.WriteInteger(kSection, QStringLiteral("Height"), g.height());
        }
        // Written out inside the callback, while the store is certain to exist in either case of
        // withStore.
        s.Sync();
    });
    if (g_current == this)
        g_current = nullptr;
}

// Only the two Excel device types change the header; other exports leave the document alone.
void TmyPreview::ExportBegins(const QString& deviceType)
{
    if (deviceType.compare(QLatin1String("XLSReport"), Qt::CaseInsensitive) == 0
        || deviceType.compare(QLatin1String("XlsxReport"), Qt::CaseInsensitive) == 0)
        DoHeaderSetup();
}

void TmyPreview::ExportEnded() { DoHeaderReset(); }

// Changes the previewed document itself, so each call needs its DoHeaderReset before the next one.
// A second setup without it would save the already changed value as the one to restore.
void TmyPreview::DoHeaderSetup()
{
    m_headerMoved = false;
    // The page header is written once, at the top of the sheet, whether or not the layout has
    // a title band to move it into: a sheet is one long page, and a header repeated inside the
    // data would be read as data.
    bool hasHeader = false;
    // Only the first page is examined; a document without pages or without a page header there is
    // left unchanged.
    if (!Window().Document().Pages.empty())
        for (const rep::DrawItem& it : Window().Document().Pages.front().Items)
            hasHeader |= it.Band == rep::BandType::PageHeader;
    if (hasHeader) {
        m_headerOnceBefore = Window().Document().HeaderOnce;
        Window().Document().HeaderOnce = true;
        m_headerMoved = true;
    }
}

void TmyPreview::DoHeaderReset()
{
    // Acts only if the setup changed something, so it can follow any export.
    if (m_headerMoved)
        Window().Document().HeaderOnce = m_headerOnceBefore;
    m_headerMoved = false;
}

void TmyPreview::ExportJournalEntryClick()
{
    const rep::Document& doc = Window().Document();
    if (!IsJournalEntry(doc))
        return;
    const QString folder = AppProps() ? AppProps()->ExportPath : QString();
    // The comma format is the default if a replacement chooser leaves this value alone.
    int filterItem = 1;
    const QString name = saveChooser() ? saveChooser()(&Window(), folder, filterItem) : defaultSaveChooser(&Window(), folder, filterItem);
    if (name.isEmpty())
        return;
    // After a write error the user sees the message and the file is not opened.
    try {
        WriteJournalEntryFile(doc, name, filterItem == 1);
    } catch (const rep::DeviceError& e) {
        QMessageBox::critical(&Window(), QStringLiteral("Export Journal Entry"), e.Message());
        return;
    }
    OpenDocument(name);   // a failure to open is ignored
}

// ---- registration

void RegisterMyPreview()
{
    g_current = nullptr;
    InstallReportWindows();
    // Lets the report engine format numbers with the application's own FormatFloat pictures.
    rep::SetNumberFormatter([](const QString& picture, double v) { return FormatFloat(picture, v); });
    RegisterPreviewPlugin([](TReportPreview& w) { return std::make_unique<TmyPreview>(w); });
}

void UnregisterMyPreview()
{
    UnregisterPreviewPlugin();
    g_current = nullptr;
}

TmyPreview* CurrentPreview() { return g_current; }

// ---- journal-entry export

bool IsJournalEntry(const rep::Document& doc)
{
    // A document without the flag yields an invalid value, which reads as false.
    return doc.Extra.value(QStringLiteral("JournalEntry")).toBool();
}

namespace {
// Makes one value fit for the file. Comma mode always quotes and doubles inner quotes, so 5" pipe
// becomes "5"" pipe". Tab mode has no quoting, so tabs and line breaks become spaces.
QString field(const QString& text, bool comma)
{
    if (comma) {
        QString t = text;
        t.replace(u'"', QStringLiteral("\"\""));
        return u'"' + t + u'"';
    }
    QString t = text;
    // Replaced as a pair first, so that one line break gives one space and not two.
    t.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    t.replace(u'\t', u' ').replace(u'\r', u' ').replace(u'\n', u' ');
    return t;
}

QString amount(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return {};
    // Always a decimal point and no thousands separator, whatever the system locale: 1234.5 gives
    // 1234.50. A missing amount stays empty, while a real zero gives 0.00.
    return QString::number(v.toDouble(), 'f', 2);
}
} // namespace

QString JournalEntryText(const rep::Document& doc, bool comma)
{
    const QString sep = comma ? QStringLiteral(",") : QStringLiteral("\t");
    const QString eol = QStringLiteral("\r\n");
    QString out;
    // These four lines come from the printed pages. A component that was not printed still gives
    // its line, with an empty value, so the column headings stay on the fifth line.
    for (const char* label : {"ppJECompany", "ppJETitle", "ppJEDate", "ppJEBook"})
        out += field(printedText(doc, QString::fromLatin1(label)), comma) + eol;
    out += QStringList{field(QStringLiteral("Account Number"), comma), field(QStringLiteral("Account Name"), comma),
                       field(QStringLiteral("Debit"), comma), field(QStringLiteral("Credit"), comma)}.join(sep) + eol;
    for (const QVariant& rv : doc.Extra.value(QStringLiteral("JEReport")).toList()) {
        const QVariantMap r = rv.toMap();
        // The account number is read from the key Location and the account name from Descrip. A
        // row with 1000, Cash, debit 250 and no credit gives "1000","Cash","250.00","", in comma
        // mode.
        out += field(r.value(QStringLiteral("Location")).toString().trimmed(), comma) + sep
             + field(r.value(QStringLiteral("Descrip")).toString().trimmed(), comma) + sep
             + field(amount(r.value(QStringLiteral("Debit"))), comma) + sep
             + field(amount(r.value(QStringLiteral("Credit"))), comma) + sep + eol;
    }
    bool memoShown = false;
    const QString memo = printedText(doc, QStringLiteral("ppJEMemo"), &memoShown);
    // Written when the memo component was printed, even if its text is empty.
    if (memoShown)
        out += field(QStringLiteral("Memo: ") + memo, comma) + eol;
    return out;
}

void WriteJournalEntryFile(const rep::Document& doc, const QString& fileName, bool comma)
{
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failure at
    // any step leaves an existing file as it was.
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(JournalEntryText(doc, comma).toUtf8()) < 0 || !f.commit())
        throw rep::DeviceError(QStringLiteral("Cannot write the file \"%1\": %2").arg(fileName, f.errorString()));
}

// Returns the former chooser so that the caller can put it back; passing an empty one brings back
// the built-in dialog.
JournalEntrySaveChooser SetJournalEntrySaveChooser(JournalEntrySaveChooser chooser)
{
    JournalEntrySaveChooser old = std::move(saveChooser());
    saveChooser() = std::move(chooser);
    return old;
}
