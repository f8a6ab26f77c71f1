#include "mainwindow/shell/uDisplayTotals.h"

#include "app/uConstants.h"
#include "mainwindow/shell/uDialogSupport.h"
#include "store/uAppData.h"
#include "store/uFormatFloat.h"
#include "store/uMiscUtils.h"
#include "platform/data/Query.h"

#include <algorithm>

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const char* const kBooks[6] = {"Tax", "Amt", "Fin", "Ace", "St", "Ot"};
const char* const kBookColumns[6] = {"TAX", "AMT", "FIN", "ACE", "ST", "OT"};
const QString kMoney = QStringLiteral("$,0;(,0)");

bool isIDChar(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

bool afterZeroDate(const QDate& d)
{
    return d.isValid() && d > QDate(1899, 12, 30);
}


// The asset lookup: the IDs of the asset table, narrowed by what is typed.
class TAssetLookup : public QDialog
{
public:
    explicit TAssetLookup(QWidget* parent) : QDialog(parent)
    {
        setObjectName(QStringLiteral("LookupDlg"));
        setWindowTitle(QStringLiteral("Search for Asset"));
        ApplyDialogFont(this);
        edSearch = new QLineEdit(this);
        edSearch->setObjectName(QStringLiteral("edSearch"));
        lstAssets = new QListWidget(this);
        lstAssets->setObjectName(QStringLiteral("lstAssets"));
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QStringLiteral("Asset ID:"), this));
        layout->addWidget(edSearch);
        layout->addWidget(lstAssets);
        layout->addWidget(buttons);
        if (TZelqData* d = ZelqData())
            for (const QVariantList& row : d->absCompanyDB.Rows(
                     QStringLiteral("SELECT ASSET_ID FROM tblAssets ORDER BY ASSET_ID COLLATE NOCASE")))
                lstAssets->addItem(row.value(0).toString());
        connect(edSearch, &QLineEdit::textChanged, this, [this](const QString& text) {
            for (int i = 0; i < lstAssets->count(); ++i)
                if (lstAssets->item(i)->text().startsWith(text.trimmed(), Qt::CaseInsensitive)) {
                    lstAssets->setCurrentRow(i);
                    return;
                }
        });
        connect(lstAssets, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    }
    QString Chosen() const { return lstAssets->currentItem() ? lstAssets->currentItem()->text() : QString(); }

    QLineEdit* edSearch;
    QListWidget* lstAssets;
};

} // namespace

