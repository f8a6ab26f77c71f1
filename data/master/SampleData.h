#pragma once
// The sample company shipped as "Sample Data.ozra".
#include "GenDb.h"

namespace master {

void FillNewCompany(gendb::File& f);
// Company details, pick lists and a few dozen assets across all six books, with a
// disposal, a partial disposal and a short tax year, on top of FillNewCompany.
void FillSampleCompany(gendb::File& f);

} // namespace master
