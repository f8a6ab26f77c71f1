#pragma once
#include <QString>

// What the two print-dialog hooks need of a report: its print dialog, whether it
// closed with OK, and the dialog's output device.
class TPrintDialogAccess
{
public:
    virtual ~TPrintDialogAccess() = default;
    virtual bool HasPrintDialog() const = 0;
    virtual bool PrintDialogClosedWithOK() const = 0;
    virtual QString DeviceType() const = 0;
    virtual void SetDeviceType(const QString& device) = 0;
};

// Run when a report's print dialog has been created: it opens on the device used last.
void ApplyPrintDevice(TPrintDialogAccess& report);
// Run when it closes: after OK the chosen device is remembered and all settings saved.
void RememberPrintDevice(TPrintDialogAccess& report);
