// Month-at-a-glance benchmark: what opening the Month Overview and computing
// every group's totals cost, next to loading the same month.
//
//   bench_glance [overviewRows] [totalsRows] [historyRows]
//                (default: 200000 1000000 200000; 0 leaves that part out)
//   bench_glance --digest rows
//                prints every result for a month of rows instead (the facts of
//                each chart, the tree's marks, the overview at each level, the
//                totals of each group), for comparing two builds with diff
//   bench_glance --stage facts|facts-images|names|marks|rows|totals rows cores runs
//                times one stage alone, runs times on that many cores (for a
//                profiler; the fastest and the median run are printed);
//                facts-images: the facts against an Images folder holding most
//                charts' images (names made in memory), names: making that set
//
// Writes a month's data file (shuffled rows: meters of daily or weekly charts,
// batteries of 100 meters, a few charts without image), loads it with the real
// loader (two keys: BATTERY NAME, METER ID) and builds its tree, then times,
// median of 5 runs after a warm-up:
//   overview  the chart facts (spans, image names against the Images folder
//             listing), the tree's completeness marks and the overview rows
//   totals    the totals of every group node
//   history   one meter's history across 12 months of historyRows each, every
//             month read from its file (none taken from a viewer), measured in
//             rounds alternating with the load of one month
// and prints each as a share of the median load time. Processor time is
// printed beside the wall-clock time.
#include "data/DataLoader.h"
#include "glance/GroupTotals.h"
#include "glance/MeterHistory.h"
#include "glance/MonthOverview.h"
#include "glance/RowParts.h"
#include "tree/ChartTree.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>
#include <vector>

