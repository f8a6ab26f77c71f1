/*
 * Runs the modal window that enters new assets one after another into the shared asset table. The
 * constructor builds the data-bound rows, filed under numbers, and the book page;
 * UpdateInputFields then shows the rows the configuration lists. ShowForNewAsset appends a row
 * before it opens the window, and saving, adding and cancelling act on that same table, whose
 * editing state drives the buttons. The Close button, Esc and the window's close box meet in
 * btnCloseCancelClick, which asks about unsaved entries unless the row still equals the one
 * offered. The global AppState marks an add or a save while it is under way.
 */
#include "tools/uQuickAdd.h"
#include "app/uErrorText.h"

#include "app/uAppProps.h"
#include "app/uConstants.h"
#include "app/uErrors.h"
#include "mainwindow/asset/uEditList.h"
#include "mainwindow/asset/uItcOptions.h"
#include "mainwindow/asset/uMultiBookPage.h"
#include "mainwindow/asset/uPickListCombo.h"
#include "mainwindow/asset/uTaxClass.h"
#include "mainwindow/shell/uDialogSupport.h"
#include "platform/data/Field.h"
#include "platform/data/Table.h"
#include "platform/widgets/DBEditDateTimePicker.h"
#include "platform/widgets/DBEditors.h"
#include "store/Logs.h"
#include "store/uAppData.h"
#include "store/uAppState.h"
#include "store/uMainHost.h"
#include "store/uMiscUtils.h"
#include "tools/uConfigQuickAdd.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QGuiApplication>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The one registered window, not owned here. SetFormAssetQuick sets it and the window's destructor
// clears it, so it does not outlive the object it points to.
TFormAssetQuick* g_form = nullptr;

QString messageOf(const std::exception& e) { return ErrorText(e); }

// Endings of the per-book columns, such as OPT_BK_TAX and LIFE_TAX. ValidateAsset names the books
// in this order.
const char* const kSfx[6] = {"TAX", "AMT", "FIN", "ACE", "ST", "OT"};

// Keys the ITC, AMT-type and ACE-type lists take (their items' first letters).
constexpr int kTagQuickITC = 118;
constexpr int kTagQuickAmt = 110;
constexpr int kTagQuickAce = 111;

// The order carries meaning: BuildPanel makes text editors of the first five, date editors of the
// next five and amount editors of the last five, and gives column i the row id 301 + i. The label
// columns in LoadUserLabels run in the same order.
const char* const kUserFieldColumns[15] = {"USERDEFTEXT",  "USERDEFTEXT2",  "USERDEFTEXT3",  "USERDEFTEXT4",
                                           "USERDEFTEXT5",  "USERDEFDATE",   "USERDEFDATE2",  "USERDEFDATE3",
                                           "USERDEFDATE4",  "USERDEFDATE5",  "USERDEFVALUE",  "USERDEFVALUE2",
                                           "USERDEFVALUE3", "USERDEFVALUE4", "USERDEFVALUE5"};

} // namespace

// A static inside the function exists from the first call on, so a maker can be registered during
// start-up without depending on the order in which source files are initialised.
std::function<void()>& FormMaker()
{
    static std::function<void()> maker;
    return maker;
}

// Makes the window on first demand. The maker returns nothing, so it has to register its window
// through SetFormAssetQuick; without a maker, or when it registers none, the result is null. The
// maker is copied before the call, so replacing it meanwhile does not destroy the function that is
// running.
TFormAssetQuick* FormAssetQuick()
{
    if (!g_form && FormMaker()) {
        const std::function<void()> make = FormMaker();
        make();
    }
    return g_form;
}
void SetFormAssetQuick(TFormAssetQuick* form) { g_form = form; }
void SetFormAssetQuickMaker(std::function<void()> maker) { FormMaker() = std::move(maker); }

// ---------------------------------------------------------------- creation

TFormAssetQuick::TFormAssetQuick(TZelqData& data, QWidget* parent) : QDialog(parent), m_data(data)
{
    setObjectName(QStringLiteral("FormAssetQuick"));
    setWindowTitle(QStringLiteral("Asset Quick Add"));
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    outer->addLayout(body, 1);

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setWidgetResizable(true);
    ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    pnlFields = new QWidget(ScrollBox1);
    pnlFields->setObjectName(QStringLiteral("pnlFields"));
    ScrollBox1->setWidget(pnlFields);
    body->addWidget(ScrollBox1, 2);
    // The rows must exist before the width below is worked out, since it comes from the panel's
    // size hint, capped at 480 pixels.
    BuildPanel();
    // The field rows and the books scroll inside the window, so that the window fits a
    // small screen with its buttons in sight.
    ScrollBox1->setMinimumWidth(std::min(480, pnlFields->sizeHint().width() +
                                                  ScrollBox1->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8));

    auto* booksBox = new QGroupBox(QStringLiteral("Multi-Book Asset Entry"), this);
    booksBox->setObjectName(QStringLiteral("pnlBooks"));
    auto* booksLayout = new QVBoxLayout(booksBox);
    Books = new TMultiBookPage(data, booksBox);
    Books->setObjectName(QStringLiteral("MultiBookQuick"));
    booksLayout->addWidget(Books);
    // The quick window enters books; basis, adjustments and the lock live on the main window.
    for (int b = 0; b < TMultiBookPage::BookCount; ++b) {
        Books->Basis[size_t(b)]->hide();
        Books->SumAdj[size_t(b)]->hide();
    }
    Books->LabelAdj->hide();
    // The "Basis" captions are looked up by their text among the page's labels, so a changed
    // caption on the book page would stay visible here.
    for (QLabel* l : Books->findChildren<QLabel*>())
        if (l->text() == QLatin1String("Basis"))
            l->hide();
    for (QPushButton* b : {Books->btnAdjustments, Books->btnViewDis2, Books->btnLock})
        b->hide();
    // The book page reaches this window's credit list through this callback, so a service date
    // handled there can refill the list shown here.
    Books->Exits.ITCOptionFill = [this] { ITCOptionFill(); };
    auto* booksScroll = new QScrollArea(this);
    booksScroll->setObjectName(QStringLiteral("ScrollBooks"));
    booksScroll->setWidgetResizable(true);
    booksScroll->setFrameShape(QFrame::NoFrame);
    booksScroll->setWidget(booksBox);
    booksScroll->setMinimumWidth(320);
    body->addWidget(booksScroll, 3);

    auto* buttons = new QHBoxLayout;
    btnAdd = AddRowButton(this, buttons, "btnAdd", "New");
    btnSave = AddRowButton(this, buttons, "btnSave", "Save");
    btnCancel = AddRowButton(this, buttons, "btnCancel", "Cancel");
    btnConfig = AddRowButton(this, buttons, "btnConfig", "Config");
    buttons->addStretch(1);
    btnCloseCancel = AddRowButton(this, buttons, "btnCloseCancel", "Close");
    outer->addLayout(buttons);
    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnConfig, &QPushButton::clicked, this, [this] { btnConfigClick(); });
    connect(btnCloseCancel, &QPushButton::clicked, this, [this] { btnCloseCancelClick(); });
    // Nothing can be saved, added or cancelled until UpdateButtons has looked at the state of the
    // asset table.
    for (QPushButton* b : {btnSave, btnAdd, btnCancel})
        b->setEnabled(false);
    // The table changes state from other windows too, so a hidden window ignores it; showEvent
    // brings the buttons up to date. With this window as context, the connection ends when the
    // window is destroyed.
    connect(&data.dsAssets, &tdb::DataSource::stateChanged, this, [this] {
        if (isVisible())
            UpdateButtons();
    });
    // At most 1280 x 720, and never larger than the screen's free area.
    QSize size(1280, 720);
    // Width and height are limited separately: a free area of 1024 x 740 gives 1024 x 720.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size());
    resize(size);
}

