// Entering and looking at assets in the real window on the shipped sample company: what a
// new asset's class, method and books default to, the costs and Section 179 amounts the
// Tax book carries into the other books, land, and the figures that looking at an asset,
// Verify Data, Copy and a one-column mass edit leave as they are.
#include "AssetEntryTesting.h"
#include "support/ModalDialogs.h"

#include "engine/uManualDedHost.h"
#include "engine/uOzraConst.h"
#include "engine/uTaxYear.h"
#include "mainwindow/asset/uDeprMethod.h"
#include "mainwindow/asset/uGeneralPage.h"
#include "mainwindow/asset/uHowManyAssetCopies.h"
#include "platform/data/Field.h"
#include "platform/data/Table.h"
#include "platform/widgets/DBEditors.h"
#include "store/uAssetFields.h"
#include "tools/massedit/uMassEditRun.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <map>
#include <memory>

TEST_F(AssetEntry, ShowingTheMultiBookPageOfASavedAssetWritesNothing)
{
    TZelqData data;
    TNewMain w;
    Start(w);
    for (const char* id : {"00025", "00001", "00020"}) {
        Select(w, id);
        Show(w, 2);
        const QVariantList before = Row(id);
        ASSERT_FALSE(before.isEmpty()) << id;
        Show(w, 3);
        EXPECT_EQ(Assets().State(), tdb::DataSetState::Browse) << id;
        EXPECT_EQ(Row(id), before) << id;
        Show(w, 2);
        EXPECT_EQ(Row(id), before) << id;
    }
    EXPECT_DOUBLE_EQ(Stored("ITC_TAKEN", "00025"), 0);
    EXPECT_DOUBLE_EQ(Stored("BASIS_TAX", "00025"), 12800);
    EXPECT_DOUBLE_EQ(Stored("BASIS_AMT", "00025"), 12800);
    Shot(w, "assetentry-multibook-00025");
}

TEST_F(AssetEntry, VerifyDataLeavesTheCreditAndBasesOfEveryAssetAsTheyAre)
{
    TZelqData data;
    TNewMain w;
    Start(w);
    // The sample's older assets (1979, 1985, 1986) carry the "no credit" election a new asset
    // gets, so checking them takes no credit off their bases either.
    const QString figures = "select ASSET_ID, ITC_TAKEN, BASIS_TAX, BASIS_AMT, BASIS_FIN, BASIS_ACE, BASIS_ST, "
                            "BASIS_OT from tblAssets order by ASSET_ID";
    const auto before = ZelqData()->absCompanyDB.Rows(figures);
    ASSERT_GT(before.size(), 30u);
    w.Command("VerifyData1")->trigger();
    Settle();
    const auto after = ZelqData()->absCompanyDB.Rows(figures);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(after[i], before[i]) << before[i].value(0).toString().toStdString();
}

TEST_F(AssetEntry, ACopyOfTheOfficeBuildingKeepsItsBasisInEveryBook)
{
    TZelqData data;
    TNewMain w;
    Start(w);
    Select(w, "00001");
    Show(w, 2);
    ASSERT_EQ(Assets().FieldByName("ASSET_ID").AsString(), "00001");
    OnModal([](QWidget& dialog) {
        auto* d = qobject_cast<TfmHowManyAssetCopies*>(&dialog);
        ASSERT_TRUE(d);
        d->edtspnHowManyCopies->setValue(1);
        d->btnCopyNow->click();
    });
    Button(w, "btnCopy")->click();
    Settle();
    ASSERT_TRUE(messages.Texts().contains("1 copy of asset 00001 made.")) << messages.Texts().join("\n").toStdString();
    const QString copy = Sql("select ASSET_ID from tblAssets order by rowid desc limit 1").toString();
    ASSERT_NE(copy, "00001");
    // Cost 850,000 less the land's 150,000, no Section 179 and no credit for a 2015 building.
    for (const char* x : kSfx) {
        EXPECT_DOUBLE_EQ(Stored(QStringLiteral("BASIS_") + x, copy), 700000) << x;
        EXPECT_DOUBLE_EQ(Stored(QStringLiteral("BASIS_") + x, copy), Stored(QStringLiteral("BASIS_") + x, "00001")) << x;
        EXPECT_DOUBLE_EQ(Stored(QStringLiteral("COST_") + x, copy), 850000) << x;
    }
    EXPECT_DOUBLE_EQ(Stored("ITC_TAKEN", copy), 0);
}

