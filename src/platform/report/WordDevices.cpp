// RTF and Word (.docx) devices: each page one table, each printed line one row whose cells
// sit at the texts' boxes with fixed widths, so a reader lays a line out as the page shows it:
// a long text wraps inside its cell instead of pushing the later values along. The page
// header's lines are the table's header rows, repeated if a reader's page runs over.
#include "DeviceImpl.h"
#include "Faces.h"
#include "LineLayout.h"

#include <QFile>
#include <QSaveFile>

#include <zip.h>

#include <algorithm>
#include <cmath>

namespace rep::detail {
namespace {

// Converts millimetres to twentieths of a point, 1440 to the inch, rounded to the nearest: 25.4 mm
// gives 1440 and 10 mm (566.93) gives 567. Both formats take their lengths in this unit.
int twips(double mm) { return int(std::lround(mm * 1440.0 / 25.4)); }
// Font size in half points, the unit of \fs and w:sz: 8.5 pt gives 17. A font sized in pixels has
// a pointSizeF of -1 and counts as 10 pt, giving 20.
int halfPoints(const QFont& f) { return int(std::lround((f.pointSizeF() > 0 ? f.pointSizeF() : 10.0) * 2)); }

// Room kept at a page's foot for a reader's rounding of row heights, so that a full page
// does not spill one row onto a page of its own.
constexpr double kFootSlackMm = 2.0;
// Also the least row height and the least printable width, so that neither format is handed a zero
// or negative measure there.
constexpr int kMinCell = 20;   // twips

// One cell of a row: from left to right (twips from the left margin); no item: a gap.
struct Cell
{
    int left = 0, right = 0;
    const DrawItem* item = nullptr;
};

struct Row
{
    int height = 0;        // twips, at least: the gap above the line and the line itself
    bool header = false;   // a line of the page header
    std::vector<Cell> cells;
};

// One page's table as both devices read it. The RTF device needs only the rows, since it places
// cells by their right edges; the DOCX device also needs the grid, because its cells are counted
// in grid columns.
struct PageTable
{
    std::vector<Row> rows;
    std::vector<int> grid;   // every cell edge of the table, ascending, from 0 to the width
};

// The rows of one page: cells in order of their boxes' left edges; a box reaching over the
// next one ends where the next one begins; gaps are empty cells; every row spans the width.
PageTable pageTable(const std::vector<const DocLine*>& lines, const Document& doc, int width)
{
    PageTable t;
    // The first line is measured from the top margin, so the space above it becomes part of the
    // first row's height.
    double prevBottom = doc.Setup.MarginTop;
    bool inHeader = true;
    for (const DocLine* l : lines) {
        Row row;
        // Measured from bottom to bottom, so the blank space between lines goes into the row below
        // it: bottoms at 20 mm and 25 mm give a row of 283 twips. The floor covers lines whose
        // bottoms coincide. It also keeps the height positive, as RTF reads a negative row height
        // as an exact one.
        row.height = std::max(kMinCell, twips(l->Bottom - prevBottom));
        prevBottom = l->Bottom;
        bool allHeader = true;
        std::vector<const DrawItem*> items;
        for (const LineCell& c : l->Cells) {
            items.push_back(c.Item);
            allHeader = allHeader && c.Item->Band == BandType::PageHeader;
        }
        // Once a line holds anything outside the page header this stays false for the rest of the
        // page. Header rows therefore form one unbroken run from the table's top, which is the
        // only place Word repeats them from.
        inHeader = inHeader && allHeader;
        row.header = inHeader;
        // Stable, so texts with the same left edge keep the order in which the line holds them.
        std::stable_sort(items.begin(), items.end(), [](const DrawItem* a, const DrawItem* b) { return a->Rect.left() < b->Rect.left(); });
        // A one-line text owns the room its page gives it: a left-aligned one up to the next
        // text, a right-aligned one back to the one before; a wrapped text keeps its box.
        std::vector<std::pair<int, int>> span(items.size());
        // Page position to table position: the left margin is 0, and anything reaching into a
        // margin is pulled back to the table's edge.
        auto x = [&](double mm) { return std::clamp(twips(mm - doc.Setup.MarginLeft), 0, width); };
        for (size_t i = 0; i < items.size(); ++i)
            span[i] = {x(items[i]->Rect.left()), x(items[i]->Rect.right())};
        // First pass, widening to the right. span[i + 1].first is still the neighbour's own box
        // edge here, and the last text of the line may run to the full width. A centred text is
        // left out because widening one side would move its centre.
        for (size_t i = 0; i < items.size(); ++i) {
            const DrawItem* it = items[i];
            if (it->WordWrap || (it->Alignment & (Qt::AlignRight | Qt::AlignHCenter)))
                continue;
            span[i].second = std::max(span[i].second, i + 1 < items.size() ? span[i + 1].first : width);
        }
        // Second pass, widening to the left, and it has to follow the first: it stops at the
        // previous text's right end as already widened. With a left-aligned box 0..1000 before a
        // right-aligned one 3000..4000, the first text has taken the room up to 3000 and nothing
        // changes; had the first been a wrapped text, the second would now start at 1000.
        for (size_t i = 0; i < items.size(); ++i) {
            const DrawItem* it = items[i];
            if (!it->WordWrap && (it->Alignment & Qt::AlignRight))
                span[i].first = std::min(span[i].first, i > 0 ? span[i - 1].second : 0);
        }
        // Right end of the last text cell placed; the next cell is fitted against it.
        int edge = 0;
        for (size_t i = 0; i < items.size(); ++i) {
            const DrawItem* it = items[i];
            int left = span[i].first;
            int right = span[i].second;
            if (i + 1 < items.size())
                right = std::min(right, std::max(left, span[i + 1].first));
            // Happens when the minimum width pushed the cell before past this text's start. Texts
            // starting at 100 and 110: the first is cut at 110, then raised to 120, so the second
            // starts at max(110, 100 + 20) = 120.
            if (!row.cells.empty() && left < edge) {
                // overlaps the cell before: that one gives way, keeping a sliver
                Cell& prev = row.cells.back();
                left = std::max(left, prev.left + kMinCell);
                // A gap becomes an empty cell only when it is wider than kMinCell. After an edge
                // at 1000, a text at 1021 gets a gap cell before it, while one at 1015 simply
                // starts at 1000.
                prev.right = left;
            } else if (left > edge + kMinCell) {
                row.cells.push_back(Cell{edge, left, nullptr});
            } else {
                left = edge;
            }
            // The minimum width is applied before the limit of the table's width, so the limit
            // wins for a text close to the right margin.
            right = std::min(width, std::max(right, left + kMinCell));
            if (left >= width)
                break;
            row.cells.push_back(Cell{left, right, it});
            edge = right;
        }
        if (edge < width)
            row.cells.push_back(Cell{edge, width, nullptr});
        for (const Cell& c : row.cells) {
            t.grid.push_back(c.left);
            t.grid.push_back(c.right);
        }
        t.rows.push_back(std::move(row));
    }
    // Sorted and without duplicates, because the DOCX device finds edges here by binary search and
    // takes the differences of neighbours as column widths. The edges are whole twips, so equal
    // ones match exactly.
    std::sort(t.grid.begin(), t.grid.end());
    t.grid.erase(std::unique(t.grid.begin(), t.grid.end()), t.grid.end());
    return t;
}

// The pages' lines of a document, page by page.
std::vector<std::vector<const DocLine*>> linesByPage(const LineModel& m)
{
    // The result points into m.Lines, so the model has to outlive it; both Print methods keep
    // theirs in a local for the whole run.
    std::vector<std::vector<const DocLine*>> pages;
    for (const DocLine& l : m.Lines) {
        // The test for an empty list makes sure there is a page to add to, even if the first line
        // is not marked as a page's first.
        if (l.FirstOfPage || pages.empty())
            pages.emplace_back();
        pages.back().push_back(&l);
    }
    return pages;
}

int printableWidth(const Document& doc)
{
    // Letter paper, 215.9 mm wide, with side margins of 12.7 mm leaves 190.5 mm, or 10800 twips.
    // The floor applies when the margins use up the paper.
    return std::max(kMinCell, twips(doc.Setup.PaperSize().width() - doc.Setup.MarginLeft - doc.Setup.MarginRight));
}

// A bottom margin of 12.7 mm is written as 10.7 mm, 607 twips; one below the slack becomes 0
// rather than negative.
int footMargin(const Document& doc) { return twips(std::max(0.0, doc.Setup.MarginBottom - kFootSlackMm)); }

// Makes a text plain ASCII that RTF reads literally. Backslash and braces are its syntax and get a
// backslash in front. Line breaks and tabs turn into spaces, since a raw line break is ignored by
// readers and would run two words together.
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

// Builds the whole document in memory and writes it in one go at the end of Print, so a failure
// while laying out touches no file.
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
        const int width = printableWidth(doc);
        // A text later names its font by the integer value of its FaceKind, so the \f numbers here
        // have to stay in step with that enum; a new kind needs an entry of its own.
        QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl"
                         "{\\f0\\fswiss " + rtfEscape(ReportFamily(FaceKind::Sans)) + ";}"
                         "{\\f1\\froman " + rtfEscape(ReportFamily(FaceKind::Serif)) + ";}"
                         "{\\f2\\fmodern " + rtfEscape(ReportFamily(FaceKind::Mono)) + ";}}\n";
        out += "\\paperw" + QByteArray::number(twips(paper.width())) + "\\paperh" + QByteArray::number(twips(paper.height()));
        out += "\\margl" + QByteArray::number(twips(doc.Setup.MarginLeft)) + "\\margr" + QByteArray::number(twips(doc.Setup.MarginRight));
        out += "\\margt" + QByteArray::number(twips(doc.Setup.MarginTop)) + "\\margb" + QByteArray::number(footMargin(doc));
        if (doc.Setup.PaperOrientation == Orientation::Landscape)
            out += "\\landscape";
        out += "\n";
        bool firstPage = true;
        for (const auto& lines : linesByPage(m)) {
            // Starts each page after the first. Besides breaking the page, this paragraph keeps
            // two tables apart, which a reader could otherwise join into one. It is set in 1 pt
            // type on an exact line of 20 twips so as to take almost no height.
            if (!firstPage)
                out += "\\pard\\plain\\pagebb\\sb0\\sa0\\sl-20\\slmult0\\fs2\\par\n";
            firstPage = false;
            const PageTable t = pageTable(lines, doc, width);
            for (const Row& row : t.rows) {
                // Padding is set to zero so that cell edges and text edges agree. The trpaddf
                // words give its unit as twips; without them a reader ignores the padding values.
                out += "\\trowd\\trgaph0\\trleft0\\trrh" + QByteArray::number(row.height)
                     + "\\trpaddl0\\trpaddr0\\trpaddt0\\trpaddb0\\trpaddfl3\\trpaddfr3\\trpaddft3\\trpaddfb3";
                if (row.header)
                    out += "\\trhdr";
                out += "\\trkeep";
                // RTF wants the definitions of a row's cells before any of their contents. \cellx
                // takes the position of the right edge, not a width: cells of 1000 and 2000 twips
                // are written as 1000 and 3000.
                for (const Cell& c : row.cells)
                    out += "\\clvertalb\\cellx" + QByteArray::number(c.right);
                out += '\n';
                for (const Cell& c : row.cells) {
                    // \pard and \plain clear what the cell before has set; \intbl has to come
                    // after \pard, which would cancel it.
                    out += "\\pard\\intbl\\plain\\sb0\\sa0";
                    if (const DrawItem* it = c.item) {
                        out += (it->Alignment & Qt::AlignRight) ? "\\qr" : (it->Alignment & Qt::AlignHCenter) ? "\\qc" : "\\ql";
                        out += "{\\f" + QByteArray::number(int(FaceKindOf(it->Font.family())));
                        if (it->Font.bold()) out += "\\b";
                        if (it->Font.italic()) out += "\\i";
                        if (it->Font.underline()) out += "\\ul";
                        // The space ends the control word and is not printed. Without it a 10 pt
                        // text "5" would be read as \fs205.
                        out += "\\fs" + QByteArray::number(halfPoints(it->Font)) + ' ';
                        out += rtfEscape(it->Text);
                        out += '}';
                    } else {
                        // An empty cell still has a line of its own, and at the default size it
                        // could make a thin row taller than the page had it.
                        out += "\\fs2 ";
                    }
                    out += "\\cell\n";
                }
                out += "\\row\n";
            }
        }
        // Ends the last table with a paragraph of hardly any height, which fits into the room that
        // footMargin leaves.
        out += "\\pard\\plain\\sb0\\sa0\\sl-20\\slmult0\\fs2\\par\n}\n";
        // QSaveFile writes to a temporary file and replaces the target in commit(), so an earlier
        // file of that name survives a failed write.
        QSaveFile f(fileName);
        if (!f.open(QIODevice::WriteOnly) || f.write(out) < 0 || !f.commit())
            throw DeviceError(QStringLiteral("Cannot write the file \"%1\": %2").arg(fileName, f.errorString()));
    }
};

