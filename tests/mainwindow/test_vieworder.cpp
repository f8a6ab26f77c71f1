// "Re-order Views" from the grid's "Re-order" button and "Import View" from "Add New" of
// the view combo, in the real window: the order stored by view ID, a view copied from
// another company file (read-only; its password asked; an old layout; the open file
// itself refused), a blank or a taken name, and a failing import that changes nothing.
#include "GridViewsTesting.h"

#include "mainwindow/grid/uViewImport.h"
#include "mainwindow/grid/uViewOrder.h"

#include <QCryptographicHash>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

namespace {

// Reads the texts of a grid's first column, top to bottom. A cell without an item gives an empty
// string instead of being skipped, so the list has one entry per row and can be indexed by row.
QStringList column(const QTableWidget* grid)
{
    QStringList out;
    for (int r = 0; r < grid->rowCount(); ++r)
        out << (grid->item(r, 0) ? grid->item(r, 0)->text() : QString());
    return out;
}

// Hashes the whole content of a file, so that equal digests before and after a run show its bytes
// are unchanged. A file that can't be opened gives an empty array, not a hash.
QByteArray digest(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray();
}

// Gives each test a second company file beside the one the window opens. Tests fill the open
// company with Prepare before opening the window, then act on the grid's own controls.
class ViewOrder : public GridViewsTest
{
protected:
    void SetUp() override
    {
        GridViewsTest::SetUp();
        other = CopyShippedSample(home, "Other.ozra");
        // A fatal failure in SetUp keeps the test body from running, so no test works with an
        // empty path.
        ASSERT_FALSE(other.isEmpty());
        // The IDs 5 and 6 are deliberately unlike those in the open company: a view imported as ID
        // 2 shows that it was given a new ID there.
        QStringList sql = View(5, "Costs", 0, {"ASSET_ID", "COST_TAX", "Location"});
        sql << View(6, "Dates", 1, {"ASSET_ID", "Serv_Date"});
        Prepare(other, sql);
    }
    // Whether a message held the text (errors carry the asset-ID prefix).
    bool shown(const QString& text) const
    {
        for (const QString& t : messages.Texts())
            if (t.contains(text))
                return true;
        return false;
    }
    // Fails (and closes it) when a modal dialog opens that the test did not expect.
    static void NoModal()
    {
        // Call this before the action under test. The zero timer fires once the event loop runs,
        // which includes the loop of a modal dialog; closing that dialog lets the blocked action
        // return instead of hanging the test.
        QTimer::singleShot(0, [] {
            if (QWidget* m = QApplication::activeModalWidget()) {
                ADD_FAILURE() << "unexpected dialog " << m->objectName().toStdString();
                m->close();
            }
        });
    }
    QString other;
};

} // namespace

TEST_F(ViewOrder, OneSavedViewOnlySaysSoAndTwoEnableSavingAtOnce)
{
    Prepare(View(1, "Plain", 0, {"ASSET_ID"}));
    {
        TZelqData data;
        TNewMain w;
        Open(w);
        NoModal();
        QTest::mouseClick(w.AssetGrid()->btnReorder(), Qt::LeftButton);
        Settle();
        EXPECT_TRUE(messages.Texts().contains("Add more views to enable re-ordering"));
        w.close();
    }
    // Filed after the first window and its data have gone out of scope. The count of 2 below shows
    // that this adds to the earlier view.
    Prepare(View(2, "Second", 1, {"ASSET_ID"}));
    TZelqData data;
    TNewMain w;
    Open(w);
    // The checks in the handler run when the dialog opens. Without this flag, a dialog that never
    // appeared would leave them unrun and the test would pass.
    bool ran = false;
    OnModal<TfmReorderViews>([&](TfmReorderViews& d) {
        ran = true;
        EXPECT_EQ(d.windowTitle(), "Re-order Views");
        EXPECT_EQ(d.vList->count(), 2);
        // Saving is possible straight away, before any view has been moved.
        EXPECT_TRUE(d.OKBtn->isEnabled());
        EXPECT_FALSE(d.sbtnDown->isEnabled());
        d.reject();
    });
    QTest::mouseClick(w.AssetGrid()->btnReorder(), Qt::LeftButton);
    Settle();
    EXPECT_TRUE(ran);
    w.close();
}

