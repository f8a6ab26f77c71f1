// The grid's two filters with their history, the two switches that hide disposed and
// expensed assets, and the one- and two-level sub-totals.
#include "mainwindow/grid/uAssetGrid.h"

#include "mainwindow/uNewMain.h"
#include "platform/data/Database.h"
#include "platform/data/Table.h"
#include "platform/widgets/DateEdit.h"
#include "store/uTraceLog.h"
#include "store/uAppData.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>

#include <functional>

namespace {

// A bound as the date editors show it ("M/d/yyyy"), or ISO text.
QDate parseDate(const QString& text)
{
    const QString t = text.trimmed();
    QDate d = QDate::fromString(t, QStringLiteral("M/d/yyyy"));
    // Ten characters are enough for ISO text with a time behind it: "2024-03-05 00:00:00" is cut
    // to "2024-03-05". Text that fits neither form gives an invalid date, which the caller has to
    // test for.
    if (!d.isValid())
        d = QDate::fromString(t.left(10), Qt::ISODate);
    return d;
}

// The Filter 1 date editors are typing date editors (made so with the bar).
TDateEdit* typing(QDateEdit* e) { return static_cast<TDateEdit*>(e); }

} // namespace

// ---- rebuilding the grid's filter

void TAssetGrid::LoadGridFilter()
{
    if (!companyOpen() || !Bound())
        return;
    TZelqData& d = *ZelqData();
    std::vector<tgrid::FilterItem> items;
    const bool active = m_cbView->currentIndex() > 0;
    if (active) {
        try {
            QStringList values;
            QString valueColumn;
            const tgrid::GridModel* m = m_cxGrid->Model();
            // FieldType decides how a row is read: 3 wants the column empty, 4 wants it not true,
            // 2 is one picked value of Filter 2, and the other numbers (edToExit writes 0 for
            // text, 1 for dates) are a range.
            for (const QVariantList& r :
                 d.absCompanyDB.Rows(QStringLiteral("select FieldName, RFrom, RTo, FieldType from GridFilter"))) {
                // A "_LABEL" in the stored name is cut before columnName looks for the grid's own
                // column. A field the grid does not have comes back empty and its row is skipped,
                // not treated as an error.
                const QString field = columnName(r.value(0).toString().remove(QStringLiteral("_LABEL")));
                if (field.isEmpty())
                    continue;
                const int type = r.value(3).toInt();
                tgrid::FilterItem f;
                f.column = field;
                if (type == 3) {
                    f.kind = tgrid::FilterItem::Kind::IsEmpty;
                    f.display = field + QStringLiteral(" Null");
                } else if (type == 2) {
                    // Each picked value has a row of its own, with the value in RTo. They become a
                    // single item after the loop. The first such row names the column for the
                    // whole list, so the type 2 rows are expected to share one field.
                    values << r.value(2).toString();
                    if (valueColumn.isEmpty())
                        valueColumn = field;
                    continue;
                } else if (type == 4) {
                    f.kind = tgrid::FilterItem::Kind::NotTrue;
                    f.display = field + QStringLiteral(" <> True");
                } else {
                    f.kind = tgrid::FilterItem::Kind::Range;
                    // Dates compare as dates: the bounds are stored as the editors show them.
                    if (m->Column(m->ColumnIndex(field)).type == tgrid::ColumnType::Date) {
                        const QDate from = parseDate(r.value(1).toString()), to = parseDate(r.value(2).toString());
                        // Both ends must parse or the row is dropped: "3/1/2024" with an empty end
                        // applies no date range.
                        if (!from.isValid() || !to.isValid())
                            continue;
                        f.from = from;
                        f.to = to;
                    } else {
                        f.from = r.value(1).toString();
                        f.to = r.value(2).toString();
                    }
                    f.display = field + QStringLiteral(" between ") + r.value(1).toString() + QStringLiteral(" and ") +
                                r.value(2).toString();
                }
                items.push_back(f);
            }
            if (!values.isEmpty()) {
                tgrid::FilterItem f;
                f.kind = tgrid::FilterItem::Kind::InList;
                f.column = valueColumn;
                f.values = values;
                f.display = values.join(QLatin1Char(','));
                items.push_back(f);
            }
        } catch (const std::exception& e) {
            // The grid then shows its rows unfiltered.
            items.clear();
            TraceLog(QStringLiteral("TNewMain.LoadGridFilter ERROR : ") + QString::fromStdString(e.what()));
        }
    }
    try {
        m_cxGrid->SetFilter(items, active);
    } catch (const std::exception& e) {
        TraceLog(QStringLiteral("TNewMain.LoadGridFilter ERROR : ") + QString::fromStdString(e.what()));
        try {
            m_cxGrid->SetFilter({}, false);
        } catch (const std::exception&) {
        }
    }
}

