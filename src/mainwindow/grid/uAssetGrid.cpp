// The asset grid page: its controls, the binding to the asset query with the columns'
// display texts and footer sums, the selected asset with its deferred focusing, the
// search, expand and collapse, and the record count.
#include "mainwindow/grid/uAssetGrid.h"

#include "app/uConstants.h"
#include "engine/uOzraConst.h"
#include "mainwindow/asset/uBookExits.h"
#include "mainwindow/uNewMain.h"
#include "platform/data/DataSource.h"
#include "platform/data/Database.h"
#include "platform/data/Field.h"
#include "platform/data/Query.h"
#include "platform/data/Table.h"
#include "platform/widgets/DBEditors.h"
#include "platform/widgets/DateEdit.h"
#include "store/uTraceLog.h"
#include "store/uAppData.h"
#include "store/uFormatFloat.h"
#include "store/uMiscUtils.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QAbstractItemView>
#include <QDateEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Suffixes that tie a column to one of six books. The helpers below build or split column names
// from this list, so a book whose suffix is absent here gets no life, basis or rate text, no
// column dependencies and no exclusion from the footer sums.
const char* const kBookSuffixes[] = {"TAX", "AMT", "FIN", "ACE", "ST", "OT"};

// Maps a query field to the grid's column type, which decides more than layout: footer sums, "$"
// removal and the per-book display texts apply to Float columns. A field of an unlisted type
// counts as Float once it has a display format and as Text without one, so giving such a field a
// format also makes it eligible for a sum.
tgrid::ColumnType columnTypeOf(const tdb::Field& f)
{
    using tdb::FieldType;
    switch (f.DataType()) {
    case FieldType::String:
    case FieldType::Memo: return tgrid::ColumnType::Text;
    case FieldType::Integer:
    case FieldType::SmallInt:
    case FieldType::Word:
    case FieldType::Byte:
    case FieldType::LargeInt:
    case FieldType::AutoInc: return tgrid::ColumnType::Integer;
    case FieldType::Boolean: return tgrid::ColumnType::Boolean;
    case FieldType::Float:
    case FieldType::Currency: return tgrid::ColumnType::Float;
    case FieldType::Date:
    case FieldType::DateTime: return tgrid::ColumnType::Date;
    default:
        // Computed sums have no declared type; they are money.
        return f.DisplayFormat.isEmpty() ? tgrid::ColumnType::Text : tgrid::ColumnType::Float;
    }
}

// The columns that get no footer sum: lives, percentages, rates, switch lives and the
// accumulated depreciation before the year.
bool excludedFromSums(const QString& field)
{
    // The comparison is on the whole lowercased name, not on a prefix: "LIFE_TAX" becomes
    // "life_tax" and is excluded, while a name with further letters after the suffix is not.
    // EXTLIFE has no underscore before its suffix, hence its separate test.
    const QString f = field.toLower();
    for (const char* b : kBookSuffixes) {
        const QString s = QString::fromLatin1(b).toLower();
        for (const char* stem : {"life_", "bus_", "inv_", "rate1_", "rate2_", "syrate_", "syrat2_", "accum_"})
            if (f == QString::fromLatin1(stem) + s)
                return true;
        if (f == QStringLiteral("extlife") + s)
            return true;
    }
    return false;
}

// The display format of an asset-table float field as the asset editors show it, for a
// field whose own format is empty: percentages and the switch year as their editors
// show them, year-like codes without decimals, every other float as money.
QString assetTableFormat(const QString& field)
{
    // Uppercasing makes the match independent of how the query spells the name. For example
    // "bus_amt" becomes "BUS_AMT" and takes "##0.00%", "SYEAR_AMT" takes "####0", and a name that
    // fits no case falls through to "#,##0.00".
    const QString f = field.toUpper();
    for (const char* b : kBookSuffixes) {
        const QString x = QString::fromLatin1(b);
        if (f == QStringLiteral("BUS_") + x || f == QStringLiteral("INV_") + x)
            return QStringLiteral("##0.00%");
        // An empty method is passed because this is the format of the whole column. The picture
        // that depends on the row's own method is chosen later, in DisplayText.
        if (f == QStringLiteral("LIFE_") + x)
            return TBookExits::LifeDisplayFormat(QString());
        if (f == QStringLiteral("SYEAR_") + x)
            return QStringLiteral("####0");
        if (f == QStringLiteral("EXTLIFE") + x)
            return QStringLiteral("0");
    }
    if (f == QLatin1String("FISCALYR"))
        return QStringLiteral("0");
    return QStringLiteral("#,##0.00");
}

// The grid's format of a float column: its own (or its asset-table namesake's) format
// without "$", or the asset table's format of that field when none is set.
QString gridFormat(const QString& field, const QString& own)
{
    // Works on a copy, so the field keeps its "$". "$#,##0.00" becomes "#,##0.00"; a format that
    // was empty, or consists of "$" and blanks, is blank after the removal and falls back to the
    // asset table's format for that name. Running the result through again changes nothing, which
    // lets ApplyGridFormats be repeated.
    QString format = own;
    format.remove(QLatin1Char('$'));
    return format.trimmed().isEmpty() ? assetTableFormat(field) : format;
}

// Splits a column name into stem and book. "Life_Tax" with the stem "LIFE_" gives "TAX"; a name
// with another stem, or with a rest that is not a listed suffix, gives an empty string, which
// callers read as "not a column of this kind".
QString bookOf(const QString& field, const QString& stem)
{
    if (!field.startsWith(stem, Qt::CaseInsensitive))
        return QString();
    const QString rest = field.mid(stem.size()).toUpper();
    for (const char* b : kBookSuffixes)
        if (rest == QLatin1String(b))
            return rest;
    return QString();
}

} // namespace

// ---- the check combo

TCheckCombo::TCheckCombo(QWidget* parent) : QWidget(parent)
{
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    m_button = new QToolButton(this);
    m_button->setObjectName(QStringLiteral("cbMultiSelButton"));
    m_button->setPopupMode(QToolButton::InstantPopup);
    m_button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_button->setMinimumWidth(120);
    m_menu = new QMenu(m_button);
    m_button->setMenu(m_menu);
    box->addWidget(m_button);
    // The button and the menu share one event filter: the button's focus events become entered()
    // and left(), and the menu's clicks and Space key are turned into checks.
    m_button->installEventFilter(this);
    // A click on a value checks it and leaves the list open for the next one.
    m_menu->installEventFilter(this);
    connect(m_menu, &QMenu::aboutToHide, this, [this] { emit closedUp(); });
}

// The actions and the short texts are parallel lists matched by index, so they must be emptied
// together; otherwise DisplayText would pair new actions with old short texts.
void TCheckCombo::Clear()
{
    m_menu->clear();
    m_short.clear();
    refreshText();
}

// Adds the full text to the menu and the short text at the same index of m_short. Two signals
// report a check: toggled also fires for SetChecked and drives changed(), while triggered drives
// picked(). On a user's check Qt emits toggled first, so changed() arrives before picked(). Both
// are held back while m_updating is above zero.
void TCheckCombo::AddItem(const QString& text, const QString& shortText)
{
    QAction* a = m_menu->addAction(text);
    a->setCheckable(true);
    m_short << shortText;
    connect(a, &QAction::toggled, this, [this] {
        refreshText();
        if (m_updating == 0)
            emit changed();
    });
    // Only the user's own checks (a click or a key in the list), not those set by code.
    connect(a, &QAction::triggered, this, [this] {
        if (m_updating == 0)
            emit picked();
    });
    refreshText();
}

