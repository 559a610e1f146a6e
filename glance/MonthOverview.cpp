#include "glance/MonthOverview.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include <QHash>

namespace Glance {

using namespace Coverage;

RowRun rowRun(const ChartTree &tree, int node)
{
    RowRun run;
    run.first = tree.firstRow(node);
    const int next = node + 1;
    const bool sameLevel = next < tree.nodeCount() && !tree.isLeaf(node) && tree.level(next) == tree.level(node);
    if (tree.isLeaf(node))
        run.end = run.first + 1;
    else
        run.end = sameLevel ? tree.firstRow(next) : (tree.table() ? tree.table()->count() : 0);
    return run;
}

ChartFacts ChartFacts::build(const ChartTable &table, const FolderNames &images, bool checkImages)
{
    ChartFacts f;
    const int n = table.count();
    f.span.resize(size_t(n));
    f.reasons.resize(size_t(n));
    f.meter.resize(size_t(n));
    QHash<QByteArrayView, int> meters;
    meters.reserve(n / 8);
    // The rows are read through the table's order: fetch them ahead, as the
    // tree build does.
    constexpr int kRowsAhead = 16, kTextAhead = 8;
    for (int r = 0; r < kRowsAhead; ++r)
        table.prefetchRow(r);
    for (int r = 0; r < n; ++r) {
        table.prefetchRow(r + kRowsAhead);
        table.prefetchText(r + kTextAhead);
        const std::optional<Span> s = chartSpan(table.utf8(r, TextField::DateOn), table.utf8(r, TextField::TimeOn),
                                                table.utf8(r, TextField::DateOff), table.utf8(r, TextField::TimeOff),
                                                table.utf8(r, TextField::RotateTime));
        if (s)
            f.span[size_t(r)] = *s;
        const int reasons = chartReasons(table.utf8(r, TextField::FileName), table.utf8(r, TextField::FlowTime), bool(s),
                                         images, checkImages);
        f.reasons[size_t(r)] = quint8(reasons);
        const QByteArrayView meter = table.utf8(r, TextField::MeterID);
        auto it = meters.constFind(meter);
        if (it == meters.cend())
            it = meters.insert(meter, int(meters.size()));
        f.meter[size_t(r)] = *it;
        if (reasons)
            ++f.incompleteCount;
    }
    return f;
}

namespace {

// Marks the days a stretch touches with at least the given state.
void markDays(std::vector<quint8> &day, const MonthRange &month, Span s, quint8 state)
{
    const Minute b = month.begin();
    s.from = std::max(s.from, b);
    s.to = std::min(s.to, month.end());
    if (s.to <= s.from)
        return;
    const int first = int((s.from - b) / kMinutesPerDay);
    const int last = int((s.to - 1 - b) / kMinutesPerDay);
    for (int d = first; d <= last; ++d)
        day[size_t(d)] = std::max(day[size_t(d)], state);
}

// The rows of a run grouped by meter id, in meter id order, each group in
// table order.
std::vector<std::vector<int>> byMeter(const ChartTable &table, const ChartFacts &facts, RowRun run)
{
    std::vector<std::vector<int>> meters;
    if (run.end <= run.first)
        return meters;
    const int first = facts.meter[size_t(run.first)];
    bool oneMeter = true;
    for (int r = run.first + 1; r < run.end && oneMeter; ++r)
        oneMeter = facts.meter[size_t(r)] == first;
    if (oneMeter) {
        std::vector<int> all(size_t(run.end - run.first));
        for (int r = run.first; r < run.end; ++r)
            all[size_t(r - run.first)] = r;
        meters.push_back(std::move(all));
        return meters;
    }
    std::unordered_map<int, size_t> index;
    for (int r = run.first; r < run.end; ++r) {
        const auto [it, added] = index.try_emplace(facts.meter[size_t(r)], meters.size());
        if (added)
            meters.emplace_back();
        meters[it->second].push_back(r);
    }
    std::sort(meters.begin(), meters.end(), [&](const std::vector<int> &a, const std::vector<int> &b) {
        return table.utf8(a.front(), TextField::MeterID) < table.utf8(b.front(), TextField::MeterID);
    });
    return meters;
}

// The day states of one meter's charts, merged into day.
void addMeter(std::vector<quint8> &day, const std::vector<int> &rows, const ChartFacts &facts, const MonthRange &month)
{
    std::vector<Span> spans;
    spans.reserve(rows.size());
    for (int r : rows) {
        if (!facts.dated(r))
            continue;
        spans.push_back(facts.span[size_t(r)]);
        markDays(day, month, facts.span[size_t(r)], facts.reasons[size_t(r)] ? Incomplete : Covered);
    }
    for (const Span &g : meterGaps(std::move(spans), month))
        markDays(day, month, g, Gap);
}

OverviewRow makeRow(const ChartTree &tree, int node, RowRun run, const std::vector<int> *meterRows,
                    const ChartFacts &facts, const MonthRange &month)
{
    OverviewRow row;
    row.node = node;
    row.rows = run;
    row.label = tree.text(node).trimmed();
    row.day.assign(size_t(std::max(month.days, 0)), NoChart);
    const ChartTable &table = *tree.table();
    const auto count = [&](const std::vector<int> &rows) {
        for (int r : rows)
            row.incomplete += facts.reasons[size_t(r)] ? 1 : 0;
        row.charts += int(rows.size());
    };
    if (meterRows) {
        row.meter = table.text(meterRows->front(), TextField::MeterID);
        row.label = row.label.isEmpty() ? row.meter : row.label + QStringLiteral(" · ") + row.meter;
        if (month.days > 0)
            addMeter(row.day, *meterRows, facts, month);
        count(*meterRows);
    } else {
        for (const std::vector<int> &rows : byMeter(table, facts, run)) {
            if (month.days > 0)
                addMeter(row.day, rows, facts, month);
            count(rows);
        }
    }
    row.gapDays = int(std::count(row.day.begin(), row.day.end(), quint8(Gap)));
    return row;
}

} // namespace

MonthOverview MonthOverview::build(const ChartTree &tree, const ChartFacts &facts, const MonthRange &month, int level)
{
    MonthOverview o;
    o.month = month;
    o.level = level;
    if (tree.isEmpty())
        return o;
    const bool perMeter = level > tree.keyCount();
    const int groupLevel = std::clamp(level, 0, tree.keyCount());
    const auto wanted = ChartTree::Level(int(ChartTree::Level::Client) + groupLevel);
    // Nodes are numbered level by level: stop past the wanted one.
    for (int node = 0; node < tree.nodeCount(); ++node) {
        const ChartTree::Level l = tree.level(node);
        if (l > wanted)
            break;
        if (l != wanted)
            continue;
        const RowRun run = rowRun(tree, node);
        if (!perMeter) {
            o.rows.push_back(makeRow(tree, node, run, nullptr, facts, month));
            continue;
        }
        for (const std::vector<int> &rows : byMeter(*tree.table(), facts, run))
            o.rows.push_back(makeRow(tree, node, run, &rows, facts, month));
    }
    return o;
}

std::vector<int> MonthOverview::chartsOnDay(const ChartTree &tree, const ChartFacts &facts, int rowIndex, int day) const
{
    std::vector<int> charts;
    if (rowIndex < 0 || rowIndex >= int(rows.size()))
        return charts;
    const OverviewRow &row = rows[size_t(rowIndex)];
    const Minute from = month.begin() + Minute(day) * kMinutesPerDay;
    const Minute to = from + kMinutesPerDay;
    const QByteArray meterUtf8 = row.meter.toUtf8();
    for (int r = row.rows.first; r < row.rows.end; ++r) {
        if (!row.meter.isEmpty() && tree.table()->utf8(r, TextField::MeterID) != QByteArrayView(meterUtf8))
            continue;
        const Span s = facts.span[size_t(r)];
        if (facts.dated(r) && s.from < to && s.to > from)
            charts.push_back(r);
    }
    return charts;
}

int MonthOverview::chartForDay(const ChartTree &tree, const ChartFacts &facts, int rowIndex, int day) const
{
    const std::vector<int> on = chartsOnDay(tree, facts, rowIndex, day);
    const Minute dayBegin = month.begin() + Minute(day) * kMinutesPerDay;
    for (int r : on) {
        if (facts.span[size_t(r)].from >= dayBegin)
            return r;  // the chart put on that day
    }
    if (!on.empty())
        return on.front();
    if (rowIndex < 0 || rowIndex >= int(rows.size()))
        return -1;
    const OverviewRow &row = rows[size_t(rowIndex)];
    const Minute dayStart = month.begin() + Minute(day) * kMinutesPerDay;
    int best = -1;
    for (int r = row.rows.first; r < row.rows.end; ++r) {
        if (facts.dated(r) && facts.span[size_t(r)].from < dayStart
            && (best < 0 || facts.span[size_t(r)].from >= facts.span[size_t(best)].from))
            best = r;
    }
    return best >= 0 ? best : (row.rows.end > row.rows.first ? row.rows.first : -1);
}

MonthRange monthOf(const QString &monthName, const ChartFacts &facts)
{
    MonthRange m = monthFromName(monthName);
    if (m.days > 0)
        return m;
    // The month most charts start in.
    std::map<qint64, int> starts;
    for (size_t r = 0; r < facts.span.size(); ++r) {
        if (facts.span[r].to <= facts.span[r].from)
            continue;
        const QDate d = QDate::fromJulianDay(facts.span[r].from / kMinutesPerDay);
        ++starts[qint64(d.year()) * 12 + d.month() - 1];
    }
    if (starts.empty())
        return m;
    const auto best = std::max_element(starts.begin(), starts.end(),
                                       [](const auto &a, const auto &b) { return a.second < b.second; });
    m.first = QDate(int(best->first / 12), int(best->first % 12) + 1, 1);
    m.days = m.first.daysInMonth();
    return m;
}

namespace {

// True when no meter of the node has charts under two of its children: then
// each meter's days are its days under one child, and the node's cells are the
// children's cells merged. seen: per meter number, the child it was last met in.
bool metersStayInOneChild(const ChartTree &tree, const ChartFacts &facts, int node, std::vector<int> &seen)
{
    const RowRun run = rowRun(tree, node);
    for (int r = run.first; r < run.end; ++r)
        seen[size_t(facts.meter[size_t(r)])] = -1;
    for (int i = 0; i < tree.childCount(node); ++i) {
        const int c = tree.child(node, i);
        const RowRun childRun = rowRun(tree, c);
        for (int r = childRun.first; r < childRun.end; ++r) {
            int &where = seen[size_t(facts.meter[size_t(r)])];
            if (where != -1 && where != c)
                return false;
            where = c;
        }
    }
    return true;
}

} // namespace

std::vector<NodeCompleteness> treeCompleteness(const ChartTree &tree, const ChartFacts &facts, const MonthRange &month)
{
    std::vector<NodeCompleteness> out(size_t(tree.nodeCount()));
    if (tree.isEmpty())
        return out;
    // The deepest key level from the charts; each level above from the level
    // below it where the meters allow, else from the charts again.
    std::vector<std::vector<quint8>> days(size_t(tree.nodeCount()));
    std::vector<int> seen(size_t(std::max(1, *std::max_element(facts.meter.begin(), facts.meter.end()) + 1)), -1);
    for (const OverviewRow &row : MonthOverview::build(tree, facts, month, tree.keyCount()).rows) {
        out[size_t(row.node)] = {row.gapDays, row.incomplete};
        days[size_t(row.node)] = row.day;
    }
    for (int level = tree.keyCount() - 1; level >= 0; --level) {
        const auto wanted = ChartTree::Level(int(ChartTree::Level::Client) + level);
        for (int node = 0; node < tree.nodeCount() && tree.level(node) <= wanted; ++node) {
            if (tree.level(node) != wanted)
                continue;
            std::vector<quint8> &day = days[size_t(node)];
            NodeCompleteness &c = out[size_t(node)];
            if (month.days > 0 && !metersStayInOneChild(tree, facts, node, seen)) {
                OverviewRow row = makeRow(tree, node, rowRun(tree, node), nullptr, facts, month);
                c = {row.gapDays, row.incomplete};
                day = std::move(row.day);
                continue;
            }
            day.assign(size_t(std::max(month.days, 0)), NoChart);
            c = {};
            for (int i = 0; i < tree.childCount(node); ++i) {
                const int child = tree.child(node, i);
                const std::vector<quint8> &childDay = days[size_t(child)];
                for (size_t d = 0; d < day.size() && d < childDay.size(); ++d)
                    day[d] = std::max(day[d], childDay[d]);
                c.incomplete += out[size_t(child)].incomplete;
            }
            c.gapDays = int(std::count(day.begin(), day.end(), quint8(Gap)));
        }
    }
    for (int node = 0; node < tree.nodeCount() && tree.level(node) <= ChartTree::Level::Day; ++node) {
        if (tree.level(node) != ChartTree::Level::Day)
            continue;
        const RowRun run = rowRun(tree, node);
        int incomplete = 0;
        for (int r = run.first; r < run.end; ++r)
            incomplete += facts.reasons[size_t(r)] ? 1 : 0;
        out[size_t(node)].incomplete = incomplete;
    }
    return out;
}

} // namespace Glance
