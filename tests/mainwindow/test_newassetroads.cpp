// What a new asset gets on each road that makes one, read back from the company file: the
// General and Multi-Book pages as the reference, the data import with only a few columns in
// its file; a method the method table does not hold, through the import, Verify Data and the
// calculation; the asset the window lands on after the modal commands.
#include "AssetEntryTesting.h"
#include "support/ModalDialogs.h"
#include "support/ScriptedShell.h"

#include "mainwindow/io/uImportData.h"
#include "platform/exchange/TableIO.h"
#include "platform/widgets/ImportWizard.h"
#include "store/uBatchChecks.h"
#include "store/uDialogRegistry.h"
#include "store/uMiscUtils.h"

#include <QCheckBox>
#include <QDialog>
#include <QListWidget>
#include <QFile>
#include <QTimer>

namespace {

class NewAssetRoads : public AssetEntry
{
protected:
    void TearDown() override
    {
        TImportData::RunWizard = nullptr;
        AssetEntry::TearDown();
    }
    // Tools > Import Asset Records with the wizard finished on a text file, its columns
    // mapped by their titles.
    void Import(TNewMain& w, const QString& file)
    {
        TImportData::RunWizard = [file](TImportWizard& wiz) {
            wiz.SetFormat(TImportFormat::Text);
            wiz.SetFirstRowHasNames(true);
            wiz.SetSourceFile(file);
            QString error;
            EXPECT_TRUE(wiz.LoadPreview(&error)) << error.toStdString();
            wiz.accept();
            return wiz.result();
        };
        messages.Answer(IDYES);   // import (anyway)
        messages.Answer(IDOK);    // the summary
        messages.Answer(IDNO);    // no Verify Data now
        w.Command("ImportData1")->trigger();
        Settle();
    }
    // The columns a new asset is given rather than typed: the insert defaults and each kept
    // book's defaults.
    QStringList DefaultColumns()
    {
        QStringList c = {"TABLES", "NEW_USED", "AMT_TYPE", "ITC_OPTION", "LIST_PROP", "LOCKRECORD", "DISP_DATE", "EXPENSED"};
        for (const char* x : kSfx)
            if (Sql(QString("select OPT_BK_%1 from tblClient").arg(x)).toBool())
                for (const char* stem : {"METHOD_", "LIFE_", "CONVID_", "BUS_", "INV_", "COST_"})
                    c << QString::fromLatin1(stem) + x;
        return c;
    }
    QStringList Values(const QString& id, const QStringList& columns)
    {
        QStringList out;
        for (const QString& c : columns) {
            const QVariant v = Sql("select " + c + " from tblAssets where ASSET_ID = ?", {id});
            // An investment percentage never set reads as none.
            const bool none = v.isNull() && c.startsWith(QLatin1String("INV_"));
            out << c + "=" + (none ? QStringLiteral("0") : v.isNull() ? QStringLiteral("<null>") : v.toString().trimmed());
        }
        return out;
    }
};

// The General page makes the reference asset; the import, from a file that names only the
// class, the Tax book and a few more, gives every default column what the page gives, with
// the conventions the book defaults give (a straight-line book the Tax book's half year).
TEST_F(NewAssetRoads, AnImportedAssetGetsEveryDefaultANewAssetGets)
{
    TZelqData data;
    TNewMain w;
    Start(w);
    NewAsset(w, "Road welder", QDate(2024, 3, 15), "07m");
    const QString mainID = Assets().FieldByName("ASSET_ID").AsString();
    Show(w, 3);
    Type(Editor(w, "dbnumedtTaxCost"), "10000", Editor(w, "dbnumedtTaxLife"));
    Button(w, "btnSave")->click();
    Settle();
    ASSERT_EQ(Assets().State(), tdb::DataSetState::Browse) << messages.Texts().join("\n").toStdString();

    Import(w, WriteFile("road.csv", "Asset ID,Description,Service Date,Tax Class,Tax Book; Cost,Tax Book; Depreciation "
                                    "Method,Tax Book; Useful Life\r\nJ-01,Road welder,3/15/2024,07M,10000,200DB,7\r\n"));
    ASSERT_EQ(TImportData::LastSummary.Imported, 1) << messages.Texts().join("\n").toStdString();

    const QStringList columns = DefaultColumns();
    const QStringList reference = Values(mainID, columns), imported = Values("J-01", columns);
    ASSERT_EQ(reference.size(), imported.size());
    for (int i = 0; i < reference.size(); ++i)
        EXPECT_EQ(imported[i].toStdString(), reference[i].toStdString());
    // A new asset is new, and its straight-line books take the half year as the sample's do.
    EXPECT_EQ(StoredText("NEW_USED", "J-01"), "1");
    EXPECT_EQ(StoredText("METHOD_FIN", "J-01"), "SL");
    EXPECT_EQ(StoredText("CONVID_FIN", "J-01").trimmed(), "HY");
    EXPECT_EQ(StoredText("CONVID_OT", "J-01").trimmed(), "HY");
}

// A method the method table does not hold: the import names the row among the rows not
// imported; Verify Data, whose picker is cancelled, counts the asset as failed; the
// calculation names it in the warnings file and says where that file is.
TEST_F(NewAssetRoads, AnUnknownMethodIsRefusedFailedAndReported)
{
    TZelqData data;
    TNewMain w;
    Start(w);
    Import(w, WriteFile("zzz.csv", "Asset ID,Description,Service Date,Tax Class,Tax Book; Cost,Tax Book; Depreciation "
                                   "Method,Tax Book; Useful Life\r\nJ-08,Good,3/15/2024,07M,1000,200DB,7\r\n"
                                   "J-09,Unknown method,3/15/2024,07M,1000,ZZZ,7\r\n"));
    EXPECT_EQ(TImportData::LastSummary.Imported, 1);
    EXPECT_EQ(Sql("select count(*) from tblAssets where ASSET_ID = 'J-09'").toInt(), 0);
    EXPECT_TRUE(messages.Texts().join("\n").contains(
        "Record Number 2, Asset ID J-09: Field METHOD_TAX: Invalid Method \"ZZZ\""))
        << messages.Texts().join("\n").toStdString();

    // A stored asset with such a method (an older file): Verify Data fails it.
    Sql("update tblAssets set METHOD_TAX = 'ZZZ', METHOD_ST = 'ZZZ' where ASSET_ID = 'J-08'");
    ZelqData()->absTblAssets.Refresh();
    QObject guard;
    auto* timer = new QTimer(&guard);
    QObject::connect(timer, &QTimer::timeout, &guard, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    timer->start(50);
    messages.Clear();
    w.Command("VerifyData1")->trigger();
    Settle();
    delete timer;
    const QString closing = messages.Texts().isEmpty() ? QString() : messages.Texts().back();
    EXPECT_TRUE(closing.contains("failed their checks and kept their stored values") ||
                closing.contains("failed its checks and kept its stored values"))
        << closing.toStdString();
    EXPECT_TRUE(closing.contains("J-08")) << closing.toStdString();
    EXPECT_EQ(StoredText("METHOD_TAX", "J-08"), "ZZZ");

    // The calculation names it and tells the user where the warnings are.
    ScriptedShell shell;
    shell.DesktopAvailable = false;
    const QString file = CalcWarningsFileName(ZelqData()->CompanyDBFileName());
    QFile::remove(file);
    messages.Clear();
    int first = 2024, last = 2024;
    ASSERT_TRUE(ZelqData()->CalcFullYears(first, last, {})) << messages.Texts().join("\n").toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString() << messages.Texts().join("\n").toStdString();
    const QString warnings = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(warnings.contains("J-08\t\"Asset J-08: the depreciation method \"ZZZ\" of the Tax book is not a valid "
                                  "method; the book was not calculated.\""))
        << warnings.toStdString();
    EXPECT_TRUE(messages.Texts().join("\n").contains(QDir::toNativeSeparators(file))) << messages.Texts().join("\n").toStdString();
}

// The modal commands bring the grid back to the asset they should: Verify Data to the last
// asset that failed, else the one selected; Display Totals and the reports' calculation
// prompt to the one selected, whatever the command before them began on.
TEST_F(NewAssetRoads, TheGridLandsOnTheAssetEachModalCommandLeavesIt)
{
    Prepare({"update tblClient set CALCYR1 = '1650-01-01'"});
    TZelqData data;
    TNewMain w;
    Start(w);
    // Every modal window is closed as soon as it is up (the totals, pickers, report options).
    QObject guard;
    auto* timer = new QTimer(&guard);
    QObject::connect(timer, &QTimer::timeout, &guard, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    timer->start(50);
    messages.DefaultBoxAnswer = IDOK;

    // Display Totals begun on 00005 and cancelled.
    Select(w, "00005");
    w.Command("DisplayTotals1")->trigger();
    Settle();
    EXPECT_EQ(w.SelectedAssetID(), "00005");
    EXPECT_EQ(Assets().FieldByName("ASSET_ID").AsString(), "00005");

    // Verify Data from 00010: the grid lands on the last asset that failed, else stays.
    Select(w, "00010");
    messages.Clear();
    w.Command("VerifyData1")->trigger();
    Settle();
    const QString closing = messages.Texts().isEmpty() ? QString() : messages.Texts().back();
    QString expected = "00010";
    const int at = closing.indexOf("kept their stored values: ") >= 0 ? closing.indexOf("kept their stored values: ") + 26
                   : closing.indexOf("kept its stored values: ") >= 0  ? closing.indexOf("kept its stored values: ") + 24
                                                                       : -1;
    if (at >= 0)
        expected = closing.mid(at).section('.', 0, 0).split(", ").back().trimmed();
    EXPECT_EQ(w.SelectedAssetID(), expected) << closing.toStdString();

    // A report asks for the calculation first: the calculation walks every asset and the
    // grid comes back to 00008.
    Select(w, "00008");
    const auto saved = Dialogs().CalcFullYears;
    Dialogs().CalcFullYears = [] {
        int first = 2024, last = 2024;
        ZelqData()->CalcFullYears(first, last, {});
    };
    struct Restore
    {
        std::function<void()> saved;
        ~Restore() { Dialogs().CalcFullYears = saved; }
    } restore{saved};
    messages.Clear();
    messages.Answer(IDYES);
    w.Command("NetBookValue1")->trigger();
    Settle();
    EXPECT_TRUE(messages.Texts().value(0).startsWith("You must Calculate")) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(w.SelectedAssetID(), "00008");
    EXPECT_EQ(Assets().FieldByName("ASSET_ID").AsString(), "00008");
    delete timer;
}

// A fixed-width file chosen in the wizard's format list is read from its first row: the
// box "The first row holds the column names" is not ticked for it (it is for the others).
TEST_F(NewAssetRoads, AFixedWidthFileKeepsItsFirstRow)
{
    TZelqData data;
    TNewMain w;
    Start(w);
    const QString file = WriteFile("fixed.txt", "FW-1      Forklift          03/15/2024\r\n"
                                                "FW-2      Drill press       06/01/2024\r\n");
    bool tickedForText = false, tickedForFixed = true;
    int staged = 0;
    TImportData::RunWizard = [&](TImportWizard& wiz) {
        // The user's clicks in the format list.
        wiz.lbFormats()->setCurrentRow(int(TImportFormat::Text));
        tickedForText = wiz.findChild<QCheckBox*>("cbFirstRowHasNames")->isChecked();
        wiz.lbFormats()->setCurrentRow(int(TImportFormat::FixedText));
        tickedForFixed = wiz.findChild<QCheckBox*>("cbFirstRowHasNames")->isChecked();
        wiz.SetFixedWidths({10, 18, 10});
        wiz.SetSourceFile(file);
        QString error;
        EXPECT_TRUE(wiz.LoadPreview(&error)) << error.toStdString();
        const char* targets[] = {"ASSET_ID", "DESCRIPT", "SERV_DATE"};
        for (int i = 0; i < 3; ++i)
            wiz.SetMapping(targets[i], exchange::DefaultColumnName(i));
        wiz.accept();
        staged = wiz.ImportedRows();
        return wiz.result();
    };
    messages.Answer(IDYES);
    messages.Answer(IDOK);
    messages.Answer(IDNO);
    w.Command("ImportData1")->trigger();
    Settle();
    EXPECT_TRUE(tickedForText);
    EXPECT_FALSE(tickedForFixed);
    EXPECT_EQ(staged, 2);
    EXPECT_EQ(Sql("select count(*) from tblAssets where ASSET_ID in ('FW-1', 'FW-2')").toInt(), 2)
        << messages.Texts().join("\n").toStdString();
}

// The Multi-Book page shows each row's books through one picture, before Save and after it.
TEST_F(NewAssetRoads, EveryBooksEditorShowsTheRowsOnePicture)
{
    TZelqData data;
    TNewMain w;
    Start(w);
    NewAsset(w, "Picture press", QDate(2024, 3, 15), "07m");
    Show(w, 3);
    auto texts = [&](const char* row) {
        QStringList out;
        for (const char* book : {"Tax", "Amt", "Fin", "Ace", "State", "Other"}) {
            auto* e = w.findChild<QLineEdit*>(QString("dbnumedt%1%2").arg(book, row));
            out << (e ? e->text() : QString("?"));
        }
        return out;
    };
    const QStringList livesBefore = texts("Life");
    Type(Editor(w, "dbnumedtTaxCost"), "20000", Editor(w, "dbnumedtTaxLife"));
    Button(w, "btnSave")->click();
    Settle();
    ASSERT_EQ(Assets().State(), tdb::DataSetState::Browse) << messages.Texts().join("\n").toStdString();
    const QStringList costsAfter = texts("Cost"), livesAfter = texts("Life");
    Shot(w, "multibook-one-picture");
    EXPECT_EQ(livesBefore.value(0), "7.0") << livesBefore.join(" | ").toStdString();
    EXPECT_EQ(livesAfter.value(0), "7.0") << livesAfter.join(" | ").toStdString();
    for (const QString& c : costsAfter)
        EXPECT_EQ(c, "20,000.00") << costsAfter.join(" | ").toStdString();
}

} // namespace
