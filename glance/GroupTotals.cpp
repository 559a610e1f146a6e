#include "glance/GroupTotals.h"

#include "glance/ChartMarks.h"
#include "glance/Coverage.h"
#include "glance/MonthOverview.h"

#include "glance/RowParts.h"
#include "glance/TextNumbers.h"
#include "data/LargeArray.h"

#include <QHash>
#include <QLocale>
#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

namespace Glance {

namespace {

// The text without the blanks around it (as QByteArrayView::trimmed()), with
// no call for the usual text that has none.
QByteArrayView withoutBlanks(QByteArrayView t)
{
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    return !t.isEmpty() && (blank(t.front()) || blank(t.back())) ? t.trimmed() : t;
}

// Amounts are added in millionths, exactly, as long as they are written with
// at most six decimals (and fit); others are added as they read.
constexpr double kScale = 1e6;

// An amount in millionths when it is one exactly (the nearest double to a
// number of at most six decimals); none otherwise.
std::optional<qint64> millionths(double value)
{
    const double scaled = value * kScale;
    if (!(std::fabs(scaled) < 9e15))  // exact in a double, no NaN
        return std::nullopt;
    // Rounded to the nearest whole number without a call into the maths library.
    const qint64 whole = qint64(scaled + (scaled < 0 ? -0.5 : 0.5));
    if (double(whole) / kScale != value)
        return std::nullopt;
    return whole;
}

// A sum of amounts: exact millionths, and whatever was not one added apart.
struct ExactSum {
    qint64 units = 0;
    double rest = 0;

    void add(qint64 u)
    {
        if (__builtin_add_overflow(units, u, &units)) {
            // Undo the wrapped sum; past some 9 * 10^12 the amount joins the rest.
            units -= u;
            rest += double(u) / kScale;
        }
    }
    void add(const ExactSum &other)
    {
        add(other.units);
        rest += other.rest;
    }
    double value() const { return double(units) / kScale + rest; }
};

// What one chart adds. An amount that is not exact millionths keeps its
// double's bits in the same place, with its bit in odd set.
struct RowValues {
    qint64 flow;
    qint64 volume;
    qint64 energy;
    qint32 volUnit;     // -1: no volume
    qint32 energyUnit;  // -1: no energy
    quint8 odd;         // kOddFlow | kOddVolume | kOddEnergy
};
constexpr quint8 kOddFlow = 1, kOddVolume = 2, kOddEnergy = 4;

qint64 stored(double value, quint8 bit, quint8 &odd)
{
    if (const std::optional<qint64> m = millionths(value))
        return *m;
    odd |= bit;
    return std::bit_cast<qint64>(value);
}

ExactSum sumOf(qint64 stored, quint8 odd, quint8 bit)
{
    ExactSum s;
    if (odd & bit)
        s.rest = std::bit_cast<double>(stored);
    else
        s.units = stored;
    return s;
}

// The values of the stored rows [first, end), with unit numbers of this part.
void readStored(const ChartTable &table, quint32 first, quint32 end, LargeArray<RowValues> &values,
                TextNumbers &volumeUnits, TextNumbers &energyUnits)
{
    for (quint32 s = first; s < end; ++s) {
        RowValues &v = values[s];
        v = {0, 0, 0, -1, -1, 0};
        const double volume = table.numberStored(s, NumberField::Volume);
        const QByteArrayView volUnit = table.utf8Stored(s, TextField::VolUnit);
        // A chart without volume and unit adds nothing.
        if (!(withoutBlanks(volUnit).isEmpty() && volume == 0)) {
            v.volUnit = volumeUnits.idOf(withoutBlanks(volUnit));
            v.volume = stored(volume, kOddVolume, v.odd);
        }
        if (const std::optional<double> flow = Coverage::readNumber(table.utf8Stored(s, TextField::FlowTime)))
            v.flow = stored(*flow, kOddFlow, v.odd);
        if (const std::optional<double> energy = Coverage::readNumber(table.utf8Stored(s, TextField::Energy))) {
            v.energyUnit = energyUnits.idOf(withoutBlanks(table.utf8Stored(s, TextField::EnergyUnit)));
            v.energy = stored(*energy, kOddEnergy, v.odd);
        }
    }
}

// The unit numbers of every part made one in all: the first part's numbers
// stand, the others' rows are renumbered. Returns the texts by number.
std::vector<QByteArrayView> joinUnits(const std::vector<TextNumbers> &parts, const std::vector<RowRun> &runs,
                                      LargeArray<RowValues> &values, qint32 RowValues::*unit, TextNumbers &all)
{
    for (size_t part = 0; part < parts.size(); ++part) {
        std::vector<qint32> number;
        bool same = true;
        for (const QByteArrayView name : parts[part].names()) {
            number.push_back(all.idOf(name));
            same = same && number.back() == qint32(number.size() - 1);
        }
        if (same)
            continue;
        for (int r = runs[part].first; r < runs[part].end; ++r) {
            qint32 &u = values[size_t(r)].*unit;
            if (u >= 0)
                u = number[size_t(u)];
        }
    }
    return all.names();
}

// The units in the order the table first has them among the charts included:
// number[unit] is the unit's place in that order (-1: no chart included has
// it). Returns their texts in that order. Stops once every unit is placed.
QStringList unitOrder(const ChartTable &table, const LargeArray<RowValues> &values,
                      const std::vector<quint8> *included, qint32 RowValues::*unit,
                      const std::vector<QByteArrayView> &names, std::vector<qint32> &number)
{
    number.assign(names.size(), -1);
    QStringList ordered;
    for (int r = 0; r < table.count() && size_t(ordered.size()) < names.size(); ++r) {
        if (included && !(*included)[size_t(r)])
            continue;
        const qint32 u = values[table.storedIndex(r)].*unit;
        if (u >= 0 && number[size_t(u)] < 0) {
            number[size_t(u)] = qint32(ordered.size());
            ordered << QString::fromUtf8(names[size_t(u)]);
        }
    }
    return ordered;
}

// A group's sum in one unit while the groups are added up.
struct UnitSum {
    qint32 unit;
    ExactSum sum;
};

// The sums of one group while they are added up: volumes and energies per
// unit, each in the order the units are first met.
struct GroupSums {
    qint32 charts = 0;
    ExactSum flow;
    std::vector<UnitSum> volume;
    std::vector<UnitSum> energy;

