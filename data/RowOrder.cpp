#include "data/RowOrder.h"

#include <algorithm>
#include <new>
#include <utility>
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

// A row's text on its way: where it goes and its size, then the text.
struct Header {
    quint32 dest;
    quint32 size;
};
constexpr size_t align8(size_t n) { return (n + 7) & ~size_t(7); }
size_t recordSize(size_t text) { return align8(sizeof(Header) + text); }

// Moves rows[order[i]] to rows[i] for every i, along the cycles of the order,
// with its text start from start; order is used up.
void permuteRows(ChartTable::RowVector &rows, ChartTable::OrderVector &order, const LargeArray<quint64> &start)
{
    constexpr quint32 kDone = 0xFFFFFFFFu;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (order[i] == kDone)
            continue;
        const ChartTable::Row first = rows[i];
        size_t j = i;
        for (;;) {
            const size_t k = order[j];
            order[j] = kDone;
            if (k != i)
                __builtin_prefetch(&rows[order[k] == kDone ? i : order[k]]);
            rows[j] = k == i ? first : rows[k];
            rows[j].start = start[j];
            if (k == i)
                break;
            j = k;
        }
    }
    order = ChartTable::OrderVector();
}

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
    if (std::is_sorted(order.begin(), order.end())) {
        order = ChartTable::OrderVector();  // already in order
        return;
    }
    {
        LargeArray<quint64> newStart;
        ChartTable::OrderVector dest;
        newStart.reserve(n);
        newStart.setSize(n);
        dest.reserve(n);
        dest.setSize(n);
        // Where each row goes, and where its text starts there (the rows are
        // read in their own order: the small arrays take the random accesses).
        for (size_t i = 0; i < n; ++i)
            dest[order[i]] = quint32(i);
        for (size_t r = 0; r < n; ++r)
            newStart[dest[r]] = textSize(wide, rows[r]);
        quint64 total = 0;
        for (size_t i = 0; i < n; ++i)
            total += std::exchange(newStart[i], total);

        // Read the text front to back, each row's packed for its slice; what is
        // read is given back as it goes.
        std::vector<Slice> slices(kSlices);
        const size_t perSlice = (n + kSlices - 1) / kSlices;
        size_t released = 0;
        for (size_t r = 0; r < n; ++r) {
            const ChartTable::Row &row = rows[r];
            const size_t size = textSize(wide, row);
            char *at = slices[dest[r] / perSlice].append(recordSize(size));
            const Header h{dest[r], quint32(size)};
            std::memcpy(at, &h, sizeof h);
            std::memcpy(at + sizeof h, text.data() + row.start, size);
            if (row.start - released >= kChunk) {
                releaseFront(text.data(), text.capacity(), size_t(row.start));
                released = size_t(row.start);
            }
        }
        text = LargeArray<char>();
        dest = ChartTable::OrderVector();

        // Each slice's text goes to its place in the new buffer.
        LargeArray<char> newText;
        newText.reserve(size_t(total) + 1);
        newText.setSize(size_t(total));
        for (Slice &slice : slices) {
            slice.drain([&](const char *at) {
                Header h;
                std::memcpy(&h, at, sizeof h);
                std::memcpy(newText.data() + newStart[h.dest], at + sizeof h, h.size);
                return recordSize(h.size);
            });
        }
        permuteRows(rows, order, newStart);
        text.swap(newText);
    }
}

} // namespace RowOrder
