#include "mainwindow/grid/uGridExport.h"

#include "app/uAppProps.h"
#include "mainwindow/grid/uAssetGrid.h"
#include "mainwindow/uNewMain.h"
#include "platform/data/Database.h"
#include "platform/data/StoredDate.h"
#include "platform/exchange/HtmlWriter.h"
#include "platform/exchange/TextTable.h"
#include "platform/exchange/XlsxWriter.h"
#include "platform/widgets/grid/GridView.h"
#include "store/uTraceLog.h"
#include "store/uMessageService.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMenu>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QToolButton>
#include <QUrl>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <sys/mman.h>
#include <sqlite3.h>

namespace gridio {

namespace {

const char* const kInUse = "A file with that name is currently in use. Please close the file and try again.";
const char* const kFailed = "Error exporting grid to file.";

// What a line carries: the typed values (sheets) or the display texts (the text formats,
// HTML and PDF). Each line is built for one of them.
enum class LineContent { Typed, Texts };

// One line of the export: its kind, the values by export column and the display texts.
struct Line
{
    exchange::RowKind kind = exchange::RowKind::Data;
    int level = 0;
    QVariantList values;   // typed values (sheets)
    QStringList texts;     // display texts (the other formats)
};

// Memory for rows packed one after another, taken from the system in blocks of some
// megabytes and given back whole. The blocks stay in small pages: a large page saves faults
// only while the system has one ready, and otherwise makes the export wait while it gathers
// one, many times longer than the faults it saves.
class PackedRows
{
public:
    PackedRows() = default;
    PackedRows(const PackedRows&) = delete;
    PackedRows& operator=(const PackedRows&) = delete;
    ~PackedRows()
    {
        for (const Block& b : m_blocks)
            munmap(b.map, b.mapped);
    }

    // Room for n bytes in one piece, good while this lives.
    char* Room(size_t n)
    {
        if (n > m_left) {
            const size_t bytes = std::max(kBlock, n);
            void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (map == MAP_FAILED)
                throw std::bad_alloc();
            m_blocks.push_back({map, bytes});
            m_next = static_cast<char*>(map);
            m_left = bytes;
        }
        char* p = m_next;
        m_next += n;
        m_left -= n;
        return p;
    }

private:
    static constexpr size_t kBlock = size_t(4) << 20;
    struct Block
    {
        void* map;
        size_t mapped;
    };
    std::vector<Block> m_blocks;
    char* m_next = nullptr;
    size_t m_left = 0;
};

// The place of a key in the grid, -1 when the grid does not list it. Keys that fill a range
// closely (a table's own row numbers) are looked up in a table by key; others as the grid
// looks them up.
class PlaceOfKey
{
public:
    explicit PlaceOfKey(const tgrid::GridModel& model) : m_model(model)
    {
        const int n = model.RecordCount();
        if (n == 0)
            return;
        qint64 low = model.KeyAt(0), high = low;
        for (int i = 1; i < n; ++i) {
            low = std::min(low, model.KeyAt(i));
            high = std::max(high, model.KeyAt(i));
        }
        if (high - low >= qint64(n) * 4 + 1024)
            return;
        m_low = low;
        m_place.assign(size_t(high - low + 1), -1);
        for (int i = 0; i < n; ++i)
            m_place[size_t(model.KeyAt(i) - low)] = i;
    }

    int operator()(qint64 key) const
    {
        if (m_place.empty())
            return m_model.PositionOfKey(key);
        return key >= m_low && quint64(key - m_low) < m_place.size() ? m_place[size_t(key - m_low)] : -1;
    }

private:
    const tgrid::GridModel& m_model;
    qint64 m_low = 0;
    std::vector<int> m_place;   // place by key - m_low
};

// The stored values of the export's columns, row after row in the grid's order, read by
// one statement: the grid reads its rows in small blocks by key as it paints them, which
// over a whole export is a statement a block. A row the statement does not give where the
// grid lists it (the file changed since the grid read its keys) is read through the grid,
// so every cell is what the grid shows. A grid in key order takes the rows as the statement
// gives them; a sorted or grouped grid already holds its order, so the statement's rows are
// each put at their place in it (kept packed until written) rather than sorted again.
class RowStream
{
public:
    RowStream(const tgrid::GridModel& model, const std::vector<int>& columns) : m_model(model)
    {
        m_slot.assign(size_t(model.ColumnCount()), -1);
        const tgrid::GridSource& src = model.Source();
        if (!src.db || !src.db->IsOpen() || !model.Loaded() || model.RecordCount() == 0)
            return;
        // A column whose shown text reads other columns of its row reads them through the
        // grid, which then reads every row itself: a second reading here would only add.
        if (model.OnGetText)
            for (int c : columns)
                if (c >= 0 && c < model.ColumnCount() && !model.Column(c).dependsOn.isEmpty())
                    return;
        QStringList cols;
        for (int c : columns)
            if (c >= 0 && c < model.ColumnCount() && m_slot[size_t(c)] < 0) {
                m_slot[size_t(c)] = int(cols.size());
                cols << tdb::QuoteIdent(model.Column(c).name);
            }
        if (cols.isEmpty())
            return;
        tdb::Params params;
        const QString where = model.WhereSql(params);
        const QString key = tdb::QuoteIdent(src.keyName);
        m_placed = !model.OrderSql().isEmpty();
        m_width = size_t(cols.size());
        try {
            m_st = std::make_unique<tdb::Statement>(
                *src.db, QStringLiteral("select ") + key + QStringLiteral(", ") + cols.join(QStringLiteral(", ")) +
                             QStringLiteral(" from (") + src.selectSql + QLatin1Char(')') + where +
                             (m_placed ? QString() : QStringLiteral(" order by ") + key));
            m_st->Bind(params);
            if (m_placed) {
                place();
            } else {
                m_keys.resize(kBatch);
                m_values.resize(kBatch * m_width);
                refill();
            }
        } catch (const std::exception&) {
            stop();
        }
    }
    ~RowStream()
    {
        try {
            stop();
        } catch (...) {
        }
    }
    RowStream(const RowStream&) = delete;
    RowStream& operator=(const RowStream&) = delete;

