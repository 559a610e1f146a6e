#include "data/ChartSort.h"

#include "data/CellValues.h"
#include "ground/BytesHash.h"

#include <QString>
#include <algorithm>
#include <array>
#include <cstring>
#include <atomic>
#include <exception>
#include <mutex>
#include <numeric>
#include <thread>

namespace ChartSort {
namespace {

// Byte equality of two short values, without a call.
inline bool sameBytes(const char *p, const char *q, size_t n)
{
    for (; n >= 8; n -= 8, p += 8, q += 8) {
        quint64 x, y;
        std::memcpy(&x, p, 8);
        std::memcpy(&y, q, 8);
        if (x != y)
            return false;
    }
    for (; n > 0; --n)
        if (*p++ != *q++)
            return false;
    return true;
}
inline bool sameBytes(QByteArrayView a, QByteArrayView b)
{
    return a.size() == b.size() && sameBytes(a.data(), b.data(), size_t(a.size()));
}

// The first eight bytes of a value (zero-filled), read without passing its end.
inline quint64 headOf(const char *p, size_t n)
{
    quint64 w = 0;
    std::memcpy(&w, p, n < 8 ? n : 8);
    return w;
}

// The distinct values of a column, each with a number from 0 in order of
// first appearance. The values are copied into an arena of their own, so that
// a lookup touches only the small table and the arena, not the whole file. A
// slot keeps the value's first eight bytes and its size beside its number: values
// of up to eight bytes (meter ids, times) are found in the slot alone.
class DistinctValues
{
public:
    DistinctValues() : m_slots(1024), m_mask(1023) {}

    quint32 idOf(QByteArrayView v) { return idOf(v, bytesHash(v)); }
    // With the value's hash (bytesHash) at hand, and a hint that it will be
    // looked up soon: a large table misses the cache on nearly every lookup,
    // so lookups go faster when their slots are fetched some rows ahead.
    void prefetch(quint64 h) const { ChartTable::fetch(reinterpret_cast<const char *>(&m_slots[size_t(h) & m_mask])); }
    quint32 idOf(QByteArrayView v, quint64 h)
    {
        const size_t n = size_t(v.size());
        const quint64 head = headOf(v.data(), n);
        // The upper hash bits and the size (255 standing for any longer one).
        const quint32 tag = quint32(h >> 32) << 8 | quint32(std::min<size_t>(n, 255));
        size_t i = size_t(h) & m_mask;
        for (;;) {
            const Slot &s = m_slots[i];
            if (s.id == 0)
                break;
            if (s.tag == tag && s.head == head
                && (n <= 8 || (m_sizes[s.id - 1] == n && sameBytes(m_arena.data() + m_offsets[s.id - 1] + 8, v.data() + 8, n - 8))))
                return s.id - 1;
            i = (i + 1) & m_mask;
        }
        const quint32 id = quint32(m_offsets.size());
        m_offsets.push_back(m_arena.size());
        m_arena.insert(m_arena.end(), v.data(), v.data() + v.size());
        m_sizes.push_back(quint32(v.size()));
        m_slots[i] = Slot{head, tag, id + 1};
        if (m_offsets.size() * 2 > m_slots.size())
            grow();
        return id;
    }

    size_t count() const { return m_offsets.size(); }
    QByteArrayView value(quint32 id) const
    {
        return QByteArrayView(m_arena.data() + m_offsets[id], qsizetype(m_sizes[id]));
    }
    std::vector<QByteArrayView> values() const
    {
        std::vector<QByteArrayView> out(count());
        for (quint32 id = 0; id < count(); ++id)
            out[id] = value(id);
        return out;
    }

private:
    struct Slot {
        quint64 head = 0;  // the value's first eight bytes
        quint32 tag = 0;   // upper hash bits, and the size up to 255
        quint32 id = 0;    // id + 1; 0 for a free slot
    };

