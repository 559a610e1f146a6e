// Find-box benchmark through the real widgets: a tree view showing a month of
// 1,000,000 charts (two sort keys) and its find box, offscreen. Each keystroke
// is typed into the box; the time is from the key to the tree painted with
// the result, less the box's pause after a key (goal: at most 100 ms each, the
// first keystroke included). The first key is typed as soon as the tree is on
// screen, so whatever the program still does after the load is counted; the
// fold of the find box's text starts where the month's load starts it (right
// after the table is there), not earlier.
//
//   QT_QPA_PLATFORM=offscreen bench_filter_view [rows]   (default: 1000000)
//   QT_QPA_PLATFORM=offscreen bench_filter_view --file FILE
//       a month loaded from a data file (by meter, then field name, as
//       bench_open does), its rows stored as read: a file written unsorted
//       makes the fold read through the table's order, as a real month does.
//
// Built from the same source against an earlier release by
// bench/filter/compare.sh, which runs both alternately (with --file, against
// another build's bench on the same data file).
#include "../BenchClock.h"  // beside the bench folders: also found when built against an earlier release
#include "FilterMonth.h"
#include "viewer/TreeFilterBar.h"
// Earlier releases kept the tree's model and filter in viewer/.
#if __has_include("tree/ChartTreeModel.h")
#include "tree/ChartTreeModel.h"
#else
#include "viewer/ChartTreeModel.h"
#endif
#ifndef PELLOMIR_FILTER_BASELINE
#include "data/DataLoader.h"
#include "ground/ModMain.h"
#include "sortkeys/MonthLoad.h"
#include "tree/ChartFilter.h"
#endif

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <QtTest/QTest>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

struct Key {
    Qt::Key key;
    QChar text;
};

#ifndef PELLOMIR_FILTER_BASELINE
// The month of a data file, sorted as the sort-key dialog's OK would.
ChartTablePtr loadMonth(const char *file)
{
    ModMain::gstrSortKeys[0] = QStringLiteral("METER ID");
    ModMain::gstrSortKeys[1] = QStringLiteral("FIELD NAME");
    ModMain::gstrKeyOrders[0] = QStringLiteral("ASC");
    ModMain::gstrKeyOrders[1] = QStringLiteral("DESC");
    for (size_t k = 2; k < 4; ++k) {
        ModMain::gstrSortKeys[k] = QStringLiteral("NOTHING");
        ModMain::gstrKeyOrders[k] = QStringLiteral("ASC");
    }
    ModMain::gintKeyCount = 2;
    DataLoader::LoadPlan plan;
    if (!MonthLoad::currentPlan(plan))
        return {};
    return DataLoader::load(QString::fromLocal8Bit(file), plan).table;
}
#endif

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const bool fromFile = argc > 2 && std::strcmp(argv[1], "--file") == 0;
    int rows = !fromFile && argc > 1 ? std::max(1, atoi(argv[1])) : 1000000;
#ifndef PELLOMIR_FILTER_BASELINE
    const ChartTablePtr table = fromFile ? loadMonth(argv[2]) : FilterMonth::make(rows);
#else
    const ChartTablePtr table = fromFile ? ChartTablePtr() : FilterMonth::make(rows);
#endif
    if (!table) {
        std::fprintf(stderr, "no month\n");
        return 1;
    }
#ifndef PELLOMIR_FILTER_BASELINE
    if (fromFile)
        rows = table->count();
#endif
#ifndef PELLOMIR_FILTER_BASELINE
    // What the month's load does as soon as its table is there.
    ChartFilter::foldAhead(table);