TFormAssetQuick::~TFormAssetQuick()
{
    // Only the registered window clears the pointer, so destroying an older one does not
    // unregister its successor.
    if (g_form == this)
        g_form = nullptr;
}

void TFormAssetQuick::AddRow(int id, const QString& caption, QList<QWidget*> editors)
{
    // BuildPanel must have given the panel its grid layout first, as the cast is not checked. Rows
    // appear in the order of the calls, because each call takes the next row number.
    auto* grid = static_cast<QGridLayout*>(pnlFields->layout());
    const int row = m_nextRow++;
    QList<QWidget*> controls;
    // A null caption, not merely an empty one, means a row without a label. The check boxes use it
    // because they carry their own text.
    if (!caption.isNull()) {
        auto* label = new QLabel(caption, pnlFields);
        label->setProperty("Tag", id);
        if (!editors.isEmpty())
            label->setBuddy(editors.front());
        grid->addWidget(label, row, 0);
        controls << label;
    }
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < editors.size(); ++i) {
        editors[i]->setProperty("Tag", id);
        // The first editor takes the spare width; list buttons and description labels after it
        // keep their natural size.
        line->addWidget(editors[i], i == 0 ? 1 : 0);
        controls << editors[i];
    }
    grid->addLayout(line, row, 1);
    // Ids below 100 are not registered, so UpdateInputFields cannot hide them. That keeps Asset ID
    // and Description, the two fields ValidateAsset insists on, in sight.
    if (id >= 100) {
        if (!lstConfigTags.contains(id))
            lstConfigTags << id;
        // Appending lets several rows share one id: the three ITC rows all use 211 and are shown
        // or hidden together.
        dctConfigTagControls[id] << controls;
    }
}

