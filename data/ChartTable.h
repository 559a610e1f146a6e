#pragma once
// The chart table: the charts of the loaded month in the order of the sort keys.
// It is immutable once built and shared read-only (ChartTablePtr); a reload makes
// a new table, so a viewer keeps the month it was opened on.
//
// Storage is compact: the text of all rows lives in one UTF-8 buffer, each row's
// fields one after the other, and a row holds only where its text starts and
// where each field ends. Rows and their text stay in the order they were read;
// a separate order maps table indices to them (none when they were read in
// table order). Group values are not stored but derived from the
// key column's text (cell + one blank, "" for an empty cell). Readers ask for
// one field (text(), number(), ...) or for the whole record (record()).
#include "data/ChartFields.h"
#include "data/ChartRecord.h"
#include "data/LargeArray.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <array>
#include <memory>
#include <vector>

class ChartTable
{
public:
    // Text slots of a row: the 26 text fields, then up to four extra texts (the
    // key columns that are not text fields, or stored group values).
    static constexpr int kExtraSlotCount = 4;
    static constexpr int kTextSlotCount = kTextFieldCount + kExtraSlotCount;

    // Ends of a row's text slots, from the row's start.
    using WideEnds = std::array<quint32, kTextSlotCount>;
    using WideVector = std::vector<WideEnds>;

    // A row in 136 bytes: where its text starts and which wide ends it has
    // share one word. (A wide row has more than 64 KiB of text before the
    // next, so rows that start within kMaxStart have fewer wide rows than
    // kMaxWide before them.)
    struct Row {
        static constexpr int kStartBits = 40;
        static constexpr quint64 kMaxStart = (quint64(1) << kStartBits) - 1;
        static constexpr quint32 kMaxWide = (quint32(1) << (64 - kStartBits)) - 1;

        quint64 startAndWide = 0;                   // start(), and wide() above it
        std::array<quint16, kTextSlotCount> end{};  // end of each slot, from start
        quint32 fileRow = 0;  // the row's place among the data file's rows (0: the first after the header)
        std::array<double, kNumberFieldCount> number{};
        std::array<qint32, kWholeFieldCount> whole{};

        // The first byte of the row's text (at most kMaxStart).
        quint64 start() const { return startAndWide & kMaxStart; }
        void setStart(quint64 at) { startAndWide = (startAndWide & ~kMaxStart) | at; }
        // Rows of more than 64 KiB of text: 1 + index of their WideEnds (at most kMaxWide); else 0.
        quint32 wide() const { return quint32(startAndWide >> kStartBits); }
        void setWide(quint32 w) { startAndWide = (startAndWide & kMaxStart) | quint64(w) << kStartBits; }
    };
    static_assert(sizeof(Row) == 136);

    // The text of one slot of a row.
    static QByteArrayView slotText(const char *text, const WideVector &wide, const Row &r, int s)
    {
        if (const quint32 w = r.wide()) [[unlikely]] {
            const WideEnds &e = wide[w - 1];
            const quint32 from = s == 0 ? 0 : e[size_t(s - 1)];
            return QByteArrayView(text + r.start() + from, qsizetype(e[size_t(s)] - from));
        }
        const quint32 from = s == 0 ? 0 : r.end[size_t(s - 1)];
        return QByteArrayView(text + r.start() + from, qsizetype(r.end[size_t(s)] - from));
    }

    // Where group value n comes from.
    struct GroupSource {
        qint8 slot = -1;           // text slot, -1: key not in use (always "")
        bool appendBlank = false;  // the slot holds the key cell; the value adds one blank
    };

    // The data file the table was read from, as it was then; an empty path for
    // a table built otherwise.
    struct Source {
        QString path;
        qint64 size = 0, device = 0, inode = 0, modifiedNs = 0;
        bool operator==(const Source &) const = default;
    };
    // The text buffer, with whatever releases it.
    using Buffer = std::shared_ptr<char>;
    using RowVector = LargeArray<Row>;
    using OrderVector = LargeArray<quint32>;