    static void addTo(std::vector<UnitSum> &units, qint32 unit, const ExactSum &amount)
    {
        for (UnitSum &u : units) {
            if (u.unit == unit) {
                u.sum.add(amount);
                return;
            }
        }
        units.push_back({unit, amount});
    }
    void clear()
    {
        charts = 0;
        flow = {};
        volume.clear();
        energy.clear();
    }
    // One chart.
    void addRow(const RowValues &v)
    {
        ++charts;
        flow.add(sumOf(v.flow, v.odd, kOddFlow));
        if (v.volUnit >= 0)
            addTo(volume, v.volUnit, sumOf(v.volume, v.odd, kOddVolume));
        if (v.energyUnit >= 0)
            addTo(energy, v.energyUnit, sumOf(v.energy, v.odd, kOddEnergy));
    }
    void add(const GroupSums &other)
    {
        charts += other.charts;
        flow.add(other.flow);
        for (const UnitSum &u : other.volume)
            addTo(volume, u.unit, u.sum);
        for (const UnitSum &u : other.energy)
            addTo(energy, u.unit, u.sum);
    }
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

    // What each chart adds, read on every core from the rows as they are
    // stored (values by stored row).
    const int parts = rowPartCount(n);
    LargeArray<RowValues> values;
    values.reserve(size_t(n));
    values.setSize(size_t(n));
    std::vector<TextNumbers> volumeUnits(static_cast<size_t>(parts));
    std::vector<TextNumbers> energyUnits(static_cast<size_t>(parts));
    std::vector<RowRun> runs(static_cast<size_t>(parts));
    forRowParts(n, parts, [&](int part, int first, int end) {
        runs[size_t(part)] = {first, end};
        readStored(table, quint32(first), quint32(end), values, volumeUnits[size_t(part)], energyUnits[size_t(part)]);
    });
    TextNumbers allVolumeUnits, allEnergyUnits;
    const std::vector<QByteArrayView> volumeNames =
        joinUnits(volumeUnits, runs, values, &RowValues::volUnit, allVolumeUnits);
    const std::vector<QByteArrayView> energyNames =
        joinUnits(energyUnits, runs, values, &RowValues::energyUnit, allEnergyUnits);
    std::vector<qint32> volumeNumber, energyNumber;
    t.m_volumeUnitNames = unitOrder(table, values, included, &RowValues::volUnit, volumeNames, volumeNumber);
    t.m_energyUnitNames = unitOrder(table, values, included, &RowValues::energyUnit, energyNames, energyNumber);

