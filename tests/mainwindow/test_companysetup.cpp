// Company Setup over a real company file: the new-company row and its defaults, the first
// fiscal year and its end, the book boxes, giving up a book, Cancel, and the projection box.
#include "store/AppDataFixture.h"

#include "DialogTestSupport.h"
#include "mainwindow/shell/uClientInfo.h"
#include "mainwindow/shell/uProjectionCopy.h"
#include "platform/widgets/DBEditDateTimePicker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

class CompanySetupTest : public AppDataTest
{
protected:
    void SetUp() override
    {
        AppDataTest::SetUp();
        OpenCompany(NewCompany());
        ResetProjectionWindow();
        ProjectionWindow().SetProjectionDBStyle = [this](bool show) { markers << show; };
    }
    void TearDown() override
    {
        ResetProjectionWindow();
        AppDataTest::TearDown();
    }
    static void ResetProjectionWindow() { ProjectionWindow() = TProjectionWindow(); }

    QVariant Client(const QString& column)
    {
        return data->absCompanyDB.ScalarValue("select " + column + " from tblClient");
    }
    QString ClientText(const QString& column) { return Client(column).toString(); }

    void Show(TfrmClientInfo& dlg)
    {
        dlg.SaveStateBooksFlags();
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        dlg.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
        Settle();
    }
    // Types a date into a date editor and moves on to the zip code.
    void TypeDate(TfrmClientInfo& dlg, TDBEditDateTimePicker* picker, const QString& mmddyyyy)
    {
        picker->setFocus();
        Settle();
        picker->DBEdit()->setCursorPosition(0);
        QTest::keyClicks(picker->DBEdit(), mmddyyyy);
        dlg.ClientZipEB->setFocus();
        Settle();
    }
    QDate FieldDate(const char* column) { return data->absTblClient.FieldByName(column).AsDate(); }

    QList<bool> markers;
};

