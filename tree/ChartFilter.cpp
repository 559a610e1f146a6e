#include "tree/ChartFilter.h"

#include "ground/AsciiText.h"
#include "ground/BytesHash.h"

#include <algorithm>
#include <bit>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <numeric>
#include <optional>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <thread>
#include <utility>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

// The folded fields, made in parts of stored rows by worker threads and by the
// first search: each thread takes the next part nobody has taken and folds it.
// A part is written by the thread that took it only. Once every part is there
// the rows' texts are the result, each row its own text; then they are
// joined, each distinct text kept once, and that result takes the place of
// the first (a search under way keeps the one it took). The results are
// handed over under the mutex and never changed. The replaced rows' texts are
// freed by the joining thread, not by the search that let go of them last.
struct ChartFilter::Folding {
    explicit Folding(int rows);
    // Folds parts of table nobody has taken yet, on this thread, until none is
    // left; true when this call folded the last part (the caller then joins).
    bool work(const ChartTable &table);
    // Joins the rows' texts, once every part is folded.
    void join();
    // Until every part is folded; the result then.
    std::shared_ptr<const Folded> wait();
    std::shared_ptr<const Folded> resultSoFar();
    // The rows' texts, owned so that the last one to let go of them hands them
    // back to the join while it waits for them.
    std::shared_ptr<Folded> handedBackWhenDropped(Folded *rowsFolded);
    void freeWhenHandedBack(std::shared_ptr<Folded> rowsFolded);

    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::condition_variable allDone;
    std::condition_variable handBack;
    bool awaitingHandBack = false;  // under mutex
    Folded *handedBack = nullptr;  // under mutex
    std::vector<Part> rowParts;  // every stored row's text, until every part is folded
    size_t rows = 0;
    size_t partCount = 0;
    size_t doneCount = 0;  // under mutex
    std::shared_ptr<Folded> result;  // under mutex
};

namespace {

// The folds of the tables still in use, so that every filter on a table shares
// one, and a fold started with the load waits for the first filter: `held`
// keeps it until a filter takes it, then the filters alone keep it.
struct FoldEntry {
    std::weak_ptr<const ChartTable> table;
    const ChartTable *key = nullptr;
    std::shared_ptr<void> held;
    std::weak_ptr<void> shared;
};
std::mutex foldsMutex;
std::vector<FoldEntry> folds;

// Drops the entries of tables gone or folds no longer used; what they held
// goes to dropped, freed by the caller outside the lock.
void purgeFolds(std::vector<std::shared_ptr<void>> &dropped)
{
    folds.erase(std::remove_if(folds.begin(), folds.end(),
                               [&](FoldEntry &e) {
                                   const bool gone = e.table.expired() || e.shared.expired();
                                   if (gone && e.held)
                                       dropped.push_back(std::move(e.held));
                                   return gone;
                               }),
                folds.end());
}

FoldEntry *foldOf(const ChartTable *table)
{
    for (FoldEntry &e : folds) {
        if (e.key == table)
            return &e;
    }
    return nullptr;
}

} // namespace

// The join only makes later searches faster: it runs at the lowest priority,
// and a search typed meanwhile (or the window) goes first.
void ChartFilter::joinWhenIdle(Folding &job)
{
    setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 19);
    job.join();
}

