#include "mainwindow/uNewMain.h"

#include "mainwindow/grid/uAssetGrid.h"
#include "mainwindow/grid/uUserFields.h"   // grid io
// ---- export
#include "mainwindow/io/uExportData.h"
// ---- end export
#include "mainwindow/io/uImportData.h"     // ---- import
#include "platform/widgets/DBEditors.h"
#include "platform/widgets/ImportWizard.h"
#include "tools/uTransformEditor.h"

#include "app/uAppProps.h"
#include "app/uAppUtils.h"
#include "app/uConstants.h"
#include "app/uErrors.h"
#include "mainwindow/adpMRU.h"
#include "mainwindow/asset/uPickListCombo.h"
#include "mainwindow/shell/uProjectionCopy.h"
#include "mainwindow/uStartupFrame.h"
#include "reports/uReportBuilder.h"  // ---- report builder
#include "reports/uReportNames.h"
#include "reports/uReportSetup.h"
#include "store/uMRU_QIV.h"
#include "store/uUpdateDatabase.h"
#include "store/uUpdateHostApp.h"
#include "platform/shell/uFolders.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/data/Table.h"
#include "store/HTMLHelpViewer.h"
#include "store/Logs.h"
#include "store/uTraceLog.h"
#include "store/uAppData.h"
#include "store/uAppState.h"
#include "store/uDialogRegistry.h"
#include "store/uMessageService.h"
#include "store/uMiscUtils.h"
// ---- tools
#include "mainwindow/grid/uAssetGrid.h"
#include "tools/massedit/fMassEdit.h"
#include "tools/massedit/uMassEditDisposals.h"
#include "tools/uAssetsTemplates.h"
#include "tools/uConfigQuickAdd.h"
#include "tools/uQuickAdd.h"
#include <QPointer>
// ---- tools end

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QSet>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QPainter>
#include <QStyleOptionMenuItem>
#include <QProxyStyle>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>

