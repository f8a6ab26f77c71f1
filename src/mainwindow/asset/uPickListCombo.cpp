#include "mainwindow/asset/uPickListCombo.h"

#include "app/uConstants.h"
#include "mainwindow/asset/uPickEditEntry.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/data/Table.h"
#include "store/Logs.h"
#include "store/uAppData.h"
#include "store/uMiscUtils.h"

#include <QFontMetrics>
#include <QLabel>
#include <QStyle>
#include <QAbstractItemView>

namespace {

bool Editing(const tdb::DataSet& ds)
{
    return ds.State() == tdb::DataSetState::Edit || ds.State() == tdb::DataSetState::Insert;
}

const TPickList* ListOfColumn(const QString& column)
{
    static const char* const tables[] = {"tblGroup",     "tblLocation",  "tblDepartment", "tblPERSONAL_P",
                                         "tblGLAsset",   "tblGLAccum",   "tblGLExpense",  "tblCustodian",
                                         "tblPhysicalLocation", "tblCondition"};
    for (const char* t : tables) {
        const TPickList* l = PickListOfTable(QLatin1String(t));
        if (l && column.compare(QLatin1String(l->assetColumn), Qt::CaseInsensitive) == 0)
            return l;
    }
    return nullptr;
}

QString RenameQuestion(const QString& oldValue, const QString& newValue)
{
    return QStringLiteral("\"%1\" was modifed to \"%2\",\rModify all existing entries?\rPlease note this requires you to save the current asset.")
        .arg(oldValue, newValue);
}

} // namespace

TPickListCombo::TPickListCombo(TZelqData& data, const QString& assetColumn, QWidget* parent)
    : TDBLookupComboBox(parent), m_data(data), m_list(ListOfColumn(assetColumn))
{
    GLTimer.setInterval(20);
    GLTimer.setSingleShot(true);
    connect(&GLTimer, &QTimer::timeout, this, [this] { FixGLText(); });
    if (IsGL()) {
        StoredText = [](const QString& shown) { return ExtractcbValue(shown); };
        connect(this, &QComboBox::activated, this, [this] { GLTimer.start(); });
    } else {
        lineEdit()->setMaxLength(30);
    }
    // What the file holds, remembered while the row is only shown: the rename question needs it.
    const auto reload = Link.OnDataChange;
    Link.OnDataChange = [this, reload] {
        reload();
        const tdb::Field* f = Field();
        if (f && !Editing(*f->GetDataSet())) {
            m_storedNull = f->IsNull();
            m_stored = f->AsString();
        }
        if (IsGL())
            ShowDescription();
    };
    Events.OnExit = [this](QWidget&) { ComboExit(); };
    SetDataSource(&data.dsAssets);
    SetDataField(assetColumn);
}

void TPickListCombo::dbcbFill()
{
    if (!m_list)
        return;
    const int metric = style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
    int width = this->width() + metric;
    QStringList items;
    try {
        const QString table = QLatin1String(m_list->table);
        const QString key = QLatin1String(m_list->keyColumn);
        const QString sql = m_list->gl ? QStringLiteral("select ACNUM, \"DESC\" from %1").arg(table)
                                       : QStringLiteral("select \"%1\" from %2").arg(key, table);
        const QFontMetrics fm(font());
        for (const QVariantList& row : m_data.absCompanyDB.Rows(sql)) {
            const QString text = m_list->gl ? row.value(0).toString() + QStringLiteral(" | ") + row.value(1).toString()
                                            : row.value(0).toString();
            items << text;
            width = qMax(width, fm.horizontalAdvance(text) + metric);
        }
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("TPickListCombo.dbcbFill ERROR : ") + QString::fromLocal8Bit(e.what()));
    }
    items.sort(Qt::CaseInsensitive);
    SetItems(items);   // keeps the shown value, listed or not
    view()->setMinimumWidth(width);
    if (IsGL())
        FixGLText();
}

void TPickListCombo::FixGLText()
{
    if (!IsGL())
        return;
    const QString shown = currentText();
    const QString account = ExtractcbValue(shown);
    if (account != shown) {
        const bool modified = Link.Modified;
        setEditText(account);
        Link.Modified = modified;
    }
}

void TPickListCombo::hidePopup()
{
    TDBLookupComboBox::hidePopup();
    FixGLText();
}