namespace {

// Every core: the fold is what the first search waits for.
int foldThreads()
{
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

} // namespace

ChartFilter::ChartFilter(ChartTablePtr table) : m_table(std::move(table))
{
    setText(QString());
}

ChartFilter::~ChartFilter() = default;

std::shared_ptr<ChartFilter::Folding> ChartFilter::startFolding(const ChartTablePtr &table, int threads)
{
    auto job = std::make_shared<Folding>(table->count());
    // The workers hold the table and the job, so either may outlive the filters.
    const int workers = std::min(threads, int(job->partCount));
    for (int i = 0; i < workers; ++i)
        std::thread([job, table] {
            if (job->work(*table))
                joinWhenIdle(*job);
        }).detach();
    return job;
}

void ChartFilter::foldAhead(ChartTablePtr table)
{
    if (!table || table->count() == 0)
        return;
    std::vector<std::shared_ptr<void>> dropped;
    const std::lock_guard<std::mutex> lock(foldsMutex);
    purgeFolds(dropped);
    if (foldOf(table.get()))
        return;
    std::shared_ptr<Folding> job = startFolding(table, foldThreads());
    folds.push_back({table, table.get(), job, job});
}

void ChartFilter::foldInBackground()
{
    if (m_folding || !m_table || m_table->count() == 0)
        return;
    std::vector<std::shared_ptr<void>> dropped;
    const std::lock_guard<std::mutex> lock(foldsMutex);
    purgeFolds(dropped);
    if (FoldEntry *entry = foldOf(m_table.get())) {
        m_folding = std::static_pointer_cast<Folding>(entry->shared.lock());
        dropped.push_back(std::move(entry->held));
        return;
    }
    m_folding = startFolding(m_table, foldThreads());
    folds.push_back({m_table, m_table.get(), nullptr, m_folding});
}

// The parts no worker has taken yet are folded here, at once; then the search
// waits only for the parts the workers are folding. Their join is left to a
// worker.
std::shared_ptr<const ChartFilter::Folded> ChartFilter::folded()
{
    if (!m_folding)
        foldInBackground();
    if (m_folding->work(*m_table))
        std::thread([job = m_folding] { joinWhenIdle(*job); }).detach();
    return m_folding->wait();
}

size_t ChartFilter::memoryUsed() const
{
    const std::shared_ptr<const Folded> f = m_folding ? m_folding->resultSoFar() : nullptr;
    if (!f)
        return 0;
    size_t bytes = f->rowText.capacity() * sizeof(quint32);
    for (const Part &p : f->parts)
        bytes += p.text.capacity() + p.rowStart.capacity() * sizeof(quint64) + p.rowHash.capacity() * sizeof(quint64);
    return bytes;
}

const std::vector<TextField> &ChartFilter::searchedFields()
{
    // Never destroyed: a fold started with the load may still run on its worker
    // while the program ends, and reads the list to the last.
    static const auto *const fields = new std::vector<TextField>{
        TextField::MeterID,      TextField::WellID,      TextField::LSD,        TextField::FieldName,
        TextField::Description,  TextField::BatteryName, TextField::BatteryCode, TextField::PoolName,
        TextField::PoolCode,     TextField::FieldCode,   TextField::GroupNumber, TextField::SystemCode,
        TextField::OperatorCode, TextField::GLCode,
    };
    return *fields;
}

QByteArray ChartFilter::fold(QByteArrayView utf8)
{
    const bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return uchar(c) < 0x80; });
    if (!ascii)
        return QString::fromUtf8(utf8).toCaseFolded().toUtf8();
    QByteArray out(utf8.data(), utf8.size());
    for (char &c : out) {
        if (c >= 'A' && c <= 'Z')
            c = char(c + ('a' - 'A'));
    }
    return out;
}

const std::vector<int> &ChartFilter::setText(const QString &text)
{
    const QByteArray needle = fold(text.trimmed().toUtf8());
    const bool narrows = isActive() && needle.contains(m_needle);
    m_text = text;
    m_needle = needle;
    if (!m_table) {
        m_rows.clear();
        return m_rows;
    }
    if (m_needle.isEmpty()) {
        m_rows.resize(size_t(m_table->count()));
        for (int r = 0; r < int(m_rows.size()); ++r)
            m_rows[size_t(r)] = r;
        return m_rows;
    }
    // No field holds a line break of the search; an empty table has nothing to fold.
    if (m_needle.contains('\n') || m_table->count() == 0) {
        m_rows.clear();
        return m_rows;
    }
    const std::shared_ptr<const Folded> folding = folded();
    const Folded &f = *folding;
    // Row by row pays while few rows matched before; past that one scan of
    // the whole buffer is faster.
    if (narrows && m_rows.size() <= size_t(m_table->count()) / 8)
        narrow(f);
    else
        scanAll(f);
    return m_rows;
}

