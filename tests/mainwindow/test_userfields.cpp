// The list buttons of the asset pages in the real window: each opens the list editor on
// its list with the caption and list type of its field, and refills the page's combo,
// also when the editor is cancelled.
#include "GridViewsTesting.h"

#include "mainwindow/asset/uEditList.h"
#include "mainwindow/asset/uPickListCombo.h"
#include "mainwindow/grid/uUserFields.h"

#include <QAbstractButton>
#include <QTabWidget>
#include <QTableView>

namespace {

using UserFieldButtons = GridViewsTest;

QStringList items(const QComboBox* combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

} // namespace

TEST_F(UserFieldButtons, EachListButtonEditsItsListAndRefillsItsCombo)
{
    TZelqData data;
    TNewMain w;
    Open(w);
    struct Case
    {
        const char* button;
        int page;             // 2 General Asset Data, 4 Asset Control
        const char* caption;
        int listType;
        const char* combo;
        const char* table;
        const char* key;
    };
    const Case cases[] = {
        {"btnDept", 2, "Edit Department List", 6, "dbcbDept", "tblDepartment", "Department"},
        {"btnPP", 2, "Edit Personal Property List", 7, "dbcbPP", "tblPERSONAL_P", "PERSONAL_P"},
        {"RzBitBtn4", 4, "Edit Physical Location List", 9, "RzDBComboBox1", "tblPhysicalLocation", "PhysicalLocation"},
        {"RzBitBtn5", 4, "Edit Custodian List", 8, "RzDBComboBox2", "tblCustodian", "Custodian"},
        {"RzBitBtn6", 4, "Edit Condition List", 10, "RzDBComboBox3", "tblCondition", "Condition"},
    };
    TUserFields& fields = UserFieldsOf(w);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        w.SetActivePageIndex(c.page);
        Settle();
        auto* button = w.findChild<QAbstractButton*>(c.button);
        auto* combo = w.findChild<TPickListCombo*>(c.combo);
        ASSERT_TRUE(button);
        ASSERT_TRUE(combo);
        // An entry the combo does not list yet, as another user could have added it.
        const QString entry = QStringLiteral("Zeta %1").arg(c.button);
        data.absCompanyDB.Execute(QStringLiteral("insert into %1 (%2) values (?)").arg(c.table, c.key),
                                  tdb::Params::Positional({entry + " new"}));
        ASSERT_FALSE(items(combo).contains(entry + " new"));

        QString caption;
        int type = -1;
        QStringList listed;
        fields.ExecDialog = [&](QDialog& dialog) {
            auto& list = static_cast<TfrmEditList&>(dialog);
            caption = list.windowTitle();
            type = list.EditListType;
            if (list.dbgList->model())
                for (int r = 0; r < list.dbgList->model()->rowCount(); ++r)
                    for (int k = 0; k < list.dbgList->model()->columnCount(); ++k)
                        listed << list.dbgList->model()->index(r, k).data().toString();
            ShowActive(list);
            Screenshot(list, QStringLiteral("userfields-list-%1").arg(c.button));
            list.reject();
            return int(QDialog::Rejected);
        };
        Screenshot(w, QStringLiteral("userfields-page-%1").arg(c.page));
        button->click();
        Settle();
        EXPECT_EQ(caption, c.caption);
        EXPECT_EQ(type, c.listType);
        EXPECT_TRUE(listed.contains(entry + " new")) << listed.join(", ").toStdString();
        // Refilled although the editor was cancelled.
        EXPECT_TRUE(items(combo).contains(entry + " new")) << items(combo).join(", ").toStdString();
    }
    fields.ExecDialog = [](QDialog& dialog) { return dialog.exec(); };
    w.close();
}