void TNextIDEdit::keyPressEvent(QKeyEvent* event)
{
    const QString t = event->text();
    if (text().isEmpty() && !t.isEmpty() && t.at(0) >= QLatin1Char(' ') && !isIDChar(t.at(0))) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

TDisplayTotals::TDisplayTotals(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DisplayTotals"));
    setWindowTitle(QStringLiteral("Display Totals"));
    setProperty("helpContext", HelpContext);
    ApplyDialogFont(this);

    auto label = [this](const QString& text) { return new QLabel(text, this); };
    auto named = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        return l;
    };

    // Left part: the first and second calculation year and the accumulated column.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    lblYear1 = named("lblYear1");
    RzLabel21 = named("RzLabel21");
    for (QLabel* l : {lblYear1, RzLabel21})
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    int row = 0;
    grid->addWidget(lblYear1, row, 1);
    grid->addWidget(RzLabel21, row, 2);
    ++row;
    grid->addWidget(label(QStringLiteral("Section 179:")), row, 0);
    grid->addWidget(AddValue(QStringLiteral("Sec179Tot1")), row, 1);
    grid->addWidget(AddValue(QStringLiteral("Sec179Tot2")), row, 2);
    ++row;
    grid->addWidget(label(QStringLiteral("Cost:")), row, 0);
    grid->addWidget(AddValue(QStringLiteral("COSTTOTAL1")), row, 1);
    grid->addWidget(AddValue(QStringLiteral("COSTTOTAL2")), row, 2);
    ++row;
    grid->addWidget(label(QStringLiteral("Totals used to calculate convention:")), row, 0, 1, 3);
    ++row;
    grid->addWidget(label(QStringLiteral("4th Quarter:")), row, 0);
    grid->addWidget(AddValue(QStringLiteral("LastQtr1")), row, 1);
    grid->addWidget(AddValue(QStringLiteral("LastQtr2")), row, 2);
    ++row;
    grid->addWidget(label(QStringLiteral("Year:")), row, 0);
    grid->addWidget(AddValue(QStringLiteral("YEARTOTAL1")), row, 1);
    grid->addWidget(AddValue(QStringLiteral("YEARTOTAL2")), row, 2);
    ++row;
    grid->setRowMinimumHeight(row++, 8);
    DedLab1 = named("DedLab1");
    DedLab2 = named("DedLab2");
    RzLabel17 = named("RzLabel17");
    for (QLabel* l : {DedLab1, DedLab2, RzLabel17})
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(label(QStringLiteral("Deduction:")), row, 0);
    grid->addWidget(DedLab1, row, 1);
    grid->addWidget(DedLab2, row, 2);
    grid->addWidget(RzLabel17, row, 3);
    ++row;
    const char* const captions[6] = {"Tax:", "Alt. Min. Tax", "Financial:", "ACE:", "State:", "Other:"};
    for (int b = 0; b < 6; ++b, ++row) {
        grid->addWidget(label(QLatin1String(captions[b])), row, 0);
        grid->addWidget(AddValue(QStringLiteral("Ded%1%2").arg(QLatin1String(kBooks[b])).arg(1)), row, 1);
        grid->addWidget(AddValue(QStringLiteral("Ded%1%2").arg(QLatin1String(kBooks[b])).arg(2)), row, 2);
        grid->addWidget(AddValue(QStringLiteral("Accum%1").arg(QLatin1String(kBooks[b]))), row, 3);
    }

    // Right part: the asset, the next ID and the facts of the asset and the company.
    edAssetID = new QLineEdit(this);
    edAssetID->setObjectName(QStringLiteral("edAssetID"));
    edAssetID->setReadOnly(true);
    btnAssetLookup = new QToolButton(this);
    btnAssetLookup->setObjectName(QStringLiteral("btnAssetLookup"));
    btnAssetLookup->setText(QStringLiteral("..."));
    btnAssetLookup->setToolTip(QStringLiteral("Search for Asset"));
    auto* assetRow = new QHBoxLayout;
    assetRow->setSpacing(0);
    assetRow->addWidget(edAssetID);
    assetRow->addWidget(btnAssetLookup);
    edNextID = new TNextIDEdit(this);
    edNextID->setObjectName(QStringLiteral("edNextID"));
    edNextID->setMaxLength(10);
    RzLabel18 = named("RzLabel18");
    RzLabel19 = named("RzLabel19");
    RzLabel20 = named("RzLabel20");
    lblRecordLocked = named("RecordLockedText");
    auto* right = new QGridLayout;
    right->addWidget(label(QStringLiteral("Asset ID:")), 0, 0);
    right->addLayout(assetRow, 0, 1);
    right->addWidget(label(QStringLiteral("Next Asset ID:")), 1, 0);
    right->addWidget(edNextID, 1, 1);
    right->setRowMinimumHeight(2, 8);
    right->addWidget(label(QStringLiteral("Last year calculated:")), 3, 0);
    right->addWidget(RzLabel19, 3, 1);
    right->addWidget(label(QStringLiteral("Service date fiscal year:")), 4, 0);
    right->addWidget(RzLabel18, 4, 1);
    right->addWidget(lblRecordLocked, 5, 0, 1, 2);
    right->addWidget(label(QStringLiteral("Total assets on file:")), 6, 0);
    right->addWidget(RzLabel20, 6, 1);
    right->setRowStretch(7, 1);

    btnPrint = new QPushButton(QStringLiteral("&Print"), this);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnPrint);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto* parts = new QHBoxLayout;
    parts->addLayout(grid);
    parts->addSpacing(24);
    parts->addLayout(right);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(parts);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnAssetLookup, &QToolButton::clicked, this, [this] { AssetLookup(); });
    connect(btnPrint, &QPushButton::clicked, this, [this] { btnPrintClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });

    // Creation.
    TZelqData* d = ZelqData();
    if (!d)
        return;
    if (!d->absReports.IsOpen())
        d->OpenReportsDB();
    if (!d->absTblAssets.Active())
        d->absTblAssets.Open();
    GetTotals(d->absTblAssets.IsEmpty() ? QString() : d->absTblAssets.FieldByName(QStringLiteral("ASSET_ID")).AsString());
}

TDisplayTotals::~TDisplayTotals() = default;

QLabel* TDisplayTotals::AddValue(const QString& column)
{
    auto* l = new QLabel(this);
    l->setObjectName(column);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("$999,999,999")));
    m_values.insert(column.toUpper(), l);
    return l;
}

