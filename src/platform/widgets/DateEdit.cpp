#include "platform/widgets/DateEdit.h"

#include "platform/data/DataTypes.h"
#include "platform/data/StoredDate.h"
#include "platform/shell/uMessageService.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

const char* const kShown = "MM/dd/yyyy";

bool OnlyLiterals(const QString& text)
{
    for (QChar c : text)
        if (c.isDigit())
            return false;
    return true;
}

} // namespace

bool TypeDateSeparator(QLineEdit& edit, const QString& typed)
{
    if (typed.size() != 1 || typed.at(0).isLetterOrNumber() || !typed.at(0).isPrint() || edit.inputMask().isEmpty())
        return false;
    const QChar sep = typed.at(0);
    const QString shown = edit.displayText();
    const bool selected = edit.hasSelectedText();
    const int from = selected ? edit.selectionStart() : edit.cursorPosition();
    // Right after a part typed whole the caret has already passed its separator.
    const bool passed = !selected && from > 0 && from <= shown.size() && shown.at(from - 1) == sep;
    const int at = passed ? from - 1 : shown.indexOf(sep, from);
    if (at < 0)
        return false;
    if (at > from) {
        edit.setSelection(from, at - from);
        edit.del();
    }
    edit.setCursorPosition(at + 1);
    return true;
}

TDateEdit::TDateEdit(QWidget* parent) : QDateEdit(parent)
{
    setDisplayFormat(QStringLiteral("M/d/yyyy"));
    setDate(QDate::currentDate());
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("TypingEdit"));
    m_edit->setFrame(false);
    // Every digit may be left blank while typing; "mm/dd/yyyy".
    m_edit->setInputMask(QStringLiteral("00/00/0000;_"));
    m_edit->installEventFilter(this);
    setFocusProxy(m_edit);
    connect(m_edit, &QLineEdit::textEdited, this, [this] { m_typed = true; });
    // A date set by code or picked in the calendar is shown.
    connect(this, &QDateEdit::dateChanged, this, [this] {
        if (m_showing)
            return;
        m_empty = false;
        ShowDate();
    });
    ShowDate();
}

QDate TDateEdit::Date() const
{
    return m_empty ? QDate() : date();
}

void TDateEdit::SetDate(const QDate& d)
{
    const bool empty = !tdb::IsDateSet(d);
    m_showing = true;
    // An empty editor keeps today underneath, where its calendar opens.
    setDate(empty ? QDate::currentDate() : d);
    m_showing = false;
    m_empty = empty;
    ShowDate();
}

QString TDateEdit::DateText() const
{
    return m_empty ? QString() : date().toString(tdb::ShortDateFormat());
}

void TDateEdit::ShowDate()
{
    m_edit->setText(m_empty ? QString() : date().toString(QLatin1String(kShown)));
    m_typed = false;
}

bool TDateEdit::Commit()
{
    if (!m_typed)
        return true;
    const QString typed = m_edit->text();
    if (OnlyLiterals(typed)) {
        m_empty = true;
        m_typed = false;
        m_showing = true;
        setDate(QDate::currentDate());
        m_showing = false;
        ShowDate();
        return true;
    }
    const QString iso = tdb::DateTextToIso(typed, QStringLiteral("m/d/yyyy"));
    const QDate d = QDate::fromString(iso, Qt::ISODate);
    if (!d.isValid() || d < minimumDate() || d > maximumDate()) {
        // The message takes the focus: that leaving is no second attempt.
        if (m_refusing)
            return false;
        m_refusing = true;
        const struct Reset { bool& f; ~Reset() { f = false; } } reset{m_refusing};
        ShowPlatformMessage(QStringLiteral("'%1' is not a valid date").arg(m_edit->displayText()), MB_ICONERROR);
        return false;
    }
    m_empty = false;
    m_typed = false;
    m_showing = true;
    setDate(d);
    m_showing = false;
    ShowDate();
    return true;
}

bool TDateEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                if (Commit())
                    emit editingFinished();
                else
                    m_edit->selectAll();
                return true;
            }
            // An empty edit shows no digit to type over: the date starts at its first digit.
            const QString typed = key->text();
            if (typed.size() == 1 && typed.at(0).isDigit() && !m_edit->hasSelectedText() && OnlyLiterals(m_edit->text()))
                m_edit->setCursorPosition(0);
            if (!m_edit->isReadOnly() && TypeDateSeparator(*m_edit, typed)) {
                m_typed = true;
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // The calendar taking the focus for a moment is no leaving.
            if (m_refusing || (calendarWidget() && calendarWidget()->isVisible()))
                return false;
            if (Commit()) {
                emit editingFinished();
            } else {
                m_edit->selectAll();
                m_edit->setFocus();
            }
        }
    }
    return QDateEdit::eventFilter(watched, event);
}

void TDateEdit::PlaceEdit()
{
    // Over the spin box's own text, leaving its frame and drop-down arrow visible.
    QRect r = lineEdit()->geometry();
    m_edit->setGeometry(r);
    m_edit->raise();
}

void TDateEdit::resizeEvent(QResizeEvent* event)
{
    QDateEdit::resizeEvent(event);
    PlaceEdit();
}

void TDateEdit::showEvent(QShowEvent* event)
{
    QDateEdit::showEvent(event);
    PlaceEdit();
}

void TDateEdit::changeEvent(QEvent* event)
{
    QDateEdit::changeEvent(event);
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::ReadOnlyChange)
        m_edit->setReadOnly(isReadOnly());
}

void TDateEdit::mousePressEvent(QMouseEvent* event)
{
    QDateEdit::mousePressEvent(event);
    // The calendar comes with the first drop-down. Picking today's date in an empty
    // editor changes no date underneath, so the pick itself ends the empty state.
    QCalendarWidget* calendar = calendarWidget();
    if (calendar && calendar != m_watchedCalendar) {
        m_watchedCalendar = calendar;
        auto picked = [this](QDate d) {
            if (!d.isValid())
                return;
            m_empty = false;
            ShowDate();
        };
        connect(calendar, &QCalendarWidget::clicked, this, picked);
        connect(calendar, &QCalendarWidget::activated, this, picked);
    }
}
