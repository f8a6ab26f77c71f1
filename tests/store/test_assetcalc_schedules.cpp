// Adjustment schedules, and clearing a company back to before its first calculation.
#include "AssetCalcFixture.h"

namespace {
// One tblAdjustmentsCalc row. The members stand in the column order of the select in Rows, which
// fills them by position; swapping two of the doubles would still compile and mix up the figures.
struct ScheduleRow
{
    QDate month;
    double adj, monthly, nbv, left, annual, accum;
};
} // namespace

class AdjustmentScheduleTest : public AssetCalcTest
{
protected:
    void SetUp() override
    {
        AssetCalcTest::SetUp();
        SetCompany(2020);
    }
    // The column name goes into the SQL text because a bound parameter can only stand for a value;
    // ID, date and amount are bound.
    void Adjust(const QString& id, const QDate& date, const char* column, double amount)
    {
        data->absCompanyDB.Execute(QStringLiteral("insert into tblAdjustments (Asset_ID, Adj_Date, %1) values (:id, :d, :a)")
                                       .arg(QLatin1String(column)),
                                   {{"id", id}, {"d", date}, {"a", amount}});
    }
    std::vector<ScheduleRow> Rows(const QString& id, int book)
    {
        std::vector<ScheduleRow> out;
        // Sorting by month lets the tests use the index as a month offset: for an asset in service
        // in March 2020, row 0 is March and row 9 December.
        for (const QVariantList& r : data->absCompanyDB.Rows(
                 "select Adj_Calc_Date, Adj, Adj_Monthly, Adj_NETBOOKVALUE, Adj_Left_Life_Months, Adj_ANNUAL, Adj_ACCUM "
                 "from tblAdjustmentsCalc where Asset_ID = :id and Book = :b order by Adj_Calc_Date",
                 {{"id", id}, {"b", book}}))
            out.push_back({QDate::fromString(r[0].toString(), Qt::ISODate), r[1].toDouble(), r[2].toDouble(), r[3].toDouble(),
                           r[4].toDouble(), r[5].toDouble(), r[6].toDouble()});
        return out;
    }
    // Each call takes a new calculator. An engine error during the run does not reach the caller
    // as an exception; it ends up as text in messages, which AFailedRunKeepsTheSchedulesItFound
    // relies on.
    void Run()
    {
        auto c = Calculator(2021);
        c->CalcAllAdjustments(2020, 2021);
    }
};

TEST_F(AdjustmentScheduleTest, StraightLineOverAYearChange)
{
    // The apostrophe in the ID would end a string literal if the calculation pasted the ID into
    // its SQL, so this asset also covers quoting.
    PutAsset("A'1", QDate(2020, 3, 1), {{"COST_TAX", 1200.0}, {"METHOD_TAX", "SL"}, {"LIFE_TAX", 1.0},
                                        {"METHOD_AMT", "sl"}, {"COST_AMT", 1200.0}, {"LIFE_AMT", 1.0},
                                        {"METHOD_ST", "SL"}, {"COST_ST", 1200.0}, {"LIFE_ST", 1.0}});
    Adjust("A'1", QDate(2019, 1, 15), "Adj_TAX", 500);  // before the service month: never matched
    Run();
    const std::vector<ScheduleRow> rows = Rows("A'1", 0);
    // March 2020 to the December of the year the schedule ends (its life ends in February
    // 2021, the schedule runs to June 2021): every year it covers has its December totals.
    ASSERT_EQ(rows.size(), 22u);
    // Ten months of 2020 and twelve of 2021 make the 22 rows, so index 9 is December 2020 and
    // index 21 December 2021.
    EXPECT_EQ(rows.front().month, QDate(2020, 3, 1));
    EXPECT_EQ(rows.back().month, QDate(2021, 12, 1));
    // The service month depreciates, as the calculation's straight line does: March 2020 to
    // February 2021 carry 100.00 each (12, 11, ... 1 months left).
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(rows[i].monthly, 100.0);
        // The month being charged still counts as left, while the net book value is already
        // reduced by it: row 0 has 12 left and 1,100, row 11 has 1 left and 0.
        EXPECT_DOUBLE_EQ(rows[i].left, 12 - i);
        EXPECT_DOUBLE_EQ(rows[i].nbv, 1200.0 - 100.0 * (i + 1));
        EXPECT_DOUBLE_EQ(rows[i].adj, 0.0);
    }
    // Once the cost is used up the rows go on to December without a charge, so the accumulation
    // cannot pass 1,200.
    for (int i = 12; i < 22; ++i)
        EXPECT_DOUBLE_EQ(rows[i].monthly, 0.0);
    // December 2020 closes the year: March to December; December 2021 the two months of 2021.
    EXPECT_DOUBLE_EQ(rows[9].annual, 1000.0);
    EXPECT_DOUBLE_EQ(rows[9].accum, 1000.0);
    // The annual figure restarts with the calendar year, January and February giving 2 x 100; the
    // accumulation does not: 1,000 + 200.
    EXPECT_DOUBLE_EQ(rows[21].annual, 200.0);
    EXPECT_DOUBLE_EQ(rows[21].accum, 1200.0);
    // Lower-case "sl" gets no schedule, and neither does a book the company does not keep.
    EXPECT_TRUE(Rows("A'1", 1).empty());
    EXPECT_TRUE(Rows("A'1", 4).empty());

    // Running again gives the same rows.
    Run();
    EXPECT_EQ(Rows("A'1", 0).size(), 22u);
    // A run replaces the stored schedule; appending would give 44. This count has no asset or book
    // condition, so it also catches rows stored under another book.
    EXPECT_EQ(data->absCompanyDB.ScalarValue("select count(*) from tblAdjustmentsCalc").toInt(), 22);
}

