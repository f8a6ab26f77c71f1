#pragma once
#include <QString>

// Where the program keeps its files on Linux. Setting TESVARIN_HOME moves every
// writable folder and the settings file under that one folder; tests and
// scripts/run rely on it so they never touch a real home.
//
// Under TESVARIN_HOME:            Otherwise:
//   Documents/                      the user's documents folder
//   Quorvane/                       <generic data location>/Quorvane
//   Logs/                           <generic data location>/Quorvane/Logs
//   config/Quorvane/Tesvarin.ini    the INI file of QSettings("Quorvane", "Tesvarin")
//   run/                            the runtime folder (single-instance lock and socket)

// The TESVARIN_HOME folder, or empty when it is not set.
QString TesvarinHome();

// The user's documents folder (the product's folder "Tesvarin" lies below it).
QString GetDocumentsFolder();

// Read-only files the program ships ("zelq.dat", "master.ozram", the sample company,
// the "Installer" folder): TESVARIN_DATA_DIR when set, else share/tesvarin under the
// install prefix, else the build tree's data folder.
QString GetSharedDataFolder();

// The data folder of the build tree this program was built in (empty in an
// installed build that was configured without one).
QString BuiltDataFolder();

// Per-user folder of the shared files the program writes ("Preparers.dat",
// "reports.dat", "ReportWriter.dat", "ListFiles.txt").
QString GetUserDataFolder();

// Folder of the trace log.
QString GetLogFolder();

// The INI file that stands in for the registry key.
QString GetSettingsFilePath();

// Private folder for the single-instance lock and socket.
QString GetRuntimeFolder();

// The folder the update launcher is looked up in ("Installer" below it).
QString GetWindowsFolder();

// Creates the folder with every missing parent; true when it exists afterwards.
bool EnsureFolderExists(const QString& path);

// The same for a folder the program keeps for the user alone (its data, log and settings
// folders): each folder it makes is the user's only (0700), whatever the umask. Folders that
// are there already keep their mode.
bool EnsurePrivateFolder(const QString& path);
// A file the program writes there for itself (trace log, settings, lists, shared files, the
// import's own logs): readable and writable by the user alone (0600), whatever the umask.
bool MakePrivateFile(const QString& path);
