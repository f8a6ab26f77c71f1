#pragma once
// The engine's own file devices (registered in DeviceRegistry's constructor).
#include "Devices.h"

namespace rep::detail {

std::unique_ptr<Device> MakePdfDevice();
std::unique_ptr<Device> MakeArchiveDevice();
std::unique_ptr<Device> MakeTextDevice();
std::unique_ptr<Device> MakeReportTextDevice();
std::unique_ptr<Device> MakeImageDevice(const QString& type);   // "PNG", "JPG", "BMP"
std::unique_ptr<Device> MakeXlsxDevice(const QString& type);    // "XLSReport", "XlsxReport"
std::unique_ptr<Device> MakeRtfDevice();
std::unique_ptr<Device> MakeDocxDevice();

// Pages fromPage..toPage (1-based, 0 = all) as 0-based indexes.
std::vector<int> PageRange(const Document& doc, int fromPage, int toPage);

} // namespace rep::detail
