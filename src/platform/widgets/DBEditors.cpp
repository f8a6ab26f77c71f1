/*
 * Binds Qt input widgets to one field of a dataset and supplies the standard icons they and other
 * code ask for. A TFieldDataLink turns the data source's signals into callbacks: DataChange loads
 * the field into the widget, and UpdateRecord writes pending text back. A key or click first puts
 * the dataset into edit and then marks the link Modified; the text reaches the field when the
 * source asks for it or the focus leaves. The code list and the check box hold nothing pending and
 * write at once. Loading clears Modified, so the dataset must be in edit before a change is
 * marked.
 */
#include "platform/widgets/DBEditors.h"

#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/data/uFormatFloat.h"
#include "platform/shell/uMessageService.h"

#include <QAction>
#include <QFocusEvent>
#include <QHash>
#include <QKeyEvent>
#include <QLocale>
#include <QFile>
#include <QGuiApplication>
#include <QIconEngine>
#include <QLibraryInfo>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QVersionNumber>

#include <cmath>

namespace {

bool IsEditingState(const tdb::DataSet& ds)
{
    // Insert counts as editing too, so a new row is not sent through Edit again.
    return ds.State() == tdb::DataSetState::Edit || ds.State() == tdb::DataSetState::Insert;
}

// Focus that moves to another window or into the control's own popup does not leave it.
bool MovesBetweenControls(const QFocusEvent* event)
{
    return event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason;
}

// Keys that change the text of an edit.
bool ChangesText(const QKeyEvent* event)
{
    // Paste and Cut need their own tests because IsTextKey refuses combinations with Ctrl.
    return IsTextKey(event) || event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete
           || event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut);
}

void Fire(const std::function<void(QWidget&)>& handler, QWidget& sender)
{
    // Calling an empty std::function throws, so an event nobody handles is skipped here.
    if (handler)
        handler(sender);
}

// Puts the dataset into edit before a key changes the text. Going into edit may reload
// the row: the caret and the selection are put back where they were. False when the
// dataset cannot be changed.
bool EditKeepingCaret(QLineEdit& edit, TFieldDataLink& link)
{
    // All three are read before EnsureEditing, since a reload during Edit may set the text and
    // lose them.
    const int cursor = edit.cursorPosition();
    const int selStart = edit.selectionStart();
    const int selLength = edit.selectedText().size();
    if (!link.EnsureEditing())
        return false;
    // selectionStart() is -1 when nothing is selected; only then is the bare caret position
    // restored, as setSelection places the caret itself.
    if (selStart >= 0)
        edit.setSelection(selStart, selLength);
    else
        edit.setCursorPosition(cursor);
    return true;
}

// The number in an edited or pasted text: blanks, grouping commas, currency and percent
// signs are ignored; parentheses or a leading minus make it negative.
bool ParseNumber(QString text, double& value)
{
    // "($1,234.50)" loses its parentheses and sets negative, then becomes "1234.50" and ends as
    // -1234.5. A percent sign is dropped without dividing, so "12%" gives 12.
    text = text.trimmed();
    bool negative = false;
    if (text.startsWith(QLatin1Char('(')) && text.endsWith(QLatin1Char(')'))) {
        negative = true;
        text = text.mid(1, text.size() - 2);
    }
    text.remove(QLatin1Char(',')).remove(QLatin1Char('$')).remove(QLatin1Char('%')).remove(QLatin1Char(' '));
    bool ok = false;
    // The C locale makes the point the decimal sign whatever the user's system uses. The commas
    // are already gone, so "1,5" reads as 15.
    value = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(value))
        return false;
    if (negative)
        value = -value;
    return true;
}

} // namespace

bool IsTextKey(const QKeyEvent* event)
{
    // Enter, Tab and Escape may carry a control character as their text, which isPrint refuses.
    // Ctrl and Alt combinations are shortcuts, not typing.
    const QString t = event->text();
    return !t.isEmpty() && t.at(0).isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

// ---------------------------------------------------------------- guard

TEditorEventsGuard::TEditorEventsGuard(std::initializer_list<TEditorEvents*> events)
{
    // Handlers stay silent for the guard's lifetime: each set is copied away and then emptied. The
    // guard keeps plain pointers, so the sets must outlive it; null entries are skipped.
    for (TEditorEvents* e : events) {
        if (!e)
            continue;
        m_saved.emplace_back(e, *e);
        *e = TEditorEvents{};
    }
}

TEditorEventsGuard::~TEditorEventsGuard()
{
    // Restoring backwards matters when one set is listed twice: its second copy was taken already
    // empty, so the full first copy has to be written last.
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it)
        *it->first = std::move(it->second);
}

// ---------------------------------------------------------------- data link

TFieldDataLink::TFieldDataLink(QWidget* owner) : m_owner(owner) {}

TFieldDataLink::~TFieldDataLink()
{
    // The connections have the owner as their context but their lambdas hold this link, so Qt
    // would not drop them when only the link goes.
    Disconnect();
}

void TFieldDataLink::Disconnect()
{
    // Disconnecting by stored handle leaves other connections between the owner and the source
    // alone.
    for (const QMetaObject::Connection& c : m_links)
        QObject::disconnect(c);
    m_links.clear();
}

