// A new asset nobody has typed into, in the real main window: starting another new asset (New,
// "New blank asset") replaces it instead of saving it, on a company made with File > New, whose
// General page begins its first asset by itself, as on the sample company; a new asset the user
// has typed into is still saved first, as before.
#include "AssetEntryTesting.h"

#include "mainwindow/shell/uClientInfo.h"
#include "support/ModalDialogs.h"
#include "tools/uAssetsTemplates.h"
#include "platform/widgets/DBEditDateTimePicker.h"

#include <QPushButton>
#include <QTimer>

#include <functional>

namespace {

class BlankAsset : public AssetEntry
{
protected:
    // File > New: a new company file, Company Setup filled in and confirmed.
    void StartNew(TNewMain& w, const QString& name = QStringLiteral("Blank Start"))
    {
        w.resize(1200, 760);
        w.show();
        QApplication::setActiveWindow(&w);
        AppProps()->DocPath = home.path();
        const QString created = home.file(name + QStringLiteral(".ozra"));
        w.SaveFileDialog = [created](const QString&, const QString&) { return created; };
        bool seen = false;
        auto* timer = new QTimer;
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [timer, &seen] {
            auto* dlg = dynamic_cast<TfrmClientInfo*>(QApplication::activeModalWidget());
            if (!dlg)
                return;
            timer->stop();
            timer->deleteLater();
            seen = true;
            QTest::keyClicks(dlg->ClientNameEB, "Blank Start Inc");
            dlg->DBEditDateTimePicker1->setFocus();
            Settle();
            dlg->DBEditDateTimePicker1->DBEdit()->setCursorPosition(0);
            QTest::keyClicks(dlg->DBEditDateTimePicker1->DBEdit(), QLatin1String("01012025"));
            dlg->ClientZipEB->setFocus();
            Settle();
            dlg->btnOk->click();
            if (dlg->isVisible())
                dlg->reject();
        });
        timer->start();
        w.Command("New1")->trigger();
        if (!seen)
            delete timer;
        Settle();
        ASSERT_TRUE(seen);
        ASSERT_EQ(w.FrontLayer(), w.MainPanel()) << Said().toStdString();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        messages.Clear();
    }
    int StoredCount() { return Sql("select count(*) from tblAssets").toInt(); }
    QString Said() const { return messages.Texts().join("\n"); }
    QString PendingID() { return Assets().FieldByName("ASSET_ID").AsString(); }
};

// The pages a user may look at before choosing "New blank asset" again, none typed into.
struct Visit
{
    const char* name;
    std::vector<int> pages;  // shown in turn after the General page
};

const Visit kVisits[] = {
    {"the General page only", {}},
    {"the Multi-Book page and back", {3, 2}},
    {"the Asset Control and Notes pages and back", {4, 6, 2}},
};

TEST_F(BlankAsset, TheFirstAssetOfANewCompanyIsReplacedUntouchedNotSaved)
{
    for (const Visit& v : kVisits) {
        SCOPED_TRACE(v.name);
        TZelqData data;
        TNewMain w;
        ASSERT_NO_FATAL_FAILURE(StartNew(w, QString::fromLatin1(v.name)));
        ASSERT_EQ(StoredCount(), 0);
        // The General page of a company without assets begins a new one itself.
        Show(w, 2);
        ASSERT_EQ(Assets().State(), tdb::DataSetState::Insert) << Said().toStdString();
        const QString firstID = PendingID();
        for (int page : v.pages)
            Show(w, page);
        ASSERT_EQ(w.pcMain()->currentIndex(), 2);
        // New, "New blank asset": a fresh row takes the untouched one's place, unsaved.
        AddBlank(w);
        EXPECT_EQ(Assets().State(), tdb::DataSetState::Insert) << Said().toStdString();
        EXPECT_EQ(StoredCount(), 0) << "saved: "
                                    << Sql("select group_concat(ASSET_ID || ' ' || coalesce(SERV_DATE, '')) "
                                           "from tblAssets").toString().toStdString();
        EXPECT_EQ(PendingID(), firstID) << "the ID the untouched row held is not used up";
        EXPECT_EQ(w.pcMain()->currentIndex(), 2);
        EXPECT_TRUE(Button(w, "btnSave")->isEnabled());
        Shot(w, QStringLiteral("blankasset-replaced"));
        // Again, and once more from the hidden button the templates window presses.
        AddBlank(w);
        Button(w, "btnAdd_Asset")->click();
        Settle();
        EXPECT_EQ(StoredCount(), 0);
        EXPECT_TRUE(Said().isEmpty()) << Said().toStdString();
        // Cancel leaves the register as empty as it began.
        Button(w, "btnCancel")->click();
        Settle();
        EXPECT_EQ(Assets().State(), tdb::DataSetState::Browse) << Said().toStdString();
        EXPECT_EQ(StoredCount(), 0);
    }
}

// On a company with assets: two "New blank asset" in a row leave no asset behind.
TEST_F(BlankAsset, ASecondNewBlankAssetOnTheSampleCompanyLeavesNoJunkRow)
{
    TZelqData data;
    TNewMain w;
    ASSERT_NO_FATAL_FAILURE(Start(w));
    const int before = StoredCount();
    Show(w, 2);
    AddBlank(w);
    ASSERT_EQ(Assets().State(), tdb::DataSetState::Insert) << Said().toStdString();
    Show(w, 3);
    Show(w, 2);
    AddBlank(w);
    EXPECT_EQ(Assets().State(), tdb::DataSetState::Insert) << Said().toStdString();
    EXPECT_EQ(StoredCount(), before);
    Button(w, "btnCancel")->click();
    Settle();
    EXPECT_EQ(StoredCount(), before);
}

