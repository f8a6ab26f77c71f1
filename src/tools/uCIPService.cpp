#include "tools/uCIPService.h"

#include "app/uConstants.h"
#include "engine/uOzraConst.h"
#include "engine/uTaxYear.h"
#include "mainwindow/asset/uBookExits.h"
#include "store/uMainHost.h"
#include "platform/data/Field.h"
#include "platform/data/StoredDate.h"
#include "platform/data/Table.h"
#include "store/Logs.h"
#include "store/uAppData.h"
#include "store/uFormatFloat.h"
#include "store/uMiscUtils.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

const std::array<const char*, 6> kSuffix = {"TAX", "AMT", "FIN", "ACE", "ST", "OT"};
// Column captions over the cost editors; messages name a book by its display name (BookNames).
const std::array<const char*, 6> kBookCaption = {"Tax", "Alt. Min. Tax", "Financial", "ACE", "State", "Other"};
const std::array<const char*, 6> kEditorName = {"dbnumedtTaxCost", "dbnumedtAmtCost", "dbnumedtFinCost",
                                                "dbnumedtAceCost", "dbnumedtStCost", "dbnumedtOtherCost"};
const QString kDateFormat = QStringLiteral("M/d/yyyy");

QString Plain(double v) { return QString::number(v, 'g', 15); }

QString Money(double v) { return FormatFloat(QStringLiteral("#,#0.00"), v); }

// What the save of a new asset derives and the placement can know, since the asset rules
// are detached while it runs: the business use of the kept books, the fiscal year of the
// service date and each book's basis. Class, methods, lives and conventions are the
// user's to enter; the first placed asset is opened for that afterwards.
void CompleteFromPlacement(TZelqData& data, const TTaxCalendar& calendar)
{
    tdb::Table& a = data.absTblAssets;
    data.SetDefaultPercent();
    const QDate serv = a.FieldByName(QStringLiteral("SERV_DATE")).AsDate();
    if (serv.isValid())
        a.FieldByName(QStringLiteral("FISCALYR")).SetAsFloat(calendar.TaxYearOf(serv));
    for (int b = 1; b <= 6; ++b) {
        const QString x = QString::fromLatin1(kSuffix[size_t(b - 1)]);
        auto num = [&a](const QString& column) { return a.FieldByName(column).AsFloat(); };
        data.UpDateBasis(a.FieldByName(QStringLiteral("METHOD_") + x).AsString(), b, true, num(QStringLiteral("BUS_") + x),
                         num(QStringLiteral("INV_") + x), num(QStringLiteral("COST_") + x),
                         num(QStringLiteral("SEC179") + x), true);
    }
}

} // namespace

bool CostWithinLimit(double cost, double limit)
{
    // Compared in units of 1/10000 so that binary noise does not decide: 600.009 against
    // 600 passes, 600.01 does not.
    return std::llround((cost - limit) * 10000.0) <= 90;
}

