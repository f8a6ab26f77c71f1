// The user-defined fields and the list buttons of the asset pages in the real window: the
// General page's "Custom Fields" with the company's captions, their show switches and
// their caption editor; each list button opens the list editor on its list with the
// caption and list type of its field, and refills the page's combo, also when the editor
// is cancelled.
#include "GridViewsTesting.h"

#include "mainwindow/asset/uEditList.h"
#include "mainwindow/asset/uGeneralPage.h"
#include "mainwindow/asset/uPickEditEntry.h"
#include "mainwindow/asset/uPickListCombo.h"
#include "mainwindow/grid/uUserFields.h"
#include "platform/widgets/DBEditDateTimePicker.h"
#include "platform/widgets/DBEditors.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {

using UserFieldButtons = GridViewsTest;

// Lists the combo's entries in display order. The list-button test calls it before and after the
// click, so the two results tell whether the combo was refilled.
QStringList items(const QComboBox* combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

// The text an editor of the panel shows.
QString shown(QWidget* editor)
{
    if (auto* picker = qobject_cast<TDBEditDateTimePicker*>(editor))
        return picker->DBEdit()->text();
    // An editor that is neither a picker nor a line edit gives a null cast here and so an empty
    // text instead of a crash.
    auto* line = qobject_cast<QLineEdit*>(editor);
    return line ? line->text() : QString();
}

// Finds the line edit that takes the keystrokes: the one inside a date picker, or the editor
// itself. For a null pointer or another kind of widget it returns null, so the caller has to check
// the result.
QLineEdit* typedInto(QWidget* editor)
{
    if (auto* picker = qobject_cast<TDBEditDateTimePicker*>(editor))
        return picker->DBEdit();
    return qobject_cast<QLineEdit*>(editor);
}

} // namespace

