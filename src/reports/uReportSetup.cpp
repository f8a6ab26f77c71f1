/*
 * Shows the options dialog of a report and turns its controls into the values, date headers and
 * SQL conditions the report runners ask for. The report number drives everything: the constructor
 * builds all controls, FormCreate fills them and restores the saved choices, and cboReportSelEndOk
 * switches them on or off for that number. FormShow applies these rules a second time and opens
 * the databases, and a short timer then restores the last preparer and asset. Choices are shared
 * with later dialogs through the application properties, the settings store and two filter tables
 * of the company database. Closing by any route goes through done, which saves the filter and
 * closes the report and table databases.
 */
#include "reports/uReportSetup.h"

#include "app/uAppProps.h"
#include "app/uConstants.h"
#include "engine/uTaxYear.h"
#include "reports/uReportControls.h"
#include "store/Logs.h"
#include "store/uAppData.h"
#include "store/uMiscUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTextCursor>
#include <QVBoxLayout>

TfrmReportSetup* ReportSetup = nullptr;

namespace {

const QString kLast = QStringLiteral("Last");
// Stands for a date that was never entered: a CALCYR2 with this value gets no second entry in the
// tax year list.
const QDate kNeverSet(1650, 1, 1);

void Trace(const char* method, const QString& step)
{
    WriteLog(QStringLiteral("TfrmReportSetup.%1 %2").arg(QLatin1String(method), step));
}

const char* const MonthNames[] = {"January", "February", "March", "April", "May", "June", "July",
                                  "August", "September", "October", "November", "December"};

// Value-filter fields: caption and asset column (a fixed list; the column names reach SQL
// only from here).
struct FilterField { const char* caption; const char* column; };
// The caption is shown, while the column becomes the item data that FieldValue returns. "None" has
// to stay first, because an index of 0 or less is treated as no filter throughout the dialog.
const FilterField FilterFields[] = {{"None", "None"}, {"Group", "AGroup"}, {"Location", "Location"},
                                    {"Department", "Department"}, {"GL Asset", "GL_Asset"},
                                    {"GL Accum", "GL_Accum"}, {"GL Expense", "GL_EXPENSE"}};
// Kept apart from the list above because FormCreate appends these only while the combo box has
// fewer than ten entries: seven plus these three make ten.
const FilterField MoreFilterFields[] = {{"Custodian", "Custodian"}, {"Physical Location", "PhysicalLocation"},
                                        {"Condition", "Condition"}};

// Indexed by the position in rgBook, like BookFields and the flags in BookKept. The order of all
// of them must change together, or a click would report or test the wrong book.
const char* const BookMessages[] = {"Tax Book option is not available", "Amt Book option is not available",
                                    "Financial Book option is not available", "ACE Book option is not available",
                                    "State Book option is not available", "Other Book option is not available"};
const char* const BookFields[] = {"OPT_BK_TAX", "OPT_BK_AMT", "OPT_BK_FIN", "OPT_BK_ACE", "OPT_BK_ST", "OPT_BK_OT"};

TZelqData& Data() { return *ZelqData(); }

// This and the two helpers below answer with a null date, false or 0 when the client table is
// closed or empty or lacks the column, so callers need no checks of their own.
QDate ClientDate(const char* name)
{
    tdb::Table& c = Data().absTblClient;
    if (!c.Active() || c.IsEmpty() || !c.FindField(QLatin1String(name)))
        return QDate();
    return c.FieldByName(QLatin1String(name)).AsDate();
}

bool ClientBool(const char* name)
{
    tdb::Table& c = Data().absTblClient;
    if (!c.Active() || c.IsEmpty() || !c.FindField(QLatin1String(name)))
        return false;
    return c.FieldByName(QLatin1String(name)).AsBoolean();
}

int ClientInt(const char* name)
{
    tdb::Table& c = Data().absTblClient;
    if (!c.Active() || c.IsEmpty() || !c.FindField(QLatin1String(name)))
        return 0;
    return c.FieldByName(QLatin1String(name)).AsInteger();
}

// An index outside 0 to 5 counts as not kept, so a group without a choice can be passed in
// directly.
bool BookKept(int i)
{
    const TBookFlags& f = Data().BookFlags;
    const bool flags[] = {f.Tax, f.Amt, f.Fin, f.Ace, f.St, f.Ot};
    return i >= 0 && i < 6 && flags[i];
}

bool In(int v, std::initializer_list<int> set)
{
    for (int s : set)
        if (s == v)
            return true;
    return false;
}

// The day is cut to the length of the month, so a fiscal year that starts or ends on February 29
// still works in other years: 2023, 2, 29 gives February 28, 2023. An impossible year or month
// gives a null date.
QDate SafeDate(int y, int m, int d)
{
    const QDate first(y, m, 1);
    return first.isValid() ? QDate(y, m, std::min(d, first.daysInMonth())) : QDate();
}

QDateEdit* DateEdit(const char* name, QWidget* parent)
{
    auto* e = new QDateEdit(parent);
    e->setObjectName(QLatin1String(name));
    // The texts of these fields are parsed again with the same "M/d/yyyy" pattern in
    // cboReportSelEndOk and BuildWhereClause, so the format must change in all places at once.
    e->setDisplayFormat(QStringLiteral("M/d/yyyy"));
    e->setCalendarPopup(true);
    e->setDate(QDate::currentDate());
    return e;
}

QCheckBox* Check(const char* name, const char* text, bool checked, QWidget* parent)
{
    auto* c = new QCheckBox(QString::fromLatin1(text), parent);
    c->setObjectName(QLatin1String(name));
    c->setChecked(checked);
    return c;
}

} // namespace

// ---------------------------------------------------------------------------- layout

