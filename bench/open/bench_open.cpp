// Open benchmark: the wait from OK in the sort-key dialog to the chart tree on
// screen, against the bare load of the same data file.
//
//   bench_open [--runs N] FILE [KEY1 ORDER1 [KEY2 ORDER2 ...]]
//
// Default keys: METER ID ASC, FIELD NAME DESC; the tree groups by every key given.
// One run of each kind, in turns, so that a busy moment of the machine weighs on
// both alike, after a warm-up of each; the median of N runs (default 5) is given.
//   bare load   DataLoader::load of the file with the plan of the keys
//   OK to tree  the month-load step (MonthLoad::fillArray, from the shared state as
//               the dialog runs it), then a viewer window opened as the toolbar
//               opens it (its load builds the tree and the model), shown, its tree
//               laid out and painted
// prints the medians of both (wall time, and processor time of the process, the
// steadier figure on a busy machine), the parts of OK to tree, and the ratios.
#include "ground/ModMain.h"
#include "ground/Seams.h"
#include "sortkeys/MonthLoad.h"
#include "viewer/frmViewer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/resource.h>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double msSince(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

// Processor time (user + system) of the whole process so far, every thread.
double cpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (double(u.ru_utime.tv_sec + u.ru_stime.tv_sec)) * 1000.0
           + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

struct Options {
    int runs = 5;
    QString file;
    std::vector<std::pair<QString, QString>> keys;
};

bool parse(int argc, char **argv, Options &options)
{
    int i = 1;
    if (argc > 2 && std::strcmp(argv[1], "--runs") == 0) {
        options.runs = std::max(1, std::atoi(argv[2]));
        i = 3;
    }
    if (i >= argc)
        return false;
    options.file = QString::fromLocal8Bit(argv[i++]);
    if ((argc - i) % 2 != 0 || argc - i > 8)
        return false;
    for (; i < argc; i += 2)
        options.keys.emplace_back(QString::fromLocal8Bit(argv[i]), QString::fromLocal8Bit(argv[i + 1]));
    if (options.keys.empty())
        options.keys = {{QStringLiteral("METER ID"), QStringLiteral("ASC")},
                        {QStringLiteral("FIELD NAME"), QStringLiteral("DESC")}};
    return true;
}

// The shared state the sort-key dialog leaves behind when OK is pressed.
void setDialogState(const Options &options)
{
    const QFileInfo file(options.file);
    ModMain::gstrDataFolder = file.absolutePath() + QLatin1Char('/');
    ModMain::gstrDataFile = file.fileName();
    for (size_t k = 0; k < 4; ++k) {
        const bool given = k < options.keys.size();
        ModMain::gstrSortKeys[k] = given ? options.keys[k].first : QStringLiteral("NOTHING");
        ModMain::gstrKeyOrders[k] = given ? options.keys[k].second : QStringLiteral("ASC");
    }
    ModMain::gintKeyCount = qint16(options.keys.size());
}

struct OpenTimes {
    double load = 0;     // the month-load step
    double viewer = 0;   // the window made and loaded: tree build and model
    double shown = 0;    // shown, tree laid out and painted
    double total() const { return load + viewer + shown; }
};