TEST_F(UserFieldButtons, TheGeneralPageShowsTheCustomFieldsUnderTheCompanysCaptions)
{
    // These updates run before the window opens, so the page is first filled with them. Each value
    // set here comes back in the rows below: USERDEFTEXT_LABEL3 is the caption "Room" of field 3.
    Prepare({"update tblClient set USERDEFDATE_LABEL = 'Warranty Ends', USERDEFTEXT_LABEL3 = 'Room', USERDEFTEXT_LABEL = '', "
             "USERDEFVALUE_LABEL = 'Replacement Cost', USERDEFVALUE_LABEL5 = ''",
             "update tblAssets set USERDEFTEXT = 'Bin 7', USERDEFDATE2 = '2024-05-01', USERDEFVALUE5 = 12.5"});
    TZelqData data;
    TNewMain w;
    Open(w);
    w.pcMain()->setCurrentIndex(2);   // as a click on the tab "General Asset Data"
    Settle();
    TGeneralPage& page = *w.GeneralPage();
    auto* panel = page.findChild<QGroupBox*>("pnlCustomFields");
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->title(), "Custom Fields");
    EXPECT_TRUE(panel->isVisible());
    Screenshot(w, "userfields-general-page");
    Screenshot(*panel, "userfields-custom-fields");

    // Fifteen rows of caption, editor and show switch, in the three boxes, each editor on
    // its own field of the asset shown.
    struct Row { int number; const char* caption; const char* value; };
    // The field number runs on through the three kinds: texts are 1 to 5, dates 6 to 10 and values
    // 11 to 15. USERDEFDATE2 is therefore 5 + 2 = 7, and USERDEFVALUE5 is 10 + 5 = 15.
    const Row rows[] = {{1, "User-Defined Text 1", "Bin 7"}, {3, "Room", ""}, {5, "User-Defined Text 5", ""},
                        {6, "Warranty Ends", ""}, {7, "User-Defined Date 2", "5/1/2024"},
                        {11, "Replacement Cost", ""}, {15, "User-Defined Value 5", "12.5"}};
    for (const userfields::UserField& f : userfields::Fields()) {
        SCOPED_TRACE(f.field.toStdString());
        auto* label = page.findChild<QLabel*>(f.labelName);
        auto* editor = page.findChild<QWidget*>(f.editorName);
        auto* show = page.findChild<QCheckBox*>(f.switchName);
        // The pointers are used unchecked from here on, so a missing widget has to end the test at
        // this point.
        ASSERT_TRUE(label && editor && show);
        const QString box = f.number <= 5 ? "GroupBox1" : f.number <= 10 ? "GroupBox2" : "GroupBox3";
        EXPECT_EQ(editor->parentWidget()->objectName(), box);
        EXPECT_EQ(label->parentWidget(), editor->parentWidget());
        EXPECT_TRUE(label->isVisible() && editor->isVisible() && show->isChecked());
        // The label carries the name of its caption column in the company row in its helpKeyword
        // property.
        EXPECT_EQ(label->property("helpKeyword").toString(), f.labelColumn);
        // Seven of the fields have a row; the others get only the layout checks above.
        for (const Row& r : rows)
            if (r.number == f.number) {
                EXPECT_EQ(label->text(), r.caption);
                // Comparing only the start leaves room for trailing formatting: "12.50" would
                // match "12.5" too.
                EXPECT_TRUE(shown(editor).startsWith(r.value)) << shown(editor).toStdString();
            }
    }
    // The captions of the user-defined dates also name entries of the grid's range combo: index 5
    // is the first date, index 6 the second.
    auto* range = w.AssetGrid()->cbRange();
    EXPECT_EQ(range->itemText(5), "Warranty Ends");
    EXPECT_EQ(range->itemText(6), "User-Defined Date 2");

    // What is typed into the fields is saved with the asset.
    const QString id = data.absTblAssets.FieldByName("ASSET_ID").AsString();
    // The type of `stored` selects the comparison after the save: a double is compared as a
    // number, everything else as text.
    struct Typed { const char* editor; const char* text; const char* column; QVariant stored; };
    const Typed typed[] = {{"RzDBEdit22", "Shelf A", "USERDEFTEXT2", QString("Shelf A")},
                           {"RzDBNumericEdit33", "250.75", "USERDEFVALUE3", 250.75}};
    for (const Typed& t : typed) {
        // A name that is not found passes null through typedInto, so the one assertion below
        // covers both a missing editor and one of the wrong kind.
        QLineEdit* edit = typedInto(page.findChild<QWidget*>(t.editor));
        ASSERT_TRUE(edit) << t.editor;
        edit->setFocus();
        // With the old text selected, the keys replace it instead of being inserted into it.
        edit->selectAll();
        QTest::keyClicks(edit, t.text);
    }
    // click() on the save button does not move the focus, so the editor typed into last is left
    // explicitly before the save.
    page.dbedtDescription->setFocus();
    w.pnlNav()->findChild<QToolButton*>("btnSave")->click();
    Settle();
    EXPECT_EQ(data.absTblAssets.State(), tdb::DataSetState::Browse) << messages.Texts().join("\n").toStdString();
    for (const Typed& t : typed) {
        // Reads the row back from the database instead of the open table, so the check sees what
        // was stored. A column name cannot be bound as a parameter and is put into the text; the
        // ID is bound.
        const QVariant v = data.absCompanyDB.ScalarValue(QString("select %1 from tblAssets where ASSET_ID = ?").arg(t.column),
                                                         tdb::Params::Positional({id}));
        if (t.stored.typeId() == QMetaType::Double)
            EXPECT_DOUBLE_EQ(v.toDouble(), t.stored.toDouble()) << t.column;
        else
            EXPECT_EQ(v.toString().left(10), t.stored.toString()) << t.column;
    }

    // A switch hides its caption and editor and, with the window ready, keeps the choice
    // for the user.
    AppState = asReady;
    auto* show1 = page.findChild<QCheckBox*>("CB_SHOW_1");
    auto* label1 = page.findChild<QLabel*>("RzURLLabel21");
    show1->click();
    // isHidden() tells of the widget's own hidden state, whereas isVisible() would also be false
    // when a parent is not shown.
    EXPECT_TRUE(label1->isHidden());
    EXPECT_TRUE(page.findChild<QWidget*>("RzDBEdit21")->isHidden());
    EXPECT_TRUE(show1->isVisible()) << "the switch stays to show the field again";
    // The choice is expected in both places, the application properties and the data object.
    EXPECT_FALSE(AppProps()->USERDEFTEXT);
    EXPECT_FALSE(data.USERDEFTEXT);
    show1->click();
    EXPECT_FALSE(label1->isHidden());
    EXPECT_TRUE(AppProps()->USERDEFTEXT);

    // A click on a caption edits it in the company row.
    TUserFields& fields = UserFieldsOf(w);
    QString title;
    int maxLength = 0;
    // Stands in for the modal loop: it fills in the entry dialog and returns at once, where exec()
    // would wait for a user. The cast holds only while the caption click is what opens a dialog.
    fields.ExecDialog = [&](QDialog& dialog) {
        auto& entry = static_cast<TfrmPickEditEntry&>(dialog);
        title = entry.windowTitle();
        maxLength = entry.EntryEdit->maxLength();
        entry.EntryEdit->selectAll();
        QTest::keyClicks(entry.EntryEdit, "Cost Centre");
        entry.accept();
        return int(QDialog::Accepted);
    };
    QTest::mouseClick(label1, Qt::LeftButton);
    EXPECT_EQ(title, "Edit User-Defined Text Label");
    // The limit also applies to the typed keys; "Cost Centre" has 11 characters and fits into the
    // 20.
    EXPECT_EQ(maxLength, 20);
    EXPECT_EQ(label1->text(), "Cost Centre");
    EXPECT_EQ(data.absCompanyDB.ScalarValue("select USERDEFTEXT_LABEL from tblClient").toString(), "Cost Centre");
    // The replaced function holds references to locals of this test, so the normal one is put back
    // before the window closes.
    fields.ExecDialog = [](QDialog& dialog) { return dialog.exec(); };
    w.close();
}

