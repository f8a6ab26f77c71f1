// Dates never set, as the shipped sample company stores them (1 January 1650), in the real
// main window: assets in service can take partial disposals, the open project reaches the
// reports, the General page and the grid's spreadsheet export show the disposal date empty,
// and a disposal date before the service date is refused, on the asset and in the window,
// where a refused save on Close keeps the entry; the over-limit message's remaining cost.
#include "SidePagesTesting.h"
#include "support/ModalDialogs.h"

#include "DialogTestSupport.h"
#include "engine/AssetCalc.h"
#include "mainwindow/asset/uGeneralPage.h"
#include "mainwindow/grid/uAssetGrid.h"
#include "mainwindow/grid/uGridExport.h"
#include "mainwindow/sidepages/uPartialDisposal.h"
#include "platform/data/StoredDate.h"
#include "platform/exchange/XlsxReader.h"
#include "platform/widgets/DBEditDateTimePicker.h"
#include "platform/widgets/grid/GridView.h"
#include "reports/modules/uCIPReport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

class NeverSetDates : public SidePagesTest
{
protected:
    // A tab clicked as the user clicks it.
    static void ClickTab(TNewMain& w, int index)
    {
        QTabBar* bar = w.pcMain()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        Settle();
        ASSERT_EQ(w.pcMain()->currentIndex(), index);
    }
    // The asset chosen on the grid, then its General page.
    static void GeneralPageOf(TNewMain& w, const QString& id)
    {
        ClickTab(w, 1);
        w.SetSelectedAssetID(id);
        Settle();
        ClickTab(w, 2);
        ASSERT_EQ(ZelqData()->absTblAssets.FieldByName("ASSET_ID").AsString(), id);
    }
    // What the test does in the partial-disposal window once it shows its new row; any other
    // window is closed. `opened` says whether the window came.
    void OnPartialDisposalWindow(bool& opened, std::function<void(TfrmPartialDisposal&)> work)
    {
        OnModal([&opened, work = std::move(work)](QWidget& modal) {
            auto* form = dynamic_cast<TfrmPartialDisposal*>(&modal);
            if (!form) {
                modal.close();
                return;
            }
            opened = true;
            if (!QTest::qWaitFor([&] { return form->tblRows.State() == tdb::DataSetState::Insert; })) {
                ADD_FAILURE() << "no new row";
                form->close();
                return;
            }
            work(*form);
        });
    }
    static void TypeDate(TDBEditDateTimePicker* picker, const QString& keys)
    {
        picker->SetFocus();
        Settle();
        picker->DBEdit()->selectAll();
        QTest::keyClicks(picker->DBEdit(), keys);
    }
};

} // namespace

TEST_F(NeverSetDates, AssetsInServiceTakePartialDisposals)
{
    TZelqData data;
    TNewMain w;
    Open(w);
    // 00001 has none yet; 00008 has one already.
    for (const char* id : {"00001", "00008"}) {
        GeneralPageOf(w, id);
        QPushButton* partial = w.GeneralPage()->btnPartial;
        ASSERT_TRUE(partial->isEnabled()) << id;
        bool opened = false, viewer = true;
        OnModal([&](QWidget& modal) {
            auto* form = dynamic_cast<TfrmPartialDisposal*>(&modal);
            if (!form) {
                modal.close();
                return;
            }
            opened = true;
            viewer = form->bViewer;
            EXPECT_TRUE(form->btnPost->isVisible()) << id;
            Shot(modal, QStringLiteral("neverset-partials-") + id);
            form->btnClose->click();
        });
        partial->click();
        Settle();
        EXPECT_TRUE(opened) << id;
        EXPECT_FALSE(viewer) << id;
        EXPECT_TRUE(messages.Texts().isEmpty()) << id << ": " << messages.Texts().join("\n").toStdString();
        messages.Clear();
    }
}