void TFieldDataLink::Connect()
{
    tdb::DataSource* source = m_source;
    if (!source)
        return;
    // These three signals can change the row or the field itself, so the value is loaded again
    // without asking what changed.
    m_links << QObject::connect(source, &tdb::DataSource::activeChanged, m_owner, [this] { Reload(); });
    m_links << QObject::connect(source, &tdb::DataSource::dataSetChanged, m_owner, [this] { Reload(); });
    m_links << QObject::connect(source, &tdb::DataSource::scrolled, m_owner, [this] { Reload(); });
    // A null field stands for the whole record. A change to another field is ignored, so it does
    // not overwrite text being typed here.
    m_links << QObject::connect(source, &tdb::DataSource::recordChanged, m_owner, [this](tdb::Field* f) {
        if (!f || f == Field())
            Reload();
    });
    // The callback is tested when the signal comes, so it may be set after the link is connected.
    m_links << QObject::connect(source, &tdb::DataSource::stateChanged, m_owner, [this] {
        if (OnStateChange)
            OnStateChange();
    });
    m_links << QObject::connect(source, &tdb::DataSource::updateData, m_owner, [this] {
        if (OnUpdateData)
            OnUpdateData();
    });
    // Qt has dropped the connections by now, so the handles are just forgotten. The source must be
    // null before Reload, which then finds no field and does not touch the dying object.
    m_links << QObject::connect(source, &QObject::destroyed, m_owner, [this] {
        m_links.clear();
        m_source = nullptr;
        Reload();
    });
}

void TFieldDataLink::SetDataSource(tdb::DataSource* source)
{
    // Setting the same source again must not connect twice, or each signal would be handled twice.
    if (m_source == source)
        return;
    Disconnect();
    m_source = source;
    Connect();
    Reload();
}

void TFieldDataLink::SetDataField(const QString& name)
{
    // No reconnecting is needed: the connections belong to the source, and the field is looked up
    // by name at each use.
    m_fieldName = name;
    Reload();
}

tdb::Field* TFieldDataLink::FindField(const tdb::DataSource* source, const QString& name)
{
    // Looked up afresh at each call instead of keeping a pointer, so a closed dataset gives null
    // and not a stale field. The date picker's edit uses this too.
    if (!source || name.isEmpty())
        return nullptr;
    tdb::DataSet* ds = source->GetDataSet();
    if (!ds || !ds->Active())
        return nullptr;
    return ds->FindField(name);
}

bool TFieldDataLink::CanModify(const tdb::Field* f, bool readOnly)
{
    // The null test must come first, as the rest reads the field. One refusal is enough: the
    // editor's own flag, the field's flag, a calculated field or the dataset.
    return f && !readOnly && !f->ReadOnly && !f->Calculated() && f->GetDataSet()->CanModify();
}

tdb::Field* TFieldDataLink::Field() const
{
    return FindField(m_source, m_fieldName);
}

bool TFieldDataLink::CanModify() const
{
    return CanModify(Field(), ReadOnly);
}

tdb::Field* TFieldDataLink::PendingField()
{
    // Tested before EnsureEditing, so leaving an untouched editor does not put the dataset into
    // edit. Null means there is nothing to write or the dataset refused.
    if (!Modified)
        return nullptr;
    tdb::Field* f = Field();
    return f && EnsureEditing() ? f : nullptr;
}

bool TFieldDataLink::EnsureEditing()
{
    tdb::Field* f = Field();
    if (!f || !CanModify())
        return false;
    tdb::DataSet* ds = f->GetDataSet();
    if (IsEditingState(*ds))
        return true;
    // An AbortError is a silent refusal, while other errors are shown to the user. Both end as
    // false, so callers need no handler of their own for Edit.
    try {
        ds->Edit();
    } catch (const tdb::AbortError&) {
        return false;
    } catch (const std::exception& e) {
        ShowError(e);
        return false;
    }
    // Edit may return without an error and still not have changed the state, so the state decides.
    return IsEditingState(*ds);
}

void TFieldDataLink::ShowError(const std::exception& e)
{
    // An engine error brings its own message text; for other exceptions what() is read as text in
    // the local 8-bit encoding.
    const auto* engine = dynamic_cast<const tdb::EngineError*>(&e);
    ShowPlatformMessage(engine ? engine->ErrorMessage() : QString::fromLocal8Bit(e.what()), MB_ICONERROR);
}

// ---------------------------------------------------------------- editor base

void TDBFieldEditor::FireEnter(const QFocusEvent* event)
{
    if (MovesBetweenControls(event))
        Fire(Events.OnEnter, m_self);
}

void TDBFieldEditor::FireExit(const QFocusEvent* event)
{
    if (MovesBetweenControls(event))
        Fire(Events.OnExit, m_self);
}

void TDBFieldEditor::FireChange()
{
    Fire(Events.OnChange, m_self);
}

void TDBFieldEditor::TextEdited()
{
    // Modified is set after EnsureEditing because Edit can reload the editor, and loading clears
    // the flag. Without a field there is no dataset to ask, so the change is just marked.
    if (!Field() || Link.EnsureEditing())
        Link.Modified = true;
    // The change handler runs even when the dataset refused the edit.
    FireChange();
}