    void grow()
    {
        std::vector<Slot> table(m_slots.size() * 2);
        const size_t mask = table.size() - 1;
        for (const Slot &s : m_slots) {
            if (s.id == 0)
                continue;
            const QByteArrayView v = value(s.id - 1);
            size_t i = size_t(bytesHash(v)) & mask;
            while (table[i].id != 0)
                i = (i + 1) & mask;
            table[i] = s;
        }
        m_slots.swap(table);
        m_mask = mask;
    }

    std::vector<Slot> m_slots;
    size_t m_mask;
    std::vector<char> m_arena;
    std::vector<size_t> m_offsets;
    std::vector<quint32> m_sizes;
};

// Dense ranks from a sorted permutation of values: a new rank wherever
// less(prev, cur).
template <class Less>
std::vector<quint32> denseRanks(size_t count, Less less, int threads = 1)
{
    std::vector<quint32> order(count);
    std::iota(order.begin(), order.end(), 0u);
    // On two threads: each half sorted on one, then merged (ranks only need
    // equal values next to each other, so the order of equals is free).
    std::thread helper;
    const auto middle = order.begin() + std::ptrdiff_t(count / 2);
    if (threads > 1) {
        try {
            helper = std::thread([&] { std::sort(middle, order.end(), less); });
        } catch (const std::system_error &) {
        }
    }
    if (helper.joinable()) {
        std::sort(order.begin(), middle, less);
        helper.join();
        std::inplace_merge(order.begin(), middle, order.end(), less);
    } else {
        std::sort(order.begin(), order.end(), less);
    }
    std::vector<quint32> rank(count);
    quint32 r = 0;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0 && less(order[i - 1], order[i]))
            ++r;
        rank[order[i]] = r;
    }
    return rank;
}

template <class Key>
std::vector<quint32> ranksOfKeys(const std::vector<Key> &keys)
{
    return denseRanks(keys.size(), [&](quint32 a, quint32 b) { return keys[a] < keys[b]; });
}

