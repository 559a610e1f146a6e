#include "glance/GroupTotals.h"

#include "glance/ChartMarks.h"
#include "glance/Coverage.h"
#include "glance/MonthOverview.h"

#include <QHash>
#include <QLocale>
#include <algorithm>

namespace Glance {

namespace {

// Turns unit texts into small numbers; a run of equal units costs one compare.
class UnitNames
{
public:
    explicit UnitNames(QStringList &names) : m_names(names) {}
    qint16 idOf(QByteArrayView utf8)
    {
        if (m_last >= 0 && utf8 == QByteArrayView(m_lastText))
            return m_last;
        m_lastText = utf8.toByteArray();
        auto it = m_ids.constFind(m_lastText);
        if (it == m_ids.constEnd()) {
            it = m_ids.insert(m_lastText, qint16(m_names.size()));
            m_names << QString::fromUtf8(utf8).trimmed();
        }
        m_last = it.value();
        return m_last;
    }

private:
    QStringList &m_names;
    QHash<QByteArray, qint16> m_ids;
    QByteArray m_lastText;
    qint16 m_last = -1;
};

struct RowValues {
    qint16 volUnit;
    qint16 energyUnit;  // -1: no energy
    double flow;
    double volume;
    double energy;
};

} // namespace

QString formatAmount(double value)
{
    QLocale locale;
    if (value == 0)
        value = 0;
    QString text = locale.toString(value, 'f', 4);
    // No trailing zeros after the decimal separator.
    const QChar point = locale.decimalPoint().front();
    if (text.contains(point)) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(point))
            text.chop(1);
    }
    return text;
}

QString Totals::amounts(const std::vector<UnitAmount> &list)
{
    QStringList parts;
    for (const UnitAmount &a : list)
        parts << (a.unit.isEmpty() ? formatAmount(a.amount) + QStringLiteral(" (no unit)")
                                   : formatAmount(a.amount) + QLatin1Char(' ') + a.unit);
    return parts.join(QStringLiteral("; "));
}

QString Totals::describe(const QString &separator) const
{
    QStringList lines;
    lines << QStringLiteral("Charts: %1").arg(charts);
    lines << QStringLiteral("Flow time: %1 h").arg(formatAmount(flowHours));
    if (!volume.empty())
        lines << QStringLiteral("Volume: ") + amounts(volume);
    if (!energy.empty())
        lines << QStringLiteral("Energy: ") + amounts(energy);
    return lines.join(separator);
}

GroupTotals GroupTotals::compute(const ChartTree &tree)
{
    return compute(tree, nullptr);
}

GroupTotals GroupTotals::compute(const ChartTree &tree, const std::vector<int> &rows)
{
    std::vector<quint8> included(tree.table() ? size_t(tree.table()->count()) : 0);
    for (int r : rows) {
        if (r >= 0 && size_t(r) < included.size())
            included[size_t(r)] = 1;
    }
    return compute(tree, &included);
}

GroupTotals GroupTotals::compute(const ChartTree &tree, const std::vector<quint8> *included)
{
    GroupTotals t;
    if (tree.isEmpty() || !tree.table())
        return t;
    const ChartTable &table = *tree.table();
    const int n = table.count();
    std::vector<RowValues> values(static_cast<size_t>(n));
    UnitNames volumeUnits(t.m_volumeUnitNames);
    UnitNames energyUnits(t.m_energyUnitNames);
    // The rows are read through the table's order: fetch them ahead, as the
    // tree build does.
    constexpr int kRowsAhead = 16, kTextAhead = 8;
    for (int r = 0; r < kRowsAhead; ++r)
        table.prefetchRow(r);
    for (int r = 0; r < n; ++r) {
        table.prefetchRow(r + kRowsAhead);
        table.prefetchText(r + kTextAhead);
        RowValues &v = values[size_t(r)];
        if (included && !(*included)[size_t(r)]) {
            v = {-1, -1, 0, 0, 0};
            continue;
        }
        v.volume = table.number(r, NumberField::Volume);
        const QByteArrayView volUnit = table.utf8(r, TextField::VolUnit);
        // A chart without volume and unit adds nothing.
        v.volUnit = volUnit.isEmpty() && v.volume == 0 ? qint16(-1) : volumeUnits.idOf(volUnit);
        v.flow = Coverage::readNumber(table.utf8(r, TextField::FlowTime)).value_or(0);
        const std::optional<double> energy = Coverage::readNumber(table.utf8(r, TextField::Energy));
        v.energy = energy.value_or(0);
        v.energyUnit = energy ? energyUnits.idOf(table.utf8(r, TextField::EnergyUnit)) : qint16(-1);
    }
    const int groups = tree.nodeCount() - n;  // the leaves come last
    t.m_charts.resize(size_t(groups));
    t.m_flow.resize(size_t(groups));
    t.m_sumBegin.resize(size_t(groups) + 1);
    std::vector<double> vol(size_t(t.m_volumeUnitNames.size()));
    std::vector<double> en(size_t(t.m_energyUnitNames.size()));
    std::vector<qint16> volSeen;
    std::vector<qint16> enSeen;
    for (int node = 0; node < groups; ++node) {
        const RowRun run = rowRun(tree, node);
        double flow = 0;
        volSeen.clear();
        enSeen.clear();
        for (int r = run.first; r < run.end; ++r) {
            const RowValues &v = values[size_t(r)];
            flow += v.flow;
            if (v.volUnit >= 0) {
                if (std::find(volSeen.begin(), volSeen.end(), v.volUnit) == volSeen.end()) {
                    volSeen.push_back(v.volUnit);
                    vol[size_t(v.volUnit)] = 0;
                }
                vol[size_t(v.volUnit)] += v.volume;
            }
            if (v.energyUnit >= 0) {
                if (std::find(enSeen.begin(), enSeen.end(), v.energyUnit) == enSeen.end()) {
                    enSeen.push_back(v.energyUnit);
                    en[size_t(v.energyUnit)] = 0;
                }
                en[size_t(v.energyUnit)] += v.energy;
            }
        }
        int charts = run.end - run.first;
        if (included)
            charts = int(std::count(included->begin() + run.first, included->begin() + run.end, quint8(1)));
        t.m_charts[size_t(node)] = charts;
        t.m_flow[size_t(node)] = flow;
        t.m_sumBegin[size_t(node)] = quint32(t.m_sums.size());
        for (qint16 u : volSeen)
            t.m_sums.push_back({u, false, vol[size_t(u)]});
        for (qint16 u : enSeen)
            t.m_sums.push_back({u, true, en[size_t(u)]});
    }
    t.m_sumBegin[size_t(groups)] = quint32(t.m_sums.size());
    return t;
}

