/*
 * Drives the report preview window and its plugin along whole user paths: pages and zoom, printing
 * or exporting through the dialog, journal entry files, stored window state and reopened archives.
 * The tests render small documents, hand them to a preview, trigger toolbar actions by object name
 * and check the window, the written file or the shell's record. Print and save dialogs can be
 * answered by callbacks, which are set for the whole program and put back after use. The plugin
 * takes part only where a PluginScope is alive, and that scope is opened before the preview so
 * that it ends after it.
 */
#include "platform/report/Devices.h"
#include "platform/report/Report.h"
#include "platform/widgets/report/ReportPreview.h"
#include "reports/uPreviewPlugin.h"
#include "store/uSettingsStore.h"
#include "support/ScriptedShell.h"
#include "support/TestHome.h"
#include "support/XlsxReadBack.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

// Renders a two-column report with costs of 100, 200 and so on, so the last of n rows costs 100 *
// n. Render reads the rows through a pointer to a local pipeline, which must live until it
// returns; the document then has to do without it. exportName is the file name from which the
// print dialog derives its proposal.
std::shared_ptr<rep::Document> sampleDocument(int rows, const QString& exportName = {})
{
    rep::TablePipeline p;
    p.AddField(QStringLiteral("Asset_ID"));
    p.AddField(QStringLiteral("Cost"), rep::ValueKind::Number);
    for (int i = 1; i <= rows; ++i)
        p.AppendRow({QStringLiteral("A%1").arg(i), 100.0 * i});
    rep::Report r;
    r.Name = QStringLiteral("ppSample");
    r.DocumentName = QStringLiteral("Sample Report");
    r.TwoPass = true;
    r.TextFileName = exportName;
    r.DataPipeline = &p;
    auto& h = r.Band(rep::BandType::PageHeader);
    h.Height = 12;
    auto& t = h.Add<rep::Label>(QStringLiteral("ppTitle"));
    t.Caption = QStringLiteral("Sample Report");
    t.Width = 100;
    t.Font.setBold(true);
    auto& pg = h.Add<rep::SystemVariable>(QStringLiteral("ppPage"));
    pg.VarType = rep::SystemVarType::PageNoDesc;
    pg.Left = 150;
    pg.Width = 50;
    pg.Alignment = Qt::AlignRight | Qt::AlignVCenter;
    auto& d = r.Band(rep::BandType::Detail);
    d.Add<rep::DBText>(QStringLiteral("id")).DataField = QStringLiteral("Asset_ID");
    auto& c = d.Add<rep::DBText>(QStringLiteral("cost"));
    c.DataField = QStringLiteral("Cost");
    c.DisplayFormat = QStringLiteral("#,#.00");
    c.Left = 100;
    c.Width = 40;
    c.Alignment = Qt::AlignRight | Qt::AlignVCenter;
    return r.Render();
}