namespace {

// The window whose quick-add window FormAssetQuick() makes.
TNewMain* g_quickAddMaker = nullptr;

const char* const kBooks[6] = {"TAX", "AMT", "FIN", "ACE", "ST", "OT"};

// The design size of the window; a saved left edge below 1 keeps it.
constexpr int kDesignWidth = 1024;
constexpr int kDesignHeight = 700;

void traceCreate(int step)
{
    TraceLog(QStringLiteral("TNewMain.FormCreate %1").arg(step));
}

QString messageOf(const std::exception& e)
{
    if (const auto* app = dynamic_cast<const EAppError*>(&e))
        return app->Message();
    return QString::fromStdString(e.what());
}


// The menu bar's projection marker: a green field with the white bold italic notice;
// every other item as the style draws it.
const char kProjectionMarker[] = "The Projection Database";

class TMenuBarStyle : public QProxyStyle
{
public:
    static QString Notice() { return QStringLiteral("  Projection Database is in use.  "); }
    static QFont NoticeFont(QFont f)
    {
        f.setPointSize(9);
        f.setBold(true);
        f.setItalic(true);
        return f;
    }
    static bool IsMarker(const QStyleOption* option)
    {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        return item && item->text == QLatin1String(kProjectionMarker);
    }
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        if (element == CE_MenuBarItem && IsMarker(option)) {
            painter->save();
            painter->fillRect(option->rect, QColor(0, 128, 0));
            painter->setFont(NoticeFont(widget ? widget->font() : painter->font()));
            painter->setPen(Qt::white);
            painter->drawText(option->rect.adjusted(10, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                              Notice());
            painter->restore();
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        QSize s = QProxyStyle::sizeFromContents(type, option, size, widget);
        if (type == CT_MenuBarItem && IsMarker(option)) {
            // At least 100 pixels, and wide enough for the whole notice.
            const QFontMetrics m(NoticeFont(widget ? widget->font() : QFont()));
            s.setWidth(qMax(100, 10 + m.horizontalAdvance(Notice()) + 4));
        }
        return s;
    }
};
} // namespace

// ---- helpers

namespace {
void fitFonts(QWidget* form, bool setForm)
{
    if (!form)
        return;
    try {
        QFont f = form->font();
        f.setPointSize(8);
        // Each widget is given its own font before its parent is: a font set on a parent
        // then reaches only children that already hold the same one, where set from the
        // form down every widget takes the change twice (from its parent, then its own).
        // A widget's own font comes out the same either way: only its size is set, and a
        // parent passes on no size to a child that sets its own; widgets left out take the
        // form's size from their parents. Widgets that a font change makes (a combo box's
        // drop-down) are fitted after the rest, as they were made after the form's font.
        auto fit = [](const QList<QWidget*>& widgets) {
            for (auto it = widgets.crbegin(); it != widgets.crend(); ++it) {
                QWidget* w = *it;
                bool tagged = false;
                const int tag = w->property("tag").toInt(&tagged);
                if (tagged && tag < 0)
                    continue;
                if (qobject_cast<QTextEdit*>(w))
                    continue;  // rich text carries its own fonts
                QFont own = w->font();
                own.setPointSize(8);
                w->setFont(own);
            }
        };
        const QList<QWidget*> before = form->findChildren<QWidget*>();
        fit(before);
        if (setForm)
            form->setFont(f);
        const QSet<QWidget*> fitted(before.cbegin(), before.cend());
        QList<QWidget*> made;
        for (QWidget* w : form->findChildren<QWidget*>())
            if (!fitted.contains(w))
                made << w;
        fit(made);
    } catch (const std::exception& e) {
        ShowAppMessage(QStringLiteral("Exception encountered in SetFonts. ") + messageOf(e), MB_ICONERROR);
    }
}
} // namespace

void SetFonts(QWidget* form)
{
    fitFonts(form, true);
}

void SetPartFonts(QWidget* part)
{
    fitFonts(part, false);
}

QColor TColorToQColor(int color)
{
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

namespace {
// "/a/b/c/" -> "/.../b/c/" -> "/.../c/" -> "/.../"; ".../" -> "".
QString cutFirstDirectory(QString dir)
{
    if (dir == QStringLiteral("/"))
        return QString();
    const bool root = dir.startsWith(QLatin1Char('/'));
    if (root)
        dir.remove(0, 1);
    if (dir.startsWith(QLatin1Char('.')))
        dir.remove(0, 4);
    const int slash = dir.indexOf(QLatin1Char('/'));
    dir = slash >= 0 ? QStringLiteral(".../") + dir.mid(slash + 1) : QString();
    return root ? QStringLiteral("/") + dir : dir;
}
} // namespace

QString MinimizeName(const QString& path, const QFont& font, int maxWidth)
{
    const QFontMetrics fm(font);
    const int cut = path.lastIndexOf(QLatin1Char('/'));
    QString dir = path.left(cut + 1);
    const QString name = path.mid(cut + 1);
    QString result = path;
    while (!dir.isEmpty() && fm.horizontalAdvance(result) > maxWidth) {
        dir = dir == QStringLiteral("/.../") ? QStringLiteral(".../") : cutFirstDirectory(dir);
        result = dir + name;
    }
    // A name too wide on its own is cut at its end.
    if (fm.horizontalAdvance(result) > maxWidth)
        result = fm.elidedText(result, Qt::ElideRight, maxWidth);
    return result;
}

QStringList ExportFieldOrder()
{
    QStringList names = {"ASSET_ID", "DESCRIPT", "SERV_DATE", "AGROUP", "LOCATION", "DEPARTMENT", "SEC_VENDOR",
                         "SERIAL_NUM", "DISP_DATE", "SALE_PRICE", "GL_ASSET", "GL_ACCUM", "GL_EXPENSE"};
    for (const char* stem : {"USERDEFTEXT", "USERDEFDATE", "USERDEFVALUE"}) {
        names << QString::fromLatin1(stem);
        for (int i = 2; i <= 5; ++i)
            names << QString::fromLatin1(stem) + QString::number(i);
    }
    names << QStringList{"SALV_VAL", "LAND_VAL", "EXPENSED", "TAX_CLASS", "PERSONAL_P", "LIST_PROP", "AMT_TYPE",
                         "ACE_TYPE", "TABLES", "NEW_USED", "ITC_OPTION", "ITC_TAKEN", "ADJUST_BAS"};
    static const char* const stems[25] = {"COST_", "METHOD_", "LIFE_", "CONVID_", "DED1_", "DED2_", "SYDED_",
                                          "SYDED2_", "SEC179", "BONUS_", "ACCUMBEG_", "ACCUMEND_", "NETBV_",
                                          "GAIN_", "BUS_", "INV_", "PRIOR_", "RATE1_", "RATE2_", "SYRATE_",
                                          "SYRAT2_", "SYEAR_", "SYBASIS", "BASIS_", "EXTLIFE"};
    for (const char* book : kBooks)
        for (const char* stem : stems)
            names << QString::fromLatin1(stem) + QString::fromLatin1(book);
    names << QStringList{"FIRSTYRADD", "FISCALYR", "InvoiceNumber"};
    for (const char* war : {"War1", "War2"})
        for (const char* field : {"StartDate", "ExpDate", "Limit", "LimitUnits", "Actual", "Provider", "Tel", "Details"})
            names << QString::fromLatin1(war) + QString::fromLatin1(field);
    names << QStringList{"SaleExpense", "TaxPropertyType", "TaxDisposalType", "Notes"};
    return names;
}

// ---- construction

TNewMain::TNewMain(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("NewMain"));
    if (!ZelqData())
        throw EAppError(QStringLiteral("Could not instantiate data module."));

    setWindowTitle(kAppTitle);
    resize(kDesignWidth, kDesignHeight);
    setMinimumSize(760, 520);

    // The window's components, as laid out at design time.
    CreateLayers();
    CreateMenus();
    CreateToolBar();
    ConnectCommands();  // ---- commands
    ConnectAssetRecordCommands();  // ---- asset record
    // ---- report builder
    ConnectReportBuilder(*this);
    // ---- end report builder
    // ---- export
    exportdata::ConnectExportData(*this);
    // ---- end export
    // ---- import
    // The mapping page's "Transform Scripts…" opens the script editor on the staging columns.
    TImportWizard::TransformScriptsOpener = [](QWidget* parent) { ShowTransformEditor(parent); };
    for (const char* name : {"ImportData1", "ImportAssetControlData1"}) {
        const QString command = QString::fromLatin1(name);
        const bool controlData = command == u"ImportAssetControlData1";
        connect(Command(command), &QAction::triggered, this, [this, command, controlData] {
            RunCommand(command, [this, controlData] { TImportData(*this).ImportData1Click(controlData); });
        });
        SetCommandBuilt(command);
    }
    // ---- import end
    // ---- tools: quick add with its configuration, asset templates, mass edit
    {
        // The quick-add window is made at its first use; the accessor others reach it
        // through makes it then too.
        g_quickAddMaker = this;
        SetFormAssetQuickMaker([this] { QuickAddWindow(); });
        auto quickAdd = [this] {
            RunCommand(QStringLiteral("QuickAdd_ItemClick"), [this] { QuickAddWindow()->ShowForNewAsset(); });
        };
        auto templatesCommand = [this] {
            RunCommand(QStringLiteral("Template_ItemClick"), [this] {
                TemplatesWindow()->ShowTemplates();
                UpdateButtons();
                SetActivePageIndex(2);
            });
        };
        connect(Command(QStringLiteral("ConfigQuickAdd1")), &QAction::triggered, this, [this] {
            RunCommand(QStringLiteral("ConfigQuickAdd_ItemClick"), [this] { TfrmConfigAssetQuickAdd::GetShowModalResult(this); });
        });
        connect(Command(QStringLiteral("AssetTemplates1")), &QAction::triggered, this, templatesCommand);
        connect(Command(QStringLiteral("MassEdit1")), &QAction::triggered, this, [this] {
            RunCommand(QStringLiteral("MassEdit1Click"), [this] {
                TZelqData& z = *ZelqData();
                const bool gridModified = GridModified();
                struct After
                {
                    TNewMain* w;
                    TZelqData& z;
                    bool modified;
                    ~After()
                    {
                        try {
                            if (z.absTblAssets.Active())
                                z.absTblAssets.Refresh();
                            z.RefreshGrid();
                        } catch (const std::exception& e) {
                            WriteLog(QStringLiteral("TNewMain.MassEdit1Click ERROR : ") + QString::fromUtf8(e.what()));
                        }
                        w->SetGridModified(modified);
                        w->DisplayStatus(QString());
                    }
                } after{this, z, gridModified};
                TfmMassEdit wizard(z, this);
                wizard.exec();
            });
        });
        connect(Command(QStringLiteral("MassEditHistory")), &QAction::triggered, this, [this] {
            RunCommand(QStringLiteral("MassEditHistoryClick"), [this] {
                TfrmMassEditDisposalsHistory history(*ZelqData(), this);
                history.exec();
            });
        });
        for (const char* name : {"ConfigQuickAdd1", "AssetTemplates1", "MassEdit1", "MassEditHistory"})
            SetCommandBuilt(QString::fromLatin1(name));
        // The asset-add menu: "Quick Add", "New blank asset", "Template".
        if (auto* pmAdd = findChild<QMenu*>(QStringLiteral("pmAddAsset"))) {
            QAction* blank = findChild<QAction*>(QStringLiteral("NewBlankAsset1"));
            auto* quickItem = new QAction(QStringLiteral("Quick Add"), pmAdd);
            quickItem->setObjectName(QStringLiteral("QuickAdd_Item"));
            pmAdd->insertAction(blank, quickItem);
            connect(quickItem, &QAction::triggered, this, quickAdd);
            QAction* templateItem = pmAdd->addAction(QStringLiteral("Template"));
            templateItem->setObjectName(QStringLiteral("Template_Item"));
            connect(templateItem, &QAction::triggered, this, templatesCommand);
        }
        // The services outlive no window: each call finds the window gone once it is.
        TMassEditServices& services = MassEditServices();
        const QPointer<TNewMain> self(this);
        services.SaveBackup = [self] { return self && self->SaveBackup(); };
        services.SaveAs = [self](bool main, bool autoBackup) { return self && self->SaveAs(main, autoBackup); };
        services.VerifyData = [self] {
            if (self && self->VerifyAllData)
                self->VerifyAllData();
        };
        services.RangeItems = [self] {
            QStringList items;
            if (self && self->AssetGrid() && self->AssetGrid()->cbRange())
                for (int i = 0; i < self->AssetGrid()->cbRange()->count(); ++i)
                    items << self->AssetGrid()->cbRange()->itemText(i);
            return items;
        };
        services.DisplayStatus = [self](const QString& text) {
            if (self)
                self->DisplayStatus(text);
        };
        services.SortColumn = [self](int index) {
            return self && self->AssetGrid() ? self->AssetGrid()->ClearSortAndMap(index) : TAssetGrid::IndexSelEndOk(index);
        };
    }
    // ---- tools end

    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("RzStatusBar1"));
    bar->setFixedHeight(30);
    m_progressBar = new QProgressBar(bar);
    m_progressBar->setObjectName(QStringLiteral("RzProgressBar1"));
    m_progressBar->setRange(0, 100);
    m_progressBar->setFixedWidth(200);
    bar->addPermanentWidget(m_progressBar);
    m_progressBar->hide();
    m_UpdateProgress = new QTimer(this);
    m_UpdateProgress->setObjectName(QStringLiteral("UpdateProgress"));
    m_UpdateProgress->setInterval(250);
    connect(m_UpdateProgress, &QTimer::timeout, this, [this] { UpdateProgressTick(); });
    m_Start = new QTimer(this);
    m_Start->setObjectName(QStringLiteral("Start"));
    // The company named on the command line (or the one reopened) opens as soon as the
    // window is shown: the timer only lets the first paint come first.
    m_Start->setInterval(0);
    m_Start->setSingleShot(true);
    connect(m_Start, &QTimer::timeout, this, [this] { StartTimer(); });

    CommandLineArgs = QCoreApplication::arguments().mid(1);
    FormCreate();
    KeepButtonWidgets();  // ---- asset record
    m_windowCreated = true;
    SetHost(this);
}

