#pragma once
// Shows a chart tree model with only the nodes a ChartFilter keeps: charts that
// match and the group and day nodes above them. While the filter is not active
// every node shows. A row limit (the marked charts, say) keeps only its rows,
// together with the text.
//
// The filter runs in the core and the model tells the view in one layout
// change. A new text costs the model nothing per node: which children of a
// node show is worked out when the view first asks about that node (the
// view asks about the nodes it lays out, not the whole tree), from the rows
// shown, which are in table order like the tree's nodes. An index carries its
// node number, as the tree model's do, and persistent indexes (selection,
// expanded nodes) follow their node from one text to the next.
#include "data/LargeArray.h"
#include "tree/ChartFilter.h"

#include <QAbstractProxyModel>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

class ChartTreeModel;

class ChartFilterModel : public QAbstractProxyModel
{
    Q_OBJECT
public:
    explicit ChartFilterModel(ChartTreeModel *source, QObject *parent = nullptr);

    // Filters by text (see ChartFilter); returns the number of charts shown.
    int setFilterText(const QString &text);
    QString filterText() const { return m_filter.text(); }
    // Keeps only these table rows (sorted), with the text; none: no limit.
    // Returns the number of charts shown.
    int setRowLimit(std::optional<std::vector<int>> rows);
    bool hasRowLimit() const { return m_limit.has_value(); }
    bool isFiltering() const { return m_filter.isActive() || m_limit; }
    // Charts shown: every chart while not filtering.
    int chartCount() const;
    // The rows shown, in table order.
    const std::vector<int> &shownRows() const { return m_limit ? m_limitedRows : m_filter.rows(); }
    // Whether a node of the tree shows.
    bool isShown(int node) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override;

private:
    // Runs change and shows its result in one layout change.
    int refilter(const std::function<void()> &change);
    void treeReplaced();
    void rebuild();
    bool isDay(int node) const { return node >= m_firstDay && node < m_firstLeaf; }
    // The rows shown under a node, as a range of shownRows().
    std::pair<size_t, size_t> shownRowsUnder(int node) const;
    bool anyRowShown(int first, int last) const;
    const std::vector<int> &shownGroupChildren(int node) const;
    int shownChildCount(int node) const;
    int shownChild(int node, int i) const;
    int positionOf(int node) const;

    ChartTreeModel *m_source;
    ChartFilter m_filter;
    std::optional<std::vector<int>> m_limit;
    std::vector<int> m_limitedRows;  // the text's rows within the limit
    // While filtering: a bit per row shown, and the shown children of the
    // groups the view asked about (a day's are its rows shown).
    LargeArray<quint64> m_shownRowBits;
    mutable std::unordered_map<int, std::vector<int>> m_groupChildren;
    int m_firstDay = 0;   // the days are the nodes [m_firstDay, m_firstLeaf)
    int m_firstLeaf = 0;
    // Every node shows (not filtering, or every chart matches): the tree's
    // own numbers answer.
    bool m_keepsAll = true;
};