TEST_F(ViewOrder, TheOrderIsStoredByViewEvenForNamesThatDifferOnlyInCase)
{
    QStringList sql = View(1, "Beta", 0, {"ASSET_ID", "DESCRIPT"});
    // View 2 is current at combo index 3: "Add New" and "Standard View" take 0 and 1, "Beta" 2,
    // "BETA" 3.
    sql << View(2, "BETA", 1, {"ASSET_ID", "Location"}) << View(3, "Alpha", 2, {"ASSET_ID", "AGroup"}) << Current(2, 3);
    Prepare(sql);
    TZelqData data;
    TNewMain w;
    Open(w);
    TAssetGrid& g = *w.AssetGrid();
    ASSERT_EQ(g.cbView()->currentText(), "BETA");

    OnModal<TfmReorderViews>([&](TfmReorderViews& d) {
        QStringList names;
        for (int i = 0; i < d.vList->count(); ++i)
            names << d.vList->item(i)->text();
        EXPECT_EQ(names, QStringList({"Beta", "BETA", "Alpha"}));
        // Row 2 is "Alpha", the last one, so it can't go down. Two clicks on Up take it to row 0,
        // giving Alpha, Beta, BETA, and there Up is disabled.
        d.vList->setCurrentRow(2);
        d.UpdateReorderButtons();
        EXPECT_FALSE(d.sbtnDown->isEnabled());
        QTest::mouseClick(d.sbtnUp, Qt::LeftButton);
        QTest::mouseClick(d.sbtnUp, Qt::LeftButton);
        EXPECT_FALSE(d.sbtnUp->isEnabled());
        // Dragged within the list: "Beta" (now second) to the end.
        d.vList->setCurrentRow(1);
        // Here -1 stands for the end of the list: "Beta" leaves row 1, "BETA" moves up into its
        // place, and "Beta" lands in row 2.
        d.vList->MoveCurrentTo(-1);
        names.clear();
        for (int i = 0; i < d.vList->count(); ++i)
            names << d.vList->item(i)->text();
        EXPECT_EQ(names, QStringList({"Alpha", "BETA", "Beta"}));
        Screenshot(d, "vieworder-dialog");
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    });
    QTest::mouseClick(g.btnReorder(), Qt::LeftButton);
    Settle();
    // Alpha (ID 3) gets 0, BETA (ID 2) gets 1 and Beta (ID 1) gets 2. A match by name that ignored
    // case could not tell views 1 and 2 apart.
    EXPECT_EQ(Rows("select ViewID, ViewOrder from GridColViews order by ViewID"), QStringList({"1|2", "2|1", "3|0"}));
    QStringList combo;
    for (int i = 0; i < g.cbView()->count(); ++i)
        combo << g.cbView()->itemText(i);
    EXPECT_EQ(combo, QStringList({"Add New", "Standard View", "Alpha", "BETA", "Beta"}));
    // The view shown stays the one selected, at its new place.
    EXPECT_EQ(g.cbView()->currentIndex(), 3);
    // The item's data is the view ID, while SelectedView holds the combo index, hence 2 here and 3
    // below.
    EXPECT_EQ(g.cbView()->currentData().toString(), "2");
    EXPECT_EQ(AppProps()->SelectedView, 3);
    w.close();
}

TEST_F(ViewOrder, AddNewImportsAViewOfAnotherCompanyFileReadOnly)
{
    QStringList sql = View(1, "Plain", 0, {"ASSET_ID", "DESCRIPT"});
    sql << Current(1, 2);
    Prepare(sql);
    // Taken before the window opens, so the comparison at the end covers the whole import.
    const QByteArray before = digest(other);
    TZelqData data;
    TNewMain w;
    Open(w);
    TAssetGrid& g = *w.AssetGrid();
    // Answers are queued ahead, because the question comes up while the code under test is
    // running.
    messages.Answer(IDYES);   // import from another file
    bool ran = false;
    OnModal<TfmImportView>([&](TfmImportView& d) {
        ran = true;
        EXPECT_FALSE(d.OKBtn->isEnabled());
        // The file chooser is a replaceable function, so the test supplies a path without a file
        // dialog. It must be set before the Open button is clicked.
        d.OpenImportDialog = [&] { return other; };
        QTest::mouseClick(d.RzBitBtnOpen, Qt::LeftButton);
        EXPECT_TRUE(d.absCompanyImportDB.IsOpen());
        EXPECT_TRUE(d.absCompanyImportDB.IsReadOnly());
        EXPECT_EQ(column(d.RzDBGrid1), QStringList({"Costs", "Dates"}));
        // Opening the file selects its first view and proposes that view's name. The second grid
        // lists column titles, not field names: COST_TAX appears as "Cost TAX".
        EXPECT_EQ(d.edViewName->text(), "Costs");
        EXPECT_EQ(column(d.RzDBGrid2), QStringList({"Asset ID", "Cost TAX", "Location"}));
        d.RzDBGrid1->setCurrentCell(1, 0);
        EXPECT_EQ(d.edViewName->text(), "Dates");
        EXPECT_EQ(column(d.RzDBGrid2), QStringList({"Asset ID", "Service Date"}));
        // Goes back to "Costs", since the selected view is the one imported.
        d.RzDBGrid1->setCurrentCell(0, 0);
        EXPECT_TRUE(d.OKBtn->isEnabled());
        Screenshot(d, "viewimport-dialog");
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    });
    // Index 0 is "Add New". ViewSelectTimer is called directly so the test need not wait for a
    // timer, and the dialog's handler has to be in place by then.
    g.cbView()->setCurrentIndex(0);
    g.ViewSelectTimer();
    Settle();
    ASSERT_TRUE(ran);
    // "Costs" had ID 5 and order 0 in its own file. Here it takes ID 2 and order 1, after "Plain".
    EXPECT_EQ(Rows("select ViewID, ViewName, ViewOrder from GridColViews order by ViewID"),
              QStringList({"1|Plain|0", "2|Costs|1"}));
    EXPECT_EQ(Rows("select FieldName from GridColViewData where ViewID = 2 order by \"Order\""),
              QStringList({"ASSET_ID", "COST_TAX", "Location"}));
    EXPECT_EQ(g.cbView()->currentText(), "Costs");
    EXPECT_TRUE(g.cxGrid()->ColumnVisible("COST_TAX"));
    EXPECT_EQ(digest(other), before);   // the other file is only read
    Screenshot(w, "viewimport-after");
    w.close();
}

