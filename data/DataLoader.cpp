#include "data/DataLoader.h"

#include "data/CellValues.h"
#include "data/ChartSort.h"
#include "data/CsvScanner.h"

#include <QHash>
#include <algorithm>
#include <atomic>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <sched.h>

namespace DataLoader {
namespace {

using DataFile::Failure;
using DataFile::RawCell;


constexpr int kNumericCount = kNumberFieldCount + kWholeFieldCount;

// Where a numeric field's value goes among the numbers a row keeps.
int numericIndex(const ChartField &f) { return f.index + (f.kind == ChartField::Whole ? kNumberFieldCount : 0); }

QString columnKey(const QString &name) { return name.trimmed().toCaseFolded(); }

// What one header column feeds.
struct CellRole {
    int column = -1;
    int textSlot = -1;  // ChartTable text slot
    int numeric = -1;   // NumberField, or kNumberFieldCount + WholeField
};

// A header holds no more columns and bytes than this: beyond, it is no header.
constexpr int kMaxColumns = 4096;
constexpr size_t kMaxHeaderBytes = size_t(1) << 20;

// A cell's text, read as UTF-8 when it is, else as Windows-1252.
QString cellText(const RawCell &cell)
{
    QByteArray bytes(qsizetype(cell.maxSize()), Qt::Uninitialized);
    bytes.resize(qsizetype(cell.copyTo(bytes.data())));
    if (DataFile::isUtf8(bytes.constData(), size_t(bytes.size())))
        return QString::fromUtf8(bytes);
    QByteArray utf8(qsizetype(DataFile::windows1252Size(bytes.constData(), size_t(bytes.size()))), Qt::Uninitialized);
    DataFile::windows1252ToUtf8(bytes.constData(), size_t(bytes.size()), utf8.data());
    return QString::fromUtf8(utf8);
}

// A header holds the cells of these columns in a row, and what each feeds;
// shared read-only by the row parsers once the header is read.
struct Columns {
    std::vector<int> cellOf;        // header column -> cell index, -1 when unused
    std::vector<CellRole> roles;    // per cell index
    std::vector<int> cellColumn;    // header column of each cell index
    int clientCell = -1;
    std::array<int, ChartTable::kTextSlotCount> slotCell{};  // text slot -> cell index or -1
    std::array<int, kNumericCount> numericCell{};            // numeric field -> cell index or -1
};

// Rows as a load keeps them: their text packed, the rows, the ends of wide rows.
struct Packed {
    LargeArray<char> text;
    ChartTable::RowVector rows;
    ChartTable::WideVector wide;
};

// Memory for more text and rows within a budget; false when it would not fit.
bool ensureRoom(Packed &p, size_t textBytes, size_t rowCount, size_t budget, size_t elsewhere)
{
    const auto fits = [&](size_t text, size_t rows) {
        return text + rows * sizeof(ChartTable::Row) + elsewhere <= budget;
    };
    if (p.text.size() + textBytes > p.text.capacity()) {
        const size_t grown = std::max(p.text.capacity() * 2, p.text.size() + textBytes);
        if (!fits(grown, p.rows.capacity()))
            return false;
        p.text.reserve(grown);
    }
    if (p.rows.size() + rowCount > p.rows.capacity()) {
        const size_t grown = std::max(p.rows.capacity() * 2 + 16, p.rows.size() + rowCount);
        if (!fits(p.text.capacity(), grown) || grown > size_t(std::numeric_limits<int>::max()))
            return false;
        p.rows.reserve(grown);
    }
    return true;
}

// Rows checked for a cancel request and reported as read this often.
constexpr int kPollRows = 4096;

// Reads rows of the file's text into packed rows: rows without a client id are
// left out, numbers converted, the text of the fields kept. One per thread.
class RowParser
{
public:
    RowParser(const Columns &columns, Packed &out, ChartTable::WideVector &wide)
        : m_c(columns), m_out(out), m_wide(wide), m_cells(columns.roles.size())
    {
    }
    RowParser(const Columns &columns, Packed &out) : RowParser(columns, out, out.wide) {}

    // From now on, rows go to a fixed region of out's text and rows, which the
    // parser does not grow: text from textAt to textEnd, rows from rowAt to
    // rowEnd. A row that does not fit stops the parse with Failure::TooLarge
    // and overflowed() set, before the row. Several parsers may so fill
    // regions of the same arrays at once.
    void setRegion(size_t textAt, size_t textEnd, size_t rowAt, size_t rowEnd)
    {
        m_bounded = true;
        m_overflowed = false;
        m_textAt = textAt;
        m_textEnd = textEnd;
        m_rowAt = rowAt;
        m_rowEnd = rowEnd;
    }
    // A parse stops (as cancelled) at the next row once abandon is set.
    void setAbandon(const std::atomic<bool> *abandon) { m_abandon = abandon; }
    // Where the region's text and rows end now.
    size_t textAt() const { return m_textAt; }
    size_t rowAt() const { return m_rowAt; }
    bool overflowed() const { return m_overflowed; }
    // Back to appending to out, which ends where the region's rows end.
    void endRegion()
    {
        m_out.text.setSize(m_textAt);
        m_out.rows.setSize(m_rowAt);
        m_bounded = false;
    }

