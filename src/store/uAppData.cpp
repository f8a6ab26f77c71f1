#include "store/uAppData.h"

namespace {
TZelqData* g_zelqData = nullptr;
}

TZelqData::TZelqData()
{
    g_zelqData = this;
}

TZelqData::~TZelqData()
{
    if (g_zelqData == this)
        g_zelqData = nullptr;
}

bool TZelqData::CurrentAssetID(QString& assetID) const
{
    if (!CurrentAssetIDSource)
        return false;
    return CurrentAssetIDSource(assetID);
}

TZelqData* ZelqData()
{
    return g_zelqData;
}
