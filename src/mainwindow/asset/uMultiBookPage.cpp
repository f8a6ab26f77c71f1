#include "mainwindow/asset/uMultiBookPage.h"

#include "engine/uOzraConst.h"
#include "mainwindow/asset/uDeprMethod.h"
#include "platform/data/Field.h"
#include "platform/data/StoredDate.h"
#include "platform/data/Table.h"
#include "platform/widgets/DBEditors.h"
#include "store/uAppData.h"
#include "store/uAppState.h"
#include "store/uMainHost.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

const char* const kBookNames[6] = {"Tax", "Amt", "Fin", "Ace", "State", "Other"};
const char* const kHeadings[6] = {"Tax", "Alt. Min. Tax", "Financial", "ACE", "State", "Other"};
const char* const kSumAdj[6] = {"tax", "amt", "fin", "ace", "st", "ot"};
const char* const kSumAdjColumns[6] = {"sum_adi_tax", "sum_adi_amt", "sum_adi_fin",
                                       "sum_adi_ace", "sum_adi_st",  "sum_adi_ot"};

enum Row { rHead, rCost, rAdj, rMethod, rLife, rBus, rInv, rPrior, rSec179, rBasis, rConv, rSwYr };

} // namespace

void ChangeLifeXXXTaxDisplayFormat(const QString& AMethod, tdb::Field* AField, TDBNumericEdit* ADisplayField)
{
    const QString format = TBookExits::LifeDisplayFormat(AMethod);
    if (AField)
        AField->DisplayFormat = format;
    if (ADisplayField)
        ADisplayField->SetDisplayFormat(format);
}

QString TMultiBookPage::BookName(int book)
{
    return book >= 1 && book <= 6 ? QString::fromLatin1(kBookNames[book - 1]) : QString();
}

TMultiBookPage::TMultiBookPage(TZelqData& data, QWidget* parent)
    : QWidget(parent), Exits(data), dsAdjTotal(&data.qAdjustmentsTotal), m_data(data)
{
    setObjectName(QStringLiteral("TabSheet3Page"));
    setProperty("helpContext", HelpContext);
    TDBComboBox::DefineTagRule(ConvTagAllKeys, TDBComboBox::TKeyRule::Unchanged);
    TDBComboBox::DefineTagRule(ConvTagFHY, TDBComboBox::TKeyRule::Listed, QStringLiteral("FHY"));
    BuildEditors();
    for (int b = 1; b <= BookCount; ++b)
        Wire(b);
    ShowSwitchModes();

    Exits.LifeFormatChanged = [this](int book, const QString& format) { Life[size_t(book - 1)]->SetDisplayFormat(format); };
    Exits.SwitchModeChanged = [this](int book, int mode) { SetSwitchYearEditor(book, mode); };
    Exits.OpenMethodPicker = [this](int book) {
        TfrmDeprMethod dlg(this);
        dlg.SetCboMethodTypeIDX(LastMethodCategory, book - 1);
        dlg.exec();
    };
}

TMultiBookPage::~TMultiBookPage() = default;