// Creates the rows from top to bottom and then wires their handlers. Each editor is bound to its
// column through the shared asset data source, so its value goes straight to the current row and
// no copying step is needed on save.
void TFormAssetQuick::BuildPanel()
{
    auto* grid = new QGridLayout(pnlFields);
    grid->setColumnStretch(1, 1);
    tdb::DataSource* ds = &m_data.dsAssets;
    QWidget* p = pnlFields;
    // Works on any editor type with these two setters and returns the same pointer type, so a
    // member can be assigned and bound in one expression.
    auto bound = [&](auto* e, const char* name, const char* column) {
        e->setObjectName(QString::fromLatin1(name));
        e->SetDataSource(ds);
        e->SetDataField(QString::fromLatin1(column));
        return e;
    };
    auto date = [&](const char* name, const char* column) {
        auto* e = new TDBEditDateTimePicker(p);
        e->setObjectName(QString::fromLatin1(name));
        e->SetDataSource(ds);
        e->SetDataField(QString::fromLatin1(column));
        return e;
    };
    auto pick = [&](const char* name, const char* column) {
        auto* c = new TPickListCombo(m_data, QString::fromLatin1(column), p);
        c->setObjectName(QString::fromLatin1(name));
        return c;
    };
    auto listButton = [&](const char* name, const char* hint) {
        auto* b = new QPushButton(QStringLiteral("..."), p);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(QString::fromLatin1(hint));
        // In a dialog push buttons are auto-default, and Enter in a field could otherwise press
        // one of these list buttons.
        b->setAutoDefault(false);
        return b;
    };
    // Each pair holds the text shown first and the code stored second: choosing "Truck or Van"
    // under Listed Property stores "T".
    auto codes = [&](const char* name, const char* column, int tag, const std::vector<std::pair<QString, QString>>& items) {
        auto* c = bound(new TDBComboBox(p), name, column);
        c->SetTag(tag);
        c->SetCodes(items);
        return c;
    };
    auto numeric = [&](const char* name, const char* column) {
        auto* e = bound(new TDBNumericEdit(p), name, column);
        e->SetDisplayFormat(QStringLiteral(",0.00;(,0.00)"));
        e->setAlignment(Qt::AlignRight);
        return e;
    };
    // Takes a whole row across both grid columns. As with AddRow, only ids from 100 up can be
    // hidden, so "Asset Info" with id 1 stays while 200 and 300 come and go with their entries.
    auto heading = [&](int id, const char* text) {
        auto* l = new QLabel(QString::fromLatin1(text), p);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        l->setProperty("Tag", id);
        grid->addWidget(l, m_nextRow++, 0, 1, 2);
        if (id >= 100) {
            if (!lstConfigTags.contains(id))
                lstConfigTags << id;
            dctConfigTagControls[id] << l;
        }
    };

    // ---- Asset Info
    heading(1, "Asset Info");
    dbedtAssetID = bound(new TDBEdit(p), "dbedtAssetID", "ASSET_ID");
    dbedtAssetID->setMaxLength(10);
    dbedtDescription = bound(new TDBEdit(p), "dbedtDescription", "DESCRIPT");
    AddRow(1, QStringLiteral("Asset ID:"), {dbedtAssetID});
    AddRow(1, QStringLiteral("Description:"), {dbedtDescription});
    dbDTStart = date("dbDTStart", "SERV_DATE");
    AddRow(100, QStringLiteral("Service Date"), {dbDTStart});
    dbdtAcquired = date("dbdtAcquired", "Acquired");
    AddRow(101, QStringLiteral("Acquired Date"), {dbdtAcquired});
    dbcbGroup = pick("dbcbGroup", "AGROUP");
    btnGroup = listButton("btnGroup", "Edit Group List");
    AddRow(102, QStringLiteral("Group"), {dbcbGroup, btnGroup});
    dbcbLoc = pick("dbcbLoc", "LOCATION");
    btnLoc = listButton("btnLoc", "Edit Location List");
    AddRow(103, QStringLiteral("Location"), {dbcbLoc, btnLoc});
    dbcbDept = pick("dbcbDept", "Department");
    btnDept = listButton("btnDept", "Edit Department List");
    AddRow(104, QStringLiteral("Department"), {dbcbDept, btnDept});
    dbcbGLExp = pick("dbcbGLExp", "GL_EXPENSE");
    RzBitBtn1 = listButton("RzBitBtn1", "Edit G/L Expense");
    lblGLExpDesc = new QLabel(p);
    lblGLExpDesc->setObjectName(QStringLiteral("lblGLExpDesc"));
    dbcbGLExp->DescLabel = lblGLExpDesc;
    AddRow(105, QStringLiteral("G/L Expense"), {dbcbGLExp, RzBitBtn1, lblGLExpDesc});
    dbcbGLAsset = pick("dbcbGLAsset", "GL_ASSET");
    RzBitBtn2 = listButton("RzBitBtn2", "Edit G/L Asset");
    lblGLAssetDesc = new QLabel(p);
    lblGLAssetDesc->setObjectName(QStringLiteral("lblGLAssetDesc"));
    dbcbGLAsset->DescLabel = lblGLAssetDesc;
    AddRow(106, QStringLiteral("G/L Asset"), {dbcbGLAsset, RzBitBtn2, lblGLAssetDesc});
    dbcbGLAccum = pick("dbcbGLAccum", "GL_ACCUM");
    RzBitBtn3 = listButton("RzBitBtn3", "Edit G/L Accumulated");
    lblGLAccumDesc = new QLabel(p);
    lblGLAccumDesc->setObjectName(QStringLiteral("lblGLAccumDesc"));
    dbcbGLAccum->DescLabel = lblGLAccumDesc;
    AddRow(107, QStringLiteral("G/L Accumulated"), {dbcbGLAccum, RzBitBtn3, lblGLAccumDesc});
    SalvageValueEdit = numeric("SalvageValueEdit", "SALV_VAL");
    AddRow(108, QStringLiteral("Salvage Value"), {SalvageValueEdit});
    LandValueEdit = numeric("LandValueEdit", "LAND_VAL");
    AddRow(109, QStringLiteral("Land Value"), {LandValueEdit});
    VendorEdit = bound(new TDBEdit(p), "VendorEdit", "SEC_VENDOR");
    AddRow(110, QStringLiteral("Vendor"), {VendorEdit});
    SerNumEdit = bound(new TDBEdit(p), "SerNumEdit", "SERIAL_NUM");
    AddRow(111, QStringLiteral("Serial Number"), {SerNumEdit});
    edInvoice = bound(new TDBEdit(p), "edInvoice", "InvoiceNumber");
    AddRow(112, QStringLiteral("Invoice Number"), {edInvoice});
    edDisposeDate = date("edDisposeDate", "DISP_DATE");
    AddRow(113, QStringLiteral("Disposal Date"), {edDisposeDate});
    SalesPriceEdit = numeric("SalesPriceEdit", "SALE_PRICE");
    AddRow(114, QStringLiteral("Sales Price"), {SalesPriceEdit});
    SaleExpenseEdit = numeric("SaleExpenseEdit", "SaleExpense");
    AddRow(115, QStringLiteral("Sale Expense"), {SaleExpenseEdit});
    DBCheckBox1 = bound(new TDBCheckBox(p), "DBCheckBox1", "EXPENSED");
    DBCheckBox1->setText(QStringLiteral("Expensed Asset"));
    AddRow(116, QString(), {DBCheckBox1});

    // ---- Tax Info
    heading(200, "Tax Info");
    btnEditTaxClass = bound(new TDBEdit(p), "btnEditTaxClass", "TAX_CLASS");
    btnEditTaxClass->SetCharCase(TDBEdit::TCharCase::Upper);
    btnEditTaxClass->SetButtonVisible(true);
    AddRow(201, QStringLiteral("Tax Class"), {btnEditTaxClass});
    dbcboTaxPropertyType = codes("dbcboTaxPropertyType", "TaxPropertyType", 0,
                                 {{"1245 Tangible Trade or Business Property", "1245"},
                                  {"1250 Real Trade or Business Property", "1250"},
                                  {"Other Than Section 1245 or 1250 Property", "OT12451250"}});
    AddRow(202, QStringLiteral("Tax Property Type"), {dbcboTaxPropertyType});
    dbcboTaxDisposalType = codes("dbcboTaxDisposalType", "TaxDisposalType", 0,
                                 {{"Sale", "Sale"},
                                  {"Exchange", "Exchange"},
                                  {"Involuntary Conversion Other than Casualty or Theft", "InvConv"},
                                  {"Casualty or Theft", "InvConvCT"},
                                  {"Like Kind Exchange", "LKExchange"},
                                  {"Installment Sale", "InstallmentSale"}});
    AddRow(203, QStringLiteral("Tax Disposal Type"), {dbcboTaxDisposalType});
    dbcbPP = pick("dbcbPP", "PERSONAL_P");
    btnPP = listButton("btnPP", "Edit Personal Property List");
    AddRow(204, QStringLiteral("Personal Property Type"), {dbcbPP, btnPP});
    dbcboListedProp = codes("dbcboListedProp", "LIST_PROP", 0,
                            {{"No", "N"}, {"Auto", "A"}, {"Truck or Van", "T"}, {"Other", "O"}});
    AddRow(205, QStringLiteral("Listed Property"), {dbcboListedProp});
    RzDBCBSect179LimSUV = bound(new TDBCheckBox(p), "RzDBCBSect179LimSUV", "SECT179LIMITSUV");
    RzDBCBSect179LimSUV->setText(QStringLiteral("SUV over 6000 lbs"));
    AddRow(206, QString(), {RzDBCBSect179LimSUV});
    dbcbTaxTables = bound(new TDBCheckBox(p), "dbcbTaxTables", "TABLES");
    dbcbTaxTables->setText(QStringLiteral("Tax Tables"));
    AddRow(207, QString(), {dbcbTaxTables});
    dbcbNewCondition = bound(new TDBCheckBox(p), "dbcbNewCondition", "NEW_USED");
    dbcbNewCondition->setText(QStringLiteral("New"));
    AddRow(208, QString(), {dbcbNewCondition});
    // "RP" is stored without the trailing blank: the column holds two characters.
    dbcboAmtType = codes("dbcboAmtType", "AMT_TYPE", kTagQuickAmt,
                         {{"NA No Amt Calculation", "NA"},
                          {"PP Property Placed in Service After 1986", "PP"},
                          {"RP Real Property Placed in Service Before 1987", "RP"},
                          {"LP Leased Property Placed in Service Before 1987", "LP"},
                          {"NR Nonrecovery Real Property Before 1981", "NR"},
                          {"NL Nonrecovery Leased Personal Prop Before 1981", "NL"}});
    AddRow(209, QStringLiteral("Alt. Min. Tax Type"), {dbcboAmtType});
    // The stored code is the first five characters of the text: "2b(3) Pre-1990 MACRS property" is
    // kept as "2b(3)". A new entry has to start with its five-character code.
    std::vector<std::pair<QString, QString>> ace;
    for (const char* t : {"2b(1) Post-1993 property", "2b(2) Post-1989, Pre-1994 property", "2b(3) Pre-1990 MACRS property",
                          "2b(4) Pre-1990 Original ACRS property", "2b(5) Property in Section 168(f)(1)-(4)",
                          "2b(6) Other Property"})
        ace.emplace_back(QString::fromLatin1(t), QString::fromLatin1(t).left(5));
    dbcboAceType = codes("dbcboAceType", "ACE_TYPE", kTagQuickAce, ace);
    AddRow(210, QStringLiteral("ACE Type"), {dbcboAceType});
    // Created without items, because the choices depend on the service date; ITCOptionFill
    // supplies them.
    dbcboITCOption = codes("dbcboITCOption", "ITC_OPTION", kTagQuickITC, {});
    ITCTakenEdit = numeric("ITCTakenEdit", "ITC_TAKEN");
    ITCAdjBasisEdit = numeric("ITCAdjBasisEdit", "ADJUST_BAS");
    // Stays closed until ITCOptionChanged sees the option "O".
    ITCAdjBasisEdit->setEnabled(false);
    AddRow(211, QStringLiteral("ITC Option"), {dbcboITCOption});
    AddRow(211, QStringLiteral("ITC Taken "), {ITCTakenEdit});
    AddRow(211, QStringLiteral("ITC Adjust Basis "), {ITCAdjBasisEdit});

    // ---- Custom Fields
    heading(300, "Custom Fields");
    // Index 7, for example, is USERDEFDATE3: it falls in the date range from 5 to 9, gets a date
    // editor and is configured under id 308.
    for (int i = 0; i < 15; ++i) {
        QWidget* editor = nullptr;
        const char* column = kUserFieldColumns[i];
        const QString name = QStringLiteral("dbedt") + QLatin1String(column);
        if (i < 5) {
            auto* e = new TDBEdit(p);
            e->SetDataSource(ds);
            e->SetDataField(QString::fromLatin1(column));
            editor = e;
        } else if (i < 10) {
            auto* e = new TDBEditDateTimePicker(p);
            e->SetDataSource(ds);
            e->SetDataField(QString::fromLatin1(column));
            editor = e;
        } else {
            auto* e = new TDBNumericEdit(p);
            e->SetDataSource(ds);
            e->SetDataField(QString::fromLatin1(column));
            e->SetDisplayFormat(QStringLiteral(",0.00;(,0.00)"));
            e->setAlignment(Qt::AlignRight);
            editor = e;
        }
        editor->setObjectName(name);
        AddRow(301 + i, TfrmConfigAssetQuickAdd::BuiltInName(301 + i), {editor});
        // AddRow files the label before the editor, so the first control is the caption. This
        // holds only while BuiltInName gives a caption that is not null; otherwise the editor
        // would come first and the cast would give null. The label is kept so that LoadUserLabels
        // can rename it.
        lblUserFields[size_t(i)] = qobject_cast<QLabel*>(dctConfigTagControls[301 + i].front());
        lblUserFields[size_t(i)]->setObjectName(QStringLiteral("lbl") + QLatin1String(column));
    }
    // The empty row after the last one takes all spare height, which keeps the fields together at
    // the top when few are shown.
    grid->setRowStretch(m_nextRow, 1);
    std::sort(lstConfigTags.begin(), lstConfigTags.end());

    // ---- handlers
    connect(btnGroup, &QPushButton::clicked, this, [this] { OpenPickList(2, QStringLiteral("Edit Group List"), dbcbGroup); });
    connect(btnLoc, &QPushButton::clicked, this, [this] { OpenPickList(1, QStringLiteral("Edit Location List"), dbcbLoc); });
    connect(btnDept, &QPushButton::clicked, this, [this] {
        if (m_data.absCompanyDB.IsOpen())
            OpenPickList(6, QStringLiteral("Edit Department List"), dbcbDept);
    });
    connect(btnPP, &QPushButton::clicked, this, [this] {
        if (m_data.absCompanyDB.IsOpen())
            OpenPickList(7, QStringLiteral("Edit Personal Property List"), dbcbPP);
    });
    connect(RzBitBtn1, &QPushButton::clicked, this, [this] { OpenPickList(3, QStringLiteral("Edit G/L Expense"), dbcbGLExp); });
    connect(RzBitBtn2, &QPushButton::clicked, this, [this] { OpenPickList(4, QStringLiteral("Edit G/L Asset"), dbcbGLAsset); });
    connect(RzBitBtn3, &QPushButton::clicked, this,
            [this] { OpenPickList(5, QStringLiteral("Edit G/L Accumulated"), dbcbGLAccum); });
    btnEditTaxClass->OnButtonClick = [this](TDBEdit&) { btnEditTaxClassButtonClick(); };
    // The class is checked when the field is left, not at each keystroke, so a half-typed code
    // raises no message.
    btnEditTaxClass->Events.OnExit = [this](QWidget&) { btnEditTaxClassExit(); };
    // ITCOptionFill refills the list with signals blocked, so a change made there does not arrive
    // here. Leaving the field runs the same handler and brings the adjusted-basis field into line.
    connect(dbcboITCOption, &QComboBox::currentIndexChanged, this, [this] { ITCOptionChanged(false); });
    dbcboITCOption->Events.OnExit = [this](QWidget&) { ITCOptionChanged(true); };
    // Leaving the service date: its fiscal year, the bases and the credit list, as on the main window.
    connect(dbDTStart->DBEdit(), &QLineEdit::editingFinished, this, [this] {
        if (m_data.absTblAssets.Active() && IsEditing(m_data.absTblAssets))
            Books->Exits.ServiceDateExit();
    });
}