TNewMain::~TNewMain()
{
    if (g_quickAddMaker == this) {
        SetFormAssetQuickMaker(nullptr);
        g_quickAddMaker = nullptr;
    }
    if (m_filterInstalled)
        qApp->removeEventFilter(this);
    if (&Host() == this)
        SetHost(nullptr);
    ProjectionWindow() = TProjectionWindow();  // ---- commands: the projection copies let go of the window
    FormDestroy();
}

void TNewMain::CreateLayers()
{
    m_layers = new QStackedWidget(this);
    m_layers->setObjectName(QStringLiteral("layers"));
    setCentralWidget(m_layers);

    m_RzSplashPanel = new QWidget(m_layers);
    m_RzSplashPanel->setObjectName(QStringLiteral("RzSplashPanel"));
    auto* splash = new QVBoxLayout(m_RzSplashPanel);
    splash->setContentsMargins(0, 0, 0, 0);
    m_StartupFrame1 = new TStartupFrame(this, m_RzSplashPanel);
    m_StartupFrame1->hide();
    splash->addWidget(m_StartupFrame1);
    m_layers->addWidget(m_RzSplashPanel);

    m_MainPanel = new QWidget(m_layers);
    m_MainPanel->setObjectName(QStringLiteral("MainPanel"));
    auto* main = new QVBoxLayout(m_MainPanel);
    main->setContentsMargins(0, 0, 0, 0);
    m_sToolBar1 = new QToolBar(m_MainPanel);
    m_sToolBar1->setObjectName(QStringLiteral("sToolBar1"));
    m_sToolBar1->setMovable(false);
    main->addWidget(m_sToolBar1);
    // The page control: the asset grid, the asset pages and the side pages, in the index
    // order the data store addresses them by. Pages whose work is not built yet are
    // present and disabled.
    m_pcMain = new QTabWidget(m_MainPanel);
    m_pcMain->setObjectName(QStringLiteral("pcMain"));
    main->addWidget(m_pcMain, 1);
    struct Page
    {
        const char* name;
        const char* caption;
        int help;
    };
    const Page pages[] = {{"TabTasks", "Tasks", 3010},
                          {"TabSheet1", "&Asset Listing", 3002},
                          {"TabSheet2", "&General Asset Data", 3003},
                          {"TabSheet3", "&Multi-Book Asset Entry", 3004},
                          {"tsAssetCon", "Asset C&ontrol", 3007},
                          {"FileCab", "File Ca&binet", 3006},
                          {"TabSheet4", "&Notes", 3005},
                          {"tbCIP", "&CIP", 3008}};
    for (const Page& page : pages) {
        auto* sheet = new QWidget(m_pcMain);
        sheet->setObjectName(QString::fromLatin1(page.name));
        sheet->setProperty("helpContext", page.help);
        const int index = m_pcMain->addTab(sheet, QString::fromLatin1(page.caption));
        if (QString::fromLatin1(page.name) == QLatin1String("TabSheet1")) {
            auto* box = new QVBoxLayout(sheet);
            box->setContentsMargins(0, 0, 0, 0);
            m_assetGrid = new TAssetGrid(*this, sheet);
            box->addWidget(m_assetGrid);
            connect(m_assetGrid, &TAssetGrid::assetDoubleClicked, this, [this] {
                // As a click on the tab: the page's events bring the asset.
                if (m_pcMain->isTabEnabled(2))
                    m_pcMain->setCurrentIndex(2);
            });
            // First, Prior, Next and Last follow the focused row wherever it moves (a click,
            // a refresh after a calculation); once the running command is done.
            connect(m_assetGrid->cxGrid(), &tgrid::GridView::focusedRowChanged, this, [this] {
                if (m_navUpdatePending)
                    return;
                m_navUpdatePending = true;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        m_navUpdatePending = false;
                        TZelqData* d = ZelqData();
                        if (d && !d->ConsDisabled() && !m_gridBracketOpen)
                            UpdateButtons();
                    },
                    Qt::QueuedConnection);
            });
        } else if (index < 2 || index > 4) {  // ---- asset record: the asset pages are enabled
            m_pcMain->setTabEnabled(index, false);
        }
    }
    m_pcMain->setCurrentIndex(1);
    // A page is built when it is first switched to, before the page's own events run.
    connect(m_pcMain, &QTabWidget::currentChanged, this, [this](int index) {
        if (index >= 2 && index <= 4)
            EnsureAssetRecord();
        else
            EnsureSidePage(index);
    });
    CreateAssetRecord();  // ---- asset record
    // ---- side pages
    InstallSidePages();
    // ---- side pages end
    m_mFieldOrder = new QPlainTextEdit(m_MainPanel);
    m_mFieldOrder->setObjectName(QStringLiteral("mFieldOrder"));
    m_mFieldOrder->setReadOnly(true);
    m_mFieldOrder->hide();
    m_layers->addWidget(m_MainPanel);
}

QPlainTextEdit* TNewMain::mFieldOrder() const
{
    // Never shown: its text is laid out only for those who read it.
    if (m_mFieldOrder && m_mFieldOrder->document()->isEmpty())
        m_mFieldOrder->setPlainText(ExportFieldOrder().join(QLatin1Char('\n')));
    return m_mFieldOrder;
}

QAction* TNewMain::AddCommand(QMenu* menu, const QString& name, const QString& caption, bool built,
                              const QString& hint)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    a->setProperty("built", built);
    a->setProperty("wanted", true);
    a->setEnabled(built);
    if (!hint.isEmpty()) {
        a->setStatusTip(hint.section(QLatin1Char('|'), -1));
        a->setToolTip(hint.section(QLatin1Char('|'), 0, 0));
    }
    m_commands.insert(name, a);
    return a;
}

void TNewMain::FillReportMenu(QMenu* menu, const QString& prefix)
{
    struct Item { const char* caption; int tag; };
    static const Item items[] = {
        {"Monthly Depreciation Expense", 9}, {"12-Month Depreciation Expense", 11},
        {"Quarterly Depreciation Expense", 17}, {"Journal Entry: Depreciation", -9}, {nullptr, 0},
        {"Acquisitions", 1}, {"Journal Entry: Acquisitions", -1}, {nullptr, 0},
        {"Disposals and Gain/Loss", 10}, {"Journal Entry: Disposals and Gain/Loss", -10}, {nullptr, 0},
        {"Annual and YTD Depreciation Expense", 0}, {"Net Book Value", 5}, {"Annual Rollforward", 14},
        {"Annual Adjustments", 15}, {"Lifetime Depreciation", 12}, {"Projection", 8},
        {"Construction-in-Progress", 13}, {"Expensed Assets", 19}, {"Fixed Asset Card", 7}, {nullptr, 0},
        {"Tax Form 4562", 2}, {"Tax Form 4797", 18}, {"Alternative Minimum Tax", 3}, {"Personal Property Tax", 6},
        {"UBIA for Section 199A Limitation", 16}, {"ACE", 4},
    };
    for (const Item& item : items) {
        if (!item.caption) {
            menu->addSeparator();
            continue;
        }
        QString name;
        for (const QChar c : QString::fromLatin1(item.caption))
            if (c.isLetterOrNumber())
                name += c;
        if (name.at(0).isDigit())
            name.prepend(QLatin1Char('N'));
        // Reports whose run is built open the options dialog; the others wait for theirs.
        const bool built = ReportIsBuilt(item.tag);
        QAction* a = AddCommand(menu, prefix + name + QStringLiteral("1"), QString::fromLatin1(item.caption), built);
        a->setData(item.tag);
        if (built)
            connect(a, &QAction::triggered, this, [this, tag = item.tag, caption = QString::fromLatin1(item.caption)] {
                RunCommand(QStringLiteral("Report11Click"), [this, tag, caption] { ReportClick(tag, caption); });
            });
    }
}

