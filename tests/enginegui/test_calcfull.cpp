// The Calculate Full Year dialog on a real small company: the years it proposes,
// the years it refuses, a run, "&Finished", Clear, and a company it cannot calculate.
#include "store/AssetCalcFixture.h"

#include "engine/dialogs/uCalcFull.h"
#include "engine/uManualDedHost.h"
#include "engine/uOzraConst.h"
#include "store/uDialogRegistry.h"
#include "store/uMiscUtils.h"
#include "support/ScriptedShell.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

class CalcFullDialog : public AssetCalcTest
{
protected:
    void SetUp() override
    {
        AssetCalcTest::SetUp();
        data->absTblDisposals.Open();
        data->absTblAdjustments.Open();
        SetCompany(2021);
        AskManualDeduction = false;
        ResetMessageRoutine();
    }

    void AddAssets()
    {
        for (const char* id : {"A01", "A02"})
            PutAsset(id, QDate(2021, 9, 15),
                     {{"FISCALYR", 2021}, {"TAX_CLASS", "05M"}, {"LIST_PROP", "N"}, {"TABLES", true},
                      {"COST_TAX", 10000}, {"METHOD_TAX", "200DB"}, {"CONVID_TAX", "HY"}, {"LIFE_TAX", 5},
                      {"BUS_TAX", 100}});
    }

    // The company calculated through 2022 (2021 the year before).
    void CalculateThrough2022()
    {
        int first = 2021, last = 2022;
        ASSERT_TRUE(data->CalcFullYears(first, last));
        if (!data->absTblClient.Active())
            data->absTblClient.Open();
        messages.Clear();
    }

    static void Show(TfrmCalcFull& dlg)
    {
        dlg.show();
        QApplication::setActiveWindow(&dlg);
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    static void Settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    static void Leave(TfrmCalcFull& dlg, QWidget* edit)
    {
        edit->setFocus(Qt::TabFocusReason);
        Settle();
        dlg.ckSkipAll->setFocus(Qt::TabFocusReason);
        Settle();
    }

    ScriptedShell shell;
};

TEST_F(CalcFullDialog, ProposesTheYearsOfACalculatedCompany)
{
    AddAssets();
    CalculateThrough2022();
    SkipMessages = false;
    TfrmCalcFull dlg;
    Show(dlg);
    EXPECT_TRUE(dlg.bCreateOK);
    EXPECT_EQ(dlg.windowTitle(), "Calculate Full Year");
    QStringList labels;
    for (QLabel* l : dlg.findChildren<QLabel*>())
        labels << l->text();
    EXPECT_EQ(labels, (QStringList{"Calculate for year Starting:", "Ending:"}));
    EXPECT_EQ(dlg.ckSkipAll->text(), "Skip warning messages.");
    EXPECT_FALSE(dlg.ckSkipAll->isChecked());
    EXPECT_EQ(dlg.btnCalculate->text(), "Calculate Now");
    EXPECT_EQ(dlg.btnClear->text(), "Clear");
    EXPECT_EQ(dlg.btnCancel->text(), "Cancel");
    EXPECT_EQ(dlg.numedtStartYear->minimum(), 1950);
    EXPECT_EQ(dlg.numedtStartYear->maximum(), 3000);
    EXPECT_EQ(dlg.numedtStartYear->value(), 2022);
    EXPECT_EQ(dlg.numedtEndYear->value(), 2022);
    EXPECT_TRUE(dlg.btnCalculate->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), dlg.numedtStartYear);
    EXPECT_TRUE(data->ConvenIdCheck);
    EXPECT_EQ(data->_ShortYrGroup, -1);
    EXPECT_EQ(BusyCursorDepth(), 0);
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();

    const QString png = QDir(TestHome::outputDir()).filePath("calcfull_dialog.png");
    EXPECT_TRUE(dlg.grab().save(png));

    dlg.ckSkipAll->click();
    EXPECT_TRUE(SkipMessages);
    dlg.reject();
}

