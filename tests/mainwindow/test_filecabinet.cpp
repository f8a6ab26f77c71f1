// The file cabinet in the real window on the sample company: a picture, a PDF and a
// missing file, a stored item after a gap kept through a rewrite, captions (a change of
// letter case only is no change), an item found through its alternative path, files
// added after the stored ones and an executable that the opener refuses.
#include "SidePagesTesting.h"

#include "mainwindow/sidepages/uFileCabinet.h"
#include "support/ScriptedShell.h"

#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStandardItemModel>

namespace {

class FileCabinet : public SidePagesTest
{
protected:
    void SetUp() override
    {
        SidePagesTest::SetUp();
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(QColor(40, 120, 200));
        photo = home.file("photo.png");
        ASSERT_TRUE(image.save(photo));
        pdf = home.file("manual.pdf");
        write(pdf, "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n");
        gone = home.file("gone.jpg");
        later = home.file("later.txt");
        write(later, "kept after the gap");
        tool = home.file("run.sh");
        write(tool, "#!/bin/sh\necho hello\n");
        QFile(tool).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    static void write(const QString& file, const QByteArray& bytes)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QString Stored(const QString& id) { return Sql("select Links from tblLinks where ASSET_ID = ?", {id}).toString(); }
    static QStringList Captions(const TFileCabinet& c)
    {
        QStringList out;
        for (const TThumbInfo& t : c.Thumbs())
            out << t.Desc;
        return out;
    }

    ScriptedShell shell;
    QString photo, pdf, gone, later, tool;
};

} // namespace

TEST_F(FileCabinet, StoredItemsShownRewrittenAndOpenedSafely)
{
    TZelqData data;
    TNewMain w;
    Open(w);
    const QString id = FirstAsset();
    // Items 0 to 2, then a gap: item 4 is stored but not shown.
    Sql("delete from tblLinks where ASSET_ID = ?", {id});
    ZelqData()->absCompanyDB.Execute("insert into tblLinks (ASSET_ID, Links) values (?, ?)",
                                     tdb::Params::Positional({id, QString("file0=%1\r\nfile1=%2\r\nFILE1=ignored\r\n"
                                                                          "file2=%3\r\nfile4=%4\r\n")
                                                                      .arg(photo, pdf, gone, later)}));
    w.SetSelectedAssetID(id);
    ShowPage(w, 5);
    TFileCabinet& c = *w.FileCabinet();
    ASSERT_EQ(c.Thumbs().size(), 3u);
    EXPECT_EQ(Captions(c), (QStringList{"photo.png", "manual.pdf", "Missing: gone.jpg"}));
    EXPECT_TRUE(c.Thumbs()[0].IsImage);
    EXPECT_EQ(c.Thumbs()[0].Width, 400u);
    EXPECT_EQ(c.Thumbs()[0].Height, 300u);
    EXPECT_FALSE(c.Thumbs()[1].IsImage);   // shown with its file icon
    EXPECT_FALSE(c.Thumbs()[2].Exists);
    EXPECT_TRUE(c.btnAddLink->isEnabled());
    EXPECT_FALSE(c.btnDelLink->isEnabled());
    Shot(w, "filecabinet");

    // Removing the PDF rewrites the list: no "Missing: " caption is stored, and the item
    // after the gap is kept (now following the others).
    c.SelectThumb(1);
    EXPECT_TRUE(c.btnDelLink->isEnabled());
    EXPECT_TRUE(c.btnMoveUp->isEnabled());
    c.btnDelLink->click();
    EXPECT_EQ(Stored(id), QString("file0=%1\r\nfile1=%2\r\nfile2=%3\r\n").arg(photo, gone, later));
    EXPECT_EQ(Captions(c), (QStringList{"photo.png", "Missing: gone.jpg", "later.txt"}));

    // Captions: a change of letter case only is not stored; a real one is.
    c.SelectThumb(0);
    EXPECT_EQ(c.edLinkDesc->text(), "photo.png");
    c.edLinkDesc->setText("PHOTO.PNG");
    c.edLinkDescExit();
    EXPECT_FALSE(Stored(id).contains("desc")) << Stored(id).toStdString();
    c.edLinkDesc->setText("Front view");
    c.edLinkDescExit();
    EXPECT_TRUE(Stored(id).contains("desc0=Front view\r\n")) << Stored(id).toStdString();
    EXPECT_EQ(c.Thumbs()[0].Desc, "Front view");

    // Moving: the first item does not go up; the last goes up one place.
    c.MoveThumb(-1);
    EXPECT_EQ(c.Thumbs()[0].Desc, "Front view");
    c.SelectThumb(2);
    c.btnMoveUp->click();
    EXPECT_EQ(Captions(c), (QStringList{"Front view", "later.txt", "Missing: gone.jpg"}));
    EXPECT_TRUE(Stored(id).startsWith(QString("file0=%1\r\ndesc0=Front view\r\nfile1=%2\r\nfile2=%3\r\n").arg(photo, later, gone)))
        << Stored(id).toStdString();

    // Added files follow the stored ones; the same file twice gives two items.
    c.OpenDialog = [&](bool) { return QStringList{tool, photo}; };
    c.btnAddFile->click();
    ASSERT_EQ(c.Thumbs().size(), 5u);
    EXPECT_TRUE(Stored(id).contains(QString("file3=%1\r\nfile4=%2\r\n").arg(tool, photo))) << Stored(id).toStdString();

    // Opening: the picture is handed to the desktop; the executable is refused with a
    // message; a missing file is passed over silently.
    c.SelectThumb(0);
    c.ThumbListDblClick();
    ASSERT_EQ(shell.Opened.size(), 1);
    EXPECT_EQ(shell.Opened[0], QUrl::fromLocalFile(photo));
    messages.Clear();
    c.SelectThumb(3);
    c.ThumbListDblClick();
    EXPECT_EQ(shell.Opened.size(), 1);
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_TRUE(messages.Shown()[0].text.startsWith("Cannot open")) << messages.Shown()[0].text.toStdString();
    messages.Clear();
    c.SelectThumb(2);
    c.ThumbListDblClick();
    EXPECT_EQ(shell.Opened.size(), 1);
    EXPECT_TRUE(messages.Shown().empty());
}

TEST_F(FileCabinet, AnItemFoundThroughItsLinkOpensThroughItAndIsNotRewrittenSwapped)
{
    TZelqData data;
    TNewMain w;
    Open(w);
    const QString id = FirstAsset();
    Sql("delete from tblLinks where ASSET_ID = ?", {id});
    ZelqData()->absCompanyDB.Execute(
        "insert into tblLinks (ASSET_ID, Links) values (?, ?)",
        tdb::Params::Positional({id, QString("file0=%1\r\nlink0=%2\r\nfile1=%3\r\n").arg(gone, photo, pdf)}));
    w.SetSelectedAssetID(id);
    ShowPage(w, 5);
    TFileCabinet& c = *w.FileCabinet();
    ASSERT_EQ(c.Thumbs().size(), 2u);
    EXPECT_TRUE(c.Thumbs()[0].Exists);
    EXPECT_TRUE(c.Thumbs()[0].IsImage);
    EXPECT_EQ(c.Thumbs()[0].Filename, photo);
    c.SelectThumb(0);
    c.ThumbListDblClick();
    ASSERT_EQ(shell.Opened.size(), 1);
    EXPECT_EQ(shell.Opened[0], QUrl::fromLocalFile(photo));
    // A rewrite keeps the stored path and its alternative as they were stored.
    c.SelectThumb(1);
    c.btnMoveUp->click();
    EXPECT_EQ(Stored(id), QString("file0=%1\r\nfile1=%2\r\nlink1=%3\r\n").arg(pdf, gone, photo));

    // Files dropped on the window while another page is in front go to the current
    // asset's cabinet, which comes to the front.
    ShowPage(w, 1);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(later)});
    QDropEvent drop(QPointF(300, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QApplication::sendEvent(&w, &drop);
    EXPECT_EQ(w.pcMain()->currentIndex(), 5);
    EXPECT_TRUE(Stored(id).endsWith(QString("file2=%1\r\n").arg(later))) << Stored(id).toStdString();
    EXPECT_EQ(c.Thumbs().size(), 3u);
}