void TNewMain::CreateMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    QMenu* file = bar->addMenu(QStringLiteral("File"));
    file->setObjectName(QStringLiteral("File1"));
    AddCommand(file, "New1", "New", false, "New Company Database")->setShortcut(QKeySequence("Ctrl+N"));
    QAction* open = AddCommand(file, "Open1", "Open", true, "Open Company Database");
    open->setShortcut(QKeySequence("Ctrl+O"));
    connect(open, &QAction::triggered, this, [this] { Open1Click(); });
    QAction* close = AddCommand(file, "Close1", "Close", true, "Close Company Database");
    close->setShortcut(QKeySequence("Ctrl+Z"));
    connect(close, &QAction::triggered, this, [this] { Close1Click(); });
    QAction* deleteFile = AddCommand(file, "Delete1", "Delete", true, "Delete Company Database");  // ---- asset record
    connect(deleteFile, &QAction::triggered, this, [this] { Delete1Click(); });
    AddCommand(file, "Save1", "Save", false)->setShortcut(QKeySequence("Ctrl+S"));
    AddCommand(file, "SaveAs1", "Save As", false)->setShortcut(QKeySequence("Ctrl+Alt+S"));
    m_ReOpenNew = file->addMenu(QStringLiteral("ReOpen"));
    m_ReOpenNew->setObjectName(QStringLiteral("ReOpenNew"));
    QAction* reopen = m_ReOpenNew->menuAction();
    reopen->setObjectName(QStringLiteral("ReOpenNew"));
    reopen->setShortcut(QKeySequence("Ctrl+R"));
    reopen->setStatusTip(QStringLiteral("Reopens last company database"));
    reopen->setProperty("built", true);  // a submenu; its entries say whether they can be chosen
    reopen->setProperty("wanted", true);
    m_commands.insert(QStringLiteral("ReOpenNew"), reopen);
    m_ReOpen1 = file->addMenu(QStringLiteral("Reopen"));
    m_ReOpen1->setObjectName(QStringLiteral("ReOpen1"));
    m_ReOpen1->menuAction()->setObjectName(QStringLiteral("ReOpen1"));
    m_ReOpen1->menuAction()->setVisible(false);
    m_commands.insert(QStringLiteral("ReOpen1"), m_ReOpen1->menuAction());
    file->addSeparator();
    QAction* exit = AddCommand(file, "Exit1", "Exit", true, "Exit Tesvarin");
    connect(exit, &QAction::triggered, this, [this] { Exit1Click(); });

    QMenu* setup = bar->addMenu(QStringLiteral("Setup"));
    setup->setObjectName(QStringLiteral("Setup1"));
    AddCommand(setup, "CompanySetup1", "Company Setup", false);
    AddCommand(setup, "PickListSetup1", "Pick List Setup", false);
    AddCommand(setup, "PreparerInfo1", "Preparer Info", false);

    QMenu* calculate = bar->addMenu(QStringLiteral("Calculate"));
    calculate->setObjectName(QStringLiteral("Calculate1"));
    calculate->menuAction()->setObjectName(QStringLiteral("Calculate1"));
    calculate->menuAction()->setProperty("built", true);
    m_commands.insert(QStringLiteral("Calculate1"), calculate->menuAction());
    QAction* fullYear = AddCommand(calculate, "FullYear1", "Full Year", true);
    connect(fullYear, &QAction::triggered, this, [this] { FullYear1Click(); });
    AddCommand(calculate, "ShortYear1", "Short Year", false);
    AddCommand(calculate, "DisplayTotals1", "Display Totals", false);

    QMenu* reports = bar->addMenu(QStringLiteral("Reports"));
    reports->setObjectName(QStringLiteral("Reports1"));
    reports->menuAction()->setObjectName(QStringLiteral("Reports1"));
    reports->menuAction()->setProperty("built", true);
    m_commands.insert(QStringLiteral("Reports1"), reports->menuAction());
    reports->addSeparator();
    FillReportMenu(reports, QString());
    reports->addSeparator();
    AddCommand(reports, "ReportWriter1", "Report Builder", false);

    QMenu* tools = bar->addMenu(QStringLiteral("Tools"));
    tools->setObjectName(QStringLiteral("Tools1"));
    AddCommand(tools, "ConfigQuickAdd1", "Configure Asset Quick Add", false);
    AddCommand(tools, "AssetTemplates1", "Asset Templates", false);
    AddCommand(tools, "SetPassword1", "Set Password", false);
    AddCommand(tools, "CompactDatabase1", "Compact Database", false);
    AddCommand(tools, "CopyDatabase1", "Copy Database", false);
    AddCommand(tools, "ReSumTotals1", "Re-Sum Totals", false);
    AddCommand(tools, "ImportData1", "Import Asset Records", false);
    AddCommand(tools, "ImportAssetControlData1", "Import Asset Control Data", false);
    AddCommand(tools, "ExportData1", "Export Data", false);
    AddCommand(tools, "VerifyData1", "Verify Data", false);
    AddCommand(tools, "UpgradeOldDatabase1", "Upgrade Old Database", false);
    AddCommand(tools, "MassEdit1", "Mass Edit", false);
    // Shown: the disposal history has no other way in.
    AddCommand(tools, "MassEditHistory", "History Mass Edit Disposals", false);
    AddCommand(tools, "StartProjection1", "Create Projection", false);
    QAction* log = AddCommand(tools, "NEnableLog", "Enable Log", true);
    log->setCheckable(true);
    log->setVisible(false);
    connect(log, &QAction::triggered, this, [this] { NEnableLogClick(); });
    AddCommand(tools, "MDisplayTotals", "Display Totals", false);
    AddCommand(tools, "SynchronizeNotes1", "Synchronize All Notes", false);

    QMenu* help = bar->addMenu(QStringLiteral("Help"));
    help->setObjectName(QStringLiteral("Help1"));
    QAction* contents = AddCommand(help, "Contents1", "Contents", true);
    connect(contents, &QAction::triggered, this, [this] { Contents1Click(); });
    AddCommand(help, "QuorvaneontheWeb1", "Quorvane on the Web", false);
    QAction* updates = AddCommand(help, "CheckforUpdates1", "Check for Updates", true);
    connect(updates, &QAction::triggered, this, [this] { CheckforUpdates1Click(); });
    AddCommand(help, "About1", "About", false);

    QAction* projection = bar->addAction(QString::fromLatin1(kProjectionMarker));
    projection->setObjectName(QStringLiteral("ProjectionDBMenuItem"));
    projection->setVisible(false);
    m_commands.insert(QStringLiteral("ProjectionDBMenuItem"), projection);
    auto* barStyle = new TMenuBarStyle;
    barStyle->setParent(bar);
    bar->setStyle(barStyle);

    // The report button's drop-down carries the report items again.
    m_pmReports = new QMenu(this);
    m_pmReports->setObjectName(QStringLiteral("pmReports"));
    FillReportMenu(m_pmReports, QStringLiteral("pm"));
}

namespace {
// Gives a tool button its picture when it is first shown: the buttons the toolbar keeps
// hidden read no picture files at the start.
class TIconWhenShown : public QObject
{
public:
    TIconWhenShown(QToolButton* button, int icon) : QObject(button), m_icon(icon) { button->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            auto* b = static_cast<QToolButton*>(watched);
            b->removeEventFilter(this);
            b->setIcon(SharedStandardIcon(b->style(), static_cast<QStyle::StandardPixmap>(m_icon)));
            deleteLater();
        }
        return false;
    }

private:
    int m_icon;
};
} // namespace

QToolButton* TNewMain::AddToolButton(const QString& name, const QString& caption, QAction* command, int icon)
{
    auto* b = new QToolButton(m_sToolBar1);
    b->setObjectName(name);
    b->setText(caption);
    if (name == u"tbNew" || name == u"tbPreparer" || name == u"tbTotals")
        new TIconWhenShown(b, icon);   // kept hidden (CreateToolBar)
    else
        b->setIcon(SharedStandardIcon(style(), static_cast<QStyle::StandardPixmap>(icon)));
    b->setIconSize(QSize(24, 24));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    QAction* slot = m_sToolBar1->addWidget(b);
    slot->setObjectName(name + QStringLiteral("Slot"));
    if (command) {
        b->setStatusTip(command->statusTip());
        connect(b, &QToolButton::clicked, command, &QAction::trigger);
        b->setEnabled(command->isEnabled());
        connect(command, &QAction::changed, b, [b, command] { b->setEnabled(command->isEnabled()); });
    } else {
        b->setEnabled(false);
    }
    m_toolButtons << b;
    return b;
}

