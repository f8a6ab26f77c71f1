#include "mainwindow/sidepages/uAmountRowsForm.h"

#include "app/uConstants.h"
#include "mainwindow/shell/uDialogSupport.h"
#include "mainwindow/sidepages/uAmountWindows.h"
#include "platform/data/Database.h"
#include "platform/data/StoredDate.h"
#include "platform/widgets/DBEditDateTimePicker.h"
#include "store/Logs.h"
#include "store/uAppData.h"
#include "store/uFormatFloat.h"
#include "store/uMiscUtils.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace tdb;

const std::array<const char*, 6> kAmountBookSuffix = {"TAX", "AMT", "FIN", "ACE", "ST", "OT"};
const std::array<const char*, 6> kAmountBookName = {"Tax", "Amt", "Financial", "Ace", "State", "Other"};

namespace {
const QString kEditPicture = QStringLiteral("#,##0.00;(#,##0.00);");
const QString kGridPicture = QStringLiteral("#,#0.00");
QString Sfx(int b) { return QString::fromLatin1(kAmountBookSuffix[b]); }
bool Editing(const DataSet& ds) { return ds.State() == DataSetState::Edit || ds.State() == DataSetState::Insert; }
} // namespace

std::array<bool, 6> KeptBooks(TZelqData& data)
{
    std::array<bool, 6> kept{};
    Table& c = data.absTblClient;
    if (!c.Active())
        c.Open();
    for (int b = 0; b < 6; ++b)
        if (Field* f = c.FindField("OPT_BK_" + Sfx(b)))
            kept[b] = f->AsBoolean();
    return kept;
}

// ---------------------------------------------------------------- TFieldEdit

TFieldEdit::TFieldEdit(DataSource* source, const QString& field, bool numeric, QWidget* parent)
    : QLineEdit(parent), m_source(source), m_field(field), m_numeric(numeric)
{
    if (numeric)
        setAlignment(Qt::AlignRight);
    connect(this, &QLineEdit::textEdited, this, [this] { m_dirty = true; });
    connect(this, &QLineEdit::editingFinished, this, [this] {
        Flush();
        Reload();
        if (OnExit)
            OnExit();
    });
    auto reload = [this] { Reload(); };
    connect(source, &DataSource::dataSetChanged, this, reload);
    connect(source, &DataSource::scrolled, this, reload);
    connect(source, &DataSource::activeChanged, this, reload);
    connect(source, &DataSource::stateChanged, this, reload);
    connect(source, &DataSource::recordChanged, this, [this](tdb::Field* f) {
        if (!f || f->FieldName().compare(m_field, Qt::CaseInsensitive) == 0)
            Reload();
    });
    connect(source, &DataSource::updateData, this, [this] { Flush(); });
}

Field* TFieldEdit::Field() const
{
    DataSet* ds = m_source->GetDataSet();
    return ds && ds->Active() ? ds->FindField(m_field) : nullptr;
}

double TFieldEdit::ParseNumber(const QString& text)
{
    QString t = text.trimmed();
    t.remove(QLatin1Char(','));
    bool negative = false;
    if (t.startsWith(QLatin1Char('(')) && t.endsWith(QLatin1Char(')'))) {
        negative = true;
        t = t.mid(1, t.size() - 2);
    }
    const double v = t.toDouble();
    return negative ? -v : v;
}

double TFieldEdit::Value() const { return m_numeric ? ParseNumber(text()) : 0.0; }

void TFieldEdit::Reload()
{
    if (m_loading || m_dirty)
        return;
    m_loading = true;
    tdb::Field* f = Field();
    if (!f)
        setText(QString());
    else if (m_numeric)
        // The picture's empty third section: a zero shows nothing.
        setText(f->IsNull() || f->AsFloat() == 0 ? QString() : FormatFloat(kEditPicture, f->AsFloat()));
    else
        setText(f->AsString());
    m_loading = false;
}

void TFieldEdit::Flush()
{
    if (!m_dirty)
        return;
    tdb::Field* f = Field();
    m_dirty = false;
    if (!f)
        return;
    DataSet* ds = f->GetDataSet();
    m_loading = true;
    try {
        if (!Editing(*ds))
            ds->Edit();
        if (m_numeric)
            f->SetAsFloat(ParseNumber(text()));
        else
            f->SetAsString(text());
    } catch (...) {
        m_loading = false;
        throw;
    }
    m_loading = false;
}

