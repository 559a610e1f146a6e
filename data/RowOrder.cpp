#include "data/RowOrder.h"

#include <algorithm>
#include <new>

namespace RowOrder {
namespace {

// Slices of the new order moved per pass: more passes need less extra memory
// and move the remaining text more often.
constexpr size_t kPasses = 8;

size_t textSize(const ChartTable::WideVector &wide, const ChartTable::Row &r)
{
    constexpr size_t last = ChartTable::kTextSlotCount - 1;
    return r.wide ? wide[r.wide - 1][last] : r.end[last];
}

} // namespace

bool applyOrder(LargeArray<char> &text, ChartTable::RowVector &rows, const ChartTable::WideVector &wide,
                ChartTable::OrderVector &order)
{
    const size_t n = rows.size();
    if (order.size() != n)
        return false;
    LargeArray<char> newText;
    ChartTable::RowVector newRows;
    LargeArray<quint64> newStart;
    ChartTable::OrderVector dest;
    try {
        newStart.reserve(n + 1);
        newStart.setSize(n + 1);
        dest.reserve(n);
        dest.setSize(n);
        newRows.reserve(n);
        newRows.setSize(n);
        newText.reserve(text.size() + 1);
    } catch (const std::bad_alloc &) {
        return false;
    }
    // Where each row goes, and where its text starts there.
    quint64 at = 0;
    for (size_t i = 0; i < n; ++i) {
        const quint32 from = order[i];
        dest[from] = quint32(i);
        newStart[i] = at;
        at += textSize(wide, rows[from]);
    }
    newStart[n] = at;
    order = ChartTable::OrderVector();

    char *out = newText.data();
    size_t remaining = n;
    for (size_t pass = 0; pass < kPasses; ++pass) {
        const size_t first = n * pass / kPasses;
        const size_t last = n * (pass + 1) / kPasses;
        char *old = text.data();
        size_t kept = 0;
        size_t keptText = 0;
        for (size_t r = 0; r < remaining; ++r) {
            ChartTable::Row row = rows[r];
            const quint32 d = dest[r];
            const size_t size = textSize(wide, row);
            if (d >= first && d < last) {
                std::memcpy(out + newStart[d], old + row.start, size);
                row.start = newStart[d];
                newRows[d] = row;
            } else {
                std::memmove(old + keptText, old + row.start, size);
                row.start = keptText;
                rows[kept] = row;
                dest[kept] = d;
                ++kept;
                keptText += size;
            }
        }
        remaining = kept;
        rows.setSize(kept);
        rows.shrinkToFit();
        text.setSize(keptText);
        text.shrinkToFit();
    }
    newText.setSize(size_t(at));
    text.swap(newText);
    rows.swap(newRows);
    return true;
}

} // namespace RowOrder
