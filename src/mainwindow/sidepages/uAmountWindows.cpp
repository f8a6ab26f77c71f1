#include "mainwindow/sidepages/uAmountWindows.h"

#include "app/uConstants.h"
#include "platform/data/Table.h"
#include "store/uAppData.h"
#include "store/uMiscUtils.h"

using namespace tdb;

namespace {
const char* const kSfx[6] = {"TAX", "AMT", "FIN", "ACE", "ST", "OT"};
bool Editing(const DataSet& ds) { return ds.State() == DataSetState::Edit || ds.State() == DataSetState::Insert; }
} // namespace

void UpDateAllBasisOf(TZelqData& data)
{
    Table& a = data.absTblAssets;
    if (!a.Active() || !Editing(a))
        return;
    auto num = [&](const QString& c) { return a.FieldByName(c).AsFloat(); };
    for (int b = 1; b <= 6; ++b) {
        const QString x = QString::fromLatin1(kSfx[b - 1]);
        data.UpDateBasis(a.FieldByName("METHOD_" + x).AsString(), b, true, num("BUS_" + x), num("INV_" + x),
                         num("COST_" + x), num("SEC179" + x), false);
    }
}

bool AfterAmountWindow(TZelqData& data)
{
    Table& a = data.absTblAssets;
    if (!a.Active() || a.IsEmpty())
        return false;
    try {
        if (!Editing(a))
            a.Edit();
        UpDateAllBasisOf(data);
        a.Post();
    } catch (const std::exception& e) {
        try {
            if (Editing(a))
                a.Cancel();
        } catch (...) {
        }
        if (!dynamic_cast<const AbortError*>(&e)) {
            const auto* ee = dynamic_cast<const EngineError*>(&e);
            ShowAppMessage(ee ? ee->ErrorMessage() : QString::fromUtf8(e.what()), MB_ICONERROR, true);
        }
        return false;
    }
    for (DataSet* ds : std::initializer_list<DataSet*>{&data.absTblDisposals, &data.qDisposals, &data.qAdjustments}) {
        try {
            if (ds->Active())
                ds->Refresh();
        } catch (...) {
        }
    }
    return true;
}

bool AmountWindowsReady(TZelqData& data)
{
    return data.absCompanyDB.IsOpen() && data.absTblAssets.Active() && data.absTblClient.Active() &&
           !data.absTblAssets.IsEmpty();
}