// ---- the switches

void TAssetGrid::writeExclusionRow(int fieldType, const QString& field)
{
    tdb::Database& db = ZelqData()->absCompanyDB;
    const tdb::Params p = tdb::Params::Positional({fieldType});
    // The row is added only when its type is missing, so switching off twice, or LoadGrid running
    // the handler again, makes no duplicates. RFrom and RTo stay empty because types 3 and 4 are
    // judged by the column alone.
    if (db.ScalarValue(QStringLiteral("select count(*) from GridFilter where FieldType = ?"), p).toInt() == 0)
        db.Execute(QStringLiteral("insert into GridFilter (FieldName, RFrom, RTo, FieldType) values (?, '', '', ?)"),
                   tdb::Params::Positional({field, fieldType}));
}

// With a sender, checking the box deletes the stored type 3 row and rebuilds the filter from the
// rows left. With null, as edToExit calls it, the table stays and just the grid's filter is
// cleared. Unchecking ignores the sender: the row is stored first, because LoadGridFilter reads
// the table and not the check box.
void TAssetGrid::cbIncDispClick(QObject* sender)
{
    if (!companyOpen())
        return;
    tdb::Database& db = ZelqData()->absCompanyDB;
    if (m_cbIncDisp->isChecked()) {
        if (sender) {
            db.Execute(QStringLiteral("delete from GridFilter where FieldType = 3"));
            setFieldModified();
            LoadGridFilter();
        } else if (Bound()) {
            m_cxGrid->SetFilter({}, false);
        }
        return;
    }
    writeExclusionRow(3, QStringLiteral("DISP_DATE"));
    setFieldModified();
    LoadGridFilter();
}

void TAssetGrid::cbIncExpAssetsClick(QObject* sender)
{
    if (!companyOpen())
        return;
    tdb::Database& db = ZelqData()->absCompanyDB;
    if (m_cbIncExpAssets->isChecked()) {
        if (sender) {
            db.Execute(QStringLiteral("delete from GridFilter where FieldType = 4"));
            setFieldModified();
            LoadGridFilter();
        } else if (Bound()) {
            m_cxGrid->SetFilter({}, false);
        }
        return;
    }
    writeExclusionRow(4, QStringLiteral("EXPENSED"));
    setFieldModified();
    LoadGridFilter();
}

// ---- applying the filters

