#pragma once
// The other user of a two-user test: a process of their own that opens the company and keeps
// one row of an asset in edit.
#include "support/ForkedChild.h"
#include "store/EntryFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Edits the first row of asset `id` in tblAssets, tblDisposals or tblAdjustments, opened by
// `open`, until told to let it go ('R') or to end ('Q'). Returns once the row is held ('H').
inline std::unique_ptr<ForkedChild> OtherUserEditsRowOf(std::function<bool()> open, std::function<TZelqData&()> data,
                                                        const QString& table, const QString& id)
{
    auto other = std::make_unique<ForkedChild>([open, data, table, id](ForkedChild& me) {
        if (!open())
            return 4;
        TZelqData& d = data();
        tdb::Table& t = table == "tblDisposals"     ? d.absTblDisposals
                        : table == "tblAdjustments" ? d.absTblAdjustments
                                                    : d.absTblAssets;
        if (!t.Locate(table == "tblAssets" ? "ASSET_ID" : "Asset_ID", id, {.caseInsensitive = true}))
            return 5;
        t.Edit();
        if (t.State() != tdb::DataSetState::Edit)
            return 6;
        me.send('H');
        if (me.receive() != 'R')
            return 0;
        t.Cancel();
        me.send('R');
        me.receive();
        return 0;
    });
    EXPECT_EQ(other->receive(), 'H');
    return other;
}
