#pragma once
// The data export wizard: the format and target, the columns (which, in what order, under
// what titles), the options (titles row, text separator and qualifier, data formats, SQL
// script) and a last page that runs the export with its progress. Choices can be saved as
// named specifications (".sme" files in the specification folder), listed, loaded and deleted.
//
//   TExportWizard wiz(parent);
//   wiz.SetSource(&source);                       // the rows and their columns
//   wiz.SpecificationDir = folder;  wiz.SetFileName(folder + "/Export.txt");
//   wiz.OnClose = [](TExportWizard& w, TExportWizard::CloseAction& a) { ... a = CloseAction::None; };
//   if (wiz.Execute() == TExportWizard::Result::Exported) ...
//
// Component names follow the export command's wizard ("SMEWizardDlg1" and its pages).
#include "platform/exchange/DataExport.h"
#include "platform/exchange/ExportSettingsFile.h"

#include <QWizard>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QGroupBox;

class TExportWizard : public QWizard
{
    Q_OBJECT
public:
    explicit TExportWizard(QWidget* parent = nullptr);
    ~TExportWizard() override;

    enum PageId { pgFormat, pgFields, pgOptions, pgExecute };
    enum class CloseAction { None, Hide };
    enum class Result { Cancelled, Exported, Failed };

    // ---- set up before Execute
    void SetSource(exchange::ExportSource* source);
    exchange::ExportSource* Source() const { return m_source; }
    QString SpecificationDir;   // where specifications are saved, listed and loaded
    QString InitialDir;         // the folder a bare file name goes to
    int HelpContext = 7005;
    // The target; its extension follows the format chosen.
    void SetFileName(const QString& fileName);
    QString FileName() const;
    // The full path of the target: the file name, or the initial folder + "/" + the name.
    QString TargetPath() const;
    void SetTableType(exchange::ExportFormat format);
    exchange::ExportFormat TableType() const;
    void SetTitles(bool on);

    // The wizard's present choices as a specification, and the other way round (fitted
    // to the source's columns).
    exchange::ExportSpec Specification() const;
    void ApplySpecification(const exchange::ExportSpec& spec);
    void ClearSpecification();
    bool LoadSpecificationFile(const QString& path, QString* error = nullptr);
    bool SaveSpecificationFile(const QString& name, const QString& path, QString* error = nullptr);

    // ---- events
    // Fills the list of saved specifications: (name, path) pairs. Unset: every "*.sme" of
    // the specification folder.
    std::function<void(TExportWizard&, QList<QPair<QString, QString>>&)> OnGetSpecifications;
    // Runs when the user asks to export; setting the action to None keeps the wizard open.
    std::function<void(TExportWizard&, CloseAction&)> OnClose;

    // ---- services, replaceable in tests
    std::function<QString(QWidget* parent, const QString& proposal, const QString& filter)> SaveFileDialog;
    std::function<bool(QWidget* parent, const QString& title, const QString& label, QString& value)> AskText;
    std::function<bool(QWidget* parent, const QString& question)> Confirm;

    // Shows the wizard; after the user's go-ahead writes the rows. Result and the run's
    // outcome (LastResult) tell how it ended.
    Result Execute();
    const exchange::ExportResult& LastResult() const { return m_result; }

    // The list of saved specifications as shown (after OnGetSpecifications).
    void RefreshSpecifications();

    void accept() override;
    void done(int result) override;

private:
    QWizardPage* makeFormatPage();
    QWizardPage* makeFieldsPage();
    QWizardPage* makeOptionsPage();
    QWizardPage* makeExecutePage();
    void formatChanged();
    void fitExtension();
    void browse();
    void loadChosenSpecification();
    void saveSpecificationAs();
    void deleteChosenSpecification();
    void moveField(int by);
    void checkAllFields(bool on);
    void updateSummary();
    bool runExport();

    exchange::ExportSource* m_source = nullptr;
    exchange::ExportResult m_result;
    bool m_running = false;
    bool m_exported = false;
    bool m_cancelRequested = false;

    // pgFormat
    QLabel* m_lblIntro = nullptr;
    QListWidget* m_lbFormats = nullptr;
    QLineEdit* m_edFileName = nullptr;
    QPushButton* m_btnBrowse = nullptr;
    QCheckBox* m_cbOpenAfter = nullptr;
    QComboBox* m_cbSpecifications = nullptr;
    QPushButton* m_btnLoadSpec = nullptr;
    QPushButton* m_btnSaveSpec = nullptr;
    QPushButton* m_btnDeleteSpec = nullptr;
    // pgFields
    QTreeWidget* m_lvFields = nullptr;
    // pgOptions
    QCheckBox* m_cbTitles = nullptr;
    QGroupBox* m_gbText = nullptr;
    QComboBox* m_cboSeparator = nullptr;
    QComboBox* m_cboQualifier = nullptr;
    QGroupBox* m_gbDataFormat = nullptr;
    QComboBox* m_cboDateOrder = nullptr;
    QLineEdit* m_edDateSeparator = nullptr;
    QLineEdit* m_edTimeSeparator = nullptr;
    QCheckBox* m_cbFourDigitYear = nullptr;
    QCheckBox* m_cbLeadingZeros = nullptr;
    QLineEdit* m_edDecimalSeparator = nullptr;
    QLineEdit* m_edBooleanTrue = nullptr;
    QLineEdit* m_edBooleanFalse = nullptr;
    QGroupBox* m_gbSql = nullptr;
    QLineEdit* m_edSqlTable = nullptr;
    QCheckBox* m_cbCreateTable = nullptr;
    QLineEdit* m_edCommit = nullptr;
    QLineEdit* m_edQuote = nullptr;
    QLineEdit* m_edTerminator = nullptr;
    QLineEdit* m_edNull = nullptr;
    // pgExecute
    QLabel* m_lblSummary = nullptr;
    QLabel* m_lblStatus = nullptr;
    QProgressBar* m_pbExport = nullptr;

    QString m_specName;
    QString m_generator = QStringLiteral("Tesvarin");
};