void TAssetGrid::edToExit(QObject* sender)
{
    // 1.
    if (m_cbView->currentIndex() <= 0 || !companyOpen())
        return;
    tdb::Database& db = ZelqData()->absCompanyDB;
    // 2.
    const int rangePos = m_cbRange->currentIndex();
    const int multiPos = m_cbRangeMulti->currentIndex();
    QString from, to;
    if (rangePos > 0) {
        // Entry 1 of the Filter 1 combo is a text field and the entries above it are dates, so the
        // position picks the editors to read. It also sets FieldType below: position 1 is stored
        // as 0, position 3 as 1.
        from = rangePos > 1 ? typing(m_edtRFrom)->DateText() : m_edRFrom->text().trimmed();
        to = rangePos > 1 ? typing(m_edtRTo)->DateText() : m_edRTo->text().trimmed();
    }
    const QStringList checked = multiPos > 0 ? m_cbMultiSel->CheckedTexts() : QStringList();
    // 3.
    if (sender) {
        // A null sender means the program set the controls, as LoadGrid does through
        // cbRangeSelEndOk; then this part is passed over and GridFilter is not rewritten from the
        // controls.
        bool written = false;
        {
            // The stored filter is replaced as a whole from the controls. The delete and the
            // inserts share one transaction, and the block ends before LoadGridFilter reads the
            // table.
            tdb::Transaction tx(db);
            db.Execute(QStringLiteral("delete from GridFilter"));
            if (rangePos > 0 && !from.isEmpty() && !to.isEmpty()) {
                db.Execute(QStringLiteral("insert into GridFilter (FieldName, RFrom, RTo, FieldType) values (?, ?, ?, ?)"),
                           tdb::Params::Positional(
                               {m_cbRange->itemData(rangePos).toString().trimmed(), from, to, rangePos > 1 ? 1 : 0}));
                written = true;
            }
            for (const QString& v : checked) {
                db.Execute(QStringLiteral("insert into GridFilter (FieldName, RFrom, RTo, FieldType) values (?, '', ?, 2)"),
                           tdb::Params::Positional({m_cbRangeMulti->itemData(multiPos).toString(), v}));
                written = true;
            }
            // The delete above also took the rows of the two switches, so they are written again
            // from the check boxes; without this, changing a date range would bring disposed and
            // expensed assets back.
            if (!m_cbIncDisp->isChecked())
                writeExclusionRow(3, QStringLiteral("DISP_DATE"));
            if (!m_cbIncExpAssets->isChecked())
                writeExclusionRow(4, QStringLiteral("EXPENSED"));
            tx.Commit();
        }
        if (written)
            setFieldModified();
        LoadGridFilter();
        return;
    }
    // 4.
    if ((rangePos <= 0 && multiPos <= 0) || ((from.isEmpty() || to.isEmpty()) && checked.isEmpty()))
        cbIncDispClick(nullptr);
}

// ---- the Filter 1 field

void TAssetGrid::fillRangeEditors(int pos, const QString& from, const QString& to)
{
    if (pos > 1) {
        typing(m_edtRFrom)->SetDate(parseDate(from));
        typing(m_edtRTo)->SetDate(parseDate(to));
    } else {
        m_edRFrom->setText(from);
        m_edRTo->setText(to);
    }
}

// For a real field, null (from LoadGrid) keeps the bounds that fillRangeEditors has just put in
// and sets only the editors' state. With a sender the bounds are emptied and the filter is stored
// anew. Entry 0 empties and disables the editors in both cases.
void TAssetGrid::cbRangeSelEndOk(QObject* sender)
{
    // m_lastRange still holds the former position here, so picking the same field again leaves the
    // typed bounds alone.
    const int pos = m_cbRange->currentIndex();
    auto empty = [this] {
        m_edRFrom->clear();
        m_edRTo->clear();
        for (QDateEdit* e : {m_edtRFrom, m_edtRTo})
            typing(e)->Clear();
    };
    // 1.
    if (pos > 0 && pos != m_lastRange) {
        for (QWidget* e : {static_cast<QWidget*>(m_edRFrom), static_cast<QWidget*>(m_edRTo),
                           static_cast<QWidget*>(m_edtRFrom), static_cast<QWidget*>(m_edtRTo)})
            e->setEnabled(true);
        // Asset IDs take the text editors, dates the date editors; the other pair hides.
        const bool dates = pos > 1;
        for (QLineEdit* e : {m_edRFrom, m_edRTo})
            e->setVisible(!dates);
        for (QDateEdit* e : {m_edtRFrom, m_edtRTo})
            e->setVisible(dates);
        if (sender) {
            // The bounds belong to the former field and must go before edToExit reads the editors,
            // or they would be stored under the new field's name.
            empty();
            edToExit(sender);
        }
    }
    // 2.
    m_lastRange = pos;
    // 3.
    if (pos == 0) {
        empty();
        for (QWidget* e : {static_cast<QWidget*>(m_edRFrom), static_cast<QWidget*>(m_edRTo),
                           static_cast<QWidget*>(m_edtRFrom), static_cast<QWidget*>(m_edtRTo)})
            e->setEnabled(false);
        edToExit(sender);
    }
}

