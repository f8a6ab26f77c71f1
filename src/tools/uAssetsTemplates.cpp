/*
 * Runs the modal window in which asset templates are kept and from which a new asset is filled.
 * The editors of both tabs are bound through DSAssetsTemplates to the current record of
 * absQAssetsTemplates; the list on the left moves that query, and its state changes drive the
 * buttons. ShowTemplates opens the query before the window is shown. Creating an asset saves a
 * pending template, calls PressMainAdd and then copies the columns listed in CopyColumns. Closing
 * goes through FormClose, with m_closing telling reject and closeEvent that the questions have
 * already been dealt with.
 */
#include "tools/uAssetsTemplates.h"
#include "app/uErrorText.h"

#include "app/uAppProps.h"
#include "app/uConstants.h"
#include "app/uErrors.h"
#include "engine/uOzraConst.h"
#include "engine/uVerifyAssetDataEntry.h"
#include "mainwindow/asset/uBookExits.h"
#include "mainwindow/asset/uDeprMethod.h"
#include "mainwindow/asset/uEditList.h"
#include "mainwindow/asset/uItcOptions.h"
#include "mainwindow/asset/uPickListCombo.h"
#include "mainwindow/asset/uPickLists.h"
#include "mainwindow/asset/uTaxClass.h"
#include "mainwindow/shell/uDialogSupport.h"
#include "platform/data/DataSetModel.h"
#include "platform/data/Field.h"
#include "platform/data/Query.h"
#include "platform/data/Table.h"
#include "platform/widgets/DBEditDateTimePicker.h"
#include "platform/widgets/DBEditors.h"
#include "store/Logs.h"
#include "store/uAppData.h"
#include "store/uMainHost.h"
#include "store/uMiscUtils.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <vector>

namespace {

QString messageOf(const std::exception& e) { return ErrorText(e); }

// The position in this array is the book index used throughout: kBookNames, kHeadings, the "book"
// property and the flags in DisplayBooks follow the same order.
const char* const kSfx[6] = {"TAX", "AMT", "FIN", "ACE", "ST", "OT"};
const char* const kBookNames[6] = {"Tax", "Amt", "Fin", "Ace", "State", "Other"};
const char* const kHeadings[6] = {"Tax", "Alt. Min. Tax", "Financial", "ACE", "State", "Other"};
// Three groups of five: 0 to 4 are texts, 5 to 9 dates, 10 to 14 values. CopyColumns,
// DefaultUserCaption and BuildGeneralPage choose by these ranges, and kUserLabels matches entry by
// entry.
const char* const kUserColumns[15] = {"USERDEFTEXT",  "USERDEFTEXT2",  "USERDEFTEXT3",  "USERDEFTEXT4",  "USERDEFTEXT5",
                                      "USERDEFDATE",  "USERDEFDATE2",  "USERDEFDATE3",  "USERDEFDATE4",  "USERDEFDATE5",
                                      "USERDEFVALUE", "USERDEFVALUE2", "USERDEFVALUE3", "USERDEFVALUE4", "USERDEFVALUE5"};
const char* const kUserLabels[15] = {"USERDEFTEXT_LABEL",   "USERDEFTEXT_LABEL2",  "USERDEFTEXT_LABEL3",
                                     "USERDEFTEXT_LABEL4",  "USERDEFTEXT_LABEL5",  "USERDEFDATE_LABEL",
                                     "USERDEFDATE_LABEL2",  "USERDEFDATE_LABEL3",  "USERDEFDATE_LABEL4",
                                     "USERDEFDATE_LABEL5",  "USERDEFVALUE_LABEL",  "USERDEFVALUE_LABEL2",
                                     "USERDEFVALUE_LABEL3", "USERDEFVALUE_LABEL4", "USERDEFVALUE_LABEL5"};
// Takes 0 to 14. For i = 7, 7 / 5 = 1 picks the date text and 7 % 5 + 1 = 3 the number, giving
// "User-Defined Date 3", which belongs to USERDEFDATE3.
QString DefaultUserCaption(int i)
{
    static const char* const kinds[3] = {"User-Defined Text ", "User-Defined Date ", "User-Defined Value "};
    return QString::fromLatin1(kinds[i / 5]) + QString::number(i % 5 + 1);
}

// One column the new asset takes from the template, in the order it is copied.
enum class TCopyKind { Plain, Date };
struct TCopyColumn
{
    QString column;
    // Decides how CopyTemplateToAsset treats an empty value: an empty Date leaves the asset's
    // field alone, while a Plain column is handled by the type of the asset's field.
    TCopyKind kind;
};

// The list is built on the first call and shared afterwards. Its order is the order in which the
// asset's fields are written, and Template_Name is absent, so the asset does not receive it.
const std::vector<TCopyColumn>& CopyColumns()
{
    static const std::vector<TCopyColumn> columns = [] {
        std::vector<TCopyColumn> v;
        auto plain = [&v](const char* c) { v.push_back({QString::fromLatin1(c), TCopyKind::Plain}); };
        auto date = [&v](const char* c) { v.push_back({QString::fromLatin1(c), TCopyKind::Date}); };
        plain("DESCRIPT");
        date("SERV_DATE");
        date("Acquired");
        date("DISP_DATE");
        for (int i = 5; i < 10; ++i)
            date(kUserColumns[i]);
        for (const char* c : {"AGROUP", "LOCATION", "Department", "SEC_VENDOR", "SERIAL_NUM", "InvoiceNumber",
                              "SALE_PRICE", "SaleExpense", "TAX_CLASS", "TaxPropertyType", "TaxDisposalType",
                              "PERSONAL_P", "LIST_PROP", "SECT179LIMITSUV", "TABLES", "NEW_USED", "AMT_TYPE", "ACE_TYPE",
                              "ITC_OPTION", "ITC_TAKEN", "ADJUST_BAS", "GL_EXPENSE", "GL_ASSET", "GL_ACCUM", "SALV_VAL",
                              "LAND_VAL"})
            plain(c);
        for (int i = 0; i < 5; ++i)
            plain(kUserColumns[i]);
        for (int i = 10; i < 15; ++i)
            plain(kUserColumns[i]);
        // Six books times nine stems give 54 columns, book by book. SEC179 carries no underscore,
        // so the first book yields COST_TAX but SEC179TAX.
        for (const char* x : kSfx)
            for (const char* stem : {"COST_", "METHOD_", "LIFE_", "BUS_", "INV_", "PRIOR_", "SEC179", "CONVID_", "SYEAR_"})
                v.push_back({QLatin1String(stem) + QLatin1String(x), TCopyKind::Plain});
        plain("EXPENSED");
        return v;
    }();
    return columns;
}

} // namespace

// ---------------------------------------------------------------- creation

