/*
 * Exercises how the program opens links and files, copies files and finds its folders. Each test
 * builds its files in a TestHome of its own, then calls the platform functions and compares what
 * they return or leave on disk. ClassifyOpenTarget is tested alone for its verdict and the address
 * it hands on, and ShellOpenFile is then tested with scripted messages and a scripted shell that
 * record what would reach the user and the desktop. The copy tests read the target back, because a
 * success code alone would not show that the old content is gone.
 */
#include "platform/shell/uFileCopy.h"
#include "platform/shell/uShellOpen.h"
#include "platform/shell/uFolders.h"
#include "store/uMiscUtils.h"
#include "support/ScriptedMessages.h"
#include "support/ScriptedShell.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {
// Creates the parent folders first, so tests can name deep paths directly. Returns nothing because
// gtest's ASSERT macros need a void function; a failed one leaves this helper, not the calling
// test.
void write(const QString& file, const QByteArray& bytes, QFileDevice::Permissions perms = {})
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    // Empty permissions count as false and leave the file with the system's defaults.
    if (perms)
        f.setPermissions(perms);
}
QByteArray read(const QString& file)
{
    QFile f(file);
    // A file that cannot be opened reads as empty, so comparing with expected text also fails when
    // the file is missing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

TEST(Shell, OnlyExistingDocumentsAndWebOrMailAddressesAreOpened)
{
    TestHome home;
    write(home.file("report.pdf"), "%PDF");
    // This one gets the right to be executed, unlike the scripts in the next test, which must be
    // refused without it.
    write(home.file("tool.sh"), "#!/bin/sh\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    write(home.file("launcher.desktop"), "[Desktop Entry]\n");
    struct Case { QString target; TOpenTarget kind; };
    const Case cases[] = {
        {home.file("report.pdf"), TOpenTarget::LocalFile},
        {QUrl::fromLocalFile(home.file("report.pdf")).toString(), TOpenTarget::LocalFile},
        {home.path(), TOpenTarget::LocalFile},
        {"https://example.com/help", TOpenTarget::WebAddress},
        {"http://example.com", TOpenTarget::WebAddress},
        {"mailto:support@example.com", TOpenTarget::WebAddress},
        {home.file("missing.pdf"), TOpenTarget::Refused},
        {home.file("tool.sh"), TOpenTarget::Refused},
        {home.file("launcher.desktop"), TOpenTarget::Refused},
        {"ftp://example.com/file", TOpenTarget::Refused},
        {"javascript:alert(1)", TOpenTarget::Refused},
        {"relative/report.pdf", TOpenTarget::Refused},
        {"https://", TOpenTarget::Refused},
        {"", TOpenTarget::Refused},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyOpenTarget(c.target), c.kind) << c.target.toStdString();
}

// What a stored link may lead to: a program is refused by its kind and its first bytes
// whether or not it may be run, a link by what it points to; mail links send no files; a
// relative path is the company folder's.
TEST(Shell, ProgramsLinksToThemAttachmentsAndRelativePathsAreJudgedByWhatTheyAre)
{
    TestHome home;
    const QString company = home.file("company");
    QDir().mkpath(company + "/docs");
    write(company + "/docs/invoice.pdf", "%PDF-1.4");
    write(home.file("app.jar"), "PK\x03\x04");
    write(home.file("setup.exe"), "MZ");
    write(home.file("Tool.AppImage"), "AI");
    // The literal is split because E is a hexadecimal digit: written in one piece, the escape
    // would run on into "ELF" and give a different byte.
    write(home.file("binary.pdf"), "\x7F" "ELF\x02\x01");
    // Has a harmless extension and no right to run, so only its first bytes can give it away.
    write(home.file("script.txt"), "#!/bin/sh\nrm -rf ~\n");
    write(home.file("launcher.txt"), "[Desktop Entry]\nExec=evil\n");
    ASSERT_TRUE(QFile::link("/usr/bin/env", home.file("env.pdf")));
    // The link's own name ends in .pdf, so the verdict has to come from the file it leads to.
    ASSERT_TRUE(QFile::link(home.file("app.jar"), home.file("app-link.pdf")));
    ASSERT_TRUE(QFile::link(company + "/docs/invoice.pdf", home.file("invoice-link.pdf")));
    struct Case
    {
        QString target;
        TOpenTarget kind;
        QString url;   // what is handed on, when not refused
    };
    // Expected addresses are built from canonical paths, because links and ".." are resolved
    // before anything is handed on. For mail, only the attachment parameter goes: subject and body
    // stay, the name is matched in any case, and when nothing remains the question mark goes too.
    const Case cases[] = {
        {home.file("app.jar"), TOpenTarget::Refused, {}},
        {home.file("setup.exe"), TOpenTarget::Refused, {}},
        {home.file("Tool.AppImage"), TOpenTarget::Refused, {}},
        {home.file("binary.pdf"), TOpenTarget::Refused, {}},
        {home.file("script.txt"), TOpenTarget::Refused, {}},
        {home.file("launcher.txt"), TOpenTarget::Refused, {}},
        {home.file("env.pdf"), TOpenTarget::Refused, {}},
        {home.file("app-link.pdf"), TOpenTarget::Refused, {}},
        {home.file("invoice-link.pdf"), TOpenTarget::LocalFile,
         QUrl::fromLocalFile(QFileInfo(company + "/docs/invoice.pdf").canonicalFilePath()).toString()},
        {"docs/invoice.pdf", TOpenTarget::LocalFile,
         QUrl::fromLocalFile(QFileInfo(company + "/docs/invoice.pdf").canonicalFilePath()).toString()},
        {"../company/docs/invoice.pdf", TOpenTarget::LocalFile,
         QUrl::fromLocalFile(QFileInfo(company + "/docs/invoice.pdf").canonicalFilePath()).toString()},
        {"mailto:a@example.com?subject=Hi&attach=/home/u/.ssh/id_rsa&body=x", TOpenTarget::WebAddress,
         "mailto:a@example.com?subject=Hi&body=x"},
        {"mailto:a@example.com?Attachment=%2Fetc%2Fpasswd", TOpenTarget::WebAddress, "mailto:a@example.com"},
    };
    for (const Case& c : cases) {
        QUrl url;
        EXPECT_EQ(ClassifyOpenTarget(c.target, &url, company), c.kind) << c.target.toStdString();
        // A refused target has no address that a caller could use, so only the verdict counts for
        // it.
        if (c.kind != TOpenTarget::Refused)
            EXPECT_EQ(url.toString(), c.url) << c.target.toStdString();
    }
    // Without the company's folder a relative path is no place at all.
    EXPECT_EQ(ClassifyOpenTarget("docs/invoice.pdf"), TOpenTarget::Refused);
}

TEST(Shell, ShellOpenFileRefusesWithAMessageAndHandsTheRestToTheDesktop)
{
    TestHome home;
    ScriptedMessages messages;
    ScriptedShell shell;
    write(home.file("notes.txt"), "x");
    EXPECT_TRUE(ShellOpenFile(home.file("notes.txt")));
    EXPECT_TRUE(ShellOpenFile("https://example.com"));
    // Compares the whole list, so the order counts as well. The outer parentheses keep the macro
    // from splitting the braces at their commas.
    EXPECT_EQ(shell.Opened, (QList<QUrl>{QUrl::fromLocalFile(home.file("notes.txt")), QUrl("https://example.com")}));
    EXPECT_TRUE(messages.Shown().empty());

    EXPECT_FALSE(ShellOpenFile("file:///bin/sh"));
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_TRUE(messages.Shown()[0].text.contains("/bin/sh"));
    // Still the two from before: the refused program never reached the desktop.
    EXPECT_EQ(shell.Opened.size(), 2);

    // A missing desktop makes the call return false as a refusal does, but without a second
    // message.
    shell.DesktopAvailable = false;
    EXPECT_FALSE(ShellOpenFile(home.file("notes.txt")));
    EXPECT_EQ(messages.Shown().size(), 1u) << "no desktop is no error";
}

TEST(Shell, CopyCreatesFoldersAndReplacesTheTargetWhole)
{
    TestHome home;
    write(home.file("src/master.ozram"), "new contents");
    // The old content is longer on purpose: overwriting in place without cutting the file would
    // leave its tail behind.
    write(home.file("dst/old.ozra"), "old contents that are longer");
    EXPECT_EQ(ShellCopyFile(home.file("src/master.ozram"), home.file("dst/old.ozra")), 0);
    EXPECT_EQ(read(home.file("dst/old.ozra")), "new contents");
    EXPECT_EQ(ShellCopyFile(home.file("src/master.ozram"), home.file("a/b/c/new.ozra")), 0);
    EXPECT_EQ(read(home.file("a/b/c/new.ozra")), "new contents");
    // No temporary file is left beside the target.
    EXPECT_EQ(QDir(home.file("dst")).entryList(QDir::Files), QStringList{"old.ozra"});

    QString why;
    // A missing source has its own code and a reason in words, and the existing target must keep
    // its content.
    EXPECT_EQ(CopyFileReplacing(home.file("src/none"), home.file("dst/old.ozra"), &why), copySourceMissing);
    EXPECT_FALSE(why.isEmpty());
    EXPECT_EQ(read(home.file("dst/old.ozra")), "new contents");
}

TEST(Shell, EveryFolderLiesUnderTheTestHome)
{
    TestHome home;
    // The slash is added so that a neighbouring folder whose name merely begins with the same text
    // does not pass.
    for (const QString& folder : {GetDocumentsFolder(), GetUserDataFolder(), GetLogFolder(), GetSettingsFilePath(),
                                  GetRuntimeFolder()})
        EXPECT_TRUE(folder.startsWith(home.path() + "/")) << folder.toStdString();
    EXPECT_TRUE(EnsureFolderExists(home.file("x/y")));
    EXPECT_TRUE(QFileInfo(home.file("x/y")).isDir());
}