// ---------------------------------------------------------------- the main window's calls

void TFormAssetQuick::UpdateButtons()
{
    // All three go off first, so the early return leaves a window without a company or an open
    // table with nothing to press. Otherwise Save and Cancel go together and New is their
    // opposite: a row in edit has to be saved or dropped before the next one. FormCloseQuery also
    // reads the Save button to see whether anything is pending.
    btnSave->setEnabled(false);
    btnAdd->setEnabled(false);
    btnCancel->setEnabled(false);
    if (!m_data.absCompanyDB.IsOpen() || !m_data.absTblAssets.Active())
        return;
    btnSave->setEnabled(IsEditing(m_data.absTblAssets));
    btnCancel->setEnabled(btnSave->isEnabled());
    btnAdd->setEnabled(!btnSave->isEnabled());
}

void TFormAssetQuick::LoadUserLabels()
{
    // Without a company file there are no names to read, and the captions stay as they are.
    if (!m_data.absCompanyDB.IsOpen())
        return;
    try {
        tdb::Table& c = m_data.absTblClient;
        if (!c.Active())
            c.Open();
        static const char* const labels[15] = {
            "USERDEFTEXT_LABEL",   "USERDEFTEXT_LABEL2",  "USERDEFTEXT_LABEL3",  "USERDEFTEXT_LABEL4",
            "USERDEFTEXT_LABEL5",  "USERDEFDATE_LABEL",   "USERDEFDATE_LABEL2",  "USERDEFDATE_LABEL3",
            "USERDEFDATE_LABEL4",  "USERDEFDATE_LABEL5",  "USERDEFVALUE_LABEL",  "USERDEFVALUE_LABEL2",
            "USERDEFVALUE_LABEL3", "USERDEFVALUE_LABEL4", "USERDEFVALUE_LABEL5"};
        for (int i = 0; i < 15; ++i) {
            // A column the client table lacks is treated like an empty one: the caption falls back
            // to the built-in name for ids 301 to 315.
            tdb::Field* f = c.FindField(QString::fromLatin1(labels[i]));
            const QString text = f ? f->AsString() : QString();
            lblUserFields[size_t(i)]->setText(text.isEmpty() ? TfrmConfigAssetQuickAdd::BuiltInName(301 + i) : text);
        }
    } catch (const std::exception& e) {
        // Captions are not worth stopping the entry for, so a failure is only logged; labels not
        // yet reached keep their former text.
        WriteLog(QStringLiteral("TFormAssetQuick.LoadUserLabels ERROR : ") + messageOf(e));
    }
}