    // The stored value of column c in the row at position pos, good until the next call.
    const QVariant& Value(int pos, int c)
    {
        if (pos != m_pos)
            seek(pos);
        if (m_have && c >= 0 && c < int(m_slot.size()) && m_slot[size_t(c)] >= 0)
            return m_placed ? m_values[size_t(m_slot[size_t(c)])] : m_values[m_at * m_width + size_t(m_slot[size_t(c)])];
        m_read = m_model.Value(pos, c);
        return m_read;
    }

private:
    void stop()
    {
        m_more = false;
        if (m_st)
            m_st->Reset();
        m_st.reset();
    }

    // How a value is packed: a tag, then the value (numbers as stored, texts and blobs with
    // their length). A text or blob the engine gave as a null pointer keeps that.
    enum Tag : char { kNull, kInteger, kReal, kText, kBlob, kNullText, kNullBlob };

    template <typename T>
    static T unpack(const char*& p)
    {
        T v;
        std::memcpy(&v, p, sizeof v);
        p += sizeof v;
        return v;
    }

    // Every row the statement gives, packed at its place in the grid; a row the grid does
    // not list is left out.
    void place()
    {
        m_rowAt.assign(size_t(m_model.RecordCount()), nullptr);
        m_values.resize(m_width);
        const PlaceOfKey placeOf(m_model);
        sqlite3_stmt* h = m_st->Handle();
        std::string row;   // the row packed, then copied into the block in one piece
        try {
            while (m_st->Step()) {
                const int pos = placeOf(m_st->Int64(0));
                if (pos < 0 || size_t(pos) >= m_rowAt.size())
                    continue;
                row.clear();
                for (int i = 1; i <= int(m_width); ++i) {
                    const int type = sqlite3_column_type(h, i);
                    switch (type) {
                    case SQLITE_INTEGER: {
                        const qint64 v = sqlite3_column_int64(h, i);
                        row += char(kInteger);
                        row.append(reinterpret_cast<const char*>(&v), 8);
                        break;
                    }
                    case SQLITE_FLOAT: {
                        const double v = sqlite3_column_double(h, i);
                        row += char(kReal);
                        row.append(reinterpret_cast<const char*>(&v), 8);
                        break;
                    }
                    case SQLITE_TEXT:
                    case SQLITE_BLOB: {
                        const bool text = type == SQLITE_TEXT;
                        const char* data = text ? reinterpret_cast<const char*>(sqlite3_column_text(h, i))
                                                : static_cast<const char*>(sqlite3_column_blob(h, i));
                        const qint32 size = sqlite3_column_bytes(h, i);
                        row += char(data ? (text ? kText : kBlob) : (text ? kNullText : kNullBlob));
                        row.append(reinterpret_cast<const char*>(&size), 4);
                        if (data)
                            row.append(data, size_t(size));
                        break;
                    }
                    default: row += char(kNull); break;
                    }
                }
                char* p = m_packed.Room(row.size());
                std::memcpy(p, row.data(), row.size());
                m_rowAt[size_t(pos)] = p;
            }
        } catch (const std::exception&) {
            // The rows not placed are read through the grid.
        }
        stop();
    }