void TPickListCombo::ShowDescription()
{
    if (!DescLabel || !m_list)
        return;
    const tdb::Field* f = Field();
    const QString account = f ? ExtractcbValue(f->AsString()) : QString();
    QString desc;
    if (!account.isEmpty())
        desc = m_data.absCompanyDB
                   .ScalarValue(QStringLiteral("select \"DESC\" from %1 where ACNUM = ?").arg(QLatin1String(m_list->table)),
                                tdb::Params::Positional({account}))
                   .toString();
    DescLabel->setText(desc);
}

void TPickListCombo::ComboExit()
{
    if (!m_list || !m_data.absTblAssets.Active())
        return;
    try {
        if (IsGL())
            GLExit();
        else
            PickListExit();
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("TPickListCombo.ComboExit ERROR : ") + QString::fromLocal8Bit(e.what()));
        const auto* engine = dynamic_cast<const tdb::EngineError*>(&e);
        ShowAppMessage(engine ? engine->ErrorMessage() : QString::fromLocal8Bit(e.what()), MB_ICONERROR, true);
    }
    dbcbFill();
}

void TPickListCombo::PickListExit()
{
    tdb::Table& assets = m_data.absTblAssets;
    tdb::Field& f = assets.FieldByName(DataField());
    const QString value = f.AsString();
    if (value.isEmpty())
        return;
    const QString table = QLatin1String(m_list->table);
    const QString key = QLatin1String(m_list->keyColumn);
    // The lists' keys are unique without regard to case, so the look-up is too.
    const bool listed =
        m_data.absCompanyDB
            .ScalarValue(QStringLiteral("select count(*) from %1 where \"%2\" = ? collate nocase").arg(table, key),
                         tdb::Params::Positional({value}))
            .toInt()
        > 0;
    if (listed)
        return;
    if (Editing(assets) && !m_storedNull && m_stored != value) {
        if (ShowAppMessage(RenameQuestion(m_stored, value), MB_YESNO | MB_ICONQUESTION, true) == IDYES) {
            ModifyFieldValue(m_data, *m_list, m_stored, value);
            return;
        }
    }
    if (ShowAppMessage(QStringLiteral("\"%1\" was not found, Create a new entry?").arg(value), MB_YESNO | MB_ICONQUESTION,
                       true)
        == IDYES)
        m_data.absCompanyDB.Execute(QStringLiteral("insert into %1 (\"%2\") values (?)").arg(table, key),
                                    tdb::Params::Positional({value}));
}

void TPickListCombo::GLExit()
{
    tdb::Table& assets = m_data.absTblAssets;
    tdb::Field& f = assets.FieldByName(DataField());
    const QString v = ExtractcbValue(f.AsString());
    if (v.isEmpty())
        return;
    if (Editing(assets) && f.AsString() != v)
        f.SetAsString(v);   // the asset keeps only the account number
    const QString table = QLatin1String(m_list->table);
    const bool listed = m_data.absCompanyDB
                            .ScalarValue(QStringLiteral("select count(*) from %1 where ACNUM = ?").arg(table),
                                         tdb::Params::Positional({v}))
                            .toInt()
                        > 0;
    if (!listed) {
        bool renamed = false;
        if (Editing(assets) && !m_storedNull && m_stored != v
            && ShowAppMessage(RenameQuestion(m_stored, v), MB_YESNO | MB_ICONQUESTION, true) == IDYES) {
            ModifyFieldValue(m_data, *m_list, m_stored, v);
            renamed = true;
        }
        if (!renamed
            && ShowAppMessage(QStringLiteral("\"%1\" was not found, Create a new entry?").arg(v),
                              MB_YESNO | MB_ICONQUESTION)
                   == IDYES) {
            tdb::Table list(&m_data.absCompanyDB, table);
            list.Open();
            TfrmPickEditEntry entry(window());
            entry.setWindowTitle(QStringLiteral("Add G/L ") + table.mid(5) + QStringLiteral(" Entry"));
            list.Append();
            list.FieldByName(QStringLiteral("ACNUM")).SetAsString(v);
            entry.EditSource.SetDataSet(&list);
            entry.BindAccount(QStringLiteral("ACNUM"), QStringLiteral("DESC"));
            entry.exec();
        }
    }
    ShowDescription();
}
