// The error handlers every dataset shares and the asset table's own: each engine code,
// what is asked or told, what the answer makes of the operation, and the messages an
// import may silence.
#include "store/AppDataFixture.h"

#include "store/uMiscUtils.h"

#include <stdexcept>

using namespace tdb;

namespace {

// Feeds made-up engine errors and plain exceptions straight into the error handlers of the data
// module, with no real failing operation behind them. The fixture opens a company with one group
// row, and Run passes an error to the chosen handler and returns the action it leaves. Answers to
// dialogs must be queued before the handler runs; the messages shown, the refresh count and the
// import state are read afterwards. Import state and messages carry over between runs inside a
// test, so the loops clear them before each case.
enum class Handler { Delete, Edit, Post };

class ErrorHandlers : public AppDataTest
{
protected:
    void SetUp() override
    {
        AppDataTest::SetUp();
        OpenCompany(NewCompany());
        // Inserted before the table opens, so a refresh after a deleted-row error still finds a
        // record; the last test removes it to get the opposite outcome.
        data->absCompanyDB.Execute("INSERT INTO tblGroup (AGROUP) VALUES ('Trucks')");
        data->absTblGroup.Open();
        // Counts refreshes through the table's own event, so a handler that announces a refresh
        // without doing it is caught.
        data->absTblGroup.BeforeRefresh = [this](DataSet&) { ++refreshes; };
        // Drops whatever opening the company may have shown, so that the message counts in the
        // tests start at zero.
        messages.Clear();
    }

    DataAction Run(Handler h, DataSet& ds, const std::exception& e)
    {
        // A handler that leaves the action untouched comes back as Fail, so Fail alone does not
        // tell whether the handler set it.
        DataAction action = DataAction::Fail;
        switch (h) {
        case Handler::Delete: data->absDataSetDeleteError(ds, e, action); break;
        case Handler::Edit: data->absDataSetEditError(ds, e, action); break;
        case Handler::Post: data->absDataSetPostError(ds, e, action); break;
        }
        return action;
    }

