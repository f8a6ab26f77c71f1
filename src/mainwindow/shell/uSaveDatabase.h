#pragma once
// Copying the open company file to a new file (the Save As family of commands and the
// projection copies use it).
#include <QString>

// Writes a consistent copy of the open company file to `target` through SQLite's online
// backup, into a temporary file of the target folder that then replaces the target; the
// copy keeps the file's key. Throws EngineError (with the engine's code) on failure;
// the open file is never touched.
void CopyOpenCompanyFile(const QString& target);

// The copy step of SaveDatabase: copies the open company file to `target` and, when
// `openAfter`, closes the open file and opens the copy through the open road. False, with
// the reason shown, when the copy failed; the open file then stays open.
bool SaveDatabase(const QString& target, bool openAfter);
