// The company's next year in the real main window, on a new company made with File > New
// (first year 1 January to 31 December 2025): after a short year from the calendar year to a
// July fiscal year the Calculate dialog and a new asset are in 2026, not in the short year's
// 2025; and a calendar company calculated to 2026 takes its short year in 2026 from the Short
// Year dialog. On the shipped sample, Verify Data moves no stored fiscal year.
#include "AssetEntryTesting.h"

#include "engine/dialogs/uCalcFull.h"
#include "mainwindow/shell/uCalcShortYr.h"
#include "mainwindow/shell/uClientInfo.h"
#include "platform/widgets/RadioGroup.h"

#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <functional>
#include <cmath>
#include <memory>

namespace {

// Acts on the next modal window of type T once it is up.
template <class T>
void WhenModal(std::function<void(T*)> act, int* seen)
{
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act, seen, tries] {
        if (auto* dlg = dynamic_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            ++*seen;
            act(dlg);
        } else if (++*tries > 3000) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

class NextYear : public AssetEntry
{
protected:
    void SetUp() override
    {
        AssetEntry::SetUp();
        RegisterCalcFullDialog();
        SkipMessages = true;
    }
    // File > New, the Company Setup of the new company given its first year.
    void NewCompanyOf2025(TNewMain& w)
    {
        w.resize(1200, 760);
        w.show();
        QApplication::setActiveWindow(&w);
        AppProps()->DocPath = home.path();
        const QString created = home.file("Books 2025.ozra");
        w.SaveFileDialog = [created](const QString&, const QString&) { return created; };
        int seen = 0;
        WhenModal<TfrmClientInfo>(
            [](TfrmClientInfo* dlg) {
                QTest::keyClicks(dlg->ClientNameEB, "Books 2025");
                tdb::Table& c = ZelqData()->absTblClient;
                if (c.State() == tdb::DataSetState::Browse)
                    c.Edit();
                c.FieldByName("FYR_START").SetAsDate(QDate(2025, 1, 1));
                c.FieldByName("FYR_END").SetAsDate(QDate(2025, 12, 31));
                Settle();
                dlg->btnOk->click();
            },
            &seen);
        w.Command("New1")->trigger();
        Settle();
        ASSERT_EQ(seen, 1);
        ASSERT_EQ(w.FrontLayer(), w.MainPanel()) << messages.Texts().join("\n").toStdString();
        ASSERT_EQ(ZelqData()->absCompanyDB.FileName(), created);
        w.activateWindow();
        messages.Clear();
    }
    // A new 05M asset of 10,000 typed and saved.
    QString Machine(TNewMain& w, const QString& description, const QDate& serv)
    {
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        NewAsset(w, description, serv, "05m");
        Show(w, 3);
        Type(Editor(w, "dbnumedtTaxCost"), "10000", Editor(w, "dbnumedtTaxLife"));
        const QString id = Assets().FieldByName("ASSET_ID").AsString();
        messages.Clear();
        Button(w, "btnSave")->click();
        Settle();
        EXPECT_EQ(Assets().State(), tdb::DataSetState::Browse) << messages.Texts().join("\n").toStdString();
        return id;
    }
    // Calculate > Short Year: a change from the calendar year to a fiscal year ending on `end`.
    void ShortYearToFiscal(TNewMain& w, const QDate& end, const QString& taxYear)
    {
        int seen = 0;
        QStringList offered;
        WhenModal<TfrmCalcShortYear>(
            [&](TfrmCalcShortYear* dlg) {
                offered = dlg->grpTaxYear->Items();
                dlg->grpRange->Button(TfrmCalcShortYear::CalendarToFiscal)->click();
                Settle();
                dlg->dtpCyToFy->setDate(end);
                Settle();
                dlg->btnCalculate->click();
                Settle();
                if (dlg->isVisible())
                    dlg->reject();
            },
            &seen);
        w.Command("ShortYear1")->trigger();
        Settle();
        ASSERT_EQ(seen, 1);
        EXPECT_EQ(offered.value(0).trimmed(), taxYear);
    }
    // Calculate > Full Year: the years it proposes, then the years typed and calculated.
    std::pair<int, int> FullYear(TNewMain& w, int first = 0, int last = 0)
    {
        int seen = 0;
        std::pair<int, int> proposed;
        WhenModal<TfrmCalcFull>(
            [&](TfrmCalcFull* dlg) {
                proposed = {dlg->numedtStartYear->value(), dlg->numedtEndYear->value()};
                Shot(*dlg, QStringLiteral("nextyear-calculate-%1").arg(proposed.first));
                if (first != 0) {
                    dlg->numedtEndYear->setValue(last);
                    dlg->numedtStartYear->setValue(first);
                }
                dlg->btnCalculate->click();
                Settle();
                if (dlg->isVisible())
                    dlg->reject();
            },
            &seen);
        w.Command("FullYear1")->trigger();
        Settle();
        EXPECT_EQ(seen, 1);
        return proposed;
    }
    QDate ClientDate(const char* column)
    {
        return QDate::fromString(Sql(QStringLiteral("select %1 from tblClient").arg(column)).toString().left(10),
                                 Qt::ISODate);
    }
};

} // namespace

TEST_F(NextYear, AfterACalendarToFiscalShortYearTheNextYearIsItsOwn)
{
    TZelqData data;
    TNewMain w;
    ASSERT_NO_FATAL_FAILURE(NewCompanyOf2025(w));
    const QString march = Machine(w, "Lathe", QDate(2025, 3, 1));
    ShortYearToFiscal(w, QDate(2025, 6, 30), "2025");
    EXPECT_EQ(ClientDate("SHORTYRST"), QDate(2025, 1, 1));
    EXPECT_EQ(ClientDate("SHORTYREN"), QDate(2025, 6, 30));
    EXPECT_EQ(ClientDate("FYR_START"), QDate(2025, 7, 1));
    EXPECT_EQ(StoredText("FISCALYR", march).toInt(), 2025);

    // The first fiscal year, 7/1/2025 - 6/30/2026, is 2026.
    EXPECT_EQ(FullYear(w), std::make_pair(2026, 2026));
    EXPECT_EQ(ClientDate("CALCYR1").year(), 2026);
    Shot(w, "nextyear-after-short-year");
    const QString september = Machine(w, "Press", QDate(2025, 9, 1));
    const QString february = Machine(w, "Drill", QDate(2026, 2, 1));
    EXPECT_EQ(Stored("FISCALYR", september), 2026);
    EXPECT_EQ(Stored("FISCALYR", february), 2026);
    // Fiscal 2026: the new assets' first year (20%); the short year's asset, 3 of 12 months of
    // 40% in the short year (1,000), takes 40% of the 9,000 left.
    EXPECT_EQ(FullYear(w), std::make_pair(2026, 2026));
    EXPECT_DOUBLE_EQ(Stored("DED1_TAX", february), 2000.00);
    EXPECT_DOUBLE_EQ(Stored("SYDED_TAX", march), 1000.00);
    EXPECT_DOUBLE_EQ(Stored("DED1_TAX", march), 3600.00);
    // Opened again, the Short Year dialog offers the short year's 2025 and the next year's 2026.
    int seen = 0;
    QStringList offered;
    WhenModal<TfrmCalcShortYear>(
        [&](TfrmCalcShortYear* dlg) {
            offered = dlg->grpTaxYear->Items();
            dlg->reject();
        },
        &seen);
    w.Command("ShortYear1")->trigger();
    Settle();
    EXPECT_EQ(offered, (QStringList{" 2025", " 2026"}));
}

// A calendar company moves on to its next year by calculating it (Calculate > Full Year); the
// short year that changes it to a fiscal year is then taken in that year.
TEST_F(NextYear, ACalendarCompanyCalculatedTo2026TakesItsShortYearIn2026)
{
    TZelqData data;
    TNewMain w;
    ASSERT_NO_FATAL_FAILURE(NewCompanyOf2025(w));
    const QString id = Machine(w, "Lathe", QDate(2025, 3, 1));
    EXPECT_EQ(FullYear(w), std::make_pair(2025, 2025));
    EXPECT_EQ(FullYear(w, 2026, 2026), std::make_pair(2025, 2025));
    EXPECT_EQ(ClientDate("CALCYR1").year(), 2026);
    EXPECT_DOUBLE_EQ(Stored("DED1_TAX", id), 3200.00);
    const QString april = Machine(w, "Mill", QDate(2026, 4, 1));
    ShortYearToFiscal(w, QDate(2026, 6, 30), "2026");
    EXPECT_EQ(ClientDate("SHORTYRST"), QDate(2026, 1, 1));
    EXPECT_EQ(ClientDate("SHORTYREN"), QDate(2026, 6, 30));
    EXPECT_EQ(ClientDate("SHORTYEAR").year(), 2026);
    EXPECT_EQ(ClientDate("FYR_START"), QDate(2026, 7, 1));
    EXPECT_EQ(ClientDate("FYR_END"), QDate(2027, 6, 30));
    EXPECT_EQ(Stored("FISCALYR", april), 2026);
    // The short year takes the place of the calendar year 2026: 2025's asset gets half of its
    // second year (32%), the new one 3 of 12 months of 40%.
    EXPECT_DOUBLE_EQ(Stored("SYDED_TAX", id), 1600.00);
    EXPECT_DOUBLE_EQ(Stored("SYDED_TAX", april), 1000.00);
    EXPECT_EQ(FullYear(w), std::make_pair(2027, 2027));
}

// Verify Data on the shipped sample as stored: every asset's stored fiscal year is the one
// the rule gives, so none is moved.
TEST_F(NextYear, VerifyDataMovesNoFiscalYearOfTheSample)
{
    TZelqData data;
    TNewMain w;
    Start(w);
    const auto before = ZelqData()->absCompanyDB.Rows("select ASSET_ID, FISCALYR from tblAssets order by ASSET_ID");
    ASSERT_EQ(before.size(), 32u);
    w.Command("VerifyData1")->trigger();
    Settle();
    const auto after = ZelqData()->absCompanyDB.Rows("select ASSET_ID, FISCALYR from tblAssets order by ASSET_ID");
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(after[i][1].toInt(), before[i][1].toInt()) << before[i][0].toString().toStdString();
    EXPECT_EQ(Sql("select FISCALYR from tblAssets where ASSET_ID = '00001'").toInt(), 2014);
}
