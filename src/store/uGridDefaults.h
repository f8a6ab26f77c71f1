#pragma once
// The asset grid's default column catalogue (GridColDataDefaults) and its column groups
// (GridColDataGroups) as a new catalogue is created. Shared by the repair of old company
// files and the build-time generator of the master file.
//
// Plain C++ and SQLite only (the generator compiles this unit directly).
#include <sqlite3.h>

#include <functional>
#include <string>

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

} // namespace griddefaults
