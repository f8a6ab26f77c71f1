// The asset listing and the main window's screens on the shipped sample company: the
// grid's cells and export, the rows after the commands that refresh it, the record count,
// the navigation buttons, the browse folders, the closing messages, the editors' names,
// the Tab order of Company Setup, window sizes and what a calculation rebuilds.
#include "SidePagesTesting.h"

#include "engine/dialogs/uCalcFull.h"
#include "mainwindow/grid/uAssetGrid.h"
#include "mainwindow/grid/uGridExport.h"
#include "mainwindow/shell/uClientInfo.h"
#include "mainwindow/shell/uFileCommands.h"
#include "platform/widgets/DBEditDateTimePicker.h"
#include "platform/widgets/DBEditors.h"
#include "platform/widgets/grid/GridView.h"
#include "store/uDialogRegistry.h"
#include "store/uFormatFloat.h"
#include "support/XlsxReadBack.h"
#include "tools/massedit/fMassEdit.h"
#include "tools/uAssetsTemplates.h"
#include "tools/uCIP.h"
#include "tools/uQuickAdd.h"
#include "tools/uTasks.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>

namespace {

// A column counts as money unless its name begins with one of the listed prefixes: COST_TAX is
// money, LIFE_TAX is not. A new floating-point column that holds no money needs its prefix here,
// or the money test will expect two decimals of it once it is shown.
bool isMoneyColumn(const QString& name)
{
    static const QRegularExpression notMoney(
        QStringLiteral("^(LIFE_|BUS_|INV_|RATE1_|RATE2_|SYRATE_|SYRAT2_|SYEAR_|EXTLIFE|BASIS_|FISCALYR)"),
        QRegularExpression::CaseInsensitiveOption);
    return !notMoney.match(name).hasMatch();
}

} // namespace

// The tests open the real window, act through tabs, commands and mouse clicks, and compare what
// the grid shows with counts and values read by SQL. An ASSERT inside a helper leaves only that
// helper, so the test itself goes on after it.
class GridScreens : public SidePagesTest
{
protected:
    // Switches a page as a click on its tab does.
    static void ClickTab(TNewMain& w, int index)
    {
        QTabBar* bar = w.pcMain()->tabBar();
        // A click on a disabled tab would do nothing, so this is checked first to tell a locked
        // page from a click that failed.
        ASSERT_TRUE(w.pcMain()->isTabEnabled(index)) << index;
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        Settle();
        ASSERT_EQ(w.pcMain()->currentIndex(), index);
    }
    static tgrid::GridView* Grid(TNewMain& w) { return w.AssetGrid()->cxGrid(); }
    // Shows a column of the listing, as Customize View does.
    static void ShowColumn(TNewMain& w, const QString& name)
    {
        Grid(w)->SetColumnVisible(name, true);
        Settle();
    }
    // Runs Calculate, Full Year through its own dialog: the proposed years, warnings skipped.
    static void CalculateFullYear(TNewMain& w)
    {
        // The command reaches its dialog through this registry entry. It is swapped for a function
        // that presses the buttons itself and put back afterwards, so later commands find the
        // usual dialog.
        auto previous = Dialogs().CalcFullYears;
        Dialogs().CalcFullYears = [] {
            TfrmCalcFull dlg;
            // Shown without a modal loop, the dialog returns control at once and the lines below
            // can press its buttons.
            dlg.show();
            QApplication::setActiveWindow(&dlg);
            Settle();
            // A click toggles the box, so it is made only when the box is off; clicking a ticked
            // one would bring the warnings back.
            if (!dlg.ckSkipAll->isChecked())
                dlg.ckSkipAll->click();
            dlg.btnCalculate->click();
            Settle();
            // Cancel closes a dialog that the calculation has left open.
            if (dlg.isVisible())
                dlg.btnCancel->click();
        };
        w.Command("FullYear1")->trigger();
        Settle();
        Dialogs().CalcFullYears = previous;
    }
    // Counted in the table itself, so the grid's own count is compared with something independent
    // of it.
    int AssetCount() { return Sql("select count(*) from tblAssets").toInt(); }
};

// ---- cells and export