bool isAscii(QByteArrayView v)
{
    for (char c : v)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Text without regard to case: ASCII values are lowered byte by byte while
// comparing, others are case-folded once.
std::vector<quint32> rankTexts(const std::vector<QByteArrayView> &values, int threads)
{
    struct Key {
        QByteArrayView bytes;
        bool lower;
    };
    std::vector<Key> keys(values.size());
    std::vector<QByteArray> folded;
    for (size_t i = 0; i < values.size(); ++i) {
        if (isAscii(values[i])) {
            keys[i] = {values[i], true};
        } else {
            folded.push_back(QString::fromUtf8(values[i]).toCaseFolded().toUtf8());
            keys[i] = {QByteArrayView(), false};
        }
    }
    // Views into folded only once it no longer grows.
    for (size_t i = 0, f = 0; i < values.size(); ++i)
        if (!keys[i].lower)
            keys[i].bytes = folded[f++];
    const auto less = [&](quint32 a, quint32 b) {
        const Key &x = keys[a];
        const Key &y = keys[b];
        const qsizetype n = std::min(x.bytes.size(), y.bytes.size());
        for (qsizetype i = 0; i < n; ++i) {
            unsigned char cx = static_cast<unsigned char>(x.bytes[i]);
            unsigned char cy = static_cast<unsigned char>(y.bytes[i]);
            if (x.lower && cx >= 'A' && cx <= 'Z')
                cx += 32;
            if (y.lower && cy >= 'A' && cy <= 'Z')
                cy += 32;
            if (cx != cy)
                return cx < cy;
        }
        return x.bytes.size() < y.bytes.size();
    };
    return denseRanks(values.size(), less, threads);
}

// Where a value goes in its column: blanks first, then the values of the
// column's kind, then those that do not read as that kind.
enum class Tier : quint8 { Blank, Typed, Untyped };

struct Typing {
    Kind kind = Kind::Empty;
    std::vector<Tier> tier;
    std::vector<double> key;  // the value as a number, date or time; 0 for text
};

// A column takes the first kind, of number, date and time of day, that reads
// at least nine in ten of its non-empty cells (cells, not distinct values: a
// month of dates with a few "N/A" cells is a column of dates). The cells that
// do not read as that kind sort after all that do, as text among themselves.
// A column no kind reaches is text. Cells of nothing but blanks are empty.
bool enoughRead(quint64 read, quint64 total) { return read > 0 && read * 10 >= total * 9; }

template <class Read>
bool tryKind(const std::vector<QByteArrayView> &values, const std::vector<quint32> &counts, quint64 total,
             Typing &typing, Read read)
{
    quint64 readWeight = 0;
    std::vector<double> key(values.size(), 0);
    std::vector<bool> ok(values.size(), false);
    for (size_t i = 0; i < values.size(); ++i) {
        if (typing.tier[i] == Tier::Blank)
            continue;
        ok[i] = read(i, key[i]);
        if (ok[i])
            readWeight += counts[i];
    }
    if (!enoughRead(readWeight, total))
        return false;
    for (size_t i = 0; i < values.size(); ++i)
        if (typing.tier[i] != Tier::Blank && !ok[i])
            typing.tier[i] = Tier::Untyped;
    typing.key = std::move(key);
    return true;
}

Typing typeColumn(const std::vector<QByteArrayView> &values, const std::vector<quint32> &counts)
{
    Typing typing;
    typing.tier.assign(values.size(), Tier::Typed);
    typing.key.assign(values.size(), 0);
    quint64 total = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        if (CellValues::isBlank(values[i]))
            typing.tier[i] = Tier::Blank;
        else
            total += counts[i];
    }
    if (total == 0)
        return typing;

    if (tryKind(values, counts, total, typing,
                [&](size_t i, double &k) { return CellValues::parseDecimal(values[i], k); })) {
        typing.kind = Kind::Number;
        return typing;
    }

    // Dates: month first unless more cells read day first only.
    std::vector<CellValues::DateParts> parts(values.size());
    quint64 monthDay = 0, dayMonth = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        if (typing.tier[i] == Tier::Blank)
            continue;
        parts[i] = CellValues::parseDate(values[i]);
        const CellValues::DateParts &d = parts[i];
        if (d.form == CellValues::DateParts::Fixed || (d.form == CellValues::DateParts::Slash && d.fitsMonthDay))
            monthDay += counts[i];
        if (d.form == CellValues::DateParts::Fixed || (d.form == CellValues::DateParts::Slash && d.fitsDayMonth))
            dayMonth += counts[i];
    }
    const bool dayFirst = dayMonth > monthDay;
    if (tryKind(values, counts, total, typing, [&](size_t i, double &k) {
            const CellValues::DateParts &d = parts[i];
            const bool fits = d.form == CellValues::DateParts::Fixed
                || (d.form == CellValues::DateParts::Slash && (dayFirst ? d.fitsDayMonth : d.fitsMonthDay));
            if (fits)
                k = double(CellValues::dateKey(d, dayFirst));
            return fits;
        })) {
        typing.kind = Kind::Date;
        return typing;
    }

    if (tryKind(values, counts, total, typing, [&](size_t i, double &k) {
            const qint32 t = CellValues::parseTime(values[i]);
            k = t;
            return t >= 0;
        })) {
        typing.kind = Kind::Time;
        return typing;
    }
    typing.kind = Kind::Text;
    return typing;
}

// Values the sort holds equal but written differently ("7" and "7.0", "M-7"
// and "m-7") each get a rank of their own, in byte order of their text, so
// that each written value stays together as one run.
std::vector<quint32> apartByText(const std::vector<QByteArrayView> &values, const std::vector<quint32> &ranks,
                                 int threads = 1)
{
    if (ranks.empty() || *std::max_element(ranks.begin(), ranks.end()) + 1 == ranks.size())
        return ranks;
    return denseRanks(values.size(), [&](quint32 a, quint32 b) {
        if (ranks[a] != ranks[b])
            return ranks[a] < ranks[b];
        return std::lexicographical_compare(values[a].begin(), values[a].end(), values[b].begin(), values[b].end(),
                                            [](char x, char y) { return uchar(x) < uchar(y); });
    }, threads);
}