// ---------------------------------------------------------------- TAssignFieldsGuard

TAssignFieldsGuard::TAssignFieldsGuard(TZelqData& data, DataSet& rows) : m_data(data) { data.AssignFields(&rows); }
TAssignFieldsGuard::~TAssignFieldsGuard()
{
    try {
        m_data.AssignFields(nullptr);
    } catch (...) {
    }
}

// ---------------------------------------------------------------- the form

TAmountRowsForm::TAmountRowsForm(TZelqData& d, const TAmountRowsSetup& setup, QWidget* parent)
    : QDialog(parent), tblRows(&d.absCompanyDB, setup.Table), data(d), S(setup)
{
    tblRows.Name = S.Table;
    tblRows.OnNewRecord = [this](DataSet& ds) { ds.FieldByName("Asset_ID").SetAsString(AssetID); };
    tblRows.OnPostError = [](DataSet&, const std::exception&, DataAction& action) {
        SetBusyCursor(crBusyReset);
        action = DataAction::Fail;
    };
    Start.setSingleShot(true);
    Start.setInterval(100);
    connect(&Start, &QTimer::timeout, this, [this] { StartTimer(); });
    // Creation: the busy cursor until the first loading is done.
    bCreateOK = true;
    SetBusyCursor(crBusyPush);
    ApplyDialogFont(this);
    setWindowTitle(S.Caption);
    try {
        if (!data.absTablesDB.IsOpen() && !data.OpenTablesDB())
            bCreateOK = false;
        Table& c = data.absTblClient;
        if (!c.Active())
            c.Open();
        if (c.IsEmpty())
            bCreateOK = false;
    } catch (...) {
        bCreateOK = false;
    }
}

TAmountRowsForm::~TAmountRowsForm()
{
    Start.stop();
    try {
        if (tblRows.Active()) {
            if (Editing(tblRows))
                tblRows.Cancel();
            tblRows.Close();
        }
    } catch (...) {
    }
}

