#pragma once
// The grid layer's view: a tree view over a GridModel with columns shown, hidden,
// ordered and sized by name, sort by a click on a header, group rows and group
// footers drawn with their styles, a footer bar for the whole view under the rows,
// locate by key (expanding the groups that hold the row), expansion state kept
// across a reload, best fit, a frozen state (updates held until the last unlock) and
// hooks for custom drawing.
#include "GridModel.h"

#include <QColor>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QWidget>

#include <functional>

class QPainter;

namespace tgrid {

class GridView;

struct GridStyles
{
    QColor content = Qt::white;              // odd data rows
    QColor evenRows = QColor(217, 228, 244);  // even data rows
    QColor groupRows = QColor(211, 231, 211); // group rows and footers
    QColor deepFooters = QColor(250, 248, 201); // footers of group level 1 and deeper
    QColor viewFooter = QColor(217, 228, 244);
    QColor text = Qt::black;
};

class GridTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit GridTreeView(GridView* grid, QWidget* parent = nullptr);

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    GridView* m_grid;
};

class GridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit GridDelegate(GridView* grid);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    GridView* m_grid;
};

class GridFooterBar : public QWidget
{
    Q_OBJECT
public:
    explicit GridFooterBar(GridView* grid);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    GridView* m_grid;
};

class GridView : public QWidget
{
    Q_OBJECT
public:
    explicit GridView(QWidget* parent = nullptr);
    ~GridView() override;

    GridModel* Model() const { return m_model; }
    GridTreeView* Tree() const { return m_tree; }
    GridFooterBar* FooterBar() const { return m_footer; }
    GridStyles Styles;

    // ---- columns, by name (case-insensitive); unknown names do nothing
    bool HasColumn(const QString& name) const { return m_model->ColumnIndex(name) >= 0; }
    void SetColumnVisible(const QString& name, bool visible);
    bool ColumnVisible(const QString& name) const;
    // Visual position among all columns (shown or hidden), 0 = left-most.
    void SetColumnPosition(const QString& name, int position);
    int ColumnPosition(const QString& name) const;
    void SetColumnWidth(const QString& name, int width);
    int ColumnWidth(const QString& name) const;
    void SetColumnCaption(const QString& name, const QString& caption);
    QString ColumnCaption(const QString& name) const;
    // Cells and group summaries; the header.
    void SetColumnAlignment(const QString& name, Qt::Alignment a);
    void SetHeaderAlignment(const QString& name, Qt::Alignment a);
    // Shown columns, left to right.
    QStringList ShownColumns() const;
    // All columns in visual order.
    QStringList ColumnsInOrder() const;
    void HideAllColumns();

    // ---- sorting (the header click sorts by one column; grouped columns keep theirs)
    void SetSort(const std::vector<SortItem>& sort);
    std::vector<SortItem> Sort() const { return m_model->Sort(); }
    void ClearSorting();

    // ---- grouping: up to two columns
    void SetGrouping(const QStringList& columns);
    QStringList Grouping() const { return m_model->Grouping(); }
    int GroupingLevels() const { return int(m_model->Grouping().size()); }

    // ---- filter
    void SetFilter(const std::vector<FilterItem>& filter, bool active = true);
    const std::vector<FilterItem>& Filter() const { return m_model->Filter(); }
    bool FilterActive() const { return m_model->FilterActive(); }
    int RecordCount() const { return m_model->RecordCount(); }

    // ---- loading
    // Reloads the rows from SQL, keeping the expanded groups and the focused row.
    void Refresh(bool keepState = true);
    // Holds updates: changes made while frozen reload once at the last EndUpdate.
    void BeginUpdate();
    void EndUpdate();
    bool IsFrozen() const { return m_lock > 0; }

    // ---- focus and location
    qint64 FocusedKey() const;       // -1 when no data row is focused
    int FocusedPosition() const;
    QModelIndex FocusedIndex() const;
    // Focuses the data row of a key (expanding its groups); false when it is not shown.
    bool FocusKey(qint64 key);
    // The row of a key at a grouping level: the group row of that level when level is
    // below the grouping depth (its outer groups expanded), else the data row.
    QModelIndex RowOfKey(qint64 key, int level);
    void FocusIndex(const QModelIndex& index);

    // ---- expansion
    void ExpandAll();
    void CollapseAll();
    // The expanded groups as paths of group values (outermost first).
    QList<QVariantList> ExpandedGroups() const;
    void RestoreExpanded(const QList<QVariantList>& groups);
    int FindGroup(const QVariantList& path) const;   // -1 when none

    // Sizes every shown column to its header and the texts of the rows loaded so far
    // (at most a few hundred, so a large table costs no more than a small one).
    void BestFit();

    // Caption of a footer: group g, or -1 for the whole view. Default: the group's
    // value followed by " Total", and "Grand Total".
    std::function<QString(const GridView&, int group)> FooterCaption;
    // Custom drawing of a data cell; return true when the cell was drawn.
    std::function<bool(QPainter*, const QStyleOptionViewItem&, const QModelIndex&)> OnCustomDrawCell;
    // The style of a footer: level of its group (-1 the whole view).
    std::function<QColor(int level)> OnGetFooterColor;

    QColor FooterColor(int level) const;
    QString GroupRowText(int g) const;
    QString FooterCaptionText(int g) const;

signals:
    void cellClicked(const QModelIndex& index);
    void cellDoubleClicked(const QModelIndex& index);
    void columnMoved();
    void columnResized();
    void filterChanged();
    void focusedRowChanged();
    void sortChanged();

private:
    friend class GridTreeView;
    void onSectionClicked(int logical);
    void applyShownColumns();
    void doReload(bool keepState);
    void ensureExpanded(const QModelIndex& index);

    GridModel* m_model = nullptr;
    GridTreeView* m_tree = nullptr;
    GridDelegate* m_delegate = nullptr;
    GridFooterBar* m_footer = nullptr;
    int m_lock = 0;
    bool m_pending = false;
    bool m_pendingKeep = true;
    bool m_applyingLayout = false;
};

} // namespace tgrid
