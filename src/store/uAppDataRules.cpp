// The error handlers every dataset of the module shares (locks, rows changed or deleted
// by another user, constraint violations) and the asset table's own, and the binding of
// the record rules to the datasets.
#include "store/uAppData.h"

#include "app/uConstants.h"
#include "store/uMiscUtils.h"

#include <sqlite3.h>

using namespace tdb;

namespace {

// Sorts engine failures from other exceptions: the result is null when e is not an EngineError.
// The handlers below use that null to choose between testing the engine's error codes and passing
// the exception on to the dataset's own handler. The pointer refers to the caught exception
// itself, so it must not be kept after the handler returns.
const EngineError* engineError(const std::exception& e)
{
    return dynamic_cast<const EngineError*>(&e);
}

QString messageOf(const std::exception& e)
{
    // An engine error supplies its text through ErrorMessage(); what() is read, as UTF-8, only for
    // other exceptions.
    if (const EngineError* ee = engineError(e))
        return ee->ErrorMessage();
    return QString::fromUtf8(e.what());
}

bool askYes(const QString& text)
{
    // Any answer other than mrYes counts as a no, so a caller that has already set Abort needs no
    // else branch.
    return ShowMessageDlg(text, TMsgDlgType::mtWarning, mbYes | mbNo) == mrYes;
}

void notice(const QString& text)
{
    ShowMessageDlg(text, TMsgDlgType::mtWarning, mbOK);
}

void showError(const QString& text)
{
    ShowMessageDlg(text, TMsgDlgType::mtError, mbOK);
}

// The asset table's one unique index is its ID's: a second asset with an ID the company
// already has is what a unique violation there means.
bool duplicateAssetID(const DataSet& ds, const EngineError& ee)
{
    // These are SQLite's extended result codes, so they tell a unique or primary key clash from
    // the other constraint failures. A NOT NULL or foreign key failure returns false here and gets
    // the general constraint message in CommonPostError.
    const int ext = ee.SqliteCode();
    if (ext != SQLITE_CONSTRAINT_UNIQUE && ext != SQLITE_CONSTRAINT_PRIMARYKEY)
        return false;
    // A dataset that is not a Table gives null here and so is not taken for the asset table. The
    // field check matters to CommonPostError, which reads ASSET_ID by name once this has returned
    // true.
    const auto* t = dynamic_cast<const Table*>(&ds);
    return t && t->TableName.compare(QLatin1String("tblAssets"), Qt::CaseInsensitive) == 0 &&
           t->FindField(QStringLiteral("ASSET_ID"));
}

// A refreshed dataset that lost its last row has nothing left to try again on.
DataAction retryIfRows(DataSet& ds)
{
    // Call this after Refresh(), since it judges the rows as they are now. If the only row was
    // deleted by another user, the dataset is empty and the edit is aborted; if two rows are left
    // of three, it is retried.
    return ds.IsEmpty() ? DataAction::Abort : DataAction::Retry;
}

} // namespace

// ---------------------------------------------------------------- common handlers

void TZelqData::CommonDeleteError(DataSet& ds, const std::exception& e, DataAction& action)
{
    // Abort is set first and stays the answer unless the user agrees to a retry or the dataset's
    // own handler changes it.
    action = DataAction::Abort;
    // The cascade is rolled back before any dialog opens, so it does not stay pending while the
    // user makes up their mind.
    if (&ds == &absTblAssets)
        rollbackAssetCascade();
    const EngineError* ee = engineError(e);
    // Zero stands for "not an engine error". Each test below also checks ee, so that zero cannot
    // be mistaken for a real code.
    const int code = ee ? ee->ErrorCode() : 0;
    if (ee && code == code::TableLocked) {
        if (askYes(QStringLiteral("The table is locked. \rDo you want to try to delete this record again?")))
            action = DataAction::Retry;
    } else if (ee && code == code::RowLocked) {
        if (askYes(QStringLiteral("The record is locked. \rDo you want to try to delete this record again?")))
            action = DataAction::Retry;
    } else if (ee && code == code::DeleteRowDeleted) {
        notice(QStringLiteral("The record you are trying to delete has been deleted by another user \r"
                              "The table will now be refreshed"));
        // The action stays Abort after the refresh, unlike in CommonEditError: a delete is not
        // repeated by itself on whatever row is current now. The same holds for the modified row
        // below, where the user is told to try again.
        ds.Refresh();
    } else if (ee && code == code::DeleteRowModified) {
        notice(QStringLiteral("The record you are trying to delete has been modified by another user. \r"
                              "The table will now be refreshed. If you want to delete this record, try again."));
        ds.Refresh();
    } else if (TdsErrorEvents* w = ErrorEventsOf(&ds); w && w->DelErr) {
        // Only errors that match none of the four codes above get here. The handler receives
        // action as Abort and may leave it so.
        w->DelErr(ds, e, action);
    } else {
        showError(messageOf(e));
    }
    // This runs last because it needs the final action, after the user's answer or the dataset's
    // own handler has settled between giving up and trying again.
    cascadeAfterFailure(ds, action);
}