TEST_F(GridScreens, MoneyCellsShowTheAssetTablePicturesAsTheFootersDo)
{
    TZelqData data;
    TNewMain w;
    Open(w);
    ClickTab(w, 1);
    // LIFE_TAX is no money column; it is shown for the separate check of lives at the end.
    for (const char* c : {"COST_TAX", "PRIOR_TAX", "SEC179TAX", "SALE_PRICE", "ACCUM_TAX", "DED1_TAX", "LIFE_TAX"})
        ShowColumn(w, QString::fromLatin1(c));
    tgrid::GridModel* m = Grid(w)->Model();
    ASSERT_GT(m->RecordCount(), 0);
    // Accepts 1,234.50, -12.00 and (12.00), but not 1234.50 without its comma or 12.5 with one
    // decimal.
    static const QRegularExpression money(QStringLiteral("^\\(?-?\\d{1,3}(,\\d{3})*\\.\\d\\d\\)?$"));
    int checked = 0;
    // The loop covers all the columns now shown, those of the loaded view as well as the ones
    // added above.
    for (const QString& name : Grid(w)->ShownColumns()) {
        const int c = m->ColumnIndex(name);
        if (m->Column(c).type != tgrid::ColumnType::Float || !isMoneyColumn(name))
            continue;
        for (int pos = 0; pos < m->RecordCount(); ++pos) {
            const QVariant v = m->Value(pos, c);
            if (v.isNull())
                continue;
            const QString text = m->CellText(pos, c);
            EXPECT_TRUE(money.match(text).hasMatch()) << name.toStdString() << " row " << pos << ": " << text.toStdString();
            // The pattern alone would accept a wrong amount in the right form, so the text is also
            // compared with the cell's own value formatted afresh.
            EXPECT_EQ(text, FormatFloat(QStringLiteral("#,##0.00"), v.toDouble())) << name.toStdString();
            ++checked;
        }
    }
    // Guards against a pass in which the loop found hardly any cells to check.
    EXPECT_GT(checked, 32);
    // Lives follow their methods, one decimal or five, never the raw stored number.
    const int life = m->ColumnIndex(QStringLiteral("LIFE_TAX"));
    // 7.0 and 31.50000 match; 7, 7.00 and 31.5000 do not.
    static const QRegularExpression lifeText(QStringLiteral("^\\d+\\.(\\d|\\d{5})$"));
    for (int pos = 0; pos < m->RecordCount(); ++pos)
        EXPECT_TRUE(lifeText.match(m->CellText(pos, life)).hasMatch()) << m->CellText(pos, life).toStdString();
    Shot(w, QStringLiteral("gridscreens-money"));
}

TEST_F(GridScreens, XlsxExportHasNoTaskMarkerColumnAndWritesNumbersAsNumbers)
{
    TZelqData data;
    TNewMain w;
    Open(w);
    ClickTab(w, 1);
    for (const char* c : {"COST_TAX", "LIFE_TAX", "BUS_TAX", "RATE1_TAX"})
        ShowColumn(w, QString::fromLatin1(c));
    const QString target = home.file("listing.xlsx");
    // Both hooks are copied before they are replaced, because the functions return references and
    // an assignment changes the hook for the whole program.
    auto chooser = gridio::ExportFileChooser();
    auto opener = gridio::ExportFileOpener();
    gridio::ExportFileChooser() = [&](QWidget*, const QString&, const QString&, const QString&) { return target; };
    // An opener that does nothing keeps the exported file from being opened in another program.
    gridio::ExportFileOpener() = [](const QString&) {};
    w.AssetGrid()->mtbExport()->click();
    Settle();
    // The replacement chooser holds a reference to the local target, so it must be gone before
    // this test ends.
    gridio::ExportFileChooser() = chooser;
    gridio::ExportFileOpener() = opener;
    const XlsxCells cells = ReadXlsxCells(target);
    ASSERT_FALSE(cells.empty()) << messages.Texts().join("\n").toStdString();
    // Row 0 of the sheet holds the captions, so sheet row r belongs to grid position r - 1.
    ASSERT_TRUE(cells.count(0));
    const auto& header = cells.at(0);
    std::map<QString, int> columnOf;
    for (const auto& [col, v] : header) {
        EXPECT_NE(v.toString(), QStringLiteral("ImageTask"));
        EXPECT_FALSE(v.toString().isEmpty()) << "column " << col;
        // The sheet's columns are found by caption, since hidden columns and the left-out marker
        // make their numbers differ from the model's.
        columnOf[v.toString()] = col;
    }
    const int rows = Grid(w)->RecordCount();
    auto captionOf = [&](const QString& name) {
        const QString c = Grid(w)->ColumnCaption(name);
        // A column without a caption of its own is looked up under its model name.
        return c.isEmpty() ? Grid(w)->Model()->Column(Grid(w)->Model()->ColumnIndex(name)).name : c;
    };
    for (const QString& caption : {captionOf("COST_TAX"), captionOf("LIFE_TAX"), captionOf("BUS_TAX"), captionOf("RATE1_TAX")}) {
        ASSERT_TRUE(columnOf.count(caption)) << caption.toStdString();
        const int col = columnOf[caption];
        int numbers = 0;
        for (int r = 1; r <= rows; ++r) {
            const auto row = cells.find(r);
            // A missing cell is passed over here but still fails the test, as the count of numbers
            // must equal the number of rows below.
            if (row == cells.end() || !row->second.count(col))
                continue;
            const QVariant v = row->second.at(col);
            // A life written as the text 7.0 would be read back as a string and fail here, though
            // it looks the same to a reader.
            EXPECT_EQ(v.typeId(), QMetaType::Double) << caption.toStdString() << " row " << r << ": " << v.toString().toStdString();
            ++numbers;
        }
        EXPECT_EQ(numbers, rows) << caption.toStdString();
    }
    // The stored life comes out as the number it is.
    const int life = columnOf[captionOf("LIFE_TAX")];
    const tgrid::GridModel* m = Grid(w)->Model();
    // Sheet row 1 is compared with grid position 0, the first record under the captions.
    EXPECT_DOUBLE_EQ(cells.at(1).at(life).toDouble(), m->Value(0, m->ColumnIndex("LIFE_TAX")).toDouble());
}