TFormAssetsTemplates::TFormAssetsTemplates(TZelqData& data, QWidget* parent) : QDialog(parent), m_data(data)
{
    setObjectName(QStringLiteral("FormAssetsTemplates"));
    setWindowTitle(QStringLiteral("Assets Templates"));
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    outer->addLayout(body, 1);

    sDBGridAssetsTemplate = new QTableView(this);
    sDBGridAssetsTemplate->setObjectName(QStringLiteral("sDBGridAssetsTemplate"));
    sDBGridAssetsTemplate->setSelectionBehavior(QAbstractItemView::SelectRows);
    sDBGridAssetsTemplate->setSelectionMode(QAbstractItemView::SingleSelection);
    // The list only selects; changes to a template are made in the bound editors on the right.
    sDBGridAssetsTemplate->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sDBGridAssetsTemplate->horizontalHeader()->setStretchLastSection(true);
    sDBGridAssetsTemplate->verticalHeader()->hide();
    sDBGridAssetsTemplate->setMinimumWidth(220);
    body->addWidget(sDBGridAssetsTemplate, 1);

    pnlRight = new QWidget(this);
    pnlRight->setObjectName(QStringLiteral("pnlRight"));
    auto* right = new QVBoxLayout(pnlRight);
    right->setContentsMargins(0, 0, 0, 0);
    pcTemplate = new QTabWidget(pnlRight);
    pcTemplate->setObjectName(QStringLiteral("pcTemplate"));
    auto* general = new QWidget(pcTemplate);
    general->setObjectName(QStringLiteral("tsGeneral"));
    auto* books = new QWidget(pcTemplate);
    books->setObjectName(QStringLiteral("tsMultiBook"));
    pcTemplate->addTab(general, QStringLiteral("&General Asset Data"));
    pcTemplate->addTab(books, QStringLiteral("&Multi-Book Asset Entry"));
    right->addWidget(pcTemplate);
    body->addWidget(pnlRight, 4);
    BuildGeneralPage(general);
    BuildBooksPage(books);

    auto* buttons = new QHBoxLayout;
    btnDelete = AddRowButton(this, buttons, "btnDelete", "Delete");
    btnSave = AddRowButton(this, buttons, "btnSave", "Save");
    btnCancel = AddRowButton(this, buttons, "btnCancel", "Cancel");
    btnAdd = AddRowButton(this, buttons, "btnAdd", "New");
    buttons->addStretch(1);
    btnCreateNewAsset = AddRowButton(this, buttons, "btnCreateNewAsset", "Create new asset from selected Template");
    btnCloseCancel = AddRowButton(this, buttons, "btnCloseCancel", "Close");
    outer->addLayout(buttons);
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    connect(btnCreateNewAsset, &QPushButton::clicked, this, [this] { btnCreateNewAssetClick(); });
    connect(btnCloseCancel, &QPushButton::clicked, this, [this] { btnCloseCancelClick(); });
    // They stay off until there is something to act on: UpdateButtons switches the first four, and
    // the timer switches btnCreateNewAsset.
    for (QPushButton* b : {btnDelete, btnSave, btnCancel, btnAdd, btnCreateNewAsset})
        b->setEnabled(false);

    TimerButtonTemplates.setObjectName(QStringLiteral("TimerButtonTemplates"));
    // Checked once a second between showEvent, which starts the timer, and FormClose, which stops
    // it.
    TimerButtonTemplates.setInterval(1000);
    connect(&TimerButtonTemplates, &QTimer::timeout, this, [this] { TimerButtonTemplatesTimer(); });

    // The view does not own its model. The form holds it, and the destructor has to detach it from
    // the view before freeing it.
    m_model = std::make_unique<tdb::DataSetModel>(&data.absQAssetsTemplates);
    sDBGridAssetsTemplate->setModel(m_model.get());
    // A reset makes the view forget its hidden columns and its selection, so both are set again:
    // only Template_Name stays visible, and the query's current row is selected.
    connect(m_model.get(), &QAbstractItemModel::modelReset, this, [this] {
        for (int c = 0; c < m_model->columnCount(); ++c) {
            tdb::Field* f = m_model->FieldAt(c);
            sDBGridAssetsTemplate->setColumnHidden(c, !f || f->FieldName().compare(QLatin1String("Template_Name"),
                                                                                    Qt::CaseInsensitive) != 0);
        }
        const int row = m_model->CurrentRow();
        if (row >= 0)
            sDBGridAssetsTemplate->selectRow(row);
    });
    // Follows moves made in the query itself. The row test avoids selecting a row the view is
    // already on.
    connect(m_model.get(), &tdb::DataSetModel::currentRowChanged, this, [this](int row) {
        if (row >= 0 && sDBGridAssetsTemplate->currentIndex().row() != row)
            sDBGridAssetsTemplate->selectRow(row);
    });
    // A click moves the template query (its before-scroll event asks about a pending edit).
    connect(sDBGridAssetsTemplate, &QTableView::clicked, this, [this](const QModelIndex& index) {
        tdb::Query& q = m_data.absQAssetsTemplates;
        // View rows count from 0 and record numbers from 1, so view row 3 is record 4. A click on
        // the current record is ignored.
        if (!q.Active() || index.row() + 1 == q.RecNo())
            return;
        try {
            q.SetRecNo(index.row() + 1);
        } catch (const std::exception& e) {
            // An AbortError means the move was called off, which needs no message; other errors
            // are shown.
            if (!dynamic_cast<const tdb::AbortError*>(&e))
                ShowAppMessage(messageOf(e), MB_ICONERROR);
        }
        // The click has already moved the highlight. Selecting the query's actual row again puts
        // it back when the move was refused.
        const int now = m_model->CurrentRow();
        if (now >= 0)
            sDBGridAssetsTemplate->selectRow(now);
    });
    connect(&data.DSAssetsTemplates, &tdb::DataSource::stateChanged, this, [this] { UpdateButtons(); });
    // The earlier host is remembered so that the destructor can reinstate it.
    m_previousHost = SetTemplatesForm(this);
    resize(1180, 760);
}

TFormAssetsTemplates::~TFormAssetsTemplates()
{
    // The lambdas connected to the model use m_model and the grid, so the connections go first,
    // then the view lets go of the model, and only then is it freed.
    disconnect(m_model.get(), nullptr, this, nullptr);
    sDBGridAssetsTemplate->setModel(nullptr);
    m_model.reset();
    // Skipped when another form has been registered in the meantime, which would otherwise lose
    // its place.
    if (TemplatesForm() == this)
        SetTemplatesForm(m_previousHost);
}

// A tab's fields on a body that scrolls, so the window fits a small screen.
static QWidget* ScrollingBody(QWidget* tab)
{
    auto* outer = new QVBoxLayout(tab);
    auto* scroll = new QScrollArea(tab);
    // Lets the body widen with the tab; scroll bars appear only when it no longer fits.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* body = new QWidget(scroll);
    scroll->setWidget(body);
    return body;
}

