#pragma once
// A date editor for dates that are no field of a row (filters, wizard pages). The date
// is typed into a masked edit "mm/dd/yyyy" that lies over the editor's text, as the
// user types it: separators move on to the next part ("4/2/2026" is April 2), a
// selection is replaced by what is typed, Backspace and Delete clear digits. Or it is
// picked from the drop-down calendar, which opens at the date shown (today when empty).
// The editor can be empty. A typed date is taken on Enter or when the user leaves the
// edit; an impossible one is refused with a message and stays for correction.
//
// It is a QDateEdit so that callers keep its interface: date() and setDate() are the
// date (date() holds today while the editor is empty), dateChanged and editingFinished
// are emitted when the user took a date.
#include <QDate>
#include <QDateEdit>

class QLineEdit;

// A separator typed into a masked date edit ends the part the caret is in: the part's
// digits not typed are left blank ("4/" is month 4) and the typing goes on after the
// separator. True when the text was such a separator and has been handled.
bool TypeDateSeparator(QLineEdit& edit, const QString& typed);

class TDateEdit : public QDateEdit
{
    Q_OBJECT
public:
    explicit TDateEdit(QWidget* parent = nullptr);

    // The date shown; invalid while the editor is empty.
    QDate Date() const;
    // Shows a date; an invalid one, or one never set, leaves the editor empty.
    void SetDate(const QDate& date);
    bool IsEmpty() const { return m_empty; }
    void Clear() { SetDate(QDate()); }
    // The date as filters store it ("M/d/yyyy"), empty while the editor is empty.
    QString DateText() const;
    // The edit the user types into.
    QLineEdit* TypingEdit() const { return m_edit; }
    // Takes what was typed and not yet taken (a command that does not move the focus, such
    // as a button's mnemonic, comes before the editor is left): false, with the message,
    // when the text is no date.
    bool CommitTyped() { return Commit(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // Takes the typed text: true when it is a date (or empty).
    bool Commit();
    void ShowDate();
    void PlaceEdit();

    QLineEdit* m_edit;
    bool m_empty = false;
    bool m_typed = false;    // the text holds what the user typed since the last commit
    bool m_showing = false;  // set while the editor changes its own date
    bool m_refusing = false; // set while an impossible date is being refused
    QObject* m_watchedCalendar = nullptr;
};