void TAmountRowsForm::BuildForm()
{
    auto* top = new QVBoxLayout(this);
    auto* info = new QGridLayout;
    lblAsset = new QLabel;
    lblAsset->setObjectName("lblAsset");
    lblDescrip = new QLabel;
    lblDescrip->setObjectName("lblDescrip");
    auto* capAsset = new QLabel(QStringLiteral("Asset ID: "));
    capAsset->setObjectName("lblAssetCaption");
    auto* capDescrip = new QLabel(QStringLiteral("Description: "));
    capDescrip->setObjectName("lblDescripCaption");
    info->addWidget(capAsset, 0, 0);
    info->addWidget(lblAsset, 0, 1);
    info->addWidget(capDescrip, 1, 0);
    info->addWidget(lblDescrip, 1, 1);
    info->setColumnStretch(1, 1);
    top->addLayout(info);

    auto* panel = new QWidget;
    panel->setObjectName("pnlEntry");
    auto* entry = new QGridLayout(panel);
    entry->setContentsMargins(0, 0, 0, 0);
    int row = 0;
    entry->addWidget(new QLabel(S.DateLabel), row, 0);
    dateEdit = new TDBEditDateTimePicker;
    dateEdit->setObjectName(S.DateEditName);
    dateEdit->SetDataSource(&dsRows);
    dateEdit->SetDataField(S.DateField);
    entry->addWidget(dateEdit, row, 1, 1, 2);
    ++row;
    BuildExtraEditors(entry, row);
    entry->addWidget(new QLabel(S.AmountsCaption), row++, 0, 1, 7);
    static const char* const heads[6] = {"Tax", "Alt. Min. Tax", "Financial", "ACE", "State", "Other"};
    for (int b = 0; b < 6; ++b) {
        auto* head = new QLabel(QString::fromLatin1(heads[b]));
        head->setAlignment(Qt::AlignCenter);
        entry->addWidget(head, row, b + 1);
        auto* e = new TFieldEdit(&dsRows, S.AmountPrefix + Sfx(b), true);
        e->setObjectName(S.AmountEditNames[b]);
        e->setProperty("Tag", b);
        amountEdits[b] = e;
        entry->addWidget(e, row + 1, b + 1);
    }
    row += 2;
    entry->addWidget(new QLabel(QStringLiteral("Memo")), row, 0);
    dbMemo = new TFieldEdit(&dsRows, QStringLiteral("Notes"), false);
    dbMemo->setObjectName("dbMemo");
    dbMemo->setMaxLength(100);
    entry->addWidget(dbMemo, row++, 1, 1, 6);
    top->addWidget(panel);
    BuildExtraInfo(top);

    grid = new QTableWidget;
    grid->setObjectName(S.GridName);
    grid->setColumnCount(S.GridTitles.size());
    grid->setHorizontalHeaderLabels(S.GridTitles);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setMinimumHeight(160);
    connect(grid, &QTableWidget::currentCellChanged, this, [this] { GridAfterScroll(); });
    top->addWidget(grid, 1);

    auto* note = new QLabel(S.NoteText);
    note->setObjectName("lblNote");
    top->addWidget(note);

    auto* buttons = new QHBoxLayout;
    auto button = [&](const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromLatin1(caption));
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    btnPost = button("btnPost", "&Save");
    btnCancel = button("btnCancel", "&Cancel");
    btnEdit = button("btnEdit", "&Edit");
    btnDelete = button("btnDelete", "&Delete");
    buttons->addStretch(1);
    btnPrint = button("btnPrint", "&Print");
    btnClose = button("btnClose", "Cl&ose");
    btnCancel->hide();
    btnEdit->hide();
    btnEdit->setEnabled(false);
    btnDelete->hide();
    btnDelete->setEnabled(false);
    btnPrint->setEnabled(false);
    top->addLayout(buttons);
    connect(btnPost, &QPushButton::clicked, this, [this] { btnPostClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { btnEditClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
    // A scroll of the rows table ends an edit of the latest row as far as the buttons go.
    tblRows.AfterScroll = [this](DataSet&) { btnCancel->hide(); };
    resize(860, 560);
}

void TAmountRowsForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_finished) {
        m_finished = true;
        FormShow();
    }
}

void TAmountRowsForm::FormShow()
{
    if (AssetID.isEmpty())
        bCreateOK = false;
    isEditMode = false;
    isSaveClicked = false;
    if (bCreateOK) {
        try {
            if (!data.absTblClient.Active())
                data.absTblClient.Open();
            Table& a = data.absTblAssets;
            if (!a.Active())
                a.Open();
            if (a.FieldByName("ASSET_ID").AsString().compare(AssetID, Qt::CaseInsensitive) != 0) {
                a.CheckBrowseMode();
                a.Locate("ASSET_ID", AssetID, {.caseInsensitive = true});
            }
            lblAsset->setText(a.FieldByName("ASSET_ID").AsString());
            lblDescrip->setText(a.FieldByName("DESCRIPT").AsString().trimmed());
            const std::array<bool, 6> kept = KeptBooks(data);
            for (int b = 0; b < 6; ++b) {
                grid->setColumnHidden(2 + b, !kept[b]);
                amountEdits[b]->setEnabled(kept[b] && !m_viewer);
            }
            if (m_viewer) {
                // Only the grid, Close and Print, with the asset's ID and description.
                for (const char* name : {"pnlEntry", "pnlTotals", "lblNote"})
                    if (QWidget* w = findChild<QWidget*>(name))
                        w->hide();
                for (QPushButton* b : {btnPost, btnCancel, btnEdit, btnDelete})
                    b->hide();
                btnPrint->setEnabled(true);
            } else {
                btnEdit->show();
                btnDelete->show();
            }
            FillGrid();
            RefreshTotals();
        } catch (const std::exception& e) {
            bCreateOK = false;
            ShowAppMessage(S.CreateErrorText + QString::fromUtf8(e.what()), MB_ICONERROR);
        }
    }
    if (bCreateOK)
        Start.start();
    else
        QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
}

void TAmountRowsForm::StartTimer()
{
    Start.stop();
    try {
        if (!m_viewer) {
            if (!tblRows.Active())
                tblRows.Open();
            AppendNew();
        }
        FillGrid();
        GridAfterScroll();
        if (!m_viewer && tblRows.State() != DataSetState::Insert)
            AppendNew();
    } catch (const std::exception& e) {
        ShowAppMessage(QString::fromUtf8(e.what()), MB_ICONERROR, true);
    }
    SetBusyCursor(crBusyReset);
}

void TAmountRowsForm::AppendNew()
{
    tblRows.Append();
    ReloadEditors();
}

void TAmountRowsForm::ReloadEditors()
{
    for (TFieldEdit* e : findChildren<TFieldEdit*>())
        e->Reload();
}

void TAmountRowsForm::FlushEditors()
{
    if (dateEdit->DBEdit()->Modified())
        dateEdit->DBEdit()->UpdateRecord();
    for (TFieldEdit* e : findChildren<TFieldEdit*>())
        e->Flush();
}

void TAmountRowsForm::FillGrid()
{
    const qint64 keep = CurrentGridAID();
    QStringList cols = {QStringLiteral("AID"), S.DateField, S.SecondGridField};
    for (int b = 0; b < 6; ++b)
        cols << S.AmountPrefix + Sfx(b);
    cols << QStringLiteral("Notes");
    const auto rows = data.absCompanyDB.Rows(
        QStringLiteral("SELECT %1 FROM %2 WHERE Asset_ID = :id COLLATE NOCASE ORDER BY %3, AID")
            .arg(cols.join(", "), QuoteIdent(S.Table), QuoteIdent(S.DateField)),
        {{"id", AssetID}});
    QSignalBlocker block(grid);
    grid->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const QVariantList& v = rows[r];
        auto put = [&](int col, const QString& text, bool number) {
            auto* item = new QTableWidgetItem(text);
            if (number)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid->setItem(r, col, item);
        };
        const QDate date = QDate::fromString(v[1].toString().left(10), Qt::ISODate);
        put(0, date.isValid() ? date.toString(ShortDateFormat()) : QString(), false);
        grid->item(r, 0)->setData(Qt::UserRole, v[0].toLongLong());
        const bool secondNumeric = S.SecondGridField.compare("Sale_Price", Qt::CaseInsensitive) == 0;
        put(1, secondNumeric ? FormatFloat(kGridPicture, v[2].toDouble()) : v[2].toString(), secondNumeric);
        for (int b = 0; b < 6; ++b)
            put(2 + b, FormatFloat(kGridPicture, v[3 + b].toDouble()), true);
        put(8, v[9].toString(), false);
    }
    grid->resizeColumnsToContents();
    if (!SelectGridRow(keep) && grid->rowCount() > 0)
        grid->setCurrentCell(0, 0);
}