TfrmReportSetup::TfrmReportSetup(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmReportSetup"));
    setWindowTitle(QStringLiteral("Report Options"));
    setProperty("helpContext", HelpContext);
    setSizeGripEnabled(false);
    auto* top = new QVBoxLayout(this);
    // The dialog takes the size its layout asks for and cannot be resized by hand, so it shrinks
    // and grows as cboReportSelEndOk hides and shows groups.
    top->setSizeConstraint(QLayout::SetFixedSize);

    auto* head = new QFormLayout;
    ReportCaption = new QLabel(this);
    ReportCaption->setObjectName(QStringLiteral("ReportCaption"));
    head->addRow(QStringLiteral("Selected Report:"), ReportCaption);
    cboPreparer = new QComboBox(this);
    cboPreparer->setObjectName(QStringLiteral("cboPreparer"));
    cboPreparer->setEditable(true);
    cboPreparer->setMaxVisibleItems(11);
    cboPreparer->setMinimumWidth(260);
    head->addRow(QStringLiteral("Prepared By:"), cboPreparer);
    top->addLayout(head);

    // Construction in progress.
    gbCIP = new QGroupBox(QStringLiteral("Construction-In-Progress Report"), this);
    gbCIP->setObjectName(QStringLiteral("gbCIP"));
    {
        auto* v = new QVBoxLayout(gbCIP);
        rgShowCIP = new TRadioGroup(QStringLiteral("Project Status"), 4, gbCIP);
        rgShowCIP->setObjectName(QStringLiteral("rgShowCIP"));
        rgShowCIP->SetItems({"All", "Active", "In Service", "Completed"});
        rgShowCIP->SetItemIndex(0);
        v->addWidget(rgShowCIP);
        // The editors are taken by reference to pointer, so that each call fills two members of
        // the dialog with the widgets it creates.
        auto range = [&](const char* title, QDateEdit*& from, const char* fromName, QDateEdit*& to, const char* toName) {
            auto* g = new QGroupBox(QString::fromLatin1(title), gbCIP);
            auto* h = new QHBoxLayout(g);
            from = DateEdit(fromName, g);
            to = DateEdit(toName, g);
            // -- a range date is not given while it shows its blank minimum
            for (QDateEdit* e : {from, to}) {
                e->setMinimumDate(QDate(1900, 1, 1));
                // Qt shows this text in place of the minimum date. It has to be a space, because
                // an empty text turns the feature off and 1/1/1900 would be displayed.
                e->setSpecialValueText(QStringLiteral(" "));
                e->setDate(e->minimumDate());
            }
            // --
            h->addWidget(new QLabel(QStringLiteral("From Date"), g));
            h->addWidget(from);
            h->addWidget(new QLabel(QStringLiteral("To Date"), g));
            h->addWidget(to);
            v->addWidget(g);
        };
        range("Start Date Range", dtedStartedFrom, "dtedStartedFrom", dtedStartedTo, "dtedStartedTo");
        range("In Service Date Range", dtedServiceFrom, "dtedServiceFrom", dtedServiceTo, "dtedServiceTo");
        range("Completed Date Range", dtedCompleteFrom, "dtedCompleteFrom", dtedCompleteTo, "dtedCompleteTo");
        ckInvoices = Check("ckInvoices", "Show Invoices", true, gbCIP);
        ckAssets = Check("ckAssets", "Show Assets Placed In Service", false, gbCIP);
        v->addWidget(ckInvoices);
        v->addWidget(ckAssets);
    }
    gbCIP->setVisible(false);
    top->addWidget(gbCIP);

    pnlRptOpts = new QWidget(this);
    pnlRptOpts->setObjectName(QStringLiteral("pnlRptOpts"));
    auto* opts = new QVBoxLayout(pnlRptOpts);
    opts->setContentsMargins(0, 0, 0, 0);

    rgBook = new TRadioGroup(QStringLiteral("Book"), 6, pnlRptOpts);
    rgBook->setObjectName(QStringLiteral("rgBook"));
    // The order fixes the book number handed to the reports and must match BookMessages,
    // BookFields and BookKept.
    rgBook->SetItems({"Tax    ", "Alt. Min. Tax    ", "Financial    ", "ACE    ", "State    ", "Other    "});
    rgBook->OnClick = [this] { rgBookClick(); };
    rgShowCIP->OnClick = [this] { rgBookClick(); };
    opts->addWidget(rgBook);

    rgTaxYear = new TRadioGroup(QStringLiteral("Tax Year"), 2, pnlRptOpts);
    rgTaxYear->setObjectName(QStringLiteral("rgTaxYear"));
    opts->addWidget(rgTaxYear);

    rgSort = new TRadioGroup(QStringLiteral("Sort by"), 3, pnlRptOpts);
    rgSort->setObjectName(QStringLiteral("rgSort"));
    // The index is passed on as the sort id, so the order must match SortCaptions in
    // uReportNames.cpp. Report 6 also relies on it, with 0 for the asset id and 4 for location and
    // date.
    rgSort->SetItems({"Asset Id", "Date", "Class, Date", "Group, Date", "Location, Date", "Group, Location",
                      "Amt, Date", "Date (Subtotal each Year)", "GL Expense", "Location, Group", "GL Asset",
                      "GL Accumulated", "Department, Group", "Department, Location", "Group, Department",
                      "Location, Department", "Department, Date"});
    rgSort->SetItemIndex(0);
    opts->addWidget(rgSort);

    gbMemo = new QGroupBox(QStringLiteral("Memo"), pnlRptOpts);
    gbMemo->setObjectName(QStringLiteral("gbMemo"));
    {
        auto* v = new QVBoxLayout(gbMemo);
        Memo = new QPlainTextEdit(gbMemo);
        Memo->setObjectName(QStringLiteral("Memo"));
        Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        Memo->setFixedHeight(48);
        // At most 100 characters and no line breaks.
        connect(Memo, &QPlainTextEdit::textChanged, this, [this] {
            QString t = Memo->toPlainText();
            QString clean = t;
            // Line breaks become blanks before the text is cut, so a pasted "a", line break, "b"
            // ends as "a b" and counts three characters.
            clean.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
            clean.truncate(100);
            if (clean != t) {
                // Setting the text would emit textChanged again and re-enter this handler, so the
                // signals of the editor are held back meanwhile.
                const QSignalBlocker block(Memo);
                Memo->setPlainText(clean);
                // Replacing the text puts the cursor at the start; it is moved to the end so that
                // typing can go on.
                QTextCursor c = Memo->textCursor();
                c.movePosition(QTextCursor::End);
                Memo->setTextCursor(c);
            }
        });
        v->addWidget(Memo);
    }
    gbMemo->setVisible(false);
    opts->addWidget(gbMemo);

    {
        auto* row = new QHBoxLayout;
        rgReportPeriod = new TRadioGroup(QStringLiteral("Report period"), 2, pnlRptOpts);
        rgReportPeriod->setObjectName(QStringLiteral("rgReportPeriod"));
        rgReportPeriod->SetItems({"Monthly", "Annual   "});
        rgReportPeriod->OnClick = [this] { rgReportPeriodClick(); };
        row->addWidget(rgReportPeriod);
        auto* mv = new QVBoxLayout;
        auto* mh = new QHBoxLayout;
        mh->addWidget(new QLabel(QStringLiteral("Month:"), pnlRptOpts));
        cboReportMonth = new QComboBox(pnlRptOpts);
        cboReportMonth->setObjectName(QStringLiteral("cboReportMonth"));
        cboReportMonth->setMaxVisibleItems(12);
        cboReportMonth->setEnabled(false);
        connect(cboReportMonth, &QComboBox::activated, this, [this](int i) { cboReportMonthSelect(i); });
        mh->addWidget(cboReportMonth);
        mv->addLayout(mh);
        lblYTDM = new QLabel(QStringLiteral("Select for year-to-date month"), pnlRptOpts);
        lblYTDM->setObjectName(QStringLiteral("lblYTDM"));
        lblYTDM->setVisible(false);
        mv->addWidget(lblYTDM);
        row->addLayout(mv);
        opts->addLayout(row);
    }

    gbReportFilters = new QGroupBox(QStringLiteral("Filter"), pnlRptOpts);
    gbReportFilters->setObjectName(QStringLiteral("gbReportFilters"));
    {
        auto* h = new QHBoxLayout(gbReportFilters);
        cbRangeMulti = new QComboBox(gbReportFilters);
        cbRangeMulti->setObjectName(QStringLiteral("cbRangeMulti"));
        for (const FilterField& f : FilterFields)
            cbRangeMulti->addItem(QString::fromLatin1(f.caption), QString::fromLatin1(f.column));
        // The activated signal comes only from the user. Code that sets the index, as
        // RestoreFilter does, has to call the handler itself and passes false for ByUser.
        connect(cbRangeMulti, &QComboBox::activated, this, [this](int) { cbRangeMultiSelEndOk(true); });
        h->addWidget(cbRangeMulti);
        cbMultiSel = new TCheckComboBox(gbReportFilters);
        cbMultiSel->setObjectName(QStringLiteral("cbMultiSel"));
        cbMultiSel->setEnabled(false);
        cbMultiSel->setMinimumWidth(220);
        h->addWidget(cbMultiSel, 1);
    }
    opts->addWidget(gbReportFilters);

    ckPrintOnlySubtotals = Check("ckPrintOnlySubtotals", "Include Only Subtotals", false, pnlRptOpts);
    ckInclFullyDepr = Check("ckInclFullyDepr", "Include fully depreciated assets", true, pnlRptOpts);
    // The clicked signal is not emitted by setChecked, so when cboReportSelEndOk loads these boxes
    // from the properties nothing is written back.
    connect(ckPrintOnlySubtotals, &QCheckBox::clicked, this,
            [this](bool on) { AppProps()->PrintOnlySubtotals = on; });
    connect(ckInclFullyDepr, &QCheckBox::clicked, this,
            [this](bool on) { AppProps()->IncludeFullyDepreciated = on; });
    opts->addWidget(ckPrintOnlySubtotals);
    opts->addWidget(ckInclFullyDepr);

    gbAsset = new QGroupBox(QStringLiteral("Asset"), pnlRptOpts);
    gbAsset->setObjectName(QStringLiteral("gbAsset"));
    {
        auto* g = new QHBoxLayout(gbAsset);
        rgAsset = new TRadioGroup(QString(), 1, gbAsset);
        rgAsset->setObjectName(QStringLiteral("rgAsset"));
        rgAsset->setFlat(true);
        rgAsset->SetItems({"All Assets", "This Asset Group:", "This Asset:"});
        rgAsset->SetItemIndex(2);
        rgAsset->OnClick = [this] { rgAssetClick(); };
        g->addWidget(rgAsset);
        auto* v = new QVBoxLayout;
        lblAsset = new QLabel(gbAsset);
        lblAsset->setObjectName(QStringLiteral("lblAsset"));
        v->addWidget(lblAsset);
        cboGroup = new QComboBox(gbAsset);
        cboGroup->setObjectName(QStringLiteral("cboGroup"));
        cboGroup->setEnabled(false);
        v->addWidget(cboGroup);
        cboAssetIDs = new QComboBox(gbAsset);
        cboAssetIDs->setObjectName(QStringLiteral("cboAssetIDs"));
        cboAssetIDs->setEnabled(false);
        cboAssetIDs->setMinimumWidth(260);
        // Queued so that the combo box finishes handling the choice before the asset table moves
        // and the handlers attached to that table run.
        connect(cboAssetIDs, &QComboBox::activated, this,
                [this](int) { QMetaObject::invokeMethod(this, [this] { LocateChosenAsset(); }, Qt::QueuedConnection); });
        v->addWidget(cboAssetIDs);
        g->addLayout(v, 1);
    }
    opts->addWidget(gbAsset);

    ckPartials = Check("ckPartials", "Show Partial Disposals", true, pnlRptOpts);
    ckCIP = Check("ckCIP", "Include Construction-In-Progress Projects", true, pnlRptOpts);
    opts->addWidget(ckPartials);
    opts->addWidget(ckCIP);

    gbIncExpAssets = new QGroupBox(QStringLiteral("Include Expensed Assets "), pnlRptOpts);
    gbIncExpAssets->setObjectName(QStringLiteral("gbIncExpAssets"));
    {
        auto* h = new QHBoxLayout(gbIncExpAssets);
        dtEditFrom = DateEdit("dtEditFrom", gbIncExpAssets);
        dtEditTo = DateEdit("dtEditTo", gbIncExpAssets);
        h->addWidget(new QLabel(QStringLiteral("From"), gbIncExpAssets));
        h->addWidget(dtEditFrom);
        h->addWidget(new QLabel(QStringLiteral("To"), gbIncExpAssets));
        h->addWidget(dtEditTo);
        // Unlike clicked, dateChanged is also emitted when code sets a new date, so the defaults
        // for report 19 reach the properties through this handler as well.
        connect(dtEditFrom, &QDateEdit::dateChanged, this, [this] {
            DateRangeFrom = dtEditFrom->text();
            AppProps()->ExpensedDateStart = DateRangeFrom;
        });
        connect(dtEditTo, &QDateEdit::dateChanged, this, [this] {
            DateRangeTo = dtEditTo->text();
            AppProps()->ExpensedDateFin = DateRangeTo;
        });
    }
    gbIncExpAssets->setVisible(false);
    opts->addWidget(gbIncExpAssets);
    top->addWidget(pnlRptOpts);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    OkButton = new QPushButton(QStringLiteral("&Generate Report"), this);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setDefault(true);
    btnFinished = new QPushButton(QStringLiteral("&Close"), this);
    btnFinished->setObjectName(QStringLiteral("btnFinished"));
    buttons->addWidget(OkButton);
    buttons->addWidget(btnFinished);
    top->addLayout(buttons);
    connect(OkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
    connect(btnFinished, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(cboPreparer, &QComboBox::activated, this, [this](int) { cboReportSelEndOk(); });

    RptOptStart.setObjectName(QStringLiteral("RptOptStart"));
    // The timer needs a running event loop, which normally starts only after the first show event.
    // By then FormShow has filled the preparer list that RptOptStartTimer selects from.
    RptOptStart.setInterval(50);
    RptOptStart.setSingleShot(true);
    connect(&RptOptStart, &QTimer::timeout, this, [this] { RptOptStartTimer(); });
    TimerBringToFront.setObjectName(QStringLiteral("TimerBringToFront"));
    TimerBringToFront.setInterval(1000);
    TimerBringToFront.setSingleShot(true);
    connect(&TimerBringToFront, &QTimer::timeout, this, [this] {
        raise();
        activateWindow();
    });

    ReportSetup = this;
    // Called last because it reads and sets nearly every control made above, and the timer it
    // starts must already be connected.
    FormCreate();
    TimerBringToFront.start();
}

TfrmReportSetup::~TfrmReportSetup()
{
    // Only the dialog that the global pointer refers to clears it; a later dialog that has taken
    // its place stays registered.
    if (ReportSetup == this)
        ReportSetup = nullptr;
}

// ---------------------------------------------------------------------------- creation

void TfrmReportSetup::FormCreate()
{
    Trace("FormCreate", "BEGIN");
    ckPartials->setVisible(true);
    ckCIP->setVisible(true);
    fYear1 = fYear2 = 0;
    // Only FillAssetChoices sets this to false, when reading the choices fails. FormShow then
    // closes the dialog again instead of opening the databases.
    bCreateOK = true;
    // The 8-point rule of the program's dialogs.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The font is set to 8 points unless the primary screen reports 120 dots per inch; with no
    // screen at all the 8 points apply too.
    if (!screen || int(screen->logicalDotsPerInch()) != 120) {
        QFont f = font();
        f.setPointSize(8);
        setFont(f);
    }

    Trace("FormCreate", "2");
    // SetReportName runs only after the constructor, so the number comes from LastReport, which
    // ShowReportSetup stores beforehand. Zero means "not given yet" here but is also a real report
    // number; in that case LastReport holds 0 as well.
    if (ReportNumber == 0)
        ReportNumber = Data().LastReport;
    // The month list is still empty at this point, so this pass cannot select a month. It is
    // needed now because the steps below ask which groups the rules have enabled.
    cboReportSelEndOk();

    Trace("FormCreate", "3");
    FillMonths();

    Trace("FormCreate", "4");
    if (Data().absReports.IsOpen())
        Data().CloseReportsDB();
    LoadTaxYears();

    Trace("FormCreate", "5");
    // The asset lists are read only for reports whose rules enable the asset group, which are 7, 8
    // and 12.
    if (rgAsset->isEnabled())
        FillAssetChoices();

    Trace("FormCreate", "6");
    TSettingsStore& reg = Data().RzRegIniFile1;
    // The saved choices are laid over the result of the rules here. FormShow applies the rules
    // again, so a tax form still ends up on the Tax book whatever was saved.
    rgSort->SetItemIndex(reg.ReadInteger(kLast, QStringLiteral("SortID"), 0));
    // The saved book may come from another company: an Alt. Min. Tax to Other choice that this one
    // does not keep falls back to Tax.
    int book = reg.ReadInteger(kLast, QStringLiteral("Book"), 0);
    if (book >= 1 && book <= 5 && !BookKept(book))
        book = 0;
    rgBook->SetItemIndex(book);
    const int year = reg.ReadInteger(kLast, QStringLiteral("Year"), 0);
    // The list can have a single entry, so a saved index of 1 from a company with two years falls
    // back to 0.
    rgTaxYear->SetItemIndex(year < rgTaxYear->Count() ? year : 0);
    ckCIP->setChecked(reg.ReadBool(kLast, QStringLiteral("CIP"), true));

    Trace("FormCreate", "7");
    // The default is the first book, in display order, whose option is set in the client record.
    // If none is set it stays at 0, the Tax book.
    DefaultBookIdx = 0;
    for (int i = 0; i < 6; ++i)
        if (ClientBool(BookFields[i])) {
            DefaultBookIdx = i;
            break;
        }
    // A second check against the client record: a choice that is missing or whose option is not
    // set is replaced by the default book.
    if (rgBook->ItemIndex() < 0 || !ClientBool(BookFields[rgBook->ItemIndex()]))
        rgBook->SetItemIndex(DefaultBookIdx);

    Trace("FormCreate", "8");
    if (cbRangeMulti->count() < 10)
        for (const FilterField& f : MoreFilterFields)
            cbRangeMulti->addItem(QString::fromLatin1(f.caption), QString::fromLatin1(f.column));
    cbRangeMulti->setCurrentIndex(0);
    // With -1 no field counts as loaded, so the next field chosen is read from the database, and
    // no history is saved for a field before it.
    cbRangeMultiTag = -1;
    cbMultiSel->ClearItems();

    Trace("FormCreate", "9");
    // This comes after the reset above, which would wipe the restored field and its checks.
    if (gbReportFilters->isEnabled())
        RestoreFilter();

    Trace("FormCreate", "10");
    RptOptStart.start();
    Trace("FormCreate", "END");
}

void TfrmReportSetup::FillMonths()
{
    cboReportMonth->clear();
    const QDate start = ClientDate("FYR_START");
    const int first = start.isValid() ? start.month() : 1;
    // The text is the calendar month while the data is the position in the fiscal year. For a year
    // starting in July, the first item is July with 1 and the seventh is January with 7, since (6
    // + 6) % 12 is 0.
    for (int i = 0; i < 12; ++i)
        cboReportMonth->addItem(QString::fromLatin1(MonthNames[(first - 1 + i) % 12]), QString::number(i + 1));
    cboReportMonth->setCurrentIndex(0);
}

void TfrmReportSetup::FillAssetChoices()
{
    TZelqData& d = Data();
    // The main window must not follow the asset table while the choices are read.
    tdb::DataSetEvent afterScroll = d.absTblAssets.AfterScroll;
    // The handler is put back below the catch block, so it returns after a failed read as well.
    d.absTblAssets.AfterScroll = nullptr;
    try {
        if (!d.absTblAssets.Active())
            d.absTblAssets.Open();
        cboGroup->clear();
        for (const QVariantList& r : d.absCompanyDB.Rows(QStringLiteral("select AGROUP from tblGroup order by rowid")))
            cboGroup->addItem(r.value(0).toString());
        cboGroup->setCurrentIndex(cboGroup->count() ? 0 : -1);
        cboAssetIDs->clear();
        const int r = std::abs(ReportNumber);
        // Reports 8 and 12 leave out expensed assets; a null flag counts as not expensed.
        const QString cond = (r == 8 || r == 12) ? QStringLiteral(" where ( (EXPENSED is null) or (EXPENSED = 0) )")
                                                 : QString();
        for (const QVariantList& row : d.absCompanyDB.Rows(
                 QStringLiteral("select ASSET_ID, DESCRIPT from tblAssets") + cond +
                 QStringLiteral(" order by ASSET_ID, DESCRIPT;"))) {
            const QString id = row.value(0).toString();
            // The id is cut or padded to ten characters to line up the descriptions, so "A-12"
            // gets six blanks before the bar. The full id is kept as item data, since the shown
            // text can be shortened and must not be used for a search.
            cboAssetIDs->addItem(id.left(10).leftJustified(10, QLatin1Char(' ')) + QStringLiteral(" | ") +
                                     row.value(1).toString(),
                                 id);
        }
        cboAssetIDs->setCurrentIndex(cboAssetIDs->count() ? 0 : -1);
        rgTaxYear->SetItemIndex(0);
    } catch (const std::exception& e) {
        // The error is shown once here; FormShow sees the flag and closes the dialog.
        bCreateOK = false;
        WriteLog(QStringLiteral("TfrmReportSetup.FormCreate ERROR : ") + QString::fromUtf8(e.what()));
        ShowAppMessage(QString::fromUtf8(e.what()), MB_OK | MB_ICONERROR);
    }
    d.absTblAssets.AfterScroll = afterScroll;
}

// Rebuilds the last filter from the rows SaveReportFilter wrote. The first row with a known column
// picks the field and loads its values, and the rows then tick the matching values. A failure is
// only logged, because the dialog works without a restored filter.
void TfrmReportSetup::RestoreFilter()
{
    try {
        for (const QVariantList& row : Data().absCompanyDB.Rows(QStringLiteral("select * from tblReportFilter;"))) {
            // The columns are read by position from "select *", with 0 as the field name and 2 as
            // the value, so the column order of tblReportFilter matters.
            const QString field = row.value(0).toString();
            const QString rto = row.value(2).toString();
            const int idx = cbRangeMulti->findData(field, Qt::UserRole, Qt::MatchFixedString);
            // The search gives -1 for an unknown column and 0 for "None"; neither can be restored.
            if (idx <= 0)
                continue;
            if (cbRangeMulti->currentIndex() <= 0) {
                cbRangeMulti->setCurrentIndex(idx);
                // Passing false keeps the stored history out, so that only the values of the saved
                // filter get ticked.
                cbRangeMultiSelEndOk(false);
            }
            // A stored value that no asset carries any more finds no match and drops out of the
            // filter.
            for (int i = 0; i < cbMultiSel->Count(); ++i)
                if (cbMultiSel->Caption(i).compare(rto, Qt::CaseInsensitive) == 0) {
                    cbMultiSel->SetChecked(i, true);
                    break;
                }
        }
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("TfrmReportSetup.FormCreate ERROR : ") + QString::fromUtf8(e.what()));
    }
}

void TfrmReportSetup::SetReportName(int passReportNumber, const QString& ReportName)
{
    // Only the number and caption change here. The controls follow when FormShow calls
    // cboReportSelEndOk, so this has to be called before the dialog is shown.
    ReportNumber = passReportNumber;
    ReportCaption->setText(ReportName);
}

// ---------------------------------------------------------------------------- showing

void TfrmReportSetup::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A show event also arrives when the window reappears later; the flag keeps the setup to the
    // first one.
    if (!fShown) {
        fShown = true;
        FormShow();
    }
}

