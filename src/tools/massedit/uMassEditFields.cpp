/*
 * Builds the editor widgets for the five fields a mass edit can change and turns what the user
 * entered into a TMassEditChange. Each constructor creates a new-value and a current-value control
 * and hands them to Build, which lays them out and ties the current-value control to the "Any
 * Value" box. Method, life and convention also pass a book group, whose selection picks the column
 * suffix at the moment FieldName runs. Change then packs column, kind, new value and condition for
 * ApplyMassChange, so it reflects the controls as they stand when it is called.
 * CreateMassEditField maps an item number to its editor.
 */
#include "tools/massedit/uMassEditFields.h"

#include "engine/uOzraConst.h"
#include "mainwindow/asset/uBookExits.h"
#include "mainwindow/asset/uDeprMethod.h"
#include "platform/data/uFormatFloat.h"
#include "platform/data/Field.h"
#include "platform/widgets/DateEdit.h"
#include "platform/widgets/RadioGroup.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Indexed by the position in BookGroup's list, so both must keep the same order: "Alt. Min Tax" is
// item 1 and gives AMT. The run compares column names built from the same suffixes to decide which
// basis to recompute.
const char* const kSfx[6] = {"TAX", "AMT", "FIN", "ACE", "ST", "OT"};

TRadioGroup* BookGroup(QWidget* parent)
{
    auto* g = new TRadioGroup(QStringLiteral("Select Book"), parent);
    g->setObjectName(QStringLiteral("rgSelectBook"));
    g->SetItems({"Tax", "Alt. Min Tax", "Financial", "ACE", "State", "Other"});
    g->SetItemIndex(0);
    return g;
}

QDateEdit* DateEditor(QWidget* parent, const char* name)
{
    QDateEdit* e = new TDateEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("M/d/yyyy"));
    e->setDate(QDate::currentDate());
    return e;
}

void FillConventions(QComboBox* c)
{
    // The first string is what the user sees, the second the code kept as item data, which
    // ComboValue hands to the change. Rewording a label is harmless; altering a code changes what
    // is written and matched.
    static const char* const items[6][2] = {{"HY    Half Year", "HY"},       {"MQ   Mid Quarter", "MQ"},
                                            {"MM   Mid Month", "MM"},       {"FHY Force Half Year", "FHY"},
                                            {"FMQ Force Mid Quarter", "FMQ"}, {"FMM Force Mid Month", "FMM"}};
    c->clear();
    for (const auto& item : items)
        c->addItem(QString::fromLatin1(item[0]), QString::fromLatin1(item[1]));
    // Qt selects the first item when items go into an empty combo box, so the selection is taken
    // back; otherwise HY would look chosen before the user picked anything.
    c->setCurrentIndex(-1);
}

QString ComboValue(const QComboBox* c)
{
    // No selection gives an empty string. As a current value with "Any Value" unticked, that
    // matches the rows whose convention reads as empty text.
    return c->currentIndex() >= 0 ? c->currentData().toString() : QString();
}

// A text with the method picker's button at its right end.
QLineEdit* MethodText(QWidget* parent, const char* name, const std::function<void()>& click)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    QAction* button = e->addAction(e->style()->standardIcon(QStyle::SP_FileDialogListView), QLineEdit::TrailingPosition);
    button->setObjectName(QString::fromLatin1(name) + QStringLiteral("Button"));
    // The line edit is the connection's context object, so the handler is disconnected when the
    // edit is destroyed.
    QObject::connect(button, &QAction::triggered, e, click);
    return e;
}

} // namespace

TfrmMassEditFieldBASE::TfrmMassEditFieldBASE(QWidget* parent) : QWidget(parent) {}

bool TfrmMassEditFieldBASE::All() const
{
    // Before Build has run there is no check box, and the answer is false.
    return bxckAll && bxckAll->isChecked();
}

void TfrmMassEditFieldBASE::bxckAllClick()
{
    if (CurrentValueControl)
        CurrentValueControl->setEnabled(!All());
}

QString TfrmMassEditFieldBASE::BookSuffix() const
{
    const int i = rgBook ? rgBook->ItemIndex() : 0;
    // Editors without a book group, and an index outside 0 to 5, fall back to TAX. Index 2 gives
    // FIN, which makes METHOD_FIN in the method editor.
    return QString::fromLatin1(kSfx[i >= 0 && i < 6 ? i : 0]);
}

