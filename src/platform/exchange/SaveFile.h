#pragma once
// The writers' files: written beside the target and put in place at the end, so a failed
// export leaves the target as it was.
#include <QByteArray>
#include <QSaveFile>
#include <QString>

#include <memory>

namespace exchange {

// Creates the file; false with *error set (and the file released) when it cannot be created.
bool OpenSaveFile(std::unique_ptr<QSaveFile>& file, const QString& path, QString* error);
// Writes all of bytes; false with *error set when the file takes fewer.
bool WriteSaveFile(QSaveFile* file, const QByteArray& bytes, QString* error);
// Puts the file in place when ok, else drops it, and releases it; false when it is not put
// in place (*error set when that failed). False without a file.
bool CommitSaveFile(std::unique_ptr<QSaveFile>& file, bool ok, QString* error);

} // namespace exchange
