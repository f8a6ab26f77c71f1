// The recent company files: the list file with its dates, and the settings-kept lists
// with their menus.
#include "mainwindow/adpMRU.h"
#include "store/uMRU_QIV.h"
#include "store/uSettingsStore.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSettings>
#include <gtest/gtest.h>

namespace {

QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void writeLines(const QString& path, const QStringList& lines)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (const QString& l : lines)
        f.write((l + "\r\n").toUtf8());
}

} // namespace

TEST(RecentFilesList, IsCreatedEmptyAndKeepsTenMostRecentFirst)
{
    TestHome home;
    QDir().mkpath(QFileInfo(TMRU_QIV::DefaultListFileName()).absolutePath());
    TMRU_QIV list;
    EXPECT_TRUE(QFileInfo::exists(list.ListFileName));
    EXPECT_EQ(readAll(list.ListFileName), "");

    // A list file of 12 lines loads as 10; saving writes 10.
    QStringList twelve;
    for (int i = 1; i <= 12; ++i)
        twelve << home.file(QString("c%1.ozra").arg(i));
    writeLines(list.ListFileName, twelve);
    QFile(twelve[1]).open(QIODevice::WriteOnly);
    list.ReadRegistry();
    ASSERT_EQ(list.ListFiles, twelve.mid(0, 10));
    ASSERT_EQ(list.ListDateFiles.size(), 10);
    EXPECT_EQ(list.ListDateFiles[0], "--------");
    EXPECT_NE(list.ListDateFiles[1], "--------");
    list.SaveList();
    EXPECT_EQ(readAll(list.ListFileName).count("\r\n"), 10);

    // The same path in other letters moves to the top with the new spelling.
    list.AddItem(twelve[4].toUpper());
    EXPECT_EQ(list.ListFiles.size(), 10);
    EXPECT_EQ(list.ListFiles.first(), twelve[4].toUpper());
    EXPECT_FALSE(list.ListFiles.contains(twelve[4]));
    // An eleventh path drops the oldest.
    const QString oldest = list.ListFiles.last();
    list.AddItem(home.file("new.ozra"));
    EXPECT_EQ(list.ListFiles.size(), 10);
    EXPECT_EQ(list.ListFiles.first(), home.file("new.ozra"));
    EXPECT_FALSE(list.ListFiles.contains(oldest));

    // Deleting ignores case and takes the date text along; an unknown path changes nothing.
    list.ReadRegistry();
    list.DeleteFile(twelve[1].toUpper());
    EXPECT_FALSE(list.ListFiles.contains(twelve[1]));
    EXPECT_EQ(list.ListDateFiles.size(), 9);
    const QString saved = readAll(list.ListFileName);
    list.DeleteFile(home.file("never.ozra"));
    EXPECT_EQ(readAll(list.ListFileName), saved);
    TMRU_QIV again;
    again.ReadRegistry();
    EXPECT_EQ(again.ListFiles, list.ListFiles);
}

