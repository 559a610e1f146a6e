#pragma once
// Shows a chart tree model with only the nodes a ChartFilter keeps: charts that
// match and the group and day nodes above them. While the filter is not active
// every node shows.
#include "viewer/ChartFilter.h"

#include <QSortFilterProxyModel>
#include <vector>

class ChartTreeModel;

class ChartFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit ChartFilterModel(ChartTreeModel *source, QObject *parent = nullptr);

    // Filters by text (see ChartFilter); returns the number of charts shown.
    int setFilterText(const QString &text);
    QString filterText() const { return m_filter.text(); }
    bool isFiltering() const { return m_filter.isActive(); }
    // Charts shown: every chart while not filtering.
    int chartCount() const;
    // The rows shown, in table order.
    const std::vector<int> &shownRows() const { return m_filter.rows(); }

    ChartTreeModel *chartModel() const { return m_source; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    void treeReplaced();

    ChartTreeModel *m_source;
    ChartFilter m_filter;
    std::vector<quint8> m_kept;
};
