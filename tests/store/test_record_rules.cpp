// The asset record rules over a real company file: what a save stores and asks, the
// checks of a save from the main window, the related rows that follow a renamed or
// deleted asset (and stay put when the save fails), and the company row's events.
#include "EntryFixture.h"

#include "engine/uCalcDriverRows.h"
#include "store/uMiscUtils.h"
#include "store/uTemplatesFormHost.h"

using namespace tdb;

namespace {

class RecordRules : public EntryTest
{
protected:
    void SetUp() override
    {
        EntryTest::SetUp();
        messages.Clear();
    }

    // Posts the row; false when a rule cancelled it.
    bool Post()
    {
        try {
            A().Post();
            return true;
        } catch (const AbortError&) {
            return false;
        }
    }

    // A plain asset the rules accept without a word, posted.
    void SavedAsset(const QString& id, double cost = 10000)
    {
        NewAsset(id, QDate(2023, 3, 1), "200DB", cost);
        ASSERT_TRUE(Post()) << messages.Texts().join("\n").toStdString();
    }

    int Count(const QString& table, const QString& id)
    {
        return data->absCompanyDB
            .ScalarValue(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Asset_ID = :id").arg(table), {{"id", id}})
            .toInt();
    }

    // One row under the asset's ID in every table that carries it.
    void AddRelatedRows(const QString& id)
    {
        Database& db = data->absCompanyDB;
        db.Execute("INSERT INTO tblNotes (ASSET_ID, TITLE) VALUES (:id, 'Note')", {{"id", id}});
        db.Execute("INSERT INTO tblLinks (ASSET_ID, Links) VALUES (:id, '/tmp/x.pdf')", {{"id", id}});
        for (const char* t : {"tblDisposals", "tblDispAssetVals", "tblAdjustments", "tblAdjAssetVals"})
            db.Execute(QStringLiteral("INSERT INTO %1 (Asset_ID, LockRecord) VALUES (:id, 0)").arg(QLatin1String(t)),
                       {{"id", id}});
        db.Execute("INSERT INTO tblAdjustmentsCalc (Asset_ID, Adj_Calc_Year, Adj_Calc_Month) VALUES (:id, 2023, 1)",
                   {{"id", id}});
        db.Execute("INSERT INTO tblMassEditDisposalsHistory (ASSET_ID) VALUES (:id)", {{"id", id}});
        db.Execute("INSERT INTO tblTasks (Asset_ID, RELATED, TITLE) VALUES (:id, 'Specific Asset', 'Inspect')", {{"id", id}});
    }

    // Rows under an ID in each related table, in the module's order.
    std::vector<int> RelatedCounts(const QString& id)
    {
        std::vector<int> counts;
        for (const auto& [table, column] : TZelqData::AssetRelatedTables())
            counts.push_back(data->absCompanyDB
                                 .ScalarValue(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = :id").arg(table, column),
                                              {{"id", id}})
                                 .toInt());
        return counts;
    }
};

TEST_F(RecordRules, ASaveStoresWhatTheRulesMakeOfTheEntries)
{
    struct Case
    {
        const char* name;
        QString id, descript, method, cls;
        double life;
        std::vector<int> answers;   // message-box answers, in order
        bool saved;
        QString storedID, storedDescript;
        QStringList asked;          // texts of the messages, without the asset-ID prefix
    };
    const QString asl5 = "Acrs Straight Line requires the Period for 5 Year Class to be one of:\r5,12 or 25 year.\r\r"
                         "Would You Like To Correct?";
    const Case cases[] = {
        {"apostrophes go from the ID and the description", "O'NEIL", "Bob's lathe", "200DB", "05M", 5, {}, true,
         "O-NEIL", "Bob-s lathe", {}},
        {"a description keeps its apostrophe when the ID has none", "200", "Bob's lathe", "200DB", "05M", 5, {}, true,
         "200", "Bob's lathe", {}},
        {"ACRS straight line with a life of its class", "300", "Press", "ASL", "05A", 12, {}, true, "300", "Press", {}},
        {"ACRS straight line, wrong life, corrected", "301", "Press", "ASL", "05A", 7, {IDYES}, false, "", "",
         {asl5, "Please enter the correct Life."}},
        {"ACRS straight line, wrong life, kept", "302", "Press", "ASL", "05A", 7, {IDNO}, true, "302", "Press", {asl5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.Clear();
        for (int a : c.answers)
            messages.Answer(a);
        NewAsset(c.id, QDate(2023, 3, 1), c.method, 10000, c.cls, c.life);
        A().FieldByName("DESCRIPT").SetAsString(c.descript);
        EXPECT_EQ(Post(), c.saved);
        QStringList asked;
        for (const QString& t : messages.Texts())
            asked << QString(t).remove(QRegularExpression("^Asset ID [^\r]*\r\r"));
        EXPECT_EQ(asked, c.asked);
        if (c.saved) {
            EXPECT_EQ(data->absCompanyDB.ScalarValue("SELECT DESCRIPT FROM tblAssets WHERE ASSET_ID = :id",
                                                     {{"id", c.storedID}})
                          .toString(),
                      c.storedDescript);
        } else {
            EXPECT_EQ(A().State(), DataSetState::Insert);
            A().Cancel();
        }
    }
    // Every save marks the company for recalculation and leaves its row written.
    EXPECT_NE(C().State(), DataSetState::Edit);
    EXPECT_EQ(data->absCompanyDB.ScalarValue("SELECT RECALC FROM tblClient").toInt(), 1);
    // The Tax book's defaults reached the other books.
    EXPECT_EQ(data->absCompanyDB.ScalarValue("SELECT BUS_AMT FROM tblAssets WHERE ASSET_ID = '200'").toDouble(), 100);
}

TEST_F(RecordRules, AClassChangeOffersToResetTheOtherBooks)
{
    SavedAsset("100");
    const QString before = A().FieldByName("METHOD_FIN").AsString();
    ASSERT_FALSE(before.isEmpty());
    A().Edit();
    A().FieldByName("METHOD_FIN").SetAsString("SYD");
    A().FieldByName("TAX_CLASS").SetAsString("07M");
    A().FieldByName("LIFE_TAX").SetAsFloat(7);
    messages.Answer(IDYES);
    ASSERT_TRUE(Post()) << messages.Texts().join("\n").toStdString();
    ASSERT_EQ(messages.Texts().size(), 1);
    EXPECT_TRUE(messages.Texts()[0].endsWith("You changed the Class of this asset!\r\rWould you like AUTOMATIC RESET of "
                                             "the default Methods & Lives\rin the other Books?"));
    EXPECT_NE(S("METHOD_FIN"), "SYD");
    EXPECT_FALSE(S("METHOD_FIN").isEmpty());
}

TEST_F(RecordRules, ASaveLocksAnAssetOfAnEarlierYearOnce)
{
    // Placed in service before the company's first calculated year (2023): its prior
    // deduction goes into the accumulated amount when it is saved, and only once.
    NewAsset("OLD", QDate(2019, 3, 1));
    A().FieldByName("PRIOR_TAX").SetAsFloat(4000);
    A().FieldByName("ACCUM_TAX").SetAsFloat(500);
    ASSERT_TRUE(Post()) << messages.Texts().join("\n").toStdString();
    auto stored = [&](const char* id, const char* column) {
        return data->absCompanyDB.ScalarValue(QStringLiteral("SELECT %1 FROM tblAssets WHERE ASSET_ID = :id").arg(column),
                                              {{"id", QString::fromLatin1(id)}})
            .toDouble();
    };
    EXPECT_EQ(stored("OLD", "LOCKRECORD"), 1);
    EXPECT_EQ(stored("OLD", "ACCUM_TAX"), 4500);

    A().Edit();
    A().FieldByName("DESCRIPT").SetAsString("Lathe");
    ASSERT_TRUE(Post()) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(stored("OLD", "LOCKRECORD"), 1);
    EXPECT_EQ(stored("OLD", "ACCUM_TAX"), 4500);

    // An asset of the current year stays as entered.
    NewAsset("NEW", QDate(2023, 3, 1));
    A().FieldByName("PRIOR_TAX").SetAsFloat(300);
    A().FieldByName("ACCUM_TAX").SetAsFloat(100);
    ASSERT_TRUE(Post()) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(stored("NEW", "LOCKRECORD"), 0);
    EXPECT_EQ(stored("NEW", "ACCUM_TAX"), 100);

    // The save asks for no posting of the lock: the next edit refreshes the company row as usual.
    EXPECT_FALSE(LockChangePosted);
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
    EXPECT_NE(C().State(), DataSetState::Edit);
}

// A credit refused at the save gives its basis reduction back to every book it was taken from,
// and saving again changes nothing: 10,000 at 40% business use is 4,000 in the Tax and Amt books.
TEST_F(RecordRules, ARefusedCreditLeavesNoBookWithAReducedBasis)
{
    NewAsset("ITC", QDate(1984, 8, 1), "SL", 10000, "05A", 5);
    A().FieldByName("ITC_OPTION").SetAsString("H");
    A().FieldByName("BUS_TAX").SetAsFloat(40);
    A().FieldByName("METHOD_AMT").SetAsString("SL");
    A().FieldByName("LIFE_AMT").SetAsFloat(5);
    A().FieldByName("COST_AMT").SetAsFloat(10000);
    A().FieldByName("BUS_AMT").SetAsFloat(40);
    auto stored = [&](const char* column) {
        return data->absCompanyDB.ScalarValue(QStringLiteral("SELECT %1 FROM tblAssets WHERE ASSET_ID = 'ITC'").arg(column))
            .toDouble();
    };
    for (int save = 0; save < 3; ++save) {
        SCOPED_TRACE(save);
        if (save > 0) {
            ASSERT_TRUE(A().Locate("ASSET_ID", "ITC"));
            A().Edit();
            A().FieldByName("DESCRIPT").SetAsString(QStringLiteral("Saved %1 times").arg(save));
        }
        messages.Clear();
        ASSERT_TRUE(Post()) << messages.Texts().join("\n").toStdString();
        EXPECT_EQ(messages.Texts().filter("Business use percentage must be 50% or over").size(), 1)
            << messages.Texts().join("\n").toStdString();
        EXPECT_DOUBLE_EQ(stored("ITC_TAKEN"), 0);
        EXPECT_DOUBLE_EQ(stored("BUS_AMT"), 40);
        EXPECT_DOUBLE_EQ(stored("BASIS_TAX"), 4000);
        EXPECT_DOUBLE_EQ(stored("BASIS_AMT"), 4000);
    }
}

TEST_F(RecordRules, SavingFromTheMainWindowRunsTheChecks)
{
    struct Case
    {
        const char* name;
        std::function<void()> change;
        bool collect;
        bool valid;
        QString message;  // the last message shown, without the asset-ID prefix; empty: none
    };
    const Case cases[] = {
        {"no dates", [this] { A().FieldByName("SERV_DATE").Clear(); }, false, false,
         "Please enter a Valid Service Date or Acquired date."},
        {"acquired after service", [this] { A().FieldByName("Acquired").SetAsDate(QDate(2023, 4, 1)); },
         false, false, "Date Acquired is after the Service Date.  Please correct."},
        {"no tax class", [this] { A().FieldByName("TAX_CLASS").SetAsString(""); }, false, false,
         " Please enter a Tax Class"},
        {"no method in the Fin book", [this] { A().FieldByName("METHOD_FIN").SetAsString(""); }, false,
         false, "Please enter a Method in the FIN Book"},
        {"no life in the Amt book", [this] { A().FieldByName("LIFE_AMT").SetAsFloat(0); }, false, false,
         "Please enter a Life in the AMT Book"},
        {"a negative book value warns but passes", [this] { A().FieldByName("NetBV_TAX").SetAsFloat(-5); },
         false, true, "Asset 100 has a negative book value in TAX Book.  Make sure you did not include Bonus or Section "
                      "179 amounts in the Prior Accum field."},
        {"prior accumulated depreciation after the start date", [this] {
             A().FieldByName("PRIOR_TAX").SetAsFloat(50); }, false, true,
         "The asset has a Service Date after the Start Date set in the Company Setup screen.  Therefore Prior Accum in "
         "the TAX Book should be 0."},
        {"an expensed asset skips the book checks", [this] {
             A().FieldByName("EXPENSED").SetAsBoolean(true);
             A().FieldByName("METHOD_FIN").SetAsString("");
             A().FieldByName("TAX_CLASS").SetAsString(""); }, false, true, ""},
        {"no convention for a declining-balance method", [this] {
             host.Editors.remove("dbcboAmtConv"); }, false, false, "Please enter a Convention in the AMT Book"},
        {"a plain method needs no convention", [this] {
             host.Editors.remove("dbcboAmtConv");
             host.Editors["btnEditAmtMethod"] = "DB150"; }, false, true, ""},
        {"nor does straight line", [this] {
             host.Editors.remove("dbcboFinConv");
             host.Editors["btnEditFinMethod"] = "SL"; }, false, true, ""},
        {"placed in service before the start date without prior accumulated depreciation", [this] {
             A().FieldByName("SERV_DATE").SetAsDate(QDate(2021, 6, 1)); }, false, true,
         "The asset has a Service Date (6/1/2021) before the Start Date (1/1/2023) set in the Company Setup screen.  "
         "Please enter the opening Accumulated Depreciation in the Prior Accum field for the TAX Book."},
        {"before the start date with its opening depreciation entered", [this] {
             A().FieldByName("SERV_DATE").SetAsDate(QDate(2021, 6, 1));
             for (const char* b : {"TAX", "AMT", "FIN", "ACE", "ST", "OT"})
                 A().FieldByName(QStringLiteral("PRIOR_") + b).SetAsFloat(3000); }, false, true, ""},
        {"before the start date and wholly expensed under Section 179", [this] {
             A().FieldByName("SERV_DATE").SetAsDate(QDate(2021, 6, 1));
             A().FieldByName("SEC179TAX").SetAsFloat(10000);
             for (const char* b : {"AMT", "FIN", "ACE", "ST", "OT"})
                 A().FieldByName(QStringLiteral("PRIOR_") + b).SetAsFloat(3000); }, false, true, ""},
        {"before the start date with a full special allowance", [this] {
             A().FieldByName("SERV_DATE").SetAsDate(QDate(2021, 6, 1));
             A().FieldByName("METHOD_TAX").SetAsString("100SD");
             for (const char* b : {"AMT", "FIN", "ACE", "ST", "OT"})
                 A().FieldByName(QStringLiteral("PRIOR_") + b).SetAsFloat(3000); }, false, true, ""},
        {"on the start date itself", [this] {
             A().FieldByName("SERV_DATE").SetAsDate(QDate(2023, 1, 1)); }, false, true, ""},
        {"while collecting, a failed check and a warning go to the list and the save goes on", [this] {
             A().FieldByName("METHOD_FIN").SetAsString("");
             A().FieldByName("NetBV_TAX").SetAsFloat(-5); }, true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        A().Cancel();
        SavedAsset("100");
        A().Edit();
        host.Editors.clear();
        host.Editors["btnEditTaxClass"] = "05M";
        const char* conv[6] = {"dbcboTaxConv", "dbcboAmtConv", "dbcboFinConv", "dbcboAceConv", "dbcboStateConv", "dbcboOtherConv"};
        const char* meth[6] = {"btnEditTaxMethod", "btnEditAmtMethod", "btnEditFinMethod", "btnEditAceMethod",
                               "btnEditStateMethod", "btnEditOtherMethod"};
        for (int b = 0; b < 6; ++b) {
            host.Editors[conv[b]] = "HY";
            host.Editors[meth[b]] = "200DB";
        }
        for (const char* b : {"AMT", "FIN", "ACE", "ST", "OT"}) {
            if (A().FieldByName(QStringLiteral("METHOD_") + b).AsString().isEmpty())
                A().FieldByName(QStringLiteral("METHOD_") + b).SetAsString("200DB");
            if (A().FieldByName(QStringLiteral("LIFE_") + b).AsFloat() == 0)
                A().FieldByName(QStringLiteral("LIFE_") + b).SetAsFloat(5);
        }
        c.change();
        messages.Clear();
        ResetMessageRoutine();
        bool valid;
        {
            TAppStateGuard saving(asSavingAsset);
            std::unique_ptr<TCollectWarnings> collect = c.collect ? std::make_unique<TCollectWarnings>() : nullptr;
            valid = data->ValidateTblAssetEntries(0, -1);
        }
        EXPECT_EQ(valid, c.valid);
        QString last = messages.Texts().isEmpty() ? QString() : messages.Texts().back();
        last.remove(QRegularExpression("^Asset ID [^\r]*\r\r"));
        if (c.collect) {
            EXPECT_TRUE(CalcWarnings().join("\n").contains("Please enter a Method in the FIN Book"));
            EXPECT_TRUE(CalcWarnings().join("\n").contains("has a negative book value in TAX Book"));
        }
        else
            EXPECT_EQ(last, c.message);
        ResetMessageRoutine();
        A().Cancel();
        data->absCompanyDB.Execute("DELETE FROM tblAssets");
        A().Refresh();
    }
    // Outside a save the routine passes at once.
    A().Append();
    messages.Clear();
    EXPECT_TRUE(data->ValidateTblAssetEntries(2, -1));
    EXPECT_TRUE(messages.Shown().empty());
    A().Cancel();
}

TEST_F(RecordRules, ARenamedAssetTakesItsRelatedRowsAlong)
{
    SavedAsset("100");
    AddRelatedRows("100");
    const std::vector<int> one(TZelqData::AssetRelatedTables().size(), 1), none(one.size(), 0);

    // Only the letter case: nothing moves.
    data->absCompanyDB.Execute("UPDATE tblAssets SET ASSET_ID = 'a1' WHERE ASSET_ID = '100'");
    data->absCompanyDB.Execute("UPDATE tblNotes SET ASSET_ID = 'a1'");
    A().Refresh();
    A().Edit();
    A().FieldByName("ASSET_ID").SetAsString("A1");
    ASSERT_TRUE(Post());
    EXPECT_EQ(data->absCompanyDB.ScalarValue("SELECT ASSET_ID FROM tblNotes").toString(), "a1");
    data->absCompanyDB.Execute("UPDATE tblAssets SET ASSET_ID = '100'");
    data->absCompanyDB.Execute("UPDATE tblNotes SET ASSET_ID = '100'");
    A().Refresh();

    A().Edit();
    A().FieldByName("ASSET_ID").SetAsString("200");
    ASSERT_TRUE(Post()) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(RelatedCounts("100"), none);
    EXPECT_EQ(RelatedCounts("200"), one);
    EXPECT_FALSE(data->absCompanyDB.InTransaction());
}

TEST_F(RecordRules, ARefusedSaveInsideALongerOperationKeepsItsHourglass)
{
    SavedAsset("100");
    SavedAsset("200");
    messages.Clear();
    {
        TBusyCursor batch;
        ASSERT_TRUE(A().Locate("ASSET_ID", "100"));
        A().Edit();
        A().FieldByName("ASSET_ID").SetAsString("200");   // taken
        EXPECT_FALSE(Post());
        ASSERT_EQ(messages.Shown().size(), 1u);
        // The operation around the save is still busy, and the cursor says so.
        EXPECT_EQ(BusyCursorDepth(), 1);
        EXPECT_EQ(messages.Cursor(), TCursorShape::crHourGlass);
        A().Cancel();
    }
    EXPECT_EQ(BusyCursorDepth(), 0);
    EXPECT_EQ(messages.Cursor(), TCursorShape::crDefault);
}

TEST_F(RecordRules, AFailedRenameLeavesEverythingAsItWas)
{
    SavedAsset("100");
    SavedAsset("200");
    AddRelatedRows("100");
    const std::vector<int> one(TZelqData::AssetRelatedTables().size(), 1), none(one.size(), 0);
    const QVariant totals = data->absCompanyDB.ScalarValue("SELECT COSTTOTAL1 FROM tblClient");
    ASSERT_TRUE(A().Locate("ASSET_ID", "100"));
    A().Edit();
    A().FieldByName("ASSET_ID").SetAsString("200");   // taken
    EXPECT_FALSE(Post());
    // That the ID exists, and nothing else.
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_TRUE(messages.Shown()[0].dialog);
    EXPECT_EQ(messages.Texts()[0], "Asset ID 200 already exists. Please enter a different Asset ID.");
    EXPECT_EQ(messages.Shown()[0].buttons, mbOK);
    EXPECT_EQ(A().State(), DataSetState::Edit);
    EXPECT_EQ(RelatedCounts("100"), one);
    EXPECT_EQ(RelatedCounts("200"), none);
    EXPECT_FALSE(data->absCompanyDB.InTransaction());
    // The company row is as it was, so a corrected save counts the asset once.
    EXPECT_NE(C().State(), DataSetState::Edit);
    EXPECT_EQ(data->absCompanyDB.ScalarValue("SELECT COSTTOTAL1 FROM tblClient"), totals);
    A().FieldByName("ASSET_ID").SetAsString("300");
    messages.Clear();
    ASSERT_TRUE(Post()) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(RelatedCounts("300"), one);
    EXPECT_EQ(data->absCompanyDB.ScalarValue("SELECT COSTTOTAL1 FROM tblClient"), totals);
}

TEST_F(RecordRules, ADeletedAssetTakesItsRelatedRowsWithIt)
{
    SavedAsset("100", 10000);
    SavedAsset("101", 4000);
    AddRelatedRows("100");
    AddRelatedRows("101");
    const double costBoth = CF("COSTTOTAL1");
    ASSERT_GT(costBoth, 0);
    ASSERT_TRUE(A().Locate("ASSET_ID", "100"));
    A().Delete();
    std::vector<int> none(TZelqData::AssetRelatedTables().size(), 0), one(none.size(), 1);
    EXPECT_EQ(RelatedCounts("100"), none);
    EXPECT_EQ(RelatedCounts("101"), one);
    // Its task stays, related to nothing.
    EXPECT_EQ(data->absCompanyDB.ScalarValue("SELECT COUNT(*) FROM tblTasks WHERE TITLE = 'Inspect' AND Asset_ID IS NULL "
                                             "AND RELATED = 'No Related Item'")
                  .toInt(),
              1);
    EXPECT_EQ(data->absCompanyDB.ScalarValue("SELECT COUNT(*) FROM tblAssets").toInt(), 1);
    EXPECT_NE(C().State(), DataSetState::Edit);
    EXPECT_DOUBLE_EQ(data->absCompanyDB.ScalarValue("SELECT COSTTOTAL1 FROM tblClient").toDouble(), costBoth - 10000);
    EXPECT_EQ(data->absCompanyDB.ScalarValue("SELECT RECALC FROM tblClient").toInt(), 1);
    EXPECT_FALSE(data->absCompanyDB.InTransaction());
    EXPECT_TRUE(messages.Shown().empty()) << messages.Texts().join("\n").toStdString();
}

TEST_F(RecordRules, ACancelledEditDropsTheCompanyRowsEditAndRedoesTheAccountTexts)
{
    SavedAsset("100");
    for (int page : {2, 1}) {
        host.PageIndex = page;
        host.Calls.clear();
        A().Edit();
        C().Edit();
        A().Cancel();
        EXPECT_EQ(C().State(), DataSetState::Browse);
        EXPECT_EQ(host.Calls.contains("FixGLText"), page == 2) << page;
    }
}

TEST_F(RecordRules, NewAssetsStartWithTheirDefaultsAndTheNextID)
{
    data->absCompanyDB.Execute("DELETE FROM tblNext");
    SavedAsset("7");
    A().Append();
    EXPECT_FALSE(S("ASSET_ID").isEmpty());
    EXPECT_EQ(S("ASSET_ID"), data->fNextID);
    EXPECT_NE(S("ASSET_ID"), "7");
    EXPECT_EQ(S("AMT_TYPE"), "NA");
    EXPECT_EQ(S("ITC_OPTION"), "N");
    EXPECT_EQ(S("LIST_PROP"), "N");
    EXPECT_EQ(F("BUS_TAX"), 100);
    EXPECT_TRUE(A().FieldByName("NEW_USED").AsBoolean());
    EXPECT_TRUE(A().FieldByName("DISP_DATE").IsNull());
    EXPECT_EQ(A().FieldByName("SERV_DATE").AsDate(), QDate::currentDate());
    EXPECT_TRUE(data->OriginalID.isNull());
    EXPECT_NE(C().State(), DataSetState::Edit);
    A().Cancel();
    // Scrolling keeps the current ID.
    A().First();
    EXPECT_EQ(data->vAsset_Id, "7");
}

// ---------------------------------------------------------------- company row and the small events

TEST_F(RecordRules, TheCompanyRowKeepsItsCopiesAndFiscalYearFields)
{
    data->absCompanyDB.Execute("UPDATE tblClient SET IDAlphaNum = NULL, OPT_BK_ST = 0, New_1st_Yr = 0, "
                               "Year_Used = '2023-12-01', CalcYrLast = '1650-01-01'");
    C().Close();
    data->AssetIDAlphaNumInc = 5;
    C().Open();
    EXPECT_EQ(data->absCompanyDB.ScalarValue("SELECT IDAlphaNum FROM tblClient").toInt(), 0);
    EXPECT_EQ(data->AssetIDAlphaNumInc, 0);
    EXPECT_FALSE(data->BookFlags.St);
    EXPECT_TRUE(data->BookFlags.Ot);
    EXPECT_EQ(data->ClientInfo_YearUsed, QDate(2023, 12, 1));

    struct Case
    {
        QDate start, end;
        bool newFirst;
        QDate used;
        bool newFirstAfter;
    };
    const Case cases[] = {
        {QDate(2024, 1, 1), QDate(2024, 12, 31), false, QDate(2024, 12, 1), true},
        {QDate(2023, 7, 1), QDate(2024, 6, 30), true, QDate(2023, 6, 1), false},
        {QDate(2023, 7, 1), QDate(2024, 6, 30), true, QDate(2023, 6, 1), true},
    };
    for (const Case& c : cases) {
        C().Close();
        C().Open();
        data->ClientInfo_NewClient = false;
        C().BeforePost = [this](DataSet& d) { data->absTblClientBeforePost(d); };
        C().Edit();
        C().FieldByName("FYR_START").SetAsDate(c.start);
        C().FieldByName("FYR_END").SetAsDate(c.end);
        C().FieldByName("New_1st_Yr").SetAsBoolean(c.newFirst);
        C().FieldByName("CalcYrLast").SetAsDate(QDate(1650, 1, 1));
        C().Post();
        C().BeforePost = nullptr;
        EXPECT_EQ(C().FieldByName("Year_Used").AsDate(), c.used);
        EXPECT_EQ(C().FieldByName("New_1st_Yr").AsBoolean(), c.newFirstAfter);
        EXPECT_EQ(C().FieldByName("CalcYrLast").AsDate(), c.used);
    }
}

TEST_F(RecordRules, CodeListsComeFromTheTaxTablesFile)
{
    data->CreateMemTables();
    EXPECT_EQ(data->kbmMemPPT.RecordCount(), 6);
    data->kbmMemPPT.First();
    EXPECT_EQ(data->kbmMemPPT.FieldByName("Code").AsString(), "PPME");
    EXPECT_EQ(data->kbmMemPPT.FieldByName("Description").AsString(), "MACHINERY & EQUIPMENT");
    EXPECT_GT(data->kbmMemTaxClass.RecordCount(), 10);
    EXPECT_GT(data->kbmMemAmt.RecordCount(), 0);
    EXPECT_GT(data->kbmMemACE.RecordCount(), 0);
    ASSERT_TRUE(data->kbmMemTaxClass.Locate("Code", "05M"));
    EXPECT_FALSE(data->kbmMemTaxClass.FieldByName("Description").AsString().isEmpty());
    // A second call starts the lists afresh.
    const int classes = data->kbmMemTaxClass.RecordCount();
    data->CreateMemTables();
    EXPECT_EQ(data->kbmMemTaxClass.RecordCount(), classes);
    EXPECT_EQ(data->kbmMemPPT.RecordCount(), 6);
    EXPECT_FALSE(data->absTblTaxClass.Active());
    // The rate table's copy is made with them, and the rate table is left closed.
    EXPECT_TRUE(data->kbmTblTable.Active());
    EXPECT_GT(data->kbmTblTable.RecordCount(), 1000);
    EXPECT_FALSE(data->absTblTables.Active());
}

TEST_F(RecordRules, RatesShowAsPercentagesAndTheComputedColumnsAreListed)
{
    const std::pair<double, const char*> rates[] = {
        {0.142857, "14.3000%"}, {0.075, "7.5000%"}, {0.2, "20.0000%"}, {0, "0.0000%"}, {12.34567, "1,230.0000%"}};
    for (auto [rate, text] : rates)
        EXPECT_EQ(TZelqData::RateText(rate), text) << rate;
    SavedAsset("100");
    A().Edit();
    A().FieldByName("SYRAT2_OT").SetAsFloat(0.142857);
    EXPECT_EQ(A().FieldByName("SYRAT2_OT").DisplayText(), "14.3000%");
    A().Cancel();

    const QString list = data->GetCalculatedFields();
    const QStringList names = list.split(", ");
    EXPECT_EQ(names.size(), 204);
    EXPECT_TRUE(list.startsWith("'Cost_TAX', 'Accum_TAX'"));
    EXPECT_TRUE(list.endsWith("'DispGain_OT'"));
    EXPECT_TRUE(names.contains("'RemNetBV_FIN'"));
}

TEST_F(RecordRules, TheGridAsksToSaveAPendingEditAndFormatsItsMoney)
{
    SavedAsset("100");
    SavedAsset("101");
    data->absTblAssets.FieldByName("COST_TAX").DisplayFormat = "$#,##0.00";
    data->qAssetsRO.Refresh();
    EXPECT_EQ(data->qAssetsRO.FieldByName("COST_TAX").DisplayFormat, "#,##0.00");
    EXPECT_EQ(data->qAssetsRO.FieldByName("DispNetBV_TAX").DisplayFormat, "#,##0.00");

    struct Case { bool saveEnabled; quint8 state; int answer; QStringList calls; int asked; };
    const Case cases[] = {
        {true, asReady, IDYES, {"PressSave"}, 1},
        {true, asReady, IDNO, {"PressCancel"}, 1},
        {true, asAddingAsset, IDYES, {}, 0},
        {false, asReady, IDYES, {}, 0},
    };
    data->qAssetsRO.First();
    for (const Case& c : cases) {
        host.SaveEnabled = c.saveEnabled;
        host.Calls.clear();
        messages.Clear();
        messages.Answer(c.answer);
        TAppStateGuard state(c.state);
        data->qAssetsRO.MoveBy(data->qAssetsRO.RecNo() == 1 ? 1 : -1);
        QStringList calls = host.Calls.filter(QRegularExpression("^Press"));
        EXPECT_EQ(calls, c.calls);
        ASSERT_EQ(int(messages.Shown().size()), c.asked);
        if (c.asked) {
            EXPECT_EQ(messages.Texts()[0], "Do you want to save changes to asset #" + S("ASSET_ID") + "?");
            EXPECT_EQ(messages.Shown()[0].flags & 0xFF, MB_YESNO | MB_ICONQUESTION);
        }
    }
    host.SaveEnabled = false;
}

TEST_F(RecordRules, ANewTaskStartsWithItsDefaults)
{
    Table& t = data->ABSTblTasksForEdit;
    t.Open();
    t.Append();
    EXPECT_EQ(t.FieldByName("STATUS").AsString(), "Not Started");
    EXPECT_EQ(t.FieldByName("CATEGORY").AsString(), "None");
    EXPECT_EQ(t.FieldByName("RELATED").AsString(), "No Related Item");
    EXPECT_EQ(t.FieldByName("CREATED_DATE").AsDate(), QDate::currentDate());
    t.Cancel();
}

} // namespace

namespace {

// The templates form as the template query's events see it.
class FakeTemplatesForm : public TTemplatesFormHost
{
public:
    FakeTemplatesForm() : m_previous(SetTemplatesForm(this)) {}
    ~FakeTemplatesForm() override { SetTemplatesForm(m_previous); }
    bool SaveEnabled() const override { return Save; }
    void SetSaveEnabled(bool e) override { Save = e; }
    int CancelTag() const override { return Tag; }
    void SetCancelTag(int t) override { Tag = t; }
    void SetGridEnabled(bool e) override { Grid = e; }
    QString TemplateName() const override { return Name; }
    void PressSave() override { ++Saves; }
    void UpdateButtons() override { ++Updates; }

    bool Save = false, Grid = true;
    int Tag = 0, Saves = 0, Updates = 0;
    QString Name;

private:
    TTemplatesFormHost* m_previous;
};

TEST_F(RecordRules, TheTemplateQueryDrivesTheTemplatesForm)
{
    FakeTemplatesForm form;
    Query& q = data->absQAssetsTemplates;
    data->absCompanyDB.Execute("INSERT INTO tblAssetsTemplates (Template_Name, DESCRIPT) VALUES ('Car', 'A'), ('Van', 'B')");
    q.Open();
    q.Edit();
    EXPECT_TRUE(form.Save);
    EXPECT_FALSE(form.Grid);
    q.FieldByName("DESCRIPT").SetAsString("A1");
    q.Post();
    EXPECT_FALSE(form.Save);
    EXPECT_TRUE(form.Grid);
    EXPECT_EQ(form.Tag, 0);

    // Moving away from a pending edit without a name: the move is refused and the next passes.
    form.Save = true;
    messages.Answer(IDYES);
    EXPECT_THROW(q.Next(), AbortError);
    EXPECT_EQ(form.Tag, 1);
    ASSERT_EQ(messages.Shown().size(), 2u);
    EXPECT_EQ(messages.Texts()[0], "Do you want to save changes to template?");
    EXPECT_EQ(messages.Texts()[1], "Cannot save template without a Template Name. Please try again and enter a name in "
                                   "the Template Name field.");
    EXPECT_EQ(q.RecNo(), 1);
    q.Next();
    EXPECT_EQ(form.Tag, 0);
    EXPECT_EQ(q.RecNo(), 2);
    // With a name, Yes saves.
    form.Name = "Van";
    messages.Answer(IDYES);
    q.Prior();
    EXPECT_EQ(form.Saves, 1);
    q.Close();
}

} // namespace
