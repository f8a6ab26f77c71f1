#pragma once
// Data-aware editors: each shows one field of the current row of a data source's
// dataset and writes the user's change back into it. Line, numeric, fixed-code
// list, lookup combo, check box and memo; the date picker is DBEditDateTimePicker.
//
// Every editor carries its entry, exit and change handlers in `Events`. Exit fires
// when the focus moves to another control of the window, after the typed value has
// reached the field (a refused value keeps the focus and fires nothing). Change fires
// whenever the shown value changes, also when the dataset moves or is changed by
// code — which is why code that sets controls or fields detaches the handlers for the
// time it works, with TEditorEventsGuard.
#include "platform/data/DataSource.h"

#include <QCheckBox>
#include <QComboBox>
#include <QIcon>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStyle>

#include <functional>
#include <initializer_list>
#include <map>
#include <vector>

class QFocusEvent;

namespace tdb {
class DataSet;
class Field;
}

struct TEditorEvents
{
    std::function<void(QWidget& sender)> OnEnter;
    std::function<void(QWidget& sender)> OnExit;
    std::function<void(QWidget& sender)> OnChange;
};

// Detaches the handlers of the given editors for its lifetime and re-attaches them on
// every way out (exceptions included).
class TEditorEventsGuard
{
public:
    TEditorEventsGuard(std::initializer_list<TEditorEvents*> events);
    ~TEditorEventsGuard();
    TEditorEventsGuard(const TEditorEventsGuard&) = delete;
    TEditorEventsGuard& operator=(const TEditorEventsGuard&) = delete;

private:
    std::vector<std::pair<TEditorEvents*, TEditorEvents>> m_saved;
};

// The binding every editor shares: data source, field name, read-only flag; tells the
// editor when to reload (row moved or changed, dataset opened or closed), when to
// write its pending value (the dataset posts) and when the state changed.
class TFieldDataLink
{
public:
    explicit TFieldDataLink(QWidget* owner);
    ~TFieldDataLink();

    tdb::DataSource* DataSource() const { return m_source; }
    void SetDataSource(tdb::DataSource* source);
    const QString& DataField() const { return m_fieldName; }
    void SetDataField(const QString& name);
    bool ReadOnly = false;

    tdb::Field* Field() const;
    bool CanModify() const;
    // Puts the dataset into edit when it is browsing; false when it cannot be changed.
    bool EnsureEditing();
    // Whether the editor holds a change the field has not taken yet.
    bool Modified = false;
    // The field a pending change goes to, the dataset put into edit; null when no
    // change is pending or the field cannot take it.
    tdb::Field* PendingField();

    // The field of that name of the source's open dataset (null when none), and
    // whether it may be changed by an editor that is itself read-only or not.
    static tdb::Field* FindField(const tdb::DataSource* source, const QString& name);
    static bool CanModify(const tdb::Field* field, bool readOnly);

    std::function<void()> OnDataChange;
    std::function<void()> OnUpdateData;
    std::function<void()> OnStateChange;

    // Shows a failure of a field write or of putting the dataset into edit.
    static void ShowError(const std::exception& e);

private:
    void Connect();
    void Disconnect();
    void Reload()
    {
        if (OnDataChange)
            OnDataChange();
    }

    QWidget* m_owner;
    QPointer<tdb::DataSource> m_source;
    QString m_fieldName;
    QList<QMetaObject::Connection> m_links;
};

// Letters of a key press that count as a key for the code lists (printable text).
bool IsTextKey(const class QKeyEvent* event);

// What every editor shares: its handlers, its link and the accessors passed through
// to the link, and the firing of the handlers.
class TDBFieldEditor
{
public:
    tdb::DataSource* DataSource() const { return Link.DataSource(); }
    void SetDataSource(tdb::DataSource* source) { Link.SetDataSource(source); }
    const QString& DataField() const { return Link.DataField(); }
    void SetDataField(const QString& name) { Link.SetDataField(name); }
    void SetReadOnly(bool on) { Link.ReadOnly = on; }
    tdb::Field* Field() const { return Link.Field(); }
    bool Modified() const { return Link.Modified; }
    void ClearModified() { Link.Modified = false; }

    TEditorEvents Events;
    TFieldDataLink Link;

protected:
    explicit TDBFieldEditor(QWidget* self) : Link(self), m_self(*self) {}
    ~TDBFieldEditor() = default;
    TDBFieldEditor(const TDBFieldEditor&) = delete;
    TDBFieldEditor& operator=(const TDBFieldEditor&) = delete;

    // Entry and exit count only when the focus moves between controls of the window.
    void FireEnter(const QFocusEvent* event);
    void FireExit(const QFocusEvent* event);
    void FireChange();
    // The user edited the text: puts the dataset into edit, marks the change pending
    // and fires the change handler.
    void TextEdited();
    // The focus left: writes the pending value through `write` and fires the exit
    // handler. A refused value shows its error, runs `select` and takes the focus back.
    void WriteOnExit(const QFocusEvent* event, const std::function<void()>& write,
                     const std::function<void()>& select = {});

private:
    QWidget& m_self;
};

// ---------------------------------------------------------------- line edit

