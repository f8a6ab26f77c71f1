#include "Devices.h"
#include "DeviceImpl.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace rep {

namespace detail {

std::vector<int> PageRange(const Document& doc, int fromPage, int toPage)
{
    const int n = doc.PageCount();
    int a = fromPage <= 0 ? 1 : fromPage;
    int b = toPage <= 0 ? n : std::min(toPage, n);
    std::vector<int> out;
    for (int i = a; i <= b; ++i)
        out.push_back(i - 1);
    return out;
}

namespace {

// The PDF writer compresses every page with a deflate state of its own (some 260 KB),
// made and let go page by page. With glibc's starting thresholds the heap's top goes back
// to the system after each page and is faulted in again for the next; these are the
// highest thresholds glibc itself moves to once large blocks have come and gone, set from the
// start so freed memory is reused.
void KeepFreedMemoryForReuse()
{
#if defined(__GLIBC__)
    static const bool set = [] {
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
        return true;
    }();
    (void)set;
#endif
}

class PdfDevice : public Device
{
public:
    QString DeviceType() const override { return QStringLiteral("PDF"); }
    QString Caption() const override { return QStringLiteral("PDF File"); }
    QString DefaultExtension() const override { return QStringLiteral("pdf"); }
    void Print(const Document& doc, const QString& fileName, int fromPage, int toPage) override
    {
        KeepFreedMemoryForReuse();
        const std::vector<int> pages = PageRange(doc, fromPage, toPage);
        QPdfWriter w(fileName);
        w.setResolution(600);
        w.setTitle(doc.Print.DocumentName);
        w.setCreator(QStringLiteral("Tesvarin"));
        auto layoutFor = [](const Page& p) {
            return QPageLayout(QPageSize(p.Size, QPageSize::Millimeter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
        };
        if (!pages.empty())
            w.setPageLayout(layoutFor(doc.Pages[pages.front()]));
        QPainter p;
        if (!p.begin(&w))
            throw DeviceError(QStringLiteral("Cannot create the file \"%1\".").arg(fileName));
        const double pxPerMm = w.resolution() / 25.4;
        PagePainter painter(p, pxPerMm);
        bool first = true;
        for (int i : pages) {
            if (!first) {
                w.setPageLayout(layoutFor(doc.Pages[i]));
                w.newPage();
            }
            first = false;
            painter.Paint(doc.Pages[i]);
        }
        if (!p.end() || !QFileInfo::exists(fileName))
            throw DeviceError(QStringLiteral("Cannot write the file \"%1\".").arg(fileName));
    }
};

class ArchiveDevice : public Device
{
public:
    QString DeviceType() const override { return QStringLiteral("ArchiveFile"); }
    QString Caption() const override { return QStringLiteral("Archive File"); }
    QString DefaultExtension() const override { return QStringLiteral("raf"); }
    void Print(const Document& doc, const QString& fileName, int fromPage, int toPage) override
    {
        if (fromPage <= 0 && toPage <= 0) {
            doc.SaveArchive(fileName);
            return;
        }
        Document part;
        part.ReportName = doc.ReportName;
        part.Setup = doc.Setup;
        part.Print = doc.Print;
        part.Extra = doc.Extra;
        for (int i : PageRange(doc, fromPage, toPage))
            part.Pages.push_back(doc.Pages[i]);
        part.SaveArchive(fileName);
    }
};

class ImageDevice : public Device
{
public:
    explicit ImageDevice(QString type) : m_type(std::move(type)) {}
    QString DeviceType() const override { return m_type; }
    QString ClassName() const override { return QStringLiteral("Tpp%1Device").arg(m_type); }
    QString Caption() const override { return m_type + QStringLiteral(" Image"); }
    QString DefaultExtension() const override { return m_type.toLower(); }
    // One image per page: "name.png", then "name2.png", "name3.png" ...
    void Print(const Document& doc, const QString& fileName, int fromPage, int toPage) override
    {
        const QFileInfo fi(fileName);
        int n = 0;
        for (int i : PageRange(doc, fromPage, toPage)) {
            const QString name = n == 0 ? fileName
                                        : fi.path() + u'/' + fi.completeBaseName() + QString::number(n + 1) + u'.' + fi.suffix();
            QImageWriter w(name, m_type.toLatin1());
            if (!w.write(doc.Pages[i].ToImage(150)))
                throw DeviceError(QStringLiteral("Cannot write the file \"%1\": %2").arg(name, w.errorString()));
            ++n;
        }
    }

private:
    QString m_type;
};

// Plain text: every text at the character column of its left edge, one text line per
// printed line; pages separated by a form feed.
class TextDevice : public Device
{
public:
    explicit TextDevice(bool tabbed) : m_tabbed(tabbed) {}
    QString DeviceType() const override { return m_tabbed ? QStringLiteral("ReportTextFile") : QStringLiteral("TextFile"); }
    QString ClassName() const override { return m_tabbed ? QStringLiteral("TppReportTextFileDevice") : QStringLiteral("TppTextFileDevice"); }
    QString Caption() const override { return m_tabbed ? QStringLiteral("Report Text File") : QStringLiteral("Text File"); }
    QString DefaultExtension() const override { return QStringLiteral("txt"); }
    void Print(const Document& doc, const QString& fileName, int fromPage, int toPage) override
    {
        constexpr double mmPerChar = 25.4 / 12.0;   // 12 characters an inch
        QString out;
        bool first = true;
        for (int i : PageRange(doc, fromPage, toPage)) {
            if (!first && !m_tabbed)
                out += u'\f';
            first = false;
            const double left = doc.Pages[i].Size.width() > 0 ? doc.Setup.MarginLeft : 0;
            for (const PrintedLine& l : PrintedLines(doc.Pages[i])) {
                QString line;
                for (const DrawItem* it : l.Items) {
                    QString t = it->Text;
                    t.replace(u'\n', u' ').replace(u'\r', u' ').replace(u'\t', u' ');
                    if (m_tabbed) {
                        if (!line.isEmpty())
                            line += u'\t';
                        line += t;
                        continue;
                    }
                    const int col = std::max(0, int(std::lround((it->Rect.left() - left) / mmPerChar)));
                    if (line.size() < col)
                        line += QString(col - line.size(), u' ');
                    else if (!line.isEmpty())
                        line += u' ';
                    line += t;
                }
                out += line + QStringLiteral("\r\n");
            }
        }
        QSaveFile f(fileName);
        if (!f.open(QIODevice::WriteOnly) || f.write(out.toUtf8()) < 0 || !f.commit())
            throw DeviceError(QStringLiteral("Cannot write the file \"%1\": %2").arg(fileName, f.errorString()));
    }

private:
    bool m_tabbed;
};

} // namespace

std::unique_ptr<Device> MakePdfDevice() { return std::make_unique<PdfDevice>(); }
std::unique_ptr<Device> MakeArchiveDevice() { return std::make_unique<ArchiveDevice>(); }
std::unique_ptr<Device> MakeTextDevice() { return std::make_unique<TextDevice>(false); }
std::unique_ptr<Device> MakeReportTextDevice() { return std::make_unique<TextDevice>(true); }
std::unique_ptr<Device> MakeImageDevice(const QString& type) { return std::make_unique<ImageDevice>(type); }

} // namespace detail

// ---- registry

DeviceRegistry& DeviceRegistry::Instance()
{
    static DeviceRegistry r;
    return r;
}

DeviceRegistry::DeviceRegistry()
{
    using namespace detail;
    Register(QStringLiteral("PDF"), QStringLiteral("TppPDFDevice"), [] { return MakePdfDevice(); });
    Register(QStringLiteral("RTF"), QStringLiteral("TppRTFDevice"), [] { return MakeRtfDevice(); });
    Register(QStringLiteral("Word"), QStringLiteral("TppDOCXDevice"), [] { return MakeDocxDevice(); });
    Register(QStringLiteral("XLSReport"), QStringLiteral("TppXLSReportDevice"), [] { return MakeXlsxDevice(QStringLiteral("XLSReport")); });
    Register(QStringLiteral("XlsxReport"), QStringLiteral("TppXlsxReportDevice"), [] { return MakeXlsxDevice(QStringLiteral("XlsxReport")); });
    Register(QStringLiteral("ArchiveFile"), QStringLiteral("TppArchiveDevice"), [] { return MakeArchiveDevice(); });
    Register(QStringLiteral("TextFile"), QStringLiteral("TppTextFileDevice"), [] { return MakeTextDevice(); });
    Register(QStringLiteral("ReportTextFile"), QStringLiteral("TppReportTextFileDevice"), [] { return MakeReportTextDevice(); });
    for (const char* t : {"PNG", "JPG", "BMP"}) {
        const QString type = QString::fromLatin1(t);
        Register(type, QStringLiteral("Tpp%1Device").arg(type), [type] { return MakeImageDevice(type); });
    }
}

DeviceRegistry::Entry* DeviceRegistry::find(const QString& name)
{
    for (Entry& e : m_entries)
        if (e.type.compare(name, Qt::CaseInsensitive) == 0 || e.className.compare(name, Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

const DeviceRegistry::Entry* DeviceRegistry::find(const QString& name) const
{
    return const_cast<DeviceRegistry*>(this)->find(name);
}

void DeviceRegistry::Register(const QString& deviceType, const QString& className, DeviceFactory factory)
{
    if (Entry* e = find(deviceType)) {
        e->className = className;
        e->factory = std::move(factory);
        return;
    }
    m_entries.push_back(Entry{deviceType, className, std::move(factory), true});
}

void DeviceRegistry::Unregister(const QString& name)
{
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) {
        return e.type.compare(name, Qt::CaseInsensitive) == 0 || e.className.compare(name, Qt::CaseInsensitive) == 0;
    }), m_entries.end());
}

void DeviceRegistry::Withdraw(const QStringList& names)
{
    for (const QString& n : names)
        if (Entry* e = find(n))
            e->offered = false;
}

void DeviceRegistry::Restore(const QString& name)
{
    if (Entry* e = find(name))
        e->offered = true;
}

QStringList DeviceRegistry::RegisteredTypes() const
{
    QStringList out;
    for (const Entry& e : m_entries)
        out << e.type;
    return out;
}

QStringList DeviceRegistry::OfferedTypes() const
{
    QStringList out;
    for (const Entry& e : m_entries)
        if (e.offered)
            out << e.type;
    return out;
}

bool DeviceRegistry::IsOffered(const QString& deviceType) const
{
    const Entry* e = find(deviceType);
    return e && e->offered;
}

std::unique_ptr<Device> DeviceRegistry::Create(const QString& name) const
{
    const Entry* e = find(name);
    return e && e->factory ? e->factory() : nullptr;
}

void ExportDocument(const Document& doc, const QString& deviceType, const QString& fileName, int fromPage, int toPage)
{
    std::unique_ptr<Device> d = DeviceRegistry::Instance().Create(deviceType);
    if (!d)
        throw DeviceError(QStringLiteral("Unknown print device \"%1\".").arg(deviceType));
    if (d->IsFileDevice() && fileName.isEmpty())
        throw DeviceError(QStringLiteral("No file name was given for the %1 device.").arg(d->Caption()));
    d->Print(doc, fileName, fromPage, toPage);
}

QString FileNameForDevice(const QString& fileName, const QString& deviceType)
{
    std::unique_ptr<Device> d = DeviceRegistry::Instance().Create(deviceType);
    if (!d || !d->IsFileDevice() || fileName.isEmpty())
        return fileName;
    const QFileInfo fi(fileName);
    const QString base = fi.suffix().isEmpty() ? fileName : fileName.left(fileName.size() - fi.suffix().size() - 1);
    return base + u'.' + d->DefaultExtension();
}

} // namespace rep