void TfrmReportSetup::FormShow()
{
    Trace("FormShow", "BEGIN");
    QApplication::restoreOverrideCursor();
    // The second pass of the rules: the month list is filled by now, the saved choices are in
    // place, and SetReportName may have changed the number since the first pass.
    cboReportSelEndOk();
    if (bCreateOK) {
        TZelqData& d = Data();
        try {
            // FormCreate closed the reports database; it is opened here, and done closes it
            // together with the tables database.
            if (!d.absReports.IsOpen())
                d.OpenReportsDB();
            if (!d.absTablesDB.IsOpen())
                d.OpenTablesDB();
            if (d.OpenPreparerDB()) {
                // Clearing the list also empties the edit field, so the text is kept and put back
                // after the names are loaded.
                const QString keep = cboPreparer->currentText();
                cboPreparer->clear();
                for (const QVariantList& r : d.absPreparerDB.Rows(QStringLiteral("select Name from tblPreparer order by rowid")))
                    cboPreparer->addItem(r.value(0).toString());
                cboPreparer->setEditText(keep);
                if (d.absTblPreparer.Active())
                    d.absTblPreparer.Close();
                d.ClosePreparerDB();
            }
            if (!d.absTblAssets.Active())
                d.absTblAssets.Open();
            if (!d.absTblClient.Active())
                d.absTblClient.Open();
        } catch (const std::exception& e) {
            WriteLog(QStringLiteral("TfrmReportSetup.FormShow ERROR : ") + QString::fromUtf8(e.what()));
            ShowAppMessage(QString::fromUtf8(e.what()), MB_OK | MB_ICONERROR);
        }
    } else {
        // Queued so that the show event finishes first and the closing runs from the event loop.
        QMetaObject::invokeMethod(this, [this] { done(QDialog::Rejected); }, Qt::QueuedConnection);
    }
    lblAsset->setText(QStringLiteral("{Report for All Asset IDs}"));
    Trace("FormShow", "END");
}