// A standard icon of the style, asked of it once and shared (the style reads the icon's
// pictures from files at each call).
// The style's standard picture, reading its files only at the sizes painted (where the style
// takes it from files); pixel for pixel the style's own icon.
QIcon StandardIconAsPainted(QStyle* style, QStyle::StandardPixmap icon);
QIcon SharedStandardIcon(QStyle* style, QStyle::StandardPixmap icon);
// The icon of an editor's look-up or search button.
inline QIcon EditButtonIcon(QStyle* style) { return SharedStandardIcon(style, QStyle::SP_FileDialogContentsView); }

class TDBEdit : public QLineEdit, public TDBFieldEditor
{
    Q_OBJECT
public:
    enum class TCharCase { Normal, Upper, Lower };
    explicit TDBEdit(QWidget* parent = nullptr);

    void SetReadOnly(bool on);
    void SetCharCase(TCharCase c) { m_charCase = c; }

    // A button at the right end (the method and class editors); clicking it calls
    // OnButtonClick.
    void SetButtonVisible(bool on);
    QAction* ButtonAction() const { return m_button; }
    std::function<void(TDBEdit& sender)> OnButtonClick;

    // Writes the pending text to the field; throws when the field refuses it.
    void UpdateRecord();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void DataChange();
    QString Cased(const QString& s) const;

    TCharCase m_charCase = TCharCase::Normal;
    QAction* m_button = nullptr;
    bool m_loading = false;
};

// ---------------------------------------------------------------- numeric edit

// Shows the value through a number picture (FormatFloat) while not focused and as a
// plain number while it is edited. An empty text stores null; null shows empty.
class TDBNumericEdit : public QLineEdit, public TDBFieldEditor
{
    Q_OBJECT
public:
    explicit TDBNumericEdit(QWidget* parent = nullptr);

    void SetReadOnly(bool on);

    // The picture shown while not focused; empty: the field's DisplayFormat.
    QString DisplayFormat() const { return m_displayFormat; }
    void SetDisplayFormat(const QString& picture);
    // Decimal places kept when a value is written (-1: as typed).
    int DecimalPlaces = -1;

    // The number typed, as the field would take it (null when empty); throws on bad text.
    QVariant TypedValue() const;
    void UpdateRecord();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void DataChange();
    // The value's text: the plain number while focused for editing (plainWhenFocused), else
    // through the picture.
    QString Shown(bool plainWhenFocused = true) const;

    QString m_displayFormat;
    bool m_loading = false;
};

// ---------------------------------------------------------------- fixed-code list

// A drop-down list of fixed codes: every item has its shown text and its stored code.
// Typed keys follow the rule defined for the control's Tag: by default only the first
// letters of its own items are taken (a letter selects the next item starting with
// it); a Tag can pass every key on unchanged or name the only keys taken.
class TDBComboBox : public QComboBox, public TDBFieldEditor
{
    Q_OBJECT
public:
    enum class TKeyRule { ItemLetters, Unchanged, Listed };
    explicit TDBComboBox(QWidget* parent = nullptr);


    void AddCode(const QString& text, const QString& code);
    void SetCodes(const std::vector<std::pair<QString, QString>>& items);
    QString Code(int index) const;
    // Selects the item of a stored code without writing it (-1 when none).
    int IndexOfCode(const QString& code) const;

    int Tag() const { return m_tag; }
    void SetTag(int tag) { m_tag = tag; }
    // The rule for every control with that Tag.
    static void DefineTagRule(int tag, TKeyRule rule, const QString& keys = QString());
    static void ClearTagRules();
    // The keys the control takes now ("" with the Unchanged rule: all of them).
    QString AcceptedKeys() const;
    bool AcceptsKey(QChar key) const;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct TRule
    {
        TKeyRule rule = TKeyRule::ItemLetters;
        QString keys;
    };
    static std::map<int, TRule>& Rules();
    void DataChange();
    void Picked(int index);

    int m_tag = 0;
    bool m_loading = false;
};

// ---------------------------------------------------------------- lookup combo

// An editable combo: the list offers the known entries, the text may be any value.
// A choice from the list is written at once, typed text when the editor is left.
class TDBLookupComboBox : public QComboBox, public TDBFieldEditor
{
    Q_OBJECT
public:
    explicit TDBLookupComboBox(QWidget* parent = nullptr);


    // Replaces the list; the shown value stays.
    void SetItems(const QStringList& items);
    // Fills the list from one column of a dataset (the dataset's row is kept).
    void LoadItems(tdb::DataSet& list, const QString& fieldName);

    // The text stored for a shown one (the G/L combos store only the account number);
    // none: the text itself. And the text shown for a stored value.
    std::function<QString(const QString& shown)> StoredText;
    std::function<QString(const QString& stored)> ShownText;

    void UpdateRecord();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void DataChange();
    void Picked(int index);

    bool m_loading = false;
};

// ---------------------------------------------------------------- check box

// Checked when the field holds ValueChecked (Boolean fields: true). Null shows unchecked.
class TDBCheckBox : public QCheckBox, public TDBFieldEditor
{
    Q_OBJECT
public:
    explicit TDBCheckBox(QWidget* parent = nullptr);


    QString ValueChecked = QStringLiteral("Y");
    QString ValueUnchecked = QStringLiteral("N");

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void nextCheckState() override;

private:
    void DataChange();

    bool m_loading = false;
};

// ---------------------------------------------------------------- memo

class TDBMemo : public QPlainTextEdit, public TDBFieldEditor
{
    Q_OBJECT
public:
    explicit TDBMemo(QWidget* parent = nullptr);

    void SetReadOnly(bool on);

    void UpdateRecord();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void DataChange();

    bool m_loading = false;
};