#endif

    QWidget window;
    window.resize(1280, 1000);
    auto *layout = new QVBoxLayout(&window);
    auto *view = new QTreeView;
    view->setHeaderHidden(true);
    view->setUniformRowHeights(true);
    auto *model = new ChartTreeModel(&window);
    view->setModel(model);
    auto *bar = new TreeFilterBar(view, model, &window);
    layout->addWidget(bar);
    layout->addWidget(view);
    // The box's pause after a key, timed exactly so that it can be taken out.
    QTimer *pause = nullptr;
    for (QTimer *t : bar->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (t->interval() == TreeFilterBar::kDelay)
            pause = t;
    }
    if (!pause) {
        std::fprintf(stderr, "the find box has no pause timer\n");
        return 1;
    }
    pause->setTimerType(Qt::PreciseTimer);
    int filteredRuns = 0;
    int shown = 0;
    QObject::connect(bar, &TreeFilterBar::filtered, [&](int count) {
        ++filteredRuns;
        shown = count;
    });

    // The load hands the tree over and the window shows it.
    model->setTree(ChartTree::build(table, 2));
    view->expand(model->rootIndex());
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    bar->txtFilter->setFocus();
#ifndef PELLOMIR_FILTER_BASELINE
    // Shares the fold the view's filter uses, only to tell whether it was
    // still running when the first key came.
    ChartFilter probe(table);
    probe.foldInBackground();
    const bool foldRunning = probe.memoryUsed() == 0;
#endif

    std::vector<Key> keys;
    const auto type = [&](const char *text) {
        for (const char *c = text; *c; ++c)
            keys.push_back({Qt::Key(QChar(*c).toUpper().unicode()), QChar(*c)});
    };
    const auto erase = [&](int n) {
        for (int i = 0; i < n; ++i)
            keys.push_back({Qt::Key_Backspace, QChar()});
    };
    type("ardmore");   // from every chart down to a fifth
    erase(7);          // back to the whole tree
    type("m000123");   // down to ten charts, expanded
    erase(7);
    type("pool 3");    // a different text: a full scan
    erase(6);

    std::vector<double> wall, cpu;
    std::printf("%-4s %-12s %10s %10s %9s\n", "key", "box", "wall ms", "cpu ms", "charts");
    for (const Key &k : keys) {
        const int runsBefore = filteredRuns;
        QElapsedTimer t;
        const double c0 = cpuMs();
        t.start();
        QTest::keyClick(bar->txtFilter, k.key, Qt::NoModifier);
        const bool atOnce = filteredRuns != runsBefore;  // emptying the box does not pause
        if (!atOnce) {
            // Waits in the event loop, as the program does: no busy polling
            // that would count as processor time of the keystroke.
            QEventLoop wait;
            const QMetaObject::Connection done = QObject::connect(bar, &TreeFilterBar::filtered, &wait,
                                                                  &QEventLoop::quit, Qt::QueuedConnection);
            QTimer::singleShot(60000, &wait, &QEventLoop::quit);
            wait.exec();
            QObject::disconnect(done);
        }
        QCoreApplication::processEvents();
        view->viewport()->repaint();
        const double ms = double(t.nsecsElapsed()) / 1e6 - (atOnce ? 0 : TreeFilterBar::kDelay);
        const double c = cpuMs() - c0;
        wall.push_back(ms);
        cpu.push_back(c);
        std::printf("%-4s %-12s %10.1f %10.1f %9d\n", k.text.isNull() ? "BS" : qPrintable(QString(k.text)),
                    qPrintable(QLatin1Char('"') + bar->txtFilter->text() + QLatin1Char('"')), ms, c, shown);
        std::fflush(stdout);
    }
    std::vector<double> sorted = wall;
    std::sort(sorted.begin(), sorted.end());
    std::vector<double> sortedCpu = cpu;
    std::sort(sortedCpu.begin(), sortedCpu.end());
    std::printf("RESULT rows=%d keys=%zu first=%.1f median=%.1f max=%.1f (wall ms, pause excluded); "
                "cpu median=%.1f max=%.1f\n",
                rows, wall.size(), wall.front(), sorted[sorted.size() / 2], sorted.back(),
                sortedCpu[sortedCpu.size() / 2], sortedCpu.back());
#ifndef PELLOMIR_FILTER_BASELINE
    std::printf("the find box's fold was %s when the first key came\n", foldRunning ? "still running" : "done");
#endif
    std::printf("goal: every keystroke <= 100 ms: %s\n", sorted.back() <= 100 ? "met" : "NOT met");
    return 0;
}