// ---- the Filter 2 field

void TAssetGrid::SaveMultiFilterHistory()
{
    // The combo already shows the new field when this runs, so the field being left is taken from
    // m_lastRangeMulti. 0 and -1 mean no field.
    if (m_lastRangeMulti <= 0 || !companyOpen())
        return;
    const QStringList checked = m_cbMultiSel->CheckedTexts();
    if (checked.isEmpty())
        return;
    tdb::Database& db = ZelqData()->absCompanyDB;
    const QString field = m_cbRangeMulti->itemData(m_lastRangeMulti).toString();
    tdb::Transaction tx(db);
    db.Execute(QStringLiteral("delete from GridFilterMultiHistory where FieldName = ?"), tdb::Params::Positional({field}));
    for (const QString& v : checked)
        db.Execute(QStringLiteral("insert into GridFilterMultiHistory (FieldName, RTo) values (?, ?)"),
                   tdb::Params::Positional({field, v}));
    tx.Commit();
}

// With history, the values SaveMultiFilterHistory stored for the field are checked and Tag becomes
// 1. Without it the list comes unchecked, and LoadGrid checks the values of the stored filter
// itself.
void TAssetGrid::fillMultiValues(bool withHistory)
{
    tdb::Database& db = ZelqData()->absCompanyDB;
    m_cbMultiSel->Clear();
    m_cbMultiSel->Tag = 0;
    const int pos = m_cbRangeMulti->currentIndex();
    if (pos <= 0)
        return;
    // The field comes from the combo's fixed list, checked against the asset table.
    const tdb::Table& assets = ZelqData()->absTblAssets;
    const QString name = m_cbRangeMulti->itemData(pos).toString();
    // The name goes into the SQL text, where a bound parameter cannot stand for a column. So it
    // has to be a real field of the asset table and is quoted; an unknown name leaves the list
    // empty.
    tdb::Field* f = assets.Active() ? assets.FindField(name) : nullptr;
    if (!f)
        return;
    const QString field = tdb::QuoteIdent(f->FieldName());
    m_cbMultiSel->BeginUpdate();
    for (const QVariantList& r : db.Rows(QStringLiteral("select distinct ") + field + QStringLiteral(" from tblassets where ") +
                                         field + QStringLiteral(" is not null"))) {
        const QString v = r.value(0).toString();
        // The full value goes in first and a short form beside it: "Warehouse" gets "Wareho...",
        // while "Good", with no more than six characters, is used as it is.
        m_cbMultiSel->AddItem(v, v.size() > 6 ? v.left(6) + QStringLiteral("...") : v);
    }
    if (withHistory) {
        for (const QVariantList& r : db.Rows(QStringLiteral("select RTo from GridFilterMultiHistory where fieldname = ?"),
                                             tdb::Params::Positional({name}))) {
            for (int i = 0; i < m_cbMultiSel->Count(); ++i)
                if (m_cbMultiSel->ItemText(i).compare(r.value(0).toString(), Qt::CaseInsensitive) == 0)
                    m_cbMultiSel->SetChecked(i, true);
        }
        m_cbMultiSel->Tag = 1;
    }
    m_cbMultiSel->EndUpdate();
}

// Order matters: the checked values of the field being left are saved before fillMultiValues
// clears the list, and m_lastRangeMulti moves on afterwards because SaveMultiFilterHistory still
// needs the former position.
void TAssetGrid::cbRangeMultiSelEndOk(QObject* sender)
{
    const int pos = m_cbRangeMulti->currentIndex();
    // 1.
    m_cbMultiSel->setEnabled(pos > 0);
    // 2.
    if (pos == m_lastRangeMulti || pos <= 0) {
        m_cbMultiSel->Tag = 0;
    } else if (companyOpen()) {
        // 3.
        if (sender && m_lastRangeMulti > 0)
            SaveMultiFilterHistory();
        try {
            fillMultiValues(sender != nullptr);
        } catch (const std::exception& e) {
            TraceLog(QStringLiteral("TNewMain.cbRangeMultiSelEndOk ERROR : ") + QString::fromStdString(e.what()));
        }
    }
    // 4.
    m_lastRangeMulti = pos;
    if (pos == 0) {
        m_cbMultiSel->Clear();
        edToExit(sender);
    }
}

