#include "glance/GroupTotals.h"

#include "glance/ChartMarks.h"
#include "glance/Coverage.h"
#include "glance/MonthOverview.h"

#include "glance/RowParts.h"

#include <QHash>
#include <QLocale>
#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

namespace Glance {

namespace {

// Turns unit texts into small numbers, in the order they are first met; a run
// of equal units costs one compare. Units are told apart by their text without
// the blanks around it.
class UnitNames
{
public:
    qint16 idOf(QByteArrayView utf8)
    {
        utf8 = utf8.trimmed();
        if (m_last >= 0 && utf8 == m_lastText)
            return m_last;
        auto it = m_ids.constFind(utf8);
        if (it == m_ids.constEnd()) {
            it = m_ids.insert(utf8, qint16(m_names.size()));
            m_names.push_back(utf8);
        }
        m_lastText = utf8;
        m_last = it.value();
        return m_last;
    }
    // The texts, by number (views into the table).
    const std::vector<QByteArrayView> &names() const { return m_names; }

private:
    std::vector<QByteArrayView> m_names;
    QHash<QByteArrayView, qint16> m_ids;
    QByteArrayView m_lastText;
    qint16 m_last = -1;
};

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
    qint16 volUnit;     // -1: no volume
    qint16 energyUnit;  // -1: no energy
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

// The values of the rows [first, end), with unit numbers of this part.
void readRows(const ChartTable &table, const std::vector<quint8> *included, int first, int end,
              std::vector<RowValues> &values, UnitNames &volumeUnits, UnitNames &energyUnits)
{
    forRowsAhead(table, first, end, [&](int r) {
        RowValues &v = values[size_t(r)];
        v = {0, 0, 0, -1, -1, 0};
        if (included && !(*included)[size_t(r)])
            return;
        const double volume = table.number(r, NumberField::Volume);
        const QByteArrayView volUnit = table.utf8(r, TextField::VolUnit);
        // A chart without volume and unit adds nothing.
        if (!(volUnit.trimmed().isEmpty() && volume == 0)) {
            v.volUnit = volumeUnits.idOf(volUnit);
            v.volume = stored(volume, kOddVolume, v.odd);
        }
        if (const std::optional<double> flow = Coverage::readNumber(table.utf8(r, TextField::FlowTime)))
            v.flow = stored(*flow, kOddFlow, v.odd);
        if (const std::optional<double> energy = Coverage::readNumber(table.utf8(r, TextField::Energy))) {
            v.energyUnit = energyUnits.idOf(table.utf8(r, TextField::EnergyUnit));
            v.energy = stored(*energy, kOddEnergy, v.odd);
        }
    });
}

// The unit numbers of every part made one, in the order of the table: the
// first part's numbers stand, the others' rows are renumbered. Returns the names.
QStringList joinUnits(std::vector<UnitNames> &parts, const std::vector<RowRun> &runs, std::vector<RowValues> &values,
                      qint16 RowValues::*unit)
{
    UnitNames all;
    for (size_t part = 0; part < parts.size(); ++part) {
        std::vector<qint16> number;
        for (const QByteArrayView name : parts[part].names())
            number.push_back(all.idOf(name));
        if (part == 0)
            continue;
        for (int r = runs[part].first; r < runs[part].end; ++r) {
            qint16 &u = values[size_t(r)].*unit;
            if (u >= 0)
                u = number[size_t(u)];
        }
    }
    QStringList names;
    for (const QByteArrayView name : all.names())
        names << QString::fromUtf8(name);
    return names;
}

// A group's sum in one unit while the groups are added up.
struct UnitSum {
    qint16 unit;
    ExactSum sum;
};

// The sums of one group while they are added up: volumes and energies per
// unit, each in the order the units are first met.
struct GroupSums {
    qint32 charts = 0;
    ExactSum flow;
    std::vector<UnitSum> volume;
    std::vector<UnitSum> energy;

