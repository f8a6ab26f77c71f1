#include "uCIPPage.h"

#include "platform/data/StoredDate.h"
#include "uSidePageExport.h"
#include "uTaskStrip.h"

#include "app/uConstants.h"
#include "platform/data/Database.h"
#include "platform/exchange/TextTable.h"
#include "platform/widgets/grid/GridView.h"
#include "store/Logs.h"
#include "store/uAppData.h"
#include "store/uMiscUtils.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const char* const kMoney = "#,##0.00;(#,##0.00)";

// A date that was never set.
QString NoDate(const char* column)
{
    return tdb::SqlDateNotSet(QLatin1String(column));
}

// The Show filter's conditions by the menu's tags (fixed texts, no user input).
QString ShowCondition(int tag)
{
    switch (tag) {
    case 1: return QStringLiteral("not ") + NoDate("Started") + QStringLiteral(" and ") + NoDate("Completed");
    case 2: return QStringLiteral("not ") + NoDate("Serviced") + QStringLiteral(" and ") + NoDate("Completed");
    case 3: return QStringLiteral("not ") + NoDate("Completed");
    default: return QString();
    }
}

// The data module's projects query: the per-book sums of placed assets collected in
// MEMORY.CIPCosts first, then the projects with TotalCost, mCost and RemCost.
QString ProjectsSelect(tdb::Database& db)
{
    const QString sql = ZelqData()->CIPSql();
    const int at = sql.lastIndexOf(QLatin1String("select x.*"));
    for (const QString& stmt : sql.left(at).split(QLatin1Char(';')))
        if (!stmt.trimmed().isEmpty())
            db.Execute(stmt);
    return sql.mid(at);
}

} // namespace