// ---- sub-totals

void TAssetGrid::buildGroupLists()
{
    // m_main keeps both lists as newline-joined texts, so the catalogue is read only while one of
    // them is empty. The lists are parallel: entry n of one belongs to entry n of the other, and
    // both start with "None".
    if (m_main.m_GroupItems.isEmpty() || m_main.m_GroupValues.isEmpty()) {
        QStringList items{QStringLiteral("None")}, values{QStringLiteral("None")};
        tdb::Database& db = ZelqData()->absCompanyDB;
        // The catalogue read once in its order; then, group by group, the columns whose
        // lowered name matches the group's pattern as the engine's like does ("_" one
        // character, "\\_" an underscore, "%" any run).
        const std::vector<QVariantList> catalogue =
            db.Rows(QStringLiteral("select Title, FieldName from GridColDataDefaults order by GridColDefaults"));
        // The engine's lower(): the letters A to Z only.
        const auto lowered = [](QString text) {
            for (QChar& c : text)
                if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                    c = QChar(c.unicode() + ('a' - 'A'));
            return text;
        };
        // A lambda cannot call itself by name, so it is held in a std::function and captured by
        // reference. With the pattern gl\_% the name "gl_asset" matches its two letters, a real
        // underscore and then anything; "global" fails at its third character.
        const std::function<bool(QStringView, QStringView)> like = [&like](QStringView text, QStringView pattern) {
            while (!pattern.isEmpty()) {
                const QChar p = pattern.front();
                if (p == QLatin1Char('%')) {
                    // The empty rest is tried too (i runs up to text.size()), so "%" also matches
                    // nothing at all: "gl_" fits gl\_%.
                    for (qsizetype i = 0; i <= text.size(); ++i)
                        if (like(text.mid(i), pattern.mid(1)))
                            return true;
                    return false;
                }
                if (text.isEmpty())
                    return false;
                if (p == QLatin1Char('\\') && pattern.size() > 1) {
                    if (text.front() != pattern[1])
                        return false;
                    pattern = pattern.mid(2);
                } else {
                    if (p != QLatin1Char('_') && text.front() != p)
                        return false;
                    pattern = pattern.mid(1);
                }
                text = text.mid(1);
            }
            return text.isEmpty();
        };
        QStringList names;
        names.reserve(qsizetype(catalogue.size()));
        for (const QVariantList& r : catalogue)
            names << lowered(r.value(1).toString());
        // The outer loop runs over the patterns, so the combos list the columns in the order of
        // this array and, within one pattern, in catalogue order. TAX_CLASS has a bare underscore,
        // which accepts any one character.
        for (const char* group : {"agroup", "Location", "department", "gl\\_%", "Custodian", "PhysicalLocation",
                                  "Condition", "method\\_%", "life\\_%", "convid\\_%", "TAX_CLASS", "PERSONAL_P",
                                  "LIST_PROP", "AMT_TYPE", "ACE_TYPE"}) {
            const QString pattern = lowered(QString::fromLatin1(group));
            for (size_t i = 0; i < catalogue.size(); ++i) {
                if (!like(names[qsizetype(i)], pattern))
                    continue;
                items << catalogue[i].value(0).toString();
                values << catalogue[i].value(1).toString();
            }
        }
        m_main.m_GroupItems = items.join(QLatin1Char('\n'));
        m_main.m_GroupValues = values.join(QLatin1Char('\n'));
    }
    fillGroupCombo(m_cbGroup1, QString());
    fillGroupCombo(m_cbGroup2, QString());
}

