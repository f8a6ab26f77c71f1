#pragma once
// The readers of the data import, chosen by the format the user picked (not by the file's
// extension, which users do not always keep).
#include "TableIO.h"

#include <memory>

namespace exchange {

// The number is what an import specification's TableType= holds; keep it stable.
enum class ImportFormat : int {
    Xls = 0,        // Excel 97-2003, the first choice
    Xlsx = 1,
    Text = 2,       // delimited text
    FixedText = 3,  // fixed-width text
    DBase = 4,
    Paradox = 5,
    Xml = 6,
    Html = 7,
    Word = 8,
};
constexpr int kImportFormatCount = 9;

// Whether this build reads the format.
bool ImportFormatAvailable(ImportFormat format);

// Opens the file as the format; null with *error set when it cannot be read.
std::unique_ptr<TableReader> OpenImportReader(ImportFormat format, const QString& path,
                                              const ReaderOptions& options = {}, QString* error = nullptr);

} // namespace exchange