TCIPPage::TCIPPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CIPPage"));
    auto* box = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto push = [&](QPushButton*& b, const char* name, const QString& text, const QString& hint = QString()) {
        b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(hint);
        bar->addWidget(b);
    };
    auto tool = [&](QToolButton*& b, const char* name, const QString& text) {
        b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setPopupMode(QToolButton::MenuButtonPopup);
        b->setMenu(new QMenu(b));
        bar->addWidget(b);
    };
    push(btnNewCIP, "btnNewCIP", QStringLiteral("New Project"));
    push(btnEditCIP, "btnEditCIP", QStringLiteral("Edit Project"));
    push(btnDeleteCIP, "btnDeleteCIP", QStringLiteral("Delete"));
    push(btnServiceCIP, "btnServiceCIP", QStringLiteral("Place Into Service"));
    tool(btnExpandCIP, "btnExpandCIP", QStringLiteral("Expand All"));
    connect(btnExpandCIP->menu()->addAction(QStringLiteral("Expand All")), &QAction::triggered, this,
            [this] { btnExpandCIPClick(false); });
    connect(btnExpandCIP->menu()->addAction(QStringLiteral("Collapse All")), &QAction::triggered, this,
            [this] { btnExpandCIPClick(true); });
    tool(btnShowCIP, "btnShowCIP", QStringLiteral("Show: All"));
    pmShowCIP = btnShowCIP->menu();
    pmShowCIP->setObjectName(QStringLiteral("pmShowCIP"));
    const char* const shows[] = {"All", "Active", "In Service", "Completed"};
    for (int tag = 0; tag < 4; ++tag) {
        QAction* a = pmShowCIP->addAction(QString::fromLatin1(shows[tag]));
        a->setProperty("Tag", tag);
        connect(a, &QAction::triggered, this, [this, tag] { btnShowCIPClick(tag); });
    }
    tool(btnExportCIP, "btnExportCIP", QStringLiteral("Export to:"));
    pmExportCIP = btnExportCIP->menu();
    pmExportCIP->setObjectName(QStringLiteral("pmExportCIP"));
    const struct { const char* caption; int tag; bool shown; } exports[] = {
        {"HTM - HTML Document", 3, true}, {"CSV - Excel text", 1, true}, {"TSV - Tab delimited text", 4, true},
        {"XLS - Excel", 0, false},        {"PDF - Adobe Acrobat", 2, false}};
    for (const auto& e : exports) {
        QAction* a = pmExportCIP->addAction(QString::fromLatin1(e.caption));
        a->setProperty("Tag", e.tag);
        a->setVisible(e.shown);
        const int tag = e.tag;
        connect(a, &QAction::triggered, this, [this, tag] { btnExportCIPClick(tag); });
    }
    bar->addStretch();
    box->addLayout(bar);
    // The moves and the tasks on a row of their own, so that no button is squeezed below its
    // text at the window's default width.
    bar = new QHBoxLayout;
    push(btnFirstCIP, "btnFirstCIP", QStringLiteral("&First"), QStringLiteral("First Project"));
    push(btnPriorCIP, "btnPriorCIP", QStringLiteral("&Prior"), QStringLiteral("Prior Project"));
    push(btnNextCIP, "btnNextCIP", QStringLiteral("Ne&xt"), QStringLiteral("Next Project"));
    push(btnLastCIP, "btnLastCIP", QStringLiteral("&Last"), QStringLiteral("Last Project"));
    bar->addStretch();
    m_strip = new TTaskStrip(7, this);
    bar->addWidget(m_strip);
    box->addLayout(bar);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("gridCIP"));
    tvProjects = new tgrid::GridView(split);
    tvProjects->setObjectName(QStringLiteral("tvProjects"));
    tvProjects->FooterCaption = [](const tgrid::GridView&, int) { return QStringLiteral("Grand Total Cost"); };
    tvInvoices = new tgrid::GridView(split);
    tvInvoices->setObjectName(QStringLiteral("tvInvoices"));
    tvInvoices->FooterCaption = [](const tgrid::GridView&, int) { return QStringLiteral("Total"); };
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    box->addWidget(split, 1);

    connect(btnNewCIP, &QPushButton::clicked, this, [this] { btnNewCIPClick(true); });
    connect(btnEditCIP, &QPushButton::clicked, this, [this] { btnNewCIPClick(false); });
    connect(btnDeleteCIP, &QPushButton::clicked, this, [this] { btnDeleteCIPClick(); });
    connect(btnServiceCIP, &QPushButton::clicked, this, [this] { btnServiceCIPClick(); });
    connect(btnExpandCIP, &QToolButton::clicked, this, [this] { btnExpandCIPClick(false); });
    connect(btnShowCIP, &QToolButton::clicked, this, [this] { btnShowCIPClick(m_showTag); });
    connect(btnExportCIP, &QToolButton::clicked, this, [this] { btnExportCIPClick(m_exportTag); });
    connect(btnFirstCIP, &QPushButton::clicked, this, [this] { btnFirstCIPClick(); });
    connect(btnPriorCIP, &QPushButton::clicked, this, [this] { btnPriorCIPClick(); });
    connect(btnNextCIP, &QPushButton::clicked, this, [this] { btnNextCIPClick(); });
    connect(btnLastCIP, &QPushButton::clicked, this, [this] { btnLastCIPClick(); });
    connect(tvProjects, &tgrid::GridView::focusedRowChanged, this, [this] {
        loadInvoices();
        m_strip->LoadForCIP(FocusedAid());
        UpdateButtons();
    });
    connect(tvProjects, &tgrid::GridView::cellDoubleClicked, this, [this] { btnNewCIPClick(false); });

    SaveFileDialog = [this](const QString& filter, const QString& name) {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Export"), name, filter);
    };
    UpdateButtons();
}

int TCIPPage::FocusedAid() const
{
    const qint64 k = tvProjects->FocusedKey();
    return k > 0 ? int(k) : -1;
}

void TCIPPage::Reset()
{
    tvProjects->Model()->Clear();
    tvInvoices->Model()->Clear();
    m_strip->Clear();
    UpdateButtons();
}

