/*
 * Drives fifteen user-defined asset fields in the main window: their captions, their visibility
 * and the dialogs that edit captions and pick lists. Fields() supplies a fixed table of column and
 * widget names, and the rest of the code finds its widgets by those names under one root.
 * bindWidgets hooks up whatever exists at the time, so it can be repeated as pages appear. A label
 * click edits the stored caption and then reloads the captions, while a switch changes visibility
 * and, once the application is ready, writes the flag to the settings and saves them.
 */
#include "mainwindow/grid/uUserFields.h"

#include "app/uAppProps.h"
#include "app/uConstants.h"
#include "mainwindow/asset/uAssetControlPage.h"
#include "mainwindow/asset/uEditList.h"
#include "mainwindow/asset/uPickEditEntry.h"
#include "mainwindow/asset/uPickListCombo.h"
#include "mainwindow/grid/uAssetGrid.h"
#include "mainwindow/uNewMain.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/data/Query.h"
#include "platform/widgets/DBEditors.h"
#include "platform/widgets/WidgetNames.h"
#include "store/uTraceLog.h"
#include "store/uAppData.h"
#include "store/uAppState.h"
#include "store/uMiscUtils.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QSet>

namespace userfields {

namespace {

// Maps a field number of 1 to 15 to its flag pointer, or null when out of range. The array must be
// in the order of Fields(), because the number is the only link between a field and its flag.
bool* flagOf(bool* first[15], int number)
{
    return number >= 1 && number <= 15 ? first[number - 1] : nullptr;
}

} // namespace

// Built once on first use and constant afterwards, so pointers and references to its entries stay
// good. The entry for number n sits at index n - 1, which ShowSwitchClick relies on.
const QList<UserField>& Fields()
{
    static const QList<UserField> fields = [] {
        QList<UserField> list;
        const struct { const char* stem; const char* kind; const char* editor; } kinds[3] = {
            {"USERDEFTEXT", "Text", "RzDBEdit"}, {"USERDEFDATE", "Date", "RzDBDateTimeEdit"},
            {"USERDEFVALUE", "Value", "RzDBNumericEdit"}};
        // The number runs on across the kinds while i restarts: text is 1 to 5, date 6 to 10 and
        // value 11 to 15.
        int number = 1;
        for (const auto& k : kinds) {
            for (int i = 1; i <= 5; ++i, ++number) {
                // The first field of a kind carries no digit. Number 7, for example, is the second
                // date: USERDEFDATE2, USERDEFDATE_LABEL2, RzURLLabel27, RzDBDateTimeEdit27 and
                // CB_SHOW_7.
                const QString suffix = i == 1 ? QString() : QString::number(i);
                UserField f;
                f.number = number;
                f.field = QString::fromLatin1(k.stem) + suffix;
                f.labelColumn = QString::fromLatin1(k.stem) + QStringLiteral("_LABEL") + suffix;
                f.defaultCaption = QStringLiteral("User-Defined %1 %2").arg(QString::fromLatin1(k.kind)).arg(i);
                f.labelName = QStringLiteral("RzURLLabel%1").arg(20 + number);
                f.editorName = QString::fromLatin1(k.editor) + QString::number(20 + number);
                f.switchName = QStringLiteral("CB_SHOW_%1").arg(number);
                list << f;
            }
        }
        return list;
    }();
    return fields;
}

// Matches the label, the editor or the switch alike, so a caller that means only one of them must
// still compare the name itself. Null for any other name.
const UserField* FieldOfWidget(const QString& objectName)
{
    for (const UserField& f : Fields())
        if (objectName == f.labelName || objectName == f.editorName || objectName == f.switchName)
            return &f;
    return nullptr;
}

// Takes five characters after the seven of "USERDEF". "USERDEFVALUE_LABEL3" gives "VALUE" with no
// underscore to drop, and so "Value"; the trailing digit never reaches the title.
QString EditCaption(const QString& labelColumn)
{
    // "USERDEFTEXT_LABEL" -> "TEXT_" -> "Text"
    QString kind = labelColumn.mid(7, 5);
    if (kind.endsWith(QLatin1Char('_')))
        kind.chop(1);
    kind = kind.toLower();
    if (!kind.isEmpty())
        kind[0] = kind[0].toUpper();
    return QStringLiteral("Edit User-Defined ") + kind + QStringLiteral(" Label");
}

// A stored caption that is empty or only spaces falls back to the default; any other is returned
// as stored, outer spaces included.
QString CaptionOf(const UserField& f, const QString& stored)
{
    return stored.trimmed().isEmpty() ? f.defaultCaption : stored;
}

// A number outside 1 to 15 counts as shown.
bool Shown(const TAppProps& props, int number)
{
    // The const is cast away only so that flagOf can serve reading and writing alike; nothing is
    // written through these pointers here.
    auto& p = const_cast<TAppProps&>(props);
    bool* flags[15] = {&p.USERDEFTEXT,  &p.USERDEFTEXT2,  &p.USERDEFTEXT3,  &p.USERDEFTEXT4,  &p.USERDEFTEXT5,
                       &p.USERDEFDATE,  &p.USERDEFDATE2,  &p.USERDEFDATE3,  &p.USERDEFDATE4,  &p.USERDEFDATE5,
                       &p.USERDEFVALUE, &p.USERDEFVALUE2, &p.USERDEFVALUE3, &p.USERDEFVALUE4, &p.USERDEFVALUE5};
    const bool* flag = flagOf(flags, number);
    return flag ? *flag : true;
}

// Numbers outside 1 to 15 are ignored. The three flag arrays in this namespace must keep the same
// order, or a switch would change another field's flag.
void SetShown(TAppProps& p, int number, bool shown)
{
    bool* flags[15] = {&p.USERDEFTEXT,  &p.USERDEFTEXT2,  &p.USERDEFTEXT3,  &p.USERDEFTEXT4,  &p.USERDEFTEXT5,
                       &p.USERDEFDATE,  &p.USERDEFDATE2,  &p.USERDEFDATE3,  &p.USERDEFDATE4,  &p.USERDEFDATE5,
                       &p.USERDEFVALUE, &p.USERDEFVALUE2, &p.USERDEFVALUE3, &p.USERDEFVALUE4, &p.USERDEFVALUE5};
    if (bool* flag = flagOf(flags, number))
        *flag = shown;
}

// The same flags held in the company data object; ShowSwitchClick sets both copies so that they
// agree.
void SetShown(TZelqData& d, int number, bool shown)
{
    bool* flags[15] = {&d.USERDEFTEXT,  &d.USERDEFTEXT2,  &d.USERDEFTEXT3,  &d.USERDEFTEXT4,  &d.USERDEFTEXT5,
                       &d.USERDEFDATE,  &d.USERDEFDATE2,  &d.USERDEFDATE3,  &d.USERDEFDATE4,  &d.USERDEFDATE5,
                       &d.USERDEFVALUE, &d.USERDEFVALUE2, &d.USERDEFVALUE3, &d.USERDEFVALUE4, &d.USERDEFVALUE5};
    if (bool* flag = flagOf(flags, number))
        *flag = shown;
}

} // namespace userfields