TEST_F(UserFieldButtons, AFieldSwitchedOffStaysOffInTheNextRun)
{
    {
        // The first run has its own block, so its window and then its data are destroyed before
        // the second run creates new ones.
        TZelqData data;
        TNewMain w;
        Open(w);
        w.pcMain()->setCurrentIndex(2);
        Settle();
        auto* show = w.GeneralPage()->findChild<QCheckBox*>("CB_SHOW_12");
        ASSERT_TRUE(show);
        show->click();
        EXPECT_FALSE(show->isChecked());
        EXPECT_TRUE(w.GeneralPage()->findChild<QWidget*>("RzURLLabel32")->isHidden());
        w.close();
    }
    // Recreating the properties drops the values held in memory, so the second run can know the
    // choice only from where it was stored.
    FreeAppProps();
    CreateAppProps();
    TZelqData data;
    TNewMain w;
    Open(w);
    w.pcMain()->setCurrentIndex(2);
    Settle();
    TGeneralPage& page = *w.GeneralPage();
    EXPECT_FALSE(page.findChild<QCheckBox*>("CB_SHOW_12")->isChecked());
    EXPECT_TRUE(page.findChild<QWidget*>("RzURLLabel32")->isHidden());
    EXPECT_TRUE(page.findChild<QWidget*>("RzDBNumericEdit32")->isHidden());
    // The neighbouring field shows that only the chosen one is hidden. The widget numbers are the
    // switch number plus 20: switch 12 belongs to label and editor 32.
    EXPECT_FALSE(page.findChild<QWidget*>("RzDBNumericEdit31")->isHidden());
    w.close();
}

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
        // The row goes straight into the list's table, past the window, so the combo has no part
        // in the change.
        data.absCompanyDB.Execute(QStringLiteral("insert into %1 (%2) values (?)").arg(c.table, c.key),
                                  tdb::Params::Positional({entry + " new"}));
        // If the entry were listed already, finding it after the click would prove nothing about
        // the refill.
        ASSERT_FALSE(items(combo).contains(entry + " new"));

        QString caption;
        // No case has the list type -1, so a button that opens no dialog fails the type check
        // below.
        int type = -1;
        QStringList listed;
        // Reads everything while the dialog is open, because the checks run after it has closed.
        // Texts of all columns are gathered, so the test does not depend on which column shows the
        // entry.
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
    // The last replacement refers to variables of the finished loop pass and must not be called
    // any more.
    fields.ExecDialog = [](QDialog& dialog) { return dialog.exec(); };
    w.close();
}