// Called once from each derived constructor, after its value controls exist, because it installs
// the widget's layout. With books the rows are 0 books, 1 new value, 2 current value, 3 check box;
// without books the last three start at row 0.
void TfrmMassEditFieldBASE::Build(const QString& newCaption, QWidget* newValue, QWidget* currentValue, TRadioGroup* books)
{
    auto* grid = new QGridLayout(this);
    int row = 0;
    if (books) {
        rgBook = books;
        grid->addWidget(books, row++, 0, 1, 2);
    }
    auto* newLabel = new QLabel(newCaption, this);
    newLabel->setObjectName(QStringLiteral("lblNewValue"));
    grid->addWidget(newLabel, row, 0);
    grid->addWidget(newValue, row++, 1);
    auto* currentLabel = new QLabel(QStringLiteral("Where current value is:"), this);
    currentLabel->setObjectName(QStringLiteral("lblCurrentValue"));
    grid->addWidget(currentLabel, row, 0);
    grid->addWidget(currentValue, row++, 1);
    bxckAll = new QCheckBox(QStringLiteral("Any Value"), this);
    bxckAll->setObjectName(QStringLiteral("bxckAll"));
    bxckAll->setChecked(true);
    grid->addWidget(bxckAll, row++, 1);
    CurrentValueControl = currentValue;
    connect(bxckAll, &QCheckBox::toggled, this, [this] { bxckAllClick(); });
    // The box was ticked before the signal was connected, so the handler has not run yet; this
    // call disables the current-value control to match the initial tick.
    bxckAllClick();
    // By now row is one past the last used row; this empty row takes the spare height and keeps
    // the controls at the top.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
}

// ---------------------------------------------------------------- disposal date

TfrmMassEditDisposalDate::TfrmMassEditDisposalDate(QWidget* parent) : TfrmMassEditFieldBASE(parent)
{
    setObjectName(QStringLiteral("frmMassEditDisposalDate"));
    dtpNewValue = DateEditor(this, "dtpNewValue");
    dtpCurrentValue = DateEditor(this, "dtpCurrentValue");
    Build(QStringLiteral("Disposal Date for Mass Disposal"), dtpNewValue, dtpCurrentValue);
    // A mass disposal goes to every chosen asset: the current-value row is not offered.
    dtpCurrentValue->hide();
    // Found by the object name Build gives the label, so this must follow Build, and the two names
    // must stay equal.
    findChild<QLabel*>(QStringLiteral("lblCurrentValue"))->hide();
    bxckAll->setChecked(true);
    bxckAll->hide();
    // The cast holds because Build installs a QGridLayout on this widget.
    auto* grid = static_cast<QGridLayout*>(layout());
    auto money = [this](const char* name) {
        auto* e = new QDoubleSpinBox(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setDecimals(2);
        e->setRange(0, 999999999999.99);
        e->setGroupSeparatorShown(true);
        e->setButtonSymbols(QAbstractSpinBox::NoButtons);
        e->setAlignment(Qt::AlignRight);
        return e;
    };
    eTotalSalesPrice = money("eTotalSalesPrice");
    eTotalSaleExpense = money("eTotalSaleExpense");
    // Appends the totals below whatever rows Build has made, without counting them here.
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(QStringLiteral("Total Sales Price "), this), row, 0);
    grid->addWidget(eTotalSalesPrice, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("Total Sale Expense"), this), row + 1, 0);
    grid->addWidget(eTotalSaleExpense, row + 1, 1);
    grid->setRowStretch(row + 2, 1);
    // The callback is tested on each signal, not at connection time, so it may be assigned after
    // construction. A value set from code also raises the signal when it differs.
    connect(eTotalSalesPrice, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (OnTotalSalesPriceChange)
            OnTotalSalesPriceChange(v);
    });
    connect(eTotalSaleExpense, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (OnTotalSaleExpenseChange)
            OnTotalSaleExpenseChange(v);
    });
}

void TfrmMassEditDisposalDate::Reset()
{
    dtpNewValue->setDate(QDate::currentDate());
    dtpCurrentValue->setDate(QDate::currentDate());
}

QDate TfrmMassEditDisposalDate::NewDate() const
{
    return dtpNewValue->date();
}

TMassEditChange TfrmMassEditDisposalDate::Change() const
{
    TMassEditChange c;
    c.Column = FieldName();
    c.Kind = TMassEditChange::TKind::Date;
    c.NewValue = dtpNewValue->date();
    // With All set, MassEditRowQualifies accepts the row without looking at CurrentValue, which is
    // therefore left unset.
    c.All = true;
    return c;
}

// ---------------------------------------------------------------- service date