// ---- the rows after the commands that refresh the grid

TEST_F(GridScreens, TheListingKeepsItsRowsAfterVerifyDataTwice)
{
    TZelqData data;
    TNewMain w;
    Open(w);
    ClickTab(w, 1);
    const int assets = AssetCount();
    // The second run starts from the state the first one left, so a refresh that works only once
    // is caught.
    for (int run = 0; run < 2; ++run) {
        w.Command("VerifyData1")->trigger();
        Settle();
        // Leaving the page and coming back makes the listing show itself again after the command,
        // as a user would see it.
        ClickTab(w, 2);
        ClickTab(w, 1);
        tgrid::GridView* g = Grid(w);
        EXPECT_TRUE(g->Model()->Loaded()) << "run " << run;
        EXPECT_EQ(g->RecordCount(), assets) << "run " << run;
        // The view's record count and the model's row count are checked apart, since the count
        // could be right while the rows to draw are gone.
        EXPECT_EQ(g->Model()->rowCount(), assets) << "run " << run;
        EXPECT_EQ(w.AssetGrid()->lblTotRecs()->text(), QStringLiteral(" Total Records: ") + QString::number(assets));
        EXPECT_GT(g->ShownColumns().size(), 2) << "run " << run;
    }
    Shot(w, QStringLiteral("gridscreens-after-verify"));
}

TEST_F(GridScreens, AfterACalculationTheListingShowsItsRowsAndItsNavigationButtonsWork)
{
    TZelqData data;
    TNewMain w;
    Open(w);
    ClickTab(w, 1);
    const int assets = AssetCount();
    // The Multi-Book page sets the life's picture by the asset's method, as an edit does.
    ClickTab(w, 3);
    ClickTab(w, 1);
    // A row in the middle of the list is selected.
    tgrid::GridView* g = Grid(w);
    // Positions start at 0, so this is the fourth record, and Next must lead to position 4 at the
    // end.
    g->FocusIndex(g->Model()->IndexOfPosition(3));
    Settle();
    const QString selected = w.SelectedAssetID();
    // With an empty ID the comparison after the calculation could pass with no asset selected at
    // all.
    ASSERT_FALSE(selected.isEmpty());
    CalculateFullYear(w);
    ClickTab(w, 1);
    // The grid pointer taken before the calculation is used again, so the window must keep the
    // same grid throughout.
    EXPECT_EQ(g->RecordCount(), assets);
    EXPECT_EQ(g->Model()->rowCount(), assets);
    EXPECT_EQ(w.SelectedAssetID(), selected);
    for (const char* name : {"btnFirst", "btnPrior", "btnNext", "btnLast"}) {
        auto* b = w.findChild<QToolButton*>(QString::fromLatin1(name));
        ASSERT_TRUE(b) << name;
        EXPECT_TRUE(b->isEnabled()) << name;
    }
    w.findChild<QToolButton*>("btnNext")->click();
    Settle();
    EXPECT_EQ(g->FocusedPosition(), 4);
    Shot(w, QStringLiteral("gridscreens-after-calculation"));
}

