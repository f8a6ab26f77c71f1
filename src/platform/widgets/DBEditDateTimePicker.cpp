#include "platform/widgets/DBEditDateTimePicker.h"

#include "platform/widgets/DBEditors.h"
#include "platform/widgets/DateEdit.h"

#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/data/StoredDate.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The edit part of a mask "!99/99/9999;1;_" and its blank character.
struct MaskParts
{
    QString edit;
    QChar blank = QLatin1Char('_');
};

MaskParts SplitMask(const QString& mask)
{
    MaskParts p;
    const QStringList parts = mask.split(QLatin1Char(';'));
    p.edit = parts.value(0);
    if (parts.size() > 2 && !parts.at(2).isEmpty())
        p.blank = parts.at(2).at(0);
    return p;
}

bool IsMaskDigit(QChar c) { return c == QLatin1Char('0') || c == QLatin1Char('9') || c == QLatin1Char('#'); }

// Our masks use the class library's letters ("0" a digit required, "9" a digit
// allowed); QLineEdit swaps the two and escapes its own letters in literals.
QString ToQtInputMask(const QString& mask)
{
    if (mask.isEmpty())
        return QString();
    const MaskParts p = SplitMask(mask);
    static const QString qtSpecial = QStringLiteral("AaNnXx90Dd#HhBb><![]{}\\");
    QString out;
    for (int i = 0; i < p.edit.size(); ++i) {
        const QChar c = p.edit.at(i);
        switch (c.unicode()) {
        case '!': case '>': case '<': continue;
        case '0': out += QLatin1Char('9'); continue;
        case '9': out += QLatin1Char('0'); continue;
        case '#': out += QLatin1Char('#'); continue;
        case 'L': out += QLatin1Char('A'); continue;
        case 'l': out += QLatin1Char('a'); continue;
        case 'A': out += QLatin1Char('N'); continue;
        case 'a': out += QLatin1Char('n'); continue;
        case 'C': out += QLatin1Char('X'); continue;
        case 'c': out += QLatin1Char('x'); continue;
        case '\\':
            if (++i >= p.edit.size())
                continue;
            break;
        default: break;
        }
        const QChar lit = p.edit.at(i);
        if (qtSpecial.contains(lit))
            out += QLatin1Char('\\');
        out += lit;
    }
    return out + QLatin1Char(';') + p.blank;
}

// The digit groups of a date mask, as a date format: "mm/dd/yyyy" for "!99/99/9999"
// (lower case, as DateTextToIso reads it); empty when the mask is no date shape.
QString DateFormatOf(const QString& mask)
{
    const QString edit = SplitMask(mask).edit;
    QList<int> groups;
    QStringList separators;
    QString sep;
    int run = 0;
    for (QChar c : edit) {
        if (c == QLatin1Char('!') || c == QLatin1Char('>') || c == QLatin1Char('<'))
            continue;
        if (IsMaskDigit(c)) {
            if (run == 0 && !groups.isEmpty())
                separators << sep;
            ++run;
            sep.clear();
        } else {
            if (run > 0)
                groups << run;
            run = 0;
            sep += c;
        }
    }
    if (run > 0)
        groups << run;
    if (groups.size() != 3 || separators.size() != 2 || groups[0] > 2 || groups[1] > 2 || (groups[2] != 2 && groups[2] != 4))
        return QString();
    return QString(groups[0], QLatin1Char('m')) + separators[0] + QString(groups[1], QLatin1Char('d')) + separators[1]
           + QString(groups[2], QLatin1Char('y'));
}

// The Qt form of such a format, for showing a date in the mask.
QString QtDateFormat(const QString& format)
{
    QString f = format;
    return f.replace(QLatin1Char('m'), QLatin1Char('M'));
}

bool HasOnlyLiterals(const QString& text)
{
    for (QChar c : text)
        if (c.isLetterOrNumber())
            return false;
    return true;
}

bool IsDateField(const tdb::Field* f)
{
    return f && (f->DataType() == tdb::FieldType::Date || f->DataType() == tdb::FieldType::DateTime);
}

// The drop-down calendar's window. A click on the picker's button while it is open
// only closes it (the press is not passed on, which would open it again).
class TCalendarPopup : public QFrame
{
public:
    TCalendarPopup(QWidget* owner, QToolButton* button) : QFrame(owner, Qt::Popup), m_button(button)
    {
        setFrameStyle(QFrame::Box | QFrame::Plain);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        const QPoint global = event->globalPosition().toPoint();
        if (!rect().contains(event->position().toPoint()) && m_button
            && QRect(m_button->mapToGlobal(QPoint(0, 0)), m_button->size()).contains(global))
            setAttribute(Qt::WA_NoMouseReplay);
        QFrame::mousePressEvent(event);
    }

private:
    QToolButton* m_button;
};

} // namespace