    // The packed row at its place into m_values, as the data layer gives each value.
    bool unpackRow(int pos)
    {
        if (pos < 0 || size_t(pos) >= m_rowAt.size() || !m_rowAt[size_t(pos)])
            return false;
        // The rows lie in the statement's order, not the grid's: the one wanted a few rows on
        // is fetched into the cache while this one is read.
        if (const size_t ahead = size_t(pos) + 4; ahead < m_rowAt.size() && m_rowAt[ahead]) {
            const char* next = m_rowAt[ahead];
            __builtin_prefetch(next);
            __builtin_prefetch(next + 64);
            __builtin_prefetch(next + 128);
        }
        const char* p = m_rowAt[size_t(pos)];
        for (size_t s = 0; s < m_width; ++s) {
            const char tag = *p++;
            switch (tag) {
            case kInteger: m_values[s] = QVariant(qlonglong(unpack<qint64>(p))); break;
            case kReal: m_values[s] = QVariant(unpack<double>(p)); break;
            case kText:
            case kBlob:
            case kNullText:
            case kNullBlob: {
                const qint32 size = unpack<qint32>(p);
                const char* data = tag == kText || tag == kBlob ? p : nullptr;
                if (tag == kText || tag == kNullText)
                    m_values[s] = QVariant(QString::fromUtf8(data, size));
                else
                    m_values[s] = QVariant(QByteArray(data, size));
                if (data)
                    p += size;
                break;
            }
            default: m_values[s] = QVariant(); break;
            }
        }
        return true;
    }

    // The statement's next rows, a batch at a time: reading rows and writing them out by
    // turns keeps each at its work for longer.
    void refill()
    {
        m_at = 0;
        m_count = 0;
        try {
            while (m_count < kBatch && m_st && m_st->Step()) {
                m_keys[m_count] = m_st->Int64(0);
                QVariant* row = &m_values[m_count * m_width];
                for (size_t s = 0; s < m_width; ++s)
                    row[s] = m_st->Value(int(s) + 1);
                ++m_count;
            }
        } catch (const std::exception&) {
            stop();   // the grid reads the rest
        }
        m_more = m_count > 0;
    }

    void advance()
    {
        if (++m_at >= m_count)
            refill();
    }

    void seek(int pos)
    {
        m_pos = pos;
        if (m_placed) {
            m_have = unpackRow(pos);
            return;
        }
        if (m_have) {
            m_have = false;
            advance();   // the row given last is done
        }
        const qint64 want = m_model.KeyAt(pos);
        while (m_more) {
            const qint64 key = m_keys[m_at];
            if (key == want) {
                m_have = true;
                return;
            }
            // The statement's row comes later in the grid: the grid's row is gone from the file.
            if (m_model.PositionOfKey(key) > pos)
                return;
            advance();   // a row the grid does not list here
        }
    }

    const tgrid::GridModel& m_model;
    std::vector<int> m_slot;   // column -> value slot, -1
    std::unique_ptr<tdb::Statement> m_st;
    bool m_placed = false;           // the rows are put at their places in the grid
    PackedRows m_packed;             // placed: the rows packed one after another
    std::vector<const char*> m_rowAt;   // placed: where each place's row begins, null
    static constexpr size_t kBatch = 64;
    bool m_more = false;
    size_t m_width = 0;              // values a row
    std::vector<qint64> m_keys;      // the keys of the batch's rows
    std::vector<QVariant> m_values;  // the batch's values, row after row (placed: the row at m_pos)
    size_t m_count = 0;              // rows in the batch
    size_t m_at = 0;                 // the batch's current row (the one at m_pos when m_have)
    QVariant m_read;                 // a value read through the grid
    int m_pos = -1;
    bool m_have = false;
};

// The day a stored date text begins with, as the ISO reading of its first ten characters
// gives it: "yyyy-mm-dd" in digits is read straight (a column of dates is read a cell at a
// time), anything else by Qt.
QDate storedDay(const QVariant& stored)
{
    if (stored.typeId() == QMetaType::QString) {
        const QString& text = *static_cast<const QString*>(stored.constData());
        if (text.size() >= 10 && text[4] == u'-' && text[7] == u'-') {
            int parts[3] = {0, 0, 0};
            const int from[3] = {0, 5, 8}, to[3] = {4, 7, 10};
            bool digits = true;
            for (int p = 0; p < 3 && digits; ++p)
                for (int i = from[p]; i < to[p] && digits; ++i) {
                    const char16_t c = text[i].unicode();
                    digits = c >= u'0' && c <= u'9';
                    parts[p] = parts[p] * 10 + (c - u'0');
                }
            if (digits && parts[0] > 0)
                return QDate(parts[0], parts[1], parts[2]);
        }
    }
    return QDate::fromString(stored.toString().left(10), Qt::ISODate);
}

// The columns of the export and the walk over the grid's rows as the expanded grid shows them.
class GridWalk
{
public:
    GridWalk(const tgrid::GridView& grid, const GridExportOptions& options) : m_grid(grid), m_model(*grid.Model())
    {
        QStringList names = grid.ShownColumns();
        for (const QString& skip : options.skipped)
            for (int i = indexOf(names, skip); i >= 0; i = indexOf(names, skip))
                names.removeAt(i);
        for (const auto& r : options.replacements) {
            const int i = indexOf(names, r.first);
            if (i >= 0 && m_model.ColumnIndex(r.second) >= 0)
                names[i] = r.second;
        }
        const bool grouped = !m_model.Grouping().isEmpty();
        if (grouped && !options.summaryColumn.isEmpty() && m_model.ColumnIndex(options.summaryColumn) >= 0) {
            const int i = indexOf(names, options.summaryColumn);
            if (i >= 0)
                names.removeAt(i);
            names.prepend(options.summaryColumn);
        }
        for (const QString& n : names) {
            const int c = m_model.ColumnIndex(n);
            if (c >= 0)
                m_columns.push_back(c);
        }
        // Summary items by export column.
        m_summaryOf.assign(m_columns.size(), -1);
        const auto& items = m_model.Summaries();
        for (int i = 0; i < int(items.size()); ++i) {
            const int c = m_model.ColumnIndex(items[i].column);
            for (size_t k = 0; k < m_columns.size(); ++k)
                if (m_columns[k] == c)
                    m_summaryOf[k] = i;
        }
    }

