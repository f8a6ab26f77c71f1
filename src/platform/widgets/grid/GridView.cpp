/*
 * Puts a tree, its cell delegate and a totals bar on top of GridModel, and turns clicks and caller
 * settings into model settings followed by a reload. The header owns the order, width and
 * visibility of the columns; callers name a column, and the name is resolved to the model's column
 * index, which is also the header's logical index. Sort, grouping and filter changes end in
 * Refresh, which reloads at once or, between BeginUpdate and EndUpdate, leaves one reload pending.
 * A reload can carry over the open groups, remembered by their values, and the focused row,
 * remembered by its key. Data rows are painted cell by cell through the delegate, group and footer
 * rows as one strip in drawRow.
 */
#include "GridView.h"

#include <QApplication>
#include <QHash>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace tgrid {

namespace {

// Upper bound on the leading rows BestFit measures, so its cost does not grow with the result; a
// wider text further down is cut off.
constexpr int kBestFitRows = 200;

} // namespace

// ---- tree

GridTreeView::GridTreeView(GridView* grid, QWidget* parent) : QTreeView(parent), m_grid(grid) {}

// Group and footer rows bypass the delegate, so OnCustomDrawCell is not asked about them.
void GridTreeView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    GridModel* m = m_grid->Model();
    const RowKind kind = m->KindOf(index);
    if (kind == RowKind::Data) {
        QTreeView::drawRow(painter, option, index);
        return;
    }
    const int g = m->GroupOfIndex(index);
    const int level = m->GroupLevel(g);
    const QHeaderView* h = header();
    // The strip runs from the first to the last visible column in visual order, because the user
    // can move columns and logical order says nothing about their place on screen.
    int first = -1, last = -1;
    for (int v = 0; v < h->count(); ++v) {
        const int l = h->logicalIndex(v);
        if (h->isSectionHidden(l))
            continue;
        if (first < 0)
            first = l;
        last = l;
    }
    if (first < 0)
        return;
    // Viewport positions include the horizontal scroll, so left can be negative.
    const int left = columnViewportPosition(first);
    const int right = columnViewportPosition(last) + columnWidth(last);
    const QRect row(left, option.rect.top(), right - left, option.rect.height());
    // The view paints its rows with one painter; the pen set below must not leak into the next
    // row.
    painter->save();
    if (kind == RowKind::Group) {
        // One indentation step per level plus one for the expander. With a step of 20, a level-1
        // row 300 wide keeps 40 for the branch and 260 for its text; the max keeps the width from
        // going negative when the columns are narrower than the branch.
        const int branch = indentation() * (level + 1);
        const QRect part(left + branch, row.top(), std::max(0, row.width() - branch), row.height());
        // Ids are compared instead of indexes because the current index may lie in another column
        // of the same row, and the id carries the row's kind and payload but no column.
        const bool current = currentIndex().isValid() && currentIndex().internalId() == index.internalId();
        painter->fillRect(row, m_grid->Styles.groupRows);
        if (current)
            painter->fillRect(part, option.palette.color(QPalette::Highlight).lighter(170));
        // Drawn after the background fill, which would otherwise cover the expander.
        drawBranches(painter, QRect(left, row.top(), branch, row.height()), index);
        painter->setPen(m_grid->Styles.text);
        painter->drawText(part.adjusted(4, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, m_grid->GroupRowText(g));
    } else {
        const int indent = indentation() * (level + 1);
        const QRect part(left + indent, row.top(), std::max(0, row.width() - indent), row.height());
        painter->fillRect(row, m_grid->Styles.groupRows);
        painter->fillRect(part, m_grid->FooterColor(level));
        painter->setPen(m_grid->Styles.text);
        const auto& items = m->Summaries();
        // Each sum sits in the cell of its own column and follows it when it is moved or resized;
        // items of unknown or hidden columns are skipped.
        for (int i = 0; i < int(items.size()); ++i) {
            const int c = m->ColumnIndex(items[i].column);
            if (c < 0 || h->isSectionHidden(c))
                continue;
            const QRect cell(columnViewportPosition(c), row.top(), columnWidth(c), row.height());
            painter->drawText(cell.adjusted(2, 0, -3, 0), int(m->SummaryAlignment(c) | Qt::AlignVCenter),
                              m->SummaryText(g, i));
        }
        const QString caption = m_grid->FooterCaptionText(g);
        const QFontMetrics fm(painter->font());
        // Centres the caption, or pins it 2 below the top edge when the font is taller than the
        // row: with top 100 and font height 16, a row of 24 gives 104, while a row of 10 gives 97
        // and so becomes 102.
        int top = part.top() + part.height() / 2 - fm.height() / 2;
        if (top < part.top())
            top = part.top() + 2;
        painter->drawText(QRect(part.left() + 2, top, part.width() - 2, fm.height()), Qt::AlignLeft | Qt::AlignTop,
                          caption);
    }
    painter->restore();
}

