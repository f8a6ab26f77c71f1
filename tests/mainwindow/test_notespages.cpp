// The notes pages of an asset in the real window on the sample company: pages added
// (an empty title stored as "Imported Page"), typed into, retitled and deleted, and the
// asset's combined notes in the company file and in the grid after each stored change.
#include "SidePagesTesting.h"

#include "mainwindow/grid/uAssetGrid.h"
#include "mainwindow/sidepages/uNotesPage.h"
#include "platform/widgets/grid/GridView.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

// Drives the notes page of a real main window with simulated clicks and key presses, and compares
// what the page shows with tblNotes, with the Notes and NOTES_SHORT columns of tblAssets and with
// the asset's cell in the grid. The fixture adds two helpers to SidePagesTest: one reads the grid
// cell, the other types into the memo. Answers to the dialogs are queued in messages and have to
// be there before the click that raises the dialog. Typed text is checked in the file after the
// focus has moved off the memo or another page has been shown.
class NotesPages : public SidePagesTest
{
protected:
    QString GridNotes(TNewMain& w, const QString& id)
    {
        // The asset is found by its key and then by its position in the view. A negative position
        // gives "<hidden>", so a filtered-out asset cannot be mistaken for one with empty notes,
        // which reads as "".
        tgrid::GridModel* m = w.AssetGrid()->cxGrid()->Model();
        const int pos = m->PositionOfKey(m->FindKey("ASSET_ID", id));
        return pos < 0 ? QString("<hidden>") : m->Value(pos, m->ColumnIndex("Notes_Short")).toString();
    }
    void Type(TNotesPage& p, const QString& text)
    {
        // The memo has to own the focus while typing, because the test later stores the text by
        // moving the focus away from it.
        p.NotesMemo->setFocus();
        QTest::keyClicks(p.NotesMemo, text);
    }
};

} // namespace

