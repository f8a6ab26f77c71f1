#pragma once
// The asset grid's column catalogue, its column groups and the standard view of a new
// company file, brought to the state of a schema-23 file.
#include "GenDb.h"

namespace master {

// Fills GridColDataDefaults, GridColDataGroups, GridColData (the standard view),
// GridColLastView and tblTransForm of a freshly created company file.
void FillGridTables(gendb::File& f);

} // namespace master