// Rebuilds a sub-total combo and keeps its choice where it can. The second combo is filled without
// the first one's field, so that one column is not offered for both levels.
void TAssetGrid::fillGroupCombo(QComboBox* combo, const QString& without)
{
    const QStringList items = m_main.m_GroupItems.split(QLatin1Char('\n'));
    const QStringList values = m_main.m_GroupValues.split(QLatin1Char('\n'));
    // The choice is remembered by its data and not by its index, since leaving an entry out shifts
    // those after it.
    const QString former = combo->currentData().toString();
    const QSignalBlocker block(combo);
    combo->clear();
    for (int i = 0; i < items.size() && i < values.size(); ++i) {
        // Entry 0, "None", is kept whatever name is excluded, because GroupSelectTimer takes index
        // 0 as no sub-total.
        if (i > 0 && !without.isEmpty() && values[i].compare(without, Qt::CaseInsensitive) == 0)
            continue;
        // The item's data is the grid column's own name when the grid has it.
        const QString column = columnName(values[i]);
        combo->addItem(items[i], column.isEmpty() ? values[i] : column);
    }
    // MatchFixedString compares whole texts without regard to case. A former choice that is gone,
    // such as the column just taken by the first level, falls back to "None".
    const int at = former.isEmpty() ? -1 : combo->findData(former, Qt::UserRole, Qt::MatchFixedString);
    combo->setCurrentIndex(at >= 0 ? at : 0);
}

void TAssetGrid::cbGroupSelEndOk(QObject* sender)
{
    // The tag tells GroupSelectTimer which combo was used: 1 for the first, 0 for the second.
    // Starting a running QTimer restarts it, so quick choices end in one regrouping.
    m_groupTag = sender == m_cbGroup1 ? 1 : 0;
    m_GroupSelect->start();
}

void TAssetGrid::GroupSelectTimer()
{
    // 1.
    m_GroupSelect->stop();
    TraceLog(QStringLiteral("TNewMain.GroupSelectTimer BEGIN"));
    if (m_cbGroup1->currentIndex() < 0 || !Bound())
        return;
    const bool firstChanged = m_groupTag == 1;
    // 2.
    const QSignalBlocker b1(m_cbGroup1), b2(m_cbGroup2);
    {
        // The destructor of thaw ends the update on each way out of the block, an exception
        // included, so the two calls stay paired.
        m_cxGrid->BeginUpdate();
        struct Thaw
        {
            tgrid::GridView* g;
            ~Thaw() { g->EndUpdate(); }
        } thaw{m_cxGrid};
        setFieldModified();
        try {
            // 3.
            QStringList grouping;
            // 4.
            if (m_cbGroup1->currentIndex() == 0) {
                m_cbGroup2->setEnabled(false);
                m_cbGroup2->setCurrentIndex(0);
                // Clearing the sub-totals is recorded as choosing them is.
                SaveGroupColumn(QString(), 0, false);
                SaveGroupColumn(QString(), 1, false);
            } else {
                const QString field = m_cbGroup1->currentData().toString();
                const QString column = columnName(field);
                if (!column.isEmpty()) {
                    grouping << column;
                    // The present visibility is passed on because the stored code holds both
                    // facts: a shown column grouped at this level is saved as 4, a hidden one as
                    // 2.
                    SaveGroupColumn(column, 0, m_cxGrid->ColumnVisible(column));
                }
                if (firstChanged)
                    fillGroupCombo(m_cbGroup2, field);
                m_cbGroup2->setEnabled(true);
                // 5.
                if (m_cbGroup2->currentIndex() > 0) {
                    const QString second = m_cbGroup2->currentData().toString();
                    if (second.compare(field, Qt::CaseInsensitive) == 0) {
                        m_cbGroup2->setCurrentIndex(0);
                        SaveGroupColumn(QString(), 1, false);
                    } else {
                        const QString col2 = columnName(second);
                        if (!col2.isEmpty()) {
                            grouping << col2;
                            SaveGroupColumn(col2, 1, m_cxGrid->ColumnVisible(col2));
                        }
                    }
                } else {
                    if (m_cbGroup2->currentIndex() < 0)
                        m_cbGroup2->setCurrentIndex(0);
                    SaveGroupColumn(QString(), 1, false);
                }
            }
            m_cxGrid->SetGrouping(grouping);
            updateSummaries();
        } catch (const std::exception& e) {
            TraceLog(QStringLiteral("TNewMain.GroupSelectTimer ERROR : ") + QString::fromStdString(e.what()));
        }
    }
    // 6. After the regrouping.
    if (firstChanged)
        m_cxGrid->CollapseAll();
    TraceLog(QStringLiteral("TNewMain.GroupSelectTimer END"));
}

