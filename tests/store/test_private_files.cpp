// What the program writes for itself in its per-user folders (trace log, settings, the list of
// recent companies) is the user's alone whatever the umask: files 0600, the folders it makes
// 0700. A folder that was there already keeps its mode.
#include "AppDataFixture.h"

#include "platform/shell/uFolders.h"
#include "store/Logs.h"
#include "store/uMRU_QIV.h"
#include "store/uSettingsStore.h"
#include "store/uTraceLog.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

mode_t modeOf(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

// The umask of a user who lets others read what is theirs, for the test's span.
struct OpenUmask
{
    mode_t before = ::umask(022);
    ~OpenUmask() { ::umask(before); }
};

class PrivateFiles : public AppDataTest
{
};

} // namespace

TEST_F(PrivateFiles, TheProgramsOwnFilesAreTheUsersAloneWhateverTheUmask)
{
    OpenUmask umask;
    // The folders are made by the program, as at a first start.
    QDir(GetLogFolder()).removeRecursively();
    QDir(QFileInfo(GetSettingsFilePath()).absolutePath()).removeRecursively();
    QDir(GetUserDataFolder()).removeRecursively();

    InitLogFolder();
    data->vEnableLog = true;
    TraceLog("TZelqData.OpenCompanyDB opened " + home.file("Client.ozra"));
    data->vEnableLog = false;

    TSettingsStore settings;
    settings.Open();
    settings.WriteString("Options", "LastDatabase", home.file("Client.ozra"));
    settings.Sync();

    EnsurePrivateFolder(GetUserDataFolder());
    TMRU_QIV recent(TMRU_QIV::DefaultListFileName());
    recent.AddItem(home.file("Client.ozra"));
    recent.SaveList();

    for (const QString& file : {LogFileName(), GetSettingsFilePath(), TMRU_QIV::DefaultListFileName()}) {
        SCOPED_TRACE(file.toStdString());
        ASSERT_TRUE(QFileInfo::exists(file));
        EXPECT_EQ(modeOf(file), mode_t(0600));
    }
    for (const QString& folder : {GetLogFolder(), QFileInfo(GetSettingsFilePath()).absolutePath(), GetUserDataFolder()}) {
        SCOPED_TRACE(folder.toStdString());
        EXPECT_EQ(modeOf(folder), mode_t(0700));
    }
    // Written again, they stay so.
    settings.WriteString("Options", "LastDatabase", home.file("Other.ozra"));
    settings.Sync();
    recent.AddItem(home.file("Other.ozra"));
    recent.SaveList();
    EXPECT_EQ(modeOf(GetSettingsFilePath()), mode_t(0600));
    EXPECT_EQ(modeOf(TMRU_QIV::DefaultListFileName()), mode_t(0600));

    // An export folder the user has keeps its mode: only the program's own folders are made private.
    const QString mine = home.file("Exports");
    ASSERT_TRUE(QDir().mkpath(mine));
    ::chmod(QFile::encodeName(mine).constData(), 0755);
    EXPECT_TRUE(EnsurePrivateFolder(mine));
    EXPECT_EQ(modeOf(mine), mode_t(0755));
}