    struct Stop {
        DataFile::CsvScanner::Status status;
        const char *position;  // where the next row starts
        Failure failure = Failure::None;
        int badColumn = -1;
    };

    // Reads the rows of [begin, end) (final: no text follows end) until the
    // text ends, a row does not end before end, or a row fails. row() counts
    // the rows read; budget and elsewhere bound the memory.
    Stop parse(const char *begin, const char *end, bool final, const LoadControl *control, size_t budget,
               size_t elsewhere)
    {
        using DataFile::CsvScanner;
        m_budget = budget;
        m_elsewhere = elsewhere;
        const int columns = int(m_c.cellOf.size());
        const int *cellOf = m_c.cellOf.data();
        RawCell *cells = m_cells.data();
        // A row's cells are not cleared between rows: those of columns the row
        // does not reach count as absent.
        const auto onCell = [&](int column, const RawCell &cell) {
            m_rowColumns = column + 1;
            if (column < columns) {
                const int j = cellOf[column];
                if (j >= 0)
                    cells[j] = cell;
            }
        };
        CsvScanner scanner(begin, end, final);
        m_parseEnd = end;
        m_validTo = begin;
        int poll = kPollRows;
        for (;;) {
            const char *rowBegin = scanner.position();
            m_rowColumns = 0;
            const CsvScanner::Status status = scanner.nextRow(onCell);
            if (status != CsvScanner::Status::Row)
                return Stop{status, scanner.position(), Failure::None, scanner.badColumn()};
            ++m_row;
            if (const Failure f = addRow(rowBegin, size_t(scanner.position() - rowBegin)); f != Failure::None) {
                if (m_overflowed)
                    --m_row;  // to be read again
                return Stop{status, rowBegin, f};
            }
            if (m_abandon && m_abandon->load(std::memory_order_relaxed))
                return Stop{status, scanner.position(), Failure::Cancelled};
            if (--poll == 0) {
                poll = kPollRows;
                if (control && control->isCancelled())
                    return Stop{status, scanner.position(), Failure::Cancelled};
            }
        }
    }

    qint64 row() const { return m_row; }
    void setRow(qint64 row) { m_row = row; }
    const QString &detail() const { return m_detail; }

private:
    Failure badNumber(int cell, QByteArrayView value)
    {
        const int column = m_c.roles[size_t(cell)].column;
        const char *name = "";
        for (const ChartField &f : kChartFields)
            if ((f.kind == ChartField::Number || f.kind == ChartField::Whole)
                && numericIndex(f) == m_c.roles[size_t(cell)].numeric)
                name = f.column;
        m_detail = QStringLiteral("row %1, column %2 (\"%3\"): \"%4\" does not convert")
                       .arg(m_row)
                       .arg(column + 1)
                       .arg(QString::fromLatin1(name), QString::fromUtf8(value.first(std::min<qsizetype>(value.size(), 80))));
        return Failure::BadNumber;
    }

    bool present(int cell) const { return m_c.cellColumn[size_t(cell)] < m_rowColumns; }

    // The value of a cell without copying when possible, else copied to buffer.
    static QByteArrayView valueOf(const RawCell &cell, std::vector<char> &buffer)
    {
        return cell.simple() ? cell.simpleView() : copiedValue(cell, buffer);
    }
    static QByteArrayView copiedValue(const RawCell &cell, std::vector<char> &buffer)
    {
        buffer.resize(cell.maxSize());
        return QByteArrayView(buffer.data(), qsizetype(cell.copyTo(buffer.data())));
    }

    // Room for textBytes more text and a row: in the region, or grown.
    bool room(size_t textBytes)
    {
        if (!m_bounded)
            return ensureRoom(m_out, textBytes, 1, m_budget, m_elsewhere);
        if (m_textEnd - m_textAt >= textBytes && m_rowAt < m_rowEnd)
            return true;
        m_overflowed = true;
        return false;
    }