TEST_F(NeverSetDates, TheGeneralPageShowsTheDisposalDateEmpty)
{
    TZelqData data;
    TNewMain w;
    Open(w);
    GeneralPageOf(w, "00001");
    ASSERT_EQ(Sql("select DISP_DATE from tblAssets where ASSET_ID = '00001'").toString(), "1650-01-01");
    EXPECT_EQ(w.GeneralPage()->edDisposeDate->DBEdit()->text(), "");
    EXPECT_EQ(w.GeneralPage()->edDisposeDate->DBEdit()->displayText().remove('_').remove('/').trimmed(), "");
    Shot(w, "neverset-general");
    // Looking changed nothing.
    EXPECT_EQ(ZelqData()->absTblAssets.State(), tdb::DataSetState::Browse);
    EXPECT_EQ(Sql("select DISP_DATE from tblAssets where ASSET_ID = '00001'").toString(), "1650-01-01");
}

TEST_F(NeverSetDates, TheGridsSpreadsheetLeavesTheDisposalDateEmpty)
{
    Prepare({"insert into GridColData (FieldName, Title, Width, Alignment, TitleAlignment, visible, \"Order\") "
             "values ('DISP_DATE', 'Disposal Date', 80, 2, 1, 1, 100)"});
    TZelqData data;
    TNewMain w;
    Open(w);
    tgrid::GridView& grid = *w.AssetGrid()->cxGrid();
    const QString file = home.file("grid.xlsx");
    QString error;
    ASSERT_EQ(gridio::WriteGridExport(grid, gridio::fmtXlsx, file, {}, &error), gridio::ExportResult::Written)
        << error.toStdString();
    exchange::XlsxReader reader;
    ASSERT_TRUE(reader.Open(file)) << reader.ErrorString().toStdString();
    const int id = reader.ColumnNames().indexOf("Asset ID"), disposal = reader.ColumnNames().indexOf("Disposal Date");
    ASSERT_GE(id, 0) << reader.ColumnNames().join(",").toStdString();
    ASSERT_GE(disposal, 0) << reader.ColumnNames().join(",").toStdString();
    QVariantList row;
    int assets = 0, disposed = 0;
    while (reader.Next(row)) {
        if (!row.value(id).toString().startsWith("000"))
            continue;
        ++assets;
        const QVariant d = row.value(disposal);
        if (row.value(id).toString() == "00001") {
            EXPECT_TRUE(d.isNull() || d.toString().isEmpty()) << d.toString().toStdString();
        }
        EXPECT_FALSE(d.toString().contains("1650")) << row.value(id).toString().toStdString();
        if (!d.isNull() && !d.toString().isEmpty())
            ++disposed;
    }
    EXPECT_GT(assets, 10);
    // The one asset the sample has disposed of keeps its date.
    EXPECT_EQ(disposed, Sql("select count(*) from tblAssets where ASSET_ID like '000%' and " +
                            tdb::SqlDateIsSet("DISP_DATE"))
                            .toInt());
}

TEST_F(NeverSetDates, TheOpenProjectReachesTheReports)
{
    TZelqData data;
    TNewMain w;
    Open(w);
    ASSERT_EQ(Sql("select Completed from tblCIP where ProjectName = 'Warehouse expansion'").toString(), "1650-01-01");
    // The projects report's "Active" list (started, not completed) and its "Completed" one.
    struct Case { int filter; bool listed; };
    for (const Case c : {Case{0, true}, Case{1, true}, Case{2, false}, Case{3, false}}) {
        TdmCIPReport report;
        report.FillReport(c.filter, 0, false, false, {}, {}, {}, {}, {}, {});
        QStringList names;
        for (report.dbProjects.First(); !report.dbProjects.Eof(); report.dbProjects.Next())
            names << report.dbProjects.Value("ProjectName").toString();
        EXPECT_EQ(names.contains("Warehouse expansion"), c.listed) << c.filter;
        if (c.listed) {
            report.dbProjects.First();
            EXPECT_TRUE(report.dbProjects.Value("Completed").isNull());
            EXPECT_TRUE(report.dbProjects.Value("Serviced").isNull());
        }
    }
    // The report calculator returns it as construction in progress.
    TAssetCalc calc;
    calc.SetDatabaseName("CompanyDB");
    calc.SetReportYear(2024);
    calc.SetReportMonth(12);
    calc.SetBookType(0);
    ASSERT_TRUE(calc.AnyCIP(true));
    EXPECT_EQ(calc.Description(), "Warehouse expansion");
    EXPECT_FALSE(calc.Serv_Date().isValid());
}