using userfields::UserField;

TUserFields::TUserFields(QWidget* root) : QObject(root), m_root(root)
{
    // UserFieldsOf finds the object again by this name; without it each call would create another
    // one.
    setObjectName(QStringLiteral("UserFields"));
    // Both the caption dialog and the list dialog run through this callable, so replacing it
    // changes how both are shown. Its result is not used.
    ExecDialog = [](QDialog& dialog) { return dialog.exec(); };
}

// The widgets under the root that carry the fields' names (the labels, editors, switches
// and list buttons), each as findChild would answer for its name, found in one walk: a
// lookup by name walks every widget of the window. Made for one step of this object, in
// which no widget is made; one deleted meanwhile is answered as gone.
class TUserFields::TNames
{
public:
    // Only the outermost instance does the walk and publishes itself in m_names. One made while
    // another is live, as when LoadUserLabels calls bindWidgets, does nothing and the lookups keep
    // using the outer one.
    explicit TNames(TUserFields& owner) : m_owner(owner), m_outer(owner.m_names == nullptr)
    {
        if (!m_outer)
            return;
        // The set of names is the same for every instance, so it is built once and shared.
        static const QSet<QString> wanted = [] {
            QSet<QString> names;
            for (const UserField& f : userfields::Fields())
                names << f.labelName << f.editorName << f.switchName;
            for (const char* name : {"btnDept", "btnPP", "RzBitBtn4", "RzBitBtn5", "RzBitBtn6"})
                names << QString::fromLatin1(name);
            return names;
        }();
        m_wanted = &wanted;
        const QHash<QString, QWidget*> found = FindWidgetsNamed(owner.m_root, wanted);
        for (auto it = found.cbegin(); it != found.cend(); ++it)
            m_widgets.insert(it.key(), it.value());
        owner.m_names = this;
    }
    // Only the instance that published itself withdraws, so a nested one ending does not cut off
    // its outer step.
    ~TNames()
    {
        if (m_outer)
            m_owner.m_names = nullptr;
    }
    TNames(const TNames&) = delete;
    TNames& operator=(const TNames&) = delete;
    // Whether the name is one looked up; found then holds its widget (null when none).
    bool Find(const QString& name, QWidget*& found) const
    {
        if (!m_wanted->contains(name))
            return false;
        found = m_widgets.value(name).data();
        return true;
    }

private:
    TUserFields& m_owner;
    const bool m_outer;
    const QSet<QString>* m_wanted = nullptr;
    // QPointer turns null when its widget is deleted, so a lookup after that gives null instead of
    // a dangling pointer.
    QHash<QString, QPointer<QWidget>> m_widgets;
};

