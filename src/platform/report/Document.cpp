#include "Document.h"
#include "Devices.h"
#include "DeviceImpl.h"
#include "Faces.h"

#include <QDataStream>
#include <QFile>
#include <QGlyphRun>
#include <QPaintEngine>
#include <QPainter>
#include <QRawFont>
#include <QSaveFile>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <deque>
#include <unordered_map>
#include <utility>
#include <vector>

namespace rep {

namespace {
constexpr double kUnits = 100.0;   // picture units a mm

QFont deviceFont(const QFont& f)
{
    QFont m = ReportFont(f);
    const double pt = f.pointSizeF() > 0 ? f.pointSizeF() : 10.0;
    m.setPixelSize(std::max(1, int(std::lround(pt * 25.4 / 72.0 * kUnits))));
    m.setHintingPreference(QFont::PreferNoHinting);
    // A letter spacing other than none turns ligatures off, so "ffi" stays three letters in
    // exported text and in a PDF's text layer.
    m.setLetterSpacing(QFont::AbsoluteSpacing, 0.05);   // the smallest step the text engine keeps
    return m;
}

QRectF scaled(const QRectF& r) { return QRectF(r.x() * kUnits, r.y() * kUnits, r.width() * kUnits, r.height() * kUnits); }

QPen itemPen(const DrawItem& it)
{
    const ItemStyle& st = it.Shape();
    if (st.PenWidth <= 0)
        return Qt::NoPen;
    QPen pen(st.PenColor.isValid() ? st.PenColor : QColor(Qt::black));
    pen.setWidthF(st.PenWidth * 25.4 / 72.0 * kUnits);
    pen.setStyle(st.PenStyle);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

// A page's texts share a few fonts: each device font is made once.
class DeviceFonts
{
public:
    // The index of the device font for a layout font.
    int operator()(const QFont& f)
    {
        for (int i = 0; i < int(m_from.size()); ++i)
            if (m_from[i].isCopyOf(f))
                return i;
        for (int i = 0; i < int(m_from.size()); ++i)
            if (m_from[i] == f)
                return i;
        m_from.push_back(f);
        m_to.push_back(deviceFont(f));
        return int(m_to.size()) - 1;
    }
    const QFont& at(int i) const { return m_to[size_t(i)]; }

private:
    std::deque<QFont> m_from, m_to;
};

struct QStringHash
{
    size_t operator()(const QString& s) const noexcept { return qHash(s); }
};

// A one-line text laid out as QPainter::drawText(rect, flags, text) lays it out, kept so that
// the same text in the same face is shaped once: a report repeats its dates, codes and amounts
// on page after page.
struct LaidText
{
    LaidText(const QString& text, const QFont& font) : layout(std::make_unique<QTextLayout>(text, font)) {}
    std::unique_ptr<QTextLayout> layout;   // let go once the runs are taken
    qreal advance = 0;   // the line's horizontal advance
    qreal height = 0;    // the line's height
    bool ok = false;
    QList<QGlyphRun> runs;   // its glyphs, for painters that take texts run by run
};

// Glyphs of consecutive texts in one face and colour, drawn as one run: the PDF writer then
// writes one text object for them all instead of one (with its state) for each text.
class GlyphBatch
{
public:
    void add(const QGlyphRun& run, const QPointF& origin, QPainter& p)
    {
        if (!m_glyphs.isEmpty() && run.rawFont() != m_font)
            flush(p);
        if (m_glyphs.isEmpty())
            m_font = run.rawFont();
        m_glyphs += run.glyphIndexes();
        for (const QPointF& pos : run.positions())
            m_positions.push_back(origin + pos);
    }
    void flush(QPainter& p)
    {
        if (m_glyphs.isEmpty())
            return;
        QGlyphRun run;
        run.setRawFont(m_font);
        run.setGlyphIndexes(m_glyphs);
        run.setPositions(m_positions);
        p.drawGlyphRun(QPointF(0, 0), run);
        m_glyphs.clear();
        m_positions.clear();
    }

private:
    QRawFont m_font;
    QList<quint32> m_glyphs;
    QList<QPointF> m_positions;
};

// Texts that drawText lays out as one line with nothing but the characters themselves: no line
// breaks, tabs or other control characters, no length variants, no trailing blanks.
bool plainLine(const QString& s)
{
    if (s.isEmpty() || s.back().isSpace())
        return false;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u < 0xa0) || u == 0x2028 || u == 0x2029)
            return false;
    }
    return true;
}

bool plainFont(const QFont& f) { return !f.underline() && !f.overline() && !f.strikeOut(); }

} // namespace