// Applies the saved choice of fields to the rows. It runs before the window opens and again after
// the configuration dialog is accepted.
void TFormAssetQuick::UpdateInputFields()
{
    // Hiding the panel spares the user the sight of rows jumping one by one. The small object
    // below shows it again when the method ends, by an exception too.
    pnlFields->hide();
    struct ShowAgain
    {
        QWidget* w;
        ~ShowAgain() { w->show(); }
    } showAgain{pnlFields};
    QList<int> visible;
    try {
        if (m_data.absCompanyDB.IsOpen())
            TfrmConfigAssetQuickAdd::GetVisibleItems(visible, m_data);
    } catch (const std::exception& e) {
        // After a failure the method goes on with the ids read so far. If there are none, the
        // numbered rows are hidden and Asset ID and Description remain.
        WriteLog(QStringLiteral("TFormAssetQuick.UpdateInputFields ERROR : ") + messageOf(e));
        ShowAppMessage(messageOf(e), MB_ICONERROR);
    }
    // A group's header shows with any of its entries.
    const QList<int> entries = visible;
    for (int id : entries) {
        // A group number of 3 gives 300, the id of the "Custom Fields" heading. The contains test
        // adds a header once, however many of its entries are chosen.
        const int header = TfrmConfigAssetQuickAdd::GetGroupNumById(id) * 100;
        if (!visible.contains(header))
            visible << header;
    }
    std::sort(visible.begin(), visible.end());
    // Hidden rows give their place to the rows below (the layout closes the gaps).
    for (int id : lstConfigTags)
        for (QWidget* w : dctConfigTagControls.value(id))
            w->setVisible(visible.contains(id));
}