    const std::vector<int>& Columns() const { return m_columns; }

    QList<exchange::ColumnSpec> Specs() const
    {
        QList<exchange::ColumnSpec> specs;
        for (int c : m_columns) {
            const tgrid::ColumnDef& def = m_model.Column(c);
            exchange::ColumnSpec s(Caption(c));
            switch (def.type) {
            case tgrid::ColumnType::Float:
                s.type = exchange::ValueType::Number;
                s.numberFormat = def.displayFormat.isEmpty() ? QStringLiteral("#,##0.00") : def.displayFormat;
                // Our pictures show "%" as a sign after a value kept as 0 to 100; a sheet
                // would scale the value by 100 for a bare "%".
                s.numberFormat.replace(QLatin1Char('%'), QStringLiteral("\\%"));
                break;
            case tgrid::ColumnType::Integer: s.type = exchange::ValueType::Integer; break;
            case tgrid::ColumnType::Date: s.type = exchange::ValueType::Date; break;
            case tgrid::ColumnType::Boolean: s.type = exchange::ValueType::Boolean; break;
            case tgrid::ColumnType::Text: break;
            }
            // The grid's width in characters, ten pixels wider as the export leaves room.
            const QString name = def.name;
            int px = m_grid.ColumnWidth(name);
            if (px <= 0)
                px = 100;
            s.width = qBound(4, (px + 10) / 7, 120);
            specs << s;
        }
        return specs;
    }

    QString Caption(int c) const
    {
        QString caption = m_model.Caption(c);
        if (caption.isEmpty())
            caption = m_model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        if (caption.isEmpty())
            caption = m_model.Column(c).name;
        return caption;
    }

