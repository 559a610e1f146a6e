// Traces read straight to their ink at a reduced scale: the mask is the one
// the full decode gives, for every PNG layout a trace comes in and every
// reduction; damaged files are refused; the overlay drawn from the masks has
// the pixels of the overlay drawn from the full traces; images decoding on
// several threads at once each learn of their own damage only; and a trace's
// data inflated whole gives what zlib gives, damaged or cut short included.
#include "images/ChartDocument.h"
#include "images/ChartImageCache.h"
#include "images/ImageDecode.h"
#include "images/ImageDisplay.h"
#include "images/Inflate.h"
#include "images/Overlay.h"
#include "images/TraceInk.h"
#include "support/EncodeImage.h"
#include "support/TempFiles.h"

#include <QFile>
#include <QRandomGenerator>
#include <QtTest>
#include <future>
#include <zlib.h>
#include <vector>

namespace {

QByteArray encode(const QImage &img, const char *format, int quality = -1)
{
    return encodeImage(img, format, quality);
}

// A pen line wandering over white, with specks: odd-sized, so the last block
// of a reduction is partial.
QImage drawing(QSize size, int seed)
{
    QImage img(size, QImage::Format_Grayscale8);
    img.fill(255);
    QRandomGenerator rng{quint32(seed)};
    double x = size.width() / 2.0, y = size.height() / 2.0;
    for (int i = 0; i < 4000; ++i) {
        x = std::clamp(x + rng.bounded(3.0) - 1.5, 0.0, size.width() - 1.0);
        y = std::clamp(y + rng.bounded(3.0) - 1.5, 0.0, size.height() - 1.0);
        img.scanLine(int(y))[int(x)] = uchar(rng.bounded(200));
    }
    for (int i = 0; i < 30; ++i)
        img.scanLine(int(rng.bounded(size.height())))[rng.bounded(size.width())] = 0;
    img.scanLine(size.height() - 1)[size.width() - 1] = 0;   // the corner's partial block
    return img;
}

QImage mono(const QImage &grey, bool whiteFirst)
{
    QImage m = grey.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    if (!whiteFirst) {
        // The same picture with the palette's entries swapped.
        m.invertPixels();
        m.setColorTable({m.color(1), m.color(0)});
    }
    return m;
}

QImage indexed(const QImage &grey, bool transparentInk)
{
    QImage img(grey.size(), QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int i = 0; i < 256; ++i)
        table.append(i == 255 ? qRgb(255, 255, 255) : qRgb(i, 255 - i, i / 2));
    if (transparentInk)
        table[7] = qRgba(0, 0, 0, 0);   // shows white: no ink
    img.setColorTable(table);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.scanLine(y)[x] = grey.constScanLine(y)[x] == 255 ? 255 : uchar((x + y) % 20);
    return img;
}

// Compresses data with zlib at a level, strategy and window (bits).
QByteArray deflated(const QByteArray &data, int level, int strategy, int windowBits)
{
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, strategy) != Z_OK)
        return {};
    QByteArray out(int(deflateBound(&z, uLong(data.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.truncate(int(z.total_out));
    deflateEnd(&z);
    return rc == Z_STREAM_END ? out : QByteArray();
}

// What zlib makes of stream with room for size bytes, in Inflate's terms.
Inflate::Outcome zlibOutcome(const QByteArray &stream, qsizetype size, QByteArray &out)
{
    out = QByteArray(size, '\0');
    z_stream z{};
    inflateInit(&z);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stream.constData()));
    z.avail_in = uInt(stream.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    int rc = inflate(&z, Z_FINISH);
    Inflate::Outcome o;
    o.written = qsizetype(z.total_out);
    if (z.avail_out == 0 && rc != Z_STREAM_END && rc != Z_DATA_ERROR) {
        uchar spare[1];
        z.next_out = spare;
        z.avail_out = 1;
        rc = inflate(&z, Z_FINISH);
        if (z.avail_out == 0)
            rc = -100;   // a byte past the room
    }
    inflateEnd(&z);
    o.status = rc == Z_STREAM_END                        ? Inflate::Status::Ended
               : rc == -100                              ? Inflate::Status::TooLong
               : rc == Z_DATA_ERROR || rc == Z_NEED_DICT ? Inflate::Status::Damaged
                                                         : Inflate::Status::CutShort;
    return o;
}

} // namespace

class TestTraceInk : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void inkAsTheFullDecodeHasIt_data();
    void inkAsTheFullDecodeHasIt();
    void damagedRefused_data();
    void damagedRefused();
    void overlayFromInkAsFromFullTraces_data();
    void overlayFromInkAsFromFullTraces();
    void damageSeenPerThread();
    void inflatesAsZlib_data();
    void inflatesAsZlib();

private:
    TempFiles m_dir;
};

