// Peak resident memory of the import's readers over one table of many short rows: the HTML
// reader (streamed) beside the delimited-text reader, the reference, and the XML and Word
// readers. Each reads every row and drops it, as the staging does. Figures are the process's
// peak resident set above what it held before the read (VmHWM, reset before each run), and the
// process's whole peak. Run one benchmark per process (--benchmark_filter) for figures that
// are not lowered by memory an earlier one left to the allocator.
#include "BenchMain.h"

#include "platform/exchange/ImportReaders.h"
#include "platform/exchange/MarkupTables.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <fstream>
#include <string>

#include <minizip/zip.h>

using namespace exchange;

namespace {

// Scans for the first line that begins with key, which must include the colon. std::stod skips the
// padding and stops at the unit, and the kernel reports kB, so "VmRSS:   204800 kB" gives 200. An
// unreadable file or a missing key gives 0.
double residentMiB(const char* key)
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind(key, 0) == 0)
            return std::stod(line.substr(std::strlen(key))) / 1024.0;
    return 0;
}

// Writing 5 here makes the kernel set VmHWM back to the current resident size. Without it the peak
// would still hold the text buffer that fileFor fills when it generates a file.
void resetPeak()
{
    std::ofstream f("/proc/self/clear_refs");
    f << "5";
}

// One directory for the whole process, so a generated file can be reused by a later call; it is
// removed when the process exits.
QTemporaryDir& work()
{
    static QTemporaryDir dir;
    return dir;
}

// The values index ext in fileFor and formats in readAll, so all three must keep the same order.
enum Kind { Csv, Html, Xml, Docx };

QString fileFor(Kind kind, int rows)
{
    static const char* const ext[] = {"csv", "html", "xml", "docx"};
    const QString path = QDir(work().path()).filePath(QString("rows-%1.%2").arg(rows).arg(ext[kind]));
    if (QFile::exists(path))
        return path;
    QByteArray text;
    // An HTML row takes at most 56 bytes at the row counts used here (id A-1999999, cost 999.25).
    // XML and Word rows are longer, so for them the buffer still grows.
    text.reserve(qsizetype(rows) * 56);
    if (kind == Csv)
        text += "Asset ID,Description,Cost\n";
    else if (kind == Html)
        text += "<html><body><table><tr><th>Asset ID</th><th>Description</th><th>Cost</th></tr>\n";
    else if (kind == Xml)
        text += "<RECORDS>\n";
    else
        text += "<?xml version=\"1.0\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                "<w:body><w:tbl><w:tr><w:tc><w:p><w:r><w:t>Asset ID</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>Cost</w:t></w:r></w:p></w:tc></w:tr>";
    for (int i = 0; i < rows; ++i) {
        // Row 1234 becomes id A-1234 with cost 234.25.
        const QByteArray id = "A-" + QByteArray::number(i), cost = QByteArray::number(i % 1000) + ".25";
        if (kind == Csv)
            text += id + ",Desk," + cost + "\n";
        else if (kind == Html)
            text += "<tr><td>" + id + "</td><td>Desk</td><td>" + cost + "</td></tr>\n";
        else if (kind == Xml)
            text += "<RECORD><ASSET_ID>" + id + "</ASSET_ID><COST>" + cost + "</COST></RECORD>\n";
        else
            text += "<w:tr><w:tc><w:p><w:r><w:t>" + id + "</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>" + cost +
                    "</w:t></w:r></w:p></w:tc></w:tr>";
    }
    if (kind == Html)
        text += "</table></body></html>\n";
    else if (kind == Xml)
        text += "</RECORDS>\n";
    else if (kind == Docx)
        text += "</w:tbl></w:body></w:document>";
    if (kind != Docx) {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return path;
    }
    // A Word document is a zip archive; the table goes into its main part, the only entry written.
    // The length is passed as unsigned, so the text must stay below 4 GiB.
    zipFile z = zipOpen(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    zipOpenNewFileInZip(z, "word/document.xml", nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION);
    zipWriteInFileInZip(z, text.constData(), unsigned(text.size()));
    zipCloseFileInZip(z);
    zipClose(z, nullptr);
    return path;
}

void readAll(benchmark::State& state, Kind kind)
{
    const int rows = int(state.range(0));
    // Made before the loop, so that generating the file is neither timed nor counted in the peak.
    const QString path = fileFor(kind, rows);
    static const ImportFormat formats[] = {ImportFormat::Text, ImportFormat::Html, ImportFormat::Xml, ImportFormat::Word};
    double peak = 0, before = 0, whole = 0;
    qint64 read = 0;
    for (auto _ : state) {
        // The baseline is taken just before the reset, so the difference below is what this read
        // added: 50 MiB before and a peak of 170 give 120.
        before = residentMiB("VmRSS:");
        resetPeak();
        QString error;
        ReaderOptions options;
        options.firstRowHasNames = true;
        auto reader = OpenImportReader(formats[kind], path, options, &error);
        if (!reader) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        QVariantList row;
        // Restarted on each pass, so the rows counter reports one read and not a sum.
        read = 0;
        while (reader->Next(row))
            ++read;
        whole = residentMiB("VmHWM:");
        peak = whole - before;
    }
    state.counters["rows"] = double(read);
    state.counters["file_MiB"] = double(QFile(path).size()) / (1 << 20);
    state.counters["peak_MiB"] = peak;
    state.counters["process_peak_MiB"] = whole;
}

void BM_CsvRows(benchmark::State& s) { readAll(s, Csv); }
void BM_HtmlRows(benchmark::State& s) { readAll(s, Html); }
void BM_XmlRows(benchmark::State& s) { readAll(s, Xml); }
void BM_WordRows(benchmark::State& s) { readAll(s, Docx); }

} // namespace

BENCHMARK(BM_CsvRows)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
// Two sizes show whether the streamed reader's peak grows with the row count.
BENCHMARK(BM_HtmlRows)->Arg(1000000)->Arg(2000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_XmlRows)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WordRows)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

TESVARIN_BENCHMARK_MAIN()