// A screen reader names an editor by its row's caption: the editor itself (the inner edit
// of a date picker, the combo beside a list button) carries the caption as its name.
static void NameEditor(QWidget* field, const QString& caption)
{
    // Turns a visible caption into a plain name: "Template name: " is trimmed, loses its colon and
    // becomes "Template name". The second trim removes a space that stood before the colon.
    QString name = caption;
    name.remove(QLatin1Char('&'));
    name = name.trimmed();
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    name = name.trimmed();
    if (!field || name.isEmpty())
        return;
    QWidget* editor = field;
    // The exact class test matches only a bare QWidget, which is what withButton returns as the
    // container for an editor and its "..." button. The first direct child that is not a push
    // button is then the editor to name.
    if (!qobject_cast<TDBEditDateTimePicker*>(field) && field->metaObject() == &QWidget::staticMetaObject)
        for (QWidget* child : field->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (!qobject_cast<QPushButton*>(child)) {
                editor = child;
                break;
            }
    editor->setAccessibleName(name);
    if (auto* picker = qobject_cast<TDBEditDateTimePicker*>(editor))
        picker->DBEdit()->setAccessibleName(name);
}

// Rows added without a caption, such as the check boxes and the account descriptions, are passed
// over.
static void NameFormEditors(QFormLayout* form)
{
    for (int row = 0; row < form->rowCount(); ++row) {
        QLayoutItem* label = form->itemAt(row, QFormLayout::LabelRole);
        QLayoutItem* field = form->itemAt(row, QFormLayout::FieldRole);
        auto* caption = label ? qobject_cast<QLabel*>(label->widget()) : nullptr;
        if (caption && field)
            NameEditor(field->widget(), caption->text());
    }
}

void TFormAssetsTemplates::BuildGeneralPage(QWidget* page)
{
    QWidget* body = ScrollingBody(page);
    auto* columns = new QHBoxLayout(body);
    auto* left = new QFormLayout;
    auto* middle = new QFormLayout;
    auto* rightForm = new QFormLayout;
    columns->addLayout(left, 1);
    columns->addLayout(middle, 1);
    columns->addLayout(rightForm, 1);
    tdb::DataSource* ds = &m_data.DSAssetsTemplates;
    // Works for different editor types and returns the same pointer type, so a call can be placed
    // directly inside addRow while callers that need the editor can still keep it.
    auto bound = [&](auto* e, const char* name, const char* column) {
        e->setObjectName(QString::fromLatin1(name));
        e->SetDataSource(ds);
        e->SetDataField(QString::fromLatin1(column));
        return e;
    };
    auto date = [&](const char* name, const char* column) {
        auto* e = new TDBEditDateTimePicker(body);
        e->setObjectName(QString::fromLatin1(name));
        e->SetDataSource(ds);
        e->SetDataField(QString::fromLatin1(column));
        return e;
    };
    auto pick = [&](const char* name, const char* column) {
        auto* c = new TPickListCombo(m_data, QString::fromLatin1(column), body);
        c->setObjectName(QString::fromLatin1(name));
        c->SetDataSource(ds);
        // Leaving the list runs PickListExit, which checks the typed value against the list's
        // table.
        c->Events.OnExit = [this, c](QWidget&) { PickListExit(c); };
        return c;
    };
    auto withButton = [&](QWidget* editor, const char* name, const char* hint, std::function<void()> click) {
        auto* row = new QWidget(body);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(editor, 1);
        auto* b = new QPushButton(QStringLiteral("..."), row);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(QString::fromLatin1(hint));
        // Push buttons in a QDialog are auto-default, so without this the Enter key could press a
        // "..." button while the user is typing in a field.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, std::move(click));
        h->addWidget(b);
        return row;
    };
    // Each item is a pair of the text shown and the code stored in the column.
    auto codes = [&](const char* name, const char* column, const std::vector<std::pair<QString, QString>>& items) {
        auto* c = bound(new TDBComboBox(body), name, column);
        c->SetCodes(items);
        return c;
    };
    auto numeric = [&](const char* name, const char* column) {
        auto* e = bound(new TDBNumericEdit(body), name, column);
        // The part after the semicolon is for negative amounts: -1234.5 appears as (1,234.50).
        e->SetDisplayFormat(QStringLiteral(",0.00;(,0.00)"));
        e->setAlignment(Qt::AlignRight);
        return e;
    };

    dbedtTemplateName = bound(new TDBEdit(body), "dbedtTemplateName", "Template_Name");
    dbedtTemplateName->setMaxLength(100);
    dbedtDescription = bound(new TDBEdit(body), "dbedtDescription", "DESCRIPT");
    left->addRow(QStringLiteral("Template name: "), dbedtTemplateName);
    left->addRow(QStringLiteral("Description: "), dbedtDescription);
    dbDTStart = date("dbDTStart", "SERV_DATE");
    left->addRow(QStringLiteral("Service Date"), dbDTStart);
    left->addRow(QStringLiteral("Acquired Date"), date("dbdtAcquired", "Acquired"));
    dbcbGroup = pick("dbcbGroup", "AGROUP");
    left->addRow(QStringLiteral("Group"), withButton(dbcbGroup, "btnGroup", "Edit Group List",
                                                     [this] { OpenPickList(2, QStringLiteral("Edit Group List"), dbcbGroup); }));
    dbcbLoc = pick("dbcbLoc", "LOCATION");
    left->addRow(QStringLiteral("Location"), withButton(dbcbLoc, "btnLoc", "Edit Location List", [this] {
                     OpenPickList(1, QStringLiteral("Edit Location List"), dbcbLoc);
                 }));
    dbcbDept = pick("dbcbDept", "Department");
    left->addRow(QStringLiteral("Department"), withButton(dbcbDept, "btnDept", "Edit Department List", [this] {
                     OpenPickList(6, QStringLiteral("Edit Department List"), dbcbDept);
                 }));
    left->addRow(QStringLiteral("Vendor"), bound(new TDBEdit(body), "VendorEdit", "SEC_VENDOR"));
    left->addRow(QStringLiteral("Serial Number"), bound(new TDBEdit(body), "SerNumEdit", "SERIAL_NUM"));
    left->addRow(QStringLiteral("Invoice Number"), bound(new TDBEdit(body), "edInvoice", "InvoiceNumber"));
    left->addRow(QStringLiteral("Disposal Date"), date("edDisposeDate", "DISP_DATE"));
    left->addRow(QStringLiteral("Sales Price"), numeric("SalesPriceEdit", "SALE_PRICE"));
    left->addRow(QStringLiteral("Sale Expense"), numeric("SaleExpenseEdit", "SaleExpense"));

    dbcbGLExp = pick("dbcbGLExp", "GL_EXPENSE");
    middle->addRow(QStringLiteral("G/L Expense"), withButton(dbcbGLExp, "RzBitBtn1", "Edit G/L Expense", [this] {
                       OpenPickList(3, QStringLiteral("Edit G/L Expense"), dbcbGLExp);
                   }));
    // The combo gets its own label on the row below, for the description of the account.
    dbcbGLExp->DescLabel = new QLabel(body);
    middle->addRow(QString(), dbcbGLExp->DescLabel);
    dbcbGLAsset = pick("dbcbGLAsset", "GL_ASSET");
    middle->addRow(QStringLiteral("G/L Asset"), withButton(dbcbGLAsset, "RzBitBtn2", "Edit G/L Asset", [this] {
                       OpenPickList(4, QStringLiteral("Edit G/L Asset"), dbcbGLAsset);
                   }));
    dbcbGLAsset->DescLabel = new QLabel(body);
    middle->addRow(QString(), dbcbGLAsset->DescLabel);
    dbcbGLAccum = pick("dbcbGLAccum", "GL_ACCUM");
    middle->addRow(QStringLiteral("G/L Accumulated"), withButton(dbcbGLAccum, "RzBitBtn3", "Edit G/L Accumulated", [this] {
                       OpenPickList(5, QStringLiteral("Edit G/L Accumulated"), dbcbGLAccum);
                   }));
    dbcbGLAccum->DescLabel = new QLabel(body);
    middle->addRow(QString(), dbcbGLAccum->DescLabel);
    middle->addRow(QStringLiteral("Salvage Value"), numeric("SalvageValueEdit", "SALV_VAL"));
    middle->addRow(QStringLiteral("Land Value"), numeric("LandValueEdit", "LAND_VAL"));
    // Despite its prefix this is a text field with a button inside it, bound to TAX_CLASS.
    btnEditTaxClass = bound(new TDBEdit(body), "btnEditTaxClass", "TAX_CLASS");
    btnEditTaxClass->SetCharCase(TDBEdit::TCharCase::Upper);
    btnEditTaxClass->SetButtonVisible(true);
    btnEditTaxClass->OnButtonClick = [this](TDBEdit&) {
        TfrmTaxClass picker(this);
        picker.fTypeDlg = 1;
        picker.SetCboClassTypeIDX(btnEditTaxClass->text());
        picker.exec();
    };
    middle->addRow(QStringLiteral("Tax Class"), btnEditTaxClass);
    middle->addRow(QStringLiteral("Tax Property Type"),
                   codes("dbcboTaxPropertyType", "TaxPropertyType",
                         {{"1245 Tangible Trade or Business Property", "1245"},
                          {"1250 Real Trade or Business Property", "1250"},
                          {"Other Than Section 1245 or 1250 Property", "OT12451250"}}));
    middle->addRow(QStringLiteral("Tax Disposal Type"),
                   codes("dbcboTaxDisposalType", "TaxDisposalType",
                         {{"Sale", "Sale"},
                          {"Exchange", "Exchange"},
                          {"Involuntary Conversion Other than Casualty or Theft", "InvConv"},
                          {"Casualty or Theft", "InvConvCT"},
                          {"Like Kind Exchange", "LKExchange"},
                          {"Installment Sale", "InstallmentSale"}}));
    dbcbPP = pick("dbcbPP", "PERSONAL_P");
    middle->addRow(QStringLiteral("Personal Property Type"),
                   withButton(dbcbPP, "btnPP", "Edit Personal Property List",
                              [this] { OpenPickList(7, QStringLiteral("Edit Personal Property List"), dbcbPP); }));
    middle->addRow(QStringLiteral("Listed Property"),
                   codes("dbcboListedProp", "LIST_PROP", {{"No", "N"}, {"Auto", "A"}, {"Truck or Van", "T"}, {"Other", "O"}}));
    auto* suv = bound(new TDBCheckBox(body), "RzDBCBSect179LimSUV", "SECT179LIMITSUV");
    suv->setText(QStringLiteral("SUV over 6000 lbs"));
    auto* tables = bound(new TDBCheckBox(body), "dbcbTaxTables", "TABLES");
    tables->setText(QStringLiteral("Tax Tables"));
    auto* newUsed = bound(new TDBCheckBox(body), "dbcbNewCondition", "NEW_USED");
    newUsed->setText(QStringLiteral("New"));
    for (TDBCheckBox* b : {suv, tables, newUsed})
        middle->addRow(QString(), b);

    // On this form the two lists take only these keys.
    TDBComboBox::DefineTagRule(212, TDBComboBox::TKeyRule::Listed, QStringLiteral("LNPR"));
    TDBComboBox::DefineTagRule(213, TDBComboBox::TKeyRule::Listed, QStringLiteral("OP"));
    dbcboAmtType = codes("dbcboAmtType", "AMT_TYPE",
                         {{"NA No Amt Calculation", "NA"},
                          {"PP Property Placed in Service After 1986", "PP"},
                          {"RP Real Property Placed in Service Before 1987", "RP"},
                          {"LP Leased Property Placed in Service Before 1987", "LP"},
                          {"NR Nonrecovery Real Property Before 1981", "NR"},
                          {"NL Nonrecovery Leased Personal Prop Before 1981", "NL"}});
    // The tag ties the list to rule 212 above; L, N, P and R are the letters its entries begin
    // with.
    dbcboAmtType->SetTag(212);
    rightForm->addRow(QStringLiteral("Alt. Min. Tax Type"), dbcboAmtType);
    // The code is the first five characters of the text, so "2b(1) Post-1993 property" is stored
    // as "2b(1)". A new entry has to keep that shape.
    std::vector<std::pair<QString, QString>> ace;
    for (const char* t : {"2b(1) Post-1993 property", "2b(2) Post-1989, Pre-1994 property", "2b(3) Pre-1990 MACRS property",
                          "2b(4) Pre-1990 Original ACRS property", "2b(5) Property in Section 168(f)(1)-(4)",
                          "2b(6) Other Property"})
        ace.emplace_back(QString::fromLatin1(t), QString::fromLatin1(t).left(5));
    dbcboAceType = codes("dbcboAceType", "ACE_TYPE", ace);
    dbcboAceType->SetTag(213);
    rightForm->addRow(QStringLiteral("ACE Type"), dbcboAceType);
    // Starts without entries; ITCOptionFill supplies those that fit the service date.
    dbcboITCOption = codes("dbcboITCOption", "ITC_OPTION", {});
    rightForm->addRow(QStringLiteral("ITC Option"), dbcboITCOption);
    rightForm->addRow(QStringLiteral("ITC Taken "), numeric("ITCTakenEdit", "ITC_TAKEN"));
    ITCAdjBasisEdit = numeric("ITCAdjBasisEdit", "ADJUST_BAS");
    ITCAdjBasisEdit->setEnabled(false);
    rightForm->addRow(QStringLiteral("ITC Adjust Basis "), ITCAdjBasisEdit);
    // Publishes the chosen code in m_data and opens the adjusted-basis field only for option "O".
    // No selection counts as an empty code, which closes the field.
    auto itcChanged = [this] {
        const QString value =
            dbcboITCOption->currentIndex() >= 0 ? dbcboITCOption->Code(dbcboITCOption->currentIndex()) : QString();
        m_data._Itc_Option = value;
        ITCAdjBasisEdit->setEnabled(value == QLatin1String("O"));
        m_data.ITCAdjBasisEditEnabled = ITCAdjBasisEdit->isEnabled();
    };
    connect(dbcboITCOption, &QComboBox::currentIndexChanged, this, itcChanged);
    // ITCOptionFill blocks the combo's signals while it refills, so a changed index can go
    // unnoticed; leaving the field brings the shared values up to date again.
    dbcboITCOption->Events.OnExit = [itcChanged](QWidget&) { itcChanged(); };
    // The options depend on the service date, so they are refilled when its editor is done.
    connect(dbDTStart->DBEdit(), &QLineEdit::editingFinished, this, [this] { ITCOptionFill(); });
    for (int i = 0; i < 15; ++i) {
        QWidget* editor = nullptr;
        if (i < 5)
            editor = bound(new TDBEdit(body), "", kUserColumns[i]);
        else if (i < 10)
            editor = date("", kUserColumns[i]);
        else
            editor = numeric("", kUserColumns[i]);
        // Replaces the empty object name passed to the helpers above with one built from the
        // column, such as dbedtUSERDEFTEXT2.
        editor->setObjectName(QStringLiteral("dbedt") + QLatin1String(kUserColumns[i]));
        lblUserFields[size_t(i)] = new QLabel(DefaultUserCaption(i), body);
        rightForm->addRow(lblUserFields[size_t(i)], editor);
        // Kept with the label so that LoadUserLabels can change the caption and the screen-reader
        // name together.
        userFieldEditors[size_t(i)] = editor;
    }
    // Comes after the last addRow, since only rows already in the forms are named.
    for (QFormLayout* form : {left, middle, rightForm})
        NameFormEditors(form);
}

// Lays the books out as a grid: row 0 holds the description, row 1 the headings, rows 2 to 10 the
// values. Column 0 holds the row captions, and book b sits in column b + 1.
void TFormAssetsTemplates::BuildBooksPage(QWidget* tab)
{
    QWidget* page = ScrollingBody(tab);
    auto* outer = new QVBoxLayout(page);
    auto* grid = new QGridLayout;
    outer->addLayout(grid);
    outer->addStretch(1);
    tdb::DataSource* ds = &m_data.DSAssetsTemplates;
    // A second editor on the same DESCRIPT column as the general tab. It has no "book" property,
    // so DisplayBooks leaves it enabled.
    auto* desc = new TDBEdit(page);
    desc->setObjectName(QStringLiteral("dbedtDescriptionBooks"));
    desc->SetDataSource(ds);
    desc->SetDataField(QStringLiteral("DESCRIPT"));
    grid->addWidget(new QLabel(QStringLiteral("Description: "), page), 0, 0);
    grid->addWidget(desc, 0, 1, 1, 6);
    const char* const rows[9] = {"Cost", "Method", "Useful Life", "Business %", "Investment %", "Prior Accum.",
                                 "Section 179", "Convention", "Switch Year"};
    for (int r = 0; r < 9; ++r)
        grid->addWidget(new QLabel(QString::fromLatin1(rows[r]), page), r + 2, 0);
    static const std::vector<std::pair<QString, QString>> conventions = {
        {QStringLiteral("HY    Half Year"), QStringLiteral("HY")},
        {QStringLiteral("MQ   Mid Quarter"), QStringLiteral("MQ")},
        {QStringLiteral("MM   Mid Month"), QStringLiteral("MM")},
        {QStringLiteral("FHY Force Half Year"), QStringLiteral("FHY")},
        {QStringLiteral("FMQ Force Mid Quarter"), QStringLiteral("FMQ")},
        {QStringLiteral("FMM Force Mid Month"), QStringLiteral("FMM")}};
    for (int b = 0; b < 6; ++b) {
        const QString n = QString::fromLatin1(kBookNames[b]);
        const QString x = QString::fromLatin1(kSfx[b]);
        auto* head = new QLabel(QString::fromLatin1(kHeadings[b]), page);
        head->setAlignment(Qt::AlignCenter);
        grid->addWidget(head, 1, b + 1);
        // A screen reader names each editor by its book and its row, as on the asset record.
        const QString book = QString::fromLatin1(kHeadings[b]) + QLatin1Char(' ');
        // Values start at grid row 2, so grid row 4 takes rows[2], "Useful Life". Passing a row
        // outside 2 to 10 would read past the array.
        auto named = [&](QWidget* w, int row) { w->setAccessibleName(book + QString::fromLatin1(rows[row - 2])); };
        auto numeric = [&](const QString& name, const QString& column, const char* format, int row) {
            auto* e = new TDBNumericEdit(page);
            named(e, row);
            e->setObjectName(name);
            e->SetDataSource(ds);
            e->SetDataField(column);
            e->SetDisplayFormat(QString::fromLatin1(format));
            e->setAlignment(Qt::AlignRight);
            // DisplayBooks finds the editors by this property; an editor without it would stay
            // enabled for a book that is not kept.
            e->setProperty("book", b);
            grid->addWidget(e, row, b + 1);
            return e;
        };
        numeric(QStringLiteral("dbnumedt") + n + QStringLiteral("Cost"), QStringLiteral("COST_") + x, "#,##0.00", 2);
        auto* m = new TDBEdit(page);
        named(m, 3);
        m->setObjectName(QStringLiteral("btnEdit") + n + QStringLiteral("Method"));
        m->SetCharCase(TDBEdit::TCharCase::Upper);
        m->SetButtonVisible(true);
        m->SetDataSource(ds);
        m->SetDataField(QStringLiteral("METHOD_") + x);
        m->setProperty("book", b);
        // b is captured by value because the button is pressed long after the loop has ended; the
        // picker needs it to know which book it serves.
        m->OnButtonClick = [this, b](TDBEdit&) {
            TfrmDeprMethod picker(this);
            picker.fTypeDlg = 1;
            picker.SetCboMethodTypeIDX(LastMethodCategory, b);
            picker.exec();
        };
        grid->addWidget(m, 3, b + 1);
        Method[size_t(b)] = m;
        // The lives' picture of the asset's own Multi-Book page.
        numeric(QStringLiteral("dbnumedt") + n + QStringLiteral("Life"), QStringLiteral("LIFE_") + x,
                TBookExits::LifeDisplayFormat(QString()).toLatin1().constData(), 4);
        numeric(QStringLiteral("dbnumedt") + n + QStringLiteral("Bus"), QStringLiteral("BUS_") + x, "##0.00%", 5);
        numeric(QStringLiteral("dbnumedt") + n + QStringLiteral("Inv"), QStringLiteral("INV_") + x, "##0.00%", 6);
        numeric(QStringLiteral("dbnumedt") + n + QStringLiteral("Prior"), QStringLiteral("PRIOR_") + x, "#,##0.00", 7);
        // The sixth book breaks the naming pattern: its editor is dbnumedtothersec179, not
        // dbnumedtOtherSec179. Object names are case-sensitive, so a lookup has to use this
        // spelling.
        numeric(b == 5 ? QStringLiteral("dbnumedtothersec179") : QStringLiteral("dbnumedt") + n + QStringLiteral("Sec179"),
                QStringLiteral("SEC179") + x, "#,##0.00", 8);
        auto* conv = new TDBComboBox(page);
        named(conv, 9);
        conv->setObjectName(QStringLiteral("dbcbo") + n + QStringLiteral("Conv"));
        conv->SetCodes(conventions);
        conv->SetDataSource(ds);
        conv->SetDataField(QStringLiteral("CONVID_") + x);
        conv->setProperty("book", b);
        grid->addWidget(conv, 9, b + 1);
        numeric(QStringLiteral("dbnumedt") + n + QStringLiteral("SwYr"), QStringLiteral("SYEAR_") + x, "####0", 10);
    }
    // The six book columns share the spare width equally, and the captions in column 0 keep their
    // natural width.
    for (int c = 1; c <= 6; ++c)
        grid->setColumnStretch(c, 1);
}

// ---------------------------------------------------------------- host of the query events

bool TFormAssetsTemplates::SaveEnabled() const { return btnSave->isEnabled(); }
void TFormAssetsTemplates::SetSaveEnabled(bool enabled) { btnSave->setEnabled(enabled); }
// A property that was never set reads as 0, so the tag counts as clear before the first cancel.
int TFormAssetsTemplates::CancelTag() const { return btnCancel->property("Tag").toInt(); }
// The form sets 1 around its own cancels and deletes and 0 afterwards, which lets code that runs
// during them see that the user asked for it.
void TFormAssetsTemplates::SetCancelTag(int tag) { btnCancel->setProperty("Tag", tag); }
void TFormAssetsTemplates::SetGridEnabled(bool enabled) { sDBGridAssetsTemplate->setEnabled(enabled); }
QString TFormAssetsTemplates::TemplateName() const { return dbedtTemplateName->text(); }

bool TFormAssetsTemplates::Editing() const
{
    const tdb::Query& q = m_data.absQAssetsTemplates;
    // Active is tested first, so a closed query counts as not editing.
    return q.Active() && IsEditing(q);
}

void TFormAssetsTemplates::UpdateButtons()
{
    // Everything goes off first, so a closed database or query leaves no button usable when the
    // method returns early.
    for (QPushButton* b : {btnDelete, btnSave, btnCancel, btnAdd})
        b->setEnabled(false);
    const tdb::Query& q = m_data.absQAssetsTemplates;
    if (!m_data.absCompanyDB.IsOpen() || !q.Active())
        return;
    const bool any = !q.IsEmpty();
    btnDelete->setEnabled(any);
    btnSave->setEnabled(Editing());
    // Save and Cancel are enabled together during an edit, and New only outside one.
    btnCancel->setEnabled(btnSave->isEnabled());
    btnAdd->setEnabled(!btnSave->isEnabled());
    // Without templates there is no record for the editors to show, so the right side is hidden.
    pnlRight->setVisible(any);
}

void TFormAssetsTemplates::LoadUserLabels()
{
    if (!m_data.absCompanyDB.IsOpen())
        return;
    try {
        tdb::Table& c = m_data.absTblClient;
        // The captions live in the client table, which may not have been opened yet.
        if (!c.Active())
            c.Open();
        for (int i = 0; i < 15; ++i) {
            tdb::Field* f = c.FindField(QString::fromLatin1(kUserLabels[i]));
            // A missing column and an empty caption are treated alike: both fall back to the
            // default, such as "User-Defined Text 1".
            const QString text = f ? f->AsString() : QString();
            lblUserFields[size_t(i)]->setText(text.isEmpty() ? DefaultUserCaption(i) : text);
            NameEditor(userFieldEditors[size_t(i)], lblUserFields[size_t(i)]->text());
        }
    } catch (const std::exception& e) {
        // Only logged, because the window works with the captions it already has.
        WriteLog(QStringLiteral("TFormAssetsTemplates.LoadUserLabels ERROR : ") + messageOf(e));
    }
}

void TFormAssetsTemplates::ShowTemplates()
{
    tdb::Query& q = m_data.absQAssetsTemplates;
    try {
        // Closing and reopening makes the query read the templates afresh each time the window is
        // called up.
        q.Close();
        q.Open();
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("TFormAssetsTemplates.ShowTemplates ERROR : ") + messageOf(e));
        ShowAppMessage(messageOf(e), MB_ICONERROR);
        // Without an open query the window is not shown at all.
        return;
    }
    UpdateButtons();
    LoadUserLabels();
    exec();
}

