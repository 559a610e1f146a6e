// Benchmarks of the chart image path. Run through run_bench.sh, which makes the
// input files; each figure is the median of several runs after a warm-up.
//
//   bench_images make <dir>                     writes the input images
//   bench_images screen <front.jpg>             file to pane vs a bare decode
//   bench_images zoom <front> <rs> <bs> <gs>    zoom steps vs whole-image rescaling
//   bench_images overlay <front> <rs> <bs> <gs> [convert]
//                                               three traces end to end vs ImageMagick
//   bench_images load <file>...                 large scans load
//   bench_images first <colour.jpg>             first picture at 42 % (reduced
//                                               decode and paint) vs a full decode
//   bench_images show <front> <rs> <bs> <gs>    the viewer's path at 42 %: the
//                                               front alone vs the overlay, on
//                                               worker threads, to the screen
//   bench_images show-once front|overlay <front> <rs> <bs> <gs>
//                                               one of them once (for peak memory)
//   bench_images viewer <dir> [runs]           the real viewer, offscreen: a click
//                                               on Front or Overlay of a new
//                                               <dir>/scan7200c.jpg chart to the
//                                               first and the whole picture
//                                               painted, with the top first and
//                                               whole only, against a full
//                                               decode; prints both goals
//   bench_images switch <dir> [runs]            the real viewer, offscreen: a click
//                                               on Front of <dir>/front4000.jpg
//                                               while the whole picture of
//                                               <dir>/scan7200c.jpg still decodes
//                                               (its top on screen), against the
//                                               same click with nothing decoding:
//                                               the time to the new picture
//                                               painted and to every decode ended
//   bench_images parts <dir> [runs]             the overlay of <dir>/scan7200c.jpg at
//                                               42 % step by step on one thread:
//                                               the front's decode, each trace's,
//                                               the compose (processor time, ms),
//                                               then the document's front alone
//                                               and overlay (processor time and
//                                               on the clock, in turns)
//   bench_images viewers <n> <budget MB|off|default> <dir> [100]
//                                               n viewers opened one after another,
//                                               each showing the overlay of
//                                               <dir>/scan7200c.jpg at 42 % (or
//                                               zoomed to 100 %); peak memory
//                                               (max RSS) after each
#include "../BenchClock.h"
#include "ground/Seams.h"
#include "images/ChartDocument.h"
#include "images/ChartImageCache.h"
#include "images/ImageDecode.h"
#include "images/ImageDisplay.h"
#include "images/ImageBudget.h"
#include "images/Overlay.h"
#include "viewer/frmViewer.h"
#include "viewer/ImagePane.h"
#include "viewer/modImaging.h"

#include "ChartArt.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QRandomGenerator>
#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <dlfcn.h>
#include <functional>
#include <limits>
#include <memory>
#include <sys/resource.h>
#include <ctime>

namespace {

double median(QList<double> v)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    const qsizetype n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double msOf(const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

// One warm-up, then the median of runs.
double medianMs(int runs, const std::function<void()> &f)
{
    f();
    QList<double> times;
    for (int i = 0; i < runs; ++i)
        times << msOf(f);
    return median(times);
}

// Two ways of doing the same work, each warmed up once, then timed in turns so
// that both see the same load on the machine; the medians of a and of b.
std::pair<double, double> medianMsInTurns(int runs, const std::function<void()> &a, const std::function<void()> &b)
{
    a();
    b();
    QList<double> ta, tb;
    for (int i = 0; i < runs; ++i) {
        ta << msOf(a);
        tb << msOf(b);
    }
    return {median(ta), median(tb)};
}

// Prints two timings and their ratio under a heading, as each comparison does.
void printComparison(const char *heading, const char *first, double a, const char *second, double b, double ratio,
                     const char *goal)
{
    std::printf("%s:\n  %-24s %8.1f ms\n  %-24s %8.1f ms\n  %-24s %8.2f (goal %s)\n", heading, first, a, second, b,
                "ratio", ratio, goal);
}

// Paper grain, so that a file compresses like a scan.
void addGrain(QImage &img)
{
    QRandomGenerator rng(7);
    for (int y = 0; y < img.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int d = int(rng.generate() % 9) - 4;
            const QRgb p = line[x];
            line[x] = qRgb(std::clamp(qRed(p) + d, 0, 255), std::clamp(qGreen(p) + d, 0, 255),
                           std::clamp(qBlue(p) + d, 0, 255));
        }
    }
}

// A chart-like scan: paper with grain, rings and radial lines, pen marks.
QImage chart(int size, bool colour)
{
    QImage img(size, size, QImage::Format_RGB32);
    img.fill(qRgb(246, 243, 232));
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c(size / 2.0, size / 2.0);
        p.setPen(QPen(colour ? QColor(150, 170, 200) : QColor(150, 150, 150), size / 2000.0 + 1));
        for (int r = 1; r <= 20; ++r)
            p.drawEllipse(c, r * size / 42.0, r * size / 42.0);
        for (int a = 0; a < 360; a += 5) {
            const double t = a * M_PI / 180;
            p.drawLine(c, c + QPointF(std::cos(t), std::sin(t)) * size * 0.48);
        }
        p.setPen(QPen(QColor(40, 40, 40), size / 800.0 + 1));
        p.setFont(QFont("Sans", size / 60));
        for (int h = 0; h < 24; ++h)
            p.drawText(c + QPointF(std::cos(h * M_PI / 12), std::sin(h * M_PI / 12)) * size * 0.45,
                       QString::number(h));
    }
    addGrain(img);
    return colour ? img : img.convertToFormat(QImage::Format_Grayscale8);
}

