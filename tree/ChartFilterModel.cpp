/*
 * Shows the chart tree of a ChartTreeModel with only the nodes that keep a chart the rows a
 * ChartFilter finds for its text, narrowed to an optional sorted row limit. Each proxy index
 * carries the tree's node number as its internal id, so mapping to and from the source goes
 * through that number. rebuild derives the shown rows, a bit per table row and an empty cache of
 * shown group children; every query after it relies on the tree's numbering, where the last nodes
 * are the leaves, one per table row in order, and each node covers a run of rows. A source reset
 * builds a new filter on the new table, and refilter applies a text or limit change as a layout
 * change that carries persistent indexes along.
 */
#include "tree/ChartFilterModel.h"

#include "tree/ChartTreeModel.h"

#include <algorithm>
#include <climits>
#include <iterator>

ChartFilterModel::ChartFilterModel(ChartTreeModel *source, QObject *parent)
    : QAbstractProxyModel(parent), m_source(source)
{
    QAbstractProxyModel::setSourceModel(source);
    // The reset is bracketed around treeReplaced, so views never query this model while the filter
    // still holds the old table.
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, &ChartFilterModel::beginResetModel);
    connect(source, &QAbstractItemModel::modelReset, this, [this] {
        treeReplaced();
        endResetModel();
    });
    // Also runs on construction, so a model made over a loaded tree filters at once.
    treeReplaced();
}

