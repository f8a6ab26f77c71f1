#pragma once
// The steps of the program's start that come before and around its main window, shared by
// the entry point and everything that starts the program as it does.
#include <QString>

class TZelqData;

// Before the application object: the program's own date formats, the trace-log folder,
// and the digest of the company named on the command line (namedFile, empty when none),
// taken on a thread of its own while the window is built.
void BeginStart(const QString& namedFile);
// The main window has read the settings: with no file named, the company the start reopens
// is hashed ahead the same way.
void HashCompanyToReopen(const QString& namedFile, const TZelqData& data);
// The program is ending: a digest still being taken ahead is stopped.
void EndStart();