void TDBFieldEditor::WriteOnExit(const QFocusEvent* event, const std::function<void()>& write,
                                 const std::function<void()>& select)
{
    // Going to another window or to a popup writes nothing; the text stays pending.
    if (!MovesBetweenControls(event))
        return;
    try {
        // The exit handler runs only after a successful write, so it sees the field with its new
        // value. On failure the user gets the message, then the focus back, and no exit is
        // reported.
        write();
    } catch (const std::exception& e) {
        TFieldDataLink::ShowError(e);
        // Selecting is optional: the memo passes no function for it.
        if (select)
            select();
        m_self.setFocus();
        return;
    }
    Fire(Events.OnExit, m_self);
}

// ---------------------------------------------------------------- line edit

TDBEdit::TDBEdit(QWidget* parent) : QLineEdit(parent), TDBFieldEditor(this)
{
    Link.OnDataChange = [this] { DataChange(); };
    Link.OnUpdateData = [this] { UpdateRecord(); };
    Link.OnStateChange = [this] { QLineEdit::setReadOnly(!Link.CanModify()); };
    // textEdited comes from the user's typing and not from setText, so correcting the case here
    // does not call this again. setText moves the caret to the end, hence the saved position.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString cased = Cased(text);
        if (cased != text) {
            const int pos = cursorPosition();
            setText(cased);
            setCursorPosition(pos);
        }
        TextEdited();
    });
    // Without a field nothing can be modified, so a new editor starts empty and read-only.
    DataChange();
}

QString TDBEdit::Cased(const QString& s) const
{
    switch (m_charCase) {
    case TCharCase::Upper: return s.toUpper();
    case TCharCase::Lower: return s.toLower();
    default: return s;
    }
}

void TDBEdit::SetReadOnly(bool on)
{
    // The request is kept in the link, apart from the widget's state: turning it off still leaves
    // the edit read-only while the field or dataset cannot be changed.
    Link.ReadOnly = on;
    QLineEdit::setReadOnly(!Link.CanModify());
}

namespace {
// A standard picture that the style draws from its files, one file per size. The style's own
// icon reads every size's file when it is made (the largest is 128 px); this one reads a file
// when a size that needs it is first asked for, and picks the file the style's icon would pick:
// the smallest that is at least as large as the size asked for, else the largest. The pixels
// come from an icon of those same files, so scaling and the disabled look are the style's.
class TFileSizesIconEngine : public QIconEngine
{
public:
    struct Entry
    {
        QString file;
        QSize size;
    };
    // The list of entries must not be empty, as pick() returns an index into it in every case;
    // StandardIconAsPainted makes an engine only for a filled list.
    explicit TFileSizesIconEngine(QList<Entry> entries) : m_entries(std::move(entries)), m_loaded(m_entries.size(), false) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // The rectangle is in logical units and the files in pixels: a 16 by 16 rectangle at a
        // ratio of 2 asks for 32 by 32 and so uses the 32 px file.
        const qreal dpr = painter->device()->devicePixelRatio();
        painter->drawPixmap(rect, scaledPixmap(rect.size() * dpr, mode, state, dpr));
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        QSize actual = m_entries.at(pick(size)).size;
        // Pictures are shrunk but never enlarged: 24 by 24 picks the 32 px file and answers 24 by
        // 24, while 200 by 200 answers 128 by 128.
        if (actual.width() > size.width() || actual.height() > size.height())
            actual.scale(size, Qt::KeepAspectRatio);
        return actual;
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        const int i = pick(size);
        // The flag keeps a file from being added to the icon again at each request.
        if (!m_loaded.at(i)) {
            m_files.addFile(m_entries.at(i).file, m_entries.at(i).size);
            m_loaded[i] = true;
        }
        // The size is already in device pixels, so a ratio of 1.0 stops the icon from scaling it a
        // second time.
        return m_files.pixmap(size, 1.0, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        QList<QSize> sizes;
        // Answered from the list without reading a file. The files stand for the normal, off
        // picture, so other modes and states report none.
        if (mode == QIcon::Normal && state == QIcon::Off)
            for (const Entry& e : m_entries)
                sizes << e.size;
        return sizes;
    }
    bool isNull() override { return m_entries.isEmpty(); }
    QString key() const override { return QStringLiteral("TFileSizesIconEngine"); }
    // Entries, loaded flags and icon are copied together, so the flags still match what the copied
    // icon holds.
    QIconEngine* clone() const override { return new TFileSizesIconEngine(*this); }

private:
    int pick(const QSize& size) const
    {
        // With files of 16, 32 and 128 px, a wish for 24 by 24 is 576 pixels: 256 is too small,
        // 1024 and 16384 are enough, and the smaller, 1024, wins. For 200 by 200 none is enough
        // and the largest is taken. The 64-bit product avoids overflow.
        const qint64 wanted = qint64(size.width()) * size.height();
        int best = -1;
        int largest = 0;
        for (int i = 0; i < m_entries.size(); ++i) {
            const qint64 area = qint64(m_entries.at(i).size.width()) * m_entries.at(i).size.height();
            if (area > qint64(m_entries.at(largest).size.width()) * m_entries.at(largest).size.height())
                largest = i;
            if (area >= wanted
                && (best < 0 || area < qint64(m_entries.at(best).size.width()) * m_entries.at(best).size.height()))
                best = i;
        }
        return best >= 0 ? best : largest;
    }

