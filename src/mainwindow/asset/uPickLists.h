#pragma once
// What the pick-list combos and the pick-list editors share: the lists and the asset
// columns they feed, the account part of a G/L item, the rename of an entry carried
// into the assets, the before-post check of a list, and the shell-open routine.
#include <QString>

#include <functional>

namespace tdb {
class DataSet;
}
class TZelqData;

// A pick list: its table, key column, the asset column holding its values, and
// whether it is a G/L list (account number with a description).
struct TPickList
{
    const char* table;
    const char* keyColumn;
    const char* assetColumn;
    bool gl;
};
// The list of a table name (any case), or null when the table is no pick list.
const TPickList* PickListOfTable(const QString& table);

// The account-number part of a G/L combo text "number | description"; other texts unchanged.
QString ExtractcbValue(const QString& v);

// Renames an entry of a pick list and every asset holding the old value, in one
// transaction. A rename that changes only letter case updates the row in place; when
// the new value is listed already, the old entry is merged into it. The current
// asset, when it is being edited and holds the old value, takes the new one too so
// that saving it does not write the old value back. Throws on failure (nothing changed).
void ModifyFieldValue(TZelqData& data, const TPickList& list, const QString& oldValue, const QString& newValue);

// The before-post check of a list dataset, installed for the lifetime of the object
// (the dataset's own handlers run before it and are given back on destruction).
// Blank keys are refused with "Please enter a value"; a changed key of a stored row
// asks whether to carry the rename into the assets (Yes: ModifyFieldValue, then the
// post is aborted as done already and OnRenamed runs).
class TListPostCheck
{
public:
    TListPostCheck(TZelqData& data, tdb::DataSet& list, const TPickList& pick);
    ~TListPostCheck();
    TListPostCheck(const TListPostCheck&) = delete;
    TListPostCheck& operator=(const TListPostCheck&) = delete;

    std::function<void()> OnRenamed;

private:
    void BeforePost(tdb::DataSet& ds);

    TZelqData& m_data;
    tdb::DataSet& m_list;
    TPickList m_pick;
    QString m_oldKey;
    bool m_hasOld = false;
    std::function<void(tdb::DataSet&)> m_prevBeforePost, m_prevAfterEdit, m_prevAfterInsert;
};

// Opens a file, folder or address with the desktop (only what the safe opener allows:
// existing documents and web or mail addresses). Double quotes are removed from the
// name. Parameters and ShowCmd are kept for the callers' sake; no program is started,
// so they are not passed on. On failure shows "Could not perform operation. Error (...)."
bool ShellOpen(const QString& FileName, const QString& Parameters = QString(), int ShowCmd = 1);
