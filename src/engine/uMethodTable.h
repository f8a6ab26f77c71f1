#pragma once
// The one answer to "is this a method code?": the engine's method table. The method
// editors, the method picker and the data check all ask here, so what is accepted is
// exactly what the engine computes.
#include <QString>

// The whole text, exactly (no trimming, case as stored), is a code of the method table.
bool IsComputableMethod(const QString& Code);
