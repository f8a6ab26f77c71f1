// The mass-edit wizard on the real main window over a company of 520 assets: a life
// change of the 500 placed in 2023 (picked by service date), every changed row's basis
// and the company's recalculation flag, the verified backup beside the file; a change of
// three picked rows; a failure at the 300th post leaving every asset as it was; a mass
// disposal allocated by percent with its history; the cents of an even three-way split.
#include "ToolsMainFixture.h"

#include "mainwindow/grid/uAssetGrid.h"
#include "platform/widgets/DateEdit.h"
#include "platform/widgets/grid/GridView.h"
#include "platform/data/DataSetModel.h"
#include "platform/widgets/RadioGroup.h"
#include "tools/massedit/fMassEdit.h"
#include "tools/massedit/uMassEditDisposals.h"
#include "tools/massedit/uMassEditFields.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QAbstractProxyModel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QItemSelectionModel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableView>

namespace {

// Seeds a company database, opens the mass-edit wizard from the main window's own command and
// checks what it stored. In most tests prepare() writes the rows before start(), OnModal()
// registers a callback, and triggering the command runs that callback while the wizard is open.
// The helpers below act only on the open wizard, so they belong inside such a callback. Results
// are read after trigger() returns, which is why values taken from the wizard's pages are copied
// into locals declared outside the callback.
class MassEdit : public ToolsMain
{
protected:
    // 500 assets placed in 2023 with stale bases, and 20 placed in 2019.
    void makeAssets()
    {
        // The table is emptied first because the tests count rows exactly: 520 in all, 500 in
        // range and 20 outside it.
        QStringList s{"delete from tblAssets"};
        // Each column follows from i, so a row can be worked out from its ID. For i = 13 the asset
        // is M0013, placed 2023-02-15 (13 % 12 + 1 = 2), with cost 1013 and group G1 (13 % 3 = 1).
        // The stored basis is 1 against costs of 1000 and up, so a recomputed basis would show.
        // DISP_DATE 1650-01-01 marks an asset as not disposed; the disposal tests look for later
        // dates.
        for (int i = 0; i < 520; ++i) {
            const bool inRange = i < 500;
            s << QStringLiteral("insert into tblAssets (ASSET_ID, DESCRIPT, SERV_DATE, FISCALYR, TAX_CLASS, METHOD_TAX, "
                                "LIFE_TAX, CONVID_TAX, COST_TAX, BUS_TAX, BASIS_TAX, LIST_PROP, DISP_DATE, AGROUP, ITC_OPTION) "
                                "values ('M%1', 'Asset %1', '%2', %3, '07M', '200DB', 7, 'HY', %4, 100, 1, 'N', "
                                "'1650-01-01', 'G%5', 'N')")
                     .arg(i, 4, 10, QLatin1Char('0'))
                     .arg(inRange ? QStringLiteral("2023-%1-15").arg(i % 12 + 1, 2, 10, QLatin1Char('0'))
                                  : QStringLiteral("2019-05-01"))
                     .arg(inRange ? 2023 : 2019)
                     .arg(1000 + i)
                     .arg(i % 3);
        }
        // The flag starts at 0, so a 1 read after a run shows that the run set it, and a 0 after a
        // failed run shows that it did not.
        s << "update tblClient set RECALC = 0";
        prepare(s);
    }
    // Dereferences the current wizard without a check, so it may be called only while the wizard
    // is open.
    TfmMassEdit& wizard() { return *MassEditWizard(); }
    // Leaves the current page. The picture is taken before the click, so it shows the page being
    // left and not the one arrived at.
    void next(const QString& picture = QString())
    {
        if (!picture.isEmpty())
            shot(wizard(), picture);
        wizard().btnNext->click();
        settle();
    }
    // Page 1: the column and its editor.
    TfrmMassEditFieldBASE& choose(int item)
    {
        // The click handler is called explicitly after the index is set, and FCurrentFrame is read
        // only afterwards, so the frame returned belongs to the new choice. Callers cast it
        // without a check, so item and type must agree: 0 goes with TfrmMassEditDisposalDate, 2
        // with TfrmMassEditMethod, 3 with TfrmMassEditUsefulLife.
        TfrmMassEditSelectField& page = *wizard().FFrameSelectField;
        page.rgSelectFieldToModify->SetItemIndex(item);
        page.rgSelectFieldToModifyClick();
        return *page.FCurrentFrame;
    }
    // Pages 0 to 3 of a Tax life change to 10 over the assets placed in 2023.
    void lifeChangeToSelection()
    {
        // Expects a wizard on its first page and stops on page 3, the selection grid, with nothing
        // picked. The service date range narrows the main window's own asset table from 520 to 500
        // records, which is why several tests check afterwards that it is back at 520.
        EXPECT_EQ(wizard().windowTitle(), "Mass Edit Wizard");
        next("massedit-0-backup");
        auto& life = static_cast<TfrmMassEditUsefulLife&>(choose(3));
        life.eNewValue->setValue(10);
        next("massedit-1-field");
        TfrmMassEditFilterCriteria& filter = *wizard().FFrameFilter;
        filter.bxckApplyServiceDateFilter->setChecked(true);
        filter.dtpServiceDateFrom->setDate(QDate(2023, 1, 1));
        filter.dtpServiceDateTo->setDate(QDate(2023, 12, 31));
        next("massedit-2-filter");
        EXPECT_EQ(wizard().FCurrentFrameIndex, 3);
        EXPECT_EQ(assets().RecordCount(), 500);
    }
    void executeFromEnd(bool verify)
    {
        // Page 5 is the last page of an edit that needs no allocation. A disposal ends on page 4
        // instead and does not use this helper.
        EXPECT_EQ(wizard().FCurrentFrameIndex, 5);
        EXPECT_TRUE(wizard().btnApply->isVisible());
        wizard().FFrameEnd->bxckVerifyData->setChecked(verify);
        shot(wizard(), "massedit-5-end");
        // The answer has to be in place before the click, because the confirmation is asked and
        // answered while click() is still running.
        messages.Answer(IDYES);
        wizard().btnApply->click();
    }
    QStringList backups() { return QDir(home.path()).entryList({"AutoBackup-*"}); }
};

TEST_F(MassEdit, ALifeChangeOverTheAssetsOfAServiceDateRangeUpdatesEachRowAndMarksTheCompany)
{
    makeAssets();
    start();
    assets().Filter = QString();
    // Remembered so that the end of the test can tell whether the wizard put the table's filter
    // state back after narrowing it.
    const bool filteredBefore = assets().Filtered();
    OnModal([&](QWidget&) {
        lifeChangeToSelection();
        next("massedit-3-selection");
        executeFromEnd(false);
    });
    // Opens the wizard and returns once it has closed; the callback registered above does its work
    // in between.
    w->Command("MassEdit1")->trigger();
    EXPECT_TRUE(messages.Texts().contains("These changes CANNOT be undone! Are you sure you wish to apply the changes?"))
        << messages.Texts().join("\n").toStdString();
    // This count and the next belong together: 500 rows have the new life and none of them was
    // placed before 2023, so the 20 older assets were left out.
    EXPECT_EQ(stored("select count(*) from tblAssets where LIFE_TAX = 10").toInt(), 500);
    EXPECT_EQ(stored("select count(*) from tblAssets where LIFE_TAX = 10 and SERV_DATE < '2023-01-01'").toInt(), 0);
    // A life feeds no basis: the changed rows keep every other column, their stored bases
    // included, as the rows outside the range do.
    EXPECT_EQ(stored("select count(*) from tblAssets where LIFE_TAX = 10 and BASIS_TAX = 1").toInt(), 500);
    EXPECT_EQ(stored("select count(*) from tblAssets where LIFE_TAX = 7 and BASIS_TAX = 1").toInt(), 20);
    EXPECT_EQ(stored("select RECALC from tblClient").toInt(), 1);
    // The backup beside the file, a copy of the file before the change.
    const QStringList made = backups();
    // An ASSERT, since made.front() below needs at least one entry.
    ASSERT_EQ(made.size(), 1);
    {
        tdb::Database copy;
        copy.Open(QDir(home.path()).filePath(made.front()));
        EXPECT_EQ(copy.ScalarValue("select count(*) from tblAssets where LIFE_TAX = 7").toInt(), 520);
    }
    // The asset table as it was.
    EXPECT_EQ(assets().Filtered(), filteredBefore);
    EXPECT_EQ(assets().RecordCount(), 520);
}

TEST_F(MassEdit, ThreePickedRowsChangeAndNoPickedRowChangesAllShown)
{
    makeAssets();
    start();
    OnModal([&](QWidget&) {
        lifeChangeToSelection();
        TfrmMassEditSelectionGrid& grid = *wizard().FFrameMassEditSelectionGrid;
        // Select without Clear adds to the selection, so the three picks accumulate, and Rows
        // widens each to the whole row. The grid lists the assets by ID here, so rows 4, 10 and
        // 250 are M0004, M0010 and M0250, the IDs checked at the end.
        QItemSelectionModel* s = grid.gridAssets->selectionModel();
        for (int r : {4, 10, 250})
            s->select(grid.gridAssets->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        next("massedit-3-picked");
        // Back and forth keeps the way; another mass edit starts over at the backup page.
        wizard().FFrameEnd->bxckPerformAnother->setChecked(true);
        executeFromEnd(false);
        EXPECT_TRUE(wizard().isVisible());
        // With another mass edit asked for, Apply leaves the wizard open and takes it back to page
        // 0, so the same callback can go on with the second run.
        EXPECT_EQ(wizard().FCurrentFrameIndex, 0);
        EXPECT_FALSE(wizard().FFirstTimeThruWizard);
        // The second run: no filter, no pick, method of every asset shown where it is 200DB.
        next();
        auto& method = static_cast<TfrmMassEditMethod&>(choose(2));
        method.edtbtnNewMethod->setText("SL");
        // With the box for all values off, only assets whose current method is 200DB are changed.
        // All 520 were seeded with it, so the condition excludes none.
        method.bxckAll->setChecked(false);
        method.edtbtnCurrentValue->setText("200DB");
        next();
        EXPECT_TRUE(wizard().FFrameFilter->lblNote->isVisible());
        // The date range has to be off for the second run to reach the 20 assets of 2019 as well;
        // the check below expects 520 changed methods, not 500.
        wizard().FFrameFilter->bxckApplyServiceDateFilter->setChecked(false);
        next();
        next();
        // Must be cleared before the last Apply: otherwise the wizard would start over at page 0
        // and stay open.
        wizard().FFrameEnd->bxckPerformAnother->setChecked(false);
        executeFromEnd(false);
    });
    w->Command("MassEdit1")->trigger();
    // A total of 3, together with the next check on the three IDs, rules out a change to any asset
    // that was not picked.
    EXPECT_EQ(stored("select count(*) from tblAssets where LIFE_TAX = 10").toInt(), 3);
    EXPECT_EQ(stored("select count(*) from tblAssets where ASSET_ID in ('M0004', 'M0010', 'M0250') and LIFE_TAX = 10").toInt(), 3);
    EXPECT_EQ(stored("select count(*) from tblAssets where METHOD_TAX = 'SL'").toInt(), 520);
    // One automatic backup for each time the first page was left.
    EXPECT_EQ(backups().size(), 2);
}

TEST_F(MassEdit, AFailureAtThe300thPostLeavesEveryAssetAsItWas)
{
    makeAssets();
    start();
    // Joins life and basis of all the rows into one string, so a single comparison after the
    // failure covers every asset.
    const QString before = stored("select group_concat(LIFE_TAX || ':' || BASIS_TAX, ',') from tblAssets").toString();
    // The 300th post of the run is refused.
    auto previous = assets().BeforePost;
    // The hook captures by value, so the counter is shared through a pointer; a plain int would be
    // copied and the test could not read the final count.
    auto posts = std::make_shared<int>(0);
    assets().BeforePost = [previous, posts](tdb::DataSet& ds) {
        if (previous)
            previous(ds);
        // Thrown before the 300th row is written, when 299 posts have already gone through. Those
        // 299 are what the run has to take back.
        if (++*posts == 300)
            throw std::runtime_error("disk full");
    };
    OnModal([&](QWidget&) {
        lifeChangeToSelection();
        next();
        executeFromEnd(false);
        // The wizard stays on its last page after the failure; the user closes it.
        EXPECT_TRUE(wizard().isVisible());
        wizard().btnCancel->click();
    });
    w->Command("MassEdit1")->trigger();
    assets().BeforePost = previous;
    // Exactly 300 shows both that the failure was reached and that the run stopped there instead
    // of going on to the remaining 200 rows.
    EXPECT_EQ(*posts, 300);
    EXPECT_TRUE(messages.Texts().join("\n").contains("No asset was changed.")) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(stored("select group_concat(LIFE_TAX || ':' || BASIS_TAX, ',') from tblAssets").toString(), before);
    EXPECT_EQ(stored("select RECALC from tblClient").toInt(), 0);
    EXPECT_EQ(assets().RecordCount(), 520);
}

TEST_F(MassEdit, AMassDisposalAllocatedByPercentWritesTheAmountsAndTheHistory)
{
    makeAssets();
    start();
    OnModal([&](QWidget&) {
        next();
        auto& disposal = static_cast<TfrmMassEditDisposalDate&>(choose(0));
        // Choosing a disposal switches the wizard to the route that ends with the allocation page,
        // already before the page is left.
        EXPECT_TRUE(wizard().FDisposalsAllocationScreen);
        disposal.dtpNewValue->setDate(QDate(2024, 11, 30));
        disposal.eTotalSalesPrice->setValue(1000);
        disposal.eTotalSaleExpense->setValue(90);
        next();
        next();
        TfrmMassEditSelectionGrid& grid = *wizard().FFrameMassEditSelectionGrid;
        EXPECT_TRUE(grid.pnlDisposal->isVisible());
        // No filter was set on the way, so the grid offers every asset.
        ASSERT_EQ(grid.absTblAssets.RecordCount(), 520);
        // Sorted by group: the picks are the first three of group G0.
        grid.cbSort->setCurrentIndex(4);
        // The exit handler is called directly, and before any row is picked, because row numbers
        // depend on the order. Sorted by group, rows 0 to 2 come from G0, whose first members are
        // M0000, M0003 and M0006; sorted by ID they would be M0000, M0001 and M0002.
        grid.edToExit();
        QItemSelectionModel* s = grid.gridDisposal->selectionModel();
        for (int r : {0, 1, 2})
            s->select(grid.gridDisposal->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        next("massedit-3-disposal");
        ASSERT_EQ(wizard().FCurrentFrameIndex, 4);
        // The allocation is the last page of a disposal, so Apply is used from here and there is
        // no Next.
        EXPECT_FALSE(wizard().btnNext->isVisible());
        TfrmMassEditDisposalsAllocationScreen& alloc = *wizard().FFrameMassEditDisposalsAllocationScreen;
        ASSERT_EQ(alloc.absTblAssets.RecordCount(), 3);
        alloc.rb_AllocatePercent1->setChecked(true);
        // Only percents are entered for the price; the amounts must come from the allocation. Of
        // 1000, 50, 30 and 20 percent give 500, 300 and 200. The expenses are entered as amounts,
        // and 3 times 30 uses up the total of 90.
        const double percents[3] = {50, 30, 20};
        const double expenses[3] = {30, 30, 30};
        for (int r = 0; r < 3; ++r) {
            // Record numbers start at 1, so row r is record r + 1. Each record is edited and
            // posted by itself before the next one is reached.
            alloc.absTblAssets.SetRecNo(r + 1);
            alloc.absTblAssets.Edit();
            alloc.absTblAssets.FieldByName("SalePricePercent").SetAsFloat(percents[r]);
            alloc.absTblAssets.FieldByName("SaleExpenseAmount").SetAsFloat(expenses[r]);
            alloc.absTblAssets.Post();
        }
        // Both remainders have to be 0 before Apply; otherwise the wizard reports unallocated
        // values, a message the checks below rule out.
        EXPECT_EQ(wizard().FUnallocatedCentsSalePrice, 0);
        EXPECT_EQ(wizard().FUnallocatedCentsSaleExpense, 0);
        shot(wizard(), "massedit-4-allocation");
        wizard().btnApply->click();
    });
    w->Command("MassEdit1")->trigger();
    const QString texts = messages.Texts().join("\n");
    EXPECT_FALSE(texts.contains("Unallocated values do not equal 0.")) << texts.toStdString();
    EXPECT_TRUE(texts.contains("Mass edit is complete.")) << texts.toStdString();
    // Sorting by price, highest first, lines the rows up with the percents 50, 30 and 20. Which
    // asset received which share is left open; the loop below only requires each to be one of the
    // three expected IDs.
    const auto disposed = rows("select ASSET_ID, SALE_PRICE, SaleExpense, DISP_DATE from tblAssets where DISP_DATE > '1650-01-01' "
                               "order by SALE_PRICE desc");
    ASSERT_EQ(disposed.size(), 3u);
    EXPECT_EQ(disposed[0].value(1).toDouble(), 500);
    EXPECT_EQ(disposed[1].value(1).toDouble(), 300);
    EXPECT_EQ(disposed[2].value(1).toDouble(), 200);
    for (const QVariantList& r : disposed) {
        EXPECT_EQ(r.value(2).toDouble(), 30);
        EXPECT_EQ(r.value(3).toString(), "2024-11-30");
        EXPECT_TRUE(r.value(0).toString() == "M0000" || r.value(0).toString() == "M0003" || r.value(0).toString() == "M0006")
            << r.value(0).toString().toStdString();
    }
    EXPECT_EQ(stored("select count(*) from tblMassEditDisposalsHistory").toInt(), 3);
    // Each history row holds the share of its own asset: 500 + 300 + 200 = 1000. Had every row
    // carried the total of the whole disposal, the sum would be 3000.
    EXPECT_EQ(stored("select sum(TOTAL_SALE_PRICE) from tblMassEditDisposalsHistory").toDouble(), 1000);
    EXPECT_EQ(stored("select count(*) from tblMassEditDisposalsHistory where DISP_DATE = '2024-11-30' and "
                     "DATE_MODIFICATION is not null").toInt(), 3);
    EXPECT_EQ(stored("select RECALC from tblClient").toInt(), 1);

    // The history window lists them.
    TfrmMassEditDisposalsHistory history(*data, w.get());
    EXPECT_EQ(history.windowTitle(), "History Mass Edit Disposals");
    EXPECT_EQ(history.qHistory.RecordCount(), 3);
    // The second entry orders the list by price ascending, so the current record is the smallest
    // share, 200.
    history.cboIndex->setCurrentIndex(1);
    EXPECT_EQ(history.qHistory.FieldByName("TOTAL_SALE_PRICE").AsFloat(), 200);
    history.show();
    shot(history, "massedit-history");
}

TEST_F(MassEdit, BackFromTheAllocationKeepsTheRangeAndThePickedAssets)
{
    makeAssets();
    start();
    QStringList picked, pickedAgain, allocated;
    OnModal([&](QWidget&) {
        next();
        auto& disposal = static_cast<TfrmMassEditDisposalDate&>(choose(0));
        disposal.dtpNewValue->setDate(QDate(2024, 11, 30));
        disposal.eTotalSalesPrice->setValue(300);
        next();
        next();
        TfrmMassEditSelectionGrid& grid = *wizard().FFrameMassEditSelectionGrid;
        // Asset ID M0100 to M0200, three rows picked.
        grid.cbFilter->setCurrentIndex(grid.cbFilter->findText("Asset ID"));
        grid.cbFilterChange();
        grid.edFrom->setText("M0100");
        grid.edTo->setText("M0200");
        grid.edToExit();
        // Both ends of the range are included: M0100 to M0200 is 101 assets. Row r is then asset
        // 100 + r, so rows 3, 5 and 7 are M0103, M0105 and M0107.
        ASSERT_EQ(grid.absTblAssets.RecordCount(), 101);
        QItemSelectionModel* s = grid.gridDisposal->selectionModel();
        for (int r : {3, 5, 7})
            s->select(grid.gridDisposal->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // Read before the page is left, to compare with what the same grid reports after coming
        // back.
        picked = grid.SelectedDisposalIDs();
        next();
        ASSERT_EQ(wizard().FCurrentFrameIndex, 4);

        wizard().btnPrevious->click();
        settle();
        ASSERT_EQ(wizard().FCurrentFrameIndex, 3);
        shot(wizard(), "massedit-3-disposal-back");
        // The filter kind, both bounds and the narrowed list all have to survive the return. The
        // pick is checked separately, since the right list could still come back with nothing
        // selected.
        EXPECT_EQ(grid.cbFilter->currentText(), "Asset ID");
        EXPECT_EQ(grid.edFrom->text(), "M0100");
        EXPECT_EQ(grid.edTo->text(), "M0200");
        EXPECT_TRUE(grid.edFrom->isEnabled());
        EXPECT_EQ(grid.absTblAssets.RecordCount(), 101);
        pickedAgain = grid.SelectedDisposalIDs();

        // Going forward again without touching the grid tests that the restored pick is what
        // reaches the allocation, and not merely what the grid displays.
        next();
        ASSERT_EQ(wizard().FCurrentFrameIndex, 4);
        TfrmMassEditDisposalsAllocationScreen& alloc = *wizard().FFrameMassEditDisposalsAllocationScreen;
        for (int r = 0; r < alloc.absTblAssets.RecordCount(); ++r)
            allocated << alloc.absTblAssets.RowValue(r, alloc.absTblAssets.FieldByName("ASSET_ID")).toString();
        messages.Answer(IDYES);
        wizard().btnApply->click();
    });
    w->Command("MassEdit1")->trigger();
    EXPECT_EQ(picked, (QStringList{"M0103", "M0105", "M0107"}));
    EXPECT_EQ(pickedAgain, picked);
    EXPECT_EQ(allocated, picked);
    const auto disposed = rows("select ASSET_ID from tblAssets where DISP_DATE > '1650-01-01' order by ASSET_ID");
    QStringList ids;
    for (const QVariantList& r : disposed)
        ids << r.value(0).toString();
    EXPECT_EQ(ids, picked);
}

TEST(MassEditCents, AnEvenSplitInCentsLeavesNothingUnallocated)
{
    struct Case
    {
        double total;
        std::vector<double> parts;
        qint64 cents;
    };
    // The result is the total less the parts in whole cents, negative when too much is allocated.
    // 100 less twice 33.33 leaves 33.34, so 3334; 100 less 100.01 gives -1. The 0.3 case matters
    // because three times 0.1 in doubles is slightly more than 0.3, while 30 cents less 30 cents
    // is exactly 0.
    const Case cases[] = {{100, {33.33, 33.33, 33.34}, 0},
                          {0.3, {0.1, 0.1, 0.1}, 0},
                          {1000, {500, 300, 200}, 0},
                          {100, {33.33, 33.33}, 3334},
                          {100, {100.01}, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(UnallocatedCents(c.total, c.parts), c.cents) << c.total;
}

TEST_F(MassEdit, TheDisposalDateTypedOverTheShownOneIsTheDateTyped)
{
    start();
    OnModal([&](QWidget&) {
        next();
        auto& disposal = static_cast<TfrmMassEditDisposalDate&>(choose(0));
        disposal.dtpNewValue->setDate(QDate(2026, 12, 17));
        // The frame's field is reached as a TDateEdit to get at the line edit that takes the
        // typing; a failed cast ends the callback here.
        auto* editor = qobject_cast<TDateEdit*>(disposal.dtpNewValue);
        ASSERT_TRUE(editor);
        QLineEdit* typing = editor->TypingEdit();
        ASSERT_TRUE(typing->isVisible());
        typing->setFocus();
        settle();
        // Ctrl+A selects the shown 12/17/2026, so the typed date replaces it instead of being
        // inserted into it.
        QTest::keyClick(typing, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(typing, "11/30/2026");
        // Moving the focus away ends the typing, and the date is read only after that.
        disposal.eTotalSalesPrice->setFocus();
        settle();
        EXPECT_EQ(disposal.dtpNewValue->date(), QDate(2026, 11, 30));
        shot(wizard(), "massedit-typed-disposal-date");
        wizard().btnCancel->click();
    });
    w->Command("MassEdit1")->trigger();
    EXPECT_TRUE(messages.Texts().filter("not a valid date").isEmpty()) << messages.Texts().join("\n").toStdString();
}

} // namespace

namespace {

TEST_F(MassEdit, TheDisposalHistoryIsOnTheToolsMenu)
{
    // Exactly one history row is left, so the count read from the window can be compared with 1.
    prepare({"delete from tblMassEditDisposalsHistory",
             "insert into tblMassEditDisposalsHistory (ASSET_ID, DISP_DATE, TOTAL_SALE_PRICE, TOTAL_SALE_EXPENSE, "
             "DATE_MODIFICATION) values ('00001', '2024-11-30', 400, 20, '2024-12-01 09:00:00')"});
    start();
    QMenu* tools = nullptr;
    // The ampersand that marks a menu's shortcut letter is removed before comparing, so "&Tools"
    // matches "Tools".
    for (QAction* a : w->menuBar()->actions())
        if (a->menu() && a->text().remove('&') == "Tools")
            tools = a->menu();
    ASSERT_TRUE(tools);
    QAction* item = nullptr;
    for (QAction* a : tools->actions())
        if (a->text() == "History Mass Edit Disposals")
            item = a;
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isVisible());
    EXPECT_TRUE(item->isEnabled());
    // Starts at a value no record count can have, so the final check fails if the window never
    // opens.
    int listed = -1;
    QString title;
    OnModal([&](QWidget& window) {
        // The callback receives whichever window the menu item opened; the cast makes sure it is
        // the history and not another dialog.
        auto* history = qobject_cast<TfrmMassEditDisposalsHistory*>(&window);
        ASSERT_TRUE(history);
        title = history->windowTitle();
        listed = history->qHistory.RecordCount();
        shot(*history, "massedit-history-from-menu");
        history->close();
    });
    item->trigger();
    EXPECT_EQ(title, "History Mass Edit Disposals");
    EXPECT_EQ(listed, 1);
}

} // namespace

namespace {

// The dataset column of a grid showing a dataset model through the wizard's picture model.
int ColumnOf(QTableView* grid, const QString& column)
{
    // The column is looked up in the dataset model beneath the proxy, but callers use the index on
    // the grid's own model, so the proxy must keep the columns in their source order. Without such
    // a model beneath, the result is -1, the same as for an unknown name.
    auto* proxy = qobject_cast<QAbstractProxyModel*>(grid->model());
    auto* source = proxy ? dynamic_cast<tdb::DataSetModel*>(proxy->sourceModel()) : nullptr;
    for (int c = 0; source && c < source->columnCount(); ++c)
        if (source->FieldAt(c)->FieldName().compare(column, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

// The text a grid shows in the named column of the row of the asset given.
QString CellText(QTableView* grid, const QString& column, const QString& assetID)
{
    const int id = ColumnOf(grid, "ASSET_ID"), wanted = ColumnOf(grid, column);
    // Problems come back as readable text instead of ending the test, so a failed list comparison
    // shows which column or row was missing.
    if (id < 0 || wanted < 0)
        return "<no such column>";
    QAbstractItemModel* m = grid->model();
    // The row is found by the value under EditRole, while the result is taken under DisplayRole,
    // which carries the formatted text. The first matching row wins.
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->index(r, id).data(Qt::EditRole).toString() == assetID)
            return m->index(r, wanted).data(Qt::DisplayRole).toString();
    return "<no row>";
}

TEST_F(MassEdit, TheSelectionGridsShowMoneyAndLivesAsTheAssetGridDoes)
{
    makeAssets();
    prepare({"update tblAssets set COST_TAX = 1234567.5, LIFE_TAX = 7.5 where ASSET_ID = 'M0012'"});
    start();
    QStringList shown;
    OnModal([&](QWidget&) {
        // M0012 was placed on 2023-01-15 (12 % 12 + 1 = 1), so it is within the date range and
        // appears in the grid.
        lifeChangeToSelection();
        next();
        QTableView* grid = wizard().FFrameMassEditSelectionGrid->gridAssets;
        shown << CellText(grid, "COST_TAX", "M0012") << CellText(grid, "LIFE_TAX", "M0012")
              << CellText(grid, "BASIS_TAX", "M0012");
        shot(wizard(), "massedit-selection-pictures");
        wizard().btnCancel->click();
    });
    w->Command("MassEdit1")->trigger();
    // A second run is needed because disposals are picked in a grid of their own, gridDisposal,
    // which has to format money as gridAssets does.
    OnModal([&](QWidget&) {
        next();
        auto& disposal = static_cast<TfrmMassEditDisposalDate&>(choose(0));
        disposal.dtpNewValue->setDate(QDate(2024, 11, 30));
        next();
        next();
        shown << CellText(wizard().FFrameMassEditSelectionGrid->gridDisposal, "COST_TAX", "M0012");
        wizard().btnCancel->click();
    });
    w->Command("MassEdit1")->trigger();
    EXPECT_EQ(shown, (QStringList{"1,234,567.50", "7.5", "1.00", "1,234,567.50"}));
}

// Lives with more than two decimals (months over twelve, odd conversions) read in the
// selection grid as every other page of the program shows them.
TEST_F(MassEdit, TheSelectionGridShowsLivesWithTheOneLifePicture)
{
    struct Case { const char* asset; const char* life; const char* shown; };
    // The cases fix the limits of the picture: at least one decimal (10 becomes 10.0), at most six
    // with rounding (5.4166667 becomes 5.416667), and no padding in between (3.25 stays 3.25). All
    // five assets are among the 500 in range.
    const Case cases[] = {{"M0001", "7.125", "7.125"},
                          {"M0002", "5.4166667", "5.416667"},
                          {"M0003", "10", "10.0"},
                          {"M0004", "3.25", "3.25"},
                          {"M0005", "39.0833333", "39.083333"}};
    makeAssets();
    QStringList updates;
    for (const Case& c : cases)
        updates << QStringLiteral("update tblAssets set LIFE_TAX = %1 where ASSET_ID = '%2'").arg(c.life, c.asset);
    prepare(updates);
    start();
    QStringList shown;
    OnModal([&](QWidget&) {
        lifeChangeToSelection();
        QTableView* grid = wizard().FFrameMassEditSelectionGrid->gridAssets;
        // Brings the life column into view for the picture; the texts are read from the model and
        // do not depend on it.
        grid->scrollTo(grid->model()->index(0, ColumnOf(grid, "LIFE_TAX")));
        for (const Case& c : cases)
            shown << CellText(grid, "LIFE_TAX", c.asset);
        shot(wizard(), "massedit-selection-lives");
        wizard().btnCancel->click();
    });
    w->Command("MassEdit1")->trigger();
    QStringList wanted;
    for (const Case& c : cases)
        wanted << c.shown;
    EXPECT_EQ(shown, wanted);
}

TEST_F(MassEdit, TheAllocationGridShowsPicturesAndTabOrEnterGoesToTheNextAsset)
{
    makeAssets();
    start();
    QStringList texts;
    int rowAfterEnter = -1, rowAfterTab = -1, columnAfterTab = -1, amount = -1;
    OnModal([&](QWidget&) {
        next();
        auto& disposal = static_cast<TfrmMassEditDisposalDate&>(choose(0));
        disposal.dtpNewValue->setDate(QDate(2024, 11, 30));
        disposal.eTotalSalesPrice->setValue(1000);
        next();
        next();
        TfrmMassEditSelectionGrid& pick = *wizard().FFrameMassEditSelectionGrid;
        QItemSelectionModel* s = pick.gridDisposal->selectionModel();
        for (int r : {0, 1, 2})
            s->select(pick.gridDisposal->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        next();
        ASSERT_EQ(wizard().FCurrentFrameIndex, 4);
        TfrmMassEditDisposalsAllocationScreen& alloc = *wizard().FFrameMassEditDisposalsAllocationScreen;
        QTableView* g = alloc.DBGrid1;
        amount = ColumnOf(g, "SalePriceAmount");
        ASSERT_GE(amount, 0);
        g->setFocus();
        // The first asset's amount typed, Enter: the second asset's amount is current.
        g->setCurrentIndex(g->model()->index(0, amount));
        g->edit(g->currentIndex());
        // The cell's editor has to be open and focused first, since the keys go to whichever
        // widget has the focus and not to the grid.
        settle();
        QTest::keyClicks(QApplication::focusWidget(), "500");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        settle();
        rowAfterEnter = g->currentIndex().row();
        // The second typed, Tab: the third asset's amount.
        g->edit(g->currentIndex());
        settle();
        QTest::keyClicks(QApplication::focusWidget(), "300");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        settle();
        rowAfterTab = g->currentIndex().row();
        columnAfterTab = g->currentIndex().column();
        // If Tab has opened an editor on the third asset, Escape discards it, so that amount stays
        // as it was before the texts are read.
        if (QWidget* editor = QApplication::focusWidget(); editor && editor != g)
            QTest::keyClick(editor, Qt::Key_Escape);
        settle();
        for (int r = 0; r < 3; ++r)
            texts << g->model()->index(r, amount).data().toString();
        // The percent follows from the typed amount: 500 of 1000 is 50.00%. It is read before the
        // percent button is chosen, so it was worked out while amounts were being entered. The
        // untouched third amount shows as empty text, not as 0.00.
        texts << g->model()->index(0, ColumnOf(g, "SalePricePercent")).data().toString();
        alloc.rb_AllocatePercent1->setChecked(true);
        shot(wizard(), "massedit-allocation-pictures");
        wizard().btnCancel->click();
    });
    w->Command("MassEdit1")->trigger();
    EXPECT_EQ(rowAfterEnter, 1);
    EXPECT_EQ(rowAfterTab, 2);
    EXPECT_EQ(columnAfterTab, amount);
    EXPECT_EQ(texts, (QStringList{"500.00", "300.00", "", "50.00%"}));
}

} // namespace

namespace {

// The assets to pick from show the book of the column being edited: a State life change
// shows the State book's cost, method and life, not the Tax book's.
TEST_F(MassEdit, TheSelectionGridShowsTheBookOfTheColumnEdited)
{
    makeAssets();
    prepare({"update tblClient set OPT_BK_ST = 1",
             "update tblAssets set COST_ST = 777, METHOD_ST = 'SL', LIFE_ST = 12 where ASSET_ID = 'M0012'"});
    start();
    QStringList shown, hidden;
    OnModal([&](QWidget&) {
        next();
        auto& life = static_cast<TfrmMassEditUsefulLife&>(choose(3));
        auto* books = life.findChild<TRadioGroup*>();
        ASSERT_TRUE(books);
        // Item 4 is the State book, as the field name LIFE_ST confirms below.
        books->SetItemIndex(4);
        life.eNewValue->setValue(10);
        EXPECT_EQ(life.FieldName(), "LIFE_ST");
        next();
        next();
        next();
        QTableView* grid = wizard().FFrameMassEditSelectionGrid->gridAssets;
        // Hidden columns are collected in the order of this list, so a hidden State column would
        // come ahead of the three Tax columns and fail the comparison.
        for (const char* c : {"COST_ST", "METHOD_ST", "LIFE_ST", "COST_TAX", "METHOD_TAX", "LIFE_TAX"})
            if (grid->isColumnHidden(ColumnOf(grid, c)))
                hidden << c;
        shown << CellText(grid, "COST_ST", "M0012") << CellText(grid, "METHOD_ST", "M0012")
              << CellText(grid, "LIFE_ST", "M0012");
        shot(wizard(), "massedit-selection-state-book");
        wizard().btnCancel->click();
    });
    w->Command("MassEdit1")->trigger();
    EXPECT_EQ(hidden, (QStringList{"COST_TAX", "METHOD_TAX", "LIFE_TAX"}));
    EXPECT_EQ(shown, (QStringList{"777.00", "SL", "12.0"}));
}

} // namespace

namespace {

// Lives are typed with their decimals, as on the asset pages: the "." key is kept and the
// life stored is the life typed.
TEST_F(MassEdit, ALifeTypedWithItsDecimalsIsTheLifeStored)
{
    makeAssets();
    prepare({"update tblClient set OPT_BK_ST = 1", "update tblAssets set METHOD_ST = 'SL', LIFE_ST = 12"});
    start();
    // The runs follow one another on the same company, each overwriting all 520 lives. The values
    // differ from each other and from the seeded 12, so a run that stored nothing cannot pass on
    // an earlier result.
    const std::vector<std::pair<QString, double>> cases = {{"27.5", 27.5}, {"9.5", 9.5}, {"39", 39}};
    for (const auto& [typed, expected] : cases) {
        QString shown;
        OnModal([&](QWidget&) {
            next();
            auto& life = static_cast<TfrmMassEditUsefulLife&>(choose(3));
            life.findChild<TRadioGroup*>()->SetItemIndex(4);
            life.eNewValue->setFocus();
            // Selecting the old text lets the typed life replace it; the Tab below ends the entry
            // before the shown text is read.
            life.eNewValue->selectAll();
            QTest::keyClicks(life.eNewValue, typed);
            QTest::keyClick(life.eNewValue, Qt::Key_Tab);
            shown = life.eNewValue->text();
            next();
            next();
            next();
            executeFromEnd(false);
        });
        w->Command("MassEdit1")->trigger();
        // The editor shows one decimal even for a whole life: 39 typed reads 39.0.
        EXPECT_EQ(shown, QString::number(expected, 'f', 1)) << typed.toStdString();
        // No filter and no pick were made, so every asset has to carry the typed life, compared as
        // a number and not as text.
        EXPECT_EQ(stored("select count(*) from tblAssets where LIFE_ST = ?", tdb::Params::Positional({expected})).toInt(), 520) << typed.toStdString();
    }
    // A life below a year gets the asset page's message.
    OnModal([&](QWidget&) {
        next();
        auto& life = static_cast<TfrmMassEditUsefulLife&>(choose(3));
        life.findChild<TRadioGroup*>()->SetItemIndex(4);
        life.eNewValue->setValue(0.5);
        // The editor accepts 0.5; the message comes only when the page is left, so this click is
        // the step under test, and the wizard is then cancelled.
        next();
        wizard().btnCancel->click();
    });
    // The callback above is only registered so far and runs in the trigger below, so clearing here
    // drops the messages of the earlier runs and keeps the one expected.
    messages.Clear();
    w->Command("MassEdit1")->trigger();
    EXPECT_TRUE(messages.Texts().contains("Useful Life in ST Book needs to be 1 year or greater. Please correct."))
        << messages.Texts().join("\n").toStdString();
}

} // namespace

namespace {

// Sorting the disposal selection clears the main grid's own column sorting, as the main
// window's sort mapping does; the selection is sorted by the column chosen.
TEST_F(MassEdit, SortingTheDisposalSelectionClearsTheAssetGridsColumnSort)
{
    makeAssets();
    start();
    tgrid::GridView* grid = w->AssetGrid()->cxGrid();
    grid->SetSort({{QStringLiteral("DESCRIPT"), true}});
    // Without a sort in place beforehand, the check for an empty one at the end would prove
    // nothing.
    ASSERT_FALSE(grid->Sort().empty());
    QString firstGroup, lastGroup;
    OnModal([&](QWidget&) {
        next();
        choose(0);
        next();
        next();
        TfrmMassEditSelectionGrid& pick = *wizard().FFrameMassEditSelectionGrid;
        pick.cbSort->setCurrentIndex(4);
        pick.edToExit();
        pick.absTblAssets.First();
        firstGroup = pick.absTblAssets.FieldByName("AGROUP").AsString();
        pick.absTblAssets.Last();
        // The last group is the telling one. In ID order the last asset is M0519, which is in G0
        // (519 % 3 = 0), so G2 at the end shows that the list was really sorted by group.
        lastGroup = pick.absTblAssets.FieldByName("AGROUP").AsString();
        wizard().btnCancel->click();
    });
    w->Command("MassEdit1")->trigger();
    EXPECT_EQ(firstGroup, "G0");
    EXPECT_EQ(lastGroup, "G2");
    // The main grid's sort stays cleared although the wizard was cancelled.
    EXPECT_TRUE(grid->Sort().empty());
}

} // namespace