TEST_F(AssetEntry, AMassEditOfOneColumnChangesThatColumnAlone)
{
    TZelqData data;
    TNewMain w;
    Start(w);
    QStringList ids;
    for (int i = 3; i <= 12; ++i)
        ids << QString("%1").arg(i, 5, 10, QLatin1Char('0'));
    std::vector<tdb::Bookmark> targets;
    for (const QString& id : ids) {
        ASSERT_TRUE(Assets().Locate("ASSET_ID", id)) << id.toStdString();
        targets.push_back(Assets().GetBookmark());
    }
    std::map<QString, QVariantList> before;
    for (const QString& id : ids)
        before[id] = Row(id);
    const QStringList columns = ZelqData()->absCompanyDB.ColumnNames("tblAssets");
    const int lifeSt = int(columns.indexOf("LIFE_ST"));
    ASSERT_GE(lifeSt, 0);

    TMassEditChange change;
    change.Column = "LIFE_ST";
    change.Kind = TMassEditChange::TKind::Number;
    change.NewValue = 9;
    EXPECT_EQ(ApplyMassChange(*ZelqData(), change, targets), 10);

    for (const QString& id : ids) {
        QVariantList want = before[id];
        want[lifeSt] = 9.0;
        const QVariantList got = Row(id);
        ASSERT_EQ(got.size(), want.size());
        for (int c = 0; c < got.size(); ++c)
            if (c == lifeSt)
                EXPECT_DOUBLE_EQ(got[c].toDouble(), 9) << id.toStdString();
            else
                EXPECT_EQ(got[c], want[c]) << id.toStdString() << " " << columns[c].toStdString();
    }
}

// Every asset of the sample changed by a mass edit of its service date, a book's method or
// a life stores what the same change stores made one asset at a time through the asset
// table with the record rules attached (each asset's edit, its fiscal year, the bases the
// column feeds recomputed, the post past the rules).
TEST_F(AssetEntry, AMassEditStoresWhatTheSameChangeOneAssetAtATimeStores)
{
    TZelqData data;
    TNewMain w;
    Start(w);
    struct Case { const char* column; TMassEditChange::TKind kind; QVariant value; };
    const Case cases[] = {{"SERV_DATE", TMassEditChange::TKind::Date, QDate(2016, 3, 15)},
                          {"SERV_DATE", TMassEditChange::TKind::Date, QDate(1985, 7, 1)},
                          {"METHOD_AMT", TMassEditChange::TKind::Text, QString("150DB")},
                          {"LIFE_TAX", TMassEditChange::TKind::Number, 9}};
    const char* const sfx[6] = {"TAX", "AMT", "FIN", "ACE", "ST", "OT"};
    tdb::Table& a = Assets();
    tdb::Database& db = ZelqData()->absCompanyDB;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " " + c.value.toString().toStdString());
        const std::vector<tdb::Bookmark> targets = MassEditTargets(a, {});
        ASSERT_GT(targets.size(), 30u);
        const QString column = QString::fromLatin1(c.column);
        const bool serv = column == "SERV_DATE";
        // One asset at a time, in a transaction given back afterwards.
        std::vector<QVariantList> want;
        {
            tdb::Transaction tx(db);
            ZelqData()->fImporting = true;
            for (const tdb::Bookmark& b : targets) {
                a.GotoBookmark(b);
                a.Edit();
                a.FieldByName(column).SetValue(c.value);
                // The tax year of the date, as leaving the service date writes it.
                if (serv)
                    a.FieldByName("FISCALYR").SetAsFloat(TaxYearOf(*ZelqData(), c.value.toDate()));
                for (int k = 1; k <= 6; ++k) {
                    const QString x = sfx[k - 1];
                    if (!serv && column != "METHOD_" + x)
                        continue;
                    auto num = [&](const QString& f) { return a.FieldByName(f).AsFloat(); };
                    ZelqData()->UpDateBasis(a.FieldByName("METHOD_" + x).AsString(), k, true, num("BUS_" + x),
                                            num("INV_" + x), num("COST_" + x), num("SEC179" + x), true);
                }
                a.Post();
            }
            ZelqData()->fImporting = false;
            for (const QVariantList& r : db.Rows("select * from tblAssets order by ASSET_ID"))
                want.push_back(r);
            tx.Rollback();
            a.Refresh();
        }
        TMassEditChange change;
        change.Column = column;
        change.Kind = c.kind;
        change.NewValue = c.value;
        EXPECT_EQ(ApplyMassChange(*ZelqData(), change, MassEditTargets(a, {})), int(targets.size()));
        const std::vector<QVariantList> got = [&] {
            std::vector<QVariantList> rows;
            for (const QVariantList& r : db.Rows("select * from tblAssets order by ASSET_ID"))
                rows.push_back(r);
            return rows;
        }();
        ASSERT_EQ(got.size(), want.size());
        const QStringList columns = db.ColumnNames("tblAssets");
        int differing = 0;
        for (size_t i = 0; i < got.size(); ++i)
            for (int k = 0; k < got[i].size(); ++k)
                if (got[i][k] != want[i].value(k) && ++differing <= 10)
                    ADD_FAILURE() << got[i].value(0).toString().toStdString() << " " << columns.value(k).toStdString()
                                  << ": " << got[i][k].toString().toStdString() << " instead of "
                                  << want[i].value(k).toString().toStdString();
        EXPECT_EQ(differing, 0);
    }
}

