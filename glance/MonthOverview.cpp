#include "glance/MonthOverview.h"

#include "glance/RowParts.h"
#include "glance/TextNumbers.h"

#include <algorithm>
#include <bit>
#include <ranges>
#include <string>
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

namespace {

// The facts of one chart, while they are read in stored order.
struct StoredFact {
    Span span;
    qint32 meter;
    quint8 reasons;
};

// The facts of the stored rows [first, end), with meter numbers of this part.
int factsOfStored(const ChartTable &table, quint32 first, quint32 end, std::vector<StoredFact> &facts,
                  TextNumbers &meters)
{
    int incomplete = 0;
    SpanReader spans;
    for (quint32 s = first; s < end; ++s) {
        StoredFact &f = facts[s];
        const std::optional<Span> span =
            spans.span(table.utf8Stored(s, TextField::DateOn), table.utf8Stored(s, TextField::TimeOn),
                       table.utf8Stored(s, TextField::DateOff), table.utf8Stored(s, TextField::TimeOff),
                       table.utf8Stored(s, TextField::RotateTime));
        f.span = span ? *span : Span{};
        const int reasons = chartReasons(table.utf8Stored(s, TextField::FileName),
                                         table.utf8Stored(s, TextField::FlowTime), bool(span), {}, false);
        f.reasons = quint8(reasons);
        incomplete += reasons ? 1 : 0;
        f.meter = meters.idOf(table.utf8Stored(s, TextField::MeterID));
    }
    return incomplete;
}

// The meter numbers of every part made one (the first part's numbers stand,
// the others' rows are renumbered); returns how many meters there are.
int joinMeters(const std::vector<TextNumbers> &parts, const std::vector<RowRun> &runs,
               std::vector<StoredFact> &facts)
{
    QHash<QByteArrayView, int> meters;
    for (size_t part = 0; part < parts.size(); ++part) {
        std::vector<int> number;
        bool same = true;
        const std::vector<QByteArrayView> partNames = parts[part].names();
        for (const QByteArrayView m : partNames) {
            auto it = meters.constFind(m);
            if (it == meters.cend())
                it = meters.insert(m, int(meters.size()));
            number.push_back(*it);
            same = same && number.back() == int(number.size() - 1);
        }
        if (same)
            continue;
        for (int s = runs[part].first; s < runs[part].end; ++s)
            facts[size_t(s)].meter = number[size_t(facts[size_t(s)].meter)];
    }
    return int(meters.size());
}

// Adds to reasons (in table order) what the Images folder lacks of each chart
// that names an image; returns how many charts that makes incomplete that
// were not. Each look-up is a miss in the folder's hash: the names of a few
// rows ahead are looked for first, so that their misses overlap.
int lookUpImages(const ChartTable &table, const FolderNames &images, int parts, std::vector<quint8> &reasons)
{
    // Within the rows whose text forRowsAhead has fetched: the place in the
    // hash of a row's names, then the names there.
    constexpr int kSlotsAhead = 6, kKeysAhead = 3;
    std::vector<int> added(static_cast<size_t>(parts));
    forRowParts(table.count(), parts, [&](int part, int first, int end) {
        int count = 0;
        forRowsAhead(table, first, end, [&](int r) {
            if (r + kSlotsAhead < end)
                prefetchImages(table.utf8(r + kSlotsAhead, TextField::FileName), images);
            if (r + kKeysAhead < end)
                prefetchImages(table.utf8(r + kKeysAhead, TextField::FileName), images, true);
            quint8 &chart = reasons[size_t(r)];
            if (chart & NoImageName)
                return;
            if (const int missing = imageReasons(table.utf8(r, TextField::FileName), images)) {
                count += chart == Complete ? 1 : 0;
                chart = quint8(chart | missing);
            }
        });
        added[size_t(part)] = count;
    });
    int total = 0;
    for (int c : added)
        total += c;
    return total;
}

} // namespace

