// Image file lookup benchmark: how long one display takes to find a chart's
// files (front, prepared overlay, three traces, three backs) in the Images
// folder, as the folder grows.
//
//   bench_imagefiles [files...]        (default: 1000 100000)
//
// For each size it fills an Images folder with that many files (fronts stored
// as "C00000042.JPG" while the data file says ".jpg", so every display needs
// the letter-case fallback, and a ".rs" trace for every chart; the other six
// files of a chart are missing), dates the folder back as a delivered month is,
// and times, the sizes in turns:
//   kept index    displays through one FolderIndex kept across them, as the
//                 viewer does (the first display, which lists the folder, is
//                 the warm-up)
//   fresh index   displays that each list the folder anew (the lookup without a
//                 kept index), fewer of them
// Each figure is the median (and least) per display in microseconds. Last it
// prints the kept-index median of the largest folder over that of the smallest;
// the goal is at most 1.2.
#include "images/ImageFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <random>
#include <sys/time.h>
#include <vector>

namespace {

constexpr int kKeptRuns = 2001;
constexpr int kFreshRuns = 21;

QString chartName(int i) { return QStringLiteral("C%1").arg(i, 8, 10, QLatin1Char('0')); }

bool fillFolder(const QString &images, int files)
{
    const int charts = std::max(1, files / 2);
    for (int i = 0; i < charts; ++i) {
        for (const char *suffix : {".JPG", ".rs"}) {
            QFile f(images + chartName(i) + QLatin1String(suffix));
            if (!f.open(QIODevice::WriteOnly))
                return false;
        }
    }
    // A month is delivered, then read: its folder has not changed for a while.
    struct timeval back[2];
    gettimeofday(&back[0], nullptr);
    back[0].tv_sec -= 3600;
    back[1] = back[0];
    return utimes(QFile::encodeName(images).constData(), back) == 0;
}

struct Figure {
    double median = 0, least = 0;
};

Figure summary(std::vector<double> us)
{
    std::sort(us.begin(), us.end());
    return {us[us.size() / 2], us.front()};
}

// One folder of the run: its index, kept across displays, and what was timed.
struct Folder {
    int files = 0;
    int charts = 0;
    QString images;
    ImageFiles::FolderIndex index;
    std::vector<double> kept, fresh;
};

// Times one display of a chart picked at random; with no index, one of its own.
double timeDisplay(Folder &f, std::mt19937 &pick, bool keptIndex)
{
    const QString name = chartName(int(pick() % unsigned(f.charts))) + QStringLiteral(".jpg");
    QElapsedTimer t;
    t.start();
    const ImageFiles::Found found = keptIndex ? ImageFiles::findChartFiles(f.images, name, f.index)
                                              : ImageFiles::findChartFiles(f.images, name);
    const double us = double(t.nsecsElapsed()) / 1000.0;
    if (!found.exists(ImageFiles::Front) || !found.exists(ImageFiles::TraceBlue)) {
        std::fprintf(stderr, "lookup failed for %s\n", qPrintable(name));
        std::exit(1);
    }
    return us;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {1000, 100000};

    QTemporaryDir root;
    std::vector<Folder> folders(sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i) {
        Folder &f = folders[i];
        f.files = sizes[i];
        f.charts = std::max(1, f.files / 2);
        f.images = root.path() + QStringLiteral("/%1/Images/").arg(f.files);
        if (!root.isValid() || !QDir().mkpath(f.images) || !fillFolder(f.images, f.files)) {
            std::fprintf(stderr, "cannot write the Images folder\n");
            return 1;
        }
    }
    // The folders' change times (which cannot be set back) must lie a little in
    // the past too, or the index takes its listings as too young to trust.
    QThread::msleep(2500);
    // The sizes are timed in turns, so a busy machine weighs on all alike.
    std::mt19937 pick(42);
    for (Folder &f : folders)
        timeDisplay(f, pick, true);   // warm-up: the one listing
    for (int r = 0; r < kKeptRuns; ++r) {
        for (Folder &f : folders)
            f.kept.push_back(timeDisplay(f, pick, true));
    }
    for (int r = 0; r < kFreshRuns; ++r) {
        for (Folder &f : folders)
            f.fresh.push_back(timeDisplay(f, pick, false));
    }
    for (const Folder &f : folders) {
        const Figure kept = summary(f.kept), fresh = summary(f.fresh);
        const int listings = f.index.listings();
        std::printf("%7d files  kept index:  median %10.1f us  least %10.1f us  (%d listing%s)\n", f.files,
                    kept.median, kept.least, listings, listings == 1 ? "" : "s");
        std::printf("%7d files  fresh index: median %10.1f us  least %10.1f us\n", f.files, fresh.median,
                    fresh.least);
    }
    if (folders.size() >= 2) {
        const double ratio = summary(folders.back().kept).median / summary(folders.front().kept).median;
        std::printf("kept index, largest over smallest folder: %.2fx (goal at most 1.2x): %s\n", ratio,
                    ratio <= 1.2 ? "met" : "NOT met");
    }
    return 0;
}