int TCheckCombo::Count() const { return int(m_menu->actions().size()); }
// QList::value returns a null action for an index out of range, so a bad index gives an empty text
// here, false in Checked and no effect in SetChecked.
QString TCheckCombo::ItemText(int i) const { return m_menu->actions().value(i) ? m_menu->actions()[i]->text() : QString(); }
bool TCheckCombo::Checked(int i) const { return m_menu->actions().value(i) && m_menu->actions()[i]->isChecked(); }
void TCheckCombo::SetChecked(int i, bool on)
{
    if (QAction* a = m_menu->actions().value(i))
        a->setChecked(on);
}

QStringList TCheckCombo::CheckedTexts() const
{
    QStringList out;
    for (QAction* a : m_menu->actions())
        if (a->isChecked())
            out << a->text();
    return out;
}

// The button's caption: the short texts of the checked items in list order, joined by ", ".
// CheckedTexts returns the full texts instead, so the two lists are not interchangeable.
QString TCheckCombo::DisplayText() const
{
    QStringList out;
    const auto actions = m_menu->actions();
    for (int i = 0; i < actions.size(); ++i)
        if (actions[i]->isChecked())
            out << m_short.value(i);
    return out.join(QStringLiteral(", "));
}

// The counter lets updates nest, and the guard keeps an unmatched call from taking it below zero.
// No changed() is sent for checks made during the update; a caller that wants them applied has to
// do so itself.
void TCheckCombo::EndUpdate()
{
    if (m_updating > 0)
        --m_updating;
    refreshText();
}

void TCheckCombo::refreshText()
{
    m_button->setText(DisplayText());
}

// Handles the menu's clicks before QMenu sees them. Triggering the action here and returning true
// swallows the event, so QMenu does not close the list. Other events, and clicks beside an enabled
// checkable item, go on to normal handling.
bool TCheckCombo::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_menu) {
        QAction* a = nullptr;
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() == Qt::LeftButton)
                a = m_menu->actionAt(me->position().toPoint());
        } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
            a = m_menu->activeAction();
        }
        if (a && a->isCheckable() && a->isEnabled()) {
            a->trigger();
            return true;
        }
    }
    if (watched == m_button) {
        // Opening the menu can take the focus from the button. That is not leaving the control, so
        // left() is sent only when the menu is not visible; closing the menu is reported by
        // closedUp() instead.
        if (event->type() == QEvent::FocusIn)
            emit entered();
        else if (event->type() == QEvent::FocusOut && !m_menu->isVisible())
            emit left();
    }
    return QWidget::eventFilter(watched, event);
}

// ---- the page

TAssetGrid::TAssetGrid(TNewMain& main, QWidget* parent) : QWidget(parent), m_main(main)
{
    setObjectName(QStringLiteral("AssetGridPage"));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    createTopPanel();
    box->addWidget(m_tbrGrid);

    m_cxGrid = new tgrid::GridView(this);
    m_cxGrid->setObjectName(QStringLiteral("cxGrid"));
    m_cxGrid->Tree()->setObjectName(QStringLiteral("cxGridDBTableView1"));
    box->addWidget(m_cxGrid, 1);
    createBottomToolbar();
    box->addWidget(m_tbrRange);

    // Display texts are made on request from the row's values, not stored, so DisplayText runs for
    // the cells the grid asks about and must stay cheap and free of side effects.
    m_cxGrid->Model()->OnGetText = [this](const tgrid::GridModel&, int pos, int column, const QVariant& value,
                                          QString& text) { return DisplayText(pos, column, value, text); };
    m_cxGrid->OnGetFooterColor = [this](int level) {
        // A footer of group level 1 and deeper takes cxStyle6, the whole view's cxStyle7.
        const tgrid::GridStyles& s = m_cxGrid->Styles;
        return level < 0 ? s.viewFooter : level > 0 ? s.deepFooters : s.groupRows;
    };
    // Builds the caption of a group footer by walking from group g up to its outermost parent and
    // prepending each value, so the outer group comes first. A group "IT" inside "Plant" reads
    // "Plant : IT Total". A negative g stands for the footer of the whole view.
    m_cxGrid->FooterCaption = [](const tgrid::GridView& grid, int g) {
        if (g < 0)
            return QStringLiteral("Grand Total");
        const tgrid::GridModel* m = grid.Model();
        QStringList parts;
        for (int p = g; p >= 0; p = m->GroupParent(p))
            parts.prepend(m->DefaultText(m->ColumnIndex(m->Grouping().value(m->GroupLevel(p))), m->GroupValue(p)));
        return parts.join(QStringLiteral(" : ")) + QStringLiteral(" Total");
    };
    // Returning false leaves the cell to the grid's own painting, which happens for other columns,
    // when the AssetHasTasks hook is unset, and for assets without tasks. Returning true means the
    // cell is finished. The mark is 12 pixels wide and 4 less than the row in height, but at least
    // 4: a row of 20 gives 16.
    m_cxGrid->OnCustomDrawCell = [this](QPainter* painter, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) {
        const tgrid::GridModel* m = m_cxGrid->Model();
        if (!AssetHasTasks || m->Column(index.column()).name.compare(QLatin1String("ImageTask"), Qt::CaseInsensitive) != 0)
            return false;
        const int pos = m->PositionOfIndex(index);
        const QString id = m->Value(pos, m->ColumnIndex(QStringLiteral("ASSET_ID"))).toString();
        if (!AssetHasTasks(id))
            return false;
        painter->fillRect(option.rect, Qt::white);
        const QRect mark(option.rect.left() + 1, option.rect.top() + 1, 12, std::max(4, option.rect.height() - 4));
        painter->fillRect(mark, QColor(230, 160, 40));
        return true;
    };
    connect(m_cxGrid, &tgrid::GridView::filterChanged, this, [this] { cxFilterChanged(); });
    // The grid leads and the asset query follows: a new focused row moves the query's current
    // record. The opposite direction, a change in the query that reloads the grid, is connected in
    // BindToAssets.
    connect(m_cxGrid, &tgrid::GridView::focusedRowChanged, this, [this] { syncAssetQuery(); });
    connect(m_cxGrid, &tgrid::GridView::columnMoved, this, [this] { m_main.SetGridModified(true); });
    connect(m_cxGrid, &tgrid::GridView::columnResized, this, [this] { m_main.SetGridModified(true); });
    connect(m_cxGrid, &tgrid::GridView::cellDoubleClicked, this, [this] { emit assetDoubleClicked(); });
    connect(m_cxGrid, &tgrid::GridView::cellClicked, this, [this](const QModelIndex& i) { cxGridDBTableView1CellClick(i); });
    // The search query fixes its row order from the view's grouping and sorting when it is opened.
    // A header click can change that order, so the open search is closed and the next one is built
    // anew.
    connect(m_cxGrid->Tree()->header(), &QHeaderView::sectionClicked, this, [this] { CloseSearch(); });

    // The three timers are single-shot with a delay of 250 ms. Starting one that is already
    // running restarts its delay, so a quick series of requests ends in one timeout.
    m_GroupSelect = new QTimer(this);
    m_GroupSelect->setObjectName(QStringLiteral("GroupSelect"));
    m_GroupSelect->setInterval(250);
    m_GroupSelect->setSingleShot(true);
    connect(m_GroupSelect, &QTimer::timeout, this, [this] { GroupSelectTimer(); });
    m_ViewSelect = new QTimer(this);
    m_ViewSelect->setObjectName(QStringLiteral("ViewSelect"));
    m_ViewSelect->setInterval(250);
    m_ViewSelect->setSingleShot(true);
    connect(m_ViewSelect, &QTimer::timeout, this, [this] { ViewSelectTimer(); });
    m_cxRecordFocus = new QTimer(this);
    m_cxRecordFocus->setObjectName(QStringLiteral("cxRecordFocus"));
    m_cxRecordFocus->setInterval(250);
    m_cxRecordFocus->setSingleShot(true);
    // Tries the remembered asset again. SetSeekAsset starts this timer once more if the grid is
    // still frozen or held, so the attempt repeats at each interval until the grid is free. With
    // the company closed the chain ends.
    connect(m_cxRecordFocus, &QTimer::timeout, this, [this] {
        m_cxRecordFocus->stop();
        if (companyOpen())
            SetSeekAsset(m_SeekAsset);
    });
}

