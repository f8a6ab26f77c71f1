#pragma once
// The task window: edits one task of the company (title, description, category, status,
// due date, what it relates to), keeps the ten most recently opened tasks and writes the
// task as a calendar event. One window for the program's run; the task commands open it
// through OpenNewTask and OpenTask.
#include <QDialog>
#include <QString>

#include <functional>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class TDBEditDateTimePicker;
class TZelqData;

namespace tdb {
class DataSource;
class Table;
}

class TFormTask : public QDialog
{
    Q_OBJECT
public:
    explicit TFormTask(TZelqData& data, QWidget* parent = nullptr);
    ~TFormTask() override;

    // Appends a new task, related to the asset or project given (neither: no related item),
    // and shows the window modally. Returns the dialog result.
    int OpenNewTask(const QString& assetId = {}, int cipAid = 0);
    // Positions the task table on the task and shows the window modally; false when the
    // task does not exist.
    bool OpenTask(int aid);

    // What the main window does for the window (all optional).
    std::function<void()> OnTasksChanged;                 // reload the task strips, refresh the task markers
    std::function<void(const QString& assetId)> OnGoToAsset; // locate it, switch to "&General Asset Data"
    std::function<void(int cipAid)> OnGoToCIP;            // switch to "&CIP" and open the project window

    // The calendar identifier of a task: its own, the same at every export.
    static QString TaskUid(int aid, const QString& created);

    int fStatus = 0;      // 0 while the window loads the task
    QString fSaveAsset;   // the asset last chosen in the asset list
    int fSaveCIP = 0;     // the project last chosen (0 = none)

    // Handlers, callable from tests as the buttons call them.
    void LoadLabels();
    void UpdateLabels();
    void rbRelatedNOClick();
    void LookupAssetsClick();
    void LookupCIPsClick();
    void wLabelGOTOClick();
    bool btnSaveClick();
    void btnCancelClick();
    void btnDeleteClick();
    bool btnAddEventToCalendarClick();
    void SaveRecentTasks();
    void DeleteRecentTask(const QString& aid);
    // The file the last calendar export wrote.
    QString LastCalendarFile() const { return m_lastFile; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    tdb::Table& T() const;
    bool Pending() const;
    void EnsureEdit();
    void ShowRow();
    bool FormCloseQuery();
    void AfterChange();

    TZelqData& m_data;
    tdb::DataSource* m_source = nullptr;
    bool m_loading = false;
    bool m_closing = false;
    QString m_lastFile;

    QLineEdit* DBETitle = nullptr;
    QPlainTextEdit* DBMemoDesc = nullptr;
    QComboBox* cbStatus = nullptr;
    TDBEditDateTimePicker* eDBCreatedDate = nullptr;
    TDBEditDateTimePicker* eDBDueDate = nullptr;
    QComboBox* cbCategoty = nullptr;
    QRadioButton* rbRelatedAsset = nullptr;
    QRadioButton* rbRelatedCIP = nullptr;
    QRadioButton* rbRelatedNO = nullptr;
    QListWidget* LookupAssets = nullptr;
    QListWidget* LookupCIPs = nullptr;
    QLabel* wLabelGOTO = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnAddEventToCalendar = nullptr;
};
