// Month-at-a-glance benchmark: what opening the Month Overview and computing
// every group's totals cost, next to loading the same month.
//
//   bench_glance [overviewRows] [totalsRows] [historyRows]
//                (default: 200000 1000000 200000; 0 leaves that part out)
//   bench_glance --digest rows [images]
//                prints every result for a month of rows instead (the facts of
//                each chart, the tree's marks, the overview at each level, the
//                totals of each group), for comparing two builds with diff;
//                images: with a full Images folder (see writeImages)
//   bench_glance --stage facts|facts-images|names|marks|rows|totals rows cores runs
//                times one stage alone, runs times on that many cores (for a
//                profiler; the fastest and the median run are printed);
//                facts-images: the facts against a full Images folder (see
//                writeImages), names: listing that folder
//
// Writes a month's data file (shuffled rows: meters of daily or weekly charts,
// batteries of 100 meters, a few charts without image), loads it with the real
// loader (two keys: BATTERY NAME, METER ID) and builds its tree, then times,
// median of 5 runs after a warm-up (the overview's month with a full Images
// folder, see writeImages):
//   overview  the Images folder listed, the chart facts (spans, image names
//             against the listing), the tree's completeness marks and the
//             overview rows, one after the other
//   open now  what opening the Month Overview waits for when the command comes
//             as the viewer gets its month: the month's work in the background
//             (listing, facts, marks, totals; see glance/MonthWork) from its
//             start, then the rows
//   open after  the same once that work is done: the rows
//   open early  the real flow: the Images folder's listing started when the
//             month is chosen, the sort-key dialog open 0 ms or a short time,
//             the month loaded (its time printed beside), then the overview
//             opened at once, as in open now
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
#include "glance/MonthWork.h"
#include "glance/RowParts.h"
#include "images/EarlyListing.h"
#include "tree/ChartTree.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>
#include <vector>