TEST_F(AssetEntry, ANewAssetTakesTheMethodLivesAndConventionsItsClassGives)
{
    struct Case
    {
        const char* cls;
        const char* amtType;  // as the user picks it; empty: the new asset's own
        const char* method;
        double life;
        const char* convention;
        const char* amtMethod;
        double amtLife;
    };
    const Case cases[] = {
        {"05m", "", "200DB", 5, "HY", "150DB", 5},
        {"07m", "", "200DB", 7, "HY", "150DB", 7},
        {"nr", "PP", "NRP", 39, "MM", "NRP", 39},  // the type the sample's buildings carry
    };
    TZelqData data;
    TNewMain w;
    Start(w);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        messages.Clear();
        NewAsset(w, QString("New ") + c.cls, QDate(2024, 6, 3), c.cls, c.amtType);
        const QString id = Assets().FieldByName("ASSET_ID").AsString();
        EXPECT_EQ(Assets().FieldByName("METHOD_TAX").AsString(), c.method);
        Show(w, 3);
        Type(Editor(w, "dbnumedtTaxCost"), "10000", Editor(w, "dbnumedtTaxLife"));
        Shot(w, QString("assetentry-new-%1").arg(c.cls));
        Button(w, "btnSave")->click();
        Settle();
        ASSERT_EQ(Assets().State(), tdb::DataSetState::Browse) << messages.Texts().join("\n").toStdString();
        EXPECT_EQ(Refusals(), "");
        EXPECT_EQ(StoredText("METHOD_TAX", id), c.method);
        EXPECT_DOUBLE_EQ(Stored("LIFE_TAX", id), c.life);
        EXPECT_EQ(StoredText("METHOD_AMT", id), c.amtMethod);
        EXPECT_DOUBLE_EQ(Stored("LIFE_AMT", id), c.amtLife);
        for (const char* x : kSfx) {
            EXPECT_DOUBLE_EQ(Stored(QStringLiteral("COST_") + x, id), 10000) << x;
            const QString method = StoredText(QStringLiteral("METHOD_") + x, id);
            EXPECT_FALSE(method.isEmpty()) << x;
            if (method != "SL")
                EXPECT_EQ(StoredText(QStringLiteral("CONVID_") + x, id).trimmed(), c.convention) << x << " " << method.toStdString();
        }
    }
}

