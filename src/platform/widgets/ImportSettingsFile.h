#pragma once
// The import wizard's settings as a specification file ("*.smi"): INI-style text with the
// sections [Common], [Mappings], [DataFormat], [Text] and [Condition]. The mappings are
// numbered target "=" source pairs:
//
//   [Mappings]
//   Count=3
//   Map1=ASSET_ID=Asset Number
//   Map2=DESCRIPT=Description
//   Map3=SERV_DATE=
//
// A pair with nothing after its "=" maps no source column onto the target.
#include "platform/exchange/ImportReaders.h"

#include <QList>
#include <QString>
#include <QStringList>

// The file formats the wizard reads; the number is what [Common] TableType= holds.
using TImportFormat = exchange::ImportFormat;
using exchange::kImportFormatCount;
QString ImportFormatCaption(TImportFormat format);
// The open dialog's filter for the format ("Excel files (*.xls)").
QString ImportFormatFilter(TImportFormat format);

struct TImportMapping
{
    QString target;   // a column of the staging table
    QString source;   // a column of the file; empty = not imported
};

class TImportSpecification
{
public:
    QString Specification;          // the name the user gave it
    TImportFormat TableType = TImportFormat::Xls;
    QString SourceFileName;
    bool FirstRowHasNames = true;
    QString Delimiter = QStringLiteral(",");   // "TAB" stands for a tab
    QString Qualifier = QStringLiteral("\"");
    QList<int> FixedWidths;
    QString SheetName;
    QList<TImportMapping> Mappings;

    // Reads a file written by Save (or by hand in the same layout). False with *error set
    // when the file cannot be read; unknown lines are ignored.
    bool Load(const QString& path, QString* error = nullptr);
    // Writes the file through a temporary copy; false with *error set when it fails.
    bool Save(const QString& path, QString* error = nullptr) const;
    QString ToText() const;
    void FromText(const QString& text);

    // The source mapped onto a target (compared without case); empty when none.
    QString SourceFor(const QString& target) const;
};

// The "Count" value of a specification's text (0 when it has none), and its "Map" pairs
// 1..Count as target "=" source, as the file holds them.
int SpecificationCount(const QString& text);
QList<TImportMapping> SpecificationPairs(const QString& text);
// Reads and writes a specification's raw text (UTF-8, else Windows-1252; written CR LF).
bool ReadSpecificationText(const QString& path, QString& text, QString* error = nullptr);
bool WriteSpecificationText(const QString& path, const QString& text, QString* error = nullptr);
