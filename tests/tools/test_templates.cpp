// Asset templates on the real main window: a template made from an asset's values and
// a new asset created from it (and saved on the main window); a template whose copy
// fails leaves no asset behind; the name rule, and Close keeping the input when the
// save is refused.
#include "ToolsMainFixture.h"

#include "platform/data/Query.h"
#include "platform/widgets/DBEditors.h"
#include "tools/uAssetsTemplates.h"

#include <QPushButton>
#include <QTableView>
#include <QToolButton>

namespace {

const char* const kSfx[6] = {"TAX", "AMT", "FIN", "ACE", "ST", "OT"};

// The columns a template carries over to the new asset (the dates, texts, numbers, flags and books).
QStringList CopiedColumns()
{
    QStringList c = {"SERV_DATE", "Acquired", "AGROUP", "LOCATION", "Department", "SEC_VENDOR", "SERIAL_NUM",
                     "InvoiceNumber", "TAX_CLASS", "TaxPropertyType", "LIST_PROP", "TABLES", "NEW_USED", "AMT_TYPE",
                     "ACE_TYPE", "GL_EXPENSE", "GL_ASSET", "GL_ACCUM", "SALV_VAL", "LAND_VAL", "EXPENSED"};
    for (const char* x : kSfx)
        for (const char* stem : {"COST_", "METHOD_", "LIFE_", "BUS_", "INV_", "PRIOR_", "SEC179", "CONVID_"})
            c << QLatin1String(stem) + QLatin1String(x);
    return c;
}

class Templates : public ToolsMain
{
protected:
    TFormAssetsTemplates& form() { return *w->findChild<TFormAssetsTemplates*>(); }
    tdb::Query& query() { return data->absQAssetsTemplates; }
    // Fills the template being edited with the stored values of an asset.
    void fromAsset(const QString& id)
    {
        tdb::Database db;
        db.Open(path);
        for (const QString& c : CopiedColumns()) {
            const QVariant v = db.ScalarValue("select \"" + c + "\" from tblAssets where ASSET_ID = :id", {{"id", id}});
            tdb::Field& f = query().FieldByName(c);
            if (v.isNull())
                f.Clear();
            else
                f.SetValue(v);
        }
    }
};

TEST_F(Templates, ATemplateMadeFromAnAssetMakesANewAssetWithItsValues)
{
    start();
    EXPECT_TRUE(w->Command("AssetTemplates1")->isEnabled());
    const int before = stored("select count(*) from tblAssets").toInt();
    QString newID;
    OnModal([&](QWidget& window) {
        TFormAssetsTemplates& f = form();
        ASSERT_EQ(&window, &f);
        EXPECT_EQ(f.windowTitle(), "Assets Templates");
        // No templates: the right side hidden and the create button off.
        EXPECT_FALSE(f.pnlRight->isVisible());
        f.TimerButtonTemplatesTimer();
        EXPECT_FALSE(f.btnCreateNewAsset->isEnabled());
        f.btnAddClick();
        ASSERT_EQ(query().State(), tdb::DataSetState::Insert);
        EXPECT_TRUE(f.pnlRight->isVisible());
        EXPECT_TRUE(f.btnSave->isEnabled());
        // Without a name nothing is saved.
        f.btnSaveClick();
        EXPECT_TRUE(messages.Texts().join("\n").contains("Cannot save template without a Template Name."));
        EXPECT_EQ(query().State(), tdb::DataSetState::Insert);
        f.dbedtTemplateName->setFocus();
        QTest::keyClicks(f.dbedtTemplateName, "Machine");
        f.dbedtDescription->setFocus();
        QTest::keyClicks(f.dbedtDescription, "Press, standard");
        f.dbedtTemplateName->setFocus();
        EXPECT_EQ(query().FieldByName("Template_Name").AsString(), "Machine");
        EXPECT_EQ(query().FieldByName("DESCRIPT").AsString(), "Press, standard");
        fromAsset("00003");
        shot(f, "templates-general");
        f.pcTemplate->setCurrentIndex(1);
        shot(f, "templates-books");
        messages.Clear();
        ASSERT_TRUE(f.btnSaveClick()) << messages.Texts().join("\n").toStdString();
        EXPECT_EQ(query().State(), tdb::DataSetState::Browse);
        f.TimerButtonTemplatesTimer();
        ASSERT_TRUE(f.btnCreateNewAsset->isEnabled());
        f.btnCreateNewAsset->click();
        EXPECT_FALSE(f.isVisible());
    });
    w->Command("AssetTemplates1")->trigger();
    EXPECT_EQ(stored("select count(*) from tblAssetsTemplates where Template_Name = 'Machine'").toInt(), 1);
    // The new asset waits on the main window, filled from the template, for the user to save.
    ASSERT_EQ(assets().State(), tdb::DataSetState::Insert) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(w->pcMain()->currentIndex(), 2);
    newID = assets().FieldByName("ASSET_ID").AsString();
    EXPECT_EQ(assets().FieldByName("DESCRIPT").AsString(), "Press, standard");
    // The new row holds the asset's values as the template took them.
    for (const QString& c : CopiedColumns()) {
        const QVariant original = stored("select \"" + c + "\" from tblAssets where ASSET_ID = '00003'");
        tdb::Field& f = assets().FieldByName(c);
        if (f.DataType() == tdb::FieldType::Date)
            EXPECT_EQ(f.AsDate(), original.toDate()) << c.toStdString();
        else if (f.DataType() == tdb::FieldType::Float)
            EXPECT_EQ(f.AsFloat(), original.toDouble()) << c.toStdString();
        else if (f.DataType() == tdb::FieldType::Boolean)
            EXPECT_EQ(f.AsBoolean(), original.toBool()) << c.toStdString();
        else
            EXPECT_EQ(f.AsString().toStdString(), original.toString().toStdString()) << c.toStdString();
    }
    // Saved through the main window's rules like any new asset.
    w->findChild<QToolButton*>("btnSave")->click();
    ASSERT_EQ(assets().State(), tdb::DataSetState::Browse) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(stored("select count(*) from tblAssets").toInt(), before + 1);
    EXPECT_EQ(stored("select DESCRIPT from tblAssets where ASSET_ID = :id", {{"id", newID}}).toString(), "Press, standard");
    EXPECT_EQ(stored("select COST_TAX from tblAssets where ASSET_ID = :id", {{"id", newID}}).toDouble(),
              stored("select COST_TAX from tblAssets where ASSET_ID = '00003'").toDouble());
}

TEST_F(Templates, AFailingCopyLeavesNoAssetAndCloseKeepsARefusedTemplate)
{
    // A template whose Other cost the asset refuses, late in the copy.
    prepare({"insert into tblAssetsTemplates (Template_Name, DESCRIPT, COST_TAX, COST_OT) values ('Broken', 'Broken one', 100, 777)"});
    start();
    assets().FieldByName("COST_OT").OnValidate = [](tdb::Field& f) {
        if (f.AsFloat() == 777)
            throw std::runtime_error("Other cost refused");
    };
    const int before = stored("select count(*) from tblAssets").toInt();
    OnModal([&](QWidget&) {
        TFormAssetsTemplates& f = form();
        EXPECT_TRUE(f.pnlRight->isVisible());
        f.TimerButtonTemplatesTimer();
        f.btnCreateNewAsset->click();
    });
    w->Command("AssetTemplates1")->trigger();
    EXPECT_TRUE(messages.Texts().join("\n").contains("Other cost refused")) << messages.Texts().join("\n").toStdString();
    EXPECT_NE(assets().State(), tdb::DataSetState::Insert);
    assets().FieldByName("COST_OT").OnValidate = nullptr;
    EXPECT_EQ(stored("select count(*) from tblAssets").toInt(), before);
    EXPECT_EQ(AppState, asReady);

    // Close answered Yes with a save the name rule refuses: the form stays with the input.
    messages.Clear();
    bool stayed = false;
    OnModal([&](QWidget&) {
        TFormAssetsTemplates& f = form();
        f.btnAddClick();
        f.dbedtDescription->setFocus();
        QTest::keyClicks(f.dbedtDescription, "Unnamed");
        messages.AnswerDlg(mrYes);
        f.btnCloseCancel->click();
        stayed = f.isVisible() && query().State() == tdb::DataSetState::Insert;
        // Cancel then closes.
        f.btnCancelClick();
        f.btnCloseCancel->click();
    });
    w->Command("AssetTemplates1")->trigger();
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(messages.Texts().join("\n").contains("not saved")) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(stored("select count(*) from tblAssetsTemplates").toInt(), 1);
}

} // namespace