void TDisplayTotals::GetTotals(const QString& assetID)
{
    TZelqData* d = ZelqData();
    if (!d)
        return;
    // 1.
    if (!d->absTblAssets.Active())
        d->absTblAssets.Open();
    tdb::Table& c = d->absTblClient;
    if (!c.Active())
        c.Open();
    c.First();
    tdb::Table& t = d->absTblTotals;
    t.Close();
    // 2.
    d->absReports.Execute(QStringLiteral("DELETE FROM tblTotals"));
    // 3.
    tdb::Query q(&d->absCompanyDB);
    struct FreeQuery {
        tdb::Query& q;
        ~FreeQuery()
        {
            try {
                q.Close();
            } catch (...) {
            }
        }
    } freeQuery{q};
    q.SetSQL(QStringLiteral("SELECT * FROM tblAssets WHERE ASSET_ID = :asset_id COLLATE NOCASE"));
    q.SetParam(QStringLiteral("asset_id"), assetID);
    q.Open();
    const bool found = !q.IsEmpty();
    auto asset = [&](const QString& column) { return found ? q.FieldByName(column).Value() : QVariant(); };
    auto client = [&](const char* column) { return c.FieldByName(QLatin1String(column)).Value(); };

    // 4.
    t.Open();
    t.Append();
    auto set = [&](const char* column, const QVariant& v) { t.FieldByName(QLatin1String(column)).SetValue(v); };
    set("AssetID", asset(QStringLiteral("ASSET_ID")));
    set("NumAssets", d->absCompanyDB.ScalarValue(QStringLiteral("SELECT COUNT(*) FROM tblAssets")));
    const bool locked = found && q.FieldByName(QStringLiteral("LockRecord")).AsBoolean();
    set("RecordLockedText", locked ? QStringLiteral("This Asset record is locked.")
                                   : QStringLiteral("This Asset record is not locked"));
    for (const char* n : {"Year1", "Year2", "Sec179Tot1", "Sec179Tot2", "LastQtr1", "LastQtr2"})
        set(n, client(n));
    set("CostTot1", client("COSTTOTAL1"));
    set("CostTot2", client("COSTTOTAL2"));
    set("YearTot1", client("YEARTOTAL1"));
    set("YearTot2", client("YEARTOTAL2"));
    set("CalcYrLast", client("CalcYrLast"));
    set("CalcYear1", client("CALCYR1"));
    set("CalcYear2", client("CALCYR2"));
    set("FiscalYear", asset(QStringLiteral("FISCALYR")));
    for (int b = 0; b < 6; ++b) {
        const QString book = QLatin1String(kBooks[b]), col = QLatin1String(kBookColumns[b]);
        t.FieldByName(QStringLiteral("Ded") + book + QLatin1Char('1')).SetValue(asset(QStringLiteral("DED1_") + col));
        t.FieldByName(QStringLiteral("Ded") + book + QLatin1Char('2')).SetValue(asset(QStringLiteral("DED2_") + col));
        t.FieldByName(QStringLiteral("Accum") + book).SetValue(asset(QStringLiteral("Accum_") + col));
    }
    t.Post();

    // 5.
    const QDate last = t.FieldByName(QStringLiteral("CalcYrLast")).AsDate();
    const QString lastYear = last.isValid() ? QString::number(last.year()) : QString();
    RzLabel17->setText(QStringLiteral("Total accumulated through ") + lastYear);
    RzLabel18->setText(t.FieldByName(QStringLiteral("FiscalYear")).IsNull()
                           ? QString()
                           : QString::number(t.FieldByName(QStringLiteral("FiscalYear")).AsInteger()));
    RzLabel19->setText(lastYear);
    RzLabel20->setText(QString::number(t.FieldByName(QStringLiteral("NumAssets")).AsInteger()));
    const QDate y1 = t.FieldByName(QStringLiteral("CalcYear1")).AsDate();
    const QDate y2 = t.FieldByName(QStringLiteral("CalcYear2")).AsDate();
    DedLab1->setText(afterZeroDate(y1) ? QString::number(y1.year()) : QStringLiteral("N/A"));
    DedLab2->setText(QStringLiteral("N/A"));
    if (y2 != y1 && afterZeroDate(y2))
        DedLab2->setText(QString::number(y2.year()));

    // 6.
    t.First();
    edAssetID->setText(t.FieldByName(QStringLiteral("AssetID")).AsString());
    lblRecordLocked->setText(t.FieldByName(QStringLiteral("RecordLockedText")).AsString());
    for (int b = 0; b < 6; ++b) {
        const QString book = QLatin1String(kBooks[b]);
        for (const QString& column : {QStringLiteral("Ded") + book + QLatin1Char('1'),
                                      QStringLiteral("Ded") + book + QLatin1Char('2'), QStringLiteral("Accum") + book})
            m_values.value(column.toUpper())->setText(FormatFloat(kMoney, t.FieldByName(column).AsFloat()));
    }
    ShowCompanyValues();
}

