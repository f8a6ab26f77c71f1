// The grid's layouts: loading the current layout into the grid, saving the grid's
// columns back, applying and saving views, the group state and the view combo.
#include "mainwindow/grid/uAssetGrid.h"

#include "app/uAppProps.h"
#include "mainwindow/uNewMain.h"
#include "platform/data/Database.h"
#include "platform/data/Field.h"
#include "platform/data/Table.h"
#include "store/uTraceLog.h"
#include "store/uAppData.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>

namespace {

void step(int n)
{
    TraceLog(QStringLiteral("TNewMain.LoadGrid %1").arg(n));
}

// The layout tables keep an alignment as 0 for left, 1 for centre and 2 for right; alignOf turns
// it back. Just the horizontal part is kept, and an unknown code reads as left.
int alignCode(Qt::Alignment a)
{
    return a & Qt::AlignHCenter ? 1 : a & Qt::AlignRight ? 2 : 0;
}

Qt::Alignment alignOf(int code)
{
    return code == 1 ? Qt::AlignHCenter : code == 2 ? Qt::AlignRight : Qt::AlignLeft;
}

} // namespace

int TAssetGrid::LastViewIdx() const
{
    return m_main.m_LastViewIdx;
}

void TAssetGrid::refillViewCombo()
{
    TZelqData& d = *ZelqData();
    // Refilling moves the current index, and the blocker keeps that from looking like the user's
    // choice. The first two places are fixed, 0 to add a view and 1 for the standard one, so saved
    // views start at 2; tests such as viewPos > 1 rely on this. The data are the view ids as text.
    const QSignalBlocker block(m_cbView);
    m_cbView->clear();
    m_cbView->addItem(QStringLiteral("Add New"), QStringLiteral("-1"));
    m_cbView->addItem(QStringLiteral("Standard View"), QStringLiteral("0"));
    if (d.absCompanyDB.TableExists(QStringLiteral("GridColViews")))
        for (const QVariantList& r :
             d.absCompanyDB.Rows(QStringLiteral("select ViewName, ViewID from GridColViews order by ViewOrder")))
            m_cbView->addItem(r.value(0).toString(), r.value(1).toString());
}

