// RTF and Word (.docx) devices: each printed line a paragraph, its texts placed on tab stops
// at their boxes' edges, the vertical gaps kept as spacing before the paragraph.
#include "DeviceImpl.h"
#include "LineLayout.h"

#include <QFile>
#include <QSaveFile>

#include <zip.h>

#include <algorithm>
#include <cmath>

namespace rep::detail {
namespace {

int twips(double mm) { return int(std::lround(mm * 1440.0 / 25.4)); }
int halfPoints(const QFont& f) { return int(std::lround((f.pointSizeF() > 0 ? f.pointSizeF() : 10.0) * 2)); }

// Tab stop of a cell: its left edge, right edge or centre by alignment (from the left margin).
struct Stop { int pos; char kind; };   // 'l', 'r', 'c'
Stop stopFor(const DrawItem& it, double leftMargin)
{
    if (it.Alignment & Qt::AlignRight)
        return {twips(it.Rect.right() - leftMargin), 'r'};
    if (it.Alignment & Qt::AlignHCenter)
        return {twips(it.Rect.center().x() - leftMargin), 'c'};
    return {twips(it.Rect.left() - leftMargin), 'l'};
}

// Cells of a line in order with tab stops that strictly increase.
std::vector<std::pair<const DrawItem*, Stop>> lineStops(const DocLine& l, double leftMargin)
{
    std::vector<std::pair<const DrawItem*, Stop>> out;
    for (const LineCell& c : l.Cells)
        out.push_back({c.Item, stopFor(*c.Item, leftMargin)});
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second.pos < b.second.pos; });
    int last = -1;
    for (auto& p : out) {
        if (p.second.pos <= last)
            p.second.pos = last + 1;
        p.second.pos = std::max(p.second.pos, 1);
        last = p.second.pos;
    }
    return out;
}

QByteArray rtfEscape(const QString& s)
{
    QByteArray out;
    for (QChar ch : s) {
        const ushort u = ch.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\n' || u == '\r' || u == '\t') {
            out += ' ';
        } else if (u < 128) {
            out += char(u);
        } else {
            out += "\\u" + QByteArray::number(qint16(u)) + '?';
        }
    }
    return out;
}

class RtfDevice : public Device
{
public:
    QString DeviceType() const override { return QStringLiteral("RTF"); }
    QString ClassName() const override { return QStringLiteral("TppRTFDevice"); }
    QString Caption() const override { return QStringLiteral("Rich Text (RTF)"); }
    QString DefaultExtension() const override { return QStringLiteral("rtf"); }
    void Print(const Document& doc, const QString& fileName, int fromPage, int toPage) override
    {
        const LineModel m = BuildLineModel(doc, PageRange(doc, fromPage, toPage), false);
        const QSizeF paper = doc.Setup.PaperSize();
        QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\n";
        out += "\\paperw" + QByteArray::number(twips(paper.width())) + "\\paperh" + QByteArray::number(twips(paper.height()));
        out += "\\margl" + QByteArray::number(twips(doc.Setup.MarginLeft)) + "\\margr" + QByteArray::number(twips(doc.Setup.MarginRight));
        out += "\\margt" + QByteArray::number(twips(doc.Setup.MarginTop)) + "\\margb" + QByteArray::number(twips(doc.Setup.MarginBottom));
        if (doc.Setup.PaperOrientation == Orientation::Landscape)
            out += "\\landscape";
        out += "\n";
        double prevBottom = doc.Setup.MarginTop;
        bool firstLine = true;
        for (const DocLine& l : m.Lines) {
            if (l.FirstOfPage) {
                if (!firstLine)
                    out += "\\page\n";
                prevBottom = doc.Setup.MarginTop;
            }
            firstLine = false;
            const auto stops = lineStops(l, doc.Setup.MarginLeft);
            const double h = std::max(1.0, l.Bottom - l.Top);
            out += "\\pard\\plain\\f0\\sb" + QByteArray::number(std::max(0, twips(l.Top - prevBottom)))
                 + "\\sa0\\sl-" + QByteArray::number(twips(h)) + "\\slmult0";
            for (const auto& [it, st] : stops) {
                if (st.kind == 'r') out += "\\tqr";
                else if (st.kind == 'c') out += "\\tqc";
                out += "\\tx" + QByteArray::number(st.pos);
            }
            out += ' ';
            for (const auto& [it, st] : stops) {
                out += "\\tab{";
                if (it->Font.bold()) out += "\\b";
                if (it->Font.italic()) out += "\\i";
                if (it->Font.underline()) out += "\\ul";
                out += "\\fs" + QByteArray::number(halfPoints(it->Font)) + ' ';
                out += rtfEscape(it->Text);
                out += '}';
            }
            out += "\\par\n";
            prevBottom = l.Bottom;
        }
        out += "}\n";
        QSaveFile f(fileName);
        if (!f.open(QIODevice::WriteOnly) || f.write(out) < 0 || !f.commit())
            throw DeviceError(QStringLiteral("Cannot write the file \"%1\": %2").arg(fileName, f.errorString()));
    }
};

