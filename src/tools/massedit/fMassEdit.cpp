/*
 * Runs a modal wizard that changes one column, or enters a mass disposal, for many assets of the
 * company file. Six pages stand in a fixed order; leaving page 0 requires a backup, and after page
 * 3 a disposal goes to the allocation page (4) while another edit goes to the end page (5). The
 * pages share their choices through fields of the wizard, such as FDisposalsAllocationScreen. One
 * grid shows the data module's own asset table, the other a separate query. Closing passes through
 * done, which gives the shared table its filter and row back.
 */
#include "tools/massedit/fMassEdit.h"
#include "app/uErrorText.h"

#include "app/uConstants.h"
#include "app/uErrors.h"
#include "mainwindow/asset/uBookExits.h"
#include "mainwindow/shell/uDialogSupport.h"
#include "platform/data/DataSetModel.h"
#include "store/uFormatFloat.h"
#include "platform/data/Field.h"
#include "platform/data/StoredDate.h"
#include "platform/data/Table.h"
#include "platform/widgets/DateEdit.h"
#include "platform/widgets/RadioGroup.h"
#include "store/Logs.h"
#include "store/uAppData.h"
#include "store/uMiscUtils.h"
#include "tools/massedit/uMassEditDisposals.h"
#include "tools/massedit/uMassEditFields.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Set by the constructor and cleared by the destructor, so MassEditWizard() returns null while no
// wizard exists. The destructor clears it only when it still points at the wizard being destroyed,
// so a newer one stays registered.
TfmMassEdit* g_wizard = nullptr;

QString messageOf(const std::exception& e) { return ErrorText(e); }

QLabel* Note(QWidget* parent, const QString& text, const char* name = nullptr)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    if (name)
        l->setObjectName(QString::fromLatin1(name));
    return l;
}

QTableView* ReadOnlyGrid(QWidget* parent, const char* name)
{
    auto* g = new QTableView(parent);
    g->setObjectName(QString::fromLatin1(name));
    // Whole rows must be selected, because the page reads the choice through selectedRows(), which
    // leaves out a row with just some of its cells selected.
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::ExtendedSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->setDefaultSectionSize(20);
    return g;
}

// Shows only the given columns of a dataset model, in that order and with those captions.
void ShowColumns(QTableView* view, tdb::DataSetModel* model, QIdentityProxyModel* proxy,
                 const std::vector<std::pair<const char*, const char*>>& columns)
{
    if (!model || !proxy)
        return;
    // The cast is unchecked: proxy must really be a TMassEditGridModel, as both proxies of the
    // selection page are.
    auto* captions = static_cast<TMassEditGridModel*>(proxy);
    captions->Captions.clear();
    QHeaderView* header = view->horizontalHeader();
    // Everything is hidden first, so columns shown for a previous book disappear when the list of
    // columns changes.
    for (int c = 0; c < model->columnCount(); ++c)
        view->setColumnHidden(c, true);
    int visual = 0;
    for (const auto& [column, caption] : columns) {
        for (int c = 0; c < model->columnCount(); ++c) {
            tdb::Field* f = model->FieldAt(c);
            if (!f || f->FieldName().compare(QLatin1String(column), Qt::CaseInsensitive) != 0)
                continue;
            // The proxy keeps the source's column numbers, so c serves the model, the view and
            // Captions alike.
            view->setColumnHidden(c, false);
            captions->Captions.insert(c, QString::fromLatin1(caption));
            // Moving a section changes its place on screen and not its logical number, which keeps
            // the Captions keys right. A name the table lacks uses up no place: if the third of
            // four is missing, the fourth lands at visual position 2.
            header->moveSection(header->visualIndex(c), visual++);
            break;
        }
    }
    // Captions was changed without a signal from the model, so the header has to be told to paint
    // itself again.
    header->viewport()->update();
}

// Runs parallel to the items of cbSort: the combo's index picks the column, so index 2, "Service
// Date", gives SERV_DATE. Change both lists together.
const char* const kSortColumns[9] = {"ASSET_ID", "DESCRIPT", "SERV_DATE", "LOCATION", "AGROUP",
                                     "TAX_CLASS", "GL_EXPENSE", "GL_ASSET", "GL_ACCUM"};
// Indexed by the position in cbFilter. Entry 0 is empty because position 0 is "None"; position 4,
// "Disposal Date", gives DISP_DATE.
const char* const kRangeColumns[10] = {"",          "ASSET_ID",     "SERV_DATE",    "Acquired",     "DISP_DATE",
                                       "USERDEFDATE", "USERDEFDATE2", "USERDEFDATE3", "USERDEFDATE4", "USERDEFDATE5"};
// In the order of the book radio buttons, so the index kept in FBookGroupIndex picks the cost
// column directly.
const char* const kCostColumns[6] = {"COST_TAX", "COST_AMT", "COST_FIN", "COST_ACE", "COST_ST", "COST_OT"};

} // namespace

// Chooses a number format from the field's name alone, for the grids' display text. An empty
// result means the field is not a number and keeps the text the model gives it. The name is
// compared in upper case, and the first matching test wins.
QString MassEditGridPicture(const QString& fieldName, bool isNumber)
{
    if (!isNumber)
        return QString();
    const QString f = fieldName.toUpper();
    // Tested before the prefixes, so a name that both starts with BUS_ and ends in PERCENT gets
    // this picture and not the next one.
    if (f.endsWith(QLatin1String("PERCENT")))
        return QStringLiteral("#,##0.00#%");
    if (f.startsWith(QLatin1String("BUS_")) || f.startsWith(QLatin1String("INV_")))
        return QStringLiteral("##0.00%");
    if (f.startsWith(QLatin1String("LIFE_")))
        return TBookExits::LifeDisplayFormat(QString());   // the life picture of the asset editors
    // Years must not get a thousands separator: 2024 is shown as 2024, where the last picture
    // would make it 2,024.00.
    if (f == QLatin1String("FISCALYR") || f.startsWith(QLatin1String("SYEAR_")) || f.startsWith(QLatin1String("EXTLIFE")))
        return QStringLiteral("0");
    return QStringLiteral("#,##0.00");
}

// Changes the look of Float and Currency fields and leaves other fields and roles to the base
// class. The field is looked up in the source model by column number, which works because an
// identity proxy keeps the source's numbering. Without a source model the lookup gives null and
// the base class answers.
QVariant TMassEditGridModel::data(const QModelIndex& index, int role) const
{
    if (role == Qt::DisplayRole) {
        const auto* source = dynamic_cast<const tdb::DataSetModel*>(sourceModel());
        const tdb::Field* f = source ? source->FieldAt(index.column()) : nullptr;
        const QString picture =
            f ? MassEditGridPicture(f->FieldName(), f->DataType() == tdb::FieldType::Float ||
                                                        f->DataType() == tdb::FieldType::Currency)
              : QString();
        if (!picture.isEmpty()) {
            // The number is taken from the edit role, since the display text may already be
            // formatted and would not convert back.
            const QVariant v = QIdentityProxyModel::data(index, Qt::EditRole);
            // An empty value stays blank instead of being shown as zero.
            if (!v.isValid() || v.isNull() || v.toString().isEmpty())
                return QString();
            bool ok = false;
            const double d = v.toDouble(&ok);
            // A value that does not convert to a number falls back to the model's own display
            // text.
            return ok ? FormatFloat(picture, d) : QIdentityProxyModel::data(index, role);
        }
    }
    if (role == Qt::TextAlignmentRole) {
        const auto* source = dynamic_cast<const tdb::DataSetModel*>(sourceModel());
        const tdb::Field* f = source ? source->FieldAt(index.column()) : nullptr;
        if (f && (f->DataType() == tdb::FieldType::Float || f->DataType() == tdb::FieldType::Currency))
            return QVariant(int(Qt::AlignRight | Qt::AlignVCenter));
    }
    return QIdentityProxyModel::data(index, role);
}

