#pragma once
// The month at a glance: for the groups of one tree level (or for each meter),
// one row with a cell per day of the month saying whether the day is covered,
// a gap, or covered by an incomplete chart, and the row's counts. Built once
// from the chart table and its tree; the overview window only shows it.
#include "glance/Coverage.h"
#include "tree/ChartTree.h"

#include <QString>
#include <vector>

namespace Glance {

// The table rows [first, end) a tree node covers.
struct RowRun {
    int first = 0;
    int end = 0;
};
RowRun rowRun(const ChartTree &tree, int node);
// Group nodes are numbered level by level (children after their parent, the
// days after every key level, the leaves last): the first group node of level
// or a deeper one.
int firstGroupAt(const ChartTree &tree, ChartTree::Level level);
// Calls each(node, run) for the day nodes [first, end) in order: consecutive
// nodes, whose charts are consecutive rows.
template<class Each>
void forEachDay(const ChartTree &tree, int first, int end, Each &&each)
{
    if (first >= end)
        return;
    const int rows = tree.table()->count();
    const int groups = tree.nodeCount() - rows;
    for (int node = first, row = tree.firstRow(first); node < end; ++node) {
        const int dayEnd = node + 1 < groups ? tree.firstRow(node + 1) : rows;
        each(node, RowRun{row, dayEnd});
        row = dayEnd;
    }
}

// Per chart of the table: the stretch it covers and why it is incomplete.
struct ChartFacts {
    std::vector<Coverage::Span> span;  // from == to: undated
    std::vector<quint8> reasons;       // Coverage::Reason flags
    std::vector<int> meter;            // the meter id's number: rows of one meter share it
    int incompleteCount = 0;
    // The facts but what the Images folder lacks (see addImageReasons).
    static ChartFacts build(const ChartTable &table);
    // Adds what the Images folder lacks of each chart that names an image.
    void addImageReasons(const ChartTable &table, const Coverage::FolderNames &images);
    bool dated(int row) const { return span[size_t(row)].to > span[size_t(row)].from; }
};

struct OverviewRow {
    int node = -1;            // the group node in the tree
    QString label;            // the group's text (and the meter, per meter)
    QString meter;            // per meter: the meter id
    RowRun rows;              // the group's table rows
    std::vector<quint8> day;  // Coverage::DayState per day of the month
    int charts = 0;
    int gapDays = 0;
    int incomplete = 0;
};

struct MonthOverview {
    Coverage::MonthRange month;
    int level = 1;  // 1..keyCount: that key level; keyCount + 1: each meter
    std::vector<OverviewRow> rows;

    static MonthOverview build(const ChartTree &tree, const ChartFacts &facts, const Coverage::MonthRange &month,
                               int level);
    // The charts of a row that cover a day (table rows, in table order).
    std::vector<int> chartsOnDay(const ChartTree &tree, const ChartFacts &facts, int rowIndex, int day) const;
    // The chart a click on a day cell selects: the first put on that day, else
    // the first covering it, else the
    // last chart before it, else the row's first chart; -1 when none.
    int chartForDay(const ChartTree &tree, const ChartFacts &facts, int rowIndex, int day) const;
};

// The month a viewer shows: by its folder name, else the month most of its
// charts were put on.
Coverage::MonthRange monthOf(const QString &monthName, const ChartFacts &facts);

// Gap days and incomplete charts of every group node (client, key levels),
// for the tree's mark; day nodes count incomplete charts only.
struct NodeCompleteness {
    int gapDays = 0;
    int incomplete = 0;
};
std::vector<NodeCompleteness> treeCompleteness(const ChartTree &tree, const ChartFacts &facts,
                                               const Coverage::MonthRange &month);

} // namespace Glance