// rankValues, with a column of many values sorted on threads (1 or 2).
std::vector<quint32> rankValuesOn(const std::vector<QByteArrayView> &values, const std::vector<quint32> &counts,
                                  Kind *kind, int threads);

// Runs work(0) .. work(parts - 1), each on a thread of its own, work(0) on
// this one; the first exception thrown is thrown here once all have ended.
template <class Work>
void onThreads(size_t parts, Work work)
{
    std::vector<std::thread> pool;
    std::exception_ptr failed;
    std::mutex failedLock;
    for (size_t k = 1; k < parts; ++k)
        pool.emplace_back([&, k] {
            try {
                work(k);
            } catch (...) {
                const std::lock_guard lock(failedLock);
                if (!failed)
                    failed = std::current_exception();
            }
        });
    try {
        work(size_t(0));
    } catch (...) {
        for (std::thread &t : pool)
            t.join();
        throw;
    }
    for (std::thread &t : pool)
        t.join();
    if (failed)
        std::rethrow_exception(failed);
}

} // namespace

std::vector<quint32> rankValues(const std::vector<QByteArrayView> &values, Kind *kind)
{
    return rankValues(values, std::vector<quint32>(values.size(), 1), kind);
}

std::vector<quint32> rankValues(const std::vector<QByteArrayView> &values, const std::vector<quint32> &counts,
                                Kind *kind)
{
    return rankValuesOn(values, counts, kind, 1);
}

namespace {

std::vector<quint32> rankValuesOn(const std::vector<QByteArrayView> &values, const std::vector<quint32> &counts,
                                  Kind *kind, int threads)
{
    const Typing typing = typeColumn(values, counts);
    if (kind)
        *kind = typing.kind;
    // Text order where it is needed: for a text column, and for the values of a
    // typed column that do not read as its kind.
    std::vector<quint32> textRank(values.size(), 0);
    std::vector<QByteArrayView> texts;
    std::vector<size_t> textIndex;
    for (size_t i = 0; i < values.size(); ++i) {
        if (typing.tier[i] == Tier::Untyped || (typing.kind == Kind::Text && typing.tier[i] == Tier::Typed)) {
            texts.push_back(values[i]);
            textIndex.push_back(i);
        }
    }
    if (!texts.empty()) {
        const std::vector<quint32> r = rankTexts(texts, threads);
        for (size_t k = 0; k < r.size(); ++k)
            textRank[textIndex[k]] = r[k];
    }
    const std::vector<Tier> &tier = typing.tier;
    const std::vector<double> &key = typing.key;
    return denseRanks(values.size(), [&](quint32 a, quint32 b) {
        if (tier[a] != tier[b])
            return tier[a] < tier[b];
        if (key[a] != key[b])
            return key[a] < key[b];
        return textRank[a] < textRank[b];
    }, threads);
}

} // namespace

struct CollectorTables {
    std::vector<DistinctValues> distinct;  // per term
};

Collector::Collector(std::vector<Term> terms) : m_terms(std::move(terms)), m_tables(std::make_unique<CollectorTables>())
{
    m_tables->distinct.resize(m_terms.size());
}
Collector::~Collector() = default;
Collector::Collector(Collector &&) noexcept = default;
Collector &Collector::operator=(Collector &&) noexcept = default;