void TestTraceInk::inkAsTheFullDecodeHasIt_data()
{
    QTest::addColumn<QByteArray>("png");
    QTest::addColumn<bool>("folded");   // read row by row, never decoded in full
    QTest::addColumn<bool>("stopsEarly");   // its top alone is read without its bottom
    const QImage grey = drawing(QSize(203, 77), 1);
    // Ink everywhere, coded in many pieces: a top read stops long before the end.
    QImage noise(300, 900, QImage::Format_Grayscale8);
    QRandomGenerator rng(5);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.scanLine(y)[x] = uchar(rng.bounded(255));
    QTest::newRow("1-bit, white first") << encode(mono(grey, true), "png") << true << false;
    QTest::newRow("1-bit, black first") << encode(mono(grey, false), "png") << true << false;
    QTest::newRow("1-bit, width a multiple of 8") << encode(mono(drawing(QSize(64, 40), 2), true), "png") << true << false;
    QTest::newRow("8-bit grey (every row filter)") << encode(grey, "png") << true << false;
    QTest::newRow("8-bit palette") << encode(indexed(grey, false), "png") << true << false;
    QTest::newRow("8-bit palette, a transparent entry") << encode(indexed(grey, true), "png") << true << false;
    QTest::newRow("colour PNG: decoded in full") << encode(grey.convertToFormat(QImage::Format_RGB32), "png") << false << false;
    QTest::newRow("8-bit grey, many pieces") << encode(noise, "png") << true << true;
    QTest::newRow("TIFF: decoded in full") << encode(mono(grey, true), "tiff") << false << false;
}

void TestTraceInk::inkAsTheFullDecodeHasIt()
{
    QFETCH(QByteArray, png);
    QFETCH(bool, folded);
    QFETCH(bool, stopsEarly);
    const QString path = m_dir.write(QStringLiteral("t.rs"), png);
    const ImageDecode::Result full = ImageDecode::readImageFile(path);
    QVERIFY2(full.ok(), qPrintable(full.message));
    QCOMPARE(TraceInk::pngHeader(png.left(64)).foldable(), folded);
    const QRgb colour = qRgb(0, 0, 255);
    for (int factor : {1, 2, 4, 8}) {
        const ImageDecode::ScaledResult ink = ImageDecode::readTraceScaled(path, 1.0 / factor);
        QVERIFY2(ink.ok(), qPrintable(ink.message));
        QCOMPARE(ink.scale, 1.0 / factor);
        QCOMPARE(ink.fullSize, full.image.size());
        const QImage want = Overlay::inkMask(full.image, factor);
        QCOMPARE(ink.image.size(), want.size());
        QCOMPARE(ink.image.convertToFormat(QImage::Format_RGB32), want.convertToFormat(QImage::Format_RGB32));
        // Drawn as a mask, it paints what the trace paints at that reduction.
        QImage a(want.size(), QImage::Format_RGB32), b(want.size(), QImage::Format_RGB32);
        a.fill(Qt::white);
        b.fill(Qt::white);
        QVERIFY(Overlay::drawTraceReduced(a, ink.image, colour, 1));
        QVERIFY(Overlay::drawTraceReduced(b, full.image, colour, factor));
        QCOMPARE(a, b);
        QImage blank(want.size(), QImage::Format_RGB32);
        blank.fill(Qt::white);
        QVERIFY(a != blank);

        // Its top alone: the rows above as the whole read has them, and no
        // ink below that the whole trace lacks.
        const int topRows = full.image.height() / 3;
        const ImageDecode::ScaledResult top = ImageDecode::readTraceTopScaled(path, 1.0 / factor, topRows);
        QVERIFY2(top.ok(), qPrintable(top.message));
        QCOMPARE(top.image.size(), want.size());
        const QImage topMask = top.image.convertToFormat(QImage::Format_Mono);
        const QImage wholeMask = ink.image.convertToFormat(QImage::Format_Mono);
        for (int y = 0; y < want.height(); ++y) {
            for (int x = 0; x < want.width(); ++x) {
                const bool inTop = topMask.pixelIndex(x, y) != 0, inWhole = wholeMask.pixelIndex(x, y) != 0;
                if (y < topRows / factor)
                    QCOMPARE(inTop, inWhole);
                else
                    QVERIFY2(!inTop || inWhole, qPrintable(QStringLiteral("ink at %1, %2").arg(x).arg(y)));
            }
        }
        const int last = want.height() - 1;
        QCOMPARE(stopsEarly, topMask.pixelIndex(0, last) == 0 && wholeMask.pixelIndex(0, last) != 0);
    }
}