namespace {
// What the user knows the locked row as: the company's setup or the asset by its ID, never
// the name of a table.
QString lockedRecordName(DataSet& ds)
{
    // The dataset's name is tested before its fields, so a client dataset is described as the
    // company's setup even if it has an ASSET_ID field.
    if (ds.Name.contains(QLatin1String("Client"), Qt::CaseInsensitive))
        return QStringLiteral(" (the company's setup)");
    // The field is looked up only while the dataset is open. A closed dataset, a missing field or
    // a blank ID gives an empty string, and the message then reads without a name.
    if (Field* id = ds.Active() ? ds.FindField(QStringLiteral("ASSET_ID")) : nullptr) {
        const QString text = id->AsString().trimmed();
        // The text begins with a space because it is inserted straight after "edit". An ID of
        // "A-10" gives "The record you are trying to edit (asset A-10) is locked."
        if (!text.isEmpty())
            return QStringLiteral(" (asset ") + text + QStringLiteral(")");
    }
    return QString();
}
} // namespace

// Turns a failed edit into Retry or Abort. Locks are put to the user, while a row that was changed
// or deleted elsewhere leads to a refresh and, if rows remain, a retry without asking. Other
// errors go to the dataset's own edit handler, or are shown if it has none.
void TZelqData::CommonEditError(DataSet& ds, const std::exception& e, DataAction& action)
{
    action = DataAction::Abort;
    const EngineError* ee = engineError(e);
    const int code = ee ? ee->ErrorCode() : 0;
    if (ee && code == code::TableLocked) {
        if (askYes(QStringLiteral("The table you are trying to edit is locked. \rDo you want to try again?")))
            action = DataAction::Retry;
    } else if (ee && code == code::RowLocked) {
        if (askYes(QStringLiteral("The record you are trying to edit") + lockedRecordName(ds) + QStringLiteral(" is locked. \r") +
                   QStringLiteral("Do you want to try again?")))
            action = DataAction::Retry;
    } else if (ee && code == code::EditRowDeleted) {
        notice(QStringLiteral("The record you are trying to edit has been deleted by another user \r"
                              "The table will now be refreshed"));
        ds.Refresh();
        action = retryIfRows(ds);
    } else if (ee && code == code::EditRowModified) {
        // A changed row is reloaded without a message, since nothing has been typed yet and the
        // edit can start from the fresh values. A deleted row, above, is announced first.
        ds.Refresh();
        action = retryIfRows(ds);
    } else if (TdsErrorEvents* w = ErrorEventsOf(&ds); w && w->EditErr) {
        w->EditErr(ds, e, action);
    } else {
        showError(messageOf(e));
    }
}

void TZelqData::CommonPostError(DataSet& ds, const std::exception& e, DataAction& action)
{
    // The busy cursor is left alone: the save's own rules have given theirs back, the
    // message shows the arrow for as long as it is up, and an operation around the save
    // (an import, a mass change) is still busy and keeps its hourglass.
    action = DataAction::Abort;
    // A cascade waiting for this post gives up its write lock before anyone is asked.
    if (&ds == &absTblAssets) {
        rollbackAssetCascade();
        rollbackAssetSave();
    }
    // Shows the error and records the answer without touching action, so the failed post stays
    // aborted whichever button is pressed. Cancel sets the import's Cancelled flag. All sets the
    // flag passed as suppress, which silences later errors of that kind only: after All on the
    // first of three constraint errors, the other two are still refused but not shown.
    auto okCancelAll = [this](const QString& text, bool& suppress) {
        switch (ShowMessageDlg(text, TMsgDlgType::mtError, mbOK | mbCancel | mbAll)) {
        case mrCancel:
            fImportState.Cancelled = true;
            break;
        case mrAll:
            suppress = true;
            break;
        default:
            break;
        }
    };
    if (const EngineError* ee = engineError(e)) {
        // The duplicate ID test must come before the general constraint branch, which accepts the
        // same error code and would show the engine's wording instead of the ID.
        if (ee->ErrorCode() == code::ConstraintViolated && duplicateAssetID(ds, *ee)) {
            const QString text = QStringLiteral("Asset ID ") + ds.FieldByName(QStringLiteral("ASSET_ID")).AsString().trimmed() +
                                 QStringLiteral(" already exists. Please enter a different Asset ID.");
            // Outside an import there is nothing to skip: every refused save is told.
            if (fImporting) {
                // Duplicate IDs share their skip flag with the other constraint errors, so All on
                // either kind silences both during an import.
                if (!fImportState.SkipConstraintErrors)
                    okCancelAll(text, fImportState.SkipConstraintErrors);
            } else {
                showError(text);
            }
        } else if (ee->ErrorCode() == code::ConstraintViolated) {
            if (!fImportState.SkipConstraintErrors)
                okCancelAll(ee->ErrorMessage() + QStringLiteral(".\r Please change the record to make the constraint satisfied ") +
                                QStringLiteral("and re-post the record."),
                            fImportState.SkipConstraintErrors);
        } else if (ee->ErrorCode() == code::TableLocked) {
            if (askYes(QStringLiteral("The table is locked. \rDo you want to try to post this record again?")))
                action = DataAction::Retry;
        } else if (!fImportState.SkipEngineErrors) {
            // The remaining engine errors have a skip flag of their own, so silencing constraint
            // errors does not hide these.
            okCancelAll(messageOf(e), fImportState.SkipEngineErrors);
        }
    } else if (TdsErrorEvents* w = ErrorEventsOf(&ds); w && w->PostErr) {
        // The branch above takes every engine error, so a dataset's own post handler is reached
        // from here only with other exceptions. It is called whatever the skip flags say, and its
        // choice of action replaces Abort.
        w->PostErr(ds, e, action);
    } else if (!fImportState.SkipOtherErrors) {
        okCancelAll(messageOf(e), fImportState.SkipOtherErrors);
    }
    // As in CommonDeleteError, this must follow all the branches so that it gets the action
    // finally chosen.
    cascadeAfterFailure(ds, action);
}