    // Converts and packs one row; rows without a client id are left out.
    Failure addRow(const char *rawBegin, size_t rawSize)
    {
        const RawCell &client = m_cells[size_t(m_c.clientCell)];
        if (!present(m_c.clientCell))
            return Failure::None;
        {
            const QByteArrayView id = valueOf(client, m_scratch);
            if (id.isEmpty() || (id.size() == 1 && id[0] == ' '))
                return Failure::None;
        }

        ChartTable::Row row;
        for (int k = 0; k < kNumericCount; ++k) {
            const int j = m_c.numericCell[size_t(k)];
            if (j < 0 || !present(j))
                continue;
            const QByteArrayView value = valueOf(m_cells[size_t(j)], m_scratch);
            double number = 0;
            if (!CellValues::parseDecimal(value, number)) {
                if (CellValues::isBlank(value))
                    continue;  // an empty cell leaves the field at 0
                return badNumber(j, value);
            }
            if (k < kNumberFieldCount) {
                row.number[size_t(k)] = number;
            } else if (!CellValues::toWhole(number, row.whole[size_t(k - kNumberFieldCount)])) {
                return badNumber(j, value);
            }
        }

        // UTF-8 text is kept as it is, never longer than the raw row. A row with
        // a field that is not UTF-8 is put together aside (a Windows-1252 byte
        // becomes up to three), then kept.
        const bool utf8 = isUtf8(rawBegin, rawSize);
        if (!m_bounded) {
            m_textAt = m_out.text.size();
            m_rowAt = m_out.rows.size();
        }
        if (utf8 && !room(rawSize))
            return Failure::TooLarge;
        if (!utf8)
            m_rowText.resize(3 * rawSize);
        LargeArray<char> &text = m_out.text;
        char *out = utf8 ? text.data() + m_textAt : m_rowText.data();
        size_t end = 0;
        ChartTable::WideEnds ends;
        for (int s = 0; s < ChartTable::kTextSlotCount; ++s) {
            const int j = m_c.slotCell[size_t(s)];
            if (j >= 0 && present(j))
                end += utf8 ? m_cells[size_t(j)].copyTo(out + end) : copyConverted(m_cells[size_t(j)], out + end);
            ends[size_t(s)] = quint32(end);
            row.end[size_t(s)] = quint16(end);
        }
        if (!utf8) {
            if (!room(end))
                return Failure::TooLarge;
            std::memcpy(text.data() + m_textAt, m_rowText.data(), end);
        }
        if (end > 0xFFFF) {
            if (end > 0xFFFFFFFFu) {
                m_detail = QStringLiteral("row %1 is too long").arg(m_row);
                return Failure::TooLarge;
            }
            m_wide.push_back(ends);
            if (m_wide.size() > ChartTable::Row::kMaxWide) {
                m_detail = QStringLiteral("row %1: too many long rows").arg(m_row);
                return Failure::TooLarge;
            }
            row.setWide(quint32(m_wide.size()));
        }
        if (m_textAt > ChartTable::Row::kMaxStart) {
            m_detail = QStringLiteral("row %1: too much text").arg(m_row);
            return Failure::TooLarge;
        }
        row.setStart(m_textAt);
        // The row's place among the file's rows (the header not counted). A
        // helper's rows count from its part's start; the join adds the rows
        // before the part (see joinRegion).
        row.fileRow = quint32(m_row - 2);
        m_textAt += end;
        m_out.rows[m_rowAt++] = row;
        if (!m_bounded) {
            text.setSize(m_textAt);
            m_out.rows.setSize(m_rowAt);
        }
        return Failure::None;
    }

    // True when a row's raw text is UTF-8. The text from a row's start on is
    // checked in one run up to the first byte that is not UTF-8 (a row starts
    // and ends where a character does, and holds no NUL); the row that holds
    // that byte is not, and the next run starts at the next row. So each byte
    // is checked once.
    bool isUtf8(const char *p, size_t n)
    {
        if (p + n <= m_validTo)
            return true;
        if (p >= m_validTo) {
            m_validTo = p + DataFile::utf8Prefix(p, size_t(m_parseEnd - p));
            if (p + n <= m_validTo)
                return true;
        }
        return false;
    }

    // A field's value as UTF-8: as it is when it is UTF-8, else converted from
    // Windows-1252. out has room for three bytes per byte of the cell.
    size_t copyConverted(const RawCell &cell, char *out)
    {
        if (cell.end <= m_validTo)
            return cell.copyTo(out);  // before the row's first byte that is not UTF-8
        const QByteArrayView v = valueOf(cell, m_scratch);
        if (DataFile::isUtf8(v.data(), size_t(v.size()))) {
            std::memcpy(out, v.data(), size_t(v.size()));
            return size_t(v.size());
        }
        return size_t(DataFile::windows1252ToUtf8(v.data(), size_t(v.size()), out) - out);
    }