QByteArray xmlEscape(const QString& s)
{
    QString t = s.toHtmlEscaped();
    t.replace(u'\n', u' ').replace(u'\r', u' ').replace(u'\t', u' ');
    return t.toUtf8();
}

class DocxDevice : public Device
{
public:
    QString DeviceType() const override { return QStringLiteral("Word"); }
    QString ClassName() const override { return QStringLiteral("TppDOCXDevice"); }
    QString Caption() const override { return QStringLiteral("Word Document (DOCX)"); }
    QString DefaultExtension() const override { return QStringLiteral("docx"); }
    void Print(const Document& doc, const QString& fileName, int fromPage, int toPage) override
    {
        const LineModel m = BuildLineModel(doc, PageRange(doc, fromPage, toPage), false);
        const QSizeF paper = doc.Setup.PaperSize();
        QByteArray body;
        double prevBottom = doc.Setup.MarginTop;
        bool firstLine = true;
        for (const DocLine& l : m.Lines) {
            bool pageBreak = false;
            if (l.FirstOfPage) {
                pageBreak = !firstLine;
                prevBottom = doc.Setup.MarginTop;
            }
            firstLine = false;
            const auto stops = lineStops(l, doc.Setup.MarginLeft);
            const double h = std::max(1.0, l.Bottom - l.Top);
            body += "<w:p><w:pPr>";
            if (pageBreak)
                body += "<w:pageBreakBefore/>";
            body += "<w:tabs>";
            for (const auto& [it, st] : stops)
                body += QByteArray("<w:tab w:val=\"") + (st.kind == 'r' ? "right" : st.kind == 'c' ? "center" : "left")
                      + "\" w:pos=\"" + QByteArray::number(st.pos) + "\"/>";
            body += "</w:tabs><w:spacing w:before=\"" + QByteArray::number(std::max(0, twips(l.Top - prevBottom)))
                  + "\" w:after=\"0\" w:line=\"" + QByteArray::number(twips(h)) + "\" w:lineRule=\"exact\"/></w:pPr>";
            for (const auto& [it, st] : stops) {
                QByteArray rpr = "<w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\"/>";
                if (it->Font.bold()) rpr += "<w:b/>";
                if (it->Font.italic()) rpr += "<w:i/>";
                if (it->Font.underline()) rpr += "<w:u w:val=\"single\"/>";
                rpr += "<w:sz w:val=\"" + QByteArray::number(halfPoints(it->Font)) + "\"/></w:rPr>";
                body += "<w:r>" + rpr + "<w:tab/><w:t xml:space=\"preserve\">" + xmlEscape(it->Text) + "</w:t></w:r>";
            }
            body += "</w:p>\n";
            prevBottom = l.Bottom;
        }
        const bool landscape = doc.Setup.PaperOrientation == Orientation::Landscape;
        QByteArray sect = "<w:sectPr><w:pgSz w:w=\"" + QByteArray::number(twips(paper.width())) + "\" w:h=\""
                        + QByteArray::number(twips(paper.height())) + "\"" + (landscape ? " w:orient=\"landscape\"" : "")
                        + "/><w:pgMar w:top=\"" + QByteArray::number(twips(doc.Setup.MarginTop)) + "\" w:right=\""
                        + QByteArray::number(twips(doc.Setup.MarginRight)) + "\" w:bottom=\"" + QByteArray::number(twips(doc.Setup.MarginBottom))
                        + "\" w:left=\"" + QByteArray::number(twips(doc.Setup.MarginLeft)) + "\" w:header=\"0\" w:footer=\"0\" w:gutter=\"0\"/></w:sectPr>";
        const QByteArray document =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>\n"
            + body + sect + "</w:body></w:document>\n";
        const QByteArray types =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
            "</Types>\n";
        const QByteArray rels =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
            "</Relationships>\n";
        const QString tmp = fileName + QStringLiteral(".part");
        QFile::remove(tmp);
        zipFile z = zipOpen64(QFile::encodeName(tmp).constData(), APPEND_STATUS_CREATE);
        if (!z)
            throw DeviceError(QStringLiteral("Cannot create the file \"%1\".").arg(fileName));
        bool ok = true;
        auto add = [&](const char* name, const QByteArray& data) {
            zip_fileinfo zi{};
            ok = ok && zipOpenNewFileInZip64(z, name, &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0) == ZIP_OK
                 && zipWriteInFileInZip(z, data.constData(), unsigned(data.size())) == ZIP_OK
                 && zipCloseFileInZip(z) == ZIP_OK;
        };
        add("[Content_Types].xml", types);
        add("_rels/.rels", rels);
        add("word/document.xml", document);
        ok = zipClose(z, nullptr) == ZIP_OK && ok;
        if (ok) {
            QFile::remove(fileName);
            ok = QFile::rename(tmp, fileName);
        }
        if (!ok) {
            QFile::remove(tmp);
            throw DeviceError(QStringLiteral("Cannot write the file \"%1\".").arg(fileName));
        }
    }
};

} // namespace

std::unique_ptr<Device> MakeRtfDevice() { return std::make_unique<RtfDevice>(); }
std::unique_ptr<Device> MakeDocxDevice() { return std::make_unique<DocxDevice>(); }

} // namespace rep::detail
