// The totals window over a real company: the company totals and one asset's figures as
// the files hold them, the asset chosen through the lookup, and the next asset ID.
#include "store/AppDataFixture.h"

#include "DialogTestSupport.h"
#include "mainwindow/shell/uDisplayTotals.h"
#include "store/uFormatFloat.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QToolButton>
#include <QPrinter>
#include <QPushButton>
#include <QTest>

namespace {

class DisplayTotalsTest : public AppDataTest
{
protected:
    void SetUp() override
    {
        AppDataTest::SetUp();
        OpenCompany(NewCompany());
        AddAsset("A01", "Press");
        AddAsset("A02", "Lathe");
        data->absCompanyDB.Execute(
            "update tblAssets set DED1_TAX = 1234.56, DED2_TAX = -20.4, DED1_AMT = 1000, DED2_FIN = 77777.5, "
            "Accum_TAX = 5000.49, Accum_OT = 12, FISCALYR = 2024, LockRecord = 0 where ASSET_ID = 'A01'");
        data->absCompanyDB.Execute(
            "update tblAssets set DED1_TAX = 9, FISCALYR = 2023, LockRecord = 1 where ASSET_ID = 'A02'");
        data->absCompanyDB.Execute(
            "update tblClient set Year1 = 2024, Year2 = 2024, SEC179TOT1 = 2500, SEC179TOT2 = 0, COSTTOTAL1 = 2000, "
            "COSTTOTAL2 = 1999.5, LASTQTR1 = 500, LASTQTR2 = 0, YEARTOTAL1 = 2000, YEARTOTAL2 = 0, "
            "CALCYRLAST = '2024-01-01', CALCYR1 = '2024-01-01', CALCYR2 = '2024-01-01'");
        data->absTblClient.Refresh();
        data->absTblAssets.Refresh();
        data->absTblAssets.Locate("ASSET_ID", "A01");
    }