TEST_F(AssetEntry, ANegativeCostIsRefusedAndTheCorrectedTaxCostReachesEveryBook)
{
    TZelqData data;
    TNewMain w;
    Start(w);
    NewAsset(w, "Welder", QDate(2024, 6, 3), "07m");
    const QString id = Assets().FieldByName("ASSET_ID").AsString();
    Show(w, 3);
    QWidget* taxCost = Editor(w, "dbnumedtTaxCost");
    QWidget* taxLife = Editor(w, "dbnumedtTaxLife");
    Type(taxCost, "-60000", taxLife);
    for (const char* x : kSfx)
        EXPECT_DOUBLE_EQ(Assets().FieldByName(QStringLiteral("COST_") + x).AsFloat(), -60000) << x;
    Button(w, "btnSave")->click();
    Settle();
    EXPECT_EQ(Assets().State(), tdb::DataSetState::Insert);
    EXPECT_TRUE(messages.Texts().join("\n").contains("The Cost in the TAX Book cannot be negative. Please correct."))
        << messages.Texts().join("\n").toStdString();
    EXPECT_TRUE(Row(id).isEmpty());

    messages.Clear();
    Type(taxCost, "60000", taxLife);
    for (const char* x : kSfx)
        EXPECT_DOUBLE_EQ(Assets().FieldByName(QStringLiteral("COST_") + x).AsFloat(), 60000) << x;
    // A book given its own cost keeps it when the Tax cost changes again.
    Type(Editor(w, "dbnumedtFinCost"), "55000", taxLife);
    Type(taxCost, "61000", taxLife);
    Button(w, "btnSave")->click();
    Settle();
    ASSERT_EQ(Assets().State(), tdb::DataSetState::Browse) << messages.Texts().join("\n").toStdString();
    for (const char* x : kSfx)
        EXPECT_DOUBLE_EQ(Stored(QStringLiteral("COST_") + x, id), QLatin1String(x) == QLatin1String("FIN") ? 55000 : 61000)
            << x;
}

TEST_F(AssetEntry, LandIsEnteredAndCalculatedWithoutAQuestionAndIsNoSection179Property)
{
    TZelqData data;
    TNewMain w;
    Start(w);
    const int year1 = 2024;
    // The cost of the year's Section 179 property as the company row holds it after the save
    // when the land does not count: the same, or nothing in a year the totals start with it.
    const double costTotal =
        Sql("select YEAR1 from tblClient").toInt() == year1 ? Sql("select COSTTOTAL1 from tblClient").toDouble() : 0;
    Show(w, 2);
    AddBlank(w);
    ASSERT_EQ(Assets().State(), tdb::DataSetState::Insert);
    TGeneralPage& g = *w.GeneralPage();
    Type(g.dbedtDescription, "Land - 1200 Industrial Pkwy", g.VendorEdit);
    Assets().FieldByName("SERV_DATE").SetAsDate(QDate(year1, 6, 3));
    const QString id = Assets().FieldByName("ASSET_ID").AsString();
    Show(w, 3);
    Type(Editor(w, "btnEditTaxMethod"), "NONE", Editor(w, "dbnumedtTaxCost"));
    Type(Editor(w, "dbnumedtTaxCost"), "300000", Editor(w, "dbnumedtTaxLife"));
    Shot(w, "assetentry-land");
    Button(w, "btnSave")->click();
    Settle();
    ASSERT_EQ(Assets().State(), tdb::DataSetState::Browse) << messages.Texts().join("\n").toStdString();
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
    for (const char* x : kSfx) {
        EXPECT_EQ(StoredText(QStringLiteral("METHOD_") + x, id), "NONE") << x;
        EXPECT_DOUBLE_EQ(Stored(QStringLiteral("LIFE_") + x, id), 0) << x;
    }
    EXPECT_TRUE(StoredText("TAX_CLASS", id).trimmed().isEmpty());
    // Not Section 179 property: the year's cost of such property (Display Totals, Form 4562
    // line 2) is what it was.
    EXPECT_EQ(Sql("select YEAR1 from tblClient").toInt(), year1);
    EXPECT_DOUBLE_EQ(Sql("select COSTTOTAL1 from tblClient").toDouble(), costTotal);

    // Calculated without a question, and nothing deducted.
    CountingManualDeduction dialog;
    AskManualDeduction = true;
    int first = year1, last = year1;
    EXPECT_TRUE(ZelqData()->CalcFullYears(first, last));
    AskManualDeduction = false;
    EXPECT_FALSE(dialog.asked.contains(id)) << dialog.asked.join(",").toStdString();
    for (const char* x : kSfx)
        EXPECT_DOUBLE_EQ(Stored(QStringLiteral("DED1_") + x, id), 0) << x;
}

