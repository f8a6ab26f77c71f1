#pragma once
// The main window on a copy of the sample company, driven as a user enters an asset: a new
// blank asset, its General page typed, the Multi-Book page's editors typed and left, Save
// clicked, and the stored row read back.
#include "SidePagesTesting.h"

#include "engine/uManualDedHost.h"
#include "mainwindow/asset/uGeneralPage.h"
#include "platform/data/Field.h"
#include "platform/data/Table.h"
#include "platform/widgets/DBEditors.h"
#include "store/uAssetFields.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>

inline const char* const kSfx[6] = {"TAX", "AMT", "FIN", "ACE", "ST", "OT"};

// Counts the manual-deduction questions of a calculation, and for which assets.
class CountingManualDeduction : public IManualDeductionDialog
{
public:
    CountingManualDeduction() : previous(ManualDeductionDialog) { ManualDeductionDialog = this; }
    ~CountingManualDeduction() override { ManualDeductionDialog = previous; }
    void ShowModal() override
    {
        asked << (AssetFields().ASSET_ID ? AssetFields().ASSET_ID->AsString() : QString());
        ManualDeduction = 0;
    }
    QStringList asked;
    IManualDeductionDialog* previous;
};

class AssetEntry : public SidePagesTest
{
protected:
    void Start(TNewMain& w)
    {
        Open(w);
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        messages.Clear();
    }
    tdb::Table& Assets() { return ZelqData()->absTblAssets; }
    QToolButton* Button(TNewMain& w, const char* name) { return w.pnlNav()->findChild<QToolButton*>(name); }
    template <class T = QWidget>
    T* Editor(TNewMain& w, const char* name)
    {
        T* e = w.findChild<T*>(name);
        EXPECT_TRUE(e) << name;
        return e;
    }
    // A click on a tab.
    void Show(TNewMain& w, int page)
    {
        w.pcMain()->setCurrentIndex(page);
        Settle();
    }
    // The user types into an editor and leaves it for the next one.
    static void Type(QWidget* editor, const QString& text, QWidget* next)
    {
        editor->setFocus();
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->selectAll();
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClicks(editor, text);
        next->setFocus();
        Settle();
    }
    void Select(TNewMain& w, const QString& id)
    {
        w.SetSelectedAssetID(id);
        Settle();
        ASSERT_EQ(w.SelectedAssetID(), id);
    }
    // New, "New blank asset" from its menu.
    void AddBlank(TNewMain& w)
    {
        QAction* blank = w.findChild<QAction*>("NewBlankAsset1");
        ASSERT_TRUE(blank);
        blank->trigger();
        Settle();
    }
    // A new asset: its description, service date and class typed on the General page.
    void NewAsset(TNewMain& w, const QString& description, const QDate& serv, const QString& cls,
                  const QString& amtType = QString())
    {
        Show(w, 2);
        AddBlank(w);
        ASSERT_EQ(Assets().State(), tdb::DataSetState::Insert) << messages.Texts().join("\n").toStdString();
        TGeneralPage& g = *w.GeneralPage();
        Type(g.dbedtDescription, description, g.VendorEdit);
        Assets().FieldByName("SERV_DATE").SetAsDate(serv);
        if (!amtType.isEmpty())
            Assets().FieldByName("AMT_TYPE").SetAsString(amtType);
        Type(g.btnEditTaxClass, cls, g.VendorEdit);
    }
    // The stored row of an asset, every column.
    QVariantList Row(const QString& id)
    {
        const auto rows = ZelqData()->absCompanyDB.Rows("select * from tblAssets where ASSET_ID = ?",
                                                        tdb::Params::Positional({id}));
        return rows.empty() ? QVariantList() : rows.front();
    }
    double Stored(const QString& column, const QString& id)
    {
        return Sql("select " + column + " from tblAssets where ASSET_ID = ?", {id}).toDouble();
    }
    QString StoredText(const QString& column, const QString& id)
    {
        return Sql("select " + column + " from tblAssets where ASSET_ID = ?", {id}).toString();
    }
    QString Refusals() const
    {
        QStringList out;
        for (const QString& t : messages.Texts())
            if (t.contains("Please") || t.contains("cannot"))
                out << t;
        return out.join("\n");
    }
};