qint64 TAmountRowsForm::CurrentGridAID() const
{
    const int r = grid->currentRow();
    if (r < 0 || !grid->item(r, 0))
        return 0;
    return grid->item(r, 0)->data(Qt::UserRole).toLongLong();
}

bool TAmountRowsForm::SelectGridRow(qint64 aid)
{
    if (aid <= 0)
        return false;
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->item(r, 0) && grid->item(r, 0)->data(Qt::UserRole).toLongLong() == aid) {
            grid->setCurrentCell(r, 0);
            return true;
        }
    return false;
}

qint64 TAmountRowsForm::LatestAID() const
{
    // Latest by date, then by id: of two rows with the same date the later one counts.
    return data.absCompanyDB
        .ScalarValue(QStringLiteral("SELECT AID FROM %1 WHERE Asset_ID = :id COLLATE NOCASE ORDER BY %2 DESC, AID DESC LIMIT 1")
                         .arg(QuoteIdent(S.Table), QuoteIdent(S.DateField)),
                     {{"id", AssetID}})
        .toLongLong();
}

bool TAmountRowsForm::HasPreChangeRow() const
{
    return data.absCompanyDB
               .ScalarValue(QStringLiteral("SELECT count(*) FROM %1 WHERE Asset_ID = :id COLLATE NOCASE").arg(QuoteIdent(S.ValsTable)),
                            {{"id", AssetID}})
               .toInt() > 0;
}

