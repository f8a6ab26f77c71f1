#pragma once
// The data import wizard: the user picks a file and its format, sees its first rows and maps
// its columns onto the columns of a target table (offered by their display labels); Finish
// reads the whole file into the target table in one transaction. The settings can be kept as
// specification files ("*.smi", ImportSettingsFile.h).
//
//   TImportWizard w(parent);
//   w.SetTarget(&table, {{"ASSET_ID", "Asset ID"}, ...});
//   w.SetSpecificationFolder(folder);
//   if (w.exec() == QDialog::Accepted && w.Result() == TImportResult::Executed) ...
#include "platform/data/DataTypes.h"
#include "platform/widgets/ImportSettingsFile.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QWizard>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace tdb {
class Table;
}

struct TImportTargetField
{
    QString name;    // the column
    QString label;   // what the user sees
};

enum class TImportResult { Unknown, Executed, Failed, Cancelled };

class TImportWizard : public QWizard
{
    Q_OBJECT
public:
    enum PageId { pgFormat = 0, pgSource = 1, pgMapping = 2, pgImport = 3 };

    explicit TImportWizard(QWidget* parent = nullptr);
    ~TImportWizard() override;

    // The table the rows go into and its columns as offered (in this order).
    void SetTarget(tdb::Table* table, const QList<TImportTargetField>& fields);
    const QList<TImportTargetField>& TargetFields() const { return m_fields; }

    void SetIntroduction(const QString& text);
    void SetMappingHint(const QString& text);
    // Where the open dialog starts and where specifications are kept (created when missing).
    void SetInitialFolder(const QString& folder) { m_initialFolder = folder; }
    void SetSpecificationFolder(const QString& folder);
    QString SpecificationFolder() const { return m_specFolder; }
    int HelpContext = 0;
    // Whether the user may save, load and delete specifications.
    void SetSpecificationsAllowed(bool allowed);

    // ---- settings (the pages show them)
    void SetFormat(TImportFormat format);
    TImportFormat Format() const;
    void SetSourceFile(const QString& path);
    QString SourceFile() const;
    void SetFirstRowHasNames(bool on);
    void SetDelimiter(const QString& delimiter);   // "," ";" "TAB" "|" or one character
    void SetFixedWidths(const QList<int>& widths);
    // Mappings: target column -> source column name (empty = not imported).
    void ClearMappings();
    void SetMapping(const QString& target, const QString& source);
    QString SourceFor(const QString& target) const;
    // The settings as a specification, and back.
    TImportSpecification CurrentSpecification() const;
    void ApplySpecification(const TImportSpecification& spec);
    bool LoadSpecification(const QString& path, QString* error = nullptr);
    bool SaveSpecification(const QString& path, const QString& name, QString* error = nullptr) const;

    // Reads the head of the file for the preview and the source columns; false with the
    // reason when the file cannot be read. Columns whose names match a target's column or
    // label are mapped when the target has no source yet.
    bool LoadPreview(QString* error = nullptr);
    const QStringList& SourceColumns() const { return m_sourceColumns; }
    int PreviewRowCount() const { return m_preview.size(); }

    // Reads every row of the file into the target table (what Finish does). On a problem
    // nothing is kept and the result is Failed with ErrorText().
    TImportResult Execute();
    TImportResult Result() const { return m_result; }
    const QString& ErrorText() const { return m_errorText; }
    int ImportedRows() const { return m_imported; }
    int SkippedEmptyRows() const { return m_skippedEmpty; }

    // Options of the run.
    bool ShowMessages = true;
    bool SkipEmptyRows = true;

    // Opens the transform-script editor; the mapping page's button shows only when set.
    static std::function<void(QWidget* parent)> TransformScriptsOpener;
    // Called when the wizard closes after Finish (whatever the result).
    std::function<void()> OnClose;
    // Replaceable for tests: the open dialog (caption, folder, filter) -> path or empty,
    // the name asked for a specification to save -> name or empty, and the message shown.
    std::function<QString(const QString&, const QString&, const QString&)> OpenFileDialog;
    std::function<QString()> AskSpecificationName;
    std::function<void(const QString&)> ShowMessage;

    // Page widgets (also found by object name).
    QListWidget* lbFormats() const { return m_lbFormats; }
    QTableWidget* grdPreview() const { return m_grdPreview; }
    QPushButton* btnTransformScripts() const { return m_btnTransformScripts; }
    QComboBox* cbSpecification() const { return m_cbSpecification; }

    void accept() override;
    void reject() override;

private:
    friend class TImportWizardPage;
    QWizardPage* createFormatPage();
    QWizardPage* createSourcePage();
    QWizardPage* createMappingPage();
    QWizardPage* createImportPage();
    void fillSpecificationList();
    void browse();
    void loadChosenSpecification();
    void saveChosenSpecification();
    void deleteChosenSpecification();
    void formatChanged();
    void showPreview();
    void showMappings();
    void chooseTargetForColumn(int column);
    void showSummary();
    exchange::ReaderOptions readerOptions() const;
    QString targetLabel(const QString& target) const;
    bool offered(const QString& target) const;
    void message(const QString& text) const;

    tdb::Table* m_table = nullptr;
    QList<TImportTargetField> m_fields;
    QList<TImportMapping> m_mappings;   // one per target field, in the fields' order
    bool m_formatSetInCode = false;     // the format list moved by SetFormat, not by the user
    QStringList m_sourceColumns;
    QList<QVariantList> m_preview;
    QString m_initialFolder;
    QString m_specFolder;
    TImportResult m_result = TImportResult::Unknown;
    QString m_errorText;
    int m_imported = 0;
    int m_skippedEmpty = 0;
    bool m_specsAllowed = true;

    QLabel* m_lblIntroduction = nullptr;
    QListWidget* m_lbFormats = nullptr;
    QLineEdit* m_edFileName = nullptr;
    QComboBox* m_cbSpecification = nullptr;
    QPushButton* m_btnLoadSpec = nullptr;
    QPushButton* m_btnSaveSpec = nullptr;
    QPushButton* m_btnDeleteSpec = nullptr;
    QCheckBox* m_cbFirstRowHasNames = nullptr;
    QComboBox* m_cbDelimiter = nullptr;
    QComboBox* m_cbQualifier = nullptr;
    QLineEdit* m_edFixedWidths = nullptr;
    QLineEdit* m_edSheetName = nullptr;
    QLabel* m_lblMappingHint = nullptr;
    QTableWidget* m_grdPreview = nullptr;
    QTableWidget* m_grdMappings = nullptr;
    QPushButton* m_btnTransformScripts = nullptr;
    QLabel* m_lblSummary = nullptr;
    QLabel* m_lblStatus = nullptr;
    QProgressBar* m_pbImport = nullptr;
};

// A value of a file converted for a column of the given type with the wizard's data formats
// (dates year/month/day or month/day/year with four-digit years, "," thousands, "." decimals,
// "$", "True"/"False"). A null QVariant for an empty value; *problem set when it cannot be.
QVariant ConvertImportValue(const QVariant& value, tdb::FieldType type, QString* problem);