namespace detail {

// What painting works out once for a painter (one cache serves one painter): the device
// fonts, and the laid-out texts of each.
struct PaintCache
{
    DeviceFonts fonts;
    std::vector<std::unordered_map<QString, LaidText, QStringHash>> texts;   // per device font

    const LaidText& laid(int font, const QString& text, const QFont& painterFont, Qt::LayoutDirection dir, bool runs)
    {
        if (int(texts.size()) <= font)
            texts.resize(size_t(font) + 1);
        auto& known = texts[size_t(font)];
        if (known.size() > 50000)
            known.clear();   // a long run of different texts: keep the memory small
        auto [hit, added] = known.try_emplace(text, text, painterFont);
        LaidText& t = hit->second;
        if (!added)
            return t;
        // As drawText sets up its layout for one line of a text that is not wrapped.
        QTextOption opt;
        opt.setTextDirection(dir);
        opt.setAlignment(Qt::AlignLeft);
        t.layout->setTextOption(opt);
        t.layout->setCacheEnabled(true);
        t.layout->beginLayout();
        QTextLine line = t.layout->createLine();
        if (line.isValid()) {
            line.setLineWidth(0x01000000);
            line.setPosition(QPointF(0, 0));
            t.advance = line.horizontalAdvance();
            t.height = line.ascent() + line.descent();   // not rounded up, as drawText takes it
            t.ok = !t.layout->createLine().isValid();
        }
        t.layout->endLayout();
        if (t.ok && runs)
            t.runs = t.layout->glyphRuns();
        if (runs)
            t.layout.reset();
        return t;
    }
};

} // namespace detail

namespace {

void paintItems(QPainter& p, const Page& page, detail::PaintCache& cache)
{
    // A picture records what is drawn, not how: it keeps drawText as it was asked for.
    const bool laidOut = p.device() && p.device()->devType() != QInternal::Picture && p.layoutDirection() != Qt::RightToLeft;
    const bool batched = laidOut && p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Pdf;
    GlyphBatch batch;
    int current = -1;
    // The pen of the texts is set when its colour changes: a page's texts are mostly black.
    bool textPen = false;
    QColor textColor;
    for (const DrawItem& it : page.Items) {
        const QRectF r = scaled(it.Rect);
        switch (it.Kind) {
        case ItemKind::Text: {
            if (it.Text.isEmpty())
                break;
            if (const int f = cache.fonts(it.Font); f != current) {
                p.setFont(cache.fonts.at(f));
                current = f;
            }
            if (!textPen || it.Color != textColor) {
                batch.flush(p);
                p.setPen(it.Color);
                textPen = true;
                textColor = it.Color;
            }
            const Qt::Alignment a = it.Alignment;
            if (laidOut && !it.WordWrap && !(a & Qt::AlignJustify) && plainFont(p.font()) && plainLine(it.Text)) {
                const LaidText& t = cache.laid(current, it.Text, p.font(), p.layoutDirection(), batched);
                if (t.ok) {
                    // Placed where drawText places a one-line text in its rect.
                    qreal yoff = 0, xoff = 0;
                    if (a & Qt::AlignBottom)
                        yoff = r.height() - t.height;
                    else if (a & Qt::AlignVCenter)
                        yoff = (r.height() - t.height) / 2;
                    if (a & Qt::AlignRight)
                        xoff = r.width() - t.advance;
                    else if (a & Qt::AlignHCenter)
                        xoff = (r.width() - t.advance) / 2;
                    const QPointF origin(r.x() + xoff, r.y() + yoff);
                    if (batched) {
                        for (const QGlyphRun& run : t.runs)
                            batch.add(run, origin, p);
                    } else {
                        t.layout->lineAt(0).draw(&p, origin);
                    }
                    break;
                }
            }
            batch.flush(p);
            // Never clipped: a text a little wider than its box still prints whole.
            int flags = int(a) | Qt::TextDontClip;
            flags |= it.WordWrap ? Qt::TextWordWrap : Qt::TextSingleLine;
            p.drawText(r, flags, it.Text);
            break;
        }
        case ItemKind::Line:
            batch.flush(p);
            textPen = false;
            p.setPen(itemPen(it));
            p.drawLine(r.topLeft(), r.bottomRight());
            break;
        case ItemKind::Rectangle:
        case ItemKind::RoundRect:
        case ItemKind::Ellipse:
            batch.flush(p);
            textPen = false;
            p.setPen(itemPen(it));
            p.setBrush(it.Shape().BrushColor.isValid() ? QBrush(it.Shape().BrushColor) : QBrush(Qt::NoBrush));
            if (it.Kind == ItemKind::Ellipse)
                p.drawEllipse(r);
            else if (it.Kind == ItemKind::RoundRect)
                p.drawRoundedRect(r, 8, 8, Qt::RelativeSize);
            else
                p.drawRect(r);
            p.setBrush(Qt::NoBrush);
            break;
        case ItemKind::Image:
            batch.flush(p);
            if (const ItemStyle& st = it.Shape(); !st.Picture.isNull()) {
                QRectF target = r;
                if (st.KeepAspect) {
                    QSizeF s = QSizeF(st.Picture.size()).scaled(r.size(), Qt::KeepAspectRatio);
                    target = QRectF(r.topLeft(), s);
                }
                p.drawImage(target, st.Picture);
            }
            break;
        }
    }
    batch.flush(p);
}

} // namespace