// ---------------------------------------------------------------- the inner edit

TDateTimePickerDBEdit::TDateTimePickerDBEdit(TDBEditDateTimePicker* picker) : QLineEdit(picker), m_picker(picker)
{
    setFrame(false);
    // The picker is the tab stop and hands its focus on; a click still focuses the edit.
    setFocusPolicy(Qt::ClickFocus);
    connect(this, &QLineEdit::textEdited, this, [this] { m_modified = true; });
}

void TDateTimePickerDBEdit::SetDataSource(tdb::DataSource* source)
{
    if (m_dataSource == source)
        return;
    for (const QMetaObject::Connection& c : m_links)
        disconnect(c);
    m_links.clear();
    m_dataSource = source;
    if (source) {
        m_links << connect(source, &tdb::DataSource::activeChanged, this, [this] { DataChange(); });
        m_links << connect(source, &tdb::DataSource::dataSetChanged, this, [this] { DataChange(); });
        m_links << connect(source, &tdb::DataSource::scrolled, this, [this] { DataChange(); });
        m_links << connect(source, &tdb::DataSource::recordChanged, this, [this](tdb::Field* f) {
            if (!f || f == Field())
                DataChange();
        });
        m_links << connect(source, &tdb::DataSource::stateChanged, this, [this] {
            QLineEdit::setReadOnly(!CanModify());
        });
        m_links << connect(source, &tdb::DataSource::updateData, this, [this] { UpdateData(); });
        m_links << connect(source, &QObject::destroyed, this, [this] {
            m_links.clear();
            m_dataSource = nullptr;
            DataChange();
        });
    }
    DataChange();
}

void TDateTimePickerDBEdit::SetDataField(const QString& name)
{
    m_dataField = name;
    DataChange();
}

void TDateTimePickerDBEdit::SetReadOnly(bool on)
{
    m_readOnly = on;
    QLineEdit::setReadOnly(!CanModify());
}

tdb::Field* TDateTimePickerDBEdit::Field() const
{
    return TFieldDataLink::FindField(m_dataSource, m_dataField);
}

bool TDateTimePickerDBEdit::CanModify() const
{
    return TFieldDataLink::CanModify(Field(), m_readOnly);
}

QString TDateTimePickerDBEdit::DateFormatOfMask() const
{
    const tdb::Field* f = Field();
    return IsDateField(f) ? DateFormatOf(f->EditMask) : QString();
}

void TDateTimePickerDBEdit::ApplyFieldMask()
{
    const tdb::Field* f = Field();
    const QString mask = f ? ToQtInputMask(f->EditMask) : QString();
    if (inputMask() != mask)
        setInputMask(mask);
}

void TDateTimePickerDBEdit::DataChange()
{
    tdb::Field* f = Field();
    ApplyFieldMask();
    QString text;
    if (f && !f->IsNull()) {
        const QString format = DateFormatOfMask();
        if (IsDateField(f) && !tdb::IsDateSet(*f))
            text.clear();  // a date never set shows empty
        else if (!format.isEmpty() && f->AsDate().isValid())
            text = f->AsDate().toString(QtDateFormat(format));
        else
            text = f->AsString();
    }
    setText(text);
    QLineEdit::setReadOnly(!CanModify());
    m_modified = false;
}

bool TDateTimePickerDBEdit::EnsureEditing()
{
    tdb::Field* f = Field();
    if (!f || !CanModify())
        return false;
    tdb::DataSet* ds = f->GetDataSet();
    if (ds->State() == tdb::DataSetState::Edit || ds->State() == tdb::DataSetState::Insert)
        return true;
    // Edit reloads the row into the edit: the caret and the selection stay where they were.
    const int cursor = cursorPosition();
    const int selStart = selectionStart();
    const int selLength = selectedText().size();
    try {
        ds->Edit();
    } catch (const tdb::AbortError&) {
        return false;
    } catch (const std::exception& e) {
        ShowError(e);
        return false;
    }
    if (selStart >= 0)
        setSelection(selStart, selLength);
    else
        setCursorPosition(cursor);
    return true;
}

