#pragma once
// The work of the old-version converter without its pages: checking an old data folder
// (logged to "ImpDir.log"), the company preview of its Client.DBF, and the import of its
// dBase tables into a company file in the old table layout (logged to "Import.log"),
// which the open road then brings up to date.
#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TZelqData;

// The first company row of an old folder, as the first page shows it.
struct TCompanyPreview
{
    QString CO_NAME, CO_ADD1, CO_ADD2, CO_CITY, CO_ST, CO_ZIP;
    QDate FYR_START, FYR_END;
    // City, state and zip: "City, ST 12345", or "ST 12345" without a city.
    QString CityLine() const;
};

// What became of one dBase file.
struct TConvertedTable
{
    QString Table;        // target table
    QString File;         // dBase file as the log names it
    int Imported = 0;
    int Skipped = 0;      // records not imported, with the first reason
    QString FirstReason;
};

class TConverterImport
{
public:
    enum class TOutcome { Imported, Cancelled, Refused, CannotOpen, Failed };

    // data: the program's data module (its open company file, password flag, built-in
    // password and CopyNotes); logFolder: where the logs go (TAppProps.ImportPath).
    TConverterImport(TZelqData* data, const QString& logFolder);

    QStringList StatusMessages;
    bool SaveToFile = false;
    QString ImportDirectory;     // a complete old folder, or empty
    QString FolderProblem;       // why the last folder checked is not complete, or empty
    QString DatabaseFileName;    // the target; cleared when it is not to be opened
    QString DocPath;             // logged as the data path
    const QString DefaultCompany = QStringLiteral("New Company");

    // The required files, in the order they are checked.
    static const QStringList& RequiredFiles();

    // A change of folder on the first page: lists the folder's dBase files into the log,
    // checks the required ones and saves "ImpDir.log". True when the folder is complete
    // (ImportDirectory is then set).
    bool FolderChanged(const QString& folder);
    // The dBase files of a folder (names of any case ending ".dbf").
    static QStringList DbfFiles(const QString& folder);
    // A file of ImportDirectory by its name compared without case; empty when none.
    QString FindFile(const QString& name) const;
    bool ReadPreview(TCompanyPreview& preview, QString* error = nullptr) const;

    // The target named in the edit, with ".ozra" when it has no extension.
    static QString TargetFileName(const QString& edit);
    // Whether the file is the company file the program has open.
    bool IsOpenCompanyFile(const QString& file) const;

    // The tables imported one after the other, each one step of the progress.
    static int StepCount();
    // The import ("Import Now"). progress receives 1 to StepCount() and lets the window live.
    TOutcome Execute(const QString& targetEdit, const std::function<void(int)>& progress = {});

    const std::vector<TConvertedTable>& Results() const { return m_results; }
    int SkippedTotal() const;
    // The status line after the import.
    const QString& FinalStatus() const { return m_status; }
    QString LastBackupName() const { return m_backup; }
    // The asset IDs met again after their first record, in the order met.
    const QStringList& DuplicateAssetIDs() const { return m_duplicates; }

    // The statements that create one table of the old layout with its indexes.
    static QStringList CreateTableStatements(const QString& table);

private:
    void log(const QString& line) { StatusMessages << line; }
    void saveLog(const QString& fileName);
    QString logPath(const QString& fileName) const;
    static QString now();

    TZelqData* m_data;
    QString m_logFolder;
    std::vector<TConvertedTable> m_results;
    QString m_status;
    QString m_backup;
    QStringList m_duplicates;
};