TEST_F(CompanySetupTest, NewCompanyRebuildsTheRowAndAFirstYearRunsTwelveMonths)
{
    data->absCompanyDB.Execute("update tblClient set CO_NAME = 'Old', OPT_BK_FIN = 1, APP_FN_CHB = 1, "
                               "CALCYR1 = '2020-01-01'");
    data->absTblClient.Refresh();
    TfrmClientInfo dlg;
    ASSERT_TRUE(dlg.bCreateOK);
    dlg.bNewDataBase = true;
    Show(dlg);
    EXPECT_EQ(dlg.windowTitle(), "Company Setup");
    EXPECT_EQ(dlg.property("helpContext").toInt(), 2003);
    const int year = QDate::currentDate().year();
    EXPECT_EQ(data->absCompanyDB.ScalarValue("select count(*) from tblClient").toInt(), 1);
    EXPECT_EQ(ClientText("CO_NAME"), "");
    for (const char* on : {"SEC_FN_CHB", "SEC_ST_CHB", "SEC_OT_CHB", "RECALC"})
        EXPECT_EQ(Client(on).toInt(), 1) << on;
    for (const char* off : {"APP_FN_CHB", "APP_ST_CHB", "APP_OT_CHB", "AUT_ST_CHB", "AUT_OT_CHB", "OPT_BK_FIN",
                            "OPT_BK_ACE", "OPT_BK_ST", "OPT_BK_OT", "SHORTYR", "SHORTYR2", "ACTIVE_SY"})
        EXPECT_EQ(Client(off).toInt(), 0) << off;
    EXPECT_EQ(ClientText("FYR_START"), QDate(year, 1, 1).toString(Qt::ISODate));
    EXPECT_EQ(ClientText("FYR_END"), QDate(year, 12, 31).toString(Qt::ISODate));
    EXPECT_EQ(ClientText("CALCYR1"), "1650-01-01");
    EXPECT_EQ(ClientText("CALCYR2"), "1650-01-01");
    EXPECT_TRUE(data->ClientInfo_NewClient);
    EXPECT_FALSE(dlg.btnOk->isEnabled());
    EXPECT_FALSE(dlg.OptFinCHB->isChecked());
    EXPECT_EQ(dlg.Label15->text(), "Tax Year " + QString::number(year));
    EXPECT_FALSE(dlg.cbShowProjections->isVisible());

    QTest::keyClicks(dlg.ClientNameEB, "Alpha Company");
    QTest::keyClicks(dlg.ClientStateEB, "ny");
    EXPECT_EQ(dlg.ClientStateEB->text(), "NY");
    EXPECT_TRUE(dlg.btnOk->isEnabled());

    // A new start: the end is twelve months later less a day, leap years included.
    const struct {
        const char* start;
        QDate end;
        const char* label;
    } starts[] = {{"03012023", QDate(2024, 2, 29), "Tax Year 2023"},
                  {"03012024", QDate(2025, 2, 28), "Tax Year 2024"},
                  {"07012022", QDate(2023, 6, 30), "Tax Year 2022"},
                  {"01012024", QDate(2024, 12, 31), "Tax Year 2024"}};
    for (const auto& s : starts) {
        TypeDate(dlg, dlg.DBEditDateTimePicker1, s.start);
        EXPECT_EQ(FieldDate("FYR_END"), s.end) << s.start;
        EXPECT_EQ(dlg.Label15->text(), s.label) << s.start;
    }
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();

    // An end the user types is kept; one that does not close a twelve-month year is pointed out.
    TypeDate(dlg, dlg.DBEditDateTimePicker2, "02042025");
    ASSERT_EQ(messages.Texts().size(), 1);
    EXPECT_TRUE(messages.Texts()[0].endsWith(
        "The Start and End of the First Year to Calculate must be a 12-month period. Please correct."));
    EXPECT_EQ(FieldDate("FYR_END"), QDate(2025, 2, 4));
    messages.Clear();
    TypeDate(dlg, dlg.DBEditDateTimePicker2, "11302024");
    ASSERT_EQ(messages.Texts().size(), 1);
    EXPECT_TRUE(messages.Texts()[0].endsWith("must cover a full 12-month period. Please correct."));
    messages.Clear();
    TypeDate(dlg, dlg.DBEditDateTimePicker2, "12312024");
    EXPECT_TRUE(messages.Texts().isEmpty());
    Screenshot(dlg, "companysetup_new");

    dlg.btnOk->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(ClientText("CO_NAME"), "Alpha Company");
    EXPECT_EQ(ClientText("CO_ST"), "NY");
    EXPECT_EQ(ClientText("FYR_START"), "2024-01-01");
    EXPECT_EQ(ClientText("FYR_END"), "2024-12-31");
    EXPECT_EQ(ClientText("YEAR_USED"), "2024-12-01");
    EXPECT_EQ(ClientText("CALCYRLAST"), "2024-12-01");
    EXPECT_EQ(Client("NEW_1ST_YR").toInt(), 0);
    EXPECT_EQ(data->absTblClient.FieldByName("TAXYEAR").AsDate().year(), 2024);
}

TEST_F(CompanySetupTest, FirstYearEndOfAFebruaryStartAtALeapDay)
{
    TfrmClientInfo dlg;
    Show(dlg);
    TypeDate(dlg, dlg.DBEditDateTimePicker1, "02292024");
    EXPECT_EQ(FieldDate("FYR_START"), QDate(2024, 2, 29));
    // The engine's fiscal year: twelve months on (28 February) less one day.
    EXPECT_EQ(FieldDate("FYR_END"), QDate(2025, 2, 27));
    dlg.reject();
}

TEST_F(CompanySetupTest, TheAmtBookGoesWithTheTaxBook)
{
    data->absCompanyDB.Execute("update tblClient set OPT_BK_TAX = 1, OPT_BK_AMT = 1");
    data->absTblClient.Refresh();
    TfrmClientInfo dlg;
    Show(dlg);
    ASSERT_TRUE(dlg.OptTaxCHB->isChecked());
    ASSERT_TRUE(dlg.OptAmtCHB->isChecked());
    EXPECT_FALSE(dlg.btnOk->isEnabled());
    dlg.OptTaxCHB->click();
    EXPECT_FALSE(dlg.OptTaxCHB->isChecked());
    EXPECT_FALSE(dlg.OptAmtCHB->isChecked());
    EXPECT_FALSE(data->absTblClient.FieldByName("OPT_BK_TAX").AsBoolean());
    EXPECT_FALSE(data->absTblClient.FieldByName("OPT_BK_AMT").AsBoolean());
    EXPECT_TRUE(dlg.btnOk->isEnabled());
    dlg.OptAmtCHB->click();
    EXPECT_TRUE(dlg.OptTaxCHB->isChecked());
    EXPECT_TRUE(dlg.OptAmtCHB->isChecked());
    EXPECT_TRUE(data->absTblClient.FieldByName("OPT_BK_TAX").AsBoolean());
    EXPECT_TRUE(data->absTblClient.FieldByName("OPT_BK_AMT").AsBoolean());
    dlg.OptAmtCHB->click();
    dlg.btnOk->click();
    EXPECT_EQ(Client("OPT_BK_TAX").toInt(), 1);
    EXPECT_EQ(Client("OPT_BK_AMT").toInt(), 0);
}