TEST_F(NotesPages, AddedTypedRetitledAndDeletedWithTheCombinedNotesInStep)
{
    // With tblNotes emptied, the counts below start from zero. The second statement gives the grid
    // a visible Notes_Short column for GridNotes to read.
    Prepare({"delete from tblNotes",
             "insert into GridColData (FieldName, Title, Width, Alignment, TitleAlignment, visible, \"Order\") "
             "values ('Notes_Short', 'Notes', 200, 0, 1, 1, 100)"});
    TZelqData data;
    TNewMain w;
    Open(w);
    const QString id = FirstAsset();
    ASSERT_FALSE(id.isEmpty());
    w.SetSelectedAssetID(id);
    ShowPage(w, 6);
    TNotesPage& p = *w.NotesPage();
    EXPECT_EQ(p.lblAssetID->text(), "Asset ID: " + id);
    EXPECT_TRUE(p.btnAddNewNotesPage->isEnabled());
    EXPECT_FALSE(p.btnEditSelectedPage->isEnabled());
    EXPECT_FALSE(p.btnDeleteSelectedPage->isEnabled());
    EXPECT_TRUE(p.NotesMemo->isReadOnly());

    // A page titled by the user, then typed into; leaving the text stores it and locks it.
    messages.AnswerInput("Warranty");
    p.btnAddNewNotesPage->click();
    EXPECT_EQ(Sql("select count(*) from tblNotes where ASSET_ID = ?", {id}).toInt(), 1);
    EXPECT_EQ(Sql("select TITLE from tblNotes where ASSET_ID = ?", {id}).toString(), "Warranty");
    EXPECT_FALSE(p.NotesMemo->isReadOnly());
    EXPECT_TRUE(p.btnEditSelectedPage->isEnabled());
    EXPECT_TRUE(p.btnDeleteSelectedPage->isEnabled());
    Type(p, "Three years, parts & labour");
    p.RzDBGrid2->setFocus();
    Settle();
    EXPECT_EQ(Sql("select NOTES from tblNotes where ASSET_ID = ?", {id}).toString(), "Three years, parts & labour");
    EXPECT_TRUE(p.NotesMemo->isReadOnly());
    // One page makes one block: "Page: " and the title, a line holding " * ", the text, and
    // another " * " line. The last block ends in a bare \r with no \n after it.
    EXPECT_EQ(Sql("select Notes from tblAssets where ASSET_ID = ?", {id}).toString(),
              "Page: Warranty\r\n * \r\nThree years, parts & labour\r\n * \r");
    const QString shortNotes = Sql("select NOTES_SHORT from tblAssets where ASSET_ID = ?", {id}).toString();
    EXPECT_TRUE(shortNotes.startsWith("Page: Warranty ")) << shortNotes.toStdString();
    EXPECT_EQ(GridNotes(w, id), shortNotes);

    // An empty title is stored as "Imported Page"; a retitle is stored when the page is left.
    messages.AnswerInput("");
    p.btnAddNewNotesPage->click();
    EXPECT_EQ(p.RzDBGrid2->rowCount(), 2);
    EXPECT_EQ(p.RzDBGrid2->item(1, 0)->text(), "Imported Page");
    // This title has 26 characters. The file keeps the first 21, "Yearly service plan v", and the
    // combined notes below carry the same shortened title.
    messages.AnswerInput("Yearly service plan visits");
    p.btnEditSelectedPage->click();
    EXPECT_FALSE(p.NotesMemo->isReadOnly());
    Type(p, "Call in May");
    Shot(w, "notespages");
    ShowPage(w, 1);
    // The inner select sorts the rows before group_concat joins them, so the titles come out in
    // the order the pages were added.
    EXPECT_EQ(Sql("select group_concat(TITLE, '|') from (select TITLE from tblNotes where ASSET_ID = ? "
                  "order by NOTES_ID)",
                  {id})
                  .toString(),
              "Warranty|Yearly service plan v");
    const QString combined = Sql("select Notes from tblAssets where ASSET_ID = ?", {id}).toString();
    EXPECT_TRUE(combined.contains("Page: Yearly service plan v\r\n * \r\nCall in May")) << combined.toStdString();
    EXPECT_EQ(GridNotes(w, id), Sql("select NOTES_SHORT from tblAssets where ASSET_ID = ?", {id}).toString());
    EXPECT_TRUE(GridNotes(w, id).contains("Page: Yearly service plan v")) << GridNotes(w, id).toStdString();

    // Deleting both pages: the buttons go off and the combined notes are emptied.
    ShowPage(w, 6);
    ASSERT_EQ(p.RzDBGrid2->rowCount(), 2);
    // Every deletion asks its own question, so one Yes is queued per click. After the first
    // deletion the remaining page must be selected, or the second click would delete nothing.
    for (int i = 0; i < 2; ++i) {
        messages.AnswerDlg(mrYes);
        p.btnDeleteSelectedPage->click();
    }
    EXPECT_EQ(Sql("select count(*) from tblNotes where ASSET_ID = ?", {id}).toInt(), 0);
    EXPECT_FALSE(p.btnEditSelectedPage->isEnabled());
    EXPECT_FALSE(p.btnDeleteSelectedPage->isEnabled());
    EXPECT_EQ(Sql("select Notes from tblAssets where ASSET_ID = ?", {id}).toString(), "");
    EXPECT_EQ(GridNotes(w, id), "");
}

TEST_F(NotesPages, ADeletionNeedsTheUsersYesAndAnotherAssetShowsItsOwnPages)
{
    // Nothing is cleared here, so the checks are relative to the number of pages the first asset
    // already has.
    TZelqData data;
    TNewMain w;
    Open(w);
    const QString first = FirstAsset();
    const QString second = Sql("select ASSET_ID from tblAssets where ASSET_ID > ? order by ASSET_ID limit 1", {first}).toString();
    ASSERT_FALSE(second.isEmpty());
    w.SetSelectedAssetID(first);
    w.SetActivePageIndex(6);
    const int before = Sql("select count(*) from tblNotes where ASSET_ID = ?", {first}).toInt();
    w.AddNotesPage("From import", "Imported text");
    EXPECT_EQ(Sql("select count(*) from tblNotes where ASSET_ID = ?", {first}).toInt(), before + 1);
    messages.AnswerDlg(mrNo);
    // The last row is made current so that the delete button has a page to ask about.
    w.NotesPage()->RzDBGrid2->setCurrentCell(w.NotesPage()->RzDBGrid2->rowCount() - 1, 0);
    w.NotesPage()->btnDeleteSelectedPage->click();
    EXPECT_EQ(Sql("select count(*) from tblNotes where ASSET_ID = ?", {first}).toInt(), before + 1);
    EXPECT_EQ(messages.Shown().back().text, "Are you sure you want to permanently delete the selected page?");

    w.SetActivePageIndex(1);
    w.SetSelectedAssetID(second);
    w.SetActivePageIndex(6);
    EXPECT_EQ(w.NotesPage()->AssetID(), second);
    EXPECT_EQ(w.NotesPage()->RzDBGrid2->rowCount(),
              Sql("select count(*) from tblNotes where ASSET_ID = ?", {second}).toInt());
}