void TNewMain::CreateToolBar()
{
    auto separator = [this] {
        QAction* s = m_sToolBar1->addSeparator();
        s->setEnabled(false);
    };
    AddToolButton("tbNew", "NEW", Command("New1"), QStyle::SP_FileIcon);
    AddToolButton("tbOpen", "OPEN", Command("Open1"), QStyle::SP_DialogOpenButton);
    AddToolButton("tbClose", "CLOSE", Command("Close1"), QStyle::SP_DialogCloseButton);
    separator();
    AddToolButton("tbCompany", "COMPANY", Command("CompanySetup1"), QStyle::SP_ComputerIcon);
    AddToolButton("tbPickList", "PICK LIST", Command("PickListSetup1"), QStyle::SP_FileDialogDetailedView);
    AddToolButton("tbPreparer", "PREPARER", Command("PreparerInfo1"), QStyle::SP_DirHomeIcon);
    separator();
    AddToolButton("tbCalculate", "CALCULATE", Command("FullYear1"), QStyle::SP_BrowserReload);
    AddToolButton("tbTotals", "TOTALS", nullptr, QStyle::SP_FileDialogInfoView);
    separator();
    // Pressing the report button repeats the last report; the drop-down lists them all.
    m_mtbReports = AddToolButton("mtbReports", "Select A Report", nullptr, QStyle::SP_FileDialogListView);
    m_mtbReports->setMenu(m_pmReports);
    m_mtbReports->setPopupMode(QToolButton::MenuButtonPopup);
    m_mtbReports->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    AddToolButton("tbReportBuilder", "REPORT BUILDER", Command("ReportWriter1"), QStyle::SP_FileDialogContentsView);
    separator();
    // The task window is not built yet: the button is there, disabled.
    QToolButton* tasks = AddToolButton("mtbRecentTasks", "Recent Tasks", nullptr, QStyle::SP_MessageBoxInformation);
    tasks->setPopupMode(QToolButton::MenuButtonPopup);
    tasks->setMenu(new QMenu(tasks));
    tasks->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    for (const char* hidden : {"tbNew", "tbPreparer", "tbTotals"})
        m_sToolBar1->findChild<QAction*>(QString::fromLatin1(hidden) + QStringLiteral("Slot"))->setVisible(false);
}

// ---- command states

QAction* TNewMain::Command(const QString& name) const
{
    return m_commands.value(name, nullptr);
}

bool TNewMain::CommandWanted(const QString& name) const
{
    QAction* a = Command(name);
    return a && a->property("wanted").toBool();
}

bool TNewMain::CommandBuilt(const QString& name) const
{
    QAction* a = Command(name);
    return a && a->property("built").toBool();
}

void TNewMain::SetCommandBuilt(const QString& name, bool built)
{
    QAction* a = Command(name);
    if (!a)
        return;
    a->setProperty("built", built);
    SetCommandEnabled(a, a->property("wanted").toBool());
}

void TNewMain::SetCommandEnabled(QAction* action, bool wanted)
{
    if (!action)
        return;
    action->setProperty("wanted", wanted);
    action->setEnabled(wanted && action->property("built").toBool());
}

void TNewMain::SetCommandEnabled(const QString& name, bool wanted)
{
    SetCommandEnabled(Command(name), wanted);
}

void TNewMain::EnableMenus(bool enabled)
{
    for (const char* always : {"UpgradeOldDatabase1", "ImportData1", "PreparerInfo1"})
        SetCommandEnabled(QString::fromLatin1(always), true);
    for (const char* off : {"Close1", "Save1", "SaveAs1"})
        SetCommandEnabled(QString::fromLatin1(off), false);
    SetCommandEnabled(QStringLiteral("ConfigQuickAdd1"), enabled);
    SetCommandEnabled(QStringLiteral("AssetTemplates1"), enabled);
    for (const char* name : {"CompanySetup1", "PickListSetup1", "Calculate1", "Reports1", "SetPassword1",
                             "CompactDatabase1", "ReSumTotals1", "ExportData1", "VerifyData1", "Close1", "Save1",
                             "SaveAs1", "MassEdit1", "MassEditHistory", "StartProjection1", "CopyDatabase1", "ImportAssetControlData1"})
        SetCommandEnabled(QString::fromLatin1(name), enabled);
    // The CALCULATE button runs Full Year, which can be chosen only through the Calculate menu.
    SetCommandEnabled(QStringLiteral("FullYear1"), enabled);
}

void TNewMain::ToggleCloseBtnEnable(bool value)
{
    // The toolbar's OPEN and CLOSE follow their menu items.
    SetCommandEnabled(QStringLiteral("Open1"), value);
    SetCommandEnabled(QStringLiteral("Close1"), value);
}

void TNewMain::FixToolBarButton(QToolButton* button)
{
    if (!button)
        return;
    const TZelqData* d = ZelqData();
    if (!d)
        return;
    button->setLayoutDirection(Qt::LeftToRight);
    if (!d->bShowToolBarCaption) {
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setFixedWidth(50);
        return;
    }
    button->setMinimumWidth(0);
    button->setMaximumWidth(QWIDGETSIZE_MAX);
    switch (d->CaptionLocation) {
    case 1:  // glyph above the caption
    case 2:  // glyph below the caption: a tool button cannot put it there, so it goes above
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        break;
    case 3:  // glyph left of the caption
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        break;
    case 4:  // glyph right of the caption
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setLayoutDirection(Qt::RightToLeft);
        break;
    default:
        break;
    }
}

// ---- creation