TfrmMassEditServiceDate::TfrmMassEditServiceDate(QWidget* parent) : TfrmMassEditFieldBASE(parent)
{
    setObjectName(QStringLiteral("frmMassEditServiceDate"));
    dtpNewValue = DateEditor(this, "dtpNewValue");
    dtpCurrentValue = DateEditor(this, "dtpCurrentValue");
    Build(QStringLiteral("Select New Service Date:"), dtpNewValue, dtpCurrentValue);
}

void TfrmMassEditServiceDate::Reset()
{
    dtpNewValue->setDate(QDate::currentDate());
    dtpCurrentValue->setDate(QDate::currentDate());
}

TMassEditChange TfrmMassEditServiceDate::Change() const
{
    TMassEditChange c;
    c.Column = FieldName();
    c.Kind = TMassEditChange::TKind::Date;
    c.NewValue = dtpNewValue->date();
    // When this is false, only rows whose date equals CurrentValue change; a row with no service
    // date never matches.
    c.All = All();
    c.CurrentValue = dtpCurrentValue->date();  // the date part only
    return c;
}

// ---------------------------------------------------------------- method

TfrmMassEditMethod::TfrmMassEditMethod(QWidget* parent) : TfrmMassEditFieldBASE(parent)
{
    setObjectName(QStringLiteral("frmMassEditMethod"));
    edtbtnNewMethod = MethodText(this, "edtbtnNewMethod", [this] { edtbtnNewMethodButtonClick(); });
    edtbtnCurrentValue = MethodText(this, "edtbtnCurrentValue", [this] { edtbtnCurrentValueButtonClick(); });
    for (QLineEdit* e : {edtbtnNewMethod, edtbtnCurrentValue}) {
        // The limit also cuts text put in by setText, so a picked code longer than five characters
        // would be shortened.
        e->setMaxLength(5);
        // textEdited fires for user input only, so the setText inside does not call this handler
        // again. Text from the picker does not pass through here and keeps its case.
        connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
            if (t != t.toUpper())
                e->setText(t.toUpper());
        });
    }
    Build(QStringLiteral("Select New Method:"), edtbtnNewMethod, edtbtnCurrentValue, BookGroup(this));
    // The book is the group's zero-based index, unlike the 1 to 6 numbering used by the run. A
    // picker that is not accepted returns empty text, which the button handlers then put into the
    // edit.
    PickMethod = [this](int book) {
        TfrmDeprMethod picker(this);
        picker.FCanApplyValue = false;  // the picker writes into no asset here
        picker.SetCboMethodTypeIDX(LastMethodCategory, book);
        const bool ok = picker.exec() == QDialog::Accepted;
        return ok ? picker.GetChosenMethod() : QString();
    };
}

QString TfrmMassEditMethod::FieldName() const
{
    // The run recognises this name and recomputes the basis of that one book: with "ACE" chosen,
    // METHOD_ACE updates the ACE basis only.
    return QStringLiteral("METHOD_") + BookSuffix();
}

void TfrmMassEditMethod::Reset()
{
    // Clears the two texts; the chosen book and the "Any Value" tick stay as they are.
    edtbtnNewMethod->clear();
    edtbtnCurrentValue->clear();
}

void TfrmMassEditMethod::edtbtnNewMethodButtonClick()
{
    // rgBook is set here because the constructor passes a book group to Build.
    edtbtnNewMethod->setText(PickMethod ? PickMethod(rgBook->ItemIndex()) : QString());
}

void TfrmMassEditMethod::edtbtnCurrentValueButtonClick()
{
    edtbtnCurrentValue->setText(PickMethod ? PickMethod(rgBook->ItemIndex()) : QString());
}

TMassEditChange TfrmMassEditMethod::Change() const
{
    TMassEditChange c;
    c.Column = FieldName();
    c.Kind = TMassEditChange::TKind::Text;
    c.NewValue = edtbtnNewMethod->text();
    c.All = All();
    // Compared as text, exactly and with case, which is why typed codes are raised to upper case.
    c.CurrentValue = edtbtnCurrentValue->text();
    return c;
}

// ---------------------------------------------------------------- useful life

