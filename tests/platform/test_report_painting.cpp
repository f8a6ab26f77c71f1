// How a page's texts are painted: a one-line text lands where the painter's own text drawing
// puts a text in its box, on the screen and in images as in the PDF, however often the same
// text comes back and whatever lines and other texts stand between.
#include "platform/report/Devices.h"
#include "platform/report/Document.h"
#include "platform/report/Faces.h"
#include "support/TestHome.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <vector>

namespace {

struct TextCase
{
    const char* text;
    Qt::Alignment align;
    const char* family;
    double points;
    bool bold = false;
    bool italic = false;
    QColor color = Qt::black;
};

// One page: every case in its own box down the page, the same amount in several faces and
// alignments, a line after every fifth text.
rep::Page CasePage(const std::vector<TextCase>& cases, bool wrapped)
{
    rep::Page page;
    page.Size = QSizeF(215.9, 279.4);
    double top = 10;
    for (const TextCase& c : cases) {
        rep::DrawItem it;
        it.Kind = rep::ItemKind::Text;
        it.Rect = QRectF(20, top, 120, 6);
        it.Text = QString::fromUtf8(c.text);
        it.Font.setFamily(QString::fromLatin1(c.family));
        it.Font.setPointSizeF(c.points);
        it.Font.setBold(c.bold);
        it.Font.setItalic(c.italic);
        it.Color = c.color;
        it.Alignment = c.align;
        it.WordWrap = wrapped;
        page.Items.push_back(it);
        if (page.Items.size() % 5 == 0) {
            rep::DrawItem line;
            line.Kind = rep::ItemKind::Line;
            line.Rect = QRectF(20, top + 6.5, 120, 0);
            page.Items.push_back(line);
        }
        top += 8;
    }
    return page;
}

const std::vector<TextCase>& Cases()
{
    static const std::vector<TextCase> cases = {
        {"1,234.56", Qt::AlignLeft | Qt::AlignVCenter, "Arial", 8},
        {"1,234.56", Qt::AlignRight | Qt::AlignVCenter, "Arial", 8},
        {"1,234.56", Qt::AlignHCenter | Qt::AlignVCenter, "Arial", 8},
        {"1,234.56", Qt::AlignRight | Qt::AlignTop, "Arial", 10, true},
        {"1,234.56", Qt::AlignRight | Qt::AlignBottom, "Times New Roman", 9, false, true},
        {"(5,000.00)", Qt::AlignRight | Qt::AlignVCenter, "Courier New", 8},
        {"Office", Qt::AlignLeft | Qt::AlignTop, "Tahoma", 12, true, false, Qt::red},
        {"Depreciation", Qt::AlignHCenter | Qt::AlignBottom, "Arial", 8, false, false, Qt::blue},
        {"12/31/2021", Qt::AlignLeft | Qt::AlignVCenter, "Arial", 8},
        {"Büroeinrichtung", Qt::AlignRight | Qt::AlignVCenter, "Arial", 9},
        {"  A01067", Qt::AlignLeft | Qt::AlignVCenter, "Arial", 8},
        {"Total:", Qt::AlignRight | Qt::AlignVCenter, "Arial", 8, true},
        {"1,234.56", Qt::AlignLeft | Qt::AlignVCenter, "Arial", 8},
    };
    return cases;
}

// Words of a PDF's first page with their boxes in points (pdftotext's word boxes).
struct Word
{
    QString text;
    QRectF box;
};

std::vector<Word> PdfWords(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                          QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    std::vector<Word> words;
    QXmlStreamReader x(p.readAllStandardOutput());
    while (!x.atEnd()) {
        if (x.readNext() != QXmlStreamReader::StartElement || x.name() != QLatin1String("word"))
            continue;
        const auto a = x.attributes();
        const QPointF tl(a.value(QLatin1String("xMin")).toDouble(), a.value(QLatin1String("yMin")).toDouble());
        const QPointF br(a.value(QLatin1String("xMax")).toDouble(), a.value(QLatin1String("yMax")).toDouble());
        words.push_back({x.readElementText(), QRectF(tl, br)});
    }
    return words;
}

} // namespace

