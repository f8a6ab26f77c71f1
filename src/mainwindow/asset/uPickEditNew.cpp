#include "mainwindow/asset/uPickEditNew.h"

#include "app/uConstants.h"
#include "mainwindow/asset/uPickEditEntry.h"
#include "mainwindow/shell/uDialogSupport.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSetModel.h"
#include "platform/data/Field.h"
#include "platform/data/Table.h"
#include "store/Logs.h"
#include "store/uAppData.h"
#include "store/uMiscUtils.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The buttons in their tab order, which is what names the list.
const char* const kCaptions[10] = {"Group",     "Location",          "Department", "G/L Asset",
                                   "G/L Accum", "G/L Expense",       "Custodian",  "Physical Location",
                                   "Condition", "Personal Property Tax Type"};
const int kTabOrder[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

struct TListOfButton
{
    const char* table;
    const char* key;
    const char* editCaption;
    const char* addCaption;
};
const TListOfButton kButtons[10] = {
    {"tblGroup", "AGROUP", "Edit Group Entry", "Add Group Entry"},
    {"tblLocation", "LOCATION", "Edit Location Entry", "Add Location Entry"},
    {"tblDepartment", "Department", "Edit Department Entry", "Add Department Entry"},
    {"tblGLAsset", "ACNUM", "Edit G/L Asset Entry", "Add G/L Asset Entry"},
    {"tblGLAccum", "ACNUM", "Edit G/L Accum Entry", "Add G/L Accum Entry"},
    {"tblGLExpense", "ACNUM", "Edit G/L Exp Entry", "Add G/L Exp Entry"},
    {"tblCustodian", "Custodian", nullptr, nullptr},
    {"tblPhysicalLocation", "PhysicalLocation", nullptr, nullptr},
    {"tblCondition", "Condition", nullptr, nullptr},
    {"tblPERSONAL_P", "PERSONAL_P", "Edit Personal Property Tax Entry", "Add Personal Property Tax Entry"},
};

QString CaptionOfTabOrder(int tabOrder)
{
    for (int i = 0; i < 10; ++i)
        if (kTabOrder[i] == tabOrder)
            return QString::fromLatin1(kCaptions[i]);
    return QString();
}

bool Editing(const tdb::DataSet& ds)
{
    return ds.State() == tdb::DataSetState::Edit || ds.State() == tdb::DataSetState::Insert;
}

tdb::Table* TableOf(TZelqData& d, int tabOrder)
{
    switch (tabOrder) {
    case 0: return &d.absTblGroup;
    case 1: return &d.absTblLocation;
    case 2: return &d.absTblDepartment;
    case 3: return &d.absTblGLAsset;
    case 4: return &d.absTblGLAccum;
    case 5: return &d.absTblGLExpense;
    case 9: return &d.absTblPERSONAL_P;
    default: return nullptr;
    }
}

} // namespace

TfrmPickEdit::TfrmPickEdit(QWidget* parent) : QDialog(parent), m_query(ZelqData() ? &ZelqData()->absCompanyDB : nullptr)
{
    WriteLog(QStringLiteral("TfrmPickEdit.FormCreate BEGIN"));
    setObjectName(QStringLiteral("frmPickEdit"));
    setWindowTitle(QStringLiteral("Pick List Setup"));
    setProperty("helpContext", HelpContext);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);   // no system buttons
    ApplyDialogFont(this);
    GridDataSource.setObjectName(QStringLiteral("GridDataSource"));

    auto* layout = new QVBoxLayout(this);
    rgPickList = new TRadioGroup(QStringLiteral("Pick List"), this);
    rgPickList->setObjectName(QStringLiteral("rgPickList"));
    rgPickList->SetColumns(3);
    for (const char* c : kCaptions)
        rgPickList->AddItem(QString::fromLatin1(c));
    for (int i = 0; i < 10; ++i)
        rgPickList->Button(i)->setProperty("tabOrder", kTabOrder[i]);
    layout->addWidget(rgPickList);

    auto* tools = new QHBoxLayout;
    auto tool = [this, tools](const char* name, const char* text, const char* hint) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(QLatin1String(text));
        b->setToolTip(QLatin1String(hint));
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        tools->addWidget(b);
        return b;
    };
    btnEdit = tool("btnEdit", "&Edit", "Edit Selected Entry");
    btnAdd = tool("btnAdd", "&Add", "Add New Entry");
    btnDelete = tool("btnDelete", "&Delete", "Delete Selected Entry");
    btnEdit->setEnabled(false);
    btnDelete->setEnabled(false);
    tools->addStretch(1);
    layout->addLayout(tools);

    dbGrid = new QTableView(this);
    dbGrid->setObjectName(QStringLiteral("dbGrid"));
    dbGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    dbGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbGrid->horizontalHeader()->setStretchLastSection(true);
    dbGrid->setMinimumSize(420, 220);
    layout->addWidget(dbGrid, 1);

    auto* buttons = new QDialogButtonBox(this);
    btnOK = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setDefault(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    connect(rgPickList, &TRadioGroup::clicked, this,
            [this](int index) { SelectList(rgPickList->Button(index)->property("tabOrder").toInt()); });
    connect(btnAdd, &QToolButton::clicked, this, [this] { OpenEntry(true); });
    connect(btnEdit, &QToolButton::clicked, this, [this] { OpenEntry(false); });
    connect(btnDelete, &QToolButton::clicked, this, [this] { DeleteEntry(); });
    connect(dbGrid, &QTableView::doubleClicked, this, [this] { OpenEntry(false); });

    bCreateOK = true;
    try {
        TZelqData* d = ZelqData();
        if (!d)
            throw std::runtime_error("No company file is open");
        for (int t : {0, 1, 2, 3, 4, 5, 9})
            TableOf(*d, t)->Open();
        rgPickList->SetItemIndex(0);
        SelectList(0);
    } catch (const std::exception& e) {
        bCreateOK = false;
        WriteLog(QStringLiteral("TfrmPickEdit.FormCreate ERROR : ") + QString::fromLocal8Bit(e.what()));
        ShowAppMessage(QString::fromLocal8Bit(e.what()), MB_ICONERROR, true);
    }
    WriteLog(QStringLiteral("TfrmPickEdit.FormCreate END"));
}