// Builds the grid from the tables of the current layout: combos, filter controls, filter, columns,
// then grouping. ApplyView fills those tables first and then calls this. When the grid is not
// ready the numbered steps are skipped, but the lines at the end still run.
void TAssetGrid::LoadGrid(bool resetToDefaults)
{
    TZelqData& d = *ZelqData();
    TraceLog(QStringLiteral("TNewMain.LoadGrid BEGIN"));
    // Taken before the layout hides the columns, so that the task marker can get its state back at
    // the end.
    const bool taskShown = m_cxGrid->ColumnVisible(QStringLiteral("ImageTask"));
    if (d.LoadGrid && Bound() && companyOpen()) {
        // 2.
        step(2);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        struct Cursor
        {
            ~Cursor() { QApplication::restoreOverrideCursor(); }
        } cursor;
        QCoreApplication::processEvents();
        CloseSearch();
        m_SeekAsset.clear();

        // 3.
        step(3);
        const bool hasLayout = d.absCompanyDB.TableExists(QStringLiteral("GridColData"));
        if (hasLayout) {
            const QStringList cols = d.absCompanyDB.ColumnNames(QStringLiteral("GridColData"));
            // A table without TitleAlignment is dropped with its rows and CreateData is called. A
            // table that lacks just visible is kept and extended, and the default of 1 makes its
            // columns shown.
            if (!cols.contains(QStringLiteral("TitleAlignment"), Qt::CaseInsensitive)) {
                d.absCompanyDB.Execute(QStringLiteral("Drop TABLE GridColData;"));
                d.CreateData();
            } else if (!cols.contains(QStringLiteral("visible"), Qt::CaseInsensitive)) {
                d.absCompanyDB.Execute(QStringLiteral("alter table GridColData add column visible integer default 1"));
            }
        }
        // Asked again and not taken from cols, which was read before the table was rebuilt or
        // altered.
        const bool hasCode = hasLayout &&
            d.absCompanyDB.ColumnNames(QStringLiteral("GridColData")).contains(QStringLiteral("visible"), Qt::CaseInsensitive);

        if (hasLayout) {
            // 4.
            step(4);
            refillViewCombo();
            // 5.
            step(5);
            try {
                const QVariant last = d.absCompanyDB.TableExists(QStringLiteral("GridColLastView"))
                    ? d.absCompanyDB.ScalarValue(QStringLiteral("select ViewID from GridColLastView limit 1"))
                    : QVariant();
                const QSignalBlocker block(m_cbView);
                // The stored view id only decides whether a view is selected at all; which one
                // comes from AppProps()->SelectedView, the combo position that cbViewChange keeps.
                // A position outside the combo becomes 1, the standard view.
                if (resetToDefaults || (!last.isNull() && m_cbView->findData(last.toString()) >= 0)) {
                    int pos = AppProps()->SelectedView;
                    if (pos >= m_cbView->count() || pos < 0)
                        pos = 1;
                    m_cbView->setCurrentIndex(pos);
                    m_main.m_LastViewIdx = pos;
                } else {
                    m_cbView->setCurrentIndex(-1);
                }
            } catch (const std::exception&) {
            }
            // 6.
            step(6);
            buildGroupLists();
            // 7.
            step(7);
            // The combo is not emptied between loads; once it has ten entries the three fields are
            // not added again.
            if (m_cbRangeMulti->count() < 10) {
                m_cbRangeMulti->addItem(QStringLiteral("Custodian"), QStringLiteral("Custodian"));
                m_cbRangeMulti->addItem(QStringLiteral("Physical Location"), QStringLiteral("PhysicalLocation"));
                m_cbRangeMulti->addItem(QStringLiteral("Condition"), QStringLiteral("Condition"));
            }
            // 8.
            step(8);
            {
                // The controls are set by the program here. Unblocked, their signals could run
                // handlers that rewrite GridFilter, the very table step 9 is about to read.
                const QSignalBlocker b1(m_cbGroup1), b2(m_cbGroup2), b3(m_cbRange), b4(m_cbRangeMulti),
                    b5(m_cbIncDisp), b6(m_cbIncExpAssets);
                m_cbGroup1->setCurrentIndex(0);
                m_cbGroup2->setCurrentIndex(0);
                m_cbGroup2->setEnabled(false);
                m_cbRange->setCurrentIndex(0);
                m_cbRangeMulti->setCurrentIndex(0);
                // -1 matches no field's position, so cbRangeSelEndOk in step 10 sees a loaded
                // field as a change and shows the right editors for it.
                m_lastRange = -1;
                m_lastRangeMulti = -1;
                m_edRFrom->clear();
                m_edRTo->clear();
                m_edtRFrom->setDate(QDate::currentDate());
                m_edtRTo->setDate(QDate::currentDate());
                m_cbMultiSel->Clear();
                m_cbMultiSel->setEnabled(false);
                m_cbIncDisp->setChecked(true);
                m_cbIncExpAssets->setChecked(true);

                // 9. The filter controls show the layout's filter (the standard view's too,
                // so that what is applied is what the controls show).
                step(9);
                if (m_main.m_LastViewIdx >= 1 && d.absCompanyDB.TableExists(QStringLiteral("GridFilter"))) {
                    for (const QVariantList& r : d.absCompanyDB.Rows(
                             QStringLiteral("select FieldName, RFrom, RTo, FieldType from GridFilter"))) {
                        const QString field = r.value(0).toString();
                        const int type = r.value(3).toInt();
                        if (type == 3) {
                            m_cbIncDisp->setChecked(false);
                            continue;
                        }
                        if (type == 4) {
                            m_cbIncExpAssets->setChecked(false);
                            continue;
                        }
                        int pos = -1;
                        for (int i = 1; i < m_cbRange->count() && pos < 0; ++i)
                            if (m_cbRange->itemData(i).toString().compare(field, Qt::CaseInsensitive) == 0)
                                pos = i;
                        // A field may be offered by both combos, so the type has to be looked at
                        // too: type 2 belongs to Filter 2 even when Filter 1 knows the field.
                        if (pos > 0 && type != 2) {
                            m_cbRange->setCurrentIndex(pos);
                            fillRangeEditors(pos, r.value(1).toString(), r.value(2).toString());
                            continue;
                        }
                        int multi = -1;
                        for (int i = 1; i < m_cbRangeMulti->count() && multi < 0; ++i)
                            if (m_cbRangeMulti->itemData(i).toString().compare(field, Qt::CaseInsensitive) == 0)
                                multi = i;
                        if (multi > 0) {
                            // The first value row selects the field and fills the list; later rows
                            // just check their values. Three rows for Condition thus read the
                            // assets once and check three items.
                            if (m_cbRangeMulti->currentIndex() <= 0) {
                                m_cbRangeMulti->setCurrentIndex(multi);
                                m_lastRangeMulti = multi;
                                // Loaded without history, or values the user once checked would be
                                // marked beside those the stored filter holds.
                                fillMultiValues(false);
                                m_cbMultiSel->setEnabled(true);
                            }
                            const QString value = r.value(2).toString();
                            for (int i = 0; i < m_cbMultiSel->Count(); ++i)
                                if (m_cbMultiSel->ItemText(i).compare(value, Qt::CaseInsensitive) == 0)
                                    m_cbMultiSel->SetChecked(i, true);
                        }
                    }
                }
            }
            // The grid is frozen from here to the end of step 15: the filter the switches
            // apply and the layout's grouping are read with the rows once, when it thaws.
            m_cxGrid->BeginUpdate();
            // The thaw comes when the enclosing block closes, before step 16, so ExpandAndFit
            // works on the finished rows.
            struct Thaw
            {
                tgrid::GridView* g;
                ~Thaw() { g->EndUpdate(); }
            } thaw{m_cxGrid};
            // 10.
            step(10);
            cbRangeSelEndOk(nullptr);
            // 11.
            step(11);
            if (m_main.m_LastViewIdx > 1)
                RestoreSelectedRow();

            // 12. - 15. with the grid frozen
            step(12);
            const QSignalBlocker g1(m_cbGroup1), g2(m_cbGroup2);

            // 13.
            step(13);
            ApplyGridFormats();
            m_cxGrid->SetGrouping({});
            // With a sender both branches of the handler end in LoadGridFilter, which applies the
            // whole stored filter and not just this switch. The handler also marks the layout as
            // changed, which step 17 takes back.
            cbIncDispClick(&m_main);

            // 14.
            step(14);
            // A reset gives the catalogue's columns their default caption, width and alignment and
            // hides them; step 15 then shows those the layout lists. Without a reset, columns
            // outside the layout are just hidden and keep their other settings.
            if (resetToDefaults) {
                for (const QVariantList& r : d.absCompanyDB.Rows(QStringLiteral(
                         "select FieldName, Title, DefaultWidth, DefaultAlignment, DefaultTitleAlignment "
                         "from GridColDataDefaults order by GridColDefaults"))) {
                    const QString name = columnName(r.value(0).toString());
                    if (name.isEmpty())
                        continue;
                    m_cxGrid->SetColumnCaption(name, r.value(1).toString());
                    m_cxGrid->SetColumnWidth(name, r.value(2).toInt());
                    m_cxGrid->SetColumnAlignment(name, alignOf(r.value(3).toInt()));
                    m_cxGrid->SetHeaderAlignment(name, alignOf(r.value(4).toInt()));
                    m_cxGrid->SetColumnVisible(name, false);
                }
            } else {
                m_cxGrid->HideAllColumns();
            }

            // 15.
            step(15);
            QString group1, group2;
            int placed = 0;
            const QString sql = hasCode
                ? QStringLiteral("Select FieldName, Title, Width, Alignment, TitleAlignment, Visible from GridColData order by \"Order\"")
                : QStringLiteral("Select FieldName, Title, Width, Alignment, TitleAlignment from GridColData order by \"Order\"");
            // The rows come in layout order, and placed counts only the columns the grid has, so a
            // field it does not know leaves no gap in the positions.
            for (const QVariantList& r : d.absCompanyDB.Rows(sql)) {
                const QString name = columnName(r.value(0).toString());
                if (name.isEmpty())
                    continue;
                m_cxGrid->SetColumnCaption(name, r.value(1).toString());
                m_cxGrid->SetColumnWidth(name, r.value(2).toInt());
                m_cxGrid->SetColumnAlignment(name, alignOf(r.value(3).toInt()));
                m_cxGrid->SetHeaderAlignment(name, alignOf(r.value(4).toInt()));
                m_cxGrid->SetColumnPosition(name, placed++);
                if (!hasCode) {
                    m_cxGrid->SetColumnVisible(name, true);
                    continue;
                }
                // The codes are those SaveGroupColumn writes. A null counts as 1; 1, 4 and 5 show
                // the column, 2 and 4 make it the first level, 3 and 5 the second, and 0 leaves it
                // hidden.
                const int code = r.value(5).isNull() ? 1 : r.value(5).toInt();
                if (code == 1 || code == 4 || code == 5)
                    m_cxGrid->SetColumnVisible(name, true);
                if (code == 2 || code == 4) {
                    const int at = m_cbGroup1->findData(name, Qt::UserRole, Qt::MatchFixedString);
                    if (at >= 0) {
                        m_cbGroup1->setCurrentIndex(at);
                        group1 = name;
                        if (group2.compare(name, Qt::CaseInsensitive) == 0) {
                            group2.clear();
                        }
                        fillGroupCombo(m_cbGroup2, name);
                        m_cbGroup2->setCurrentIndex(0);
                        m_cbGroup2->setEnabled(true);
                        // The second level's column may stand before the first's in the layout,
                        // and its choice is lost when the combo is refilled. With department as 5
                        // at place 2 and Location as 4 at place 6, department is selected at place
                        // 2 and again here.
                        if (!group2.isEmpty()) {
                            const int at2 = m_cbGroup2->findData(group2, Qt::UserRole, Qt::MatchFixedString);
                            if (at2 >= 0)
                                m_cbGroup2->setCurrentIndex(at2);
                        }
                    }
                }
                if (code == 3 || code == 5) {
                    const int at = m_cbGroup2->findData(name, Qt::UserRole, Qt::MatchFixedString);
                    if (at >= 0) {
                        m_cbGroup2->setCurrentIndex(at);
                        group2 = name;
                    }
                }
            }
            QStringList grouping;
            if (!group1.isEmpty())
                grouping << group1;
            // A second level counts only together with a first, so a layout holding just a 3 or 5
            // loads ungrouped.
            if (!group2.isEmpty() && !group1.isEmpty())
                grouping << group2;
            m_cxGrid->SetGrouping(grouping);
            updateSummaries();
            m_cxGrid->Refresh(false);
        }
        // 16.
        step(16);
        ExpandAndFit(true);
        if (m_main.m_LastViewIdx > 1)
            GroupState(false);
        // 17.
        step(17);
        m_main.SetGridModified(false);
        m_main.UpdateButtons();
    }
    m_cxGrid->ExpandAll();
    // The task marker stays the first column with its visibility.
    m_cxGrid->SetColumnPosition(QStringLiteral("ImageTask"), 0);
    m_cxGrid->SetColumnVisible(QStringLiteral("ImageTask"), taskShown);
    m_cxGrid->SetColumnCaption(QStringLiteral("ImageTask"), QString());
    updateSummaries();
    cxFilterChanged();
    TraceLog(QStringLiteral("TNewMain.LoadGrid END"));
}

