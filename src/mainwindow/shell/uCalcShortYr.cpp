#include "mainwindow/shell/uCalcShortYr.h"

#include "app/uConstants.h"
#include "engine/uCalcDriverRows.h"
#include "mainwindow/shell/uDialogSupport.h"
#include "platform/data/Database.h"
#include "store/uAppData.h"
#include "store/uMiscUtils.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

namespace {

const QDate kNever(1650, 1, 1);
const QDate kZeroDate(1899, 12, 30);

QDate clientDate(const char* column)
{
    return ZelqData()->absTblClient.FieldByName(QLatin1String(column)).AsDate();
}

bool clientFlag(const char* column)
{
    return ZelqData()->absTblClient.FieldByName(QLatin1String(column)).AsBoolean();
}

bool isZero(const QDate& d)
{
    return !d.isValid() || d <= kZeroDate;
}

// A day of a month, moved back to the month's last day when the month is shorter.
QDate dayOf(int year, int month, int day)
{
    if (year <= 0 || month < 1 || month > 12)
        return QDate();
    const QDate first(year, month, 1);
    return QDate(year, month, std::min(day, first.daysInMonth()));
}

QString shortDate(const QDate& d)
{
    return d.isValid() ? d.toString(QStringLiteral("M/d/yyyy")) : QString();
}

QString yearItem(const QDate& d)
{
    return QStringLiteral(" ") + (d.isValid() ? QString::number(d.year()).rightJustified(4, QLatin1Char('0')) : QString());
}

} // namespace

TShortYearPicker::TShortYearPicker(QWidget* parent) : TDateEdit(parent)
{
    setCalendarPopup(true);
    ClearDate();
}