void TAmountRowsForm::GridAfterScroll()
{
    try {
        btnPrint->setEnabled(m_viewer || HasPreChangeRow());
        const qint64 cur = CurrentGridAID();
        const bool latest = cur > 0 && cur == LatestAID();
        btnEdit->setEnabled(latest && !m_viewer);
        btnDelete->setEnabled(latest && !m_viewer);
    } catch (...) {
        // The buttons keep their state.
    }
}

double TAmountRowsForm::AssetValue(const QString& column) const
{
    return data.absTblAssets.FieldByName(column).AsFloat();
}

QString TAmountRowsForm::MemoryOldValsTable() const
{
    return S.Table.compare("tblAdjustments", Qt::CaseInsensitive) == 0 ? QStringLiteral("MEMORY.AdjOldVals")
                                                                       : QStringLiteral("MEMORY.DispOldVals");
}

std::array<double, 6> TAmountRowsForm::OldAmountsOfEdit() const
{
    std::array<double, 6> old{};
    if (!isEditMode)
        return old;
    QStringList cols;
    for (int b = 0; b < 6; ++b)
        cols << S.AmountPrefix + Sfx(b);
    const auto rows = data.absCompanyDB.Rows(
        QStringLiteral("SELECT %1 FROM %2 LIMIT 1").arg(cols.join(", "), QuoteIdent(MemoryOldValsTable())));
    if (!rows.empty())
        for (int b = 0; b < 6; ++b)
            old[b] = rows.front()[b].toDouble();
    return old;
}

// ---------------------------------------------------------------- save

void TAmountRowsForm::YearNotice(const QDate& date, const QString& begin, const QString& closedBegin)
{
    const int D = date.year();
    const QDate last = data.absTblClient.FieldByName("CalcYRLast").AsDate();
    if (!last.isValid())
        return;
    const int L = last.year();
    if (D == L - 1)
        ShowMessageDlg(begin + QString::number(D) + QStringLiteral(".") + QStringLiteral("\r") +
                           QStringLiteral("Please remember to recalculate ") + QString::number(D) +
                           QStringLiteral(" to get the correct results."),
                       TMsgDlgType::mtInformation, mbOK);
    else if (D <= L - 2)
        ShowMessageDlg(closedBegin + QString::number(D) + QStringLiteral(" which is a closed year.") + QStringLiteral("\r") +
                           QStringLiteral("You will need to run the Clear function and recalculate the closed year to get "
                                          "the correct results.") +
                           QStringLiteral("\r\r") + QStringLiteral("See Calculate > Full Year > Clear button."),
                       TMsgDlgType::mtInformation, mbOK);
}

void TAmountRowsForm::RecomputeRowBasis(const std::array<bool, 6>& kept)
{
    Table& a = data.absTblAssets;
    try {
        TAssignFieldsGuard refs(data, tblRows);
        if (!Editing(tblRows))
            tblRows.Edit();
        for (int b = 0; b < 6; ++b) {
            if (!kept[b])
                continue;
            data.UpDateBasis(a.FieldByName("METHOD_" + Sfx(b)).AsString(), b + 1, false, a.FieldByName("BUS_" + Sfx(b)).AsFloat(),
                             a.FieldByName("INV_" + Sfx(b)).AsFloat(),
                             tblRows.FieldByName(S.AmountPrefix + Sfx(b)).AsFloat(),
                             tblRows.FieldByName("Sec179" + Sfx(b)).AsFloat(), false);
        }
    } catch (const AbortError&) {
        throw;
    } catch (const std::exception& e) {
        ShowAppMessage(BasisErrorText() + QString::fromUtf8(e.what()), MB_ICONERROR);
    }
}

bool TAmountRowsForm::RunInTransaction(const std::function<void()>& body)
{
    try {
        Transaction tx(data.absCompanyDB);
        body();
        tx.Commit();
        return true;
    } catch (const AbortError&) {
        ReloadAfterRollback();
        return false;
    } catch (const std::exception& e) {
        ReloadAfterRollback();
        const auto* ee = dynamic_cast<const EngineError*>(&e);
        ShowAppMessage(ee ? ee->ErrorMessage() : QString::fromUtf8(e.what()), MB_ICONERROR, true);
        return false;
    }
}