    // Then the groups, from the charts in table order. Nodes are numbered level
    // by level (children after their parent, the days after every key level,
    // the leaves last), so a level is a run of node numbers. The deepest key
    // level and its days, its children, are added up from their charts on
    // every core, each chart read once for both; each key level above from
    // its children, bottom up.
    const int groups = tree.nodeCount() - n;
    const int firstDay = firstGroupAt(tree, ChartTree::Level::Day);
    const int firstDeepest = firstGroupAt(tree, ChartTree::Level(int(ChartTree::Level::Client) + tree.keyCount()));
    t.m_charts.resize(size_t(groups));
    t.m_flow.resize(size_t(groups));
    t.m_sumBegin.resize(size_t(groups));
    std::vector<GroupSums> keyGroups(static_cast<size_t>(firstDay));
    const int deepest = firstDay - firstDeepest;
    const int dayParts = std::clamp(parts, 1, std::max(deepest, 1));
    std::vector<SumBlock> dayBlocks(static_cast<size_t>(dayParts));
    // A group's sums: its number of charts and flow at node, its amounts
    // appended to sums (m_sumBegin counting from the start of sums).
    const auto keep = [&](int node, const GroupSums &g, std::vector<Sum> &sums) {
        t.m_charts[size_t(node)] = g.charts;
        t.m_flow[size_t(node)] = g.flow.value();
        t.m_sumBegin[size_t(node)] = quint32(sums.size());
        for (const UnitSum &u : g.volume)
            sums.push_back({volumeNumber[size_t(u.unit)], false, u.sum.value()});
        for (const UnitSum &u : g.energy)
            sums.push_back({energyNumber[size_t(u.unit)], true, u.sum.value()});
    };
    // The same for a group of one chart, as adding it to nothing gives.
    const auto keepChart = [&](int node, const RowValues &v, std::vector<Sum> &sums) {
        t.m_charts[size_t(node)] = 1;
        ExactSum flow;
        flow.add(sumOf(v.flow, v.odd, kOddFlow));
        t.m_flow[size_t(node)] = flow.value();
        t.m_sumBegin[size_t(node)] = quint32(sums.size());
        if (v.volUnit >= 0)
            sums.push_back({volumeNumber[size_t(v.volUnit)], false, sumOf(v.volume, v.odd, kOddVolume).value()});
        if (v.energyUnit >= 0)
            sums.push_back({energyNumber[size_t(v.energyUnit)], true, sumOf(v.energy, v.odd, kOddEnergy).value()});
    };
    const auto valueAt = [&](int r) -> const RowValues & {
        constexpr int kAhead = 16;
        if (r + kAhead < n)
            ChartTable::fetch(reinterpret_cast<const char *>(&values[table.storedIndex(r + kAhead)]));
        return values[table.storedIndex(r)];
    };
    forRowParts(deepest, dayParts, [&](int part, int first, int end) {
        if (first == end)
            return;  // no key nodes (an empty tree has none)
        SumBlock &block = dayBlocks[size_t(part)];
        first += firstDeepest;
        end += firstDeepest;
        block.endNode = end < firstDay ? tree.child(end, 0) : groups;
        block.sums.reserve(size_t(block.endNode - tree.child(first, 0)) * 2);
        GroupSums day;
        for (int node = first; node < end; ++node) {
            GroupSums &key = keyGroups[size_t(node)];
            const int firstChild = tree.child(node, 0);
            forEachDay(tree, firstChild, firstChild + tree.childCount(node), [&](int d, RowRun run) {
                if (run.end - run.first == 1 && !(included && !(*included)[size_t(run.first)])) {
                    // A day of one chart, the most common, has that chart's values.
                    const RowValues &v = valueAt(run.first);
                    key.addRow(v);
                    keepChart(d, v, block.sums);
                    return;
                }
                day.clear();
                for (int row = run.first; row < run.end; ++row) {
                    const RowValues &v = valueAt(row);
                    if (included && !(*included)[size_t(row)])
                        continue;
                    day.addRow(v);
                    key.addRow(v);
                }
                keep(d, day, block.sums);
            });
        }
    });
    for (int node = firstDeepest - 1; node >= 0; --node) {
        const int firstChild = tree.child(node, 0);
        for (int c = firstChild; c < firstChild + tree.childCount(node); ++c)
            keyGroups[size_t(node)].add(keyGroups[size_t(c)]);
    }
    SumBlock keys;
    keys.endNode = firstDay;
    keys.sums.reserve(size_t(firstDay) * 2);
    for (int node = 0; node < firstDay; ++node)
        keep(node, keyGroups[size_t(node)], keys.sums);
    t.m_blocks.push_back(std::move(keys));
    for (SumBlock &block : dayBlocks)
        t.m_blocks.push_back(std::move(block));
    return t;
}

std::span<const GroupTotals::Sum> GroupTotals::sumsOf(int node) const
{
    for (const SumBlock &block : m_blocks) {
        if (node >= block.endNode)
            continue;
        const quint32 begin = m_sumBegin[size_t(node)];
        const quint32 end = node + 1 < block.endNode ? m_sumBegin[size_t(node) + 1] : quint32(block.sums.size());
        return std::span<const Sum>(block.sums.data() + begin, end - begin);
    }
    return {};
}

Totals GroupTotals::at(int node) const
{
    Totals out;
    if (node < 0 || node >= int(m_charts.size()))
        return out;
    out.charts = m_charts[size_t(node)];
    out.flowHours = m_flow[size_t(node)];
    for (const Sum &s : sumsOf(node)) {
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
    for (const Sum &s : sumsOf(node)) {
        if (s.energy == energy && s.unit == unit)
            return s.amount;
    }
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