    // Calls sink for every line: data rows, group headings and footers, then the grand total.
    bool Walk(LineContent content, const std::function<bool(const Line&)>& sink) const
    {
        m_content = content;
        RowStream rows(m_model, m_columns);
        m_rows = &rows;
        struct Done
        {
            RowStream*& rows;
            ~Done() { rows = nullptr; }
        } done{m_rows};
        if (!walk(QModelIndex(), sink))
            return false;
        return sink(footer(-1));
    }

private:
    static int indexOf(const QStringList& names, const QString& name)
    {
        for (int i = 0; i < names.size(); ++i)
            if (names[i].compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }

    bool walk(const QModelIndex& parent, const std::function<bool(const Line&)>& sink) const
    {
        const int rows = m_model.rowCount(parent);
        for (int r = 0; r < rows; ++r) {
            const QModelIndex index = m_model.index(r, 0, parent);
            switch (m_model.KindOf(index)) {
            case tgrid::RowKind::Data:
                if (!sink(data(m_model.PositionOfIndex(index), m_line)))
                    return false;
                break;
            case tgrid::RowKind::Group: {
                const int g = m_model.GroupOfIndex(index);
                Line line;
                line.kind = exchange::RowKind::Group;
                line.level = m_model.GroupLevel(g);
                add(line, m_grid.GroupRowText(g));
                pad(line);
                if (!sink(line) || !walk(index, sink))
                    return false;
                break;
            }
            case tgrid::RowKind::Footer:
                if (!sink(footer(m_model.GroupOfIndex(index))))
                    return false;
                break;
            }
        }
        return true;
    }

    // A text into the line's one list.
    void add(Line& line, const QString& text) const
    {
        if (m_content == LineContent::Texts)
            line.texts << text;
        else
            line.values << text;
    }

    void pad(Line& line) const
    {
        if (m_content == LineContent::Texts) {
            while (line.texts.size() < qsizetype(m_columns.size()))
                line.texts << QString();
        } else {
            while (line.values.size() < qsizetype(m_columns.size()))
                line.values << QVariant();
        }
    }

    // The text a column's display rule gives a cell, as the grid shows it; false when the
    // rule leaves the cell its default text (the model's own cell text does the same).
    bool ownText(int pos, int c, const QVariant& stored, QString& text) const
    {
        if (!m_model.OnGetText)
            return false;
        try {
            return m_model.OnGetText(m_model, pos, c, stored, text);
        } catch (const std::exception&) {
            // A display rule that fails leaves the normal text.
        }
        return false;
    }

    // A data row into line (its lists emptied, their room kept for the next row): each
    // cell's stored value read once, its display text made only when the line carries texts
    // or the value's type needs it.
    const Line& data(int pos, Line& line) const
    {
        line.kind = exchange::RowKind::Data;
        line.level = 0;
        line.texts.clear();
        line.values.clear();
        if (m_content == LineContent::Texts)
            line.texts.reserve(qsizetype(m_columns.size()));
        else
            line.values.reserve(qsizetype(m_columns.size()));
        for (size_t k = 0; k < m_columns.size(); ++k) {
            const int c = m_columns[k];
            QVariant read;
            const QVariant& stored = m_rows ? m_rows->Value(pos, c) : (read = m_model.Value(pos, c));
            QString own;
            const bool hooked = ownText(pos, c, stored, own);
            if (m_content != LineContent::Typed) {
                add(line, hooked ? own : defaultText(k, stored));
                continue;
            }
            line.values << typed(c, stored, hooked ? &own : nullptr);
        }
        return line;
    }

    // The text a cell of export column k shows by default. A column of dates holds the same
    // days again and again (a date never set above all): their texts are kept by stored text.
    QString defaultText(size_t k, const QVariant& stored) const
    {
        const int c = m_columns[k];
        if (m_model.Column(c).type != tgrid::ColumnType::Date || stored.typeId() != QMetaType::QString)
            return m_model.DefaultText(c, stored);
        if (m_days.size() != m_columns.size())
            m_days.resize(m_columns.size());
        ShownDays& days = m_days[k];
        const QString& key = *static_cast<const QString*>(stored.constData());
        if (!days.lastStored.isNull() && key == days.lastStored)
            return days.lastShown;   // the same day as the row before
        auto it = days.byStored.constFind(key);
        if (it == days.byStored.constEnd()) {
            if (days.byStored.size() >= 4096)
                days.byStored.clear();
            it = days.byStored.insert(key, m_model.DefaultText(c, stored));
        }
        days.lastStored = key;
        days.lastShown = *it;
        return days.lastShown;
    }

    // The stored value as a sheet takes it; a column whose shown text is its own (a life
    // shown with its method, say) is written as that text. own: the text the column's
    // display rule gave, null when the cell shows its default text.
    QVariant typed(int c, const QVariant& stored, const QString* own) const
    {
        const auto text = [&] { return own ? *own : m_model.DefaultText(c, stored); };
        if (stored.isNull() || !stored.isValid()) {
            const QString t = text();
            return t.isEmpty() ? QVariant() : QVariant(t);
        }
        if (own && m_model.DefaultText(c, stored) != *own) {
            // A number shown by its own rule (a life by its method, a basis net of its
            // bonus, a rate as a percentage) is still a number in a sheet.
            if (m_model.Column(c).type == tgrid::ColumnType::Float) {
                QString t = own->trimmed();
                t.remove(QLatin1Char(','));
                if (t.endsWith(QLatin1Char('%')))
                    t.chop(1);
                bool ok = false;
                const double d = t.toDouble(&ok);
                if (ok)
                    return d;
            }
            return *own;
        }
        switch (m_model.Column(c).type) {
        case tgrid::ColumnType::Float: {
            bool ok = false;
            const double d = stored.toDouble(&ok);
            return ok ? QVariant(d) : QVariant(text());
        }
        case tgrid::ColumnType::Integer: {
            bool ok = false;
            const qlonglong n = stored.toLongLong(&ok);
            return ok ? QVariant(double(n)) : QVariant(text());
        }
        case tgrid::ColumnType::Date: {
            QDate d = stored.typeId() == QMetaType::QDate ? stored.toDate()
                      : stored.typeId() == QMetaType::QDateTime ? stored.toDateTime().date()
                                                                 : storedDay(stored);
            if (d.isValid() && !tdb::IsDateSet(d))
                return QVariant();  // a date never set is an empty cell
            return d.isValid() ? QVariant(d) : QVariant(text());
        }
        case tgrid::ColumnType::Boolean:
            return stored.toBool();
        case tgrid::ColumnType::Text:
            break;
        }
        return stored.toString();
    }

    Line footer(int g) const
    {
        Line line;
        line.kind = exchange::RowKind::Footer;
        line.level = g < 0 ? -1 : m_model.GroupLevel(g);
        for (size_t k = 0; k < m_columns.size(); ++k) {
            if (k == 0) {
                add(line, m_grid.FooterCaptionText(g));
            } else if (m_summaryOf[k] >= 0) {
                if (m_content == LineContent::Typed)
                    line.values << m_model.SummaryValue(g, m_summaryOf[k]);
                else
                    add(line, m_model.SummaryText(g, m_summaryOf[k]));
            } else if (m_content == LineContent::Typed) {
                line.values << QVariant();
            } else {
                add(line, QString());
            }
        }
        return line;
    }

    const tgrid::GridView& m_grid;
    const tgrid::GridModel& m_model;
    std::vector<int> m_columns;
    std::vector<int> m_summaryOf;
    mutable LineContent m_content = LineContent::Typed;
    mutable RowStream* m_rows = nullptr;   // while a walk runs
    mutable Line m_line;                   // the data row being written
    struct ShownDays
    {
        QHash<QString, QString> byStored;
        QString lastStored, lastShown;
    };
    mutable std::vector<ShownDays> m_days;   // shown texts of dates by export column
};

ExportResult writeTable(const GridWalk& walk, exchange::TableWriter& writer, bool typed, const QString& path,
                        QString* error)
{
    if (!writer.Open(path)) {
        if (error)
            *error = writer.ErrorString();
        return ExportResult::CannotCreate;
    }
    const bool ok = writer.WriteHeader(walk.Specs())
        && (typed ? walk.Walk(LineContent::Typed, [&](const Line& line) { return writer.WriteRow(line.values, line.kind); })
                  : walk.Walk(LineContent::Texts, [&](const Line& line) { return writer.WriteTexts(line.texts, line.kind); }));
    if (!ok || !writer.Finish()) {
        if (error)
            *error = writer.ErrorString();
        return ExportResult::Failed;
    }
    return ExportResult::Written;
}

// Letter pages, half-inch margins: a title, the column headings on every page, the rows
// with group rows and footers shaded grey.
ExportResult writePdf(const GridWalk& walk, const tgrid::GridView& grid, const QString& path,
                      const QString& title, QString* error)
{
    QFile probe(path);
    if (!probe.open(QIODevice::WriteOnly)) {
        if (error)
            *error = probe.errorString();
        return ExportResult::CannotCreate;
    }
    probe.close();
    QPdfWriter pdf(path);
    pdf.setTitle(title);
    pdf.setCreator(QStringLiteral("Tesvarin"));
    pdf.setResolution(96);
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(0.5, 0.5, 0.5, 0.5),
                                  QPageLayout::Inch));
    QPainter p;
    if (!p.begin(&pdf)) {
        if (error)
            *error = QStringLiteral("The PDF document cannot be started.");
        return ExportResult::Failed;
    }
    const QRect page = pdf.pageLayout().paintRectPixels(pdf.resolution());
    const QRect area(0, 0, page.width(), page.height());
    QFont font = grid.font();
    font.setPointSizeF(8);
    p.setFont(font);
    const QFontMetrics fm(p.font());
    const int lineH = fm.height() + 4;
    const QList<exchange::ColumnSpec> specs = walk.Specs();
    std::vector<int> widths;
    int total = 0;
    for (const auto& s : specs) {
        widths.push_back(s.width * 7);
        total += s.width * 7;
    }
    const double scale = total > area.width() ? double(area.width()) / total : 1.0;
    for (int& w : widths)
        w = int(w * scale);
    int y = 0;
    auto drawCells = [&](const QStringList& texts, bool bold, const QColor& fill) {
        if (fill.isValid())
            p.fillRect(QRect(0, y, area.width(), lineH), fill);
        QFont f = font;
        f.setBold(bold);
        p.setFont(f);
        int x = 0;
        for (int i = 0; i < int(widths.size()); ++i) {
            const QString t = texts.value(i);
            const bool number = i < specs.size() && specs[i].type == exchange::ValueType::Number;
            p.drawText(QRect(x + 2, y, widths[size_t(i)] - 4, lineH), int(Qt::AlignVCenter) |
                       (number ? Qt::AlignRight : Qt::AlignLeft), fm.elidedText(t, Qt::ElideRight, widths[size_t(i)] - 4));
            x += widths[size_t(i)];
        }
        y += lineH;
    };
    QStringList headings;
    for (const auto& s : specs)
        headings << s.name;
    auto startPage = [&] {
        y = 0;
        QFont f = font;
        f.setBold(true);
        f.setPointSizeF(10);
        p.setFont(f);
        p.drawText(QRect(0, y, area.width(), lineH + 4), Qt::AlignLeft | Qt::AlignVCenter, title);
        y += lineH + 6;
        drawCells(headings, true, QColor(200, 200, 200));
    };
    startPage();
    walk.Walk(LineContent::Texts, [&](const Line& line) {
        if (y + lineH > area.height()) {
            pdf.newPage();
            startPage();
        }
        if (line.kind == exchange::RowKind::Group) {
            p.fillRect(QRect(0, y, area.width(), lineH), QColor(230, 230, 230));
            QFont f = font;
            f.setBold(true);
            p.setFont(f);
            p.drawText(QRect(2 + 12 * line.level, y, area.width(), lineH), Qt::AlignLeft | Qt::AlignVCenter,
                       line.texts.value(0));
            y += lineH;
        } else {
            drawCells(line.texts, line.kind == exchange::RowKind::Footer,
                      line.kind == exchange::RowKind::Footer ? QColor(230, 230, 230) : QColor());
        }
        return true;
    });
    if (!p.end()) {
        if (error)
            *error = QStringLiteral("The PDF document cannot be completed.");
        return ExportResult::Failed;
    }
    return ExportResult::Written;
}

} // namespace

