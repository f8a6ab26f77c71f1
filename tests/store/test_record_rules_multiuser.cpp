// Two copies of the program on one company file, each a real process with its own data
// module: saves of different assets both go through, and an asset another user is
// editing is asked about and saved once the other has posted.
#include "support/ForkedChild.h"
#include "EntryFixture.h"

#include <functional>
#include <memory>
#include <utility>

using namespace tdb;

namespace {

using Child = ForkedChild;

// Scripted answers that can also do something when a question comes.
class HookedMessages : public ScriptedMessages
{
public:
    std::function<void()> OnDialog;
    int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int help) override
    {
        if (OnDialog)
            OnDialog();
        return ScriptedMessages::MessageDlg(text, type, buttons, help);
    }
};

class MultiUserRules : public EntryTest
{
protected:
    void SetUp() override
    {
        EntryTest::SetUp();
        path = data->CompanyDBFileName();
        for (const char* id : {"A1", "A2"}) {
            NewAsset(id, QDate(2023, 3, 1));
            A().Post();
        }
        ASSERT_TRUE(messages.Shown().empty()) << messages.Texts().join("\n").toStdString();
        // Nothing of this process's connections may reach the child.
        ASSERT_TRUE(data->CloseCompanyDB());
    }

    bool Open()
    {
        if (!data->OpenCompanyDB(path, false, true))
            return false;
        C().Open();
        A().Open();
        return true;
    }

    bool SaveCost(const QString& id, double cost)
    {
        if (!A().Locate("ASSET_ID", id))
            return false;
        A().Edit();
        A().FieldByName("COST_TAX").SetAsFloat(cost);
        A().Post();
        return true;
    }

    double StoredCost(const QString& id)
    {
        return data->absCompanyDB.ScalarValue("SELECT COST_TAX FROM tblAssets WHERE ASSET_ID = :id", {{"id", id}}).toDouble();
    }

    QString path;
};

TEST_F(MultiUserRules, TwoUsersSavingDifferentAssetsBothSucceed)
{
    Child other([&](Child& me) {
        if (!Open())
            return 4;
        me.send('O');
        if (me.receive() != 'S')
            return 5;
        // Saved while the first user has another asset in edit.
        if (!SaveCost("A1", 12000))
            return 6;
        if (C().State() != DataSetState::Browse || !messages.Shown().empty())
            return 7;
        me.send('D');
        me.receive();
        return 0;
    });
    ASSERT_EQ(other.receive(), 'O');
    ASSERT_TRUE(Open());
    ASSERT_TRUE(A().Locate("ASSET_ID", "A2"));
    A().Edit();
    A().FieldByName("COST_TAX").SetAsFloat(15000);
    other.send('S');
    ASSERT_EQ(other.receive(), 'D');
    // The other user's save wrote the company row; this copy of it is stale and is read again.
    A().Post();
    EXPECT_TRUE(messages.Shown().empty()) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(C().State(), DataSetState::Browse);
    other.send('Q');
    EXPECT_EQ(other.wait(), 0);
    EXPECT_EQ(StoredCost("A1"), 12000);
    EXPECT_EQ(StoredCost("A2"), 15000);
    EXPECT_EQ(data->absCompanyDB.ScalarValue("SELECT RECALC FROM tblClient").toInt(), 1);
    // A second save of this user after both goes through as well.
    ASSERT_TRUE(SaveCost("A1", 13000));
    EXPECT_TRUE(messages.Shown().empty()) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(StoredCost("A1"), 13000);
}

TEST_F(MultiUserRules, TwoUsersPlacingAssetsInANewYearBothCountInTheCompanyTotals)
{
    // The company's totals stand at 2023 (the two assets of 10,000); both users place the
    // first assets of 2024, each from a copy of the company row read before the other's save.
    auto place = [&](const QString& id, double cost) {
        NewAsset(id, QDate(2024, 3, 1), "200DB", cost, "07M", 7);
        A().Post();
    };
    Child other([&](Child& me) {
        if (!Open())
            return 4;
        me.send('O');
        if (me.receive() != 'S')
            return 5;
        place("B1", 50000);
        if (!messages.Shown().empty())
            return 6;
        me.send('D');
        me.receive();
        return 0;
    });
    ASSERT_EQ(other.receive(), 'O');
    ASSERT_TRUE(Open());
    ASSERT_EQ(CF("YEAR1"), 2023);
    // This user's new asset is being entered while the other user saves theirs.
    NewAsset("B2", QDate(2024, 3, 1), "200DB", 68500, "07M", 7);
    other.send('S');
    ASSERT_EQ(other.receive(), 'D');
    A().Post();
    EXPECT_TRUE(messages.Shown().empty()) << messages.Texts().join("\n").toStdString();
    other.send('Q');
    EXPECT_EQ(other.wait(), 0);
    auto stored = [&](const char* column) {
        return data->absCompanyDB.ScalarValue(QStringLiteral("SELECT %1 FROM tblClient").arg(column)).toDouble();
    };
    EXPECT_EQ(stored("YEAR1"), 2024);
    EXPECT_EQ(stored("YEAR2"), 2023);
    EXPECT_EQ(stored("COSTTOTAL1"), 118500);
    EXPECT_EQ(stored("YEARTOTAL1"), 118500);
    EXPECT_EQ(stored("COSTTOTAL2"), 20000);
    EXPECT_EQ(stored("YEARTOTAL2"), 20000);
}