// A journal entry as its producer leaves it: the header labels printed and the rows attached.
std::shared_ptr<rep::Document> journalEntry(const QString& memo)
{
    rep::Report r;
    r.Name = QStringLiteral("ppJEReport");
    auto& h = r.Band(rep::BandType::PageHeader);
    h.Height = 30;
    const struct { const char* name; const char* text; } labels[] = {
        {"ppJECompany", "Sample \"Best\" Company"}, {"ppJETitle", "Fixed Asset Acquisition Journal Entry"},
        {"ppJEDate", "For the Year Ended 12/31/2024"}, {"ppJEBook", "Tax Book"}};
    double top = 0;
    for (const auto& l : labels) {
        auto& lab = h.Add<rep::Label>(QString::fromLatin1(l.name));
        lab.Caption = QString::fromUtf8(l.text);
        lab.Top = top;
        lab.Width = 150;
        top += 6;
    }
    auto& memoBand = r.Band(rep::BandType::Summary);
    memoBand.Name = QStringLiteral("ppJEMemoBand");
    // A blank memo hides the whole band, caption included; the export then has no memo line
    // either.
    memoBand.Visible = !memo.trimmed().isEmpty();
    memoBand.Add<rep::Label>(QStringLiteral("ppJEMemoCaption")).Caption = QStringLiteral("Memo:");
    auto& m = memoBand.Add<rep::Label>(QStringLiteral("ppJEMemo"));
    m.Caption = memo;
    m.Left = 20;
    // The hook attaches the raw rows to the document, where the export finds them with their
    // blanks, tab and quotes still in place. An absent debit or credit is a null value, not 0, and
    // comes out as an empty field.
    r.OnRendered = [](rep::Report&, rep::Document& d) {
        QVariantList rows;
        rows << QVariantMap{{QStringLiteral("Location"), QStringLiteral(" 1500 ")}, {QStringLiteral("Descrip"), QStringLiteral("Furniture\tand \"fixtures\"")},
                            {QStringLiteral("Debit"), 12345.5}, {QStringLiteral("Credit"), QVariant()}};
        rows << QVariantMap{{QStringLiteral("Location"), QStringLiteral("Cash")}, {QStringLiteral("Descrip"), QStringLiteral("Cash")},
                            {QStringLiteral("Debit"), QVariant()}, {QStringLiteral("Credit"), 12345.5}};
        d.Extra.insert(QStringLiteral("JEReport"), rows);
        d.Extra.insert(QStringLiteral("JournalEntry"), true);
    };
    return r.Render();
}

// Counts only visible actions whose whole text matches, so Print does not also count Print/Export.
int visibleButtons(QToolBar* tb, const QString& text)
{
    int n = 0;
    for (QAction* a : tb->actions())
        if (a->isVisible() && a->text() == text)
            ++n;
    return n;
}

QString shot(const QString& name) { return QDir(TestHome::outputDir()).filePath(name); }

// Ties the plugin's registration to a scope. Declared ahead of the previews in each test that uses
// it, it is destroyed after them, so no preview outlives the registration of its plugin.
struct PluginScope
{
    PluginScope() { RegisterMyPreview(); }
    ~PluginScope() { UnregisterMyPreview(); }
};

} // namespace