// Captions is keyed by logical section, so a caption follows its column when ShowColumns moves it.
// Sections without an entry keep the header of the source model.
QVariant TMassEditGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && Captions.contains(section))
        return Captions.value(section);
    return QIdentityProxyModel::headerData(section, orientation, role);
}

// One set of callbacks for the whole program, created at the first call. The wizard tests a
// callback before it calls it, so an unset one is allowed: a missing SaveBackup counts as no
// backup, a missing RangeItems gives the built-in list, and a missing SortColumn gives the fixed
// columns.
TMassEditServices& MassEditServices()
{
    static TMassEditServices services;
    return services;
}

TfmMassEdit* MassEditWizard() { return g_wizard; }

// ---------------------------------------------------------------- page 0: backup

TfrmMassEditBackupDatabase::TfrmMassEditBackupDatabase(TfmMassEdit& wizard, QWidget* parent) : TfrmMassEditBASE(wizard, parent)
{
    setObjectName(QStringLiteral("frmMassEditBackupDatabase"));
    auto* box = new QVBoxLayout(this);
    box->addWidget(Note(this,
                        QStringLiteral("Mass changes cannot be undone. A backup copy of the company file is made before "
                                       "you go on: click Next to have the automatic backup made beside the company file, "
                                       "or make a backup under a name of your own now."),
                        "lblBackupNote"));
    btnMakeBackupNow = new QPushButton(QStringLiteral("Make Backup Now"), this);
    btnMakeBackupNow->setObjectName(QStringLiteral("btnMakeBackupNow"));
    btnMakeBackupNow->setAutoDefault(false);
    // The slot may close the wizard, because a backup that was not made ends it.
    connect(btnMakeBackupNow, &QPushButton::clicked, this, [this] { btnMakeBackupNowClick(); });
    auto* row = new QHBoxLayout;
    row->addWidget(btnMakeBackupNow);
    row->addStretch(1);
    box->addLayout(row);
    box->addStretch(1);
}

// Coming back to this page withdraws the backup already made by hand, so the next click on Next
// makes an automatic one or the user makes another by hand.
void TfrmMassEditBackupDatabase::ApplyFirstTimeThruWizard(bool)
{
    FSaveBackup = false;
}

void TfrmMassEditBackupDatabase::Reset()
{
    FMakeBackupButtonPushed = false;
    FSaveBackup = false;
}

void TfrmMassEditBackupDatabase::btnMakeBackupNowClick()
{
    // Cleared before the save starts, so an exception on the way cannot leave an earlier success
    // standing and let btnNextClick skip its backup.
    FSaveBackup = false;
    FMakeBackupButtonPushed = true;
    const auto& saveAs = MassEditServices().SaveAs;
    FSaveBackup = saveAs ? saveAs(true, true) : false;
    // No file saved, or no SaveAs callback set, ends the wizard here before any page has changed
    // an asset.
    if (!FSaveBackup)
        Wizard.reject();
}

// ---------------------------------------------------------------- page 1: the column

TfrmMassEditSelectField::TfrmMassEditSelectField(TfmMassEdit& wizard, QWidget* parent) : TfrmMassEditBASE(wizard, parent)
{
    setObjectName(QStringLiteral("frmMassEditSelectField"));
    auto* box = new QVBoxLayout(this);
    box->addWidget(Note(this,
                        QStringLiteral("Select a field to edit on the left and then enter the new value for that field on "
                                       "the right. For fields that are associated with multiple books, select the book to be "
                                       "edited."),
                        "lblSelectFieldNote"));
    auto* row = new QHBoxLayout;
    rgSelectFieldToModify = new TRadioGroup(QStringLiteral("Select Field To Edit"), this);
    rgSelectFieldToModify->setObjectName(QStringLiteral("rgSelectFieldToModify"));
    rgSelectFieldToModify->SetItems({"Disposal Date, Mass Disposal", "Service Date", "Method", "Useful Life", "Convention"});
    rgSelectFieldToModify->OnClick = [this] { rgSelectFieldToModifyClick(); };
    row->addWidget(rgSelectFieldToModify);
    pnlEditor = new QWidget(this);
    pnlEditor->setObjectName(QStringLiteral("pnlEditor"));
    new QVBoxLayout(pnlEditor);
    pnlEditor->layout()->setContentsMargins(0, 0, 0, 0);
    row->addWidget(pnlEditor, 1);
    box->addLayout(row, 1);
}

void TfrmMassEditSelectField::DoBeforeNext()
{
    // A life below a year gets the asset page's word for it.
    if (auto* life = qobject_cast<TfrmMassEditUsefulLife*>(FCurrentFrame); life && life->eNewValue->value() < 1)
        ShowInfoMessage(QStringLiteral("Useful Life in ") + life->BookSuffix() +
                        QStringLiteral(" Book needs to be 1 year or greater. Please correct."));
}

// Replaces the editor on the right by the one for the picked item. The old frame is destroyed
// first, and the wizard's pointer to it is cleared with it. The new frame is reset before it is
// shown, and a disposal frame is also tied to the wizard's totals.
void TfrmMassEditSelectField::rgSelectFieldToModifyClick()
{
    const int item = rgSelectFieldToModify->ItemIndex();
    delete FCurrentFrame;
    FCurrentFrame = nullptr;
    // May point at the frame just deleted. It is set again below when the new frame is a disposal
    // editor, and btnApplyClick tests it for null.
    Wizard.FFrameMassEditDisposalDate = nullptr;
    FCurrentFrame = CreateMassEditField(item, pnlEditor);
    if (!FCurrentFrame)
        return;
    pnlEditor->layout()->addWidget(FCurrentFrame);
    FCurrentFrame->Reset();
    FCurrentFrame->show();
    // Item 0 is "Disposal Date, Mass Disposal". This flag decides the grid shown on page 3, the
    // page that follows it and the routine that Apply runs.
    Wizard.FDisposalsAllocationScreen = item == 0;
    if (auto* disposal = qobject_cast<TfrmMassEditDisposalDate*>(FCurrentFrame)) {
        Wizard.FFrameMassEditDisposalDate = disposal;
        // The totals belong to the frame just created, so amounts typed into an earlier one must
        // not reach the allocation page.
        Wizard.FDispTotalSalesPrice = 0;
        Wizard.FDispTotalSaleExpense = 0;
        // The callbacks capture this page and write into the wizard, so the wizard has the totals
        // after the user has left the page.
        disposal->OnTotalSalesPriceChange = [this](double v) { Wizard.FDispTotalSalesPrice = v; };
        disposal->OnTotalSaleExpenseChange = [this](double v) { Wizard.FDispTotalSaleExpense = v; };
    }
}

