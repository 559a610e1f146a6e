// A chart's first picture: a JPEG front coded in one scan, not decoded yet,
// shows first from the rows in view (decoded as the whole decode gives them,
// white below, the traces' rows there drawn on), then whole with the same
// traces drawn; anything else, or a front already held, shows whole at once;
// a whole picture that fails is reported after its first one; a new load
// drops what an older one still sends, and a decode no longer wanted stops
// (a whole JPEG at once, its rows below left undecoded). A whole JPEG is
// decoded band by band to the pixels the image reader gives.
#include "images/ChartDocument.h"
#include "images/ChartImageCache.h"
#include "images/ImageDisplay.h"
#include "images/JpegRows.h"
#include "support/EncodeImage.h"
#include "support/TempFiles.h"

#include <QFile>
#include <QImageReader>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>
#include <cstring>

namespace {

QByteArray encode(const QImage &img, const char *format, bool progressive = false)
{
    return encodeImage(img, format, -1, progressive);
}

// Paper with a gradient and grain: every row differs, so that a row decoded
// otherwise than the whole decode shows.
QImage scan(QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    QRandomGenerator rng(3);
    for (int y = 0; y < img.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int grain = int(rng.bounded(24));
            line[x] = qRgb(200 + grain, 120 + (x * 100) / size.width(), 60 + (y * 150) / size.height());
        }
    }
    return img;
}

// Whether the rows of a from row `from` on are white.
bool whiteFrom(const QImage &a, int from)
{
    for (int y = from; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if ((a.pixel(x, y) & 0xffffffu) != 0xffffffu)
                return false;
        }
    }
    return true;
}

// Whether rows [0, rows) of a and b hold the same bytes.
bool sameRows(const QImage &a, const QImage &b, int rows)
{
    if (a.format() != b.format() || a.width() != b.width() || a.height() < rows || b.height() < rows)
        return false;
    for (int y = 0; y < rows; ++y) {
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.width() * a.depth() / 8)) != 0)
            return false;
    }
    return true;
}

} // namespace

class TestFirstPicture : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void rowsInView_data();
    void rowsInView();
    void topAsTheWholeDecode_data();
    void topAsTheWholeDecode();
    void wholeOnlyWithoutRows();
    void topThenWhole_data();
    void topThenWhole();
    void wholeAtOnceWhenTopIsNoQuicker_data();
    void wholeAtOnceWhenTopIsNoQuicker();
    void wholeThatFailsAfterItsTop();
    void newerLoadWins();
    void decodeStopsWhenNoLongerWanted_data();
    void decodeStopsWhenNoLongerWanted();
    void wholeAsTheImageReaderHasIt_data();
    void wholeAsTheImageReaderHasIt();
    void jpegStopsAtOnce();

private:
    // The new chart's request at 42 %, with the top third in view.
    ChartDocument::Request request(bool overlay) const
    {
        ChartDocument::Request r;
        r.path = m_front;
        r.scale = ImageDecode::decodeScaleFor(ImageDisplay::kNewChartZoom);
        r.topRows = 200;
        if (overlay)
            r.traces.append({m_trace, ImageDisplay::traceColour(ImageFiles::TraceBlue), ImageFiles::TraceBlue});
        return r;
    }
    TempFiles m_dir;
    QString m_front, m_grey, m_odd, m_progressive, m_png, m_trace, m_cut;
};

void TestFirstPicture::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QImage front = scan(QSize(800, 600));
    m_front = m_dir.write("c.jpg", encode(front, "jpeg"));
    m_grey = m_dir.write("g.jpg", encode(front.convertToFormat(QImage::Format_Grayscale8), "jpeg"));
    m_odd = m_dir.write("o.jpg", encode(scan(QSize(801, 600)), "jpeg"));
    m_progressive = m_dir.write("p.jpg", encode(front, "jpeg", true));
    m_png = m_dir.write("c.png", encode(front, "png"));
    const QByteArray jpeg = encode(front, "jpeg");
    m_cut = m_dir.write("cut.jpg", jpeg.left(jpeg.size() * 3 / 4));
    QImage trace(800, 600, QImage::Format_Mono);
    trace.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    trace.fill(0);
    for (int x = 100; x < 700; ++x) {
        trace.setPixel(x, 50, 1);    // a pen line in view first
        trace.setPixel(x, 400, 1);   // and one below it
    }
    m_trace = m_dir.write("c.rs", encode(trace, "png"));
    QVERIFY(!m_front.isEmpty() && !m_grey.isEmpty() && !m_odd.isEmpty() && !m_progressive.isEmpty()
            && !m_png.isEmpty() && !m_cut.isEmpty() && !m_trace.isEmpty());
}