// The painter's text drawing takes a text marked as wrapped that fits its box as one line:
// the one-line texts of the same page come out the same to the pixel, at screen and print
// resolutions.
TEST(ReportPainting, OneLineTextsPrintAsThePaintersOwnTextDrawing)
{
    const rep::Page oneLine = CasePage(Cases(), false);
    const rep::Page wrapped = CasePage(Cases(), true);
    for (double dpi : {96.0, 150.0, 300.0}) {
        const QImage a = oneLine.ToImage(dpi);
        const QImage b = wrapped.ToImage(dpi);
        ASSERT_EQ(a.size(), b.size());
        int differ = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                differ += a.pixel(x, y) != b.pixel(x, y);
        EXPECT_EQ(differ, 0) << "pixels that differ at " << dpi << " dpi";
        if (dpi == 150.0)
            a.save(QDir(TestHome::outputDir()).filePath(QStringLiteral("report_painting_cases.png")));
    }
}

// In the PDF every text reads whole and stands in its box as its alignment puts it, the
// same texts in other faces and alignments included, where the painter's own text drawing
// puts it (the same texts marked as wrapped).
TEST(ReportPainting, PdfTextsStandInTheirBoxes)
{
    QTemporaryDir dir;
    auto write = [&](bool wrapped) {
        rep::Document doc;
        doc.Pages.push_back(CasePage(Cases(), wrapped));
        doc.Pages.push_back(CasePage(Cases(), wrapped));   // the second page takes what the first laid out
        const QString pdf = dir.filePath(wrapped ? QStringLiteral("wrapped.pdf") : QStringLiteral("cases.pdf"));
        rep::ExportDocument(doc, QStringLiteral("PDF"), pdf);
        return PdfWords(pdf);
    };
    const std::vector<Word> words = write(false);
    const std::vector<Word> drawn = write(true);
    ASSERT_EQ(words.size(), drawn.size());
    for (size_t i = 0; i < words.size(); ++i) {
        EXPECT_EQ(words[i].text, drawn[i].text);
        for (auto [a, b] : {std::pair{words[i].box.left(), drawn[i].box.left()}, std::pair{words[i].box.top(), drawn[i].box.top()},
                            std::pair{words[i].box.right(), drawn[i].box.right()}, std::pair{words[i].box.bottom(), drawn[i].box.bottom()}})
            EXPECT_NEAR(a, b, 0.002) << words[i].text.toStdString();   // points
    }

    constexpr double ptPerMm = 72 / 25.4;
    size_t w = 0;
    double top = 10;
    for (const TextCase& c : Cases()) {
        const QString text = QString::fromUtf8(c.text).trimmed();
        ASSERT_LT(w, words.size()) << text.toStdString();
        const Word& word = words[w++];
        EXPECT_EQ(word.text, text);
        const QRectF box(20 * ptPerMm, top * ptPerMm, 120 * ptPerMm, 6 * ptPerMm);
        top += 8;
        const double tol = 0.6;   // points: the side bearing of a letter
        if (c.align & Qt::AlignRight)
            EXPECT_NEAR(word.box.right(), box.right(), tol) << text.toStdString();
        else if (c.align & Qt::AlignHCenter)
            EXPECT_NEAR(word.box.center().x(), box.center().x(), tol) << text.toStdString();
        else if (QString::fromUtf8(c.text).startsWith(u' '))
            EXPECT_GT(word.box.left(), box.left() + 1) << text.toStdString();
        else
            EXPECT_NEAR(word.box.left(), box.left(), tol) << text.toStdString();
        EXPECT_GE(word.box.top(), box.top() - 0.5) << text.toStdString();
        EXPECT_LE(word.box.bottom(), box.bottom() + 0.5) << text.toStdString();
        if (c.align & Qt::AlignTop)
            EXPECT_NEAR(word.box.top(), box.top(), 1.5) << text.toStdString();
        else if (c.align & Qt::AlignBottom)
            EXPECT_NEAR(word.box.bottom(), box.bottom(), 1.5) << text.toStdString();
        else
            EXPECT_NEAR(word.box.center().y(), box.center().y(), 1.0) << text.toStdString();
    }
    EXPECT_EQ(w, words.size());
}