    const Columns &m_c;
    Packed &m_out;
    ChartTable::WideVector &m_wide;  // ends of wide rows (Row::wide counts from 1 in it)
    bool m_bounded = false;          // rows go to the region below
    bool m_overflowed = false;       // a row did not fit the region
    size_t m_textAt = 0, m_textEnd = 0, m_rowAt = 0, m_rowEnd = 0;
    const std::atomic<bool> *m_abandon = nullptr;
    const char *m_parseEnd = nullptr;  // the end of the text being parsed
    const char *m_validTo = nullptr;   // the text is UTF-8 from the row before up to here
    std::vector<RawCell> m_cells;   // the current row's cells, per cell index
    int m_rowColumns = 0;           // cells in the current row
    std::vector<char> m_scratch;    // values with doubled quotes
    std::vector<char> m_rowText;    // a row's text while it is converted
    QString m_detail;
    size_t m_budget = 0;
    size_t m_elsewhere = 0;
    qint64 m_row = 0;               // rows read, the header being row 1
};

// Moves the rows a parser left in a region of to's text and rows (from
// textFrom and rowFrom up to textTo and rowTo, wide ends in wide) to the end
// of to: text starts and wide indices moved along, and the rows' numbers for
// the sort (ids, indexed as the rows) with them. fileRowBase: the rows read
// before the region's part (its rows' places count from there; the arithmetic
// is modulo 2^32, so a part's first rows may count from -1). The region lies
// at or after the end of to, so nothing new is touched.
void joinRegion(Packed &to, size_t textFrom, size_t textTo, size_t rowFrom, size_t rowTo,
                const ChartTable::WideVector &wide, quint32 fileRowBase, std::vector<ChartTable::OrderVector> &ids)
{
    for (ChartTable::OrderVector &a : ids)
        std::memmove(a.data() + to.rows.size(), a.data() + rowFrom, (rowTo - rowFrom) * sizeof(quint32));
    const size_t base = to.text.size();
    const quint64 shift = textFrom - base;
    if (textTo > textFrom && shift)
        std::memmove(to.text.data() + base, to.text.data() + textFrom, textTo - textFrom);
    to.text.setSize(base + (textTo - textFrom));
    const quint32 wideBase = quint32(to.wide.size());
    to.wide.insert(to.wide.end(), wide.begin(), wide.end());
    ChartTable::Row *out = to.rows.data() + to.rows.size();
    for (const ChartTable::Row *r = to.rows.data() + rowFrom, *e = to.rows.data() + rowTo; r < e; ++r, ++out) {
        ChartTable::Row row = *r;
        row.setStart(row.start() - shift);
        row.fileRow += fileRowBase;
        if (row.wide())
            row.setWide(row.wide() + wideBase);
        *out = row;
    }
    to.rows.setSize(to.rows.size() + (rowTo - rowFrom));
}

// The cores this process may run on (a process bound to one core takes the
// one-thread path), or the machine's when that cannot be told.
int usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

// Rows that can end in [p, end): at most one per line feed or carriage
// return, and one cut off at the end.
size_t rowsAtMost(const char *p, const char *end)
{
    size_t count = 1;
#if defined(__SSE2__)
    // Line ends are counted in byte lanes (a match is -1) and the lanes summed
    // every 255 blocks, before a lane can wrap.
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
    while (end - p >= 16) {
        __m128i lanes = _mm_setzero_si128();
        for (int k = 0; k < 255 && end - p >= 16; ++k, p += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            lanes = _mm_sub_epi8(lanes, _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
        }
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        count += size_t(_mm_cvtsi128_si32(sums)) + size_t(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    for (; p < end; ++p)
        count += *p == '\n' || *p == '\r';
    return count;
}

// Where the part of a window after a guessed row boundary starts: just after
// the first line feed at or after from (null when there is none before end).
const char *lineStartAfter(const char *from, const char *end)
{
    const void *lf = std::memchr(from, '\n', size_t(end - from));
    return lf ? static_cast<const char *>(lf) + 1 : nullptr;
}

class Loader
{
public:
    Loader(const LoadPlan &plan, LoadControl *control, const ParseSpread &spread)
        : m_plan(plan), m_control(control), m_spread(spread)
    {
    }

    LoadResult run(const QString &path)
    {
        LoadResult result;
        try {
            result.failure = load(path);
        } catch (const std::bad_alloc &) {
            result.failure = Failure::OutOfMemory;
        }
        if (result.failure == Failure::None) {
            result.table = std::make_shared<const ChartTable>(std::move(m_parts));
            if (m_control)
                m_control->setPhase(LoadPhase::Done);
        }
        result.detail = m_detail;
        return result;
    }

private:
    Failure load(const QString &path)
    {
        using DataFile::CsvScanner;
        m_parts = ChartTable::Parts();
        m_detail.clear();
        m_columns = Columns();
        m_keySlots.clear();
        DataFile::TextSource source;
        const int threads = threadCount();
        if (const Failure f = source.open(path); f != Failure::None)
            return f;
        const bool parallel = threads > 1 && source.fileSize() >= m_spread.minBytes;
        if (parallel && source.fileSize() > kParallelWindow) {
            source.setWindowSize(kParallelWindow);
            source.setReadAhead();
        }
        if (m_control)
            m_control->bytesTotal.store(int64_t(source.fileSize()), std::memory_order_relaxed);
        m_parts.source = {path, qint64(source.fileSize()), source.device(), source.inode(), source.modifiedNs()};

        // The header names the columns.
        std::vector<QString> names;
        size_t pos = 0;
        for (;;) {
            CsvScanner scanner(source.data(), source.data() + source.size(), source.atEnd());
            names.clear();
            int columns = 0;
            const CsvScanner::Status status = scanner.nextRow([&](int, const RawCell &cell) {
                if (++columns <= kMaxColumns)
                    names.push_back(columnKey(cellText(cell)));
            });
            if (status == CsvScanner::Status::Incomplete) {
                if (source.size() >= kMaxHeaderBytes)
                    return headerTooLarge();
                if (const Failure f = source.advance(size_t(scanner.position() - source.data())); f != Failure::None)
                    return f;
                continue;
            }
            if (status == CsvScanner::Status::UnterminatedQuote) {
                m_detail = QStringLiteral("quote opened in the header is never closed");
                return Failure::UnterminatedQuote;
            }
            if (status == CsvScanner::Status::Malformed)
                return malformed(1, scanner.badColumn());
            pos = size_t(scanner.position() - source.data());
            if (columns > kMaxColumns || pos > kMaxHeaderBytes)
                return headerTooLarge();
            break;
        }
        if (const Failure f = resolveColumns(names); f != Failure::None)
            return f;

        // The rows: kept text packed into one buffer, as large as the file at most
        // (UTF-8; it grows for converted text), which is only touched as it fills.
        m_packed = Packed();
        m_bytesParsed = 0;
        m_packed.text.reserve(source.fileSize() + 1);
        m_packed.rows.reserve(source.fileSize() / 128 + 16);
        m_budget = DataFile::memoryBudget();
        RowParser parser(m_columns, m_packed);
        parser.setRow(1);
        std::vector<ChartTable::WideVector> wides(parallel ? size_t(threads * kPartsPerThread - 1) : 0);
        // The sort's values are numbered part by part as the rows are read:
        // collector 0 numbers the rows read on this thread, collector k those
        // read on the k-th helper thread.
        std::vector<ChartSort::Term> terms;
        for (size_t k = 0; k < m_plan.keys.size(); ++k)
            terms.push_back({m_keySlots[k], m_plan.keys[k].descending});
        terms.push_back({int(TextField::DateOn), false});
        terms.push_back({int(TextField::TimeOn), false});
        m_collected = ChartSort::Collected(terms, size_t(parallel ? threads : 1));
        for (;;) {
            const char *begin = source.data() + pos;
            const char *end = source.data() + source.size();
            RowParser::Stop stop = parallel ? parseSpread(parser, wides, begin, end, source)
                                            : parseHere(parser, begin, end, source.atEnd(), source.footprint());
            if (stop.failure != Failure::None)
                return rowFailure(stop.failure, parser);
            if (stop.status == CsvScanner::Status::End)
                break;
            if (stop.status == CsvScanner::Status::Malformed)
                return malformed(parser.row() + 1, stop.badColumn);
            if (stop.status == CsvScanner::Status::UnterminatedQuote) {
                m_detail = QStringLiteral("quote opened after row %1 is never closed").arg(parser.row());
                return Failure::UnterminatedQuote;
            }
            // The window ends inside a row: move on and read that row again.
            if (cancelled())
                return Failure::Cancelled;
            const size_t consumed = size_t(stop.position - source.data());
            m_bytesParsed += consumed;
            if (m_control)
                m_control->bytesRead.fetch_add(int64_t(consumed), std::memory_order_relaxed);
            if (const Failure f = source.advance(consumed); f != Failure::None)
                return f;
            pos = 0;
        }
        wides.clear();
        // The window's memory is the sort's.
        const size_t fileSize = source.fileSize();
        source.close();
        if (m_packed.rows.empty())
            return Failure::NoRows;

        if (cancelled())
            return Failure::Cancelled;
        if (m_control) {
            m_control->bytesRead.store(int64_t(fileSize), std::memory_order_relaxed);
            m_control->setPhase(LoadPhase::Sorting);
        }
        const ChartSort::Stop stopSort = [this] { return cancelled(); };
        m_parts.order = ChartSort::sortCollected(std::move(m_collected), m_packed.rows.size(), terms,
                                                 parallel ? threads : 1, stopSort);
        if (cancelled())
            return Failure::Cancelled;
        // The rows and their text stay in file order; the table reads them
        // through the order. Rows read in order already need none.
        if (std::is_sorted(m_parts.order.begin(), m_parts.order.end()))
            m_parts.order = ChartTable::OrderVector();

        m_packed.text.shrinkToFit();
        m_packed.rows.shrinkToFit();
        size_t bytes = 0;
        char *text = m_packed.text.release(bytes);
        m_parts.text = ChartTable::Buffer(text, [bytes](char *p) { LargeMemory::release(p, bytes); });
        m_parts.rows = std::move(m_packed.rows);
        m_parts.wide = std::move(m_packed.wide);
        return Failure::None;
    }

    // One window's rows on several threads: the window is cut at guessed row
    // boundaries (line feeds) into three parts per thread; this thread parses
    // the first, and the others are taken in turns by every thread. Each
    // part's rows go straight to the table's arrays, to a region of their own
    // after the rows read so far: as much text as the part has bytes, and
    // room for rows as counted or guessed (see below). A guess is right when the part before it,
    // parsed from a true boundary, ends exactly there; then the next part
    // starts at a true boundary too and its rows are the file's, and they move
    // down to follow the rows before. From the first wrong guess on (a quoted
    // line break), the rest of the window is parsed here, as on one thread; so
    // is a part that failed or did not fit its region, so that a failure and
    // its row number are those one thread would give.
    RowParser::Stop parseSpread(RowParser &parser, std::vector<ChartTable::WideVector> &wides, const char *begin,
                                const char *end, DataFile::TextSource &source)
    {
        const bool final = source.atEnd();
        const size_t elsewhere = source.footprint();
        // The cuts, or the test's cut: the first part for each thread is the
        // largest, the next ones smaller and the last the smallest, so that
        // the thread that ends the window waits little for the other. This
        // thread's first part is smaller than the others' first parts, as it
        // also joins the parts.
        const size_t partCount = wides.size() + 1, firstParts = partCount / kPartsPerThread;
        std::vector<size_t> weightTo{0};
        for (size_t k = 0; k < partCount; ++k)
            weightTo.push_back(weightTo.back() + (k == 0 ? 2 : k < firstParts ? 3 : k + 1 < partCount ? 2 : 1));
        std::vector<const char *> cuts{begin};
        const size_t size = size_t(end - begin);
        for (size_t k = 1; k <= wides.size(); ++k) {
            const size_t at = m_spread.splitAt ? m_spread.splitAt * k : size * weightTo[k] / weightTo.back();
            if (at >= size)
                break;
            const char *cut = lineStartAfter(std::max(begin + at, cuts.back()), end);
            if (!cut || cut >= end)
                break;
            cuts.push_back(cut);
        }
        if (cuts.size() == 1 || (size < kMinPartBytes * cuts.size() && !m_spread.splitAt))
            return parseHere(parser, begin, end, final, elsewhere);
        cuts.push_back(end);
        const size_t parts = cuts.size() - 1;

        // The regions: [textAt[k], textAt[k + 1]) and [rowAt[k], rowAt[k + 1]).
        std::vector<size_t> textAt{m_packed.text.size()}, rowAt{m_packed.rows.size()};
        for (size_t k = 0; k < parts; ++k) {
            textAt.push_back(textAt.back() + size_t(cuts[k + 1] - cuts[k]));
            // A part's rows: counted in the first window; after it, as many as
            // the file had per byte so far, twice over (too few only costs a
            // read of the rest here). The last part: as many as the parts
            // before had per byte, twice over.
            const size_t partBytes = size_t(cuts[k + 1] - cuts[k]);
            size_t rows;
            if (k + 1 == parts)
                rows = 2 * (rowAt.back() - rowAt[0] + 1) * partBytes / size_t(cuts[k] - begin) + 64;
            else if (m_bytesParsed >= kParallelWindow / 2)
                rows = 2 * (m_packed.rows.size() + 1) * partBytes / m_bytesParsed + 64;
            else
                rows = rowsAtMost(cuts[k], cuts[k + 1]);
            rowAt.push_back(rowAt.back() + rows);
        }
        if (!ensureRoom(m_packed, textAt.back() - textAt[0], rowAt.back() - rowAt[0], m_budget, elsewhere))
            return parseHere(parser, begin, end, final, elsewhere);
        const std::vector<quint32 *> ids = m_collected.reserve(m_packed.rows.capacity());

        // Parts after the first are taken in turns by whichever thread is
        // free, this one once it has read the first: a thread slowed down
        // (by the read ahead, or by others) then takes fewer. This thread
        // joins each part to the rows before as soon as it and the parts
        // before it are read, between parts of its own and while it waits for
        // the last: a join only writes where the part and those before it
        // were read, never into a region still being filled.
        struct Part {
            std::unique_ptr<RowParser> parser;
            RowParser::Stop stop{DataFile::CsvScanner::Status::End, nullptr};
            size_t collector = 0;  // of the thread that read it
            std::atomic<bool> done{false};
        };
        std::vector<Part> helpers(parts - 1);
        std::atomic<bool> abandoned{false};  // set once the join gave up: the parts are read here
        for (size_t k = 1; k < parts; ++k) {
            wides[k - 1].clear();
            Part &p = helpers[k - 1];
            p.parser = std::make_unique<RowParser>(m_columns, m_packed, wides[k - 1]);
            p.parser->setRegion(textAt[k], textAt[k + 1], rowAt[k], rowAt[k + 1]);
            p.parser->setAbandon(&abandoned);
        }
        std::atomic<size_t> nextPart{1};
        const auto readPart = [&](size_t k, size_t collector) {
            Part &p = helpers[k - 1];
            p.collector = collector;
            try {
                p.stop = p.parser->parse(cuts[k], cuts[k + 1], k + 1 == parts && final, m_control, m_budget,
                                         elsewhere);
                if (p.stop.failure == Failure::None)
                    m_collected.collectors[collector].collect(m_packed.text.data(), m_packed.rows.data(),
                                                              wides[k - 1], rowAt[k], p.parser->rowAt(), ids.data());
            } catch (const std::bad_alloc &) {
                p.stop = RowParser::Stop{DataFile::CsvScanner::Status::Row, cuts[k], Failure::OutOfMemory};
            }
            p.done.store(true, std::memory_order_release);
            p.done.notify_one();
        };
        // A thread out of parts reads the next window's text, unless another
        // thread does, or the window was given up (a cancel or a failure need
        // no more text; a window read again here claims it below).
        const auto readParts = [&](size_t collector) {
            for (size_t k; (k = nextPart.fetch_add(1)) < parts;)
                readPart(k, collector);
            if (!abandoned.load(std::memory_order_relaxed))
                source.readAhead();
        };
        std::vector<std::thread> threads;
        for (size_t t = 1; t < m_collected.collectors.size(); ++t)
            threads.emplace_back(readParts, t);
        struct Join {
            std::vector<std::thread> &threads;
            ~Join()
            {
                for (std::thread &t : threads)
                    t.join();
            }
        } join{threads};
        parser.setRegion(textAt[0], textAt[1], rowAt[0], rowAt[1]);
        RowParser::Stop stop = parser.parse(cuts[0], cuts[1], false, m_control, m_budget, elsewhere);
        m_collected.collectors[0].collect(m_packed.text.data(), m_packed.rows.data(), m_packed.wide, rowAt[0],
                                          parser.rowAt(), ids.data());
        parser.endRegion();
        addSpan(0);
        if (parser.overflowed())
            stop = RowParser::Stop{DataFile::CsvScanner::Status::Incomplete, stop.position};

        // Joins the parts read, in order, up to the first not read yet (with
        // wait, each in turn once read). False once a part cannot be joined:
        // the rest of the window is then read here, from stop.
        size_t joined = 1;  // parts joined
        const auto joinRead = [&](bool wait) {
            for (; joined < parts; ++joined) {
                const size_t k = joined;
                // The part before ended on the cut, and nothing failed there?
                if (stop.failure != Failure::None || stop.status != DataFile::CsvScanner::Status::Incomplete
                    || stop.position != cuts[k])
                    return false;
                Part &p = helpers[k - 1];
                if (!p.done.load(std::memory_order_acquire)) {
                    if (!wait)
                        return true;
                    p.done.wait(false, std::memory_order_acquire);
                }
                if (p.stop.failure == Failure::Cancelled) {
                    stop = p.stop;
                    return false;
                }
                if (p.stop.failure != Failure::None || p.stop.status == DataFile::CsvScanner::Status::Malformed
                    || p.stop.status == DataFile::CsvScanner::Status::UnterminatedQuote)
                    return false;  // read again here, for the failure's detail (or in room that grows)
                joinRegion(m_packed, textAt[k], p.parser->textAt(), rowAt[k], p.parser->rowAt(), wides[k - 1],
                           quint32(parser.row()), m_collected.ids);
                addSpan(p.collector);
                parser.setRow(parser.row() + p.parser->row());
                stop = p.stop;
            }
            return true;
        };
        // Once a part cannot be joined, the parts after it are of no use:
        // none is started any more, and those being read stop.
        bool joining = true;
        const auto giveUp = [&] {
            joining = false;
            nextPart.store(parts);
            abandoned.store(true, std::memory_order_relaxed);
        };
        if (!joinRead(false))
            giveUp();
        for (size_t k; joining && (k = nextPart.fetch_add(1)) < parts;) {
            readPart(k, 0);
            if (!joinRead(false))
                giveUp();
        }
        if (joining || stop.failure == Failure::None)
            source.readAhead();  // not for a load that is cancelled or failed
        if (joining && !joinRead(true))
            giveUp();
        for (std::thread &t : threads)
            t.join();
        threads.clear();
        if (joining)
            return stop;  // the whole window is read
        if (stop.failure != Failure::None || stop.status != DataFile::CsvScanner::Status::Incomplete)
            return stop;
        return parseHere(parser, stop.position, end, final, elsewhere);
    }

    // Rows parsed on this thread, appended to the rows; numbered for the sort
    // by collector 0 right after, while their text is in the cache.
    RowParser::Stop parseHere(RowParser &parser, const char *begin, const char *end, bool final, size_t elsewhere)
    {
        const size_t from = m_packed.rows.size();
        const RowParser::Stop stop = parser.parse(begin, end, final, m_control, m_budget, elsewhere);
        if (stop.failure == Failure::None)
            collectHere(from);
        return stop;
    }
    void collectHere(size_t from)
    {
        const std::vector<quint32 *> ids = m_collected.reserve(m_packed.rows.capacity());
        m_collected.collectors[0].collect(m_packed.text.data(), m_packed.rows.data(), m_packed.wide, from,
                                          m_packed.rows.size(), ids.data());
        addSpan(0);
    }
    // The rows up to the end of the rows were numbered by the given collector.
    void addSpan(size_t collector)
    {
        std::vector<std::pair<size_t, size_t>> &spans = m_collected.spans;
        if (!spans.empty() && spans.back().second == collector)
            spans.back().first = m_packed.rows.size();
        else
            spans.emplace_back(m_packed.rows.size(), collector);
    }

    int threadCount() const
    {
        const int wanted = m_spread.threads > 0 ? m_spread.threads : usableCores();
        return std::clamp(wanted, 1, kMaxThreads);
    }

    bool cancelled() const { return m_control && m_control->isCancelled(); }

    Failure rowFailure(Failure f, const RowParser &parser)
    {
        m_detail = parser.detail();
        return f;
    }

    Failure headerTooLarge()
    {
        m_detail = QStringLiteral("the header has more than %1 columns or %2 bytes").arg(kMaxColumns).arg(kMaxHeaderBytes);
        return Failure::HeaderTooLarge;
    }

    Failure malformed(qint64 row, int column)
    {
        m_detail = QStringLiteral("row %1, column %2: text after the closing quote").arg(row).arg(column + 1);
        return Failure::Malformed;
    }

    // The cell index of a header column, made on first use.
    CellRole &roleOf(int column)
    {
        int &j = m_columns.cellOf[size_t(column)];
        if (j < 0) {
            j = int(m_columns.roles.size());
            m_columns.roles.push_back(CellRole{column, -1, -1});
        }
        return m_columns.roles[size_t(j)];
    }

    Failure resolveColumns(const std::vector<QString> &names)
    {
        // The first of equal names counts.
        QHash<QString, int> columnOf;
        columnOf.reserve(qsizetype(names.size()));
        for (int c = 0; c < int(names.size()); ++c) {
            if (!columnOf.contains(names[size_t(c)]))
                columnOf.insert(names[size_t(c)], c);
        }
        Columns &cols = m_columns;
        cols.cellOf.assign(names.size(), -1);
        const auto find = [&](const QString &name) { return columnOf.value(columnKey(name), -1); };
        cols.slotCell.fill(-1);
        cols.numericCell.fill(-1);
        for (const ChartField &field : kChartFields) {
            if (!field.column)
                continue;  // group values come from the plan
            const int column = find(QString::fromLatin1(field.column));
            if (column < 0)
                continue;  // the field stays empty in every record
            CellRole &role = roleOf(column);
            if (field.kind == ChartField::Text)
                role.textSlot = field.index;
            else
                role.numeric = numericIndex(field);
        }
        for (const char *required : {"CLIENT ID", "Date On", "Time On"}) {
            if (find(QString::fromLatin1(required)) < 0)
                return missing(QString::fromLatin1(required));
        }
        cols.clientCell = cols.cellOf[size_t(find(QStringLiteral("CLIENT ID")))];

        // Key and group columns: their text is what the sort and the group values
        // use; a column that is not a text field gets one of the extra slots.
        int extra = kTextFieldCount;
        const auto slotOf = [&](const QString &name, int &slot) {
            const int column = find(name);
            if (column < 0)
                return missing(name);
            CellRole &role = roleOf(column);
            if (role.textSlot < 0) {
                if (extra == ChartTable::kTextSlotCount) {
                    m_detail = QStringLiteral("too many key columns");
                    return Failure::BadSortPlan;
                }
                role.textSlot = extra++;
            }
            slot = role.textSlot;
            return Failure::None;
        };
        for (const SortKey &key : m_plan.keys) {
            int slot = -1;
            if (const Failure f = slotOf(key.column, slot); f != Failure::None)
                return f;
            m_keySlots.push_back(slot);
        }
        for (int level = 0; level < int(m_plan.groupColumns.size()) && level < kGroupCount; ++level) {
            int slot = -1;
            if (const Failure f = slotOf(m_plan.groupColumns[level], slot); f != Failure::None)
                return f;
            m_parts.groups[size_t(level)] = ChartTable::GroupSource{qint8(slot), true};
        }

        for (int j = 0; j < int(cols.roles.size()); ++j) {
            if (cols.roles[size_t(j)].textSlot >= 0)
                cols.slotCell[size_t(cols.roles[size_t(j)].textSlot)] = j;
            if (cols.roles[size_t(j)].numeric >= 0)
                cols.numericCell[size_t(cols.roles[size_t(j)].numeric)] = j;
        }
        cols.cellColumn.clear();
        for (const CellRole &role : cols.roles)
            cols.cellColumn.push_back(role.column);
        return Failure::None;
    }

    Failure missing(const QString &name)
    {
        m_detail = QStringLiteral("no column \"%1\"").arg(name);
        return Failure::MissingColumn;
    }

    // Threads at most, the window read at a time when there are several, the
    // least text worth a part of its own, and the parts of a window per thread.
    static constexpr int kMaxThreads = 8;
    static constexpr size_t kParallelWindow = size_t(8) << 20;
    static constexpr size_t kMinPartBytes = size_t(256) << 10;
    static constexpr int kPartsPerThread = 3;

    const LoadPlan &m_plan;
    LoadControl *m_control = nullptr;
    ParseSpread m_spread;
    ChartTable::Parts m_parts;
    Packed m_packed;
    ChartSort::Collected m_collected;  // the sort's numbers of the rows read so far
    size_t m_bytesParsed = 0;          // of the file, before the window
    QString m_detail;
    Columns m_columns;
    std::vector<int> m_keySlots;       // text slot of each sort key
    size_t m_budget = 0;
};

} // namespace
} // namespace DataLoader

namespace DataLoader {

LoadResult load(const QString &path, const LoadPlan &plan, LoadControl *control, const ParseSpread &spread)
{
    return Loader(plan, control, spread).run(path);
}

} // namespace DataLoader