// Replaces the rows of GridColData with the grid's columns. A column goes in when it is shown or
// grouped; one left out loads as hidden, since LoadGrid hides the columns before it reads the
// table.
void TAssetGrid::Save1Column()
{
    TZelqData& d = *ZelqData();
    if (!companyOpen() || !Bound())
        return;
    d.CreateData();
    tdb::Transaction tx(d.absCompanyDB);
    d.absCompanyDB.Execute(QStringLiteral("delete from GridColData"));
    const bool hasTitleAlign = d.absCompanyDB.ColumnNames(QStringLiteral("GridColData"))
                                   .contains(QStringLiteral("TitleAlignment"), Qt::CaseInsensitive);
    const QStringList order = m_cxGrid->ColumnsInOrder();
    const QStringList grouping = m_cxGrid->Grouping();
    const tgrid::GridModel* m = m_cxGrid->Model();
    // Position 0 is the task marker, which LoadGrid puts there itself, so saving starts at 1 and
    // pos is stored as the column's order.
    for (int pos = 1; pos < order.size(); ++pos) {
        const QString& name = order[pos];
        const bool shown = m_cxGrid->ColumnVisible(name);
        const int level = grouping.indexOf(name);
        if (!shown && level < 0)
            continue;
        // The codes of SaveGroupColumn: shown and not grouped is 1, second level and hidden is 1 +
        // 2 = 3, second level and shown is 5.
        const int code = level < 0 ? 1 : level + 2 + (shown ? 2 : 0);
        const int c = m->ColumnIndex(name);
        const QString header = m->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).isValid()
            ? QString::number(alignCode(Qt::Alignment(m->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).toInt())))
            : QStringLiteral("0");
        // The values are positional and follow the column list of the inserts, title first.
        // TitleAlignment is last there, so it can be added just when the table has it.
        tdb::Params p = tdb::Params::Positional(
            {m_cxGrid->ColumnCaption(name), name, m_cxGrid->ColumnWidth(name), alignCode(m->SummaryAlignment(c)), code, pos});
        if (hasTitleAlign) {
            p.Add(header.toInt());
            d.absCompanyDB.Execute(QStringLiteral("insert into GridColData (Title, FieldName, Width, Alignment, visible, "
                                                  "\"Order\", TitleAlignment) values (?, ?, ?, ?, ?, ?, ?)"),
                                   p);
        } else {
            d.absCompanyDB.Execute(QStringLiteral("insert into GridColData (Title, FieldName, Width, Alignment, visible, "
                                                  "\"Order\") values (?, ?, ?, ?, ?, ?)"),
                                   p);
        }
    }
    tx.Commit();
}

