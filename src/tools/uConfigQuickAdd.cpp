#include "tools/uConfigQuickAdd.h"

#include "app/uConstants.h"
#include "platform/data/Database.h"
#include "store/Logs.h"
#include "store/uAppData.h"
#include "store/uMiscUtils.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const char* const kTable = "tblConfigAssetQuickAdd";
const char* const kGroupCaptions[3] = {"Asset Info", "Tax Info", "Custom Fields"};
constexpr int kTaxClassID = 201;

void InsertBuiltIns(tdb::Database& db)
{
    for (const auto& e : TfrmConfigAssetQuickAdd::BuiltInEntries())
        db.Execute(QStringLiteral("insert into tblConfigAssetQuickAdd (ID, FieldName, Visible) values (?, ?, 1)"),
                   tdb::Params::Positional({e.id, QString::fromLatin1(e.name)}));
}

void UpdateRow(tdb::Database& db, int id, const QString& name, bool visible)
{
    db.Execute(QStringLiteral("update tblConfigAssetQuickAdd set FieldName = ?, Visible = ? where ID = ?"),
               tdb::Params::Positional({name, visible ? 1 : 0, id}));
}

} // namespace

const std::vector<TfrmConfigAssetQuickAdd::TEntry>& TfrmConfigAssetQuickAdd::BuiltInEntries()
{
    static const std::vector<TEntry> entries = [] {
        std::vector<TEntry> v = {
            {101, "Acquired Date"},  {102, "Group"},          {103, "Location"},        {104, "Department"},
            {105, "G/L Expense"},    {106, "G/L Asset"},      {107, "G/L Accumulated"}, {108, "Salvage Value"},
            {109, "Land Value"},     {110, "Vendor"},         {111, "Serial Number"},   {112, "Invoice Number"},
            {113, "Disposal Date"},  {114, "Sales Price"},    {115, "Sale Expense"},    {116, "Expensed Asset"},
            {201, "Tax Class"},      {202, "Tax Property Type"}, {203, "Tax Disposal Type"},
            {204, "Personal Property Type"}, {205, "Listed Property"}, {206, "SUV over 6000 lbs"},
            {207, "Rate Tables"},    {208, "New/Used"},       {209, "Alt. Min. Tax Type"}, {210, "ACE Type"},
            {211, "ITC, 3 Fields "}};
        static const char* const custom[15] = {
            "User-Defined Text 1",  "User-Defined Text 2",  "User-Defined Text 3",  "User-Defined Text 4",
            "User-Defined Text 5",  "User-Defined Date 1",  "User-Defined Date 2",  "User-Defined Date 3",
            "User-Defined Date 4",  "User-Defined Date 5",  "User-Defined Value 1", "User-Defined Value 2",
            "User-Defined Value 3", "User-Defined Value 4", "User-Defined Value 5"};
        for (int i = 0; i < 15; ++i)
            v.push_back({301 + i, custom[i]});
        return v;
    }();
    return entries;
}

bool TfrmConfigAssetQuickAdd::IsBuiltInID(int id)
{
    const auto& v = BuiltInEntries();
    return std::any_of(v.begin(), v.end(), [id](const TEntry& e) { return e.id == id; });
}

QString TfrmConfigAssetQuickAdd::BuiltInName(int id)
{
    for (const TEntry& e : BuiltInEntries())
        if (e.id == id)
            return QString::fromLatin1(e.name);
    return QString();
}

void TfrmConfigAssetQuickAdd::CheckTableExist(TZelqData& data)
{
    tdb::Database& db = data.absCompanyDB;
    tdb::Transaction tx(db);
    if (!db.TableExists(QLatin1String(kTable))) {
        db.Execute(QStringLiteral("CREATE TABLE tblConfigAssetQuickAdd (\n"
                                  " ID INTEGER NOT NULL,\n"
                                  " FieldName VARCHAR(30) NOT NULL,\n"
                                  " Visible LOGICAL default 0,\n"
                                  " PRIMARY KEY (ID) );"));
        InsertBuiltIns(db);
    } else {
        QSet<int> present;
        bool rebuilt = false;
        for (const QVariantList& row : db.Rows(QStringLiteral("select ID from tblConfigAssetQuickAdd a order by a.ID"))) {
            if (!IsBuiltInID(row.value(0).toInt())) {
                // A foreign ID means the table is not ours any more: start again, all visible.
                WriteLog(QStringLiteral("TfrmConfigAssetQuickAdd.CheckTableExist: unknown ID ") + row.value(0).toString() +
                         QStringLiteral(", table rebuilt"));
                db.Execute(QStringLiteral("delete from tblConfigAssetQuickAdd"));
                InsertBuiltIns(db);
                rebuilt = true;
                break;
            }
            present.insert(row.value(0).toInt());
        }
        // A field without its row was never hidden: it is shown, as the configuration dialog
        // shows it (an empty table, as in a new file, shows every field).
        if (!rebuilt)
            for (const auto& e : TfrmConfigAssetQuickAdd::BuiltInEntries())
                if (!present.contains(e.id))
                    db.Execute(QStringLiteral("insert into tblConfigAssetQuickAdd (ID, FieldName, Visible) values (?, ?, 1)"),
                               tdb::Params::Positional({e.id, QString::fromLatin1(e.name)}));
    }
    if (data.BookFlags.Tax)
        UpdateRow(db, kTaxClassID, QStringLiteral("Tax Class"), true);
    tx.Commit();
}