QString ExportExtension(int format)
{
    switch (format) {
    case fmtCsv: return QStringLiteral("CSV");
    case fmtPdf: return QStringLiteral("PDF");
    case fmtHtm: return QStringLiteral("HTM");
    case fmtTsv: return QStringLiteral("TSV");
    default: return QStringLiteral("XLSX");
    }
}

QString ExportFilter(int format)
{
    switch (format) {
    case fmtCsv: return QStringLiteral("CSV Files (*.CSV *.csv)");
    case fmtPdf: return QStringLiteral("PDF Files (*.PDF *.pdf)");
    case fmtHtm: return QStringLiteral("HTML Files (*.HTM* *.htm*)");
    case fmtTsv: return QStringLiteral("Tab TSV Files (*.TSV *.tsv)");
    default: return QStringLiteral("Excel Files (*.XLSX *.xlsx)");
    }
}

QString ExportFileName(const QString& typed, int format)
{
    QString name = typed;
    name.remove(QLatin1Char('"'));
    const QFileInfo info(name);
    const QString suffix = info.suffix();
    const QString extension = ExportExtension(format);
    // The format's own extension stays as the user typed it ("grid.csv" is not renamed).
    if (suffix.compare(extension, Qt::CaseInsensitive) == 0
        || (format == fmtHtm && suffix.compare(QLatin1String("html"), Qt::CaseInsensitive) == 0))
        return name;
    if (!suffix.isEmpty())
        name.chop(suffix.size() + 1);
    return name + QLatin1Char('.') + extension;
}