// Uses the name table while a step is running, and a plain findChild otherwise. For a name in the
// table a null answer is final: it does not lead to a second search.
QWidget* TUserFields::find(const QString& name) const
{
    if (QWidget* found = nullptr; m_names && m_names->Find(name, found))
        return found;
    return m_root ? m_root->findChild<QWidget*>(name) : nullptr;
}

// May be called any number of times. The mark set on each widget keeps a second call from
// connecting it again, which would run its handler twice per click.
void TUserFields::bindWidgets()
{
    const TNames names(*this);
    // Pages are built at different times: each label and switch is bound once, when first seen.
    for (const UserField& f : userfields::Fields()) {
        if (QWidget* label = find(f.labelName); label && !label->property("userFieldBound").toBool()) {
            label->setProperty("userFieldBound", true);
            // Keeps the caption's column name on the label itself.
            label->setProperty("helpKeyword", f.labelColumn);
            label->setCursor(Qt::PointingHandCursor);
            label->installEventFilter(this);
        }
        auto* box = qobject_cast<QAbstractButton*>(find(f.switchName));
        if (box && !box->property("userFieldBound").toBool()) {
            box->setProperty("userFieldBound", true);
            // The number is copied into the handler, because toggled reports only the new state
            // and not which field it belongs to.
            const int n = f.number;
            connect(box, &QAbstractButton::toggled, this, [this, n](bool on) { ShowSwitchClick(n, on); });
        }
    }
    // The list buttons, likewise.
    for (const char* name : {"btnDept", "btnPP", "RzBitBtn4", "RzBitBtn5", "RzBitBtn6"}) {
        auto* b = qobject_cast<QAbstractButton*>(find(QString::fromLatin1(name)));
        if (!b || b->property("listButtonBound").toBool())
            continue;
        b->setProperty("listButtonBound", true);
        const QString which = QString::fromLatin1(name);
        connect(b, &QAbstractButton::clicked, this, [this, b, which] {
            if (which == QLatin1String("btnDept"))
                btnDeptClick();
            else if (which == QLatin1String("btnPP"))
                btnPPClick();
            else
                btnListClick(b);
        });
    }
}

