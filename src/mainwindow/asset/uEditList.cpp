#include "mainwindow/asset/uEditList.h"

#include "app/uConstants.h"
#include "app/uErrorText.h"
#include "mainwindow/asset/uPickEditEntry.h"
#include "mainwindow/asset/uPickListCombo.h"
#include "mainwindow/shell/uDialogSupport.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSetModel.h"
#include "platform/data/Field.h"
#include "platform/data/Table.h"
#include "store/Logs.h"
#include "store/uAppData.h"
#include "store/uMiscUtils.h"
#include "store/uTraceLog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

namespace {

bool Editing(const tdb::DataSet& ds)
{
    return ds.State() == tdb::DataSetState::Edit || ds.State() == tdb::DataSetState::Insert;
}

// The pick list a dataset shows: by its table, else by its key column.
const TPickList* ListOf(tdb::DataSet& ds, const QString& keyField)
{
    if (auto* t = dynamic_cast<tdb::Table*>(&ds))
        if (const TPickList* l = PickListOfTable(t->TableName))
            return l;
    return PickListOfTable(QStringLiteral("tbl") + keyField);
}

} // namespace

TfrmEditList::TfrmEditList(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmEditList"));
    setWindowTitle(QStringLiteral("Edit List"));
    ApplyDialogFont(this);
    ListSource.setObjectName(QStringLiteral("ListSource"));

    auto* layout = new QVBoxLayout(this);
    dbgList = new QTableView(this);
    dbgList->setObjectName(QStringLiteral("dbgList"));
    dbgList->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgList->setSelectionMode(QAbstractItemView::SingleSelection);
    dbgList->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                             | QAbstractItemView::AnyKeyPressed);
    dbgList->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    dbgList->horizontalHeader()->setStretchLastSection(true);
    dbgList->verticalHeader()->setVisible(true);   // the row indicator
    dbgList->setMinimumSize(320, 240);
    layout->addWidget(dbgList, 1);

    lbHidden = new QListWidget(this);
    lbHidden->setObjectName(QStringLiteral("ListBox1"));
    lbHidden->setSortingEnabled(true);
    lbHidden->hide();

    auto* buttons = new QHBoxLayout;
    btnNew = new QPushButton(QStringLiteral("&New"), this);
    btnNew->setObjectName(QStringLiteral("btnNew"));
    btnEdit = new QPushButton(QStringLiteral("&Edit"), this);
    btnEdit->setObjectName(QStringLiteral("btnEdit"));
    btnEdit->hide();
    btnOk = new QPushButton(QStringLiteral("&Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnNew);
    buttons->addWidget(btnEdit);
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    connect(btnNew, &QPushButton::clicked, this, [this] { NewEntry(); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { NewEntry(); });
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Ctrl+Del deletes the row under the cursor after confirmation.
    auto* del = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete), dbgList);
    connect(del, &QShortcut::activated, this, [this] {
        if (!m_list || m_list->IsEmpty())
            return;
        if (ShowAppMessage(QStringLiteral("Delete record?"), MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
            return;
        try {
            m_list->Delete();
        } catch (const std::exception& e) {
            ShowAppMessage(QString::fromLocal8Bit(e.what()), MB_ICONERROR);
        }
    });

    Upd.setObjectName(QStringLiteral("Upd"));
    Upd.setInterval(10);
    Upd.setSingleShot(true);
    connect(&Upd, &QTimer::timeout, this, [this] {
        // Renamed rows were written past the dataset: show them.
        if (!m_list)
            return;
        try {
            if (Editing(*m_list))
                m_list->Cancel();
            m_list->Refresh();
        } catch (const std::exception& e) {
            WriteLog(QStringLiteral("TfrmEditList.Upd ERROR : ") + QString::fromLocal8Bit(e.what()));
        }
    });
}

TfrmEditList::~TfrmEditList()
{
    Release();
}

void TfrmEditList::Release()
{
    m_check.reset();
    if (m_list && !m_label1.isNull()) {
        if (tdb::Field* f = m_list->FindField(fKeyField))
            f->DisplayLabel = m_label1;
        if (tdb::Field* f = m_keyField2.isEmpty() ? nullptr : m_list->FindField(m_keyField2))
            f->DisplayLabel = m_label2;
        m_label1 = QString();
    }
    dbgList->setModel(nullptr);
    m_model.reset();
    m_list = nullptr;
}

void EditComboList(QWidget* parent, TZelqData& d, int listType, const QString& caption, TPickListCombo* combo,
                   const QString& where, unsigned char typeDlg, bool withAssetID)
{
    try {
        TfrmEditList dialog(parent);
        dialog.fCaption = caption;
        dialog.setWindowTitle(caption);
        dialog.EditListType = listType;
        dialog.fTypeDlg = typeDlg;
        tdb::Table* const listTable = &dialog.LoadListOfType(d);
        const bool ok = dialog.exec() == QDialog::Accepted;
        if (ok && listType >= 3 && listType <= 5 && combo->DescLabel && listTable->Active() && !listTable->IsEmpty())
            combo->DescLabel->setText(listTable->FieldByName(QStringLiteral("DESC")).AsString());
    } catch (const std::exception& e) {
        TraceLog(where + QStringLiteral(" ERROR : ") + ErrorText(e));
        ShowAppMessage(ErrorText(e), MB_ICONERROR, withAssetID);
    }
    combo->dbcbFill();
}

QString TfrmEditList::EntryCaption() const
{
    switch (EditListType) {
    case 1: return QStringLiteral("Add Location Entry");
    case 2: return QStringLiteral("Add Group Entry");
    case 3: return QStringLiteral("Add G/L Expense");
    case 4: return QStringLiteral("Add G/L Asset");
    case 5: return QStringLiteral("Add G/L Accumulated");
    case 6: return QStringLiteral("Add Department Entry");
    case 7: return QStringLiteral("Add Personal Property Entry");
    default: return QStringLiteral("Add ") + fCaption + QStringLiteral(" Entry");
    }
}

void TfrmEditList::LoadList(tdb::DataSet& Dataset, const QString& KeyField1, const QString& AssetTblField1,
                            const QString& KeyField2)
{
    WriteLog(QStringLiteral("TfrmEditList.LoadList BEGIN"));
    Release();
    m_list = &Dataset;
    if (!Dataset.Active())
        Dataset.Open();
    // Entries without a key cannot be chosen or renamed: they are removed, and said so in the trace.
    Dataset.First();
    while (!Dataset.Eof()) {
        const tdb::Field& key = Dataset.FieldByName(KeyField1);
        if (key.IsNull() || key.AsString().isEmpty()) {
            WriteLog(QStringLiteral("TfrmEditList.LoadList: a row with an empty %1 was deleted").arg(KeyField1));
            Dataset.Delete();
        } else {
            Dataset.Next();
        }
    }

    fCaption = windowTitle();
    if (EditListType >= 8)
        setWindowTitle(QStringLiteral("Edit ") + fCaption + QStringLiteral(" List"));
    fAssetTblField = AssetTblField1.isEmpty() ? KeyField1 : AssetTblField1;
    fKeyField = KeyField1;
    m_keyField2 = KeyField2;

    TZelqData* data = ZelqData();
    if (data && data->absTblAssets.Active() && data->absTblAssets.State() != tdb::DataSetState::Insert) {
        const tdb::Field* af = data->absTblAssets.FindField(fAssetTblField);
        if (af && !af->IsNull())
            Dataset.Locate(KeyField1, af->AsString(), tdb::LocateOptions{true, false});
    }

    if (data)
        if (const TPickList* pick = ListOf(Dataset, KeyField1)) {
            m_check = std::make_unique<TListPostCheck>(*data, Dataset, *pick);
            m_check->OnRenamed = [this] { Upd.start(); };
        }

    if (!KeyField2.isEmpty()) {
        tdb::Field& k = Dataset.FieldByName(KeyField1);
        tdb::Field& d = Dataset.FieldByName(KeyField2);
        m_label1 = k.DisplayLabel;
        m_label2 = d.DisplayLabel;
        k.DisplayLabel = QStringLiteral("Account");
        d.DisplayLabel = QStringLiteral("Description");
    }
    ListSource.SetDataSet(&Dataset);
    m_model = std::make_unique<tdb::DataSetModel>(&Dataset);
    dbgList->setModel(m_model.get());
    connect(m_model.get(), &tdb::DataSetModel::currentRowChanged, this, [this] { ShowCurrentRow(); });
    connect(m_model.get(), &QAbstractItemModel::modelReset, this, [this] { ShowCurrentRow(); });
    connect(dbgList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (!m_list || !current.isValid() || current.row() + 1 == m_list->RecNo())
                    return;
                try {
                    m_list->SetRecNo(current.row() + 1);
                } catch (const std::exception& e) {
                    ShowAppMessage(QString::fromLocal8Bit(e.what()), MB_ICONERROR);
                }
            });
    ShowCurrentRow();
    WriteLog(QStringLiteral("TfrmEditList.LoadList END"));
}

void TfrmEditList::ShowCurrentRow()
{
    if (!m_model)
        return;
    const int row = m_model->CurrentRow();
    if (row >= 0 && dbgList->selectionModel())
        dbgList->selectionModel()->setCurrentIndex(m_model->index(row, 0),
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TfrmEditList::NewEntry()
{
    if (!m_list)
        return;
    TfrmPickEditEntry entry(this);
    entry.setWindowTitle(EntryCaption());
    try {
        m_list->Append();
    } catch (const std::exception& e) {
        ShowAppMessage(QString::fromLocal8Bit(e.what()), MB_ICONERROR);
        return;
    }
    entry.EditSource.SetDataSet(m_list);
    if (EditListType >= 3 && EditListType <= 5)
        entry.BindAccount(QStringLiteral("ACNUM"), QStringLiteral("DESC"));
    else
        entry.BindSingle(fKeyField);
    entry.exec();
}

void TfrmEditList::done(int result)
{
    if (m_list) {
        if (result == QDialog::Accepted) {
            try {
                if (Editing(*m_list))
                    m_list->Post();
            } catch (const tdb::AbortError&) {
                return;
            } catch (const std::exception& e) {
                ShowAppMessage(QString::fromLocal8Bit(e.what()), MB_ICONERROR);
                return;
            }
            const tdb::Field* key = m_list->IsEmpty() ? nullptr : m_list->FindField(fKeyField);
            TZelqData* data = ZelqData();
            if (key && !key->IsNull() && data) {
                tdb::DataSet& target = fTypeDlg == 1 ? static_cast<tdb::DataSet&>(data->absQAssetsTemplates)
                                                     : static_cast<tdb::DataSet&>(data->absTblAssets);
                try {
                    if (!Editing(target))
                        target.Edit();
                    target.FieldByName(fAssetTblField).SetAsString(key->AsString());
                } catch (const tdb::AbortError&) {
                } catch (const std::exception& e) {
                    ShowAppMessage(QString::fromLocal8Bit(e.what()), MB_ICONERROR, true);
                }
            }
        } else {
            try {
                if (Editing(*m_list))
                    m_list->Cancel();
            } catch (...) {
            }
        }
    }
    Release();
    QDialog::done(result);
}

tdb::Table& TfrmEditList::LoadListOfType(TZelqData& d)
{
    struct List
    {
        tdb::Table* table;
        const char* key;
        const char* assetField;
        const char* key2;
    };
    List list{nullptr, "", "", ""};
    switch (EditListType) {
    case 1: list = {&d.absTblLocation, "Location", "", ""}; break;
    case 2: list = {&d.absTblGroup, "AGROUP", "", ""}; break;
    case 3: list = {&d.absTblGLExpense, "ACNUM", "GL_EXPENSE", "DESC"}; break;
    case 4: list = {&d.absTblGLAsset, "ACNUM", "GL_ASSET", "DESC"}; break;
    case 5: list = {&d.absTblGLAccum, "ACNUM", "GL_ACCUM", "DESC"}; break;
    case 6: list = {&d.absTblDepartment, "Department", "", ""}; break;
    default: list = {&d.absTblPERSONAL_P, "PERSONAL_P", "", ""}; break;
    }
    LoadList(*list.table, QString::fromLatin1(list.key), QString::fromLatin1(list.assetField),
             QString::fromLatin1(list.key2));
    return *list.table;
}