void TestFirstPicture::rowsInView_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("top");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("rows");
    QTest::newRow("new chart at 42 %") << 42.0 << 0.0 << 981 << 2336;
    QTest::newRow("scrolled down at 100 %") << 100.0 << 500.0 << 700 << 1200;
    QTest::newRow("enlarged") << 200.0 << 0.0 << 701 << 351;
    QTest::newRow("no zoom") << 0.0 << 0.0 << 700 << 0;
    QTest::newRow("zoom not a number") << qQNaN() << 0.0 << 700 << 0;
    QTest::newRow("view above the top") << 42.0 << -1.0 << 700 << 0;
    QTest::newRow("no view") << 42.0 << 0.0 << 0 << 0;
    QTest::newRow("past any image") << 1.0 << 1e12 << 700 << 0;
}

void TestFirstPicture::rowsInView()
{
    QFETCH(double, zoom);
    QFETCH(double, top);
    QFETCH(int, height);
    QFETCH(int, rows);
    QCOMPARE(ImageDisplay::rowsInView(zoom, top, height), rows);
}

void TestFirstPicture::topAsTheWholeDecode_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("topRows");
    QTest::addColumn<bool>("apart");   // decoded apart, or only whole
    QTest::newRow("colour, half scale") << "c.jpg" << 0.5 << 200 << true;
    QTest::newRow("colour, full scale") << "c.jpg" << 1.0 << 199 << true;
    QTest::newRow("colour, eighth scale") << "c.jpg" << 0.125 << 300 << true;
    QTest::newRow("grey, quarter scale") << "g.jpg" << 0.25 << 150 << true;
    QTest::newRow("odd width, full scale") << "o.jpg" << 1.0 << 200 << true;
    QTest::newRow("odd width, half scale: whole only") << "o.jpg" << 0.5 << 200 << false;
    QTest::newRow("progressive: whole only") << "p.jpg" << 0.5 << 200 << false;
    QTest::newRow("PNG: whole only") << "c.png" << 0.5 << 200 << false;
    QTest::newRow("most of the image: whole only") << "c.jpg" << 0.5 << 400 << false;
    QTest::newRow("no rows") << "c.jpg" << 0.5 << 0 << false;
}

void TestFirstPicture::topAsTheWholeDecode()
{
    QFETCH(QString, file);
    QFETCH(double, scale);
    QFETCH(int, topRows);
    QFETCH(bool, apart);
    const QString path = m_dir.path() + QLatin1Char('/') + file;
    const std::optional<ImageDecode::ScaledResult> top = ImageDecode::readImageTopScaled(path, scale, topRows);
    QCOMPARE(top.has_value(), apart);
    // The whole decode hands on the same top first, once, where it comes apart.
    QList<ImageDecode::ScaledResult> handed;
    const ImageDecode::ScaledResult whole = ImageDecode::readImageFileScaled(
        path, scale, {}, {topRows, [&handed](ImageDecode::ScaledResult &&t) { handed.append(std::move(t)); }});
    QVERIFY2(whole.ok(), qPrintable(whole.message));
    QVERIFY(!whole.preview);
    QCOMPARE(handed.size(), apart ? 1 : 0);
    if (!apart)
        return;
    QVERIFY2(top->ok(), qPrintable(top->message));
    QVERIFY(handed[0].preview);
    QCOMPARE(handed[0].fullSize, top->fullSize);
    QCOMPARE(handed[0].image, top->image);
    QVERIFY(top->preview);
    QCOMPARE(top->scale, whole.scale);
    QCOMPARE(top->fullSize, whole.fullSize);
    QCOMPARE(top->image.size(), whole.image.size());
    QCOMPARE(top->image.format(), whole.image.format());
    const int rows = int(std::ceil(topRows * scale));
    QVERIFY(sameRows(top->image, whole.image, rows));
    QVERIFY(whiteFrom(top->image, rows));
}

void TestFirstPicture::wholeOnlyWithoutRows()
{
    ChartDocument doc;
    QVERIFY(doc.previewFirst());
    QSignalSpy ready(&doc, &ChartDocument::pictureReady);
    QSignalSpy sharp(&doc, &ChartDocument::sharperReady);
    ChartDocument::Request r = request(true);
    r.topRows = 0;   // Fit, say: the rows in view are not known
    doc.load(r);
    QVERIFY(ready.wait(10000));
    const auto p = ready.at(0).at(1).value<ChartDocument::Picture>();
    QVERIFY(!p.main.preview);
    QCOMPARE(p.main.scale, 0.5);
    QVERIFY(!doc.loading());
    QTest::qWait(50);
    QCOMPARE(sharp.count(), 0);
}

void TestFirstPicture::topThenWhole_data()
{
    QTest::addColumn<bool>("overlay");
    QTest::newRow("front") << false;
    QTest::newRow("overlay") << true;
}

