#pragma once
// Tools, "Import Asset Records" and "Import Asset Control Data": the import wizard fills the
// staging table, the data store transforms and validates it, and the accepted rows are
// posted into the asset table in one transaction, one savepoint per row.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <vector>

class TImportWizard;
class TNewMain;

namespace tdb {
class Database;
}

// What the last run did, for the closing message and for tests.
struct TImportSummary
{
    int Staged = 0;      // rows the wizard put into the staging table
    int Imported = 0;    // rows posted (records) or merged (control data)
    QStringList Skipped; // "Record Number n, Asset ID x: why"
    bool RolledBack = false;
    QString Failure;     // the error that ended the run, when one did
};

class TImportData
{
public:
    explicit TImportData(TNewMain& main) : m_main(main) {}

    // The command; ControlData for "Import Asset Control Data".
    void ImportData1Click(bool ControlData);

    // Runs the wizard and returns its dialog code; replaceable for tests.
    static std::function<int(TImportWizard&)> RunWizard;
    // Called before each row is posted (its record number); tests use it to make a run fail.
    static std::function<void(int recordNumber)> BeforeRowPost;
    static TImportSummary LastSummary;

    static QString LastSpecificationName() { return QStringLiteral("Last Import Specification"); }

private:
    bool PostRows(bool ControlData, TImportSummary& summary);
    TNewMain& m_main;
};

// ---- import specifications of the import folder

// Brings every "*.smi" file of the folder up to the staging table's columns (in order): a file
// written for another column set, or one that names an "ACCUM_" column, is first copied to
// its name + ".bak" and then rewritten with one Map line per column, each keeping the source
// the old file gave that column. Current files are left as they are. Returns the paths of the
// files rewritten; *lastSpecification is set to the last specification's path when there is one.
QStringList CheckImportSpecifications(const QString& folder, const QStringList& stagingColumns,
                                      QString* lastSpecification = nullptr);
// The rewritten text of one specification (lines other than Count and Map kept as they are).
QString RebuildSpecificationText(const QString& text, const QStringList& stagingColumns);

// ---- transform scripts across the re-creation of the column table

// The column table's rows as they stand: every column with its ranges and script.
struct TTransformRow
{
    QString ColumnName;
    QString FriendlyName;
    QVariant FieldType, FieldLength, RangeLow, RangeHigh, TransformCode;
};
std::vector<TTransformRow> ReadTransformRows(tdb::Database& db);
// After CreateImportTable: each present column gets back the ranges and script it had; the
// columns the new table lacks (those a control-data import leaves out) get their rows back.
void RestoreTransformRows(tdb::Database& db, const std::vector<TTransformRow>& saved);