namespace {

// Rows whose bytes are counted: every one in a small table, one in 16 in a
// large one. The counts only pick the byte a search looks for first.
constexpr int kCountAllUpTo = 65536;
// Room first given to a part: one huge page for most months; it grows when
// needed and gives back what is left over.
constexpr size_t kPartBytes = size_t(2) << 20;

// Makes room for `need` bytes in text, doubling it at least (large blocks grow
// without a copy).
void makeRoom(LargeArray<char> &text, size_t need)
{
    if (need > text.capacity())
        text.reserve(std::max(need, text.capacity() * 2));
}

// Writes the searched fields of the row stored at s, folded, each followed by
// '\n', at `at` in text; counts the bytes into counts unless null.
void foldRow(const ChartTable &t, quint32 s, LargeArray<char> &text, size_t &at, std::array<quint64, 256> *counts)
{
    for (TextField f : ChartFilter::searchedFields()) {
        const QByteArrayView v = t.utf8Stored(s, f);
        size_t size = size_t(v.size());
        makeRoom(text, at + size + 1);
        char *out = text.data() + at;
        if (!lowerAscii(v.data(), out, size)) {  // not ASCII: folded whole (its size may change)
            const QByteArray folded = ChartFilter::fold(v);
            size = size_t(folded.size());
            makeRoom(text, at + size + 1);
            out = text.data() + at;
            std::copy(folded.begin(), folded.end(), out);
        }
        out[size] = '\n';
        if (counts) {
            for (size_t i = 0; i <= size; ++i)
                ++(*counts)[uchar(out[i])];
        }
        at += size + 1;
    }
}

// Folds the rows stored at [from, to): one pass over their bytes, ASCII
// lowered as it is copied. Stored rows and their text lie one after the other
// in memory, so the walk reads ahead of itself with no miss per row, whatever
// the table's order.
ChartFilter::Part foldPart(const ChartTable &t, quint32 from, quint32 to)
{
    ChartFilter::Part part;
    part.rowStart.resize(size_t(to - from) + 1);
    part.rowHash.resize(size_t(to - from));
    part.text.reserve(kPartBytes);
    size_t at = 0;
    const quint32 countEvery = t.count() <= kCountAllUpTo ? 1 : 16;
    for (quint32 s = from; s < to; ++s) {
        const size_t start = at;
        part.rowStart[size_t(s - from)] = quint64(start);
        foldRow(t, s, part.text, at, s % countEvery == 0 ? &part.byteCount : nullptr);
        part.rowHash[size_t(s - from)] = bytesHash(QByteArrayView(part.text.data() + start, qsizetype(at - start)));
    }
    part.rowStart.back() = quint64(at);
    part.text.setSize(at);
    part.text.shrinkToFit();
    return part;
}

// Text number `text` of parts (each of kPartRows texts but the last).
QByteArrayView textOf(const std::vector<ChartFilter::Part> &parts, size_t text)
{
    const ChartFilter::Part &part = parts[text / ChartFilter::kPartRows];
    const size_t local = text % ChartFilter::kPartRows;
    const quint64 from = part.rowStart[local];
    return QByteArrayView(part.text.data() + from, qsizetype(part.rowStart[local + 1] - from));
}

// Whether distinct text number `text` contains needle.
bool textContains(const ChartFilter::Folded &f, quint32 text, const QByteArray &needle)
{
    const QByteArrayView v = textOf(f.parts, text);
    return memmem(v.data(), size_t(v.size()), needle.constData(), size_t(needle.size())) != nullptr;
}

// About how many distinct texts the rows have, from the rows whose hash falls
// in one 64th of all hashes (equal texts fall in it together).
size_t distinctEstimate(const std::vector<ChartFilter::Part> &rowParts)
{
    std::vector<quint64> sample;
    for (const ChartFilter::Part &part : rowParts) {
        for (quint64 h : part.rowHash) {
            if (h % 64 == 0)
                sample.push_back(h);
        }
    }
    std::sort(sample.begin(), sample.end());
    return size_t(std::unique(sample.begin(), sample.end()) - sample.begin()) * 64;
}

// A table of the distinct texts seen, by hash: open addressing, each cell 1 +
// a text's number or 0 when free, at most half full.
struct TextIndex {
    explicit TextIndex(size_t expected) : cells(std::bit_ceil(std::max<size_t>(64, expected * 2)), 0) {}
    void add(quint64 h)
    {
        hashes.push_back(h);
        if (hashes.size() * 2 > cells.size()) {
            cells.assign(cells.size() * 2, 0);
            for (size_t t = 0; t < hashes.size(); ++t)
                cells[firstFree(hashes[t])] = quint32(t + 1);
        } else {
            cells[firstFree(h)] = quint32(hashes.size());
        }
    }
    size_t firstFree(quint64 h) const
    {
        size_t slot = size_t(h) & (cells.size() - 1);
        while (cells[slot])
            slot = (slot + 1) & (cells.size() - 1);
        return slot;
    }
    std::vector<quint32> cells;
    std::vector<quint64> hashes;  // per text
};

// Joins the parts of stored rows: each distinct text once, numbered in the
// order the rows first show it, and per row its text's number. None for rows
// that mostly differ: they keep their texts as they are, each row its own, as
// the join would cost more than it saves.
std::optional<ChartFilter::Folded> joinRows(const ChartFilter::Folded &rowsFolded)
{
    const std::vector<ChartFilter::Part> &rowParts = rowsFolded.parts;
    const size_t rows = rowsFolded.rowText.size();
    const size_t expected = distinctEstimate(rowParts);
    if (expected > rows / 4)
        return std::nullopt;
    ChartFilter::Folded out;
    out.byteCount = rowsFolded.byteCount;
    out.rowText.resize(rows);
    TextIndex index(expected);
    size_t row = 0;
    for (const ChartFilter::Part &part : rowParts) {
        for (size_t i = 0; i + 1 < part.rowStart.size(); ++i, ++row) {
            const QByteArrayView text(part.text.data() + part.rowStart[i],
                                      qsizetype(part.rowStart[i + 1] - part.rowStart[i]));
            const quint64 h = part.rowHash[i];
            const size_t mask = index.cells.size() - 1;
            size_t slot = size_t(h) & mask;
            quint32 seen = index.cells[slot];
            while (seen && !(index.hashes[seen - 1] == h && textOf(out.parts, seen - 1) == text)) {
                slot = (slot + 1) & mask;
                seen = index.cells[slot];
            }
            if (seen) {
                out.rowText[row] = seen - 1;
                continue;
            }
            const size_t number = index.hashes.size();
            if (number % ChartFilter::kPartRows == 0) {
                out.parts.emplace_back();
                out.parts.back().text.reserve(kPartBytes);
                out.parts.back().rowStart.push_back(0);
            }
            ChartFilter::Part &into = out.parts.back();
            const size_t at = into.text.size();
            makeRoom(into.text, at + size_t(text.size()));
            std::memcpy(into.text.data() + at, text.data(), size_t(text.size()));
            into.text.setSize(at + size_t(text.size()));
            into.rowStart.push_back(quint64(into.text.size()));
            index.add(h);
            out.rowText[row] = quint32(number);
        }
    }
    for (ChartFilter::Part &part : out.parts)
        part.text.shrinkToFit();
    return out;
}

} // namespace