void TestTraceInk::damagedRefused_data()
{
    QTest::addColumn<QByteArray>("png");
    QTest::addColumn<int>("error");
    const QByteArray good = encode(mono(drawing(QSize(203, 77), 3), true), "png");
    const int idat = int(good.indexOf("IDAT"));
    const int iend = int(good.indexOf("IEND"));
    QByteArray badCrc = good;
    badCrc[idat + 8] = char(badCrc[idat + 8] ^ 0x10);
    QByteArray badCompressed = good;   // checksum made to fit the garbage
    for (int i = idat + 6; i < iend - 8; ++i)
        badCompressed[i] = char(0xA5);
    const quint32 len = quint32(iend - 8 - idat - 4);
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(badCompressed.constData()) + idat, len + 4));
    for (int k = 0; k < 4; ++k)
        badCompressed[idat + 4 + int(len) + k] = char(crc >> (24 - 8 * k));
    QByteArray noPalette = good;
    const int plte = int(good.indexOf("PLTE"));
    if (plte > 0)
        noPalette[plte] = 'p';   // an ancillary chunk of another name now
    QTest::newRow("cut in the data") << good.left(idat + 20) << int(ImageDecode::CorruptData);
    QTest::newRow("cut before its end") << good.left(iend - 4) << int(ImageDecode::CorruptData);
    QTest::newRow("data checksum wrong") << badCrc << int(ImageDecode::CorruptData);
    QTest::newRow("compressed data garbage") << badCompressed << int(ImageDecode::CorruptData);
    QTest::newRow("palette missing") << noPalette << int(ImageDecode::CorruptData);
    QByteArray huge = QByteArray(good).replace(16, 8, QByteArray("\0\0N \0\0N ", 8));
    const quint32 headCrc = quint32(crc32(0, reinterpret_cast<const Bytef *>(huge.constData()) + 12, 17));
    for (int k = 0; k < 4; ++k)
        huge[29 + k] = char(headCrc >> (24 - 8 * k));
    QTest::newRow("claims 20000 x 20000") << huge << int(ImageDecode::ImageTooLarge);
}

void TestTraceInk::damagedRefused()
{
    QFETCH(QByteArray, png);
    QFETCH(int, error);
    const QString path = m_dir.write(QStringLiteral("bad.rs"), png);
    for (double scale : {1.0, 0.5, 0.125}) {
        const ImageDecode::ScaledResult r = ImageDecode::readTraceScaled(path, scale);
        QCOMPARE(r.error, error);
        QVERIFY(r.image.isNull());
        QVERIFY(!r.message.isEmpty());
    }
}