// ---------------------------------------------------------------- the asset table's own

void TZelqData::absTblAssetsEditError(DataSet& ds, const std::exception& e, DataAction& action)
{
    // Starts from Abort, so a declined retry or an unrecognised error leaves the edit abandoned.
    action = DataAction::Abort;
    const EngineError* ee = engineError(e);
    const int code = ee ? ee->ErrorCode() : 0;
    if (ee && code == code::TableLocked) {
        if (askYes(QStringLiteral("The table you are trying to edit is locked. Do you want to try again?")))
            action = DataAction::Retry;
    } else if (ee && code == code::RowLocked) {
        if (askYes(QStringLiteral("The Asset you are trying to edit is locked. Do you want to try again?")))
            action = DataAction::Retry;
    } else if (ee && (code == code::EditRowDeleted || code == code::EditRowModified)) {
        // Both cases refresh and then retry if rows remain; only the wording differs.
        notice(code == code::EditRowDeleted
                   ? QStringLiteral("The record you are trying to edit has been deleted by another user The table will now be refreshed")
                   : QStringLiteral("The record you are trying to edit has been modified by another user. The table will now be refreshed"));
        ds.Refresh();
        action = retryIfRows(ds);
    } else {
        showError(messageOf(e));
    }
}

// Writes action only when the user agrees to a retry, so the caller must have set a default
// beforehand, as CommonDeleteError does with Abort.
void TZelqData::absTblAssetsDeleteError(DataSet& ds, const std::exception& e, DataAction& action)
{
    const EngineError* ee = engineError(e);
    const int code = ee ? ee->ErrorCode() : 0;
    if (ee && code == code::TableLocked) {
        if (askYes(QStringLiteral("The table you are trying to delete from is locked. Do you want to try again?")))
            action = DataAction::Retry;
    } else if (ee && code == code::RowLocked) {
        if (askYes(QStringLiteral("The Asset you are trying to delete is locked. Do you want to try again?")))
            action = DataAction::Retry;
    } else if (ee && (code == code::EditRowDeleted || code == code::EditRowModified)) {
        notice(code == code::EditRowDeleted
                   ? QStringLiteral("The record you are trying to edit has been deleted by another user The table will now be refreshed")
                   : QStringLiteral("The record you are trying to edit has been modified by another user. The table will now be refreshed"));
        ds.Refresh();
    } else {
        showError(messageOf(e));
    }
}

// Shows the message and answers Fail, whereas the common handler's own branches end in Abort or
// Retry. The dataset is not needed, so its parameter has no name.
void TZelqData::absTblAssetsPostError(DataSet&, const std::exception& e, DataAction& action)
{
    // The busy cursor is left alone, as in the common handler.
    ShowAppMessage(messageOf(e), MB_ICONERROR, true);
    action = DataAction::Fail;
}

// ---------------------------------------------------------------- binding

