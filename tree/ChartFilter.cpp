#include "tree/ChartFilter.h"

#include <algorithm>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

// The folded fields, made by a worker thread or by the first search.
struct ChartFilter::Folding {
    std::atomic<bool> cancelled{false};
    std::promise<void> done;
    std::shared_future<void> ready = done.get_future().share();
    Folded result;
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
    auto job = std::make_shared<Folding>();
    // The worker holds the table and the job, so either may outlive the filters.
    std::thread([job, table, threads] {
        job->result = foldTable(*table, &job->cancelled, threads);
        job->done.set_value();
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

const ChartFilter::Folded &ChartFilter::folded()
{
    if (!m_folding) {
        foldInBackground();
        m_folding->ready.wait();
    }
    m_folding->ready.wait();
    return m_folding->result;
}

size_t ChartFilter::memoryUsed() const
{
    if (!m_folding || m_folding->ready.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return 0;
    const Folded &f = m_folding->result;
    return size_t(f.haystack.capacity()) + f.rowStart.capacity() * sizeof(quint64);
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
    if (m_needle.contains('\n')) {  // no field holds a line break of the search
        m_rows.clear();
        return m_rows;
    }
    const Folded &f = folded();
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

// Appends the searched fields of row r, folded, each followed by '\n', at
// `at` in haystack (grown when folding made the text longer); counts the bytes
// into counts unless null.
void foldRow(const ChartTable &t, int r, QByteArray &haystack, qsizetype &at, std::array<quint64, 256> *counts)
{
    for (TextField f : ChartFilter::searchedFields()) {
        const QByteArrayView v = t.utf8(r, f);
        char *out = haystack.data() + at;
        qsizetype done = 0;
        for (; done < v.size(); ++done) {
            const char c = v[done];
            if (uchar(c) >= 0x80)
                break;
            out[done] = (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
        }
        if (done < v.size()) {  // not ASCII: folded whole
            const QByteArray text = ChartFilter::fold(v);
            if (at + text.size() + 1 > haystack.size())
                haystack.resize(std::max(haystack.size() * 2, at + text.size() + 1));
            out = haystack.data() + at;
            std::copy(text.begin(), text.end(), out);
            done = text.size();
        }
        if (at + done + 1 > haystack.size()) {
            haystack.resize(haystack.size() * 2 + 1);
            out = haystack.data() + at;
        }
        out[done] = '\n';
        if (counts) {
            for (qsizetype i = 0; i <= done; ++i)
                ++(*counts)[uchar(out[i])];
        }
        at += done + 1;
    }
}

} // namespace

namespace {

// Folds rows [from, to): one pass over their bytes, ASCII lowered as it is
// copied. rowStart is relative to the part.
ChartFilter::Folded foldRows(const ChartTable &t, int from, int to, const std::atomic<bool> *cancelled)
{
    const auto stop = [cancelled](int r) { return cancelled && (r & 0xfff) == 0 && cancelled->load(); };
    ChartFilter::Folded folded;
    QByteArray &haystack = folded.haystack;
    std::vector<quint64> &rowStart = folded.rowStart;
    const std::vector<TextField> &fields = ChartFilter::searchedFields();
    // The fields as written give the size; folding keeps ASCII's size and
    // changes other text's by a little, which grows the buffer when needed.
    qsizetype size = 0;
    for (int r = from; r < to; ++r) {
        for (TextField f : fields)
            size += t.utf8(r, f).size() + 1;
    }
    haystack.resize(size);
    rowStart.resize(size_t(to - from) + 1);
    qsizetype at = 0;
    const int countEvery = t.count() <= kCountAllUpTo ? 1 : 16;
    for (int r = from; r < to; ++r) {
        if (stop(r))
            return {};
        rowStart[size_t(r - from)] = quint64(at);
        foldRow(t, r, haystack, at, r % countEvery == 0 ? &folded.byteCount : nullptr);
    }
    haystack.resize(at);
    rowStart[size_t(to - from)] = quint64(at);
    return folded;
}

} // namespace

// The rows in parts, one thread each, joined in order into one buffer.
ChartFilter::Folded ChartFilter::foldTable(const ChartTable &t, const std::atomic<bool> *cancelled, int threads)
{
    const int count = t.count();
    const int parts = std::clamp(std::min(threads, count / 50000), 1, 8);
    std::vector<Folded> folded(static_cast<size_t>(parts));
    const auto part = [&](int p) {
        folded[size_t(p)] = foldRows(t, int(qint64(count) * p / parts), int(qint64(count) * (p + 1) / parts), cancelled);
    };
    std::vector<std::thread> helpers;
    for (int p = 1; p < parts; ++p)
        helpers.emplace_back(part, p);
    part(0);
    for (std::thread &h : helpers)
        h.join();
    if (cancelled && cancelled->load())
        return {};
    Folded joined = std::move(folded[0]);
    for (size_t p = 1; p < folded.size(); ++p) {
        const quint64 base = quint64(joined.haystack.size());
        joined.haystack.append(folded[p].haystack);
        folded[p].haystack = QByteArray();
        joined.rowStart.pop_back();
        for (quint64 start : folded[p].rowStart)
            joined.rowStart.push_back(base + start);
        for (size_t b = 0; b < 256; ++b)
            joined.byteCount[b] += folded[p].byteCount[b];
    }
    return joined;
}

// Looks for the needle's rarest byte with memchr, then compares the whole needle.
void ChartFilter::scanAll(const Folded &f)
{
    m_rows.clear();
    const char *hay = f.haystack.constData();
    const size_t total = size_t(f.haystack.size());
    const size_t length = size_t(m_needle.size());
    size_t k = 0;
    for (size_t i = 1; i < length; ++i) {
        if (f.byteCount[uchar(m_needle[qsizetype(i)])] < f.byteCount[uchar(m_needle[qsizetype(k)])])
            k = i;
    }
    const char key = m_needle[qsizetype(k)];
    size_t at = 0;
    while (at + length <= total) {
        const void *hit = std::memchr(hay + at + k, key, total - at - length + 1);
        if (!hit)
            break;
        const size_t start = size_t(static_cast<const char *>(hit) - hay) - k;
        if (std::memcmp(hay + start, m_needle.constData(), length) != 0) {
            at = start + 1;
            continue;
        }
        // Matches come in order: search forward from the last matching row.
        auto from = f.rowStart.begin() + (m_rows.empty() ? 0 : m_rows.back() + 1);
        size_t step = 1;
        auto to = from;
        while (to != f.rowStart.end() && *to <= quint64(start)) {
            from = to;
            to = size_t(f.rowStart.end() - to) > step ? to + qsizetype(step) : f.rowStart.end();
            step *= 2;
        }
        const auto next = std::upper_bound(from, to, quint64(start));
        m_rows.push_back(int(next - f.rowStart.begin()) - 1);
        at = size_t(*next);
    }
}

void ChartFilter::narrow(const Folded &f)
{
    const char *hay = f.haystack.constData();
    std::vector<int> kept;
    kept.reserve(m_rows.size());
    for (int r : m_rows) {
        const quint64 from = f.rowStart[size_t(r)];
        const size_t length = size_t(f.rowStart[size_t(r) + 1] - from);
        if (memmem(hay + from, length, m_needle.constData(), size_t(m_needle.size())))
            kept.push_back(r);
    }
    m_rows.swap(kept);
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