    QString Money(double v) { return FormatFloat("$,0;(,0)", v); }
    QString NextIDStored()
    {
        return data->absCompanyDB.ScalarValue("select NextID from tblNext").toString();
    }
};

TEST_F(DisplayTotalsTest, ShowsTheCompanyTotalsAndTheAssetAsTheFilesHoldThem)
{
    TDisplayTotals w;
    ShowActive(w);
    EXPECT_EQ(w.windowTitle(), "Display Totals");
    EXPECT_EQ(w.property("helpContext").toInt(), 4004);

    // Company values: the company row as stored.
    for (const char* column : {"Sec179Tot1", "Sec179Tot2", "COSTTOTAL1", "COSTTOTAL2", "LastQtr1", "LastQtr2",
                               "YEARTOTAL1", "YEARTOTAL2"}) {
        const double stored = data->absCompanyDB.ScalarValue(QString("select %1 from tblClient").arg(column)).toDouble();
        ASSERT_TRUE(w.Value(column)) << column;
        EXPECT_EQ(w.Value(column)->text(), Money(stored)) << column;
    }
    EXPECT_EQ(w.Value("COSTTOTAL2")->text(), "$2,000");
    // Asset values: the asset's columns as stored, copied into the work table.
    const char* const books[6] = {"TAX", "AMT", "FIN", "ACE", "ST", "OT"};
    const char* const names[6] = {"Tax", "Amt", "Fin", "Ace", "St", "Ot"};
    for (int b = 0; b < 6; ++b) {
        auto stored = [&](const QString& column) {
            return data->absCompanyDB.ScalarValue("select " + column + " from tblAssets where ASSET_ID = 'A01'").toDouble();
        };
        EXPECT_EQ(w.Value(QString("Ded%1%2").arg(names[b]).arg(1))->text(), Money(stored(QString("DED1_") + books[b])));
        EXPECT_EQ(w.Value(QString("Ded%1%2").arg(names[b]).arg(2))->text(), Money(stored(QString("DED2_") + books[b])));
        EXPECT_EQ(w.Value(QString("Accum%1").arg(names[b]))->text(), Money(stored(QString("Accum_") + books[b])));
    }
    EXPECT_EQ(w.Value("DedTax1")->text(), "$1,235");
    EXPECT_EQ(w.Value("DedTax2")->text(), "(20)");
    EXPECT_EQ(data->absReports.ScalarValue("select count(*) from tblTotals").toInt(), 1);
    EXPECT_EQ(data->absReports.ScalarValue("select DedFin2 from tblTotals").toDouble(), 77777.5);
    EXPECT_EQ(w.RzLabel20->text(),
              data->absCompanyDB.ScalarValue("select count(*) from tblAssets").toString());
    EXPECT_EQ(w.RzLabel18->text(), "2024");
    EXPECT_EQ(w.RzLabel19->text(), "2024");
    EXPECT_EQ(w.RzLabel17->text(), "Total accumulated through 2024");
    EXPECT_EQ(w.lblRecordLocked->text(), "This Asset record is not locked");
    // Equal calculation years: the second-year headers say so.
    EXPECT_EQ(w.RzLabel21->text(), "N/A");
    EXPECT_EQ(w.DedLab1->text(), "2024");
    EXPECT_EQ(w.DedLab2->text(), "N/A");
    EXPECT_EQ(w.edAssetID->text(), "A01");
    EXPECT_EQ(w.edNextID->text(), data->GetNextAssetID());
    Screenshot(w, "displaytotals");

    // Another asset chosen through the lookup: a locked one.
    w.ChooseAsset("a02");
    EXPECT_EQ(w.edAssetID->text(), "A02");
    EXPECT_EQ(w.lblRecordLocked->text(), "This Asset record is locked.");
    EXPECT_EQ(w.Value("DedTax1")->text(), "$9");
    EXPECT_EQ(w.RzLabel18->text(), "2023");
    EXPECT_EQ(data->absTblAssets.FieldByName("ASSET_ID").AsString(), "A02");
    EXPECT_EQ(data->absReports.ScalarValue("select count(*) from tblTotals").toInt(), 1);

    w.btnCancel->click();
    EXPECT_FALSE(data->absTblTotals.Active());
    EXPECT_TRUE(data->absReports.IsOpen());
}

TEST_F(DisplayTotalsTest, TheLookupChoosesTheAssetShown)
{
    TDisplayTotals w;
    ShowActive(w);
    QTimer::singleShot(0, [] {
        QWidget* lookup = QApplication::activeModalWidget();
        ASSERT_TRUE(lookup);
        EXPECT_EQ(lookup->windowTitle(), "Search for Asset");
        Screenshot(*lookup, "displaytotals_lookup");
        QTest::keyClicks(lookup->findChild<QLineEdit*>("edSearch"), "a0");
        EXPECT_EQ(lookup->findChild<QListWidget*>("lstAssets")->currentItem()->text(), "A01");
        QTest::keyClicks(lookup->findChild<QLineEdit*>("edSearch"), "2");
        static_cast<QDialog*>(lookup)->accept();
    });
    w.btnAssetLookup->click();
    EXPECT_EQ(w.edAssetID->text(), "A02");
    EXPECT_EQ(w.lblRecordLocked->text(), "This Asset record is locked.");
    w.reject();
}

TEST_F(DisplayTotalsTest, DifferentCalculationYearsShowBothYears)
{
    data->absCompanyDB.Execute("update tblClient set Year2 = 2025, CALCYR2 = '2025-01-01'");
    data->absTblClient.Refresh();
    TDisplayTotals w;
    ShowActive(w);
    EXPECT_EQ(w.lblYear1->text(), "2024");
    EXPECT_EQ(w.RzLabel21->text(), "2025");
    EXPECT_EQ(w.DedLab2->text(), "2025");
    w.reject();
}

TEST_F(DisplayTotalsTest, NextIDKeepsOnlyLettersAndDigitsAtItsEnds)
{
    TDisplayTotals w;
    ShowActive(w);
    w.edNextID->clear();
    w.edNextID->setFocus();
    // A hyphen cannot start the ID; later keys are not filtered.
    QTest::keyClicks(w.edNextID, "-");
    EXPECT_EQ(w.edNextID->text(), "");
    QTest::keyClicks(w.edNextID, "A12--");
    EXPECT_EQ(w.edNextID->text(), "A12--");
    w.btnOK->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(NextIDStored(), "A12");
    EXPECT_EQ(data->fNextID, "A12");

    const struct {
        const char* typed;
        const char* stored;
    } cases[] = {{"  B7  ", "B7"}, {"C3-#", "C3"}, {"--", ""}, {"#-D4", "D4"}, {"Z", "Z"}};
    for (const auto& c : cases)
        EXPECT_EQ(TDisplayTotals::CleanNextID(c.typed), c.stored) << c.typed;
}

TEST_F(DisplayTotalsTest, CancelAndAnIDInUseLeaveTheNextIDAsItWas)
{
    data->fNextID = "A50";
    ASSERT_TRUE(data->PostNextID(false));
    {
        TDisplayTotals w;
        ShowActive(w);
        w.edNextID->setText("Q99");
        w.btnCancel->click();
    }
    EXPECT_EQ(NextIDStored(), "A50");

    TDisplayTotals w;
    ShowActive(w);
    w.edNextID->setText("a02 ");
    w.btnOK->click();
    EXPECT_TRUE(w.isVisible());
    ASSERT_EQ(messages.Texts().size(), 1);
    EXPECT_TRUE(messages.Texts()[0].contains("already used")) << messages.Texts()[0].toStdString();
    EXPECT_EQ(NextIDStored(), "A50");
    w.edNextID->setText("A51");
    w.btnOK->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(NextIDStored(), "A51");
}

TEST_F(DisplayTotalsTest, PrintsTheWindowAsShown)
{
    TDisplayTotals w;
    ShowActive(w);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = home.file("totals.pdf");
    printer.setOutputFileName(pdf);
    w.PrintTo(printer);
    EXPECT_GT(QFileInfo(pdf).size(), 1000);
    w.reject();
}

} // namespace