// Takes the change from the current editor, lets MassEditTargets work out the rows from the asset
// table and the selection, and hands both to ApplyMassChange, whose result it returns. Without an
// editor nothing is done and the result is 0.
int TfrmMassEditSelectField::ApplyChange(const std::vector<tdb::Bookmark>& selected, QProgressBar* progress)
{
    if (!FCurrentFrame)
        return 0;
    FAbortApplyChange = false;
    TZelqData& d = Wizard.Data();
    const TMassEditChange change = FCurrentFrame->Change();
    const std::vector<tdb::Bookmark> targets = MassEditTargets(d.absTblAssets, selected);
    // Hides the progress bar on leaving the function, also when ApplyMassChange throws. A null bar
    // is allowed.
    struct Bar
    {
        QProgressBar* p;
        ~Bar()
        {
            if (p)
                p->hide();
        }
    } bar{progress};
    if (progress) {
        progress->setRange(0, int(targets.size()));
        progress->setValue(0);
        progress->show();
    }
    TMassEditProgress steps;
    steps.Step = [this, progress](int done, int) {
        if (progress)
            progress->setValue(done);
        // Handles waiting events at every fiftieth step only, since doing it for each asset would
        // slow the run: a run of 120 steps does it at 50 and 100. The window repaints then, and
        // FAbortApplyChange has a chance to be set.
        if (done % 50 == 0)
            QApplication::processEvents();
        // Becomes false once FAbortApplyChange is set; the flag is cleared at the start of a run,
        // so an old abort does not stop a new one.
        return !FAbortApplyChange;
    };
    return ApplyMassChange(d, change, targets, steps);
}

// ---------------------------------------------------------------- page 2: service dates

TfrmMassEditFilterCriteria::TfrmMassEditFilterCriteria(TfmMassEdit& wizard, QWidget* parent) : TfrmMassEditBASE(wizard, parent)
{
    setObjectName(QStringLiteral("frmMassEditFilterCriteria"));
    auto* box = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    bxckApplyServiceDateFilter = new QCheckBox(QStringLiteral("Service Date"), this);
    bxckApplyServiceDateFilter->setObjectName(QStringLiteral("bxckApplyServiceDateFilter"));
    auto date = [this](const char* name) {
        QDateEdit* e = new TDateEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("M/d/yyyy"));
        return e;
    };
    dtpServiceDateFrom = date("dtpServiceDateFrom");
    dtpServiceDateTo = date("dtpServiceDateTo");
    grid->addWidget(bxckApplyServiceDateFilter, 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("From"), this), 0, 1);
    grid->addWidget(dtpServiceDateFrom, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("to"), this), 0, 3);
    grid->addWidget(dtpServiceDateTo, 0, 4);
    grid->setColumnStretch(5, 1);
    box->addLayout(grid);
    lblNote = Note(this,
                   QStringLiteral("If you change your filter criteria above, the asset record selection(s) that you made in "
                                  "the database grid will be lost."),
                   "lblNote");
    lblNote->hide();
    box->addWidget(lblNote);
    box->addStretch(1);
    // The three controls report to one method that copies all their values, so the wizard's fields
    // never hold a mixture of old and new settings.
    connect(bxckApplyServiceDateFilter, &QCheckBox::toggled, this, [this] { Changed(); });
    connect(dtpServiceDateFrom, &QDateEdit::dateChanged, this, [this] { Changed(); });
    connect(dtpServiceDateTo, &QDateEdit::dateChanged, this, [this] { Changed(); });
}

// Copies the page into the wizard, where the disposal query of page 3 reads it. The date fields
// are filled even when the box is not ticked; FDispServiceDateUse says whether they count.
void TfrmMassEditFilterCriteria::Changed()
{
    Wizard.FDispServiceDateUse = bxckApplyServiceDateFilter->isChecked();
    Wizard.FDispServiceDate1 = dtpServiceDateFrom->date();
    Wizard.FDispServiceDate2 = dtpServiceDateTo->date();
}

void TfrmMassEditFilterCriteria::ApplyFirstTimeThruWizard(bool firstTime)
{
    // The warning makes sense from the second round on, when a selection from the round before may
    // exist to be lost.
    lblNote->setVisible(!firstTime);
}

// Filters the data module's asset table itself, so the grid of page 3 shows the result, and so
// does whatever else reads that table until FormClose puts the old filter back. An error is logged
// and shown but not passed on.
void TfrmMassEditFilterCriteria::ApplyFilters()
{
    Changed();
    tdb::Table& a = Wizard.Data().absTblAssets;
    if (!a.Active())
        return;
    try {
        // Filtering is off while the text changes, so the table is never filtered by a half-made
        // condition.
        a.SetFiltered(false);
        a.Filter.clear();
        if (bxckApplyServiceDateFilter->isChecked()) {
            // Both dates come from the date pickers, never from typed text.
            const QString from = dtpServiceDateFrom->date().toString(QStringLiteral("MM/dd/yyyy"));
            const QString to = dtpServiceDateTo->date().toString(QStringLiteral("MM/dd/yyyy"));
            // The month and day carry leading zeros here: March 5, 2024 becomes 03/05/2024. Both
            // end dates belong to the range.
            a.Filter = QStringLiteral("(SERV_DATE >= TODATE('%1', 'm/d/yyyy')) and (SERV_DATE <= TODATE('%2', 'm/d/yyyy'))")
                           .arg(from, to);
        }
        a.SetFiltered(true);
        a.First();
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("TfrmMassEditFilterCriteria.ApplyFilters ERROR : ") + messageOf(e));
        ShowAppMessage(messageOf(e), MB_ICONERROR);
    }
}

// ---------------------------------------------------------------- page 3: the assets