    int refreshes = 0;
};

TEST_F(ErrorHandlers, EachEngineCodeAsksOrTellsAndSetsTheAction)
{
    // An empty text means that no message may appear; type and buttons are then not compared.
    struct Case
    {
        Handler handler;
        int code;
        int answer;
        QString text;
        TMsgDlgType type;
        TMsgDlgButtons buttons;
        DataAction action;
        int refreshes;
    };
    const TMsgDlgType W = TMsgDlgType::mtWarning, E = TMsgDlgType::mtError;
    const TMsgDlgButtons YN = mbYes | mbNo, OCA = mbOK | mbCancel | mbAll;
    // The same event ends differently by operation: a row modified by another user refreshes once
    // in both, but a delete tells the user and aborts, while an edit retries silently. The locks
    // refresh nothing, and there the answer decides: Yes gives Retry, No gives Abort.
    const Case cases[] = {
        {Handler::Delete, code::TableLocked, mrYes, "The table is locked. \rDo you want to try to delete this record again?",
         W, YN, DataAction::Retry, 0},
        {Handler::Delete, code::TableLocked, mrNo, "The table is locked. \rDo you want to try to delete this record again?",
         W, YN, DataAction::Abort, 0},
        {Handler::Delete, code::RowLocked, mrYes, "The record is locked. \rDo you want to try to delete this record again?",
         W, YN, DataAction::Retry, 0},
        {Handler::Delete, code::DeleteRowDeleted, mrOk,
         "The record you are trying to delete has been deleted by another user \rThe table will now be refreshed", W, mbOK,
         DataAction::Abort, 1},
        {Handler::Delete, code::DeleteRowModified, mrOk,
         "The record you are trying to delete has been modified by another user. \rThe table will now be refreshed. If "
         "you want to delete this record, try again.",
         W, mbOK, DataAction::Abort, 1},
        {Handler::Delete, code::General, mrOk, "disk I/O error", E, mbOK, DataAction::Abort, 0},
        {Handler::Edit, code::TableLocked, mrYes, "The table you are trying to edit is locked. \rDo you want to try again?",
         W, YN, DataAction::Retry, 0},
        {Handler::Edit, code::RowLocked, mrYes,
         "The record you are trying to edit is locked. \rDo you want to try again?", W, YN,
         DataAction::Retry, 0},
        {Handler::Edit, code::RowLocked, mrNo,
         "The record you are trying to edit is locked. \rDo you want to try again?", W, YN,
         DataAction::Abort, 0},
        {Handler::Edit, code::EditRowDeleted, mrOk,
         "The record you are trying to edit has been deleted by another user \rThe table will now be refreshed", W, mbOK,
         DataAction::Retry, 1},
        {Handler::Edit, code::EditRowModified, mrOk, "", W, 0, DataAction::Retry, 1},
        {Handler::Edit, code::General, mrOk, "disk I/O error", E, mbOK, DataAction::Abort, 0},
        {Handler::Post, code::ConstraintViolated, mrOk,
         "disk I/O error.\r Please change the record to make the constraint satisfied and re-post the record.", E, OCA,
         DataAction::Abort, 0},
        {Handler::Post, code::TableLocked, mrYes, "The table is locked. \rDo you want to try to post this record again?", W,
         YN, DataAction::Retry, 0},
        {Handler::Post, code::General, mrOk, "disk I/O error", E, OCA, DataAction::Abort, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " / code " + std::to_string(c.code));
        messages.Clear();
        refreshes = 0;
        // A skip flag left set here would silence post messages, and the case would fail for lack
        // of one.
        data->fImportState.Clear();
        if (!c.text.isEmpty())
            messages.AnswerDlg(c.answer);
        // The same engine text goes in with every code, so it shows up in the expected message
        // just where a handler quotes the engine.
        const DataAction action = Run(c.handler, data->absTblGroup, EngineError(c.code, "disk I/O error"));
        EXPECT_EQ(action, c.action);
        EXPECT_EQ(refreshes, c.refreshes);
        if (c.text.isEmpty()) {
            EXPECT_TRUE(messages.Shown().empty());
            continue;
        }
        // Must stop the test on a mismatch, since the next line reads the first message; the
        // remaining cases are then not run.
        ASSERT_EQ(messages.Shown().size(), 1u);
        const auto& m = messages.Shown()[0];
        EXPECT_TRUE(m.dialog);
        EXPECT_EQ(m.text, c.text);
        EXPECT_EQ(m.type, c.type);
        EXPECT_EQ(m.buttons, c.buttons);
    }
}

// A locked row is named as the user knows it, never by the table behind it.
TEST_F(ErrorHandlers, ALockedRowIsNamedAsTheUserKnowsIt)
{
    messages.AnswerDlg(mrNo);
    // The group table's question in the test above has no name in brackets; here the client
    // table's row gets one.
    EXPECT_EQ(Run(Handler::Edit, data->absTblClient, EngineError(code::RowLocked, "locked")), DataAction::Abort);
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].text,
              "The record you are trying to edit (the company's setup) is locked. \rDo you want to try again?");
}

TEST_F(ErrorHandlers, PostMessagesCanBeCancelledOrSilencedForTheRun)
{
    // Cancel only records the answer.
    messages.AnswerDlg(mrCancel);
    EXPECT_EQ(Run(Handler::Post, data->absTblGroup, EngineError(code::ConstraintViolated, "Key violation")), DataAction::Abort);
    EXPECT_TRUE(data->fImportState.Cancelled);
    // All silences that kind, and that kind only.
    struct Kind { std::function<DataAction()> post; bool TImportState::*flag; };
    const Kind kinds[] = {
        {[&] { return Run(Handler::Post, data->absTblGroup, EngineError(code::ConstraintViolated, "Key violation")); },
         &TImportState::SkipConstraintErrors},
        {[&] { return Run(Handler::Post, data->absTblGroup, EngineError(code::General, "I/O")); },
         &TImportState::SkipEngineErrors},
        {[&] { return Run(Handler::Post, data->absTblGroup, std::runtime_error("bad value")); },
         &TImportState::SkipOtherErrors},
    };
    for (const Kind& k : kinds) {
        data->fImportState.Clear();
        messages.Clear();
        // One answer for two posts: the second must pass without asking.
        messages.AnswerDlg(mrAll);
        EXPECT_EQ(k.post(), DataAction::Abort);
        EXPECT_TRUE(data->fImportState.*k.flag);
        // Silencing drops the message, not the failure: the record is still not posted.
        EXPECT_EQ(k.post(), DataAction::Abort);
        EXPECT_EQ(messages.Shown().size(), 1u);
        for (const Kind& other : kinds)
            if (other.flag != k.flag) {
                messages.AnswerDlg(mrOk);
                other.post();
            }
        // One message from the first post of the silenced kind plus one from each of the other two
        // kinds makes 3; a flag that silenced too much would give fewer.
        EXPECT_EQ(messages.Shown().size(), 3u);
    }
}