// No plugin is registered here, so this is the plain preview. 150 rows give three pages; the path
// runs 1, 2, 3, stays at 3 past the end, goes to 2 by the edit field, to 3 by PageDown and to 1 by
// Ctrl+Home.
TEST(ReportPreview, PagesZoomAndNavigation)
{
    TestHome home;
    TReportPreview w(sampleDocument(150));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_EQ(w.PageCount(), 3);
    EXPECT_EQ(w.CurrentPage(), 1);
    w.findChild<QAction*>(QStringLiteral("actNextPage"))->trigger();
    EXPECT_EQ(w.CurrentPage(), 2);
    w.findChild<QAction*>(QStringLiteral("actLastPage"))->trigger();
    EXPECT_EQ(w.CurrentPage(), 3);
    w.findChild<QAction*>(QStringLiteral("actNextPage"))->trigger();
    EXPECT_EQ(w.CurrentPage(), 3);
    auto* edit = w.findChild<QLineEdit*>(QStringLiteral("edtPage"));
    edit->setText(QStringLiteral("2"));
    // setText does not emit editingFinished, which normally follows Return or the loss of focus,
    // so the test emits it.
    emit edit->editingFinished();
    EXPECT_EQ(w.CurrentPage(), 2);
    QTest::keyClick(&w, Qt::Key_PageDown);
    EXPECT_EQ(w.CurrentPage(), 3);
    QTest::keyClick(&w, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(w.CurrentPage(), 1);
    w.GotoPage(2);
    w.findChild<QAction*>(QStringLiteral("act100Percent"))->trigger();
    EXPECT_NEAR(w.ZoomPercent(), 100.0, 0.5);
    w.findChild<QAction*>(QStringLiteral("actWholePage"))->trigger();
    const double whole = w.ZoomPercent();
    w.findChild<QAction*>(QStringLiteral("actPageWidth"))->trigger();
    const double width = w.ZoomPercent();
    EXPECT_LT(whole, width);   // a page is taller than wide: the whole page is smaller
    w.findChild<QAction*>(QStringLiteral("act100Percent"))->trigger();
    EXPECT_TRUE(w.grab().save(shot(QStringLiteral("report-preview.png"))));
}

// With the plugin, one Print/Export button stands in for Print and Export. The journal entry
// button stays hidden, as this document carries no journal entry data.
TEST(ReportPreview, PluginShowsOnePrintExportButton)
{
    TestHome home;
    PluginScope plugin;
    TReportPreview w(sampleDocument(5));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(CurrentPreview(), dynamic_cast<TmyPreview*>(w.Plugin()));
    QToolBar* tb = w.Toolbar();
    EXPECT_EQ(visibleButtons(tb, QStringLiteral("Print/Export")), 1);
    EXPECT_EQ(visibleButtons(tb, QStringLiteral("Print")), 0);
    EXPECT_EQ(visibleButtons(tb, QStringLiteral("Export")), 0);
    EXPECT_EQ(visibleButtons(tb, QStringLiteral("Export Journal Entry")), 0);
    EXPECT_TRUE(w.grab().save(shot(QStringLiteral("report-preview-plugin.png"))));
    // Closing the preview clears CurrentPreview at once, though w itself still exists.
    w.reject();
    EXPECT_EQ(CurrentPreview(), nullptr);
}

// Follows one export through its hooks: the create hook still sees Printer, the runner gets
// XLSReport with the document's .xls name turned into .xlsx, and the close hook sees the final
// choice. The device comes from the proposal; the runner only ticks the file option.
TEST(ReportPreview, PrintExportWritesTheProposedSpreadsheet)
{
    TestHome home;
    PluginScope plugin;
    ScriptedShell shell;
    QTemporaryDir dir;
    auto doc = sampleDocument(4, dir.filePath(QStringLiteral("Net Book Value.xls")));
    QString created, closedWith;
    doc->Print.OnPrintDialogCreate = [&](rep::PrintDialogChoice& c) { created = c.DeviceType; };
    doc->Print.OnPrintDialogClose = [&](const rep::PrintDialogChoice& c) { closedWith = c.DeviceType; };
    rep::PrintDialogChoice seen;
    // The runner takes the dialog's place and captures locals by reference, so the former one is
    // put back before they end.
    auto previous = SetPrintDialogRunner([&](const rep::Document&, rep::PrintDialogChoice& c) {
        seen = c;
        c.PrintToFile = true;   // the user ticks "Print to File" and keeps the proposed device
        return true;
    });
    TReportPreview w(doc);
    w.findChild<QAction*>(QStringLiteral("btnPrintExport"))->trigger();
    SetPrintDialogRunner(previous);
    EXPECT_EQ(seen.DeviceType, QStringLiteral("XLSReport"));
    EXPECT_EQ(seen.FileName, dir.filePath(QStringLiteral("Net Book Value.xlsx")));
    EXPECT_EQ(created, QStringLiteral("Printer"));
    EXPECT_EQ(closedWith, QStringLiteral("XLSReport"));
    const XlsxCells cells = ReadXlsxCells(dir.filePath(QStringLiteral("Net Book Value.xlsx")));
    ASSERT_FALSE(cells.empty());
    // The cells are ordered by row and then column, so the last entry of both maps is the bottom
    // right cell, the cost of row 4: 100 * 4.
    EXPECT_DOUBLE_EQ(cells.rbegin()->second.rbegin()->second.toDouble(), 400.0);
    ASSERT_EQ(shell.Opened.size(), 1);   // opened afterwards
    EXPECT_EQ(shell.Opened[0].toLocalFile(), dir.filePath(QStringLiteral("Net Book Value.xlsx")));
}

// Runs the real dialog with five devices withdrawn. The registry is one for the whole program, so
// they are restored at the end, by device type and not by the longer name used to withdraw them.
TEST(ReportPreview, PrintDialogOffersTheRemainingDevices)
{
    TestHome home;
    auto& reg = rep::DeviceRegistry::Instance();
    reg.Withdraw({QStringLiteral("TppPNGDevice"), QStringLiteral("TppJPGDevice"), QStringLiteral("TppBMPDevice"),
                  QStringLiteral("TppTextFileDevice"), QStringLiteral("TppReportTextFileDevice")});
    auto doc = sampleDocument(3, QStringLiteral("/tmp/Net Book Value.xls"));
    QStringList offered;
    QString proposed;
    // RunReportPrintDialog blocks until the dialog closes, so the look at it has to be scheduled
    // beforehand: the zero timer fires once the dialog's event loop runs. The reject then ends the
    // dialog, which the call reports as false.
    QTimer::singleShot(0, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() != QLatin1String("ppPrintDialog") || !top->isVisible())
                continue;
            auto* box = top->findChild<QComboBox*>(QStringLiteral("cbFileDevice"));
            for (int i = 0; i < box->count(); ++i)
                offered << box->itemData(i).toString();
            proposed = box->currentData().toString();
            top->grab().save(shot(QStringLiteral("report-print-dialog.png")));
            static_cast<QDialog*>(top)->reject();
        }
    });
    rep::PrintDialogChoice choice;
    EXPECT_FALSE(RunReportPrintDialog(*doc, choice, nullptr));
    EXPECT_EQ(proposed, QStringLiteral("XLSReport"));
    EXPECT_EQ(offered, (QStringList{QStringLiteral("PDF"), QStringLiteral("RTF"), QStringLiteral("Word"), QStringLiteral("XLSReport"),
                                    QStringLiteral("XlsxReport"), QStringLiteral("ArchiveFile")}));
    for (const char* t : {"PNG", "JPG", "BMP", "TextFile", "ReportTextFile"})
        reg.Restore(QString::fromLatin1(t));
}