TfrmMassEditSelectionGrid::TfrmMassEditSelectionGrid(TfmMassEdit& wizard, TZelqData& data, QWidget* parent)
    : TfrmMassEditBASE(wizard, parent), absTblAssets(&data.absCompanyDB), m_data(data)
{
    setObjectName(QStringLiteral("frmMassEditSelectionGrid"));
    absTblAssets.Name = QStringLiteral("absTblAssets");
    auto* box = new QVBoxLayout(this);
    gridAssets = ReadOnlyGrid(this, "gridAssets");
    box->addWidget(gridAssets, 1);

    pnlDisposal = new QWidget(this);
    pnlDisposal->setObjectName(QStringLiteral("pnlDisposal"));
    auto* disp = new QVBoxLayout(pnlDisposal);
    disp->setContentsMargins(0, 0, 0, 0);
    disp->addWidget(Note(pnlDisposal,
                         QStringLiteral("Select assets to include in the mass disposal. Ctrl+Click in the grid to select "
                                        "individual assets. Use Shift+Down Arrow (or Up Arrow) to select a range of assets."),
                         "lblDisposalNote"));
    auto* controls = new QHBoxLayout;
    auto* books = new QGroupBox(QStringLiteral("Show Cost for selected Book:"), pnlDisposal);
    auto* booksRow = new QHBoxLayout(books);
    const char* const bookCaptions[6] = {"Tax", "AMT", "Fin", "ACE", "State", "Other"};
    const char* const bookNames[6] = {"rb_tax", "rb_amt", "rb_fin", "rb_ace", "rb_st", "rb_ot"};
    for (int b = 0; b < 6; ++b) {
        rbBooks[size_t(b)] = new QRadioButton(QString::fromLatin1(bookCaptions[b]), books);
        rbBooks[size_t(b)]->setObjectName(QString::fromLatin1(bookNames[b]));
        booksRow->addWidget(rbBooks[size_t(b)]);
        // clicked comes from the user and not from setChecked, so ShowBookCost can tick a button
        // without calling itself again.
        connect(rbBooks[size_t(b)], &QRadioButton::clicked, this, [this, b] { ShowBookCost(b); });
    }
    controls->addWidget(books);
    auto* filter = new QGroupBox(QStringLiteral("Filter"), pnlDisposal);
    auto* filterRow = new QHBoxLayout(filter);
    cbFilter = new QComboBox(filter);
    cbFilter->setObjectName(QStringLiteral("cbFilter"));
    edFrom = new QLineEdit(filter);
    edFrom->setObjectName(QStringLiteral("edFrom"));
    edTo = new QLineEdit(filter);
    edTo->setObjectName(QStringLiteral("edTo"));
    filterRow->addWidget(cbFilter);
    filterRow->addWidget(new QLabel(QStringLiteral("From"), filter));
    filterRow->addWidget(edFrom);
    filterRow->addWidget(new QLabel(QStringLiteral("to"), filter));
    filterRow->addWidget(edTo);
    controls->addWidget(filter);
    auto* sort = new QGroupBox(QStringLiteral("Sort By"), pnlDisposal);
    auto* sortRow = new QHBoxLayout(sort);
    cbSort = new QComboBox(sort);
    cbSort->setObjectName(QStringLiteral("cbSort"));
    cbSort->addItems({"Asset ID", "Description", "Service Date", "Location", "Group", "Class", "GL Expense", "GL Asset",
                      "GL Accum"});
    sortRow->addWidget(cbSort);
    controls->addWidget(sort);
    disp->addLayout(controls);
    gridDisposal = ReadOnlyGrid(pnlDisposal, "gridDisposal");
    disp->addWidget(gridDisposal, 1);
    disp->addWidget(Note(pnlDisposal,
                         QStringLiteral("All selected assets will be disposed when you click the Execute Edit Now button on "
                                        "the next page."),
                         "lblDisposalNote2"));
    box->addWidget(pnlDisposal, 1);
    pnlDisposal->hide();

    // activated also reports user actions alone. Code that sets the combo's index has to call
    // cbFilterChange or edToExit itself.
    connect(cbFilter, &QComboBox::activated, this, [this] { cbFilterChange(); });
    connect(cbSort, &QComboBox::activated, this, [this] { edToExit(); });
    // Fires when the user presses Enter or leaves the box, so the query runs once for a typed
    // value and not for each key.
    connect(edFrom, &QLineEdit::editingFinished, this, [this] { edToExit(); });
    connect(edTo, &QLineEdit::editingFinished, this, [this] { edToExit(); });

    // This model reads the shared table, with the filter set on page 2; m_disposalModel below
    // reads the page's own query.
    m_assetModel = std::make_unique<tdb::DataSetModel>(&data.absTblAssets);
    m_assetProxy = new TMassEditGridModel(this);
    m_assetProxy->setSourceModel(m_assetModel.get());
    gridAssets->setModel(m_assetProxy);
    // A model reset makes the header forget hidden and moved sections, so the columns are arranged
    // again. The connection comes after setModel because slots run in the order they were
    // connected: the view must have handled the reset first.
    connect(m_assetModel.get(), &QAbstractItemModel::modelReset, this, [this] { HideAssetColumns(); });
    HideAssetColumns();
    m_disposalModel = std::make_unique<tdb::DataSetModel>(&absTblAssets);
    m_disposalProxy = new TMassEditGridModel(this);
    m_disposalProxy->setSourceModel(m_disposalModel.get());
    gridDisposal->setModel(m_disposalProxy);
    connect(m_disposalModel.get(), &QAbstractItemModel::modelReset, this, [this] { ShowBookCost(Wizard.FBookGroupIndex); });
}

TfrmMassEditSelectionGrid::~TfrmMassEditSelectionGrid()
{
    // The models say goodbye with a reset; nothing here listens any more.
    disconnect(m_assetModel.get(), nullptr, this, nullptr);
    disconnect(m_disposalModel.get(), nullptr, this, nullptr);
    // Taken down from the outside in: the views release the proxies, the proxies release the
    // models, then the models are destroyed. The query closes last, when no model reads it any
    // more.
    gridDisposal->setModel(nullptr);
    gridAssets->setModel(nullptr);
    m_assetProxy->setSourceModel(nullptr);
    m_disposalProxy->setSourceModel(nullptr);
    m_disposalModel.reset();
    m_assetModel.reset();
    absTblAssets.Close();
}

// Arranges the columns of the plain grid to suit the column being edited. The book comes from the
// end of the editor's field name, so a LIFE_FIN editor shows COST_FIN, METHOD_FIN and the rest
// under captions beginning with "Fin".
void TfrmMassEditSelectionGrid::HideAssetColumns()
{
    // The book of the column being edited is the book shown (Tax for the books' common columns).
    static const char* const suffixes[6] = {"TAX", "AMT", "FIN", "ACE", "ST", "OT"};
    static const char* const captions[6] = {"Tax", "AMT", "Fin", "ACE", "State", "Other"};
    // Tax is the starting value, so it also serves when no editor has been chosen or the field
    // name ends in none of the other suffixes. That is why the loop can begin at 1.
    int book = 0;
    if (Wizard.FFrameSelectField && Wizard.FFrameSelectField->FCurrentFrame) {
        const QString field = Wizard.FFrameSelectField->FCurrentFrame->FieldName().toUpper();
        for (int b = 1; b < 6; ++b) {
            const QString x = QLatin1String(suffixes[b]);
            // The Section 179 columns have no underscore before the book, as in SEC179ST, and need
            // a comparison of their own.
            if (field.endsWith(QLatin1Char('_') + x) || field == QLatin1String("SEC179") + x)
                book = b;
        }
    }
    const QByteArray x = suffixes[book];
    const QByteArray caption = captions[book];
    // These arrays own the characters that the pairs passed to ShowColumns point at, so they have
    // to live until that call returns.
    const QByteArray names[7] = {"COST_" + x, "METHOD_" + x, "LIFE_" + x, "SEC179" + x, "PRIOR_" + x, "BASIS_" + x,
                                 "CONVID_" + x};
    const QByteArray titles[4] = {caption + " Cost", caption + " prior", caption + " Basis", caption + " Method"};
    ShowColumns(gridAssets, m_assetModel.get(), m_assetProxy,
                {{"ASSET_ID", "Asset ID"},
                 {"DESCRIPT", "Description"},
                 {"SERV_DATE", "Service Date"},
                 {names[0].constData(), titles[0].constData()},
                 {names[1].constData(), book == 0 ? "Method" : titles[3].constData()},
                 {names[2].constData(), "Life"},
                 {names[3].constData(), "Sec 179"},
                 {"LIST_PROP", "Listed"},
                 {"TAX_CLASS", "Class"},
                 {names[4].constData(), titles[1].constData()},
                 {names[5].constData(), titles[2].constData()},
                 {names[6].constData(), "Convention"}});
}