TAssetGrid::~TAssetGrid() = default;

void TAssetGrid::createTopPanel()
{
    m_tbrGrid = new QWidget(this);
    m_tbrGrid->setObjectName(QStringLiteral("tbrGrid"));
    auto* row = new QHBoxLayout(m_tbrGrid);
    row->setContentsMargins(4, 2, 4, 2);
    auto* lblView = new QLabel(QStringLiteral("Select View:"), m_tbrGrid);
    m_cbView = new QComboBox(m_tbrGrid);
    m_cbView->setObjectName(QStringLiteral("cbView"));
    m_cbView->setMaxVisibleItems(25);
    m_cbView->setMinimumWidth(118);
    m_btnConfView = new QPushButton(QStringLiteral("Customize View"), m_tbrGrid);
    m_btnConfView->setObjectName(QStringLiteral("btnConfView"));
    m_btnReorder = new QPushButton(QStringLiteral("Re-order"), m_tbrGrid);
    m_btnReorder->setObjectName(QStringLiteral("btnReorder"));
    m_btnReorder->setToolTip(QStringLiteral("Re-order List of Views"));
    // ---- grid config
    connect(m_btnConfView, &QPushButton::clicked, this, [this] { btnConfViewClick(m_btnConfView); });
    connect(m_btnReorder, &QPushButton::clicked, this, [this] { btnReorderClick(); });
    // ---- end grid config
    auto* lblGroup1 = new QLabel(QStringLiteral("Sub-Total By:"), m_tbrGrid);
    m_cbGroup1 = new QComboBox(m_tbrGrid);
    m_cbGroup1->setObjectName(QStringLiteral("cbGroup1"));
    m_cbGroup1->setMinimumWidth(82);
    auto* lblGroup2 = new QLabel(QStringLiteral(" and:"), m_tbrGrid);
    m_cbGroup2 = new QComboBox(m_tbrGrid);
    m_cbGroup2->setObjectName(QStringLiteral("cbGroup2"));
    m_cbGroup2->setMinimumWidth(80);
    // The second sub-total level starts disabled.
    m_cbGroup2->setEnabled(false);
    m_btnedtFind = new QLineEdit(m_tbrGrid);
    m_btnedtFind->setObjectName(QStringLiteral("btnedtFind"));
    m_btnedtFind->setPlaceholderText(QStringLiteral("Search"));
    m_btnedtFind->setMinimumWidth(60);
    QAction* find = m_btnedtFind->addAction(EditButtonIcon(style()),
                                            QLineEdit::TrailingPosition);
    find->setObjectName(QStringLiteral("btnedtFindButton"));
    find->setText(QStringLiteral("Search"));
    m_mtbExpandAll = new QToolButton(m_tbrGrid);
    m_mtbExpandAll->setObjectName(QStringLiteral("mtbExpandAll"));
    m_mtbExpandAll->setText(QStringLiteral("Expand All"));
    m_mtbExpandAll->setPopupMode(QToolButton::MenuButtonPopup);
    m_pmExpandCollapse = new QMenu(m_mtbExpandAll);
    m_pmExpandCollapse->setObjectName(QStringLiteral("pmExpandCollapse"));
    QAction* expand = m_pmExpandCollapse->addAction(QStringLiteral("Expand All"));
    expand->setObjectName(QStringLiteral("ExpandAll1"));
    QAction* collapse = m_pmExpandCollapse->addAction(QStringLiteral("Collapse All"));
    collapse->setObjectName(QStringLiteral("CollapseAll1"));
    m_mtbExpandAll->setMenu(m_pmExpandCollapse);

    // The row must fit a window of 1024 pixels, the size the program opens at.
    row->addWidget(lblView);
    row->addWidget(m_cbView);
    row->addWidget(m_btnConfView);
    row->addWidget(m_btnReorder);
    row->addSpacing(6);
    row->addWidget(lblGroup1);
    row->addWidget(m_cbGroup1);
    row->addWidget(lblGroup2);
    row->addWidget(m_cbGroup2);
    row->addSpacing(6);
    row->addWidget(m_btnedtFind, 1);
    row->addWidget(m_mtbExpandAll);
    // ---- grid io
    createExportButton(m_tbrGrid);
    row->addWidget(m_mtbExport);
    // ---- end grid io

    // Keeping the layout unchanged: expanding or collapsing is no change of the view.
    auto keep = [this](const std::function<void()>& f) {
        const bool modified = m_main.GridModified();
        f();
        m_main.m_fGridModified = modified;
    };
    connect(m_mtbExpandAll, &QToolButton::clicked, this, [this, keep] { keep([this] { m_cxGrid->ExpandAll(); }); });
    connect(expand, &QAction::triggered, this, [this, keep] { keep([this] { m_cxGrid->ExpandAll(); }); });
    connect(collapse, &QAction::triggered, this, [this, keep] { keep([this] { m_cxGrid->CollapseAll(); }); });
    connect(find, &QAction::triggered, this, [this] { btnedtFindClick(); });
    connect(m_btnedtFind, &QLineEdit::returnPressed, this, [this] { btnedtFindClick(); });
    // Typing ends the running search. Without this, Enter after a new text would step to the next
    // match of the old one, because btnedtFindClick takes an open qSearch as "continue".
    connect(m_btnedtFind, &QLineEdit::textChanged, this, [this] { CloseSearch(); });
    m_btnedtFind->installEventFilter(this);

    // The two signals differ: currentIndexChanged also fires when code changes the selection,
    // activated only when the user picks an entry. The user's pick also arrives if the same entry
    // is chosen again, which currentIndexChanged does not report.
    connect(m_cbView, &QComboBox::currentIndexChanged, this, [this] { cbViewChange(); });
    connect(m_cbView, &QComboBox::activated, this, [this] { cbViewSelEndOk(); });
    connect(m_cbGroup1, &QComboBox::activated, this, [this] { cbGroupSelEndOk(m_cbGroup1); });
    connect(m_cbGroup2, &QComboBox::activated, this, [this] { cbGroupSelEndOk(m_cbGroup2); });
}