TEST_F(AdjustmentScheduleTest, AdjustmentsAreTakenOncePerMonthInDateOrder)
{
    PutAsset("B1", QDate(2020, 3, 1), {{"COST_TAX", 1200.0}, {"METHOD_TAX", "SL"}, {"LIFE_TAX", 1.0}});
    Adjust("B1", QDate(2020, 4, 10), "Adj_TAX", 120);
    Adjust("B1", QDate(2020, 4, 20), "Adj_TAX", 50);   // the same month: never matched
    Adjust("B1", QDate(2020, 6, 5), "Adj_TAX", 70);    // behind it: not applied either
    Run();
    const std::vector<ScheduleRow> rows = Rows("B1", 0);
    ASSERT_GE(rows.size(), 4u);
    EXPECT_DOUBLE_EQ(rows[1].adj, 120.0);
    // March took 100; April's carrying amount 1,100 + 120 over the 11 months left, the
    // accumulation running on.
    EXPECT_DOUBLE_EQ(rows[1].monthly, 110.91);
    // 1,220 / 11 is 110.909..., 110.91 to the cent; 1,220 - 110.91 leaves 1,109.09. The adjustment
    // raises the carrying amount but not the accumulation, which is 100 + 110.91.
    EXPECT_DOUBLE_EQ(rows[1].nbv, 1109.09);
    EXPECT_DOUBLE_EQ(rows[1].accum, 210.91);
    // Index 3 is June, the month of the 70 that stays unapplied.
    EXPECT_DOUBLE_EQ(rows[3].adj, 0.0);
}

TEST_F(AdjustmentScheduleTest, DecliningBalanceStartsAtTwentyPercent)
{
    PutAsset("C1", QDate(2020, 1, 1), {{"COST_TAX", 10000.0}, {"METHOD_TAX", "200DB"}, {"LIFE_TAX", 7.0}});
    Adjust("C1", QDate(2018, 1, 1), "Adj_TAX", 1);
    Run();
    const std::vector<ScheduleRow> rows = Rows("C1", 0);
    ASSERT_GE(rows.size(), 12u);
    // 20% of 10,000, where twice the straight-line rate over 7 years would give 2,857.14. The
    // year's amount already stands in the January row.
    EXPECT_DOUBLE_EQ(rows[0].annual, 2000.0);
    EXPECT_DOUBLE_EQ(rows[0].monthly, 333.33);
    // Only the month's charge comes off the cost, not the annual amount: 10,000 - 333.33.
    EXPECT_DOUBLE_EQ(rows[0].nbv, 9666.67);
}

// ------------------------------------------------------------ clearing