TfrmCalcShortYear::TfrmCalcShortYear(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmCalcShortYear"));
    setWindowTitle(QStringLiteral("Short Tax Year Options"));
    setProperty("helpContext", HelpContext);
    // 1.
    ApplyDialogFont(this);

    lblNote = new QLabel(QStringLiteral("Only calculate a short year when switching from a calendar year to a fiscal "
                                        "year (or vice versa) or for the first or last year of business. Use the "
                                        "Monthly Posting Totals report to view partial information."),
                         this);
    lblNote->setObjectName(QStringLiteral("lblNote"));
    lblNote->setWordWrap(true);
    grpShortYear = new TRadioGroup(QStringLiteral("Short Year"), this);
    grpShortYear->setObjectName(QStringLiteral("grpShortYear"));
    grpTaxYear = new TRadioGroup(QStringLiteral("Tax Year"), this);
    grpTaxYear->setObjectName(QStringLiteral("grpTaxYear"));
    grpRange = new TRadioGroup(QString(), this);
    grpRange->setObjectName(QStringLiteral("grpRange"));
    grpRange->setFlat(true);
    grpRange->SetItems({QStringLiteral("Beginning Short Year"), QStringLiteral("Ending Short Year"),
                        QStringLiteral("Calendar Year To Fiscal Year"), QStringLiteral("Fiscal Year To Calendar Year")});

    auto picker = [this](const char* name) {
        auto* p = new TShortYearPicker(this);
        p->setObjectName(QLatin1String(name));
        p->hide();
        return p;
    };
    auto box = [this](const char* name) {
        auto* b = new QLineEdit(this);
        b->setObjectName(QLatin1String(name));
        b->setReadOnly(true);
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    auto other = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    dtpBeginYrShort = picker("dtpBeginYrShort");
    dtpEndShortYr = picker("dtpEndShortYr");
    dtpCyToFy = picker("dtpCyToFy");
    dtpFyToCy = picker("dtpFyToCy");
    lblDTPStartYr = box("lblDTPStartYr");
    lblDTPShortYr = box("lblDTPShortYr");
    lblDTPCyToFy = box("lblDTPCyToFy");
    lblDTPFyToCy = box("lblDTPFyToCy");
    lblBeginYr = other("lblBeginYr");
    lblEndYr = other("lblEndYr");
    lblCyToFy = other("lblCyToFy");
    lblFyToCy = other("lblFyToCy");
    ckSkipAll = new QCheckBox(QStringLiteral("Skip warning messages."), this);
    ckSkipAll->setObjectName(QStringLiteral("ckSkipAll"));
    btnCalculate = new QPushButton(QStringLiteral("&Calculate"), this);
    btnCalculate->setObjectName(QStringLiteral("btnCalculate"));
    btnCalculate->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    // The kinds: each radio button beside its picker (or the picker's box) and its other end.
    auto* type = new QGroupBox(QStringLiteral("Type"), this);
    type->setObjectName(QStringLiteral("grpType"));
    auto* kinds = new QGridLayout(type);
    const int width = fontMetrics().averageCharWidth() * 14;
    for (int k = 0; k < 4; ++k) {
        kinds->addWidget(grpRange->Button(k), k, 0);
        Picker(k)->setMinimumWidth(width);
        PickerBox(k)->setMinimumWidth(width);
        kinds->addWidget(Picker(k), k, 1);
        kinds->addWidget(PickerBox(k), k, 1);
        QLabel* end = k == 0 ? lblBeginYr : k == 1 ? lblEndYr : k == 2 ? lblCyToFy : lblFyToCy;
        end->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("From:   12/31/2000")) + 8);
        kinds->addWidget(end, k, 2);
    }
    kinds->setColumnStretch(2, 1);
    grpRange->hide();   // its buttons live in the Type group's grid

    auto* groups = new QHBoxLayout;
    groups->addWidget(grpShortYear);
    groups->addWidget(grpTaxYear);
    groups->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ckSkipAll);
    buttons->addStretch();
    buttons->addWidget(btnCalculate);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblNote);
    layout->addLayout(groups);
    layout->addWidget(type);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    lblNote->setMinimumWidth(fontMetrics().averageCharWidth() * 60);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(grpShortYear, &TRadioGroup::clicked, this, [this](int i) { ShortYearChosen(i); });
    connect(grpTaxYear, &TRadioGroup::clicked, this, [this](int i) { TaxYearChosen(i); });
    connect(grpRange, &TRadioGroup::clicked, this, [this](int k) { KindChosen(k); });
    for (int k = 0; k < 4; ++k)
        connect(Picker(k), &QDateEdit::dateChanged, this, [this] { ShowPickedDates(); });
    connect(ckSkipAll, &QCheckBox::clicked, this, [this] { SkipMessages = ckSkipAll->isChecked(); });
    connect(btnCalculate, &QPushButton::clicked, this, [this] { btnCalculateClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });

    TZelqData* d = ZelqData();
    if (!d)
        return;
    tdb::Table& c = d->absTblClient;
    if (!c.Active())
        c.Open();
    c.First();
    grpShortYear->ClearItems();
    grpTaxYear->ClearItems();
    // 2.
    if (clientFlag("SHORTYR")) {
        ShortYear1 = clientDate("SHORTYEAR");
        grpTaxYear->AddItem(yearItem(ShortYear1));
        ShortYear2 = clientDate("CALCYR1");
        grpShortYear->AddItem(QStringLiteral(" 1st"));
        if (!isZero(ShortYear2)) {
            grpTaxYear->AddItem(yearItem(ShortYear2));
            grpShortYear->AddItem(QStringLiteral(" 2nd"));
        }
    } else if (clientFlag("SHORTYR2")) {
        // Only the second short year is kept: both short years are offered, with the second's
        // tax year and the first calculation year to choose from.
        ShortYear1 = clientDate("SHORTYEAR2");
        grpTaxYear->AddItem(yearItem(ShortYear1));
        ShortYear2 = clientDate("CALCYR1") == kNever ? clientDate("FYR_START") : clientDate("CALCYR1");
        if (!isZero(ShortYear2) && ShortYear2.year() != ShortYear1.year())
            grpTaxYear->AddItem(yearItem(ShortYear2));
        else
            ShortYear2 = ShortYear1;
        grpShortYear->AddItem(QStringLiteral(" 1st"));
        grpShortYear->AddItem(QStringLiteral(" 2nd"));
    } else {
        ShortYear1 = clientDate("CALCYR1") == kNever ? clientDate("FYR_START") : clientDate("CALCYR1");
        grpTaxYear->AddItem(yearItem(ShortYear1));
        if (clientDate("CALCYR2") != clientDate("CALCYR1")) {
            ShortYear2 = clientDate("CALCYR2") == kNever ? clientDate("FYR_START") : clientDate("CALCYR2");
            grpTaxYear->AddItem(yearItem(ShortYear2));
        }
        grpShortYear->AddItem(QStringLiteral(" 1st"));
    }
    // 3.
    const QDate start = clientDate("FYR_START"), end = clientDate("FYR_END"), calc1 = clientDate("CALCYR1");
    SY = start.year(), SM = start.month(), SD = start.day();
    EY = end.year(), EM = end.month(), ED = end.day();
    Y = calc1.year(), M = calc1.month(), D = calc1.day();
}