namespace detail {

PagePainter::PagePainter(QPainter& painter, double pxPerMm)
    : m_painter(painter), m_pxPerMm(pxPerMm), m_cache(std::make_unique<PaintCache>())
{
}

PagePainter::~PagePainter() = default;

void PagePainter::Paint(const Page& page)
{
    m_painter.save();
    m_painter.scale(m_pxPerMm / kUnits, m_pxPerMm / kUnits);
    m_painter.setRenderHint(QPainter::Antialiasing);
    m_painter.setRenderHint(QPainter::TextAntialiasing);
    // Items are painted directly: the same drawing on every device, whatever its resolution.
    paintItems(m_painter, page, *m_cache);
    m_painter.restore();
}

} // namespace detail

void Page::RecordPicture()
{
    m_picture = QPicture();
    QPainter p(&m_picture);
    p.setRenderHint(QPainter::TextAntialiasing);
    detail::PaintCache cache;
    paintItems(p, *this, cache);
    p.end();
    m_recorded = true;
}

const QPicture& Page::Picture() const
{
    if (!m_recorded)
        const_cast<Page*>(this)->RecordPicture();
    return m_picture;
}

void Page::Paint(QPainter& painter, double pxPerMm) const
{
    detail::PagePainter(painter, pxPerMm).Paint(*this);
}

QImage Page::ToImage(double dpi, QColor background) const
{
    const double pxPerMm = dpi / 25.4;
    QImage img(int(std::lround(Size.width() * pxPerMm)), int(std::lround(Size.height() * pxPerMm)), QImage::Format_RGB32);
    img.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    img.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    img.fill(background);
    QPainter p(&img);
    Paint(p, pxPerMm);
    p.end();
    return img;
}

std::vector<PrintedLine> PrintedLines(const Page& page, bool textOnly)
{
    std::vector<const DrawItem*> items;
    for (const DrawItem& it : page.Items) {
        if (textOnly && (it.Kind != ItemKind::Text || it.Text.isEmpty()))
            continue;
        items.push_back(&it);
    }
    std::stable_sort(items.begin(), items.end(), [](const DrawItem* a, const DrawItem* b) {
        return a->Rect.center().y() < b->Rect.center().y();
    });
    std::vector<PrintedLine> lines;
    for (const DrawItem* it : items) {
        const double cy = it->Rect.center().y();
        bool placed = false;
        if (!lines.empty()) {
            PrintedLine& last = lines.back();
            const double lc = (last.Top + last.Bottom) / 2;
            const double tol = std::max(0.8, std::min(last.Bottom - last.Top, it->Rect.height()) / 2);
            if (std::fabs(cy - lc) <= tol) {
                last.Items.push_back(it);
                last.Top = std::min(last.Top, it->Rect.top());
                last.Bottom = std::max(last.Bottom, it->Rect.bottom());
                placed = true;
            }
        }
        if (!placed)
            lines.push_back(PrintedLine{it->Rect.top(), it->Rect.bottom(), {it}});
    }
    for (PrintedLine& l : lines)
        std::stable_sort(l.Items.begin(), l.Items.end(), [](const DrawItem* a, const DrawItem* b) { return a->Rect.left() < b->Rect.left(); });
    return lines;
}

QStringList Document::PageTexts(int page) const
{
    QStringList out;
    if (page < 0 || page >= PageCount())
        return out;
    for (const PrintedLine& l : PrintedLines(Pages[page])) {
        QStringList parts;
        for (const DrawItem* it : l.Items)
            parts << it->Text;
        out << parts.join(u' ');
    }
    return out;
}