void TFormAssetQuick::ShowForNewAsset()
{
    // The row is appended before the window is shown, so that showEvent already finds the table
    // inserting and can remember the offered values. If appending fails, a row left in edit is
    // cancelled and the window does not open. exec returns only when the window has been closed.
    tdb::Table& a = m_data.absTblAssets;
    m_data.LastInserting = true;
    a.Tag = 0;
    try {
        if (a.Active()) {
            // The state holds just for this block, while the new row is being set up.
            TAppStateGuard adding(asAddingAsset);
            a.Append();
        }
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("TFormAssetQuick.ShowForNewAsset ERROR : ") + messageOf(e));
        // An AbortError is logged but shows no box; other errors are shown as well.
        if (!dynamic_cast<const tdb::AbortError*>(&e))
            ShowAppMessage(messageOf(e), MB_ICONERROR, true);
        if (IsEditing(a))
            a.Cancel();
        return;
    }
    UpdateButtons();
    LoadUserLabels();
    UpdateInputFields();
    // Drops the values remembered for an earlier asset; showEvent takes new ones once the editors
    // are filled.
    m_offeredRow.clear();
    exec();
}

// ---------------------------------------------------------------- showing and closing

void TFormAssetQuick::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A null point, which is 0,0, stands for no remembered position, and the window then stays
    // where it was placed.
    if (TAppProps* p = AppProps(); p && !p->AssetQuickAddWindowPos.isNull())
        move(p->AssetQuickAddWindowPos);
    RefreshAssetEditors();
    UpdateButtons();
    dbedtAssetID->setFocus();
    // This comes last so that whatever filling the editors writes into the row counts as offered,
    // not as typed by the user.
    RememberOfferedRow();
}

void TFormAssetQuick::RefreshAssetEditors()
{
    // Brings the parts that do not simply follow the data source into line with the current row:
    // the book editors, the pick lists and the credit choices. Both opening the window and adding
    // a further asset need it.
    DisplayBooks();
    for (TPickListCombo* c : {dbcbGroup, dbcbLoc, dbcbDept, dbcbPP, dbcbGLExp, dbcbGLAsset, dbcbGLAccum})
        c->dbcbFill();
    ITCOptionFill();
    // Scrolls back to the top, where Asset ID is about to receive the focus.
    ScrollBox1->verticalScrollBar()->setValue(0);
    Books->ShowSwitchModes();
    Books->CheckSection179Field();
}

void TFormAssetQuick::DisplayBooks()
{
    Books->EnableBookEditors();
}

void TFormAssetQuick::RememberOfferedRow()
{
    // An empty list means that no untouched new row is known. It stays empty when an existing
    // asset is being edited, so such a row is not mistaken for an unused offer.
    m_offeredRow.clear();
    const tdb::Table& a = m_data.absTblAssets;
    if (!a.Active() || a.State() != tdb::DataSetState::Insert)
        return;
    for (const tdb::Field* f : a.Fields())
        m_offeredRow << f->Value();
}

bool TFormAssetQuick::RowAsOffered() const
{
    // Compares the row field by field with the remembered values. A value typed and then set back
    // counts as untouched, while one differing field is enough for the question about saving. The
    // size check guards the index below should the table's fields have changed in the meantime.
    const tdb::Table& a = m_data.absTblAssets;
    if (m_offeredRow.isEmpty() || a.State() != tdb::DataSetState::Insert ||
        m_offeredRow.size() != qsizetype(a.Fields().size()))
        return false;
    for (qsizetype i = 0; i < m_offeredRow.size(); ++i)
        if (m_offeredRow[i] != a.Fields()[size_t(i)]->Value())
            return false;
    return true;
}

bool TFormAssetQuick::FormCloseQuery()
{
    tdb::Table& a = m_data.absTblAssets;
    // True means the window may close. With nothing in edit there is nothing to ask.
    if (!btnSave->isEnabled() || !a.Active() || !IsEditing(a))
        return true;
    // A new row nobody typed into is simply dropped.
    if (RowAsOffered()) {
        btnCancelClick();
        return true;
    }
    // Yes closes only if the save went through, No drops the row and closes, and Cancel or
    // dismissing the box keeps the window open with its entries.
    const int answer = ShowAppMessage(QStringLiteral("Do you want to save changes?"), MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDYES) {
        if (!ValidateAsset())
            return false;
        btnSaveClick();
        // A save the record rules refused keeps the window, so the entries are not left behind.
        return !IsEditing(a);
    }
    if (answer == IDNO) {
        btnCancelClick();
        return true;
    }
    return false;
}

void TFormAssetQuick::FormClose()
{
    // The main window learns first that nothing is pending, so the grid's refresh asks nothing.
    Host().UpdateButtons();
    // A failed refresh of the grid is only logged, so it cannot keep the window from closing.
    try {
        m_data.RefreshGrid();
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("TFormAssetQuick.FormClose ERROR : ") + messageOf(e));
    }
    Host().UpdateButtons();
    // Saved for the next showEvent, which moves the window back here.
    if (TAppProps* p = AppProps())
        p->AssetQuickAddWindowPos = pos();
}

void TFormAssetQuick::btnCloseCancelClick()
{
    // The question comes first; after a refusal neither the main window nor the saved position is
    // touched.
    if (!FormCloseQuery())
        return;
    FormClose();
    // While this flag is set, reject and closeEvent pass straight to the base class. Without it a
    // close event sent during the reject would ask the user a second time.
    m_closing = true;
    QDialog::reject();
    m_closing = false;
}

// Esc arrives here in a dialog. It is sent through the Close button's path, so that unsaved
// entries get the same question.
void TFormAssetQuick::reject()
{
    if (m_closing) {
        QDialog::reject();
        return;
    }
    btnCloseCancelClick();
}

void TFormAssetQuick::closeEvent(QCloseEvent* event)
{
    if (m_closing || !isVisible()) {
        QDialog::closeEvent(event);
        return;
    }
    // The event is refused first, and btnCloseCancelClick then decides: it closes the window
    // itself through QDialog::reject, or leaves it open after a Cancel.
    event->ignore();
    btnCloseCancelClick();
}