void TMultiBookPage::BuildEditors()
{
    auto* outer = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    outer->addLayout(grid);

    const std::pair<Row, const char*> labels[] = {
        {rCost, "Cost"},           {rMethod, "Method"},        {rLife, "Useful Life"},
        {rBus, "Business %"},      {rInv, "Investment %"},     {rPrior, "Prior Accum."},
        {rSec179, "Section 179"},  {rBasis, "Basis"},          {rConv, "Convention"},
        {rSwYr, "Switch Year"}};
    for (const auto& [row, text] : labels) {
        auto* l = new QLabel(QString::fromLatin1(text), this);
        grid->addWidget(l, row, 0);
        if (row == rSec179) {
            l->setObjectName(QStringLiteral("lblSec179_1"));
            lblSec179_1 = l;
        } else if (row == rSwYr) {
            l->setObjectName(QStringLiteral("lblSwYr_1"));
            lblSwYr_1 = l;
        }
    }
    LabelAdj = new QLabel(QStringLiteral("Total Adjustments"), this);
    LabelAdj->setObjectName(QStringLiteral("LabelAdj"));
    grid->addWidget(LabelAdj, rAdj, 0);

    tdb::DataSource* ds = &m_data.dsAssets;
    auto numeric = [&](const QString& name, const QString& field, const QString& format, Row row, int col) {
        auto* e = new TDBNumericEdit(this);
        e->setObjectName(name);
        e->SetDataSource(ds);
        e->SetDataField(field);
        e->SetDisplayFormat(format);
        e->setAlignment(Qt::AlignRight);
        grid->addWidget(e, row, col);
        return e;
    };
    static const std::vector<std::pair<QString, QString>> conventions = {
        {QStringLiteral("HY    Half Year"), QStringLiteral("HY")},
        {QStringLiteral("MQ   Mid Quarter"), QStringLiteral("MQ")},
        {QStringLiteral("MM   Mid Month"), QStringLiteral("MM")},
        {QStringLiteral("FHY Force Half Year"), QStringLiteral("FHY")},
        {QStringLiteral("FMQ Force Mid Quarter"), QStringLiteral("FMQ")},
        {QStringLiteral("FMM Force Mid Month"), QStringLiteral("FMM")}};

    for (int b = 1; b <= BookCount; ++b) {
        const size_t i = size_t(b - 1);
        const int col = b;
        const QString n = BookName(b);
        const QString x = TBookExits::Suffix(b);
        auto* head = new QLabel(QString::fromLatin1(kHeadings[i]), this);
        head->setAlignment(Qt::AlignCenter);
        grid->addWidget(head, rHead, col);

        Cost[i] = numeric(QStringLiteral("dbnumedt") + n + QStringLiteral("Cost"), QStringLiteral("COST_") + x,
                          QStringLiteral("#,##0.00"), rCost, col);
        SumAdj[i] = new TDBNumericEdit(this);
        SumAdj[i]->setObjectName(QStringLiteral("dbnumed_sum_adj_") + QLatin1String(kSumAdj[i]));
        SumAdj[i]->SetDataSource(&dsAdjTotal);
        SumAdj[i]->SetDataField(QString::fromLatin1(kSumAdjColumns[i]));
        SumAdj[i]->SetDisplayFormat(QStringLiteral("#,##0.00"));
        SumAdj[i]->SetReadOnly(true);
        SumAdj[i]->setAlignment(Qt::AlignRight);
        grid->addWidget(SumAdj[i], rAdj, col);

        Method[i] = new TDBEdit(this);
        Method[i]->setObjectName(QStringLiteral("btnEdit") + n + QStringLiteral("Method"));
        Method[i]->setProperty("Tag", b - 1);
        Method[i]->SetCharCase(TDBEdit::TCharCase::Upper);
        Method[i]->SetButtonVisible(true);
        Method[i]->SetDataSource(ds);
        Method[i]->SetDataField(QStringLiteral("METHOD_") + x);
        grid->addWidget(Method[i], rMethod, col);

        // Every book's life through the one life picture, before any exit has set it.
        Life[i] = numeric(QStringLiteral("dbnumedt") + n + QStringLiteral("Life"), QStringLiteral("LIFE_") + x,
                          TBookExits::LifeDisplayFormat(QString()), rLife, col);
        Bus[i] = numeric(QStringLiteral("dbnumedt") + n + QStringLiteral("Bus"), QStringLiteral("BUS_") + x,
                         QStringLiteral("##0.00%"), rBus, col);
        Inv[i] = numeric(QStringLiteral("dbnumedt") + n + QStringLiteral("Inv"), QStringLiteral("INV_") + x,
                         QStringLiteral("##0.00%"), rInv, col);
        Prior[i] = numeric(QStringLiteral("dbnumedt") + n + QStringLiteral("Prior"), QStringLiteral("PRIOR_") + x,
                           QStringLiteral("#,##0.00"), rPrior, col);
        Sec179[i] = numeric(b == 6 ? QStringLiteral("dbnumedtothersec179") : QStringLiteral("dbnumedt") + n + QStringLiteral("Sec179"),
                            QStringLiteral("SEC179") + x, QStringLiteral("#,##0.00"), rSec179, col);
        Basis[i] = numeric(QStringLiteral("dbnumedt") + n + QStringLiteral("Basis"), QStringLiteral("BASIS_") + x,
                           QStringLiteral("#,##0.00"), rBasis, col);
        Basis[i]->setEnabled(false);

        Conv[i] = new TDBComboBox(this);
        Conv[i]->setObjectName(QStringLiteral("dbcbo") + n + QStringLiteral("Conv"));
        Conv[i]->SetCodes(conventions);
        Conv[i]->SetTag(b <= 3 ? ConvTagAllKeys : ConvTagFHY);
        Conv[i]->SetDataSource(ds);
        Conv[i]->SetDataField(QStringLiteral("CONVID_") + x);
        grid->addWidget(Conv[i], rConv, col);

        SwYr[i] = numeric(QStringLiteral("dbnumedt") + n + QStringLiteral("SwYr"), QStringLiteral("SYEAR_") + x,
                          QStringLiteral("####0"), rSwYr, col);
        SwYr[i]->DecimalPlaces = 0;
    }
    for (int c = 1; c <= BookCount; ++c)
        grid->setColumnStretch(c, 1);
    // A screen reader names each editor by its book and its row.
    for (int b = 1; b <= BookCount; ++b) {
        const size_t i = size_t(b - 1);
        const QString book = QString::fromLatin1(kHeadings[i]) + QLatin1Char(' ');
        const std::pair<QWidget*, const char*> named[] = {
            {Cost[i], "Cost"},       {SumAdj[i], "Total Adjustments"}, {Method[i], "Method"},
            {Life[i], "Useful Life"}, {Bus[i], "Business %"},          {Inv[i], "Investment %"},
            {Prior[i], "Prior Accum."}, {Sec179[i], "Section 179"},    {Basis[i], "Basis"},
            {Conv[i], "Convention"}, {SwYr[i], "Switch Year"}};
        for (const auto& [w, row] : named)
            w->setAccessibleName(book + QString::fromLatin1(row));
    }

    auto* buttons = new QHBoxLayout;
    btnAdjustments = new QPushButton(QStringLiteral("Adjustments"), this);
    btnAdjustments->setObjectName(QStringLiteral("btnAdjustments"));
    btnViewDis2 = new QPushButton(QStringLiteral("View Partial Disposals"), this);
    btnViewDis2->setObjectName(QStringLiteral("btnViewDis2"));
    btnLock = new QPushButton(QStringLiteral("Unlock"), this);
    btnLock->setObjectName(QStringLiteral("btnLock"));
    btnLock->setToolTip(QStringLiteral("Unlock"));
    btnLock->setEnabled(false);
    buttons->addWidget(btnAdjustments);
    buttons->addWidget(btnViewDis2);
    buttons->addWidget(btnLock);
    buttons->addStretch(1);
    outer->addLayout(buttons);
    outer->addStretch(1);
}