void Collector::collect(const char *text, const ChartTable::Row *rows, const ChartTable::WideVector &wide,
                        size_t from, size_t to, quint32 *const *ids)
{
    // Rows in batches: a term's values of a batch are hashed and their slots
    // fetched first, then looked up in row order. A value equal to the one
    // looked up before it (files are often grouped) takes its number.
    constexpr size_t kBatch = 32;
    struct Value {
        QByteArrayView bytes;
        quint64 hash;
        enum : quint8 { Empty, Same, Lookup } use;  // Empty: or blank; Same: as the value looked up before
    };
    std::array<Value, kBatch> batch;
    const size_t termCount = m_terms.size();
    std::vector<QByteArrayView> last(termCount);  // the value looked up last
    std::vector<quint32> lastId(termCount, 0);
    for (size_t at = from; at < to; at += kBatch) {
        const size_t count = std::min(kBatch, to - at);
        for (size_t t = 0; t < termCount; ++t) {
            DistinctValues &values = m_tables->distinct[t];
            QByteArrayView before = last[t];
            for (size_t k = 0; k < count; ++k) {
                Value &v = batch[k];
                v.bytes = ChartTable::slotText(text, wide, rows[at + k], m_terms[t].slot);
                if (v.bytes.isEmpty())
                    v.use = Value::Empty;
                else if (lastId[t] != 0 && sameBytes(v.bytes, before))
                    v.use = Value::Same;
                else
                    v.use = CellValues::isBlank(v.bytes) ? Value::Empty : Value::Lookup;
                if (v.use == Value::Lookup) {
                    v.hash = bytesHash(v.bytes);
                    values.prefetch(v.hash);
                    before = v.bytes;
                }
            }
            quint32 *out = ids[t] + at;
            for (size_t k = 0; k < count; ++k) {
                const Value &v = batch[k];
                if (v.use == Value::Lookup) {
                    lastId[t] = values.idOf(v.bytes, v.hash) + 1;
                    last[t] = v.bytes;
                }
                out[k] = v.use == Value::Empty ? 0 : lastId[t];
            }
        }
    }
}

Collected::Collected(const std::vector<Term> &terms, size_t collectorCount) : ids(terms.size())
{
    for (size_t c = 0; c < collectorCount; ++c)
        collectors.emplace_back(terms);
}

std::vector<quint32 *> Collected::reserve(size_t rows)
{
    std::vector<quint32 *> out;
    for (ChartTable::OrderVector &a : ids) {
        a.reserve(rows);
        out.push_back(a.data());
    }
    return out;
}

struct CollectorAccess {
    static std::vector<DistinctValues> &distinct(Collector &c) { return c.m_tables->distinct; }
};

namespace {

constexpr size_t kMinRunRows = size_t(1) << 14;  // fewer rows are not worth a thread
constexpr size_t kTwoThreadValues = size_t(1) << 15;  // a term's values sorted on two threads from here on

// The values the other collectors numbered for term t join the first one's
// table (which number a value gets does not matter: the ranks depend on the
// values alone), and the rows they numbered take the joined numbers.
void joinTerm(DistinctValues &distinct, Collected &collected, size_t t, ChartTable::OrderVector &ids)
{
    std::vector<std::vector<quint32>> maps(collected.collectors.size());
    for (size_t c = 1; c < collected.collectors.size(); ++c) {
        const DistinctValues &own = CollectorAccess::distinct(collected.collectors[c])[t];
        std::vector<quint32> &map = maps[c];
        map.assign(own.count() + 1, 0);
        for (quint32 id = 0; id < own.count(); ++id)
            map[id + 1] = distinct.idOf(own.value(id)) + 1;
    }
    size_t spanFrom = 0;
    quint32 *out = ids.data();
    for (const auto &[to, c] : collected.spans) {
        if (c != 0) {
            const quint32 *map = maps[c].data();
            for (size_t i = spanFrom; i < to; ++i)
                out[i] = map[out[i]];
        }
        spanFrom = to;
    }
}

size_t runsFor(size_t n, size_t termCount, int threads)
{
    return termCount == 0 || n < kMinRunRows * 2 ? 1 : std::clamp<size_t>(size_t(threads), 1, n / kMinRunRows);
}

} // namespace

