#pragma once
// The engine's own file devices (registered in DeviceRegistry's constructor).
#include "Devices.h"
#include "Document.h"

#include <memory>

namespace rep::detail {

std::unique_ptr<Device> MakePdfDevice();
std::unique_ptr<Device> MakeArchiveDevice();
std::unique_ptr<Device> MakeTextDevice();
std::unique_ptr<Device> MakeReportTextDevice();
std::unique_ptr<Device> MakeImageDevice(const QString& type);   // "PNG", "JPG", "BMP"
std::unique_ptr<Device> MakeXlsxDevice(const QString& type);    // "XLSReport", "XlsxReport"
std::unique_ptr<Device> MakeRtfDevice();
std::unique_ptr<Device> MakeDocxDevice();

struct PaintCache;

// Paints pages one after another on one painter: what one page works out (device fonts, texts
// laid out) serves the next.
class PagePainter
{
public:
    PagePainter(QPainter& painter, double pxPerMm);
    ~PagePainter();
    PagePainter(const PagePainter&) = delete;
    PagePainter& operator=(const PagePainter&) = delete;
    // Paints the page with its top left at the painter's origin, pxPerMm device pixels a mm.
    void Paint(const Page& page);

private:
    QPainter& m_painter;
    double m_pxPerMm;
    std::unique_ptr<PaintCache> m_cache;
};

// Pages fromPage..toPage (1-based, 0 = all) as 0-based indexes.
std::vector<int> PageRange(const Document& doc, int fromPage, int toPage);

} // namespace rep::detail
