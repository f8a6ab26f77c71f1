#include "engine/uFormBuilder.h"

#include "engine/AssetCalc.h"
#include "platform/data/Data.h"

TFormBuilder::~TFormBuilder()
{
    try {
        CloseTables();
    } catch (...) {
    }
}

void TFormBuilder::CloseTables()
{
    for (tdb::Table* t : {fAssetTable.get(), fClientTable.get()})
        if (t && t->Active())
            t->Close();
    fAssetTable.reset();
    fClientTable.reset();
}

void TFormBuilder::openTables()
{
    if (fAssetTable)
        return;
    tdb::Database* db = fAssetCalc ? fAssetCalc->Database() : nullptr;
    if (!db)
        throw tdb::EngineError(tdb::code::NotActive, QStringLiteral("No company database is set."));
    auto client = std::make_unique<tdb::Table>(db, QStringLiteral("tblclient"));
    client->Open();
    auto assets = std::make_unique<tdb::Table>(db, QStringLiteral("tblassets"));
    assets->Open();
    fClientTable = std::move(client);
    fAssetTable = std::move(assets);
}