// Installed on the field labels only. A left button release opens the caption editor and is
// consumed; every other event passes on.
bool TUserFields::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        lblUserClick(watched);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// Does nothing until the company database is open. A failure is logged and not passed on, so
// callers need no handler of their own.
void TUserFields::LoadUserLabels()
{
    TZelqData* d = ZelqData();
    if (!d || !d->absCompanyDB.IsOpen())
        return;
    const TNames names(*this);
    bindWidgets();
    try {
        if (!d->absTblClient.Active())
            d->absTblClient.Open();
        auto* range = m_root ? m_root->findChild<QComboBox*>(QStringLiteral("cbRange")) : nullptr;
        TAssetGrid* grid = m_root ? m_root->findChild<TAssetGrid*>() : nullptr;
        int dateIndex = 0;
        for (const UserField& f : userfields::Fields()) {
            // A column missing from the table gives an empty string, and with it the default
            // caption.
            const tdb::Field* column = d->absTblClient.FindField(f.labelColumn);
            const QString caption = userfields::CaptionOf(f, column ? column->AsString() : QString());
            if (auto* label = qobject_cast<QLabel*>(find(f.labelName))) {
                // Captions are typed by users, so text that looks like markup must appear as
                // written.
                label->setTextFormat(Qt::PlainText);
                label->setText(caption);
            }
            if (f.field.startsWith(QLatin1String("USERDEFDATE"))) {
                // Filter 1 lists the five dates at positions 5 to 9.
                if (range && range->count() > 5 + dateIndex)
                    range->setItemText(5 + dateIndex, caption);
                if (grid && grid->cxGrid()->HasColumn(f.field))
                    grid->cxGrid()->SetColumnCaption(f.field, caption);
                // Counts every date field, even when the combo or grid is absent, to keep captions
                // and positions in step.
                ++dateIndex;
            }
        }
        d->CreateDefaults(false);
    } catch (const std::exception& e) {
        TraceLog(QStringLiteral("TNewMain.LoadUserLabels ERROR : ") + QString::fromLocal8Bit(e.what()));
    }
}

// Brings switches and widgets in line with the stored flags. Binding comes first, so that a switch
// changed below already has its toggled handler.
void TUserFields::CheckUserFieldBoxes()
{
    const TNames names(*this);
    bindWidgets();
    if (!AppProps())
        return;
    for (const UserField& f : userfields::Fields()) {
        const bool shown = userfields::Shown(*AppProps(), f.number);
        if (auto* box = qobject_cast<QAbstractButton*>(find(f.switchName))) {
            // Read before setChecked, since toggled is emitted only when the state really changes.
            const bool was = box->isChecked();
            box->setChecked(shown);
            if (was == shown)
                ShowSwitchClick(f.number, shown);   // no toggle signal: apply the visibility anyway
        } else {
            // The page with the switch may not exist yet, but a label or editor that does must
            // still follow the flag.
            ShowSwitchClick(f.number, shown);
        }
    }
}

// Reached both from a user's toggle and from CheckUserFieldBoxes.
void TUserFields::ShowSwitchClick(int number, bool checked)
{
    if (number < 1 || number > 15)
        return;
    const UserField& f = userfields::Fields().at(number - 1);
    for (const QString& name : {f.labelName, f.editorName})
        if (QWidget* w = find(name))
            w->setVisible(checked);
    // Visibility is already applied at this point. Before the application is ready the flags are
    // only being read in, so they are neither written back nor saved.
    if (AppState != asReady)
        return;
    if (AppProps())
        userfields::SetShown(*AppProps(), number, checked);
    if (ZelqData())
        userfields::SetShown(*ZelqData(), number, checked);
    if (SaveSettings)
        SaveSettings();
}

// FieldOfWidget also accepts editors and switches, so the name is compared with the label's once
// more.
void TUserFields::lblUserClick(QObject* sender)
{
    TZelqData* d = ZelqData();
    const UserField* f = sender ? userfields::FieldOfWidget(sender->objectName()) : nullptr;
    if (!d || !d->absCompanyDB.IsOpen() || !f || sender->objectName() != f->labelName)
        return;
    try {
        if (!d->absTblClient.Active())
            d->absTblClient.Open();
        TfrmPickEditEntry dialog(m_root);
        dialog.EditSource.SetDataSet(&d->absTblClient);
        dialog.BindSingle(f->labelColumn);
        // Only the captions of the text fields are limited to 20 characters.
        if (f->field.startsWith(QLatin1String("USERDEFTEXT")))
            dialog.EntryEdit->setMaxLength(20);
        dialog.setWindowTitle(userfields::EditCaption(f->labelColumn));
        // The row must be in edit state before the dialog runs, as the entry is bound directly to
        // the table's column.
        d->absTblClient.Edit();
        ExecDialog(dialog);   // the dialog posts or cancels the row
    } catch (const std::exception& e) {
        TraceLog(QStringLiteral("TNewMain.lblUserClick ERROR : ") + QString::fromLocal8Bit(e.what()));
    }
    // Runs after a cancel or an error too, so the labels show what the table holds.
    LoadUserLabels();
}

// ---- the list buttons