void TDisplayTotals::ShowCompanyValues()
{
    TZelqData* d = ZelqData();
    if (!d || !d->absTblClient.Active())
        return;
    tdb::Table& c = d->absTblClient;
    for (const char* n : {"Sec179Tot1", "Sec179Tot2", "COSTTOTAL1", "COSTTOTAL2", "LastQtr1", "LastQtr2",
                          "YEARTOTAL1", "YEARTOTAL2"})
        m_values.value(QString::fromLatin1(n).toUpper())->setText(FormatFloat(kMoney, c.FieldByName(QLatin1String(n)).AsFloat()));
    const double year1 = c.FieldByName(QStringLiteral("Year1")).AsFloat();
    const double year2 = c.FieldByName(QStringLiteral("Year2")).AsFloat();
    lblYear1->setText(QString::number(qint64(year1)));
    RzLabel21->setText(year1 == year2 ? QStringLiteral("N/A") : QString::number(qint64(year2)));
}

void TDisplayTotals::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (TZelqData* d = ZelqData()) {
        ShowCompanyValues();
        if (edNextID->text().isEmpty())
            edNextID->setText(d->GetNextAssetID());
    }
}

void TDisplayTotals::ChooseAsset(const QString& assetID)
{
    TZelqData* d = ZelqData();
    if (!d || assetID.isEmpty())
        return;
    if (d->absTblAssets.Locate(QStringLiteral("ASSET_ID"), assetID, tdb::LocateOptions{true, false}))
        GetTotals(d->absTblAssets.FieldByName(QStringLiteral("ASSET_ID")).AsString());
}

void TDisplayTotals::AssetLookup()
{
    TAssetLookup lookup(this);
    if (lookup.exec() == QDialog::Accepted) {
        try {
            ChooseAsset(lookup.Chosen());
        } catch (...) {
            ShowAppMessage(ErrorText(std::current_exception()), MB_ICONERROR, true);
        }
    }
}

void TDisplayTotals::PrintTo(QPrinter& printer)
{
    QPainter painter(&printer);
    const QPixmap picture = grab();
    const QRect page = painter.viewport();
    QSize size = picture.size();
    // The window at its screen size, scaled down only when the page is smaller.
    const double scale = std::min({1.0 * printer.resolution() / logicalDpiX(), 1.0 * page.width() / size.width(),
                                   1.0 * page.height() / size.height()});
    size = QSize(int(size.width() * scale), int(size.height() * scale));
    painter.drawPixmap(QRect(QPoint(0, 0), size), picture);
}

void TDisplayTotals::btnPrintClick()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted)
        PrintTo(printer);
}

QString TDisplayTotals::CleanNextID(const QString& text)
{
    QString s = text.trimmed();
    while (!s.isEmpty() && !isIDChar(s.back()))
        s.chop(1);
    while (s.length() > 1 && !isIDChar(s.front()))
        s.remove(0, 1);
    return s;
}

void TDisplayTotals::btnOKClick()
{
    TZelqData* d = ZelqData();
    const QString next = CleanNextID(edNextID->text());
    if (d && !next.isEmpty()) {
        // An ID that an asset already carries would be handed out again to the next new asset.
        const bool used = d->absCompanyDB
                              .ScalarValue(QStringLiteral("SELECT COUNT(*) FROM tblAssets WHERE TRIM(ASSET_ID) = "
                                                          ":asset_id COLLATE NOCASE"),
                                           {{QStringLiteral("asset_id"), next}})
                              .toInt() > 0;
        if (used) {
            ShowAppMessage(QStringLiteral("The Asset ID ") + next +
                               QStringLiteral(" is already used by an asset.\r\rPlease enter another Next Asset ID."),
                           MB_ICONINFORMATION);
            edNextID->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    accept();
}

void TDisplayTotals::done(int result)
{
    if (!m_closed) {
        m_closed = true;
        TZelqData* d = ZelqData();
        if (d) {
            try {
                d->absTblTotals.Close();
            } catch (...) {
            }
            if (result == QDialog::Accepted) {
                const QString next = CleanNextID(edNextID->text());
                if (!next.isEmpty()) {
                    d->fNextID = next;
                    d->PostNextID(false);
                }
            }
        }
    }
    QDialog::done(result);
}

int ShowDisplayTotals(QWidget* owner)
{
    TDisplayTotals window(owner);
    return window.exec();
}
