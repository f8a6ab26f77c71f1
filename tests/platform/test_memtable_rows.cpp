// In-memory tables keep their rows through edits, deletes, many rewrites of long texts,
// a unique index and a change of their fields while closed.
#include "platform/data/MemTable.h"

#include <gtest/gtest.h>

using namespace tdb;

namespace {

// A null is written as "-", so it can't be mistaken for an empty text.
QString rows(MemTable& m)
{
    QStringList out;
    for (m.First(); !m.Eof(); m.Next()) {
        QStringList cells;
        for (const Field* f : m.Fields())
            cells << (f->IsNull() ? QStringLiteral("-") : f->AsString());
        out << cells.join(QLatin1Char('/'));
    }
    return out.join(QLatin1Char(','));
}

// An invalid QVariant leaves the field null. If Post throws, the new row is still pending and the
// caller must cancel it.
void addRow(MemTable& m, const QString& code, const QVariant& n, const QVariant& note)
{
    m.Append();
    m.FieldByName("Code").SetAsString(code);
    m.FieldByName("N").SetValue(n);
    m.FieldByName("Note").SetValue(note);
    m.Post();
}

} // namespace

TEST(MemTableRows, EditsAndDeletesKeepTheOtherRowsWhole)
{
    MemTable m;
    m.AddFieldDef("Code", FieldType::String, 10);
    m.AddFieldDef("N", FieldType::Integer);
    m.AddFieldDef("Note", FieldType::Memo);
    m.CreateTable();
    addRow(m, "b", 2, "second");
    addRow(m, "a", 1, QVariant());
    addRow(m, "c", QVariant(), QStringLiteral("\u00e9t\u00e9"));
    // With no sort set, rows stand in the order they were added.
    EXPECT_EQ(rows(m), QStringLiteral("b/2/second,a/1/-,c/-/\u00e9t\u00e9"));

    // A long text rewritten many times: the rows around it stay as they were.
    const QString longText(5000, QLatin1Char('x'));
    ASSERT_TRUE(m.Locate("Code", QVariant("a")));
    // Each pass stores over 5,000 characters in place of the last text, about 300,000 in all, of
    // which only the final one is still needed.
    for (int i = 0; i < 60; ++i) {
        m.Edit();
        m.FieldByName("Note").SetAsString(longText + QString::number(i));
        m.Post();
    }
    ASSERT_TRUE(m.Locate("Code", QVariant("a")));
    EXPECT_EQ(m.FieldByName("Note").AsString(), longText + QStringLiteral("59"));
    // Going back to a short text checks that nothing of the long one stays behind and that the
    // neighbours, with their null and accented letters, are unchanged.
    m.Edit();
    m.FieldByName("Note").SetAsString(QStringLiteral("first"));
    m.Post();
    EXPECT_EQ(rows(m), QStringLiteral("b/2/second,a/1/first,c/-/\u00e9t\u00e9"));

    ASSERT_TRUE(m.Locate("Code", QVariant("b")));
    m.Delete();
    // The row added after a delete comes last; it doesn't take the place "b" had.
    addRow(m, "d", 4, "fourth");
    EXPECT_EQ(rows(m), QStringLiteral("a/1/first,c/-/\u00e9t\u00e9,d/4/fourth"));
    m.SortOn("Code:D");
    EXPECT_EQ(rows(m), QStringLiteral("d/4/fourth,c/-/\u00e9t\u00e9,a/1/first"));
    ASSERT_TRUE(m.Locate("Code", QVariant("c")));
    EXPECT_TRUE(m.FieldByName("N").IsNull());
}

TEST(MemTableRows, AUniqueIndexRefusesASecondKey)
{
    MemTable m;
    m.AddFieldDef("Code", FieldType::String, 10);
    m.AddFieldDef("N", FieldType::Integer);
    m.AddFieldDef("Note", FieldType::String, 20);
    // The index is defined before the table is created and ignores case, so "ALPHA" below counts
    // as a second "Alpha".
    m.AddIndex("CODE", "Code", {.unique = true, .caseInsensitive = true});
    m.CreateTable();
    addRow(m, "Alpha", 1, "x");
    EXPECT_THROW(addRow(m, "ALPHA", 2, "y"), EngineError);
    // Drops the refused row, which is still being inserted, before the next one is appended.
    m.Cancel();
    addRow(m, "Beta", 2, "y");
    EXPECT_EQ(rows(m), QStringLiteral("Alpha/1/x,Beta/2/y"));
}

TEST(MemTableRows, RowsKeptWhileTheFieldsChangeKeepTheirLeadingValues)
{
    MemTable m;
    m.AddFieldDef("Code", FieldType::String, 10);
    m.AddFieldDef("N", FieldType::Integer);
    m.CreateTable();
    m.Append();
    m.FieldByName("Code").SetAsString("a");
    m.FieldByName("N").SetAsInteger(7);
    m.Post();
    // Closing keeps the rows; only the field definitions are replaced before the table is opened
    // again, without CreateTable.
    m.Close();
    m.ClearFieldDefs();
    m.AddFieldDef("Code", FieldType::String, 10);
    m.AddFieldDef("N", FieldType::Integer);
    m.AddFieldDef("Note", FieldType::String, 20);
    m.Open();
    // The old row has no value for the added field, so Note reads as null.
    EXPECT_EQ(rows(m), QStringLiteral("a/7/-"));
    m.Close();
    m.ClearFieldDefs();
    // Now there are fewer fields than the row was stored with: Code keeps its value and the rest
    // is no longer shown.
    m.AddFieldDef("Code", FieldType::String, 10);
    m.Open();
    EXPECT_EQ(rows(m), QStringLiteral("a"));
}