    // Must stay declared before m_loaded: members are initialized in this order, and the
    // constructor takes the size of m_loaded from this list.
    QList<Entry> m_entries;
    QList<bool> m_loaded;
    QIcon m_files;
};

// The files behind the standard pictures the program shows, as this Qt's common style adds
// them (all in the normal mode, off state). Empty where the style may draw it otherwise.
QList<TFileSizesIconEngine::Entry> StandardIconFiles(QStyle* style, QStyle::StandardPixmap icon)
{
    // The class name is compared exactly, so a style derived from Fusion under its own class name
    // also falls back to drawing its own icon.
    if (qstrcmp(style->metaObject()->className(), "QFusionStyle") != 0)
        return {};
    if (QGuiApplication::desktopSettingsAware() && !QIcon::themeName().isEmpty())
        return {};   // a theme may give its own picture
    // The file names below are tied to this Qt release; with another one the style is asked
    // instead.
    const QVersionNumber qt = QLibraryInfo::version();
    if (qt.majorVersion() != 6 || qt.minorVersion() != 4)
        return {};
    const char* stem = nullptr;
    switch (icon) {
    case QStyle::SP_FileIcon: stem = "file"; break;
    case QStyle::SP_DialogOpenButton: stem = "standardbutton-open"; break;
    case QStyle::SP_DialogCloseButton: stem = "standardbutton-close"; break;
    case QStyle::SP_FileDialogDetailedView: stem = "viewdetailed"; break;
    case QStyle::SP_FileDialogInfoView: stem = "fileinfo"; break;
    case QStyle::SP_FileDialogListView: stem = "viewlist"; break;
    case QStyle::SP_FileDialogContentsView: stem = "filecontents"; break;
    default: return {};
    }
    QList<TFileSizesIconEngine::Entry> entries;
    for (int px : {16, 32, 128}) {
        const QString file = QStringLiteral(":/qt-project.org/styles/commonstyle/images/%1-%2.png").arg(QLatin1String(stem)).arg(px);
        // A single missing size gives up the whole list, so the result is either complete or
        // empty.
        if (!QFile::exists(file))
            return {};
        entries.push_back({file, QSize(px, px)});
    }
    return entries;
}
} // namespace

QIcon StandardIconAsPainted(QStyle* style, QStyle::StandardPixmap icon)
{
    QList<TFileSizesIconEngine::Entry> files = StandardIconFiles(style, icon);
    // An empty list means that the files cannot stand in for the style's picture.
    if (files.isEmpty())
        return style->standardIcon(icon);
    // QIcon takes ownership of the engine.
    return QIcon(new TFileSizesIconEngine(std::move(files)));
}

QIcon SharedStandardIcon(QStyle* style, QStyle::StandardPixmap icon)
{
    // A QPointer turns null when the style dies, so a new style at the same address is not taken
    // for the old one.
    static QPointer<QStyle> madeBy;
    static QHash<int, QIcon> icons;
    if (!style)
        return QIcon();
    // The cache serves one style at a time: asking with another style empties it, and the icons
    // are made again on demand.
    if (madeBy.data() != style) {
        icons.clear();
        madeBy = style;
        // The pictures go with the style, before the application does.
        QObject::connect(style, &QObject::destroyed, [] { icons.clear(); });
    }
    auto it = icons.find(int(icon));
    if (it == icons.end())
        it = icons.insert(int(icon), StandardIconAsPainted(style, icon));
    return *it;
}

void TDBEdit::SetButtonVisible(bool on)
{
    // The button is made when first shown and afterwards only hidden or shown, so hiding one that
    // was never shown creates nothing.
    if (on && !m_button) {
        m_button = addAction(EditButtonIcon(style()), QLineEdit::TrailingPosition);
        // The name is derived at this moment, so the edit needs its own object name before its
        // button is first shown.
        m_button->setObjectName(objectName() + QStringLiteral("Button"));
        connect(m_button, &QAction::triggered, this, [this] {
            if (OnButtonClick)
                OnButtonClick(*this);
        });
    }
    if (m_button)
        m_button->setVisible(on);
}

void TDBEdit::DataChange()
{
    const tdb::Field* f = Field();
    m_loading = true;
    // Setting the length resets the caret and selection: only when it changes.
    const int length = f && f->DataType() == tdb::FieldType::String && f->Size() > 0 ? f->Size() : 32767;
    // Done before setText, or the previous field's limit could cut the new text. A string field of
    // size 20 limits typing to 20 characters; other fields, or none, allow 32767.
    if (maxLength() != length)
        setMaxLength(length);
    const QString text = f && !f->IsNull() ? f->AsString() : QString();
    const bool differs = text != this->text();
    if (differs)   // an unchanged text keeps the caret and the selection
        setText(text);
    QLineEdit::setReadOnly(!Link.CanModify());
    // The text now equals the field's value, so nothing is pending; Escape relies on this to
    // discard typing.
    Link.Modified = false;
    m_loading = false;
    // Fired last, so the handler sees the finished text and flags.
    if (differs)
        FireChange();
}

void TDBEdit::UpdateRecord()
{
    tdb::Field* f = Link.PendingField();
    if (!f)
        return;
    const QString typed = text();
    // Empty text cannot be read as a number or a date, so such a field becomes null; a string
    // field stores the empty string.
    if (typed.isEmpty() && f->DataType() != tdb::FieldType::String)
        f->Clear();
    else
        f->SetAsString(typed);
    // Cleared after the write: if that throws, the text still counts as pending and is tried again
    // at the next exit.
    Link.Modified = false;
}

void TDBEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    FireEnter(event);
}

void TDBEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    WriteOnExit(event, [this] { UpdateRecord(); }, [this] { selectAll(); });
}

void TDBEdit::keyPressEvent(QKeyEvent* event)
{
    // Escape puts the field's value back but leaves the dataset in edit. The key is consumed only
    // while something is pending, so a second Escape can still reach the window.
    if (event->key() == Qt::Key_Escape && Link.Modified) {
        DataChange();
        event->accept();
        return;
    }
    // The dataset goes into edit before the key is applied, as a reload afterwards would wipe out
    // the typed character. If it refuses, the key is swallowed.
    if (ChangesText(event) && Field() && !EditKeepingCaret(*this, Link)) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// ---------------------------------------------------------------- numeric edit

TDBNumericEdit::TDBNumericEdit(QWidget* parent) : QLineEdit(parent), TDBFieldEditor(this)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Link.OnDataChange = [this] { DataChange(); };
    Link.OnUpdateData = [this] { UpdateRecord(); };
    Link.OnStateChange = [this] { QLineEdit::setReadOnly(!Link.CanModify()); };
    connect(this, &QLineEdit::textEdited, this, [this] { TextEdited(); });
    DataChange();
}

void TDBNumericEdit::SetReadOnly(bool on)
{
    Link.ReadOnly = on;
    QLineEdit::setReadOnly(!Link.CanModify());
}

void TDBNumericEdit::SetDisplayFormat(const QString& picture)
{
    m_displayFormat = picture;
    // Pending text is not replaced; the new picture shows at the next load.
    if (!Link.Modified)
        DataChange();
}

QString TDBNumericEdit::Shown(bool plainWhenFocused) const
{
    const tdb::Field* f = Field();
    if (!f || f->IsNull())
        return QString();
    const double v = f->AsFloat();
    // Fifteen significant digits survive the way into a double and back, so 0.1 appears as 0.1
    // without trailing noise.
    if (plainWhenFocused && hasFocus())
        return QString::number(v, 'g', 15);
    // The editor's own picture wins over the field's.
    const QString picture = m_displayFormat.isEmpty() ? f->DisplayFormat : m_displayFormat;
    return FormatFloat(picture, v);
}

void TDBNumericEdit::DataChange()
{
    m_loading = true;
    // A record not being edited (saved, or moved to) shows through the picture, as the
    // editors beside it show theirs, also in the editor that has the focus; what is typed
    // over it is read back as a number (grouping commas and signs included). While the
    // record is edited the focused editor keeps the plain number being typed.
    const tdb::Field* f = Field();
    const bool browsing = f && f->GetDataSet() && f->GetDataSet()->State() == tdb::DataSetState::Browse;
    const QString shown = Shown(!browsing);
    const bool differs = shown != text();
    if (differs)
        setText(shown);
    QLineEdit::setReadOnly(!Link.CanModify());
    Link.Modified = false;
    m_loading = false;
    // A reload under the focus reports no change; typing reports its own through TextEdited.
    if (differs && !hasFocus())
        FireChange();
}

QVariant TDBNumericEdit::TypedValue() const
{
    // Empty text gives a null variant, which is not the same as a typed 0. Unreadable text throws,
    // before UpdateRecord has touched the field.
    const QString typed = text().trimmed();
    if (typed.isEmpty())
        return QVariant();
    double v = 0;
    if (!ParseNumber(typed, v))
        throw tdb::EngineError(tdb::code::General, QStringLiteral("'%1' is not a valid number").arg(typed));
    // With two places 12.346 becomes 1234.6, rounds to 1235 and gives 12.35. A negative
    // DecimalPlaces leaves the number unrounded.
    if (DecimalPlaces >= 0) {
        const double scale = std::pow(10.0, DecimalPlaces);
        v = std::round(v * scale) / scale;
    }
    return v;
}

void TDBNumericEdit::UpdateRecord()
{
    tdb::Field* f = Link.PendingField();
    if (!f)
        return;
    const QVariant v = TypedValue();
    // A null variant clears the field, while 0 is stored as a value. For integer fields llround
    // rounds halves away from zero, so 2.5 is stored as 3.
    if (v.isNull())
        f->Clear();
    else if (tdb::IsIntegerType(f->DataType()))
        f->SetAsInteger(std::llround(v.toDouble()));
    else
        f->SetAsFloat(v.toDouble());
    Link.Modified = false;
}

void TDBNumericEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // Edited as a plain number, shown through the picture otherwise.
    if (!Link.Modified) {
        // Skipped while text is pending, so an entry refused on exit is still there to be
        // corrected when the focus comes back.
        m_loading = true;
        setText(Shown());
        m_loading = false;
    }
    FireEnter(event);
}

void TDBNumericEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    WriteOnExit(
        event,
        [this] {
            // If this throws, the lines below are not reached and the refused text stays in the
            // edit.
            UpdateRecord();
            // Shown through the picture again before the exit handler runs.
            m_loading = true;
            setText(Shown());
            m_loading = false;
        },
        [this] { selectAll(); });
}

void TDBNumericEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && Link.Modified) {
        Link.Modified = false;
        setText(Shown());
        event->accept();
        return;
    }
    if (IsTextKey(event)) {
        const QChar c = event->text().at(0);
        // This filters typing only. Pasted text may hold currency signs or parentheses, and
        // ParseNumber judges it at the write.
        const bool numeric = c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char(',');
        if (!numeric) {
            event->accept();
            return;
        }
    }
    if (ChangesText(event) && Field() && !Link.EnsureEditing()) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// ---------------------------------------------------------------- fixed-code list

std::map<int, TDBComboBox::TRule>& TDBComboBox::Rules()
{
    // Created at first use, so rules can be defined during static initialization. The map is
    // shared by all these combos.
    static std::map<int, TRule> rules;
    return rules;
}

void TDBComboBox::DefineTagRule(int tag, TKeyRule rule, const QString& keys)
{
    // Defining a tag again replaces its rule. Combos look the rule up at each key, so existing
    // ones follow at once.
    Rules()[tag] = TRule{rule, keys};
}

void TDBComboBox::ClearTagRules()
{
    Rules().clear();
}

TDBComboBox::TDBComboBox(QWidget* parent) : QComboBox(parent), TDBFieldEditor(this)
{
    setEditable(false);
    // There is no update callback because Picked writes to the field at once and leaves nothing
    // pending.
    Link.OnDataChange = [this] { DataChange(); };
    // activated reports the user's choices but not setCurrentIndex, so loading a value does not
    // write it back.
    connect(this, &QComboBox::activated, this, [this](int index) { Picked(index); });
}

void TDBComboBox::AddCode(const QString& text, const QString& code)
{
    // Qt makes the first item of an empty combo current by itself. The DataChange at the end
    // selects the field's code again, or nothing when there is no field.
    m_loading = true;
    addItem(text, code);
    m_loading = false;
    DataChange();
}

void TDBComboBox::SetCodes(const std::vector<std::pair<QString, QString>>& items)
{
    m_loading = true;
    clear();
    for (const auto& [text, code] : items)
        addItem(text, code);
    m_loading = false;
    DataChange();
}

QString TDBComboBox::Code(int index) const
{
    // An index outside the list, such as -1, gives an empty code.
    return itemData(index).toString();
}

