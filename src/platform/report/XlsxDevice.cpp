#include "DeviceImpl.h"
namespace rep::detail {
namespace {
class XlsxDevice : public Device
{
public:
    explicit XlsxDevice(QString t) : m_type(std::move(t)) {}
    QString DeviceType() const override { return m_type; }
    QString DefaultExtension() const override { return QStringLiteral("xlsx"); }
    void Print(const Document&, const QString&, int, int) override { throw DeviceError(QStringLiteral("not yet")); }
private:
    QString m_type;
};
class RtfDevice : public Device
{
public:
    QString DeviceType() const override { return QStringLiteral("RTF"); }
    QString DefaultExtension() const override { return QStringLiteral("rtf"); }
    void Print(const Document&, const QString&, int, int) override { throw DeviceError(QStringLiteral("not yet")); }
};
class DocxDevice : public Device
{
public:
    QString DeviceType() const override { return QStringLiteral("Word"); }
    QString DefaultExtension() const override { return QStringLiteral("docx"); }
    void Print(const Document&, const QString&, int, int) override { throw DeviceError(QStringLiteral("not yet")); }
};
}
std::unique_ptr<Device> MakeXlsxDevice(const QString& type) { return std::make_unique<XlsxDevice>(type); }
std::unique_ptr<Device> MakeRtfDevice() { return std::make_unique<RtfDevice>(); }
std::unique_ptr<Device> MakeDocxDevice() { return std::make_unique<DocxDevice>(); }
}
