#pragma once
// The totals of every group node of a chart tree (client, key levels, day):
// number of charts, FLOW TIME hours, Volume per VOL UNIT and Energy per ENERGY
// UNIT. Amounts in different units are never added together. Computed once per
// month; asking for a node's totals is a lookup.
#include "tree/ChartTree.h"

#include <QString>
#include <QStringList>
#include <span>
#include <vector>

namespace Glance {

struct UnitAmount {
    QString unit;
    double amount = 0;
    bool operator==(const UnitAmount &) const = default;
};

struct Totals {
    int charts = 0;
    double flowHours = 0;
    std::vector<UnitAmount> volume;  // in order of first appearance
    std::vector<UnitAmount> energy;
    bool operator==(const Totals &) const = default;
    // "12.5 e3m3; 3 mcf" ("" when none).
    static QString amounts(const std::vector<UnitAmount> &list);
    // Lines for a tooltip or status bar.
    QString describe(const QString &separator) const;
};

class GroupTotals
{
public:
    GroupTotals() = default;
    static GroupTotals compute(const ChartTree &tree);
    // The same over some charts only: rows (sorted, table order); the units
    // are those of these charts.
    static GroupTotals compute(const ChartTree &tree, const std::vector<int> &rows);

    bool isEmpty() const { return m_charts.empty(); }
    // The totals of a group node; empty totals for a leaf or an unknown node.
    Totals at(int node) const;
    // Every unit seen, in order of first appearance.
    const QStringList &volumeUnits() const { return m_volumeUnitNames; }
    const QStringList &energyUnits() const { return m_energyUnitNames; }
    // One node's amount in a unit (0 when it has none in it).
    double volumeIn(int node, int unit) const;
    double energyIn(int node, int unit) const;
    int charts(int node) const { return node >= 0 && node < int(m_charts.size()) ? m_charts[size_t(node)] : 0; }
    double flowHours(int node) const { return node >= 0 && node < int(m_flow.size()) ? m_flow[size_t(node)] : 0; }

private:
    struct Sum {
        qint32 unit;      // index into the unit names
        bool energy;
        double amount;
    };
    // The amounts of a run of group nodes (filled on one core): those before
    // endNode and after the nodes of the blocks before.
    struct SumBlock {
        int endNode = 0;
        std::vector<Sum> sums;
    };
    double amountIn(int node, int unit, bool energy) const;
    std::span<const Sum> sumsOf(int node) const;
    static GroupTotals compute(const ChartTree &tree, const std::vector<quint8> *included);

    std::vector<qint32> m_charts;  // per group node (node numbers below the first leaf)
    std::vector<double> m_flow;
    std::vector<quint32> m_sumBegin;  // into the sums of the node's block
    std::vector<SumBlock> m_blocks;   // in node order
    QStringList m_volumeUnitNames;
    QStringList m_energyUnitNames;
};

// The totals of the groups of one key level (1..keyCount) as a table: a header,
// one line per group, then the grand total. One column per unit.
QList<QStringList> totalsTable(const ChartTree &tree, const GroupTotals &totals, int level);
// The totals of one group node: a header, a line per group below it (none
// when charts are below it), then the node's own line, "Total".
QList<QStringList> nodeTotalsTable(const ChartTree &tree, const GroupTotals &totals, int node);
// The totals file written beside an exported table: "charts.csv" gives
// "charts-totals.csv".
QString totalsPathBeside(const QString &tablePath);
// The same as CSV (guarded against formulas) and as tab-separated text.
QByteArray totalsCsv(const QList<QStringList> &table);
QString totalsTsv(const QList<QStringList> &table);

// A number as the totals show it: up to 15 significant digits, no trailing zeros.
QString formatAmount(double value);

} // namespace Glance