// Giving up a book saves the current asset again under the books kept (the asset's save
// marks the company for recalculation), unless the window shows the asset's own page.
TEST_F(CompanySetupTest, GivingUpABookSavesTheCurrentAssetAgain)
{
    for (int page : {0, 1}) {
        SCOPED_TRACE(page);
        host.PageIndex = page;
        data->absCompanyDB.Execute("update tblClient set OPT_BK_FIN = 1, OPT_BK_ST = 1, RECALC = 0");
        data->absTblClient.Refresh();
        if (data->absTblAssets.IsEmpty())
            AddAsset("A01", "Press");
        data->absCompanyDB.Execute("update tblClient set RECALC = 0");
        data->absTblClient.Refresh();
        TfrmClientInfo dlg;
        Show(dlg);
        ASSERT_TRUE(dlg.OptFinCHB->isChecked());
        dlg.OptFinCHB->click();
        EXPECT_TRUE(dlg.btnOk->isEnabled());
        dlg.btnOk->click();
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(Client("OPT_BK_FIN").toInt(), 0);
        EXPECT_EQ(Client("OPT_BK_ST").toInt(), 1);
        EXPECT_EQ(Client("RECALC").toInt(), page == 0 ? 1 : 0);
        EXPECT_EQ(data->absTblAssets.Tag, 0);
    }
}

TEST_F(CompanySetupTest, CancelAsksBeforeAnEditIsLost)
{
    data->absCompanyDB.Execute("update tblClient set CO_NAME = 'Kept Name'");
    data->absTblClient.Refresh();
    TfrmClientInfo dlg;
    Show(dlg);
    EXPECT_EQ(dlg.ClientNameEB->text(), "Kept Name");
    QTest::keyClicks(dlg.ClientNameEB, " Changed");
    messages.Answer(IDNO);
    dlg.btnFinished->click();
    EXPECT_TRUE(dlg.isVisible());
    ASSERT_EQ(messages.Texts().size(), 1);
    EXPECT_TRUE(messages.Texts()[0].contains("The database is in edit or insert mode."));
    messages.Answer(IDYES);
    dlg.btnFinished->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(ClientText("CO_NAME"), "Kept Name");
    EXPECT_EQ(data->absTblClient.FieldByName("CO_NAME").AsString(), "Kept Name");
    // Nothing was marked: the file has no projection row.
    EXPECT_TRUE(markers.isEmpty());
}

TEST_F(CompanySetupTest, TheProjectionBoxShowsInAProjectionCopyAndSetsTheMarker)
{
    data->absCompanyDB.Execute("insert into tblProjection (INIT_DB_NAME, DATE_CREATE, SHOW_CAPTION, PROJECTION_YEAR) "
                               "values ('Alpha Company.ozra', '2025-01-02 10:00:00', 1, '2026-01-01')");
    data->absTblProjection.Close();
    TfrmClientInfo dlg;
    Show(dlg);
    ASSERT_TRUE(dlg.cbShowProjections->isVisible());
    EXPECT_TRUE(dlg.cbShowProjections->isChecked());
    EXPECT_EQ(dlg.RzDBComboBox1->count(), 3);
    Screenshot(dlg, "companysetup_projection");
    dlg.cbShowProjections->click();
    EXPECT_TRUE(dlg.btnOk->isEnabled());
    dlg.btnOk->click();
    EXPECT_EQ(data->absCompanyDB.ScalarValue("select SHOW_CAPTION from tblProjection").toInt(), 0);
    EXPECT_EQ(markers, QList<bool>{false});
}

TEST_F(CompanySetupTest, TheCompanyRowRuleLivesWithTheDialog)
{
    EXPECT_FALSE(bool(data->absTblClient.BeforePost));
    {
        TfrmClientInfo dlg;
        EXPECT_TRUE(bool(data->absTblClient.BeforePost));
    }
    EXPECT_FALSE(bool(data->absTblClient.BeforePost));
}

} // namespace