TEST_F(NeverSetDates, ADisposalDateBeforeTheServiceDateIsRefusedOnTheAsset)
{
    TZelqData data;
    TNewMain w;
    Open(w);
    GeneralPageOf(w, "00001");  // in service 3/16/2015
    TDBEditDateTimePicker* disposal = w.GeneralPage()->edDisposeDate;
    TypeDate(disposal, "01152014");
    w.findChild<QToolButton*>("btnSave")->click();
    Settle();
    EXPECT_TRUE(messages.Texts().join("\n").contains("The Disposal Date is before the Service Date.  Please correct."))
        << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(Sql("select DISP_DATE from tblAssets where ASSET_ID = '00001'").toString(), "1650-01-01");
    tdb::Table& a = ZelqData()->absTblAssets;
    if (a.State() != tdb::DataSetState::Browse)
        a.Cancel();
    messages.Clear();

    // On or after the service date it is taken.
    GeneralPageOf(w, "00001");
    TypeDate(disposal, "03162015");
    w.findChild<QToolButton*>("btnSave")->click();
    Settle();
    EXPECT_FALSE(messages.Texts().join("\n").contains("before the Service Date")) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(Sql("select DISP_DATE from tblAssets where ASSET_ID = '00001'").toString(), "2015-03-16");
}

TEST_F(NeverSetDates, APartialDisposalBeforeTheServiceDateIsRefused)
{
    TZelqData data;
    TNewMain w;
    Open(w);
    TZelqData& z = *ZelqData();
    w.SetSelectedAssetID("00001");
    Settle();
    TfrmPartialDisposal form(z, &w);
    form.AssetID = "00001";
    ShowActive(form);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.tblRows.State() == tdb::DataSetState::Insert; }));
    auto* date = form.findChild<TDBEditDateTimePicker*>("dbdtDisposalDate");
    ASSERT_TRUE(date);
    TypeDate(date, "12312014");
    auto* cost = form.findChild<QLineEdit*>("dbnumedtTaxCost");
    ASSERT_TRUE(cost);
    cost->setFocus();
    cost->selectAll();
    QTest::keyClicks(cost, "1000");
    QTest::keyClick(cost, Qt::Key_Return);
    form.btnPost->click();
    EXPECT_EQ(messages.Texts(),
              QStringList{"The Disposal Date (12/31/2014) is before the Service Date (3/16/2015).  Please correct."});
    EXPECT_EQ(Sql("select count(*) from tblDisposals where Asset_ID = '00001'").toInt(), 0);
    EXPECT_EQ(Sql("select COST_TAX from tblAssets where ASSET_ID = '00001'").toDouble(), 850000);
    // What was typed stays for correction.
    EXPECT_EQ(form.tblRows.FieldByName("Disp_Date").AsDate(), QDate(2014, 12, 31));
    form.tblRows.Cancel();
    form.close();
}