class ClearAccumTest : public AssetCalcTest
{
protected:
    // Puts non-zero figures in each place the tests look at after a clearing: the asset, its
    // disposal, its schedule and the company row. ORIG_START and ORIG_END differ from calendar
    // year 2020, so a restored fiscal year can be recognised.
    void SetUp() override
    {
        AssetCalcTest::SetUp();
        SetCompany(2020);
        PutAsset("K1", QDate(2020, 1, 1), {{"COST_TAX", 1000.0}, {"ACCUM_TAX", 400.0}, {"DED1_TAX", 200.0}, {"SYDED_TAX", 5.0},
                                           {"EXTLIFETAX", 99.5}, {"SYEAR_TAX", 4.0}, {"EXTLIFEAMT", 12.5}, {"SYEAR_AMT", 3.0},
                                           {"LOCKRECORD", true}});
        data->absCompanyDB.Execute("insert into tblDisposals (Asset_ID, Accum_TAX, Ded1_TAX) values ('K1', 40, 20)");
        data->absCompanyDB.Execute("insert into tblAdjustmentsCalc (Asset_ID, Adj_Calc_Year, Adj_Calc_Month) values ('K1', 2020, 1)");
        tdb::Table& c = data->absTblClient;
        c.Edit();
        c.FieldByName("CALCYR1").SetAsDate(QDate(2021, 1, 1));
        c.FieldByName("ACTIVE_SY").SetAsBoolean(true);
        c.FieldByName("ORIG_START").SetAsDate(QDate(2019, 7, 1));
        c.FieldByName("ORIG_END").SetAsDate(QDate(2020, 6, 30));
        c.Post();
    }
    // There is no where clause, so this depends on tblDisposals holding just the K1 row from
    // SetUp.
    double Disposal(const char* column)
    {
        return data->absCompanyDB.ScalarValue(QStringLiteral("select %1 from tblDisposals").arg(QLatin1String(column))).toDouble();
    }
};

TEST_F(ClearAccumTest, DecliningLeavesEverythingAsItWas)
{
    // The answer has to be set beforehand, because ClearAccum asks its question before it returns.
    messages.Answer(IDNO);
    data->ClearAccum(true);
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_TRUE(messages.Shown()[0].text.contains("This routine will reset the current file to 2019"));
    EXPECT_DOUBLE_EQ(Column("K1", "ACCUM_TAX"), 400.0);
    EXPECT_DOUBLE_EQ(Disposal("Accum_TAX"), 40.0);

    // The argument changes the wording of the question; declining has the same effect either way.
    // Shown keeps the earlier message, so this one is at index 1.
    messages.Answer(IDNO);
    data->ClearAccum(false);
    EXPECT_TRUE(messages.Shown()[1].text.contains("The current file is restarting with year 2019."));
    EXPECT_DOUBLE_EQ(Column("K1", "ACCUM_TAX"), 400.0);
}

TEST_F(ClearAccumTest, ClearsRowsAndRestoresTheFiscalYear)
{
    messages.Answer(IDYES);
    data->ClearAccum(true);
    for (const char* c : {"ACCUM_TAX", "DED1_TAX", "SYDED_TAX", "SYEAR_TAX"})
        EXPECT_DOUBLE_EQ(Column("K1", c), 0.0) << c;
    // The fraction is cut off, not rounded: 99.5 would round to 100. The 12.5 below could not show
    // this alone, as rounding half to even also gives 12.
    EXPECT_DOUBLE_EQ(Column("K1", "EXTLIFETAX"), 99.0);
    EXPECT_DOUBLE_EQ(Column("K1", "EXTLIFEAMT"), 12.0);
    // Unlike SYEAR_TAX, which goes to 0, the Amt value keeps its 3.
    EXPECT_DOUBLE_EQ(Column("K1", "SYEAR_AMT"), 3.0);
    EXPECT_DOUBLE_EQ(Column("K1", "LOCKRECORD"), 0.0);
    EXPECT_DOUBLE_EQ(Disposal("Accum_TAX"), 0.0);
    EXPECT_DOUBLE_EQ(Disposal("Ded1_TAX"), 0.0);
    EXPECT_EQ(data->absCompanyDB.ScalarValue("select count(*) from tblAdjustmentsCalc").toInt(), 0);
    tdb::Table& c = data->absTblClient;
    // CALCYR1 is not emptied but gets a date in 1650.
    EXPECT_EQ(c.FieldByName("CALCYR1").AsDate().year(), 1650);
    EXPECT_EQ(c.FieldByName("FYR_START").AsDate(), QDate(2019, 7, 1));
    EXPECT_EQ(c.FieldByName("FYR_END").AsDate(), QDate(2020, 6, 30));
    EXPECT_FALSE(c.FieldByName("ACTIVE_SY").AsBoolean());
    EXPECT_EQ(c.FieldByName("YEAR1").AsInteger(), 2019);
    // The year held in memory must move with the stored YEAR1, since a calculation runs for the
    // year in Cy.
    EXPECT_EQ(data->Cy, 2019);
}

