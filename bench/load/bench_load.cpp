// Load benchmark: times one load of a data file through the real loader (read,
// filter, sort by two keys, then date, then time) and reports the peak memory
// of the process. One load per process, so the peak is that of one load.
//
// usage: pellomir-bench-load [--dump OUT] FILE [KEY1 ORDER1 [KEY2 ORDER2 ...]]
// prints: rows=<n> ms=<load time> cpu_ms=<its processor time> maxrss_kb=<peak
// resident memory of the process> file_kb=<size>
// --dump writes the chart numbers in table order, one a line, to compare the
// order with that of the other tools.
#include "ground/ModMain.h"
#include "ground/Seams.h"
#include "sortkeys/MonthLoad.h"

#include <QFileInfo>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

int main(int argc, char **argv)
{
    const char *dump = nullptr;
    if (argc > 2 && std::strcmp(argv[1], "--dump") == 0) {
        dump = argv[2];
        argc -= 2;
        argv += 2;
    }
    if (argc < 2 || argc % 2 != 0 || argc > 10) {
        std::fprintf(stderr, "usage: %s FILE [KEY ORDER ...]\n", argv[0]);
        return 2;
    }
    const QFileInfo file(QString::fromLocal8Bit(argv[1]));
    ModMain::gstrDataFolder = file.absolutePath() + QLatin1Char('/');
    ModMain::gstrDataFile = file.fileName();
    ModMain::gstrSortKeys = {QStringLiteral("METER ID"), QStringLiteral("FIELD NAME"), QStringLiteral("NOTHING"),
                             QStringLiteral("NOTHING")};
    ModMain::gstrKeyOrders = {QStringLiteral("ASC"), QStringLiteral("DESC"), QStringLiteral("ASC"),
                              QStringLiteral("ASC")};
    if (argc > 2) {
        for (int k = 0; k < 4; ++k) {
            const bool given = 2 + 2 * k < argc;
            ModMain::gstrSortKeys[size_t(k)] = given ? QString::fromLocal8Bit(argv[2 + 2 * k]) : QStringLiteral("NOTHING");
            ModMain::gstrKeyOrders[size_t(k)] = given ? QString::fromLocal8Bit(argv[3 + 2 * k]) : QStringLiteral("ASC");
        }
    }
    ModMain::gintKeyCount = 0;
    for (const QString &key : ModMain::gstrSortKeys)
        ModMain::gintKeyCount += key != QLatin1String("NOTHING");

    bool ended = false;
    Seams::Implementation seams = Seams::current();
    seams.messageBox = [](const QString &text, const QString &title, Seams::Icon) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
    };
    seams.endProgram = [&ended] { ended = true; };
    Seams::install(seams);

    const auto cpu = [] {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
    };
    const double cpuStart = cpu();
    const auto start = std::chrono::steady_clock::now();
    const DataLoader::LoadResult loaded = MonthLoad::fillArray();
    const bool ok = loaded.table != nullptr;
    const auto stop = std::chrono::steady_clock::now();
    const double cpuMs = cpu() - cpuStart;
    if (!ok || ended) {
        std::fprintf(stderr, "load failed: %s %s\n", DataFile::failureName(loaded.failure),
                     qPrintable(loaded.detail));
        return 1;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("rows=%d ms=%.1f cpu_ms=%.1f maxrss_kb=%ld file_kb=%lld\n", ModMain::gudtCharts->count(),
                std::chrono::duration<double, std::milli>(stop - start).count(), cpuMs, usage.ru_maxrss,
                static_cast<long long>(file.size() / 1024));
    if (dump) {
        FILE *out = std::fopen(dump, "w");
        if (!out)
            return 1;
        const ChartTable &table = *ModMain::gudtCharts;
        for (int row = 0; row < table.count(); ++row)
            std::fprintf(out, "%d\n", table.whole(row, WholeField::ChartNo));
        std::fclose(out);
    }
    return 0;
}