ExportResult WriteGridExport(const tgrid::GridView& grid, int format, const QString& path,
                             const GridExportOptions& options, QString* error)
{
    const GridWalk walk(grid, options);
    // The model fetches the shown columns only: the export's other columns (the totals'
    // column, the full notes) are fetched too while it runs.
    tgrid::GridModel* model = grid.Model();
    std::vector<int> shown;
    for (const QString& name : grid.ShownColumns())
        shown.push_back(model->ColumnIndex(name));
    std::vector<int> fetched = shown;
    fetched.insert(fetched.end(), walk.Columns().begin(), walk.Columns().end());
    model->SetShownColumns(fetched);
    struct Restore
    {
        tgrid::GridModel* model;
        const std::vector<int>& shown;
        ~Restore() { model->SetShownColumns(shown); }
    } restore{model, shown};
    if (walk.Columns().empty()) {
        if (error)
            *error = QStringLiteral("The grid shows no column.");
        return ExportResult::Failed;
    }
    if (format == fmtPdf)
        return writePdf(walk, grid, path, options.title, error);
    // Every CSV value is quoted; XLSX keeps the values' types, the text formats the texts shown.
    if (const std::unique_ptr<exchange::TableWriter> writer = NewTableWriter(format, true))
        return writeTable(walk, *writer, format == fmtXlsx, path, error);
    if (error)
        *error = QStringLiteral("Unknown export format %1.").arg(format);
    return ExportResult::Failed;
}

std::unique_ptr<exchange::TableWriter> NewTableWriter(int format, bool quoteAllText, const QString& title)
{
    switch (format) {
    case fmtXlsx: return std::make_unique<exchange::XlsxFastWriter>();
    case fmtCsv: {
        exchange::CsvWriter::Options o = exchange::CsvWriter::Csv();
        o.quoteAllText = quoteAllText;
        return std::make_unique<exchange::CsvWriter>(o);
    }
    case fmtTsv: return std::make_unique<exchange::CsvWriter>(exchange::CsvWriter::Tab());
    case fmtHtm: {
        exchange::HtmlWriter::Options o;
        o.title = title;
        return std::make_unique<exchange::HtmlWriter>(o);
    }
    default: return nullptr;
    }
}

ChooseFileHook& ExportFileChooser()
{
    static ChooseFileHook hook = [](QWidget* parent, const QString& folder, const QString& filter,
                                    const QString& extension) {
        QFileDialog dialog(parent, QStringLiteral("Save export as..."), folder, filter);
        dialog.setObjectName(QStringLiteral("sdExport"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(extension);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().first();
    };
    return hook;
}

std::function<void(const QString& path)>& ExportFileOpener()
{
    static std::function<void(const QString&)> hook = [](const QString& path) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));   // a failure is of no consequence
    };
    return hook;
}

