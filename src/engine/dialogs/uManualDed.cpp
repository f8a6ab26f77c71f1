/*
 * Asks for the deduction of a book and passes the answer back through shared variables instead of
 * a return value. The registered host opens the dialog modally; the constructor takes the asset's
 * texts and the present ManualDeduction, and OK or Skip All writes the edited amount back.
 * CurrentBook, ManualDedMonth and CalcRunFlags.Cy must be set before the dialog is shown, since
 * showEvent fills the labels from them. The amount edit translates between signed numbers and text
 * with parentheses in both directions.
 */
#include "engine/dialogs/uManualDed.h"

#include "engine/uCalcCore.h"
#include "engine/uOzraConst.h"
#include "store/uMiscUtils.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TDeductionEdit::TDeductionEdit(QWidget* parent) : QDoubleSpinBox(parent)
{
    setDecimals(2);
    setRange(-1e12, 1e12);
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    setAlignment(Qt::AlignRight);
}

QString TDeductionEdit::textFromValue(double value) const
{
    const QString digits = QString::number(std::abs(value), 'f', 2);
    return value < 0 ? QLatin1Char('(') + digits + QLatin1Char(')') : digits;
}

double TDeductionEdit::valueFromText(const QString& text) const
{
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(QLatin1Char('(')) && t.endsWith(QLatin1Char(')'))) {
        negative = true;
        t = t.mid(1, t.size() - 2);
    }
    const double v = t.toDouble();
    return negative ? -v : v;
}

QValidator::State TDeductionEdit::validate(QString& text, int&) const
{
    // These beginnings are not numbers yet, but Invalid would make the edit refuse the keystroke,
    // and no negative amount could be typed.
    const QString t = text.trimmed();
    if (t.isEmpty() || t == QLatin1String("-") || t == QLatin1String("(") || t == QLatin1String("."))
        return QValidator::Intermediate;
    QString core = t;
    if (core.startsWith(QLatin1Char('(')))
        core = core.mid(1);
    if (core.endsWith(QLatin1Char(')')))
        core.chop(1);
    bool ok = false;
    core.toDouble(&ok);
    return ok ? QValidator::Acceptable : QValidator::Invalid;
}

TfrmManualDed::TfrmManualDed(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmManualDed"));
    setWindowTitle(QStringLiteral("Manual Entry"));
    if (logicalDpiY() != 120) {
        QFont f = font();
        f.setPointSize(8);
        setFont(f);
    }

    BookName = new QLineEdit(this);
    BookName->setReadOnly(true);
    edtAssetID = new QLineEdit(this);
    edtAssetID->setReadOnly(true);
    edtDescript = new QLineEdit(this);
    edtDescript->setReadOnly(true);
    lblManualDed = new QLabel(QStringLiteral("The Method for this Asset is \"NONE\".\nPlease Enter ...."), this);
    lblYear = new QLabel(this);
    CurrentDed = new TDeductionEdit(this);
    CurrentDed->setObjectName(QStringLiteral("CurrentDed"));
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setDefault(true);
    btnSkipAll = new QPushButton(QStringLiteral("&Skip All"), this);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Asset Id:"), this), 0, 0);
    grid->addWidget(edtAssetID, 0, 1);
    grid->addWidget(edtDescript, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Book:"), this), 2, 0);
    grid->addWidget(BookName, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Year:"), this), 3, 0);
    grid->addWidget(lblYear, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("Current  Deduction:"), this), 4, 0);
    grid->addWidget(CurrentDed, 4, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnSkipAll);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblManualDed);
    layout->addLayout(grid);
    layout->addWidget(new QLabel(QStringLiteral("Click \"Skip All\" to accept all default amounts."), this));
    layout->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(btnSkipAll, &QPushButton::clicked, this, [this] { SkipAllClick(); });

    edtAssetID->setText(AssetText(QStringLiteral("ASSET_ID")));
    edtDescript->setText(AssetText(QStringLiteral("DESCRIPT")));
    // The amount proposed is whatever ManualDeduction holds at this moment; confirming without a
    // change hands it back, rounded to the edit's two decimals.
    CurrentDed->setValue(ManualDeduction);
}

TfrmManualDed::~TfrmManualDed() = default;

void TfrmManualDed::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Showing releases one level of the calculation's busy cursor. Releasing it pumps events, so it
    // waits for the dialog's own event loop.
    // A dialog closed before its loop ran has nothing left to release: its closing lifted the cursor.
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            SetBusyCursor(crBusyPop);
    });
    // CurrentBook counts from 1 and the name table from 0, so book 1 reads BookNames[0]. A number
    // outside 1 to BookCount leaves the name blank.
    BookName->setText(CurrentBook >= 1 && CurrentBook <= BookCount ? QString::fromLatin1(BookNames[CurrentBook - 1])
                                                                    : QString());
    // A month from 1 to 12 turns the question into one about a disposed asset's month: 3 ends the
    // label with "March". Any other value asks for the annual amount. The English locale is fixed
    // so that the month name matches the rest of the text.
    if (ManualDedMonth >= 1 && ManualDedMonth <= 12) {
        lblManualDed->setText(QStringLiteral("The Method for this Asset is \"NONE\".\nDisposed Asset Deduction for ") +
                              QLocale(QLocale::English).standaloneMonthName(ManualDedMonth, QLocale::LongFormat));
        setWindowTitle(QStringLiteral("Monthly Deduction:"));
    } else {
        setWindowTitle(QStringLiteral("Annual Deduction:"));
    }
    lblYear->setText(QString::number(CalcRunFlags.Cy));
    if (CurrentDed->isEnabled())
        CurrentDed->setFocus();
}

void TfrmManualDed::keyPressEvent(QKeyEvent* event)
{
    // Escape is the cancel button, "&Skip All".
    if (event->key() == Qt::Key_Escape) {
        // Goes through the button so that SkipAllClick stores the amount and clears its flags; the
        // base class would merely reject the dialog and leave them as they were.
        btnSkipAll->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmManualDed::OkClick()
{
    // Commits text still being typed, so that value() returns what the user sees.
    CurrentDed->interpretText();
    ManualDeduction = CurrentDed->value();
    done(QDialog::Accepted);
}

void TfrmManualDed::SkipAllClick()
{
    // Skipping is not a plain cancel: the amount in the edit still counts for the present
    // question, and the flags are cleared besides.
    CurrentDed->interpretText();
    ManualDeduction = CurrentDed->value();
    AskManualDeduction = false;
    FinalCalcYear = false;
    done(SkipAllResult);
}

void TfrmManualDed::done(int result)
{
    QDialog::done(result);
    // Closing lifts the busy cursor completely.
    SetBusyCursor(crBusyReset);
}

void TManualDedDialogHost::ShowModal()
{
    TfrmManualDed dialog(nullptr);
    dialog.exec();
}

void RegisterManualDedDialog()
{
    // Static because ManualDeductionDialog keeps the bare address after this function returns.
    // Registering again sets the same host.
    static TManualDedDialogHost host;
    ManualDeductionDialog = &host;
}