// First, Prior, Next and Last follow the focused row as a click moves it, and are right
// again after a calculation, with no page switched in between.
TEST_F(GridScreens, TheNavigationButtonsFollowARowClickAndACalculation)
{
    TZelqData data;
    TNewMain w;
    Open(w);
    ClickTab(w, 1);
    tgrid::GridView* g = Grid(w);
    tgrid::GridModel* m = g->Model();
    const int n = g->RecordCount();
    // Position 4 must be neither the first nor the last row for all four buttons to be enabled
    // there.
    ASSERT_GT(n, 5);
    // One digit for each button in the order First, Prior, Next, Last, 1 when enabled. A button
    // that is not found reads as 0.
    auto states = [&w] {
        QString out;
        for (const char* name : {"btnFirst", "btnPrior", "btnNext", "btnLast"}) {
            auto* b = w.findChild<QToolButton*>(QString::fromLatin1(name));
            out += b && b->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        }
        return out;
    };
    auto click = [&](int pos) {
        // On the ID cell: the task marker column opens the task window.
        const QModelIndex row = g->RowOfKey(m->KeyAt(pos), g->GroupingLevels());
        // The record's position is turned into its key and the key into a tree row, because rows
        // in the tree need not be numbered as the records are.
        ASSERT_TRUE(row.isValid());
        const QModelIndex index = row.sibling(row.row(), m->ColumnIndex("ASSET_ID"));
        // A row outside the viewport has no rectangle that can be clicked, so it is scrolled into
        // view before visualRect is asked.
        g->Tree()->scrollTo(index);
        Settle();
        QTest::mouseClick(g->Tree()->viewport(), Qt::LeftButton, {}, g->Tree()->visualRect(index).center());
        Settle();
        EXPECT_EQ(g->FocusedPosition(), pos);
    };
    struct Case { int pos; const char* states; };
    // On the last row only First and Prior are enabled, 1100; on the first only Next and Last,
    // 0011. Starting and ending on the last row makes the buttons switch both ways.
    const Case cases[] = {{n - 1, "1100"}, {0, "0011"}, {4, "1111"}, {n - 1, "1100"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.pos);
        click(k.pos);
        EXPECT_EQ(states(), k.states);
    }
    // 00010, in the middle of the list, selected through a calculation.
    const int pos10 = m->PositionOfKey(m->FindKey("ASSET_ID", "00010"));
    // 1111 is right after the calculation only if this asset is at neither end of the list, so
    // both ends are ruled out first.
    ASSERT_GT(pos10, 0);
    ASSERT_LT(pos10, n - 1);
    click(pos10);
    CalculateFullYear(w);
    EXPECT_EQ(w.SelectedAssetID(), "00010");
    EXPECT_EQ(states(), "1111");
    // One more click shows that the buttons still follow the row after the calculation, not only
    // that they were set once.
    click(0);
    EXPECT_EQ(states(), "0011");
    Shot(w, QStringLiteral("gridscreens-navigation-buttons"));
}