// The visible column holds one number for two facts: 0 hidden, 1 shown, 2 and 3 hidden but grouped
// at the first and second level, 4 and 5 the same but shown. A level has one holder, so the former
// one is released first; an empty fieldName does no more than that.
void TAssetGrid::SaveGroupColumn(const QString& fieldName, int level, bool shown)
{
    if (!companyOpen())
        return;
    tdb::Database& db = ZelqData()->absCompanyDB;
    const int viewPos = m_cbView->currentIndex();
    // Combo entries 0 and 1 are "Add New" and "Standard View"; from 2 on there is a saved view
    // whose own rows are kept in step with the current layout.
    const bool view = viewPos > 1;
    const QVariant viewID = view ? QVariant(m_cbView->itemData(viewPos).toString().toLongLong()) : QVariant();
    tdb::Transaction tx(db);
    // 1. The old holder of the level lets it go.
    db.Execute(QStringLiteral("update GridColData set visible = 0 where visible = ?"), tdb::Params::Positional({level + 2}));
    // A shown holder returns to plain shown, a hidden one (the update before) to hidden: for level
    // 1 that is 5 to 1 and 3 to 0. Both must run before the new code is set, or they would reset
    // it at once.
    db.Execute(QStringLiteral("update GridColData set visible = 1 where visible = ?"), tdb::Params::Positional({level + 4}));
    if (view) {
        db.Execute(QStringLiteral("update GridColViewData set visible = 0 where visible = ? and ViewID = ?"),
                   tdb::Params::Positional({level + 2, viewID}));
        db.Execute(QStringLiteral("update GridColViewData set visible = 1 where visible = ? and ViewID = ?"),
                   tdb::Params::Positional({level + 4, viewID}));
    }
    if (!fieldName.isEmpty()) {
        // 2. The column's own code.
        const int code = level + 2 + (shown ? 2 : 0);
        const int changed = db.Execute(QStringLiteral("update GridColData set visible = ? where lower(fieldname) = ?"),
                                       tdb::Params::Positional({code, fieldName.toLower()}));
        // 3. A column the layout does not list yet joins it from the catalogue.
        if (changed == 0)
            db.Execute(QStringLiteral("insert into GridColData (FieldName, Title, Width, Alignment, TitleAlignment, visible, \"Order\") "
                                      "select FieldName, Title, DefaultWidth, DefaultAlignment, DefaultTitleAlignment, ?, "
                                      "(select coalesce(max(\"Order\"), 0) + 1 from GridColData) from GridColDataDefaults "
                                      "where lower(FieldName) = ? limit 1"),
                       tdb::Params::Positional({code, fieldName.toLower()}));
        if (view) {
            const int vchanged = db.Execute(
                QStringLiteral("update GridColViewData set visible = ? where lower(fieldname) = ? and ViewID = ?"),
                tdb::Params::Positional({code, fieldName.toLower(), viewID}));
            // The view's missing row is copied from GridColData, which by now carries the new
            // code, so visible need not be set again.
            if (vchanged == 0)
                db.Execute(QStringLiteral("insert into GridColViewData (FieldName, Title, Width, Alignment, TitleAlignment, "
                                          "visible, \"Order\", ViewID) select FieldName, Title, Width, Alignment, "
                                          "TitleAlignment, visible, \"Order\", ? from GridColData where lower(FieldName) = ? limit 1"),
                           tdb::Params::Positional({viewID, fieldName.toLower()}));
        }
    }
    tx.Commit();
}
