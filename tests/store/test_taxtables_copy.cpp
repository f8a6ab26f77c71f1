// The in-memory copy of the shipped tax tables: read straight from the table's rows, it
// holds what a copy made field by field holds, row for row and in the same order.
#include "AppDataFixture.h"

#include "platform/data/MemTable.h"

namespace {

// Every row of a dataset in its order: each value with its type (numbers to the last bit).
QStringList Contents(tdb::DataSet& ds)
{
    QStringList out;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        QString row;
        for (const tdb::Field* f : ds.Fields()) {
            const QVariant v = f->Value();
            row += QString::fromLatin1(v.metaType().name() ? v.metaType().name() : "null") + QLatin1Char(':');
            row += v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'g', 17) : v.toString();
            row += QLatin1Char('|');
        }
        out << row;
    }
    return out;
}

// The copy a table's fields give, one row after another (a filter that keeps every row
// makes the copy go through the fields).
void CopyFieldByField(tdb::MemTable& to, tdb::Table& from)
{
    from.OnFilterRecord = [](tdb::DataSet&, bool& accept) { accept = true; };
    from.SetFiltered(true);
    to.LoadFromDataSet(from, true);
    from.SetFiltered(false);
    from.OnFilterRecord = nullptr;
}

} // namespace

TEST_F(AppDataTest, TheRateCopyHoldsWhatAFieldByFieldCopyHolds)
{
    ASSERT_TRUE(data->OpenTablesDB());
    tdb::Table& tables = data->absTblTables;
    tables.Open();  // fills the data module's copy
    ASSERT_TRUE(data->kbmTblTable.Active());
    ASSERT_GT(tables.RecordCount(), 1000);

    tdb::MemTable direct, byFields;
    direct.LoadFromDataSet(tables, true);
    CopyFieldByField(byFields, tables);
    ASSERT_EQ(direct.RecordCount(), tables.RecordCount());
    ASSERT_EQ(direct.FieldNames(), byFields.FieldNames());
    const QStringList natural = Contents(byFields);
    EXPECT_EQ(Contents(direct), natural);
    EXPECT_EQ(Contents(tables), natural);

    // Sorted and looked up as the calculation does.
    for (tdb::MemTable* m : {&direct, &byFields}) {
        m->AddIndex("TableNo", "TableNo");
        m->AddIndex("Recovery", "Recovery");
        m->AddIndex("NYear", "NYear");
        m->SortOn("TableNo;Recovery;NYear");
    }
    const QStringList sorted = Contents(byFields);
    EXPECT_EQ(Contents(direct), sorted);
    EXPECT_EQ(Contents(data->kbmTblTable), sorted);
    ASSERT_TRUE(data->kbmTblTable.Locate("TableNo;Recovery;NYear", QVariantList{1, 7, 8}));
    EXPECT_DOUBLE_EQ(data->kbmTblTable.FieldByName("RATE").AsFloat(), 4.46);
    data->CloseTablesDB();
}

TEST_F(AppDataTest, ACopyOfRowsWithTextsAndDatesGoesThroughTheFields)
{
    // A table whose stored values are not all whole numbers and floats: texts, dates and a
    // number stored as text are copied as the fields read them.
    const QString path = NewCompany();
    tdb::Database db;
    db.Open(path);
    db.Execute("create table tblMix (N INTEGER, F FLOAT, T VARCHAR(10), D DATE)");
    db.Execute("insert into tblMix values (1, 2.5, 'x', '2024-03-01'), (2, '7', null, null), (3, null, 'y', '2023-12-31')");
    tdb::Table mix(&db, "tblMix");
    mix.Open();
    tdb::MemTable direct, byFields;
    direct.LoadFromDataSet(mix, true);
    CopyFieldByField(byFields, mix);
    EXPECT_EQ(direct.RecordCount(), 3);
    EXPECT_EQ(Contents(direct), Contents(byFields));

    // Whole numbers and floats only, one stored as text: the same again.
    db.Execute("create table tblNums (N INTEGER, F FLOAT)");
    db.Execute("insert into tblNums values (1, 2.5), (2, null), (null, 0.1)");
    tdb::Table nums(&db, "tblNums");
    nums.Open();
    tdb::MemTable numsDirect, numsByFields;
    numsDirect.LoadFromDataSet(nums, true);
    CopyFieldByField(numsByFields, nums);
    EXPECT_EQ(Contents(numsDirect), Contents(numsByFields));
    db.Execute("update tblNums set N = 'four' where N = 2");
    nums.Refresh();
    tdb::MemTable textDirect, textByFields;
    textDirect.LoadFromDataSet(nums, true);
    CopyFieldByField(textByFields, nums);
    EXPECT_EQ(Contents(textDirect), Contents(textByFields));
    EXPECT_EQ(textDirect.RecordCount(), 3);
}
