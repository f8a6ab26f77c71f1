#include "engine/uMethodTable.h"

#include "engine/uOzraConst.h"

bool IsComputableMethod(const QString& Code)
{
    if (Code.isEmpty())
        return false;
    for (const char* c : MethodCodes)
        if (Code == QLatin1String(c))
            return true;
    return false;
}