TEST_F(CalcFullDialog, CalculateRunsTheYearsAndCancelBecomesFinished)
{
    AddAssets();
    {
        tdb::Table& c = data->absTblClient;
        c.Edit();
        c.FieldByName("OPT_BK_FIN").SetAsBoolean(false);
        c.Post();
    }
    TfrmCalcFull dlg;
    Show(dlg);
    // Never calculated: the first year is proposed and any range is taken.
    EXPECT_EQ(dlg.numedtStartYear->value(), 2021);
    dlg.numedtEndYear->setValue(2023);
    dlg.btnCalculate->click();
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
    EXPECT_DOUBLE_EQ(Column("A01", "DED1_TAX"), 1920);
    EXPECT_DOUBLE_EQ(Column("A01", "AccumEnd_TAX"), 7120);
    EXPECT_EQ(dlg.btnCancel->text(), "&Finished");
    for (QWidget* w : std::initializer_list<QWidget*>{dlg.numedtStartYear, dlg.numedtEndYear, dlg.ckSkipAll,
                                                      dlg.btnCalculate, dlg.btnClear, dlg.btnCancel})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_FALSE(data->ConsDisabled());
    EXPECT_TRUE(dlg.isVisible());

    // A calculation that switched a book on does not keep it past the dialog.
    data->absCompanyDB.Execute("update tblClient set OPT_BK_FIN = 1");
    dlg.btnCancel->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_FALSE(data->absTblClient.Active());
    EXPECT_EQ(data->absCompanyDB.ScalarValue("select OPT_BK_FIN from tblClient").toInt(), 0);
    EXPECT_EQ(data->absCompanyDB.ScalarValue("select CALCYR1 from tblClient").toDate(), QDate(2023, 1, 1));
}

// Asks for a manual deduction while the run is under way and tries to close the dialog then.
class ClosingDuringTheRun : public IManualDeductionDialog
{
public:
    explicit ClosingDuringTheRun(TfrmCalcFull& dlg) : dlg(dlg), previous(ManualDeductionDialog)
    {
        ManualDeductionDialog = this;
    }
    ~ClosingDuringTheRun() override { ManualDeductionDialog = previous; }
    void ShowModal() override
    {
        ++asked;
        ManualDeduction = 500;
        dlg.close();
        QTest::keyClick(&dlg, Qt::Key_Escape);
        stillOpen = stillOpen && dlg.isVisible();
        controlsOff = !dlg.btnCalculate->isEnabled() && !dlg.btnCancel->isEnabled() && !dlg.numedtStartYear->isEnabled();
    }
    TfrmCalcFull& dlg;
    IManualDeductionDialog* previous;
    int asked = 0;
    bool stillOpen = true;
    bool controlsOff = false;
};

