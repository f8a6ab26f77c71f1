/*
 * Runs the dialog in which one construction-in-progress project and its invoices are entered,
 * changed and stored. Editors write into the pending row of tblCIP or tblInvoices, and the tables'
 * BeforePost handlers check and complete that row before it is stored. The project has to be
 * stored first, because an invoice takes its CIP value from the project's AID. The invoice list is
 * filled by its own query, so it is rebuilt after a post or delete; tblInvoices itself normally
 * sits on a blank appended row waiting for the next invoice. tblCIP.Tag gathers whether anything
 * was stored or deleted and decides the dialog's result on closing.
 */
#include "tools/uCIP.h"

#include "app/uConstants.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/widgets/DBEditDateTimePicker.h"
#include "store/Logs.h"
#include "store/uAppData.h"
#include "store/uFormatFloat.h"
#include "store/uMiscUtils.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace {

// A pending row is one in Edit or Insert. A blank appended invoice counts as pending too, so
// callers that care about typed input also look at Modified().
bool IsPending(const tdb::Table& t)
{
    return t.State() == tdb::DataSetState::Edit || t.State() == tdb::DataSetState::Insert;
}

// Whether a field holds something the user typed. A cost of 0 is a value.
bool HoldsValue(const tdb::Field& f)
{
    if (f.IsNull())
        return false;
    // Cost is decided before IsFieldBlank is asked, so an invoice in which nothing but a cost of 0
    // was entered still brings up the save question.
    if (f.FieldName().compare(QLatin1String("Cost"), Qt::CaseInsensitive) == 0)
        return true;
    return !IsFieldBlank(&f);
}

} // namespace

// Gives the next project number: one above the highest found in the project table, in the tables
// that refer to projects and in SQLite's own counter. With tblCIP at 4, an invoice still pointing
// to 7 and the counter at 5, the result is 8, so a new project cannot inherit rows left behind by
// an old one. With no values anywhere the result is 1.
qint64 NewCIPAid(tdb::Database& db)
{
    qint64 highest = 0;
    for (const char* sql : {"select max(AID) from tblCIP", "select max(CIP) from tblAssets",
                            "select max(CIP) from tblInvoices", "select max(CIP_AID) from tblTasks"}) {
        const QVariant v = db.ScalarValue(QString::fromLatin1(sql));
        // max() over no rows, or over nothing but nulls, yields null; such a table leaves the
        // running maximum as it is.
        if (!v.isNull())
            highest = std::max(highest, v.toLongLong());
    }
    // The table's own counter remembers deleted projects too.
    if (db.ScalarValue(QStringLiteral("select count(*) from sqlite_master where name = 'sqlite_sequence'")).toInt() > 0) {
        // sqlite_sequence exists only once a table with AUTOINCREMENT has been created, so the
        // query on it has to stay behind the sqlite_master test or it would fail.
        const QVariant seq = db.ScalarValue(QStringLiteral("select seq from sqlite_sequence where name = 'tblCIP'"));
        if (!seq.isNull())
            highest = std::max(highest, seq.toLongLong());
    }
    return highest + 1;
}