// Makes a view the current layout by copying its rows into GridColData, GridFilter and GridState;
// the grid follows through LoadGrid. False means that the id was empty or not a number, or that no
// company was open. True does not promise that the grid was reloaded.
bool TAssetGrid::ApplyView(const QString& viewID, bool reload)
{
    TZelqData& d = *ZelqData();
    if (viewID.trimmed().isEmpty() || !companyOpen())
        return false;
    bool ok = false;
    const qint64 id = viewID.trimmed().toLongLong(&ok);
    if (!ok)
        return false;
    int affected = 0;
    {
        // One transaction: a failure leaves the current layout as it was.
        tdb::Transaction tx(d.absCompanyDB);
        tdb::Database& db = d.absCompanyDB;
        db.Execute(QStringLiteral("delete from GridColData"));
        db.Execute(QStringLiteral("delete from GridFilter"));
        db.Execute(QStringLiteral("delete from GridState"));
        const tdb::Params p = tdb::Params::Positional({id});
        // The standard view comes from the catalogue's columns with DefaultView = 1. No filter or
        // group state is copied for it, so those two tables stay empty.
        if (id == 0) {
            affected += db.Execute(QStringLiteral(
                "insert into GridColData (FieldName, Title, Width, Alignment, TitleAlignment, visible, \"Order\") "
                "select FieldName, Title, DefaultWidth, DefaultAlignment, DefaultTitleAlignment, 1, GridColDefaults "
                "from GridColDataDefaults where DefaultView = 1"));
        } else {
            affected += db.Execute(QStringLiteral(
                "insert into GridColData (FieldName, Title, Width, Alignment, TitleAlignment, visible, \"Order\") "
                "select FieldName, Title, Width, Alignment, TitleAlignment, visible, \"Order\" from GridColViewData "
                "where ViewID = ? order by \"Order\""), p);
            affected += db.Execute(QStringLiteral("insert into GridFilter (FieldName, RFrom, RTo, FieldType) "
                                                  "select FieldName, RFrom, RTo, FieldType from GridViewFilters where ViewID = ?"),
                                   p);
            affected += db.Execute(QStringLiteral("insert into GridState (FieldValue, GroupLevel, Expanded, Selected) "
                                                  "select FieldValue, GroupLevel, Expanded, Selected from GridViewStates "
                                                  "where ViewID = ?"),
                                   p);
        }
        db.Execute(QStringLiteral("delete from GridColLastView"));
        affected += db.Execute(QStringLiteral("insert into GridColLastView (ViewID) values (?)"), p);
        tx.Commit();
    }
    if (reload && affected > 0) {
        // Both hooks may be unset, so each is tested before its call. When the view has calculated
        // columns and CheckForReCalc answers false, the grid is not reloaded here, though the
        // tables already hold the new view.
        if (HasCalculatedColumns && HasCalculatedColumns(viewID) && CheckForReCalc && !CheckForReCalc())
            return true;
        LoadGrid(false);
    }
    return true;
}