TEST_F(CalcFullDialog, TheDialogStaysWhileTheRunIsUnderWay)
{
    PutAsset("M1", QDate(2021, 9, 15),
             {{"FISCALYR", 2021}, {"TAX_CLASS", "05M"}, {"LIST_PROP", "N"}, {"COST_TAX", 3000},
              {"METHOD_TAX", "NONE"}, {"CONVID_TAX", "HY"}, {"LIFE_TAX", 5}, {"BUS_TAX", 100}});
    TfrmCalcFull dlg;
    Show(dlg);
    ClosingDuringTheRun manual(dlg);
    dlg.btnCalculate->click();
    EXPECT_EQ(manual.asked, 1);
    EXPECT_TRUE(manual.stillOpen);
    EXPECT_TRUE(manual.controlsOff);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_DOUBLE_EQ(Column("M1", "DED1_TAX"), 500);
    EXPECT_EQ(dlg.btnCancel->text(), "&Finished");
    dlg.close();
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(CalcFullDialog, AStartYearThatSkipsYearsIsRefused)
{
    AddAssets();
    CalculateThrough2022();
    TfrmCalcFull dlg;
    Show(dlg);
    const QString refusal =
        "You can not skip years. Last calculation year was 2022.\rYou may calculate for 2021, 2022 or 2023";
    for (int start : {2020, 2024}) {
        messages.Clear();
        dlg.numedtStartYear->setValue(start);
        dlg.numedtEndYear->setValue(2025);
        dlg.btnCalculate->setEnabled(true);
        dlg.btnCalculate->click();
        EXPECT_EQ(messages.Texts(), QStringList{refusal}) << start;
        EXPECT_EQ(dlg.numedtStartYear->value(), 2022) << start;
        EXPECT_EQ(dlg.numedtEndYear->value(), 2021) << start;
        EXPECT_FALSE(dlg.btnCalculate->isEnabled());
        EXPECT_EQ(dlg.btnCancel->text(), "Cancel");
    }
    EXPECT_DOUBLE_EQ(Column("A01", "DED1_TAX"), 3200);
    dlg.reject();
}

TEST_F(CalcFullDialog, LeavingAYearEditRaisesTheEndYearAndChecksTheStart)
{
    AddAssets();
    CalculateThrough2022();
    TfrmCalcFull dlg;
    Show(dlg);

    // An end year below the start year becomes the start year.
    dlg.numedtStartYear->setValue(2023);
    dlg.numedtEndYear->setValue(2021);
    Leave(dlg, dlg.numedtEndYear);
    EXPECT_EQ(dlg.numedtStartYear->value(), 2023);
    EXPECT_EQ(dlg.numedtEndYear->value(), 2023);
    EXPECT_TRUE(dlg.btnCalculate->isEnabled());
    EXPECT_TRUE(messages.Texts().isEmpty());

    // A start year that skips years: the warning, the years that may be calculated, and the
    // focus back on the start year.
    dlg.numedtStartYear->setValue(2025);
    Leave(dlg, dlg.numedtStartYear);
    EXPECT_EQ(messages.Texts().size(), 1);
    EXPECT_EQ(dlg.numedtStartYear->value(), 2022);
    EXPECT_EQ(dlg.numedtEndYear->value(), 2022);
    EXPECT_FALSE(dlg.btnCalculate->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), dlg.numedtStartYear);
    dlg.reject();
}

TEST_F(CalcFullDialog, ClearLeavesTheDialogOpenWithFreshYears)
{
    AddAssets();
    CalculateThrough2022();
    TfrmCalcFull dlg;
    Show(dlg);
    EXPECT_EQ(dlg.numedtStartYear->value(), 2022);
    ManualDeduction = 12;
    messages.Answer(IDYES);
    dlg.btnClear->click();
    ASSERT_EQ(messages.Texts().size(), 1);
    EXPECT_TRUE(messages.Texts()[0].startsWith("***** NOTICE *****")) << messages.Texts()[0].toStdString();
    EXPECT_DOUBLE_EQ(ManualDeduction, 0);
    EXPECT_DOUBLE_EQ(Column("A01", "ACCUM_TAX"), 0);
    EXPECT_EQ(dlg.numedtStartYear->value(), 2021);
    EXPECT_EQ(dlg.numedtEndYear->value(), 2021);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.btnClear->isEnabled());
    EXPECT_FALSE(data->ConsDisabled());
    EXPECT_TRUE(host.Calls.contains("CheckLock(true)"));

    // Declined, nothing is cleared and the dialog comes back all the same.
    host.Calls.clear();
    messages.Answer(IDNO);
    dlg.btnClear->click();
    EXPECT_TRUE(dlg.btnCalculate->isEnabled());
    EXPECT_TRUE(host.Calls.contains("CheckLock(true)"));
    dlg.reject();
}

TEST_F(CalcFullDialog, ACompanyWithoutAssetsIsToldAndTheDialogClosesItself)
{
    RegisterCalcFullDialog();
    ASSERT_TRUE(Dialogs().CalcFullYears);
    Dialogs().CalcFullYears();  // returns once the dialog has closed itself
    EXPECT_EQ(messages.Texts(),
              QStringList{"The assets table is empty.\rPlease enter one or more assets and then calculate."});
    EXPECT_EQ(BusyCursorDepth(), 0);
    EXPECT_FALSE(data->absTblClient.Active());
    Dialogs().CalcFullYears = nullptr;
}

} // namespace