TEST_F(AssetEntry, TheTaxSection179AmountReachesTheBooksTheCompanyUsesSection179In)
{
    // Financial and State use Section 179, Other does not.
    Prepare({"update tblClient set SEC_FN_CHB = 1, SEC_ST_CHB = 1, SEC_OT_CHB = 0"});
    TZelqData data;
    TNewMain w;
    Start(w);
    NewAsset(w, "Machining center", QDate(2024, 6, 3), "07m");
    const QString id = Assets().FieldByName("ASSET_ID").AsString();
    Show(w, 3);
    QWidget* taxLife = Editor(w, "dbnumedtTaxLife");
    Type(Editor(w, "dbnumedtTaxCost"), "250000", taxLife);
    Type(Editor(w, "dbnumedtTaxSec179"), "50000", taxLife);
    // Corrected: the books that took the first amount take the new one.
    Type(Editor(w, "dbnumedtTaxSec179"), "100000", taxLife);
    Button(w, "btnSave")->click();
    Settle();
    ASSERT_EQ(Assets().State(), tdb::DataSetState::Browse) << messages.Texts().join("\n").toStdString();
    const struct { const char* x; double sec179, basis; } want[] = {
        {"TAX", 100000, 150000}, {"AMT", 100000, 150000}, {"FIN", 100000, 150000},
        {"ACE", 0, 250000},      {"ST", 100000, 150000},  {"OT", 0, 250000},
    };
    for (const auto& b : want) {
        EXPECT_DOUBLE_EQ(Stored(QStringLiteral("SEC179") + b.x, id), b.sec179) << b.x;
        EXPECT_DOUBLE_EQ(Stored(QStringLiteral("BASIS_") + b.x, id), b.basis) << b.x;
    }
}


TEST_F(AssetEntry, A1984AcrsAssetKeepingTheAceBookSavesWithItsAceConventionShown)
{
    TZelqData data;
    TNewMain w;
    Start(w);
    ASSERT_TRUE(ZelqData()->absTblClient.FieldByName("OPT_BK_ACE").AsBoolean());
    NewAsset(w, "Old lathe", QDate(1984, 6, 1), "05a", "PP");
    const QString id = Assets().FieldByName("ASSET_ID").AsString();
    Show(w, 3);
    Type(Editor(w, "dbnumedtTaxCost"), "10000", Editor(w, "dbnumedtTaxLife"));
    // Its Amt book has no default method: the user gives it one.
    Type(Editor(w, "btnEditAmtMethod"), "PRE", Editor(w, "dbnumedtTaxLife"));
    // The Ace defaults of a pre-1987 ACRS asset give the half-year convention, stored with its blank.
    EXPECT_EQ(Assets().FieldByName("CONVID_ACE").AsString(), "HY ");
    auto* aceConv = Editor<TDBComboBox>(w, "dbcboAceConv");
    ASSERT_TRUE(aceConv);
    EXPECT_GE(aceConv->currentIndex(), 0);
    EXPECT_TRUE(aceConv->currentText().startsWith("HY")) << aceConv->currentText().toStdString();
    Shot(w, "assetentry-1984-acrs-ace");
    Button(w, "btnSave")->click();
    Settle();
    ASSERT_EQ(Assets().State(), tdb::DataSetState::Browse) << messages.Texts().join("\n").toStdString();
    EXPECT_FALSE(messages.Texts().join("\n").contains("Please enter a Convention")) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(StoredText("CONVID_ACE", id).trimmed(), "HY");
    EXPECT_EQ(StoredText("METHOD_ACE", id), StoredText("METHOD_TAX", id));
    // Shown again when the saved asset is looked at.
    Show(w, 2);
    Show(w, 3);
    EXPECT_TRUE(aceConv->currentText().startsWith("HY")) << aceConv->currentText().toStdString();
    // A later change to the saved asset is saved without the convention refusal too.
    messages.Clear();
    Type(Editor(w, "dbnumedtTaxCost"), "12000", Editor(w, "dbnumedtTaxLife"));
    Button(w, "btnSave")->click();
    Settle();
    ASSERT_EQ(Assets().State(), tdb::DataSetState::Browse) << messages.Texts().join("\n").toStdString();
    EXPECT_FALSE(messages.Texts().join("\n").contains("Please enter a Convention")) << messages.Texts().join("\n").toStdString();
    EXPECT_DOUBLE_EQ(Stored("COST_TAX", id), 12000);
    EXPECT_EQ(StoredText("CONVID_ACE", id).trimmed(), "HY");
}

