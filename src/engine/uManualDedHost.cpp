#include "engine/uManualDedHost.h"

IManualDeductionDialog* ManualDeductionDialog = nullptr;

void ShowManualDeductionDialog()
{
    if (ManualDeductionDialog)
        ManualDeductionDialog->ShowModal();
}
