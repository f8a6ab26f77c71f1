#pragma once
// "Assets Templates": named sets of asset values kept in tblAssetsTemplates, edited
// through the data module's template query, and new assets made from them on the main
// window (its add button appends the asset, the template fills it, the user saves it).
#include "store/uTemplatesFormHost.h"

#include <QDialog>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QTabWidget;
class QTableView;
class TDBCheckBox;
class TDBComboBox;
class TDBEdit;
class TDBEditDateTimePicker;
class TDBNumericEdit;
class TPickListCombo;
class TZelqData;
namespace tdb {
class DataSetModel;
}

class TFormAssetsTemplates : public QDialog, public TTemplatesFormHost
{
    Q_OBJECT
public:
    explicit TFormAssetsTemplates(TZelqData& data, QWidget* parent = nullptr);
    ~TFormAssetsTemplates() override;

    // ---- TTemplatesFormHost (the template query's events)
    bool SaveEnabled() const override;
    void SetSaveEnabled(bool enabled) override;
    int CancelTag() const override;
    void SetCancelTag(int tag) override;
    void SetGridEnabled(bool enabled) override;
    QString TemplateName() const override;
    void PressSave() override { btnSaveClick(); }
    void UpdateButtons() override;

    void LoadUserLabels();
    // The Asset Templates command: the query reopened, the form brought up to date, shown modally.
    void ShowTemplates();

    void btnAddClick();
    // True when the template was posted (or nothing was pending).
    bool btnSaveClick();
    void btnCancelClick();
    void btnDeleteClick();
    void btnCloseCancelClick();
    void btnCreateNewAssetClick();
    void TimerButtonTemplatesTimer();
    void DisplayBooks();
    void ITCOptionFill();

    // Presses the main window's add-asset button (btnAdd_Asset); the main window installs it.
    std::function<void()> PressMainAdd;
    // Copies the template's values into the new asset row (all or nothing); throws on failure.
    static void CopyTemplateToAsset(TZelqData& data);

    QTimer TimerButtonTemplates;
    QTableView* sDBGridAssetsTemplate;
    QWidget* pnlRight;
    QTabWidget* pcTemplate;
    TDBEdit* dbedtTemplateName;
    TDBEdit* dbedtDescription;
    TDBEditDateTimePicker* dbDTStart;
    TPickListCombo* dbcbGroup;
    TPickListCombo* dbcbLoc;
    TPickListCombo* dbcbDept;
    TPickListCombo* dbcbPP;
    TPickListCombo* dbcbGLExp;
    TPickListCombo* dbcbGLAsset;
    TPickListCombo* dbcbGLAccum;
    TDBEdit* btnEditTaxClass;
    TDBComboBox* dbcboITCOption;
    TDBComboBox* dbcboAmtType;
    TDBComboBox* dbcboAceType;
    TDBNumericEdit* ITCAdjBasisEdit;
    std::array<TDBEdit*, 6> Method{};
    std::array<QLabel*, 15> lblUserFields{};
    std::array<QWidget*, 15> userFieldEditors{};
    QPushButton* btnDelete;
    QPushButton* btnSave;
    QPushButton* btnCancel;
    QPushButton* btnAdd;
    QPushButton* btnCreateNewAsset;
    QPushButton* btnCloseCancel;
    int ITC_Opt = 0;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void BuildGeneralPage(QWidget* page);
    void BuildBooksPage(QWidget* page);
    void PickListExit(TPickListCombo* combo);
    void OpenPickList(int listType, const QString& caption, TPickListCombo* combo);
    void FormClose();
    bool Editing() const;

    TZelqData& m_data;
    std::unique_ptr<tdb::DataSetModel> m_model;
    TTemplatesFormHost* m_previousHost = nullptr;
    bool m_closing = false;
};