// The templates window's "Create new asset from selected Template" starts its asset through the
// main window's new-asset command: a blank new asset pending there is replaced, not saved.
TEST_F(BlankAsset, ATemplateAssetTakesTheUntouchedNewAssetsPlace)
{
    TZelqData data;
    TNewMain w;
    ASSERT_NO_FATAL_FAILURE(Start(w));
    const int before = StoredCount();
    Show(w, 2);
    AddBlank(w);
    ASSERT_EQ(Assets().State(), tdb::DataSetState::Insert) << Said().toStdString();
    bool seen = false;
    OnModal([&](QWidget& window) {
        auto* f = qobject_cast<TFormAssetsTemplates*>(&window);
        ASSERT_TRUE(f);
        seen = true;
        struct CloseOnFailure
        {
            QDialog* d;
            ~CloseOnFailure()
            {
                if (d->isVisible())
                    d->reject();
            }
        } close{f};
        for (int i = 0; i < 100 && QApplication::activeWindow() != f; ++i) {
            f->activateWindow();
            QTest::qWait(10);
        }
        f->btnAddClick();
        tdb::Query& t = ZelqData()->absQAssetsTemplates;
        ASSERT_EQ(t.State(), tdb::DataSetState::Insert);
        f->dbedtTemplateName->setFocus();
        QTest::keyClicks(f->dbedtTemplateName, "Press");
        const QString source = FirstAsset();
        QStringList columns = {"SERV_DATE", "TAX_CLASS", "AMT_TYPE", "LIST_PROP", "TABLES", "NEW_USED"};
        for (const char* x : kSfx)
            for (const char* stem : {"COST_", "METHOD_", "LIFE_", "BUS_", "INV_", "PRIOR_", "SEC179", "CONVID_"})
                columns << QLatin1String(stem) + QLatin1String(x);
        for (const QString& c : columns) {
            const QVariant v = Sql(QStringLiteral("select \"%1\" from tblAssets where ASSET_ID = ?").arg(c), {source});
            if (!v.isNull())
                t.FieldByName(c).SetValue(v);
        }
        t.FieldByName("DESCRIPT").SetAsString("Press from template");
        ASSERT_TRUE(f->btnSaveClick()) << Said().toStdString();
        f->TimerButtonTemplatesTimer();
        ASSERT_TRUE(f->btnCreateNewAsset->isEnabled());
        f->btnCreateNewAsset->click();
    });
    w.Command("AssetTemplates1")->trigger();
    Settle();
    ASSERT_TRUE(seen);
    EXPECT_EQ(StoredCount(), before) << Said().toStdString();
    ASSERT_EQ(Assets().State(), tdb::DataSetState::Insert) << Said().toStdString();
    EXPECT_EQ(Assets().FieldByName("DESCRIPT").AsString(), "Press from template");
}

// A new asset the user has typed into is saved as before when another is started, and the next
// one comes up in its place: typed and left, still being typed, or only a cost on the Multi-Book page.
struct Typed
{
    const char* name;
    const char* column;  // what the stored row holds as typed
    const char* stored;
    std::function<void(TNewMain&)> type;
};

TEST_F(BlankAsset, ATypedNewAssetIsSavedBeforeTheNextOneStarts)
{
    const Typed cases[] = {
        {"description typed and left", "DESCRIPT", "Drill press",
         [](TNewMain& w) {
             TGeneralPage& g = *w.GeneralPage();
             Type(g.dbedtDescription, "Drill press", g.VendorEdit);
         }},
        {"description still being typed", "DESCRIPT", "Lathe",
         [](TNewMain& w) {
             TGeneralPage& g = *w.GeneralPage();
             g.dbedtDescription->setFocus();
             QTest::keyClicks(g.dbedtDescription, "Lathe");
         }},
        {"only the Tax cost, on the Multi-Book page", "COST_TAX", "1500",
         [this](TNewMain& w) {
             Show(w, 3);
             Type(Editor(w, "dbnumedtTaxCost"), "1500", Editor(w, "dbnumedtTaxLife"));
             Show(w, 2);
         }},
    };
    for (const Typed& c : cases) {
        SCOPED_TRACE(c.name);
        TZelqData data;
        TNewMain w;
        ASSERT_NO_FATAL_FAILURE(StartNew(w, QString::fromLatin1(c.name)));
        Show(w, 2);
        ASSERT_EQ(Assets().State(), tdb::DataSetState::Insert);
        const QString id = PendingID();
        c.type(w);
        AddBlank(w);
        EXPECT_EQ(StoredCount(), 1) << Said().toStdString();
        EXPECT_EQ(Sql(QStringLiteral("select %1 from tblAssets where ASSET_ID = ?").arg(QLatin1String(c.column)), {id})
                      .toString(),
                  QLatin1String(c.stored));
        EXPECT_EQ(Assets().State(), tdb::DataSetState::Insert);
        EXPECT_NE(PendingID(), id);
        EXPECT_TRUE(w.GeneralPage()->dbedtDescription->text().isEmpty());
    }
}

}  // namespace
