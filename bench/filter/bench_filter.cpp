// Filter benchmark: how long one keystroke in the tree's find box takes on a
// month of 1,000,000 charts (goal: median at most 150 ms).
//
//   bench_filter [rows]        (default: 1000000)
//
// Builds a made-up month in memory and its two-key tree, then times, median of
// several runs after a warm-up:
//   first search       the fields folded once, then the whole month scanned
//   fold alone         the folding alone, on one thread and on every core
//   keystroke (scan)   a text that does not extend the last one: one full scan
//   keystroke (narrow) a text that extends the last one: the last matches only
//   keystroke (model)  a full scan through the tree's filter model, with the
//                      nodes kept and the rows of the root and its groups
//   clear              back to the whole tree
#include "../BenchClock.h"
#include "FilterMonth.h"
#include "tree/ChartFilter.h"
#include "tree/ChartFilterModel.h"
#include "tree/ChartTreeModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <thread>
#include <vector>

namespace {

constexpr int kRuns = 9;

// Median wall-clock time of run; the median processor time goes to cpu (on a
// busy machine the wall clock also counts the time others ran).
double cpu = 0;
double medianMs(const std::function<void()> &setup, const std::function<void()> &run)
{
    std::vector<double> ms, cpus;
    for (int i = 0; i <= kRuns; ++i) {
        setup();
        QElapsedTimer t;
        const double c0 = cpuMs();
        t.start();
        run();
        if (i > 0) {
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
            cpus.push_back(cpuMs() - c0);
        }
    }
    std::sort(ms.begin(), ms.end());
    std::sort(cpus.begin(), cpus.end());
    cpu = cpus[cpus.size() / 2];
    return ms[ms.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 1000000;
    std::printf("building a month of %d charts...\n", rows);
    const ChartTablePtr table = FilterMonth::make(rows);
    const ChartTree tree = ChartTree::build(table, 2);

    ChartFilter first(table);
    QElapsedTimer t;
    const double c0 = cpuMs();
    t.start();
    first.setText(QStringLiteral("m00012"));
    std::printf("first search (fold + scan)   %8.1f ms, cpu %6.1f ms, %zu MB folded\n", double(t.nsecsElapsed()) / 1e6,
                cpuMs() - c0, first.memoryUsed() >> 20);

    // The fold alone, on one thread and on every core (as the load starts it).
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    for (int threads : {1, cores}) {
        const double fold = medianMs([] {}, [&] { ChartFilter::foldTable(*table, threads); });
        std::printf("fold alone, %d thread(s)      %8.1f ms, cpu %6.1f ms\n", threads, fold, cpu);
    }

    ChartFilter filter(table);
    filter.setText(QStringLiteral("warm"));
    const double scan = medianMs([&] { filter.setText(QString()); },
                                 [&] { filter.setText(QStringLiteral("run 4567")); });
    std::printf("keystroke (scan)             %8.1f ms, cpu %6.1f ms  (%d matches)\n", scan, cpu, filter.matchCount());
    const double broad = medianMs([&] { filter.setText(QString()); },
                                  [&] { filter.setText(QStringLiteral("ardmore")); });
    std::printf("keystroke (scan, broad)      %8.1f ms, cpu %6.1f ms  (%d matches)\n", broad, cpu, filter.matchCount());
    const double narrow = medianMs([&] { filter.setText(QStringLiteral("ardmore")); },
                                   [&] { filter.setText(QStringLiteral("ardmore ")); });
    std::printf("keystroke (narrow)           %8.1f ms, cpu %6.1f ms  (%d matches)\n", narrow, cpu, filter.matchCount());

    ChartTreeModel model(tree);
    ChartFilterModel proxy(&model);
    proxy.setFilterText(QStringLiteral("warm"));
    const auto touchTop = [&] {
        const QModelIndex root = proxy.index(0, 0);
        const int groups = proxy.rowCount(root);
        for (int g = 0; g < groups; ++g)
            proxy.hasChildren(proxy.index(g, 0, root));
    };
    const double viaModel = medianMs([&] { proxy.setFilterText(QString()); },
                                     [&] { proxy.setFilterText(QStringLiteral("ardmore")); touchTop(); });
    std::printf("keystroke (model, broad)     %8.1f ms, cpu %6.1f ms  (%d charts shown)\n", viaModel, cpu, proxy.chartCount());
    const double clear = medianMs([&] { proxy.setFilterText(QStringLiteral("ardmore")); },
                                  [&] { proxy.setFilterText(QString()); touchTop(); });
    std::printf("clear                        %8.1f ms, cpu %6.1f ms\n", clear, cpu);
    std::printf("goal: keystroke median <= 150 ms (wall clock): %s\n",
                std::max({scan, broad, viaModel}) <= 150 ? "met" : "NOT met");
    return 0;
}