void TfrmReportSetup::RptOptStartTimer()
{
    TSettingsStore& reg = Data().RzRegIniFile1;
    // The saved value is a list position, not a name. If the list has become shorter than that,
    // the current text stays.
    const int p = reg.ReadInteger(kLast, QStringLiteral("Preparer"), 0);
    if (p >= 0 && p < cboPreparer->count())
        cboPreparer->setCurrentIndex(p);
    if (rgAsset->ItemIndex() == 2) {
        // Again a position in the list, not an asset id. The default of -1 fails the range check
        // and leaves the first asset selected.
        const int a = reg.ReadInteger(kLast, QStringLiteral("AssetID"), -1);
        if (a >= 0 && a < cboAssetIDs->count())
            cboAssetIDs->setCurrentIndex(a);
    }
}

void TfrmReportSetup::done(int result)
{
    // Accepting, rejecting and the window's close button all end up here in Qt, and a queued call
    // can follow another one, so saving and closing the databases run only the first time.
    if (!fClosed) {
        fClosed = true;
        try {
            // A failure to save is reported but does not keep the dialog open, and the databases
            // below are closed all the same.
            SaveReportFilter();
        } catch (const std::exception& e) {
            WriteLog(QStringLiteral("TfrmReportSetup.FormClose ERROR : ") + QString::fromUtf8(e.what()));
            ShowAppMessage(QString::fromUtf8(e.what()), MB_OK | MB_ICONERROR);
        }
        Data().CloseReportsDB();
        Data().CloseTablesDB();
    }
    QDialog::done(result);
}

