#pragma once
#include <QString>
#include <stdexcept>

// The trace log "OZRALog.log" in the log folder. An entry is written only while the
// data module exists and its vEnableLog flag is on; each entry is
//   <date and time>": "<text>CRLF CRLF
// and the file is opened and closed per entry so the log is complete after a crash.

// Raised when the log file can be neither opened nor created.
class EInOutError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

inline constexpr qint64 kLogRollOverSize = 15728640; // 15 MiB; a file of exactly this size is kept

// Determines the log folder and creates it when missing; done once at start-up (and
// by tests after they move TESVARIN_HOME).
void InitLogFolder();
QString LogFolder();
void SetLogFolder(const QString& folder);
QString LogFileName();    // <folder>/OZRALog.log
QString LogBackupName();  // <folder>/OZRALog.bak

// True when WriteLog would write.
bool LogEnabled();

// Appends one entry when logging is on; throws EInOutError when the file cannot be
// opened or created.
void WriteLog(const QString& text);

// The dash line of the banners (85 "-").
QString LogDashLine();
// The start banner: written by the main window right after the settings are loaded.
void WriteStartBanner(const QString& osName, const QString& programVersion);
// The close banner: written as the main window is destroyed.
void WriteCloseBanner();