    struct Parts {
        Buffer text;
        RowVector rows;                    // in the order they were read
        WideVector wide;                   // ends of the rows with Row::wide
        OrderVector order;                 // table index -> rows index; empty: as read
        std::array<GroupSource, kGroupCount> groups{};
        Source source;
    };

    ChartTable() = default;
    explicit ChartTable(Parts parts);

    int count() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.empty(); }

    ChartRecord record(int row) const;
    QString text(int row, TextField f) const;
    QByteArrayView utf8(int row, TextField f) const { return slot(rowAt(row), int(f)); }
    double number(int row, NumberField f) const { return rowAt(row).number[size_t(f)]; }
    qint32 whole(int row, WholeField f) const { return rowAt(row).whole[size_t(f)]; }
    // The rows as they were read ("stored" order). Walks that do not care about
    // the table's order (folds, sums) read them this way: one after the other
    // in memory, with no miss per row. storedIndex() maps a table index to its
    // stored index; the *Stored readers take a stored index.
    bool storedInTableOrder() const { return m_order.empty(); }
    quint32 storedIndex(int row) const { return m_order.empty() ? quint32(row) : m_order[size_t(row)]; }
    QByteArrayView utf8Stored(quint32 stored, TextField f) const { return slot(m_rows[stored], int(f)); }
    double numberStored(quint32 stored, NumberField f) const { return m_rows[stored].number[size_t(f)]; }
    qint32 wholeStored(quint32 stored, WholeField f) const { return m_rows[stored].whole[size_t(f)]; }
    // Where the row stands in the data file (Row::fileRow), and the file.
    quint32 fileRow(int row) const { return rowAt(row).fileRow; }
    const Source &source() const { return m_source; }
    // strField0..strField3 for level 0..3.
    QString groupValue(int row, int level) const;
    // Exact, case-sensitive comparisons of two rows' values.
    bool sameGroupValue(int rowA, int rowB, int level) const;
    bool sameText(int rowA, int rowB, TextField f) const { return utf8(rowA, f) == utf8(rowB, f); }

    // A hint to bring the cache line at p in. (GCC drops __builtin_prefetch
    // of these addresses as dead code at -O1 and above.)
    static void fetch(const char *p)
    {
#if defined(__x86_64__) || defined(__i386__)
        asm volatile("prefetcht0 %0" : : "m"(*p));
#else
        __builtin_prefetch(p);
#endif
    }
    // Hints that row will be read soon: prefetchRow() fetches where its fields
    // are, prefetchText() (a few rows later, once the row is in the cache) its
    // text. Walks through the order miss the cache on every row without them.
    void prefetchRow(int row) const
    {
        if (size_t(row) >= m_rows.size())
            return;
        const char *p = reinterpret_cast<const char *>(&rowAt(row));
        for (size_t at = 0; at < sizeof(Row); at += 64)
            fetch(p + at);
        fetch(p + sizeof(Row) - 1);
    }
    void prefetchText(int row) const
    {
        if (size_t(row) >= m_rows.size())
            return;
        const Row &r = rowAt(row);
        const char *p = m_text.get() + r.start();
        const char *end = p + (r.wide() ? m_wide[r.wide() - 1].back() : r.end.back());
        for (; p < end; p += 64)
            fetch(p);
        fetch(end);
    }

    // Builds a table from whole records (tests, tools).
    static std::shared_ptr<const ChartTable> fromRecords(const QList<ChartRecord> &records);

private:
    const Row &rowAt(int row) const
    {
        return m_rows[m_order.empty() ? size_t(row) : size_t(m_order[size_t(row)])];
    }
    QByteArrayView slot(const Row &r, int s) const { return slotText(m_text.get(), m_wide, r, s); }

    Buffer m_text;
    RowVector m_rows;
    WideVector m_wide;
    OrderVector m_order;
    std::array<GroupSource, kGroupCount> m_groups{};
    Source m_source;
};

using ChartTablePtr = std::shared_ptr<const ChartTable>;