int TDBComboBox::IndexOfCode(const QString& code) const
{
    // Stored codes may carry trailing blanks ("HY "): a code is matched trimmed, so the editor shows it.
    const QString wanted = code.trimmed();
    // An exact match is searched through the whole list first, so with codes "a" and "A" a stored
    // "A" finds its own item. Among equal codes the first wins.
    for (int i = 0; i < count(); ++i)
        if (Code(i).trimmed() == wanted)
            return i;
    for (int i = 0; i < count(); ++i)
        if (Code(i).trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString TDBComboBox::AcceptedKeys() const
{
    const auto it = Rules().find(m_tag);
    const TRule rule = it == Rules().end() ? TRule{} : it->second;
    switch (rule.rule) {
    case TKeyRule::Unchanged: return QString();
    case TKeyRule::Listed: return rule.keys.toUpper();
    case TKeyRule::ItemLetters: break;
    }
    // The items "Yes", "No" and "None" give "YN": first letters in upper case, each once.
    QString keys;
    for (int i = 0; i < count(); ++i) {
        const QString t = itemText(i).trimmed();
        if (!t.isEmpty() && !keys.contains(t.at(0).toUpper()))
            keys += t.at(0).toUpper();
    }
    return keys;
}

bool TDBComboBox::AcceptsKey(QChar key) const
{
    // Unchanged has to be tested here, because AcceptedKeys returns an empty string for it, which
    // would refuse every key.
    const auto it = Rules().find(m_tag);
    if (it != Rules().end() && it->second.rule == TKeyRule::Unchanged)
        return true;
    return AcceptedKeys().contains(key.toUpper());
}

void TDBComboBox::DataChange()
{
    if (m_loading)
        return;
    const tdb::Field* f = Field();
    // A null value or a code missing from the list selects nothing; the field keeps what it holds.
    const int index = f && !f->IsNull() ? IndexOfCode(f->AsString()) : -1;
    const bool differs = index != currentIndex();
    m_loading = true;
    setCurrentIndex(index);
    m_loading = false;
    if (differs)
        FireChange();
}

void TDBComboBox::Picked(int index)
{
    if (m_loading)
        return;
    tdb::Field* f = Field();
    if (!f) {
        FireChange();
        return;
    }
    if (!Link.EnsureEditing()) {
        // The widget already shows the new choice, so a refusal puts the field's value back on
        // display.
        DataChange();
        return;
    }
    // Taken from the index passed in, as going into edit may have reloaded the combo and moved its
    // current item.
    const QString code = Code(index);
    // Picking the code the field already has writes nothing, so a stored "HY " is not replaced by
    // "HY".
    if (!f->IsNull() && f->AsString().trimmed() == code.trimmed())
        return;
    try {
        f->SetAsString(code);
    } catch (const std::exception& e) {
        TFieldDataLink::ShowError(e);
        DataChange();
    }
}

void TDBComboBox::focusInEvent(QFocusEvent* event)
{
    QComboBox::focusInEvent(event);
    FireEnter(event);
}

void TDBComboBox::focusOutEvent(QFocusEvent* event)
{
    QComboBox::focusOutEvent(event);
    FireExit(event);
}

void TDBComboBox::keyPressEvent(QKeyEvent* event)
{
    if (IsTextKey(event)) {
        const QChar key = event->text().at(0);
        // Text keys are consumed here even when refused, so the combo's own keyboard search does
        // not run.
        event->accept();
        if (!AcceptsKey(key) || (Field() && !Link.CanModify()))
            return;
        // A letter selects the next item it begins, after the current one and round again.
        const int n = count();
        for (int step = 1; step <= n; ++step) {
            // With five items and item 3 current, the steps visit 4, 0, 1, 2 and at last 3 itself.
            // With no selection the search starts at 0, and an empty list never enters the loop,
            // so there is no division by zero.
            const int i = (qMax(currentIndex(), -1) + step) % n;
            const QString t = itemText(i).trimmed();
            if (!t.isEmpty() && t.at(0).toUpper() == key.toUpper()) {
                if (i != currentIndex()) {
                    // Setting the index from code does not emit activated, so Picked is called by
                    // hand to write the field.
                    setCurrentIndex(i);
                    Picked(i);
                }
                break;
            }
        }
        return;
    }
    const bool moves = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down || event->key() == Qt::Key_Home
                       || event->key() == Qt::Key_End || event->key() == Qt::Key_PageUp
                       || event->key() == Qt::Key_PageDown;
    // These keys would move the selection, so they are stopped when the bound field cannot be
    // changed.
    if (moves && Field() && !Link.CanModify()) {
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

// ---------------------------------------------------------------- lookup combo

TDBLookupComboBox::TDBLookupComboBox(QWidget* parent) : QComboBox(parent), TDBFieldEditor(this)
{
    setEditable(true);
    // Otherwise Enter would add the typed text to the list.
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    Link.OnDataChange = [this] { DataChange(); };
    Link.OnUpdateData = [this] { UpdateRecord(); };
    Link.OnStateChange = [this] { lineEdit()->setReadOnly(!Link.CanModify()); };
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { TextEdited(); });
    connect(this, &QComboBox::activated, this, [this](int index) { Picked(index); });
}

void TDBLookupComboBox::SetItems(const QStringList& items)
{
    // Clearing the list also clears the edit, so the shown text is saved first. The index goes
    // back to -1 because adding to an empty list selects the first item.
    const QString shown = currentText();
    m_loading = true;
    clear();
    addItems(items);
    setCurrentIndex(-1);
    setEditText(shown);
    m_loading = false;
}

void TDBLookupComboBox::LoadItems(tdb::DataSet& list, const QString& fieldName)
{
    QStringList items;
    if (!list.Active())
        list.Open();
    const tdb::Bookmark mark = list.GetBookmark();
    // Controls bound to the list would otherwise follow the scan row by row. Both the normal and
    // the failing path enable them again, keeping the calls paired.
    list.DisableControls();
    try {
        for (list.First(); !list.Eof(); list.Next())
            items << list.FieldByName(fieldName).AsString();
        if (!list.IsEmpty())
            list.GotoBookmark(mark);
    } catch (...) {
        list.EnableControls();
        throw;
    }
    list.EnableControls();
    // The combo is filled only after the whole scan has succeeded; an error leaves its old items
    // in place.
    SetItems(items);
}

void TDBLookupComboBox::DataChange()
{
    if (m_loading)
        return;
    const tdb::Field* f = Field();
    QString text = f && !f->IsNull() ? f->AsString() : QString();
    if (ShownText && !text.isEmpty())
        text = ShownText(text);
    const bool differs = text != currentText();
    m_loading = true;
    // The field's size limits stored text. With a StoredText conversion the shown text may differ
    // in length, so no limit is set from it.
    if (f && f->DataType() == tdb::FieldType::String && f->Size() > 0 && !StoredText
        && lineEdit()->maxLength() != f->Size())
        lineEdit()->setMaxLength(f->Size());
    if (differs) {   // an unchanged text keeps the caret and the selection
        // A text missing from the list gives -1, which empties the edit; setEditText must
        // therefore follow to show it all the same.
        setCurrentIndex(findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive));
        setEditText(text);
    }
    lineEdit()->setReadOnly(!Link.CanModify());
    Link.Modified = false;
    m_loading = false;
    if (differs)
        FireChange();
}

void TDBLookupComboBox::Picked(int index)
{
    if (m_loading || index < 0)
        return;
    if (!Field()) {
        FireChange();
        return;
    }
    // Putting the dataset into edit reloads the editor: the chosen text is taken first.
    const QString chosen = itemText(index);
    if (!Link.EnsureEditing()) {
        DataChange();
        return;
    }
    // Going into edit may have put the old value back, so the choice is set again from the saved
    // text.
    m_loading = true;
    setCurrentIndex(index);
    setEditText(chosen);
    m_loading = false;
    // Choosing from the list emits no textEdited, and without this flag PendingField would return
    // null and nothing would be written.
    Link.Modified = true;
    try {
        UpdateRecord();
    } catch (const std::exception& e) {
        TFieldDataLink::ShowError(e);
        DataChange();
    }
}

void TDBLookupComboBox::UpdateRecord()
{
    tdb::Field* f = Link.PendingField();
    if (!f)
        return;
    const QString shown = currentText();
    const QString stored = StoredText ? StoredText(shown) : shown;
    Link.Modified = false;
    // An empty result makes the field null, and an equal value is not written again.
    if (stored.isEmpty())
        f->Clear();
    else if (f->IsNull() || f->AsString() != stored)
        f->SetAsString(stored);
}

void TDBLookupComboBox::focusInEvent(QFocusEvent* event)
{
    QComboBox::focusInEvent(event);
    FireEnter(event);
}

void TDBLookupComboBox::focusOutEvent(QFocusEvent* event)
{
    QComboBox::focusOutEvent(event);
    WriteOnExit(event, [this] { UpdateRecord(); }, [this] { lineEdit()->selectAll(); });
}

void TDBLookupComboBox::keyPressEvent(QKeyEvent* event)
{
    // The caret to preserve belongs to the inner line edit, not to the combo.
    if (ChangesText(event) && Field() && !EditKeepingCaret(*lineEdit(), Link)) {
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

// ---------------------------------------------------------------- check box

TDBCheckBox::TDBCheckBox(QWidget* parent) : QCheckBox(parent), TDBFieldEditor(this)
{
    // No update callback is needed: nextCheckState writes at once.
    Link.OnDataChange = [this] { DataChange(); };
}

void TDBCheckBox::DataChange()
{
    const tdb::Field* f = Field();
    // No field, a null value and a text other than ValueChecked all show as unchecked. Case is
    // ignored, so "y" matches "Y".
    bool on = false;
    if (f && !f->IsNull())
        on = f->DataType() == tdb::FieldType::Boolean ? f->AsBoolean()
                                                       : f->AsString().compare(ValueChecked, Qt::CaseInsensitive) == 0;
    const bool differs = on != isChecked();
    m_loading = true;
    // setChecked does not go through nextCheckState, so loading does not write back.
    setChecked(on);
    m_loading = false;
    if (differs)
        FireChange();
}

void TDBCheckBox::nextCheckState()
{
    tdb::Field* f = Field();
    if (!f) {
        QCheckBox::nextCheckState();
        FireChange();
        return;
    }
    if (!Link.EnsureEditing())
        return;
    // Read after EnsureEditing, as a reload there may have changed the box.
    const bool on = !isChecked();
    try {
        if (f->DataType() == tdb::FieldType::Boolean)
            f->SetAsBoolean(on);
        else
            f->SetAsString(on ? ValueChecked : ValueUnchecked);
    } catch (const std::exception& e) {
        TFieldDataLink::ShowError(e);
    }
    // The bound box is not toggled directly; it shows what the field holds now, which also undoes
    // the click after a failed write.
    DataChange();
}

void TDBCheckBox::focusInEvent(QFocusEvent* event)
{
    QCheckBox::focusInEvent(event);
    FireEnter(event);
}

void TDBCheckBox::focusOutEvent(QFocusEvent* event)
{
    QCheckBox::focusOutEvent(event);
    FireExit(event);
}

// ---------------------------------------------------------------- memo

TDBMemo::TDBMemo(QWidget* parent) : QPlainTextEdit(parent), TDBFieldEditor(this)
{
    setTabChangesFocus(true);
    Link.OnDataChange = [this] { DataChange(); };
    Link.OnUpdateData = [this] { UpdateRecord(); };
    Link.OnStateChange = [this] { QPlainTextEdit::setReadOnly(!Link.CanModify()); };
    // Unlike textEdited of a line edit, textChanged also reports text set by the program, so
    // m_loading has to tell loading from typing.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (m_loading)
            return;
        Link.Modified = true;
        FireChange();
    });
}

void TDBMemo::SetReadOnly(bool on)
{
    Link.ReadOnly = on;
    QPlainTextEdit::setReadOnly(!Link.CanModify());
}

void TDBMemo::DataChange()
{
    const tdb::Field* f = Field();
    const QString text = f && !f->IsNull() ? f->AsString() : QString();
    const bool differs = text != toPlainText();
    m_loading = true;
    // Setting the text again would reset the caret and the undo history, so an unchanged text is
    // left alone.
    if (differs)
        setPlainText(text);
    QPlainTextEdit::setReadOnly(!Link.CanModify());
    Link.Modified = false;
    m_loading = false;
    if (differs)
        FireChange();
}

void TDBMemo::UpdateRecord()
{
    tdb::Field* f = Link.PendingField();
    if (!f)
        return;
    const QString text = toPlainText();
    Link.Modified = false;
    // An empty memo makes the field null, whereas TDBEdit stores an empty string in a string
    // field.
    if (text.isEmpty())
        f->Clear();
    else
        f->SetAsString(text);
}

void TDBMemo::focusInEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusInEvent(event);
    FireEnter(event);
}

void TDBMemo::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    // No selecting function is passed, so after a failed write a long text is not left fully
    // selected, where the next key would replace it.
    WriteOnExit(event, [this] { UpdateRecord(); });
}

void TDBMemo::keyPressEvent(QKeyEvent* event)
{
    // Edit mode must come before the key is applied, since a reload would overwrite the new text;
    // a refused key is swallowed.
    if (ChangesText(event) && Field() && !Link.EnsureEditing()) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}
