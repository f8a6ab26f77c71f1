#pragma once
// The borderless notes pop-up of the asset grid: a titled read-only memo that hides
// itself when another window of the program becomes active.
#include <QWidget>

class QFrame;
class QGroupBox;
class QPlainTextEdit;

class TNotesForm : public QWidget
{
public:
    explicit TNotesForm(QWidget* parent = nullptr);
    ~TNotesForm() override;

    QFrame* Panel1;
    QGroupBox* GBN;
    QPlainTextEdit* cxMemo;

    // What the grid does: the asset's title and notes, placed at a screen position.
    void ShowNotes(const QString& title, const QString& text, const QPoint& globalPos);

protected:
    void changeEvent(QEvent* event) override;
};

// The one notes pop-up of the run (null before it is created and after it is gone).
TNotesForm* NotesForm();