// ---------------------------------------------------------------- showing

void TFormAssetsTemplates::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    const tdb::Query& q = m_data.absQAssetsTemplates;
    pnlRight->setVisible(q.Active() && !q.IsEmpty());
    DisplayBooks();
    // The lists are filled on showing, so entries added elsewhere since the last time appear.
    for (TPickListCombo* c : {dbcbGroup, dbcbLoc, dbcbDept, dbcbPP, dbcbGLExp, dbcbGLAsset, dbcbGLAccum})
        c->dbcbFill();
    ITCOptionFill();
    // A null position means none has been stored, and the window is left where Qt puts it.
    if (TAppProps* p = AppProps(); p && !p->AssetTemplateWindowPos.isNull())
        move(p->AssetTemplateWindowPos);
    sDBGridAssetsTemplate->setFocus();
    TimerButtonTemplates.start();
    // The window opens on the Multi-Book tab; btnAddClick switches to the general tab, where the
    // name is entered.
    pcTemplate->setCurrentIndex(1);
}

void TFormAssetsTemplates::DisplayBooks()
{
    const TBookFlags& f = m_data.BookFlags;
    // The flags stand in the order of kSfx, so that the "book" number of an editor finds the right
    // one.
    const bool kept[6] = {f.Tax, f.Amt, f.Fin, f.Ace, f.St, f.Ot};
    // Searches the page's whole widget tree, since the editors sit inside the scroll area. Widgets
    // without the property, such as labels, are left alone.
    for (QWidget* w : pcTemplate->widget(1)->findChildren<QWidget*>()) {
        const QVariant book = w->property("book");
        if (book.isValid())
            w->setEnabled(kept[book.toInt()]);
    }
}

