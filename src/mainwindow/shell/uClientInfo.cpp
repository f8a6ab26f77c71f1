#include "mainwindow/shell/uClientInfo.h"

#include "app/uConstants.h"
#include "mainwindow/shell/uDialogSupport.h"
#include "mainwindow/shell/uProjectionCopy.h"
#include "platform/widgets/DBEditDateTimePicker.h"
#include "store/uAppData.h"
#include "store/uMainHost.h"
#include "store/uMiscUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const char* const kCloseQuestion =
    "The database is in edit or insert mode. If you close now you will lose any changes.\r\n\r\n"
    "Do you wish to Continue (and lose your changes)?";

// The first day of the month the fiscal year ends in, in the year it starts in.
QDate yearUsedOf(const QDate& start, const QDate& end)
{
    if (!start.isValid() || start.year() == 0 || !end.isValid() || end.month() < 1 || end.month() > 12)
        return QDate(1650, 1, 1);
    return QDate(start.year(), end.month(), 1);
}

// A full fiscal year: twelve months less one day, as the engine counts its fiscal years.
QDate fiscalYearEnd(const QDate& start)
{
    return start.addMonths(12).addDays(-1);
}

// A life in years shown "##0.#": a tenth only when there is one.
class TLifeEdit : public QDoubleSpinBox
{
public:
    explicit TLifeEdit(QWidget* parent) : QDoubleSpinBox(parent) {}
    QString textFromValue(double value) const override
    {
        QString text = QString::number(value, 'f', 1);
        if (text.endsWith(QLatin1String(".0")))
            text.chop(2);
        return text;
    }
};

struct Flag
{
    bool& flag;
    explicit Flag(bool& f) : flag(f) { flag = true; }
    ~Flag() { flag = false; }
};

} // namespace

