#include "tools/uTasks.h"

#include "app/uConstants.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/data/StoredDate.h"
#include "platform/data/Table.h"
#include "platform/widgets/DBEditDateTimePicker.h"
#include "store/Logs.h"
#include "store/uAppData.h"
#include "store/uMiscUtils.h"
#include "tools/uICSGenerator.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QUuid>
#include <QVBoxLayout>

namespace {

const QString kNoRelated = QStringLiteral("No Related Item");
const QString kRelCIP = QStringLiteral("CIP Project");
const QString kRelAsset = QStringLiteral("Specific Asset");

void ShowError(const QString& where, const std::exception& e)
{
    WriteLog(where + QStringLiteral(" ERROR : ") + QString::fromUtf8(e.what()));
    ShowMessageDlg(QString::fromUtf8(e.what()), TMsgDlgType::mtError, mbOK);
}

// Selects the list row whose key (item data) equals `key`; false when none.
bool SelectKey(QListWidget* list, const QVariant& key)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->data(Qt::UserRole).toString().compare(key.toString(), Qt::CaseInsensitive) == 0) {
            list->setCurrentRow(i);
            return true;
        }
    return false;
}

} // namespace

TFormTask::TFormTask(TZelqData& data, QWidget* parent) : QDialog(parent), m_data(data)
{
    setObjectName(QStringLiteral("FormTask"));
    setWindowTitle(QStringLiteral("Task"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setProperty("helpContext", 3010);
    m_source = new tdb::DataSource(&m_data.ABSTblTasksForEdit, this);

    auto* form = new QFormLayout;
    DBETitle = new QLineEdit(this);
    DBETitle->setObjectName(QStringLiteral("DBETitle"));
    DBETitle->setMaxLength(50);
    form->addRow(QStringLiteral("Title:"), DBETitle);
    DBMemoDesc = new QPlainTextEdit(this);
    DBMemoDesc->setObjectName(QStringLiteral("DBMemoDesc"));
    DBMemoDesc->setMinimumHeight(80);
    form->addRow(QStringLiteral("Description:"), DBMemoDesc);
    cbStatus = new QComboBox(this);
    cbStatus->setObjectName(QStringLiteral("cbStatus"));
    cbStatus->addItems({QStringLiteral("Not Started"), QStringLiteral("In-Progress"), QStringLiteral("Completed")});
    form->addRow(QStringLiteral("Status:"), cbStatus);
    eDBCreatedDate = new TDBEditDateTimePicker(this);
    eDBCreatedDate->setObjectName(QStringLiteral("eDBCreatedDate"));
    eDBCreatedDate->SetDataSource(m_source);
    eDBCreatedDate->SetDataField(QStringLiteral("CREATED_DATE"));
    eDBCreatedDate->setEnabled(false);
    form->addRow(QStringLiteral("Created:"), eDBCreatedDate);
    eDBDueDate = new TDBEditDateTimePicker(this);
    eDBDueDate->setObjectName(QStringLiteral("eDBDueDate"));
    eDBDueDate->SetDataSource(m_source);
    eDBDueDate->SetDataField(QStringLiteral("DUE_DATE"));
    form->addRow(QStringLiteral("Due Date:"), eDBDueDate);
    cbCategoty = new QComboBox(this);
    cbCategoty->setObjectName(QStringLiteral("cbCategoty"));
    cbCategoty->addItems({QStringLiteral("Accounting"), QStringLiteral("Maintenance"), QStringLiteral("Inventory"),
                          QStringLiteral("Other"), QStringLiteral("None")});
    form->addRow(QStringLiteral("Category:"), cbCategoty);

    auto* related = new QHBoxLayout;
    rbRelatedAsset = new QRadioButton(QStringLiteral("Specific Asset"), this);
    rbRelatedAsset->setObjectName(QStringLiteral("rbRelatedAsset"));
    rbRelatedCIP = new QRadioButton(QStringLiteral("CIP Project"), this);
    rbRelatedCIP->setObjectName(QStringLiteral("rbRelatedCIP"));
    rbRelatedNO = new QRadioButton(QStringLiteral("No Related Item"), this);
    rbRelatedNO->setObjectName(QStringLiteral("rbRelatedNO"));
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (QRadioButton* rb : {rbRelatedAsset, rbRelatedCIP, rbRelatedNO}) {
        group->addButton(rb);
        related->addWidget(rb);
        connect(rb, &QRadioButton::clicked, this, [this] { rbRelatedNOClick(); });
    }
    form->addRow(QStringLiteral("Related to:"), related);
    LookupAssets = new QListWidget(this);
    LookupAssets->setObjectName(QStringLiteral("LookupAssets"));
    LookupAssets->setMaximumHeight(90);
    form->addRow(QStringLiteral("Select Related Asset:"), LookupAssets);
    LookupCIPs = new QListWidget(this);
    LookupCIPs->setObjectName(QStringLiteral("LookupCIPs"));
    LookupCIPs->setMaximumHeight(90);
    form->addRow(QStringLiteral("Select Related CIP Project:"), LookupCIPs);
    wLabelGOTO = new QLabel(this);
    wLabelGOTO->setObjectName(QStringLiteral("wLabelGOTO"));
    wLabelGOTO->setTextFormat(Qt::RichText);
    connect(wLabelGOTO, &QLabel::linkActivated, this, [this] { wLabelGOTOClick(); });
    form->addRow(QStringLiteral("Go To:"), wLabelGOTO);

    auto* buttons = new QHBoxLayout;
    btnSave = new QPushButton(QStringLiteral("Save && Close"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnDelete = new QPushButton(QStringLiteral("Delete Task"), this);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    btnAddEventToCalendar = new QPushButton(QStringLiteral("Add Event to Calendar (.ICS)"), this);
    btnAddEventToCalendar->setObjectName(QStringLiteral("btnAddEventToCalendar"));
    buttons->addWidget(btnAddEventToCalendar);
    buttons->addStretch();
    buttons->addWidget(btnDelete);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    connect(btnAddEventToCalendar, &QPushButton::clicked, this, [this] { btnAddEventToCalendarClick(); });

    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addLayout(buttons);

    connect(DBETitle, &QLineEdit::textEdited, this, [this](const QString& s) {
        if (m_loading || fStatus == 0)
            return;
        EnsureEdit();
        T().FieldByName(QStringLiteral("TITLE")).SetAsString(s);
    });
    connect(DBMemoDesc, &QPlainTextEdit::textChanged, this, [this] {
        if (m_loading || fStatus == 0)
            return;
        QString s = DBMemoDesc->toPlainText();
        if (s.size() > 256) {
            s.truncate(256);
            const QSignalBlocker b(DBMemoDesc);
            DBMemoDesc->setPlainText(s);
            DBMemoDesc->moveCursor(QTextCursor::End);
        }
        EnsureEdit();
        T().FieldByName(QStringLiteral("DESCRIPT")).SetAsString(s);
    });
    for (auto [combo, field] : {std::pair{cbStatus, "STATUS"}, std::pair{cbCategoty, "CATEGORY"}})
        connect(combo, &QComboBox::activated, this, [this, combo = combo, field = QString::fromLatin1(field)] {
            if (m_loading || fStatus == 0)
                return;
            EnsureEdit();
            T().FieldByName(field).SetAsString(combo->currentText());
        });
    connect(LookupAssets, &QListWidget::itemClicked, this, [this] { LookupAssetsClick(); });
    connect(LookupCIPs, &QListWidget::itemClicked, this, [this] { LookupCIPsClick(); });
    resize(560, 560);
}

TFormTask::~TFormTask() = default;

tdb::Table& TFormTask::T() const { return m_data.ABSTblTasksForEdit; }

bool TFormTask::Pending() const
{
    const auto s = T().State();
    return s == tdb::DataSetState::Edit || s == tdb::DataSetState::Insert;
}

void TFormTask::EnsureEdit()
{
    if (!Pending())
        T().Edit();
}

QString TFormTask::TaskUid(int aid, const QString& created)
{
    // Derived from what identifies the task for good, so every export of it carries the same
    // identifier and calendar programs update the one event instead of adding another.
    static const QUuid ns = QUuid::fromString(QStringLiteral("{5b0f3e52-93c4-4c8e-9f0a-6d2b1c7e4a11}"));
    const QUuid id = QUuid::createUuidV5(ns, QStringLiteral("task|%1|%2").arg(aid).arg(created));
    return id.toString(QUuid::WithoutBraces) + QStringLiteral("@tesvarin");
}

int TFormTask::OpenNewTask(const QString& assetId, int cipAid)
{
    if (!T().Active())
        T().Open();
    if (Pending())
        T().Cancel();
    fStatus = 5;
    T().Append();
    if (!assetId.isEmpty()) {
        T().FieldByName(QStringLiteral("RELATED")).SetAsString(kRelAsset);
        T().FieldByName(QStringLiteral("Asset_ID")).SetAsString(assetId);
    } else if (cipAid > 0) {
        T().FieldByName(QStringLiteral("RELATED")).SetAsString(kRelCIP);
        T().FieldByName(QStringLiteral("CIP_AID")).SetAsInteger(cipAid);
    }
    fStatus = 3;
    return exec();
}

bool TFormTask::OpenTask(int aid)
{
    if (!T().Active())
        T().Open();
    if (Pending())
        T().Cancel();
    if (!T().Locate(QStringLiteral("AID"), aid))
        return false;
    fStatus = 3;
    exec();
    return true;
}

void TFormTask::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_closing = false;
    fStatus = 0;
    LoadLabels();
    fStatus = 3;
    DBETitle->setFocus();
}

void TFormTask::ShowRow()
{
    m_loading = true;
    const tdb::Table& t = T();
    DBETitle->setText(t.FieldByName(QStringLiteral("TITLE")).AsString());
    DBMemoDesc->setPlainText(t.FieldByName(QStringLiteral("DESCRIPT")).AsString());
    cbStatus->setCurrentIndex(cbStatus->findText(t.FieldByName(QStringLiteral("STATUS")).AsString()));
    cbCategoty->setCurrentIndex(cbCategoty->findText(t.FieldByName(QStringLiteral("CATEGORY")).AsString()));
    m_loading = false;
}

void TFormTask::LoadLabels()
{
    WriteLog(QStringLiteral("TFormTask.LoadLabels BEGIN"));
    try {
        m_loading = true;
        LookupAssets->clear();
        for (const QVariantList& r : m_data.absCompanyDB.Rows(
                 QStringLiteral("select ASSET_ID, DESCRIPT from tblAssets order by ASSET_ID"))) {
            auto* item = new QListWidgetItem(r.at(0).toString() + QStringLiteral(" - ") + r.at(1).toString());
            item->setData(Qt::UserRole, r.at(0));
            LookupAssets->addItem(item);
        }
        LookupCIPs->clear();
        for (const QVariantList& r :
             m_data.absCompanyDB.Rows(QStringLiteral("select AID, ProjectName from tblCIP order by ProjectName"))) {
            auto* item = new QListWidgetItem(r.at(1).toString());
            item->setData(Qt::UserRole, r.at(0));
            LookupCIPs->addItem(item);
        }
        m_loading = false;
        ShowRow();
        const QString rel = T().FieldByName(QStringLiteral("RELATED")).AsString();
        rbRelatedNO->setChecked(rel == kNoRelated);
        rbRelatedCIP->setChecked(rel == kRelCIP);
        rbRelatedAsset->setChecked(rel == kRelAsset);
        SelectKey(LookupAssets, T().FieldByName(QStringLiteral("Asset_ID")).Value());
        SelectKey(LookupCIPs, T().FieldByName(QStringLiteral("CIP_AID")).Value());
        UpdateLabels();
    } catch (const std::exception& e) {
        m_loading = false;
        ShowError(QStringLiteral("TFormTask.LoadLabels"), e);
    }
    WriteLog(QStringLiteral("TFormTask.LoadLabels END"));
}

void TFormTask::UpdateLabels()
{
    const QString rel = T().FieldByName(QStringLiteral("RELATED")).AsString();
    wLabelGOTO->clear();
    wLabelGOTO->setToolTip({});
    wLabelGOTO->setProperty("Tag", 0);
    auto link = [](const QString& s) {
        return QStringLiteral("<a href=\"goto\">") + s.toHtmlEscaped() + QStringLiteral("</a>");
    };
    if (rel == kRelAsset) {
        LookupAssets->setEnabled(true);
        LookupCIPs->setEnabled(false);
        const QString id = T().FieldByName(QStringLiteral("Asset_ID")).AsString();
        if (!id.isEmpty() && SelectKey(LookupAssets, id)) {
            wLabelGOTO->setText(link(LookupAssets->currentItem()->text()));
            wLabelGOTO->setToolTip(LookupAssets->currentItem()->data(Qt::UserRole).toString());
        }
    } else if (rel == kRelCIP) {
        LookupCIPs->setEnabled(true);
        LookupAssets->setEnabled(false);
        const int aid = T().FieldByName(QStringLiteral("CIP_AID")).AsInteger();
        if (aid > 0 && SelectKey(LookupCIPs, aid)) {
            wLabelGOTO->setText(link(LookupCIPs->currentItem()->text()));
            wLabelGOTO->setProperty("Tag", aid);
        }
    } else {
        LookupAssets->setEnabled(false);
        LookupCIPs->setEnabled(false);
    }
}

void TFormTask::rbRelatedNOClick()
{
    if (fStatus == 0)
        return;
    try {
        EnsureEdit();
        tdb::Table& t = T();
        if (rbRelatedNO->isChecked()) {
            t.FieldByName(QStringLiteral("RELATED")).SetAsString(kNoRelated);
            t.FieldByName(QStringLiteral("Asset_ID")).SetAsString(QString());
            t.FieldByName(QStringLiteral("CIP_AID")).SetAsInteger(0);
        } else if (rbRelatedCIP->isChecked()) {
            t.FieldByName(QStringLiteral("RELATED")).SetAsString(kRelCIP);
            t.FieldByName(QStringLiteral("Asset_ID")).SetAsString(QString());
            if (fSaveCIP > 0)
                SelectKey(LookupCIPs, fSaveCIP);
            if (!LookupCIPs->currentItem() && LookupCIPs->count() > 0)
                LookupCIPs->setCurrentRow(0);
            LookupCIPsClick();
        } else if (rbRelatedAsset->isChecked()) {
            t.FieldByName(QStringLiteral("RELATED")).SetAsString(kRelAsset);
            t.FieldByName(QStringLiteral("CIP_AID")).SetAsInteger(0);
            if (!fSaveAsset.isEmpty())
                SelectKey(LookupAssets, fSaveAsset);
            if (!LookupAssets->currentItem() && LookupAssets->count() > 0)
                LookupAssets->setCurrentRow(0);
            LookupAssetsClick();
        }
        UpdateLabels();
    } catch (const std::exception& e) {
        ShowError(QStringLiteral("TFormTask.rbRelatedNOClick"), e);
    }
}

void TFormTask::LookupAssetsClick()
{
    if (!LookupAssets->currentItem())
        return;
    EnsureEdit();
    fSaveAsset = LookupAssets->currentItem()->data(Qt::UserRole).toString();
    T().FieldByName(QStringLiteral("Asset_ID")).SetAsString(fSaveAsset);
    UpdateLabels();
}

void TFormTask::LookupCIPsClick()
{
    if (!LookupCIPs->currentItem())
        return;
    EnsureEdit();
    fSaveCIP = LookupCIPs->currentItem()->data(Qt::UserRole).toInt();
    T().FieldByName(QStringLiteral("CIP_AID")).SetAsInteger(fSaveCIP);
    UpdateLabels();
}

void TFormTask::AfterChange()
{
    if (OnTasksChanged)
        OnTasksChanged();
    if (m_data.qTasksForAssets.Active())
        m_data.qTasksForAssets.Refresh();
}

bool TFormTask::btnSaveClick()
{
    WriteLog(QStringLiteral("TFormTask.btnSaveClick BEGIN"));
    try {
        if (Pending()) {
            if (DBETitle->text().trimmed().isEmpty()) {
                const QString msg = QStringLiteral("Enter a value in the \"Title\" field.");
                WriteLog(QStringLiteral("TFormTask.btnSaveClick Exit (") + msg + QStringLiteral(") "));
                ShowMessageDlg(msg, TMsgDlgType::mtError, mbOK);
                DBETitle->setFocus();
                return false;
            }
            T().FieldByName(QStringLiteral("TITLE")).SetAsString(DBETitle->text());
            T().Post();
        }
        SaveRecentTasks();
        AfterChange();
        m_closing = true;
        done(QDialog::Accepted);
        WriteLog(QStringLiteral("TFormTask.btnSaveClick END"));
        return true;
    } catch (const std::exception& e) {
        ShowError(QStringLiteral("TFormTask.btnSaveClick"), e);
        return false;
    }
}

void TFormTask::btnCancelClick()
{
    try {
        if (Pending())
            T().Cancel();
        SaveRecentTasks();
        AfterChange();
        m_closing = true;
        done(QDialog::Rejected);
    } catch (const std::exception& e) {
        ShowError(QStringLiteral("TFormTask.btnCancelClick"), e);
    }
}

void TFormTask::btnDeleteClick()
{
    if (!T().Active())
        return;
    try {
        const QString title = T().FieldByName(QStringLiteral("TITLE")).AsString();
        const int answer = ShowMessageDlg(QStringLiteral("Delete Task ") + title +
                                              QStringLiteral("\n\nAre you sure? (This can not be undone)"),
                                          TMsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel);
        if (answer != mrYes)
            return;
        if (T().State() == tdb::DataSetState::Insert) {
            T().Cancel();
        } else {
            if (T().State() == tdb::DataSetState::Edit)
                T().Cancel();
            DeleteRecentTask(T().FieldByName(QStringLiteral("AID")).AsString());
            T().Delete();
        }
        AfterChange();
        m_closing = true;
        done(QDialog::Accepted);
    } catch (const std::exception& e) {
        ShowError(QStringLiteral("TFormTask.btnDeleteClick"), e);
    }
}

void TFormTask::SaveRecentTasks()
{
    WriteLog(QStringLiteral("TFormTask.SaveRecentTasks BEGIN"));
    try {
        const tdb::Field& aidField = T().FieldByName(QStringLiteral("AID"));
        if (T().State() == tdb::DataSetState::Insert || aidField.IsNull())
            return;
        const qint64 aid = aidField.AsLargeInt();
        tdb::Database& db = m_data.absCompanyDB;
        db.Execute(QStringLiteral("delete from tblTasksHistoryOpen where TASK_AID = :aid"), {{"aid", aid}});
        db.Execute(QStringLiteral("insert into tblTasksHistoryOpen (TASK_AID, TASK_OPENED) values (:aid, :now)"),
                   {{"aid", aid}, {"now", QDateTime::currentDateTime()}});
        // Newest first; two openings in one second keep the order they were made in.
        db.Execute(QStringLiteral("delete from tblTasksHistoryOpen where rowid not in (select rowid from "
                                  "tblTasksHistoryOpen order by TASK_OPENED desc, rowid desc limit 10)"));
    } catch (const std::exception& e) {
        ShowError(QStringLiteral("TFormTask.SaveRecentTasks"), e);
    }
    WriteLog(QStringLiteral("TFormTask.SaveRecentTasks END"));
}

void TFormTask::DeleteRecentTask(const QString& aid)
{
    try {
        m_data.absCompanyDB.Execute(QStringLiteral("delete from tblTasksHistoryOpen where TASK_AID = :aid"),
                                    {{"aid", aid.toLongLong()}});
    } catch (const std::exception& e) {
        ShowError(QStringLiteral("TFormTask.DeleteRecentTask"), e);
    }
}

void TFormTask::wLabelGOTOClick()
{
    if (wLabelGOTO->text().isEmpty())
        return;
    const QString assetId = wLabelGOTO->toolTip();
    const int cip = wLabelGOTO->property("Tag").toInt();
    hide();
    if (!assetId.isEmpty()) {
        if (OnGoToAsset)
            OnGoToAsset(assetId);
    } else if (cip > 0) {
        if (OnGoToCIP)
            OnGoToCIP(cip);
    }
    if (!btnSaveClick() && !isVisible())
        show();
}

bool TFormTask::btnAddEventToCalendarClick()
{
    const QString title = DBETitle->text();
    if (title.trimmed().isEmpty()) {
        ShowAppMessage(QStringLiteral("Please specify the 'Title'"), MB_ICONWARNING);
        return false;
    }
    const QString folder = TaskFolder();
    QDir().mkpath(folder);
    const QString file = QDir(folder).filePath(TaskFileName(folder, title) + QStringLiteral(".ics"));

    QDate day = T().FieldByName(QStringLiteral("DUE_DATE")).AsDate();
    if (!tdb::IsDateSet(day))
        day = QDate::currentDate();
    const QDateTime start(day, QTime(0, 1));
    const QDateTime end(day, QTime(0, 30));

    // A task not yet saved has no identity of its own yet: it gets a fresh identifier.
    const tdb::Field& aid = T().FieldByName(QStringLiteral("AID"));
    const QString uid = aid.IsNull() || T().State() == tdb::DataSetState::Insert
                            ? QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral("@tesvarin")
                            : TaskUid(aid.AsInteger(), T().FieldByName(QStringLiteral("CREATED_DATE")).AsString());
    if (!TICSGenerator::GenerateICSFile(file, title, false, true, end, start, DBMemoDesc->toPlainText(), uid))
        return false;
    m_lastFile = file;
    ShellOpenFile(file);
    return true;
}

bool TFormTask::FormCloseQuery()
{
    if (m_closing || !Pending())
        return true;
    const int answer = ShowAppMessage(QStringLiteral("Do you want to save changes to task?"),
                                      MB_YESNO | MB_ICONQUESTION);
    if (answer == IDYES)
        return btnSaveClick();   // a save that fails keeps the window and the input
    T().Cancel();
    return true;
}

void TFormTask::closeEvent(QCloseEvent* event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TFormTask::reject()
{
    if (!FormCloseQuery() || !isVisible())
        return;   // kept open, or already closed by the save
    QDialog::reject();
}