TfrmCIPService::TfrmCIPService(TZelqData& data, QWidget* parent)
    : TCIPFormBase(data, QStringLiteral("frmCIPService"), QStringLiteral("Construction-In-Progress - Place Into Service"),
                   parent)
{

    auto* project = new QGroupBox(this);
    auto* pg = new QGridLayout(project);
    edProjectName = new QLineEdit(project);
    edProjectName->setObjectName(QStringLiteral("edProjectName"));
    edStarted = new QLineEdit(project);
    edStarted->setObjectName(QStringLiteral("edStarted"));
    dbMemo = new QLineEdit(project);
    dbMemo->setObjectName(QStringLiteral("dbMemo"));
    for (QLineEdit* e : {edProjectName, edStarted, dbMemo})
        e->setReadOnly(true);
    pg->addWidget(new QLabel(QStringLiteral("Project Name"), project), 0, 0);
    pg->addWidget(edProjectName, 0, 1, 1, 3);
    pg->addWidget(new QLabel(QStringLiteral("Start Date "), project), 1, 0);
    pg->addWidget(edStarted, 1, 1);
    pg->addWidget(dbMemo, 2, 0, 1, 4);

    auto* detail = new QGroupBox(QStringLiteral("Asset Detail"), this);
    auto* dg = new QGridLayout(detail);
    edAsset = new QLineEdit(detail);
    edAsset->setObjectName(QStringLiteral("edAsset"));
    edAsset->setMaxLength(10);
    edDesc = new QLineEdit(detail);
    edDesc->setObjectName(QStringLiteral("edDesc"));
    edDesc->setMaxLength(50);
    edServ = new QLineEdit(detail);
    edServ->setObjectName(QStringLiteral("edServ"));
    edServ->setPlaceholderText(QStringLiteral("m/d/yyyy"));
    dg->addWidget(new QLabel(QStringLiteral("Asset ID"), detail), 0, 0);
    dg->addWidget(edAsset, 0, 1);
    dg->addWidget(new QLabel(QStringLiteral("(leave blank for auto ID)"), detail), 0, 2, 1, 2);
    dg->addWidget(new QLabel(QStringLiteral("Description"), detail), 1, 0);
    dg->addWidget(edDesc, 1, 1, 1, 3);
    dg->addWidget(new QLabel(QStringLiteral("Service Date "), detail), 2, 0);
    dg->addWidget(edServ, 2, 1);

    auto* costs = new QGridLayout;
    costs->addWidget(new QLabel(QStringLiteral("Total Cost"), this), 1, 0);
    costs->addWidget(new QLabel(QStringLiteral("Remaining Cost"), this), 2, 0);
    costs->addWidget(new QLabel(QStringLiteral("Enter Cost"), this), 3, 0);
    for (int b = 0; b < 6; ++b) {
        costs->addWidget(new QLabel(QString::fromLatin1(kBookCaption[b]), this), 0, b + 1);
        lblTotal[b] = new QLabel(this);
        lblTotal[b]->setObjectName(QStringLiteral("lblTotal%1").arg(b));
        lblRemaining[b] = new QLabel(this);
        lblRemaining[b]->setObjectName(QStringLiteral("lblRemaining%1").arg(b));
        costEditors[b] = new QLineEdit(this);
        costEditors[b]->setObjectName(QString::fromLatin1(kEditorName[b]));
        costEditors[b]->setProperty("Tag", b);
        for (QWidget* w : std::initializer_list<QWidget*>{lblTotal[b], lblRemaining[b]})
            static_cast<QLabel*>(w)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        costs->addWidget(lblTotal[b], 1, b + 1);
        costs->addWidget(lblRemaining[b], 2, b + 1);
        costs->addWidget(costEditors[b], 3, b + 1);
    }
    dg->addLayout(costs, 3, 0, 1, 4);
    connect(costEditors[0], &QLineEdit::editingFinished, this, [this] { dbnumedtTaxCostExit(); });

    dbgAssets = new QTableWidget(0, 9, this);
    dbgAssets->setObjectName(QStringLiteral("dbgAssets"));
    dbgAssets->setHorizontalHeaderLabels({QStringLiteral("Asset ID"), QStringLiteral("Service Date"),
                                          QStringLiteral("Description"), QStringLiteral("Cost Tax"),
                                          QStringLiteral("Cost Alt Min Tax"), QStringLiteral("Cost Financial"),
                                          QStringLiteral("Cost ACE"), QStringLiteral("Cost State"),
                                          QStringLiteral("Cost Other")});
    SetUpList(dbgAssets);
    connect(dbgAssets, &QTableWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });

    QHBoxLayout* buttons = BuildButtons(QStringLiteral("&Add"), QStringLiteral("Asset"), &btnService,
                                        QStringLiteral("Place Into &Service"), QStringLiteral("btnService"));
    btnService->setEnabled(false);
    connect(btnPost, &QPushButton::clicked, this, [this] { btnPostClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { btnEditClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    connect(btnService, &QPushButton::clicked, this, [this] { btnServiceClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });

    auto* top = new QVBoxLayout(this);
    top->addWidget(project);
    top->addWidget(detail);
    top->addLayout(buttons);
    top->addWidget(dbgAssets, 1);

    CheckClient();
    resize(820, 620);
}

TfrmCIPService::~TfrmCIPService() = default;

bool TfrmCIPService::BookOn(int book) const { return m_books[book]; }

double TfrmCIPService::Remaining(int book) const
{
    double used = 0;
    for (const Row& r : mAssets)
        used += r.Cost[book];
    return m_totalCost - used;
}

bool TfrmCIPService::IsNew() const
{
    for (const Row& r : mAssets)
        if (r.iType == 0)
            return true;
    return false;
}

void TfrmCIPService::FormShow()
{
    if (iCIP < 0 || !bCreateOK) {
        CloseLater();
        return;
    }
    try {
        tdb::Database& db = m_data.absCompanyDB;
        const auto project = db.Rows(QStringLiteral("select ProjectName, Started, Notes from tblCIP where AID = :aid"),
                                     {{"aid", iCIP}});
        if (project.empty())
            throw std::runtime_error("Unable to locate project!");
        edProjectName->setText(project[0][0].toString());
        const QDate started = QDate::fromString(project[0][1].toString().left(10), Qt::ISODate);
        edStarted->setText(started.isValid() ? started.toString(kDateFormat) : QString());
        dbMemo->setText(project[0][2].toString());

        for (int b = 0; b < 6; ++b) {
            const tdb::Field* f = m_data.absTblClient.FindField(QStringLiteral("OPT_BK_") + kSuffix[b]);
            m_books[b] = f && f->AsBoolean();
        }
        mAssets.clear();
        QString sql = QStringLiteral("select ASSET_ID, DESCRIPT, SERV_DATE");
        for (const char* s : kSuffix)
            sql += QStringLiteral(", COST_") + s;
        sql += QStringLiteral(" from tblAssets where CIP = :cip order by ASSET_ID");
        for (const QVariantList& r : db.Rows(sql, {{"cip", iCIP}})) {
            Row row;
            row.AID = m_nextAid++;
            row.iType = 1;
            row.ASSET_ID = r[0].toString();
            row.DESCRIPT = r[1].toString();
            row.SERV_DATE = QDate::fromString(r[2].toString().left(10), Qt::ISODate);
            for (int b = 0; b < 6; ++b)
                row.Cost[b] = r[3 + b].toDouble();
            mAssets.push_back(row);
        }
        m_totalCost = db.ScalarValue(QStringLiteral("select coalesce(sum(Cost), 0) from tblInvoices where CIP = :cip"),
                                     {{"cip", iCIP}})
                          .toDouble();
        for (int b = 0; b < 6; ++b) {
            dbgAssets->setColumnHidden(3 + b, !BookOn(b));
            costEditors[b]->setEnabled(BookOn(b));
            lblTotal[b]->setText(QString());
            lblTotal[b]->setEnabled(BookOn(b));
            lblRemaining[b]->setEnabled(BookOn(b));
        }
        btnDelete->setVisible(true);
        btnEdit->setVisible(true);
        ClearEditors();
        Start->start();
    } catch (const std::exception& e) {
        CreateFailed(e);
        CloseLater();
    }
}

void TfrmCIPService::StartTimer()
{
    RefreshList();
    UpdateButtons();
    EndBusy();
}

void TfrmCIPService::RefreshList()
{
    const int keep = dbgAssets->currentRow() >= 0 && dbgAssets->item(dbgAssets->currentRow(), 0)
                         ? dbgAssets->item(dbgAssets->currentRow(), 0)->data(Qt::UserRole).toInt()
                         : 0;
    dbgAssets->setRowCount(int(mAssets.size()));
    int select = -1;
    for (int i = 0; i < int(mAssets.size()); ++i) {
        const Row& r = mAssets[i];
        QStringList cells = {r.ASSET_ID, r.SERV_DATE.isValid() ? r.SERV_DATE.toString(kDateFormat) : QString(),
                             r.DESCRIPT};
        for (double c : r.Cost)
            cells << Money(c);
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (c == 0)
                item->setData(Qt::UserRole, r.AID);
            if (c >= 3)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (r.iType > 0) {   // placed assets in italics
                QFont f = item->font();
                f.setItalic(true);
                item->setFont(f);
            }
            dbgAssets->setItem(i, c, item);
        }
        if (r.AID == keep)
            select = i;
    }
    if (select >= 0)
        dbgAssets->setCurrentCell(select, 0);
    for (int b = 0; b < 6; ++b) {
        lblTotal[b]->setText(BookOn(b) ? Money(m_totalCost) : QString());
        lblRemaining[b]->setText(BookOn(b) ? Money(Remaining(b)) : QString());
    }
}

void TfrmCIPService::UpdateButtons()
{
    const int row = dbgAssets->currentRow();
    bool planned = false;
    if (row >= 0 && row < int(mAssets.size()))
        planned = mAssets[row].iType == 0;
    btnEdit->setEnabled(planned);
    btnDelete->setEnabled(planned);
    btnService->setEnabled(IsNew());
    btnCancel->setVisible(m_editing != 0);
}

void TfrmCIPService::ClearEditors()
{
    for (QLineEdit* e : {edAsset, edDesc, edServ})
        e->clear();
    for (QLineEdit* e : costEditors)
        e->clear();
    m_taxCostFollowed = 0;
    m_editing = 0;
    isEditMode = false;
}

void TfrmCIPService::ShowEditors(const Row& r)
{
    edAsset->setText(r.ASSET_ID);
    edDesc->setText(r.DESCRIPT);
    edServ->setText(r.SERV_DATE.isValid() ? r.SERV_DATE.toString(kDateFormat) : QString());
    for (int b = 0; b < 6; ++b)
        costEditors[b]->setText(Plain(r.Cost[b]));
    m_taxCostFollowed = r.Cost[0];
}

void TfrmCIPService::ReadEditors(Row& r) const
{
    r.ASSET_ID = edAsset->text().trimmed();
    r.DESCRIPT = edDesc->text();
    r.SERV_DATE = QDate::fromString(edServ->text().trimmed(), kDateFormat);
    for (int b = 0; b < 6; ++b) {
        double v = 0;
        r.Cost[b] = ParseCIPAmount(costEditors[b]->text(), v, true) ? v : 0;
    }
}

bool TfrmCIPService::EditorsHoldValues() const
{
    if (m_editing != 0)
        return true;
    for (const QLineEdit* e : {edAsset, edDesc, edServ})
        if (!e->text().trimmed().isEmpty())
            return true;
    for (const QLineEdit* e : costEditors) {
        double v = 0;
        if (ParseCIPAmount(e->text(), v, true) && v != 0)
            return true;
    }
    return false;
}

void TfrmCIPService::dbnumedtTaxCostExit()
{
    double tax = 0;
    if (!ParseCIPAmount(costEditors[0]->text(), tax, true))
        return;
    // A book without a cost, or with the one the Tax book had, takes the new Tax cost, as
    // the books of a new asset do; a cost of its own stays.
    for (int b = 1; b < 6; ++b) {
        double v = 0;
        if (BookOn(b) && ParseCIPAmount(costEditors[b]->text(), v, true) &&
            (v < 0.01 || std::llround(v * 100) == std::llround(m_taxCostFollowed * 100)))
            costEditors[b]->setText(Plain(tax));
    }
    m_taxCostFollowed = tax;
}

bool TfrmCIPService::mAssetsBeforePost()
{
    Row r;
    ReadEditors(r);
    if (!r.SERV_DATE.isValid()) {
        CIPErrorDlg(QStringLiteral("Please enter a Service Date."));
        edServ->setFocus();
        return false;
    }
    for (int b = 0; b < 6; ++b) {
        if (!BookOn(b))
            continue;
        if (r.Cost[b] < 0.01) {
            CIPErrorDlg(QStringLiteral("Please enter a value for Cost ") + BookNames[b] + QStringLiteral("."));
            costEditors[b]->setFocus();
            return false;
        }
        double limit = Remaining(b);
        if (m_editing != 0)
            limit += m_before.Cost[b];
        if (!CostWithinLimit(r.Cost[b], limit)) {
            CIPErrorDlg(QStringLiteral("Cost ") + BookNames[b] + QStringLiteral(" ") + Plain(r.Cost[b]) +
                     QStringLiteral(" can not be exceed the remaining Cost of ") + Plain(limit) + QStringLiteral("."));
            costEditors[b]->setFocus();
            return false;
        }
    }
    return true;
}

bool TfrmCIPService::btnPostClick()
{
    // A new row left empty is discarded without a question.
    if (!EditorsHoldValues()) {
        ClearEditors();
        UpdateButtons();
        return true;
    }
    isSaveClicked = true;
    const bool ok = mAssetsBeforePost();
    if (ok) {
        TBusyCursor busy;
        if (m_editing != 0) {
            for (Row& r : mAssets)
                if (r.AID == m_editing) {
                    const int aid = r.AID;
                    ReadEditors(r);
                    r.AID = aid;
                    r.iType = 0;
                }
        } else {
            Row r;
            ReadEditors(r);
            r.AID = m_nextAid++;
            mAssets.push_back(r);
        }
        ClearEditors();
        RefreshList();
        UpdateButtons();
    }
    isSaveClicked = false;
    return ok;
}

void TfrmCIPService::btnEditClick()
{
    const int row = dbgAssets->currentRow();
    if (row < 0 || row >= int(mAssets.size()) || mAssets[row].iType != 0)
        return;
    const int aid = mAssets[row].AID;
    // The row in the editors, a planned row in edit as much as a new one, is cancelled as
    // Cancel does: with the question first.
    if (EditorsHoldValues() && AskSaveChanges() && !btnPostClick())
        return;
    const auto chosen = std::find_if(mAssets.begin(), mAssets.end(), [aid](const Row& r) { return r.AID == aid; });
    if (chosen == mAssets.end())
        return;
    m_before = *chosen;
    ShowEditors(*chosen);
    m_editing = aid;
    isEditMode = true;
    UpdateButtons();
}

bool TfrmCIPService::AskSaveChanges()
{
    return ShowMessageDlg(QStringLiteral("You have made changes to this asset.\n\nSave your changes?"),
                          TMsgDlgType::mtConfirmation, mbYes | mbNo) == mrYes;
}

void TfrmCIPService::btnCancelClick()
{
    if (EditorsHoldValues() && AskSaveChanges()) {
        btnPostClick();
        return;
    }
    ClearEditors();
    UpdateButtons();
}

void TfrmCIPService::btnDeleteClick()
{
    const int row = dbgAssets->currentRow();
    if (row < 0 || row >= int(mAssets.size()) || mAssets[row].iType != 0)
        return;
    const Row r = mAssets[row];
    const QString text = QStringLiteral("Delete Asset ") + r.DESCRIPT + QStringLiteral(" dated ") +
                         (r.SERV_DATE.isValid() ? r.SERV_DATE.toString(kDateFormat) : QString()) +
                         QStringLiteral("\n\nAre you sure? (This can not be undone)");
    if (ShowMessageDlg(text, TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    if (m_editing == r.AID)
        ClearEditors();   // silently: the row goes anyway
    mAssets.erase(mAssets.begin() + row);
    Tag = std::max(Tag, 2);
    RefreshList();
    UpdateButtons();
}

void TfrmCIPService::btnServiceClick()
{
    if (EditorsHoldValues() && !btnPostClick())
        return;
    if (!IsNew())
        return;
    TCIPPlacement placement;
    try {
        // Events run while the progress shows: nothing here may start again meanwhile.
        setEnabled(false);
        struct Enable
        {
            QWidget* w;
            ~Enable() { w->setEnabled(true); }
        } enable{this};
        placement = PlaceIntoService(m_data, iCIP, mAssets, m_books, m_totalCost);
    } catch (const std::exception& e) {
        // The placement is whole or not at all: nothing of it was kept.
        CIPErrorDlg(QString::fromUtf8(e.what()));
        RefreshList();
        UpdateButtons();
        return;
    }
    for (const QString& m : placement.Renamed)
        ShowMessageDlg(m, TMsgDlgType::mtInformation, mbOK);
    for (const QString& m : placement.Failures)
        CIPErrorDlg(m);
    if (!placement.Placed.isEmpty()) {
        Tag = 3;
        PlacedIDs << placement.Placed;
    }
    RefreshList();
    UpdateButtons();
    if (placement.Failures.isEmpty()) {
        m_closed = true;
        done(Tag ? QDialog::Accepted : QDialog::Rejected);
    }
}

TCIPPlacement PlaceIntoService(TZelqData& data, int cip, std::vector<TfrmCIPService::Row>& rows,
                               const std::array<bool, 6>& books, double totalCost)
{
    WriteLog(QStringLiteral("TfrmCIPService.btnServiceClick BEGIN"));
    TCIPPlacement out;
    tdb::Database& db = data.absCompanyDB;
    tdb::Table& a = data.absTblAssets;
    tdb::Table& c = data.absTblClient;
    if (!a.Active())
        a.Open();
    a.CheckBrowseMode();
    if (!c.Active())
        c.Open();
    const TTaxCalendar calendar = TTaxCalendar::Of(c);
    int total = 0;
    for (const TfrmCIPService::Row& r : rows)
        total += r.iType == 0 ? 1 : 0;

    struct Placed
    {
        size_t row;
        QString id;
    };
    std::vector<Placed> placed;
    TBusyCursor busy;
    struct ProgressShown
    {
        ProgressShown() { Host().SetProgress(0); }
        ~ProgressShown() { Host().SetProgress(-1); }
    } progress;
    {
        tdb::Transaction tx(db);
        // One open of the asset-ID table, under its lock, for the whole placement.
        TZelqData::TNextIDRun ids(data);
        try {
            int done = 0;
            for (size_t i = 0; i < rows.size(); ++i) {
                const TfrmCIPService::Row& r = rows[i];
                if (r.iType > 0)
                    continue;
                const bool ownId = !r.ASSET_ID.isEmpty();
                QString placedAs;
                bool stored = false;
                auto fill = [&](const QString& id) {
                    a.FieldByName(QStringLiteral("ASSET_ID")).SetAsString(id);
                    a.FieldByName(QStringLiteral("DESCRIPT")).SetAsString(r.DESCRIPT);
                    a.FieldByName(QStringLiteral("SERV_DATE")).SetAsDate(r.SERV_DATE);
                    a.FieldByName(QStringLiteral("CIP")).SetAsInteger(cip);
                    for (int b = 0; b < 6; ++b)
                        if (books[size_t(b)])
                            a.FieldByName(QStringLiteral("COST_") + kSuffix[b]).SetAsFloat(r.Cost[size_t(b)]);
                    CompleteFromPlacement(data, calendar);
                };
                auto newId = [&]() {
                    data.PostNextID(true);
                    return data.NextAssetID();
                };
                try {
                    const quint64 posted = data.PostNextIDCount();
                    a.Append();
                    // The new-record rule has just proposed and stored the next ID; nothing
                    // has changed the IDs in use since, so asking again gives the same one.
                    placedAs = ownId ? r.ASSET_ID : data.PostNextIDCount() != posted ? data.NextAssetID() : newId();
                    fill(placedAs);
                    a.Post();
                    stored = true;
                } catch (const std::exception& first) {
                    QString message = QString::fromUtf8(first.what());
                    bool ok = false;
                    if (ownId) {
                        // The planned ID is taken: the asset is placed under a new automatic ID.
                        try {
                            if (a.State() != tdb::DataSetState::Insert) {
                                a.Append();
                                fill(QString());
                            }
                            placedAs = newId();
                            a.FieldByName(QStringLiteral("ASSET_ID")).SetAsString(placedAs);
                            a.Post();
                            ok = stored = true;
                            out.Renamed << QStringLiteral("Asset ID %1 already exists; the asset was placed as %2.")
                                               .arg(r.ASSET_ID, placedAs);
                        } catch (const std::exception& second) {
                            message = QString::fromUtf8(second.what());
                        }
                    }
                    if (!ok) {
                        try {
                            if (a.State() == tdb::DataSetState::Insert || a.State() == tdb::DataSetState::Edit)
                                a.Cancel();
                        } catch (...) {
                        }
                        out.Failures << QStringLiteral("Error posting asset ") + r.ASSET_ID + QStringLiteral(": ") + message;
                    }
                }
                if (stored)
                    placed.push_back({i, placedAs});
                Host().SetProgress(int(++done * 100LL / (total + 1)));
            }
            if (!placed.empty()) {
                // Completed only when the assets placed use up every kept book's cost.
                bool costLeft = false;
                std::vector<bool> placedNow(rows.size(), false);
                for (const Placed& p : placed)
                    placedNow[p.row] = true;
                for (int b = 0; b < 6; ++b) {
                    if (!books[size_t(b)])
                        continue;
                    double used = 0;
                    for (size_t i = 0; i < rows.size(); ++i) {
                        const bool now = placedNow[i];
                        if (rows[i].iType > 0 || now)
                            used += rows[i].Cost[size_t(b)];
                    }
                    if (totalCost - used > 0.009)
                        costLeft = true;
                }
                // The project went into service when its first asset did.
                QDate serviced;
                for (const Placed& p : placed)
                    if (!serviced.isValid() || rows[p.row].SERV_DATE < serviced)
                        serviced = rows[p.row].SERV_DATE;
                db.Execute(QStringLiteral("update tblCIP set Serviced = :d where AID = :aid and ") +
                               tdb::SqlDateNotSet(QStringLiteral("Serviced")),
                           {{"d", serviced.toString(Qt::ISODate)}, {"aid", cip}});
                if (!costLeft)
                    db.Execute(QStringLiteral("update tblCIP set Completed = :d where AID = :aid"),
                               {{"d", QDate::currentDate().toString(Qt::ISODate)}, {"aid", cip}});
                if (c.State() == tdb::DataSetState::Browse)
                    c.Edit();
                c.FieldByName(QStringLiteral("RECALC")).SetAsBoolean(true);
                c.Post();
            }
            Host().SetProgress(100);
            tx.Commit();
        } catch (...) {
            tx.Rollback();
            try {
                if (a.State() != tdb::DataSetState::Browse)
                    a.Cancel();
                if (c.Active() && c.State() != tdb::DataSetState::Browse)
                    c.Cancel();
                a.Refresh();
                c.Refresh();
            } catch (const std::exception& e) {
                WriteLog(QStringLiteral("TfrmCIPService.btnServiceClick ERROR : ") + QString::fromUtf8(e.what()));
            }
            WriteLog(QStringLiteral("TfrmCIPService.btnServiceClick ERROR : rolled back"));
            throw;
        }
    }
    // Only what was committed becomes a placed row.
    for (const Placed& p : placed) {
        rows[p.row].iType = 1;
        rows[p.row].ASSET_ID = p.id;
        out.Placed << p.id;
    }
    WriteLog(QStringLiteral("TfrmCIPService.btnServiceClick END"));
    return out;
}

void TfrmCIPService::btnCloseClick()
{
    if (btnService->isEnabled() &&
        ShowMessageDlg(QStringLiteral("You have created assets for this project.\n\nClose and discard your changes?"),
                       TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    m_closed = true;
    done(Tag ? QDialog::Accepted : QDialog::Rejected);
}

void TfrmCIPService::reject()
{
    if (m_closed) {
        QDialog::reject();
        return;
    }
    btnCloseClick();
}

TCIPServiceBracket::TCIPServiceBracket(TZelqData& data) : m_data(data)
{
    m_data.DisableCons(false);
    m_afterInsert = std::exchange(m_data.absTblAssets.AfterInsert,
                                  [&data](tdb::DataSet& d) { data.absTblAssetsAfterInsertDefaults(d); });
}

TCIPServiceBracket::~TCIPServiceBracket()
{
    m_data.absTblAssets.AfterInsert = m_afterInsert;
    try {
        m_data.EnableCons(true);
    } catch (...) {
    }
}

bool ShowCIPService(TZelqData& data, int cipAid, QWidget* parent)
{
    bool ok = false;
    QStringList placed;
    {
        TCIPServiceBracket bracket(data);
        TfrmCIPService w(data, parent);
        w.iCIP = cipAid;
        ok = w.exec() == QDialog::Accepted;
        placed = w.PlacedIDs;
    }
    tdb::Table& a = data.absTblAssets;
    if (ok && a.Active()) {
        if (a.State() != tdb::DataSetState::Browse)
            a.Post();
        a.Last();
    }
    // A placed asset has no class, methods, lives or conventions yet: the first one is
    // opened on the General page, and the user is told what is left to enter.
    if (!placed.isEmpty() && a.Active() &&
        a.Locate(QStringLiteral("ASSET_ID"), placed.first(), {.caseInsensitive = true})) {
        Host().SetSelectedAssetID(placed.first());
        ShowMessageDlg((placed.size() == 1 ? QStringLiteral("Asset ") + placed.first() + QStringLiteral(" was placed in service.")
                                           : QStringLiteral("Assets ") + placed.join(QStringLiteral(", ")) +
                                                 QStringLiteral(" were placed in service.")) +
                           QStringLiteral("\n\nPlease enter the Class, and the Method, Life and Convention of each "
                                          "book, for each of them."),
                       TMsgDlgType::mtInformation, mbOK);
        Host().SetActivePageIndex(2);
    }
    return ok;
}