void TestFirstPicture::topThenWhole()
{
    QFETCH(bool, overlay);
    ChartDocument doc;
    QSignalSpy first(&doc, &ChartDocument::pictureReady);
    QSignalSpy sharp(&doc, &ChartDocument::sharperReady);
    doc.load(request(overlay));
    QVERIFY(first.wait(10000));
    const auto p = first.at(0).at(1).value<ChartDocument::Picture>();
    QVERIFY(p.main.preview);
    QCOMPARE(p.main.scale, 0.5);
    QCOMPARE(p.main.image.size(), QSize(400, 300));
    QCOMPARE(p.main.fullSize, QSize(800, 600));
    QVERIFY(p.traceResults.isEmpty());   // reported with the whole picture
    if (sharp.isEmpty())
        QVERIFY(doc.loading());
    QVERIFY(sharp.count() == 1 || sharp.wait(10000));
    QVERIFY(!doc.loading());
    const auto w = sharp.at(0).at(1).value<ChartDocument::Picture>();
    QVERIFY(!w.main.preview);
    QCOMPARE(w.main.scale, 0.5);
    QCOMPARE(w.main.image.size(), QSize(400, 300));
    QCOMPARE(w.traceResults.size(), overlay ? 1 : 0);
    QCOMPARE(first.count(), 1);

    // The rows in view as the whole picture has them, traces and all; below
    // them, white but for the traces' rows read with the top.
    QVERIFY(sameRows(p.main.image, w.main.image, 100));
    const QRgb blue = ImageDisplay::traceColour(ImageFiles::TraceBlue) | 0xff000000u;
    QCOMPARE(p.main.image.pixel(200, 25) == blue, overlay);
    QCOMPARE(w.main.image.pixel(200, 200) == blue, overlay);
    QCOMPARE(p.main.image.pixel(200, 250), qRgb(255, 255, 255));
    QVERIFY(w.main.image.pixel(200, 250) != qRgb(255, 255, 255));
}

void TestFirstPicture::wholeAtOnceWhenTopIsNoQuicker_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("held");
    QTest::addColumn<double>("scale");
    QTest::newRow("held") << "c.jpg" << true << 0.5;
    QTest::newRow("not a JPEG") << "c.png" << false << 0.5;
    QTest::newRow("progressive JPEG") << "p.jpg" << false << 0.5;
    QTest::newRow("full scale: no second picture as large") << "c.jpg" << false << 1.0;
}

void TestFirstPicture::wholeAtOnceWhenTopIsNoQuicker()
{
    QFETCH(QString, file);
    QFETCH(bool, held);
    QFETCH(double, scale);
    ChartDocument doc;
    ChartDocument::Request r = request(true);
    r.path = m_dir.path() + QLatin1Char('/') + file;
    r.scale = scale;
    if (held)
        doc.cache().image(r.path, scale);
    QSignalSpy ready(&doc, &ChartDocument::pictureReady);
    QSignalSpy sharp(&doc, &ChartDocument::sharperReady);
    doc.load(r);
    QVERIFY(ready.wait(10000));
    const auto p = ready.at(0).at(1).value<ChartDocument::Picture>();
    QVERIFY(!p.main.preview);
    QVERIFY2(p.main.ok(), qPrintable(p.main.message));
    QCOMPARE(p.traceResults.size(), 1);
    QVERIFY(!doc.loading());
    QTest::qWait(50);
    QCOMPARE(sharp.count(), 0);
}

void TestFirstPicture::wholeThatFailsAfterItsTop()
{
    // Its top decodes; the whole decode finds it cut short, and says so last.
    ChartDocument doc;
    ChartDocument::Request r = request(false);
    r.path = m_cut;
    r.topRows = 100;
    QSignalSpy ready(&doc, &ChartDocument::pictureReady);
    QSignalSpy sharp(&doc, &ChartDocument::sharperReady);
    doc.load(r);
    QTRY_VERIFY_WITH_TIMEOUT(!doc.loading(), 10000);
    QCOMPARE(ready.count(), 1);
    QVERIFY(ready.at(0).at(1).value<ChartDocument::Picture>().main.preview);
    QCOMPARE(sharp.count(), 1);
    QCOMPARE(sharp.at(0).at(1).value<ChartDocument::Picture>().main.error, int(ImageDecode::CorruptData));
}

void TestFirstPicture::newerLoadWins()
{
    ChartDocument doc;
    QSignalSpy ready(&doc, &ChartDocument::pictureReady);
    QSignalSpy sharp(&doc, &ChartDocument::sharperReady);
    doc.load(request(true));
    ChartDocument::Request png = request(false);
    png.path = m_png;
    const quint64 newest = doc.load(png);
    QTRY_VERIFY_WITH_TIMEOUT(!doc.loading(), 10000);
    QTest::qWait(100);   // anything the first load still sends
    QCOMPARE(ready.count(), 1);
    QCOMPARE(ready.at(0).at(0).toULongLong(), newest);
    QCOMPARE(sharp.count(), 0);
}