// Lets deleted windows go and drops the month, so that no two tables live at once.
void release()
{
    ModMain::gudtCharts.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

bool openToTree(OpenTimes &times, int expectedRows)
{
    QElapsedTimer t;
    t.start();
    const DataLoader::LoadResult loaded = MonthLoad::fillArray();
    times.load = msSince(t);
    if (!loaded.table || loaded.table->count() != expectedRows)
        return false;

    t.restart();
    std::unique_ptr<frmViewer> viewer(new frmViewer);
    DataLoader::LoadPlan plan;
    MonthLoad::currentPlan(plan);
    viewer->setMonth(std::make_shared<const Month>(
        Month::make(loaded.table, plan, ModMain::gstrDataFolder, ModMain::gstrDataFile)));
    viewer->Form_Load();
    times.viewer = msSince(t);

    t.restart();
    viewer->show();
    QCoreApplication::processEvents();  // the tree's delayed item layout runs here
    auto *tree = viewer->findChild<QTreeView *>();
    if (!tree)
        return false;
    tree->viewport()->repaint();
    times.shown = msSince(t);
    const bool laidOut = tree->indexAt(QPoint(4, 4)).isValid();

    viewer.reset();
    release();
    return laidOut;
}

double bareLoad(const QString &path, const DataLoader::LoadPlan &plan, int &rows)
{
    QElapsedTimer t;
    t.start();
    const DataLoader::LoadResult loaded = DataLoader::load(path, plan);
    const double ms = msSince(t);
    rows = loaded.table ? loaded.table->count() : -1;
    return ms;
}

void installSeams()
{
    Seams::Implementation seams = Seams::current();
    seams.messageBox = [](const QString &text, const QString &title, Seams::Icon) {
        std::fprintf(stderr, "message: %s: %s\n", qPrintable(title), qPrintable(text));
    };
    seams.endProgram = [] { std::fprintf(stderr, "the program would end here\n"); };
    seams.showModal = [](QDialog *) {};
    seams.screenSize = [] { return QSize(1280, 1024); };
    Seams::install(seams);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s [--runs N] FILE [KEY ORDER ...]\n", argv[0]);
        return 2;
    }
    installSeams();
    setDialogState(options);
    DataLoader::LoadPlan plan;
    if (!MonthLoad::currentPlan(plan)) {
        std::fprintf(stderr, "the keys make no sort plan\n");
        return 2;
    }
    const QString path = ModMain::gstrDataFolder + ModMain::gstrDataFile;

    int rows = 0;
    bareLoad(path, plan, rows);  // warm-up; also the row count
    if (rows <= 0) {
        std::fprintf(stderr, "the loader could not load %s\n", qPrintable(path));
        return 1;
    }
    OpenTimes warm;
    if (!openToTree(warm, rows)) {
        std::fprintf(stderr, "OK to tree failed: the month did not load or the tree was not laid out\n");
        return 1;
    }

    std::vector<double> bare, load, viewer, shown, total, bareCpu, totalCpu;
    for (int run = 0; run < options.runs; ++run) {
        int got = 0;
        double cpu = cpuMs();
        bare.push_back(bareLoad(path, plan, got));
        bareCpu.push_back(cpuMs() - cpu);
        OpenTimes times;
        cpu = cpuMs();
        const bool opened = got == rows && openToTree(times, rows);
        totalCpu.push_back(cpuMs() - cpu);
        if (!opened) {
            std::fprintf(stderr, "run %d failed\n", run + 1);
            return 1;
        }
        load.push_back(times.load);
        viewer.push_back(times.viewer);
        shown.push_back(times.shown);
        total.push_back(times.total());
    }

    const double bareMs = median(bare);
    const double totalMs = median(total);
    std::printf("%s: %.1f MiB, %d rows kept, %d keys; median of %d runs after a warm-up\n",
                qPrintable(QFileInfo(path).fileName()), double(QFileInfo(path).size()) / (1 << 20), rows,
                int(options.keys.size()), options.runs);
    std::printf("                                           wall ms    cpu ms\n");
    std::printf("  bare load (DataLoader::load)           %9.1f %9.1f\n", bareMs, median(bareCpu));
    std::printf("  OK to tree                             %9.1f %9.1f\n", totalMs, median(totalCpu));
    std::printf("    month-load step                      %9.1f\n", median(load));
    std::printf("    viewer load: tree build and model    %9.1f\n", median(viewer));
    std::printf("    shown, tree laid out and painted     %9.1f\n", median(shown));
    std::printf("  ratio OK to tree / bare load           %9.2f %9.2f (goal <= 1.25)\n", totalMs / bareMs,
                median(totalCpu) / median(bareCpu));
    return 0;
}
