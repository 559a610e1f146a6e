/*
 * Proxies a ChartTreeModel, accepting only the nodes marked by ChartTreeRows::keptNodes for the
 * current ChartFilter rows. A reset of the source model rebuilds the filter over the new table and
 * reapplies the previous text.
 */
#include "viewer/ChartFilterModel.h"

#include "viewer/ChartTreeModel.h"

ChartFilterModel::ChartFilterModel(ChartTreeModel *source, QObject *parent)
    : QSortFilterProxyModel(parent), m_source(source)
{
    // Filtering reruns only when setFilterText invalidates it, not on each source change.
    setDynamicSortFilter(false);
    setSourceModel(source);
    connect(source, &QAbstractItemModel::modelReset, this, &ChartFilterModel::treeReplaced);
    treeReplaced();
}

void ChartFilterModel::treeReplaced()
{
    const QString text = m_filter.text();
    m_filter = ChartFilter(m_source->tree().table());
    m_kept.clear();
    if (!text.trimmed().isEmpty())
        setFilterText(text);
}

int ChartFilterModel::setFilterText(const QString &text)
{
    m_filter.setText(text);
    if (m_filter.isActive())
        m_kept = ChartTreeRows::keptNodes(m_source->tree(), m_filter.rows());
    else
        m_kept.clear();
    invalidateRowsFilter();
    return chartCount();
}

int ChartFilterModel::chartCount() const
{
    const ChartTree &tree = m_source->tree();
    if (tree.isEmpty() || !tree.table())
        return 0;
    return m_filter.isActive() ? m_filter.matchCount() : tree.table()->count();
}

bool ChartFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (!m_filter.isActive())
        return true;
    const int node = ChartTreeModel::nodeOf(m_source->index(sourceRow, 0, sourceParent));
    return node >= 0 && size_t(node) < m_kept.size() && m_kept[size_t(node)];
}