ChartFilter::Folding::Folding(int rowCount) : rows(size_t(std::max(rowCount, 0)))
{
    partCount = (rows + kPartRows - 1) / kPartRows;
    rowParts.resize(partCount);
    if (partCount == 0)
        result = handedBackWhenDropped(new Folded);
}

bool ChartFilter::Folding::work(const ChartTable &table)
{
    const size_t parts = partCount;
    bool foldedLast = false;
    for (;;) {
        const size_t p = next.fetch_add(1, std::memory_order_relaxed);
        if (p >= parts)
            return foldedLast;
        const quint32 from = quint32(p) * kPartRows;
        rowParts[p] = foldPart(table, from, std::min(quint32(table.count()), from + kPartRows));
        {
            const std::lock_guard<std::mutex> lock(mutex);
            if (++doneCount < parts)
                continue;
        }
        // Every part is there (each written before its count, under the
        // mutex): the rows' texts, each row its own, are the result.
        std::shared_ptr<Folded> rowsFolded = handedBackWhenDropped(new Folded);
        for (const Part &part : rowParts) {
            for (size_t b = 0; b < 256; ++b)
                rowsFolded->byteCount[b] += part.byteCount[b];
        }
        rowsFolded->parts = std::move(rowParts);
        rowsFolded->rowText.resize(rows);
        std::iota(rowsFolded->rowText.begin(), rowsFolded->rowText.end(), quint32(0));
        {
            const std::lock_guard<std::mutex> lock(mutex);
            result = std::move(rowsFolded);
        }
        allDone.notify_all();
        foldedLast = true;
    }
}

void ChartFilter::Folding::join()
{
    std::shared_ptr<const Folded> rowsFolded = resultSoFar();
    std::optional<Folded> joined = joinRows(*rowsFolded);
    rowsFolded.reset();
    if (!joined)
        return;
    std::shared_ptr<Folded> shared = std::make_shared<Folded>(std::move(*joined));
    {
        const std::lock_guard<std::mutex> lock(mutex);
        result.swap(shared);
    }
    freeWhenHandedBack(std::move(shared));
}

std::shared_ptr<ChartFilter::Folded> ChartFilter::Folding::handedBackWhenDropped(Folded *rowsFolded)
{
    return std::shared_ptr<Folded>(rowsFolded, [this](Folded *f) {
        std::unique_lock<std::mutex> lock(mutex);
        if (!awaitingHandBack) {
            lock.unlock();
            delete f;
            return;
        }
        handedBack = f;
        handBack.notify_all();  // under the mutex: the join may free this job once it has it
    });
}

