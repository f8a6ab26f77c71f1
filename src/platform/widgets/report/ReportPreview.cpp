/*
 * Shows a rendered report document page by page in a modal window and sends it to a printer or an
 * export file. The window scales one page at a time; paging and zooming both end in SetZoom, which
 * resizes the page widget. Print and Export share one route: the dialog fills a choice, then the
 * matching device runs between the plug-in's begin and end calls. A replaceable plug-in factory, a
 * replaceable dialog runner and one printer object are shared across the program.
 * InstallReportWindows has to run first for the report engine to open this preview and find the
 * printer device.
 */
#include "ReportPreview.h"

#include "platform/report/Devices.h"
#include "platform/report/Report.h"
#include "platform/shell/uShellOpen.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QSpinBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QPrinterInfo>
#include <QScreen>
#include <QShortcut>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

namespace {
// Holds the one factory the program has. As a function-local static it is built on first use, so
// registration works whatever the start-up order.
PreviewPluginFactory& pluginFactory()
{
    static PreviewPluginFactory f;
    return f;
}
// Empty by default, which makes RunReportPrintDialog build its own dialog.
PrintDialogRunner& dialogRunner()
{
    static PrintDialogRunner r;
    return r;
}
} // namespace

// A second registration replaces the first. The factory is read in the preview's constructor, so
// windows already open keep their plug-in.
void RegisterPreviewPlugin(PreviewPluginFactory factory) { pluginFactory() = std::move(factory); }
void UnregisterPreviewPlugin() { pluginFactory() = nullptr; }

// Hands back the previous runner so that a caller can put it back later; passing an empty runner
// restores the built-in dialog.
PrintDialogRunner SetPrintDialogRunner(PrintDialogRunner runner)
{
    PrintDialogRunner old = std::move(dialogRunner());
    dialogRunner() = std::move(runner);
    return old;
}

// ---- the page widget

class TReportPreview::PageView : public QWidget
{
public:
    explicit PageView(TReportPreview& w) : QWidget(nullptr), m_w(w) { setObjectName(QStringLiteral("ppViewer")); }
    // Screen pixels per millimetre of paper, set by SetZoom before it calls fit(). The initial
    // value is 96 dpi at full size.
    double pxPerMm = 96 / 25.4;
    // Resizes the widget to the current page plus a border on both sides, which is what gives the
    // scroll area its range. Without a page it uses 215.9 x 279.4 mm, the same fallback as
    // SetZoom; at 96 dpi and 100% that is about 816 x 1056 pixels of paper, or 832 x 1072 with
    // borders.
    void fit()
    {
        const rep::Page* p = page();
        const QSizeF s = p ? p->Size : QSizeF(215.9, 279.4);
        setFixedSize(int(std::ceil(s.width() * pxPerMm)) + 2 * kBorder, int(std::ceil(s.height() * pxPerMm)) + 2 * kBorder);
        update();
    }
    // SetZoom subtracts this border too when it fits a page to the window, so both must use the
    // same value.
    static constexpr int kBorder = 8;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Dark));
        const rep::Page* pg = page();
        if (!pg)
            return;
        const QRectF paper(kBorder, kBorder, pg->Size.width() * pxPerMm, pg->Size.height() * pxPerMm);
        // The shadow is shifted by 3 pixels, which stays inside the 8 pixel border and so is not
        // clipped.
        p.fillRect(paper.translated(3, 3), QColor(0, 0, 0, 80));
        p.fillRect(paper, Qt::white);
        // Moves the origin to the paper's corner, because the page paints itself from its own top
        // left. The same Paint call serves the printer with another scale.
        p.translate(kBorder, kBorder);
        pg->Paint(p, pxPerMm);
    }

private:
    // Turns the 1-based current page into an index. Gives null for an empty document, where the
    // current page is still 1, so callers must check.
    const rep::Page* page() const
    {
        const int i = m_w.CurrentPage() - 1;
        return i >= 0 && i < m_w.PageCount() ? &m_w.Document().Pages[i] : nullptr;
    }
    TReportPreview& m_w;
};

