#include "engine/dialogs/uManualDed.h"
#include "engine/uCalcCore.h"
#include "engine/uOzraConst.h"
#include "store/uMiscUtils.h"
#include "store/uMessageService.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class Row : public ICalcRow
{
public:
    QVariant Get(const QString& c) const override { return values.value(c.toUpper()); }
    void Set(const QString& c, const QVariant& v) override { values[c.toUpper()] = v; }
    QMap<QString, QVariant> values;
};

class ManualDed : public ::testing::Test
{
protected:
    void SetUp() override
    {
        row.Set(QStringLiteral("ASSET_ID"), QStringLiteral("A-7"));
        row.Set(QStringLiteral("DESCRIPT"), QStringLiteral("Forklift"));
        CalcAssetRow = &row;
        CurrentBook = 3;
        CalcRunFlags.Cy = 2024;
        ManualDeduction = 250.5;
        ManualDedMonth = 0;
        AskManualDeduction = true;
        FinalCalcYear = true;
    }
    void TearDown() override { CalcAssetRow = nullptr; }
    Row row;
};

TEST_F(ManualDed, ShowsTheProposalAndTheBook)
{
    TfrmManualDed dlg;
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), "Annual Deduction:");
    EXPECT_EQ(dlg.BookName->text(), "Financial");
    EXPECT_EQ(dlg.edtAssetID->text(), "A-7");
    EXPECT_EQ(dlg.edtDescript->text(), "Forklift");
    EXPECT_EQ(dlg.lblYear->text(), "2024");
    EXPECT_DOUBLE_EQ(dlg.CurrentDed->value(), 250.5);
    EXPECT_EQ(dlg.CurrentDed->textFromValue(-12.5), "(12.50)");
    EXPECT_DOUBLE_EQ(dlg.CurrentDed->valueFromText("(12.50)"), -12.5);
}

TEST_F(ManualDed, DisposalMonthAsksAMonthlyDeduction)
{
    ManualDedMonth = 4;
    TfrmManualDed dlg;
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), "Monthly Deduction:");
    EXPECT_EQ(dlg.lblManualDed->text(), "The Method for this Asset is \"NONE\".\nDisposed Asset Deduction for April");
}

TEST_F(ManualDed, OkTakesTheValue)
{
    TfrmManualDed dlg;
    dlg.show();
    dlg.CurrentDed->setValue(99.25);
    dlg.btnOK->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(ManualDeduction, 99.25);
    EXPECT_TRUE(AskManualDeduction);
    EXPECT_TRUE(FinalCalcYear);
}

TEST_F(ManualDed, SkipAllAndEscapeStopFurtherQuestions)
{
    for (bool escape : {false, true}) {
        AskManualDeduction = FinalCalcYear = true;
        TfrmManualDed dlg;
        dlg.show();
        dlg.CurrentDed->setValue(10);
        if (escape)
            QTest::keyClick(&dlg, Qt::Key_Escape);
        else
            dlg.btnSkipAll->click();
        EXPECT_EQ(dlg.result(), TfrmManualDed::SkipAllResult) << escape;
        EXPECT_DOUBLE_EQ(ManualDeduction, 10);
        EXPECT_FALSE(AskManualDeduction);
        EXPECT_FALSE(FinalCalcYear);
    }
}

TEST_F(ManualDed, CloseBoxKeepsTheProposal)
{
    TfrmManualDed dlg;
    dlg.show();
    dlg.CurrentDed->setValue(77);
    dlg.close();
    EXPECT_DOUBLE_EQ(ManualDeduction, 250.5);
    EXPECT_TRUE(AskManualDeduction);
}

TEST_F(ManualDed, RegisteredDialogRunsModallyThroughTheEngine)
{
    RegisterManualDedDialog();
    // The calculation holds the busy cursor twice over when it asks.
    SetBusyCursor(crBusyPush);
    SetBusyCursor(crBusyPush);
    int depthWhileShown = -1;
    TCursorShape cursorWhileShown = TCursorShape::crHourGlass;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, [&] {
            depthWhileShown = BusyCursorDepth();
            cursorWhileShown = MessageService().Cursor();
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = dynamic_cast<TfrmManualDed*>(w); d && d->isVisible())
                    d->btnOK->click();
        });
    });
    ShowManualDeductionDialog();
    EXPECT_DOUBLE_EQ(ManualDeduction, 250.5);
    EXPECT_EQ(depthWhileShown, 1) << "showing the dialog releases one level";
    EXPECT_EQ(cursorWhileShown, TCursorShape::crHourGlass);
    EXPECT_EQ(BusyCursorDepth(), 0) << "closing lifts the busy cursor completely";
    EXPECT_EQ(MessageService().Cursor(), TCursorShape::crDefault);
    ManualDeductionDialog = nullptr;
}

} // namespace