TfrmPickEdit::~TfrmPickEdit()
{
    m_check.reset();
    dbGrid->setModel(nullptr);
    m_model.reset();
}

QString TfrmPickEdit::KeyColumn() const
{
    if (WhichRB >= 6 && WhichRB <= 8)
        return RemoveBlanks(CaptionOfTabOrder(WhichRB));
    return QString::fromLatin1(kButtons[WhichRB].key);
}

QString TfrmPickEdit::EntryCaption(bool add) const
{
    const TListOfButton& b = kButtons[WhichRB];
    if (!b.editCaption)
        return (add ? QStringLiteral("Add ") : QStringLiteral("Edit ")) + KeyColumn() + QStringLiteral(" Entry");
    return QLatin1String(add ? b.addCaption : b.editCaption);
}

void TfrmPickEdit::SelectList(int tabOrder)
{
    TZelqData* d = ZelqData();
    if (!d || tabOrder < 0 || tabOrder > 9)
        return;
    m_check.reset();
    dbGrid->setModel(nullptr);
    m_model.reset();
    WhichRB = tabOrder;
    for (int i = 0; i < 10; ++i)
        if (kTabOrder[i] == tabOrder)
            rgPickList->SetItemIndex(i);
    if (tdb::Table* t = TableOf(*d, tabOrder)) {
        m_list = t;
    } else {
        // The column named by the button, from its own table; both from the fixed captions.
        const QString column = KeyColumn();
        m_query.Close();
        m_query.RequestLive = true;
        m_query.SetSQL(QStringLiteral("select \"%1\" from tbl%1").arg(column));
        m_query.Open();
        m_list = &m_query;
    }
    GridDataSource.SetDataSet(m_list);
    if (const TPickList* pick = PickListOfTable(QString::fromLatin1(kButtons[tabOrder].table))) {
        m_check = std::make_unique<TListPostCheck>(*d, *m_list, *pick);
        m_check->OnRenamed = [this] {
            QMetaObject::invokeMethod(this, [this] {
                if (!m_list)
                    return;
                if (Editing(*m_list))
                    m_list->Cancel();
                m_list->Refresh();
                UpdateButtons();
            }, Qt::QueuedConnection);
        };
    }
    m_model = std::make_unique<tdb::DataSetModel>(m_list);
    dbGrid->setModel(m_model.get());
    connect(dbGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (m_list && current.isValid() && current.row() + 1 != m_list->RecNo())
                    m_list->SetRecNo(current.row() + 1);
            });
    if (!m_list->IsEmpty())
        dbGrid->selectRow(qMax(0, m_list->RecNo() - 1));
    UpdateButtons();
}

void TfrmPickEdit::UpdateButtons()
{
    const bool rows = m_list && m_list->Active() && !m_list->IsEmpty();
    btnEdit->setEnabled(rows);
    btnDelete->setEnabled(rows);
}

void TfrmPickEdit::OpenEntry(bool add)
{
    if (!m_list)
        return;
    if (!add && m_list->IsEmpty())
        return;
    TfrmPickEditEntry entry(this);
    entry.setWindowTitle(EntryCaption(add));
    try {
        if (add)
            m_list->Append();
        else
            m_list->Edit();
    } catch (const std::exception& e) {
        ShowAppMessage(QString::fromLocal8Bit(e.what()), MB_ICONERROR);
        return;
    }
    entry.EditSource.SetDataSet(m_list);
    if (WhichRB >= 3 && WhichRB <= 5)
        entry.BindAccount(QStringLiteral("ACNUM"), QStringLiteral("DESC"));
    else
        entry.BindSingle(KeyColumn());
    entry.exec();
    UpdateButtons();
}

void TfrmPickEdit::DeleteEntry()
{
    if (!m_list || m_list->IsEmpty())
        return;
    if (ShowAppMessage(QStringLiteral("Are you sure you want to delete this entry?"), MB_YESNO | MB_ICONQUESTION)
        == IDYES) {
        try {
            m_list->Delete();
        } catch (const std::exception& e) {
            ShowAppMessage(QString::fromLocal8Bit(e.what()), MB_ICONERROR);
        }
    }
    UpdateButtons();
}

void TfrmPickEdit::done(int result)
{
    m_check.reset();
    QDialog::done(result);
}