// A view file whose column title runs to megabytes is read to the title's declared size.
TEST_F(ViewOrder, AHugeTitleInTheOtherFileIsReadToItsDeclaredSize)
{
    // hex() writes two digits per byte, so 2621440 zero bytes become 5242880 zeros, each then
    // replaced by a T.
    Prepare(other, {"update GridColViewData set Title = replace(hex(zeroblob(2621440)), '0', 'T') "
                    "where ViewID = 5 and FieldName = 'COST_TAX'"});
    TZelqData data;
    TNewMain w;
    Open(w);
    TAssetGrid& g = *w.AssetGrid();
    messages.Answer(IDYES);   // import from another file
    bool ran = false;
    OnModal<TfmImportView>([&](TfmImportView& d) {
        ran = true;
        d.OpenImportDialog = [&] { return other; };
        QTest::mouseClick(d.RzBitBtnOpen, Qt::LeftButton);
        const QStringList titles = column(d.RzDBGrid2);
        ASSERT_EQ(titles.size(), 3);
        // COST_TAX is the second column of the view, so its title is at index 1, cut to 60
        // characters.
        EXPECT_EQ(titles[1], QString(60, 'T'));
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    });
    g.cbView()->setCurrentIndex(0);
    g.ViewSelectTimer();
    Settle();
    ASSERT_TRUE(ran);
    // The stored title is checked too, as the dialog's grid alone would not show what was written.
    EXPECT_EQ(Rows("select length(Title) from GridColViewData where FieldName = 'COST_TAX' and ViewID = "
                   "(select ViewID from GridColViews where ViewName = 'Costs')"),
              QStringList({"60"}));
    w.close();
}