// ---- plug-in base

QAction* TPreviewPlugin::AddButton(const QString& caption, const QString& hint, const QIcon& icon, std::function<void()> onClick)
{
    QAction* a = m_window.Toolbar()->addAction(icon, caption);
    a->setToolTip(hint);
    a->setStatusTip(hint);
    // The window is the connection's context, so the click handler is dropped with it. With no
    // onClick the action is returned unconnected and the caller can connect it.
    if (onClick)
        QObject::connect(a, &QAction::triggered, &m_window, [f = std::move(onClick)] { f(); });
    return a;
}

// An override can add its own buttons before or after calling this, which decides where the
// engine's buttons stand.
void TPreviewPlugin::SetupToolbar() { m_window.BuildEngineToolbar(); }

// ---- the window

TReportPreview::TReportPreview(std::shared_ptr<rep::Document> doc, QWidget* parent)
    : QDialog(parent), m_doc(std::move(doc))
{
    setObjectName(QStringLiteral("ppPrintPreview"));
    // The document is read here and throughout the window's life, so doc must not be null.
    setWindowTitle(m_doc->Print.DocumentName.isEmpty() ? QStringLiteral("Print Preview") : m_doc->Print.DocumentName);
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setSizeGripEnabled(true);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("ppToolbar"));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    lay->addWidget(m_toolbar);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("ppScrollBox"));
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    // Created without a parent; setWidget below makes the scroll area its owner.
    m_view = new PageView(*this);
    m_scroll->setWidget(m_view);
    lay->addWidget(m_scroll, 1);
    resize(900, 700);

    // The plug-in receives this window, so the toolbar, scroll area and page view have to exist by
    // now. A factory may return null, in which case the plain base plug-in is used, and later code
    // can rely on m_plugin being set.
    if (pluginFactory())
        m_plugin = pluginFactory()(*this);
    if (!m_plugin)
        m_plugin = std::make_unique<TPreviewPlugin>(*this);
    m_plugin->SetupToolbar();
    if (!m_print)   // a plug-in that did not call the base still gets the engine's buttons
        BuildEngineToolbar();
    m_plugin->BeforePreview();
    // The window has no final size yet, so showEvent applies the zoom again.
    SetZoom(ZoomMode::Percent100);
    updatePage();
}

TReportPreview::~TReportPreview() = default;