// After a rollback the datasets' copies of the rows are stale: pending edits are dropped
// and every table involved read again, so the window shows the file as it is.
void TAmountRowsForm::ReloadAfterRollback()
{
    for (Table* t : {&data.absTblAssets, &data.absTblClient, &tblRows}) {
        try {
            if (t->Active() && Editing(*t))
                t->Cancel();
            if (t->Active())
                t->Refresh();
        } catch (...) {
        }
    }
    try {
        data.absTblAssets.Locate("ASSET_ID", AssetID, {.caseInsensitive = true});
        if (data.qDisposals.Active())
            data.qDisposals.Refresh();
        if (data.qAdjustments.Active())
            data.qAdjustments.Refresh();
    } catch (...) {
    }
}

void TAmountRowsForm::btnPostClick()
{
    WriteLog(QStringLiteral("%1.btnPostClick BEGIN").arg(S.Caption));
    m_lastPostSaved = false;
    isSaveClicked = true;
    try {
        FlushEditors();
    } catch (const std::exception& e) {
        ShowAppMessage(QString::fromUtf8(e.what()), MB_ICONERROR, true);
        isSaveClicked = false;
        return;
    }
    if (!Editing(tblRows)) {
        isSaveClicked = false;
        return;
    }
    // Checks before the save; the row stays as entered when one fails.
    const QDate date = SetDateOrNone(tblRows.FieldByName(S.DateField));
    if (!date.isValid()) {
        ShowMessageDlg(S.DateField.startsWith("Adj", Qt::CaseInsensitive) ? QStringLiteral("Please enter a Adjustments Date.")
                                                                          : QStringLiteral("Please enter a Disposal Date."),
                       TMsgDlgType::mtError, mbOK);
        dateEdit->SetFocus();
        isSaveClicked = false;
        return;
    }
    if (!CheckDate(date)) {
        dateEdit->SetFocus();
        isSaveClicked = false;
        return;
    }
    YearNotice(date, QStringLiteral("You entered or changed ") + S.NoticeSubject + QStringLiteral(" that is effective in "),
               QStringLiteral("You entered or changed ") + S.NoticeSubjectClosed + QStringLiteral(" that is effective in "));
    if (!CheckAmounts()) {
        isSaveClicked = false;
        return;
    }

    // What was entered, so that a save that fails leaves the row as the user entered it.
    const bool wasInsert = tblRows.State() == DataSetState::Insert;
    const qint64 editedAID = wasInsert ? 0 : tblRows.FieldByName("AID").AsLargeInt();
    std::vector<std::pair<QString, QVariant>> entered;
    for (Field* f : tblRows.Fields())
        if (f->FieldName().compare("AID", Qt::CaseInsensitive) != 0)
            entered.emplace_back(f->FieldName(), f->Value());
    const std::array<double, 6> old = OldAmountsOfEdit();
    const std::array<bool, 6> kept = KeptBooks(data);

    TBusyCursor busy;
    tblRows.DisableControls();
    bool located = true;
    const bool ok = RunInTransaction([&] {
        tblRows.Post();
        qint64 aid = tblRows.FieldByName("AID").AsLargeInt();
        if (aid <= 0)
            aid = editedAID > 0 ? editedAID : data.absCompanyDB.LastInsertRowId();
        if (!HasPreChangeRow())
            WritePreChangeRow();
        tblRows.Refresh();
        located = tblRows.Locate("AID", aid);
        if (!located)
            return;
        Table& a = data.absTblAssets;
        if (!Editing(a))
            a.Edit();
        ChangeAssetForSavedRow(old);
        RecomputeRowBasis(kept);
        tblRows.Post();
        a.CheckBrowseMode();
        Table& c = data.absTblClient;
        if (!Editing(c))
            c.Edit();
        c.FieldByName("RECALC").SetAsBoolean(true);
        c.Post();
        data.absCompanyDB.Execute(QStringLiteral("DROP TABLE IF EXISTS ") + QuoteIdent(MemoryOldValsTable()));
        tblRows.Tag = 1;
    });
    tblRows.EnableControls();
    if (ok && !located)
        ShowAppMessage(UnableAfterSaveText(), MB_ICONERROR, true);
    if (!ok) {
        // The row comes back as entered, still to be saved.
        try {
            if (wasInsert) {
                tblRows.Append();
            } else if (tblRows.Locate("AID", editedAID)) {
                tblRows.Edit();
            }
            if (Editing(tblRows))
                for (const auto& [name, value] : entered)
                    tblRows.FieldByName(name).SetValue(value);
        } catch (...) {
        }
        ReloadEditors();
        isSaveClicked = false;
        WriteLog(QStringLiteral("%1.btnPostClick END (not saved)").arg(S.Caption));
        return;
    }
    const qint64 saved = tblRows.FieldByName("AID").AsLargeInt();
    isEditMode = false;
    FillGrid();
    SelectGridRow(saved);
    GridAfterScroll();
    RefreshTotals();
    AppendNew();
    btnCancel->hide();
    isSaveClicked = false;
    m_lastPostSaved = true;
    WriteLog(QStringLiteral("%1.btnPostClick END").arg(S.Caption));
}