ChartTable::OrderVector sortOrder(const char *text, const ChartTable::RowVector &rows,
                                  const ChartTable::WideVector &wide, const std::vector<Term> &terms, int threads,
                                  const Stop &stop)
{
    const size_t n = rows.size();
    const size_t termCount = terms.size();
    // Polled from the thread that sorts only; helpers look at the flag it sets.
    std::atomic<bool> stopped{false};
    const auto shouldStop = [&] {
        if (stop && stop())
            stopped.store(true, std::memory_order_relaxed);
        return stopped.load(std::memory_order_relaxed);
    };
    constexpr size_t kPollRows = size_t(1) << 16;

    // Each thread numbers a run of rows with a collector of its own.
    const size_t runs = runsFor(n, termCount, threads);
    Collected c(terms, runs);
    const std::vector<quint32 *> idsOf = c.reserve(n);
    for (size_t run = 0; run < runs; ++run)
        c.spans.emplace_back(n * (run + 1) / runs, run);
    onThreads(runs, [&](size_t run) {
        try {
            const size_t from = n * run / runs, to = n * (run + 1) / runs;
            for (size_t at = from; at < to; at += kPollRows) {
                if (run == 0 ? shouldStop() : stopped.load(std::memory_order_relaxed))
                    return;
                c.collectors[run].collect(text, rows.data(), wide, at, std::min(to, at + kPollRows), idsOf.data());
            }
        } catch (...) {
            stopped.store(true);
            throw;
        }
    });
    if (shouldStop())
        return ChartTable::OrderVector();
    return sortCollected(std::move(c), n, terms, threads, stop);
}