void TReportPreview::BuildEngineToolbar()
{
    // m_print doubles as the mark that the buttons exist, so a second call, from a plug-in or from
    // the constructor, adds nothing.
    if (m_print)
        return;
    QStyle* st = style();
    m_print = m_toolbar->addAction(QIcon::fromTheme(QStringLiteral("document-print"), st->standardIcon(QStyle::SP_DialogSaveButton)), QStringLiteral("Print"));
    m_print->setObjectName(QStringLiteral("actPrint"));
    m_print->setToolTip(QStringLiteral("Print"));
    connect(m_print, &QAction::triggered, this, [this] { PrintClick(); });
    m_export = m_toolbar->addAction(st->standardIcon(QStyle::SP_DriveFDIcon), QStringLiteral("Export"));
    m_export->setObjectName(QStringLiteral("actExport"));
    m_export->setToolTip(QStringLiteral("Export to file"));
    connect(m_export, &QAction::triggered, this, [this] { ExportClick(); });
    m_toolbar->addSeparator();

    // Captures by reference only while the toolbar is being built; the connected handler copies
    // mode, since it runs long after this method has returned.
    auto zoomAction = [&](const QString& name, const QString& text, ZoomMode mode) {
        QAction* a = m_toolbar->addAction(text);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [this, mode] { SetZoom(mode); });
    };
    zoomAction(QStringLiteral("actWholePage"), QStringLiteral("Whole Page"), ZoomMode::WholePage);
    zoomAction(QStringLiteral("actPageWidth"), QStringLiteral("Page Width"), ZoomMode::PageWidth);
    zoomAction(QStringLiteral("act100Percent"), QStringLiteral("100%"), ZoomMode::Percent100);
    m_toolbar->addSeparator();

    auto nav = [&](const QString& name, QStyle::StandardPixmap icon, const QString& tip, std::function<void()> f) {
        QAction* a = m_toolbar->addAction(st->standardIcon(icon), QString());
        a->setObjectName(name);
        a->setToolTip(tip);
        connect(a, &QAction::triggered, this, [f = std::move(f)] { f(); });
    };
    nav(QStringLiteral("actFirstPage"), QStyle::SP_MediaSkipBackward, QStringLiteral("First Page"), [this] { GotoPage(1); });
    // May ask for page 0 on the first page; GotoPage limits the number, so none of the navigation
    // handlers checks the range.
    nav(QStringLiteral("actPriorPage"), QStyle::SP_MediaSeekBackward, QStringLiteral("Prior Page"), [this] { GotoPage(m_page - 1); });
    m_pageEdit = new QLineEdit(m_toolbar);
    m_pageEdit->setObjectName(QStringLiteral("edtPage"));
    // The upper limit is not the page count: typing 500 in a 12 page document is accepted here and
    // GotoPage turns it into 12.
    m_pageEdit->setValidator(new QIntValidator(1, 999999, m_pageEdit));
    m_pageEdit->setMaximumWidth(60);
    connect(m_pageEdit, &QLineEdit::editingFinished, this, [this] { GotoPage(m_pageEdit->text().toInt()); });
    m_toolbar->addWidget(m_pageEdit);
    m_pageOf = new QLabel(m_toolbar);
    m_pageOf->setObjectName(QStringLiteral("lblPageCount"));
    m_toolbar->addWidget(m_pageOf);
    nav(QStringLiteral("actNextPage"), QStyle::SP_MediaSeekForward, QStringLiteral("Next Page"), [this] { GotoPage(m_page + 1); });
    nav(QStringLiteral("actLastPage"), QStyle::SP_MediaSkipForward, QStringLiteral("Last Page"), [this] { GotoPage(PageCount()); });
    m_toolbar->addSeparator();
    // the keyboard pages through the document too
    auto key = [this](QKeySequence seq, std::function<void()> f) {
        auto* sc = new QShortcut(seq, this);
        connect(sc, &QShortcut::activated, this, [f = std::move(f)] { f(); });
    };
    // These work for the whole window, so Page Down turns to the next page instead of scrolling
    // within the current one.
    key(QKeySequence(Qt::Key_PageDown), [this] { GotoPage(m_page + 1); });
    key(QKeySequence(Qt::Key_PageUp), [this] { GotoPage(m_page - 1); });
    key(QKeySequence(Qt::CTRL | Qt::Key_Home), [this] { GotoPage(1); });
    key(QKeySequence(Qt::CTRL | Qt::Key_End), [this] { GotoPage(PageCount()); });
    QAction* close = m_toolbar->addAction(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("actClose"));
    // Goes through reject() and so through done(), where the plug-in is told about the closing.
    connect(close, &QAction::triggered, this, [this] { reject(); });
}

int TReportPreview::PageCount() const { return m_doc->PageCount(); }

// Limits the page to the document: with 5 pages, 0 becomes 1 and 9 becomes 5. An empty document
// keeps page 1, because std::clamp needs a lower bound that does not exceed the upper one.
void TReportPreview::GotoPage(int page)
{
    if (PageCount() == 0) {
        m_page = 1;
    } else {
        m_page = std::clamp(page, 1, PageCount());
    }
    updatePage();
}

// Brings the page box, the count and the view in line with m_page. The edits are null until
// BuildEngineToolbar has run. Setting the text does not emit editingFinished, so this cannot loop
// back into GotoPage.
void TReportPreview::updatePage()
{
    if (m_pageEdit)
        m_pageEdit->setText(QString::number(m_page));
    if (m_pageOf)
        m_pageOf->setText(QStringLiteral(" of %1 ").arg(PageCount()));
    // Pages may differ in size, so the scale is worked out again for each page; this also scrolls
    // back to its top left.
    SetZoom(m_zoom, m_percent);
}