void TCIPPage::setSources()
{
    tdb::Database* db = SidePageDatabase();
    if (!db)
        return;
    using T = tgrid::ColumnType;
    tgrid::GridSource p;
    p.db = db;
    const QString where = ShowCondition(m_showTag);
    p.selectSql = QStringLiteral("select * from (") + ProjectsSelect(*db) + QStringLiteral(") p") +
                  (where.isEmpty() ? QString() : QStringLiteral(" where ") + where);
    p.keyName = QStringLiteral("AID");
    p.columns = {{QStringLiteral("AID"), T::Integer, {}, {}},
                 {QStringLiteral("ProjectName"), T::Text, {}, {}},
                 {QStringLiteral("Started"), T::Date, {}, {}},
                 {QStringLiteral("Completed"), T::Date, {}, {}},
                 {QStringLiteral("Serviced"), T::Date, {}, {}},
                 {QStringLiteral("TotalCost"), T::Float, QString::fromLatin1(kMoney), {}},
                 {QStringLiteral("RemCost"), T::Float, QString::fromLatin1(kMoney), {}},
                 {QStringLiteral("Notes"), T::Text, {}, {}}};
    tvProjects->Model()->SetSource(std::move(p));
    {  // a new source starts from plain columns: the page's layout goes on again
        tvProjects->HideAllColumns();
        const struct { const char* name; const char* caption; int width; } cols[] = {
            {"ProjectName", "Project Name", 220}, {"Started", "Started", 90},       {"Completed", "Completed", 90},
            {"Serviced", "Placed in Service", 110}, {"TotalCost", "Total Cost", 110}, {"RemCost", "Remaining Cost", 110},
            {"Notes", "Memo", 260}};
        int pos = 0;
        for (const auto& c : cols) {
            const QString name = QString::fromLatin1(c.name);
            tvProjects->SetColumnVisible(name, true);
            tvProjects->SetColumnCaption(name, QString::fromLatin1(c.caption));
            tvProjects->SetColumnWidth(name, c.width);
            tvProjects->SetColumnPosition(name, pos++);
        }
        tvProjects->SetColumnAlignment(QStringLiteral("TotalCost"), Qt::AlignRight | Qt::AlignVCenter);
        tvProjects->SetColumnAlignment(QStringLiteral("RemCost"), Qt::AlignRight | Qt::AlignVCenter);
        tvProjects->Model()->SetSummaries({{QStringLiteral("TotalCost"), tgrid::SummaryKind::Sum, QString::fromLatin1(kMoney)},
                                           {QStringLiteral("RemCost"), tgrid::SummaryKind::Sum, QString::fromLatin1(kMoney)}});
    }
}

void TCIPPage::loadInvoices()
{
    tdb::Database* db = SidePageDatabase();
    if (!db || !m_expanded) {
        tvInvoices->Model()->Clear();
        tvInvoices->Refresh(false);
        return;
    }
    using T = tgrid::ColumnType;
    tgrid::GridSource s;
    s.db = db;
    // The project's key is our own integer, not typed text.
    s.selectSql = QStringLiteral("select AID, CIP, InvoiceNo, InvoiceDate, Created, Cost, Notes from tblInvoices "
                                 "where CIP = %1")
                      .arg(std::max(FocusedAid(), 0));
    s.keyName = QStringLiteral("AID");
    s.columns = {{QStringLiteral("AID"), T::Integer, {}, {}},        {QStringLiteral("CIP"), T::Integer, {}, {}},
                 {QStringLiteral("InvoiceNo"), T::Text, {}, {}},     {QStringLiteral("InvoiceDate"), T::Date, {}, {}},
                 {QStringLiteral("Created"), T::Date, {}, {}},       {QStringLiteral("Cost"), T::Float, QString::fromLatin1(kMoney), {}},
                 {QStringLiteral("Notes"), T::Text, {}, {}}};
    tvInvoices->Model()->SetSource(std::move(s));
    {
        tvInvoices->HideAllColumns();
        const struct { const char* name; const char* caption; int width; } cols[] = {
            {"InvoiceNo", "Invoice Number", 140}, {"InvoiceDate", "Invoice Date", 100}, {"Created", "Created", 100},
            {"Cost", "Cost", 110},                {"Notes", "Memo", 300}};
        int pos = 0;
        for (const auto& c : cols) {
            const QString name = QString::fromLatin1(c.name);
            tvInvoices->SetColumnVisible(name, true);
            tvInvoices->SetColumnCaption(name, QString::fromLatin1(c.caption));
            tvInvoices->SetColumnWidth(name, c.width);
            tvInvoices->SetColumnPosition(name, pos++);
        }
        tvInvoices->SetColumnAlignment(QStringLiteral("Cost"), Qt::AlignRight | Qt::AlignVCenter);
        tvInvoices->Model()->SetSummaries({{QStringLiteral("Cost"), tgrid::SummaryKind::Sum, QString::fromLatin1(kMoney)}});
        tvInvoices->SetSort({{QStringLiteral("InvoiceDate"), false}});
    }
    tvInvoices->Refresh(false);
}

void TCIPPage::Refresh()
{
    tdb::Database* db = SidePageDatabase();
    if (!db || !db->TableExists(QStringLiteral("tblCIP"))) {
        Reset();
        return;
    }
    try {
        const int keep = FocusedAid();
        setSources();
        tvProjects->Refresh(false);
        if (keep <= 0 || !tvProjects->FocusKey(keep)) {
            if (tvProjects->RecordCount() > 0)
                tvProjects->FocusKey(tvProjects->Model()->KeyAt(0));
        }
        loadInvoices();
        m_strip->LoadForCIP(FocusedAid());
    } catch (const std::exception& e) {
        const QString message = QString::fromStdString(e.what());
        WriteLog(QStringLiteral("TNewMain.CIP ERROR : ") + message);
        ShowAppMessage(message, MB_ICONERROR);
    }
    UpdateButtons();
}