// ---------------------------------------------------------------------------- control rules

void TfrmReportSetup::cboReportSelEndOk()
{
    const int R = ReportNumber;
    // A journal-entry variant follows the rules of its positive number; the differences are
    // applied where the sign of R is tested, mainly in part 5.
    const int a = std::abs(R);
    TAppProps& props = *AppProps();

    // 1.
    gbCIP->setVisible(R == 13);
    pnlRptOpts->setVisible(R != 13);
    lblYTDM->setVisible(false);
    // From here the controls return to a common starting state before the report's own rules
    // apply. This is what lets the method run twice, as items disabled by an earlier pass are
    // enabled again.
    cboReportMonth->setCurrentIndex(cboReportMonth->count() ? 0 : -1);
    cboReportMonth->setEnabled(false);
    cboGroup->setEnabled(false);
    cboAssetIDs->setEnabled(false);
    ckPrintOnlySubtotals->setEnabled(false);
    rgSort->setEnabled(true);
    for (int i = 0; i < rgSort->Count(); ++i)
        rgSort->SetItemEnabled(i, true);
    rgBook->setEnabled(true);
    rgTaxYear->setEnabled(true);
    gbReportFilters->setEnabled(true);

    // 2.
    ckPartials->setEnabled(In(a, {0, 1, 5, 9, 11}));
    ckInclFullyDepr->setEnabled(In(a, {0, 9, 11, 17}));
    ckPrintOnlySubtotals->setEnabled(In(a, {0, 1, 5, 9, 10, 11, 14, 16, 17, 19}));
    ckPrintOnlySubtotals->setChecked(props.PrintOnlySubtotals);
    ckInclFullyDepr->setChecked(props.IncludeFullyDepreciated);
    // Only acquisitions and disposals offer the choice between monthly and annual; part 5 also
    // turns it on for every journal entry.
    rgReportPeriod->setEnabled(In(a, {1, 10}));
    rgReportPeriod->SetItemIndex(props.ReportPeriodIndex);
    if (R < 0)
        gbReportFilters->setEnabled(false);

    // A remembered month is used only if the list has that many entries. During FormCreate the
    // list is empty, so the selection is left for the pass in FormShow.
    auto monthOn = [&] {
        cboReportMonth->setEnabled(true);
        if (props.LastMonth < cboReportMonth->count())
            cboReportMonth->setCurrentIndex(props.LastMonth);
    };
    // The tax forms are tied to the Tax book, so the index is forced to 0 as well as the group
    // disabled.
    auto bookTaxOff = [&] {
        rgBook->SetItemIndex(0);
        rgBook->setEnabled(false);
    };

    // 3.
    if (a <= 19) {
        rgAsset->setEnabled(false);
        rgTaxYear->setVisible(true);
        gbIncExpAssets->setVisible(false);
    }
    switch (a) {
    case 0: case 5: case 9:
        monthOn();
        lblYTDM->setVisible(true);
        break;
    case 1: case 10:
        // With the annual period the month list stays disabled on its first entry, as set in part
        // 1.
        if (rgReportPeriod->ItemIndex() == 0)
            monthOn();
        break;
    case 2: case 3: case 4: case 18:
        rgSort->setEnabled(false);
        bookTaxOff();
        gbReportFilters->setEnabled(false);
        break;
    case 6:
        // Personal property tax can be sorted only by asset id or by location and date; another
        // sort in force is changed to location and date.
        for (int i = 0; i < rgSort->Count(); ++i)
            rgSort->SetItemEnabled(i, i == 0 || i == 4);
        if (rgSort->ItemIndex() != 0 && rgSort->ItemIndex() != 4)
            rgSort->SetItemIndex(4);
        break;
    case 7:
        rgAsset->setEnabled(true);
        rgSort->setEnabled(false);
        rgBook->setEnabled(false);
        rgTaxYear->setEnabled(false);
        gbReportFilters->setEnabled(false);
        break;
    case 8: case 12:
        rgAsset->setEnabled(true);
        // These two reports work on a single asset, so the other two choices are disabled and the
        // asset choice is forced.
        rgAsset->SetItemEnabled(0, false);
        rgAsset->SetItemEnabled(1, false);
        rgAsset->SetItemIndex(2);
        rgSort->setEnabled(false);
        rgBook->setEnabled(a == 12);
        rgTaxYear->setEnabled(false);
        gbReportFilters->setEnabled(false);
        break;
    case 15:
        gbReportFilters->setEnabled(false);
        break;
    case 16:
        rgBook->setEnabled(false);
        gbReportFilters->setEnabled(false);
        break;
    case 17:
        cboReportMonth->setEnabled(false);
        break;
    case 19:
        rgTaxYear->setEnabled(false);
        rgTaxYear->setVisible(false);
        gbIncExpAssets->setVisible(true);
    {
        // Without a range of its own the report covers the company's current fiscal year.
        const QDate fs = ClientDate("FYR_START"), calc1 = ClientDate("CALCYR1");
        // A missing CALCYR1, or one not later than 1900, is replaced by the current year.
        const int year = calc1.isValid() && calc1.year() > 1900 ? calc1.year() : QDate::currentDate().year();
        const QDate yearStart = SafeDate(year, fs.isValid() ? fs.month() : 1, fs.isValid() ? fs.day() : 1);
        // Both stored texts are parsed before either field is set, because setting a field writes
        // its property through dateChanged.
        const QDate from = QDate::fromString(props.ExpensedDateStart, QStringLiteral("M/d/yyyy"));
        const QDate to = QDate::fromString(props.ExpensedDateFin, QStringLiteral("M/d/yyyy"));
        // Example with a year starting July 1 and CALCYR1 in 2023: the default range runs from
        // 7/1/2023 to 6/30/2024, one year on and one day back.
        dtEditFrom->setDate(from.isValid() ? from : yearStart);
        dtEditTo->setDate(to.isValid() ? to : yearStart.addYears(1).addDays(-1));
    }
        // The texts are copied by hand as well, since dateChanged is not emitted when the field
        // already shows the date being set.
        DateRangeFrom = dtEditFrom->text();
        DateRangeTo = dtEditTo->text();
        ckPartials->setEnabled(false);
        ckCIP->setEnabled(false);
        break;
    default:
        break;
    }

    // 4.
    if (rgAsset->isEnabled())
        rgAssetClick();

    // 5.
    if (R < 0) {
        // A journal entry shows the memo in place of the sort choice; the branch below reverses
        // this for ordinary reports.
        rgSort->setVisible(false);
        gbMemo->setVisible(true);
        // For -9 the rules above have already turned the month list on; with the annual period it
        // is turned off again here.
        rgReportPeriod->setEnabled(true);
        if (rgReportPeriod->ItemIndex() == 0)
            monthOn();
        else
            cboReportMonth->setEnabled(false);
    } else {
        rgSort->setVisible(true);
        gbMemo->setVisible(false);
    }
}