void TDateTimePickerDBEdit::UpdateData()
{
    if (!m_modified)
        return;
    tdb::Field* f = Field();
    if (!f)
        return;
    const QString shown = text();
    if (HasOnlyLiterals(shown)) {
        // Only the mask's literals are left: the date is empty, not invalid.
        f->Clear();
    } else {
        const QString format = DateFormatOfMask();
        if (format.isEmpty()) {
            f->SetAsString(shown);
        } else {
            const QString iso = tdb::DateTextToIso(shown, format);
            if (iso.isEmpty())
                throw tdb::EngineError(tdb::code::General, QStringLiteral("'%1' is not a valid date").arg(shown));
            const QDate date = QDate::fromString(iso, Qt::ISODate);
            if (f->DataType() == tdb::FieldType::DateTime && !f->IsNull())
                f->SetAsDateTime(QDateTime(date, f->AsDateTime().time()));  // the time was never shown
            else
                f->SetAsDate(date);
        }
    }
    m_modified = false;
}

void TDateTimePickerDBEdit::UpdateRecord()
{
    if (!m_modified || !Field())
        return;
    if (!EnsureEditing())
        return;
    UpdateData();
}

void TDateTimePickerDBEdit::ShowError(const std::exception& e)
{
    TFieldDataLink::ShowError(e);
}

void TDateTimePickerDBEdit::focusInEvent(QFocusEvent* event)
{
    tdb::Field* f = Field();
    if (f && IsDateField(f) && f->EditMask.isEmpty() && m_picker->AutoApplyEditMask())
        f->EditMask = m_picker->DefaultEditMask();
    // Entering shows the value in the field's edit form (its mask may have changed).
    if (!m_modified)
        DataChange();
    QLineEdit::focusInEvent(event);
}

void TDateTimePickerDBEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // The calendar opening takes the focus for a moment; the text is written when the user leaves.
    if (m_picker->CalendarOpen())
        return;
    try {
        UpdateRecord();
    } catch (const std::exception& e) {
        ShowError(e);
        selectAll();
        setFocus();
        return;
    }
    if (!m_modified)
        DataChange();
}

void TDateTimePickerDBEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F4 && event->modifiers() == Qt::NoModifier) {
        m_picker->ToggleCalendar();
        return;
    }
    const QString typed = event->text();
    const bool isChar = !typed.isEmpty() && typed.at(0).isPrint();
    const bool changes = isChar || event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete
                         || event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut);
    if (changes && Field()) {
        tdb::Field* f = Field();
        if (!EnsureEditing()) {
            event->accept();
            return;
        }
        // A digit typed into an empty date starts from today's date, so the key overwrites
        // one digit of a whole date instead of filling an empty mask. The empty edit showed
        // no digit to type over, so the typing starts with the date's first digit, wherever
        // the caret stood.
        const bool digit = typed.size() == 1 && typed.at(0) >= QLatin1Char('0') && typed.at(0) <= QLatin1Char('9');
        if (digit && IsDateField(f) && !tdb::IsDateSet(*f)) {
            try {
                f->SetAsDate(QDate::currentDate());
            } catch (const std::exception& e) {
                ShowError(e);
                event->accept();
                return;
            }
            setCursorPosition(0);
        }
        if (!DateFormatOfMask().isEmpty() && TypeDateSeparator(*this, typed)) {
            m_modified = true;
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

// ---------------------------------------------------------------- the picker

TDBEditDateTimePicker::TDBEditDateTimePicker(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);

    FDBEdit = new TDateTimePickerDBEdit(this);
    FDBEdit->setObjectName(QStringLiteral("FDBEdit"));
    FDBEdit->setBackgroundRole(QPalette::Base);
    FDBEdit->move(2, 2);
    setFocusProxy(FDBEdit);

    m_btnDropDown = new QToolButton(this);
    m_btnDropDown->setObjectName(QStringLiteral("btnDropDown"));
    m_btnDropDown->setArrowType(Qt::DownArrow);
    m_btnDropDown->setFocusPolicy(Qt::NoFocus);
    m_btnDropDown->setAutoRaise(true);
    connect(m_btnDropDown, &QToolButton::clicked, this, [this] { ToggleCalendar(); });

    m_popup = new TCalendarPopup(this, m_btnDropDown);
    m_popup->setObjectName(QStringLiteral("CalendarPopup"));
    auto* layout = new QVBoxLayout(m_popup);
    layout->setContentsMargins(1, 1, 1, 1);

    const int h = FDBEdit->sizeHint().height() + 4;
    setMinimumHeight(h);
    resize(120, h);
}

TDBEditDateTimePicker::~TDBEditDateTimePicker() = default;

// The calendar is made at its first drop-down: a window holds many date editors, and most of
// them never show theirs.
QCalendarWidget* TDBEditDateTimePicker::Calendar() const
{
    if (!m_calendar) {
        auto* self = const_cast<TDBEditDateTimePicker*>(this);
        QCalendarWidget* calendar = new QCalendarWidget(m_popup);
        calendar->setObjectName(QStringLiteral("Calendar"));
        // The widget's default range starts in 1752; the program's "never set" date is 1650.
        calendar->setMinimumDate(QDate(100, 1, 1));
        calendar->setGridVisible(false);
        m_popup->layout()->addWidget(calendar);
        connect(calendar, &QCalendarWidget::clicked, self, [self](QDate d) { self->DatePicked(d); self->CloseUp(); });
        connect(calendar, &QCalendarWidget::activated, self, [self](QDate d) { self->DatePicked(d); self->CloseUp(); });
        m_calendar = calendar;
    }
    return m_calendar;
}

int TDBEditDateTimePicker::ButtonWidth() const
{
    return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
}

void TDBEditDateTimePicker::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // The edit leaves the drop-down button visible at the right.
    const QRect client = contentsRect();
    const int bw = ButtonWidth();
    FDBEdit->setGeometry(2, 2, qMax(0, client.width() - bw - 2), qMax(0, height() - 4));
    m_btnDropDown->setGeometry(client.right() + 1 - bw, client.top(), bw, client.height());
}