namespace {

// A template short of lives: one message names every kept book and the template is not
// saved; the Multi-Book editors carry their book and row for a screen reader.
TEST_F(Templates, BlankLivesAreNamedInOneMessageAndNothingIsSaved)
{
    start();
    const QStringList kept = keptBooks();
    ASSERT_GE(kept.size(), 2);
    QStringList lifeMessages;
    bool saved = true;
    QString taxLifeName, otherConvName;
    OnModal([&](QWidget&) {
        TFormAssetsTemplates& f = form();
        taxLifeName = f.findChild<QWidget*>("dbnumedtTaxLife")->accessibleName();
        otherConvName = f.findChild<QWidget*>("dbcboOtherConv")->accessibleName();
        f.btnAddClick();
        f.dbedtTemplateName->setFocus();
        QTest::keyClicks(f.dbedtTemplateName, "No lives");
        f.dbedtDescription->setFocus();
        for (const char* x : kSfx) {
            query().FieldByName(QString("METHOD_") + x).SetAsString("200DB");
            query().FieldByName(QString("LIFE_") + x).SetAsFloat(0);
        }
        messages.Clear();
        saved = f.btnSaveClick();
        for (const QString& m : messages.Texts())
            if (m.contains("Useful Life in"))
                lifeMessages << m;
        EXPECT_EQ(query().State(), tdb::DataSetState::Insert);
        f.btnCancelClick();
        f.btnCloseCancel->click();
    });
    w->Command("AssetTemplates1")->trigger();
    EXPECT_FALSE(saved);
    ASSERT_EQ(lifeMessages.size(), 1) << lifeMessages.join("\n").toStdString();
    for (const QString& book : kept)
        EXPECT_TRUE(lifeMessages.front().contains(book)) << lifeMessages.front().toStdString();
    EXPECT_TRUE(lifeMessages.front().endsWith("Books needs to be 1 year or greater. Please correct."));
    EXPECT_EQ(stored("select count(*) from tblAssetsTemplates where Template_Name = 'No lives'").toInt(), 0);
    EXPECT_EQ(taxLifeName, "Tax Useful Life");
    EXPECT_EQ(otherConvName, "Other Convention");
}

} // namespace