TEST_F(ErrorHandlers, TheAssetTableHandlesWhatTheCommonOnesPassOn)
{
    // Makes asset 100 the current record, whose ID the message must quote.
    AddAsset("100", "Forklift");
    // An error that is no engine error fails the post after one message with the asset ID.
    EXPECT_EQ(Run(Handler::Post, data->absTblAssets, std::runtime_error("Invalid value")), DataAction::Fail);
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_FALSE(messages.Shown()[0].dialog);
    EXPECT_EQ(messages.Shown()[0].text, "Asset ID 100\r\rInvalid value");
    // The low byte holds the button set and the icon, so equality also requires a plain OK button.
    EXPECT_EQ(messages.Shown()[0].flags & 0xFF, MB_ICONERROR);

    // Its own edit and delete handlers, reached for what the common ones do not know.
    struct Case
    {
        Handler handler;
        int code;
        int answer;
        QString text;
        DataAction action;
    };
    const Case own[] = {
        {Handler::Edit, code::General, mrOk, "Invalid value", DataAction::Abort},
        {Handler::Delete, code::EditRowModified, mrOk,
         "The record you are trying to edit has been modified by another user. The table will now be refreshed",
         DataAction::Abort},
        {Handler::Delete, code::General, mrOk, "Invalid value", DataAction::Abort},
    };
    for (const Case& c : own) {
        messages.Clear();
        messages.AnswerDlg(c.answer);
        EXPECT_EQ(Run(c.handler, data->absTblAssets, EngineError(c.code, "Invalid value")), c.action);
        ASSERT_EQ(messages.Shown().size(), 1u);
        EXPECT_EQ(messages.Shown()[0].text, c.text);
    }
    // Direct calls: the asset-specific lock questions.
    messages.Clear();
    messages.AnswerDlg(mrYes);
    // Starts at the opposite of the expected result, so Retry can only come from the handler.
    DataAction a = DataAction::Abort;
    // Called directly because through Run the common handler would ask its own question about a
    // locked row.
    data->absTblAssetsEditError(data->absTblAssets, EngineError(code::RowLocked, "locked"), a);
    EXPECT_EQ(a, DataAction::Retry);
    EXPECT_EQ(messages.Texts().back(), "The Asset you are trying to edit is locked. Do you want to try again?");
    messages.AnswerDlg(mrYes);
    // Reset, as the call before left Retry, which would hide a handler that sets nothing.
    a = DataAction::Abort;
    data->absTblAssetsDeleteError(data->absTblAssets, EngineError(code::TableLocked, "locked"), a);
    EXPECT_EQ(a, DataAction::Retry);
    // The messages were not cleared between the two calls, so the last one is the one to check.
    EXPECT_EQ(messages.Texts().back(), "The table you are trying to delete from is locked. Do you want to try again?");
}

TEST_F(ErrorHandlers, APostErrorLeavesTheBusyCursorOfTheOperationAroundIt)
{
    AddAsset("100", "Forklift");
    struct Case
    {
        const char* name;
        DataSet* ds;
    } cases[] = {{"common", &data->absTblGroup}, {"asset table", &data->absTblAssets}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.Clear();
        messages.AnswerDlg(mrOk);
        // Lives for one pass of the loop, so each table starts from depth 0 and the handler runs
        // at depth 1.
        TBusyCursor outer;
        Run(Handler::Post, *c.ds, std::runtime_error("Invalid value"));
        EXPECT_EQ(messages.Shown().size(), 1u);
        // A depth of 0 would mean the handler released a cursor it does not own, 2 that it left
        // its own behind.
        EXPECT_EQ(BusyCursorDepth(), 1);
        EXPECT_EQ(messages.Cursor(), TCursorShape::crHourGlass);
    }
    EXPECT_EQ(BusyCursorDepth(), 0);
}

TEST_F(ErrorHandlers, ARowDeletedMeanwhileIsNotEditedAgainWhenNoneIsLeft)
{
    // The only row went: a refresh leaves nothing to try the edit on.
    data->absCompanyDB.Execute("DELETE FROM tblGroup");
    // The same code gives Retry in the first test, where the group row is still there after the
    // refresh.
    EXPECT_EQ(Run(Handler::Edit, data->absTblGroup, EngineError(code::EditRowDeleted, "gone")), DataAction::Abort);
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(data->absTblGroup.IsEmpty());
}

} // namespace