bool TDBEditDateTimePicker::CalendarOpen() const
{
    return m_popup->isVisible();
}

void TDBEditDateTimePicker::ToggleCalendar()
{
    if (CalendarOpen())
        CloseUp();
    else
        DropDown();
}

void TDBEditDateTimePicker::DropDown()
{
    // Whatever was typed goes to the field first, so the calendar shows it.
    try {
        FDBEdit->UpdateRecord();
    } catch (const std::exception& e) {
        TFieldDataLink::ShowError(e);
        return;
    }
    IgnoreChange = true;
    const tdb::Field* f = FDBEdit->Field();
    const QDate shown = f && tdb::IsDateSet(*f) ? f->AsDate() : QDate::currentDate();
    QCalendarWidget* calendar = Calendar();
    calendar->setSelectedDate(shown);
    calendar->setCurrentPage(shown.year(), shown.month());
    calendar->setVerticalHeaderFormat(WeekNumbers ? QCalendarWidget::ISOWeekNumbers
                                                    : QCalendarWidget::NoVerticalHeader);
    const QSize size = m_popup->minimumSizeHint();
    m_popup->resize(size.width() + 2, size.height());
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (const QScreen* screen = this->screen()) {
        const QRect avail = screen->availableGeometry();
        if (at.y() + m_popup->height() > avail.bottom())
            at.setY(mapToGlobal(QPoint(0, 0)).y() - m_popup->height());
        at.setX(qBound(avail.left(), at.x(), qMax(avail.left(), avail.right() - m_popup->width())));
    }
    m_popup->move(at);
    m_popup->show();
    m_calendar->setFocus();
    IgnoreChange = false;
}

void TDBEditDateTimePicker::CloseUp()
{
    if (m_popup->isVisible())
        m_popup->hide();
    // The keyboard goes back to the picker's window and its edit.
    if (QWidget* w = window(); w && w != QApplication::activeWindow())
        w->activateWindow();
    FDBEdit->setFocus();
}

void TDBEditDateTimePicker::DatePicked(const QDate& date)
{
    if (IgnoreChange || !date.isValid())
        return;
    tdb::Field* f = FDBEdit->Field();
    if (!f || !FDBEdit->CanModify())
        return;
    try {
        tdb::DataSet* ds = f->GetDataSet();
        if (ds->State() != tdb::DataSetState::Edit && ds->State() != tdb::DataSetState::Insert)
            ds->Edit();
        if (f->DataType() == tdb::FieldType::DateTime && !f->IsNull()) {
            // The time of day the field held stays.
            const QDateTime now = f->AsDateTime();
            const QDateTime picked(date, now.time());
            if (picked != now)
                f->SetAsDateTime(picked);
        } else if (f->IsNull() || f->AsDate() != date) {
            f->SetAsDate(date);
        }
    } catch (const tdb::AbortError&) {
    } catch (const std::exception& e) {
        TFieldDataLink::ShowError(e);
    }
}

bool TDBEditDateTimePicker::Focused() const
{
    return FDBEdit->hasFocus();
}

void TDBEditDateTimePicker::SetFocus()
{
    FDBEdit->setFocus();
}