// ---------------------------------------------------------------- edit, cancel, discard

bool TAmountRowsForm::ConfirmDiscard()
{
    if (!Editing(tblRows) || isSaveClicked)
        return true;
    try {
        FlushEditors();
    } catch (...) {
    }
    for (Field* f : tblRows.Fields()) {
        const QString n = f->FieldName().toLower();
        if (n == "aid" || n == "asset_id" || n == "lockrecord")
            continue;
        if (f->IsNull())
            continue;
        const bool empty = IsNumericType(f->DataType()) ? f->AsFloat() == 0 : f->AsString().isEmpty();
        if (empty)
            continue;
        if (ShowMessageDlg(S.ChangesQuestion + QStringLiteral("\r\r") + QStringLiteral("Save your changes?"),
                           TMsgDlgType::mtConfirmation, mbYes | mbNo) == mrYes) {
            btnPostClick();
            return false;
        }
        return true;
    }
    return true;
}

void TAmountRowsForm::btnEditClick()
{
    try {
        if (Editing(tblRows)) {
            if (!ConfirmDiscard())
                return;
            tblRows.Cancel();
        }
        const qint64 latest = LatestAID();
        tblRows.First();
        if (latest > 0 && tblRows.Locate("AID", latest)) {
            const QString mem = QuoteIdent(MemoryOldValsTable());
            data.absCompanyDB.Execute(QStringLiteral("DROP TABLE IF EXISTS ") + mem);
            data.absCompanyDB.Execute(QStringLiteral("CREATE TABLE %1 AS SELECT * FROM %2 WHERE AID = :aid")
                                          .arg(mem, QuoteIdent(S.Table)),
                                      {{"aid", latest}});
            tblRows.Edit();
            ReloadEditors();
            btnCancel->show();
            isEditMode = true;
            SelectGridRow(latest);
        }
    } catch (const std::exception& e) {
        ShowAppMessage(QString::fromUtf8(e.what()), MB_ICONERROR, true);
    }
}

void TAmountRowsForm::btnCancelClick()
{
    try {
        if (Editing(tblRows) && ConfirmDiscard())
            tblRows.Cancel();
        if (!Editing(tblRows))
            AppendNew();
    } catch (const std::exception& e) {
        ShowAppMessage(QString::fromUtf8(e.what()), MB_ICONERROR, true);
    }
    isEditMode = false;
    btnCancel->hide();
}

// ---------------------------------------------------------------- delete