namespace {

constexpr int kRuns = 5;
// A short time in the sort-key dialog: the month chosen, OK pressed at once.
constexpr int kDialogMs = 1000;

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

Timing medianOf(std::vector<Timing> runs)
{
    std::sort(runs.begin(), runs.end(), [](const Timing &a, const Timing &b) { return a.wallMs < b.wallMs; });
    return runs[runs.size() / 2];
}

Timing median(const std::function<void()> &work)
{
    work();  // warm-up
    std::vector<Timing> runs;
    for (int i = 0; i < kRuns; ++i)
        runs.push_back(timeOnce(work));
    return medianOf(runs);
}

// Writes an Images folder for the charts of a month file: each chart's front
// (but every 50th) and blue trace (but every 40th), a red trace for every
// 30th, every 7th name in upper case, and beside them a hidden file and a
// subfolder named like a blue trace. Empty files: their names are what counts.
bool writeImages(const QString &folder, const std::vector<QByteArray> &names)
{
    const QByteArray images = QFile::encodeName(folder + QStringLiteral("/Images/"));
    const auto touch = [&](const QByteArray &name) {
        QFile f(QFile::decodeName(images + name));
        return f.open(QIODevice::WriteOnly);
    };
    bool ok = touch(".hidden") && QDir().mkpath(QFile::decodeName(images + "M3_5.rs"));
    for (size_t i = 0; i < names.size() && ok; ++i) {
        const QByteArray front = i % 7 == 0 ? names[i].toUpper() : names[i];
        const QByteArray base = front.chopped(4);
        ok = (i % 50 == 0 || touch(front)) && (i % 40 == 0 || base == "M3_5" || touch(base + ".rs"))
             && (i % 30 != 0 || touch(base + ".bs"));
    }
    return ok;
}

// A month of rows charts in shuffled order, with an Images folder: empty, or
// (images) holding the charts' files as writeImages() makes them.
QString writeMonth(const QString &folder, int rows, bool images = false)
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
    std::vector<QByteArray> names;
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
            if (images && file != "N/A")
                names.push_back(file);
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
    return images && !writeImages(folder, names) ? QString() : path;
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
    std::printf("%-10s %8d rows: %8.1f ms (cpu %8.1f)  load %8.1f ms (cpu %8.1f)  ratio %.3f  goal <= %.1f  %s\n", what, rows,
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
    report("history", rows, medianOf(loads), medianOf(histories), double(kMonths));
    std::printf("  %d months, %zu charts of the meter\n", kMonths, points);
    return true;
}

// Every result for one month, line by line.
int digest(const QString &folder, int rows, bool withImages)
{
    const QString path = writeMonth(folder, rows, withImages);
    const ChartTablePtr table = DataLoader::load(path, plan()).table;
    if (!table)
        return 1;
    const ChartTree tree = ChartTree::build(table, 2);
    // As a viewer's month has it worked out.
    const auto work = Glance::MonthWork::start(tree, folder + QStringLiteral("/Images"), QStringLiteral("2024-03"));
    if (!work->wait())
        return 1;
    const Glance::ChartFacts &facts = work->result().facts;
    const Coverage::MonthRange &month = work->result().month;
    std::printf("facts %d incomplete\n", facts.incompleteCount);
    for (int r = 0; r < table->count(); ++r)
        std::printf("fact %d %lld %lld %d %d\n", r, facts.span[size_t(r)].from, facts.span[size_t(r)].to,
                    facts.reasons[size_t(r)], facts.meter[size_t(r)]);
    const std::vector<Glance::NodeCompleteness> &marks = work->result().completeness;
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
    const Glance::GroupTotals &totals = work->result().totals;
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
    const bool withImages = which == "names" || which == "facts-images";
    const QString path = writeMonth(folder, rows, withImages);
    const ChartTablePtr table = DataLoader::load(path, plan()).table;
    if (!table || runs < 1)
        return 1;
    Glance::rowSplit().maxParts = std::max(cores, 1);
    const ChartTree tree = ChartTree::build(table, 2);
    const QString imagesFolder = folder + QStringLiteral("/Images");
    const Coverage::FolderNames images = Coverage::FolderNames::list(imagesFolder);
    const auto factsOf = [&] {
        Glance::ChartFacts f = Glance::ChartFacts::build(*table);
        f.addImageReasons(*table, images);
        return f;
    };
    const Glance::ChartFacts facts = factsOf();
    const Coverage::MonthRange month = Glance::monthOf(QStringLiteral("2024-03"), facts);
    std::function<void()> work;
    if (which == "facts" || which == "facts-images")
        work = [&] { (void)factsOf(); };
    else if (which == "names")
        work = [&] { (void)Coverage::FolderNames::list(imagesFolder); };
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
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--digest") == 0) {
        QTemporaryDir dir;
        return digest(dir.path() + QStringLiteral("/2024-03"), std::atoi(argv[2]),
                      argc == 4 && std::strcmp(argv[3], "images") == 0);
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
        const QString path = writeMonth(folder, rows, rows == overviewRows);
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
                Glance::ChartFacts facts = Glance::ChartFacts::build(*table);
                facts.addImageReasons(*table, images);
                const Coverage::MonthRange month = Glance::monthOf(QStringLiteral("2024-03"), facts);
                const auto marks = Glance::treeCompleteness(tree, facts, month);
                const Glance::MonthOverview o = Glance::MonthOverview::build(tree, facts, month, 2);
                if (o.rows.empty() || marks.empty())
                    std::abort();
            });
            report("overview", table->count(), load, overview, 0.5);
            // What the user waits for: the month's facts are worked out in the
            // background from the moment its viewer is seen; the command waits
            // for what is left, then builds the rows. Now: the command comes
            // with the viewer; after: once the work is done.
            const QString imagesFolder = folder + QStringLiteral("/Images");
            const auto rowsOf = [](const Glance::MonthFacts &m) {
                const Glance::MonthOverview o = Glance::MonthOverview::build(m.tree, m.facts, m.month, 2);
                if (o.rows.empty() || m.completeness.empty() || m.totals.charts(0) != m.tree.table()->count()
                    || !m.imagesChecked)
                    std::abort();
            };
            // Opening the overview as the viewer gets its month: its work, then its rows.
            const auto openOverview = [&] {
                const auto work = Glance::MonthWork::start(tree, imagesFolder, QStringLiteral("2024-03"));
                if (!work->wait())
                    std::abort();
                rowsOf(work->result());
            };
            const Timing now = median(openOverview);
            report("open now", table->count(), load, now, 0.5);
            const auto done = Glance::MonthWork::start(tree, imagesFolder, QStringLiteral("2024-03"));
            if (!done->wait())
                std::abort();
            const Timing after = median([&] { rowsOf(done->result()); });
            report("open after", table->count(), load, after, 0.5);
            // The real flow: the listing starts when the month is chosen, the
            // user spends dialogMs in the sort-key dialog, the month loads
            // (beside the listing, when it is still going), and the overview
            // is opened the moment the load ends.
            for (const int dialogMs : {0, kDialogMs}) {
                std::vector<Timing> loads, opens;
                for (int run = 0; run <= kRuns; ++run) {
                    ImageFiles::EarlyListing::forget();
                    ImageFiles::EarlyListing::start(imagesFolder);
                    QThread::msleep(ulong(dialogMs));
                    const Timing l = timeOnce([&] {
                        if (!DataLoader::load(path, plan()).table)
                            std::abort();
                    });
                    const Timing o = timeOnce(openOverview);
                    if (run > 0) {  // the first is a warm-up
                        loads.push_back(l);
                        opens.push_back(o);
                    }
                }
                ImageFiles::EarlyListing::forget();
                const Timing load2 = medianOf(loads);
                std::printf("open early: listing started at month choice, dialog time %d ms (load beside it %.1f ms, cpu %.1f)\n",
                            dialogMs, load2.wallMs, load2.cpuMs);
                report("open early", table->count(), load, medianOf(opens), 0.5);
            }
            // Where the overview's time goes, stage by stage.
            const Coverage::FolderNames images = Coverage::FolderNames::list(folder + QStringLiteral("/Images"));
            Glance::ChartFacts facts;
            const Timing tFacts = median([&] {
                facts = Glance::ChartFacts::build(*table);
                facts.addImageReasons(*table, images);
            });
            const Coverage::MonthRange month = Glance::monthOf(QStringLiteral("2024-03"), facts);
            const Timing tMarks = median([&] { (void)Glance::treeCompleteness(tree, facts, month); });
            const Timing tRows = median([&] { (void)Glance::MonthOverview::build(tree, facts, month, 2); });
            const Timing tNames = median([&] { (void)Coverage::FolderNames::list(imagesFolder); });
            const Timing tTotals = median([&] { (void)Glance::GroupTotals::compute(tree); });
            std::printf("  stages: images listed %.1f ms (%d names), facts %.1f ms, tree marks %.1f ms, overview rows %.1f ms, "
                        "totals %.1f ms\n", tNames.wallMs, images.size(), tFacts.wallMs, tMarks.wallMs, tRows.wallMs,
                        tTotals.wallMs);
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