void TMultiBookPage::Wire(int book)
{
    const size_t i = size_t(book - 1);
    TBookExits& x = Exits;
    Cost[i]->Events.OnEnter = [&x, book](QWidget&) { x.CostEntry(book); };
    Cost[i]->Events.OnExit = [&x, book](QWidget&) { x.CostExit(book); };

    TDBEdit* m = Method[i];
    // Only what the user types counts as a change of the method (the picker and the
    // exits write the field too, and those must not ask the switch question again).
    connect(m, &QLineEdit::textEdited, this, [this, i] { m_methodTyped[i] = true; });
    m->Events.OnEnter = [this, &x, book, i](QWidget&) {
        m_methodTyped[i] = false;
        Method[i]->ClearModified();
        x.MethodEntry(book);
    };
    m->Events.OnExit = [this, &x, book, i](QWidget&) {
        const bool typed = m_methodTyped[i];
        m_methodTyped[i] = false;
        x.MethodExit(book, typed);
    };
    m->OnButtonClick = [&x, book](TDBEdit&) { x.MethodButton(book); };

    Life[i]->Events.OnEnter = [&x, book](QWidget&) { x.LifeEntry(book); };
    Life[i]->Events.OnExit = [&x, book](QWidget&) { x.LifeExit(book); };
    Bus[i]->Events.OnExit = [&x, book](QWidget&) { x.BusExit(book); };
    Inv[i]->Events.OnExit = [&x, book](QWidget&) { x.InvExit(book); };
    Sec179[i]->Events.OnEnter = [&x, book](QWidget&) { x.Sec179Entry(book); };
    Sec179[i]->Events.OnChange = [&x, book](QWidget& e) {
        if (e.hasFocus())  // typed, not a record shown
            x.Sec179Edited(book);
    };
    Sec179[i]->Events.OnExit = [&x, book](QWidget&) { x.Sec179Exit(book); };
}