void TFormAssetsTemplates::ITCOptionFill()
{
    tdb::Query& q = m_data.absQAssetsTemplates;
    try {
        // Stays an invalid date when there is no current template; the options are then those
        // ItcPeriodOf gives for no date.
        QDate serv;
        if (q.Active() && !q.IsEmpty())
            if (tdb::Field* f = q.FindField(QStringLiteral("SERV_DATE")))
                serv = f->AsDate();
        ITC_Opt = ItcPeriodOf(serv);
        // Both the editor's own events and its Qt signals are silenced until the end of the block.
        // Otherwise the refill would look like a choice by the user and itcChanged would overwrite
        // the shared option.
        TEditorEventsGuard quiet({&dbcboITCOption->Events});
        const QSignalBlocker block(dbcboITCOption);
        SetItcOptions(dbcboITCOption, ITC_Opt);
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("TFormAssetsTemplates.ITCOptionFill ERROR : ") + messageOf(e));
    }
}

void TFormAssetsTemplates::TimerButtonTemplatesTimer()
{
    const tdb::Query& q = m_data.absQAssetsTemplates;
    // UpdateButtons does not enable this button, so it can follow a change in the templates up to
    // one second late.
    btnCreateNewAsset->setEnabled(q.Active() && !q.IsEmpty());
}

