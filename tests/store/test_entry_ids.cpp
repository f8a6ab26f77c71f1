// Asset IDs: proposals by scheme, the stored next ID, the exclusive write with its
// bounded retry, and the check of a typed ID.
#include "EntryFixture.h"

// The test declares this function itself, so a change to its parameters must be made here too, or
// the test no longer links.
QString IncrementAlphaNumID(QString c);

namespace {

struct ProposalCase
{
    int scheme;
    QStringList existing;
    QString stored;  // null: no tblNext row
    // Prepare does not read this; tests that use a case only as a starting state pass an empty
    // string.
    QString expected;
};

class EntryIDs : public EntryTest
{
protected:
    // Both tables are emptied first, so no case sees the rows of the one before. The new rows go
    // in by SQL and m_assetIDsInUse is not reset here, so GetNextAssetID has to notice the change
    // by itself.
    void Prepare(const ProposalCase& c)
    {
        data->absCompanyDB.Execute("DELETE FROM tblAssets");
        data->absCompanyDB.Execute("DELETE FROM tblNext");
        for (const QString& id : c.existing)
            data->absCompanyDB.Execute("INSERT INTO tblAssets (ASSET_ID) VALUES (:id)", {{"id", id}});
        // Tested for null, not for empty: an empty string would still write a tblNext row, with no
        // ID in it.
        if (!c.stored.isNull())
            data->absCompanyDB.Execute("INSERT INTO tblNext (NextID) VALUES (:n)", {{"n", c.stored}});
        data->AssetIDAlphaNumInc = c.scheme;
        data->Pads = 0;
    }
};

TEST_F(EntryIDs, ProposalsFollowTheScheme)
{
    // Scheme 0 counts: with nothing stored it goes one past the highest ID (10 gives 11), a free
    // stored ID is proposed as it is (5), and a taken one moves on (2 gives 3). A letter counts as
    // 9, so A12 is 912 and gives 913. Scheme 2 ranks letters above digits, so A beats 9 and gives
    // B, and Z carries to 10. Scheme 1 steps as IncrementAlphaNumID does, then pads: 1Z steps to
    // 2, proposed as 02.
    const ProposalCase cases[] = {
        {0, {"1", "2", "10"}, QString(), "11"},
        {0, {"1", "2", "10"}, "5", "5"},
        {0, {"1", "2", "10"}, "2", "3"},
        {0, {"0001", "0002"}, QString(), "0003"},
        {0, {"A12"}, QString(), "913"},
        {0, {"O'NEIL", "7"}, QString(), "100000"},  // letters count as nines
        {2, {"9", "A"}, QString(), "B"},
        {2, {"9", "Z"}, QString(), "10"},
        {1, {"1Z"}, "1Z", "02"},
        {1, {"Z", "1"}, "Z", "1A"},
        {1, {"AB12"}, "AB12", "AB12A"},
        {1, {}, QString(), "A"},
    };
    for (const ProposalCase& c : cases) {
        Prepare(c);
        EXPECT_EQ(data->GetNextAssetID(), c.expected)
            << "scheme " << c.scheme << " existing " << c.existing.join(",").toStdString() << " stored "
            << c.stored.toStdString();
    }
}

TEST(EntryIDIncrement, AlphanumericSequence)
{
    // A Z after digits carries into the number, so 9Z gives 10. 9999999999 is too large for a
    // 32-bit int, and there the sequence begins again at 1.
    const std::pair<const char*, const char*> steps[] = {
        {"", "A"}, {"A", "B"}, {"Z", "1"}, {"1", "1A"}, {"1Z", "2"}, {"9Z", "10"}, {"AB12", "AB12A"},
        {"999999999Z", "1000000000"}, {"9999999999Z", "1"},
    };
    for (auto [from, to] : steps)
        EXPECT_EQ(IncrementAlphaNumID(QString::fromLatin1(from)), QString::fromLatin1(to)) << from;
}

TEST_F(EntryIDs, PostNextIDStoresTheProposal)
{
    Prepare({0, {"1", "2"}, QString(), ""});
    // With true the proposal is worked out first and put in fNextID; tblNext has no row yet, so
    // the call also has to add one.
    ASSERT_TRUE(data->PostNextID(true));
    EXPECT_EQ(data->fNextID, "3");
    EXPECT_EQ(data->absCompanyDB.ScalarValue("SELECT NextID FROM tblNext").toString(), "3");
    // The stored proposal is proposed again while it is still free.
    EXPECT_EQ(data->GetNextAssetID(), "3");
    data->fNextID = "O'NEIL";
    // With false, fNextID is written as it stands. The apostrophe would break SQL built by joining
    // text, and the count below shows that the row is replaced, not joined by a second.
    ASSERT_TRUE(data->PostNextID(false));
    EXPECT_EQ(data->absCompanyDB.ScalarValue("SELECT NextID FROM tblNext").toString(), "O'NEIL");
    EXPECT_EQ(data->absCompanyDB.ScalarValue("SELECT COUNT(*) FROM tblNext").toInt(), 1);
}

TEST_F(EntryIDs, HeldTableIsRetriedABoundedNumberOfTimes)
{
    Prepare({0, {"1"}, "2", ""});
    tdb::Database other;
    other.Open(data->CompanyDBFileName(), tdb::OpenMode::Shared, data->CompanyDBPassword());
    // A second connection to the same file keeps tblNext exclusively open, so PostNextID cannot
    // get its own exclusive access until held is closed.
    tdb::Table held(&other, "tblNext");
    held.Exclusive = true;
    held.Open();
    messages.Clear();
    EXPECT_FALSE(data->PostNextID(true));
    // Each failed attempt shows one message, so counting messages counts the tries.
    ASSERT_EQ(messages.Shown().size(), size_t(TZelqData::PostNextIDAttempts));
    for (const auto& m : messages.Shown())
        EXPECT_TRUE(m.text.contains("Unable to open Next Asset ID table exclusively\r")) << m.text.toStdString();
    EXPECT_EQ(data->fNextID, "2");
    held.Close();
    EXPECT_TRUE(data->PostNextID(true));
}

TEST_F(EntryIDs, TypedIDCheck)
{
    Prepare({0, {"A100", "O'NEIL"}, "5", ""});
    data->fNextID = "5";
    // Prepare inserted the assets by SQL, so the data set is reopened to load them.
    A().Close();
    A().Open();
    struct Case { QString typed; QString message; QString stored; };
    // After a refusal the field holds 5, the value of fNextID. The comparison ignores case, so
    // a100 clashes with A100.
    const Case cases[] = {
        {"   ", "Asset Id may not be empty.", "5"},
        {"a100", "Asset Id \"a100\" is already assigned, please choose another.", "5"},
        {"o'neil", "Asset Id \"o'neil\" is already assigned, please choose another.", "5"},
        {"B'7", QString(), "B'7"},
    };
    for (const Case& c : cases) {
        A().Append();
        messages.Clear();
        host.Calls.clear();
        data->absTblAssetsASSET_IDSetText(A().FieldByName("ASSET_ID"), c.typed);
        EXPECT_EQ(S("ASSET_ID"), c.stored) << c.typed.toStdString();
        if (c.message.isEmpty()) {
            EXPECT_TRUE(messages.Shown().empty());
        } else {
            ASSERT_EQ(messages.Shown().size(), 1u) << c.typed.toStdString();
            EXPECT_TRUE(messages.Shown()[0].text.endsWith(c.message)) << messages.Shown()[0].text.toStdString();
            EXPECT_TRUE(host.Calls.contains("FocusEditor(dbedtAssetID)"));
        }
        A().Cancel();
    }
    // The row being edited may keep its own ID in another letter case.
    ASSERT_TRUE(A().Locate("ASSET_ID", "O'NEIL"));
    A().Edit();
    messages.Clear();
    data->absTblAssetsASSET_IDSetText(A().FieldByName("ASSET_ID"), "o'neil");
    EXPECT_TRUE(messages.Shown().empty());
    EXPECT_EQ(S("ASSET_ID"), "o'neil");
    A().Cancel();
}


// A run of new assets, each given the proposal of the moment or a typed ID, with changes of
// the asset table between them made by SQL, by another connection and by rolled-back work
// ("{next}" stands for the proposal just before the change): every proposal is the one a
// fresh read of all the asset IDs gives, and the IDs given are those the numbering schemes
// have always given.
TEST_F(EntryIDs, ARunOfNewAssetsGetsTheIDsAFreshReadOfTheTableGives)
{
    // Proposed and Typed post a new asset and add its ID to the given list; the other kinds only
    // change the tables between posts.
    enum Kind { Proposed, Typed, Sql, OtherConnection, RolledBack, RolledBackInner };
    struct Step
    {
        Kind kind;
        QString text;
    };
    struct RunCase
    {
        ProposalCase start;
        std::vector<Step> steps;
        QStringList given;
    };
    // In the first case 0020 follows the typed 0030 because numbering goes on from the stored ID,
    // not the highest. The typed 000021 widens the next proposal to 000022. With NextID set to 3,
    // 0003 is free and 0004 is taken, so 0005 follows; an empty NextID falls back to the highest,
    // 0040, and gives 0041. In the second case ab1d blocks AB1D, so AB1E comes next. In the third
    // 010 is given while 10 is in use: leading zeros make a different ID.
    const RunCase cases[] = {
        {{0, {"0001", "0002", "0004", "17"}, QString(), ""},
         {{Proposed, {}},
          {Proposed, {}},
          {Typed, "0030"},
          {Proposed, {}},
          {Typed, "000021"},
          {Proposed, {}},
          {Sql, "UPDATE tblAssets SET ASSET_ID = '0040' WHERE ASSET_ID = '0001'"},
          {Sql, "DELETE FROM tblAssets WHERE ASSET_ID IN ('000021', '000022')"},
          {Sql, "UPDATE tblNext SET NextID = '3'"},
          {Proposed, {}},
          {Proposed, {}},
          {OtherConnection, "INSERT INTO tblAssets (ASSET_ID) VALUES ('{next}')"},
          {Proposed, {}},
          {RolledBack, "INSERT INTO tblAssets (ASSET_ID) VALUES ('{next}')"},
          {Proposed, {}},
          {RolledBackInner, "INSERT INTO tblAssets (ASSET_ID) VALUES ('{next}')"},
          {Proposed, {}},
          {Sql, "UPDATE tblNext SET NextID = ''"},
          {Proposed, {}}},
         {"0018", "0019", "0030", "0020", "000021", "000022", "0003", "0005", "0007", "0008", "0009", "0041"}},
        {{1, {"AB1", "AB1A", "Z", "1"}, "AB1", ""},
         {{Proposed, {}},
          {Proposed, {}},
          {Typed, "ab1d"},
          {Proposed, {}},
          {Sql, "DELETE FROM tblAssets WHERE ASSET_ID = 'AB1A'"},
          {Sql, "UPDATE tblNext SET NextID = 'AB1'"},
          {Proposed, {}},
          {OtherConnection, "UPDATE tblAssets SET ASSET_ID = '{next}' WHERE ASSET_ID = 'Z'"},
          {Proposed, {}},
          {RolledBack, "DELETE FROM tblAssets WHERE ASSET_ID = 'AB1B'"},
          {Sql, "UPDATE tblNext SET NextID = 'AB1'"},
          {Proposed, {}}},
         {"AB1B", "AB1C", "ab1d", "AB1E", "AB1A", "AB1G", "AB1H"}},
        {{2, {"9", "A", "0Z"}, QString(), ""},
         {{Proposed, {}},
          {Typed, "012"},
          {Proposed, {}},
          {Sql, "UPDATE tblNext SET NextID = 'Z'"},
          {Sql, "INSERT INTO tblAssets (ASSET_ID) VALUES ('{next}')"},
          {Proposed, {}},
          {Proposed, {}},
          {Sql, "DELETE FROM tblAssets WHERE ASSET_ID = '012'"},
          {Sql, "UPDATE tblNext SET NextID = '11'"},
          {Proposed, {}}},
         {"10", "012", "011", "010", "013", "012"}},
    };
    tdb::Database other;
    other.Open(data->CompanyDBFileName(), tdb::OpenMode::Shared, data->CompanyDBPassword());
    int caseNo = 0;
    for (const RunCase& c : cases) {
        Prepare(c.start);
        // The company row holds the scheme; every post of an asset posts it too.
        C().Edit();
        C().FieldByName("IDAlphaNum").SetAsInteger(c.start.scheme);
        C().Post();
        QStringList given;
        int stepNo = 0;
        for (const Step& s : c.steps) {
            SCOPED_TRACE(testing::Message() << "case " << caseNo << " step " << stepNo++);
            QString sql = s.text;
            // The proposal is computed before every change, even when the text has no {next}, so
            // the IDs in use have just been read when the change arrives and a stale copy would
            // show in the next step.
            if (s.kind != Proposed && s.kind != Typed)
                sql.replace("{next}", data->GetNextAssetID());
            switch (s.kind) {
            case Proposed:
            case Typed: {
                const QString proposal = data->GetNextAssetID();
                // Dropping the remembered IDs forces the second call to read the table again; the
                // first call worked with whatever was remembered.
                data->m_assetIDsInUse.reset();
                EXPECT_EQ(proposal, data->GetNextAssetID()) << "a fresh read proposes another ID";
                NewAsset("placeholder", QDate(2023, 3, 1));
                EXPECT_EQ(data->fNextID, proposal);
                A().FieldByName("ASSET_ID").SetAsString(s.kind == Typed ? s.text : data->fNextID);
                try {
                    A().Post();
                    given << S("ASSET_ID");
                } catch (const std::exception& e) {
                    ADD_FAILURE() << "not posted: " << S("ASSET_ID").toStdString() << ": " << e.what();
                    A().Cancel();
                }
                break;
            }
            case Sql:
                data->absCompanyDB.Execute(sql);
                break;
            case OtherConnection:
                other.Execute(sql);
                break;
            case RolledBack: {
                tdb::Transaction t(data->absCompanyDB);
                data->absCompanyDB.Execute(sql);
                // Asking inside the transaction makes the proposal see the uncommitted row; after
                // the rollback that knowledge must not survive.
                EXPECT_FALSE(data->GetNextAssetID().isEmpty());
                t.Rollback();
                break;
            }
            case RolledBackInner: {
                tdb::Transaction outer(data->absCompanyDB);
                {
                    // Only the savepoint is undone while the outer transaction commits, so
                    // watching for a rollback of the whole transaction would not be enough.
                    tdb::Savepoint inner(data->absCompanyDB, "inner");
                    data->absCompanyDB.Execute(sql);
                    EXPECT_FALSE(data->GetNextAssetID().isEmpty());
                    inner.Rollback();
                }
                outer.Commit();
                break;
            }
            }
        }
        EXPECT_EQ(given, c.given) << given.join(", ").toStdString();
        ++caseNo;
    }
}

} // namespace