void TUserFields::editList(int listType, const QString& caption, tdb::DataSet& list, const QString& keyField,
                           TPickListCombo* combo)
{
    // The dialog lives inside this block, so it is gone before the combo is refilled. Unlike a
    // caption error, a failure here is also shown to the user.
    try {
        TfrmEditList dialog(m_root);
        dialog.fCaption = caption;
        dialog.setWindowTitle(caption);
        dialog.EditListType = listType;
        dialog.LoadList(list, keyField);
        ExecDialog(dialog);
    } catch (const std::exception& e) {
        const QString text = QString::fromLocal8Bit(e.what());
        TraceLog(QStringLiteral("TNewMain.btnListClick ERROR : ") + text);
        ShowAppMessage(text, MB_ICONERROR, true);
    }
    // Refilled in every case: the editor may have added or renamed entries before a cancel.
    if (combo)
        combo->dbcbFill();
}

// Department and personal property use tables the company data already holds, unlike btnListClick,
// which builds a query. A missing combo is passed as null and just not refilled.
void TUserFields::btnDeptClick()
{
    TZelqData* d = ZelqData();
    if (!d || !d->absCompanyDB.IsOpen())
        return;
    editList(6, QStringLiteral("Edit Department List"), d->absTblDepartment, QStringLiteral("Department"),
             m_root ? m_root->findChild<TPickListCombo*>(QStringLiteral("dbcbDept")) : nullptr);
}

void TUserFields::btnPPClick()
{
    TZelqData* d = ZelqData();
    if (!d || !d->absCompanyDB.IsOpen())
        return;
    editList(7, QStringLiteral("Edit Personal Property List"), d->absTblPERSONAL_P, QStringLiteral("PERSONAL_P"),
             m_root ? m_root->findChild<TPickListCombo*>(QStringLiteral("dbcbPP")) : nullptr);
}

// Serves the three RzBitBtn buttons. The button's tag property leads to the combo with the same
// tag, and the combo's field leads to the list table.
void TUserFields::btnListClick(QObject* sender)
{
    TZelqData* d = ZelqData();
    if (!d || !d->absCompanyDB.IsOpen() || !sender || !m_root)
        return;
    bool tagged = false;
    // The flag tells a button without a usable tag from one whose tag is 0.
    const int tag = sender->property("tag").toInt(&tagged);
    auto* page = m_root->findChild<TAssetControlPage*>();
    if (!tagged || !page)
        return;
    TPickListCombo* combo = nullptr;
    for (TPickListCombo* c : page->findChildren<TPickListCombo*>())
        if (c->property("tag").toInt() == tag) {
            combo = c;
            break;
        }
    if (!combo)
        return;
    // The combo's field names its list table; only the known lists are opened.
    const QString field = combo->DataField();
    const TPickList* pick = PickListOfTable(QStringLiteral("tbl") + field);
    if (!pick)
        return;
    // The query is a local object, which is enough because editList returns only after the dialog
    // has finished with it.
    tdb::Query list(&d->absCompanyDB);
    list.RequestLive = true;
    // Table and column names come from the known list entry and not from the combo's field, and
    // are quoted as identifiers.
    list.SetSQL(QStringLiteral("select ") + tdb::QuoteIdent(QString::fromLatin1(pick->keyColumn)) + QStringLiteral(" from ") +
                tdb::QuoteIdent(QString::fromLatin1(pick->table)));
    // The combo's tooltip serves as the dialog title, and its tag as the list type.
    editList(tag, combo->toolTip(), list, QString::fromLatin1(pick->keyColumn), combo);
}

// Creates the object on first use. It is a child of the main window, which therefore deletes it.
TUserFields& UserFieldsOf(TNewMain& main)
{
    // Only direct children are searched, which matches the parent given below and avoids walking
    // the whole window.
    auto* fields = main.findChild<TUserFields*>(QStringLiteral("UserFields"), Qt::FindDirectChildrenOnly);
    if (!fields) {
        fields = new TUserFields(&main);
        // Set only at creation. Without it ShowSwitchClick would change the flags but save
        // nothing.
        fields->SaveSettings = [&main] { main.SaveAppSettings(); };
    }
    return *fields;
}

void TNewMain::LoadUserLabels()
{
    UserFieldsOf(*this).LoadUserLabels();
}