void TNewMain::FormCreate()
{
    TBusyCursor busy;

    // 1.
    FitGridStyleFonts();

    // 2. (The trace opens with the banner of step 3: the log switch is read here.)
    AppState = asStarting;
    LoadApplicationSettings();

    // 3.
    try {
        WriteStartBanner(GetWindowsVersionName(), ProgramVersion());
        WriteLog(QStringLiteral("TNewMain.FormCreate BEGIN"));
    } catch (const std::exception& e) {
        // A log folder that cannot be written is told once; the program still starts.
        ShowAppMessage(messageOf(e), MB_ICONERROR);
    }

    // 4.
    traceCreate(4);
    m_ListTasksTitle.clear();
    m_ListTasksDescription.clear();
    m_StartupFrame1->show();
    m_vStartupOpenNameFile.clear();

    // 5.
    traceCreate(5);
    m_vBaseStr = std::make_unique<TBaseClassForStringsQiv>();
    m_LastViewIdx = -1;
    m_fGridModified = false;
    m_StringFieldList.clear();
    m_thumbnailReentry = 0;

    // 6. The help file is looked up beside the program's data when help is asked for.
    traceCreate(6);
    QApplication::setApplicationName(kAppTitle);
    qApp->installEventFilter(this);
    m_filterInstalled = true;

    // 7. checked in the constructor, before any component was built.
    traceCreate(7);

    // 8. - 11.
    traceCreate(8);
    AddPersistentFields();
    traceCreate(9);
    OrderExportFields();
    traceCreate(10);
    AddHiddenGridColumns();
    traceCreate(11);
    SetFooterSums();

    // 12.
    traceCreate(12);
    TZelqData& d = *ZelqData();
    Command(QStringLiteral("NEnableLog"))->setChecked(d.vEnableLog);
    CheckUserFieldBoxes();

    // 13. The values are kept by the settings object; the buttons take them as they join.
    traceCreate(13);
    TAppProps& p = *AppProps();
    TSettingsStore& s = d.RzRegIniFile1;
    p.ExportTo = s.ReadInteger("Options", "ExportTo", 0);
    p.AssetTemplateWindowPos = QPoint(s.ReadInteger("AssetTemplatePosition", "Left", 0),
                                      s.ReadInteger("AssetTemplatePosition", "Top", 0));
    p.ExportTasksTo = s.ReadInteger("Options", "ExportTasksTo", 0);
    p.SliderTasks = s.ReadBool("Options", "SliderTasks", true);
    if (auto* slider = findChild<QToolButton*>(QStringLiteral("SliderTasks")))
        slider->setChecked(p.SliderTasks);
    ApplyExportButtons();

    // 14.
    traceCreate(14);
    m_mtbReports->setText(d.LastReportName.isEmpty() ? QStringLiteral("Select A Report") : d.LastReportName);

    // 15.
    traceCreate(15);
    CreateRecentLists();

    // 16.
    traceCreate(16);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, TColorToQColor(kWindowColor));
    setPalette(pal);
    m_StartupFrame1->SetWindowColor(TColorToQColor(kWindowColor));
    statusBar()->clearMessage();
    m_progressBar->setValue(0);
    m_progressBar->hide();

    // 17.
    traceCreate(17);
    EnableMenus(false);
    m_layers->setCurrentWidget(m_RzSplashPanel);

    // 18.
    traceCreate(18);
    for (const char* name : {"tbNew", "tbOpen", "tbClose", "tbCompany", "tbPickList", "tbPreparer", "tbCalculate",
                             "tbTotals", "tbReportBuilder"})
        FixToolBarButton(m_sToolBar1->findChild<QToolButton*>(QString::fromLatin1(name)));

    // 19.
    traceCreate(19);
    CreateMemTables();

    // 20.
    traceCreate(20);
    const QString workFolder = QDir(p.AppPath).filePath(kDocFolder);
    const QString sampleCopy = QDir(workFolder).filePath(QStringLiteral("Sample data.ozra"));
    const QString sampleShipped = QDir(GetSharedDataFolder()).filePath(QStringLiteral("Sample Data.ozra"));
    if (!QFileInfo::exists(sampleCopy) && QFileInfo::exists(sampleShipped))
        ShellCopyFile(sampleShipped, sampleCopy);

    // 21.
    traceCreate(21);
    EnsureFolderExists(QDir(workFolder).filePath(QStringLiteral("Tasks")));

    // 22. Our report engine's group dialog was once too narrow at 300.
    traceCreate(22);
    if (s.ValueExists("RBuilder/GroupDialog", "FormWidth") &&
        s.ReadInteger("RBuilder/GroupDialog", "FormWidth", 0) == 300)
        s.WriteInteger("RBuilder/GroupDialog", "FormWidth", 500);

    // 23.
    traceCreate(23);
    SetFonts(this);
    // The start page's controls built after this get the same fitting.
    m_StartupFrame1->OnBuiltLate = [](TStartupFrame& page) { SetPartFonts(&page); };

    // 24.
    traceCreate(24);
    m_StartupFrame1->RefreshLables();

    // 25.
    traceCreate(25);
    DisableNavigationButtons();

    // 26.
    setWindowTitle(kAppTitle);
    AppState = asReady;
    TraceLog(QStringLiteral("TNewMain.FormCreate END"));
}

// Steps that wait for parts of the program not built yet. Each names what it will do.

void TNewMain::FitGridStyleFonts()
{
    // The grid's style repositories scale their pixel font heights to the screen here.
    // The start page's list uses point sizes, which the toolkit already scales.
}

void TNewMain::AddPersistentFields()
{
    // The schema has these columns; the fields give them their display format and sizes
    // and keep them across opens. A window made again in the same run finds them there.
    using tdb::FieldType;
    TZelqData& d = *ZelqData();
    auto add = [](tdb::Table& table, const QString& name, FieldType type, int size, const QString& format) {
        try {
            tdb::Field& f = table.CreateField(name, type, size);
            f.Name = table.Name + name;
            f.DisplayFormat = format;
        } catch (const tdb::EngineError&) {
            // Already added by an earlier window of this run.
        }
    };
    for (tdb::Table* table : {&d.absTblAssets, &d.absTblAssetsEXPORTONLY}) {
        for (const char* book : kBooks)
            for (const char* stem : {"AccumBeg_", "AccumEnd_", "NetBV_", "Bonus_", "Gain_"})
                add(*table, QString::fromLatin1(stem) + QString::fromLatin1(book), FieldType::Float, 0,
                    QStringLiteral("#,##0.00"));
        add(*table, QStringLiteral("Department"), FieldType::String, 30, QString());
        for (const char* name : {"TagNumber", "InventoryNumber", "ControlNumber", "Barcode"})
            add(*table, QString::fromLatin1(name), FieldType::String, 50, QString());
        for (const char* name : {"Custodian", "PhysicalLocation", "Condition"})
            add(*table, QString::fromLatin1(name), FieldType::String, 30, QString());
        add(*table, QStringLiteral("LastUpdated"), FieldType::Date, 0, QString());
        add(*table, QStringLiteral("Acquired"), FieldType::Date, 0, QString());
        // On the export table the field list follows the table's columns, so its
        // position comes from the export column order when the export runs.
        add(*table, QStringLiteral("InvoiceNumber"), FieldType::String, 15, QString());
    }
    add(d.absTblAssets, QStringLiteral("CIP"), FieldType::Integer, 0, QString());
    // The two hidden grid columns bound to Acquired and InvoiceNumber come with the grid.
}

void TNewMain::OrderExportFields()
{
    // Our datasets list their fields in the table's column order and cannot move one;
    // the export reads mFieldOrder (ExportFieldOrder) for its column order instead.
}

void TNewMain::AddHiddenGridColumns()
{
    // The asset grid has a hidden column for every column of the asset query, the report
    // columns and the later asset fields among them; it builds them when it is bound to
    // the query at the open of a company file.
}

void TNewMain::SetFooterSums()
{
    // The asset grid sums the money columns it shows in its footers (every float column
    // but the lives, percentages and rates); it sets them whenever its layout loads.
}

void TNewMain::CheckUserFieldBoxes()
{
    // CB_SHOW_1 .. CB_SHOW_15 are checked from the settings object with the user-field page.
    // ---- grid io
    UserFieldsOf(*this).CheckUserFieldBoxes();
    // ---- end grid io
}

void TNewMain::ApplyExportButtons()
{
    // mtbExport and mtbTasksExport take ExportTo and ExportTasksTo with the grid export
    // and the tasks page.
    // ---- grid io
    if (m_assetGrid)
        m_assetGrid->mtbExportClick(nullptr);
    // ---- end grid io
}

void TNewMain::CreateRecentLists()
{
    TZelqData& d = *ZelqData();
    m_adpMRU1 = new TadpMRU(d.RzRegIniFile1, this);
    m_adpMRU1->SetParentMenuItem(m_ReOpen1);
    m_adpMRU1->SetRegistryPath(QStringLiteral("MRU"));
    m_adpMRU1->OnClick = [this](const QString& file) { adpMRUClick(file); };
    m_adpMRU_NEW = new TadpMRU(d.RzRegIniFile1, this);
    m_adpMRU_NEW->SetParentMenuItem(m_ReOpenNew);
    m_adpMRU_NEW->SetRegistryPath(QStringLiteral("MRU_NEW"));
    m_adpMRU_NEW->OnClick = [this](const QString& file) { adpMRUClick(file); };
    try {
        EnsureFolderExists(QFileInfo(TMRU_QIV::DefaultListFileName()).absolutePath());
        m_MRU_QIV = std::make_unique<TMRU_QIV>();
        m_MRU_QIV->ReadRegistry();
        for (const QString& path : m_MRU_QIV->ListFiles)
            m_adpMRU_NEW->AddItem(path);
    } catch (const std::exception& e) {
        // A list file that cannot be written leaves the lists empty; the program goes on.
        TraceLog(QStringLiteral("TNewMain.FormCreate ERROR : ") + messageOf(e));
        m_MRU_QIV.reset();
    }
    d.MRU_QIV = m_MRU_QIV.get();
    m_StartupFrame1->RecentFiles = [this] {
        if (!m_MRU_QIV)
            return QStringList();
        m_MRU_QIV->ReadRegistry();
        return m_MRU_QIV->ListFiles;
    };
    m_StartupFrame1->RecentFileDates = [this] { return m_MRU_QIV ? m_MRU_QIV->ListDateFiles : QStringList(); };
}

