#include "tree/ChartFilter.h"

#include <algorithm>
#include <cstring>
#include <future>
#include <thread>

// The folded fields, made by a worker thread or by the first search.
struct ChartFilter::Folding {
    std::atomic<bool> cancelled{false};
    std::promise<void> done;
    std::shared_future<void> ready = done.get_future().share();
    Folded result;
};

ChartFilter::ChartFilter(ChartTablePtr table) : m_table(std::move(table))
{
    setText(QString());
}

// A worker still folding for this filter stops at its next check.
ChartFilter::~ChartFilter()
{
    if (m_folding)
        m_folding->cancelled = true;
}

ChartFilter &ChartFilter::operator=(ChartFilter &&other) noexcept
{
    if (this != &other) {
        if (m_folding)
            m_folding->cancelled = true;
        m_table = std::move(other.m_table);
        m_text = std::move(other.m_text);
        m_needle = std::move(other.m_needle);
        m_folding = std::move(other.m_folding);
        m_rows = std::move(other.m_rows);
    }
    return *this;
}

void ChartFilter::foldInBackground()
{
    if (m_folding || !m_table || m_table->count() == 0)
        return;
    m_folding = std::make_shared<Folding>();
    // The worker holds the table and the job, so either may outlive this filter.
    std::thread([job = m_folding, table = m_table] {
        job->result = foldTable(*table, &job->cancelled);
        job->done.set_value();
    }).detach();
}

const ChartFilter::Folded &ChartFilter::folded()
{
    if (!m_folding) {
        m_folding = std::make_shared<Folding>();
        m_folding->result = foldTable(*m_table);
        m_folding->done.set_value();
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
    static const std::vector<TextField> fields = {
        TextField::MeterID,      TextField::WellID,      TextField::LSD,        TextField::FieldName,
        TextField::Description,  TextField::BatteryName, TextField::BatteryCode, TextField::PoolName,
        TextField::PoolCode,     TextField::FieldCode,   TextField::GroupNumber, TextField::SystemCode,
        TextField::OperatorCode, TextField::GLCode,
    };
    return fields;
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
    if (narrows)
        narrow(f);
    else
        scanAll(f);
    return m_rows;
}

// One pass over the bytes: ASCII is lowered and counted as it is copied.
ChartFilter::Folded ChartFilter::foldTable(const ChartTable &t, const std::atomic<bool> *cancelled)
{
    const auto stop = [cancelled](int r) { return cancelled && (r & 0xfff) == 0 && cancelled->load(); };
    Folded folded;
    QByteArray &haystack = folded.haystack;
    std::vector<quint64> &rowStart = folded.rowStart;
    std::array<quint64, 256> &counts = folded.byteCount;
    const int count = t.count();
    const std::vector<TextField> &fields = searchedFields();
    // The fields as written give the size; folding keeps ASCII's size and
    // changes other text's by a little, which grows the buffer when needed.
    qsizetype size = 0;
    for (int r = 0; r < count; ++r) {
        for (TextField f : fields)
            size += t.utf8(r, f).size() + 1;
    }
    haystack.resize(size);
    rowStart.resize(size_t(count) + 1);
    qsizetype at = 0;
    for (int r = 0; r < count; ++r) {
        if (stop(r))
            return {};
        rowStart[size_t(r)] = quint64(at);
        for (TextField f : fields) {
            const QByteArrayView v = t.utf8(r, f);
            char *out = haystack.data() + at;
            qsizetype done = 0;
            for (; done < v.size(); ++done) {
                const char c = v[done];
                if (uchar(c) >= 0x80)
                    break;
                const char lower = (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
                out[done] = lower;
                ++counts[uchar(lower)];
            }
            if (done < v.size()) {  // not ASCII: folded whole, in place of the bytes counted
                for (qsizetype i = 0; i < done; ++i)
                    --counts[uchar(out[i])];
                const QByteArray text = fold(v);
                if (at + text.size() + 1 > haystack.size())
                    haystack.resize(std::max(haystack.size() * 2, at + text.size() + 1));
                out = haystack.data() + at;
                std::copy(text.begin(), text.end(), out);
                for (char c : text)
                    ++counts[uchar(c)];
                done = text.size();
            }
            at += done;
            if (at + 1 > haystack.size())
                haystack.resize(haystack.size() * 2 + 1);
            haystack[at++] = '\n';
            ++counts[uchar('\n')];
        }
    }
    haystack.resize(at);
    rowStart[size_t(count)] = quint64(at);
    return folded;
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