TfrmCalcShortYear::~TfrmCalcShortYear() = default;

TShortYearPicker* TfrmCalcShortYear::Picker(int kind) const
{
    switch (kind) {
    case 0: return dtpBeginYrShort;
    case 1: return dtpEndShortYr;
    case 2: return dtpCyToFy;
    case 3: return dtpFyToCy;
    default: return nullptr;
    }
}

QLineEdit* TfrmCalcShortYear::PickerBox(int kind) const
{
    switch (kind) {
    case 0: return lblDTPStartYr;
    case 1: return lblDTPShortYr;
    case 2: return lblDTPCyToFy;
    case 3: return lblDTPFyToCy;
    default: return nullptr;
    }
}

void TfrmCalcShortYear::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_activated) {
        m_activated = true;
        try {
            FormActivate();
        } catch (...) {
            ShowAppMessage(ErrorText(std::current_exception()), MB_ICONERROR, true);
        }
    }
}

bool TfrmCalcShortYear::StoredInSecondTaxYear(int shortYear) const
{
    const QDate stored = clientDate(shortYear == 1 ? "SHORTYEAR2" : "SHORTYEAR");
    return grpTaxYear->Count() > 1 && stored == ShortYear2 && ShortYear2 != ShortYear1;
}

void TfrmCalcShortYear::SelectTaxYear(int index)
{
    grpTaxYear->SetItemIndex(index);
    TaxYearChosen(index);
}

void TfrmCalcShortYear::SelectKind(int kind)
{
    grpRange->SetItemIndex(kind);
    KindChosen(kind);
}

void TfrmCalcShortYear::FormActivate()
{
    // 1.
    ckSkipAll->setChecked(SkipMessages);
    // 2.
    grpShortYear->SetItemIndex(0);
    SelectTaxYear(0);
    // 3.
    if (clientFlag("SHORTYR")) {
        SelectKind(ZelqData()->absTblClient.FieldByName(QStringLiteral("RANGE")).AsInteger());
        if (StoredInSecondTaxYear(0))
            SelectTaxYear(1);
    } else if (clientFlag("SHORTYR2")) {
        SelectKind(ZelqData()->absTblClient.FieldByName(QStringLiteral("RANGE2")).AsInteger());
        grpShortYear->SetItemIndex(1);
        if (StoredInSecondTaxYear(1))
            SelectTaxYear(1);
    }
    // 4.
    if (grpRange->ItemIndex() >= 0)
        LoadStoredDates(grpShortYear->ItemIndex());
    ShowRangeLabels();
}

void TfrmCalcShortYear::LoadStoredDates(int shortYear)
{
    const QDate st = clientDate(shortYear == 1 ? "SHORTYRST2" : "SHORTYRST");
    const QDate en = clientDate(shortYear == 1 ? "SHORTYREN2" : "SHORTYREN");
    switch (grpRange->ItemIndex()) {
    case BeginningShortYear:
        EY = en.year(), EM = en.month(), ED = en.day();
        dtpBeginYrShort->SetDate(isZero(st) ? QDate() : st);
        Y = FiscalYearEndsInDecember() ? EY : EY - 1;
        break;
    case EndingShortYear:
    case CalendarToFiscal:
        SY = st.year(), SM = st.month(), SD = st.day();
        Picker(grpRange->ItemIndex())->SetDate(isZero(en) ? QDate() : en);
        Y = SY;
        break;
    case FiscalToCalendar:
        EY = en.year(), EM = en.month(), ED = en.day();
        dtpFyToCy->SetDate(isZero(st) ? QDate() : st);
        Y = EY;
        break;
    default:
        break;
    }
    ShowPickedDates();
}