// The rows' texts are freed here, once a search that took them is done with
// them: not by that search, while the user waits for it. Nobody can take them
// any more.
void ChartFilter::Folding::freeWhenHandedBack(std::shared_ptr<Folded> rowsFolded)
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        awaitingHandBack = true;
    }
    rowsFolded.reset();
    std::unique_lock<std::mutex> lock(mutex);
    handBack.wait(lock, [this] { return handedBack != nullptr; });
    Folded *f = std::exchange(handedBack, nullptr);
    awaitingHandBack = false;
    lock.unlock();
    delete f;
}

std::shared_ptr<const ChartFilter::Folded> ChartFilter::Folding::wait()
{
    std::unique_lock<std::mutex> lock(mutex);
    allDone.wait(lock, [this] { return result != nullptr; });
    return result;
}

std::shared_ptr<const ChartFilter::Folded> ChartFilter::Folding::resultSoFar()
{
    const std::lock_guard<std::mutex> lock(mutex);
    return result;
}

ChartFilter::Folded ChartFilter::foldTable(const ChartTable &t, int threads)
{
    Folding job(t.count());
    std::vector<std::thread> helpers;
    for (int i = 1; i < std::min(threads, int(job.partCount)); ++i)
        helpers.emplace_back([&] { job.work(t); });
    job.work(t);
    for (std::thread &h : helpers)
        h.join();
    job.wait();
    job.join();
    // Nobody else holds the result now.
    Folded out = std::move(*job.result);
    return out;
}

namespace {

// The rows of a part whose folded text contains needle, in order, as stored
// indices from firstRow. Each place is tested first on two bytes of the
// needle (k and j, the rarest), sixteen places at a time; a place that passes
// is compared whole. No match crosses a row's end, and a row matched is left
// at once for the next one.
void scanPart(const ChartFilter::Part &part, const QByteArray &needle, size_t k, size_t j, int firstRow,
              std::vector<int> &out)
{
    const char *hay = part.text.data();
    const char *want = needle.constData();
    const size_t total = part.text.size();
    const size_t length = size_t(needle.size());
    if (total < length)
        return;
    const size_t places = total - length + 1;  // where a match may start
    size_t at = 0;
    int last = -1;  // the part's last matching row
    // Records the row holding a match at start, and goes on at the next row.
    const auto found = [&](size_t start) {
        // Matches come in order: search forward from the last matching row.
        auto from = part.rowStart.begin() + (last + 1);
        size_t step = 1;
        auto to = from;
        while (to != part.rowStart.end() && *to <= quint64(start)) {
            from = to;
            to = size_t(part.rowStart.end() - to) > step ? to + qsizetype(step) : part.rowStart.end();
            step *= 2;
        }
        const auto next = std::upper_bound(from, to, quint64(start));
        last = int(next - part.rowStart.begin()) - 1;
        out.push_back(firstRow + last);
        at = size_t(*next);
    };
#ifdef __SSE2__
    const __m128i wantK = _mm_set1_epi8(want[k]);
    const __m128i wantJ = _mm_set1_epi8(want[j]);
    while (at + 16 <= places) {
        const __m128i atK = _mm_loadu_si128(reinterpret_cast<const __m128i *>(hay + at + k));
        const __m128i atJ = _mm_loadu_si128(reinterpret_cast<const __m128i *>(hay + at + j));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(atK, wantK), _mm_cmpeq_epi8(atJ, wantJ))));
        const size_t block = at;
        at += 16;
        for (; mask; mask &= mask - 1) {
            const size_t start = block + size_t(std::countr_zero(mask));
            if (std::memcmp(hay + start, want, length) == 0) {
                found(start);
                break;
            }
        }
    }
#endif
    while (at < places) {
        if (hay[at + k] == want[k] && std::memcmp(hay + at, want, length) == 0)
            found(at);
        else
            ++at;
    }
}

} // namespace