void TZelqData::InstallRecordRules()
{
    // The asset table's own error handlers are what its saved events hold.
    if (TdsErrorEvents* w = ErrorEventsOf(&absTblAssets)) {
        // These three are what ErrorEventsOf(&absTblAssets) hands to the common handlers, which
        // call them for errors they do not settle themselves.
        w->DelErr = [this](DataSet& d, const std::exception& e, DataAction& a) { absTblAssetsDeleteError(d, e, a); };
        w->EditErr = [this](DataSet& d, const std::exception& e, DataAction& a) { absTblAssetsEditError(d, e, a); };
        w->PostErr = [this](DataSet& d, const std::exception& e, DataAction& a) { absTblAssetsPostError(d, e, a); };
    }

    // Rules that the bulk brackets detach and restore go through the dispatchers.
    TAssetTableEvents& ev = AssetEvents;
    // ev is a reference, so these assignments go into AssetEvents itself and not into a copy.
    ev.BeforeEdit = [this](DataSet& d) { absTblAssetsBeforeEdit(d); };
    ev.AfterEdit = [this](DataSet& d) { absTblAssetsAfterEdit(d); };
    ev.BeforePost = [this](DataSet& d) { absTblAssetsBeforePost(d); };
    ev.AfterPost = [this](DataSet& d) { absTblAssetsAfterPost(d); };
    ev.AfterScroll = [this](DataSet& d) { absTblAssetsAfterScroll(d); };
    ev.AfterInsert = [this](DataSet& d) { absTblAssetsAfterInsert(d); };
    ev.AfterInsertDefaults = [this](DataSet& d) { absTblAssetsAfterInsertDefaults(d); };
    ev.OnNewRecord = [this](DataSet& d) { absTblAssetsNewRecord(d); };
    // These handlers are set on the table directly, not through AssetEvents like the ones above.
    absTblAssets.BeforeInsert = [this](DataSet& d) { absTblAssetsBeforeInsert(d); };
    absTblAssets.AfterCancel = [this](DataSet& d) { absTblAssetsAfterCancel(d); };
    absTblAssets.BeforeDelete = [this](DataSet& d) { absTblAssetsBeforeDelete(d); };
    absTblAssets.AfterDelete = [this](DataSet& d) { absTblAssetsAfterDelete(d); };
    absTblAssets.BeforeClose = [this](DataSet& d) { absTblAssetsBeforeClose(d); };
    // Both sources share one handler, which receives the source as an argument and can tell them
    // apart by it.
    for (DataSource* s : {&dsAssets, &dsAExport})
        s->OnDataChange = [this](DataSource& src, Field* f) { dsAssetsDataChange(src, f); };

    // The scroll and refresh rules go through GridEvents, while opening and closing are bound on
    // the query itself.
    GridEvents.BeforeScroll = [this](DataSet& d) { qAssetsROBeforeScroll(d); };
    GridEvents.AfterRefresh = [this](DataSet& d) { qAssetsROAfterRefresh(d); };
    qAssetsRO.AfterOpen = [this](DataSet& d) { qAssetsROAfterOpen(d); };
    qAssetsRO.AfterClose = [this](DataSet& d) { qAssetsROAfterClose(d); };

    absTblClient.AfterOpen = [this](DataSet& d) { absTblClientAfterOpen(d); };
    absTblClient.AfterInsert = [this](DataSet& d) { absTblClientAfterPost(d); };
    absTblClient.AfterPost = [this](DataSet& d) { absTblClientAfterPost(d); };

    // The display format is applied again at each open, for this table and for qCIP alike.
    absTblInvoices.AfterOpen = [this](DataSet& d) { SetDisplayFormat(d); };
    qCIP.AfterOpen = [this](DataSet& d) { SetDisplayFormat(d); };

    // Insert and edit share one handler before the change and another after it, so a change to
    // either affects both ways of altering a template.
    absQAssetsTemplates.BeforeInsert = [this](DataSet& d) { absQAssetsTemplatesBeforeInsert(d); };
    absQAssetsTemplates.BeforeEdit = [this](DataSet& d) { absQAssetsTemplatesBeforeInsert(d); };
    absQAssetsTemplates.AfterInsert = [this](DataSet& d) { absQAssetsTemplatesAfterInsert(d); };
    absQAssetsTemplates.AfterEdit = [this](DataSet& d) { absQAssetsTemplatesAfterInsert(d); };
    absQAssetsTemplates.AfterPost = [this](DataSet& d) { absQAssetsTemplatesAfterPost(d); };
    absQAssetsTemplates.AfterCancel = [this](DataSet& d) { absQAssetsTemplatesAfterCancel(d); };
    absQAssetsTemplates.BeforeScroll = [this](DataSet& d) { absQAssetsTemplatesBeforeScroll(d); };
    ABSTblTasksForEdit.AfterInsert = [this](DataSet& d) { ABSTblTasksForEditAfterInsert(d); };

    // ScrollTimer is also the context object, so Qt drops the connection when the timer is
    // destroyed. Each connect call adds a connection: installing the rules twice would run
    // ScrollTimerEvent twice per timeout.
    QObject::connect(&ScrollTimer, &QTimer::timeout, &ScrollTimer, [this] { ScrollTimerEvent(); });
}