// Each of the first three steps ends in its own scope, so its window or settings store is gone
// before the next one starts: a normal window of 640 x 480, a look into the settings, a second
// window at that size that is then maximized. The last window has to open maximized again.
TEST(ReportPreview, WindowStateIsKeptAcrossPreviews)
{
    TestHome home;
    PluginScope plugin;
    {
        TReportPreview w(sampleDocument(2));
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        EXPECT_TRUE(w.isMaximized());   // default when nothing is stored
        w.showNormal();
        w.setGeometry(40, 50, 640, 480);
        // Gives the window system time to deliver the new geometry before the preview closes and
        // its state is read back.
        QTest::qWait(20);
        w.reject();
    }
    {
        TSettingsStore s;
        s.Open();
        // The fallbacks, true here and 0 for the width, differ from the expected values, so a
        // missing entry cannot pass as a stored one.
        EXPECT_FALSE(s.ReadBool(QStringLiteral("PreviewWindow"), QStringLiteral("Maximized"), true));
        EXPECT_EQ(s.ReadInteger(QStringLiteral("PreviewWindow"), QStringLiteral("Width"), 0), 640);
    }
    {
        TReportPreview w(sampleDocument(2));
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        EXPECT_FALSE(w.isMaximized());
        EXPECT_EQ(w.geometry().size(), QSize(640, 480));
        w.showMaximized();
        QTest::qWait(20);
        w.reject();
    }
    TReportPreview w(sampleDocument(2));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_TRUE(w.isMaximized());
    w.reject();
}