// Quotes are escaped as well as angle brackets and ampersands, so the result fits both element
// text and attribute values such as font names. Breaks and tabs become spaces, as in rtfEscape.
QByteArray xmlEscape(const QString& s)
{
    QString t = s.toHtmlEscaped();
    t.replace(u'\n', u' ').replace(u'\r', u' ').replace(u'\t', u' ');
    return t.toUtf8();
}

// Builds the XML parts as strings first and only then packs them into a zip archive under a
// temporary name. The table layout is the one the RTF device uses, expressed in grid columns.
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
        const int width = printableWidth(doc);
        // Goes inside a w:pPr, after w:pageBreakBefore where there is one, and shrinks the
        // paragraph to a line of 20 twips. Used wherever the format demands a paragraph but
        // nothing is to be seen.
        const QByteArray tiny = "<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"20\" w:lineRule=\"exact\"/><w:rPr><w:sz w:val=\"2\"/></w:rPr>";
        QByteArray body;
        bool firstPage = true;
        for (const auto& lines : linesByPage(m)) {
            if (!firstPage)
                body += "<w:p><w:pPr><w:pageBreakBefore/>" + tiny + "</w:pPr></w:p>\n";
            firstPage = false;
            const PageTable t = pageTable(lines, doc, width);
            // The fixed layout stops Word from resizing columns to their contents, and the zero
            // cell margins replace its default side margins, which would narrow the room for each
            // text.
            body += "<w:tbl><w:tblPr><w:tblW w:w=\"" + QByteArray::number(width) + "\" w:type=\"dxa\"/><w:tblInd w:w=\"0\" w:type=\"dxa\"/>"
                    "<w:tblLayout w:type=\"fixed\"/><w:tblCellMar><w:top w:w=\"0\" w:type=\"dxa\"/><w:left w:w=\"0\" w:type=\"dxa\"/>"
                    "<w:bottom w:w=\"0\" w:type=\"dxa\"/><w:right w:w=\"0\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr><w:tblGrid>";
            // Edges 0, 1000, 3000 make two columns of 1000 and 2000 twips.
            for (size_t i = 0; i + 1 < t.grid.size(); ++i)
                body += "<w:gridCol w:w=\"" + QByteArray::number(t.grid[i + 1] - t.grid[i]) + "\"/>";
            body += "</w:tblGrid>\n";
            // pageTable has put both edges of every cell into the grid, so the search lands on the
            // exact edge.
            auto gridIndex = [&t](int x) { return int(std::lower_bound(t.grid.begin(), t.grid.end(), x) - t.grid.begin()); };
            for (const Row& row : t.rows) {
                body += "<w:tr><w:trPr><w:cantSplit/>";
                if (row.header)
                    body += "<w:tblHeader/>";
                body += "<w:trHeight w:val=\"" + QByteArray::number(row.height) + "\" w:hRule=\"atLeast\"/></w:trPr>";
                for (const Cell& c : row.cells) {
                    // Number of grid columns the cell covers. In a grid of 0, 1000, 3000, 5000 a
                    // cell from 0 to 3000 has indices 0 and 2, so it spans 2.
                    const int span = gridIndex(c.right) - gridIndex(c.left);
                    body += "<w:tc><w:tcPr><w:tcW w:w=\"" + QByteArray::number(c.right - c.left) + "\" w:type=\"dxa\"/>";
                    if (span > 1)
                        body += "<w:gridSpan w:val=\"" + QByteArray::number(span) + "\"/>";
                    // Bottom alignment puts the row's spare height above the text, where the page
                    // has its gap; \clvertalb does the same in RTF.
                    body += "<w:vAlign w:val=\"bottom\"/></w:tcPr><w:p><w:pPr>";
                    if (const DrawItem* it = c.item) {
                        QByteArray rpr = "<w:rPr><w:rFonts w:ascii=\"" + xmlEscape(ReportFamily(it->Font.family())) + "\" w:hAnsi=\""
                                       + xmlEscape(ReportFamily(it->Font.family())) + "\" w:cs=\"" + xmlEscape(ReportFamily(it->Font.family())) + "\"/>";
                        if (it->Font.bold()) rpr += "<w:b/>";
                        if (it->Font.italic()) rpr += "<w:i/>";
                        if (it->Font.underline()) rpr += "<w:u w:val=\"single\"/>";
                        rpr += "<w:sz w:val=\"" + QByteArray::number(halfPoints(it->Font)) + "\"/></w:rPr>";
                        const char* jc = (it->Alignment & Qt::AlignRight) ? "right" : (it->Alignment & Qt::AlignHCenter) ? "center" : "left";
                        // Without xml:space="preserve" Word drops blanks at the start and end of
                        // the text.
                        body += "<w:spacing w:before=\"0\" w:after=\"0\"/><w:jc w:val=\"" + QByteArray(jc) + "\"/></w:pPr><w:r>" + rpr
                              + "<w:t xml:space=\"preserve\">" + xmlEscape(it->Text) + "</w:t></w:r></w:p></w:tc>";
                    } else {
                        // A w:tc must hold at least one paragraph, so a gap cell gets the tiny
                        // one.
                        body += tiny + "</w:pPr></w:p></w:tc>";
                    }
                }
                body += "</w:tr>\n";
            }
            body += "</w:tbl>\n";
        }
        body += "<w:p><w:pPr>" + tiny + "</w:pPr></w:p>\n";
        const bool landscape = doc.Setup.PaperOrientation == Orientation::Landscape;
        QByteArray sect = "<w:sectPr><w:pgSz w:w=\"" + QByteArray::number(twips(paper.width())) + "\" w:h=\""
                        + QByteArray::number(twips(paper.height())) + "\"" + (landscape ? " w:orient=\"landscape\"" : "")
                        + "/><w:pgMar w:top=\"" + QByteArray::number(twips(doc.Setup.MarginTop)) + "\" w:right=\""
                        + QByteArray::number(twips(doc.Setup.MarginRight)) + "\" w:bottom=\"" + QByteArray::number(footMargin(doc))
                        + "\" w:left=\"" + QByteArray::number(twips(doc.Setup.MarginLeft)) + "\" w:header=\"0\" w:footer=\"0\" w:gutter=\"0\"/></w:sectPr>";
        const QByteArray document =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>\n"
            + body + sect + "</w:body></w:document>\n";
        // The general xml type is not enough for the main part; the override marks it as a Word
        // document, and its name has to match the one given to add below.
        const QByteArray types =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
            "</Types>\n";
        // This relationship is how a reader finds the main part, so its target must be the same
        // path too.
        const QByteArray rels =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
            "</Relationships>\n";
        // The archive grows beside the target and takes its name only when complete. A leftover
        // from an earlier run is removed first.
        const QString tmp = fileName + QStringLiteral(".part");
        QFile::remove(tmp);
        zipFile z = zipOpen64(QFile::encodeName(tmp).constData(), APPEND_STATUS_CREATE);
        if (!z)
            throw DeviceError(QStringLiteral("Cannot create the file \"%1\".").arg(fileName));
        bool ok = true;
        // Adds one deflated part. ok is tested first, so after one failure the remaining parts are
        // skipped and the failure is kept.
        auto add = [&](const char* name, const QByteArray& data) {
            zip_fileinfo zi{};
            ok = ok && zipOpenNewFileInZip64(z, name, &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0) == ZIP_OK
                 && zipWriteInFileInZip(z, data.constData(), unsigned(data.size())) == ZIP_OK
                 && zipCloseFileInZip(z) == ZIP_OK;
        };
        add("[Content_Types].xml", types);
        add("_rels/.rels", rels);
        add("word/document.xml", document);
        // zipClose stands before ok so that the archive is closed even after a failed part; with
        // the operands swapped the handle would stay open and the temporary file could not be
        // removed on some platforms.
        ok = zipClose(z, nullptr) == ZIP_OK && ok;
        // QFile::rename does not overwrite, so the old file has to go first. That happens only
        // once the new archive is complete.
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
