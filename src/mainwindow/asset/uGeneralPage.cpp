/*
 * Builds the general page of an asset inside a scroll area, with its editors tied to columns of
 * the asset table and grouped into titled or plain panels. Small helpers make each kind of widget,
 * name it and bind it; the constructor calls them panel by panel, stores the pointers in the
 * public members and places the panels on one grid. No signal is connected here, so the buttons
 * and caption links do nothing until their handlers are attached from outside. Key rules are kept
 * apart from the widgets: DefineKeyRules registers them by Tag number, and the code lists refer to
 * them by that number.
 */
#include "mainwindow/asset/uGeneralPage.h"

#include "mainwindow/asset/uPickListCombo.h"
#include "platform/widgets/DBEditDateTimePicker.h"
#include "platform/widgets/DBEditors.h"
#include "store/uAppData.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Works for any editor class that takes a parent widget and has SetDataSource and SetDataField.
// The editor is given the address of data.dsAssets, so every editor made here works on the same
// data source. The name and column are QString because the custom fields put theirs together at
// run time.
template <class T>
T* bound(TZelqData& data, QWidget* parent, const QString& name, const QString& column)
{
    auto* e = new T(parent);
    e->setObjectName(name);
    e->SetDataSource(&data.dsAssets);
    e->SetDataField(column);
    return e;
}

// Binds in the same steps as bound(), for the date columns.
TDBEditDateTimePicker* datePicker(TZelqData& data, QWidget* parent, const QString& name, const QString& column)
{
    auto* e = new TDBEditDateTimePicker(parent);
    e->setObjectName(name);
    e->SetDataSource(&data.dsAssets);
    e->SetDataField(column);
    return e;
}