// Exports the same entry in both formats and compares whole lines. With commas the fields are
// quoted, inner quotes are doubled and the tab stays; with tabs nothing is quoted and the inner
// tab becomes a blank. In both, 1500 loses its blanks and 12345.5 gets two decimals.
TEST(ReportPreview, JournalEntryExportLines)
{
    TestHome home;
    PluginScope plugin;
    ScriptedShell shell;
    QTemporaryDir dir;
    struct Case { bool comma; const char* memo; QStringList lines; };
    // Data rows end with a separator and the heading row does not: a debit of 12345.50 without a
    // credit gives 12345.50, tab, empty field, tab. The empty memo of the second case leaves out
    // the memo line.
    const Case cases[] = {
        {true, "Paid by check",
         {QStringLiteral("\"Sample \"\"Best\"\" Company\""), QStringLiteral("\"Fixed Asset Acquisition Journal Entry\""),
          QStringLiteral("\"For the Year Ended 12/31/2024\""), QStringLiteral("\"Tax Book\""),
          QStringLiteral("\"Account Number\",\"Account Name\",\"Debit\",\"Credit\""),
          QStringLiteral("\"1500\",\"Furniture\tand \"\"fixtures\"\"\",\"12345.50\",\"\","),
          QStringLiteral("\"Cash\",\"Cash\",\"\",\"12345.50\","), QStringLiteral("\"Memo: Paid by check\"")}},
        {false, "",
         {QStringLiteral("Sample \"Best\" Company"), QStringLiteral("Fixed Asset Acquisition Journal Entry"),
          QStringLiteral("For the Year Ended 12/31/2024"), QStringLiteral("Tax Book"),
          QStringLiteral("Account Number\tAccount Name\tDebit\tCredit"),
          QStringLiteral("1500\tFurniture and \"fixtures\"\t12345.50\t\t"), QStringLiteral("Cash\tCash\t\t12345.50\t")}},
    };
    for (const Case& c : cases) {
        auto doc = journalEntry(QString::fromLatin1(c.memo));
        TReportPreview w(doc);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        EXPECT_EQ(visibleButtons(w.Toolbar(), QStringLiteral("Export Journal Entry")), 1);
        // A journal entry keeps the plain Print button, so Print/Export is absent here although
        // the plugin is active.
        EXPECT_EQ(visibleButtons(w.Toolbar(), QStringLiteral("Print")), 1);
        EXPECT_EQ(visibleButtons(w.Toolbar(), QStringLiteral("Print/Export")), 0);
        const QString file = dir.filePath(c.comma ? QStringLiteral("je.csv") : QStringLiteral("je.txt"));
        // The chooser returns the path and sets the format through item: 1 writes commas, 2 writes
        // tabs.
        auto prev = SetJournalEntrySaveChooser([&](QWidget*, const QString&, int& item) { item = c.comma ? 1 : 2; return file; });
        w.findChild<QAction*>(QStringLiteral("btnExportJournalEntry"))->trigger();
        SetJournalEntrySaveChooser(prev);
        if (c.comma) {
            EXPECT_TRUE(w.grab().save(shot(QStringLiteral("report-preview-journal-entry.png"))));
        }
        w.reject();
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n")));
        QStringList lines = text.split(QStringLiteral("\r\n"));
        // The text ends with a line break, so split leaves an empty last element that is not a
        // line.
        lines.removeLast();
        EXPECT_EQ(lines, c.lines);
    }
    EXPECT_EQ(shell.Opened.size(), 2);
    // cancelled: nothing written
    auto doc = journalEntry(QString());
    TReportPreview w(doc);
    auto prev = SetJournalEntrySaveChooser([](QWidget*, const QString&, int&) { return QString(); });
    dynamic_cast<TmyPreview*>(w.Plugin())->ExportJournalEntryClick();
    SetJournalEntrySaveChooser(prev);
    EXPECT_EQ(shell.Opened.size(), 2);
}

