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
    buildHaystack();
    if (narrows)
        narrow();
    else
        scanAll();
    return m_rows;
}

void ChartFilter::buildHaystack()
{
    if (!m_rowStart.empty() || !m_table)
        return;
    const ChartTable &t = *m_table;
    const int count = t.count();
    m_rowStart.reserve(size_t(count) + 1);
    qsizetype size = 0;
    for (int r = 0; r < count; ++r) {
        for (TextField f : searchedFields())
            size += t.utf8(r, f).size() + 1;
    }
    m_haystack.reserve(size + 16);
    for (int r = 0; r < count; ++r) {
        m_rowStart.push_back(quint64(m_haystack.size()));
        for (TextField f : searchedFields()) {
            const QByteArrayView v = t.utf8(r, f);
            const qsizetype at = m_haystack.size();
            m_haystack.append(v.data(), v.size());
            bool ascii = true;
            for (qsizetype i = at; i < m_haystack.size(); ++i) {
                char &c = m_haystack.data()[i];
                if (uchar(c) >= 0x80)
                    ascii = false;
                else if (c >= 'A' && c <= 'Z')
                    c = char(c + ('a' - 'A'));
            }
            if (!ascii) {
                m_haystack.truncate(at);
                m_haystack.append(fold(v));
            }
            m_haystack.append('\n');
        }
    }
    m_rowStart.push_back(quint64(m_haystack.size()));
}

void ChartFilter::scanAll()
{
    m_rows.clear();
    const char *hay = m_haystack.constData();
    const size_t total = size_t(m_haystack.size());
    size_t at = 0;
    while (at < total) {
        const void *hit = memmem(hay + at, total - at, m_needle.constData(), size_t(m_needle.size()));
        if (!hit)
            break;
        const quint64 pos = quint64(static_cast<const char *>(hit) - hay);
        const auto next = std::upper_bound(m_rowStart.begin(), m_rowStart.end(), pos);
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