ChartFacts ChartFacts::build(const ChartTable &table)
{
    ChartFacts f;
    const int n = table.count();
    // Read on every core from the rows as they are stored, then put in table
    // order, the meters numbered in the order the table first has them.
    std::vector<StoredFact> stored(static_cast<size_t>(n));
    const int parts = rowPartCount(n);
    std::vector<TextNumbers> meterNumbers(static_cast<size_t>(parts));
    std::vector<int> incomplete(static_cast<size_t>(parts));
    std::vector<RowRun> runs(static_cast<size_t>(parts));
    forRowParts(n, parts, [&](int part, int first, int end) {
        runs[size_t(part)] = {first, end};
        incomplete[size_t(part)] =
            factsOfStored(table, quint32(first), quint32(end), stored, meterNumbers[size_t(part)]);
    });
    for (int c : incomplete)
        f.incompleteCount += c;
    const int meters = joinMeters(meterNumbers, runs, stored);

    f.span.resize(size_t(n));
    f.reasons.resize(size_t(n));
    f.meter.resize(size_t(n));
    const auto put = [&f](int r, const StoredFact &s) {
        f.span[size_t(r)] = s.span;
        f.reasons[size_t(r)] = s.reasons;
        f.meter[size_t(r)] = s.meter;
    };
    if (table.storedInTableOrder()) {
        for (int r = 0; r < n; ++r)
            put(r, stored[size_t(r)]);
    } else {
        gatherInTableOrder(table, parts, stored, put);
    }
    std::vector<int> number(size_t(meters), -1);
    int next = 0;
    for (int &m : f.meter) {
        int &to = number[size_t(m)];
        if (to < 0)
            to = next++;
        m = to;
    }
    return f;
}

void ChartFacts::addImageReasons(const ChartTable &table, const FolderNames &images)
{
    incompleteCount += lookUpImages(table, images, rowPartCount(table.count()), reasons);
}