// A Tax method chosen in the picker that an invalid code opened gives the other books what
// the same code typed gives them: on the page before the save, and in the file after it.
TEST_F(AssetEntry, AMethodPickedAfterAnInvalidCodeGivesTheOtherBooksWhatTypingItGives)
{
    struct Case
    {
        const char* cls;
        const char* amtType;
        const char* category;
        const char* method;
        QDate serv;
    };
    const Case cases[] = {
        // A class without a method of its own: every other book waits for the Tax method.
        {"am", "NL", "Financial Methods", "AMORT", QDate(2024, 6, 3)},
        // A special allowance: the new asset's Amt book takes the Tax method.
        {"07m", "", "60% Special", "60SDA", QDate(2024, 6, 3)},
    };
    QStringList columns;
    for (const char* x : kSfx)
        for (const char* stem : {"METHOD_", "LIFE_", "CONVID_", "BASIS_"})
            columns << QString::fromLatin1(stem) + x;
    TZelqData data;
    TNewMain w;
    Start(w);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        std::map<bool, QStringList> shown, stored;
        for (bool picked : {false, true}) {
            SCOPED_TRACE(picked ? "picked" : "typed");
            messages.Clear();
            NewAsset(w, QString("Road ") + c.method, c.serv, c.cls, c.amtType);
            const QString id = Assets().FieldByName("ASSET_ID").AsString();
            Show(w, 3);
            Type(Editor(w, "dbnumedtTaxCost"), "10000", Editor(w, "dbnumedtTaxBus"));
            if (Assets().FieldByName("LIFE_TAX").AsFloat() == 0)
                Type(Editor(w, "dbnumedtTaxLife"), "15", Editor(w, "dbnumedtTaxBus"));
            QWidget* method = Editor(w, "btnEditTaxMethod");
            bool pickerSeen = false;
            if (picked) {
                OnModal([&](QWidget& modal) {
                    auto* dlg = qobject_cast<TfrmDeprMethod*>(&modal);
                    ASSERT_TRUE(dlg) << modal.metaObject()->className();
                    pickerSeen = true;
                    dlg->SetCboMethodTypeIDX(c.category, dlg->CallerID);
                    for (int i = 0; i < dlg->lbMethodType->count(); ++i)
                        if (dlg->lbMethodType->item(i)->text().section(' ', 0, 0) == c.method)
                            dlg->lbMethodType->setCurrentRow(i);
                    dlg->OkButton->click();
                });
                Type(method, "ZZ9", Editor(w, "dbnumedtTaxBus"));
                EXPECT_TRUE(pickerSeen);
                // The window is active again once the picker has closed.
                w.activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
            } else {
                Type(method, c.method, Editor(w, "dbnumedtTaxBus"));
            }
            ASSERT_EQ(Assets().FieldByName("METHOD_TAX").AsString(), c.method) << messages.Texts().join("\n").toStdString();
            for (const QString& col : columns)
                shown[picked] << col + "=" + Assets().FieldByName(col).AsString().trimmed();
            Shot(w, QString("assetentry-method-%1-%2").arg(c.method, picked ? "picked" : "typed"));
            Button(w, "btnSave")->click();
            Settle();
            ASSERT_EQ(Assets().State(), tdb::DataSetState::Browse) << messages.Texts().join("\n").toStdString();
            EXPECT_EQ(Refusals(), "");
            for (const QString& col : columns)
                stored[picked] << col + "=" + StoredText(col, id).trimmed();
        }
        EXPECT_EQ(shown[true], shown[false]);
        EXPECT_EQ(stored[true], stored[false]);
        // What typing gives, for the record: no kept book is left without a method.
        for (const char* x : kSfx)
            EXPECT_FALSE(shown[false].contains(QStringLiteral("METHOD_") + x + "=")) << x;
    }
}