// A new tree keeps the text; its fields are folded on a worker thread at once.
void ChartFilterModel::treeReplaced()
{
    const QString text = m_filter.text();
    // The old filter's rows index the old table and cannot be reused.
    m_filter = ChartFilter(m_source->tree().table());
    m_filter.foldInBackground();
    // Folding has only just started in the background, so this search folds whatever no worker has
    // taken yet.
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
    // Proxy rows shift once the change is applied, so each persistent index is first reduced to
    // its node number.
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
        // A node no longer shown gets an invalid index, and its column is kept.
        after.append(isShown(node) ? createIndex(positionOf(node), before[qsizetype(i)].column(), quintptr(node))
                                   : QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged();
    return chartCount();
}

void ChartFilterModel::rebuild()
{
    const ChartTree &tree = m_source->tree();
    m_limitedRows.clear();
    if (m_limit) {
        const int rowCount = tree.table() ? tree.table()->count() : 0;
        // m_limit is taken as sorted: the upper bound drops limit rows past the table's end before
        // intersecting with the filter's sorted rows.
        std::set_intersection(m_filter.rows().begin(), m_filter.rows().end(), m_limit->begin(),
                              std::upper_bound(m_limit->begin(), m_limit->end(), rowCount - 1),
                              std::back_inserter(m_limitedRows));
    }
    // A text every chart matches, with no limit, keeps the whole tree: the
    // tree's own shape, at no cost per node.
    m_keepsAll = !m_limit
                 && (!m_filter.isActive() || !tree.table() || m_filter.matchCount() == tree.table()->count());
    // Cached children belong to the previous set of rows.
    m_groupChildren.clear();
    m_shownRowBits.setSize(0);
    m_firstDay = m_firstLeaf = 0;
    if (m_keepsAll || tree.isEmpty())
        return;
    const int rowCount = tree.table()->count();
    // Leaves are the last rowCount nodes, so row r is node m_firstLeaf + r; with 100 nodes and 80
    // rows, row 0 is node 20.
    m_firstLeaf = tree.nodeCount() - rowCount;
    // With no rows there is no first leaf to ask about, so the value just stays at m_firstLeaf.
    m_firstDay = rowCount > 0 ? tree.parent(m_firstLeaf) : m_firstLeaf;
    m_shownRowBits.resize((size_t(rowCount) + 63) / 64);
    // Bit row % 64 of word row / 64 marks a shown row; row 70 sets bit 6 of word 1.
    for (int row : shownRows())
        m_shownRowBits[size_t(row) / 64] |= quint64(1) << (row % 64);
}

// A node covers a run of rows, and the rows shown are in table order: those
// under it are one range of them.
std::pair<size_t, size_t> ChartFilterModel::shownRowsUnder(int node) const
{
    const ChartTreeRows::Span span = ChartTreeRows::rowsUnder(m_source->tree(), node);
    const std::vector<int> &rows = shownRows();
    // Both searches are binary, which needs the shown rows in ascending table order.
    const auto from = std::lower_bound(rows.begin(), rows.end(), span.first);
    const auto to = std::upper_bound(from, rows.end(), span.last);
    return {size_t(from - rows.begin()), size_t(to - rows.begin())};
}

// The children of a group (or the root) that keep a row shown, in order:
// each child covers the rows from its first to the next child's first.
const std::vector<int> &ChartFilterModel::shownGroupChildren(int node) const
{
    const auto known = m_groupChildren.find(node);
    if (known != m_groupChildren.end())
        return known->second;
    const ChartTree &tree = m_source->tree();
    const std::vector<int> &rows = shownRows();
    std::vector<int> shown;
    const int count = tree.childCount(node);
    const auto [from, to] = shownRowsUnder(node);
    auto at = rows.begin() + qsizetype(from);
    const auto end = rows.begin() + qsizetype(to);
    for (int i = 0; i < count && at != end; ++i) {
        const int child = tree.child(node, i);
        // The node after child is read as the next child, whose first row ends child's run; the
        // last child runs to the end.
        const int next = i + 1 < count ? tree.firstRow(child + 1) : INT_MAX;
        if (*at < next) {
            shown.push_back(child);
            // Skips the shown rows of this child; with shown rows {3, 7, 20} and children starting
            // at rows 0, 6 and 10, each child keeps one row and all three are listed.
            at = std::lower_bound(at, end, next);
        }
    }
    return m_groupChildren.emplace(node, std::move(shown)).first->second;
}

int ChartFilterModel::chartCount() const
{
    const ChartTree &tree = m_source->tree();
    if (tree.isEmpty() || !tree.table())
        return 0;
    // With no filtering, every chart of the table counts.
    return isFiltering() ? int(shownRows().size()) : tree.table()->count();
}

bool ChartFilterModel::isShown(int node) const
{
    if (node < 0 || node >= m_source->tree().nodeCount())
        return false;
    if (m_keepsAll)
        return true;
    // A leaf reads its own row bit; a group or day checks whether any row in its span is shown.
    if (node >= m_firstLeaf) {
        const size_t row = size_t(node - m_firstLeaf);
        return (m_shownRowBits[row / 64] >> (row % 64)) & 1;
    }
    const ChartTreeRows::Span span = ChartTreeRows::rowsUnder(m_source->tree(), node);
    return anyRowShown(span.first, span.last);
}

// Whether a row of [first, last] shows: the bits of those rows, a word at a
// time (a node's rows are a run of the table).
bool ChartFilterModel::anyRowShown(int first, int last) const
{
    if (first > last)
        return false;
    const size_t from = size_t(first) / 64;
    const size_t to = size_t(last) / 64;
    // For first = 70 and last = 130, head keeps bits 6 and up of word 1 and tail keeps bits 0 to 2
    // of word 2.
    const quint64 head = ~quint64(0) << (first % 64);
    const quint64 tail = ~quint64(0) >> (63 - last % 64);
    if (from == to)
        return m_shownRowBits[from] & head & tail;
    if (m_shownRowBits[from] & head)
        return true;
    for (size_t w = from + 1; w < to; ++w) {
        if (m_shownRowBits[w])
            return true;
    }
    return m_shownRowBits[to] & tail;
}

int ChartFilterModel::shownChildCount(int node) const
{
    // When everything is kept, the tree itself answers with no cached lists.
    if (m_keepsAll)
        return m_source->tree().childCount(node);
    if (node >= m_firstLeaf)
        return 0;
    // A day's children are leaves, so its shown children are exactly the shown rows in its span,
    // counted without a cache.
    if (isDay(node)) {
        const auto [from, to] = shownRowsUnder(node);
        return int(to - from);
    }
    return int(shownGroupChildren(node).size());
}

int ChartFilterModel::shownChild(int node, int i) const
{
    if (m_keepsAll)
        return m_source->tree().child(node, i);
    // The i-th shown row under the day, turned back into its leaf node.
    if (isDay(node))
        return m_firstLeaf + shownRows()[shownRowsUnder(node).first + size_t(i)];
    return shownGroupChildren(node)[size_t(i)];
}

int ChartFilterModel::positionOf(int node) const
{
    const ChartTree &tree = m_source->tree();
    if (m_keepsAll)
        return tree.indexInParent(node);
    const int parent = tree.parent(node);
    if (parent < 0)
        return 0;
    // A leaf's position is its rank among the shown rows minus the rank of its day's first shown
    // row.
    if (node >= m_firstLeaf) {
        const std::vector<int> &rows = shownRows();
        const auto at = std::lower_bound(rows.begin(), rows.end(), node - m_firstLeaf);
        return int(size_t(at - rows.begin()) - shownRowsUnder(parent).first);
    }
    const std::vector<int> &siblings = shownGroupChildren(parent);
    // Shown children are kept in ascending node order, so a binary search finds the node's place.
    return int(std::lower_bound(siblings.begin(), siblings.end(), node) - siblings.begin());
}

QModelIndex ChartFilterModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return row == 0 && isShown(0) ? createIndex(0, 0, quintptr(0)) : QModelIndex();
    if (parent.model() != this || parent.column() != 0)
        return {};
    // The parent's internal id is its node number.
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
    // The parent's row in the proxy is found from its place among its own shown siblings.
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

// The view asks this of every child of an open node: a group or day that
// shows keeps a chart, so a child that shows, without listing them.
bool ChartFilterModel::hasChildren(const QModelIndex &parent) const
{
    if (!parent.isValid() || m_keepsAll)
        return rowCount(parent) > 0;
    if (parent.model() != this || parent.column() != 0)
        return false;
    const int p = ChartTreeModel::nodeOf(parent);
    // A shown group or day keeps at least one shown row, so it has a child; a leaf has none.
    return p < m_firstLeaf && isShown(p);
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
    // A source node that is filtered out maps to an invalid index.
    return isShown(node) ? createIndex(positionOf(node), 0, quintptr(node)) : QModelIndex();
}