// Lives are typed as the asset pages take them: with their decimals (27.5, 31.5), shown
// through the one life picture.
TLifeSpinBox::TLifeSpinBox(QWidget* parent) : QDoubleSpinBox(parent)
{
    // The spin box rounds its value to this many decimals, so the count must agree with the six
    // decimals validate lets through.
    setDecimals(6);
    setRange(0, 999);
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

QString TLifeSpinBox::textFromValue(double value) const
{
    return FormatFloat(TBookExits::LifeDisplayFormat(QString()), value);
}

double TLifeSpinBox::valueFromText(const QString& text) const
{
    bool ok = false;
    // Parsed in the C locale, so the point is the decimal mark whatever the user's regional
    // settings. Commas are dropped as separators, not read as decimals.
    const double v = QLocale::c().toDouble(QString(text).remove(QLatin1Char(',')).trimmed(), &ok);
    return ok ? v : 0;
}

QValidator::State TLifeSpinBox::validate(QString& text, int&) const
{
    const QString t = QString(text).remove(QLatin1Char(',')).trimmed();
    // Intermediate lets the user empty the box or begin with a point on the way to ".5".
    if (t.isEmpty() || t == QLatin1String("."))
        return QValidator::Intermediate;
    // Allows up to three whole digits and six decimals: "27.5" passes, while "1000" and "-1" are
    // refused.
    static const QRegularExpression number(QStringLiteral("^[0-9]{0,3}(\\.[0-9]{0,6})?$"));
    if (!number.match(t).hasMatch())
        return QValidator::Invalid;
    const double v = valueFromText(t);
    // The pattern alone would admit 999.5; the range check refuses it because the maximum is 999.
    return v >= minimum() && v <= maximum() ? QValidator::Acceptable : QValidator::Invalid;
}


TfrmMassEditUsefulLife::TfrmMassEditUsefulLife(QWidget* parent) : TfrmMassEditFieldBASE(parent)
{
    setObjectName(QStringLiteral("frmMassEditUsefulLife"));
    auto life = [this](const char* name) {
        auto* e = new TLifeSpinBox(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setAlignment(Qt::AlignRight);
        return e;
    };
    eNewValue = life("eNewValue");
    eCurrentValue = life("eCurrentValue");
    Build(QStringLiteral("Select New Useful Life:"), eNewValue, eCurrentValue, BookGroup(this));
}

QString TfrmMassEditUsefulLife::FieldName() const
{
    // No basis depends on a life column, so the run writes it without recomputing one.
    return QStringLiteral("LIFE_") + BookSuffix();
}

void TfrmMassEditUsefulLife::Reset()
{
    eNewValue->setValue(0);
    eCurrentValue->setValue(0);
}

TMassEditChange TfrmMassEditUsefulLife::Change() const
{
    TMassEditChange c;
    c.Column = FieldName();
    c.Kind = TMassEditChange::TKind::Number;
    c.NewValue = eNewValue->value();
    c.All = All();
    // The run tests numbers for exact equality and never matches a null field, so 0 finds stored
    // zeros but not rows without a life.
    c.CurrentValue = eCurrentValue->value();
    return c;
}

// ---------------------------------------------------------------- convention

TfrmMassEditConvention::TfrmMassEditConvention(QWidget* parent) : TfrmMassEditFieldBASE(parent)
{
    setObjectName(QStringLiteral("frmMassEditConvention"));
    cbNewValue = new QComboBox(this);
    cbNewValue->setObjectName(QStringLiteral("cbNewValue"));
    cbCurrentValue = new QComboBox(this);
    cbCurrentValue->setObjectName(QStringLiteral("cbCurrentValue"));
    FillConventions(cbNewValue);
    FillConventions(cbCurrentValue);
    Build(QStringLiteral("Select New Convention:"), cbNewValue, cbCurrentValue, BookGroup(this));
}

QString TfrmMassEditConvention::FieldName() const
{
    return QStringLiteral("CONVID_") + BookSuffix();
}

void TfrmMassEditConvention::Reset()
{
    // Index -1 is the same "nothing chosen" state FillConventions leaves.
    cbNewValue->setCurrentIndex(-1);
    cbCurrentValue->setCurrentIndex(-1);
}

TMassEditChange TfrmMassEditConvention::Change() const
{
    TMassEditChange c;
    c.Column = FieldName();
    c.Kind = TMassEditChange::TKind::Text;
    c.NewValue = ComboValue(cbNewValue);  // empty: the rows get an empty convention
    c.All = All();
    c.CurrentValue = ComboValue(cbCurrentValue);
    return c;
}

TfrmMassEditFieldBASE* CreateMassEditField(int item, QWidget* parent)
{
    // The numbers are positions in the "Select Field To Edit" list, so reordering that list means
    // reordering these cases. The parent owns the new editor; another number yields nullptr, which
    // the caller has to handle.
    switch (item) {
    case 0: return new TfrmMassEditDisposalDate(parent);
    case 1: return new TfrmMassEditServiceDate(parent);
    case 2: return new TfrmMassEditMethod(parent);
    case 3: return new TfrmMassEditUsefulLife(parent);
    case 4: return new TfrmMassEditConvention(parent);
    default: return nullptr;
    }
}