void TAmountRowsForm::btnDeleteClick()
{
    const qint64 aid = CurrentGridAID();
    if (aid <= 0 || aid != LatestAID())
        return;
    const QDate date = QDate::fromString(data.absCompanyDB
                                             .ScalarValue(QStringLiteral("SELECT %1 FROM %2 WHERE AID = :aid")
                                                              .arg(QuoteIdent(S.DateField), QuoteIdent(S.Table)),
                                                          {{"aid", aid}})
                                             .toString()
                                             .left(10),
                                         Qt::ISODate);
    if (ShowAppMessage(DeleteQuestion(date), MB_YESNO | MB_ICONQUESTION, true) != IDYES)
        return;
    WriteLog(QStringLiteral("%1.btnDeleteClick BEGIN").arg(S.Caption));
    TBusyCursor busy;
    grid->setEnabled(false);
    try {
        if (Editing(tblRows) && ConfirmDiscard())
            tblRows.Cancel();
        tblRows.CheckBrowseMode();
        tblRows.Refresh();
        tblRows.First();
    } catch (...) {
    }
    bool located = false;
    const bool ok = RunInTransaction([&] {
        located = HasPreChangeRow() && tblRows.Locate("AID", aid);
        if (!located)
            return;
        DeleteRow(aid);
        Table& c = data.absTblClient;
        if (!Editing(c))
            c.Edit();
        c.FieldByName("RECALC").SetAsBoolean(true);
        c.Post();
        tblRows.Tag = 2;
    });
    if (ok && !located)
        ShowAppMessage(UnableAfterDeleteText(), MB_ICONERROR, true);
    try {
        tblRows.Refresh();
        if (!m_viewer && !Editing(tblRows))
            AppendNew();
    } catch (...) {
    }
    RefreshTotals();
    FillGrid();
    grid->setEnabled(true);
    GridAfterScroll();
    if (ok && located) {
        AfterDeleted();
        YearNotice(date, S.DeletedSubject, S.DeletedSubject);
    }
    WriteLog(QStringLiteral("%1.btnDeleteClick END").arg(S.Caption));
}

// ---------------------------------------------------------------- closing

void TAmountRowsForm::closeEvent(QCloseEvent* event)
{
    QDialog::closeEvent(event);
}

void TAmountRowsForm::reject()
{
    done(QDialog::Rejected);
}

void TAmountRowsForm::done(int)
{
    if (m_closing)
        return;
    m_closing = true;
    try {
        // A pending row with something in it is asked about first. When the user chose to
        // save it and the save was refused, the window stays open with what was typed.
        if (tblRows.Active() && Editing(tblRows)) {
            if (ConfirmDiscard()) {
                if (Editing(tblRows))
                    tblRows.Cancel();
            } else if (!m_lastPostSaved) {
                m_closing = false;
                return;
            }
        }
    } catch (...) {
    }
    Start.stop();
    try {
        if (tblRows.Active() && Editing(tblRows))
            tblRows.Cancel();
        if (tblRows.Active())
            tblRows.Close();
        data.absCompanyDB.Execute(QStringLiteral("DROP TABLE IF EXISTS ") + QuoteIdent(MemoryOldValsTable()));
    } catch (...) {
    }
    SetBusyCursor(crBusyReset);
    QDialog::done(tblRows.Tag != 0 ? QDialog::Accepted : QDialog::Rejected);
}

void TAmountRowsForm::CarryTaxAmount()
{
    if (!tblRows.Active())
        return;
    try {
        if (tblRows.State() != DataSetState::Edit && tblRows.State() != DataSetState::Insert)
            tblRows.Edit();
        const std::array<bool, 6> kept = KeptBooks(data);
        const double tax = tblRows.FieldByName(S.AmountPrefix + Sfx(0)).AsFloat();
        for (int b = 1; b < 6; ++b) {
            if (!kept[b])
                continue;
            Field& f = tblRows.FieldByName(S.AmountPrefix + Sfx(b));
            if (f.AsFloat() < 0.01)
                f.SetAsFloat(tax);
        }
    } catch (const std::exception& e) {
        ShowAppMessage(QString::fromUtf8(e.what()), MB_ICONERROR, true);
    }
}

QString TAmountRowsForm::DeleteQuestionOf(const QString& what, const QDate& date)
{
    return QStringLiteral("Delete ") + what + QStringLiteral(" dated: ") + date.toString(ShortDateFormat()) +
           QStringLiteral("\r\r") + QStringLiteral("Are you sure? (This can not be undone)");
}

bool LocateAmountAsset(TZelqData& data, const QString& assetID)
{
    if (!AmountWindowsReady(data))
        return false;
    Table& a = data.absTblAssets;
    if (a.FieldByName("ASSET_ID").AsString().compare(assetID, Qt::CaseInsensitive) != 0) {
        a.CheckBrowseMode();
        a.Locate("ASSET_ID", assetID, {.caseInsensitive = true});
    }
    return true;
}