// ---------------------------------------------------------------- lists

void TFormAssetsTemplates::PickListExit(TPickListCombo* combo)
{
    const TPickList* list = combo->List();
    tdb::Query& q = m_data.absQAssetsTemplates;
    // Without a list definition or an open query there is nothing to compare the value with.
    if (!list || !q.Active())
        return;
    try {
        tdb::Field& f = q.FieldByName(combo->DataField());
        QString value = f.AsString();
        if (list->gl) {
            // A G/L entry can hold more than the account itself; ExtractcbValue takes the account
            // out. The field is written only during an edit and only when the text really changes,
            // so merely leaving the combo does not alter a template.
            const QString account = ExtractcbValue(value);
            if (IsEditing(q) && account != value)
                f.SetAsString(account);
            value = account;
        }
        if (value.isEmpty())
            return;
        // SQL does not accept table or column names as parameters, so these come from the list's
        // definition and go into the text, while the typed value is bound.
        const QString table = QLatin1String(list->table);
        const QString key = QLatin1String(list->keyColumn);
        const bool listed = m_data.absCompanyDB
                                .ScalarValue(QStringLiteral("select count(*) from %1 where \"%2\" = ? collate nocase").arg(table, key),
                                             tdb::Params::Positional({value}))
                                .toInt() > 0;
        if (listed)
            return;
        // The value the stored template holds (a new template has none).
        QString oldText;
        // The query already holds the new text, so the old one is read from the stored row by its
        // AID. A record being inserted has no stored row, and oldText stays empty.
        if (q.State() == tdb::DataSetState::Edit)
            oldText = m_data.absCompanyDB
                          .ScalarValue(QStringLiteral("select \"%1\" from tblAssetsTemplates where AID = ?")
                                           .arg(QLatin1String(list->assetColumn)),
                                       tdb::Params::Positional({q.FieldByName(QStringLiteral("AID")).AsInteger()}))
                          .toString();
        if (list->gl)
            oldText = ExtractcbValue(oldText);
        // Two questions in turn. With "Office" stored and an unlisted "Offices" typed, the user is
        // first asked to change the existing entries; answering No leads to the offer to create
        // "Offices". Without an old value only the second question comes.
        if (!oldText.isEmpty() && oldText != value &&
            ShowAppMessage(QStringLiteral("\"%1\" was modifed to \"%2\",\rModify all existing entries?\rPlease note this "
                                          "requires you to save the current asset.")
                               .arg(oldText, value),
                           MB_YESNO | MB_ICONQUESTION) == IDYES) {
            ModifyFieldValue(m_data, *list, oldText, value);
            // A refresh during an edit would disturb the pending input, so it is done only outside
            // one.
            if (!IsEditing(q))
                q.Refresh();
        } else if (ShowAppMessage(QStringLiteral("\"%1\" was not found, Create a new entry?").arg(value),
                                  MB_YESNO | MB_ICONQUESTION) == IDYES) {
            m_data.absCompanyDB.Execute(QStringLiteral("insert into %1 (\"%2\") values (?)").arg(table, key),
                                        tdb::Params::Positional({value}));
        }
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("TFormAssetsTemplates.cbdbExit ERROR : ") + messageOf(e));
        ShowAppMessage(messageOf(e), MB_ICONERROR);
    }
    // Reached after an error too, so the combo shows the list as it is now.
    combo->dbcbFill();
}