// Runs a table of cases against one window and one company file, with a new dialog for each.
// Changes made by one case remain for the next.
TEST_F(ViewOrder, TheImportTakesPasswordsOldLayoutsBlankAndTakenNamesAndFailsWhole)
{
    // The other file: password-protected, its views in a layout without header alignments.
    Prepare(other, {"create table t as select ViewID, FieldName, Title, Width, Alignment, visible, \"Order\" from "
                    "GridColViewData",
                    "drop table GridColViewData", "alter table t rename to GridColViewData"});
    tdb::Database::ChangePassword(other, QString(), "s3cret");
    // The open company already has "Costs", so typing "costs" in the cases below collides with it
    // despite the different case.
    Prepare(View(1, "Costs", 0, {"ASSET_ID"}));
    TZelqData data;
    TNewMain w;
    Open(w);
    tdb::Database& db = data.absCompanyDB;

    struct Case
    {
        const char* what;
        QString file;
        QStringList passwords;   // answers to the password question, "" cancels
        QString name;            // the name typed (null: the one proposed)
        int answer;              // to "already exists": IDYES, IDNO, 0 none asked
        bool failing;            // the company file refuses new views
        // A '|' in this text also picks the branch below: with it the import must succeed, without
        // it a message must have been shown.
        QString expected;        // the view filed, "ID|name", or a message shown
    };
    // A file of another program and a damaged one hold no saved views.
    const QString foreign = home.file("recipes.ozra");
    {
        tdb::Database f;
        f.Open(foreign, tdb::OpenMode::Shared, {}, true);
        f.Execute("create table recipes (name text)");
    }
    const QString damaged = home.file("damaged.ozra");
    {
        // The inner scope closes the file, and so flushes it, before the dialog reads it.
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Writes the 15 characters of SQLite's header text without its closing zero byte, so the
        // file resembles a database only at its very start.
        f.write("SQLite format 3");
        f.write(QByteArray(5000, 'x'));
    }
    const Case cases[] = {
        {"the open file", path, {}, QString(), 0, false, "This company file is the one open. Choose another company file to import a view from."},
        {"a foreign file", foreign, {}, QString(), 0, false, foreign + " is not a saved view file."},
        {"a damaged file", damaged, {}, QString(), 0, false, damaged + " is not a saved view file."},
        {"no password", other, {""}, QString(), 0, false, other + " is password protected"},
        {"blank name", other, {"s3cret"}, "", 0, false, "2|Custom View 2"},
        {"a taken name kept", other, {"s3cret"}, "costs", IDNO, false, "View costs already exists.  Replace the existing view?"},
        {"a taken name replaced", other, {"s3cret"}, "costs", IDYES, false, "1|costs"},
        {"failing", other, {"s3cret"}, "Fresh", 0, true, "no new views here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.Clear();
        // An empty password passes false as the second argument, which cancels the question.
        for (const QString& p : c.passwords)
            messages.AnswerInput(p, !p.isEmpty());
        if (c.answer)
            messages.Answer(c.answer);
        // The trigger aborts the insert of a new view with its own text, which must then reach the
        // user as a message.
        if (c.failing)
            db.Execute("create trigger noViews before insert on GridColViews begin select raise(abort, 'no new views here'); end");
        // Snapshots of the grid layout and the saved views, compared again when the import is
        // declined or fails.
        const QStringList layoutBefore = Rows("select FieldName from GridColData order by \"Order\"");
        const QStringList viewsBefore = Rows("select ViewID, ViewName from GridColViews order by ViewID");
        TfmImportView d(&w);
        d.OpenImportDialog = [&] { return c.file; };
        // The dialog is shown without a modal loop, so its handlers can be called in turn here and
        // its visibility checked afterwards.
        ShowActive(d);
        d.RzBitBtnOpenClick();
        // None of these is about an asset: no asset ID before any of them.
        for (const QString& t : messages.Texts())
            EXPECT_FALSE(t.startsWith("Asset ID")) << t.toStdString();
        // OK stays disabled when the file was refused, as in the first four cases: a message, no
        // views listed, and nothing to import.
        if (!d.OKBtn->isEnabled()) {
            EXPECT_TRUE(shown(c.expected)) << messages.Texts().join("\n").toStdString();
            EXPECT_EQ(d.RzDBGrid1->rowCount(), 0);
            d.reject();
            continue;
        }
        EXPECT_EQ(column(d.RzDBGrid1), QStringList({"Costs", "Dates"}));
        // A null name keeps the proposed one, while "" is not null and clears the edit, which is
        // how the blank name is tested.
        if (!c.name.isNull())
            d.edViewName->setText(c.name);
        d.OKBtnClick();
        if (c.expected.contains('|')) {
            EXPECT_EQ(d.result(), QDialog::Accepted);
            // For "1|costs" this gives "1": replacing keeps the existing view's ID, and that view
            // becomes the last one used.
            const QString id = c.expected.section('|', 0, 0);
            EXPECT_TRUE(Rows("select ViewID, ViewName from GridColViews order by ViewID").contains(c.expected));
            EXPECT_EQ(Rows("select ViewID from GridColLastView"), QStringList({id}));
            // The header alignments the old layout lacks come from the catalogue.
            EXPECT_EQ(Rows("select FieldName, TitleAlignment from GridColData order by FieldName"),
                      Rows("select d.FieldName, d.DefaultTitleAlignment from GridColDataDefaults d where d.FieldName in "
                           "('ASSET_ID', 'COST_TAX', 'Location') order by d.FieldName"));
        } else {
            // Asked and kept, or failed: the dialog stays open and nothing changed.
            EXPECT_TRUE(shown(c.expected)) << messages.Texts().join("\n").toStdString();
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(Rows("select FieldName from GridColData order by \"Order\""), layoutBefore);
            EXPECT_EQ(Rows("select ViewID, ViewName from GridColViews order by ViewID"), viewsBefore);
            d.reject();
        }
        // The other file must be closed whether the dialog was accepted or rejected.
        EXPECT_FALSE(d.absCompanyImportDB.IsOpen());
        if (c.failing)
            db.Execute("drop trigger noViews");
    }
    w.close();
}