// Lives read alike whatever the book's method: the Multi-Book page shows the 7-year press's
// declining-balance Tax life and its straight-line Financial life with one picture, and the
// listing's life column has one picture too.
TEST_F(GridScreens, LivesHaveOnePictureOnTheMultiBookPageAndInTheListing)
{
    TZelqData data;
    TNewMain w;
    Open(w);
    ClickTab(w, 1);
    // The test needs one asset with different kinds of method in two books; these checks stop it
    // if the sample no longer offers that.
    ASSERT_EQ(Sql("select METHOD_TAX from tblAssets where ASSET_ID = '00030'").toString(), "200DB");
    ASSERT_EQ(Sql("select METHOD_FIN from tblAssets where ASSET_ID = '00030'").toString().left(2), "SL");
    w.SetSelectedAssetID("00030");
    Settle();
    ClickTab(w, 3);
    // Whole lives, each shown with one decimal.
    auto shown = [this](const QString& id, const char* suffix) {
        // The suffix becomes part of the column name, which cannot be a bound parameter, while the
        // ID is bound.
        const double life = Sql(QStringLiteral("select LIFE_%1 from tblAssets where ASSET_ID = ?").arg(QLatin1String(suffix)),
                                {id})
                                .toDouble();
        // The expected text is built from the whole number, so a life of 31.5 would wrongly be
        // expected as 31.0. This check reports such data.
        EXPECT_EQ(life, std::trunc(life)) << suffix;
        return QString::number(int(life)) + QStringLiteral(".0");
    };
    // Each pair joins the part used in the editor's name to the suffix of the table column, as the
    // two differ: State goes with ST.
    const char* const books[6][2] = {{"Tax", "TAX"}, {"Amt", "AMT"}, {"Fin", "FIN"},
                                      {"Ace", "ACE"}, {"State", "ST"}, {"Other", "OT"}};
    for (const auto& b : books) {
        auto* life = w.findChild<TDBNumericEdit*>(QStringLiteral("dbnumedt%1Life").arg(QLatin1String(b[0])));
        ASSERT_TRUE(life) << b[0];
        EXPECT_EQ(life->text(), shown("00030", b[1])) << b[0];
    }
    Shot(w, QStringLiteral("gridscreens-multibook-lives"));
    ClickTab(w, 1);
    ShowColumn(w, "LIFE_FIN");
    tgrid::GridModel* m = Grid(w)->Model();
    const int column = m->ColumnIndex("LIFE_FIN");
    // The straight-line Financial lives of a building and of the press, and the ERP
    // software's three years.
    for (const char* id : {"00001", "00030", "00031"})
        EXPECT_EQ(m->CellText(m->PositionOfKey(m->FindKey("ASSET_ID", id)), column), shown(id, "FIN")) << id;
}

// What a user reads on the asset pages is spelt right (the stored codes are the lists' own).
TEST_F(GridScreens, TheAssetPagesSpellTheirCaptionsAndListsRight)
{
    TZelqData data;
    TNewMain w;
    Open(w);
    ClickTab(w, 1);
    ClickTab(w, 2);
    QStringList texts;
    // Hidden widgets are searched too, and the items of a combo are read even while its list is
    // closed.
    for (QWidget* c : w.findChildren<QWidget*>()) {
        texts << c->toolTip();
        if (auto* l = qobject_cast<QLabel*>(c))
            texts << l->text();
        if (auto* b = qobject_cast<QAbstractButton*>(c))
            texts << b->text();
        if (auto* combo = qobject_cast<QComboBox*>(c))
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i);
    }
    // The filter finds a word anywhere inside a text, so a misspelling within a longer caption is
    // caught.
    for (const char* wrong : {"Accumlated", "Perosnal", "Section168"})
        EXPECT_TRUE(texts.filter(QLatin1String(wrong)).isEmpty()) << wrong;
    // These must be found, which also shows that texts were really gathered and the check above
    // did not pass on an empty list.
    for (const char* right : {"G/L Accumulated", "NL Nonrecovery Leased Personal Prop Before 1981",
                              "2b(5) Property in Section 168(f)(1)-(4)"})
        EXPECT_FALSE(texts.filter(QLatin1String(right)).isEmpty()) << right;
}

// ---- the record count

TEST_F(GridScreens, TheRecordCountIsNeverSqueezed)
{
    // 100,000 assets more than the sample's.
    Prepare({"with recursive n(i) as (select 1 union all select i + 1 from n where i < 100000) "
             "insert into tblAssets (ASSET_ID, DESCRIPT, EXPENSED) select printf('Z%06d', i), 'Bulk asset', 0 from n"});
    TZelqData data;
    TNewMain w;
    Open(w);
    // A window of a small screen.
    w.resize(1024, 700);
    ClickTab(w, 1);
    Settle();
    QLabel* label = w.AssetGrid()->lblTotRecs();
    const QString text = label->text();
    EXPECT_TRUE(text.endsWith(QString::number(Grid(w)->RecordCount()))) << text.toStdString();
    // The label thus carries a number of at least six digits, far wider than for the sample alone.
    EXPECT_GE(Grid(w)->RecordCount(), 100000);
    // The width the font needs for the whole text is compared with the width the layout gave; a
    // narrower label would cut the number off.
    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(text)) << text.toStdString();
    Shot(w, QStringLiteral("gridscreens-100000"));
}