// Shows the cost column of one book in the disposal grid and remembers the book in the wizard. It
// runs on a click and again after each reset of the disposal model, with the remembered index, so
// a new query keeps the user's book.
void TfrmMassEditSelectionGrid::ShowBookCost(int book)
{
    Wizard.FBookGroupIndex = book;
    if (book >= 0 && book < 6 && !rbBooks[size_t(book)]->isChecked())
        rbBooks[size_t(book)]->setChecked(true);
    std::vector<std::pair<const char*, const char*>> columns = {
        {"ASSET_ID", "ASSET ID"}, {"DESCRIPT", "Description"}, {"SERV_DATE", "Service Date"}};
    static const char* const captions[6] = {"COST TAX", "COST AMT", "COST FIN", "COST ACE", "COST ST", "COST OT"};
    // An index outside 0 to 5 falls back to the Tax column, so neither array is read past its end.
    columns.emplace_back(kCostColumns[book >= 0 && book < 6 ? book : 0], captions[book >= 0 && book < 6 ? book : 0]);
    ShowColumns(gridDisposal, m_disposalModel.get(), m_disposalProxy, columns);
}

// Prepares the page on each arrival, for whichever mode page 1 has set. A disposal arrived at by
// Next starts again with the Tax book and no range, while one arrived at by Previous keeps its
// settings.
void TfrmMassEditSelectionGrid::ApplyFirstTimeThruWizard(bool)
{
    const bool disposal = Wizard.FDisposalsAllocationScreen;
    gridAssets->setVisible(!disposal);
    pnlDisposal->setVisible(disposal);
    if (!disposal) {
        // The editor on page 1 may have changed since the last visit, and with it the book to
        // show.
        HideAssetColumns();
        return;
    }
    // Back from the allocation: the range, the sort and the book shown stay as they were
    // left; the list is read again under them.
    if (Wizard.FGoingBack && cbFilter->count() > 0) {
        // A filled cbFilter shows that this page was set up before, so there are settings to keep.
        ShowBookCost(Wizard.FBookGroupIndex);
        edToExit();
        return;
    }
    rbBooks[0]->setChecked(true);
    Wizard.FBookGroupIndex = 0;
    // Emptied before filling, because the page can be entered several times and the items would
    // otherwise pile up.
    cbFilter->clear();
    // The callback supplies the captions, in which the user dates may have other names. The number
    // and order of its items must still match kRangeColumns, since the column is found by
    // position.
    const auto& items = MassEditServices().RangeItems;
    cbFilter->addItems(items ? items()
                             : QStringList{"None", "Asset ID", "Service Date", "Acquired Date", "Disposal Date",
                                           "User-Defined Date 1", "User-Defined Date 2", "User-Defined Date 3",
                                           "User-Defined Date 4", "User-Defined Date 5"});
    cbFilter->setCurrentIndex(0);
    // Setting the index by code does not raise activated, so this call is what empties the range
    // boxes and reads the list.
    cbFilterChange();
}

void TfrmMassEditSelectionGrid::cbFilterChange()
{
    // "None" is recognised by its text, without regard to case, both here and in
    // GetSQLFromFiletrs, so a list from RangeItems has to keep that word.
    const bool none = cbFilter->currentText().toUpper() == QLatin1String("NONE");
    if (none) {
        edFrom->clear();
        edTo->clear();
    }
    edFrom->setEnabled(!none);
    edTo->setEnabled(!none);
    edToExit();
}

QString TfrmMassEditSelectionGrid::GetFieldName() const
{
    // By position in the main window's range list, whatever the user dates are called.
    const int i = cbFilter->currentIndex();
    // Position 0, no selection (-1) and positions past the table give an empty name, which the
    // caller takes as no range. Position 2 gives SERV_DATE.
    return i > 0 && i < 10 ? QString::fromLatin1(kRangeColumns[i]) : QString();
}

// Returns the range as a condition to append after an existing where clause, hence the leading "
// and", or an empty string when there is none. The values go into params under rfrom and rto and
// not into the text; edToExit binds them.
QString TfrmMassEditSelectionGrid::GetSQLFromFiletrs(tdb::Params& params) const
{
    const QString text = cbFilter->currentText().toUpper();
    if (text.isEmpty() || text == QLatin1String("NONE"))
        return QString();
    const QString column = GetFieldName();
    if (column.isEmpty())
        return QString();
    const bool isDate = column != QLatin1String("ASSET_ID");
    // Dates typed as the program shows them are compared as the file stores them.
    auto value = [isDate](const QString& typed) -> QVariant {
        if (isDate) {
            // A typed 3/5/2024 becomes 2024-03-05, a form in which text order is also date order.
            // Text that is no such date is compared as typed.
            const QDate d = QDate::fromString(typed.trimmed(), QStringLiteral("M/d/yyyy"));
            if (d.isValid())
                return d.toString(Qt::ISODate);
        }
        return typed;
    };
    const QString from = edFrom->text(), to = edTo->text();
    const QString col = tdb::QuoteIdent(column);
    // With "Service Date", 1/1/2020 and 12/31/2020 the condition is SERV_DATE between :rfrom and
    // :rto, bound to 2020-01-01 and 2020-12-31. For an asset ID the two texts are bound unchanged.
    if (!from.isEmpty() && !to.isEmpty()) {
        params.Set(QStringLiteral("rfrom"), value(from));
        params.Set(QStringLiteral("rto"), value(to));
        return QStringLiteral(" and (%1 between :rfrom and :rto)").arg(col);
    }
    if (!from.isEmpty()) {
        params.Set(QStringLiteral("rfrom"), value(from));
        return QStringLiteral(" and (%1 > :rfrom)").arg(col);
    }
    if (!to.isEmpty()) {
        params.Set(QStringLiteral("rto"), value(to));
        return QStringLiteral(" and (%1 < :rto)").arg(col);
    }
    return QString();
}