TfrmClientInfo::TfrmClientInfo(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmClientInfo"));
    setWindowTitle(QStringLiteral("Company Setup"));
    setProperty("helpContext", HelpContext);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    ApplyDialogFont(this);

    auto edit = [this](const char* name, int chars) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setMinimumWidth(e->fontMetrics().averageCharWidth() * chars);
        return e;
    };
    auto check = [this](const char* name, const char* caption) {
        auto* b = new QCheckBox(QLatin1String(caption), this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    auto life = [this](const char* name) {
        auto* e = new TLifeEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setRange(0, 999);
        e->setDecimals(1);
        e->setButtonSymbols(QAbstractSpinBox::NoButtons);
        e->setAlignment(Qt::AlignRight);
        e->setMaximumWidth(e->fontMetrics().averageCharWidth() * 10);
        return e;
    };

    ClientNameEB = edit("ClientNameEB", 40);
    ClientAdd1EB = edit("ClientAdd1EB", 40);
    ClientAdd2EB = edit("ClientAdd2EB", 40);
    ClientCityEB = edit("ClientCityEB", 20);
    ClientStateEB = edit("ClientStateEB", 4);
    ClientStateEB->setMaximumWidth(ClientStateEB->fontMetrics().averageCharWidth() * 6);
    ClientZipEB = edit("ClientZipEB", 10);
    ClientZipEB->setMaximumWidth(ClientZipEB->fontMetrics().averageCharWidth() * 14);

    DBEditDateTimePicker1 = new TDBEditDateTimePicker(this);
    DBEditDateTimePicker1->setObjectName(QStringLiteral("DBEditDateTimePicker1"));
    DBEditDateTimePicker1->SetDefaultEditMask(QStringLiteral("!99/99/0000;1;_"));
    DBEditDateTimePicker2 = new TDBEditDateTimePicker(this);
    DBEditDateTimePicker2->setObjectName(QStringLiteral("DBEditDateTimePicker2"));
    DBEditDateTimePicker2->SetDefaultEditMask(QStringLiteral("!99/99/9999;1;_"));
    for (TDBEditDateTimePicker* p : {DBEditDateTimePicker1, DBEditDateTimePicker2}) {
        p->setMinimumWidth(p->fontMetrics().averageCharWidth() * 16);
        p->DBEdit()->installEventFilter(this);
        // Tab passes over a widget that hands its focus on, so the date's own edit takes it.
        p->DBEdit()->setFocusPolicy(Qt::StrongFocus);
    }
    dbDTStart = new QDateEdit(this);
    dbDTStart->setObjectName(QStringLiteral("dbDTStart"));
    dbDTEnd = new QDateEdit(this);
    dbDTEnd->setObjectName(QStringLiteral("dbDTEnd"));
    for (QDateEdit* e : {dbDTStart, dbDTEnd}) {
        e->setDisplayFormat(QStringLiteral("MM/dd/yyyy"));
        e->setReadOnly(true);
        e->hide();
    }
    Label15 = new QLabel(QStringLiteral("Tax Year:"), this);
    Label15->setObjectName(QStringLiteral("Label15"));
    dblblTaxYear = new QLabel(this);
    dblblTaxYear->setObjectName(QStringLiteral("dblblTaxYear"));
    dblblTaxYear->hide();

    OptTaxCHB = check("OptTaxCHB", "Tax");
    OptTaxCHB->setChecked(true);
    OptAmtCHB = check("OptAmtCHB", "AMT");
    OptFinCHB = check("OptFinCHB", "Financial");
    OptAceCHB = check("OptAceCHB", "ACE");
    OptStCHB = check("OptStCHB", "State");
    OptOtCHB = check("OptOtCHB", "Other");
    DefLifeEdit = life("DefLifeEdit");
    DLifeFinEdit = life("DLifeFinEdit");
    DLifeStEdit = life("DLifeStEdit");
    DLifeOtEdit = life("DLifeOtEdit");
    SecFnCHB = check("SecFnCHB", "Financial");
    SecStCHB = check("SecStCHB", "State");
    SecOtCHB = check("SecOtCHB", "Other");
    AppFnCHB = check("AppFnCHB", "Financial");
    AppStCHB = check("AppStCHB", "State");
    AppOtCHB = check("AppOtCHB", "Other");
    AutStCHB = check("AutStCHB", "State");
    AutOtCHB = check("AutOtCHB", "Other");
    RzDBComboBox1 = new QComboBox(this);
    RzDBComboBox1->setObjectName(QStringLiteral("RzDBComboBox1"));
    RzDBComboBox1->addItems({QStringLiteral("Numeric Only (1, 2, 3, etc)"),
                             QStringLiteral("Alpha-Numeric (1, 1A...1Z, 2, etc)"),
                             QStringLiteral("Alpha-Numeric Base 36 (1...9, A...Z, 10...1Z, 20, etc)")});
    cbShowProjections = check("cbShowProjections", "Show Projections Database caption");
    btnOk = new QPushButton(QStringLiteral("&OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnFinished = new QPushButton(QStringLiteral("&Cancel"), this);
    btnFinished->setObjectName(QStringLiteral("btnFinished"));

    // Layout: the company and its first year on the left, the books and their options on the right.
    auto* company = new QFormLayout;
    company->addRow(QStringLiteral("&Name: "), ClientNameEB);
    company->addRow(QStringLiteral("&Address1: "), ClientAdd1EB);
    company->addRow(QStringLiteral("A&ddress2: "), ClientAdd2EB);
    auto* city = new QHBoxLayout;
    city->addWidget(ClientCityEB, 1);
    auto* stateLabel = new QLabel(QStringLiteral("&State: "), this);
    stateLabel->setBuddy(ClientStateEB);
    city->addWidget(stateLabel);
    city->addWidget(ClientStateEB);
    auto* zipLabel = new QLabel(QStringLiteral("&Zip: "), this);
    zipLabel->setBuddy(ClientZipEB);
    city->addWidget(zipLabel);
    city->addWidget(ClientZipEB);
    auto* cityLabel = new QLabel(QStringLiteral("&City: "), this);
    cityLabel->setBuddy(ClientCityEB);
    company->addRow(cityLabel, city);

    auto* firstYear = new QGroupBox(QStringLiteral("First Year to Calculate (first time setup only)"), this);
    firstYear->setObjectName(QStringLiteral("grpFirstYear"));
    auto* years = new QGridLayout(firstYear);
    years->addWidget(new QLabel(QStringLiteral(" Start"), this), 0, 0);
    years->addWidget(DBEditDateTimePicker1, 0, 1);
    years->addWidget(new QLabel(QStringLiteral("End"), this), 1, 0);
    years->addWidget(DBEditDateTimePicker2, 1, 1);
    years->addWidget(Label15, 2, 0, 1, 2);
    years->addWidget(dblblTaxYear, 3, 0);
    years->addWidget(dbDTStart, 3, 1);
    years->addWidget(dbDTEnd, 3, 2);
    years->setColumnStretch(2, 1);

    auto* ids = new QVBoxLayout;
    ids->addWidget(new QLabel(QStringLiteral("Auto Increment Asset ID's:"), this));
    ids->addWidget(RzDBComboBox1);

    auto* left = new QVBoxLayout;
    left->addLayout(company);
    left->addSpacing(8);
    left->addWidget(firstYear);
    left->addSpacing(8);
    left->addLayout(ids);
    left->addWidget(cbShowProjections);
    left->addStretch();

    auto group = [this](const char* name, const char* title, std::initializer_list<QWidget*> boxes) {
        auto* g = new QGroupBox(QLatin1String(title), this);
        g->setObjectName(QLatin1String(name));
        auto* l = new QVBoxLayout(g);
        for (QWidget* w : boxes)
            l->addWidget(w);
        l->addStretch();
        return g;
    };
    auto* books = group("grpBooks", "Available Books:", {OptTaxCHB, OptAmtCHB, OptFinCHB, OptAceCHB, OptStCHB, OptOtCHB});
    auto* lives = new QGroupBox(QStringLiteral("Default Life for:"), this);
    lives->setObjectName(QStringLiteral("grpLives"));
    auto* livesForm = new QFormLayout(lives);
    livesForm->addRow(QStringLiteral("AMT"), DefLifeEdit);
    livesForm->addRow(QStringLiteral("Financial"), DLifeFinEdit);
    livesForm->addRow(QStringLiteral("State"), DLifeStEdit);
    livesForm->addRow(QStringLiteral("Other"), DLifeOtEdit);
    auto* sec179 = group("grpSec179", "Use Section 179 in:", {SecFnCHB, SecStCHB, SecOtCHB});
    auto* fiveYear = group("grpFiveYear", "Apply 5-Year Period in:", {AppFnCHB, AppStCHB, AppOtCHB});
    auto* autos = group("grpAutoLimits", "Apply Auto Limits to:", {AutStCHB, AutOtCHB});
    auto* right = new QGridLayout;
    right->addWidget(books, 0, 0);
    right->addWidget(lives, 0, 1);
    right->addWidget(sec179, 1, 0);
    right->addWidget(fiveYear, 1, 1);
    right->addWidget(autos, 2, 0);

    auto* parts = new QHBoxLayout;
    parts->addLayout(left, 1);
    parts->addSpacing(8);
    parts->addLayout(right);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnFinished);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(parts);
    layout->addSpacing(8);
    layout->addLayout(buttons);

    // Tab runs down the company's address, into the first year's dates, then over the books.
    {
        const QList<QWidget*> order = {ClientNameEB, ClientAdd1EB, ClientAdd2EB, ClientCityEB, ClientStateEB,
                                       ClientZipEB, DBEditDateTimePicker1->DBEdit(), DBEditDateTimePicker2->DBEdit(),
                                       RzDBComboBox1, cbShowProjections, OptTaxCHB, OptAmtCHB, OptFinCHB, OptAceCHB,
                                       OptStCHB, OptOtCHB, DefLifeEdit, DLifeFinEdit, DLifeStEdit, DLifeOtEdit,
                                       SecFnCHB, SecStCHB, SecOtCHB, AppFnCHB, AppStCHB, AppOtCHB, AutStCHB,
                                       AutOtCHB, btnOk, btnFinished};
        for (int i = 1; i < order.size(); ++i)
            QWidget::setTabOrder(order[i - 1], order[i]);
    }

    connect(OptTaxCHB, &QCheckBox::clicked, this, [this] { OptTaxCHBClick(); });
    connect(OptAmtCHB, &QCheckBox::clicked, this, [this] { OptAmtCHBClick(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnFinished, &QPushButton::clicked, this, [this] { reject(); });

    // Creation.
    TZelqData* d = ZelqData();
    if (!d)
        return;
    try {
        if (!d->absTblClient.Active())
            d->absTblClient.Open();
        if (!d->absTblProjection.Active())
            d->absTblProjection.Open();
    } catch (...) {
        bCreateOK = false;
        ShowError(std::current_exception());
        return;
    }
    dsProjection.SetDataSet(&d->absTblProjection);
    m_client = new TBoundControls(&d->dsClient, this);
    m_client->BindText(ClientNameEB, QStringLiteral("CO_NAME"));
    m_client->BindText(ClientAdd1EB, QStringLiteral("CO_ADD1"));
    m_client->BindText(ClientAdd2EB, QStringLiteral("CO_ADD2"));
    m_client->BindText(ClientCityEB, QStringLiteral("CO_CITY"));
    m_client->BindText(ClientStateEB, QStringLiteral("CO_ST"), true);
    m_client->BindText(ClientZipEB, QStringLiteral("CO_ZIP"));
    m_client->BindCheck(OptFinCHB, QStringLiteral("OPT_BK_FIN"));
    m_client->BindCheck(OptAceCHB, QStringLiteral("OPT_BK_ACE"));
    m_client->BindCheck(OptStCHB, QStringLiteral("OPT_BK_ST"));
    m_client->BindCheck(OptOtCHB, QStringLiteral("OPT_BK_OT"));
    m_client->BindNumber(DefLifeEdit, QStringLiteral("DEF_LIFE"));
    m_client->BindNumber(DLifeFinEdit, QStringLiteral("D_LIFE_FIN"));
    m_client->BindNumber(DLifeStEdit, QStringLiteral("D_LIFE_ST"));
    m_client->BindNumber(DLifeOtEdit, QStringLiteral("D_LIFE_OT"));
    m_client->BindCheck(SecFnCHB, QStringLiteral("SEC_FN_CHB"));
    m_client->BindCheck(SecStCHB, QStringLiteral("SEC_ST_CHB"));
    m_client->BindCheck(SecOtCHB, QStringLiteral("SEC_OT_CHB"));
    m_client->BindCheck(AppFnCHB, QStringLiteral("APP_FN_CHB"));
    m_client->BindCheck(AppStCHB, QStringLiteral("APP_ST_CHB"));
    m_client->BindCheck(AppOtCHB, QStringLiteral("APP_OT_CHB"));
    m_client->BindCheck(AutStCHB, QStringLiteral("AUT_ST_CHB"));
    m_client->BindCheck(AutOtCHB, QStringLiteral("AUT_OT_CHB"));
    m_client->BindIndex(RzDBComboBox1, QStringLiteral("IDAlphaNum"));
    m_client->OnUserChange = [this](const QString&) { StateChange(); };
    m_projection = new TBoundControls(&dsProjection, this);
    m_projection->BindCheck(cbShowProjections, QStringLiteral("SHOW_CAPTION"));
    m_projection->OnUserChange = [this](const QString&) { StateChange(); };
    DBEditDateTimePicker1->SetDataSource(&d->dsClient);
    DBEditDateTimePicker1->SetDataField(QStringLiteral("FYR_START"));
    DBEditDateTimePicker2->SetDataSource(&d->dsClient);
    DBEditDateTimePicker2->SetDataField(QStringLiteral("FYR_END"));

    auto rowChanged = [this](tdb::Field* field) {
        ShowBooks();
        if (!m_shown || m_closed)
            return;
        if (IsEditing(ZelqData()->absTblClient) || IsEditing(ZelqData()->absTblProjection))
            btnOk->setEnabled(true);
        // The start of the first year moved: its end follows.
        if (field && field->FieldName().compare(QLatin1String("FYR_START"), Qt::CaseInsensitive) == 0 &&
            !m_inFiscalYear)
            FiscalYearEdited(false);
    };
    connect(&d->dsClient, &tdb::DataSource::recordChanged, this, rowChanged);
    connect(&d->dsClient, &tdb::DataSource::dataSetChanged, this, [this] { ShowBooks(); });
    connect(&dsProjection, &tdb::DataSource::recordChanged, this, [this] {
        if (m_shown && !m_closed && IsEditing(ZelqData()->absTblProjection))
            btnOk->setEnabled(true);
    });
    ShowBooks();

    // The company-row rule applies while the dialog exists.
    m_keptBeforePost = d->absTblClient.BeforePost;
    d->absTblClient.BeforePost = [d](tdb::DataSet& ds) { d->absTblClientBeforePost(ds); };
    m_ruleInstalled = true;
    bCreateOK = true;
    bNewDataBase = false;
}

TfrmClientInfo::~TfrmClientInfo()
{
    if (m_ruleInstalled)
        if (TZelqData* d = ZelqData())
            d->absTblClient.BeforePost = m_keptBeforePost;
    dsProjection.SetDataSet(nullptr);
}

void TfrmClientInfo::SaveStateBooksFlags()
{
    fOptTaxCHB = OptTaxCHB->isChecked();
    fOptAmtCHB = OptAmtCHB->isChecked();
    fOptFinCHB = OptFinCHB->isChecked();
    fOptAceCHB = OptAceCHB->isChecked();
    fOptStCHB = OptStCHB->isChecked();
    fOptOtCHB = OptOtCHB->isChecked();
}

void TfrmClientInfo::ShowError(const std::exception_ptr& error)
{
    ShowAppMessage(ErrorText(error), MB_ICONERROR, true);
}

void TfrmClientInfo::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    if (bCreateOK) {
        try {
            FormShow();
        } catch (...) {
            ShowError(std::current_exception());
        }
    }
    m_shown = true;
    // Activation: the name takes the focus when it can.
    QTimer::singleShot(0, this, [this] {
        if (ClientNameEB->isEnabled() && ClientNameEB->isVisible())
            ClientNameEB->setFocus(Qt::OtherFocusReason);
    });
}

void TfrmClientInfo::NewCompanyRow()
{
    TZelqData* d = ZelqData();
    tdb::Table& c = d->absTblClient;
    c.First();
    while (!c.IsEmpty())
        c.Delete();
    d->ClientInfo_NewClient = true;
    d->ClientInfo_YearUsed = QDate();
    c.Append();
    auto set = [&c](const char* column, const QVariant& v) { c.FieldByName(QLatin1String(column)).SetValue(v); };
    for (const char* n : {"SEC_FN_CHB", "SEC_ST_CHB", "SEC_OT_CHB"})
        set(n, true);
    for (const char* n : {"APP_FN_CHB", "APP_ST_CHB", "APP_OT_CHB", "AUT_ST_CHB", "AUT_OT_CHB", "OPT_BK_FIN",
                          "OPT_BK_ACE", "OPT_BK_ST", "OPT_BK_OT"})
        set(n, false);
    const int year = QDate::currentDate().year();
    set("FYR_START", QDate(year, 1, 1));
    set("FYR_END", QDate(year, 12, 31));
    set("YEAR_USED", QDate(year, 1, 1));
    for (const char* n : {"CALCYRLAST", "CALCYR1", "CALCYR2"})
        set(n, QDate(1650, 1, 1));
    set("RECALC", true);
    for (const char* n : {"ShortYr", "ShortYr2", "Active_SY"})
        set(n, false);
    // TAXYEAR is computed from the fiscal dates whenever the row is read.
    c.Post();
}

void TfrmClientInfo::FormShow()
{
    TZelqData* d = ZelqData();
    tdb::Table& c = d->absTblClient;
    tdb::Table& p = d->absTblProjection;
    if (bNewDataBase) {
        NewCompanyRow();
    } else {
        c.First();
        d->ClientInfo_YearUsed = c.FieldByName(QStringLiteral("Year_Used")).AsDate();
        d->ClientInfo_NewClient = false;
    }
    ShowBooks();
    const bool projection = !p.IsEmpty();
    if (projection)
        p.First();
    cbShowProjections->setVisible(projection);
    ShowTaxYear();
    if (IsEditing(c))
        c.Cancel();
    if (IsEditing(p))
        p.Cancel();
    m_client->Reload();
    m_projection->Reload();
    btnOk->setEnabled(false);
    SetBusyCursor(crBusyReset);
}

void TfrmClientInfo::ShowBooks()
{
    TZelqData* d = ZelqData();
    if (m_inBooks || !d || !d->absTblClient.Active() || d->absTblClient.IsEmpty())
        return;
    OptTaxCHB->setChecked(d->absTblClient.FieldByName(QStringLiteral("OPT_BK_TAX")).AsBoolean());
    OptAmtCHB->setChecked(d->absTblClient.FieldByName(QStringLiteral("OPT_BK_AMT")).AsBoolean());
}

void TfrmClientInfo::ShowTaxYear()
{
    TZelqData* d = ZelqData();
    tdb::Table& c = d->absTblClient;
    const QDate start = c.FieldByName(QStringLiteral("FYR_START")).AsDate();
    const QDate end = c.FieldByName(QStringLiteral("FYR_END")).AsDate();
    // The tax year is the calculated TAXYEAR: the year the first fiscal year starts in.
    const QDate taxYear = c.FieldByName(QStringLiteral("TAXYEAR")).AsDate();
    const int year = taxYear.isValid() ? taxYear.year() : (start.isValid() ? start.year() : 0);
    Label15->setText(QStringLiteral("Tax Year ") + (year > 0 ? QString::number(year) : QString()));
    dblblTaxYear->setText(year > 0 ? QString::number(year) : QString());
    if (start.isValid())
        dbDTStart->setDate(start);
    if (end.isValid())
        dbDTEnd->setDate(end);
    Label15->repaint();
}

void TfrmClientInfo::FiscalYearEdited(bool endEditor)
{
    TZelqData* d = ZelqData();
    if (!d || !bCreateOK || m_closed || m_inFiscalYear)
        return;
    Flag busy(m_inFiscalYear);
    tdb::Table& c = d->absTblClient;
    try {
        if (!IsEditing(c))
            c.Edit();
        const QDate start = c.FieldByName(QStringLiteral("FYR_START")).AsDate();
        if (!start.isValid())
            return;
        const QDate end = c.FieldByName(QStringLiteral("FYR_END")).AsDate();
        const QDate fullYearEnd = fiscalYearEnd(start);
        if (endEditor) {
            if (end.isValid() && end < fullYearEnd)
                ShowAppMessage(QStringLiteral("The Start and End of the First Year to Calculate must cover a full "
                                              "12-month period. Please correct."),
                               MB_ICONINFORMATION, true);
            else if (end.isValid() && end > fullYearEnd)
                ShowAppMessage(QStringLiteral("The Start and End of the First Year to Calculate must be a 12-month "
                                              "period. Please correct."),
                               MB_ICONINFORMATION, true);
        } else if (end != fullYearEnd) {
            c.FieldByName(QStringLiteral("FYR_END")).SetAsDate(fullYearEnd);
        }
        ShowTaxYear();
        if (IsEditing(c))
            btnOk->setEnabled(true);
    } catch (...) {
        ShowError(std::current_exception());
    }
}

bool TfrmClientInfo::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut && m_shown && !m_closed) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Only a move to another control of the dialog counts, not a message box coming up.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            for (TDBEditDateTimePicker* p : {DBEditDateTimePicker1, DBEditDateTimePicker2})
                if (watched == p->DBEdit() && !p->CalendarOpen()) {
                    try {
                        p->DBEdit()->UpdateRecord();
                    } catch (...) {
                        ShowError(std::current_exception());
                    }
                    FiscalYearEdited(p == DBEditDateTimePicker2);
                }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmClientInfo::StateChange()
{
    TZelqData* d = ZelqData();
    if (!d)
        return;
    if (IsEditing(d->absTblClient) || IsEditing(d->absTblProjection))
        btnOk->setEnabled(true);
}

void TfrmClientInfo::OptTaxCHBClick()
{
    TZelqData* d = ZelqData();
    if (!d || !bCreateOK)
        return;
    tdb::Table& c = d->absTblClient;
    const bool outer = !m_inBooks;
    m_inBooks = true;
    try {
        if (!IsEditing(c))
            c.Edit();
        tdb::Field& tax = c.FieldByName(QStringLiteral("OPT_BK_TAX"));
        tdb::Field& amt = c.FieldByName(QStringLiteral("OPT_BK_AMT"));
        if (tax.AsBoolean() != OptTaxCHB->isChecked())
            tax.SetAsBoolean(OptTaxCHB->isChecked());
        // The AMT book is kept only beside the Tax book.
        if (!OptTaxCHB->isChecked() && OptAmtCHB->isChecked()) {
            OptAmtCHB->setChecked(false);
            amt.SetAsBoolean(false);
        } else if (amt.AsBoolean() != OptAmtCHB->isChecked()) {
            amt.SetAsBoolean(OptAmtCHB->isChecked());
        }
    } catch (...) {
        ShowError(std::current_exception());
    }
    if (outer)
        m_inBooks = false;
    StateChange();
}

void TfrmClientInfo::OptAmtCHBClick()
{
    TZelqData* d = ZelqData();
    if (!d || !bCreateOK)
        return;
    Flag books(m_inBooks);
    if (OptAmtCHB->isChecked() && !OptTaxCHB->isChecked()) {
        OptTaxCHB->setChecked(true);
        OptTaxCHBClick();
    } else {
        tdb::Table& c = d->absTblClient;
        try {
            if (!IsEditing(c))
                c.Edit();
            c.FieldByName(QStringLiteral("OPT_BK_AMT")).SetAsBoolean(OptAmtCHB->isChecked());
        } catch (...) {
            ShowError(std::current_exception());
        }
    }
    StateChange();
}

void TfrmClientInfo::btnOkClick()
{
    TZelqData* d = ZelqData();
    if (!d || !bCreateOK) {
        accept();
        return;
    }
    tdb::Table& c = d->absTblClient;
    tdb::Table& p = d->absTblProjection;
    try {
        if (bNewDataBase) {
            if (!IsEditing(c))
                c.Edit();
            const QDate used = yearUsedOf(c.FieldByName(QStringLiteral("FYR_START")).AsDate(),
                                          c.FieldByName(QStringLiteral("FYR_END")).AsDate());
            c.FieldByName(QStringLiteral("YEAR_USED")).SetAsDate(used);
            c.FieldByName(QStringLiteral("CalcYrLast")).SetAsDate(used);
            d->ClientInfo_NewClient = true;
            c.FieldByName(QStringLiteral("YEAR_USED")).SetAsDate(c.FieldByName(QStringLiteral("FYR_START")).AsDate());
            if (IsEditing(c))
                c.Post();
            if (IsEditing(p))
                p.Post();
        } else {
            if (IsEditing(c))
                c.Post();
            if (IsEditing(p))
                p.Post();
            const bool gaveUpBook = (fOptTaxCHB && !OptTaxCHB->isChecked()) || (fOptAmtCHB && !OptAmtCHB->isChecked()) ||
                                    (fOptFinCHB && !OptFinCHB->isChecked()) || (fOptAceCHB && !OptAceCHB->isChecked()) ||
                                    (fOptStCHB && !OptStCHB->isChecked()) || (fOptOtCHB && !OptOtCHB->isChecked());
            tdb::Table& a = d->absTblAssets;
            if (gaveUpBook && a.Active()) {
                if (!a.IsEmpty()) {
                    // The current asset is saved again under the books now kept.
                    if (Host().ActivePageIndex() != 1) {
                        struct Tag {
                            tdb::Table& t;
                            ~Tag() { t.Tag = 0; }
                        } tag{a};
                        a.Edit();
                        a.Tag = 1;
                        a.Post();
                    }
                } else {
                    a.Tag = 0;
                }
            }
        }
    } catch (...) {
        ShowError(std::current_exception());
        return;
    }
    btnOk->setEnabled(false);
    accept();
}

bool TfrmClientInfo::btnFinishedClick()
{
    TZelqData* d = ZelqData();
    if (!d || !bCreateOK || !IsEditing(d->absTblClient))
        return true;
    if (ShowAppMessage(QLatin1String(kCloseQuestion), MB_YESNO | MB_ICONQUESTION, true) != IDYES)
        return false;
    d->absTblClient.Cancel();
    return true;
}

void TfrmClientInfo::done(int result)
{
    if (m_closed) {
        QDialog::done(result);
        return;
    }
    if (result == QDialog::Rejected && !btnFinishedClick())
        return;
    m_closed = true;
    TZelqData* d = ZelqData();
    if (d && bCreateOK) {
        try {
            for (tdb::Table* t : {&d->absTblClient, &d->absTblProjection})
                if (t->Active() && IsEditing(*t))
                    t->Cancel();
            if (d->absTblProjection.Active() && !d->absTblProjection.IsEmpty()) {
                d->absTblProjection.First();
                const bool show = d->absTblProjection.FieldByName(QStringLiteral("SHOW_CAPTION")).AsBoolean();
                if (ProjectionWindow().SetProjectionDBStyle)
                    ProjectionWindow().SetProjectionDBStyle(show);
            }
        } catch (...) {
            ShowError(std::current_exception());
        }
    }
    QDialog::done(result);
}

int ShowCompanySetup(QWidget* owner, bool newCompany)
{
    TfrmClientInfo dialog(owner);
    dialog.setSizeGripEnabled(true);
    dialog.bNewDataBase = newCompany;
    dialog.SaveStateBooksFlags();
    return dialog.exec();
}