void TFormAssetsTemplates::OpenPickList(int listType, const QString& caption, TPickListCombo* combo)
{
    if (!m_data.absCompanyDB.IsOpen())
        return;
    EditComboList(this, m_data, listType, caption, combo, QStringLiteral("TFormAssetsTemplates.OpenPickList"), 1, false);
}

// ---------------------------------------------------------------- buttons

void TFormAssetsTemplates::btnAddClick()
{
    tdb::Query& q = m_data.absQAssetsTemplates;
    try {
        if (q.Active())
            q.Append();
    } catch (const std::exception& e) {
        // An AbortError means the new record was refused on purpose and has been dealt with, so no
        // second message follows.
        if (!dynamic_cast<const tdb::AbortError*>(&e))
            ShowAppMessage(messageOf(e), MB_ICONERROR);
    }
    UpdateButtons();
    // UpdateButtons may just have hidden the panel because there were no templates; the new record
    // needs it.
    pnlRight->setVisible(true);
    pcTemplate->setCurrentIndex(0);
    dbedtTemplateName->setFocus();
}

// True means the caller may go on: the template was saved or there was nothing to save. False
// means the edit is still open, and the callers keep the window for the user.
bool TFormAssetsTemplates::btnSaveClick()
{
    tdb::Query& q = m_data.absQAssetsTemplates;
    if (!Editing())
        return true;
    // The focused editor hands its text over first.
    if (QWidget* focused = focusWidget(); focused && pnlRight->isAncestorOf(focused))
        btnSave->setFocus();
    // Moving the focus runs the exit handlers of the editor that had it, and these may have ended
    // the edit, so the state is tested again.
    if (!Editing())
        return true;
    // A name made only of spaces is refused like an empty one.
    if (q.FieldByName(QStringLiteral("Template_Name")).AsString().trimmed().isEmpty()) {
        ShowMessageDlg(QStringLiteral("Cannot save template without a Template Name. Please try again and enter a name "
                                      "in the Template Name field."),
                       TMsgDlgType::mtError, mbOK);
        return false;
    }
    try {
        // An expensed template skips the check on useful lives altogether.
        if (!q.FieldByName(QStringLiteral("EXPENSED")).AsBoolean()) {
            tdb::Table& c = m_data.absTblClient;
            if (!c.Active())
                c.Open();
            // One message naming every book short of a life, and the template stays unsaved.
            QStringList books;
            for (const char* x : kSfx) {
                const QString s = QString::fromLatin1(x);
                // A book is reported only when the client keeps it, its life is below 1 and its
                // method is not a manual one. A life of 0.5 is reported, 1 passes.
                if (c.FieldByName(QStringLiteral("OPT_BK_") + s).AsBoolean() &&
                    q.FieldByName(QStringLiteral("LIFE_") + s).AsFloat() < 1 &&
                    !entry::IsManualMethod(q.FieldByName(QStringLiteral("METHOD_") + s).AsString()))
                    books << s;
            }
            if (!books.isEmpty()) {
                // The books are joined with commas and a final "and": TAX, AMT and ST become "TAX,
                // AMT and ST Books needs".
                ShowInfoMessage(QStringLiteral("Useful Life in ") +
                                (books.size() == 1 ? books.front() + QStringLiteral(" Book needs")
                                                   : QStringList(books.mid(0, books.size() - 1)).join(QStringLiteral(", ")) +
                                                         QStringLiteral(" and ") + books.back() +
                                                         QStringLiteral(" Books needs")) +
                                QStringLiteral(" to be 1 year or greater. Please correct."));
                UpdateButtons();
                return false;
            }
        }
        q.Post();
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("TFormAssetsTemplates.btnSaveClick ERROR : ") + messageOf(e));
        // An abort is logged but not shown; in both cases the result is false and the edit is not
        // taken as saved.
        if (!dynamic_cast<const tdb::AbortError*>(&e))
            ShowAppMessage(messageOf(e), MB_ICONERROR);
        UpdateButtons();
        return false;
    }
    btnSave->setEnabled(false);
    btnCancel->setEnabled(false);
    UpdateButtons();
    return true;
}

void TFormAssetsTemplates::btnCancelClick()
{
    // Set before Cancel so that code running during it can read the tag, and cleared at the end
    // even when Cancel throws, because the exception is caught in between.
    SetCancelTag(1);
    try {
        if (Editing())
            m_data.absQAssetsTemplates.Cancel();
    } catch (const std::exception& e) {
        ShowAppMessage(messageOf(e), MB_ICONERROR);
    }
    btnSave->setEnabled(false);
    UpdateButtons();
    SetCancelTag(0);
}

