/*
 * Runs a modal dialog that takes a range of years and hands it to the data module to be
 * calculated, or has the company cleared. The constructor builds the controls and prepares the
 * data; the first show saves the book switches and queues FormActivate, which proposes and checks
 * the years, and then closes the dialog if the preparation failed. Leaving a year edit checks the
 * range again. Calculate and Clear hold m_running while they work, and done() refuses to close the
 * dialog during that time. The first done() that gets through restores the saved switches, so
 * closing has to go through it.
 */
#include "engine/dialogs/uCalcFull.h"

#include "app/uConstants.h"
#include "engine/uCalcDriverRows.h"
#include "engine/uOzraConst.h"
#include "store/uDialogRegistry.h"
#include "store/uMainHost.h"
#include "store/uMiscUtils.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TYearEdit::TYearEdit(QWidget* parent) : QSpinBox(parent)
{
    setRange(1950, 3000);
    setValue(1999);
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setAlignment(Qt::AlignRight);
}

void TYearEdit::focusOutEvent(QFocusEvent* event)
{
    QSpinBox::focusOutEvent(event);
    // Only a move to another control of the dialog counts, not another window coming up.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    if (OnExit)
        OnExit();
}

TfrmCalcFull::TfrmCalcFull(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmCalcFull"));
    setWindowTitle(QStringLiteral("Calculate Full Year"));
    setProperty("helpContext", HelpContext);
    // The busy cursor set here covers the preparation and the first showing; FormActivate resets
    // it.
    SetBusyCursor(crBusyPush);
    if (logicalDpiY() != 120) {
        QFont f = font();
        f.setPointSize(8);
        setFont(f);
    }

    numedtStartYear = new TYearEdit(this);
    numedtStartYear->setObjectName(QStringLiteral("numedtStartYear"));
    numedtEndYear = new TYearEdit(this);
    numedtEndYear->setObjectName(QStringLiteral("numedtEndYear"));
    ckSkipAll = new QCheckBox(QStringLiteral("Skip warning messages."), this);
    ckSkipAll->setObjectName(QStringLiteral("ckSkipAll"));
    btnCalculate = new QPushButton(QStringLiteral("Calculate Now"), this);
    btnCalculate->setObjectName(QStringLiteral("btnCalculate"));
    btnClear = new QPushButton(QStringLiteral("Clear"), this);
    btnClear->setObjectName(QStringLiteral("btnClear"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto* years = new QGridLayout;
    years->addWidget(new QLabel(QStringLiteral("Calculate for year Starting:"), this), 0, 0);
    years->addWidget(numedtStartYear, 0, 1);
    years->addWidget(new QLabel(QStringLiteral("Ending:"), this), 1, 0, Qt::AlignRight);
    years->addWidget(numedtEndYear, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnCalculate);
    buttons->addWidget(btnClear);
    buttons->addStretch();
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(years);
    layout->addWidget(ckSkipAll);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    setTabOrder(numedtStartYear, numedtEndYear);
    setTabOrder(numedtEndYear, ckSkipAll);
    setTabOrder(ckSkipAll, btnCalculate);
    setTabOrder(btnCalculate, btnClear);
    setTabOrder(btnClear, btnCancel);

    numedtStartYear->OnExit = [this] { YearExit(); };
    numedtEndYear->OnExit = [this] { YearExit(); };
    connect(btnCalculate, &QPushButton::clicked, this, [this] { btnCalculateClick(); });
    connect(btnClear, &QPushButton::clicked, this, [this] { btnClearClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(ckSkipAll, &QCheckBox::clicked, this, [this] { ckSkipAllClick(); });

    // A missing data module counts as a failed preparation too. The failure is only noted in
    // bCreateOK, because a reject() before exec() has started would close nothing; the timer
    // queued by showEvent acts on it.
    TZelqData* d = ZelqData();
    try {
        bCreateOK = d && d->PrepareCalcFullYears();
    } catch (...) {
        bCreateOK = false;
        ShowError(std::current_exception());
    }
}

TfrmCalcFull::~TfrmCalcFull() = default;

void TfrmCalcFull::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Once FormActivate has run, a later show must not overwrite SaveState, since done() restores
    // the switches from it.
    if (m_activated)
        return;
    if (TZelqData* d = ZelqData())
        SaveState = d->SaveBookSwitches();
    // The dialog comes up once the modal loop runs: activation lets window events run,
    // and a dialog that could not be prepared closes itself then.
    QTimer::singleShot(0, this, [this] {
        FormActivate();
        if (!bCreateOK)
            reject();
    });
}

void TfrmCalcFull::FormActivate()
{
    if (m_activated)
        return;
    m_activated = true;
    TZelqData* d = ZelqData();
    try {
        if (bCreateOK && d) {
            // SkipMessages lives outside the dialog and ckSkipAllClick writes it back, so the
            // choice carries over to the next time the dialog is opened.
            ckSkipAll->setChecked(SkipMessages);
            ProposeYears();
            // On opening, the check is asked for no message; its result shows only in whether
            // Calculate is enabled.
            CheckYears(false);
            d->ResetFullYearShortYearContext();
            numedtStartYear->setFocus(Qt::OtherFocusReason);
            d->ConvenIdCheck = true;
        }
    } catch (...) {
        ShowError(std::current_exception());
    }
    // An edit still open on the company row is dropped here, whether the block above succeeded,
    // was skipped or threw. The cursor reset that follows runs in all these cases too.
    if (d && d->absTblClient.Active() && d->absTblClient.State() == tdb::DataSetState::Edit)
        d->absTblClient.Cancel();
    SetBusyCursor(crBusyReset);
}

void TfrmCalcFull::ProposeYears()
{
    TZelqData* d = ZelqData();
    if (!d)
        return;
    const int year = d->ProposedCalcYear();
    numedtStartYear->setValue(year);
    numedtEndYear->setValue(year);
}

bool TfrmCalcFull::CheckYears(bool ShowMessage)
{
    TZelqData* d = ZelqData();
    if (!d)
        return false;
    int start = numedtStartYear->value(), end = numedtEndYear->value();
    // The locals are written back to the edits afterwards, so any adjustment the check makes to
    // them becomes visible.
    const bool ok = d->CheckCalcYears(start, end, ShowMessage);
    numedtStartYear->setValue(start);
    numedtEndYear->setValue(end);
    btnCalculate->setEnabled(ok);
    return ok;
}

// Moves the end year up and leaves the start alone: 2005 to 2003 becomes 2005 to 2005.
void TfrmCalcFull::EndNotBelowStart()
{
    if (numedtEndYear->value() < numedtStartYear->value())
        numedtEndYear->setValue(numedtStartYear->value());
}

void TfrmCalcFull::YearExit()
{
    // Disabling the edits for a run moves the focus too; that is no leaving.
    if (m_closed || m_running)
        return;
    numedtStartYear->interpretText();
    numedtEndYear->interpretText();
    EndNotBelowStart();
    try {
        // This runs inside the focus-out event, while the focus is still on its way to the next
        // control. A failed check therefore sends it back to the start year through the event
        // queue instead of setting it directly.
        if (!CheckYears(true))
            PostFocusYear(false);
    } catch (...) {
        ShowError(std::current_exception());
    }
    // CheckYears writes both years back into the edits, so their order is enforced a second time.
    EndNotBelowStart();
}

void TfrmCalcFull::PostFocusYear(bool endYear)
{
    QPointer<TfrmCalcFull> self(this);
    QTimer::singleShot(0, this, [self, endYear] {
        if (self)
            self->FocusYear(endYear);
    });
}

void TfrmCalcFull::FocusYear(bool endYear)
{
    TYearEdit* edit = endYear ? numedtEndYear : numedtStartYear;
    // Tested when the queued call runs, because a calculation or a clearing may have disabled the
    // edits since it was posted.
    if (edit->isEnabled() && edit->isVisible())
        edit->setFocus(Qt::OtherFocusReason);
}

void TfrmCalcFull::SetControlsEnabled(bool enabled)
{
    for (QWidget* w : std::initializer_list<QWidget*>{numedtStartYear, numedtEndYear, ckSkipAll, btnCalculate,
                                                      btnClear, btnCancel})
        w->setEnabled(enabled);
}

void TfrmCalcFull::ckSkipAllClick()
{
    SkipMessages = ckSkipAll->isChecked();
}

void TfrmCalcFull::btnCalculateClick()
{
    TZelqData* d = ZelqData();
    if (!d)
        return;
    // Enter can press the button without an edit losing the focus, so text still being typed is
    // committed before the values are read.
    numedtStartYear->interpretText();
    numedtEndYear->interpretText();
    int start = numedtStartYear->value(), end = numedtEndYear->value();
    struct Running {
        bool& flag;
        ~Running() { flag = false; }
    } running{m_running};
    // Has to be set before the controls are disabled, as YearExit and done() both test it. The
    // guard above lowers it on return or exception.
    m_running = true;
    try {
        // The run decides through this callback when the controls go off and come back. Once
        // Cancel has been renamed, it keeps that text for the life of the dialog.
        const bool ran = d->CalcFullYears(start, end, [this](bool enable) {
            SetControlsEnabled(enable);
            if (enable)
                btnCancel->setText(QStringLiteral("&Finished"));
        });
        // A run that did not take place leaves Calculate disabled; CheckYears can enable it again
        // when a year edit is left.
        if (!ran) {
            numedtStartYear->setValue(start);
            numedtEndYear->setValue(end);
            btnCalculate->setEnabled(false);
        }
    } catch (...) {
        ShowError(std::current_exception());
    }
}

void TfrmCalcFull::btnClearClick()
{
    TZelqData* d = ZelqData();
    if (!d)
        return;
    // The manual entry dialog starts from this shared amount, so a figure entered before the
    // clearing must not linger.
    ManualDeduction = 0;
    struct Running {
        bool& flag;
        ~Running() { flag = false; }
    } running{m_running};
    m_running = true;
    SetControlsEnabled(false);
    // Keeps the first error only. It is shown at the very end, after the controls and the lock
    // state have been dealt with.
    std::exception_ptr failure;
    try {
        d->DisableCons(false);
        // Passing true selects the full clearing notice. If the user declines, ClearAccum returns
        // normally and the steps below still run.
        d->ClearAccum(true);
    } catch (...) {
        failure = std::current_exception();
    }
    // Whatever the clearing did, the dialog and the window come back.
    try {
        ProposeYears();
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    try {
        // Tested first because DisableCons may itself have failed, which would leave nothing to
        // enable.
        if (d->ConsDisabled())
            d->EnableCons(false);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    SetControlsEnabled(true);
    Host().CheckLock(true);
    if (failure)
        ShowError(failure);
}

void TfrmCalcFull::ShowError(const std::exception_ptr& error)
{
    ShowAppMessage(CalcErrorText(error), MB_OK | MB_ICONERROR);
}

void TfrmCalcFull::done(int result)
{
    // The run pumps window events; the close box or Escape must not end the dialog under it.
    if (m_running)
        return;
    // Switches are restored once, however often done() is called, and an error while restoring is
    // shown but does not keep the dialog open. m_closed also silences YearExit when closing moves
    // the focus.
    if (!m_closed) {
        m_closed = true;
        if (TZelqData* d = ZelqData()) {
            try {
                d->RestoreBookSwitches(SaveState);
            } catch (...) {
                ShowError(std::current_exception());
            }
        }
    }
    QDialog::done(result);
}

void ShowCalcFullDialog()
{
    TfrmCalcFull dialog(nullptr);
    dialog.exec();
}

void RegisterCalcFullDialog()
{
    Dialogs().CalcFullYears = [] { ShowCalcFullDialog(); };
}
