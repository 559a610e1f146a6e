#include "tree/ChartFilterModel.h"

#include "tree/ChartTreeModel.h"

#include <algorithm>
#include <iterator>

ChartFilterModel::ChartFilterModel(ChartTreeModel *source, QObject *parent)
    : QAbstractProxyModel(parent), m_source(source)
{
    QAbstractProxyModel::setSourceModel(source);
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, &ChartFilterModel::beginResetModel);
    connect(source, &QAbstractItemModel::modelReset, this, [this] {
        treeReplaced();
        endResetModel();
    });
    treeReplaced();
}

// A new tree keeps the text; its fields are folded on a worker thread at once.
void ChartFilterModel::treeReplaced()
{
    const QString text = m_filter.text();
    m_filter = ChartFilter(m_source->tree().table());
    m_filter.foldInBackground();
    m_filter.setText(text);
    rebuild();
}

int ChartFilterModel::setFilterText(const QString &text)
{
    return refilter([this, &text] { m_filter.setText(text); });
}

int ChartFilterModel::setRowLimit(std::optional<std::vector<int>> rows)
{
    return refilter([this, &rows] { m_limit = std::move(rows); });
}

int ChartFilterModel::refilter(const std::function<void()> &change)
{
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    std::vector<int> nodes;
    nodes.reserve(size_t(before.size()));
    for (const QModelIndex &index : before)
        nodes.push_back(ChartTreeModel::nodeOf(index));
    change();
    rebuild();
    QModelIndexList after;
    after.reserve(before.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        const int node = nodes[i];
        after.append(isShown(node) ? createIndex(positionOf(node), before[qsizetype(i)].column(), quintptr(node))
                                   : QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged();
    return chartCount();
}

namespace {

// Sets a to n zeros, keeping its memory for the next key.
template <class T>
void zeroed(LargeArray<T> &a, size_t n)
{
    a.setSize(0);
    a.resize(n);
}

} // namespace

void ChartFilterModel::rebuild()
{
    const ChartTree &tree = m_source->tree();
    m_limitedRows.clear();
    if (m_limit) {
        const int rowCount = tree.table() ? tree.table()->count() : 0;
        std::set_intersection(m_filter.rows().begin(), m_filter.rows().end(), m_limit->begin(),
                              std::upper_bound(m_limit->begin(), m_limit->end(), rowCount - 1),
                              std::back_inserter(m_limitedRows));
    }
    // A text every chart matches, with no limit, keeps the whole tree: the
    // tree's own shape, at no cost per node.
    m_keepsAll = !m_limit
                 && (!m_filter.isActive() || !tree.table() || m_filter.matchCount() == tree.table()->count());
    if (m_keepsAll || tree.isEmpty()) {
        for (auto *a : {&m_position, &m_childStart, &m_childCount, &m_order})
            a->setSize(0);
        m_kept.setSize(0);
        m_shownRowBits.setSize(0);
        m_firstDay = m_firstLeaf = 0;
        return;
    }
    const int rowCount = tree.table()->count();
    m_firstLeaf = tree.nodeCount() - rowCount;
    m_firstDay = rowCount > 0 ? tree.parent(m_firstLeaf) : m_firstLeaf;
    const size_t inner = size_t(m_firstLeaf);
    zeroed(m_kept, inner);
    zeroed(m_childStart, inner);
    zeroed(m_childCount, inner);
    m_position.resize(inner);
    zeroed(m_shownRowBits, (size_t(rowCount) + 63) / 64);
    keepDaysOfRows();
    placeKeptGroups();
}

// The days of the rows shown, and every group above them. The rows are in
// table order, so each day's rows are one run of them.
void ChartFilterModel::keepDaysOfRows()
{
    const ChartTree &tree = m_source->tree();
    const std::vector<int> &rows = shownRows();
    int lastDay = -1;
    for (size_t i = 0; i < rows.size(); ++i) {
        const int row = rows[i];
        m_shownRowBits[size_t(row) / 64] |= quint64(1) << (row % 64);
        const int day = tree.parent(m_firstLeaf + row);
        if (day != lastDay) {
            lastDay = day;
            m_childStart[size_t(day)] = int(i);
            for (int n = day; n >= 0 && !m_kept[size_t(n)]; n = tree.parent(n))
                m_kept[size_t(n)] = 1;
        }
        ++m_childCount[size_t(day)];
    }
}

// The kept groups and days in node order: the tree numbers its nodes level by
// level, each level in its parents' order, so each kept node's kept children
// are a run.
void ChartFilterModel::placeKeptGroups()
{
    const ChartTree &tree = m_source->tree();
    m_order.setSize(0);
    for (int n = 0; n < m_firstLeaf; ++n) {
        if (m_kept[size_t(n)])
            m_order.push_back(n);
    }
    int lastParent = -1;
    int place = 0;
    for (size_t i = 0; i < m_order.size(); ++i) {
        const int node = m_order[i];
        const int parent = tree.parent(node);
        if (parent < 0) {
            m_position[size_t(node)] = 0;
            continue;
        }
        if (parent != lastParent) {
            lastParent = parent;
            place = 0;
            m_childStart[size_t(parent)] = int(i);
        }
        m_position[size_t(node)] = place++;
        ++m_childCount[size_t(parent)];
    }
}

int ChartFilterModel::chartCount() const
{
    const ChartTree &tree = m_source->tree();
    if (tree.isEmpty() || !tree.table())
        return 0;
    return isFiltering() ? int(shownRows().size()) : tree.table()->count();
}

bool ChartFilterModel::isShown(int node) const
{
    if (node < 0 || node >= m_source->tree().nodeCount())
        return false;
    if (m_keepsAll)
        return true;
    if (node < m_firstLeaf)
        return m_kept[size_t(node)];
    const size_t row = size_t(node - m_firstLeaf);
    return (m_shownRowBits[row / 64] >> (row % 64)) & 1;
}

int ChartFilterModel::shownChildCount(int node) const
{
    if (m_keepsAll)
        return m_source->tree().childCount(node);
    return node < m_firstLeaf ? m_childCount[size_t(node)] : 0;
}

int ChartFilterModel::shownChild(int node, int i) const
{
    if (m_keepsAll)
        return m_source->tree().child(node, i);
    const int at = m_childStart[size_t(node)] + i;
    return isDay(node) ? m_firstLeaf + shownRows()[size_t(at)] : m_order[size_t(at)];
}

int ChartFilterModel::positionOf(int node) const
{
    if (m_keepsAll)
        return m_source->tree().indexInParent(node);
    if (node < m_firstLeaf)
        return m_position[size_t(node)];
    const std::vector<int> &rows = shownRows();
    const auto at = std::lower_bound(rows.begin(), rows.end(), node - m_firstLeaf);
    return int(at - rows.begin()) - m_childStart[size_t(m_source->tree().parent(node))];
}

QModelIndex ChartFilterModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return row == 0 && isShown(0) ? createIndex(0, 0, quintptr(0)) : QModelIndex();
    if (parent.model() != this || parent.column() != 0)
        return {};
    const int p = ChartTreeModel::nodeOf(parent);
    if (!isShown(p) || row >= shownChildCount(p))
        return {};
    return createIndex(row, 0, quintptr(shownChild(p, row)));
}

QModelIndex ChartFilterModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.model() != this)
        return {};
    const int p = m_source->tree().parent(ChartTreeModel::nodeOf(child));
    return p < 0 ? QModelIndex() : createIndex(positionOf(p), 0, quintptr(p));
}

int ChartFilterModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return isShown(0) ? 1 : 0;
    if (parent.model() != this || parent.column() != 0)
        return 0;
    const int p = ChartTreeModel::nodeOf(parent);
    return isShown(p) ? shownChildCount(p) : 0;
}

int ChartFilterModel::columnCount(const QModelIndex &) const
{
    return 1;
}

bool ChartFilterModel::hasChildren(const QModelIndex &parent) const
{
    return rowCount(parent) > 0;
}

// An index of another model maps to nothing, never to a wrong node.
QModelIndex ChartFilterModel::mapToSource(const QModelIndex &proxyIndex) const
{
    if (!proxyIndex.isValid() || proxyIndex.model() != this)
        return {};
    return m_source->indexOfNode(ChartTreeModel::nodeOf(proxyIndex));
}

QModelIndex ChartFilterModel::mapFromSource(const QModelIndex &sourceIndex) const
{
    if (!sourceIndex.isValid() || sourceIndex.model() != m_source)
        return {};
    const int node = ChartTreeModel::nodeOf(sourceIndex);
    return isShown(node) ? createIndex(positionOf(node), 0, quintptr(node)) : QModelIndex();
}