void TCIPPage::UpdateButtons()
{
    const bool open = SidePageDatabase() != nullptr;
    const int count = open ? tvProjects->RecordCount() : 0;
    btnNewCIP->setEnabled(open);
    const bool rows = count > 0;
    for (QWidget* w : {static_cast<QWidget*>(btnEditCIP), static_cast<QWidget*>(btnServiceCIP),
                       static_cast<QWidget*>(btnDeleteCIP), static_cast<QWidget*>(btnExpandCIP),
                       static_cast<QWidget*>(btnShowCIP), static_cast<QWidget*>(btnExportCIP)})
        w->setEnabled(rows);
    const int pos = rows ? tvProjects->FocusedPosition() : -1;
    btnFirstCIP->setEnabled(rows && pos > 0);
    btnPriorCIP->setEnabled(btnFirstCIP->isEnabled());
    btnNextCIP->setEnabled(rows && pos >= 0 && pos < count - 1);
    btnLastCIP->setEnabled(btnNextCIP->isEnabled());
}

void TCIPPage::btnNewCIPClick(bool isNew)
{
    WriteLog(QStringLiteral("TNewMain.btnNewCIPClick BEGIN"));
    if (!SidePageDatabase() || !ProjectWindow)
        return;
    const int aid = isNew ? -1 : FocusedAid();
    if (!isNew && aid <= 0)
        return;
    try {
        ProjectWindow(aid);
    } catch (const std::exception& e) {
        const QString message = QString::fromStdString(e.what());
        WriteLog(QStringLiteral("TNewMain.btnNewCIPClick ERROR : ") + message);
        ShowAppMessage(message, MB_ICONERROR);
    }
    // The window is gone in every case; the page shows what it stored.
    Refresh();
    emit projectsChanged();
    WriteLog(QStringLiteral("TNewMain.btnNewCIPClick END"));
}

void TCIPPage::btnDeleteCIPClick()
{
    tdb::Database* db = SidePageDatabase();
    const int aid = FocusedAid();
    if (!db || aid <= 0)
        return;
    const QString name = tvProjects->Model()->Value(tvProjects->FocusedPosition(),
                                                    tvProjects->Model()->ColumnIndex(QStringLiteral("ProjectName")))
                             .toString();
    if (ShowAppMessage(QStringLiteral("Delete project ") + name +
                           QStringLiteral("\r\n\r\nAre you sure? (this can not be undone)"),
                       MB_YESNO | MB_ICONQUESTION, false) != IDYES)
        return;
    {
        // The project and its invoices go together; assets placed from it keep their
        // project id (never given to another project) and its tasks stay.
        tdb::Transaction tx(*db);
        db->Execute(QStringLiteral("delete from tblInvoices where CIP = ?"), tdb::Params::Positional({aid}));
        db->Execute(QStringLiteral("delete from tblCIP where AID = ?"), tdb::Params::Positional({aid}));
        tx.Commit();
    }
    TZelqData* d = ZelqData();
    if (d->absTblCIP.Active())
        d->absTblCIP.Refresh();
    if (d->absTblInvoices.Active())
        d->absTblInvoices.Refresh();
    Refresh();
    emit projectsChanged();
}

void TCIPPage::btnServiceCIPClick()
{
    WriteLog(QStringLiteral("TNewMain.btnServiceCIPClick BEGIN"));
    const int aid = FocusedAid();
    if (!SidePageDatabase() || aid <= 0 || !ServiceWindow)
        return;
    bool placed = false;
    try {
        placed = ServiceWindow(aid);
    } catch (const std::exception& e) {
        const QString message = QString::fromStdString(e.what());
        WriteLog(QStringLiteral("TNewMain.btnServiceCIPClick ERROR : ") + message);
        ShowAppMessage(message, MB_ICONERROR);
    }
    Refresh();
    emit projectsChanged();
    if (placed && AfterPlacement)
        AfterPlacement();
    WriteLog(QStringLiteral("TNewMain.btnServiceCIPClick END"));
}

void TCIPPage::btnExpandCIPClick(bool collapse)
{
    // The invoices of the focused project show under the projects, or are folded away.
    m_expanded = !collapse;
    tvInvoices->setVisible(m_expanded);
    loadInvoices();
}