// Builds the widgets and lays them out, then hooks up the editors and finally the table events.
// The tables are not opened here but in FormShow, so the handlers are in place before the first
// row is loaded.
TfrmCIP::TfrmCIP(TZelqData& data, QWidget* parent)
    : TCIPFormBase(data, QStringLiteral("frmCIP"), QStringLiteral("Construction-In-Progress"), parent),
      tblCIP(&data.absCompanyDB, QStringLiteral("tblCIP")), tblInvoices(&data.absCompanyDB, QStringLiteral("tblInvoices"))
{
    tblCIP.Name = QStringLiteral("tblCIP");
    tblInvoices.Name = QStringLiteral("tblInvoices");
    dsCIP = new tdb::DataSource(&tblCIP, this);
    dsInvoices = new tdb::DataSource(&tblInvoices, this);

    auto* info = new QGroupBox(QStringLiteral("Project Info"), this);
    auto* ig = new QGridLayout(info);
    edProjectName = new QLineEdit(info);
    edProjectName->setObjectName(QStringLiteral("edProjectName"));
    edProjectName->setMaxLength(50);
    edStarted = new TDBEditDateTimePicker(info);
    edStarted->setObjectName(QStringLiteral("edStarted"));
    // The date editors are bound to their field through the data source. The line and memo edits
    // are plain Qt widgets, so they need the write-through handlers below and are reloaded by
    // ShowProject and ShowInvoice.
    edStarted->SetDataSource(dsCIP);
    edStarted->SetDataField(QStringLiteral("Started"));
    edCompleted = new TDBEditDateTimePicker(info);
    edCompleted->setObjectName(QStringLiteral("edCompleted"));
    edCompleted->SetDataSource(dsCIP);
    edCompleted->SetDataField(QStringLiteral("Completed"));
    dbMemo = new QPlainTextEdit(info);
    dbMemo->setObjectName(QStringLiteral("dbMemo"));
    dbMemo->setMaximumHeight(60);
    ig->addWidget(new QLabel(QStringLiteral("Project Name"), info), 0, 0);
    ig->addWidget(edProjectName, 0, 1, 1, 3);
    ig->addWidget(new QLabel(QStringLiteral("Start Date "), info), 1, 0);
    ig->addWidget(edStarted, 1, 1);
    ig->addWidget(new QLabel(QStringLiteral("Completed Date "), info), 1, 2);
    ig->addWidget(edCompleted, 1, 3);
    ig->addWidget(new QLabel(QStringLiteral("Memo"), info), 2, 0);
    ig->addWidget(dbMemo, 2, 1, 1, 3);

    auto* inv = new QGroupBox(QStringLiteral("Invoice Detail"), this);
    auto* vg = new QGridLayout(inv);
    edInvoiceNo = new QLineEdit(inv);
    edInvoiceNo->setObjectName(QStringLiteral("edInvoiceNo"));
    edInvoiceNo->setMaxLength(15);
    edInvoiceDate = new TDBEditDateTimePicker(inv);
    edInvoiceDate->setObjectName(QStringLiteral("edInvoiceDate"));
    edInvoiceDate->SetDataSource(dsInvoices);
    edInvoiceDate->SetDataField(QStringLiteral("InvoiceDate"));
    edCost = new QLineEdit(inv);
    edCost->setObjectName(QStringLiteral("edCost"));
    edCost->setAlignment(Qt::AlignLeft);
    mmInvoice = new QPlainTextEdit(inv);
    mmInvoice->setObjectName(QStringLiteral("mmInvoice"));
    mmInvoice->setMaximumHeight(60);
    vg->addWidget(new QLabel(QStringLiteral("Invoice Number"), inv), 0, 0);
    vg->addWidget(edInvoiceNo, 0, 1);
    vg->addWidget(new QLabel(QStringLiteral("Invoice Date "), inv), 0, 2);
    vg->addWidget(edInvoiceDate, 0, 3);
    vg->addWidget(new QLabel(QStringLiteral("Cost"), inv), 1, 0);
    vg->addWidget(edCost, 1, 1);
    vg->addWidget(new QLabel(QStringLiteral("Invoice Memo"), inv), 2, 0);
    vg->addWidget(mmInvoice, 2, 1, 1, 3);
    vg->setColumnStretch(1, 1);
    vg->setColumnStretch(3, 1);
    edInvoiceDate->setMinimumWidth(140);

    QHBoxLayout* buttons = BuildButtons(QStringLiteral("&Save"), QStringLiteral("Invoice"));

    dbgInvoices = new QTableWidget(0, 4, this);
    dbgInvoices->setObjectName(QStringLiteral("dbgInvoices"));
    dbgInvoices->setHorizontalHeaderLabels(
        {QStringLiteral("Invoice Date"), QStringLiteral("Invoice Number"), QStringLiteral("Cost"), QStringLiteral("Memo")});
    SetUpList(dbgInvoices);
    dbgInvoices->horizontalHeader()->setStretchLastSection(true);

    auto* strip = new QHBoxLayout;
    cb_tasks6 = new QComboBox(this);
    cb_tasks6->setObjectName(QStringLiteral("cb_tasks6"));
    cb_tasks6->setMinimumWidth(220);
    btnNew6 = new QPushButton(QStringLiteral("New"), this);
    btnNew6->setObjectName(QStringLiteral("btnNew6"));
    btnOpen6 = new QPushButton(QStringLiteral("Open"), this);
    btnOpen6->setObjectName(QStringLiteral("btnOpen6"));
    strip->addWidget(new QLabel(QStringLiteral("Tasks:"), this));
    strip->addWidget(cb_tasks6, 1);
    strip->addWidget(btnNew6);
    strip->addWidget(btnOpen6);

    auto* top = new QVBoxLayout(this);
    top->addWidget(info);
    top->addWidget(inv);
    top->addLayout(buttons);
    top->addWidget(dbgInvoices, 1);
    top->addLayout(strip);

    connect(btnPost, &QPushButton::clicked, this, [this] { btnPostClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { btnEditClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
    connect(btnNew6, &QPushButton::clicked, this, [this] { btnNew6Click(); });
    connect(btnOpen6, &QPushButton::clicked, this, [this] { btnOpen6Click(); });
    // The combo shows the description of the current task as its tooltip. After clear() the index
    // is -1, the item data is invalid, and the tooltip becomes empty.
    connect(cb_tasks6, &QComboBox::currentIndexChanged, this,
            [this](int i) { cb_tasks6->setToolTip(cb_tasks6->itemData(i, Qt::ToolTipRole).toString()); });
    connect(dbgInvoices, &QTableWidget::itemSelectionChanged, this, [this] { UpdateInvoiceButtons(); });

    // Editors write through to their rows.
    auto text = [this](QLineEdit* e, tdb::Table& t, const char* field) {
        // textEdited fires on typing but not on setText, so loading a row does not come through
        // here. The table is captured by reference, which holds because both tables are members of
        // the form.
        connect(e, &QLineEdit::textEdited, this, [this, &t, field](const QString& s) {
            if (m_loading)
                return;
            EnsureEdit(t);
            t.FieldByName(QString::fromLatin1(field)).SetAsString(s);
        });
    };
    text(edProjectName, tblCIP, "ProjectName");
    text(edInvoiceNo, tblInvoices, "InvoiceNo");
    auto memo = [this](QPlainTextEdit* e, tdb::Table& t, int max) {
        connect(e, &QPlainTextEdit::textChanged, this, [this, e, &t, max] {
            // Unlike textEdited, textChanged also fires when setPlainText loads a row. Without
            // this test, merely showing a record would put it into edit.
            if (m_loading)
                return;
            EnsureEdit(t);
            // The field takes at most max characters, while the editor's text is not cut: of 130
            // typed characters the first 100 reach Notes.
            t.FieldByName(QStringLiteral("Notes")).SetAsString(e->toPlainText().left(max));
        });
    };
    memo(dbMemo, tblCIP, 100);
    memo(mmInvoice, tblInvoices, 100);
    connect(edCost, &QLineEdit::textEdited, this, [this](const QString& s) {
        if (m_loading)
            return;
        EnsureEdit(tblInvoices);
        double v = 0;
        tdb::Field& f = tblInvoices.FieldByName(QStringLiteral("Cost"));
        // Text that cannot be read as an amount clears the field rather than leaving the previous
        // figure in it. The post check then refuses the invoice for its missing cost, so a stale
        // amount is not stored under different text.
        if (s.trimmed().isEmpty() || !ParseCIPAmount(s, v, false))
            f.Clear();
        else
            f.SetAsFloat(v);
    });

    tblCIP.BeforePost = [this](tdb::DataSet&) { tblCIPBeforePost(); };
    tblCIP.AfterPost = [this](tdb::DataSet&) { tblCIPAfterPost(); };
    tblCIP.BeforeCancel = [this](tdb::DataSet&) { tblCIPBeforeCancel(); };
    // Moving to another project row reloads the plain editors and hides Cancel, which btnEditClick
    // shows while an existing invoice is being edited.
    tblCIP.AfterScroll = [this](tdb::DataSet&) {
        btnCancel->setVisible(false);
        ShowProject();
    };
    tblCIP.OnPostError = [this](tdb::DataSet&, const std::exception&, tdb::DataAction& a) {
        PostError();
        a = tdb::DataAction::Fail;
    };
    tblInvoices.BeforePost = [this](tdb::DataSet&) { tblInvoicesBeforePost(); };
    tblInvoices.AfterPost = [this](tdb::DataSet&) { tblInvoicesAfterPost(); };
    tblInvoices.BeforeCancel = [this](tdb::DataSet&) { tblInvoicesBeforeCancel(); };
    tblInvoices.AfterScroll = [this](tdb::DataSet&) {
        ShowInvoice();
        UpdateInvoiceButtons();
    };
    // The same handler serves both tables, since PostError releases the controls of either one.
    tblInvoices.OnPostError = tblCIP.OnPostError;

    CheckClient();
    resize(640, 620);
}

TfrmCIP::~TfrmCIP() = default;

// Returns the AID of the stored project, or 0 when the table is closed or empty, the row is still
// being inserted, or the AID is null. Callers use "> 0" as the test that invoices and tasks have a
// project to belong to. During an insert it stays 0 even after BeforePost has filled in the
// number.
qint64 TfrmCIP::ProjectAid() const
{
    if (!tblCIP.Active() || tblCIP.State() == tdb::DataSetState::Insert || tblCIP.IsEmpty())
        return 0;
    const tdb::Field& f = tblCIP.FieldByName(QStringLiteral("AID"));
    return f.IsNull() ? 0 : f.AsLargeInt();
}

// Starts an edit unless one is under way, so the second keystroke goes on with the same edit and a
// row in Insert remains an insert. tblCIPBeforePost relies on that state to know when to give out
// a number.
void TfrmCIP::EnsureEdit(tdb::Table& t)
{
    if (!IsPending(t))
        t.Edit();
}

// Opens the tables and picks the row: a negative iCIP appends a new project, another value is
// looked up by AID, and an empty table leads to a new project whatever iCIP holds. The invoice
// table then gets its blank row.
void TfrmCIP::FormShow()
{
    if (bCreateOK) {
        try {
            if (!m_data.absTblClient.Active())
                m_data.absTblClient.Open();
            tblCIP.Open();
            if (!tblCIP.IsEmpty()) {
                // The scroll handler is taken off while the cursor travels from the first row to
                // the wanted one, so the editors don't load a project on the way. It is put back
                // before the throw as well, and ShowProject below does the one load needed.
                const auto scroll = std::exchange(tblCIP.AfterScroll, nullptr);
                tblCIP.First();
                if (iCIP < 0) {
                    tblCIP.Append();
                } else if (!tblCIP.Locate(QStringLiteral("AID"), iCIP)) {
                    tblCIP.AfterScroll = scroll;
                    throw std::runtime_error("Unable to locate project!");
                }
                tblCIP.AfterScroll = scroll;
            } else {
                tblCIP.Insert();
            }
            ShowProject();
            RefreshInvoices();
            tblInvoices.Open();
            NewBlankInvoice();
            btnDelete->setVisible(true);
            btnEdit->setVisible(true);
        } catch (const std::exception& e) {
            CreateFailed(e);
        }
    }
    if (bCreateOK)
        Start->start();
    else
        CloseLater();
}

void TfrmCIP::StartTimer()
{
    // The list has to be refreshed before the buttons, because UpdateInvoiceButtons reads its row
    // count.
    RefreshInvoices();
    UpdateInvoiceButtons();
    EndBusy();
    LoadTasksForCIPItem();
}

void TfrmCIP::ShowProject()
{
    if (!tblCIP.Active())
        return;
    // The flag must be up while the texts are set, otherwise the memo's change signal would write
    // the loaded text back and start an edit.
    m_loading = true;
    edProjectName->setText(tblCIP.FieldByName(QStringLiteral("ProjectName")).AsString());
    dbMemo->setPlainText(tblCIP.FieldByName(QStringLiteral("Notes")).AsString());
    m_loading = false;
}

void TfrmCIP::ShowInvoice()
{
    if (!tblInvoices.Active())
        return;
    m_loading = true;
    edInvoiceNo->setText(tblInvoices.FieldByName(QStringLiteral("InvoiceNo")).AsString());
    const tdb::Field& cost = tblInvoices.FieldByName(QStringLiteral("Cost"));
    edCost->setText(cost.IsNull() ? QString() : FormatFloat(QStringLiteral("#,##0.00;(#,##0.00);"), cost.AsFloat()));
    mmInvoice->setPlainText(tblInvoices.FieldByName(QStringLiteral("Notes")).AsString());
    m_loading = false;
}

// Readies the invoice panel for a new entry. Callers cancel or post a pending invoice before
// coming here, so Append does not meet unfinished input.
void TfrmCIP::NewBlankInvoice()
{
    tblInvoices.Append();
    ShowInvoice();
    isEditMode = false;
}

// Rebuilds the list from the database for the current project. It reads stored rows, so input
// still pending in tblInvoices does not appear. A project that is not stored yet gives an empty
// list.
void TfrmCIP::RefreshInvoices()
{
    const qint64 aid = ProjectAid();
    // The selected invoice is remembered by its AID, not its row number, since a changed date can
    // move it within the order. This must happen before the rows are removed.
    const QVariant keep = dbgInvoices->currentRow() >= 0 && dbgInvoices->item(dbgInvoices->currentRow(), 0)
                              ? dbgInvoices->item(dbgInvoices->currentRow(), 0)->data(Qt::UserRole)
                              : QVariant();
    dbgInvoices->setRowCount(0);
    if (aid <= 0)
        return;
    // qInvoices
    const auto rows = m_data.absCompanyDB.Rows(
        QStringLiteral("select AID, InvoiceDate, InvoiceNo, Cost, Notes from tblInvoices where CIP = :AID "
                       "order by InvoiceDate, AID"),
        {{"AID", aid}});
    dbgInvoices->setRowCount(int(rows.size()));
    int select = rows.empty() ? -1 : 0;
    for (int r = 0; r < int(rows.size()); ++r) {
        const QVariantList& row = rows[r];
        // The first ten characters are the date part, so "2024-03-05 00:00:00" is shown as
        // 3/5/2024. A value that doesn't parse leaves the cell empty.
        const QDate d = QDate::fromString(row[1].toString().left(10), Qt::ISODate);
        auto* date = new QTableWidgetItem(d.isValid() ? d.toString(QStringLiteral("M/d/yyyy")) : QString());
        // The invoice's AID travels in the first column's user data; editing and deleting read it
        // from there to find the record.
        date->setData(Qt::UserRole, row[0]);
        dbgInvoices->setItem(r, 0, date);
        dbgInvoices->setItem(r, 1, new QTableWidgetItem(row[2].toString()));
        auto* cost = new QTableWidgetItem(row[3].isNull() ? QString() : FormatFloat(QStringLiteral("#,#0.00"), row[3].toDouble()));
        cost->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        dbgInvoices->setItem(r, 2, cost);
        dbgInvoices->setItem(r, 3, new QTableWidgetItem(row[4].toString()));
        // If the remembered invoice is gone, for instance after a delete, the selection stays on
        // the first row.
        if (keep.isValid() && row[0] == keep)
            select = r;
    }
    if (select >= 0)
        dbgInvoices->setCurrentCell(select, 0);
}

void TfrmCIP::UpdateInvoiceButtons()
{
    const bool rows = dbgInvoices->rowCount() > 0 && ProjectAid() > 0;
    btnEdit->setEnabled(rows);
    btnDelete->setEnabled(btnEdit->isEnabled());
}

// Checks the project and gives it its number. The checks come before the controls are disabled and
// the busy cursor is set, so an Abort leaves nothing to undo.
void TfrmCIP::tblCIPBeforePost()
{
    if (tblCIP.FieldByName(QStringLiteral("ProjectName")).AsString().trimmed().isEmpty()) {
        CIPErrorDlg(QStringLiteral("Please enter a Project Name."));
        edProjectName->setFocus();
        tdb::Abort();
    }
    if (tblCIP.FieldByName(QStringLiteral("Started")).IsNull()) {
        CIPErrorDlg(QStringLiteral("Please enter a Start Date."));
        edStarted->setFocus();
        tdb::Abort();
    }
    // The number is worked out at the moment of posting, so a project that is begun and abandoned
    // uses none, and an existing project keeps its own.
    if (tblCIP.State() == tdb::DataSetState::Insert)
        tblCIP.FieldByName(QStringLiteral("AID")).SetAsInteger(NewCIPAid(m_data.absCompanyDB));
    tblCIP.DisableControls();
    SetBusyCursor(crBusyPush);
}

// Undoes what BeforePost set up and refreshes the invoice list. Both post handlers are detached
// meanwhile, so nothing done here can run them again.
void TfrmCIP::tblCIPAfterPost()
{
    const auto before = std::exchange(tblCIP.BeforePost, nullptr);
    const auto after = std::exchange(tblCIP.AfterPost, nullptr);
    // Tag becomes at least 1 to mark a stored change; max keeps the 2 that a delete may have set.
    tblCIP.Tag = std::max(tblCIP.Tag, 1);
    RefreshInvoices();
    UpdateInvoiceButtons();
    // Disabling is counted, so the loop goes on until no disable is left, not just the one from
    // BeforePost.
    while (tblCIP.ControlsDisabled())
        tblCIP.EnableControls();
    SetBusyCursor(crBusyPop);
    tblCIP.BeforePost = before;
    tblCIP.AfterPost = after;
}

// Reverses the preparations of BeforePost when the store itself fails, since AfterPost does not
// run then. The message to the user comes from the catch block of the button or close method that
// called Post.
void TfrmCIP::PostError()
{
    SetBusyCursor(crBusyPop);
    while (tblCIP.ControlsDisabled())
        tblCIP.EnableControls();
    while (tblInvoices.ControlsDisabled())
        tblInvoices.EnableControls();
}

// Checks the invoice and ties it to the project. When the project is not stored, it aborts without
// a message; the later checks name the missing entry and move the focus to it.
void TfrmCIP::tblInvoicesBeforePost()
{
    // An invoice waits for its project to be stored.
    if (tblCIP.State() != tdb::DataSetState::Browse || ProjectAid() <= 0)
        tdb::Abort();
    if (tblInvoices.FieldByName(QStringLiteral("InvoiceDate")).IsNull()) {
        CIPErrorDlg(QStringLiteral("Please enter a Invoice Date."));
        edInvoiceDate->setFocus();
        tdb::Abort();
    }
    if (tblInvoices.FieldByName(QStringLiteral("InvoiceNo")).AsString().trimmed().isEmpty()) {
        CIPErrorDlg(QStringLiteral("Please enter a Invoice Number."));
        edInvoiceNo->setFocus();
        tdb::Abort();
    }
    // Only a missing cost is refused: 0 is a cost.
    if (tblInvoices.FieldByName(QStringLiteral("Cost")).IsNull()) {
        CIPErrorDlg(QStringLiteral("Please enter a Cost."));
        edCost->setFocus();
        tdb::Abort();
    }
    // The link is written at posting time because the blank row may have been appended while the
    // project still had no AID.
    tblInvoices.FieldByName(QStringLiteral("CIP")).SetAsInteger(ProjectAid());
    // Created is filled once, so editing an invoice later keeps its first date.
    if (tblInvoices.FieldByName(QStringLiteral("Created")).IsNull())
        tblInvoices.FieldByName(QStringLiteral("Created")).SetAsDate(QDate::currentDate());
    tblInvoices.DisableControls();
    SetBusyCursor(crBusyPush);
}

void TfrmCIP::tblInvoicesAfterPost()
{
    tblCIP.Tag = std::max(tblCIP.Tag, 1);
    RefreshInvoices();
    while (tblInvoices.ControlsDisabled())
        tblInvoices.EnableControls();
    SetBusyCursor(crBusyPop);
    UpdateInvoiceButtons();
}

// Asks whether to save if the row holds a value outside the skipped fields, and returns true for
// Yes. It goes by content and not by Modified(). The callers skip the key fields, because a key
// alone is not something the user entered.
bool TfrmCIP::AskToSave(tdb::Table& t, const QStringList& skip, const QString& what)
{
    for (const tdb::Field* f : t.Fields()) {
        if (skip.contains(f->FieldName(), Qt::CaseInsensitive) || !HoldsValue(*f))
            continue;
        return ShowMessageDlg(QStringLiteral("You have made changes to this ") + what +
                                  QStringLiteral(".\n\nSave your changes?"),
                              TMsgDlgType::mtConfirmation, mbYes | mbNo) == mrYes;
    }
    return false;
}

// On Yes the row is posted, and Abort then stops the cancel that was under way, as there is
// nothing left to discard. The AbortError travels out through Cancel, so the rest of the calling
// method is skipped.
void TfrmCIP::tblCIPBeforeCancel()
{
    if (IsPending(tblCIP) && AskToSave(tblCIP, {QStringLiteral("aid")}, QStringLiteral("project"))) {
        tblCIP.Post();
        tdb::Abort();
    }
}

void TfrmCIP::tblInvoicesBeforeCancel()
{
    if (IsPending(tblInvoices) &&
        AskToSave(tblInvoices, {QStringLiteral("aid"), QStringLiteral("cip")}, QStringLiteral("invoice"))) {
        tblInvoices.Post();
        tdb::Abort();
    }
}

// Drops a pending invoice without the save question, for callers that have already asked or know
// there is nothing to keep. The question is put back even when Cancel throws.
void TfrmCIP::InvoicesCancelSilent()
{
    const auto ask = std::exchange(tblInvoices.BeforeCancel, nullptr);
    try {
        if (IsPending(tblInvoices))
            tblInvoices.Cancel();
    } catch (...) {
        tblInvoices.BeforeCancel = ask;
        throw;
    }
    tblInvoices.BeforeCancel = ask;
}

// The blank appended row is pending as well, so Modified() is what tells real input from an
// untouched row.
bool TfrmCIP::InvoiceChanged() const
{
    return IsPending(tblInvoices) && tblInvoices.Modified();
}

// Stores the project first and then the invoice, if one was entered. When a check fails, the
// exception skips the remaining steps, so the input stays on screen. With an untouched invoice
// row, just the project is stored.
void TfrmCIP::btnPostClick()
{
    isSaveClicked = true;
    try {
        if (IsPending(tblCIP))
            tblCIP.Post();
        if (tblCIP.State() == tdb::DataSetState::Browse) {
            if (InvoiceChanged())
                tblInvoices.Post();
            // Reached with the invoice either stored or never touched. An untouched row is dropped
            // silently before a new blank one is appended.
            if (!IsPending(tblInvoices) || !tblInvoices.Modified()) {
                if (IsPending(tblInvoices))
                    InvoicesCancelSilent();
                NewBlankInvoice();
                btnCancel->setVisible(false);
            }
        }
    } catch (const tdb::AbortError&) {
    } catch (const std::exception& e) {
        CIPErrorDlg(QString::fromUtf8(e.what()));
    }
    isSaveClicked = false;
}

// Loads the selected invoice into the panel. A pending project is posted first, and a pending
// invoice goes through its save question. The row is found and shown but not yet put into edit;
// the first keystroke does that through EnsureEdit.
void TfrmCIP::btnEditClick()
{
    if (!tblCIP.Active() || !tblInvoices.Active())
        return;
    try {
        if (IsPending(tblCIP))
            tblCIP.Post();
        const int row = dbgInvoices->currentRow();
        if (tblCIP.State() == tdb::DataSetState::Browse && row >= 0) {
            if (IsPending(tblInvoices))
                tblInvoices.Cancel();
            const QVariant aid = dbgInvoices->item(row, 0)->data(Qt::UserRole);
            if (tblInvoices.Locate(QStringLiteral("AID"), aid)) {
                ShowInvoice();
                isEditMode = true;
                btnCancel->setVisible(true);
            }
        }
    } catch (const tdb::AbortError&) {
    } catch (const std::exception& e) {
        CIPErrorDlg(QString::fromUtf8(e.what()));
    }
}

// Gives up the invoice entry and returns to a blank one. The project's own pending changes are
// left alone.
void TfrmCIP::btnCancelClick()
{
    try {
        if (IsPending(tblInvoices))
            tblInvoices.Cancel();
        NewBlankInvoice();
        btnCancel->setVisible(false);
    } catch (const tdb::AbortError&) {
    } catch (const std::exception& e) {
        CIPErrorDlg(QString::fromUtf8(e.what()));
    }
}

void TfrmCIP::btnDeleteClick()
{
    const int row = dbgInvoices->currentRow();
    if (row < 0)
        return;
    const QVariant aid = dbgInvoices->item(row, 0)->data(Qt::UserRole);
    const QString text = QStringLiteral("Delete Invoice ") + dbgInvoices->item(row, 1)->text() +
                         QStringLiteral(" dated ") + dbgInvoices->item(row, 0)->text() +
                         QStringLiteral("\n\nAre you sure? (This can not be undone)");
    if (ShowMessageDlg(text, TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    try {
        // If the invoice being deleted is the one open in edit, that edit is ended first, so it
        // cannot be posted later to a row that no longer exists. A new invoice being typed in is
        // not disturbed.
        const bool open = IsPending(tblInvoices) && tblInvoices.State() == tdb::DataSetState::Edit &&
                          tblInvoices.FieldByName(QStringLiteral("AID")).AsLargeInt() == aid.toLongLong();
        if (open) {
            InvoicesCancelSilent();
            NewBlankInvoice();
            btnCancel->setVisible(false);
        }
        // qInvDel
        m_data.absCompanyDB.Execute(QStringLiteral("delete from tblInvoices where aid = :aid"), {{"aid", aid}});
        // A delete counts as a change too, so closing reports Accepted even if nothing was posted.
        tblCIP.Tag = 2;
        RefreshInvoices();
        UpdateInvoiceButtons();
    } catch (const std::exception& e) {
        CIPErrorDlg(QString::fromUtf8(e.what()));
    }
}

// Fills the combo with the project's tasks, keeping the task AID as item data for btnOpen6Click
// and the description for the tooltip.
void TfrmCIP::LoadTasksForCIPItem()
{
    cb_tasks6->clear();
    const qint64 aid = ProjectAid();
    if (aid <= 0)
        return;
    for (const QVariantList& r : m_data.absCompanyDB.Rows(
             QStringLiteral("select AID, TITLE, DESCRIPT from tblTasks where CIP_AID = :cip_aid order by TITLE"),
             {{"cip_aid", aid}})) {
        cb_tasks6->addItem(r[1].toString(), r[0]);
        cb_tasks6->setItemData(cb_tasks6->count() - 1, r[2].toString(), Qt::ToolTipRole);
    }
}

void TfrmCIP::btnNew6Click()
{
    // A task refers to its project by AID, so a new project must be stored before the callback can
    // be given its number.
    if (IsPending(tblCIP)) {
        try {
            tblCIP.Post();
        } catch (...) {
            return;   // the check told the user what is missing
        }
    }
    if (OnNewTask && ProjectAid() > 0)
        OnNewTask(int(ProjectAid()));
    LoadTasksForCIPItem();
}

void TfrmCIP::btnOpen6Click()
{
    if (OnOpenTask && cb_tasks6->currentIndex() >= 0)
        OnOpenTask(cb_tasks6->currentData().toInt());
    // The list is read again because the task's title may have been changed, or the task removed,
    // while it was open.
    LoadTasksForCIPItem();
}

// Returns true when the window may close. Answering No to the invoice question also returns true;
// reject then discards the invoice through InvoicesCancelSilent without asking twice.
bool TfrmCIP::FormCloseOK()
{
    // A pending project is stored through its checks; one that fails them keeps the window
    // and the input. A changed invoice is not dropped without asking.
    try {
        if (IsPending(tblCIP)) {
            // A new project nobody has typed into is simply cancelled. Posting it would bring up
            // the message about a missing name and keep the window open.
            const bool untouchedNew = tblCIP.State() == tdb::DataSetState::Insert && !tblCIP.Modified();
            if (untouchedNew)
                tblCIP.Cancel();
            else
                tblCIP.Post();
        }
        if (InvoiceChanged() && tblCIP.State() == tdb::DataSetState::Browse && ProjectAid() > 0) {
            const int answer = ShowMessageDlg(
                QStringLiteral("You have made changes to this invoice.\n\nSave your changes?"),
                TMsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel);
            if (answer == mrCancel)
                return false;
            if (answer == mrYes)
                tblInvoices.Post();
        }
    } catch (const tdb::AbortError&) {
        return false;
    } catch (const std::exception& e) {
        CIPErrorDlg(QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

void TfrmCIP::btnCloseClick() { close(); }

// Closes the dialog after FormCloseOK agrees. That question is left out when bCreateOK is false,
// as there is then no properly opened form to save.
void TfrmCIP::reject()
{
    if (m_closed) {
        QDialog::reject();
        return;
    }
    if (bCreateOK && !FormCloseOK())
        return;
    const int tag = tblCIP.Tag;
    // Set before the tables are closed, so a further call goes straight to QDialog::reject and
    // does not repeat the questions or the closing.
    m_closed = true;
    try {
        InvoicesCancelSilent();
        tblInvoices.Close();
        if (IsPending(tblCIP)) {
            // The project's save question is taken off here, because saving was settled in
            // FormCloseOK and a second dialog could abort the close.
            const auto ask = std::exchange(tblCIP.BeforeCancel, nullptr);
            tblCIP.Cancel();
            tblCIP.BeforeCancel = ask;
        }
        tblCIP.Close();
    } catch (...) {
    }
    // Any nonzero Tag, 1 from a post or 2 from a delete, reports Accepted. Errors while closing
    // the tables are swallowed above so that this line is still reached.
    done(tag ? QDialog::Accepted : QDialog::Rejected);
}

// Shows the dialog modally for the given project, or for a new one when cipAid is negative. True
// means that a project or invoice was stored or deleted, even if later input was discarded, so the
// caller knows its own view may be out of date.
bool ShowCIPProject(TZelqData& data, int cipAid, QWidget* parent)
{
    TfrmCIP w(data, parent);
    w.iCIP = cipAid;
    return w.exec() == QDialog::Accepted;
}
