// Export benchmark: time and peak memory of exporting a 7200 x 7200 chart as
// shown (the size of an overlay) to PNG, JPEG and PDF, next to the image itself.
//
//   bench_export [side] [folder]        (default: 7200, a temporary folder)
//   bench_export caption                the caption strip of a chart whose Meter ID is 10 MB
//
// The peak is the process's resident high-water mark, reset before each export;
// "extra" is how far it rose above what was resident before the export began.
#include "images/ChartExport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>

namespace {

long statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLong();
    }
    return -1;
}

void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "caption") == 0) {
        const QList<ChartExport::Field> fields = {{QStringLiteral("Client"), QStringLiteral("ACME")},
                                                  {QStringLiteral("Meter"), QString(10 << 20, QLatin1Char('7'))}};
        QElapsedTimer t;
        t.start();
        const QImage strip = ChartExport::captionStrip(fields, 7200);
        std::printf("caption strip, 10 MB Meter ID, 7200 px wide: %.1f ms (%d x %d)\n", double(t.nsecsElapsed()) / 1e6,
                    strip.width(), strip.height());
        return 0;
    }
    const int side = argc > 1 ? std::max(16, atoi(argv[1])) : 7200;
    QTemporaryDir temp;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temp.path();

    QImage shown(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(shown.scanLine(y));
        for (int x = 0; x < side; ++x)
            line[x] = ((x / 50 + y / 50) % 7 == 0) ? qRgb(0, 0, 255) : qRgb(250, 250, 245);
    }
    ChartExport::Field f{QStringLiteral("Client"), QStringLiteral("ACME")};
    const QList<ChartExport::Field> fields(9, f);
    std::printf("image %d x %d: %.0f MB\n", side, side, double(shown.sizeInBytes()) / (1 << 20));
    for (const char *suffix : {"png", "jpg", "pdf"}) {
        const QString path = folder + QStringLiteral("/chart.") + QLatin1String(suffix);
        resetPeak();
        const long before = statusKb("VmRSS:");
        QElapsedTimer t;
        t.start();
        const ChartExport::Result r = ChartExport::exportChart(shown, fields, path);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        const long peak = statusKb("VmHWM:");
        std::printf("%-4s %s %8.0f ms  file %6.1f MB  peak extra %6.1f MB (%.0f%% of the image)\n", suffix,
                    r.ok ? "ok  " : "FAIL", ms, double(QFileInfo(path).size()) / (1 << 20),
                    double(peak - before) / 1024, 100.0 * double(peak - before) * 1024 / double(shown.sizeInBytes()));
    }
    return 0;
}