// Only the list belonging to the chosen scope is usable; with "All Assets" both are disabled.
void TfrmReportSetup::rgAssetClick()
{
    const int i = rgAsset->ItemIndex();
    cboGroup->setEnabled(i == 1);
    cboAssetIDs->setEnabled(i == 2);
}

void TfrmReportSetup::rgBookClick()
{
    const int b = rgBook->ItemIndex();
    if (b < 0 || BookKept(b))
        return;
    // When the default is Tax itself there is nothing to switch to, so the click is accepted
    // without a message.
    if (b == 0 && DefaultBookIdx == 0)
        return;
    // The choice jumps back to the default book, and the message names the book that was clicked,
    // so b must be read before the index changes.
    rgBook->SetItemIndex(DefaultBookIdx);
    ShowAppMessage(QString::fromLatin1(BookMessages[b]), MB_OK | MB_ICONINFORMATION);
}

void TfrmReportSetup::rgReportPeriodClick()
{
    // The choice is stored at once, because cboReportSelEndOk loads the period from this property.
    // An index below 0 is kept as 0, the monthly period.
    AppProps()->ReportPeriodIndex = std::max(0, rgReportPeriod->ItemIndex());
    cboReportMonth->setEnabled(rgReportPeriod->ItemIndex() == 0);
}

void TfrmReportSetup::cboReportMonthSelect(int index)
{
    // The stored value is the position in the fiscal year counted from 0, not the calendar month,
    // so it points to another month for a company with another year start.
    if (index >= 0)
        AppProps()->LastMonth = quint8(index);
}

void TfrmReportSetup::LocateChosenAsset()
{
    tdb::Table& a = Data().absTblAssets;
    if (!a.Active() || cboAssetIDs->currentIndex() < 0)
        return;
    const QString id = cboAssetIDs->currentData().toString();
    try {
        if (!a.Locate(QStringLiteral("ASSET_ID"), id, tdb::LocateOptions{true, false}))
            ShowAppMessage(QStringLiteral("Locate Asset ID \"%1\" failed.").arg(id), MB_OK | MB_ICONERROR);
    } catch (const std::exception&) {
        ShowAppMessage(QStringLiteral("Locate Asset ID \"%1\" failed.").arg(id), MB_OK | MB_ICONERROR);
    }
}

// ---------------------------------------------------------------------------- tax years and dates

void TfrmReportSetup::LoadTaxYears()
{
    const QDate calc1 = ClientDate("CALCYR1"), calc2 = ClientDate("CALCYR2");
    const QDate sy1 = ClientDate("SHORTYEAR"), sy1St = ClientDate("SHORTYRST"), sy1En = ClientDate("SHORTYREN");
    const QDate sy2 = ClientDate("SHORTYEAR2"), sy2St = ClientDate("SHORTYRST2");
    const bool short1 = ClientBool("SHORTYR"), short2 = ClientBool("SHORTYR2");
    const int range2 = ClientInt("RANGE2");
    auto yearOf = [](const QDate& d) { return d.isValid() ? d.year() : 0; };

    QString label1 = QStringLiteral("Year 1  "), label2 = QStringLiteral("Year 2  ");
    QDate date1 = calc1, date2 = calc2;
    // The second short year begins on the day after the first one ends, such as 6/30/2023 followed
    // by 7/1/2023.
    const bool consecutive = sy1En.isValid() && sy2St.isValid() && sy1En.addDays(1) == sy2St;

    if (short1) {
        // A short year in the same calendar year as CALCYR1 takes the second entry: with both in
        // 2023 the list reads Year 1 2023 and Short Year 1 2023.
        if (yearOf(sy1) == yearOf(calc1)) {
            label2 = QStringLiteral("Short Year 1   ");
            date2 = sy1;
        } else if (yearOf(sy1) == yearOf(calc2) && !(sy1St.isValid() && sy1St.month() == 1 && sy1St.day() == 1)) {
            label2 = QStringLiteral("Short Year 1    ");
            date2 = sy1;
        } else if (consecutive && yearOf(sy2) == yearOf(calc1)) {
            // For two short years in a row the first one goes to the second entry, and the branch
            // at Short Year 2 below takes the first entry. With 2022 and 2023 the list reads Short
            // Year 2 2023, then Short Year 1 2022.
            label2 = QStringLiteral("Short Year 1    ");
            date2 = sy1;
        } else if (calc2 == kNeverSet) {
            label1 = QStringLiteral("Short Year 1   ");
            date1 = sy1;
        }
    }
    if (short2) {
        if (consecutive && yearOf(sy2) == yearOf(calc1)) {
            label1 = QStringLiteral("Short Year 2   ");
            date1 = sy2;
        } else if (yearOf(sy2) == yearOf(calc2) && range2 != 1 && range2 != 2) {
            label2 = QStringLiteral("Short Year 2    ");
            date2 = sy2;
        } else if (yearOf(sy2) == yearOf(calc1)) {
            label2 = QStringLiteral("Short Year 2    ");
            date2 = sy2;
        }
    }
    QStringList items;
    items << label1 + QString::number(yearOf(date1)) + QStringLiteral("   ");
    // Equal years normally leave a single entry. A label starting with "S" marks a short year, and
    // then both entries are listed even with the same number.
    if (date2.isValid() && date2 != kNeverSet &&
        (yearOf(date1) != yearOf(date2) || label1.startsWith(QLatin1Char('S')) || label2.startsWith(QLatin1Char('S'))))
        items << label2 + QString::number(yearOf(date2)) + QStringLiteral("    ");
    rgTaxYear->SetItems(items);
    // Kept apart from the texts, so GetReportYear and GetDateHeader need not parse the year out of
    // a label. A missing date gives 0.
    fYear1 = yearOf(date1);
    fYear2 = yearOf(date2);
}