TEST_F(GridScreens, TheListingsBarsFitTheWindowAsItOpens)
{
    TZelqData data;
    TNewMain w;
    Open(w);
    // The size the window opens at on a new machine.
    w.resize(1024, 700);
    ClickTab(w, 1);
    Settle();
    // No control of the bars above and below the listing is drawn over its neighbour, squeezed
    // below its own least size or cut at the edge.
    for (const char* name : {"tbrGrid", "tbrRange"}) {
        SCOPED_TRACE(name);
        QWidget* bar = w.AssetGrid()->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_TRUE(bar);
        std::vector<QWidget*> controls;
        // Only direct children are taken: the line edit inside a combo always lies over its parent
        // and would look like an overlap.
        for (QWidget* c : bar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (c->isVisible())
                controls.push_back(c);
        // An empty or hidden bar would pass the loops below unchecked.
        ASSERT_GE(controls.size(), 8u);
        // Sorted from left to right, each control needs comparing only with the one before it. One
        // that covers pixels 0 to 49 and one that starts at 50 do not intersect.
        std::sort(controls.begin(), controls.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
        for (size_t i = 1; i < controls.size(); ++i) {
            const QRect a = controls[i - 1]->geometry(), b = controls[i]->geometry();
            EXPECT_FALSE(a.intersects(b)) << controls[i - 1]->objectName().toStdString() << " runs into "
                                          << controls[i]->objectName().toStdString();
        }
        for (QWidget* c : controls) {
            // The layout can press a control below the size its content asks for without any
            // overlap, so the width is checked on its own.
            EXPECT_GE(c->width(), c->minimumSizeHint().width()) << c->objectName().toStdString() << " is squeezed";
            EXPECT_LE(c->geometry().right(), bar->width()) << c->objectName().toStdString() << " is cut";
        }
    }
    Shot(w, QStringLiteral("gridscreens-bars"));
}

// ---- browsing for company files

TEST_F(GridScreens, FileDeleteBrowsesInTheCompanyFolder)
{
    TZelqData data;
    TNewMain w;
    Open(w);
    const QString folder = QFileInfo(path).absolutePath();
    EXPECT_EQ(CompanyFilesFolder(), folder);
    QString shownFolder;
    // The text is not empty on purpose: if no dialog appears it stays, and the check for an empty
    // name fails.
    QString typedName = QStringLiteral("(not shown)");
    // The work is queued before the command is triggered, because a modal dialog keeps trigger
    // from returning and only events are handled meanwhile.
    QTimer::singleShot(0, [&] {
        // Waits for at most 50 rounds of events, so a dialog that never appears ends in a failed
        // check and not in an endless loop.
        for (int i = 0; i < 50 && !qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); ++i)
            QApplication::processEvents();
        if (auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            shownFolder = dlg->directory().absolutePath();
            // This is the object name of the name field in Qt's own file dialog.
            auto* name = dlg->findChild<QLineEdit*>("fileNameEdit");
            typedName = name ? name->text() : QString();
            // Cancelling ends the modal loop so that trigger can return, and chooses no file; the
            // last check confirms the company is still there.
            dlg->reject();
        }
    });
    w.Command("Delete1")->trigger();
    Settle();
    EXPECT_EQ(shownFolder, folder);
    EXPECT_TRUE(typedName.isEmpty()) << typedName.toStdString();
    EXPECT_TRUE(QFile::exists(path));
}

// ---- the closing messages

TEST_F(GridScreens, CompactReSumAndVerifySayWhatTheyDid)
{
    TZelqData data;
    TNewMain w;
    Open(w);
    const int assets = AssetCount();
    struct Case
    {
        const char* command;
        int answer;
        QString expected;
    };
    // The cases run one after another in the same window, so each command also meets the state
    // left by the one before.
    const Case cases[] = {
        {"CompactDatabase1", IDYES, QFileInfo(path).fileName() + QStringLiteral(" was compacted: ")},
        {"ReSumTotals1", IDOK, QStringLiteral("The company's totals were re-summed over %1 assets.").arg(assets)},
        {"VerifyData1", IDOK, QStringLiteral("Verify Data checked %1 assets.").arg(assets)}};
    for (const Case& c : cases) {
        // Old texts are dropped so that the last message belongs to this command, and the answer
        // is set beforehand because the box asks while the command runs.
        messages.Clear();
        messages.Answer(c.answer);
        w.Command(QString::fromLatin1(c.command))->trigger();
        Settle();
        ASSERT_FALSE(messages.Texts().isEmpty()) << c.command;
        // Only a part is compared: the compacting message goes on after its colon with text that
        // is not fixed here.
        EXPECT_TRUE(messages.Texts().last().contains(c.expected))
            << c.command << ": " << messages.Texts().join(" | ").toStdString();
        EXPECT_EQ(Grid(w)->RecordCount(), assets) << c.command;
    }
}

// ---- names, Tab order and sizes

TEST_F(GridScreens, EveryMultiBookEditorHasItsBookAndRowAsAccessibleName)
{
    TZelqData data;
    TNewMain w;
    Open(w);
    ClickTab(w, 3);
    QWidget* page = w.findChild<QWidget*>("TabSheet3Page");
    ASSERT_TRUE(page);
    QStringList names;
    int editors = 0;
    for (QWidget* e : page->findChildren<QWidget*>()) {
        if (!qobject_cast<QLineEdit*>(e) && !qobject_cast<QComboBox*>(e))
            continue;
        if (qobject_cast<QComboBox*>(e->parentWidget()))
            continue;   // a combo's own line edit
        ++editors;
        EXPECT_FALSE(e->accessibleName().isEmpty()) << e->objectName().toStdString();
        names << e->accessibleName();
    }
    // A lower bound, so that a page with missing editors does not pass merely because the few left
    // have names.
    EXPECT_GE(editors, 54);
    // removeDuplicates returns how many entries it took out, so 0 means that no two editors share
    // a name.
    EXPECT_EQ(names.removeDuplicates(), 0) << names.join(", ").toStdString();
    EXPECT_TRUE(names.contains("Tax Cost"));
    EXPECT_TRUE(names.contains("Alt. Min. Tax Useful Life"));
    EXPECT_TRUE(names.contains("Other Convention"));
}

TEST_F(GridScreens, CompanySetupTabRunsThroughTheFiscalYearDates)
{
    TZelqData data;
    TNewMain w;
    Open(w);
    TfrmClientInfo dlg(&w);
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    Settle();
    dlg.ClientZipEB->setFocus();
    Settle();
    // A date picker is made of several widgets and the focus lands on its inner edit, so that is
    // what is compared.
    const QList<QWidget*> expected = {dlg.DBEditDateTimePicker1->DBEdit(), dlg.DBEditDateTimePicker2->DBEdit(),
                                      dlg.RzDBComboBox1};
    for (QWidget* next : expected) {
        // The key goes to whatever holds the focus now, so each step continues from the last and a
        // wrong stop shows in the steps after it too.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        Settle();
        EXPECT_EQ(QApplication::focusWidget(), next)
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
    }
    dlg.reject();
}

TEST_F(GridScreens, QuickAddFitsASmallScreenWithItsCloseButtonInSight)
{
    TZelqData data;
    TNewMain w;
    Open(w);
    TFormAssetQuick* quick = FormAssetQuick();
    ASSERT_TRUE(quick);
    quick->show();
    Settle();
    EXPECT_LE(quick->width(), 1280);
    EXPECT_LE(quick->height(), 800);
    // The present size could fit while the layout asks for more, so the least size is checked as
    // well.
    EXPECT_LE(quick->minimumSizeHint().width(), 1280);
    EXPECT_LE(quick->minimumSizeHint().height(), 800);
    QPushButton* close = quick->findChild<QPushButton*>("btnCloseCancel");
    ASSERT_TRUE(close);
    // A button's own geometry is relative to its parent, so its corner is mapped to the form
    // before the two rectangles are compared.
    const QRect inWindow(close->mapTo(quick, QPoint(0, 0)), close->size());
    EXPECT_TRUE(quick->rect().contains(inWindow)) << inWindow.x() << "," << inWindow.y();
    Shot(*quick, QStringLiteral("gridscreens-quickadd"));
    // The form comes from a shared accessor and does not belong to this test, so it is hidden and
    // not deleted.
    quick->hide();
}

TEST_F(GridScreens, TheMainDialogsCanBeMadeToFitASmallScreen)
{
    TZelqData data;
    TNewMain w;
    Open(w);
    TZelqData& d = *ZelqData();
    struct Case
    {
        const char* name;
        // Each dialog is made only when its case is reached and deleted at the end of that turn,
        // so no two of them exist at once.
        std::function<QWidget*()> make;
    };
    const Case cases[] = {
        {"Company Setup", [&]() -> QWidget* { return new TfrmClientInfo(&w); }},
        {"Mass Edit", [&]() -> QWidget* { return new TfmMassEdit(d, &w); }},
        {"Construction in Progress", [&]() -> QWidget* { return new TfrmCIP(d, &w); }},
        {"Task", [&]() -> QWidget* { return new TFormTask(d, &w); }},
        {"Asset Quick Add", [&]() -> QWidget* { return new TFormAssetQuick(d, &w); }},
        {"Assets Templates", [&]() -> QWidget* { return new TFormAssetsTemplates(d, &w); }}};
    for (const Case& c : cases) {
        std::unique_ptr<QWidget> dlg(c.make());
        // Takes the larger value in each direction: a hint of 600x900 and a set minimum of 800x500
        // give 800x900.
        const QSize least = dlg->minimumSizeHint().expandedTo(dlg->minimumSize());
        std::printf("%s: least %dx%d, size %dx%d\n", c.name, least.width(), least.height(), dlg->width(), dlg->height());
        EXPECT_LE(least.width(), 1280) << c.name;
        EXPECT_LE(least.height(), 800) << c.name;
        EXPECT_LE(dlg->width(), 1280) << c.name;
        EXPECT_LE(dlg->height(), 800) << c.name;
    }
}

// ---- what a calculation rebuilds

TEST_F(GridScreens, ACalculationRebuildsTheListingOnceNotForEveryAsset)
{
    TZelqData data;
    TNewMain w;
    Open(w);
    ClickTab(w, 3);
    // A screen reader rebuilds its view of the window on a reset of the listing's model
    // and on a switch of the page.
    int resets = 0;
    // Connected after the window is open and the page chosen, so only what the calculation itself
    // sets off is counted.
    QObject::connect(Grid(w)->Model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    int pageSwitches = 0;
    QObject::connect(w.pcMain(), &QTabWidget::currentChanged, [&] { ++pageSwitches; });
    CalculateFullYear(w);
    // The bounds are fixed and do not grow with the number of assets, so a rebuild for each asset
    // would exceed them.
    EXPECT_LE(resets, 2);
    EXPECT_LE(pageSwitches, 2);
    EXPECT_EQ(Grid(w)->RecordCount(), AssetCount());
}

TEST_F(GridScreens, TheListingStaysStillWhileACalculationRuns)
{
    TZelqData data;
    TNewMain w;
    Open(w);
    ClickTab(w, 1);
    // Every change of the listing's model or the status line reaches a screen reader, which
    // reads the table again: while the run's progress bar shows, the listing sends nothing,
    // and the status line names the passes, not the assets.
    auto* bar = w.findChild<QProgressBar*>(QStringLiteral("RzProgressBar1"));
    ASSERT_TRUE(bar);
    std::map<std::string, int> during, after;
    // A signal is filed by whether the progress bar is visible at that moment. What is sent before
    // the bar appears therefore also lands in the second map.
    auto count = [&](const char* what) { ++(bar->isVisible() ? during : after)[what]; };
    tgrid::GridModel* m = Grid(w)->Model();
    QObject::connect(m, &QAbstractItemModel::modelReset, [&] { count("reset"); });
    QObject::connect(m, &QAbstractItemModel::dataChanged, [&] { count("data"); });
    QObject::connect(m, &QAbstractItemModel::layoutChanged, [&] { count("layout"); });
    QObject::connect(m, &QAbstractItemModel::rowsInserted, [&] { count("rows"); });
    QObject::connect(m, &QAbstractItemModel::rowsRemoved, [&] { count("rows"); });
    QObject::connect(m, &QAbstractItemModel::headerDataChanged, [&] { count("header"); });
    // This local counter hides the fixture's message recorder of the same name for the rest of the
    // test.
    int messages = 0;
    QObject::connect(w.statusBar(), &QStatusBar::messageChanged, [&] { ++messages; });
    CalculateFullYear(w);
    // The texts after the check are evaluated only when it fails, so begin() is not read on an
    // empty map.
    EXPECT_TRUE(during.empty()) << during.begin()->first << " " << during.begin()->second;
    // Looking up a kind that was never counted adds it with 0, so the sums below also work for
    // signals that did not come.
    EXPECT_EQ(after["reset"], 1);
    EXPECT_EQ(after["data"] + after["layout"] + after["rows"], 0);
    EXPECT_GT(messages, 0);
    // Some message must appear, but fewer than there are assets, which rules out one for every
    // asset.
    EXPECT_LT(messages, AssetCount());
    EXPECT_EQ(Grid(w)->RecordCount(), AssetCount());
}
