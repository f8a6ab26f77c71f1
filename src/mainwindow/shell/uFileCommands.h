#pragma once
// The pieces of the company-file commands that do not need the main window: the names
// they propose, the verified copy of the open company file, and the Copy Database
// dialog with its clearing groups.
#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;

// "<folder of the open file>/AutoBackup-yyyy-mm-dd-hh-nn-ss-zzz-<file name>".
QString GetAutoDBBackupName(const QString& openFile, const QDateTime& now = QDateTime::currentDateTime());
// The first of "Untitled.ozra", "Untitled1.ozra", "Untitled2.ozra" ... not in the folder.
QString NewDatabaseProposal(const QString& folder);
// "<name of the open file without extension>-Copy-hh-nn-ss-zzz.ozra".
QString CopyDatabaseDefaultName(const QString& openFile, const QDateTime& now = QDateTime::currentDateTime());

// The maker's web page and support mail link: settings of the program (Options
// "MakerWebAddress", "SupportMailLink"), read with their defaults.
QString MakerWebAddress();
QString SupportMailLink();

// The folder a company-file browse starts in: the open company file's folder, else the
// company files' folder of the settings, else the documents folder, else the home folder;
// always one that exists.
QString CompanyFilesFolder();

// Whether two paths name the same file: compared by their canonical paths, so links,
// "." and ".." and a second spelling of a folder do not hide it. A path that does not
// exist yet is taken as its folder's canonical path and its name.
bool IsSameFile(const QString& a, const QString& b);

// How a copy may treat a file already at its name.
enum class TCopyTarget
{
    NewName,        // a name that exists fails the copy
    NewNameCounted, // a name that exists gets "_2", "_3" ... before its extension
    Replace         // the file there is replaced whole, once the copy is verified
};

// Copies the open company file through the engine's online backup into a temporary file
// of the target folder, keyed as the open file is; checks the copy (integrity and the row
// count of every table) and only then gives it its name. The open file is never the
// target and never changes. Returns the name the copy took; throws EAppError naming the
// file on any failure, leaving nothing behind.
QString CopyOpenDatabaseVerified(const QString& target, TCopyTarget mode);

// A group of tables Copy Database can empty in the copy.
struct TCopyGroup
{
    QString Caption;
    QStringList Tables;
};
const std::vector<TCopyGroup>& CopyDatabaseGroups();
// Empties, in the copy, the tables of the groups (indexes into CopyDatabaseGroups), in
// list order, through a connection of its own and in one transaction; tables the copy
// does not have are passed over. Throws on failure (the copy then keeps every row).
void ClearCopyGroups(const QString& copy, const QString& password, const QList<int>& groups);

// "Copy Database": a copy of the open company file under a new name, with chosen
// groups of tables emptied in the copy.
class TfmCopyDatabase : public QDialog
{
public:
    explicit TfmCopyDatabase(QWidget* parent = nullptr);

    QLineEdit* edDBName;
    QListWidget* cxCheckListBox1;
    QPushButton* bCopyDatabase;
    QPushButton* bCloseWin;

    // The file open when the dialog was made: its path and its name.
    QString vOpenCopyDatabasePath;
    QString vOpenCopyDatabaseName;
    // The copy's path once it was made (empty before).
    QString CopyPath() const { return m_copy; }

    void bCopyDatabaseClick();

private:
    void SetControlsEnabled(bool enabled);
    QString m_copy;
};

// Tools, Copy Database: the dialog over `owner`, shown modally and released.
int ShowCopyDatabase(QWidget* owner);