// The distinct texts are scanned on every core, each thread taking the next
// part nobody has taken; then the rows showing a text that matched are listed
// in table order.
void ChartFilter::scanAll(const Folded &f)
{
    // The two bytes of the needle that occur least (one, if it is one byte long).
    const auto rarer = [&](size_t a, size_t b) {
        return f.byteCount[uchar(m_needle[qsizetype(a)])] < f.byteCount[uchar(m_needle[qsizetype(b)])];
    };
    const size_t length = size_t(m_needle.size());
    size_t k = 0;
    for (size_t i = 1; i < length; ++i) {
        if (rarer(i, k))
            k = i;
    }
    size_t j = k == 0 && length > 1 ? 1 : 0;
    for (size_t i = 0; i < length; ++i) {
        if (i != k && rarer(i, j))
            j = i;
    }
    std::vector<std::vector<int>> found(f.parts.size());
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t p; (p = next.fetch_add(1, std::memory_order_relaxed)) < f.parts.size();)
            scanPart(f.parts[p], m_needle, k, j, int(p) * kPartRows, found[p]);
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < std::min(foldThreads(), int(f.parts.size())); ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread &h : helpers)
        h.join();
    size_t texts = 0;
    for (const Part &part : f.parts)
        texts += part.rowStart.size() - 1;
    m_textBits.assign((texts + 63) / 64, 0);
    size_t matched = 0;
    for (const std::vector<int> &numbers : found) {
        matched += numbers.size();
        for (int t : numbers)
            m_textBits[size_t(t) / 64] |= quint64(1) << (t % 64);
    }
    rowsOfMarkedTexts(f, matched == texts);
}

// Keeps the rows that match still, each distinct text looked at once.
void ChartFilter::narrow(const Folded &f)
{
    const size_t words = (f.parts.size() * size_t(kPartRows) + 63) / 64;
    m_textBits.assign(words, 0);  // looked at
    std::vector<quint64> matches(words, 0);
    std::vector<int> kept;
    kept.reserve(m_rows.size());
    for (int r : m_rows) {
        const quint32 t = f.rowText[m_table->storedIndex(r)];
        const quint64 bit = quint64(1) << (t % 64);
        if (!(m_textBits[t / 64] & bit)) {
            m_textBits[t / 64] |= bit;
            if (textContains(f, t, m_needle))
                matches[t / 64] |= bit;
        }
        if (matches[t / 64] & bit)
            kept.push_back(r);
    }
    m_rows.swap(kept);
}

// The rows whose text is marked in m_textBits (all of them when every text
// is), in table order. The rows' text numbers are read in stored order, one
// after the other; a table in another order is then walked once through its
// order, reading a bit per row (the bits stay in the cache).
void ChartFilter::rowsOfMarkedTexts(const Folded &f, bool all)
{
    const int count = m_table->count();
    m_rows.clear();
    if (all) {
        m_rows.resize(size_t(count));
        std::iota(m_rows.begin(), m_rows.end(), 0);
        return;
    }
    const auto marked = [&](quint32 s) {
        const quint32 t = f.rowText[s];
        return (m_textBits[t / 64] >> (t % 64)) & 1;
    };
    if (m_table->storedInTableOrder()) {
        for (int r = 0; r < count; ++r) {
            if (marked(quint32(r)))
                m_rows.push_back(r);
        }
        return;
    }
    m_storedBits.assign((size_t(count) + 63) / 64, 0);
    size_t found = 0;
    for (quint32 s = 0; s < quint32(count); ++s) {
        if (marked(s)) {
            m_storedBits[s / 64] |= quint64(1) << (s % 64);
            ++found;
        }
    }
    m_rows.reserve(found);
    for (int r = 0; r < count && m_rows.size() < found; ++r) {
        const quint32 s = m_table->storedIndex(r);
        if ((m_storedBits[s / 64] >> (s % 64)) & 1)
            m_rows.push_back(r);
    }
}

namespace ChartTreeRows {

std::vector<quint8> keptNodes(const ChartTree &tree, const std::vector<int> &rows)
{
    std::vector<quint8> kept(size_t(tree.nodeCount()), 0);
    if (tree.isEmpty() || !tree.table())
        return kept;
    const int rowCount = tree.table()->count();
    const int firstLeaf = tree.nodeCount() - rowCount;
    for (int row : rows) {
        if (row < 0 || row >= rowCount)
            continue;
        for (int node = firstLeaf + row; node >= 0 && !kept[size_t(node)]; node = tree.parent(node))
            kept[size_t(node)] = 1;
    }
    return kept;
}

Span rowsUnder(const ChartTree &tree, int node)
{
    if (node < 0 || node >= tree.nodeCount())
        return {};
    int last = node;
    while (!tree.isLeaf(last) && tree.childCount(last) > 0)
        last = tree.child(last, tree.childCount(last) - 1);
    return {tree.firstRow(node), tree.firstRow(last)};
}

} // namespace ChartTreeRows