// Copies the current layout into a view. From the screen, Save1Column and GroupState first write
// the grid to GridColData and GridState, each before its table is copied; otherwise the tables are
// taken as they stand.
void TAssetGrid::SaveView(const QString& viewID, bool fromScreen)
{
    TZelqData& d = *ZelqData();
    if (!companyOpen() || viewID.trimmed().isEmpty())
        return;
    bool ok = false;
    const qint64 id = viewID.trimmed().toLongLong(&ok);
    if (!ok)
        return;
    tdb::Database& db = d.absCompanyDB;
    const tdb::Params p = tdb::Params::Positional({id});
    {
        // Save1Column and GroupState open transactions of their own inside this one, so the method
        // relies on tdb::Transaction being able to nest.
        tdb::Transaction tx(db);
        if (fromScreen)
            Save1Column();
        db.Execute(QStringLiteral("delete from GridColViewData where ViewID = ?"), p);
        db.Execute(QStringLiteral(
                       "insert into GridColViewData (FieldName, Title, Width, Alignment, TitleAlignment, visible, \"Order\", ViewID) "
                       "select FieldName, Title, Width, Alignment, TitleAlignment, visible, \"Order\", ? from GridColData"),
                   p);
        if (fromScreen)
            GroupState(true);
        db.Execute(QStringLiteral("delete from GridViewStates where ViewID = ?"), p);
        db.Execute(QStringLiteral("insert into GridViewStates (ViewID, FieldValue, GroupLevel, Expanded, Selected) "
                                  "select ?, FieldValue, GroupLevel, Expanded, Selected from GridState"),
                   p);
        if (!fromScreen || m_cxGrid->FilterActive()) {
            db.Execute(QStringLiteral("delete from GridViewFilters where ViewID = ?"), p);
            db.Execute(QStringLiteral("insert into GridViewFilters (ViewID, FieldName, RFrom, RTo, FieldType) "
                                      "select ?, FieldName, RFrom, RTo, FieldType from GridFilter"),
                       p);
        }
        tx.Commit();
    }
    if (fromScreen)
        m_main.SetGridModified(false);
}