void GridTreeView::mousePressEvent(QMouseEvent* event)
{
    QTreeView::mousePressEvent(event);
}

// ---- delegate

GridDelegate::GridDelegate(GridView* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

// A hook that returns true has painted the whole cell, background included, and nothing more is
// drawn. Otherwise the stripe is filled here and the base class draws the content over it.
void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (m_grid->OnCustomDrawCell && m_grid->OnCustomDrawCell(painter, option, index))
        return;
    QStyleOptionViewItem opt(option);
    const int pos = m_grid->Model()->PositionOfIndex(index);
    // Stripes follow the position in the filtered order, so group and footer rows in between do
    // not count and the pattern runs on across groups. Selected cells are left to the base class,
    // which paints the highlight.
    if (!(opt.state & QStyle::State_Selected))
        painter->fillRect(opt.rect, pos % 2 == 0 ? m_grid->Styles.content : m_grid->Styles.evenRows);
    opt.palette.setColor(QPalette::Text, m_grid->Styles.text);
    QStyledItemDelegate::paint(painter, opt, index);
}

// ---- footer bar

GridFooterBar::GridFooterBar(GridView* grid) : QWidget(grid), m_grid(grid)
{
    setObjectName(QStringLiteral("footer"));
}

// The layout stretches the width, so just the height matters: one text line plus 8.
QSize GridFooterBar::sizeHint() const
{
    return QSize(100, fontMetrics().height() + 8);
}

void GridFooterBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), m_grid->FooterColor(-1));
    GridModel* m = m_grid->Model();
    GridTreeView* t = m_grid->Tree();
    const QHeaderView* h = t->header();
    // Shift from the tree's viewport to this bar, taken through their common ancestor, the grid.
    // It absorbs the tree's frame, so that the totals line up with the columns above.
    const int dx = t->viewport()->mapTo(m_grid, QPoint(0, 0)).x() - x();
    p.setPen(m_grid->Styles.text);
    // Sums exist after a load; the caption below is painted either way.
    if (m->Loaded()) {
        const auto& items = m->Summaries();
        for (int i = 0; i < int(items.size()); ++i) {
            const int c = m->ColumnIndex(items[i].column);
            if (c < 0 || h->isSectionHidden(c))
                continue;
            const QRect cell(dx + h->sectionViewportPosition(c), 0, h->sectionSize(c), height());
            // Group -1 stands for the whole view.
            p.drawText(cell.adjusted(2, 0, -3, 0), int(m->SummaryAlignment(c) | Qt::AlignVCenter),
                       m->SummaryText(-1, i));
        }
    }
    QFont bold = font();
    bold.setBold(true);
    p.setFont(bold);
    const QFontMetrics fm(bold);
    int top = height() / 2 - fm.height() / 2;
    if (top < 0)
        top = 2;
    // Painted last, over any sum in the leading columns. It is placed from dx and not from a
    // column, so it stays put while the sums scroll sideways.
    p.drawText(QRect(dx + 2, top, width(), fm.height()), Qt::AlignLeft | Qt::AlignTop, m_grid->FooterCaptionText(-1));
}

// ---- grid