// The three parameters have no effect on the result. Without a selected year the user is asked for
// one, and the first year is returned so that the caller still gets a value.
int TfrmReportSetup::GetReportYear(bool, bool, bool)
{
    switch (rgTaxYear->ItemIndex()) {
    case 0: return fYear1;
    case 1: return fYear2;
    default:
        ShowAppMessage(QStringLiteral("Please select a Tax Year."), MB_OK | MB_ICONWARNING);
        return fYear1;
    }
}

void TfrmReportSetup::GetShortYearFlags(bool& ShortYr1, bool& ShortYr2)
{
    ShortYr1 = ShortYr2 = false;
    const int i = rgTaxYear->ItemIndex();
    if (i == 0 || i == 1) {
        const QString item = rgTaxYear->ItemText(i);
        // The three blanks belong to the search text and are found in the labels of LoadTaxYears,
        // which end in three or four. Changing the blanks there to fewer than three would leave
        // both flags false.
        if (item.contains(QLatin1String("Short Year 1   ")))
            ShortYr1 = true;
        else if (item.contains(QLatin1String("Short Year 2   ")))
            ShortYr2 = true;
    }
    // In this order the two short years follow each other, so the second flag is set for either
    // choice. Picking the first entry gives only ShortYr2, picking the second gives both flags.
    if (rgTaxYear->ItemText(0).contains(QLatin1String("Short Year 2   ")) &&
        rgTaxYear->ItemText(1).contains(QLatin1String("Short Year 1   ")))
        ShortYr2 = true;
}

int TfrmReportSetup::ReportMonthValue() const
{
    // Returns the position in the fiscal year from 1 to 12, or 0 with nothing selected. In a year
    // starting in July, July is 1, not 7.
    return cboReportMonth->currentIndex() >= 0 ? cboReportMonth->currentData().toString().toInt() : 0;
}

// Returns the last day of the reported month as month/day/year. The month comes from the list, or
// is the fiscal year's last when ForYear is set, and the calendar year is worked out from the
// start of the fiscal year or, for a short year, from the month's position.
QString TfrmReportSetup::GetDateHeader(bool ForYear)
{
    const bool second = rgTaxYear->ItemIndex() == 1;
    const int year = second ? fYear2 : fYear1;
    const int range = second ? ClientInt("RANGE2") : ClientInt("RANGE");
    int idx = cboReportMonth->currentIndex();
    if (ForYear)
        idx = 11;
    // Covers a list with no selection, whose index of -1 becomes 0.
    idx = std::clamp(idx, 0, 11);

    bool s1 = false, s2 = false;
    GetShortYearFlags(s1, s2);
    int month = 1, Y = year;
    if (s1 || s2) {
        // 99 means no limit; a short year whose range is 1 replaces it with the month it ends in,
        // and min below keeps the header from going past that month.
        int lastM = 99;
        if (s1 && ClientInt("RANGE") == 1)
            lastM = ClientDate("SHORTYREN").month();
        if (s2 && ClientInt("RANGE2") == 1)
            lastM = ClientDate("SHORTYREN2").month();
        const int c = MonthNameToNumber(cboReportMonth->itemText(idx));
        // A month whose calendar number is higher than its position lies before the turn of the
        // year. With a July start, July is 7 at position 1 and gets the year before, while June is
        // 6 at position 12 and gets the year itself.
        Y = c > idx + 1 ? year - 1 : year;
        month = std::min(c, lastM);
    } else {
        const QDate fs = ClientDate("FYR_START");
        // A year numbered by the calendar year it ends in begins in the year before.
        const int first = year - TTaxCalendar::Of(Data().absTblClient).ShiftOfYear(year);
        // Example with a July 1 start, report year 2023 and index 11: without a shift the year
        // begins in 2023 and the header is 6/30/2024, with a shift of 1 it begins in 2022 and the
        // header is 6/30/2023.
        const QDate d = SafeDate(first, fs.isValid() ? fs.month() : 1, fs.isValid() ? fs.day() : 1).addMonths(idx);
        month = d.month();
        Y = d.year();
        const QDate fe = ClientDate("FYR_END");
        // With a range other than 0 or 2, a month after the FYR_END month is not dated beyond the
        // report year.
        if (fe.isValid() && fe.month() < month && range != 0 && range != 2 && year < d.year())
            Y = year;
    }
    // A missing end date of a short year has month 0, which min carries through to here; December
    // is used so that the date below can be formed.
    if (month < 1 || month > 12)
        month = 12;
    return QStringLiteral("%1/%2/%3").arg(month).arg(QDate(Y, month, 1).daysInMonth()).arg(Y);
}

QString TfrmReportSetup::GetForMonthsHeader()
{
    // The number of months is the list position plus one: with the sixth entry selected the text
    // starts "For the 6 Months Ended" and the month-end date follows.
    return QStringLiteral("For the %1 Months Ended ").arg(cboReportMonth->currentIndex() + 1) + GetDateHeader(false);
}

bool TfrmReportSetup::ShowPartials() const { return ckPartials->isChecked(); }
bool TfrmReportSetup::IncludeCIP() const { return ckCIP->isChecked(); }
// The box is worded as an inclusion, so the answer is turned round.
bool TfrmReportSetup::ExcludeFullyDepreciated() const { return !ckInclFullyDepr->isChecked(); }

// ---------------------------------------------------------------------------- value filter

QString TfrmReportSetup::FieldValue(int index) const { return cbRangeMulti->itemData(index).toString(); }

// Loads the values of the chosen field into the check list. A user's choice first stores the ticks
// of the field being left and then brings back those last used with the new one; cbRangeMultiTag
// remembers which field is loaded.
void TfrmReportSetup::cbRangeMultiSelEndOk(bool ByUser)
{
    const int idx = cbRangeMulti->currentIndex();
    cbMultiSel->setEnabled(idx > 0);
    // Choosing the loaded field again keeps its list and ticks, since reloading would lose them.
    if (idx == cbRangeMultiTag || idx <= 0) {
        cbMultiSel->Tag = 0;
        // Going back to "None" keeps no history: history is kept for a field chosen next.
        if (idx <= 0)
            cbMultiSel->ClearItems();
        cbRangeMultiTag = idx;
        return;
    }
    TZelqData& d = Data();
    // Has to come before the list is cleared, because the ticks are read from the controls. Index
    // 0 and -1 are no real fields and have no history.
    if (ByUser && cbRangeMultiTag > 0)
        SaveFilterHistory(FieldValue(cbRangeMultiTag));
    cbMultiSel->ClearItems();
    const QString field = FieldValue(idx);   // one of the fixed columns
    try {
        // A column name cannot be bound as a parameter, so it is quoted and put into the text; it
        // comes from the fixed field lists only.
        for (const QVariantList& r : d.absCompanyDB.Rows(QStringLiteral("select distinct %1 from tblassets where %1 is not null order by 1;")
                                                             .arg(tdb::QuoteIdent(field)))) {
            const QString v = r.value(0).toString();
            // Values longer than six characters get a shortened second text: "Warehouse" becomes
            // "Wareho...".
            cbMultiSel->AddItem(v, v.length() > 6 ? v.left(6) + QStringLiteral("...") : v);
        }
        if (ByUser) {
            const auto hist = d.absCompanyDB.Rows(
                QStringLiteral("select RTo from tblReportFilterMultiHistory where fieldname = :f"), {{"f", field}});
            // A remembered value that is no longer among the assets matches nothing and is passed
            // over.
            for (const QVariantList& h : hist)
                for (int i = 0; i < cbMultiSel->Count(); ++i)
                    if (cbMultiSel->Caption(i).compare(h.value(0).toString(), Qt::CaseInsensitive) == 0)
                        cbMultiSel->SetChecked(i, true);
            cbMultiSel->Tag = 1;
        }
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("TfrmReportSetup.cbRangeMultiSelEndOk ERROR : ") + QString::fromUtf8(e.what()));
        ShowAppMessage(QString::fromUtf8(e.what()), MB_OK | MB_ICONERROR);
    }
    // Set only after SaveFilterHistory has used the old index; it is set after a failed load too.
    cbRangeMultiTag = idx;
}

