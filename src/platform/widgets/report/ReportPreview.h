#pragma once
// The preview window of rendered reports, its plug-in interface and the print dialog.
//
//   ShowReportPreview(doc);               // modal; the plug-in (if registered) adapts it
//   InstallReportWindows();               // at program start: preview opener + "Printer" device
//
// A plug-in is created with every preview window (RegisterPreviewPlugin). Its SetupToolbar
// builds the toolbar: it may add buttons of its own (AddButton) and then calls the base,
// which adds the engine's buttons (print, export, page navigation, zoom, close).
#include "platform/report/Document.h"

#include <QDialog>

#include <functional>
#include <memory>

class QAction;
class QLineEdit;
class QScrollArea;
class QToolBar;
class QToolButton;
class QComboBox;
class QLabel;

class TReportPreview;

class TPreviewPlugin
{
public:
    explicit TPreviewPlugin(TReportPreview& window) : m_window(window) {}
    virtual ~TPreviewPlugin() = default;

    TReportPreview& Window() const { return m_window; }
    // Builds the toolbar: the engine's buttons.
    virtual void SetupToolbar();
    // Before the first page shows.
    virtual void BeforePreview() {}
    // The window was shown / is closing.
    virtual void WindowShown() {}
    virtual void WindowClosed() {}
    // Around the print or export of the print and export buttons (device type as chosen).
    virtual void ExportBegins(const QString& deviceType) { (void)deviceType; }
    virtual void ExportEnded() {}

protected:
    // Adds a toolbar button (text beside its image when both are given).
    QAction* AddButton(const QString& caption, const QString& hint, const QIcon& icon, std::function<void()> onClick);

private:
    TReportPreview& m_window;
};

using PreviewPluginFactory = std::function<std::unique_ptr<TPreviewPlugin>(TReportPreview&)>;
void RegisterPreviewPlugin(PreviewPluginFactory factory);   // empty factory: the plain preview
void UnregisterPreviewPlugin();

class TReportPreview : public QDialog
{
public:
    enum class ZoomMode { WholePage, PageWidth, Percent100, Percent };

    explicit TReportPreview(std::shared_ptr<rep::Document> doc, QWidget* parent = nullptr);
    ~TReportPreview() override;

    rep::Document& Document() const { return *m_doc; }
    std::shared_ptr<rep::Document> DocumentPtr() const { return m_doc; }
    TPreviewPlugin* Plugin() const { return m_plugin.get(); }
    QToolBar* Toolbar() const { return m_toolbar; }
    // The engine's buttons (objectNames "actPrint", "actExport").
    QAction* PrintAction() const { return m_print; }
    QAction* ExportAction() const { return m_export; }

    int PageCount() const;
    int CurrentPage() const { return m_page; }   // 1-based
    void GotoPage(int page);
    void SetZoom(ZoomMode mode, int percent = 100);
    ZoomMode Zoom() const { return m_zoom; }
    double ZoomPercent() const;   // of the page as drawn now

    // The engine's print button: print dialog, then the printer or the chosen file device.
    void PrintClick();
    // The engine's export button: the print dialog with "Print to File" chosen.
    void ExportClick();

    // Used by the base plug-in while it builds the toolbar.
    void BuildEngineToolbar();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void done(int r) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    friend class TPreviewPlugin;
    class PageView;
    void updatePage();
    std::shared_ptr<rep::Document> m_doc;
    std::unique_ptr<TPreviewPlugin> m_plugin;
    QToolBar* m_toolbar = nullptr;
    QAction* m_print = nullptr;
    QAction* m_export = nullptr;
    QLineEdit* m_pageEdit = nullptr;
    QLabel* m_pageOf = nullptr;
    QScrollArea* m_scroll = nullptr;
    PageView* m_view = nullptr;
    int m_page = 1;
    ZoomMode m_zoom = ZoomMode::Percent100;
    int m_percent = 100;
    bool m_shownOnce = false;
    bool m_closedOnce = false;
};

// Shows the preview modally; returns when it closes.
void ShowReportPreview(std::shared_ptr<rep::Document> doc, QWidget* parent = nullptr);
// The preview opener of the report engine and the "Printer" device.
void InstallReportWindows();

// The print dialog: printer or one of the offered file devices, file name, pages, copies.
// Presets from the document's print settings and its OnPrintDialogCreate hook; calls
// OnPrintDialogClose when it closes. Returns false when cancelled.
bool RunReportPrintDialog(const rep::Document& doc, rep::PrintDialogChoice& choice, QWidget* parent, bool toFile = false);
// Print dialog, then printing; an exported file is opened afterwards when the document asks.
// Errors are shown; returns true when something was printed or written.
// A preview's plug-in hears of the print's beginning and end (ExportBegins / ExportEnded).
bool PrintReportDocument(const rep::Document& doc, QWidget* parent, bool toFile = false, TPreviewPlugin* plugin = nullptr);
// Test seam: replaces the print dialog (return false for cancel).
using PrintDialogRunner = std::function<bool(const rep::Document&, rep::PrintDialogChoice&)>;
PrintDialogRunner SetPrintDialogRunner(PrintDialogRunner runner);