// ---------------------------------------------------------------- buttons

bool TFormAssetQuick::ValidateAsset()
{
    // Only a missing Asset ID or Description gives false. Short useful lives are reported in a box
    // while the result stays true. Blanks count as empty.
    tdb::Table& a = m_data.absTblAssets;
    if (a.FieldByName(QStringLiteral("ASSET_ID")).AsString().trimmed().isEmpty()) {
        ShowInfoMessage(QStringLiteral(
            "Cannot save asset without an Asset ID. Please try again and enter a value in the Asset ID field."));
        return false;
    }
    if (a.FieldByName(QStringLiteral("DESCRIPT")).AsString().trimmed().isEmpty()) {
        ShowInfoMessage(QStringLiteral(
            "Cannot save asset without a Description. Please try again and enter a value in the Description field."));
        return false;
    }
    // An expensed asset is not depreciated over a life, so the lives of its books are not looked
    // at.
    if (!a.FieldByName(QStringLiteral("EXPENSED")).AsBoolean()) {
        tdb::Table& c = m_data.absTblClient;
        if (!c.Active())
            c.Open();
        // One box naming every book short of a life, not one box per book.
        QStringList books;
        // Only books switched on in the client row are checked: a life of 0.5 in a book that is
        // off goes unmentioned.
        for (const char* x : kSfx) {
            const QString s = QString::fromLatin1(x);
            if (c.FieldByName(QStringLiteral("OPT_BK_") + s).AsBoolean() &&
                a.FieldByName(QStringLiteral("LIFE_") + s).AsFloat() < 1)
                books << s;
        }
        // One book reads "TAX Book needs"; three read "TAX, AMT and ST Books needs", with commas
        // between all but the last.
        if (books.size() == 1)
            ShowInfoMessage(QStringLiteral("Useful Life in ") + books.front() +
                            QStringLiteral(" Book needs to be 1 year or greater. Please correct."));
        else if (books.size() > 1)
            ShowInfoMessage(QStringLiteral("Useful Life in ") + QStringList(books.mid(0, books.size() - 1)).join(QStringLiteral(", ")) +
                            QStringLiteral(" and ") + books.back() +
                            QStringLiteral(" Books needs to be 1 year or greater. Please correct."));
    }
    return true;
}

void TFormAssetQuick::btnSaveClick()
{
    WriteLog(QStringLiteral("TFormAssetQuick.btnSaveClick BEGIN"));
    tdb::Table& a = m_data.absTblAssets;
    if (!a.Active() || !IsEditing(a)) {
        UpdateButtons();
        return;
    }
    // The focused editor hands its text over before anything is checked.
    if (QWidget* focused = focusWidget())
        if (focused != btnSave && pnlFields->isAncestorOf(focused))
            btnSave->setFocus();
    // Moving the focus runs the editor's exit handling, which may have changed the row or its
    // state, so editing is tested again before the values are checked.
    if (!IsEditing(a) || !ValidateAsset()) {
        UpdateButtons();
        return;
    }
    {
        // Saving: the data store's rules read 6; back to ready on every way out,
        // a refused post included.
        AppState = asSavingAsset;
        // Destroyed at the end of the block, after the catch has run, so an error box still
        // appears in the saving state. It sets asReady whatever the state was before.
        struct Ready
        {
            ~Ready() { AppState = asReady; }
        } ready;
        try {
            // As on the main window: the fiscal year of the date shown is written first.
            Books->Exits.ServiceDateExit();
            // The client row follows only after the asset is stored; if this post throws, pending
            // client changes stay unposted. The asset row then remains in edit, Save stays enabled
            // and FormCloseQuery keeps the window open.
            a.Post();
            if (m_data.absTblClient.Active() && IsEditing(m_data.absTblClient))
                m_data.absTblClient.Post();
        } catch (const std::exception& e) {
            WriteLog(QStringLiteral("TFormAssetQuick.btnSaveClick ERROR : ") + messageOf(e));
            if (!dynamic_cast<const tdb::AbortError*>(&e))
                ShowAppMessage(messageOf(e), MB_ICONERROR, true);
        }
    }
    UpdateButtons();
    // The main window's buttons follow the post it did not see (it skips them while saving).
    Host().UpdateButtons();
    WriteLog(QStringLiteral("TFormAssetQuick.btnSaveClick END"));
}

void TFormAssetQuick::btnAddClick()
{
    // Starts the next asset without closing the window, in the same order as on opening: append,
    // refresh, buttons, focus and, last of all, remembering the offered values.
    tdb::Table& a = m_data.absTblAssets;
    try {
        if (a.Active()) {
            m_data.LastInserting = true;
            TAppStateGuard adding(asAddingAsset);
            a.Append();
        }
        // The adding state has ended with the block above. If the append throws, this refresh is
        // skipped and the editors stay as they were.
        RefreshAssetEditors();
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("TFormAssetQuick.btnAddClick ERROR : ") + messageOf(e));
        if (!dynamic_cast<const tdb::AbortError*>(&e))
            ShowAppMessage(messageOf(e), MB_ICONERROR, true);
    }
    UpdateButtons();
    dbedtAssetID->setFocus();
    RememberOfferedRow();
}

void TFormAssetQuick::btnCancelClick()
{
    try {
        // Cancelling drops a row being inserted and undoes the edits of an existing one. The
        // window stays open; FormCloseQuery also uses this for the answer No and for a row nobody
        // touched.
        if (m_data.absTblAssets.Active() && IsEditing(m_data.absTblAssets))
            m_data.absTblAssets.Cancel();
    } catch (const std::exception& e) {
        ShowAppMessage(messageOf(e), MB_ICONERROR);
    }
    UpdateButtons();
}

void TFormAssetQuick::btnConfigClick()
{
    // A cancelled configuration leaves the rows as they are shown.
    if (TfrmConfigAssetQuickAdd::GetShowModalResult(this) == QDialog::Accepted)
        UpdateInputFields();
}