namespace {

constexpr int kRuns = 5;

struct Timing {
    double wallMs;
    double cpuMs;
};

Timing timeOnce(const std::function<void()> &work)
{
    QElapsedTimer t;
    const std::clock_t c0 = std::clock();
    t.start();
    work();
    return {double(t.nsecsElapsed()) / 1e6, double(std::clock() - c0) * 1000.0 / CLOCKS_PER_SEC};
}

Timing median(const std::function<void()> &work)
{
    work();  // warm-up
    std::vector<Timing> runs;
    for (int i = 0; i < kRuns; ++i)
        runs.push_back(timeOnce(work));
    std::sort(runs.begin(), runs.end(), [](const Timing &a, const Timing &b) { return a.wallMs < b.wallMs; });
    return runs[runs.size() / 2];
}

// A month of rows charts in shuffled order; image files for every 50th chart's
// name listing are not written (the listing is the cost that matters).
QString writeMonth(const QString &folder, int rows)
{
    QDir().mkpath(folder + QStringLiteral("/Images"));
    const QString path = folder + QStringLiteral("/month.txt");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write("Client ID,Meter ID,Well ID,BATTERY NAME,FIELD NAME,DATE ON,TIME ON,DATE OFF,TIME OFF,ROTATE TIME,"
            "FLOW TIME,Volume,VOL UNIT,Energy,ENERGY UNIT,FILE NAME,Description\r\n");
    std::vector<QByteArray> lines;
    lines.reserve(size_t(rows));
    QRandomGenerator rng(7);
    const QDate first(2024, 3, 1);
    int i = 0;
    for (int meter = 0; i < rows; ++meter) {
        const bool weekly = meter % 5 == 0;
        const int step = weekly ? 7 : 1;
        for (int day = 0; day < 31 && i < rows; day += step, ++i) {
            if (rng.bounded(100) == 0)
                continue;  // a chart that did not come back
            const QDate on = first.addDays(day);
            const QDate off = on.addDays(step);
            const QByteArray file = i % 41 == 3 ? QByteArray("N/A") : "M" + QByteArray::number(meter) + "_" + QByteArray::number(day) + ".jpg";
            lines.push_back("CL1,M" + QByteArray::number(meter) + ",W" + QByteArray::number(meter) + ",Battery "
                            + QByteArray::number(meter / 100) + ",Field " + QByteArray::number(meter % 37) + ","
                            + on.toString(QStringLiteral("MM/dd/yyyy")).toLatin1() + ",8:00,"
                            + off.toString(QStringLiteral("MM/dd/yyyy")).toLatin1() + ",8:1" + QByteArray::number(i % 10) + ","
                            + (weekly ? "7 DAY" : "24 HR") + "," + QByteArray::number(20 + i % 5) + ".5,"
                            + QByteArray::number(1.25 + (i % 100) * 0.01) + "," + (meter % 9 == 0 ? "mcf" : "e3m3") + ","
                            + QByteArray::number(47.6 + (i % 100) * 0.3) + ",GJ," + file + ",Sales gas meter\r\n");
        }
    }
    std::shuffle(lines.begin(), lines.end(), std::mt19937(11));
    for (const QByteArray &l : lines)
        f.write(l);
    return path;
}

DataLoader::LoadPlan plan()
{
    DataLoader::LoadPlan p;
    p.keys = {{QStringLiteral("BATTERY NAME"), false}, {QStringLiteral("METER ID"), false}};
    p.groupColumns = {QStringLiteral("BATTERY NAME"), QStringLiteral("METER ID")};
    return p;
}

void report(const char *what, int rows, const Timing &load, const Timing &t, double goal)
{
    std::printf("%-9s %8d rows: %8.1f ms (cpu %8.1f)  load %8.1f ms (cpu %8.1f)  ratio %.3f  goal <= %.1f  %s\n", what, rows,
                t.wallMs, t.cpuMs, load.wallMs, load.cpuMs, t.wallMs / load.wallMs, goal,
                t.wallMs / load.wallMs <= goal ? "met" : "MISSED");
}

// Twelve months of rows each (copies of one file), one meter's history across
// them against the load of one month, in alternating rounds.
bool benchHistory(const QString &root, int rows)
{
    constexpr int kMonths = 12;
    const QString first = writeMonth(root + QStringLiteral("/2024-01"), rows);
    for (int m = 2; m <= kMonths; ++m) {
        const QString folder = root + QStringLiteral("/2024-%1").arg(m, 2, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        if (first.isEmpty() || !QFile::copy(first, folder + QStringLiteral("/month.txt")))
            return false;
    }
    const std::vector<Glance::HistoryMonth> months = Glance::historyMonths(root);
    if (int(months.size()) != kMonths)
        return false;
    bool ok = DataLoader::load(first, plan()).table != nullptr;  // warm-up
    std::vector<Timing> loads, histories;
    size_t points = 0;
    for (int round = 0; round < 5 && ok; ++round) {
        loads.push_back(timeOnce([&] { ok = ok && DataLoader::load(first, plan()).table != nullptr; }));
        histories.push_back(timeOnce([&] {
            Glance::HistoryControl control;
            const Glance::HistoryResult r = Glance::readMeterHistory(months, QStringLiteral("M7"), plan(), &control);
            ok = ok && r.unread.isEmpty() && control.monthsRead == kMonths;
            points = r.points.size();
        }));
    }
    if (!ok) {
        std::fprintf(stderr, "history: a month was not read\n");
        return false;
    }
    const auto mid = [](std::vector<Timing> v) {
        std::sort(v.begin(), v.end(), [](const Timing &a, const Timing &b) { return a.wallMs < b.wallMs; });
        return v[v.size() / 2];
    };
    report("history", rows, mid(loads), mid(histories), double(kMonths));
    std::printf("  %d months, %zu charts of the meter\n", kMonths, points);
    return true;
}

// Every result for one month, line by line.
int digest(const QString &folder, int rows)
{
    const QString path = writeMonth(folder, rows);
    const ChartTablePtr table = DataLoader::load(path, plan()).table;
    if (!table)
        return 1;
    const ChartTree tree = ChartTree::build(table, 2);
    const Coverage::FolderNames images = Coverage::FolderNames::list(folder + QStringLiteral("/Images"));
    const Glance::ChartFacts facts = Glance::ChartFacts::build(*table, images, true);
    const Coverage::MonthRange month = Glance::monthOf(QStringLiteral("2024-03"), facts);
    std::printf("facts %d incomplete\n", facts.incompleteCount);
    for (int r = 0; r < table->count(); ++r)
        std::printf("fact %d %lld %lld %d %d\n", r, facts.span[size_t(r)].from, facts.span[size_t(r)].to,
                    facts.reasons[size_t(r)], facts.meter[size_t(r)]);
    const std::vector<Glance::NodeCompleteness> marks = Glance::treeCompleteness(tree, facts, month);
    for (size_t node = 0; node < marks.size(); ++node)
        std::printf("mark %zu %d %d\n", node, marks[node].gapDays, marks[node].incomplete);
    for (int level = 0; level <= tree.keyCount() + 1; ++level) {
        for (const Glance::OverviewRow &row : Glance::MonthOverview::build(tree, facts, month, level).rows) {
            QByteArray days;
            for (quint8 d : row.day)
                days += char('0' + d);
            std::printf("row %d %d %s|%s %d-%d %d %d %d %s\n", level, row.node, qPrintable(row.label), qPrintable(row.meter),
                        row.rows.first, row.rows.end, row.charts, row.gapDays, row.incomplete, days.constData());
        }
    }
    const Glance::GroupTotals totals = Glance::GroupTotals::compute(tree);
    std::printf("units %s | %s\n", qPrintable(totals.volumeUnits().join(QLatin1Char(','))),
                qPrintable(totals.energyUnits().join(QLatin1Char(','))));
    for (int node = 0; node < tree.nodeCount() - table->count(); ++node) {
        const Glance::Totals t = totals.at(node);
        std::printf("total %d %d %.17g", node, t.charts, t.flowHours);
        for (const Glance::UnitAmount &a : t.volume)
            std::printf(" v:%s:%.17g", qPrintable(a.unit), a.amount);
        for (const Glance::UnitAmount &a : t.energy)
            std::printf(" e:%s:%.17g", qPrintable(a.unit), a.amount);
        std::printf("\n");
    }
    return 0;
}

// One stage alone, over and over.
int stage(const QString &folder, const QByteArray &which, int rows, int cores, int runs)
{
    const QString path = writeMonth(folder, rows);
    const ChartTablePtr table = DataLoader::load(path, plan()).table;
    if (!table || runs < 1)
        return 1;
    Glance::rowSplit().maxParts = std::max(cores, 1);
    const ChartTree tree = ChartTree::build(table, 2);
    const Coverage::FolderNames images = Coverage::FolderNames::list(folder + QStringLiteral("/Images"));
    const Glance::ChartFacts facts = Glance::ChartFacts::build(*table, images, true);
    const Coverage::MonthRange month = Glance::monthOf(QStringLiteral("2024-03"), facts);
    // An Images folder of every chart's front and blue trace, but every 50th.
    QStringList names;
    for (int r = 0; r < table->count(); ++r) {
        const QString front = table->text(r, TextField::FileName);
        if (r % 50 != 0 && front.endsWith(QLatin1String(".jpg")))
            names << front << front.chopped(4) + QStringLiteral(".rs");
    }
    std::function<void()> work;
    if (which == "facts")
        work = [&] { (void)Glance::ChartFacts::build(*table, images, true); };
    else if (which == "names")
        work = [&] { (void)Coverage::FolderNames(names); };
    else if (which == "facts-images")
        work = [&] {
            static const Coverage::FolderNames full(names);
            (void)Glance::ChartFacts::build(*table, full, true);
        };
    else if (which == "marks")
        work = [&] { (void)Glance::treeCompleteness(tree, facts, month); };
    else if (which == "rows")
        work = [&] { (void)Glance::MonthOverview::build(tree, facts, month, 2); };
    else if (which == "totals")
        work = [&] { (void)Glance::GroupTotals::compute(tree); };
    else
        return 1;
    std::vector<Timing> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(timeOnce(work));
    std::sort(times.begin(), times.end(), [](const Timing &a, const Timing &b) { return a.wallMs < b.wallMs; });
    std::printf("%s %d rows, %d cores: fastest %.1f ms (cpu %.1f), median %.1f ms (cpu %.1f)\n", which.constData(),
                table->count(), Glance::rowSplit().maxParts, times.front().wallMs, times.front().cpuMs,
                times[times.size() / 2].wallMs, times[times.size() / 2].cpuMs);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--digest") == 0) {
        QTemporaryDir dir;
        return digest(dir.path() + QStringLiteral("/2024-03"), std::atoi(argv[2]));
    }
    if (argc == 6 && std::strcmp(argv[1], "--stage") == 0) {
        QTemporaryDir dir;
        return stage(dir.path() + QStringLiteral("/2024-03"), argv[2], std::atoi(argv[3]), std::atoi(argv[4]),
                     std::atoi(argv[5]));
    }
    const int overviewRows = argc > 1 ? std::atoi(argv[1]) : 200000;
    const int totalsRows = argc > 2 ? std::atoi(argv[2]) : 1000000;
    const int historyRows = argc > 3 ? std::atoi(argv[3]) : 200000;
    QTemporaryDir dir;

    for (const int rows : {overviewRows, totalsRows}) {
        if (rows <= 0)
            continue;
        const QString folder = dir.path() + QStringLiteral("/2024-03-") + QString::number(rows);
        const QString path = writeMonth(folder, rows);
        ChartTablePtr table;
        const Timing load = median([&] { table = DataLoader::load(path, plan()).table; });
        if (!table) {
            std::fprintf(stderr, "load failed\n");
            return 1;
        }
        const ChartTree tree = ChartTree::build(table, 2);
        if (rows == overviewRows) {
            const Timing overview = median([&] {
                const Coverage::FolderNames images = Coverage::FolderNames::list(folder + QStringLiteral("/Images"));
                const Glance::ChartFacts facts = Glance::ChartFacts::build(*table, images, true);
                const Coverage::MonthRange month = Glance::monthOf(QStringLiteral("2024-03"), facts);
                const auto marks = Glance::treeCompleteness(tree, facts, month);
                const Glance::MonthOverview o = Glance::MonthOverview::build(tree, facts, month, 2);
                if (o.rows.empty() || marks.empty())
                    std::abort();
            });
            report("overview", table->count(), load, overview, 0.5);
            // Where the overview's time goes, stage by stage.
            const Coverage::FolderNames images = Coverage::FolderNames::list(folder + QStringLiteral("/Images"));
            Glance::ChartFacts facts;
            const Timing tFacts = median([&] { facts = Glance::ChartFacts::build(*table, images, true); });
            const Coverage::MonthRange month = Glance::monthOf(QStringLiteral("2024-03"), facts);
            const Timing tMarks = median([&] { (void)Glance::treeCompleteness(tree, facts, month); });
            const Timing tRows = median([&] { (void)Glance::MonthOverview::build(tree, facts, month, 2); });
            std::printf("  stages: facts %.1f ms, tree marks %.1f ms, overview rows %.1f ms\n", tFacts.wallMs,
                        tMarks.wallMs, tRows.wallMs);
        }
        if (rows == totalsRows) {
            const Timing totals = median([&] {
                const Glance::GroupTotals t = Glance::GroupTotals::compute(tree);
                if (t.charts(0) != table->count())
                    std::abort();
            });
            report("totals", table->count(), load, totals, 0.2);
        }
    }
    return historyRows > 0 && !benchHistory(dir.path() + QStringLiteral("/root"), historyRows) ? 1 : 0;
}
