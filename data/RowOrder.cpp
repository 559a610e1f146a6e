#include "data/RowOrder.h"

#include <algorithm>
#include <new>
#include <sys/mman.h>

namespace RowOrder {
namespace {

// Slices of the new order: the rows of one slice are written at random places
// within it, so its pages are the extra memory the move needs at most.
constexpr size_t kSlices = 16;
// Rows on their way to a slice are packed in chunks of this size.
constexpr size_t kChunk = size_t(1) << 20;
constexpr size_t kPage = 4096;

size_t textSize(const ChartTable::WideVector &wide, const ChartTable::Row &r)
{
    constexpr size_t last = ChartTable::kTextSlotCount - 1;
    return r.wide ? wide[r.wide - 1][last] : r.end[last];
}

// A row on its way: where it goes, the row, then its text.
struct Header {
    quint32 dest;
    ChartTable::Row row;
};
constexpr size_t align8(size_t n) { return (n + 7) & ~size_t(7); }
size_t recordSize(size_t text) { return align8(sizeof(Header) + text); }

// Chunks of packed rows bound for one slice.
struct Chunk {
    char *data;
    size_t capacity;
    size_t size;
};
class Slice
{
public:
    Slice() = default;
    Slice(const Slice &) = delete;
    Slice &operator=(const Slice &) = delete;
    ~Slice()
    {
        for (Chunk &c : m_chunks)
            LargeMemory::release(c.data, c.capacity);
    }

    char *append(size_t bytes)
    {
        if (m_chunks.empty() || m_chunks.back().capacity - m_chunks.back().size < bytes) {
            const size_t capacity = std::max(kChunk, bytes);
            char *p = static_cast<char *>(LargeMemory::allocate(capacity));
            if (!p)
                throw std::bad_alloc();
            m_chunks.push_back(Chunk{p, capacity, 0});
        }
        Chunk &c = m_chunks.back();
        char *at = c.data + c.size;
        c.size += bytes;
        return at;
    }
    // Visits every packed row in the order they came, releasing each chunk
    // once it is read.
    template <class Visit>
    void drain(Visit visit)
    {
        for (Chunk &c : m_chunks) {
            for (size_t at = 0; at < c.size;)
                at += visit(c.data + at);
            LargeMemory::release(c.data, c.capacity);
            c.data = nullptr;
        }
        m_chunks.clear();
    }

private:
    std::vector<Chunk> m_chunks;
};

// Gives the memory of [base, base + upTo) back to the system, whole pages of a
// mapped block only; the block is not read there again.
void releaseFront(void *base, size_t blockBytes, size_t upTo)
{
    if (blockBytes < LargeMemory::kThreshold)
        return;
    const size_t bytes = upTo / kPage * kPage;
    if (bytes)
        madvise(base, bytes, MADV_DONTNEED);
}

} // namespace

void applyOrder(LargeArray<char> &text, ChartTable::RowVector &rows, const ChartTable::WideVector &wide,
                ChartTable::OrderVector &order)
{
    const size_t n = rows.size();
    {
        LargeArray<quint64> newStart;
        ChartTable::OrderVector dest;
        newStart.reserve(n);
        newStart.setSize(n);
        dest.reserve(n);
        dest.setSize(n);
        // Where each row goes, and where its text starts there.
        quint64 total = 0;
        for (size_t i = 0; i < n; ++i) {
            const quint32 from = order[i];
            dest[from] = quint32(i);
            newStart[i] = total;
            total += textSize(wide, rows[from]);
        }

        // Read the rows front to back, each packed for its slice; what is read
        // is given back as it goes.
        std::vector<Slice> slices(kSlices);
        const size_t perSlice = (n + kSlices - 1) / kSlices;
        size_t released = 0;
        for (size_t r = 0; r < n; ++r) {
            const ChartTable::Row &row = rows[r];
            const size_t size = textSize(wide, row);
            char *at = slices[dest[r] / perSlice].append(recordSize(size));
            Header h{dest[r], row};
            std::memcpy(at, &h, sizeof h);
            std::memcpy(at + sizeof h, text.data() + row.start, size);
            if (row.start - released >= kChunk) {
                releaseFront(text.data(), text.capacity(), size_t(row.start));
                releaseFront(rows.data(), rows.capacity() * sizeof(ChartTable::Row), r * sizeof(ChartTable::Row));
                released = size_t(row.start);
            }
        }
        text = LargeArray<char>();
        rows = ChartTable::RowVector();
        order = ChartTable::OrderVector();

        // Each slice's rows go to their places in the new arrays.
        LargeArray<char> newText;
        newText.reserve(size_t(total) + 1);
        newText.setSize(size_t(total));
        ChartTable::RowVector newRows;
        newRows.reserve(n);
        newRows.setSize(n);
        for (Slice &slice : slices) {
            slice.drain([&](const char *at) {
                Header h;
                std::memcpy(&h, at, sizeof h);
                const size_t size = textSize(wide, h.row);
                h.row.start = newStart[h.dest];
                std::memcpy(newText.data() + h.row.start, at + sizeof h, size);
                newRows[h.dest] = h.row;
                return recordSize(size);
            });
        }
        text.swap(newText);
        rows.swap(newRows);
    }
}

} // namespace RowOrder