// The same asset without a method in its Amt book: the warning about its opening
// depreciation lets a save go on, but no longer ends the checks, so the missing method
// refuses the save; once the method is typed the save goes through with the Amt book's
// convention.
TEST_F(AssetEntry, A1984AcrsAssetWithoutAnAmtMethodIsRefusedUntilItHasOne)
{
    TZelqData data;
    TNewMain w;
    Start(w);
    ASSERT_TRUE(ZelqData()->absTblClient.FieldByName("OPT_BK_AMT").AsBoolean());
    NewAsset(w, "Old press", QDate(1984, 6, 1), "05a", "PP");
    const QString id = Assets().FieldByName("ASSET_ID").AsString();
    Show(w, 3);
    Type(Editor(w, "dbnumedtTaxCost"), "10000", Editor(w, "dbnumedtTaxLife"));
    ASSERT_EQ(Assets().FieldByName("METHOD_AMT").AsString(), "");
    messages.Clear();
    Button(w, "btnSave")->click();
    Settle();
    Shot(w, "assetentry-1984-acrs-no-amt-method");
    EXPECT_EQ(Assets().State(), tdb::DataSetState::Insert);
    const QString said = messages.Texts().join("\n");
    EXPECT_TRUE(said.contains("Please enter a Method in the AMT Book")) << said.toStdString();
    // Warned once, not once a book.
    EXPECT_EQ(messages.Texts().filter("Please enter the opening Accumulated Depreciation").size(), 1) << said.toStdString();
    EXPECT_TRUE(Sql("select count(*) from tblAssets where ASSET_ID = ?", {id}).toInt() == 0);

    messages.Clear();
    Type(Editor(w, "btnEditAmtMethod"), "PRE", Editor(w, "dbnumedtTaxLife"));
    Button(w, "btnSave")->click();
    Settle();
    ASSERT_EQ(Assets().State(), tdb::DataSetState::Browse) << messages.Texts().join("\n").toStdString();
    EXPECT_FALSE(messages.Texts().join("\n").contains("Please enter a")) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(StoredText("METHOD_AMT", id), "PRE");
    EXPECT_EQ(StoredText("CONVID_AMT", id).trimmed(), "HY");
    EXPECT_EQ(StoredText("CONVID_ACE", id).trimmed(), "HY");
}

// The AMT type "RP " of real property placed in service before 1987, picked with its key on
// the General page: the asset's two-character column keeps "RP", the editor shows it again,
// and the Amt book takes the real-property defaults.
TEST_F(AssetEntry, TheRealPropertyAmtTypePickedIsStoredInTwoCharactersAndShown)
{
    TZelqData data;
    TNewMain w;
    Start(w);
    NewAsset(w, "Old warehouse", QDate(1985, 7, 1), "19a");
    const QString id = Assets().FieldByName("ASSET_ID").AsString();
    TGeneralPage& g = *w.GeneralPage();
    auto* amtType = g.dbcboAmtType;
    ASSERT_TRUE(amtType);
    amtType->setFocus();
    QTest::keyClick(amtType, Qt::Key_R);
    g.VendorEdit->setFocus();
    Settle();
    EXPECT_EQ(amtType->Code(amtType->currentIndex()), "RP ");
    EXPECT_EQ(Assets().FieldByName("AMT_TYPE").AsString(), "RP");
    Show(w, 3);
    Type(Editor(w, "btnEditTaxMethod"), "19R", Editor(w, "dbnumedtTaxBus"));
    Type(Editor(w, "dbnumedtTaxLife"), "19", Editor(w, "dbnumedtTaxBus"));
    Type(Editor(w, "dbnumedtTaxCost"), "190000", Editor(w, "dbnumedtTaxBus"));
    Button(w, "btnSave")->click();
    Settle();
    ASSERT_EQ(Assets().State(), tdb::DataSetState::Browse) << messages.Texts().join("\n").toStdString();
    EXPECT_FALSE(messages.Texts().join("\n").contains("Please enter a ")) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(StoredText("AMT_TYPE", id), "RP");
    EXPECT_EQ(StoredText("METHOD_AMT", id), "ASL");
    EXPECT_DOUBLE_EQ(Stored("LIFE_AMT", id), 19);
    Show(w, 1);
    Select(w, id);
    Show(w, 2);
    Shot(w, "assetentry-amt-type-rp");
    EXPECT_TRUE(amtType->currentText().startsWith("RP Real Property")) << amtType->currentText().toStdString();
    EXPECT_EQ(Assets().State(), tdb::DataSetState::Browse);
}
