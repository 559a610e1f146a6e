#pragma once
// Runs a pass over the rows of a large table on every core: the rows split into
// one consecutive range per part, each part on its own thread (the first on the
// caller's), all joined before it returns. Small tables take one part.
#include "data/ChartTable.h"

#include <QtGlobal>

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace Glance {

// How passes split their rows: at most maxParts parts (one per core, up to
// four), each of at least minRows rows. Tests and benchmarks may change it.
struct RowSplit {
    int maxParts = std::clamp(int(std::thread::hardware_concurrency()), 1, 4);
    int minRows = 20000;
};
inline RowSplit &rowSplit()
{
    static RowSplit split;
    return split;
}

// The number of parts a pass over rows rows takes.
inline int rowPartCount(int rows)
{
    const RowSplit &s = rowSplit();
    return std::clamp(rows / std::max(s.minRows, 1), 1, std::max(s.maxParts, 1));
}

// Calls work(part, first, end) for each part of [0, rows) and waits for them.
// A part that cannot get a thread runs on the caller's; an exception in any
// part is thrown again here once every part has ended.
template<class Work>
void forRowParts(int rows, int parts, Work &&work)
{
    parts = std::clamp(parts, 1, std::max(rows, 1));
    const auto first = [&](int part) { return int(qint64(rows) * part / parts); };
    std::vector<std::exception_ptr> failed(static_cast<size_t>(parts));
    const auto run = [&](int part) {
        try {
            work(part, first(part), first(part + 1));
        } catch (...) {
            failed[size_t(part)] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    std::vector<int> onCaller{0};
    for (int part = 1; part < parts; ++part) {
        try {
            threads.emplace_back(run, part);
        } catch (const std::system_error &) {
            onCaller.push_back(part);
        }
    }
    struct Join {
        std::vector<std::thread> &threads;
        ~Join()
        {
            for (std::thread &t : threads)
                t.join();
        }
    };
    {
        Join join{threads};
        for (int part : onCaller)
            run(part);
    }
    for (const std::exception_ptr &e : failed) {
        if (e)
            std::rethrow_exception(e);
    }
}

// Passes that read the rows themselves walk them as they are stored (the
// *Stored readers of the table: rows and their text one after the other in
// memory), write what they find into arrays indexed by stored row, and then
// gather those into table order. Reading the rows in table order instead goes
// through the table's order and misses the cache on nearly every row.
//
// Calls visit(row, stored) for the rows [first, end) in table order, with each
// row's stored index; fetch(stored) is called some rows ahead of visit, to
// bring in what visit will read from the arrays indexed by stored row.
template<class Fetch, class Visit>
void forStoredAhead(const ChartTable &table, int first, int end, Fetch &&fetch, Visit &&visit)
{
    constexpr int kAhead = 16;
    for (int r = first; r < first + kAhead && r < end; ++r)
        fetch(table.storedIndex(r));
    for (int r = first; r < end; ++r) {
        if (r + kAhead < end)
            fetch(table.storedIndex(r + kAhead));
        visit(r, table.storedIndex(r));
    }
}

// Calls visit(row) for the rows [first, end) in table order, fetching each row
// and then its text ahead, for the few passes that must read the rows in table
// order (the tree build does the same).
template<class Visit>
void forRowsAhead(const ChartTable &table, int first, int end, Visit &&visit)
{
    constexpr int kRowsAhead = 16, kTextAhead = 8;
    for (int r = first; r < first + kRowsAhead && r < end; ++r)
        table.prefetchRow(r);
    for (int r = first; r < end; ++r) {
        table.prefetchRow(r + kRowsAhead);
        table.prefetchText(r + kTextAhead);
        visit(r);
    }
}

// Calls put(row, byStored[stored index of row]) for every row of the table,
// on parts of the rows.
template<class T, class Put>
void gatherInTableOrder(const ChartTable &table, int parts, const std::vector<T> &byStored, Put &&put)
{
    forRowParts(table.count(), parts, [&](int, int first, int end) {
        forStoredAhead(
            table, first, end,
            [&](quint32 stored) {
                const char *p = reinterpret_cast<const char *>(&byStored[stored]);
                ChartTable::fetch(p);
                ChartTable::fetch(p + sizeof(T) - 1);
            },
            [&](int row, quint32 stored) { put(row, byStored[stored]); });
    });
}

} // namespace Glance