// Rebuilds and reruns the disposal query from the whole state of the page. It is the common end of
// a change of range, a change of sort and an arrival on the page. Parts are added in the order
// where, service dates, range, order by, and the values are collected on the way.
void TfrmMassEditSelectionGrid::edToExit()
{
    tdb::Params params;
    // Not disposed yet: no disposal date, or the never-set date the files keep for none.
    QString sql = QStringLiteral("select * from tblAssets where ") + tdb::SqlDateNotSet(QStringLiteral("DISP_DATE"));
    // The filter of page 2 sits on the shared table and does not touch this query, so the service
    // dates have to be applied again here from the wizard's fields.
    if (Wizard.FDisposalsAllocationScreen && Wizard.FDispServiceDateUse) {
        sql += QStringLiteral(" and (SERV_DATE between :s1 and :s2)");
        params.Set(QStringLiteral("s1"), Wizard.FDispServiceDate1.toString(Qt::ISODate));
        params.Set(QStringLiteral("s2"), Wizard.FDispServiceDate2.toString(Qt::ISODate));
    }
    sql += GetSQLFromFiletrs(params);
    const int sort = cbSort->currentIndex();
    if (sort >= 0 && sort < 9) {
        const auto& map = MassEditServices().SortColumn;
        const QString column = map ? map(sort) : QString();
        // Only a column of the fixed list reaches the statement.
        sql += QStringLiteral(" order by ") +
               (column == QLatin1String(kSortColumns[sort]) ? column : QString::fromLatin1(kSortColumns[sort]));
    }
    try {
        // The old result is closed before the text changes, and old parameters are cleared so that
        // none remain from a range that is no longer in the statement.
        absTblAssets.Close();
        absTblAssets.SetSQL(sql);
        absTblAssets.ClearParams();
        // Binds just the names the statement contains. With a From value and nothing else, that is
        // rfrom alone.
        for (const char* name : {"s1", "s2", "rfrom", "rto"})
            if (const QVariant* v = params.Find(QString::fromLatin1(name)))
                absTblAssets.SetParam(QString::fromLatin1(name), *v);
        absTblAssets.Open();
    } catch (const std::exception& e) {
        // The table was closed above, so after an error the grid may have no rows; the methods
        // that read it test Active() first.
        WriteLog(QStringLiteral("TfrmMassEditSelectionGrid.edToExit ERROR : ") + messageOf(e));
        ShowAppMessage(messageOf(e), MB_ICONERROR);
    }
}

// Turns the rows selected in the plain grid into bookmarks of the shared table, which ApplyChange
// needs. Without a selection or an open table the result is empty. The table's current record
// moves on the way and is not put back here; FormClose does that when the wizard ends.
std::vector<tdb::Bookmark> TfrmMassEditSelectionGrid::SelectedAssets() const
{
    std::vector<tdb::Bookmark> out;
    if (!gridAssets->selectionModel())
        return out;
    std::vector<int> rows;
    for (const QModelIndex& i : gridAssets->selectionModel()->selectedRows())
        rows.push_back(i.row());
    // The selection model gives rows in no promised order; sorted, the bookmarks follow the order
    // of the grid.
    std::sort(rows.begin(), rows.end());
    tdb::Table& a = m_data.absTblAssets;
    if (rows.empty() || !a.Active())
        return out;
    // Controls are off while the current record jumps about, so the views do not follow each move.
    // Both ways out, the normal one and the exception, turn them on again.
    a.DisableControls();
    try {
        for (int r : rows) {
            // Grid rows count from 0 and record numbers from 1, so row 0 is record 1. The rows
            // match because the grid shows this very table.
            a.SetRecNo(r + 1);
            out.push_back(a.GetBookmark());
        }
    } catch (...) {
        a.EnableControls();
        throw;
    }
    a.EnableControls();
    return out;
}

