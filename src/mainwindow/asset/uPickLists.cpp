#include "mainwindow/asset/uPickLists.h"

#include "app/uConstants.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/shell/uShellOpen.h"
#include "store/Logs.h"
#include "store/uAppData.h"
#include "store/uMiscUtils.h"

namespace {

const TPickList kLists[] = {
    {"tblGroup", "AGROUP", "AGROUP", false},
    {"tblLocation", "LOCATION", "LOCATION", false},
    {"tblDepartment", "Department", "Department", false},
    {"tblPERSONAL_P", "PERSONAL_P", "PERSONAL_P", false},
    {"tblGLAsset", "ACNUM", "GL_ASSET", true},
    {"tblGLAccum", "ACNUM", "GL_ACCUM", true},
    {"tblGLExpense", "ACNUM", "GL_EXPENSE", true},
    {"tblCustodian", "Custodian", "Custodian", false},
    {"tblPhysicalLocation", "PhysicalLocation", "PhysicalLocation", false},
    {"tblCondition", "Condition", "Condition", false},
};

bool Editing(const tdb::DataSet& ds)
{
    return ds.State() == tdb::DataSetState::Edit || ds.State() == tdb::DataSetState::Insert;
}

} // namespace

const TPickList* PickListOfTable(const QString& table)
{
    for (const TPickList& l : kLists)
        if (table.compare(QLatin1String(l.table), Qt::CaseInsensitive) == 0)
            return &l;
    return nullptr;
}

QString ExtractcbValue(const QString& v)
{
    const int bar = v.indexOf(QStringLiteral(" | "));
    return bar < 0 ? v : v.left(bar).trimmed();
}

void ModifyFieldValue(TZelqData& data, const TPickList& list, const QString& oldValue, const QString& newValue)
{
    // Table and column names come from the fixed list above; values are bound.
    const QString table = QLatin1String(list.table);
    const QString key = QLatin1String(list.keyColumn);
    const QString column = QLatin1String(list.assetColumn);
    tdb::Database& db = data.absCompanyDB;
    {
        tdb::Transaction tx(db);
        const bool sameEntry = oldValue.compare(newValue, Qt::CaseInsensitive) == 0;
        const bool listedAlready =
            !sameEntry
            && db.ScalarValue(QStringLiteral("select count(*) from %1 where \"%2\" = ? collate nocase").arg(table, key),
                              tdb::Params::Positional({newValue}))
                       .toInt()
                   > 0;
        if (listedAlready)
            db.Execute(QStringLiteral("delete from %1 where \"%2\" = ? collate nocase").arg(table, key),
                       tdb::Params::Positional({oldValue}));
        else
            db.Execute(QStringLiteral("update %1 set \"%2\" = ? where \"%2\" = ? collate nocase").arg(table, key),
                       tdb::Params::Positional({newValue, oldValue}));
        db.Execute(QStringLiteral("update tblAssets set \"%1\" = ? where \"%1\" = ? collate nocase").arg(column),
                   tdb::Params::Positional({newValue, oldValue}));
        tx.Commit();
    }
    WriteLog(QStringLiteral("ModifyFieldValue: %1.%2 renamed in the list and the assets").arg(table, key));
    tdb::Table& assets = data.absTblAssets;
    if (!assets.Active())
        return;
    if (Editing(assets)) {
        tdb::Field* f = assets.FindField(column);
        if (f && !f->IsNull() && f->AsString().compare(oldValue, Qt::CaseInsensitive) == 0)
            f->SetAsString(newValue);
    } else {
        assets.Refresh();
    }
}

// ---------------------------------------------------------------- before-post check

TListPostCheck::TListPostCheck(TZelqData& data, tdb::DataSet& list, const TPickList& pick)
    : m_data(data), m_list(list), m_pick(pick)
{
    m_prevBeforePost = list.BeforePost;
    m_prevAfterEdit = list.AfterEdit;
    m_prevAfterInsert = list.AfterInsert;
    list.BeforePost = [this](tdb::DataSet& ds) {
        if (m_prevBeforePost)
            m_prevBeforePost(ds);
        BeforePost(ds);
    };
    // The key as stored, for the rename question.
    list.AfterEdit = [this](tdb::DataSet& ds) {
        if (m_prevAfterEdit)
            m_prevAfterEdit(ds);
        const tdb::Field& f = ds.FieldByName(QLatin1String(m_pick.keyColumn));
        m_hasOld = !f.IsNull();
        m_oldKey = f.AsString();
    };
    list.AfterInsert = [this](tdb::DataSet& ds) {
        if (m_prevAfterInsert)
            m_prevAfterInsert(ds);
        m_hasOld = false;
        m_oldKey.clear();
    };
}

TListPostCheck::~TListPostCheck()
{
    m_list.BeforePost = m_prevBeforePost;
    m_list.AfterEdit = m_prevAfterEdit;
    m_list.AfterInsert = m_prevAfterInsert;
}

void TListPostCheck::BeforePost(tdb::DataSet& ds)
{
    const tdb::Field& f = ds.FieldByName(QLatin1String(m_pick.keyColumn));
    const QString value = f.AsString();
    if (f.IsNull() || value.trimmed().isEmpty()) {
        ShowInfoMessage(QStringLiteral("Please enter a value"));
        tdb::Abort();
    }
    if (ds.State() != tdb::DataSetState::Edit || !m_hasOld || m_oldKey == value)
        return;
    const QString question =
        QStringLiteral("\"%1\" was modifed to \"%2\",\rModify all existing entries?\rPlease note this requires you to save the current asset.")
            .arg(m_oldKey, value);
    if (ShowAppMessage(question, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    ModifyFieldValue(m_data, m_pick, m_oldKey, value);
    if (OnRenamed)
        OnRenamed();
    tdb::Abort();  // the row was written with the rename
}

// ---------------------------------------------------------------- shell open

bool ShellOpen(const QString& FileName, const QString& /*Parameters*/, int /*ShowCmd*/)
{
    QString name = FileName;
    name.remove(QLatin1Char('"'));
    QString reason;
    if (name.isEmpty()) {
        reason = QStringLiteral("no file name was given");
    } else {
        try {
            switch (OpenDocument(name)) {
            case TOpenResult::Opened: return true;
            case TOpenResult::Refused:
                reason = QStringLiteral("only existing documents and web or mail addresses can be opened");
                break;
            case TOpenResult::NotOpened: reason = QStringLiteral("the desktop could not open \"%1\"").arg(name); break;
            }
        } catch (const std::exception& e) {
            reason = QString::fromLocal8Bit(e.what());
        }
    }
    ShowAppMessage(QStringLiteral("Could not perform operation. Error (") + reason + QStringLiteral(")."),
                   MB_OK | MB_ICONERROR);
    return false;
}