// The partial disposals window opened from the General page: Close with a pending entry,
// "Save your changes?" Yes, and a save refused for its date: the window stays open with
// what was typed; once the entry is put right, Close saves it and the window closes.
TEST_F(NeverSetDates, ARefusedSaveOnCloseKeepsThePartialDisposalWindowOpen)
{
    TZelqData data;
    TNewMain w;
    Open(w);
    GeneralPageOf(w, "00001");
    bool opened = false, stayedOpen = false;
    QDate keptDate;
    QString keptCost;
    QStringList shownOnClose;
    OnPartialDisposalWindow(opened, [&](TfrmPartialDisposal& dialog) {
        TfrmPartialDisposal* form = &dialog;
        TypeDate(form->findChild<TDBEditDateTimePicker*>("dbdtDisposalDate"), "12312014");
        auto* cost = form->findChild<QLineEdit*>("dbnumedtTaxCost");
        cost->setFocus();
        cost->selectAll();
        QTest::keyClicks(cost, "1000");
        QTest::keyClick(cost, Qt::Key_Return);
        messages.Clear();
        messages.AnswerDlg(mrYes);
        form->btnClose->click();
        Settle();
        shownOnClose = messages.Texts();
        stayedOpen = form->isVisible();
        keptDate = form->tblRows.FieldByName("Disp_Date").AsDate();
        keptCost = cost->text();
        Shot(*form, "partials-refused-on-close");
        // Put right, the same road saves it and closes.
        TypeDate(form->findChild<TDBEditDateTimePicker*>("dbdtDisposalDate"), "06302024");
        messages.AnswerDlg(mrYes);
        form->btnClose->click();
        Settle();
        if (form->isVisible()) {
            form->tblRows.Cancel();
            form->close();
        }
    });
    w.GeneralPage()->btnPartial->click();
    Settle();
    ASSERT_TRUE(opened);
    ASSERT_EQ(shownOnClose.size(), 2) << shownOnClose.join("\n").toStdString();
    EXPECT_TRUE(shownOnClose[0].endsWith("Save your changes?"));
    EXPECT_EQ(shownOnClose[1], "The Disposal Date (12/31/2014) is before the Service Date (3/16/2015).  Please correct.");
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(keptDate, QDate(2014, 12, 31));
    EXPECT_EQ(keptCost, "1,000.00");
    EXPECT_EQ(Sql("select count(*) from tblDisposals where Asset_ID = '00001'").toInt(), 1);
    EXPECT_EQ(Sql("select Disp_Date from tblDisposals where Asset_ID = '00001'").toString(), "2024-06-30");
    EXPECT_EQ(Sql("select COST_TAX from tblAssets where ASSET_ID = '00001'").toDouble(), 849000);
}

// Editing 00008's disposal (5,600 of the laptops' 16,800) over its limit: the message names
// the asset's remaining cost, 11,200, the figure the window shows.
TEST_F(NeverSetDates, TheOverLimitMessageNamesTheRemainingCost)
{
    TZelqData data;
    TNewMain w;
    Open(w);
    GeneralPageOf(w, "00008");
    bool opened = false;
    QString remainingShown;
    QStringList shown;
    OnPartialDisposalWindow(opened, [&](TfrmPartialDisposal& dialog) {
        TfrmPartialDisposal* form = &dialog;
        remainingShown = form->lblRemainingCost[0]->text();
        form->findChild<QTableWidget*>("dbgPartials")->setCurrentCell(0, 0);
        form->btnEdit->click();
        auto* cost = form->findChild<QLineEdit*>("dbnumedtTaxCost");
        cost->setFocus();
        cost->selectAll();
        QTest::keyClicks(cost, "17000");
        QTest::keyClick(cost, Qt::Key_Return);
        messages.Clear();
        form->btnPost->click();
        Settle();
        shown = messages.Texts();
        form->tblRows.Cancel();
        form->close();
    });
    w.GeneralPage()->btnPartial->click();
    Settle();
    ASSERT_TRUE(opened);
    EXPECT_EQ(remainingShown, "11,200.00");
    EXPECT_EQ(shown, QStringList{"Disposed Cost for Tax book cannot exceed Remaining Cost of 11200. Please correct."});
    EXPECT_EQ(Sql("select Cost_TAX from tblDisposals where Asset_ID = '00008'").toDouble(), 5600);
}