TEST(RecentFilesMenu, LoadsNumberedValuesSkippingGapsAndSavesOnlyWhatItHolds)
{
    TestHome home;
    TSettingsStore store;
    store.Open();
    store.WriteString("MRU", "MRU1", "/a/One.ozra");
    store.WriteString("MRU", "MRU3", "/a/Three.ozra");
    store.WriteString("MRU", "MRU6", "/a/Six.ozra");
    store.Sync();
    QMenu menu;
    menu.addAction("kept");
    {
        TadpMRU mru(store);
        mru.SetParentMenuItem(&menu);
        mru.SetRegistryPath("MRU");
        EXPECT_EQ(mru.Items(), (QStringList{"/a/One.ozra", "/a/Three.ozra"}));
        ASSERT_EQ(menu.actions().size(), 3);
        EXPECT_EQ(menu.actions()[0]->text(), "kept");
        EXPECT_EQ(menu.actions()[2]->text(), "/a/Three.ozra");

        QString chosen;
        mru.OnClick = [&](const QString& f) { chosen = f; };
        menu.actions()[2]->trigger();
        EXPECT_EQ(chosen, "/a/Three.ozra");

        // Most recent first, moved ignoring case, never more than MaxItems.
        for (const char* f : {"/b/A.ozra", "/b/B.ozra", "/a/one.ozra", "/b/C & D.ozra"})
            mru.AddItem(f);
        EXPECT_EQ(mru.Items(), (QStringList{"/b/C & D.ozra", "/a/one.ozra", "/b/B.ozra", "/b/A.ozra"}));
        EXPECT_EQ(menu.actions()[1]->text(), "/b/C && D.ozra") << "the ampersand shows as itself";
        mru.AddItem("");
        EXPECT_EQ(mru.Items().size(), 4);
        EXPECT_TRUE(mru.RemoveItem("/B/B.OZRA"));
        EXPECT_FALSE(mru.RemoveItem("/b/B.ozra"));
        mru.SetMaxItems(2);
        EXPECT_EQ(mru.Items(), (QStringList{"/b/C & D.ozra", "/a/one.ozra"}));
        mru.SetShowFullPath(false);
        EXPECT_EQ(menu.actions()[2]->text(), "one.ozra");
    }
    // Saving deletes from value 1 up to the first missing one, then writes the entries.
    QSettings ini(store.FileName(), QSettings::IniFormat);
    EXPECT_EQ(ini.value("MRU/MRU1").toString(), "/b/C & D.ozra");
    EXPECT_EQ(ini.value("MRU/MRU2").toString(), "/a/one.ozra");
    EXPECT_EQ(ini.value("MRU/MRU3").toString(), "/a/Three.ozra");
    EXPECT_EQ(ini.value("MRU/MRU6").toString(), "/a/Six.ozra");
    EXPECT_EQ(menu.actions().size(), 1) << "its entries leave the menu with it";
}

TEST(RecentFilesMenu, ReAddingOneOfItsOwnEntriesMovesItToTheTop)
{
    TestHome home;
    TSettingsStore store;
    store.Open();
    QMenu menu;
    TadpMRU mru(store);
    mru.SetParentMenuItem(&menu);
    for (const char* f : {"/a/A.ozra", "/a/B.ozra", "/a/C.ozra"})
        mru.AddItem(f);
    ASSERT_EQ(mru.Items(), (QStringList{"/a/C.ozra", "/a/B.ozra", "/a/A.ozra"}));
    // The name handed in is the list's own entry, as when a menu entry is chosen again.
    mru.AddItem(mru.Items()[1]);
    EXPECT_EQ(mru.Items(), (QStringList{"/a/B.ozra", "/a/C.ozra", "/a/A.ozra"}));
    mru.AddItem(mru.Items()[2]);
    EXPECT_EQ(mru.Items(), (QStringList{"/a/A.ozra", "/a/B.ozra", "/a/C.ozra"}));
    ASSERT_EQ(menu.actions().size(), 3);
    EXPECT_EQ(menu.actions()[0]->text(), "/a/A.ozra");
}

TEST(RecentFilesMenu, OutlivesItsMenu)
{
    TestHome home;
    TSettingsStore store;
    store.Open();
    {
        TadpMRU mru(store);
        mru.SetRegistryPath("MRU");
        auto* menu = new QMenu;
        mru.SetParentMenuItem(menu);
        mru.AddItem("/a/A.ozra");
        delete menu;
        EXPECT_EQ(mru.ParentMenuItem(), nullptr);
        // Changes after the menu has gone touch the list only.
        mru.AddItem("/a/B.ozra");
        mru.SetShowFullPath(false);
        EXPECT_TRUE(mru.RemoveItem("/a/A.ozra"));
        EXPECT_EQ(mru.Items(), QStringList{"/a/B.ozra"});
    } // destroying the list with its menu gone saves and touches nothing else
    QSettings ini(store.FileName(), QSettings::IniFormat);
    EXPECT_EQ(ini.value("MRU/MRU1").toString(), "/a/B.ozra");
}