    static void addTo(std::vector<UnitSum> &units, qint16 unit, const ExactSum &amount)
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
    // The charts of rows [first, end).
    void addRows(const std::vector<RowValues> &values, const std::vector<quint8> *included, int first, int end)
    {
        for (int r = first; r < end; ++r) {
            if (included && !(*included)[size_t(r)])
                continue;
            const RowValues &v = values[size_t(r)];
            ++charts;
            flow.add(sumOf(v.flow, v.odd, kOddFlow));
            if (v.volUnit >= 0)
                addTo(volume, v.volUnit, sumOf(v.volume, v.odd, kOddVolume));
            if (v.energyUnit >= 0)
                addTo(energy, v.energyUnit, sumOf(v.energy, v.odd, kOddEnergy));
        }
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

    // What each chart adds, read on every core.
    std::vector<RowValues> values(static_cast<size_t>(n));
    const int parts = rowPartCount(n);
    std::vector<UnitNames> volumeUnits(static_cast<size_t>(parts));
    std::vector<UnitNames> energyUnits(static_cast<size_t>(parts));
    std::vector<RowRun> runs(static_cast<size_t>(parts));
    forRowParts(n, parts, [&](int part, int first, int end) {
        runs[size_t(part)] = {first, end};
        readRows(table, included, first, end, values, volumeUnits[size_t(part)], energyUnits[size_t(part)]);
    });
    t.m_volumeUnitNames = joinUnits(volumeUnits, runs, values, &RowValues::volUnit);
    t.m_energyUnitNames = joinUnits(energyUnits, runs, values, &RowValues::energyUnit);

    // Then the groups. Nodes are numbered level by level (children after their
    // parent, the days after every key level, the leaves last), so a level is
    // a run of node numbers. The deepest key level is added up from its charts
    // and each level above from its children, bottom up; then the days from
    // their charts, written out as they come.
    const int groups = tree.nodeCount() - n;
    const auto firstOf = [&](ChartTree::Level level) {
        int lo = 0, hi = groups;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (tree.level(mid) < level)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    };
    const int firstDay = firstOf(ChartTree::Level::Day);
    std::vector<GroupSums> keyGroups(static_cast<size_t>(firstDay));
    for (int level = tree.keyCount(), end = firstDay; level >= 0; --level) {
        const int first = firstOf(ChartTree::Level(int(ChartTree::Level::Client) + level));
        for (int node = first; node < end; ++node) {
            GroupSums &g = keyGroups[size_t(node)];
            if (level == tree.keyCount()) {
                const RowRun run = rowRun(tree, node);
                g.addRows(values, included, run.first, run.end);
                continue;
            }
            const int firstChild = tree.child(node, 0);
            for (int c = firstChild; c < firstChild + tree.childCount(node); ++c)
                g.add(keyGroups[size_t(c)]);
        }
        end = first;
    }

    t.m_charts.resize(size_t(groups));
    t.m_flow.resize(size_t(groups));
    t.m_sumBegin.resize(size_t(groups) + 1);
    t.m_sums.reserve(size_t(groups) * 2);
    const auto keep = [&t](int node, const GroupSums &g) {
        t.m_charts[size_t(node)] = g.charts;
        t.m_flow[size_t(node)] = g.flow.value();
        t.m_sumBegin[size_t(node)] = quint32(t.m_sums.size());
        for (const UnitSum &u : g.volume)
            t.m_sums.push_back({u.unit, false, u.sum.value()});
        for (const UnitSum &u : g.energy)
            t.m_sums.push_back({u.unit, true, u.sum.value()});
    };
    for (int node = 0; node < firstDay; ++node)
        keep(node, keyGroups[size_t(node)]);
    GroupSums day;
    for (int node = firstDay, row = firstDay < groups ? tree.firstRow(firstDay) : 0; node < groups; ++node) {
        const int end = node + 1 < groups ? tree.firstRow(node + 1) : n;
        day.clear();
        day.addRows(values, included, row, end);
        keep(node, day);
        row = end;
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