GridView::GridView(QWidget* parent) : QWidget(parent)
{
    m_model = new GridModel(this);
    m_tree = new GridTreeView(this, this);
    m_tree->setObjectName(QStringLiteral("tree"));
    // Creates the tree's selection model, so it has to come before the currentChanged connection
    // at the end.
    m_tree->setModel(m_model);
    // Lets the tree take one row's height for all of them instead of asking for each row, which
    // would make a long result slow to lay out. Group and footer rows get the same height.
    m_tree->setUniformRowHeights(true);
    m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setAllColumnsShowFocus(true);
    // A flat list has no expanders; SetGrouping turns them on.
    m_tree->setRootIsDecorated(false);
    m_tree->setItemsExpandable(true);
    m_tree->setExpandsOnDoubleClick(true);
    m_tree->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_delegate = new GridDelegate(this);
    m_tree->setItemDelegate(m_delegate);
    QHeaderView* h = m_tree->header();
    h->setSectionsMovable(true);
    h->setSectionsClickable(true);
    h->setStretchLastSection(false);
    h->setSortIndicatorShown(false);
    h->setFirstSectionMovable(true);
    m_footer = new GridFooterBar(this);

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(m_tree, 1);
    box->addWidget(m_footer);

    connect(h, &QHeaderView::sectionClicked, this, &GridView::onSectionClicked);
    // The header also signals moves and resizes made from code. The footer must repaint for those
    // too, but m_applyingLayout keeps them from being reported as the user's changes.
    connect(h, &QHeaderView::sectionMoved, this, [this] {
        m_footer->update();
        if (!m_applyingLayout)
            emit columnMoved();
    });
    connect(h, &QHeaderView::sectionResized, this, [this] {
        m_footer->update();
        m_tree->viewport()->update();
        if (!m_applyingLayout)
            emit columnResized();
    });
    // The bar paints at the header's scrolled positions and has no scrolling of its own.
    connect(m_tree->horizontalScrollBar(), &QScrollBar::valueChanged, m_footer, qOverload<>(&QWidget::update));
    connect(m_tree, &QTreeView::clicked, this, &GridView::cellClicked);
    // Double clicks on group rows just open or close them; single clicks above are passed on for
    // every kind of row.
    connect(m_tree, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        if (m_model->KindOf(index) == RowKind::Data)
            emit cellDoubleClicked(index);
    });
    connect(m_model, &GridModel::reloaded, m_footer, qOverload<>(&QWidget::update));
    // A reset may bring other columns, so the visible ones are handed to the model again. This
    // runs on each reset, and the unique connection keeps focusedRowChanged from firing several
    // times per change.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        applyShownColumns();
        connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this, &GridView::focusedRowChanged,
                Qt::UniqueConnection);
    });
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this, &GridView::focusedRowChanged,
            Qt::UniqueConnection);
}

GridView::~GridView() = default;

// ---- columns

void GridView::SetColumnVisible(const QString& name, bool visible)
{
    const int c = m_model->ColumnIndex(name);
    if (c < 0)
        return;
    // Hiding a section makes the header emit sectionResized, which would otherwise go out as
    // columnResized.
    m_applyingLayout = true;
    m_tree->header()->setSectionHidden(c, !visible);
    m_applyingLayout = false;
    // The model fetches values for shown columns, so a column made visible would read empty
    // without this.
    applyShownColumns();
}

bool GridView::ColumnVisible(const QString& name) const
{
    const int c = m_model->ColumnIndex(name);
    return c >= 0 && !m_tree->header()->isSectionHidden(c);
}

void GridView::SetColumnPosition(const QString& name, int position)
{
    const int c = m_model->ColumnIndex(name);
    QHeaderView* h = m_tree->header();
    // An empty header must return here, since clamp is undefined when its upper bound is below its
    // lower one.
    if (c < 0 || h->count() == 0)
        return;
    // A visual index, which counts hidden columns too. With 5 columns, 9 becomes 4 and -3 becomes
    // 0.
    position = std::clamp(position, 0, h->count() - 1);
    m_applyingLayout = true;
    h->moveSection(h->visualIndex(c), position);
    m_applyingLayout = false;
}

int GridView::ColumnPosition(const QString& name) const
{
    const int c = m_model->ColumnIndex(name);
    return c < 0 ? -1 : m_tree->header()->visualIndex(c);
}

void GridView::SetColumnWidth(const QString& name, int width)
{
    const int c = m_model->ColumnIndex(name);
    if (c < 0)
        return;
    m_applyingLayout = true;
    m_tree->header()->resizeSection(c, std::max(1, width));
    m_applyingLayout = false;
}

// Returns 0 for a hidden column as well as for an unknown one, so the result cannot be stored as
// the width of a hidden column.
int GridView::ColumnWidth(const QString& name) const
{
    const int c = m_model->ColumnIndex(name);
    return c < 0 ? 0 : m_tree->header()->sectionSize(c);
}

void GridView::SetColumnCaption(const QString& name, const QString& caption)
{
    m_model->SetCaption(m_model->ColumnIndex(name), caption);
}

QString GridView::ColumnCaption(const QString& name) const
{
    return m_model->Caption(m_model->ColumnIndex(name));
}