void TfrmCalcShortYear::ShowRangeLabels()
{
    if (clientDate("CALCYR1") == kNever) {
        const QDate start = clientDate("FYR_START");
        Y = start.year(), M = start.month(), D = start.day();
    }
    lblBeginYr->setText(QStringLiteral("To:   ") + shortDate(dayOf(FiscalYearEndsInDecember() ? Y : Y + 1, EM, ED)));
    lblEndYr->setText(QStringLiteral("From:   ") + shortDate(dayOf(Y, SM, SD)));
    lblCyToFy->setText(QStringLiteral("From:   ") + shortDate(dayOf(Y, 1, 1)));
    lblFyToCy->setText(QStringLiteral("To:   ") + shortDate(dayOf(Y, 12, 31)));
}

void TfrmCalcShortYear::ShowPickedDates()
{
    for (int k = 0; k < 4; ++k)
        PickerBox(k)->setText(Picker(k)->HasDate() ? shortDate(Picker(k)->Date()) : QString());
}

void TfrmCalcShortYear::KindChosen(int kind)
{
    setUpdatesEnabled(false);
    for (int k = 0; k < 4; ++k) {
        const bool chosen = k == kind;
        Picker(k)->setVisible(chosen);
        PickerBox(k)->setVisible(!chosen);
    }
    if (Picker(kind) && isVisible())
        Picker(kind)->setFocus(Qt::OtherFocusReason);
    ShowPickedDates();
    setUpdatesEnabled(true);
}

void TfrmCalcShortYear::TaxYearChosen(int index)
{
    const QDate d = index == 1 ? ShortYear2 : ShortYear1;
    Y = d.year(), M = d.month(), D = d.day();
    ShowRangeLabels();
}

void TfrmCalcShortYear::ShortYearChosen(int index)
{
    const bool set = clientFlag(index == 1 ? "SHORTYR2" : "SHORTYR");
    if (set) {
        if (Picker(grpRange->ItemIndex()))
            Picker(grpRange->ItemIndex())->ClearDate();
        SelectKind(ZelqData()->absTblClient.FieldByName(index == 1 ? QStringLiteral("RANGE2") : QStringLiteral("RANGE"))
                       .AsInteger());
        if (StoredInSecondTaxYear(index))
            SelectTaxYear(1);
        LoadStoredDates(index);
    } else {
        const QDate start = clientDate("FYR_START"), end = clientDate("FYR_END");
        SY = start.year(), SM = start.month(), SD = start.day();
        EY = end.year(), EM = end.month(), ED = end.day();
        grpRange->SetItemIndex(-1);
        KindChosen(-1);
        for (int k = 0; k < 4; ++k) {
            Picker(k)->ClearDate();
            PickerBox(k)->clear();
        }
    }
    ShowRangeLabels();
    ShowPickedDates();
}