bool TMultiBookPage::BookKept(int book) const
{
    const TBookFlags& f = m_data.BookFlags;
    const bool kept[6] = {f.Tax, f.Amt, f.Fin, f.Ace, f.St, f.Ot};
    return book >= 1 && book <= 6 && kept[book - 1];
}

void TMultiBookPage::EnableBookEditors()
{
    if (AppState == asClosingProgram)
        return;
    for (int b = 1; b <= BookCount; ++b) {
        const size_t i = size_t(b - 1);
        const bool kept = BookKept(b);
        for (QWidget* w : std::initializer_list<QWidget*>{Method[i], Cost[i], SumAdj[i], Life[i], Bus[i], Inv[i],
                                                          Prior[i], Sec179[i], Conv[i], SwYr[i]})
            w->setEnabled(kept);
        Basis[i]->setEnabled(false);
    }
    Host().CheckLock(false);
}

void TMultiBookPage::CheckSection179Field()
{
    if (AppState == asClosingDB || AppState == asClosingProgram)
        return;
    tdb::Table& a = m_data.absTblAssets;
    QDate serv;
    if (a.Active()) {
        if (tdb::Field* f = a.FindField(QStringLiteral("SERV_DATE")))
            serv = f->AsDate();
    }
    serv = tdb::SetDateOrNone(serv);
    const bool section179 = !serv.isValid() || serv >= QDate(1981, 1, 1);
    TDBNumericEdit* tax = Sec179[0];
    const QString wanted = section179 ? QStringLiteral("SEC179TAX") : QStringLiteral("FIRSTYRADD");
    if (tax->DataField() != wanted) {
        TEditorEventsGuard guard({&tax->Events});
        tax->SetDataField(wanted);
    }
    if (section179) {
        for (int b = 1; b <= BookCount; ++b)
            if (BookKept(b))
                Sec179[size_t(b - 1)]->setEnabled(true);
        lblSec179_1->setText(QStringLiteral("Section 179"));
    } else {
        tax->setEnabled(BookKept(1));
        Sec179[1]->setEnabled(false);
        for (int b = 3; b <= BookCount; ++b)
            if (BookKept(b))
                Sec179[size_t(b - 1)]->setEnabled(false);
        lblSec179_1->setText(QStringLiteral("1st Yr Ad"));
    }
}

void TMultiBookPage::SetSwitchYearEditor(int book, int mode)
{
    if (book < 1 || book > BookCount)
        return;
    TDBNumericEdit* e = SwYr[size_t(book - 1)];
    if (mode == 99) {
        lblSwYr_1->setText(QStringLiteral("Remaining Life"));
        e->setVisible(true);
        e->setEnabled(false);
    } else if (mode == 22) {
        lblSwYr_1->setText(QStringLiteral("Switch Year"));
        e->setVisible(true);
        e->setEnabled(true);
    } else {
        if (mode == -1)
            lblSwYr_1->setText(QStringLiteral("Switch Year"));
        e->setVisible(false);
        e->setEnabled(false);
    }
}

void TMultiBookPage::ShowSwitchModes()
{
    lblSwYr_1->setText(QStringLiteral("Switch Year"));
    tdb::Table& a = m_data.absTblAssets;
    for (int b = 1; b <= BookCount; ++b) {
        int mode = 0;
        if (a.Active() && !a.IsEmpty())
            mode = int(std::lround(a.FieldByName(QStringLiteral("EXTLIFE") + TBookExits::Suffix(b)).AsFloat()));
        SetSwitchYearEditor(b, mode);
    }
}

void TMultiBookPage::SetAdjustmentRowVisible(bool visible)
{
    LabelAdj->setVisible(visible);
    for (TDBNumericEdit* e : SumAdj)
        e->setVisible(visible);
}
