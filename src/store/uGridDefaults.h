#pragma once
// The asset grid's default column catalogue (GridColDataDefaults) and its column groups
// (GridColDataGroups) as a new catalogue is created. Shared by the repair of old company
// files and the build-time generator of the master file.
//
// Plain C++ and SQLite only (the generator compiles this unit directly).
#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

namespace griddefaults {

// The default caption of a user-field label column ("USERDEFTEXT_LABEL2" gives
// "User-Defined Text 2"); empty when the name is not one of the fifteen label columns.
std::string DefaultUserCaption(const std::string& labelColumn);

// Caption of a user field by its label column (what the company row holds, or the default).
using CaptionOf = std::function<std::string(const std::string& labelColumn)>;

// Appends the 250 default rows to an existing, empty GridColDataDefaults.
// Throws upd::SqlError when a statement fails.
void AppendCatalogue(sqlite3* db, const CaptionOf& caption);
// Appends the group rows to an existing GridColDataGroups; the pattern rows are read
// from the catalogue, so it is filled first.
void AppendGroups(sqlite3* db);

// The fifteen user fields with their label columns of the company row, in catalogue order.
struct UserField
{
    std::string field; // USERDEFTEXT .. USERDEFVALUE5
    std::string label; // USERDEFTEXT_LABEL .. USERDEFVALUE_LABEL5
};
const std::vector<UserField>& UserFields();

// Refreshes the grid tables of a company file: with a catalogue, renames its old ITC row and
// gives every grid table's and the import map's user-field rows their current captions; without
// one, creates it with the default rows. The groups are created again when `force` is set or
// when they are missing. Throws upd::SqlError when a statement fails.
void CreateDefaults(sqlite3* db, bool force);

} // namespace griddefaults