// Saves or restores which groups are open and which asset is selected. An open group is a row with
// Expanded 1 and Selected 0, the selected asset one row with 0 and 1. A std::exception is traced
// and does not reach the caller.
void TAssetGrid::GroupState(bool save)
{
    if (!companyOpen() || !dataActive())
        return;
    TZelqData& d = *ZelqData();
    tgrid::GridModel* m = m_cxGrid->Model();
    try {
        if (save) {
            tdb::Transaction tx(d.absCompanyDB);
            d.absCompanyDB.Execute(QStringLiteral("delete from GridState"));
            const QString ins = QStringLiteral(
                "insert into GridState (FieldValue, GroupLevel, Expanded, Selected) values (?, ?, ?, ?)");
            for (int g = 0; g < m->GroupCount(); ++g) {
                if (!m_cxGrid->Tree()->isExpanded(m->IndexOfGroup(g)))
                    continue;
                // The index g is just a place in the present grouping, so a group is stored by the
                // asset in its first row and its level. Restoring passes the same pair to
                // FindRowByKey.
                const QString id = keyToAssetID(m->KeyAt(m->GroupFirst(g)));
                if (id.isEmpty())
                    continue;
                d.absCompanyDB.Execute(ins, tdb::Params::Positional({id, m->GroupLevel(g), 1, 0}));
            }
            // The asset is stored with the number of grouping levels as its own: 0 in an ungrouped
            // grid, 2 below two sub-totals.
            const QString sel = SelectedAssetID();
            if (!sel.isEmpty())
                d.absCompanyDB.Execute(ins, tdb::Params::Positional({sel, m_cxGrid->GroupingLevels(), 0, 1}));
            tx.Commit();
        } else {
            // Collapsing, expanding and focusing may mark the grid as changed, so the flag is kept
            // and put back; restoring is not an edit.
            const bool modified = m_main.m_fGridModified;
            m_cxGrid->CollapseAll();
            for (const QVariantList& r : d.absCompanyDB.Rows(
                     QStringLiteral("select FieldValue, GroupLevel, Expanded, Selected from GridState"))) {
                const QString id = r.value(0).toString();
                const QModelIndex row = FindRowByKey(id, r.value(1).toInt());
                if (r.value(3).toInt() == 1) {
                    if (row.isValid()) {
                        m_cxGrid->FocusIndex(row);
                        m_cxGrid->Tree()->scrollTo(row);
                    }
                    // The asset is handed on for seeking even when its row was not found.
                    SetSeekAsset(id);
                } else if (r.value(2).toInt() == 1 && row.isValid()) {
                    m_cxGrid->Tree()->expand(row);
                }
            }
            m_main.m_fGridModified = modified;
        }
    } catch (const std::exception& e) {
        TraceLog(QStringLiteral("TNewMain.GroupState ERROR : ") + QString::fromStdString(e.what()));
    }
}

