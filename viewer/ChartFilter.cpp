/*
 * Finds the table rows whose searched fields contain a text, ignoring case, and maps rows to tree
 * nodes and row spans. On the first non-empty search, every row's searched fields are folded into
 * one byte buffer, each field followed by a line break, with each row's start offset; a
 * ChartFilter builds this buffer once. Later searches scan the whole buffer, or recheck only the
 * rows already found. Results are row numbers in ascending order.
 */
#include "viewer/ChartFilter.h"

#include <algorithm>
#include <cstring>

ChartFilter::ChartFilter(ChartTablePtr table) : m_table(std::move(table))
{
    setText(QString());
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
    // ASCII is lowercased byte by byte and anything else goes through Unicode case folding, so
    // "D17" and "d17" fold alike.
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
    // Worked out before m_needle is replaced. A needle that contains the previous one can only
    // match rows the previous one matched, so "d1" then "d17" rechecks just those rows.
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
    // Fields are separated by line breaks in the buffer, so a needle holding one could match
    // across two fields.
    if (m_needle.contains('\n')) {  // no field holds a line break of the search
        m_rows.clear();
        return m_rows;
    }
    buildHaystack();
    if (narrows)
        narrow();
    else
        scanAll();
    return m_rows;
}

namespace {

bool isAscii(QByteArrayView v)
{
    return std::all_of(v.begin(), v.end(), [](char c) { return uchar(c) < 0x80; });
}

} // namespace

// Two passes: the exact size, then the folded text written in place.
void ChartFilter::buildHaystack()
{
    if (!m_rowStart.empty() || !m_table)
        return;
    const ChartTable &t = *m_table;
    const int count = t.count();
    const std::vector<TextField> &fields = searchedFields();
    qsizetype size = 0;
    for (int r = 0; r < count; ++r) {
        for (TextField f : fields) {
            const QByteArrayView v = t.utf8(r, f);
            // The first pass sizes the buffer exactly, with one byte per field for its line break,
            // so the second pass writes through a raw pointer without growing it.
            size += (isAscii(v) ? v.size() : fold(v).size()) + 1;
        }
    }
    m_haystack.reserve(size);
    m_haystack.resize(size);
    // The extra entry holds the end of the last row, so row r spans rowStart[r] to rowStart[r+1].
    m_rowStart.resize(size_t(count) + 1);
    char *out = m_haystack.data();
    char *const begin = out;
    for (int r = 0; r < count; ++r) {
        m_rowStart[size_t(r)] = quint64(out - begin);
        for (TextField f : fields) {
            const QByteArrayView v = t.utf8(r, f);
            if (isAscii(v)) {
                for (char c : v)
                    *out++ = (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
            } else {
                const QByteArray folded = fold(v);
                out = std::copy(folded.begin(), folded.end(), out);
            }
            *out++ = '\n';
        }
    }
    m_rowStart[size_t(count)] = quint64(out - begin);
    m_byteCount.fill(0);
    for (char c : std::as_const(m_haystack))
        ++m_byteCount[uchar(c)];
}

// Looks for the needle's rarest byte with memchr, then compares the whole needle.
void ChartFilter::scanAll()
{
    m_rows.clear();
    const char *hay = m_haystack.constData();
    const size_t total = size_t(m_haystack.size());
    const size_t length = size_t(m_needle.size());
    size_t k = 0;
    // k is the needle position whose byte is least frequent in the buffer, so memchr stops on as
    // few false candidates as possible.
    for (size_t i = 1; i < length; ++i) {
        if (m_byteCount[uchar(m_needle[qsizetype(i)])] < m_byteCount[uchar(m_needle[qsizetype(k)])])
            k = i;
    }
    const char key = m_needle[qsizetype(k)];
    size_t at = 0;
    while (at + length <= total) {
        // The search starts k bytes in and covers only positions where a whole needle still fits
        // before total.
        const void *hit = std::memchr(hay + at + k, key, total - at - length + 1);
        if (!hit)
            break;
        const size_t start = size_t(static_cast<const char *>(hit) - hay) - k;
        if (std::memcmp(hay + start, m_needle.constData(), length) != 0) {
            at = start + 1;
            continue;
        }
        // upper_bound finds the row holding the match: starts {0, 40, 90} and a match at 55 give
        // index 2, so row 1; the scan then jumps to 90, so each row is added once.
        const auto next = std::upper_bound(m_rowStart.begin(), m_rowStart.end(), quint64(start));
        m_rows.push_back(int(next - m_rowStart.begin()) - 1);
        at = size_t(*next);
    }
}

void ChartFilter::narrow()
{
    const char *hay = m_haystack.constData();
    std::vector<int> kept;
    kept.reserve(m_rows.size());
    for (int r : m_rows) {
        const quint64 from = m_rowStart[size_t(r)];
        const size_t length = size_t(m_rowStart[size_t(r) + 1] - from);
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
        // The walk up stops at a node already marked, whose ancestors are marked too, so each node
        // is set at most once.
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
    // The last row under a node is the first row of its deepest last descendant, reached by
    // following last children.
    while (!tree.isLeaf(last) && tree.childCount(last) > 0)
        last = tree.child(last, tree.childCount(last) - 1);
    return {tree.firstRow(node), tree.firstRow(last)};
}

} // namespace ChartTreeRows