Totals GroupTotals::at(int node) const
{
    Totals out;
    if (node < 0 || node >= int(m_charts.size()))
        return out;
    out.charts = m_charts[size_t(node)];
    out.flowHours = m_flow[size_t(node)];
    for (quint32 i = m_sumBegin[size_t(node)]; i < m_sumBegin[size_t(node) + 1]; ++i) {
        const Sum &s = m_sums[i];
        if (s.energy)
            out.energy.push_back({m_energyUnitNames[s.unit], s.amount});
        else
            out.volume.push_back({m_volumeUnitNames[s.unit], s.amount});
    }
    return out;
}

double GroupTotals::amountIn(int node, int unit, bool energy) const
{
    if (node < 0 || node >= int(m_charts.size()))
        return 0;
    for (quint32 i = m_sumBegin[size_t(node)]; i < m_sumBegin[size_t(node) + 1]; ++i)
        if (m_sums[i].energy == energy && m_sums[i].unit == unit)
            return m_sums[i].amount;
    return 0;
}

double GroupTotals::volumeIn(int node, int unit) const
{
    return amountIn(node, unit, false);
}

double GroupTotals::energyIn(int node, int unit) const
{
    return amountIn(node, unit, true);
}

namespace {

QStringList totalsHeader(const GroupTotals &totals)
{
    QStringList header{QStringLiteral("Group"), QStringLiteral("Charts"), QStringLiteral("Flow time (h)")};
    for (const QString &u : totals.volumeUnits())
        header << QStringLiteral("Volume (%1)").arg(u.isEmpty() ? QStringLiteral("no unit") : u);
    for (const QString &u : totals.energyUnits())
        header << QStringLiteral("Energy (%1)").arg(u.isEmpty() ? QStringLiteral("no unit") : u);
    return header;
}

QStringList totalsLine(const GroupTotals &totals, const QString &name, int node)
{
    QStringList cells{name, QString::number(totals.charts(node)), formatAmount(totals.flowHours(node))};
    for (int u = 0; u < totals.volumeUnits().size(); ++u)
        cells << formatAmount(totals.volumeIn(node, u));
    for (int u = 0; u < totals.energyUnits().size(); ++u)
        cells << formatAmount(totals.energyIn(node, u));
    return cells;
}

} // namespace

QList<QStringList> totalsTable(const ChartTree &tree, const GroupTotals &totals, int level)
{
    QList<QStringList> out{totalsHeader(totals)};
    const auto line = [&](const QString &name, int node) { return totalsLine(totals, name, node); };
    if (tree.isEmpty())
        return out;
    const auto wanted = ChartTree::Level(int(ChartTree::Level::Client) + std::clamp(level, 1, tree.keyCount()));
    for (int node = 0; node < tree.nodeCount() - tree.table()->count(); ++node) {
        if (tree.level(node) == wanted)
            out << line(tree.text(node).trimmed(), node);
    }
    out << line(QStringLiteral("Grand total"), 0);
    return out;
}

QList<QStringList> nodeTotalsTable(const ChartTree &tree, const GroupTotals &totals, int node)
{
    QList<QStringList> out{totalsHeader(totals)};
    if (tree.isEmpty() || node < 0 || node >= tree.nodeCount() || tree.isLeaf(node))
        return out;
    for (int i = 0; i < tree.childCount(node); ++i) {
        const int child = tree.child(node, i);
        if (tree.isLeaf(child))
            break;
        // Groups without a chart among those exported are left out.
        if (totals.charts(child) > 0)
            out << totalsLine(totals, tree.text(child).trimmed(), child);
    }
    out << totalsLine(totals, QStringLiteral("Total"), node);
    return out;
}

QString totalsPathBeside(const QString &tablePath)
{
    QString base = tablePath;
    if (base.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        base.chop(4);
    return base + QStringLiteral("-totals.csv");
}

QByteArray totalsCsv(const QList<QStringList> &table)
{
    QByteArray out;
    for (const QStringList &row : table) {
        QByteArrayList cells;
        for (const QString &c : row)
            cells << csvCell(c);
        out += cells.join(',') + "\r\n";
    }
    return out;
}

QString totalsTsv(const QList<QStringList> &table)
{
    QString out;
    for (const QStringList &row : table) {
        QStringList cells;
        for (QString c : row) {
            c.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
            cells << c;
        }
        out += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return out;
}

} // namespace Glance
