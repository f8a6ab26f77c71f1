/*
 * Carries the device chosen in one print dialog over to the next.
 */
#include "app/uPrintDevice.h"

#include "app/uAppProps.h"
#include "store/uAppData.h"
#include "store/uMainHost.h"

void ApplyPrintDevice(TPrintDialogAccess& report)
{
    if (!report.HasPrintDialog() || !AppProps())
        return;
    report.SetDeviceType(AppProps()->SavePrintDeviceType);
}

void RememberPrintDevice(TPrintDialogAccess& report)
{
    // A cancelled dialog changes and saves nothing.
    if (!report.HasPrintDialog() || !report.PrintDialogClosedWithOK())
        return;
    const QString device = report.DeviceType();
    if (AppProps())
        AppProps()->SavePrintDeviceType = device;
    // The data module keeps its own copy, set before the save.
    if (TZelqData* data = ZelqData())
        data->vSavePrintDeviceType = device;
    Host().SaveAppSettings();
}