void TCIPPage::btnShowCIPClick(int tag)
{
    WriteLog(QStringLiteral("TNewMain.btnShowCIPClick BEGIN"));
    if (!SidePageDatabase())
        return;
    if (tag < 0 || tag > 3)
        tag = 0;
    m_showTag = tag;
    const char* const shows[] = {"All", "Active", "In Service", "Completed"};
    btnShowCIP->setText(QStringLiteral("Show: ") + QString::fromLatin1(shows[tag]));
    Refresh();
    WriteLog(QStringLiteral("TNewMain.btnShowCIPClick END"));
}

bool TCIPPage::btnExportCIPClick(int tag, bool run)
{
    m_exportTag = tag;
    const char* const captions[] = {"Export to: XLSX", "Export to: CSV - Excel text", "Export to: PDF",
                                    "Export to: HTM - HTML Document", "Export to: TSV - Tab delimited text"};
    if (tag >= 0 && tag <= 4)
        btnExportCIP->setText(QString::fromLatin1(captions[tag]));
    if (!run || !SidePageDatabase())
        return false;
    const QString path = AskSidePageExportPath(tag, QStringLiteral("CIP"), SaveFileDialog);
    if (path.isEmpty())
        return false;
    const tgrid::GridModel* m = tvProjects->Model();
    QList<exchange::ColumnSpec> cols;
    std::vector<int> idx;
    for (const QString& name : tvProjects->ShownColumns()) {
        const int c = m->ColumnIndex(name);
        const tgrid::ColumnType t = m->Column(c).type;
        exchange::ColumnSpec column(tvProjects->ColumnCaption(name));
        if (t == tgrid::ColumnType::Date) {
            column.type = exchange::ValueType::Date;
            column.numberFormat = QStringLiteral("mm/dd/yyyy");
        } else if (t == tgrid::ColumnType::Float) {
            column.type = exchange::ValueType::Number;
            column.decimals = 2;
            column.numberFormat = QStringLiteral("#,##0.00;(#,##0.00)");
        }
        cols << column;
        idx.push_back(c);
    }
    if (tag == 1 || tag == 4) {
        QString error;
        if (!exportText(tag, path, &error)) {
            ShowAppMessage(error, MB_ICONERROR);
            return false;
        }
        return true;
    }
    std::vector<TSidePageExportRow> rows;
    for (int pos = 0; pos < m->RecordCount(); ++pos) {
        TSidePageExportRow r;
        for (size_t k = 0; k < idx.size(); ++k) {
            const QVariant v = m->Value(pos, idx[k]);
            switch (cols[int(k)].type) {
            case exchange::ValueType::Date: {
                const QDate d = QDate::fromString(v.toString().left(10), Qt::ISODate);
                r.values << (tdb::IsDateSet(d) ? QVariant(d) : QVariant());
                break;
            }
            case exchange::ValueType::Number: r.values << (v.isNull() ? QVariant() : QVariant(v.toDouble())); break;
            default: r.values << v.toString(); break;
            }
        }
        rows.push_back(std::move(r));
    }
    // The footer: "Grand Total Cost" and the two sums.
    TSidePageExportRow footer;
    footer.kind = exchange::RowKind::Footer;
    for (size_t k = 0; k < idx.size(); ++k) {
        const QString name = m->Column(idx[k]).name;
        if (name == QLatin1String("TotalCost"))
            footer.values << m->SummaryValue(-1, 0).toDouble();
        else if (name == QLatin1String("RemCost"))
            footer.values << m->SummaryValue(-1, 1).toDouble();
        else if (k == 0)
            footer.values << QStringLiteral("Grand Total Cost");
        else
            footer.values << QVariant();
    }
    rows.push_back(std::move(footer));
    QString error;
    if (!SidePageExport(tag, path, cols, rows, QStringLiteral("Construction in progress"), &error)) {
        ShowAppMessage(error, MB_ICONERROR);
        return false;
    }
    return true;
}