QString Document::AllText() const
{
    QStringList all;
    for (int i = 0; i < PageCount(); ++i)
        all << PageTexts(i);
    return all.join(u'\n');
}

// ---- archive

namespace {
constexpr quint32 kArchiveMagic = 0x54524146;   // "TRAF"
constexpr quint32 kArchiveVersion = 1;

QDataStream& operator<<(QDataStream& s, const DrawItem& it)
{
    const ItemStyle& st = it.Shape();
    s << qint32(it.Kind) << it.Rect << it.Text << it.Font << it.Color << qint32(it.Alignment) << it.WordWrap
      << it.Value << it.NumberFormat << st.PenWidth << st.PenColor << qint32(st.PenStyle) << st.BrushColor
      << st.Picture << st.KeepAspect << qint32(it.Band) << it.Component;
    return s;
}

QDataStream& operator>>(QDataStream& s, DrawItem& it)
{
    qint32 kind = 0, align = 0, style = 0, band = 0;
    ItemStyle st;
    s >> kind >> it.Rect >> it.Text >> it.Font >> it.Color >> align >> it.WordWrap >> it.Value >> it.NumberFormat
      >> st.PenWidth >> st.PenColor >> style >> st.BrushColor >> st.Picture >> st.KeepAspect >> band >> it.Component;
    it.Kind = ItemKind(std::clamp(kind, 0, int(ItemKind::Image)));
    it.Alignment = Qt::Alignment(align);
    st.PenStyle = Qt::PenStyle(std::clamp(style, 0, int(Qt::CustomDashLine)));
    it.Band = BandType(std::clamp(band, 0, int(BandType::Summary)));
    if (it.Kind != ItemKind::Text)
        it.Style = std::make_shared<const ItemStyle>(std::move(st));
    return s;
}
} // namespace

void Document::SaveArchive(const QString& fileName) const
{
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly))
        throw DeviceError(QStringLiteral("Cannot create the file \"%1\": %2").arg(fileName, f.errorString()));
    QDataStream s(&f);
    s.setVersion(QDataStream::Qt_6_4);
    s << kArchiveMagic << kArchiveVersion << ReportName << Setup.PaperName << qint32(Setup.PaperOrientation)
      << Setup.MarginTop << Setup.MarginBottom << Setup.MarginLeft << Setup.MarginRight
      << Print.DocumentName << Print.TextFileName << Extra << quint32(Pages.size());
    for (const Page& p : Pages) {
        s << p.Size << quint32(p.Items.size());
        for (const DrawItem& it : p.Items)
            s << it;
    }
    if (s.status() != QDataStream::Ok || !f.commit())
        throw DeviceError(QStringLiteral("Cannot write the file \"%1\": %2").arg(fileName, f.errorString()));
}

std::shared_ptr<Document> Document::LoadArchive(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw DeviceError(QStringLiteral("Cannot open the file \"%1\": %2").arg(fileName, f.errorString()));
    QDataStream s(&f);
    s.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0, version = 0, pages = 0;
    s >> magic >> version;
    if (magic != kArchiveMagic || version != kArchiveVersion)
        throw DeviceError(QStringLiteral("\"%1\" is not a report archive file.").arg(fileName));
    auto doc = std::make_shared<Document>();
    qint32 orient = 0;
    s >> doc->ReportName >> doc->Setup.PaperName >> orient >> doc->Setup.MarginTop >> doc->Setup.MarginBottom
      >> doc->Setup.MarginLeft >> doc->Setup.MarginRight >> doc->Print.DocumentName >> doc->Print.TextFileName
      >> doc->Extra >> pages;
    doc->Setup.PaperOrientation = orient == 1 ? Orientation::Landscape : Orientation::Portrait;
    // Counts are checked against what the file can hold before anything is allocated.
    const qint64 size = f.size();
    if (s.status() != QDataStream::Ok || pages > size / 8)
        throw DeviceError(QStringLiteral("The report archive \"%1\" is damaged.").arg(fileName));
    doc->Pages.resize(pages);
    for (Page& p : doc->Pages) {
        quint32 n = 0;
        s >> p.Size >> n;
        if (s.status() != QDataStream::Ok || n > size / 16)
            throw DeviceError(QStringLiteral("The report archive \"%1\" is damaged.").arg(fileName));
        p.Items.resize(n);
        for (DrawItem& it : p.Items)
            s >> it;
        if (s.status() != QDataStream::Ok)
            throw DeviceError(QStringLiteral("The report archive \"%1\" is damaged.").arg(fileName));
    }
    doc->Print.DeviceType = QStringLiteral("Screen");
    return doc;
}

} // namespace rep