void TFormAssetsTemplates::btnDeleteClick()
{
    tdb::Query& q = m_data.absQAssetsTemplates;
    if (!q.Active() || q.IsEmpty())
        return;
    // Read before the question, while the record is still current.
    const QString name = q.FieldByName(QStringLiteral("Template_Name")).AsString();
    if (ShowMessageDlg(QStringLiteral("Delete Template ") + name + QStringLiteral("\r\rAre you sure? (This can not be undone)"),
                       TMsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel) != mrYes)
        return;
    SetCancelTag(1);
    try {
        // A template still being inserted is not in the table, so dropping the insert is the whole
        // deletion. A stored one under edit has its edit cancelled first and is then deleted.
        if (q.State() == tdb::DataSetState::Insert) {
            q.Cancel();
        } else {
            if (q.State() == tdb::DataSetState::Edit)
                q.Cancel();
            q.Delete();
        }
    } catch (const std::exception& e) {
        ShowAppMessage(messageOf(e), MB_ICONERROR);
    }
    SetCancelTag(0);
    UpdateButtons();
}

void TFormAssetsTemplates::CopyTemplateToAsset(TZelqData& data)
{
    tdb::Query& t = data.absQAssetsTemplates;
    tdb::Table& a = data.absTblAssets;
    // The asset must already be open for input; this method neither starts the record nor posts
    // it, which leaves the user free to go on editing.
    if (!a.Active() || !IsEditing(a))
        throw EAppError(QStringLiteral("No new asset to fill from the template."));
    // Everything is read first: a template value that cannot be read stops before the
    // asset is touched. The writes go in the order the template lists them.
    std::vector<std::pair<tdb::Field*, QVariant>> values;
    for (const TCopyColumn& c : CopyColumns()) {
        // Columns missing on either side are skipped, so the two tables need not match exactly.
        tdb::Field* from = t.FindField(c.column);
        tdb::Field* to = a.FindField(c.column);
        if (!from || !to)
            continue;
        if (c.kind == TCopyKind::Date) {
            // A date the template lacks is not written, so the asset keeps whatever it already has
            // there. An empty Plain number or text, in contrast, clears the asset's field.
            const QDate d = from->AsDate();
            // Only dates after 30 December 1899 (the old zero date) are taken.
            if (!d.isValid() || d <= QDate(1899, 12, 30))
                continue;
            values.emplace_back(to, d);
        } else {
            // The asset's field type decides how the value is read. Numbers and texts keep null
            // apart from 0 and "", while a Boolean is always given a definite value.
            switch (to->DataType()) {
            case tdb::FieldType::Float:
            case tdb::FieldType::Currency:
                values.emplace_back(to, from->IsNull() ? QVariant() : QVariant(from->AsFloat()));
                break;
            case tdb::FieldType::Boolean:
                values.emplace_back(to, from->AsBoolean());
                break;
            default:
                values.emplace_back(to, from->IsNull() ? QVariant() : QVariant(from->AsString()));
                break;
            }
        }
    }
    for (auto& [field, value] : values) {
        // An empty QVariant stands for null and has to go through Clear.
        if (value.isNull() || !value.isValid())
            field->Clear();
        else
            field->SetValue(value);
    }
}

void TFormAssetsTemplates::btnCreateNewAssetClick()
{
    WriteLog(QStringLiteral("TFormAssetsTemplates.btnCreateNewAssetClick BEGIN"));
    // A pending template is saved first; a refused save keeps the form for the user to finish.
    if (btnSave->isEnabled() && Editing() && !btnSaveClick())
        return;
    tdb::Table& a = m_data.absTblAssets;
    try {
        // The callback may be unset. The copy then goes ahead only if an asset is already being
        // edited; otherwise CopyTemplateToAsset throws and the handler below reports it.
        if (PressMainAdd)
            PressMainAdd();
        CopyTemplateToAsset(m_data);
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("TFormAssetsTemplates.btnCreateNewAssetClick ERROR : ") + messageOf(e));
        // All or nothing: a half-copied asset is not left for the user to save.
        try {
            // Only a newly inserted asset is cancelled; the state test spares an existing one that
            // was merely open for editing.
            if (a.Active() && a.State() == tdb::DataSetState::Insert)
                a.Cancel();
        } catch (const std::exception& cancelError) {
            // A failing Cancel is only logged, so the message below still gives the first error.
            WriteLog(QStringLiteral("TFormAssetsTemplates.btnCreateNewAssetClick ERROR : ") + messageOf(cancelError));
        }
        Host().UpdateButtons();
        ShowAppMessage(messageOf(e), MB_ICONERROR);
    }
    // The window closes whether or not the copy worked; after a failure the user has already seen
    // the message.
    FormClose();
    // While this is set, reject and closeEvent pass straight to QDialog and ask nothing.
    m_closing = true;
    accept();
    m_closing = false;
    WriteLog(QStringLiteral("TFormAssetsTemplates.btnCreateNewAssetClick END"));
}

void TFormAssetsTemplates::btnCloseCancelClick()
{
    tdb::Query& q = m_data.absQAssetsTemplates;
    if (!Editing()) {
        // With no edit open this cancels nothing and only brings the buttons up to date.
        btnCancelClick();
    } else {
        const QString name = q.FieldByName(QStringLiteral("Template_Name")).AsString();
        // There is no Cancel answer here: anything but Yes drops the changes and closes the
        // window.
        const int answer = ShowMessageDlg(QStringLiteral("Template \"") + name + QStringLiteral("\" not saved ") +
                                              QStringLiteral("\r\rSave template?"),
                                          TMsgDlgType::mtConfirmation, mbYes | mbNo);
        if (answer == mrYes) {
            // The input is kept when the save is refused.
            if (!btnSaveClick())
                return;
            btnCancelClick();
        } else {
            btnCancelClick();
        }
    }
    FormClose();
    m_closing = true;
    // Calls the base version directly, because the class's own reject leads back to this method.
    QDialog::reject();
    m_closing = false;
}

// QDialog calls this for the Escape key as well, so leaving that way raises the same question
// about unsaved input as the Close button.
void TFormAssetsTemplates::reject()
{
    if (m_closing) {
        QDialog::reject();
        return;
    }
    btnCloseCancelClick();
}

void TFormAssetsTemplates::closeEvent(QCloseEvent* event)
{
    // Nothing is asked when another method is already closing the window or it is not on screen.
    if (m_closing || !isVisible()) {
        QDialog::closeEvent(event);
        return;
    }
    if (btnSave->isEnabled() && Editing()) {
        if (ShowAppMessage(QStringLiteral("Do you want to save changes to template?"), MB_YESNO | MB_ICONQUESTION) ==
            IDYES) {
            if (!btnSaveClick()) {
                // A refused save keeps the window open with the user's input.
                event->ignore();
                return;
            }
        } else {
            btnCancelClick();
        }
    }
    FormClose();
    // While the window is visible the base version calls the virtual reject, which runs
    // btnCloseCancelClick. The edit has been saved or cancelled above, so no second question
    // follows, and running FormClose again merely stores the same position.
    QDialog::closeEvent(event);
}

void TFormAssetsTemplates::FormClose()
{
    TimerButtonTemplates.stop();
    // The position is taken before the window goes away, and showEvent uses it the next time.
    if (TAppProps* p = AppProps())
        p->AssetTemplateWindowPos = pos();
}