TEST_F(ClearAccumTest, AFailureThatEndsTheRunRollsItBack)
{
    // Makes the post of the company row fail inside ClearAccum, after the user has agreed.
    data->absTblClient.BeforePost = [](tdb::DataSet&) {
        throw tdb::EngineError(tdb::code::General, QStringLiteral("refused"));
    };
    messages.Answer(IDYES);
    EXPECT_THROW(data->ClearAccum(true), tdb::EngineError);
    // The hook goes first so that no later post is refused, then a pending edit is dropped with
    // its unsaved values.
    data->absTblClient.BeforePost = nullptr;
    if (data->absTblClient.State() == tdb::DataSetState::Edit)
        data->absTblClient.Cancel();
    EXPECT_DOUBLE_EQ(Column("K1", "ACCUM_TAX"), 400.0);
    EXPECT_DOUBLE_EQ(Disposal("Accum_TAX"), 40.0);
    EXPECT_EQ(data->absCompanyDB.ScalarValue("select count(*) from tblAdjustmentsCalc").toInt(), 1);
}

TEST_F(AdjustmentScheduleTest, AFailedRunKeepsTheSchedulesItFound)
{
    PutAsset("Z1", QDate(2020, 3, 1), {{"COST_TAX", 1200.0}, {"METHOD_TAX", "SL"}, {"LIFE_TAX", 1.0}});
    PutAsset("Z2", QDate(2020, 3, 1), {{"COST_TAX", 1200.0}, {"METHOD_TAX", "SL"}, {"LIFE_TAX", 1.0}});
    // Dated before the service month, these leave Adj at 0 in both schedules, so a non-zero Adj
    // can only come from the second run.
    Adjust("Z1", QDate(2019, 1, 1), "Adj_TAX", 1);
    Adjust("Z2", QDate(2019, 1, 1), "Adj_TAX", 1);
    Run();
    ASSERT_EQ(data->absCompanyDB.ScalarValue("select count(*) from tblAdjustmentsCalc").toInt(), 44);
    // The trigger refuses Z2 alone, so rows of Z1 can still be written. SQLite's abort undoes just
    // the failing statement; taking back the rest is up to the run. Being temporary, the trigger
    // lives in the connection's temp schema, hence the main. prefix.
    data->absCompanyDB.Execute("create temp trigger refuse before insert on main.tblAdjustmentsCalc "
                               "when new.Asset_ID = 'Z2' begin select raise(abort, 'refused'); end");
    Adjust("Z1", QDate(2020, 5, 1), "Adj_TAX", 100);
    Run();
    ASSERT_FALSE(messages.Texts().isEmpty());
    EXPECT_TRUE(messages.Texts().last().contains("Function CalcAllAdjustments: refused")) << messages.Texts().last().toStdString();
    // Nothing of the failed run stays: the earlier schedules are all there, unchanged.
    EXPECT_EQ(data->absCompanyDB.ScalarValue("select count(*) from tblAdjustmentsCalc").toInt(), 44);
    // The count of 44 would also hold if Z1 had been rewritten with its usual 22 rows; the 100 in
    // May 2020 would then show up here.
    EXPECT_EQ(data->absCompanyDB.ScalarValue("select count(*) from tblAdjustmentsCalc where Adj <> 0").toInt(), 0);
}