void TNewMain::CreateMemTables()
{
    // The code lists and the rate table's copy come from the keyed tables file, which
    // nothing on the first screen reads: they are loaded once that screen is painted, or
    // at their first use if something needs them sooner.
    if (TZelqData* data = ZelqData())
        data->DeferCodeLists();
    WatchFirstScreen();
}

namespace {
// Tells the window once one of the watched widgets has painted after it was armed.
class TFirstScreenWatch : public QObject
{
public:
    TFirstScreenWatch(QObject* owner, bool& armed, std::function<void()> painted)
        : QObject(owner), m_armed(armed), m_painted(std::move(painted))
    {
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (m_armed && event->type() == QEvent::Paint) {
            m_armed = false;
            // After this paint has reached the screen.
            QMetaObject::invokeMethod(parent(), m_painted, Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool& m_armed;
    std::function<void()> m_painted;
};
} // namespace

void TNewMain::WatchFirstScreen()
{
    if (m_firstScreenWatch)
        return;
    m_firstScreenWatch = new TFirstScreenWatch(this, m_firstScreenArmed, [this] { LoadCodeListsWhenIdle(); });
    // The first screen is the asset grid when a company opens at the start, else the start page.
    m_RzSplashPanel->installEventFilter(m_firstScreenWatch);
    m_StartupFrame1->installEventFilter(m_firstScreenWatch);
    if (m_assetGrid)
        m_assetGrid->cxGrid()->Tree()->viewport()->installEventFilter(m_firstScreenWatch);
}

void TNewMain::ArmFirstScreenWatch()
{
    if (!m_firstScreenWatch)
        return;
    m_firstScreenArmed = true;
    // A paint is sure to follow, even where the screen in front was painted already.
    if (m_layers->currentWidget() == m_MainPanel && m_assetGrid)
        m_assetGrid->cxGrid()->Tree()->viewport()->update();
    else
        m_RzSplashPanel->update();
}

void TNewMain::LoadCodeListsWhenIdle()
{
    TZelqData* data = ZelqData();
    if (!data || !data->CodeListsDeferred())
        return;
    // Not in the middle of a command or a dialog: those load the lists at their first use.
    if (AppState != asReady || QApplication::activeModalWidget())
        return;
    data->EnsureCodeLists();
}

TFormAssetQuick* TNewMain::QuickAddWindow()
{
    if (!m_quickAddForm) {
        m_quickAddForm = new TFormAssetQuick(*ZelqData(), this);
        SetFormAssetQuick(m_quickAddForm);
        SetFonts(m_quickAddForm);
        // Made on a row already shown: the G/L descriptions show it as they follow the rows.
        for (TPickListCombo* c : m_quickAddForm->findChildren<TPickListCombo*>()) {
            const tdb::Field* f = c->Field();
            if (c->IsGL() && f && f->GetDataSet() && f->GetDataSet()->Active())
                c->ShowDescription();
        }
    }
    return m_quickAddForm;
}

TFormAssetsTemplates* TNewMain::TemplatesWindow()
{
    if (!m_templatesForm) {
        m_templatesForm = new TFormAssetsTemplates(*ZelqData(), this);
        m_templatesForm->PressMainAdd = [this] { btnAdd_AssetClick(); };
        SetFonts(m_templatesForm);
    }
    return m_templatesForm;
}

void TNewMain::DisableNavigationButtons()
{
    // First, Prior, Next, Last, Save, Delete, New and Cancel are disabled here once the
    // asset pages carry them.
}

void TNewMain::FreeRecentLists()
{
    if (ZelqData())
        ZelqData()->MRU_QIV = nullptr;
    m_MRU_QIV.reset();
    // The settings-kept lists write their entries as they go.
    delete m_adpMRU1;
    m_adpMRU1 = nullptr;
    delete m_adpMRU_NEW;
    m_adpMRU_NEW = nullptr;
}

// ---- showing and placement

void TNewMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (event->spontaneous() || property("shownOnce").toBool())
        return;
    setProperty("shownOnce", true);
    PositionApp();
    m_Start->start();
    // The G/L placeholder labels and the dropped-files handling come with their pages.
}

void TNewMain::PositionApp()
{
    const TAppProps* p = AppProps();
    if (!p)
        return;
    if (p->WindowMaximized) {
        setWindowState(windowState() | Qt::WindowMaximized);
        return;
    }
    if (p->WindowPosLeft < 1)
        return;
    const QRect wanted(p->WindowPosLeft, p->WindowPosTop, p->WindowPosWidth, p->WindowPosHeight);
    bool onScreen = false;
    for (QScreen* screen : QGuiApplication::screens())
        onScreen = onScreen || screen->availableGeometry().intersects(wanted);
    if (wanted.width() > 0 && wanted.height() > 0 && onScreen) {
        move(wanted.topLeft());
        resize(wanted.size());
        return;
    }
    // Bounds that no screen shows: the smallest window, centred.
    resize(minimumSize());
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

QWidget* TNewMain::FrontLayer() const
{
    return m_layers->currentWidget();
}

QString TNewMain::BuildCaption()
{
    const QString file = AppProps() ? AppProps()->DBPath : QString();
    QString caption = kAppTitle;
    if (!file.isEmpty()) {
        QString text;
        const int option = ZelqData() ? ZelqData()->DisplayTextOption : 0;
        switch (option) {
        case 1:
            text = QDir::toNativeSeparators(file);
            break;
        case 2:
            text = MinimizeName(QDir::toNativeSeparators(file), font(), width());
            break;
        case 3:
            text = CompanyNameSource ? CompanyNameSource() : QString();
            break;
        default:
            text = QFileInfo(file).fileName();
            break;
        }
        caption += QStringLiteral(" [") + text + QStringLiteral("]");
    }
    setWindowTitle(caption);
    return caption;
}

void TNewMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (AppState == asClosingProgram)
        return;
    // The start page's work panel stays in the middle of the window.
    if (m_StartupFrame1 && m_StartupFrame1->isVisible())
        m_StartupFrame1->CentreWorkPanel();
}

// ---- mouse wheel

bool TNewMain::ComboHasFocus() const
{
    QWidget* w = QApplication::focusWidget();
    if (!w)
        w = focusWidget();
    // An editable combo box focuses its line edit; an open drop-down list is a window
    // of its own and scrolls as usual.
    for (; w && !w->isWindow(); w = w->parentWidget())
        if (qobject_cast<QComboBox*>(w))
            return true;
    return false;
}

bool TNewMain::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel && ComboHasFocus())
        return true;
    // The window comes on screen with the start page in front: its controls are built
    // before it is painted.
    if (event->type() == QEvent::Expose && m_StartupFrame1 && !m_StartupFrame1->Built() &&
        watched == windowHandle() && windowHandle()->isExposed() && m_StartupFrame1->isVisible())
        m_StartupFrame1->EnsureBuilt();
    return QMainWindow::eventFilter(watched, event);
}

void TNewMain::wheelEvent(QWheelEvent* event)
{
    if (ComboHasFocus()) {
        event->accept();
        return;
    }
    QMainWindow::wheelEvent(event);
}

// ---- ending

void TNewMain::Exit1Click()
{
    const quint8 previous = AppState;
    AppState = asClosingProgram;
    const bool closed = close();
    if (!closed) {
        // The user kept the window open to save an asset: the program carries on as it was.
        AppState = previous;
        return;
    }
    AppState = asClosingProgram;
    QCoreApplication::quit();
}

bool TNewMain::FormCloseQuery()
{
    // A pending asset edit is asked about; until the asset pages exist the Save button
    // is never enabled.
    if (IsSaveEnabled() && ZelqData() && ZelqData()->qAssetsRO.Active()) {
        const int answer =
            ShowAppMessage(QStringLiteral("Do you want to save changes to asset?"), MB_YESNO | MB_ICONQUESTION);
        if (answer == IDYES)
            return false;
    }
    AppState = asClosingProgram;
    return true;
}