bool TfrmConfigAssetQuickAdd::GetVisibleItems(QList<int>& list, TZelqData& data)
{
    CheckTableExist(data);
    list.clear();
    for (const QVariantList& row : data.absCompanyDB.Rows(
             QStringLiteral("select ID from tblConfigAssetQuickAdd a where a.Visible = 1 order by a.ID")))
        list << row.value(0).toInt();
    return true;
}

int TfrmConfigAssetQuickAdd::GetShowModalResult(QWidget* owner)
{
    TZelqData* d = ZelqData();
    if (!d || !d->absCompanyDB.IsOpen())
        return QDialog::Rejected;
    TfrmConfigAssetQuickAdd dialog(*d, owner);
    return dialog.exec();
}

TfrmConfigAssetQuickAdd::TfrmConfigAssetQuickAdd(TZelqData& data, QWidget* parent) : QDialog(parent), m_data(data)
{
    setObjectName(QStringLiteral("frmConfigAssetQuickAdd"));
    setWindowTitle(QStringLiteral("Configure Asset Quick Add"));
    auto* outer = new QVBoxLayout(this);
    auto* groups = new QHBoxLayout;
    outer->addLayout(groups);
    for (int g = 0; g < 3; ++g) {
        auto* column = new QVBoxLayout;
        auto* box = new QGroupBox(QString::fromLatin1(kGroupCaptions[g]), this);
        box->setObjectName(QStringLiteral("CheckGroup%1").arg(g + 1));
        new QVBoxLayout(box);
        column->addWidget(box, 1);
        auto* hide = new QPushButton(QStringLiteral("Hide All"), this);
        hide->setObjectName(QStringLiteral("btnHideAll%1").arg(g + 1));
        hide->setProperty("Tag", g + 1);
        connect(hide, &QPushButton::clicked, this, [this, g] { btnHideAllClick(g + 1); });
        column->addWidget(hide);
        groups->addLayout(column);
        CheckGroups << box;
        GroupItems << QList<QCheckBox*>();
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    outer->addLayout(buttons);
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    FormCreate();
}

void TfrmConfigAssetQuickAdd::FormCreate()
{
    WriteLog(QStringLiteral("TfrmConfigAssetQuickAdd.FormCreate BEGIN"));
    try {
        CheckTableExist(m_data);
        tdb::Database& db = m_data.absCompanyDB;
        for (const TEntry& e : BuiltInEntries()) {
            const auto rows = db.Rows(QStringLiteral("select FieldName, Visible from tblConfigAssetQuickAdd a where a.ID = ?"),
                                      tdb::Params::Positional({e.id}));
            QString name = QString::fromLatin1(e.name);
            bool visible = true;
            if (!rows.empty()) {
                name = rows.front().value(0).toString();
                visible = rows.front().value(1).toBool();
            } else {
                db.Execute(QStringLiteral("insert into tblConfigAssetQuickAdd (ID, FieldName, Visible) values (?, ?, 1)"),
                           tdb::Params::Positional({e.id, name}));
            }
            const int g = GetGroupNumById(e.id) - 1;
            auto* item = new QCheckBox(name, CheckGroups[g]);
            item->setObjectName(QStringLiteral("chk%1").arg(e.id));
            item->setChecked(visible);
            CheckGroups[g]->layout()->addWidget(item);
            GroupItems[g] << item;
        }
        for (QGroupBox* box : CheckGroups)
            static_cast<QVBoxLayout*>(box->layout())->addStretch(1);
        ApplyTaxClassLock();
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("TfrmConfigAssetQuickAdd.FormCreate ERROR : ") + QString::fromUtf8(e.what()));
        ShowAppMessage(QString::fromUtf8(e.what()), MB_ICONERROR);
    }
    WriteLog(QStringLiteral("TfrmConfigAssetQuickAdd.FormCreate END"));
}

void TfrmConfigAssetQuickAdd::ApplyTaxClassLock()
{
    if (!m_data.BookFlags.Tax || GroupItems.size() < 2 || GroupItems[1].isEmpty())
        return;
    QCheckBox* taxClass = GroupItems[1].front();
    taxClass->setChecked(true);
    taxClass->setEnabled(false);
}

void TfrmConfigAssetQuickAdd::btnHideAllClick(int group)
{
    if (group < 1 || group > GroupItems.size())
        return;
    for (QCheckBox* item : GroupItems[group - 1])
        item->setChecked(false);
    ApplyTaxClassLock();
}

void TfrmConfigAssetQuickAdd::btnOkClick()
{
    try {
        tdb::Database& db = m_data.absCompanyDB;
        tdb::Transaction tx(db);
        for (int g = 0; g < GroupItems.size(); ++g)
            for (int i = 0; i < GroupItems[g].size(); ++i)
                UpdateRow(db, (g + 1) * 100 + i + 1, GroupItems[g][i]->text(), GroupItems[g][i]->isChecked());
        tx.Commit();
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("TfrmConfigAssetQuickAdd.btnOkClick ERROR : ") + QString::fromUtf8(e.what()));
        ShowAppMessage(QString::fromUtf8(e.what()), MB_ICONERROR);
        return;
    }
    accept();
}