TEST_F(MultiUserRules, AnAssetInAnotherUsersEditIsAskedAboutAndSavedAfterTheirPost)
{
    Child other([&](Child& me) {
        if (!Open() || !A().Locate("ASSET_ID", "A1"))
            return 4;
        A().Edit();
        A().FieldByName("DESCRIPT").SetAsString("from the other user");
        me.send('E');
        if (me.receive() != 'P')
            return 5;
        A().Post();
        me.send('D');
        me.receive();
        return 0;
    });
    ASSERT_EQ(other.receive(), 'E');
    HookedMessages asked;
    int questions = 0;
    asked.OnDialog = [&] {
        // While the question is open the other user posts; Yes then tries again.
        if (++questions == 1) {
            other.send('P');
            other.receive();
        }
    };
    asked.AnswerDlg(mrYes);
    ASSERT_TRUE(Open());
    ASSERT_TRUE(A().Locate("ASSET_ID", "A1"));
    A().Edit();
    ASSERT_EQ(A().State(), DataSetState::Edit);
    ASSERT_EQ(asked.Shown().size(), 1u);
    EXPECT_EQ(asked.Texts()[0], "The record you are trying to edit (asset A1) is locked. \rDo you want to try again?");
    // The row was read again: the other user's change is there, and this save keeps it.
    EXPECT_EQ(A().FieldByName("DESCRIPT").AsString(), "from the other user");
    A().FieldByName("COST_TAX").SetAsFloat(11000);
    A().Post();
    EXPECT_EQ(asked.Shown().size(), 1u) << asked.Texts().join("\n").toStdString();
    other.send('Q');
    EXPECT_EQ(other.wait(), 0);
    EXPECT_EQ(StoredCost("A1"), 11000);
    EXPECT_EQ(data->absCompanyDB.ScalarValue("SELECT DESCRIPT FROM tblAssets WHERE ASSET_ID = 'A1'").toString(),
              "from the other user");
}

// The other user holds the company's setup row in edit (as a calculation does while it runs)
// until told to let it go.
class MultiUserSetupHeld : public MultiUserRules
{
protected:
    std::unique_ptr<Child> HoldSetup()
    {
        auto other = std::make_unique<Child>([this](Child& me) {
            if (!Open())
                return 4;
            C().Edit();
            if (C().State() != DataSetState::Edit)
                return 5;
            me.send('H');
            if (me.receive() != 'R')
                return 0;
            C().Cancel();
            me.send('R');
            me.receive();
            return 0;
        });
        EXPECT_EQ(other->receive(), 'H');
        return other;
    }
};

TEST_F(MultiUserSetupHeld, AnAssetsEditAsksNothingAboutTheCompanysSetup)
{
    auto other = HoldSetup();
    HookedMessages asked;
    ASSERT_TRUE(Open());
    ASSERT_TRUE(A().Locate("ASSET_ID", "A1"));
    A().Edit();
    // The asset is not what another user holds: its edit begins without a question.
    EXPECT_EQ(A().State(), DataSetState::Edit);
    EXPECT_TRUE(asked.Shown().empty()) << asked.Texts().join("\n").toStdString();
    A().FieldByName("COST_TAX").SetAsFloat(11000);
    other->send('R');
    ASSERT_EQ(other->receive(), 'R');
    A().Post();
    EXPECT_TRUE(asked.Shown().empty()) << asked.Texts().join("\n").toStdString();
    other->send('Q');
    EXPECT_EQ(other->wait(), 0);
    EXPECT_EQ(StoredCost("A1"), 11000);
    EXPECT_EQ(data->absCompanyDB.ScalarValue("SELECT RECALC FROM tblClient").toInt(), 1);
}

TEST_F(MultiUserSetupHeld, ASaveThatNeedsTheHeldSetupAsksOnceNamingIt)
{
    auto other = HoldSetup();
    HookedMessages asked;
    // While the one question is open the other user lets the row go; Yes then tries again.
    bool released = false;
    asked.OnDialog = [&] {
        if (!std::exchange(released, true)) {
            other->send('R');
            other->receive();
        }
    };
    asked.AnswerDlg(mrYes);
    ASSERT_TRUE(Open());
    ASSERT_TRUE(A().Locate("ASSET_ID", "A1"));
    A().Edit();
    ASSERT_EQ(A().State(), DataSetState::Edit);
    // Asked when the save writes the company row, not when the asset's edit begins.
    EXPECT_TRUE(asked.Shown().empty()) << asked.Texts().join("\n").toStdString();
    A().FieldByName("COST_TAX").SetAsFloat(12500);
    A().Post();
    ASSERT_EQ(asked.Shown().size(), 1u) << asked.Texts().join("\n").toStdString();
    EXPECT_EQ(asked.Texts()[0], "The record you are trying to edit (the company's setup) is locked. \rDo you want to try again?");
    other->send('Q');
    EXPECT_EQ(other->wait(), 0);
    EXPECT_EQ(StoredCost("A1"), 12500);
    EXPECT_EQ(data->absCompanyDB.ScalarValue("SELECT RECALC FROM tblClient").toInt(), 1);
}

} // namespace
