#pragma once
// What the two construction-in-progress windows share: the project they work on, the
// busy cursor from creation until the start timer has run, the check of the company
// row, a failed creation's error and the close that follows it, and their button row.
#include <QDialog>
#include <QString>

#include <exception>

class QHBoxLayout;
class QPushButton;
class QTableWidget;
class QTimer;
class TZelqData;

void CIPErrorDlg(const QString& text);

// A typed amount: blanks, group separators and the parentheses of a negative allowed. An
// empty text reads as 0 when blankIsZero and is refused otherwise.
bool ParseCIPAmount(QString text, double& value, bool blankIsZero);

class TCIPFormBase : public QDialog
{
public:
    ~TCIPFormBase() override;

    int iCIP = -1;          // the project; -1: a new project
    bool bCreateOK = false;
    bool isEditMode = false;    // a row of the list is open in the editors
    bool isSaveClicked = false; // the post button is posting

    virtual void StartTimer() = 0;

protected:
    TCIPFormBase(TZelqData& data, const QString& name, const QString& title, QWidget* parent);

    void showEvent(QShowEvent* event) override;
    virtual void FormShow() = 0;

    // The last step of creation: the window needs the company's client row.
    void CheckClient();
    // Tells why the window could not be created; bCreateOK goes false.
    void CreateFailed(const std::exception& e);
    // Closes the window, rejected, once the event loop runs.
    void CloseLater();
    // Ends the busy cursor of creation (once).
    void EndBusy();
    // The button row: post, cancel (hidden), edit and delete of a <what> (hidden until
    // the window is shown), an optional extra button, and close at the far end.
    QHBoxLayout* BuildButtons(const QString& postText, const QString& what, QPushButton** extra = nullptr,
                              const QString& extraText = QString(), const QString& extraName = QString());
    // A read-only list of whole rows, one selected at a time.
    static void SetUpList(QTableWidget* list);

    TZelqData& m_data;
    bool m_busy = false;
    bool m_closed = false;
    bool m_shown = false;

    QPushButton* btnPost = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnClose = nullptr;
    QTimer* Start = nullptr;
};