// Stores the mode, derives pixels per millimetre from it and resizes the page view. The stored
// mode lets page changes and window resizes apply the same zoom again.
void TReportPreview::SetZoom(ZoomMode mode, int percent)
{
    m_zoom = mode;
    // The percentage counts only in Percent mode, where it is at least 10; the other modes reset
    // it to 100.
    m_percent = mode == ZoomMode::Percent ? std::max(10, percent) : 100;
    const QSizeF size = PageCount() > 0 ? m_doc->Pages[m_page - 1].Size : QSizeF(215.9, 279.4);
    const double dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    const double full = dpi / 25.4;
    // Takes off the border on both sides and 4 spare pixels, 20 in all, so a fitted page does not
    // bring up scroll bars.
    const QSize vp = m_scroll->viewport()->size() - QSize(2 * PageView::kBorder + 4, 2 * PageView::kBorder + 4);
    double px = full;
    switch (mode) {
    // The tighter direction wins. A viewport of 820 x 620 leaves 800 x 600; for a 215.9 x 279.4 mm
    // page that gives 3.71 and 2.15 pixels per mm, so 2.15 is used, about 57% at 96 dpi.
    case ZoomMode::WholePage: px = std::min(vp.width() / size.width(), vp.height() / size.height()); break;
    // Leaves room for the vertical scroll bar, which a page fitted to the width often needs;
    // otherwise its appearance would cover part of the width.
    case ZoomMode::PageWidth: px = (vp.width() - m_scroll->verticalScrollBar()->sizeHint().width()) / size.width(); break;
    case ZoomMode::Percent100: px = full; break;
    case ZoomMode::Percent: px = full * m_percent / 100.0; break;
    }
    // A very small window can make the fitted scale zero or negative; the lower limit keeps the
    // page size positive.
    m_view->pxPerMm = std::max(0.2, px);
    m_view->fit();
    m_scroll->horizontalScrollBar()->setValue(0);
    m_scroll->verticalScrollBar()->setValue(0);
}

// Reverses the calculation in SetZoom, so it also gives the real percentage for the two fitted
// modes.
double TReportPreview::ZoomPercent() const
{
    const double dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    return m_view->pxPerMm / (dpi / 25.4) * 100.0;
}

void TReportPreview::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    // Only the fitted modes depend on the window size. The others are left alone, which also keeps
    // the scroll position.
    if (m_zoom == ZoomMode::WholePage || m_zoom == ZoomMode::PageWidth)
        SetZoom(m_zoom);
}

void TReportPreview::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A dialog can receive more than one show event, but the plug-in must hear of the opening
    // once.
    if (!m_shownOnce) {
        m_shownOnce = true;
        m_plugin->WindowShown();
        // A report whose own settings ask for it opens maximized, whatever state was kept.
        if (m_doc->Extra.value(QStringLiteral("PreviewMaximized")).toBool())
            setWindowState(windowState() | Qt::WindowMaximized);
        // The viewport now has its laid-out size, which the fitted modes need. Maximizing brings a
        // later resize event, and that fits them again.
        SetZoom(m_zoom, m_percent);
    }
}

void TReportPreview::closeEvent(QCloseEvent* e)
{
    QDialog::closeEvent(e);
}

void TReportPreview::done(int r)
{
    // Closing by button, Escape or the window frame all arrive here through QDialog. The flag
    // keeps WindowClosed to one call even if done() runs again.
    if (!m_closedOnce) {
        m_closedOnce = true;
        m_plugin->WindowClosed();
    }
    QDialog::done(r);
}

// Differs from ExportClick only in the starting state of the dialog; the user can still switch
// between printer and file there.
void TReportPreview::PrintClick() { PrintReportDocument(*m_doc, this, false, m_plugin.get()); }
void TReportPreview::ExportClick() { PrintReportDocument(*m_doc, this, true, m_plugin.get()); }