// ---------------------------------------------------------------- lists, class and credit

void TFormAssetQuick::OpenPickList(int listType, const QString& caption, TPickListCombo* combo)
{
    EditComboList(this, m_data, listType, caption, combo, QStringLiteral("TFormAssetQuick.OpenPickList"), 0, true);
}

void TFormAssetQuick::btnEditTaxClassButtonClick()
{
    // The dialog's result is not read here; btnEditTaxClassExit looks at the editor's text again
    // afterwards to learn what was chosen.
    TfrmTaxClass picker(this);
    picker.SetCboClassTypeIDX(btnEditTaxClass->text());
    picker.exec();
}

void TFormAssetQuick::btnEditTaxClassExit()
{
    // Settles the TAX book after the class has been entered: an unknown code leads to the picker,
    // a valid one sets or checks method and life, and the basis is then worked out again. The row
    // is written only while it is in edit.
    TZelqData& d = m_data;
    tdb::Table& a = d.absTblAssets;
    const QStringList& classes = TfrmTaxClass::ClassCodes();
    try {
        if (!btnEditTaxClass->text().trimmed().isEmpty() && !classes.contains(btnEditTaxClass->text()))
            btnEditTaxClassButtonClick();
        // Read after the picker, which may have replaced the text. A code that is still unknown
        // gets the message further down.
        const QString text = btnEditTaxClass->text();
        const bool expensed = a.Active() && !a.IsEmpty() && a.FieldByName(QStringLiteral("EXPENSED")).AsBoolean();
        if (text.trimmed().isEmpty()) {
            // An empty class is normally accepted in silence. It is reported only during a save,
            // with the TAX book on and the asset not expensed.
            if (AppState == asSavingAsset && d.BookFlags.Tax && !expensed)
                ShowAppMessage(
                    QStringLiteral("The Tax Class you entered is empty. Please select a valid class or cancel the edit."),
                    MB_ICONERROR, true);
            return;
        }
        if (!classes.contains(text)) {
            QString message = QStringLiteral(
                "The Tax Class you entered is invalid. Please enter or select a valid class or cancel the edit.");
            if (!d.BookFlags.Tax)
                message += QStringLiteral(" Or please clear the Tax Class.");
            ShowAppMessage(message, MB_ICONERROR, true);
            return;
        }
        if (!a.Active() || !IsEditing(a))
            return;
        const QString method = a.FieldByName(QStringLiteral("METHOD_TAX")).AsString();
        // Writes class, method and life as one set, so that the row does not keep a method or life
        // of the previous class.
        auto set = [&](const QString& m, double life) {
            a.FieldByName(QStringLiteral("TAX_CLASS")).SetAsString(text);
            a.FieldByName(QStringLiteral("METHOD_TAX")).SetAsString(m);
            a.FieldByName(QStringLiteral("LIFE_TAX")).SetAsFloat(life);
        };
        // These methods may stand under class "NR". A row that already has one, say "50LZN", goes
        // to the general rule check and does not get "NRP" with a standard life.
        static const QStringList keepNR = {"30LIP", "30LZN", "30LZR", "50LIP", "50LZN", "50LZR", "LZLIP", "NRP"};
        if (text == QLatin1String("RR")) {
            set(QStringLiteral("RRP"), 27.5);
        } else if (text == QLatin1String("NR") && !keepNR.contains(method)) {
            // The life depends on this date: 13 May 1993 or later gives 39 years, 12 May 1993 or
            // earlier gives 31.5, and so does a missing date.
            const QDate serv = a.FieldByName(QStringLiteral("SERV_DATE")).AsDate();
            set(QStringLiteral("NRP"), serv.isValid() && serv > QDate(1993, 5, 12) ? 39 : 31.5);
        } else if (text == QLatin1String("RGB")) {
            set(QStringLiteral("RGB"), 50);
        } else {
            d.CheckMethodRules(method, 1);
        }
        auto num = [&](const char* c) { return a.FieldByName(QString::fromLatin1(c)).AsFloat(); };
        // The method is read from the row again, because the branches above may have replaced the
        // one held in the local variable.
        d.UpDateBasis(a.FieldByName(QStringLiteral("METHOD_TAX")).AsString(), 1, true, num("BUS_TAX"), num("INV_TAX"),
                      num("COST_TAX"), num("SEC179TAX"), false);
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("TFormAssetQuick.btnEditTaxClassExit ERROR : ") + messageOf(e));
        if (!dynamic_cast<const tdb::AbortError*>(&e))
            ShowAppMessage(messageOf(e), MB_ICONERROR, true);
    }
}

void TFormAssetQuick::ITCOptionFill()
{
    tdb::Table& a = m_data.absTblAssets;
    try {
        // With a closed or empty table the date is invalid, and the list is filled for whatever
        // period ItcPeriodOf assigns to that.
        const QDate serv = a.Active() && !a.IsEmpty() ? a.FieldByName(QStringLiteral("SERV_DATE")).AsDate() : QDate();
        ITC_Opt = ItcPeriodOf(serv);
        // Refilling moves the combo's current item. Both its own events and Qt's signals are held
        // back, so that this is not taken for a choice by the user and does not run
        // ITCOptionChanged.
        TEditorEventsGuard quiet({&dbcboITCOption->Events});
        const QSignalBlocker block(dbcboITCOption);
        SetItcOptions(dbcboITCOption, ITC_Opt);
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("TFormAssetQuick.ITCOptionFill ERROR : ") + messageOf(e));
    }
}

void TFormAssetQuick::ITCOptionChanged(bool)
{
    // With nothing selected the code is empty, which also closes the adjusted-basis field.
    const QString value = dbcboITCOption->currentIndex() >= 0 ? dbcboITCOption->Code(dbcboITCOption->currentIndex()) : QString();
    m_data._Itc_Option = value;
    const bool other = value == QLatin1String("O");
    ITCAdjBasisEdit->setEnabled(other);
    // The data module holds the same flag as the field, so both must be set together; only the
    // code "O" opens them.
    m_data.ITCAdjBasisEditEnabled = other;
}