// DoHeaderSetup makes the document write its page header once and DoHeaderReset restores the
// earlier setting, so the two have to enclose the export. The preview shares the document with the
// test, which is why the effect can be read from doc->HeaderOnce. No new rendering is needed
// between the exports.
TEST(ReportPreview, HeaderMoveWritesThePageHeaderOnce)
{
    TestHome home;
    PluginScope plugin;
    rep::TablePipeline p;
    p.AddField(QStringLiteral("Asset_ID"));
    for (int i = 0; i < 120; ++i)
        p.AppendRow({QStringLiteral("A%1").arg(i)});
    rep::Report r;
    r.DataPipeline = &p;
    r.Band(rep::BandType::Title).Add<rep::Label>(QStringLiteral("t")).Caption = QStringLiteral("Title");
    r.Band(rep::BandType::PageHeader).Add<rep::Label>(QStringLiteral("h")).Caption = QStringLiteral("Column heading");
    r.Band(rep::BandType::Detail).Add<rep::DBText>(QStringLiteral("d")).DataField = QStringLiteral("Asset_ID");
    auto doc = r.Render();
    ASSERT_GE(doc->PageCount(), 2);
    TReportPreview w(doc);
    auto* plug = dynamic_cast<TmyPreview*>(w.Plugin());
    QTemporaryDir dir;
    auto headings = [&](const QString& file) {
        int n = 0;
        for (const auto& [row, cols] : ReadXlsxCells(file))
            for (const auto& [col, v] : cols)
                n += v.toString() == QLatin1String("Column heading");
        return n;
    };
    rep::ExportDocument(*doc, QStringLiteral("XLSReport"), dir.filePath(QStringLiteral("a.xlsx")));
    EXPECT_EQ(headings(dir.filePath(QStringLiteral("a.xlsx"))), doc->PageCount());
    plug->DoHeaderSetup();
    rep::ExportDocument(*doc, QStringLiteral("XLSReport"), dir.filePath(QStringLiteral("b.xlsx")));
    plug->DoHeaderReset();
    EXPECT_EQ(headings(dir.filePath(QStringLiteral("b.xlsx"))), 1);
    EXPECT_FALSE(doc->HeaderOnce);
    // a layout without a title band writes its page header once all the same
    {
        rep::Report plain;
        plain.DataPipeline = &p;
        plain.Band(rep::BandType::PageHeader).Add<rep::Label>(QStringLiteral("h")).Caption = QStringLiteral("Column heading");
        plain.Band(rep::BandType::Detail).Add<rep::DBText>(QStringLiteral("d")).DataField = QStringLiteral("Asset_ID");
        auto plainDoc = plain.Render();
        ASSERT_GE(plainDoc->PageCount(), 2);
        TReportPreview pw(plainDoc);
        auto* pp = dynamic_cast<TmyPreview*>(pw.Plugin());
        pp->DoHeaderSetup();
        rep::ExportDocument(*plainDoc, QStringLiteral("XLSReport"), dir.filePath(QStringLiteral("plain.xlsx")));
        pp->DoHeaderReset();
        EXPECT_EQ(headings(dir.filePath(QStringLiteral("plain.xlsx"))), 1);
        EXPECT_FALSE(plainDoc->HeaderOnce);
    }
    // a document that asks for the header once itself (a designed report) keeps asking after
    // an export
    doc->HeaderOnce = true;
    // The pair keeps the value found at the start: true stays true, where a reset to a fixed false
    // would lose it.
    plug->DoHeaderSetup();
    plug->DoHeaderReset();
    EXPECT_TRUE(doc->HeaderOnce);
    doc->HeaderOnce = false;
    // the Print/Export button moves the header for a spreadsheet export, and only for its time
    ScriptedShell shell;
    const QString file = dir.filePath(QStringLiteral("c.xlsx"));
    auto previous = SetPrintDialogRunner([&](const rep::Document&, rep::PrintDialogChoice& c) {
        c.PrintToFile = true;
        c.DeviceType = QStringLiteral("XLSReport");
        c.FileName = file;
        return true;
    });
    w.findChild<QAction*>(QStringLiteral("btnPrintExport"))->trigger();
    SetPrintDialogRunner(previous);
    EXPECT_EQ(headings(file), 1);
    EXPECT_FALSE(doc->HeaderOnce);
}

// The archive is written from a rendered document and read back from the file alone, so page count
// and page texts must come from what it stores. The live document supplies the expected values.
TEST(ReportPreview, ReopensAnArchive)
{
    TestHome home;
    QTemporaryDir dir;
    auto doc = sampleDocument(120);
    const QString file = dir.filePath(QStringLiteral("sample.raf"));
    rep::ExportDocument(*doc, QStringLiteral("ArchiveFile"), file);
    TReportPreview w(rep::Document::LoadArchive(file));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.PageCount(), doc->PageCount());
    w.GotoPage(2);
    EXPECT_EQ(w.Document().PageTexts(1), doc->PageTexts(1));
    EXPECT_TRUE(w.grab().save(shot(QStringLiteral("report-preview-archive.png"))));
}
