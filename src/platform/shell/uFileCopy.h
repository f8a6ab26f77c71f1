#pragma once
#include <QString>

// Copies a file so that the target is either the old file or the whole new one:
// missing folders are created, the data goes to a temporary file in the target
// folder, which then replaces the target. Returns 0 on success, else a non-zero
// code; the reason goes to *error when given.
enum TCopyResult { copyOK = 0, copySourceMissing = 1, copyCannotCreateFolder = 2, copyReadError = 3, copyWriteError = 4 };

int CopyFileReplacing(const QString& source, const QString& destination, QString* error = nullptr);