// ---- print dialog

namespace {

// The printer and its settings for the program's run (the system print dialog edits them).
QPrinter& sessionPrinter()
{
    // Created on first use, when the application object must exist, and kept without deletion so
    // it is not destroyed after that object at exit. Settings made in one print job carry over to
    // the next.
    static QPrinter* printer = new QPrinter(QPrinter::HighResolution);
    return *printer;
}

// Paints document pages on the shared printer. The file name argument of Print is ignored;
// PrinterName and Copies must be set beforehand.
class PrinterDevice : public rep::Device
{
public:
    QString DeviceType() const override { return QStringLiteral("Printer"); }
    QString Caption() const override { return QStringLiteral("Printer"); }
    bool IsFileDevice() const override { return false; }
    QString DefaultExtension() const override { return {}; }
    QString PrinterName;
    int Copies = 1;
    void Print(const rep::Document& doc, const QString&, int fromPage, int toPage) override
    {
        QPrinter& printer = sessionPrinter();
        // An empty name leaves the printer that the session object already has.
        if (!PrinterName.isEmpty())
            printer.setPrinterName(PrinterName);
        printer.setDocName(doc.Print.DocumentName);
        printer.setCopyCount(std::max(1, Copies));
        // Puts the origin at the paper's edge rather than at the printable area, so positions
        // match the page's own millimetres.
        printer.setFullPage(true);
        const int n = doc.PageCount();
        // Zero or less means no limit on that side. With 5 pages, 0 to 0 prints 1 to 5 and 3 to 9
        // prints 3 to 5. An empty document gives 1 to 0, so no page is indexed.
        const int a = fromPage <= 0 ? 1 : fromPage, b = toPage <= 0 ? n : std::min(toPage, n);
        auto layoutFor = [](const rep::Page& p) {
            // The page size already has its final width and height, so Portrait is used for wide
            // pages too; Landscape would swap the sides.
            return QPageLayout(QPageSize(p.Size, QPageSize::Millimeter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
        };
        // The first page's layout has to be set before the painter begins, as painting starts on
        // that page at once.
        if (a <= b)
            printer.setPageLayout(layoutFor(doc.Pages[a - 1]));
        QPainter p;
        if (!printer.isValid() || !p.begin(&printer))
            throw rep::DeviceError(QStringLiteral("The printer \"%1\" cannot print.").arg(printer.printerName()));
        // At 600 dpi this is about 23.6 dots per millimetre.
        const double pxPerMm = printer.resolution() / 25.4;
        for (int i = a; i <= b; ++i) {
            if (i > a) {
                // The new layout must come before newPage(), since it applies to the page started
                // next.
                printer.setPageLayout(layoutFor(doc.Pages[i - 1]));
                printer.newPage();
            }
            doc.Pages[i - 1].Paint(p, pxPerMm);
        }
        p.end();
    }
};

// Text for the type list. Two Excel types get a fixed caption that includes the type name; a type
// with no device is shown by its bare name.
QString deviceCaption(const QString& type)
{
    std::unique_ptr<rep::Device> d = rep::DeviceRegistry::Instance().Create(type);
    if (type == QLatin1String("XLSReport"))
        return QStringLiteral("Excel Report (XLSReport)");
    if (type == QLatin1String("XlsxReport"))
        return QStringLiteral("Excel 2007 Report (XlsxReport)");
    return d ? d->Caption() : type;
}

} // namespace

// Fills choice with defaults, lets the document's hook change them, settles contradictions, then
// asks the user or the installed runner. Returns whether the user accepted; it prints nothing
// itself.
bool RunReportPrintDialog(const rep::Document& doc, rep::PrintDialogChoice& choice, QWidget* parent, bool toFile)
{
    choice.DeviceType = toFile ? doc.Print.DefaultFileDeviceType : QStringLiteral("Printer");
    choice.PrintToFile = toFile;
    choice.FileName = rep::FileNameForDevice(doc.Print.TextFileName, doc.Print.DefaultFileDeviceType);
    if (doc.Print.OnPrintDialogCreate)
        doc.Print.OnPrintDialogCreate(choice);
    // A hook that names a file device asks for a file, even when it did not set PrintToFile. An
    // empty type, "Printer" and "Screen" do not count as file devices.
    if (choice.DeviceType.compare(QLatin1String("Printer"), Qt::CaseInsensitive) != 0 && !choice.DeviceType.isEmpty()
        && choice.DeviceType.compare(QLatin1String("Screen"), Qt::CaseInsensitive) != 0)
        choice.PrintToFile = true;
    // From here PrintToFile alone says where the output goes, so DeviceType can hold a file type
    // for the list to preselect. Printing gets "Printer" back further down.
    if (!rep::DeviceRegistry::Instance().IsOffered(choice.DeviceType) || choice.DeviceType == QLatin1String("Printer"))
        choice.DeviceType = doc.Print.DefaultFileDeviceType;
    // Comes after the hook and the device check, so the document's ban overrides both.
    if (!doc.Print.AllowPrintToFile)
        choice.PrintToFile = false;
    bool ok = false;
    if (dialogRunner()) {
        ok = dialogRunner()(doc, choice);
    } else {
        QDialog dlg(parent);
        dlg.setObjectName(QStringLiteral("ppPrintDialog"));
        dlg.setWindowTitle(QStringLiteral("Print"));
        auto* form = new QVBoxLayout(&dlg);
        auto* printers = new QComboBox(&dlg);
        printers->setObjectName(QStringLiteral("cbPrinters"));
        for (const QString& n : QPrinterInfo::availablePrinterNames())
            printers->addItem(n);
        if (printers->count() == 0)
            printers->addItem(QStringLiteral("(no printer)"));
        // findText gives -1 for a printer that is no longer listed; the first entry is taken then.
        if (!sessionPrinter().printerName().isEmpty())
            printers->setCurrentIndex(std::max(0, printers->findText(sessionPrinter().printerName())));
        form->addWidget(new QLabel(QStringLiteral("Printer:"), &dlg));
        auto* printerRow = new QHBoxLayout;
        printerRow->addWidget(printers, 1);
        auto* setup = new QPushButton(QStringLiteral("Properties..."), &dlg);
        setup->setObjectName(QStringLiteral("btnPrinterSetup"));
        printerRow->addWidget(setup);
        form->addLayout(printerRow);
        // Edits the shared printer object, so the properties chosen here apply to the actual
        // print. The system dialog may also change the printer, so its name is copied back to the
        // list.
        QObject::connect(setup, &QPushButton::clicked, &dlg, [&dlg, printers] {
            QPrinter& pr = sessionPrinter();
            if (printers->currentText() != QLatin1String("(no printer)"))
                pr.setPrinterName(printers->currentText());
            QPrintDialog pd(&pr, &dlg);
            pd.setOption(QAbstractPrintDialog::PrintToFile, false);
            if (pd.exec() == QDialog::Accepted)
                printers->setCurrentIndex(std::max(0, printers->findText(pr.printerName())));
        });
        auto* toFileBox = new QCheckBox(QStringLiteral("Print to File"), &dlg);
        toFileBox->setObjectName(QStringLiteral("ckPrintToFile"));
        toFileBox->setChecked(choice.PrintToFile);
        toFileBox->setEnabled(doc.Print.AllowPrintToFile);
        form->addWidget(toFileBox);
        auto* devices = new QComboBox(&dlg);
        devices->setObjectName(QStringLiteral("cbFileDevice"));
        for (const QString& t : rep::DeviceRegistry::Instance().OfferedTypes()) {
            if (t == QLatin1String("Printer"))
                continue;
            // The caption is what the user sees; the type is kept as item data and is what the
            // choice gets back.
            devices->addItem(deviceCaption(t), t);
        }
        devices->setCurrentIndex(std::max(0, devices->findData(choice.DeviceType)));
        form->addWidget(new QLabel(QStringLiteral("Type:"), &dlg));
        form->addWidget(devices);
        auto* file = new QLineEdit(choice.FileName, &dlg);
        file->setObjectName(QStringLiteral("edFileName"));
        form->addWidget(new QLabel(QStringLiteral("File Name:"), &dlg));
        form->addWidget(file);
        // Connected after the preselection above, so the suggested file name stays as it is until
        // the user picks another type. The name already typed is the starting point for the new
        // one.
        QObject::connect(devices, &QComboBox::currentIndexChanged, &dlg, [=] {
            file->setText(rep::FileNameForDevice(file->text(), devices->currentData().toString()));
        });
        // Printer controls and file controls exclude each other. It is called once by hand below,
        // because toggled fires only on a change.
        auto sync = [=] {
            devices->setEnabled(toFileBox->isChecked());
            file->setEnabled(toFileBox->isChecked());
            printers->setEnabled(!toFileBox->isChecked());
            setup->setEnabled(!toFileBox->isChecked());
        };
        QObject::connect(toFileBox, &QCheckBox::toggled, &dlg, sync);
        sync();
        auto* pages = new QHBoxLayout;
        auto* allPages = new QRadioButton(QStringLiteral("All"), &dlg);
        allPages->setObjectName(QStringLiteral("rbAllPages"));
        auto* range = new QRadioButton(QStringLiteral("Pages"), &dlg);
        range->setObjectName(QStringLiteral("rbPageRange"));
        auto* from = new QSpinBox(&dlg);
        from->setObjectName(QStringLiteral("spFromPage"));
        auto* to = new QSpinBox(&dlg);
        to->setObjectName(QStringLiteral("spToPage"));
        // An empty document still needs a valid range, hence at least 1.
        from->setRange(1, std::max(1, doc.PageCount()));
        to->setRange(1, std::max(1, doc.PageCount()));
        to->setValue(std::max(1, doc.PageCount()));
        allPages->setChecked(true);
        pages->addWidget(allPages);
        pages->addWidget(range);
        pages->addWidget(from);
        pages->addWidget(new QLabel(QStringLiteral("to"), &dlg));
        pages->addWidget(to);
        form->addWidget(new QLabel(QStringLiteral("Page Range:"), &dlg));
        form->addLayout(pages);
        auto* copies = new QSpinBox(&dlg);
        copies->setObjectName(QStringLiteral("spCopies"));
        copies->setRange(1, 999);
        copies->setValue(std::max(1, choice.Copies));
        auto* copiesRow = new QHBoxLayout;
        copiesRow->addWidget(new QLabel(QStringLiteral("Copies:"), &dlg));
        copiesRow->addWidget(copies);
        copiesRow->addStretch(1);
        form->addLayout(copiesRow);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
        form->addWidget(buttons);
        ok = dlg.exec() == QDialog::Accepted;
        // Cancel skips this block, so the choice keeps the values it had when the dialog opened.
        if (ok) {
            choice.PrintToFile = toFileBox->isChecked() && doc.Print.AllowPrintToFile;
            choice.DeviceType = choice.PrintToFile ? devices->currentData().toString() : QStringLiteral("Printer");
            choice.FileName = file->text().trimmed();
            // For a printer, FileName carries the printer's name; PrintReportDocument reads it
            // that way.
            if (!choice.PrintToFile)
                choice.FileName = printers->currentText();
            // 0 stands for no limit, which the devices read as the whole document.
            choice.FromPage = range->isChecked() ? from->value() : 0;
            // A reversed range shrinks to its first page: 5 to 2 becomes 5 to 5.
            choice.ToPage = range->isChecked() ? std::max(from->value(), to->value()) : 0;
            choice.Copies = copies->value();
        }
    }
    if (!choice.PrintToFile)
        choice.DeviceType = QStringLiteral("Printer");
    choice.Accepted = ok;
    // Runs after a cancel as well; the hook has to look at Accepted to tell the two apart.
    if (doc.Print.OnPrintDialogClose)
        doc.Print.OnPrintDialogClose(choice);
    return ok;
}

// Asks, then prints or exports. False means cancelled or failed, and a failure has already been
// shown to the user. A cancelled dialog returns before the plug-in hears of any export.
bool PrintReportDocument(const rep::Document& doc, QWidget* parent, bool toFile, TPreviewPlugin* plugin)
{
    rep::PrintDialogChoice choice;
    if (!RunReportPrintDialog(doc, choice, parent, toFile))
        return false;
    // the plug-in's export bracket closes on every way out
    struct Bracket
    {
        TPreviewPlugin* plugin;
        ~Bracket()
        {
            if (plugin)
                plugin->ExportEnded();
        }
    } bracket{plugin};
    // The bracket already exists here, so ExportEnded follows even if this call throws. On a
    // failure it runs after the message box has been closed.
    if (plugin)
        plugin->ExportBegins(choice.PrintToFile ? choice.DeviceType : QStringLiteral("Printer"));
    try {
        if (!choice.PrintToFile) {
            std::unique_ptr<rep::Device> d = rep::DeviceRegistry::Instance().Create(QStringLiteral("Printer"));
            // Another class may be registered as "Printer"; it still prints, but does not receive
            // the printer name and copies. The cast is also null when no device was created, which
            // is checked next.
            if (auto* pd = dynamic_cast<PrinterDevice*>(d.get())) {
                // The list's placeholder is not a real printer, so it becomes an empty name and
                // the session printer's own is kept.
                pd->PrinterName = choice.FileName == QLatin1String("(no printer)") ? QString() : choice.FileName;
                pd->Copies = choice.Copies;
            }
            if (!d)
                throw rep::DeviceError(QStringLiteral("No printer is available."));
            d->Print(doc, QString(), choice.FromPage, choice.ToPage);
            return true;
        }
        if (choice.FileName.isEmpty())
            throw rep::DeviceError(QStringLiteral("Please enter a file name."));
        // Worked out once, so that the file opened afterwards is the one just exported.
        const QString name = rep::FileNameForDevice(choice.FileName, choice.DeviceType);
        rep::ExportDocument(doc, choice.DeviceType, name, choice.FromPage, choice.ToPage);
        if (doc.Print.OpenFile)
            OpenDocument(name);   // a file that cannot be opened is not an error of the export
        return true;
    } catch (const rep::DeviceError& e) {
        QMessageBox::critical(parent, QStringLiteral("Print"), e.Message());
    } catch (const std::exception& e) {
        // Covers failures from outside the device classes, whose text is a plain byte string in
        // the local encoding.
        QMessageBox::critical(parent, QStringLiteral("Print"), QString::fromLocal8Bit(e.what()));
    }
    return false;
}

// Blocks until the preview is closed. The window shares ownership of the document, so the caller
// may drop its own pointer.
void ShowReportPreview(std::shared_ptr<rep::Document> doc, QWidget* parent)
{
    // Without a parent the active window is used, so the preview stays in front of the window it
    // was opened from.
    if (!parent)
        parent = QApplication::activeWindow();
    TReportPreview w(std::move(doc), parent);
    w.exec();
}

// Connects the report engine to these windows; call it at start-up, before a preview or print is
// asked for.
void InstallReportWindows()
{
    rep::SetPreviewOpener([](std::shared_ptr<rep::Document> d) { ShowReportPreview(std::move(d)); });
    auto& reg = rep::DeviceRegistry::Instance();
    // Creating a device is the test for an existing registration. It keeps a printer device
    // registered earlier and makes a repeated call harmless.
    if (!reg.Create(QStringLiteral("Printer")))
        reg.Register(QStringLiteral("Printer"), QStringLiteral("TppPrinterDevice"), [] { return std::make_unique<PrinterDevice>(); });
}
