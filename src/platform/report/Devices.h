#pragma once
// Output devices and their registry.
//
//   rep::ExportDocument(*doc, "PDF", "/tmp/x.pdf");          // any registered device by type
//   rep::DeviceRegistry::Instance().Withdraw({"TppPNGDevice", "TppJPGDevice"});
//   QStringList offered = rep::DeviceRegistry::Instance().OfferedTypes();  // the print dialog's list
//
// Device types: "Printer" (registered by the window layer), "PDF", "RTF", "Word" (.docx),
// "XLSReport" and "XlsxReport" (.xlsx: one sheet row per printed line, numbers as numbers),
// "ArchiveFile" (.raf, reopened by our preview), "TextFile" (plain text, items at their left
// edges), "ReportTextFile" (tab-separated text of the printed lines), "PNG", "JPG", "BMP"
// (one image per page). Withdrawn devices stay usable by name; they are only no longer offered.
#include "Document.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace rep {

// A device failed: the file could not be written (message for the user).
class DeviceError : public std::runtime_error
{
public:
    explicit DeviceError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& Message() const { return m_message; }
private:
    QString m_message;
};

class Device
{
public:
    virtual ~Device() = default;
    virtual QString DeviceType() const = 0;        // "PDF"
    virtual QString ClassName() const { return DeviceType(); }   // alternative name the registry knows
    virtual QString Caption() const { return DeviceType(); }     // shown in the print dialog
    virtual bool IsFileDevice() const { return true; }
    virtual QString DefaultExtension() const = 0;  // "pdf"
    // Writes the pages fromPage..toPage (1-based, 0 for all) to fileName (printer: ignored).
    virtual void Print(const Document& doc, const QString& fileName, int fromPage = 0, int toPage = 0) = 0;
};

using DeviceFactory = std::function<std::unique_ptr<Device>()>;

class DeviceRegistry
{
public:
    static DeviceRegistry& Instance();   // holds the built-in devices from the start

    void Register(const QString& deviceType, const QString& className, DeviceFactory factory);
    void Unregister(const QString& deviceTypeOrClass);   // gone entirely
    // Withdraws devices (by type or class name) from the offered list for the rest of the run.
    void Withdraw(const QStringList& deviceTypesOrClasses);
    void Restore(const QString& deviceTypeOrClass);      // tests
    QStringList RegisteredTypes() const;
    QStringList OfferedTypes() const;                    // registration order, withdrawn left out
    bool IsOffered(const QString& deviceType) const;
    std::unique_ptr<Device> Create(const QString& deviceTypeOrClass) const;   // null when unknown

private:
    DeviceRegistry();
    struct Entry { QString type, className; DeviceFactory factory; bool offered = true; };
    const Entry* find(const QString& name) const;
    Entry* find(const QString& name);
    std::vector<Entry> m_entries;
};

// Prints doc to the device; throws DeviceError (also for an unknown device type).
void ExportDocument(const Document& doc, const QString& deviceType, const QString& fileName, int fromPage = 0, int toPage = 0);
// The file name with the extension of the device (".xls" and others replaced).
QString FileNameForDevice(const QString& fileName, const QString& deviceType);

} // namespace rep