void TNewMain::closeEvent(QCloseEvent* event)
{
    const quint8 previous = AppState;
    if (!FormCloseQuery()) {
        AppState = previous;
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

void TNewMain::FormClose()
{
    try {
        AppState = asClosingProgram;
        SaveAppSettings();
        AppState = asClosingProgram;
        Close1Click();
        AppState = asClosingProgram;
    } catch (const std::exception& e) {
        AppState = asClosingProgram;
        TraceLog(QStringLiteral("TNewMain.FormClose ERROR"));
        ShowAppMessage(QStringLiteral("Error in TNewMain.FormClose.\r\n") + messageOf(e), MB_ICONERROR, true);
    }
}

void TNewMain::FormDestroy()
{
    try {
        WriteLog(QStringLiteral("TNewMain.FormDestroy BEGIN"));
        FreeRecentLists();
        WriteLog(QStringLiteral("TNewMain.FormDestroy 1"));
        m_vBaseStr.reset();
        m_ListTasksTitle.clear();
        m_ListTasksDescription.clear();
        WriteLog(QStringLiteral("TNewMain.FormDestroy 2"));
        WriteLog(QStringLiteral("TNewMain.FormDestroy END"));
        WriteCloseBanner();
    } catch (const std::exception& e) {
        const QString message = messageOf(e);
        TraceLog(QStringLiteral("TNewMain.FormDestroy ERROR : ") + message);
        ShowAppMessage(QStringLiteral("Error in TNewMain.FormDestroy.\r\n") + message, MB_ICONERROR, true);
    }
}

void TNewMain::BringToFront()
{
    if (isMinimized())
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

// ---- commands of this window

void TNewMain::NEnableLogClick()
{
    QAction* log = Command(QStringLiteral("NEnableLog"));
    // The action toggled its check mark itself when it was triggered.
    if (AppProps())
        AppProps()->EnableLog = log->isChecked();
    if (ZelqData())
        ZelqData()->SetEnableLog(log->isChecked());
    SaveAppSettings();
}

void TNewMain::Contents1Click()
{
    ApplicationHelpContext(1);
}

void TNewMain::CheckforUpdates1Click()
{
    LaunchUpdateCheck();
}

void TNewMain::FullYear1Click()
{
    BeginGridRefresh();
    try {
        if (Dialogs().CalcFullYears)
            Dialogs().CalcFullYears();
    } catch (const std::exception& e) {
        ShowAppMessage(messageOf(e), MB_ICONERROR);
    }
    RefreshAfterModalCommand();
    SynchronizationAssetsByID();
}

void TNewMain::RefreshAfterModalCommand()
{
    DisplayStatus(QStringLiteral("Data refreshing..."));
    MessageService().SetCursor(TCursorShape::crHourGlass);
    try {
        TZelqData* d = ZelqData();
        if (d && d->ConsDisabled())
            d->EnableCons(true);
        EndGridRefresh();
    } catch (const std::exception& e) {
        MessageService().SetCursor(TCursorShape::crDefault);
        DisplayStatus(QString());
        ShowAppMessage(messageOf(e), MB_ICONERROR);
        return;
    }
    MessageService().SetCursor(TCursorShape::crDefault);
    DisplayStatus(QString());
}

// ---- settings

void TNewMain::SaveAppSettings()
{
    TraceLog(QStringLiteral("TNewMain.SaveAppSettings BEGIN"));
    if (TAppProps* p = AppProps()) {
        const bool placed = isMaximized() || isMinimized();
        const QRect normal = placed ? normalGeometry() : geometry();
        p->WindowMaximized = isMaximized();
        p->WindowPosLeft = placed ? normal.x() : pos().x();
        p->WindowPosTop = placed ? normal.y() : pos().y();
        p->WindowPosWidth = normal.width();
        p->WindowPosHeight = normal.height();
        SaveApplicationSettings();
    }
    TraceLog(QStringLiteral("TNewMain.SaveAppSettings END"));
}

// ---- status line and progress bar

void TNewMain::DisplayStatus(const QString& text)
{
    if (AppState == asClosingProgram)
        return;
    QStatusBar* bar = statusBar();
    bar->setFixedHeight(30);
    m_progressBar->setFixedHeight(30 - 8);
    m_progressBar->setContentsMargins(0, 4, 0, 0);
    if (text.isEmpty())
        bar->clearMessage();
    else
        bar->showMessage(text);
    bar->repaint();
}

void TNewMain::SetText(const QString& text)
{
    if (text.isEmpty())
        statusBar()->clearMessage();
    else
        statusBar()->showMessage(text);
    QApplication::processEvents();
}

QString TNewMain::Text() const
{
    return statusBar()->currentMessage();
}

int TNewMain::Progress() const
{
    return m_progressBar->value();
}

void TNewMain::SetProgress(int percent)
{
    if (percent >= 0 && percent <= 100) {
        m_fProgress = percent;
        if (m_progressBar->isHidden()) {
            m_progressBar->setRange(0, 100);
            m_progressBar->setValue(percent);
            m_progressBar->show();
            m_UpdateProgress->start();
        }
    } else {
        m_UpdateProgress->stop();
        m_progressBar->hide();
    }
    QApplication::processEvents();
}

void TNewMain::UpdateProgressTick()
{
    // Callers may write the percent once per record; the bar follows four times a second.
    if (m_progressBar->maximum() == 100)
        m_progressBar->setValue(m_fProgress);
    QApplication::processEvents();
}

void TNewMain::SetProgressVisible(bool visible)
{
    m_progressBar->setVisible(visible);
    if (!visible)
        m_UpdateProgress->stop();
}

void TNewMain::SetProgressPercent(int percent)
{
    m_fProgress = qBound(0, percent, 100);
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(m_fProgress);
}

void TNewMain::SetProgressTotalParts(int parts)
{
    m_progressBar->setRange(0, qMax(1, parts));
    m_progressBar->setValue(0);
}

void TNewMain::SetProgressPartsComplete(int parts)
{
    m_progressBar->setValue(qBound(m_progressBar->minimum(), parts, m_progressBar->maximum()));
}

void TNewMain::IncProgressPartsByOne()
{
    SetProgressPartsComplete(m_progressBar->value() + 1);
}

// ---- asset pages

// UpdateButtons and CheckLock: asset/uAssetRecord.cpp (---- asset record)

QString TNewMain::SelectedAssetID() const
{
    return m_assetGrid ? m_assetGrid->SelectedAssetID() : QString();
}

void TNewMain::SetSelectedAssetID(const QString& assetID)
{
    if (m_assetGrid)
        m_assetGrid->SetSelectedAssetID(assetID);
}

void TNewMain::cxFilterChanged()
{
    if (m_assetGrid)
        m_assetGrid->cxFilterChanged();
}

void TNewMain::SetGridModified(bool modified)
{
    if (!modified) {
        m_fGridModified = false;
        return;
    }
    TZelqData* d = ZelqData();
    if (d && d->absCompanyDB.IsOpen() && m_assetGrid && m_assetGrid->cxGrid()->Tree()->hasFocus())
        m_fGridModified = true;
}

int TNewMain::ActivePageIndex() const
{
    return m_pcMain->count() > 0 ? m_pcMain->currentIndex() : m_pageIndex;
}

void TNewMain::SetActivePageIndex(int index)
{
    m_pageIndex = index;
    ++m_quietPageSwitch;  // ---- asset record: a page set by code runs no page events
    if (index >= 0 && index < m_pcMain->count())
        m_pcMain->setCurrentIndex(index);
    --m_quietPageSwitch;
    // A page that shows one asset shows and edits the one the grid shows, however the
    // page was reached (the Related cell, the task window, a command).
    if (index >= 2 && index <= 6 && index == m_pcMain->currentIndex())
        ShowGridAssetOnPage();
}

void TNewMain::ShowGridAssetOnPage()
{
    TZelqData* d = ZelqData();
    if (!d || AppState == asClosingDB || AppState == asClosingProgram || IsSaveEnabled())
        return;
    const tdb::Table& a = d->absTblAssets;
    if (!a.Active() || a.State() != tdb::DataSetState::Browse)
        return;
    const QString before = AssetIDText();
    PositionAssetOnGrid();
    if (AssetIDText() != before && LoadTasksForAsset)
        LoadTasksForAsset();
}