void TAssetGrid::createBottomToolbar()
{
    m_tbrRange = new QWidget(this);
    m_tbrRange->setObjectName(QStringLiteral("tbrRange"));
    auto* row = new QHBoxLayout(m_tbrRange);
    row->setContentsMargins(4, 2, 4, 2);
    m_lblTotRecs = new QLabel(QStringLiteral("Total Records: "), m_tbrRange);
    m_lblTotRecs->setObjectName(QStringLiteral("lblTotRecs"));
    m_lblTotRecs->setMinimumWidth(110);
    auto* label23 = new QLabel(QStringLiteral("Filter 2:"), m_tbrRange);
    label23->setObjectName(QStringLiteral("Label23"));
    m_cbRangeMulti = new QComboBox(m_tbrRange);
    m_cbRangeMulti->setObjectName(QStringLiteral("cbRangeMulti"));
    m_cbRangeMulti->setProperty("helpContext", 520);
    // Each pair is the caption shown and the value kept as item data. Code that needs the column
    // must read the data, not the text: "Group" stands for "AGroup" and "GL Asset" for "GL_Asset".
    const std::pair<const char*, const char*> multi[] = {{"None", "None"},          {"Group", "AGroup"},
                                                         {"Location", "Location"},  {"Department", "Department"},
                                                         {"GL Asset", "GL_Asset"},  {"GL Accum", "GL_Accum"},
                                                         {"GL Expense", "GL_EXPENSE"}};
    for (const auto& [caption, value] : multi)
        m_cbRangeMulti->addItem(QString::fromLatin1(caption), QString::fromLatin1(value));
    m_cbMultiSel = new TCheckCombo(m_tbrRange);
    m_cbMultiSel->setObjectName(QStringLiteral("cbMultiSel"));
    // Starts disabled, in line with the first entry, "None", of the combo beside it.
    m_cbMultiSel->setEnabled(false);
    auto* label21 = new QLabel(QStringLiteral("Filter 1:"), m_tbrRange);
    label21->setObjectName(QStringLiteral("Label21"));
    m_cbRange = new QComboBox(m_tbrRange);
    m_cbRange->setObjectName(QStringLiteral("cbRange"));
    m_cbRange->setProperty("helpContext", 520);
    // As in the other filter, the second text is stored as item data. The entries are a mix of
    // text and date ranges, which is why the bar below holds both a pair of line edits and a pair
    // of date editors.
    const std::pair<const char*, const char*> range[] = {
        {"None", "None"},
        {"Asset ID", "Asset_ID"},
        {"Service Date", "SERV_DATE"},
        {"Acquired Date", "Acquired"},
        {"Disposal Date", "DISP_DATE"},
        {"User-Defined Date 1", "USERDEFDATE_LABEL"},
        {"User-Defined Date 2", "USERDEFDATE_LABEL2"},
        {"User-Defined Date 3", "USERDEFDATE_LABEL3"},
        {"User-Defined Date 4", "USERDEFDATE_LABEL4"},
        {"User-Defined Date 5", "USERDEFDATE_LABEL5"}};
    for (const auto& [caption, value] : range)
        m_cbRange->addItem(QString::fromLatin1(caption), QString::fromLatin1(value));
    auto* lblRFrom = new QLabel(QStringLiteral("From"), m_tbrRange);
    lblRFrom->setObjectName(QStringLiteral("lblRFrom"));
    m_edRFrom = new QLineEdit(m_tbrRange);
    m_edRFrom->setObjectName(QStringLiteral("edRFrom"));
    m_edtRFrom = new TDateEdit(m_tbrRange);
    m_edtRFrom->setObjectName(QStringLiteral("edtRFrom"));
    auto* lblRTo = new QLabel(QStringLiteral("To"), m_tbrRange);
    lblRTo->setObjectName(QStringLiteral("lblRTo"));
    m_edRTo = new QLineEdit(m_tbrRange);
    m_edRTo->setObjectName(QStringLiteral("edRTo"));
    m_edtRTo = new TDateEdit(m_tbrRange);
    m_edtRTo->setObjectName(QStringLiteral("edtRTo"));
    for (QDateEdit* e : {m_edtRFrom, m_edtRTo}) {
        e->setDisplayFormat(QStringLiteral("M/d/yyyy"));
        e->setCalendarPopup(true);
        e->setDate(QDate::currentDate());
    }
    // The casts are needed because the list mixes line edits and date editors, and a braced list
    // in a range-for must have a single element type.
    for (QWidget* e : {static_cast<QWidget*>(m_edRFrom), static_cast<QWidget*>(m_edRTo),
                       static_cast<QWidget*>(m_edtRFrom), static_cast<QWidget*>(m_edtRTo)}) {
        e->setEnabled(false);
        e->setMinimumWidth(84);
        e->setMaximumWidth(153);
    }
    // Text and date editors sit side by side in the layout after "From" and "To". The date pair
    // starts hidden, so the text pair is what shows at first.
    m_edtRFrom->hide();
    m_edtRTo->hide();
    m_cbIncDisp = new QCheckBox(QStringLiteral("Include Disposals"), m_tbrRange);
    m_cbIncDisp->setObjectName(QStringLiteral("cbIncDisp"));
    m_cbIncExpAssets = new QCheckBox(QStringLiteral("Include Expensed Assets"), m_tbrRange);
    m_cbIncExpAssets->setObjectName(QStringLiteral("cbIncExpAssets"));

    // The bar must fit a window of 1024 pixels, the size the program opens at.
    row->addWidget(m_lblTotRecs);
    row->addSpacing(4);
    row->addWidget(label23);
    row->addWidget(m_cbRangeMulti);
    row->addWidget(m_cbMultiSel);
    row->addSpacing(4);
    row->addWidget(label21);
    row->addWidget(m_cbRange);
    row->addWidget(lblRFrom);
    row->addWidget(m_edRFrom);
    row->addWidget(m_edtRFrom);
    row->addWidget(lblRTo);
    row->addWidget(m_edRTo);
    row->addWidget(m_edtRTo);
    row->addSpacing(4);
    // The two switches one above the other, so that the bar fits a narrow window.
    auto* switches = new QVBoxLayout;
    switches->setSpacing(0);
    switches->addWidget(m_cbIncDisp);
    switches->addWidget(m_cbIncExpAssets);
    row->addLayout(switches);
    row->addStretch(1);

    m_cbRangeMulti->installEventFilter(this);
    m_cbRange->installEventFilter(this);
    // activated and clicked report the user's own actions, not values set by code, so restoring a
    // filter from code does not run these handlers.
    connect(m_cbRange, &QComboBox::activated, this, [this] { cbRangeSelEndOk(m_cbRange); });
    connect(m_cbRangeMulti, &QComboBox::activated, this, [this] { cbRangeMultiSelEndOk(m_cbRangeMulti); });
    connect(m_cbIncDisp, &QCheckBox::clicked, this, [this] { cbIncDispClick(m_cbIncDisp); });
    connect(m_cbIncExpAssets, &QCheckBox::clicked, this, [this] { cbIncExpAssetsClick(m_cbIncExpAssets); });
    // editingFinished comes on Enter as well as on leaving the field, so edToExit can run twice
    // for one edit and has to cope with an unchanged value.
    for (QLineEdit* e : {m_edRFrom, m_edRTo})
        connect(e, &QLineEdit::editingFinished, this, [this, e] { edToExit(e); });
    for (QDateEdit* e : {m_edtRFrom, m_edtRTo})
        connect(e, &QDateEdit::editingFinished, this, [this, e] { edToExit(e); });
    // Tag is the "checks not yet applied" mark: 0 on entry, 1 after a change, and back to 0 once
    // edToExit has run. A user's check raises it through changed() and has it applied by picked()
    // straight away, so closing the list or leaving the control then finds 0 and does not apply
    // the same checks twice.
    connect(m_cbMultiSel, &TCheckCombo::entered, this, [this] { m_cbMultiSel->Tag = 0; });
    connect(m_cbMultiSel, &TCheckCombo::changed, this, [this] { m_cbMultiSel->Tag = 1; });
    // Each check the user makes is applied at once, so the grid shows what the list shows.
    connect(m_cbMultiSel, &TCheckCombo::picked, this, [this] {
        edToExit(m_cbMultiSel);
        m_cbMultiSel->Tag = 0;
    });
    connect(m_cbMultiSel, &TCheckCombo::closedUp, this, [this] {
        if (m_cbMultiSel->Tag == 1) {
            edToExit(m_cbMultiSel);
            m_cbMultiSel->Tag = 0;
        }
    });
    connect(m_cbMultiSel, &TCheckCombo::left, this, [this] {
        if (m_cbMultiSel->Tag == 1) {
            edToExit(m_cbMultiSel);
            m_cbMultiSel->Tag = 0;
        }
    });
}