bool ExportGrid(QWidget* parent, const tgrid::GridView& grid, int format, const GridExportOptions& options)
{
    const QString folder = AppProps() ? AppProps()->ExportPath : QString();
    const QString chosen = ExportFileChooser()(parent, folder, ExportFilter(format), ExportExtension(format));
    if (chosen.isEmpty())
        return false;
    const QString path = ExportFileName(chosen, format);
    MessageService().SetCursor(TCursorShape::crHourGlass);
    QString error;
    const ExportResult result = WriteGridExport(grid, format, path, options, &error);
    MessageService().SetCursor(TCursorShape::crDefault);
    if (result != ExportResult::Written) {
        TraceLog(QStringLiteral("ExportGrid ERROR : ") + path + QStringLiteral(" : ") + error);
        MessageService().MessageDlg(QString::fromLatin1(result == ExportResult::CannotCreate ? kInUse : kFailed),
                                    TMsgDlgType::mtError, mbOK, 0);
        return false;
    }
    MessageService().ProcessMessages();
    ExportFileOpener()(path);
    return true;
}

} // namespace gridio

// ---- the asset grid's export command

namespace {

const char* const kFormatTag = "exportFormat";

QString buttonCaption(int format, const QString& current)
{
    switch (format) {
    case gridio::fmtXlsx: return QStringLiteral("Export to: XLSX");
    case gridio::fmtCsv: return QStringLiteral("Export to: CSV");
    case gridio::fmtPdf: return QStringLiteral("Export to: PDF");
    default: return current;   // the other formats leave the caption as it is
    }
}

} // namespace

void TAssetGrid::createExportButton(QWidget* bar)
{
    m_mtbExport = new QToolButton(bar);
    m_mtbExport->setObjectName(QStringLiteral("mtbExport"));
    m_mtbExport->setText(QStringLiteral("Export to: XLSX"));
    m_mtbExport->setPopupMode(QToolButton::MenuButtonPopup);
    m_mtbExport->setProperty(kFormatTag, int(gridio::fmtXlsx));
    m_pmExport = new QMenu(m_mtbExport);
    m_pmExport->setObjectName(QStringLiteral("pmExport"));
    struct Item { const char* name; const char* text; int tag; bool visible; };
    for (const Item& item : {Item{"XLSXExcel1", "XLSX - Excel", gridio::fmtXlsx, true},
                             Item{"CSVExceltext1", "CSV - Excel text", gridio::fmtCsv, true},
                             Item{"PDFAdobeAcrobat1", "PDF - Adobe Acrobat", gridio::fmtPdf, false}}) {
        QAction* a = m_pmExport->addAction(QString::fromLatin1(item.text));
        a->setObjectName(QString::fromLatin1(item.name));
        a->setProperty(kFormatTag, item.tag);
        a->setVisible(item.visible);
        connect(a, &QAction::triggered, this, [this, a] { mtbExportClick(a); });
    }
    m_mtbExport->setMenu(m_pmExport);
    connect(m_mtbExport, &QToolButton::clicked, this, [this] { mtbExportClick(m_mtbExport); });
}

void TAssetGrid::mtbExportClick(QObject* sender)
{
    if (!m_mtbExport)
        return;
    if (!sender) {
        // At start-up: the saved format into the button and its caption.
        const int saved = AppProps() ? AppProps()->ExportTo : 0;
        const int format = saved >= gridio::fmtXlsx && saved <= gridio::fmtTsv ? saved : int(gridio::fmtXlsx);
        m_mtbExport->setProperty(kFormatTag, format);
        m_mtbExport->setText(buttonCaption(format, m_mtbExport->text()));
        return;
    }
    if (!dataActive())
        return;
    int format = m_mtbExport->property(kFormatTag).toInt();
    if (sender != m_mtbExport) {
        format = sender->property(kFormatTag).toInt();
        m_mtbExport->setProperty(kFormatTag, format);
        if (AppProps())
            AppProps()->ExportTo = format;
    }
    m_mtbExport->setText(buttonCaption(format, m_mtbExport->text()));
    // The file carries the full notes where the grid shows the short ones, and the grouped
    // file leads with the asset ID that carries the totals' captions.
    gridio::GridExportOptions options;
    options.summaryColumn = QStringLiteral("ASSET_ID");
    options.replacements << qMakePair(QStringLiteral("Notes_Short"), QStringLiteral("Notes"));
    options.skipped << QStringLiteral("ImageTask");
    const bool modified = m_main.m_fGridModified;
    gridio::ExportGrid(this, *m_cxGrid, format, options);
    m_main.m_fGridModified = modified;
}