void TfrmCalcShortYear::btnCalculateClick()
{
    TZelqData* d = ZelqData();
    if (!d || m_running)
        return;
    const int shortYear = std::max(0, grpShortYear->ItemIndex());
    const int kind = grpRange->ItemIndex();
    TShortYearPicker* picker = Picker(kind);
    // A date typed and not yet left counts; one that is no date is refused with its reason.
    if (picker && !picker->CommitTyped()) {
        picker->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (!picker || !picker->HasDate()) {
        // The choice is the dialog's, not an asset's.
        ShowAppMessage(QStringLiteral("Please choose the type of the short year and its date."), MB_ICONINFORMATION,
                       false);
        return;
    }
    struct Running {
        bool& flag;
        ~Running() { flag = false; }
    } running{m_running};
    m_running = true;
    tdb::Table& c = d->absTblClient;
    const QString n = shortYear == 1 ? QStringLiteral("2") : QString();
    // The range, the calculation and its follow-up are one step: a failure leaves the
    // company file as it was before Calculate. They are one run for the other users' row
    // locks too: an asset another user holds is left out of the short year's preparation, its
    // calculation and the year after it, and named once; the assets taken stay the run's
    // until the file holds the result.
    std::optional<TCalcRowLocks> rowLocks;
    tdb::Transaction tx(d->absCompanyDB);
    try {
        rowLocks.emplace(*d);
        // 1.
        if (!c.Active())
            c.Open();
        if (!IsEditing(c))
            c.Edit();
        // 2.
        const QDate picked = picker->Date();
        QDate start, end;
        switch (kind) {
        case BeginningShortYear:
            start = picked;
            end = dayOf(FiscalYearEndsInDecember() ? Y : Y + 1, EM, ED);
            break;
        case EndingShortYear:
        case CalendarToFiscal:
            end = picked;
            start = dayOf(Y, SM, SD);
            break;
        default:
            start = picked;
            end = QDate(Y, 12, 31);
            break;
        }
        c.FieldByName(QStringLiteral("SHORTYRST") + n).SetAsDate(start);
        c.FieldByName(QStringLiteral("SHORTYREN") + n).SetAsDate(end);
        c.FieldByName(QStringLiteral("RANGE") + n).SetAsInteger(kind);
        // 3.
        c.FieldByName(QStringLiteral("SHORTYEAR") + n).SetAsDate(grpTaxYear->ItemIndex() == 1 ? ShortYear2 : ShortYear1);
        c.FieldByName(QStringLiteral("SHORTYR") + n).SetAsBoolean(true);
        // 4.
        d->_ShortYrGroup = shortYear;
        d->DisableCons(false);
        try {
            // 5.
            d->CalcShortYr();
            // 6.
            d->RecalcAfterShortYr();
        } catch (...) {
            // 7.
            try {
                d->EnableCons(true);
            } catch (...) {
            }
            throw;
        }
        d->EnableCons(true);
        if (c.Active() && IsEditing(c))
            c.Post();
        tx.Commit();
        rowLocks.reset();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        // 8. Nothing of the attempt stays: neither in the file nor in the company row's buffer,
        // nor among the warnings.
        try {
            tx.Rollback();
        } catch (...) {
        }
        try {
            if (c.Active() && IsEditing(c))
                c.Cancel();
            if (c.Active())
                c.Refresh();
            if (d->absTblAssets.Active())
                d->absTblAssets.Refresh();
        } catch (...) {
        }
        rowLocks.reset();
        ClearCalcWarnings();
        if (picker->isVisible())
            picker->setFocus(Qt::OtherFocusReason);
        ShowAppMessage(ErrorText(failure), MB_ICONERROR, true);
        return;
    }
    try {
        SaveCalcWarnings(d->LastDatabaseName);
    } catch (...) {
        ShowAppMessage(ErrorText(std::current_exception()), MB_ICONERROR, true);
    }
    m_running = false;
    accept();
}

void TfrmCalcShortYear::done(int result)
{
    // The calculation lets window events run; the dialog is not closed under it.
    if (m_running)
        return;
    if (!m_closed) {
        m_closed = true;
        if (TZelqData* d = ZelqData()) {
            tdb::Table& c = d->absTblClient;
            try {
                if (c.Active() && IsEditing(c)) {
                    // Only a calculated short year is kept; a Cancel leaves the row as it was.
                    if (result == QDialog::Accepted)
                        c.Post();
                    else
                        c.Cancel();
                }
                c.Close();
            } catch (...) {
                ShowAppMessage(ErrorText(std::current_exception()), MB_ICONERROR, true);
            }
        }
    }
    QDialog::done(result);
}

int ShowCalcShortYear(QWidget* owner)
{
    TfrmCalcShortYear dialog(owner);
    return dialog.exec();
}