void TestTraceInk::overlayFromInkAsFromFullTraces_data()
{
    QTest::addColumn<bool>("grey");         // a grey front: drawn on a copy in colour
    QTest::addColumn<bool>("allInk");       // a trace all ink: too much to note what it replaced
    QTest::addColumn<int>("frontDecodes");  // decodes of the front when shown after the overlay
    QTest::newRow("colour front, drawn on in place") << false << false << 0;
    QTest::newRow("grey front") << true << false << 0;
    QTest::newRow("a trace all ink") << false << true << 1;
}

void TestTraceInk::overlayFromInkAsFromFullTraces()
{
    QFETCH(bool, grey);
    QFETCH(bool, allInk);
    QFETCH(int, frontDecodes);
    QImage scan(401, 301, QImage::Format_RGB32);
    for (int y = 0; y < scan.height(); ++y)
        for (int x = 0; x < scan.width(); ++x)
            scan.setPixel(x, y, qRgb(240 - x % 50, 236 - y % 40, 220));
    if (grey)
        scan = scan.convertToFormat(QImage::Format_Grayscale8);
    const QString front = m_dir.write(QStringLiteral("c.jpg"), encode(scan, "jpeg", 90));
    ChartDocument::Request request;
    request.path = front;
    request.scale = 0.5;
    const ImageFiles::Role roles[3] = {ImageFiles::TraceBlue, ImageFiles::TraceRed, ImageFiles::TraceBlack};
    QList<QImage> traces;
    for (int i = 0; i < 3; ++i) {
        traces.append(mono(drawing(QSize(401, 301), 10 + i), true));
        if (allInk && i == 1)
            traces.last().fill(1);
        const QString path = m_dir.write(QStringLiteral("c.t%1").arg(i), encode(traces.last(), "png"));
        request.traces.append({path, ImageDisplay::traceColour(roles[i]), roles[i]});
    }
    ChartImageCache cache;
    const ChartDocument::Picture p = ChartDocument::makePicture(cache, request);
    QVERIFY2(p.main.ok(), qPrintable(p.main.message));
    QCOMPARE(p.main.scale, 0.5);

    const QImage decoded = ImageDecode::readImageFileScaled(front, 0.5).image;
    QImage want = decoded;
    for (int i = 0; i < 3; ++i)
        QVERIFY(Overlay::drawTraceReduced(want, traces[i], request.traces[i].colour, 2));
    QCOMPARE(p.main.image, want);
    // The front from the cache is the picture as decoded, and the overlay on
    // show stays as drawn.
    const int decodes = cache.decodeCount();
    for (int again = 0; again < 2; ++again)
        QCOMPARE(cache.image(front, 0.5).image, decoded);
    QCOMPARE(cache.decodeCount() - decodes, frontDecodes);
    QCOMPARE(p.main.image, want);
    // Drawn again (a copy now: the front is the cache's), the same overlay.
    QCOMPARE(ChartDocument::makePicture(cache, request).main.image, want);
}

void TestTraceInk::damageSeenPerThread()
{
    QImage noisy(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < noisy.height(); ++y)
        for (int x = 0; x < noisy.width(); ++x)
            noisy.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x * y) % 256));
    const QByteArray jpeg = encode(noisy, "jpeg", 90);
    const QString good = m_dir.write(QStringLiteral("good.jpg"), jpeg);
    const QString cut = m_dir.write(QStringLiteral("cut.jpg"), jpeg.left(jpeg.size() / 2));
    for (int round = 0; round < 5; ++round) {
        std::vector<std::future<int>> results;
        for (int i = 0; i < 8; ++i) {
            results.push_back(std::async(std::launch::async, [&, i] {
                return ImageDecode::readImageFile(i % 2 ? cut : good).error;
            }));
        }
        for (size_t i = 0; i < results.size(); ++i)
            QCOMPARE(results[i].get(), i % 2 ? int(ImageDecode::CorruptData) : int(ImageDecode::None));
    }
    // Other messages still reach the handler the program had, which is back
    // in place afterwards.
    static QStringList seen;
    const QtMessageHandler mine = [](QtMsgType, const QMessageLogContext &, const QString &m) { seen << m; };
    const QtMessageHandler before = qInstallMessageHandler(mine);
    QCOMPARE(ImageDecode::readImageFile(cut).error, int(ImageDecode::CorruptData));
    qWarning("after the decode");
    QVERIFY(qInstallMessageHandler(before) == mine);
    QVERIFY(seen.contains(QStringLiteral("after the decode")));
}