namespace {

// Marks the days a stretch touches with at least the given state.
void markDays(quint8 *day, const MonthRange &month, Span s, quint8 state)
{
    const Minute b = month.begin();
    s.from = std::max(s.from, b);
    s.to = std::min(s.to, month.end());
    if (s.to <= s.from)
        return;
    const int first = int((s.from - b) / kMinutesPerDay);
    const int last = int((s.to - 1 - b) / kMinutesPerDay);
    for (int d = first; d <= last; ++d)
        day[d] = std::max(day[d], state);
}

// The rows of a run grouped by meter id, in meter id order, each group in
// table order.
std::vector<std::vector<int>> byMeter(const ChartTable &table, const ChartFacts &facts, RowRun run)
{
    std::vector<std::vector<int>> meters;
    if (run.end <= run.first)
        return meters;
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

// A dated chart, while the days of a group are worked out.
struct DayItem {
    Span span;
    int meter;
    quint8 state;  // Covered or Incomplete
};

// The day states of some charts of one or more meters, merged into day (one
// entry per day of the month): the days each chart covers, then the gaps of
// each meter. items: room reused from group to group.
template<class Rows>
void addDays(quint8 *day, const Rows &rows, const ChartFacts &facts, const MonthRange &month,
             std::vector<DayItem> &items)
{
    if (month.days <= 0)
        return;
    items.clear();
    bool oneMeter = true;
    for (const int r : rows) {
        if (!facts.dated(r))
            continue;
        const quint8 state = facts.reasons[size_t(r)] ? Incomplete : Covered;
        items.push_back({facts.span[size_t(r)], facts.meter[size_t(r)], state});
        oneMeter = oneMeter && items.back().meter == items.front().meter;
        markDays(day, month, items.back().span, state);
    }
    // A meter's charts mostly come in the order they were put on.
    if (oneMeter) {
        const auto byStart = [](const DayItem &a, const DayItem &b) { return a.span.from < b.span.from; };
        if (!std::is_sorted(items.begin(), items.end(), byStart))
            std::sort(items.begin(), items.end(), byStart);
    } else {
        std::sort(items.begin(), items.end(), [](const DayItem &a, const DayItem &b) {
            return a.meter != b.meter ? a.meter < b.meter : a.span.from < b.span.from;
        });
    }
    for (auto from = items.begin(); from != items.end();) {
        const int meter = from->meter;
        const auto to = std::find_if(from, items.end(), [meter](const DayItem &i) { return i.meter != meter; });
        forEachGap(from, to, [](const DayItem &i) { return i.span; }, month, kChangeoverMinutes,
                   [&](const Span &gap) { markDays(day, month, gap, Gap); });
        from = to;
    }
}

auto rowsOf(RowRun run)
{
    return std::views::iota(run.first, std::max(run.first, run.end));
}

int gapDaysOf(const quint8 *day, int days)
{
    return int(std::count(day, day + std::max(days, 0), quint8(Gap)));
}

OverviewRow makeRow(const ChartTree &tree, int node, RowRun run, const std::vector<int> *meterRows,
                    const ChartFacts &facts, const MonthRange &month, std::vector<DayItem> &items)
{
    OverviewRow row;
    row.node = node;
    row.rows = run;
    row.label = tree.text(node).trimmed();
    row.day.assign(size_t(std::max(month.days, 0)), NoChart);
    const auto count = [&](const auto &rows) {
        for (const int r : rows) {
            row.incomplete += facts.reasons[size_t(r)] ? 1 : 0;
            ++row.charts;
        }
        addDays(row.day.data(), rows, facts, month, items);
    };
    if (meterRows) {
        row.meter = tree.table()->text(meterRows->front(), TextField::MeterID);
        row.label = row.label.isEmpty() ? row.meter : row.label + QStringLiteral(" · ") + row.meter;
        count(*meterRows);
    } else {
        count(rowsOf(run));
    }
    row.gapDays = gapDaysOf(row.day.data(), month.days);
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
    std::vector<DayItem> items;
    // Nodes are numbered level by level: stop past the wanted one.
    for (int node = 0; node < tree.nodeCount(); ++node) {
        const ChartTree::Level l = tree.level(node);
        if (l > wanted)
            break;
        if (l != wanted)
            continue;
        const RowRun run = rowRun(tree, node);
        if (!perMeter) {
            o.rows.push_back(makeRow(tree, node, run, nullptr, facts, month, items));
            continue;
        }
        for (const std::vector<int> &rows : byMeter(*tree.table(), facts, run))
            o.rows.push_back(makeRow(tree, node, run, &rows, facts, month, items));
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

int firstGroupAt(const ChartTree &tree, ChartTree::Level level)
{
    int lo = 0;
    int hi = tree.table() ? tree.nodeCount() - tree.table()->count() : 0;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (tree.level(mid) < level)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

std::vector<NodeCompleteness> treeCompleteness(const ChartTree &tree, const ChartFacts &facts, const MonthRange &month)
{
    std::vector<NodeCompleteness> out(size_t(tree.nodeCount()));
    if (tree.isEmpty())
        return out;
    const int n = tree.table()->count();
    // Incomplete charts before each row: a run's count is a difference.
    std::vector<int> before(size_t(n) + 1);
    for (int r = 0; r < n; ++r)
        before[size_t(r) + 1] = before[size_t(r)] + (facts.reasons[size_t(r)] ? 1 : 0);
    const auto incompleteIn = [&](RowRun run) { return before[size_t(run.end)] - before[size_t(run.first)]; };
    // The groups above the days come first, a node's children after it.
    const int firstDay = firstGroupAt(tree, ChartTree::Level::Day);
    forEachDay(tree, firstDay, tree.nodeCount() - n,
               [&](int node, RowRun run) { out[size_t(node)].incomplete = incompleteIn(run); });

    // The deepest key level from the charts; each level above from the level
    // below it where the meters allow, else from the charts again.
    const int days = std::max(month.days, 0);
    std::vector<quint8> dayStates(size_t(firstDay) * size_t(days), NoChart);
    const auto daysOf = [&](int node) { return dayStates.data() + size_t(node) * size_t(days); };
    std::vector<int> seen(size_t(std::max(1, *std::max_element(facts.meter.begin(), facts.meter.end()) + 1)), -1);
    std::vector<DayItem> items;
    const auto deepest = ChartTree::Level(int(ChartTree::Level::Client) + tree.keyCount());
    for (int node = firstDay - 1; node >= 0; --node) {
        const RowRun run = rowRun(tree, node);
        quint8 *day = daysOf(node);
        NodeCompleteness &c = out[size_t(node)];
        c.incomplete = incompleteIn(run);
        if (tree.level(node) == deepest || (days > 0 && !metersStayInOneChild(tree, facts, node, seen))) {
            addDays(day, rowsOf(run), facts, month, items);
        } else {
            for (int i = 0; i < tree.childCount(node); ++i) {
                const quint8 *childDay = daysOf(tree.child(node, i));
                for (int d = 0; d < days; ++d)
                    day[d] = std::max(day[d], childDay[d]);
            }
        }
        c.gapDays = gapDaysOf(day, days);
    }
    return out;
}

} // namespace Glance