// A colour front scan drawn as the sample month's are (printed rings and time
// lines, lettering, coloured pens), with paper grain.
QImage sampleScan(int size)
{
    ChartArt::Look look;
    look.size = size;
    look.backSize = 16;
    look.seed = 7;
    QImage img = ChartArt(look).front();
    addGrain(img);
    return img;
}

// A 1-bit trace: a wavy closed pen line around the chart's centre.
QImage trace(int size, int seed)
{
    QImage img(size, size, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(Qt::black, size / 700.0 + 2));
        QPainterPath path;
        const QPointF c(size / 2.0, size / 2.0);
        for (int i = 0; i <= 2000; ++i) {
            const double t = i * 2 * M_PI / 2000;
            const double r = size * (0.2 + 0.05 * seed + 0.04 * std::sin(t * (7 + seed)) + 0.02 * std::sin(t * 31));
            const QPointF pt = c + QPointF(std::cos(t), std::sin(t)) * r;
            i == 0 ? path.moveTo(pt) : path.lineTo(pt);
        }
        p.drawPath(path);
    }
    return img.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
}

bool write(const QImage &img, const QString &path, const char *format, int quality = -1)
{
    QImageWriter w(path, format);
    if (quality >= 0)
        w.setQuality(quality);
    if (!w.write(img)) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(w.errorString()));
        return false;
    }
    return true;
}