void TestTraceInk::inflatesAsZlib_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("strategy");
    QTest::addColumn<int>("windowBits");
    // Rows of a 1-bit trace (long runs, rows repeated), and bytes that do not
    // repeat: every kind of block and code the compressor writes.
    QByteArray rows;
    const QImage trace = mono(drawing(QSize(2000, 300), 7), true);
    for (int y = 0; y < trace.height(); ++y)
        rows += '\0' + QByteArray(reinterpret_cast<const char *>(trace.constScanLine(y)), (trace.width() + 7) / 8);
    QByteArray noise(40000, '\0');
    QRandomGenerator rng(11);
    for (char &c : noise)
        c = char(rng.bounded(rng.bounded(2) ? 4 : 256));
    QTest::newRow("trace rows") << rows << 6 << int(Z_DEFAULT_STRATEGY) << 15;
    QTest::newRow("trace rows, fixed codes") << rows << 9 << int(Z_FIXED) << 15;
    QTest::newRow("trace rows, runs only") << rows << 6 << int(Z_RLE) << 15;
    QTest::newRow("trace rows, small window") << rows << 9 << int(Z_DEFAULT_STRATEGY) << 9;
    QTest::newRow("trace rows, stored") << rows << 0 << int(Z_DEFAULT_STRATEGY) << 15;
    QTest::newRow("noise") << noise << 6 << int(Z_DEFAULT_STRATEGY) << 15;
    QTest::newRow("noise, codes only") << noise << 6 << int(Z_HUFFMAN_ONLY) << 15;
    QTest::newRow("nothing") << QByteArray() << 6 << int(Z_DEFAULT_STRATEGY) << 15;
}

void TestTraceInk::inflatesAsZlib()
{
    QFETCH(QByteArray, data);
    QFETCH(int, level);
    QFETCH(int, strategy);
    QFETCH(int, windowBits);
    const QByteArray good = deflated(data, level, strategy, windowBits);
    QVERIFY(!good.isEmpty());
    // The stream as it is, with room to spare or too little, cut short
    // anywhere, and with a bit flipped anywhere after its header.
    QList<std::pair<QByteArray, qsizetype>> cases = {{good, data.size()}, {good, data.size() + 10}};
    if (!data.isEmpty())
        cases.append({good, data.size() - 1});
    QRandomGenerator rng(quint32(level * 100 + strategy * 10 + windowBits));
    for (int i = 0; i < 40; ++i) {
        cases.append({good.left(int(rng.bounded(good.size()))), data.size()});
        QByteArray flipped = good;
        const int at = 2 + int(rng.bounded(good.size() - 2));
        flipped[at] = char(flipped[at] ^ (1 << rng.bounded(8)));
        cases.append({flipped, data.size()});
    }
    for (const auto &[stream, room] : cases) {
        QByteArray want;
        const Inflate::Outcome z = zlibOutcome(stream, room, want);
        QByteArray got(room, '\0');
        const Inflate::Outcome o = Inflate::zlibInto(reinterpret_cast<const uchar *>(stream.constData()),
                                                     stream.size(), reinterpret_cast<uchar *>(got.data()), room);
        QCOMPARE(int(o.status), int(z.status));
        if (o.status == Inflate::Status::Ended || o.status == Inflate::Status::CutShort) {
            QCOMPARE(o.written, z.written);
            QCOMPARE(got.left(o.written), want.left(z.written));
        }
    }
    QByteArray out(data.size(), '\0');
    const Inflate::Outcome whole = Inflate::zlibInto(reinterpret_cast<const uchar *>(good.constData()), good.size(),
                                                     reinterpret_cast<uchar *>(out.data()), out.size());
    QCOMPARE(int(whole.status), int(Inflate::Status::Ended));
    QCOMPARE(out, data);
}

QTEST_GUILESS_MAIN(TestTraceInk)
#include "tst_traceink.moc"
