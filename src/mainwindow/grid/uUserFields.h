#pragma once
// The fifteen user-defined fields of an asset: five texts, five dates, five values. Their
// captions belong to the company (tblClient's label columns, a default when blank) and
// appear on the general asset page, as the grid's column titles and in Filter 1's date
// choices; whether the page shows each field belongs to the user (the settings).
#include <QObject>
#include <QString>

#include <functional>

class QDialog;
class QWidget;
class TAppProps;
class TNewMain;
class TPickListCombo;
class TZelqData;

namespace tdb {
class DataSet;
}

namespace userfields {

struct UserField
{
    int number = 0;          // 1 .. 15 (texts, dates, values)
    QString field;           // "USERDEFTEXT", "USERDEFTEXT2" ...
    QString labelColumn;     // "USERDEFTEXT_LABEL", "USERDEFTEXT_LABEL2" ...
    QString defaultCaption;  // "User-Defined Text 1" ...
    QString labelName;       // "RzURLLabel21" ...
    QString editorName;      // "RzDBEdit21", "RzDBDateTimeEdit26", "RzDBNumericEdit31" ...
    QString switchName;      // "CB_SHOW_1" ...
};

// The fifteen in their order.
const QList<UserField>& Fields();
// The field whose label, editor or switch has this object name; null when none.
const UserField* FieldOfWidget(const QString& objectName);
// "Edit User-Defined Text Label" (Date, Value) for a label column.
QString EditCaption(const QString& labelColumn);
// The caption of field n from the company row's value (the default when blank).
QString CaptionOf(const UserField& f, const QString& stored);

// The user's show flag of a field in the settings object and the data module.
bool Shown(const TAppProps& props, int number);
void SetShown(TAppProps& props, int number, bool shown);
void SetShown(TZelqData& data, int number, bool shown);

} // namespace userfields

// Puts the captions and the show switches on whatever widgets of a window carry the
// fields' names, and edits a caption when its label is clicked.
class TUserFields : public QObject
{
    Q_OBJECT
public:
    // root: the window holding the pages; it owns this object.
    explicit TUserFields(QWidget* root);

    // The captions from the open company file to the labels, the grid's date columns and
    // Filter 1's date choices; then the grid catalogue's titles. Errors are traced, not shown.
    void LoadUserLabels();
    // The show switches from the user's settings (and their labels and editors with them).
    void CheckUserFieldBoxes();
    // Edits the caption of the field whose label is sender.
    void lblUserClick(QObject* sender);
    // Switch n (1 .. 15): shows or hides its label and editor; saves the flag while the
    // main window is ready.
    void ShowSwitchClick(int number, bool checked);

    // The list buttons: the department and personal-property lists of the general page, and
    // the asset-control lists (the button's tag names its combo there). Each opens the list
    // editor and then refills the page's combo, also when the editor was cancelled.
    void btnDeptClick();
    void btnPPClick();
    void btnListClick(QObject* sender);

    // Runs a modal dialog (tests answer it); default: exec().
    std::function<int(QDialog&)> ExecDialog;
    // Writes all settings (the main window's SaveAppSettings).
    std::function<void()> SaveSettings;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void bindWidgets();
    void editList(int listType, const QString& caption, tdb::DataSet& list, const QString& keyField,
                  TPickListCombo* combo);
    QWidget* find(const QString& name) const;
    // While a step runs, the widgets of the fields' names, looked up once for the step.
    class TNames;
    friend class TNames;
    const TNames* m_names = nullptr;
    QWidget* m_root;
};

// The main window's user fields (created on first use).
TUserFields& UserFieldsOf(TNewMain& main);
