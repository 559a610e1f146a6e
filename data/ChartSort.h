#pragma once
// Ordering the rows of a chart table by a list of terms. Each term is one text
// slot of the rows, ascending or descending. A term's column is compared by its
// kind, found from its non-empty cells: numbers numerically, dates and times
// of day chronologically, anything else as text without regard to case. A
// column is of a kind when nine in ten of its non-empty cells read as it; the
// cells that do not come after those that do, as text. Cells of nothing but
// blanks are empty and come first in ascending order. Values equal by their
// kind but written differently ("7", "7.0") are apart, in byte order of their
// text. Rows equal in every term keep their order (the sort is stable).
//
// Each term's distinct values are collected once, typed and ordered once, which
// gives every row a rank per term. The ranks of all terms and the row's index
// usually fit one 64-bit key, and one radix sort orders the rows; otherwise a
// stable counting pass per term does, last term first.
//
// Speed, measured with pellomir-bench-load on a 1,000,000-row month (277 MiB,
// best of three, processor time of the whole load): 1497 ms as it is; 2159 ms
// with std::unordered_map in place of the own table of distinct values; 1603 ms
// with std::sort of the keys in place of the radix sort.
#include "data/ChartTable.h"

#include <QByteArrayView>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace ChartSort {

struct Term {
    int slot = 0;  // text slot of ChartTable::Row
    bool descending = false;
};

enum class Kind { Empty, Number, Date, Time, Text };

// Ranks of distinct values in sort order: equal values (by their kind) share a
// rank. Returns one rank per value, 0-based; kind receives the kind found.
// counts: how many cells hold each value (each counts once without it).
std::vector<quint32> rankValues(const std::vector<QByteArrayView> &values, Kind *kind = nullptr);
std::vector<quint32> rankValues(const std::vector<QByteArrayView> &values, const std::vector<quint32> &counts,
                                Kind *kind = nullptr);

// Asked now and then during a sort: true stops it (the order is then empty).
using Stop = std::function<bool()>;

struct CollectorTables;

// Numbers the values of the terms' slots row by row, on one thread: 0 for an
// empty value, else 1 + the value's number among the distinct values it has
// seen. Several collectors may number runs of the same rows on several
// threads (a loader numbers each part of the file as it is read, while its
// text is in the cache); sortCollected joins their numbers.
class Collector
{
public:
    explicit Collector(std::vector<Term> terms);
    ~Collector();
    Collector(Collector &&) noexcept;
    Collector &operator=(Collector &&) noexcept;

    // Writes the numbers of rows [from, to) to ids[t][row], for each term t.
    void collect(const char *text, const ChartTable::Row *rows, const ChartTable::WideVector &wide, size_t from,
                 size_t to, quint32 *const *ids);

private:
    friend struct CollectorAccess;
    std::vector<Term> m_terms;
    std::unique_ptr<CollectorTables> m_tables;
};

// Rows numbered by collectors.
struct Collected {
    Collected() = default;
    // For the terms, numbered by that many collectors (one per thread).
    Collected(const std::vector<Term> &terms, size_t collectors);
    // Room for the numbers of at least rows rows, those there are kept; where
    // each term's numbers go (the pointers hold until the next reserve).
    std::vector<quint32 *> reserve(size_t rows);

    std::vector<ChartTable::OrderVector> ids;  // per term, one number per row
    std::vector<Collector> collectors;
    // The rows from the end of the span before up to first were numbered by
    // collectors[second]; the spans cover the rows in order.
    std::vector<std::pair<size_t, size_t>> spans;
};

// The order of rows (indices into rows) by the terms. With threads > 1 the
// terms' values are collected, the terms ranked and the rows' keys radix-sorted
// on that many threads.
ChartTable::OrderVector sortOrder(const char *text, const ChartTable::RowVector &rows,
                                  const ChartTable::WideVector &wide, const std::vector<Term> &terms,
                                  int threads = 1, const Stop &stop = {});
// The same from rows numbered already (the ids have room for rowCount numbers
// each, all written).
ChartTable::OrderVector sortCollected(Collected collected, size_t rowCount, const std::vector<Term> &terms,
                                      int threads = 1, const Stop &stop = {});

} // namespace ChartSort