void TfrmReportSetup::SaveFilterHistory(const QString& FieldName)
{
    const QStringList checked = cbMultiSel->CheckedCaptions();
    // Leaving a field with nothing ticked keeps its earlier history instead of erasing it.
    if (checked.isEmpty() || !Data().absCompanyDB.IsOpen())
        return;
    tdb::Database& db = Data().absCompanyDB;
    // Deleting and inserting form one unit, so an error between them does not cost the field its
    // old history.
    tdb::Transaction tx(db);
    db.Execute(QStringLiteral("delete from tblReportFilterMultiHistory where FieldName = :f"), {{"f", FieldName}});
    for (const QString& c : checked)
        db.Execute(QStringLiteral("insert into tblReportFilterMultiHistory (FieldName, RTo) values (:f, :v)"),
                   {{"f", FieldName}, {"v", c}});
    tx.Commit();
}

void TfrmReportSetup::SaveReportFilter()
{
    tdb::Database& db = Data().absCompanyDB;
    if (!db.IsOpen())
        return;
    // With "None" chosen the stored rows are deleted and nothing is inserted, so the next dialog
    // starts without a filter.
    const int idx = cbRangeMulti->currentIndex();
    const QStringList checked = cbMultiSel->CheckedCaptions();
    if (idx > 0 && checked.isEmpty())
        return;   // a field without values leaves the stored filter as it was
    // Emptied and refilled in one transaction, so a failure leaves the last filter whole.
    tdb::Transaction tx(db);
    db.Execute(QStringLiteral("delete from tblReportFilter;"));
    if (idx > 0)
        for (const QString& c : checked)
            db.Execute(QStringLiteral("insert into tblReportFilter (FieldName, RFrom, RTo, FieldType) values (:f, '', :v, 2)"),
                       {{"f", FieldValue(idx)}, {"v", c}});
    tx.Commit();
}

// Builds the SQL condition and the heading text for the filter, with the values kept apart as
// parameters. Where is either empty or a complete clause starting with "where". UseYearWindow wins
// over UseDateRange when both are set. The caller must fetch FilterParams after this call and bind
// them together with the text.
void TfrmReportSetup::BuildWhereClause(QString& Caption, const QString& YearText, bool UseYearWindow,
                                       bool UseDateRange, QString& Where)
{
    Caption.clear();
    Where.clear();
    // Parameters of an earlier call are dropped, so the set always belongs to the clause built
    // now.
    fFilterParams = tdb::Params();
    QString clause;
    const int idx = cbRangeMulti->currentIndex();
    const QStringList checked = cbMultiSel->CheckedCaptions();
    if (idx > 0 && !checked.isEmpty()) {
        const QString F = FieldValue(idx);
        QStringList terms;
        for (int i = 0; i < checked.size(); ++i) {
            // Each ticked value gets its own placeholder, rf0, rf1 and so on, so quotes in a value
            // cannot break the statement. The terms are joined with "or" inside one pair of
            // brackets, which keeps them together when the date condition is added with "and".
            const QString p = QStringLiteral("rf%1").arg(i);
            terms << QStringLiteral("(%1 Like :%2)").arg(tdb::QuoteIdent(F), p);
            fFilterParams.Set(p, checked[i]);
        }
        clause = QStringLiteral(" Where (") + terms.join(QStringLiteral(" or ")) + QStringLiteral(")");
        Caption = F + QStringLiteral(": ") + checked.join(QStringLiteral(", "));
    }
    QString cond;
    if (UseYearWindow) {
        const QDate fs = ClientDate("FYR_START"), fe = ClientDate("FYR_END");
        // The year ends where the tax-year rule says; a year numbered by the calendar year it
        // ends in begins in the year before.
        const TTaxCalendar cal = TTaxCalendar::Of(Data().absTblClient);
        // For a year numbered by its end the shift moves Y to the calendar year it starts in: 2024
        // with a shift of 1 gives 2023.
        const int Y = YearText.toInt() - cal.ShiftOfYear(YearText.toInt());
        const int ms = fs.isValid() ? fs.month() : 1, ds = fs.isValid() ? fs.day() : 1;
        const int me = fe.isValid() ? fe.month() : 12, de = fe.isValid() ? fe.day() : 31;
        QDate A, B, C;
        if (fs.isValid() && fe.isValid() && fs.year() < fe.year()) {
            A = SafeDate(Y - 1, ms, ds);
            B = SafeDate(Y - 1, me, de);
            C = SafeDate(Y + 1, me, de);
        } else {
            A = SafeDate(Y, ms, ds);
            // In a year within one calendar year B and C are the same day: 2023 gives 2023-01-01
            // for A and 2023-12-31 for both.
            B = C = SafeDate(Y, me, de);
        }
        // The end found by the tax-year rule takes the place of C alone; without a valid result
        // the date worked out above stays.
        if (const QDate end = cal.EndOf(YearText.toInt(), fs); end.isValid())
            C = end;
        // ISO text such as 2023-12-31 sorts in date order, which the text comparisons in the
        // condition below depend on.
        fFilterParams.Set(QStringLiteral("wa"), A.toString(Qt::ISODate));
        fFilterParams.Set(QStringLiteral("wb"), B.toString(Qt::ISODate));
        fFilterParams.Set(QStringLiteral("wc"), C.toString(Qt::ISODate));
        cond = QStringLiteral("((date(SERVORACQDate, '-365 days') between :wa and :wb) or (SERVORACQDate <= :wc))");
    } else if (UseDateRange) {
        // The two texts come from the date fields of the expensed-assets group, kept up to date by
        // their dateChanged handlers.
        const QDate from = QDate::fromString(DateRangeFrom, QStringLiteral("M/d/yyyy"));
        const QDate to = QDate::fromString(DateRangeTo, QStringLiteral("M/d/yyyy"));
        fFilterParams.Set(QStringLiteral("ra"), from.toString(Qt::ISODate));
        fFilterParams.Set(QStringLiteral("rb"), to.toString(Qt::ISODate));
        cond = QStringLiteral("(SERVORACQDate between :ra and :rb)");
    }
    Where = clause;
    // The date condition opens the clause itself when no value filter did, and is added to it
    // otherwise.
    if (!cond.isEmpty())
        Where += (clause.isEmpty() ? QStringLiteral(" where ") : QStringLiteral(" and ")) + cond;
}

// ---------------------------------------------------------------------------- binding

void ShowReportSetup(int ReportNumber, const QString& ReportName)
{
    TZelqData& d = Data();
    // Reports need an open company file.
    if (!d.absCompanyDB.IsOpen())
        return;
    // Stored before the dialog is created, since FormCreate already takes its report number from
    // here.
    d.LastReport = ReportNumber;
    d.LastReportName = ReportName;
    auto* dlg = new TfrmReportSetup(nullptr);
    dlg->raise();
    // Repeats the number for the dialog and sets its caption; it must come before exec, whose show
    // event applies the rules for this number.
    dlg->SetReportName(ReportNumber, ReportName);
    dlg->exec();
    // The dialog has no parent that would delete it. exec returns only after closing, so it is no
    // longer in use here.
    delete dlg;
}