// Unlike bound(), this passes the data object and the column to the combo's constructor and sets
// no data source itself.
TPickListCombo* pickList(TZelqData& data, QWidget* parent, const char* name, const char* column)
{
    auto* c = new TPickListCombo(data, QString::fromLatin1(column), parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

// Each item pairs the caption shown with the code for the column. The tag is set twice: SetTag
// names the number used by the key rules, and the dynamic property "Tag" holds the same number
// under a name that can be read from any QObject. A caller may overwrite the property afterwards
// without touching the first.
TDBComboBox* codes(TZelqData& data, QWidget* parent, const char* name, const char* column, int tag,
                   const std::vector<std::pair<QString, QString>>& items)
{
    auto* c = bound<TDBComboBox>(data, parent, name, column);
    c->SetTag(tag);
    c->setProperty("Tag", tag);
    c->SetCodes(items);
    return c;
}

// The exact caption "..." selects the narrow form: the text's width in the button's font plus 24
// pixels. Any other caption leaves the width to the layout.
QPushButton* button(QWidget* parent, const char* name, const char* caption)
{
    auto* b = new QPushButton(QString::fromLatin1(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    // A list's "..." button is as wide as its text needs, not as wide as a command button.
    if (qstrcmp(caption, "...") == 0)
        b->setFixedWidth(b->fontMetrics().horizontalAdvance(b->text()) + 24);
    return b;
}

// The buddy ties the label to its editor: an ampersand in a caption would become a shortcut that
// moves the focus there, so a literal one has to be doubled.
QLabel* label(QWidget* parent, const QString& caption, QWidget* buddy)
{
    auto* l = new QLabel(caption, parent);
    l->setBuddy(buddy);
    return l;
}

// An empty title gives a frame without a heading, as the dates, credit and account panels use it.
QGroupBox* panel(QWidget* parent, const char* name, const QString& title)
{
    auto* g = new QGroupBox(title, parent);
    g->setObjectName(QString::fromLatin1(name));
    return g;
}

} // namespace

// The letters of a rule are the first letters of the captions in the list with that Tag, each
// given once. Tag 10, for example, has captions starting with NA, PP, RP, LP, NR and NL, which
// gives "LNPR". A caption added with a new first letter needs that letter here too.
void TGeneralPage::DefineKeyRules()
{
    using R = TDBComboBox::TKeyRule;
    TDBComboBox::DefineTagRule(6, R::Listed, QStringLiteral("EFLMNRS"));
    TDBComboBox::DefineTagRule(9, R::Listed, QStringLiteral("ANOT"));
    TDBComboBox::DefineTagRule(10, R::Listed, QStringLiteral("LNPR"));
    // Tag 18 (the investment credit) takes the keys of the period shown (ITCOptionFill).
    TDBComboBox::DefineTagRule(18, R::Listed, QStringLiteral("DOT"));
}

TGeneralPage::TGeneralPage(TZelqData& d, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("GeneralPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    // Lets the body grow with the scroll area; without it the body would keep its own size and the
    // column stretches below would have no effect on a wide window.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* body = new QWidget(scroll);
    scroll->setWidget(body);
    // The grid has three columns. Asset Info lies in row 0 over columns 0 and 1; the dates panel
    // is in row 1 and the credit panel in row 2 of column 0; Tax Info fills rows 1 and 2 of column
    // 1; the accounts take rows 0 to 2 of column 2. Custom Fields runs across row 3, and row 4
    // stays empty.
    auto* grid = new QGridLayout(body);

    // ---- Asset Info
    QGroupBox* info = panel(body, "pnlAssetInfo", QStringLiteral("Asset Info"));
    auto* infoForm = new QFormLayout(info);
    dbedtAssetID = bound<TDBEdit>(d, info, "dbedtAssetID", "ASSET_ID");
    dbedtAssetID->setMaxLength(10);
    dbedtDescription = bound<TDBEdit>(d, info, "dbedtDescription", "DESCRIPT");
    infoForm->addRow(label(info, QStringLiteral("Asset ID: "), dbedtAssetID), dbedtAssetID);
    infoForm->addRow(label(info, QStringLiteral("Description: "), dbedtDescription), dbedtDescription);
    grid->addWidget(info, 0, 0, 1, 2);

    // ---- dates, lists, vendor and disposal
    QGroupBox* lists = panel(body, "pnlDates", QString());
    auto* listForm = new QFormLayout(lists);
    dbDTStart = datePicker(d, lists, "dbDTStart", "SERV_DATE");
    dbdtAcquired = datePicker(d, lists, "dbdtAcquired", "Acquired");
    dbcbGroup = pickList(d, lists, "dbcbGroup", "AGROUP");
    dbcbLoc = pickList(d, lists, "dbcbLoc", "LOCATION");
    dbcbDept = pickList(d, lists, "dbcbDept", "Department");
    btnGroup = button(lists, "btnGroup", "...");
    btnGroup->setToolTip(QStringLiteral("Edit Group List"));
    btnLoc = button(lists, "btnLoc", "...");
    btnLoc->setToolTip(QStringLiteral("Edit Location List"));
    // ---- user fields: list buttons
    btnDept = button(lists, "btnDept", "...");
    btnDept->setToolTip(QStringLiteral("Edit Department List"));
    // ---- end user fields
    auto withButton = [lists](QWidget* editor, QPushButton* b) {
        auto* row = new QWidget(lists);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        // The stretch of 1 gives the editor all the spare width, while the button keeps its fixed
        // one.
        h->addWidget(editor, 1);
        if (b)
            h->addWidget(b);
        return row;
    };
    VendorEdit = bound<TDBEdit>(d, lists, "VendorEdit", "SEC_VENDOR");
    SerNumEdit = bound<TDBEdit>(d, lists, "SerNumEdit", "SERIAL_NUM");
    edInvoice = bound<TDBEdit>(d, lists, "edInvoice", "InvoiceNumber");
    edDisposeDate = datePicker(d, lists, "edDisposeDate", "DISP_DATE");
    SalesPriceEdit = bound<TDBNumericEdit>(d, lists, "SalesPriceEdit", "SALE_PRICE");
    SaleExpenseEdit = bound<TDBNumericEdit>(d, lists, "SaleExpenseEdit", "SaleExpense");
    btnPartial = button(lists, "btnPartial", "Partial Disposals");
    btnViewDisp = button(lists, "btnViewDisp", "View Disposals");
    listForm->addRow(label(lists, QStringLiteral("Service Date"), dbDTStart), dbDTStart);
    listForm->addRow(label(lists, QStringLiteral("Acquired Date"), dbdtAcquired), dbdtAcquired);
    listForm->addRow(label(lists, QStringLiteral("Group"), dbcbGroup), withButton(dbcbGroup, btnGroup));
    listForm->addRow(label(lists, QStringLiteral("Location"), dbcbLoc), withButton(dbcbLoc, btnLoc));
    listForm->addRow(label(lists, QStringLiteral("Department"), dbcbDept), withButton(dbcbDept, btnDept));
    listForm->addRow(label(lists, QStringLiteral("Vendor"), VendorEdit), VendorEdit);
    listForm->addRow(label(lists, QStringLiteral("Serial Number"), SerNumEdit), SerNumEdit);
    listForm->addRow(label(lists, QStringLiteral("Invoice Number"), edInvoice), edInvoice);
    listForm->addRow(label(lists, QStringLiteral("Disposal Date "), edDisposeDate), edDisposeDate);
    listForm->addRow(label(lists, QStringLiteral("Sales Price"), SalesPriceEdit), SalesPriceEdit);
    listForm->addRow(label(lists, QStringLiteral("Sale Expense"), SaleExpenseEdit), SaleExpenseEdit);
    auto* dispButtons = new QWidget(lists);
    auto* dispRow = new QHBoxLayout(dispButtons);
    dispRow->setContentsMargins(0, 0, 0, 0);
    dispRow->addWidget(btnPartial);
    dispRow->addWidget(btnViewDisp);
    // Takes up the rest of the row, so that the two buttons stay at the left at their natural
    // width.
    dispRow->addStretch(1);
    listForm->addRow(QString(), dispButtons);
    grid->addWidget(lists, 1, 0);

    // ---- investment credit
    QGroupBox* itc = panel(body, "pnlITC", QString());
    auto* itcForm = new QFormLayout(itc);
    // Starts without items because the choices depend on the period of the service date;
    // SetItcOptions puts in the items of one period.
    dbcboITCOption = codes(d, itc, "dbcboITCOption", "ITC_OPTION", 18, {});
    ITCTakenEdit = bound<TDBNumericEdit>(d, itc, "ITCTakenEdit", "ITC_TAKEN");
    ITCAdjBasisEdit = bound<TDBNumericEdit>(d, itc, "ITCAdjBasisEdit", "ADJUST_BAS");
    // Starts disabled, and nothing on this page enables it.
    ITCAdjBasisEdit->setEnabled(false);
    itcForm->addRow(label(itc, QStringLiteral("ITC Option"), dbcboITCOption), dbcboITCOption);
    itcForm->addRow(label(itc, QStringLiteral("ITC Taken "), ITCTakenEdit), ITCTakenEdit);
    itcForm->addRow(label(itc, QStringLiteral("ITC Adjust Basis "), ITCAdjBasisEdit), ITCAdjBasisEdit);
    grid->addWidget(itc, 2, 0);

    // ---- Tax Info
    QGroupBox* tax = panel(body, "pnlTaxInfo", QStringLiteral("Tax Info"));
    auto* taxForm = new QFormLayout(tax);
    btnEditTaxClass = bound<TDBEdit>(d, tax, "btnEditTaxClass", "TAX_CLASS");
    btnEditTaxClass->SetCharCase(TDBEdit::TCharCase::Upper);
    btnEditTaxClass->SetButtonVisible(true);
    // The two lists whose shared Tags name no key of their own items take their items'
    // first letters (Tag 0).
    dbcboTaxPropertyType = codes(d, tax, "dbcboTaxPropertyType", "TaxPropertyType", 0,
                                 {{"1245 Tangible Trade or Business Property", "1245"},
                                  {"1250 Real Trade or Business Property", "1250"},
                                  {"Other Than Section 1245 or 1250 Property", "OT12451250"}});
    // Changes only the dynamic property; the number given to SetTag stays 0. With SetTag(10) the
    // list would fall under the rule "LNPR", and none of its captions begins with one of those
    // letters.
    dbcboTaxPropertyType->setProperty("Tag", 10);
    dbcboTaxDisposalType = codes(d, tax, "dbcboTaxDisposalType", "TaxDisposalType", 0,
                                 {{"Sale", "Sale"},
                                  {"Exchange", "Exchange"},
                                  {"Involuntary Conversion Other than Casualty or Theft", "InvConv"},
                                  {"Casualty or Theft", "InvConvCT"},
                                  {"Like Kind Exchange", "LKExchange"},
                                  {"Installment Sale", "InstallmentSale"}});
    // The ACE list below has the same property value, 11, so this number does not identify a
    // single combo.
    dbcboTaxDisposalType->setProperty("Tag", 11);
    dbcboListedProp = codes(d, tax, "dbcboListedProp", "LIST_PROP", 9,
                            {{"No", "N"}, {"Auto", "A"}, {"Truck or Van", "T"}, {"Other", "O"}});
    // "RP " carries its trailing blank, as the other code lists do; the asset's column holds
    // two characters, so "RP" is what is stored (and what every reader compares, trimmed).
    dbcboAmtType = codes(d, tax, "dbcboAmtType", "AMT_TYPE", 10,
                         {{"NA No Amt Calculation", "NA"},
                          {"PP Property Placed in Service After 1986", "PP"},
                          {"RP Real Property Placed in Service Before 1987", "RP "},
                          {"LP Leased Property Placed in Service Before 1987", "LP"},
                          {"NR Nonrecovery Real Property Before 1981", "NR"},
                          {"NL Nonrecovery Leased Personal Prop Before 1981", "NL"}});
    std::vector<std::pair<QString, QString>> ace;
    for (const char* t : {"2b(1) Post-1993 property", "2b(2) Post-1989, Pre-1994 property",
                          "2b(3) Pre-1990 MACRS property", "2b(4) Pre-1990 Original ACRS property",
                          "2b(5) Property in Section 168(f)(1)-(4)", "2b(6) Other Property"}) {
        const QString text = QString::fromLatin1(t);
        // The code is cut from the caption: "2b(1) Post-1993 property" gives "2b(1)". Rewording
        // the first five characters of a caption therefore changes the code that goes with it.
        ace.emplace_back(text, text.left(5));
    }
    dbcboAceType = codes(d, tax, "dbcboAceType", "ACE_TYPE", 0, ace);
    dbcboAceType->setProperty("Tag", 11);
    // Bound to PERSONAL_P, the same column as the pick list dbcbPP below, which is the one placed
    // in the form.
    dbcboPersProp = codes(d, tax, "dbcboPersProp", "PERSONAL_P", 6,
                          {{"Not Applicable", "N/A"},
                           {"Machinery & Equipment", "PPME"},
                           {"Furniture & Fixtures", "PPFF"},
                           {"Small Tools & Supplies", "PPSS"},
                           {"Real Estate", "RE"},
                           {"Leased Property", "LP"},
                           {"Exempt Property", "EP"}});
    dbcboPersProp->setEnabled(false);
    // This combo is in no layout, so if shown it would lie over the panel's other widgets. The
    // explicit hide also keeps it hidden when the page itself is shown.
    dbcboPersProp->hide();
    dbcbPP = pickList(d, tax, "dbcbPP", "PERSONAL_P");
    RzDBCBSect179LimSUV = bound<TDBCheckBox>(d, tax, "RzDBCBSect179LimSUV", "SECT179LIMITSUV");
    RzDBCBSect179LimSUV->setText(QStringLiteral("SUV over 6000 lbs"));
    dbcbTaxTables = bound<TDBCheckBox>(d, tax, "dbcbTaxTables", "TABLES");
    dbcbTaxTables->setText(QStringLiteral("Tax Tables"));
    dbcbNewCondition = bound<TDBCheckBox>(d, tax, "dbcbNewCondition", "NEW_USED");
    dbcbNewCondition->setText(QStringLiteral("New"));
    taxForm->addRow(label(tax, QStringLiteral("Tax Class"), btnEditTaxClass), btnEditTaxClass);
    taxForm->addRow(label(tax, QStringLiteral("Tax Property Type"), dbcboTaxPropertyType), dbcboTaxPropertyType);
    taxForm->addRow(label(tax, QStringLiteral("Tax Disposal Type"), dbcboTaxDisposalType), dbcboTaxDisposalType);
    taxForm->addRow(label(tax, QStringLiteral("Listed Property"), dbcboListedProp), dbcboListedProp);
    taxForm->addRow(label(tax, QStringLiteral("Alt. Min. Tax Type"), dbcboAmtType), dbcboAmtType);
    taxForm->addRow(label(tax, QStringLiteral("ACE Type "), dbcboAceType), dbcboAceType);
    // ---- user fields: list buttons
    btnPP = button(tax, "btnPP", "...");
    btnPP->setToolTip(QStringLiteral("Edit Personal Property List"));
    // The same arrangement as withButton makes, built by hand because that lambda creates its rows
    // as children of the dates panel.
    auto* ppRow = new QWidget(tax);
    auto* ppBox = new QHBoxLayout(ppRow);
    ppBox->setContentsMargins(0, 0, 0, 0);
    ppBox->addWidget(dbcbPP, 1);
    ppBox->addWidget(btnPP);
    taxForm->addRow(label(tax, QStringLiteral("Personal Property Type"), dbcbPP), ppRow);
    // ---- end user fields
    taxForm->addRow(QString(), RzDBCBSect179LimSUV);
    auto* tables = new QWidget(tax);
    auto* tablesRow = new QHBoxLayout(tables);
    tablesRow->setContentsMargins(0, 0, 0, 0);
    tablesRow->addWidget(dbcbTaxTables);
    tablesRow->addWidget(dbcbNewCondition);
    tablesRow->addStretch(1);
    taxForm->addRow(new QLabel(QStringLiteral("Rate Tables, New/Used"), tax), tables);
    // The lists' long descriptions show whole in their drop-downs: the boxes themselves
    // need not be as wide, so that the page fits the window's default width.
    for (QComboBox* c : tax->findChildren<QComboBox*>()) {
        // The search covers all levels, so a combo inside a row widget is found as well. It sees
        // only what exists by now: a combo added to this panel after the loop would keep its own
        // size policy.
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        // The minimum width now follows from 12 characters instead of the longest caption.
        c->setMinimumContentsLength(12);
    }
    grid->addWidget(tax, 1, 1, 2, 1);

    // ---- accounts and values
    QGroupBox* gl = panel(body, "pnlAccounts", QString());
    auto* glGrid = new QGridLayout(gl);
    dbcbGLExp = pickList(d, gl, "dbcbGLExp", "GL_EXPENSE");
    dbcbGLAsset = pickList(d, gl, "dbcbGLAsset", "GL_ASSET");
    dbcbGLAccum = pickList(d, gl, "dbcbGLAccum", "GL_ACCUM");
    RzBitBtn1 = button(gl, "RzBitBtn1", "...");
    RzBitBtn1->setToolTip(QStringLiteral("Edit G/L Expense"));
    RzBitBtn2 = button(gl, "RzBitBtn2", "...");
    RzBitBtn2->setToolTip(QStringLiteral("Edit G/L Asset"));
    RzBitBtn3 = button(gl, "RzBitBtn3", "...");
    RzBitBtn3->setToolTip(QStringLiteral("Edit G/L Accumulated"));
    // The next free grid row, shared by glRow and the lines after it. The three accounts use rows
    // 0 to 5, the salvage value 6, the land value 7 and the check box 8.
    int row = 0;
    // Lays out one account in two grid rows: caption, combo and button, then the description under
    // the combo. The label pointer comes in by reference, so the new label ends up in the page's
    // own member.
    auto glRow = [&](const char* caption, TPickListCombo* combo, QPushButton* b, QLabel*& desc, const char* descName) {
        desc = new QLabel(QStringLiteral("(Empty)"), gl);
        desc->setObjectName(QString::fromLatin1(descName));
        // Hands the combo the label for its account's description. Only the three G/L combos get
        // one here.
        combo->DescLabel = desc;
        glGrid->addWidget(label(gl, QString::fromLatin1(caption), combo), row, 0);
        glGrid->addWidget(combo, row, 1);
        glGrid->addWidget(b, row, 2);
        glGrid->addWidget(desc, row + 1, 1, 1, 2);
        row += 2;
    };
    glRow("G/L Expense ", dbcbGLExp, RzBitBtn1, lblGLExpDesc, "lblGLExpDesc");
    glRow("G/L Asset ", dbcbGLAsset, RzBitBtn2, lblGLAssetDesc, "lblGLAssetDesc");
    glRow("G/L Accumulated ", dbcbGLAccum, RzBitBtn3, lblGLAccumDesc, "lblGLAccumDesc");
    SalvageValueEdit = bound<TDBNumericEdit>(d, gl, "SalvageValueEdit", "SALV_VAL");
    LandValueEdit = bound<TDBNumericEdit>(d, gl, "LandValueEdit", "LAND_VAL");
    DBCheckBox1 = bound<TDBCheckBox>(d, gl, "DBCheckBox1", "EXPENSED");
    DBCheckBox1->setText(QStringLiteral("Expensed Asset"));
    glGrid->addWidget(label(gl, QStringLiteral("Salvage Value "), SalvageValueEdit), row, 0);
    // The increment comes after the value is used, so the editor shares the row of the caption
    // added just before, and the next field starts one row lower.
    glGrid->addWidget(SalvageValueEdit, row++, 1, 1, 2);
    glGrid->addWidget(label(gl, QStringLiteral("Land Value"), LandValueEdit), row, 0);
    glGrid->addWidget(LandValueEdit, row++, 1, 1, 2);
    glGrid->addWidget(DBCheckBox1, row++, 1, 1, 2);
    // Here row is 9, below the last field; this empty row takes the spare height and keeps the
    // fields together at the top.
    glGrid->setRowStretch(row, 1);
    grid->addWidget(gl, 0, 2, 3, 1);

    // ---- Custom Fields
    pnlCustomFields = panel(body, "pnlCustomFields", QStringLiteral("Custom Fields"));
    auto* custom = new QHBoxLayout(pnlCustomFields);
    // The three boxes are created without a layout, which the loop below relies on to recognise
    // the first field of each.
    GroupBox1 = panel(pnlCustomFields, "GroupBox1", QString());
    GroupBox2 = panel(pnlCustomFields, "GroupBox2", QString());
    GroupBox3 = panel(pnlCustomFields, "GroupBox3", QString());
    // One index n drives the box, the names, the column and the caption. For n = 7 the box is
    // GroupBox2, number is 28 and i is 3, which gives RzDBDateTimeEdit28 on USERDEFDATE3, the
    // caption "User-Defined Date 3", RzURLLabel28 and CB_SHOW_8.
    for (int n = 0; n < 15; ++n) {
        QGroupBox* box = n < 5 ? GroupBox1 : n < 10 ? GroupBox2 : GroupBox3;
        // Null for the first field of a box, as it has no layout yet. The box then gets its grid
        // and is added to the panel exactly once; the next four fields reuse that grid.
        auto* rows = qobject_cast<QGridLayout*>(box->layout());
        if (!rows) {
            rows = new QGridLayout(box);
            rows->setColumnStretch(1, 1);
            custom->addWidget(box, 1);
        }
        const int number = 21 + n;
        const int i = n % 5 + 1;
        // The first column of each kind has no number: USERDEFTEXT, then USERDEFTEXT2 up to
        // USERDEFTEXT5.
        const QString suffix = i == 1 ? QString() : QString::number(i);
        QWidget* editor = nullptr;
        if (n < 5)
            editor = bound<TDBEdit>(d, box, QStringLiteral("RzDBEdit%1").arg(number), QStringLiteral("USERDEFTEXT") + suffix);
        else if (n < 10)
            editor = datePicker(d, box, QStringLiteral("RzDBDateTimeEdit%1").arg(number), QStringLiteral("USERDEFDATE") + suffix);
        else
            editor = bound<TDBNumericEdit>(d, box, QStringLiteral("RzDBNumericEdit%1").arg(number),
                                           QStringLiteral("USERDEFVALUE") + suffix);
        // The caption is a link: a click edits it (TUserFields).
        auto* caption = new QLabel(QStringLiteral("User-Defined %1 %2")
                                       .arg(n < 5 ? QStringLiteral("Text") : n < 10 ? QStringLiteral("Date") : QStringLiteral("Value"))
                                       .arg(i),
                                   box);
        caption->setObjectName(QStringLiteral("RzURLLabel%1").arg(number));
        caption->setStyleSheet(QStringLiteral("QLabel { color: #0000ee; text-decoration: underline; }"));
        caption->setBuddy(editor);
        // A plain check box with no data source, so ticking it does not write to the asset table
        // by itself.
        auto* show = new QCheckBox(box);
        show->setObjectName(QStringLiteral("CB_SHOW_%1").arg(n + 1));
        show->setChecked(true);
        show->setToolTip(QStringLiteral("Show this field"));
        // The box has no text of its own, so this gives assistive tools a name to read.
        show->setAccessibleName(QStringLiteral("Show field %1").arg(n + 1));
        rows->addWidget(caption, i - 1, 0);
        rows->addWidget(editor, i - 1, 1);
        rows->addWidget(show, i - 1, 2);
        // The three arrays share the index n: 0 to 4 are texts, 5 to 9 dates and 10 to 14 values.
        // Any change in the order must be made in all three together.
        UserLabel[n] = caption;
        UserEditor[n] = editor;
        UserShow[n] = show;
    }
    grid->addWidget(pnlCustomFields, 3, 0, 1, 3);
    // The empty row 4 takes the spare height, so the panels are not stretched on a tall window.
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
}

// The order is not that of the list types in TfrmEditList: group (2) comes before location (1),
// and the G/L lists (3 to 5) come last. Match by combo, not by position. The hidden dbcboPersProp
// is not a pick list and is left out.
QList<TPickListCombo*> TGeneralPage::PickListCombos() const
{
    return {dbcbGroup, dbcbLoc, dbcbDept, dbcbPP, dbcbGLExp, dbcbGLAsset, dbcbGLAccum};
}
