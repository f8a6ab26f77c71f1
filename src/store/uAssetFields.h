#pragma once
// The cached field references through which the engine reads and writes the row it is
// calculating: an asset row of tblAssets, or a partial-disposal or adjustment row.
// TZelqData::AssignFields points them; book indexes are 0..5 (Tax, Amt, Fin, Ace, St, Ot).
#include "platform/data/Field.h"

#include <array>

struct TAssetFieldRefs
{
    using Books = std::array<tdb::Field*, 6>;

    // Asset level: always the asset table's fields.
    tdb::Field* ASSET_ID = nullptr;
    tdb::Field* SERV_DATE = nullptr;
    tdb::Field* NEW_USED = nullptr;
    tdb::Field* ITC_OPTION = nullptr;
    tdb::Field* TAX_CLASS = nullptr;
    tdb::Field* LIST_PROP = nullptr;
    tdb::Field* FISCALYR = nullptr;
    tdb::Field* AMT_TYPE = nullptr;
    tdb::Field* ACE_TYPE = nullptr;
    tdb::Field* EXPENSED = nullptr;
    tdb::Field* TABLES = nullptr;
    tdb::Field* AGROUP = nullptr;
    tdb::Field* LOCATION = nullptr;
    Books LIFE_{}, METHOD_{}, CONVID_{}, BUS_{}, INV_{}, SYEAR_{}, EXTLIFE{};

    // Row level: the asset table, or the dataset given to AssignFields.
    tdb::Field* SALE_PRICE = nullptr;
    tdb::Field* DISP_DATE = nullptr;
    tdb::Field* LOCKRECORD = nullptr;
    tdb::Field* ITC_TAKEN = nullptr;
    tdb::Field* LAND_VAL = nullptr;
    tdb::Field* SALV_VAL = nullptr;
    Books COST_{}, DED1_{}, DED2_{}, BASIS_{}, ACCUM_{}, PRIOR_{}, RATE1_{}, RATE2_{};
    Books SYRATE_{}, SYRAT2_{}, SYDED_{}, SYDED2_{}, SEC179{}, SYBASIS{};
};

// The process-wide references.
TAssetFieldRefs& AssetFields();