bool TCIPPage::exportText(int tag, const QString& path, QString* error)
{
    // Comma text quotes every value; tab text quotes none. A line of captions for the projects
    // and one for their invoices, then each project followed by its invoices, then the totals.
    exchange::CsvWriter::Options o = tag == 1 ? exchange::CsvWriter::Csv() : exchange::CsvWriter::Tab();
    o.quoteAllText = tag == 1;
    o.writeTitles = false;
    exchange::CsvWriter w(o);
    tdb::Database* db = SidePageDatabase();
    const tgrid::GridModel* m = tvProjects->Model();
    auto text = [](const QVariant& v, tgrid::ColumnType t) {
        if (v.isNull() || !v.isValid())
            return QString();
        if (t == tgrid::ColumnType::Date) {
            const QDate d = v.typeId() == QMetaType::QDate ? v.toDate()
                                                           : QDate::fromString(v.toString().left(10), Qt::ISODate);
            return d.isValid() && d != QDate(1650, 1, 1) ? d.toString(QStringLiteral("M/d/yyyy")) : QString();
        }
        if (t == tgrid::ColumnType::Float)
            return QString::number(v.toDouble(), 'f', 2);
        return v.toString();
    };
    // The invoice level as the page's invoice grid shows it.
    const struct { const char* name; const char* caption; tgrid::ColumnType type; } invoiceCols[] = {
        {"InvoiceNo", "Invoice Number", tgrid::ColumnType::Text}, {"InvoiceDate", "Invoice Date", tgrid::ColumnType::Date},
        {"Created", "Created", tgrid::ColumnType::Date},          {"Cost", "Cost", tgrid::ColumnType::Float},
        {"Notes", "Memo", tgrid::ColumnType::Text}};
    QStringList projectNames;
    QVariantList captions;
    for (const QString& name : tvProjects->ShownColumns()) {
        projectNames << name;
        captions << tvProjects->ColumnCaption(name);
    }
    QVariantList invoiceCaptions;
    for (const auto& c : invoiceCols)
        invoiceCaptions << QString::fromLatin1(c.caption);
    bool ok = w.Open(path) && w.WriteHeader({}) && w.WriteRow(captions) && w.WriteRow(invoiceCaptions);
    double total = 0, remaining = 0;
    for (int pos = 0; ok && pos < m->RecordCount(); ++pos) {
        QVariantList line;
        for (const QString& name : projectNames) {
            const int c = m->ColumnIndex(name);
            const QVariant v = m->Value(pos, c);
            line << text(v, m->Column(c).type);
            if (name == QLatin1String("TotalCost"))
                total += v.toDouble();
            else if (name == QLatin1String("RemCost"))
                remaining += v.toDouble();
        }
        ok = w.WriteRow(line);
        if (!db)
            continue;
        const auto invoices = db->Rows(QStringLiteral("select InvoiceNo, InvoiceDate, Created, Cost, Notes from tblInvoices "
                                                      "where CIP = ? order by InvoiceDate, AID"),
                                       tdb::Params::Positional({m->KeyAt(pos)}));
        for (size_t i = 0; ok && i < invoices.size(); ++i) {
            QVariantList inv;
            for (int k = 0; k < 5; ++k)
                inv << text(invoices[i].value(k), invoiceCols[k].type);
            ok = w.WriteRow(inv);
        }
    }
    if (ok) {
        QVariantList footer{QStringLiteral("Grand Total Cost")};
        for (int k = 1; k < projectNames.size(); ++k)
            footer << (projectNames[k] == QLatin1String("TotalCost")  ? QString::number(total, 'f', 2)
                       : projectNames[k] == QLatin1String("RemCost") ? QString::number(remaining, 'f', 2)
                                                                      : QString());
        ok = w.WriteRow(footer);
    }
    ok = w.Finish() && ok;
    if (!ok && error)
        *error = w.ErrorString().isEmpty() ? QStringLiteral("Could not write ") + path : w.ErrorString();
    return ok;
}

void TCIPPage::move(int to)
{
    const int count = tvProjects->RecordCount();
    if (count == 0)
        return;
    to = std::clamp(to, 0, count - 1);
    tvProjects->FocusKey(tvProjects->Model()->KeyAt(to));
    UpdateButtons();
}

void TCIPPage::btnFirstCIPClick() { move(0); }
void TCIPPage::btnPriorCIPClick() { move(tvProjects->FocusedPosition() - 1); }
void TCIPPage::btnNextCIPClick() { move(tvProjects->FocusedPosition() + 1); }
void TCIPPage::btnLastCIPClick() { move(tvProjects->RecordCount() - 1); }

bool TCIPPage::FocusProject(int cipAid)
{
    if (cipAid <= 0)
        return false;
    if (!tvProjects->FocusKey(cipAid) && m_showTag != 0) {
        btnShowCIPClick(0);
        tvProjects->FocusKey(cipAid);
    }
    return FocusedAid() == cipAid;
}