// ---- state

bool TAssetGrid::companyOpen() const
{
    // The data object can be absent, so it is tested before its database. Methods that may run
    // with no company open rely on this check instead of using ZelqData() directly.
    TZelqData* d = ZelqData();
    return d && d->absCompanyDB.IsOpen();
}

bool TAssetGrid::dataActive() const
{
    // The order matters: company open, then a source bound, then rows loaded. Methods that read
    // rows test this first, so a signal that arrives during opening, closing or unbinding is
    // ignored.
    return companyOpen() && Bound() && m_cxGrid->Model()->Loaded();
}

bool TAssetGrid::Bound() const
{
    return m_cxGrid->Model()->HasSource();
}

void TAssetGrid::setFieldModified()
{
    m_main.m_fGridModified = true;
}

// ---- binding

tgrid::GridSource TAssetGrid::AssetsGridSource(TZelqData& d)
{
    // Takes over the asset query's own SQL, so its filters carry over to the grid. The text must
    // begin with "select a.*", because the row key is inserted there; any other text is replaced
    // by a plain select over tblAssets.
    QString sql = d.qAssetsRO.SQL();
    static const QRegularExpression lead(QStringLiteral("^\\s*select\\s+a\\.\\*"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (!lead.match(sql).hasMatch())
        sql = QStringLiteral("select a.* from tblAssets a");
    // The asset query's own select joins every asset's disposal sums at once; a block of
    // shown rows reads the sums of its own assets only.
    const bool assetsQuery = sql.compare(d.AssetsQuerySql(), Qt::CaseSensitive) == 0;
    QString rowSql = assetsQuery ? d.AssetsByAssetSql() : QString();
    // Adds the table's rowid as grid_rowid, the key by which the grid identifies rows.
    // keyToAssetID depends on this when it looks an asset up by rowid. An empty rowSql has nothing
    // to match and stays empty.
    sql.replace(lead, QStringLiteral("select a.rowid as grid_rowid, a.*"));
    rowSql.replace(lead, QStringLiteral("select a.rowid as grid_rowid, a.*"));

    std::vector<tgrid::ColumnDef> cols;
    // ImageTask goes in first whether or not the query has it; when the query does, the loop only
    // notes that and skips the field so the column is not defined twice.
    cols.push_back({QStringLiteral("ImageTask"), tgrid::ColumnType::Text, QString(), {}});
    bool hasTask = false, hasImage = false;
    if (d.qAssetsRO.Active()) {
        for (tdb::Field* f : d.qAssetsRO.Fields()) {
            const QString name = f->FieldName();
            if (name.compare(QLatin1String("ImageTask"), Qt::CaseInsensitive) == 0) {
                hasImage = true;
                continue;
            }
            if (name.compare(QLatin1String("asset_task"), Qt::CaseInsensitive) == 0)
                hasTask = true;
            tgrid::ColumnDef c{name, columnTypeOf(*f), f->DisplayFormat, {}};
            if (c.type == tgrid::ColumnType::Float) {
                // The format set on the asset table's field wins over the query field's. When both
                // are empty, gridFormat chooses by column name.
                tdb::Field* own = d.absTblAssets.Active() ? d.absTblAssets.FindField(name) : nullptr;
                c.displayFormat = gridFormat(name, own && !own->DisplayFormat.isEmpty() ? own->DisplayFormat
                                                                                         : f->DisplayFormat);
            }
            // DisplayText builds a life from the row's method and a basis from the row's bonus.
            // Declaring those columns here tells the grid that LIFE_TAX needs METHOD_TAX, and
            // BASIS_TAX needs Bonus_TAX, even if the user does not show them.
            for (const char* b : kBookSuffixes) {
                const QString book = QString::fromLatin1(b);
                if (name.compare(QStringLiteral("LIFE_") + book, Qt::CaseInsensitive) == 0)
                    c.dependsOn << QStringLiteral("METHOD_") + book;
                if (name.compare(QStringLiteral("BASIS_") + book, Qt::CaseInsensitive) == 0)
                    c.dependsOn << QStringLiteral("Bonus_") + book;
            }
            cols.push_back(c);
        }
    }
    // Puts an outer select around the query to supply whichever of asset_task and ImageTask it
    // lacks: the asset ID for the first, three blanks for the second. It captures the two flags by
    // reference, so it must be called after the loop over the fields has set them. The same
    // wrapping goes on both selects so that their columns agree.
    auto wrapped = [&](const QString& inner) {
        if (hasTask && hasImage)
            return inner;
        return QStringLiteral("select s.*") + (hasTask ? QString() : QStringLiteral(", s.ASSET_ID as asset_task")) +
               (hasImage ? QString() : QStringLiteral(", '   ' as ImageTask")) + QStringLiteral(" from (") + inner +
               QStringLiteral(") s");
    };
    if (!hasTask)
        cols.push_back({QStringLiteral("asset_task"), tgrid::ColumnType::Text, QString(), {}});
    // The Notes_Short column is bound by that name.
    tgrid::GridSource src;
    src.db = &d.absCompanyDB;
    src.selectSql = wrapped(sql);
    if (!rowSql.isEmpty())
        src.rowSql = wrapped(rowSql);
    src.keyName = QStringLiteral("grid_rowid");
    src.columns = std::move(cols);
    // The grid's rows are the asset query's: its keys, while they stand, are the grid's.
    if (assetsQuery) {
        TZelqData* data = &d;
        src.allKeys = [data](std::vector<qint64>& keys) { return data->qAssetsRO.KeysOfWholeTable(keys); };
    }
    return src;
}

// Requires an existing data object. The source is set first because the column calls after it
// address columns by name. All columns start hidden except the task marker, which is shown at the
// left, 30 wide and without a caption; it is also shown when the Tasks switch cannot be found.
void TAssetGrid::BindToAssets()
{
    TZelqData& d = *ZelqData();
    m_cxGrid->Model()->SetSource(AssetsGridSource(d));
    m_cxGrid->HideAllColumns();
    // The task marker as the Tasks switch on the toolbar has it.
    const auto* slider = findChild<QToolButton*>(QStringLiteral("SliderTasks"));
    m_cxGrid->SetColumnVisible(QStringLiteral("ImageTask"), !slider || slider->isChecked());
    m_cxGrid->SetColumnWidth(QStringLiteral("ImageTask"), 30);
    m_cxGrid->SetColumnPosition(QStringLiteral("ImageTask"), 0);
    m_cxGrid->SetColumnCaption(QStringLiteral("ImageTask"), QString());

    // The grid follows the asset query: a refresh of the query reloads it, keeping
    // the expanded groups and the focused row.
    m_source = std::make_unique<tdb::DataSource>(&d.qAssetsRO);
    connect(m_source.get(), &tdb::DataSource::dataSetChanged, this, [this] {
        if (dataActive())
            m_cxGrid->Refresh(true);
    });
}

// The link to the asset query goes first, so that no change signal can refresh the grid while it
// is being emptied. Clearing m_SeekAsset makes a record-focus timer that is still pending end
// without effect.
void TAssetGrid::Unbind()
{
    m_source.reset();
    CloseSearch();
    m_SeekAsset.clear();
    m_cxGrid->Model()->Clear();
    m_lblTotRecs->setText(QStringLiteral("Total Records: "));
}

// Builds the full list anew from the columns shown now, so it has to run again after columns are
// shown or hidden. The format's second section puts negatives in parentheses: -1234.5 appears as
// (1,234.50).
void TAssetGrid::updateSummaries()
{
    // Footer and group-footer sums on the money columns that are shown (a hidden column's
    // sum is never seen, and every sum costs a pass of SQL over the rows).
    tgrid::GridModel* m = m_cxGrid->Model();
    std::vector<tgrid::SummaryItem> items;
    for (const QString& name : m_cxGrid->ShownColumns()) {
        const int c = m->ColumnIndex(name);
        if (c < 0 || m->Column(c).type != tgrid::ColumnType::Float || excludedFromSums(name))
            continue;
        items.push_back({name, tgrid::SummaryKind::Sum, QStringLiteral("#,##0.00;(#,##0.00)")});
    }
    m->SetSummaries(items);
}

// ---- display texts and formats

bool TAssetGrid::DisplayText(int pos, int column, const QVariant& value, QString& text) const
{
    // Returns true with text filled in, or false to leave the cell to the grid's default text. The
    // tests go by column name, and the numeric ones apply to Float columns.
    const tgrid::GridModel* m = m_cxGrid->Model();
    const tgrid::ColumnDef& def = m->Column(column);
    const QString& name = def.name;
    if (name.compare(QLatin1String("NEW_USED"), Qt::CaseInsensitive) == 0) {
        // A null counts as zero here, so an empty value reads "Used", and in the TABLES column
        // "No".
        text = !value.isNull() && value.toInt() != 0 ? QStringLiteral("New") : QStringLiteral("Used");
        return true;
    }
    if (name.compare(QLatin1String("TABLES"), Qt::CaseInsensitive) == 0) {
        text = !value.isNull() && value.toInt() != 0 ? QStringLiteral("Yes") : QStringLiteral("No");
        return true;
    }
    if (def.type != tgrid::ColumnType::Float)
        return false;
    QString book = bookOf(name, QStringLiteral("LIFE_"));
    if (!book.isEmpty()) {
        // The column has one picture, the life picture of the asset editors.
        const QString method = m->Value(pos, m->ColumnIndex(QStringLiteral("METHOD_") + book)).toString();
        const double life = value.isNull() ? 0.0 : value.toDouble();
        text = FormatFloat(TBookExits::LifeDisplayFormat(method), life);
        return true;
    }
    book = bookOf(name, QStringLiteral("BASIS_"));
    if (!book.isEmpty()) {
        if (value.isNull())
            return false;
        // The column shows the basis after the bonus, not the stored basis: 1000.00 with a bonus
        // of 250.00 reads 750.00. A missing bonus counts as zero, while a missing basis keeps the
        // default text. The footer sum is defined on the column itself in updateSummaries,
        // separately from this text.
        const QVariant bonus = m->Value(pos, m->ColumnIndex(QStringLiteral("Bonus_") + book));
        const double net = value.toDouble() - (bonus.isNull() ? 0.0 : bonus.toDouble());
        text = FormatFloat(QStringLiteral("#,##0.00"), RoundToCents(net).ToDouble());
        return true;
    }
    for (const char* stem : {"RATE1_", "RATE2_", "SYRATE_", "SYRAT2_"}) {
        if (bookOf(name, QString::fromLatin1(stem)).isEmpty())
            continue;
        if (value.isNull())
            return false;
        // Rates are stored as fractions: 0.2 reads "20%". Fifteen significant digits hide the
        // binary remainder of the multiplication: 0.07 * 100 is slightly above 7 and would
        // otherwise print as 7.000000000000001.
        text = QString::number(value.toDouble() * 100.0, 'g', 15) + QLatin1Char('%');
        return true;
    }
    return false;
}

// Runs on a bound grid and changes pictures and alignments in place. An exception is logged and
// ends the run there, so formats set before it stay and the alignments after it are not applied.
void TAssetGrid::ApplyGridFormats()
{
    TZelqData& d = *ZelqData();
    if (!Bound())
        return;
    try {
        tgrid::GridModel* m = m_cxGrid->Model();
        // Money columns show their asset-table picture without "$". The pictures change
        // in place: the rows, the layout, the grouping and the focus stay as they are.
        for (int i = 0; i < m->ColumnCount(); ++i) {
            const tgrid::ColumnDef& c = m->Column(i);
            if (c.type != tgrid::ColumnType::Float)
                continue;
            // The asset table's format counts only if the field there is a Float with a format of
            // its own; otherwise the column's current format is passed through gridFormat again.
            tdb::Field* own = d.absTblAssets.Active() ? d.absTblAssets.FindField(c.name) : nullptr;
            m->SetDisplayFormat(i, gridFormat(c.name, own && own->DataType() == tdb::FieldType::Float &&
                                                              !own->DisplayFormat.isEmpty()
                                                          ? own->DisplayFormat
                                                          : c.displayFormat));
        }
        const auto rows = d.absCompanyDB.Rows(QStringLiteral("select FieldName, Alignment, TitleAlignment from GridColData"));
        auto align = [](int code) {
            // Code 1 centers, 2 aligns right, and every other value, including a null read as 0,
            // aligns left. The cells and the column header have separate codes.
            return code == 1 ? Qt::AlignHCenter : code == 2 ? Qt::AlignRight : Qt::AlignLeft;
        };
        for (const QVariantList& r : rows) {
            const QString name = columnName(r.value(0).toString());
            // GridColData may list fields that the bound query does not have; columnName returns
            // an empty string for them and the row is skipped.
            if (name.isEmpty())
                continue;
            m_cxGrid->SetColumnAlignment(name, align(r.value(1).toInt()));
            m_cxGrid->SetHeaderAlignment(name, align(r.value(2).toInt()));
        }
    } catch (const std::exception& e) {
        TraceLog(QStringLiteral("TNewMain.ApplyGridFormats ERROR : ") + QString::fromStdString(e.what()));
    }
}

QString TAssetGrid::columnName(const QString& fieldName) const
{
    const tgrid::GridModel* m = m_cxGrid->Model();
    const int c = m->ColumnIndex(fieldName);
    return c < 0 ? QString() : m->Column(c).name;
}

void TAssetGrid::bestFitAll()
{
    m_cxGrid->BestFit();
}

// Expanding and fitting widths may mark the view as changed, although the user changed nothing, so
// the flag is saved before and put back after. The groups are expanded before the fit, so that it
// is made on the opened rows.
void TAssetGrid::ExpandAndFit(bool keepGroupState)
{
    const bool modified = m_main.m_fGridModified;
    if (!keepGroupState)
        GroupState(true);
    m_cxGrid->ExpandAll();
    bestFitAll();
    m_main.m_fGridModified = modified;
}

// Maps a position in a fixed list to its column: 0 gives ASSET_ID, 8 gives GL_ACCUM, and -1 or 9
// gives an empty string. The bound of 9 must change together with the list.
QString TAssetGrid::IndexSelEndOk(int index)
{
    static const char* const fields[] = {"ASSET_ID", "DESCRIPT", "SERV_DATE", "LOCATION", "AGROUP",
                                         "TAX_CLASS", "GL_EXPENSE", "GL_ASSET", "GL_ACCUM"};
    return index >= 0 && index < 9 ? QString::fromLatin1(fields[index]) : QString();
}

QString TAssetGrid::ClearSortAndMap(int index)
{
    // Sorting of grouped columns stays: they are always ordered by their group.
    m_cxGrid->ClearSorting();
    return IndexSelEndOk(index);
}

// ---- the selected asset

QString TAssetGrid::keyToAssetID(qint64 key) const
{
    // A negative key means that no row is meant, which gives an empty ID.
    if (key < 0)
        return QString();
    const tgrid::GridModel* m = m_cxGrid->Model();
    const int pos = m->PositionOfKey(key);
    const int c = m->ColumnIndex(QStringLiteral("ASSET_ID"));
    // The grid's own row is read first. If the key has no position there, or the value is null,
    // the ID is fetched from the table by rowid, which works because the grid's key is that rowid.
    QVariant v = pos >= 0 ? m->Value(pos, c) : QVariant();
    if (v.isNull() && companyOpen())
        v = ZelqData()->absCompanyDB.ScalarValue(QStringLiteral("select ASSET_ID from tblAssets where rowid = ?"),
                                                 tdb::Params::Positional({key}));
    return v.toString();
}

qint64 TAssetGrid::assetIDToKey(const QString& assetID) const
{
    return m_cxGrid->Model()->FindKey(QStringLiteral("ASSET_ID"), assetID);
}

// An empty string covers no data, no focused asset and a failed read alike, so callers cannot tell
// these apart and should treat it as "nothing selected".
QString TAssetGrid::SelectedAssetID() const
{
    if (!dataActive())
        return QString();
    try {
        return keyToAssetID(m_cxGrid->FocusedKey());
    } catch (const std::exception&) {
        return QString();
    }
}

void TAssetGrid::SetSelectedAssetID(const QString& assetID)
{
    if (!ZelqData() || !dataActive())
        return;
    if (GotoAssetID(assetID))
        cxFilterChanged();
}

// Moves the focus to the asset and returns whether that worked; blank IDs, inactive data, assets
// not in the grid and exceptions all give false. Because focusing may touch the layout state, the
// modified flag is saved and restored. Success also moves the asset query, through the
// focusedRowChanged connection.
bool TAssetGrid::GotoAssetID(const QString& assetID)
{
    if (!dataActive() || assetID.trimmed().isEmpty())
        return false;
    const bool modified = m_main.m_fGridModified;
    bool found = false;
    try {
        const QModelIndex row = FindRowByKey(assetID.trimmed(), -1);
        if (row.isValid()) {
            m_cxGrid->FocusIndex(row);
            found = true;
        }
    } catch (const std::exception&) {
        found = false;
    }
    m_main.m_fGridModified = modified;
    return found && m_cxGrid->RecordCount() > 0;
}

// Two steps: asset ID to row key, then row key to view row at the given group level. An invalid
// index means the ID has no key in the grid, so callers have to test isValid before use.
QModelIndex TAssetGrid::FindRowByKey(const QString& assetID, int level)
{
    const qint64 key = assetIDToKey(assetID);
    if (key < 0)
        return QModelIndex();
    return m_cxGrid->RowOfKey(key, level);
}

// Remembers the asset and focuses it now, or later by timer if the grid is frozen or held. A
// second call before the timeout replaces the remembered ID, so the last request wins.
void TAssetGrid::SetSeekAsset(const QString& assetID)
{
    m_SeekAsset = assetID;
    if (m_cxGrid->IsFrozen() || m_main.GridHeld())
        m_cxRecordFocus->start();
    else
        CorrectFocusedRecord();
}

void TAssetGrid::CorrectFocusedRecord()
{
    if (m_SeekAsset.isEmpty())
        return;
    // The ID is copied and the member cleared before the move, so one request leads to one
    // attempt, and a call made from within the focusing finds nothing left to do.
    const QString id = m_SeekAsset;
    m_SeekAsset.clear();
    GotoAssetID(id);
}

void TAssetGrid::cxFilterChanged()
{
    // Runs on each filter change and after SetSelectedAssetID. The label's minimum width is the
    // text's width plus 8 pixels, but not below 110.
    if (!ZelqData() || !dataActive())
        return;
    const QString text = RecordCountText();
    m_lblTotRecs->setText(text);
    // The bar never squeezes the count: the label is at least as wide as its text.
    m_lblTotRecs->setMinimumWidth(std::max(110, m_lblTotRecs->fontMetrics().horizontalAdvance(text) + 8));
}

QString TAssetGrid::RecordCountText() const
{
    return QStringLiteral(" Total Records: ") + QString::number(m_cxGrid->RecordCount());
}

// The grid is bound to the asset query: the focused row is the query's current row,
// so that the query's scroll events follow the user's choice.
void TAssetGrid::syncAssetQuery()
{
    // m_syncing stops a nested call: Locate moves the query, whose change signals can refresh the
    // grid and report a focused row again while the first call is still running.
    if (!dataActive() || m_syncing)
        return;
    TZelqData& d = *ZelqData();
    const QString id = SelectedAssetID();
    if (id.isEmpty() || !d.qAssetsRO.Active())
        return;
    m_syncing = true;
    try {
        tdb::Field* f = d.qAssetsRO.FindField(QStringLiteral("ASSET_ID"));
        // The query is moved only if it is on another asset, compared without regard to case. This
        // saves the scroll events that a needless Locate would cause.
        if (f && f->AsString().compare(id, Qt::CaseInsensitive) != 0)
            d.qAssetsRO.Locate(QStringLiteral("ASSET_ID"), id, {.caseInsensitive = true});
    } catch (const std::exception& e) {
        TraceLog(QStringLiteral("TNewMain.syncAssetQuery ERROR : ") + QString::fromStdString(e.what()));
    }
    // Reached after a caught std::exception too, so a failed Locate does not leave the guard set
    // and block later synchronizing.
    m_syncing = false;
}

// ---- cell clicks

void TAssetGrid::cxGridDBTableView1CellClick(const QModelIndex& index)
{
    const tgrid::GridModel* m = m_cxGrid->Model();
    const int pos = m->PositionOfIndex(index);
    // A row without a position in the data has no asset to show, so the click is ignored.
    if (pos < 0)
        return;
    try {
        const QString id = m->Value(pos, m->ColumnIndex(QStringLiteral("ASSET_ID"))).toString();
        const QString column = m->Column(index.column()).name;
        // The popup hook is called for a click in every column. A Notes_Short cell with text
        // passes true and the full note, read from tblAssets because the grid holds the short
        // form; other cells pass false with an empty text.
        if (ShowNotesPopup) {
            const QString title = QStringLiteral("Notes (Asset_ID=") + id + QStringLiteral(", Description: ") +
                                  m->Value(pos, m->ColumnIndex(QStringLiteral("DESCRIPT"))).toString() + QLatin1Char(')');
            const QVariant shortNotes = m->Value(pos, index.column());
            if (column.compare(QLatin1String("Notes_Short"), Qt::CaseInsensitive) == 0 && !shortNotes.toString().isEmpty()) {
                const QVariant notes = ZelqData()->absCompanyDB.ScalarValue(
                    QStringLiteral("select NOTES from tblAssets where ASSET_ID = ? collate nocase"),
                    tdb::Params::Positional({id}));
                ShowNotesPopup(title, notes.toString(), true);
            } else {
                ShowNotesPopup(title, QString(), false);
            }
        }
        if (TaskMarkerClicked && column.compare(QLatin1String("ImageTask"), Qt::CaseInsensitive) == 0)
            TaskMarkerClicked(id);
        // Repaints the visible cells, so that the task marks drawn by OnCustomDrawCell reflect
        // what the click may have changed.
        m_cxGrid->Tree()->viewport()->update();
    } catch (const std::exception& e) {
        const QString text = QString::fromStdString(e.what());
        TraceLog(QStringLiteral("TNewMain.cxGridDBTableView1CellClick ERROR : ") + text);
        ShowAppMessage(text, MB_ICONERROR, true);
    }
}

// ---- search

void TAssetGrid::CloseSearch()
{
    // Closing qSearch is what ends a search: the next press of the search button then builds a new
    // query instead of stepping on. It does nothing when no data object exists or no search is
    // open.
    TZelqData* d = ZelqData();
    if (d && d->qSearch.Active())
        d->qSearch.Close();
}

// One handler starts a search and continues it; whether qSearch is open decides which. A new
// search turns the box's text into terms, builds the SQL over the shown text columns in the view's
// order, and goes to the first match. Later calls step to the next one. Errors are logged without
// a message.
void TAssetGrid::btnedtFindClick()
{
    TZelqData& d = *ZelqData();
    // Restores the cursor in its destructor, so that the early returns and exceptions below do not
    // leave the wait cursor on. Each setOverrideCursor needs exactly one restore, as Qt keeps them
    // on a stack.
    struct Cursor
    {
        ~Cursor() { QApplication::restoreOverrideCursor(); }
    };
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Cursor restore;
    if (!d.absTblAssets.Active() || !dataActive())
        return;
    try {
        // 2. The shown string columns of the asset table, right-most first.
        QStringList fields;
        const QStringList shown = m_cxGrid->ShownColumns();
        for (int i = shown.size() - 1; i >= 0; --i) {
            tdb::Field* f = d.absTblAssets.FindField(shown[i]);
            if (f && f->DataType() == tdb::FieldType::String)
                fields << f->FieldName();
        }
        m_main.m_StringFieldList = fields.join(QLatin1Char('+'));
        // 3. A new search.
        if (!d.qSearch.Active()) {
            if (fields.isEmpty() || m_btnedtFind->text().trimmed().isEmpty())
                return;
            QStringList terms;
            // Semicolons and line breaks separate terms, and text() returns a copy, so the box
            // keeps what was typed. A leading quote is dropped, and a closing one too if no other
            // quote remains: "Desk"; chair in the box gives the terms Desk and chair. Empty terms
            // are dropped, since an empty one would match every row.
            for (QString t : m_btnedtFind->text().replace(QLatin1Char(';'), QLatin1Char('\n')).split(QLatin1Char('\n'))) {
                t = tgrid::FoldCase(t.trimmed());
                if (t.startsWith(QLatin1Char('"')))
                    t.remove(0, 1);
                if (t.endsWith(QLatin1Char('"')) && t.indexOf(QLatin1Char('"')) == t.size() - 1)
                    t.chop(1);
                if (!t.isEmpty())
                    terms << t;
            }
            if (terms.isEmpty())
                return;
            // A NULL column must not hide the others' text from the search.
            QStringList parts;
            for (const QString& f : fields)
                parts << QStringLiteral("coalesce(") + tdb::QuoteIdent(f) + QStringLiteral(", '')");
            // GRIDFOLD on the columns is the counterpart of FoldCase on the terms; both sides must
            // be folded alike or differing case would hide matches.
            const QString hay = QStringLiteral("GRIDFOLD(") + parts.join(QStringLiteral(" || ")) + QLatin1Char(')');
            QStringList conds;
            // Each term becomes a numbered parameter, so its text needs no quoting in the SQL. Two
            // terms give conditions on :t0 and :t1 joined by "or", which means a row matches when
            // it contains either of them.
            for (int i = 0; i < terms.size(); ++i)
                conds << QStringLiteral("instr(") + hay + QStringLiteral(", :t%1) > 0").arg(i);
            // The rows in the view's order: grouped columns, then sorted columns.
            QStringList order;
            // Following the view's order makes successive matches run down the grid instead of
            // jumping about. Columns that the asset table lacks are left out of the order.
            for (const QString& g : m_cxGrid->Grouping())
                if (tdb::Field* f = d.absTblAssets.FindField(g))
                    order << tdb::QuoteIdent(f->FieldName());
            for (const tgrid::SortItem& s : m_cxGrid->Sort())
                if (tdb::Field* f = d.absTblAssets.FindField(s.column))
                    order << tdb::QuoteIdent(f->FieldName()) + (s.descending ? QStringLiteral(" desc") : QString());
            QString sql = QStringLiteral("select asset_id from tblassets where ") + conds.join(QStringLiteral(" or "));
            if (!order.isEmpty())
                sql += QStringLiteral(" order by ") + order.join(QStringLiteral(", "));
            // Must precede Open, because the SQL calls GRIDFOLD and the database has to know the
            // function by then.
            tgrid::RegisterSqlFunctions(d.absCompanyDB);
            d.qSearch.SetSQL(sql);
            for (int i = 0; i < terms.size(); ++i)
                d.qSearch.SetParam(QStringLiteral("t%1").arg(i), terms[i]);
            d.qSearch.Open();
            d.qSearch.First();
            // True means that rows matched but none could be focused in the grid, for example
            // because a filter hides them. An empty result gives false, as FindNextMatch has
            // already shown the message itself, so the user does not see it twice.
            if (FindNextMatch())
                ShowAppMessage(QStringLiteral("No matches found."), MB_ICONINFORMATION, true);
        } else {
            // 4. The next match.
            d.qSearch.Next();
            FindNextMatch();
        }
    } catch (const std::exception& e) {
        TraceLog(QStringLiteral("TNewMain.btnedtFindClick ERROR : ") + QString::fromStdString(e.what()));
    }
}

// Goes forward from the current search row to the first one that the grid can focus. Returns true
// only when it reached the end without finding such a row; false covers a match, an empty result
// and a closed search.
bool TAssetGrid::FindNextMatch()
{
    TZelqData& d = *ZelqData();
    if (!d.qSearch.Active())
        return false;
    if (d.qSearch.IsEmpty()) {
        ShowAppMessage(QStringLiteral("No matches found."), MB_ICONINFORMATION);
        return false;
    }
    // Stepping past the last match starts over: with three matches, the fourth step lands on the
    // first again.
    if (d.qSearch.Eof())
        d.qSearch.First();
    // The reference stays on the field while the cursor moves, so AsString gives the ID of the
    // current row in each pass.
    tdb::Field& id = d.qSearch.FieldAt(0);
    while (!d.qSearch.Eof()) {
        if (GotoAssetID(id.AsString()))
            return false;
        d.qSearch.Next();
    }
    return true;
}

// Serves the search box and the two filter combos. Apart from the Enter key, which is replaced by
// Tab, the events are looked at and then passed on, so the controls still do their usual work.
bool TAssetGrid::eventFilter(QObject* watched, QEvent* event)
{
    // Entering the search box selects its text.
    if (watched == m_btnedtFind && event->type() == QEvent::FocusIn)
        QTimer::singleShot(0, m_btnedtFind, &QLineEdit::selectAll);
    // Enter in either list combo moves on to the next field, as Tab does.
    if ((watched == m_cbRange || watched == m_cbRangeMulti) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        auto* combo = static_cast<QComboBox*>(watched);
        // With its list open, the combo needs Enter to accept the highlighted entry, so the key is
        // replaced only while the list is closed. Returning true keeps the original key press from
        // being handled as well.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !combo->view()->isVisible()) {
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QApplication::sendEvent(combo, &tab);
            return true;
        }
    }
    // Leaving the Filter 2 field applies checks made since (a history brought back).
    if (watched == m_cbRangeMulti && event->type() == QEvent::FocusOut && m_cbMultiSel->Tag == 1) {
        edToExit(m_cbRangeMulti);
        m_cbMultiSel->Tag = 0;
    }
    return QWidget::eventFilter(watched, event);
}