ChartTable::OrderVector sortCollected(Collected collected, size_t n, const std::vector<Term> &terms, int threads,
                                      const Stop &stop)
{
    const size_t termCount = terms.size();
    if (stop && stop())
        return ChartTable::OrderVector();
    const auto array = [n] {
        ChartTable::OrderVector a;
        a.reserve(n);
        a.setSize(n);  // every element is written
        return a;
    };
    std::vector<ChartTable::OrderVector> &ids = collected.ids;
    for (ChartTable::OrderVector &a : ids)
        a.setSize(n);  // every number was written
    const size_t runs = runsFor(n, termCount, threads);
    // The first collector's tables take the other collectors' values (see joinTerm).
    std::vector<DistinctValues> distinct = std::move(CollectorAccess::distinct(collected.collectors.at(0)));
    // Each term's value numbers become ranks in sort order: empty values first,
    // all reversed for a descending term. A term is joined, renumbered and
    // ranked on its own; the terms are taken in turns by the threads, those
    // with the most values first, and a term with many values sorts them on
    // two threads.
    std::vector<std::vector<quint32>> rankOf(termCount);
    std::vector<quint64> counts(termCount);
    std::vector<size_t> bySize(termCount);
    std::iota(bySize.begin(), bySize.end(), size_t(0));
    std::vector<size_t> sizes(termCount);
    for (size_t t = 0; t < termCount; ++t) {
        sizes[t] = distinct[t].count();
        for (size_t c = 1; c < collected.collectors.size(); ++c)
            sizes[t] += CollectorAccess::distinct(collected.collectors[c])[t].count();
    }
    std::stable_sort(bySize.begin(), bySize.end(), [&](size_t a, size_t b) { return sizes[a] > sizes[b]; });
    std::atomic<size_t> nextTerm{0};
    onThreads(std::min(runs, termCount), [&](size_t) {
        for (size_t k; (k = nextTerm.fetch_add(1)) < termCount;) {
            const size_t t = bySize[k];
            joinTerm(distinct[t], collected, t, ids[t]);
            const std::vector<QByteArrayView> values = distinct[t].values();
            std::vector<quint32> uses(values.size() + 1, 0);
            for (quint32 id : ids[t])
                ++uses[id];
            const int sortThreads = runs > 1 && values.size() >= kTwoThreadValues ? 2 : 1;
            const std::vector<quint32> valueRank = apartByText(
                values, rankValuesOn(values, std::vector<quint32>(uses.begin() + 1, uses.end()), nullptr, sortThreads),
                sortThreads);
            const quint32 count =
                1 + (valueRank.empty() ? 0 : *std::max_element(valueRank.begin(), valueRank.end()) + 1);
            std::vector<quint32> &map = rankOf[t];
            map.resize(valueRank.size() + 1);
            map[0] = 0;
            for (size_t v = 0; v < valueRank.size(); ++v)
                map[v + 1] = valueRank[v] + 1;
            if (terms[t].descending)
                for (quint32 &r : map)
                    r = count - 1 - r;
            counts[t] = count;
        }
    });
    collected.collectors.clear();

    // Usually all terms and the row index fit one 64-bit key: the ranks in mixed
    // radix, the row below them. Sorting the keys by their upper part is then
    // one radix sort, and rows equal in every term stay in file order.
    int indexBits = 0;
    while ((quint64(1) << indexBits) < n)
        ++indexBits;
    const quint64 room = indexBits == 0 ? ~quint64(0) : quint64(1) << (64 - indexBits);
    quint64 span = 1;  // number of distinct combined ranks
    bool fits = true;
    for (quint64 c : counts) {
        if (span > room / c) {
            fits = false;
            break;
        }
        span *= c;
    }
    if (fits && indexBits < 64) {
        int keyBits = 0;
        while (keyBits < 64 - indexBits && (quint64(1) << keyBits) < span)
            ++keyBits;
        // Each thread takes a run of rows in every step; a radix pass places
        // each run's keys after those of the runs before in every bucket, so
        // the passes stay stable.
        const auto runOf = [&](size_t run) { return std::pair(n * run / runs, n * (run + 1) / runs); };
        LargeArray<quint64> keys;
        keys.reserve(n);
        keys.setSize(n);
        onThreads(runs, [&](size_t run) {
            const auto [from, to] = runOf(run);
            for (size_t i = from; i < to; ++i) {
                quint64 key = 0;
                for (size_t t = 0; t < termCount; ++t)
                    key = key * counts[t] + rankOf[t][ids[t][i]];
                keys[i] = key << indexBits | i;
            }
        });
        ids.clear();
        if (keyBits > 0) {
            const int passes = (keyBits + 11) / 12;
            const int digit = (keyBits + passes - 1) / passes;
            LargeArray<quint64> scratch;
            scratch.reserve(n);
            scratch.setSize(n);
            const size_t buckets = size_t(1) << digit;
            std::vector<std::vector<size_t>> start(runs, std::vector<size_t>(buckets));
            for (int pass = 0; pass < passes; ++pass) {
                const int shift = indexBits + pass * digit;
                const quint64 mask = (quint64(1) << digit) - 1;
                onThreads(runs, [&](size_t run) {
                    const auto [from, to] = runOf(run);
                    std::vector<size_t> &count = start[run];
                    std::fill(count.begin(), count.end(), 0);
                    for (size_t i = from; i < to; ++i)
                        ++count[(keys[i] >> shift) & mask];
                });
                size_t sum = 0;
                for (size_t b = 0; b < buckets; ++b) {
                    for (size_t run = 0; run < runs; ++run) {
                        const size_t here = start[run][b];
                        start[run][b] = sum;
                        sum += here;
                    }
                }
                onThreads(runs, [&](size_t run) {
                    const auto [from, to] = runOf(run);
                    size_t *at = start[run].data();
                    for (size_t i = from; i < to; ++i) {
                        const quint64 k = keys[i];
                        scratch[at[(k >> shift) & mask]++] = k;
                    }
                });
                keys.swap(scratch);
            }
        }
        ChartTable::OrderVector order = array();
        const quint64 indexMask = (quint64(1) << indexBits) - 1;
        onThreads(runs, [&](size_t run) {
            const auto [from, to] = runOf(run);
            for (size_t i = from; i < to; ++i)
                order[i] = quint32(keys[i] & indexMask);
        });
        return order;
    }

    // Otherwise a stable counting pass per term, least significant term first.
    ChartTable::OrderVector order = array();
    std::iota(order.begin(), order.end(), 0u);
    ChartTable::OrderVector scratch = array();
    for (size_t t = termCount; t-- > 0;) {
        if (counts[t] <= 1)
            continue;
        std::vector<quint32> start(size_t(counts[t]) + 1, 0);
        const std::vector<quint32> &map = rankOf[t];
        const ChartTable::OrderVector &id = ids[t];
        for (quint32 v : id)
            ++start[map[v] + 1];
        for (size_t i = 1; i < start.size(); ++i)
            start[i] += start[i - 1];
        for (quint32 row : order)
            scratch[start[map[id[row]]]++] = row;
        order.swap(scratch);
    }
    return order;
}

} // namespace ChartSort