// Gives row numbers of the current query result in ascending order. They lose their meaning once
// edToExit has run again; to carry a selection across that, use SelectedDisposalIDs and
// SelectDisposalIDs.
std::vector<int> TfrmMassEditSelectionGrid::SelectedDisposalRows() const
{
    std::vector<int> rows;
    if (gridDisposal->selectionModel())
        for (const QModelIndex& i : gridDisposal->selectionModel()->selectedRows())
            rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Replaces the selection. Numbers outside the present list are passed over, so a list that has
// become shorter does no harm.
void TfrmMassEditSelectionGrid::SelectDisposalRows(const std::vector<int>& rows)
{
    QItemSelectionModel* s = gridDisposal->selectionModel();
    if (!s)
        return;
    s->clearSelection();
    for (int r : rows)
        if (r >= 0 && r < m_disposalModel->rowCount())
            s->select(m_disposalProxy->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// The asset IDs of the selected rows, in grid order. Unlike row numbers they still name the same
// assets after the list has been filtered or sorted anew.
QStringList TfrmMassEditSelectionGrid::SelectedDisposalIDs()
{
    QStringList ids;
    if (!absTblAssets.Active())
        return ids;
    const tdb::Field& id = absTblAssets.FieldByName(QStringLiteral("ASSET_ID"));
    for (int row : SelectedDisposalRows())
        if (row >= 0 && row < absTblAssets.RecordCount())
            ids << absTblAssets.RowValue(row, id).toString();
    return ids;
}

// Selects the listed assets again after the query has been rerun. Blanks at the ends and case are
// ignored, so "a-10 " finds A-10. An ID that is no longer in the list is left out without a
// message.
void TfrmMassEditSelectionGrid::SelectDisposalIDs(const QStringList& ids)
{
    QSet<QString> wanted;
    for (const QString& i : ids)
        wanted.insert(i.trimmed().toUpper());
    std::vector<int> rows;
    if (absTblAssets.Active()) {
        const tdb::Field& id = absTblAssets.FieldByName(QStringLiteral("ASSET_ID"));
        for (int row = 0; row < absTblAssets.RecordCount(); ++row)
            if (wanted.contains(absTblAssets.RowValue(row, id).toString().trimmed().toUpper()))
                rows.push_back(row);
    }
    SelectDisposalRows(rows);
}

// ---------------------------------------------------------------- page 5: the end

TfrmMassEditEndOfWizard::TfrmMassEditEndOfWizard(TfmMassEdit& wizard, QWidget* parent) : TfrmMassEditBASE(wizard, parent)
{
    setObjectName(QStringLiteral("frmMassEditEndOfWizard"));
    auto* box = new QVBoxLayout(this);
    bxckVerifyData = new QCheckBox(QStringLiteral("Run the \"Verify Data\" routine after the update is complete."), this);
    bxckVerifyData->setObjectName(QStringLiteral("bxckVerifyData"));
    bxckVerifyData->setChecked(true);
    bxckPerformAnother = new QCheckBox(QStringLiteral("Perform another Mass Edit."), this);
    bxckPerformAnother->setObjectName(QStringLiteral("bxckPerformAnother"));
    box->addWidget(bxckVerifyData);
    box->addWidget(bxckPerformAnother);
    box->addStretch(1);
}

// ---------------------------------------------------------------- the wizard

TfmMassEdit::TfmMassEdit(TZelqData& data, QWidget* parent) : QDialog(parent), m_data(data)
{
    setObjectName(QStringLiteral("fmMassEdit"));
    setWindowTitle(QStringLiteral("Mass Edit Wizard"));
    setModal(true);
    g_wizard = this;
    tdb::Table& a = data.absTblAssets;
    // The filter, its switch and the current row are noted before any page is created, because
    // page 2 changes the filter and reading the selection moves the row. FormClose needs the
    // values from before.
    FWasFiltered = a.Filtered();
    FFilterStr = a.Filter;
    FWhichRecord = a.Active() ? a.GetBookmark() : tdb::Bookmark();

    auto* outer = new QVBoxLayout(this);
    pnlPages = new QStackedWidget(this);
    pnlPages->setObjectName(QStringLiteral("pnlPages"));
    outer->addWidget(pnlPages, 1);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->hide();
    outer->addWidget(ProgressBar);
    auto* buttons = new QHBoxLayout;
    btnAbort = AddRowButton(this, buttons, "btnAbort", "Abort");
    btnAbort->hide();
    buttons->addStretch(1);
    btnPrevious = AddRowButton(this, buttons, "btnPrevious", "< Previous");
    btnNext = AddRowButton(this, buttons, "btnNext", "Next >");
    btnApply = AddRowButton(this, buttons, "btnApply", "Execute Edit Now");
    btnCancel = AddRowButton(this, buttons, "btnCancel", "Cancel");
    outer->addLayout(buttons);
    connect(btnPrevious, &QPushButton::clicked, this, [this] { btnPreviousClick(); });
    connect(btnNext, &QPushButton::clicked, this, [this] { btnNextClick(); });
    connect(btnApply, &QPushButton::clicked, this, [this] { btnApplyClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnAbort, &QPushButton::clicked, this, [this] { btnAbortClick(); });

    // The buttons, ProgressBar and pnlPages have to exist by now: the pages are put into pnlPages,
    // and ShowCurrentFrame switches the buttons.
    CreateFrames();
    FCurrentFrameIndex = 0;
    ShowCurrentFrame();
    AdjustWizardSize();
}

TfmMassEdit::~TfmMassEdit()
{
    SelectedGridArray.clear();
    if (g_wizard == this)
        g_wizard = nullptr;
}

void TfmMassEdit::CreateFrames()
{
    // pnlPages is the parent and so deletes the pages. The field page comes before the selection
    // grid, whose constructor already looks at FFrameSelectField to find the book.
    FFrameBackup = new TfrmMassEditBackupDatabase(*this, pnlPages);
    FFrameSelectField = new TfrmMassEditSelectField(*this, pnlPages);
    FFrameFilter = new TfrmMassEditFilterCriteria(*this, pnlPages);
    FFrameMassEditSelectionGrid = new TfrmMassEditSelectionGrid(*this, m_data, pnlPages);
    FFrameMassEditDisposalsAllocationScreen = new TfrmMassEditDisposalsAllocationScreen(*this, m_data, pnlPages);
    FFrameEnd = new TfrmMassEditEndOfWizard(*this, pnlPages);
    // The position here is the page number that the Next, Previous and size methods compare with,
    // so moving a page means changing those numbers as well.
    FFrames = {FFrameBackup, FFrameSelectField, FFrameFilter, FFrameMassEditSelectionGrid,
               FFrameMassEditDisposalsAllocationScreen, FFrameEnd};
    for (TfrmMassEditBASE* f : FFrames)
        pnlPages->addWidget(f);
    // The service dates start at the company's fiscal-year start and today.
    QDate start;
    try {
        tdb::Table& c = m_data.absTblClient;
        // The client table is opened if need be, but not without an open company file. An error is
        // logged, and the start date then falls back to today.
        if (!c.Active() && m_data.absCompanyDB.IsOpen())
            c.Open();
        if (c.Active())
            start = c.FieldByName(QStringLiteral("FYR_START")).AsDate();
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("TfmMassEdit.CreateFrames ERROR : ") + messageOf(e));
    }
    FFrameFilter->dtpServiceDateFrom->setDate(start.isValid() ? start : QDate::currentDate());
    FFrameFilter->dtpServiceDateTo->setDate(QDate::currentDate());
    // The date controls signal only a date that differs from the one they had, so this call makes
    // sure that the wizard's fields are filled from the start.
    FFrameFilter->Changed();
}

TfrmMassEditBASE* TfmMassEdit::CurrentFrame() const
{
    return FCurrentFrameIndex >= 0 && FCurrentFrameIndex < int(FFrames.size()) ? FFrames[size_t(FCurrentFrameIndex)]
                                                                               : nullptr;
}

void TfmMassEdit::ShowCurrentFrame()
{
    pnlPages->setCurrentIndex(FCurrentFrameIndex);
    btnPrevious->setVisible(FCurrentFrameIndex > 0);
    // Next ends at page 3 because pages 4 and 5 are each the last of their road; there the Execute
    // button takes its place.
    btnNext->setVisible(FCurrentFrameIndex < 4);
    btnApply->setVisible(FCurrentFrameIndex >= 4);
}

void TfmMassEdit::AdjustWizardSize()
{
    if (FCurrentFrameIndex == 3) {
        // Takes the larger of the present and the needed size, so a window the user has widened to
        // 1000 keeps that width here, while one of 720 grows to 867.
        resize(std::max(width(), 867), std::max(height(), 650));
        QWidget* grid = FDisposalsAllocationScreen ? static_cast<QWidget*>(FFrameMassEditSelectionGrid->gridDisposal)
                                                   : FFrameMassEditSelectionGrid->gridAssets;
        grid->setFocus();
    } else if (FCurrentFrameIndex == 4) {
        resize(std::max(width(), 915), std::max(height(), 670));
        FFrameMassEditDisposalsAllocationScreen->DBGrid1->setFocus();
    } else if (FCurrentFrameIndex == 2) {
        // Page 2 is the exception: it has few controls and sets a fixed size, smaller or larger
        // than before.
        resize(850, 350);
    } else {
        resize(std::max(width(), 720), std::max(height(), 420));
    }
}

// Keeps the user from moving on, starting again or cancelling while a change runs, which matters
// because ApplyChange handles window events during the run.
void TfmMassEdit::EnableWizardButtons(bool enabled)
{
    for (QPushButton* b : {btnCancel, btnApply, btnPrevious, btnNext})
        b->setEnabled(enabled);
}

// Leaves page 0 only with a backup, then lets the page finish, picks the next page and prepares
// it. The page is changed before ApplyFirstTimeThruWizard is called, so the call reaches the new
// page and not the old one.
void TfmMassEdit::btnNextClick()
{
    // A backup made by hand on this visit has set FSaveBackup and is enough; otherwise the
    // automatic one is made now.
    if (FCurrentFrameIndex == 0 && !FFrameBackup->FSaveBackup) {
        btnNext->setEnabled(false);
        pnlPages->setEnabled(false);
        const auto& backup = MassEditServices().SaveBackup;
        // An unset callback counts the same as a failed backup, and the wizard stays on page 0.
        const bool made = backup && backup();
        btnNext->setEnabled(true);
        pnlPages->setEnabled(true);
        // Nothing is changed without a backup that was made and checked.
        if (!made)
            return;
    }
    CurrentFrame()->DoBeforeNext();
    if (FCurrentFrameIndex == 3) {
        // The selection noted for an earlier allocation is dropped before the allocation page is
        // prepared. btnPreviousClick restores picks only when this array has content.
        if (FDisposalsAllocationScreen)
            SelectedGridArray.clear();
        // Page 4 shares amounts out over disposed assets and has no use for other edits, which go
        // on to page 5.
        FCurrentFrameIndex = FDisposalsAllocationScreen ? 4 : 5;
    } else if (FCurrentFrameIndex < 5) {
        ++FCurrentFrameIndex;
    }
    ShowCurrentFrame();
    CurrentFrame()->ApplyFirstTimeThruWizard(FFirstTimeThruWizard);
    AdjustWizardSize();
}

void TfmMassEdit::btnPreviousClick()
{
    if (FCurrentFrameIndex == 0)
        return;
    CurrentFrame()->DoBeforePrevious();
    // The mirror of the jump in btnNextClick: an ordinary edit goes from 5 to 3, and a disposal
    // goes from 4 to 3 by the plain step.
    if (FCurrentFrameIndex == 5 && !FDisposalsAllocationScreen)
        FCurrentFrameIndex = 3;
    else
        --FCurrentFrameIndex;
    ShowCurrentFrame();
    AdjustWizardSize();
    {
        // True just while the page is prepared. The selection page reads it to keep its range,
        // sort and book, and the local object clears it even if preparing the page throws.
        FGoingBack = true;
        struct Reset
        {
            bool& flag;
            ~Reset() { flag = false; }
        } reset{FGoingBack};
        CurrentFrame()->ApplyFirstTimeThruWizard(FFirstTimeThruWizard);
    }
    // The picks come back by asset ID: a row number would name another asset once the
    // list is read again.
    if (!SelectedGridArray.empty() && FCurrentFrameIndex == 3)
        FFrameMassEditSelectionGrid->SelectDisposalIDs(SelectedDisposalIDs);
}

void TfmMassEdit::btnApplyClick()
{
    bool apply = true;
    if (FDisposalsAllocationScreen) {
        // The allocation page's remainders are kept in cents. Any remainder, above or below zero,
        // asks first, and an answer other than Yes leaves the wizard open on the same page.
        if ((FUnallocatedCentsSalePrice != 0 || FUnallocatedCentsSaleExpense != 0) &&
            MessageService().MessageBox(QStringLiteral("Unallocated values do not equal 0.\r\nAre you sure you want to proceed?"),
                                        QStringLiteral("Allocation Warning"), MB_YESNO | MB_ICONWARNING) != IDYES)
            return;
    } else {
        apply = MessageService().MessageBox(
                    QStringLiteral("These changes CANNOT be undone! Are you sure you wish to apply the changes?"),
                    QStringLiteral("Are you sure?"), MB_YESNO | MB_ICONQUESTION) == IDYES;
    }
    // Set to 0 first, so a run that fails does not leave the count of an earlier round behind.
    LastChangedCount = 0;
    if (apply) {
        EnableWizardButtons(false);
        // Gives the buttons back at the end of the block on each way out, the return after an
        // error included, so the wizard stays usable.
        struct Enable
        {
            TfmMassEdit* w;
            ~Enable() { w->EnableWizardButtons(true); }
        } enableAgain{this};
        try {
            if (FDisposalsAllocationScreen) {
                // The date has to be in FDispDate before the allocation page applies the disposal;
                // today stands in when there is no disposal editor.
                FDispDate = FFrameMassEditDisposalDate ? FFrameMassEditDisposalDate->NewDate() : QDate::currentDate();
                LastChangedCount = FFrameMassEditDisposalsAllocationScreen->ApplyChange(ProgressBar);
                ShowInfoMessage(QStringLiteral("Mass edit is complete."));
            } else {
                // Lets the window repaint where the question box stood before the change begins.
                repaint();
                QApplication::processEvents();
                LastChangedCount =
                    FFrameSelectField->ApplyChange(FFrameMassEditSelectionGrid->SelectedAssets(), ProgressBar);
            }
        } catch (const std::exception& e) {
            WriteLog(QStringLiteral("TfmMassEdit.btnApplyClick ERROR : ") + messageOf(e));
            ShowAppMessage(QStringLiteral("The mass edit stopped: ") + messageOf(e) +
                               QStringLiteral("\rNo asset was changed."),
                           MB_ICONERROR);
            return;
        }
    }
    if (!FDisposalsAllocationScreen && FFrameEnd->bxckVerifyData->isChecked() && MassEditServices().VerifyData)
        MassEditServices().VerifyData();
    FDoVerifyData = FFrameEnd->bxckPerformAnother->isChecked();
    // Another round is offered to ordinary edits and not to disposals. It starts at page 0 with
    // the backup page reset, so a fresh backup is needed, and FFirstTimeThruWizard turned off
    // makes page 2 show its warning. The dialog stays open, so FormClose has not run and the
    // original filter is still kept for the end.
    if (FDoVerifyData && !FDisposalsAllocationScreen) {
        FFirstTimeThruWizard = false;
        FFrameBackup->Reset();
        FCurrentFrameIndex = 0;
        ShowCurrentFrame();
        AdjustWizardSize();
        return;
    }
    accept();
}

void TfmMassEdit::btnCancelClick()
{
    reject();
}

void TfmMassEdit::btnAbortClick()
{
    FFrameSelectField->AbortApplyChange();
}

// Accept, reject and the window's close button all end here, which makes it the one place for
// restoring the asset table. m_closed keeps FormClose to a single run if done is called twice.
void TfmMassEdit::done(int result)
{
    if (!m_closed) {
        m_closed = true;
        FormClose();
    }
    QDialog::done(result);
}

void TfmMassEdit::FormClose()
{
    tdb::Table& a = m_data.absTblAssets;
    if (!a.Active())
        return;
    // The asset table gets back the filter and row it had, whichever way the wizard ends.
    try {
        TBusyCursor busy;
        if (MassEditServices().DisplayStatus)
            MassEditServices().DisplayStatus(QStringLiteral("Loading data..."));
        // The filter goes back before the row, because the wizard's own filter might hide the row
        // to return to. Text and switch are restored separately, since a table can hold a filter
        // text without using it.
        a.SetFiltered(false);
        a.Filter = FFilterStr;
        a.SetFiltered(FWasFiltered);
        // The noted bookmark may be empty, when the table was closed at the start, or may no
        // longer name a record; then the table stays where it is.
        if (FWhichRecord && a.BookmarkValid(FWhichRecord))
            a.GotoBookmark(FWhichRecord);
    } catch (const std::exception& e) {
        // The error goes to the log alone, so that the dialog still closes.
        WriteLog(QStringLiteral("TfmMassEdit.FormClose ERROR : ") + messageOf(e));
    }
}