namespace {

// A screen reader names every editor of the template's General page by its caption.
TEST_F(Templates, EveryGeneralPageEditorHasItsCaptionAsItsName)
{
    start();
    const std::vector<std::pair<const char*, QString>> named = {
        {"dbDTStart", "Service Date"},         {"dbdtAcquired", "Acquired Date"}, {"dbcbGroup", "Group"},
        {"dbcbLoc", "Location"},               {"dbcbDept", "Department"},        {"dbcbGLExp", "G/L Expense"},
        {"dbcbGLAsset", "G/L Asset"},          {"dbcbGLAccum", "G/L Accumulated"}, {"edDisposeDate", "Disposal Date"},
        {"VendorEdit", "Vendor"},              {"dbedtTemplateName", "Template name"}};
    QStringList wrong;
    QStringList unnamedUserFields;
    OnModal([&](QWidget& window) {
        for (const auto& [name, expected] : named) {
            auto* e = window.findChild<QWidget*>(QLatin1String(name));
            if (!e)
                wrong << QString("%1 missing").arg(name);
            else if (e->accessibleName() != expected)
                wrong << QString("%1: \"%2\"").arg(name, e->accessibleName());
        }
        // The custom fields carry the company's captions.
        for (const char* c : {"USERDEFTEXT", "USERDEFDATE2", "USERDEFVALUE5"}) {
            auto* e = window.findChild<QWidget*>(QStringLiteral("dbedt") + QLatin1String(c));
            if (!e || e->accessibleName().isEmpty())
                unnamedUserFields << c;
        }
        shot(window, "templates-general-names");
        form().btnCloseCancel->click();
    });
    w->Command("AssetTemplates1")->trigger();
    EXPECT_EQ(wrong.join("\n").toStdString(), "");
    EXPECT_EQ(unnamedUserFields.join(", ").toStdString(), "");
}

} // namespace