// Focuses the saved asset without opening or closing groups. LoadGrid calls it while the grid is
// frozen; GroupState restores groups and selection after the thaw. With no saved row or no match
// the focus stays.
void TAssetGrid::RestoreSelectedRow()
{
    try {
        TZelqData& d = *ZelqData();
        const auto rows = d.absCompanyDB.Rows(
            QStringLiteral("select FieldValue, GroupLevel from GridState where selected = 1 limit 1"));
        if (rows.empty())
            return;
        const QModelIndex row = FindRowByKey(rows.front().value(0).toString(), rows.front().value(1).toInt());
        if (row.isValid())
            m_cxGrid->FocusIndex(row);
    } catch (const std::exception&) {
    }
}

// ---- the view combo

void TAssetGrid::cbViewChange()
{
    const int pos = m_cbView->currentIndex();
    if (pos < 0)
        return;
    // LoadGrid picks the view from this value, so it must be set before ViewSelectTimer applies
    // the new view. It is kept even when no company is open.
    AppProps()->SelectedView = pos;
    try {
        if (companyOpen())
            ZelqData()->SetSelectedViewGrid(pos);
    } catch (const std::exception& e) {
        TraceLog(QStringLiteral("TNewMain.cbViewChange ERROR : ") + QString::fromStdString(e.what()));
    }
}

void TAssetGrid::cbViewSelEndOk()
{
    m_ViewSelect->start();
}

// Carries out the switch that cbViewSelEndOk put off by starting the timer. Picking the view
// already shown ends early with no reload, and so does an asset table that is not active.
void TAssetGrid::ViewSelectTimer()
{
    m_ViewSelect->stop();
    TZelqData& d = *ZelqData();
    const int pos = m_cbView->currentIndex();
    // 1.
    if (pos < 0 || pos == m_main.m_LastViewIdx || !companyOpen() || !d.absTblAssets.Active())
        return;
    TraceLog(QStringLiteral("TNewMain.ViewSelectTimer BEGIN"));
    // The former position is needed twice: for saveChangedLayout, and for going back when no view
    // is selected at the end. saveChangedLayout must run before ApplyView, which empties
    // GridColData, GridFilter and GridState.
    const int before = m_main.m_LastViewIdx;
    // ---- grid config
    // 2.
    saveChangedLayout(before, pos);
    // ---- end grid config
    // 3.
    m_main.m_LastViewIdx = pos;
    // 4.
    if (pos != 0) {
        try {
            // A m_targetView that is not negative is a view id that goes before the combo's own;
            // it serves one switch and is then reset to -1.
            ApplyView(m_targetView >= 0 ? QString::number(m_targetView) : m_cbView->itemData(pos).toString(), true);
        } catch (const std::exception& e) {
            TraceLog(QStringLiteral("TNewMain.ViewSelectTimer ERROR : ") + QString::fromStdString(e.what()));
        }
        m_targetView = -1;
    }
    // ---- grid config
    // 5.
    if (pos == 0)
        AddNewView();
    // 6. Back on the view shown before, which is also what the next start selects.
    if (m_cbView->currentIndex() <= 0) {
        {
            // The blocker holds back the combo's signal, so cbViewChange is called by hand below
            // to store the position again.
            const QSignalBlocker block(m_cbView);
            m_cbView->setCurrentIndex(before);
        }
        m_main.m_LastViewIdx = before;
        cbViewChange();
    }
    // ---- end grid config
    TraceLog(QStringLiteral("TNewMain.ViewSelectTimer END"));
}