void TestFirstPicture::decodeStopsWhenNoLongerWanted_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("jpeg") << QStringLiteral("c.jpg");
    QTest::newRow("grey jpeg") << QStringLiteral("g.jpg");
    QTest::newRow("progressive jpeg") << QStringLiteral("p.jpg");
    QTest::newRow("png") << QStringLiteral("c.png");
}

void TestFirstPicture::decodeStopsWhenNoLongerWanted()
{
    QFETCH(QString, file);
    const QString path = m_dir.path() + QLatin1Char('/') + file;
    const double scale = ImageDecode::decodeScaleFor(ImageDisplay::kNewChartZoom);

    // Still wanted: the same picture as a decode that cannot be stopped.
    const ImageDecode::ScaledResult plain = ImageDecode::readImageFileScaled(path, scale);
    QVERIFY(plain.ok());
    ImageDecode::Limits wanted;
    int asked = 0;
    wanted.cancelled = [&asked] { ++asked; return false; };
    const ImageDecode::ScaledResult same = ImageDecode::readImageFileScaled(path, scale, wanted);
    QVERIFY(same.ok());
    QVERIFY(asked > 0);
    QCOMPARE(same.image, plain.image);

    // No longer wanted after its first bytes: the decode reads no further and
    // says why; the cache keeps nothing of it and decodes the file again.
    ImageDecode::Limits dropped;
    int reads = 0;
    dropped.cancelled = [&reads] { return ++reads > 1; };
    ChartImageCache cache;
    cache.showChart(file);
    QCOMPARE(cache.image(path, scale, dropped.cancelled).error, int(ImageDecode::Cancelled));
    QVERIFY(reads < asked);
    QVERIFY(!cache.holds(path, scale));
    const ImageDecode::ScaledResult again = cache.image(path, scale);
    QVERIFY(again.ok());
    QCOMPARE(again.image, plain.image);
    QCOMPARE(cache.decodeCount(), 2);
}

void TestFirstPicture::wholeAsTheImageReaderHasIt_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("damaged");
    QTest::newRow("colour") << "c.jpg" << false;
    QTest::newRow("grey") << "g.jpg" << false;
    QTest::newRow("odd width") << "o.jpg" << false;
    QTest::newRow("progressive") << "p.jpg" << false;
    QTest::newRow("cut short: the rows there filled in alike") << "cut.jpg" << true;
}

void TestFirstPicture::wholeAsTheImageReaderHasIt()
{
    QFETCH(QString, file);
    QFETCH(bool, damaged);
    QFile f(m_dir.path() + QLatin1Char('/') + file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    for (int denominator : {1, 2, 4, 8}) {
        f.seek(0);
        QImageReader reader(&f, "jpeg");
        const QSize full = reader.size();
        const QSize size((full.width() + denominator - 1) / denominator, (full.height() + denominator - 1) / denominator);
        if (denominator > 1)
            reader.setScaledSize(size);
        QImage want;
        if (damaged)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".*"));
        QVERIFY(reader.read(&want));
        // The whole decode (band by band where the reader would scale by
        // the DCT alone, as it does for all but the odd width), and a damaged
        // file's rows as the decoder fills them in.
        if (!damaged) {
            const ImageDecode::ScaledResult whole = ImageDecode::readImageFileScaled(f.fileName(), 1.0 / denominator);
            QVERIFY(whole.ok());
            QCOMPARE(whole.image, want);
        } else {
            QImage got(size, want.format());
            QCOMPARE(int(JpegRows::decode(f, denominator, got, {})), int(JpegRows::Outcome::Damaged));
            QCOMPARE(got, want);
        }
    }
}

void TestFirstPicture::jpegStopsAtOnce()
{
    QFile f(m_front);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QImage picture(400, 300, QImage::Format_RGB32);
    const QRgb unwritten = qRgb(1, 2, 3);
    picture.fill(unwritten);
    int asked = 0;
    const JpegRows::Outcome o = JpegRows::decode(f, 2, picture, [&asked] { return ++asked > 3; });
    QCOMPARE(int(o), int(JpegRows::Outcome::Cancelled));
    QCOMPARE(asked, 4);   // not asked again once it answered true
    QVERIFY(picture.pixel(0, 0) != unwritten);
    QCOMPARE(picture.pixel(399, 299), unwritten);
    // Never wanted: not one row decoded.
    picture.fill(unwritten);
    QCOMPARE(int(JpegRows::decode(f, 2, picture, [] { return true; })), int(JpegRows::Outcome::Cancelled));
    QCOMPARE(picture.pixel(0, 0), unwritten);
}

QTEST_GUILESS_MAIN(TestFirstPicture)
#include "tst_firstpicture.moc"