void GridView::SetColumnAlignment(const QString& name, Qt::Alignment a)
{
    const int c = m_model->ColumnIndex(name);
    m_model->SetAlignment(c, a);
    // Overwrites the summary alignment too, so one that should differ must be set on the model
    // after this call.
    m_model->SetSummaryAlignment(c, a);
    m_tree->viewport()->update();
}

void GridView::SetHeaderAlignment(const QString& name, Qt::Alignment a)
{
    m_model->SetHeaderAlignment(m_model->ColumnIndex(name), a);
}

// Hidden columns are included, at the place they would take if shown.
QStringList GridView::ColumnsInOrder() const
{
    QStringList out;
    const QHeaderView* h = m_tree->header();
    for (int v = 0; v < h->count(); ++v)
        out << m_model->Column(h->logicalIndex(v)).name;
    return out;
}

QStringList GridView::ShownColumns() const
{
    QStringList out;
    const QHeaderView* h = m_tree->header();
    for (int v = 0; v < h->count(); ++v) {
        const int l = h->logicalIndex(v);
        if (!h->isSectionHidden(l))
            out << m_model->Column(l).name;
    }
    return out;
}

// Hides everything under one flag and informs the model once at the end, not per column.
void GridView::HideAllColumns()
{
    QHeaderView* h = m_tree->header();
    m_applyingLayout = true;
    for (int l = 0; l < h->count(); ++l)
        h->setSectionHidden(l, true);
    m_applyingLayout = false;
    applyShownColumns();
}

void GridView::applyShownColumns()
{
    std::vector<int> shown;
    const QHeaderView* h = m_tree->header();
    for (int l = 0; l < h->count(); ++l)
        if (!h->isSectionHidden(l))
            shown.push_back(l);
    m_model->SetShownColumns(shown);
    m_footer->update();
}

// ---- sorting