// A 1-bit image as a Group 4 (CCITT T.6) TIFF, through the system's libtiff
// (Qt writes TIFF without that compression).
bool writeGroup4Tiff(const QImage &image, const QString &path)
{
    void *lib = dlopen("libtiff.so.6", RTLD_NOW);
    if (!lib) {
        std::fprintf(stderr, "libtiff.so.6 not found: %s\n", dlerror());
        return false;
    }
    using Open = void *(*)(const char *, const char *);
    using SetField = int (*)(void *, quint32, ...);
    using WriteScanline = int (*)(void *, void *, quint32, quint16);
    using Close = void (*)(void *);
    const auto open = reinterpret_cast<Open>(dlsym(lib, "TIFFOpen"));
    const auto set = reinterpret_cast<SetField>(dlsym(lib, "TIFFSetField"));
    const auto writeLine = reinterpret_cast<WriteScanline>(dlsym(lib, "TIFFWriteScanline"));
    const auto close = reinterpret_cast<Close>(dlsym(lib, "TIFFClose"));
    if (!open || !set || !writeLine || !close)
        return false;
    const QImage mono = image.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    // Photometric "min is white": a set bit is black.
    const bool invert = qGray(mono.color(0)) < 128;
    void *tif = open(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return false;
    set(tif, 256, quint32(mono.width()));    // width
    set(tif, 257, quint32(mono.height()));   // height
    set(tif, 258, 1);                        // bits per sample
    set(tif, 277, 1);                        // samples per pixel
    set(tif, 259, 4);                        // compression: CCITT T.6
    set(tif, 262, 0);                        // photometric: min is white
    set(tif, 284, 1);                        // planar: contiguous
    set(tif, 278, quint32(mono.height()));   // one strip
    QByteArray row(mono.bytesPerLine(), '\0');
    bool ok = true;
    for (int y = 0; y < mono.height() && ok; ++y) {
        const uchar *src = mono.constScanLine(y);
        for (int i = 0; i < row.size(); ++i)
            row[i] = char(invert ? ~src[i] : src[i]);
        ok = writeLine(tif, row.data(), quint32(y), 0) == 1;
    }
    close(tif);
    return ok;
}

int make(const QString &dir)
{
    bool ok = write(chart(4000, true), dir + "/front4000.jpg", "jpeg", 85);
    ok = ok && write(trace(4000, 0), dir + "/front4000.rs", "png");
    ok = ok && write(trace(4000, 1), dir + "/front4000.bs", "png");
    ok = ok && write(trace(4000, 2), dir + "/front4000.gs", "png");
    ok = ok && write(sampleScan(7200), dir + "/scan7200.jpg", "jpeg", 82);
    ok = ok && writeGroup4Tiff(chart(7200, false), dir + "/scan7200_g4.tif");
    ok = ok && write(chart(7200, true), dir + "/scan7200c.jpg", "jpeg", 85);
    // Traces of the 7200 x 7200 colour chart, 1-bit as the scanner writes them.
    const char *const suffixes[3] = {".rs", ".bs", ".gs"};
    for (int i = 0; i < 3 && ok; ++i)
        ok = write(trace(7200, i).convertToFormat(QImage::Format_Mono, Qt::ThresholdDither),
                   dir + "/scan7200c" + suffixes[i], "png");
    return ok ? 0 : 1;
}

// A shown pane of the benchmark's size.
void showPane(ImagePane &pane)
{
    pane.resize(1600, 1000);
    pane.show();
    QApplication::processEvents();
}

int screen(const QString &front)
{
    // The two are measured in turns, so that whatever else the machine does
    // weighs on both alike.
    ImagePane pane;
    showPane(pane);
    const auto bareRead = [&] {
        QImageReader r(front);
        QImage img;
        if (!r.read(&img))
            std::fprintf(stderr, "bare read failed\n");
    };
    const auto showInPane = [&] {
        pane.clear();
        if (!ModMain::gbln_ShowEditorImage(pane, front))
            std::fprintf(stderr, "load failed\n");
        pane.setZoom(ImageDisplay::kNewChartZoom);
        pane.viewport()->repaint();
    };
    const auto [bare, shown] = medianMsInTurns(7, bareRead, showInPane);
    printComparison("image to screen (4000 x 4000 JPEG, pane 1600 x 1000, zoom 42)", "bare QImageReader::read", bare,
                    "shown in the pane", shown, shown / bare, "<= 1.5");
    return 0;
}

// The zooms a held button goes through: 42 up to 300, then down to 45.
QList<double> sweep()
{
    QList<double> z{ImageDisplay::kNewChartZoom};
    while (z.last() < ImageDisplay::kZoomInBelow)
        z << ImageDisplay::zoomStep(z.last(), "UP");
    while (z.last() > ImageDisplay::kZoomOutAbove)
        z << ImageDisplay::zoomStep(z.last(), "DOWN");
    return z;
}

int zoom(const QStringList &files)
{
    ImagePane pane, work;
    showPane(pane);
    if (!ModMain::gbln_ShowEditorImage(pane, files[0]))
        return 1;
    const QRgb colours[3] = {ImageDisplay::traceColour(ImageFiles::TraceBlue),
                             ImageDisplay::traceColour(ImageFiles::TraceRed),
                             ImageDisplay::traceColour(ImageFiles::TraceBlack)};
    for (int i = 0; i < 3; ++i) {
        if (!ModMain::gbln_MergeEditImage(pane, work, files[i + 1], qRed(colours[i]), qBlue(colours[i]),
                                          qGreen(colours[i])))
            return 1;
    }
    // Scroll to the middle, as a user looking at the trace would.
    pane.setZoom(ImageDisplay::kNewChartZoom);
    pane.setViewPos1(pane.zoomedSize().width() / 2.0 - 800);
    pane.setViewPos2(pane.zoomedSize().height() / 2.0 - 500);
    pane.viewport()->repaint();

    const QList<double> zooms = sweep();
    QList<double> ours;
    QList<double> oursSampled, wholeSampled;
    // Each pass also sweeps drawing enlargements as blocks ("show pixels"),
    // to see what smooth enlarging costs.
    QList<double> blocky;
    for (int pass = 0; pass < 3; ++pass) {
        for (bool smooth : {true, false}) {
            pane.setSmoothDrawing(smooth);
            for (double z : zooms) {
                (smooth ? ours : blocky) << msOf([&] {
                    pane.setZoom(z);
                    pane.viewport()->repaint();
                });
            }
        }
    }
    pane.setSmoothDrawing(true);
    // Rescaling the whole image at every step: measured at every eighth zoom
    // of the sweep (each step takes long), against ours at the same zooms.
    const QImage full = pane.image();
    QImage target(1600, 1000, QImage::Format_RGB32);
    for (qsizetype i = 0; i < zooms.size(); i += 8) {
        const double z = zooms[i];
        wholeSampled << msOf([&] {
            const QSize s(int(std::lround(full.width() * z / 100)), int(std::lround(full.height() * z / 100)));
            const QImage scaled = full.scaled(s, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            QPainter p(&target);
            p.drawImage(QPoint(0, 0), scaled, QRect(scaled.width() / 2 - 800, scaled.height() / 2 - 500, 1600, 1000));
        });
        oursSampled << msOf([&] {
            pane.setZoom(z);
            pane.viewport()->repaint();
        });
    }
    const double m = median(ours);
    std::printf("zoom step (4000 x 4000 front, three traces merged, pane 1600 x 1000, %lld steps x 3 passes):\n"
                "  median per step          %8.2f ms (goal <= 8; drawn as pixels %.2f ms)\n"
                "  slowest step             %8.2f ms\n"
                "  at %lld sampled zooms: ours %.2f ms, whole-image rescale %.1f ms, ratio %.0f (goal >= 50)\n",
                qlonglong(zooms.size()), m, median(blocky), *std::max_element(ours.begin(), ours.end()),
                qlonglong(wholeSampled.size()), median(oursSampled), median(wholeSampled),
                median(wholeSampled) / median(oursSampled));
    return 0;
}

int overlay(const QStringList &files, const QString &convert)
{
    const auto ours = [&] {
        ImagePane pane, work;
        if (!ModMain::gbln_ShowEditorImage(pane, files[0]))
            std::fprintf(stderr, "load failed\n");
        ModMain::gbln_MergeEditImage(pane, work, files[1], 0, 255, 0);
        ModMain::gbln_MergeEditImage(pane, work, files[2], 255, 0, 0);
        ModMain::gbln_MergeEditImage(pane, work, files[3], 0, 0, 0);
    };
    // The same composite: every non-white trace pixel in its colour, white
    // transparent, laid over the front at the top-left; the result is not
    // written (null:), as ours is not.
    QStringList args{files[0]};
    const char *fills[3] = {"#0000FF", "#FF0000", "#000000"};
    for (int i = 0; i < 3; ++i) {
        args << "(" << files[i + 1] << "-fill" << fills[i] << "+opaque" << "white" << "-transparent" << "white"
             << ")" << "-compose" << "over" << "-composite";
    }
    args << "null:";
    const auto imageMagick = [&] {
        QProcess p;
        p.start(convert, args);
        if (!p.waitForFinished(-1) || p.exitCode() != 0)
            std::fprintf(stderr, "convert failed: %s\n", p.readAllStandardError().constData());
    };
    const auto [a, b] = medianMsInTurns(5, ours, imageMagick);
    printComparison("overlay of three traces, decode included (4000 x 4000 JPEG, 1-bit PNG traces)", "ours", a,
                    "ImageMagick convert", b, b / a, ">= 5");
    return 0;
}

// The viewer's way to the screen at a new chart's 42 %: the document decodes
// on a worker thread (the traces beside the front), the window's thread waits
// in its event loop, then the pane shows the picture and paints.
double showThroughDocument(ImagePane &pane, const QStringList &files, bool overlay)
{
    QElapsedTimer t;
    t.start();
    ChartDocument doc;
    ChartDocument::Request request;
    request.path = files[0];
    request.scale = ImageDecode::decodeScaleFor(ImageDisplay::kNewChartZoom);
    if (overlay) {
        const ImageFiles::Role roles[3] = {ImageFiles::TraceBlue, ImageFiles::TraceRed, ImageFiles::TraceBlack};
        for (int i = 0; i < 3; ++i)
            request.traces.append({files[i + 1], ImageDisplay::traceColour(roles[i]), roles[i]});
    }
    QEventLoop loop;
    ChartDocument::Picture picture;
    const auto take = [&](quint64, const ChartDocument::Picture &p) {
        picture = p;
        if (!doc.loading())
            loop.quit();
    };
    // The sharp picture (after the preview, when one comes first).
    QObject::connect(&doc, &ChartDocument::pictureReady, &loop, take);
    QObject::connect(&doc, &ChartDocument::sharperReady, &loop, take);
    doc.load(request);
    loop.exec();
    if (!picture.main.ok())
        std::fprintf(stderr, "show failed: %s\n", qPrintable(picture.main.message));
    pane.setScaledImage(picture.main.image, picture.main.scale, picture.main.fullSize, files[0]);
    pane.setZoom(ImageDisplay::kNewChartZoom);
    pane.viewport()->repaint();
    return t.nsecsElapsed() / 1e6;
}

int show(const QStringList &files)
{
    ImagePane pane;
    showPane(pane);
    QList<double> front, overlay;
    showThroughDocument(pane, files, false);
    showThroughDocument(pane, files, true);
    for (int i = 0; i < 5; ++i) {
        front << showThroughDocument(pane, files, false);
        overlay << showThroughDocument(pane, files, true);
    }
    const double a = median(front), b = median(overlay);
    std::printf("viewer path at 42%% (7200 x 7200 colour JPEG, three 1-bit PNG traces, worker threads):\n"
                "  front alone              %8.1f ms\n  overlay                  %8.1f ms\n"
                "  ratio                    %8.2f (goal <= 1.2)\n",
                a, b, b / a);
    return 0;
}

int showOnce(const QString &what, const QStringList &files)
{
    ImagePane pane;
    showPane(pane);
    const double ms = showThroughDocument(pane, files, what == QLatin1String("overlay"));
    std::printf("%s once: %.1f ms\n", qPrintable(what), ms);
    return 0;
}

int load(const QStringList &files)
{
    int failures = 0;
    for (const QString &f : files) {
        ImageDecode::Result r;
        const double ms = medianMs(3, [&] { r = ImageDecode::readImageFile(f); });
        if (r.ok()) {
            ImagePane pane;
            showPane(pane);
            const double shown = msOf([&] {
                pane.setImage(r.image, f);
                pane.setZoom(ImageDisplay::kNewChartZoom);
                pane.viewport()->repaint();
            });
            std::printf("load %s: %d x %d, format %d, decode %.1f ms, first paint at 42%% %.1f ms\n",
                        qPrintable(f), r.image.width(), r.image.height(), int(r.image.format()), ms, shown);
        } else {
            std::printf("load %s: FAILED %d %s\n", qPrintable(f), r.error, qPrintable(r.message));
            ++failures;
        }
    }
    return failures ? 1 : 0;
}

// A tree click on a 7200 x 7200 colour chart: the picture at 42 % from a decode
// at the reduced scale JPEG offers, against a full decode of the same file (the
// full decode alone, before any painting). Then switching back to a front
// already shown, through the cache, against decoding it again.
int first(const QString &file)
{
    ImagePane pane;
    showPane(pane);
    const auto reduced = [&] {
        pane.clear();
        if (!pane.loadAtZoom(file, ImageDisplay::kNewChartZoom).ok())
            std::fprintf(stderr, "reduced load failed\n");
        pane.setZoom(ImageDisplay::kNewChartZoom);
        pane.viewport()->repaint();
    };
    const auto fullDecode = [&] {
        if (!ImageDecode::readImageFile(file).ok())
            std::fprintf(stderr, "full decode failed\n");
    };
    const auto [a, b] = medianMsInTurns(5, reduced, fullDecode);
    printComparison("first picture (7200 x 7200 colour JPEG, pane 1600 x 1000, zoom 42)", "reduced decode + paint", a,
                    "full decode alone", b, a / b, "<= 0.4");

    ChartImageCache cache;
    cache.showChart(file);
    pane.setImageCache(&cache);
    pane.load(file);   // the full front, kept
    const double again = medianMs(5, [&] {
        pane.clear();
        pane.load(file);
        pane.setZoom(ImageDisplay::kNewChartZoom);
        pane.viewport()->repaint();
    });
    std::printf("front shown again from the cache + paint %8.1f ms (full decode %.1f ms), decodes %d\n", again, b,
                cache.decodeCount());
    return 0;
}

// Where the overlay's time goes: each step of the overlay of scan7200c.jpg at
// 42 % timed alone on this thread (processor time; medians of runs after a
// warm-up), then the whole overlay and the front alone as the document makes
// them on one thread.
int parts(const QString &dir, int runs)
{
    const QString front = dir + "/scan7200c.jpg";
    const QStringList traces = {dir + "/scan7200c.bs", dir + "/scan7200c.rs", dir + "/scan7200c.gs"};
    const double scale = ImageDecode::decodeScaleFor(ImageDisplay::kNewChartZoom);
    const auto cpuOf = [runs](const std::function<void()> &f, const std::function<double()> &clock = threadCpuMs) {
        f();
        QList<double> v;
        for (int i = 0; i < runs; ++i) {
            const double c0 = clock();
            f();
            v << clock() - c0;
        }
        return median(v);
    };
    QImage picture;
    const double frontMs = cpuOf([&] { picture = ImageDecode::readImageFileScaled(front, scale).image; });
    QList<QImage> inks;
    double inkMs = 0;
    for (const QString &t : traces) {
        inkMs += cpuOf([&] { inks.append(ImageDecode::readTraceScaled(t, scale).image); });
    }
    const double drawMs = cpuOf([&] {
        QImage f = picture.copy();
        for (const QImage &ink : inks.mid(0, 3))
            Overlay::drawTraceReduced(f, ink, 0xff0000u, 1);
    });
    const auto whole = [&](bool overlay) {
        ChartDocument::Request r;
        r.path = front;
        r.scale = scale;
        if (overlay) {
            for (const QString &t : traces)
                r.traces.append({t, 0xff0000u, ImageFiles::TraceBlue});
        }
        return cpuOf(
            [&] {
                ChartImageCache cache;
                ChartDocument::makePicture(cache, r);
            },
            cpuMs);
    };
    const double frontAlone = whole(false), overlayWhole = whole(true);
    // The same on the clock, in turns.
    const auto [frontWall, overlayWall] = medianMsInTurns(
        runs,
        [&] {
            ChartImageCache cache;
            ChartDocument::Request r{front, {}, scale, 0};
            ChartDocument::makePicture(cache, r);
        },
        [&] {
            ChartImageCache cache;
            ChartDocument::Request r{front, {}, scale, 0};
            for (const QString &t : traces)
                r.traces.append({t, 0xff0000u, ImageFiles::TraceBlue});
            ChartDocument::makePicture(cache, r);
        });
    std::printf("the overlay of scan7200c.jpg at 42%%, processor time in ms (medians of %d):\n"
                "  front decode at 1/2      %8.1f\n  three traces' ink        %8.1f\n"
                "  copy + draw three traces %8.1f\n  front alone (document)   %8.1f (all threads)\n"
                "  overlay (document)       %8.1f (all threads)\n",
                runs, frontMs, inkMs, drawMs, frontAlone, overlayWhole);
    std::printf("  front alone (document)   %8.1f ms on the clock\n  overlay (document)       %8.1f ms on the clock\n",
                frontWall, overlayWall);
    return 0;
}

// Puts a new viewer of month on screen, 1280 x 1000.
void showViewer(frmViewer &v, const MonthPtr &month)
{
    v.setMonth(month);
    v.resize(1280, 1000);
    v.Form_Load();
    v.show();
    QApplication::processEvents();
}

// One click in a new viewer (nothing decoded yet) on the chart's Front (2)
// or Overlay (3) at a new chart's 42 %: the times from the click to the first
// picture painted and to the whole one painted (the same when the whole one
// comes first); cpu gets the processor time to the whole one. topFirst: the
// rows in view may show first (the viewer's way), or only the whole picture.
std::pair<double, double> clickToPixels(const MonthPtr &month, int code, bool topFirst, double *cpu = nullptr)
{
    frmViewer v;
    showViewer(v, month);
    v.document()->setPreviewFirst(topFirst);
    v.setCurrentFileName(QStringLiteral("scan7200c.jpg"));
    v.mblnNewChart = true;
    ImagePane &pane = *v.ldLead[0];
    QEventLoop first, sharp;
    QObject::connect(&v, &frmViewer::pictureShown, &first, &QEventLoop::quit);
    QObject::connect(v.document(), &ChartDocument::sharperReady, &sharp, &QEventLoop::quit);
    QElapsedTimer t;
    t.start();
    const double cpu0 = cpuMs();
    v.m_ButtonClicked(qint16(code));
    if (v.document()->loading() || !pane.hasImage())
        first.exec();
    pane.viewport()->repaint();
    const double a = t.nsecsElapsed() / 1e6;
    if (v.document()->loading())
        sharp.exec();
    pane.viewport()->repaint();
    const double b = v.document()->loading() ? a : t.nsecsElapsed() / 1e6;
    if (cpu)
        *cpu = cpuMs() - cpu0;
    if (v.prpImageMode() != ImageDisplay::modeName(ImageDisplay::modeOfCode(code)))
        std::fprintf(stderr, "the viewer shows %s\n", qPrintable(v.prpImageMode()));
    return {a, b};
}

// A month with no rows whose data and Images folder is dir.
MonthPtr monthOfImages(const QString &dir)
{
    Month m;
    m.table = ChartTable::fromRecords({});
    m.dataFolder = dir + "/";
    m.imagesFolder = dir + "/";
    return std::make_shared<const Month>(m);
}

// Rounds of: Front and Overlay clicks with the top first, the same with the
// whole picture only, and a full decode, each round in that order so that all
// see the same load on the machine; every round printed, then the medians.
int viewer(const QString &dir, int runs)
{
    const MonthPtr month = monthOfImages(dir);
    const QString file = dir + "/scan7200c.jpg";
    struct Series {
        QList<double> first, whole, cpu;
        void add(std::pair<double, double> t, double c)
        {
            first << t.first;
            whole << t.second;
            cpu << c;
        }
    };
    Series front, overlay, frontWhole, overlayWhole;
    QList<double> full, fullCpu;
    clickToPixels(month, 2, true);
    clickToPixels(month, 3, true);
    std::printf("the real viewer, click to pixels at 42%% (7200 x 7200 colour JPEG, three 1-bit PNG traces), "
                "ms, first / whole picture:\n"
                "  round   front     overlay   | whole only: front  overlay   | full decode\n");
    for (int i = 0; i < runs; ++i) {
        double c = 0;
        const auto f = clickToPixels(month, 2, true, &c);
        front.add(f, c);
        const auto o = clickToPixels(month, 3, true, &c);
        overlay.add(o, c);
        const auto fw = clickToPixels(month, 2, false, &c);
        frontWhole.add(fw, c);
        const auto ow = clickToPixels(month, 3, false, &c);
        overlayWhole.add(ow, c);
        const double c0 = cpuMs();
        full << msOf([&] {
            if (!ImageDecode::readImageFile(file).ok())
                std::fprintf(stderr, "full decode failed\n");
        });
        fullCpu << cpuMs() - c0;
        std::printf("  %5d   %3.0f/%3.0f   %3.0f/%3.0f   |             %3.0f      %3.0f      | %4.0f\n", i + 1, f.first,
                    f.second, o.first, o.second, fw.second, ow.second, full.last());
        std::fflush(stdout);
    }
    const auto row = [](const char *name, const Series &s) {
        std::printf("  %-22s %8.1f ms   %8.1f ms   %6.0f ms\n", name, median(s.first), median(s.whole), median(s.cpu));
    };
    std::printf("medians of %d rounds:    first picture  whole picture  processor time\n", runs);
    row("front, top first", front);
    row("overlay, top first", overlay);
    row("front, whole only", frontWhole);
    row("overlay, whole only", overlayWhole);
    const double d = median(full);
    std::printf("  %-22s %8.1f ms                  %6.0f ms\n", "full decode alone", d, median(fullCpu));
    const double goalOverlay = median(overlay.whole) / median(front.whole);
    const double goalOverlayFirst = median(overlay.first) / median(front.first);
    const double goalFirst = median(front.first) / d;
    std::printf("GOAL overlay on screen <= 1.2 x the front alone: whole picture %.2f (%s), first picture %.2f\n",
                goalOverlay, goalOverlay <= 1.2 ? "met" : "NOT met", goalOverlayFirst);
    std::printf("GOAL first picture <= 0.4 x a full decode: front %.2f (%s), overlay %.2f\n", goalFirst,
                goalFirst <= 0.4 ? "met" : "NOT met", median(overlay.first) / d);
    std::printf("     whole picture, top first / whole only: front %.2f, overlay %.2f\n",
                median(front.whole) / median(frontWhole.whole), median(overlay.whole) / median(overlayWhole.whole));
    return 0;
}

// A click on Front of front4000.jpg in a new viewer at 42 %, with busy: right
// after the top of scan7200c.jpg is on screen, its whole picture decoding.
// Gives the times from the click to the new picture painted and to the
// decoding threads all idle.
std::pair<double, double> switchToPixels(const MonthPtr &month, bool busy)
{
    frmViewer v;
    showViewer(v, month);
    ImagePane &pane = *v.ldLead[0];
    if (busy) {
        v.setCurrentFileName(QStringLiteral("scan7200c.jpg"));
        v.mblnNewChart = true;
        QEventLoop shown;
        QObject::connect(&v, &frmViewer::pictureShown, &shown, &QEventLoop::quit);
        v.m_ButtonClicked(qint16(2));
        if (v.document()->loading() || !pane.hasImage())
            shown.exec();
        pane.viewport()->repaint();
    }
    v.setCurrentFileName(QStringLiteral("front4000.jpg"));
    v.mblnNewChart = true;
    QEventLoop loaded;
    QObject::connect(v.document(), &ChartDocument::loadingChanged, &loaded, [&loaded](bool on) {
        if (!on)
            loaded.quit();
    });
    QElapsedTimer t;
    t.start();
    v.m_ButtonClicked(qint16(2));
    if (v.document()->loading())
        loaded.exec();
    pane.viewport()->repaint();
    const double painted = t.nsecsElapsed() / 1e6;
    QThreadPool::globalInstance()->waitForDone();
    const double idle = t.nsecsElapsed() / 1e6;
    if (!pane.hasImage() || v.currentFileName() != QLatin1String("front4000.jpg"))
        std::fprintf(stderr, "the viewer does not show front4000.jpg\n");
    return {painted, idle};
}

// Rounds of: the click while another scan decodes, then the same click alone.
int switchWhileDecoding(const QString &dir, int runs)
{
    const MonthPtr month = monthOfImages(dir);
    switchToPixels(month, true);
    QList<double> busyPainted, busyIdle, alonePainted, aloneIdle;
    std::printf("the real viewer at 42%%: a click on a 4000 x 4000 colour JPEG's Front, ms to its picture painted "
                "/ to every decode ended\n  round   while a 7200 x 7200 scan decodes   nothing else decoding\n");
    for (int i = 0; i < runs; ++i) {
        const auto b = switchToPixels(month, true);
        const auto a = switchToPixels(month, false);
        busyPainted << b.first;
        busyIdle << b.second;
        alonePainted << a.first;
        aloneIdle << a.second;
        std::printf("  %5d   %6.0f / %6.0f                    %6.0f / %6.0f\n", i + 1, b.first, b.second, a.first,
                    a.second);
        std::fflush(stdout);
    }
    std::printf("medians of %d rounds: while another decodes %.0f / %.0f ms, alone %.0f / %.0f ms\n", runs,
                median(busyPainted), median(busyIdle), median(alonePainted), median(aloneIdle));
    return 0;
}

double maxRssMB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

// Viewers as the main window opens them: each new one is the active one and
// shows the overlay of a 7200 x 7200 colour chart at a new chart's 42 %; the
// budget is then kept as the main window keeps it (least recently shown give
// up their full pictures first).
int viewers(int count, const QString &budget, const QString &dir, bool actualSize)
{
    if (budget == QLatin1String("off"))
        ImageBudget::setBudget(std::numeric_limits<qint64>::max());
    else if (budget != QLatin1String("default"))
        ImageBudget::setBudget(qint64(budget.toDouble() * 1024 * 1024));
    Month month;
    month.table = ChartTable::fromRecords({});
    month.dataFolder = dir + "/";
    month.imagesFolder = dir + "/";
    const MonthPtr shared = std::make_shared<const Month>(month);

    std::vector<std::unique_ptr<frmViewer>> open;
    QList<frmViewer *> byAge;
    std::printf("viewers showing the overlay of scan7200c.jpg at %s, budget %s (%.0f MB):\n",
                actualSize ? "100%" : "42%", qPrintable(budget),
                ImageBudget::budget() / 1048576.0);
    for (int i = 1; i <= count; ++i) {
        auto v = std::make_unique<frmViewer>();
        v->setMonth(shared);
        v->resize(1280, 1000);
        v->Form_Load();
        v->show();
        // Activated before its first picture, then each picture shown: as
        // the main window balances.
        byAge.append(v.get());
        frmViewer::balanceImages(byAge, v.get());
        QEventLoop loop;
        QObject::connect(v.get(), &frmViewer::pictureShown, &loop, &QEventLoop::quit);
        v->setCurrentFileName(QStringLiteral("scan7200c.jpg"));
        v->mblnNewChart = true;
        QElapsedTimer t;
        t.start();
        v->m_ButtonClicked(3);
        if (v->document()->loading())
            loop.exec();
        if (actualSize) {
            QEventLoop sharper;
            QObject::connect(v.get(), &frmViewer::pictureShown, &sharper, &QEventLoop::quit);
            v->zoomToActualSize();
            if (v->document()->loading())
                sharper.exec();
        }
        const double ms = t.nsecsElapsed() / 1e6;
        if (v->prpImageMode() != QLatin1String("Overlay"))
            std::fprintf(stderr, "viewer %d shows no overlay\n", i);
        frmViewer::balanceImages(byAge, v.get());
        QApplication::processEvents();
        qint64 held = 0;
        int shrunk = 0;
        for (const frmViewer *each : byAge) {
            held += each->imageBytes();
            shrunk += each->imagesShrunk() ? 1 : 0;
        }
        open.push_back(std::move(v));
        std::printf("  %d viewer(s): max RSS %7.0f MB, images held %6.0f MB, %d shrunk, overlay on screen %6.0f ms\n",
                    i, maxRssMB(), held / 1048576.0, shrunk, ms);
        std::fflush(stdout);
    }
    // The oldest shown again: it decodes its full pictures afresh.
    if (count > 1) {
        frmViewer *oldest = byAge.first();
        byAge.removeFirst();
        byAge.append(oldest);
        QElapsedTimer t;
        t.start();
        QEventLoop loop;
        QObject::connect(oldest, &frmViewer::pictureShown, &loop, &QEventLoop::quit);
        const bool again = oldest->imagesShrunk();
        frmViewer::balanceImages(byAge, oldest);
        if (again && oldest->document()->loading())
            loop.exec();
        std::printf("  the first viewer shown again: %s in %.0f ms, max RSS %.0f MB\n",
                    again ? "decoded again" : "nothing to decode", t.nsecsElapsed() / 1e6, maxRssMB());
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Seams::Implementation seams = Seams::current();
    seams.messageBox = [](const QString &text, const QString &title, Seams::Icon) {
        std::fprintf(stderr, "message: %s: %s\n", qPrintable(title), qPrintable(text));
    };
    Seams::install(seams);

    const QStringList a = app.arguments().mid(1);
    if (a.size() >= 2 && a[0] == "make")
        return make(a[1]);
    if (a.size() >= 2 && a[0] == "screen")
        return screen(a[1]);
    if (a.size() >= 5 && a[0] == "zoom")
        return zoom(a.mid(1, 4));
    if (a.size() >= 5 && a[0] == "overlay")
        return overlay(a.mid(1, 4), a.size() >= 6 ? a[5] : QStringLiteral("/usr/bin/convert"));
    if (a.size() >= 2 && a[0] == "load")
        return load(a.mid(1));
    if (a.size() >= 2 && a[0] == "first")
        return first(a[1]);
    if (a.size() >= 5 && a[0] == "show")
        return show(a.mid(1, 4));
    if (a.size() >= 6 && a[0] == "show-once")
        return showOnce(a[1], a.mid(2, 4));
    if (a.size() >= 2 && a[0] == "viewer")
        return viewer(a[1], a.size() >= 3 ? a[2].toInt() : 5);
    if (a.size() >= 2 && a[0] == "switch")
        return switchWhileDecoding(a[1], a.size() >= 3 ? a[2].toInt() : 5);
    if (a.size() >= 2 && a[0] == "parts")
        return parts(a[1], a.size() >= 3 ? a[2].toInt() : 5);
    if (a.size() >= 4 && a[0] == "viewers")
        return viewers(a[1].toInt(), a[2], a[3], a.size() >= 5 && a[4] == "100");
    std::fprintf(stderr, "usage: see the comment at the top of bench_images.cpp\n");
    return 2;
}
