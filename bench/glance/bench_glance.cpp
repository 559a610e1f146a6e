// Month-at-a-glance benchmark: what opening the Month Overview and computing
// every group's totals cost, next to loading the same month.
//
//   bench_glance [overviewRows] [totalsRows]     (default: 200000 1000000)
//
// Writes a month's data file (shuffled rows: meters of daily or weekly charts,
// batteries of 100 meters, a few charts without image), loads it with the real
// loader (two keys: BATTERY NAME, METER ID) and builds its tree, then times,
// median of 5 runs after a warm-up:
//   overview  the chart facts (spans, image names against the Images folder
//             listing), the tree's completeness marks and the overview rows
//   totals    the totals of every group node
// and prints each as a share of the median load time. Processor time is
// printed beside the wall-clock time.
#include "data/DataLoader.h"
#include "glance/GroupTotals.h"
#include "glance/MonthOverview.h"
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int overviewRows = argc > 1 ? std::atoi(argv[1]) : 200000;
    const int totalsRows = argc > 2 ? std::atoi(argv[2]) : 1000000;
    QTemporaryDir dir;

    for (const int rows : {overviewRows, totalsRows}) {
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
    return 0;
}