void GridView::SetSort(const std::vector<SortItem>& sort)
{
    m_model->SetSort(sort);
    QHeaderView* h = m_tree->header();
    // The header can mark a single column, so the arrow shows the leading sort term; an empty sort
    // or an unknown name gives -1 and removes it. The arrow is display only: ordering is done by
    // the model's SQL.
    const int c = sort.empty() ? -1 : m_model->ColumnIndex(sort.front().column);
    h->setSortIndicatorShown(c >= 0);
    if (c >= 0)
        h->setSortIndicator(c, sort.front().descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    Refresh(true);
    // Also emitted while updates are locked, when the rows are still in the old order.
    emit sortChanged();
}

void GridView::ClearSorting()
{
    SetSort({});
}

// A click replaces the whole sort by one column: ascending first, descending if that column
// already led in ascending order, then ascending again. Clicks on a grouped column are ignored.
void GridView::onSectionClicked(int logical)
{
    if (logical < 0 || logical >= m_model->ColumnCount())
        return;
    const QString name = m_model->Column(logical).name;
    if (m_model->Grouping().contains(name, Qt::CaseInsensitive))
        return;
    // A reference into the model's list, which SetSort replaces; the direction is therefore worked
    // out before the call.
    const auto& cur = m_model->Sort();
    const bool desc = !cur.empty() && cur.front().column.compare(name, Qt::CaseInsensitive) == 0 && !cur.front().descending;
    SetSort({SortItem{name, desc}});
}

// ---- grouping and filter

void GridView::SetGrouping(const QStringList& columns)
{
    m_model->SetGrouping(columns);
    // Reads the grouping back from the model, which drops unknown names: if none is left, the list
    // is flat and needs no expanders.
    m_tree->setRootIsDecorated(!m_model->Grouping().isEmpty());
    Refresh(true);
}

// An inactive filter is still stored in the model, so its conditions can be shown and switched on
// again.
void GridView::SetFilter(const std::vector<FilterItem>& filter, bool active)
{
    m_model->SetFilter(filter);
    m_model->SetFilterActive(active);
    Refresh(true);
    emit filterChanged();
}

// ---- loading

void GridView::Refresh(bool keepState)
{
    if (m_lock > 0) {
        // Merges the requests made under the lock into one. The first sets the flag, whatever an
        // earlier batch left in it; after that a single false wins, so true, false, true ends as
        // false.
        m_pendingKeep = m_pending ? (m_pendingKeep && keepState) : keepState;
        m_pending = true;
        return;
    }
    doReload(keepState);
}

// The state is read before the reload because groups and positions are renumbered by it. Without a
// previous load there is nothing to read.
void GridView::doReload(bool keepState)
{
    if (!m_model->HasSource())
        return;
    QList<QVariantList> expanded;
    qint64 focused = -1;
    int scroll = 0;
    if (keepState && m_model->Loaded()) {
        expanded = ExpandedGroups();
        focused = FocusedKey();
        scroll = m_tree->verticalScrollBar()->value();
    }
    // May throw the engine's error; the restore steps are then skipped and the error reaches the
    // caller.
    m_model->Reload();
    if (keepState) {
        // Groups are reopened first, so that focusing scrolls in the final layout. The old scroll
        // value is the fallback when the focused row no longer passes the filter.
        RestoreExpanded(expanded);
        if (focused >= 0 && !FocusKey(focused))
            m_tree->verticalScrollBar()->setValue(scroll);
    }
    m_footer->update();
}

// Calls nest: the outermost one stops the tree's painting, and the matching EndUpdate resumes it.
void GridView::BeginUpdate()
{
    if (m_lock++ == 0)
        m_tree->setUpdatesEnabled(false);
}

// An unmatched call is ignored, so the counter cannot go below zero.
void GridView::EndUpdate()
{
    if (m_lock == 0)
        return;
    if (--m_lock > 0)
        return;
    m_tree->setUpdatesEnabled(true);
    if (m_pending) {
        // Cleared before the reload, so that one that throws is not run again by the next
        // EndUpdate.
        m_pending = false;
        doReload(m_pendingKeep);
    }
}

// ---- focus

QModelIndex GridView::FocusedIndex() const
{
    return m_tree->currentIndex();
}

int GridView::FocusedPosition() const
{
    return m_model->PositionOfIndex(m_tree->currentIndex());
}

// -1 when the current row is a group or footer or there is none; a reload then has no focus to
// restore.
qint64 GridView::FocusedKey() const
{
    const int pos = FocusedPosition();
    return pos < 0 ? -1 : m_model->KeyAt(pos);
}

// Opens the ancestors from the outermost inwards, so each is already on show when its turn comes.
// The row itself is not opened.
void GridView::ensureExpanded(const QModelIndex& index)
{
    std::vector<QModelIndex> chain;
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        chain.push_back(p);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if (!m_tree->isExpanded(*it))
            m_tree->expand(*it);
}

void GridView::FocusIndex(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    ensureExpanded(index);
    m_tree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_tree->scrollTo(index);
}

// False when the key is filtered out or unknown; the current row then stays as it is.
bool GridView::FocusKey(qint64 key)
{
    const QModelIndex idx = RowOfKey(key, -1);
    if (!idx.isValid())
        return false;
    FocusIndex(idx);
    return true;
}

// A level below the number of grouping levels picks the group of that level holding the key,
// anything else the data row. With two levels, 0 is the outer group, 1 the inner one, and 2 or -1
// the row.
QModelIndex GridView::RowOfKey(qint64 key, int level)
{
    const int pos = m_model->PositionOfKey(key);
    if (pos < 0)
        return QModelIndex();
    const int levels = GroupingLevels();
    if (level < 0)
        level = levels;
    QModelIndex idx;
    if (level < levels)
        idx = m_model->IndexOfGroup(m_model->GroupOf(pos, level));
    else
        idx = m_model->IndexOfPosition(pos);
    // More than a lookup: the groups around the result are opened.
    if (idx.isValid())
        ensureExpanded(idx);
    return idx;
}

// ---- expansion

void GridView::ExpandAll()
{
    // Without groups nothing can be opened, and the walk over all rows is spared.
    if (!m_model->Grouping().isEmpty())
        m_tree->expandAll();
}

void GridView::CollapseAll()
{
    m_tree->collapseAll();
}

// Each open group becomes its values from the outermost level down, such as {Oslo, 2024}, because
// group numbers do not outlast a reload. Inner groups left open under a closed one are included.
QList<QVariantList> GridView::ExpandedGroups() const
{
    QList<QVariantList> out;
    for (int g = 0; g < m_model->GroupCount(); ++g) {
        if (!m_tree->isExpanded(m_model->IndexOfGroup(g)))
            continue;
        QVariantList path;
        for (int p = g; p >= 0; p = m_model->GroupParent(p))
            path.prepend(m_model->GroupValue(p));
        out << path;
    }
    return out;
}

int GridView::FindGroup(const QVariantList& path) const
{
    if (path.isEmpty())
        return -1;
    // Null matches just null, which keeps the group of missing values apart from that of empty
    // text. Other values compare as case-folded text.
    auto same = [](const QVariant& a, const QVariant& b) {
        if (a.isNull() || b.isNull())
            return a.isNull() && b.isNull();
        return FoldCase(a.toString()) == FoldCase(b.toString());
    };
    for (int g = 0; g < m_model->GroupCount(); ++g) {
        // The path's length fixes the level: two values mean level 1. This also ensures the climb
        // below has a parent for each value.
        if (m_model->GroupLevel(g) != path.size() - 1)
            continue;
        bool ok = true;
        int p = g;
        // Compares from the inside out. For {A, B}, g is checked against B and its parent against
        // A.
        for (int i = int(path.size()) - 1; i >= 0 && ok; --i, p = m_model->GroupParent(p))
            ok = p >= 0 && same(m_model->GroupValue(p), path[i]);
        if (ok)
            return g;
    }
    return -1;
}

// Groups that vanished with the reload are skipped, and groups already open are not closed.
void GridView::RestoreExpanded(const QList<QVariantList>& groups)
{
    for (const QVariantList& path : groups) {
        const int g = FindGroup(path);
        if (g >= 0)
            m_tree->expand(m_model->IndexOfGroup(g));
    }
}

void GridView::BestFit()
{
    const QHeaderView* h = m_tree->header();
    const QFontMetrics fm(m_tree->font());
    const QFontMetrics hfm(h->font());
    const int rows = std::min(kBestFitRows, m_model->RecordCount());
    // Columns repeat their texts (codes, dates, zero amounts): each is measured once.
    QHash<QString, int> widths;
    const auto width = [&](const QString& text) {
        auto it = widths.constFind(text);
        if (it == widths.constEnd())
            it = widths.insert(text, fm.horizontalAdvance(text));
        return *it;
    };
    m_applyingLayout = true;
    for (int l = 0; l < h->count(); ++l) {
        if (h->isSectionHidden(l))
            continue;
        // The widest of caption plus 20, cell plus 12 and grand total plus 12, capped at 600. A
        // caption of 60 and a widest cell of 150 give 162; a cell of 700 gives 712, hence 600.
        int w = hfm.horizontalAdvance(m_model->Caption(l)) + 20;
        for (int r = 0; r < rows; ++r)
            w = std::max(w, width(m_model->CellText(r, l)) + 12);
        // A grand total can be wider than any single value. Group sums are not measured.
        for (int i = 0; i < int(m_model->Summaries().size()); ++i)
            if (m_model->Summaries()[i].column.compare(m_model->Column(l).name, Qt::CaseInsensitive) == 0)
                w = std::max(w, fm.horizontalAdvance(m_model->SummaryText(-1, i)) + 12);
        m_tree->header()->resizeSection(l, std::min(w, 600));
    }
    m_applyingLayout = false;
}

// ---- texts and styles

QColor GridView::FooterColor(int level) const
{
    // The callback overrides the styles. Otherwise -1 is the bar, 0 the outer groups, and higher
    // levels share one colour.
    if (OnGetFooterColor)
        return OnGetFooterColor(level);
    return level < 0 ? Styles.viewFooter : level > 0 ? Styles.deepFooters : Styles.groupRows;
}

// Reads like "City : Oslo (Count = 12)", with the column's name standing in for an empty caption.
QString GridView::GroupRowText(int g) const
{
    const int c = m_model->ColumnIndex(m_model->Grouping().value(m_model->GroupLevel(g)));
    QString caption = m_model->Caption(c);
    if (caption.isEmpty() && c >= 0)
        caption = m_model->Column(c).name;
    return caption + QStringLiteral(" : ") + m_model->DefaultText(c, m_model->GroupValue(g)) +
           QStringLiteral(" (Count = ") + QString::number(m_model->GroupRecordCount(g)) + QLatin1Char(')');
}

// Group -1 is the bar under the tree; a group of Oslo gives "Oslo Total". A FooterCaption callback
// replaces both texts.
QString GridView::FooterCaptionText(int g) const
{
    if (FooterCaption)
        return FooterCaption(*this, g);
    if (g < 0)
        return QStringLiteral("Grand Total");
    const int c = m_model->ColumnIndex(m_model->Grouping().value(m_model->GroupLevel(g)));
    return m_model->DefaultText(c, m_model->GroupValue(g)) + QStringLiteral(" Total");
}

} // namespace tgrid
