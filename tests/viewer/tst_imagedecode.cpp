// Reading chart images: the five formats by content whatever the name, and
// files that are missing, empty, cut short, disguised, oversized or not files
// at all giving their failure instead of a crash or a hang.
#include "images/ChartImageCache.h"
#include "images/ImageDecode.h"
#include "ground/FileNames.h"
#include "support/EncodeImage.h"
#include "support/TempFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ImageDecode;

namespace {

// A 3 x 2 GIF: white, red at (1,0), black at (2,1).
const unsigned char kGif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x03, 0x00, 0x02, 0x00, 0xf1, 0x02, 0x00,
                              0x00, 0x00, 0x00, 0xff, 0x00, 0x00, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x21,
                              0xf9, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x03,
                              0x00, 0x02, 0x00, 0x00, 0x02, 0x03, 0x54, 0x84, 0x50, 0x00, 0x3b};

// Holds the pixels that the comment on kGif gives, so every lossless row, GIF included, is
// compared against this one image.
QImage sample()
{
    QImage img(3, 2, QImage::Format_RGB32);
    img.fill(Qt::white);
    img.setPixel(1, 0, qRgb(255, 0, 0));
    img.setPixel(2, 1, qRgb(0, 0, 0));
    return img;
}

// A JPEG at its best quality, so that its pixels compare closely.
QByteArray encode(const QImage &img, const char *format)
{
    // Quality 100 is used only for "jpeg"; any other format gets -1.
    return encodeImage(img, format, qstrcmp(format, "jpeg") == 0 ? 100 : -1);
}

// A TIFF with two 8-bit grey pages of 1 x 1: the first 0x40, the second 0xC0.
QByteArray twoPageTiff()
{
    QByteArray t;
    const auto u16 = [&t](int v) { t.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); };
    const auto u32 = [&t](quint32 v) { for (int i = 0; i < 4; ++i) t.append(char((v >> (8 * i)) & 0xff)); };
    // Byte order "II" (little-endian), then 42 as the TIFF magic, then 8 as the offset of the
    // first IFD, which starts right after this eight-byte header.
    t.append("II*", 3).append('\0');
    u32(8);
    const auto page = [&](quint8 value, bool last) {
        const int entries = 9;
        // An IFD is a two-byte count, 12 bytes per entry and a four-byte next offset: 2 + 9 x 12 +
        // 4 = 114 bytes.
        const quint32 ifdSize = 2 + entries * 12 + 4;
        // The one pixel byte sits straight after the IFD: at 8 + 114 = 122 for the first page, and
        // at 123 + 114 = 237 for the second.
        const quint32 pixelAt = quint32(t.size()) + ifdSize;
        u16(entries);
        // A count of 1 keeps each value inline in the entry's four-byte field; type 3 is SHORT and
        // 4 is LONG, and written little-endian a SHORT lands in the field's first two bytes.
        const auto entry = [&](int tag, int type, quint32 value) { u16(tag); u16(type); u32(1); u32(value); };
        entry(256, 3, 1);          // width
        entry(257, 3, 1);          // height
        entry(258, 3, 8);          // bits per sample
        entry(259, 3, 1);          // no compression
        entry(262, 3, 1);          // black is zero
        entry(273, 4, pixelAt);    // strip offset
        entry(277, 3, 1);          // samples per pixel
        entry(278, 3, 1);          // rows per strip
        entry(279, 4, 1);          // strip byte count
        // The next IFD starts just after this page's pixel byte (123 after the first page); 0 ends
        // the chain.
        u32(last ? 0 : pixelAt + 1);
        t.append(char(value));
    };
    page(0x40, false);
    page(0xC0, true);
    return t;
}

quint32 crc32(const QByteArray &data)
{
    // The reflected CRC-32 that PNG puts after each chunk, started at all ones and complemented at
    // the end.
    quint32 c = 0xffffffffu;
    for (uchar b : data) {
        c ^= b;
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// A PNG whose header claims width x height; the little data it has is never
// reached.
QByteArray pngClaiming(quint32 width, quint32 height)
{
    const auto be32 = [](quint32 v) {
        QByteArray b;
        for (int i = 3; i >= 0; --i)
            b.append(char((v >> (8 * i)) & 0xff));
        return b;
    };
    // Thirteen bytes of data follow the type: width, height, bit depth 8, colour type 2 (RGB),
    // then compression, filter and interlace 0; the CRC covers the type and the data but not the
    // length.
    const QByteArray ihdr = QByteArray("IHDR") + be32(width) + be32(height) + QByteArray("\x08\x02\x00\x00\x00", 5);
    const QByteArray idat = QByteArray("IDAT") + QByteArray(16, '\x55');
    // Signature, then each chunk as length, type with data, and CRC.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + be32(13) + ihdr + be32(crc32(ihdr)) + be32(16) + idat
        + be32(crc32(idat));
}

// A real small JPEG with its frame header changed to claim width x height.
QByteArray jpegClaiming(int width, int height)
{
    QByteArray data = encode(QImage(8, 8, QImage::Format_RGB32), "jpeg");
    // The first FF C0 is taken as the baseline frame header; without one the result is empty, and
    // oversizedHeaderRefusedFast fails on its non-empty check.
    const int sof = data.indexOf("\xff\xc0");
    if (sof < 0)
        return {};
    // Marker, two length bytes and one precision byte come first, so the height sits at offsets 5
    // and 6 and the width at 7 and 8, both big-endian.
    data[sof + 5] = char(height >> 8);
    data[sof + 6] = char(height & 0xff);
    data[sof + 7] = char(width >> 8);
    data[sof + 8] = char(width & 0xff);
    return data;
}

} // namespace

class TestImageDecode : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void formatsByContent_data();
    void formatsByContent();
    void badFiles_data();
    void badFiles();
    void multiPageTiffShowsFirstPage();
    void specialFilesDoNotHang();
    void oversizedHeaderRefusedFast_data();
    void oversizedHeaderRefusedFast();
    void decodeScaleFor_data();
    void decodeScaleFor();
    void scaledDecode_data();
    void scaledDecode();
    void cacheKeepsTheChartOnShow();
    void cacheKnowsFilesByTheirBytes();
    void jpegScansCounted_data();
    void jpegScansCounted();
    void jpegWithTooManyScansRefused();
    void jpegWorkBounded_data();
    void jpegWorkBounded();
    void jpegCoefficientMemoryCounted();

private:
    TempFiles m_dir;
};

void TestImageDecode::formatsByContent_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("exact");   // lossless: compare pixels
    // Each extension belongs to another format, so a row passes only if the format is found from
    // the bytes.
    QTest::newRow("png named .rs") << "t1.rs" << encode(sample(), "png") << true;
    QTest::newRow("tiff named .jbac") << "t1.jbac" << encode(sample(), "tiff") << true;
    QTest::newRow("bmp named .jpg") << "t1.jpg" << encode(sample(), "bmp") << true;
    QTest::newRow("gif named .gs") << "t1.gs" << QByteArray(reinterpret_cast<const char *>(kGif), sizeof kGif)
                                   << true;
    // JPEG is lossy and the 1-bit PNG was thresholded to black and white, so these rows check only
    // the size.
    QTest::newRow("jpeg named .tif") << "t1.tif" << encode(sample(), "jpeg") << false;
    QTest::newRow("1-bit png") << "t2.bs"
                               << encode(sample().convertToFormat(QImage::Format_Mono, Qt::ThresholdDither), "png")
                               << false;
}

void TestImageDecode::formatsByContent()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, data);
    QFETCH(bool, exact);
    const Result r = readImageFile(m_dir.write(name, data));
    QVERIFY2(r.ok(), qPrintable(r.message));
    QCOMPARE(r.image.size(), QSize(3, 2));
    if (exact) {
        // Converting to RGB32 lets indexed, grey and mono results compare as QRgb values.
        const QImage got = r.image.convertToFormat(QImage::Format_RGB32);
        const QImage want = sample();
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                QCOMPARE(got.pixel(x, y), want.pixel(x, y));
    }
}

void TestImageDecode::badFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("data");   // null: do not create
    QTest::addColumn<int>("error");

    const QByteArray png = encode(QImage(300, 200, QImage::Format_RGB32), "png");
    // Varied pixels give files of real size, so a cut at half lands inside the coded data rather
    // than in a header.
    QImage noisy(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < noisy.height(); ++y)
        for (int x = 0; x < noisy.width(); ++x)
            noisy.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x * y) % 256));
    const QByteArray jpeg = encode(noisy, "jpeg");
    const QByteArray tiff = encode(noisy, "tiff");
    const QByteArray bmp = encode(noisy, "bmp");
    const QByteArray gif(reinterpret_cast<const char *>(kGif), sizeof kGif);
    // Repeatable pseudo-random bytes: the unsigned product wraps modulo 2^32, and char keeps the
    // low eight bits of the shifted value.
    QByteArray random(4096, '\0');
    for (int i = 0; i < random.size(); ++i)
        random[i] = char((i * 2654435761u) >> 13);

    // A null array makes badFiles build the path without creating a file.
    QTest::newRow("missing") << "none.jpg" << QByteArray() << int(Missing);
    // QByteArray("") is empty but not null, so this row gets a file of zero bytes.
    QTest::newRow("empty") << "empty.jpg" << QByteArray("") << int(EmptyFile);
    QTest::newRow("random bytes as .rs") << "noise.rs" << random << int(UnsupportedFormat);
    QTest::newRow("svg named .jpg")
        << "drawing.jpg"
        << QByteArray("<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                      "<image href=\"/dev/zero\" width=\"10\" height=\"10\"/></svg>")
        << int(UnsupportedFormat);
    QTest::newRow("text") << "notes.jpg" << QByteArray("hello") << int(UnsupportedFormat);
    // SOI and an APP0 marker with nothing after: recognised as JPEG, so the error is CorruptData
    // rather than UnsupportedFormat.
    QTest::newRow("jpeg header only") << "head.jpg" << QByteArray("\xff\xd8\xff\xe0", 4) << int(CorruptData);
    QTest::newRow("png cut short") << "cut.png" << png.left(png.size() / 2) << int(CorruptData);
    QTest::newRow("jpeg cut short") << "cut.jpg" << jpeg.left(jpeg.size() / 2) << int(CorruptData);
    QTest::newRow("tiff cut short") << "cut.tif" << tiff.left(tiff.size() / 2) << int(CorruptData);
    QTest::newRow("bmp cut short") << "cut.bmp" << bmp.left(bmp.size() / 2) << int(CorruptData);
    QTest::newRow("gif cut short") << "cut.gif" << gif.left(gif.size() - 4) << int(CorruptData);
    // The first 60 bytes keep the signature and IHDR and the last 12 are the IEND chunk, so the
    // file starts and ends like a PNG, with noise in between.
    QTest::newRow("png with broken data") << "broken.png" << png.left(60) + random + png.right(12)
                                          << int(CorruptData);
}

void TestImageDecode::badFiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, data);
    QFETCH(int, error);
    // Only rows with data get a file; the path is the same either way.
    const QString path = data.isNull() ? m_dir.path() + QLatin1Char('/') + name : m_dir.write(name, data);
    const Result r = readImageFile(path);
    QCOMPARE(r.error, error);
    QVERIFY(r.image.isNull());
    QVERIFY(!r.message.isEmpty());
    // The same at a reduced scale.
    const ScaledResult s = readImageFileScaled(path, 0.25);
    QCOMPARE(s.error, error);
    QVERIFY(s.image.isNull());
    QCOMPARE(s.message, r.message);
    // And read as a trace's ink.
    const ScaledResult ink = readTraceScaled(path, 0.25);
    QCOMPARE(ink.error, error);
    QVERIFY(ink.image.isNull());
}

void TestImageDecode::multiPageTiffShowsFirstPage()
{
    const Result r = readImageFile(m_dir.write("pages.tif", twoPageTiff()));
    QVERIFY2(r.ok(), qPrintable(r.message));
    QCOMPARE(r.image.size(), QSize(1, 1));
    // With BlackIsZero and 8 bits the grey value reads back as the stored byte, so 0x40 rather
    // than 0xC0 shows the first IFD was used.
    QCOMPARE(qGray(r.image.pixel(0, 0)), 0x40);
}

void TestImageDecode::specialFilesDoNotHang()
{
    // A folder, a pipe with no writer (opening it for reading the ordinary
    // way would wait for one) and a link to an endless device.
    const QString folder = m_dir.path() + "/folder.jpg";
    QVERIFY(QDir().mkpath(folder));
    QCOMPARE(readImageFile(folder).error, int(NotRegularFile));

    const QString pipe = m_dir.path() + "/pipe.jpg";
    // mkfifo returns 0 on success; mode 0600 keeps the pipe to the user.
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QCOMPARE(readImageFile(pipe).error, int(NotRegularFile));

    for (const char *endless : {"/dev/urandom", "/dev/zero"}) {
        struct stat st {};
        // Only paths that stat shows to be character devices are linked.
        if (::stat(endless, &st) != 0 || !S_ISCHR(st.st_mode))
            continue;   // not a device on this machine
        const QString device = m_dir.path() + "/endless.jpg";
        // QFile::link does not replace an existing file, and each device reuses this name.
        QFile::remove(device);
        QVERIFY(QFile::link(endless, device));
        // The link resolves to a device, so what it points to decides the NotRegularFile result.
        QCOMPARE(readImageFile(device).error, int(NotRegularFile));
    }

    // An empty path counts as missing.
    QCOMPARE(readImageFile(QString()).error, int(Missing));
}

void TestImageDecode::oversizedHeaderRefusedFast_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("name");
    QTest::newRow("png 50000 x 50000") << pngClaiming(50000, 50000) << "bomb.png";
    QTest::newRow("png 12000 x 9000") << pngClaiming(12000, 9000) << "wide.png";
    QTest::newRow("jpeg 60000 x 60000") << jpegClaiming(60000, 60000) << "bomb.jpg";
}

void TestImageDecode::oversizedHeaderRefusedFast()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, name);
    QVERIFY(!data.isEmpty());
    const Result r = readImageFile(m_dir.write(name, data));
    QCOMPARE(r.error, int(ImageTooLarge));
    // The message must contain " x ", as between a claimed width and height.
    QVERIFY(r.message.contains(" x "));
    // The file written above is read again by path, asking for an eighth; the claimed size is
    // refused there too.
    QCOMPARE(readImageFileScaled(m_dir.path() + QLatin1Char('/') + name, 0.125).error, int(ImageTooLarge));
}

void TestImageDecode::decodeScaleFor_data()
{
    // Every row fits one rule: the smallest of 1, 1/2, 1/4 and 1/8 not below zoom / 100, and 1
    // when none is or when zoom is zero, negative or NaN; 42 gives 0.42, above 0.25, so 0.5, while
    // 50.1 gives 0.501, above 0.5, so 1.0.
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("scale");
    QTest::newRow("new chart 42") << 42.0 << 0.5;
    QTest::newRow("50 exactly") << 50.0 << 0.5;
    QTest::newRow("just above 50") << 50.1 << 1.0;
    QTest::newRow("45") << 45.0 << 0.5;
    QTest::newRow("25") << 25.0 << 0.25;
    QTest::newRow("24") << 24.0 << 0.25;
    QTest::newRow("12.5") << 12.5 << 0.125;
    QTest::newRow("a 7200 chart fitted in a small pane") << 2.7 << 0.125;
    QTest::newRow("100") << 100.0 << 1.0;
    QTest::newRow("300") << 300.0 << 1.0;
    QTest::newRow("0") << 0.0 << 1.0;
    QTest::newRow("negative") << -5.0 << 1.0;
    QTest::newRow("not a number") << qQNaN() << 1.0;
}

void TestImageDecode::decodeScaleFor()
{
    QFETCH(double, zoom);
    QFETCH(double, scale);
    QCOMPARE(ImageDecode::decodeScaleFor(zoom), scale);
}

void TestImageDecode::scaledDecode_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<double>("wanted");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QSize>("size");
    // Sizes round up: 801 / 2 = 400.5 gives 401 and 601 / 2 = 300.5 gives 301; a quarter gives
    // 200.25 and 150.25, so 201 x 151; an eighth gives 100.125 and 75.125, so 101 x 76.
    QTest::newRow("jpeg at 42%: half") << QByteArray("jpeg") << 0.42 << 0.5 << QSize(401, 301);
    QTest::newRow("jpeg at 25%: quarter") << QByteArray("jpeg") << 0.25 << 0.25 << QSize(201, 151);
    // A wanted 0.01 is below every step, so the eighth, the smallest, is used.
    QTest::newRow("jpeg tiny: an eighth at most") << QByteArray("jpeg") << 0.01 << 0.125 << QSize(101, 76);
    QTest::newRow("jpeg at 60%: full") << QByteArray("jpeg") << 0.6 << 1.0 << QSize(801, 601);
    // PNG is decoded at full size whatever is wanted, with a reported scale of 1.
    QTest::newRow("png: always full") << QByteArray("png") << 0.25 << 1.0 << QSize(801, 601);
}

void TestImageDecode::scaledDecode()
{
    QFETCH(QByteArray, format);
    QFETCH(double, wanted);
    QFETCH(double, scale);
    QFETCH(QSize, size);
    // Four solid quarters, odd-sized so the decoder's rounding up shows.
    QImage img(801, 601, QImage::Format_RGB32);
    const QRgb colours[4] = {qRgb(220, 30, 30), qRgb(30, 200, 30), qRgb(30, 30, 220), qRgb(240, 240, 40)};
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, colours[(y < 300 ? 0 : 2) + (x < 400 ? 0 : 1)]);
    const ScaledResult r = readImageFileScaled(m_dir.write("quarters." + QString::fromLatin1(format), encode(img, format)), wanted);
    QVERIFY2(r.ok(), qPrintable(r.message));
    QCOMPARE(r.scale, scale);
    QCOMPARE(r.image.size(), size);
    QCOMPARE(r.fullSize, QSize(801, 601));
    // Each quarter shows in its colour, near enough for JPEG.
    for (int q = 0; q < 4; ++q) {
        // The centre of quarter q in full-size pixels, scaled: quarter 3 at (600, 450) becomes
        // (75, 56) at an eighth, inside 101 x 76.
        const QPoint at(int(((q % 2) * 400 + 200) * scale), int(((q / 2) * 300 + 150) * scale));
        const QRgb got = r.image.pixel(at);
        // A difference under 12 per channel allows for JPEG's loss.
        QVERIFY2(std::abs(qRed(got) - qRed(colours[q])) < 12 && std::abs(qGreen(got) - qGreen(colours[q])) < 12
                     && std::abs(qBlue(got) - qBlue(colours[q])) < 12,
                 qPrintable(QString("quarter %1: %2").arg(q).arg(got, 8, 16)));
    }
}

void TestImageDecode::cacheKeepsTheChartOnShow()
{
    QImage img(400, 300, QImage::Format_RGB32);
    img.fill(qRgb(90, 120, 150));
    const QString front = m_dir.write("C1.jpg", encode(img, "jpeg"));
    // The trace is a mono PNG under an .rs name, read by its content.
    const QString trace = m_dir.write("C1.rs", encode(img.convertToFormat(QImage::Format_Mono), "png"));
    ChartImageCache cache;
    cache.showChart("C1.jpg");

    // The front at 42 % is decoded at half scale, once; a smaller zoom is
    // served from it, a larger one decodes the full image, once.
    QCOMPARE(cache.image(front, 0.5).scale, 0.5);
    // 0.25 asks for less than the half-scale image already kept, which is returned as it is, so
    // there is no second decode.
    QCOMPARE(cache.image(front, 0.25).scale, 0.5);
    QCOMPARE(cache.decodeCount(), 1);
    // 1.0 needs more, so the full image is decoded (count 2); the half-scale one stays.
    QCOMPARE(cache.image(front, 1).scale, 1.0);
    QCOMPARE(cache.image(front, 0.5).scale, 0.5);
    QCOMPARE(cache.image(front).image.size(), QSize(400, 300));
    QCOMPARE(cache.image(trace).image.size(), QSize(400, 300));
    // Full front and trace make 3 decodes and 3 entries: the front at 1/2, the front in full, the
    // trace.
    QCOMPARE(cache.decodeCount(), 3);
    QCOMPARE(cache.size(), 3);

    // The same chart shown again keeps them; a changed file is read afresh.
    cache.showChart("C1.jpg");
    QCOMPARE(cache.size(), 3);
    img.fill(qRgb(200, 10, 10));
    // A new 200 x 100 JPEG under the same name, so the cache has to notice that the file changed.
    m_dir.write("C1.jpg", encode(img.scaled(200, 100), "jpeg"));
    QCOMPARE(cache.image(front).image.size(), QSize(200, 100));
    QCOMPARE(cache.decodeCount(), 4);
    // Left are the new full front and the trace.
    QCOMPARE(cache.size(), 2);   // the old half-scale front went too

    // A failure is not kept: the file is tried again.
    const QString missing = m_dir.path() + "/C1.bs";
    QCOMPARE(cache.image(missing).error, int(Missing));
    QCOMPARE(cache.image(missing).error, int(Missing));
    // Each failed read decodes again: 4 + 2 = 6.
    QCOMPARE(cache.decodeCount(), 6);

    // Another chart lets everything go.
    cache.showChart("C2.jpg");
    QCOMPARE(cache.size(), 0);
    QCOMPARE(cache.bytes(), 0);
    QCOMPARE(cache.chart(), QString("C2.jpg"));
}

// A name that is not UTF-8 (Windows-1252 "données.jpg") is stamped by its
// bytes: its image is kept, and a change to the file is still seen.
void TestImageDecode::cacheKnowsFilesByTheirBytes()
{
    // The literal is split so that the "e" after \xe9 is not taken into the hex escape.
    const QByteArray native = QFile::encodeName(m_dir.path()) + "/donn\xe9" "es.jpg";
    const auto writeBytes = [&native](const QByteArray &data) {
        // POSIX open writes under the raw bytes of the name, with no conversion.
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // True only if a single write takes the whole buffer.
        const bool ok = fd >= 0 && ::write(fd, data.constData(), size_t(data.size())) == data.size();
        if (fd >= 0)
            ::close(fd);
        return ok;
    };
    QImage img(300, 200, QImage::Format_RGB32);
    img.fill(qRgb(90, 120, 150));
    QVERIFY(writeBytes(encode(img, "jpeg")));
    // The QString for a name whose bytes are not UTF-8; hasForeignBytes confirms the conversion
    // kept that mark.
    const QString path = FileNames::nameFromBytes(native);
    QVERIFY(FileNames::hasForeignBytes(path));

    ChartImageCache cache;
    cache.showChart(path);
    QCOMPARE(cache.image(path).image.size(), QSize(300, 200));
    QCOMPARE(cache.image(path).image.size(), QSize(300, 200));
    // The second read is served from the cache.
    QCOMPARE(cache.decodeCount(), 1);
    QCOMPARE(cache.size(), 1);

    QVERIFY(writeBytes(encode(img.scaled(150, 100), "jpeg")));
    // The rewrite under the same byte name is seen: a new decode, and its entry replaces the old
    // one.
    QCOMPARE(cache.image(path).image.size(), QSize(150, 100));
    QCOMPARE(cache.decodeCount(), 2);
    QCOMPARE(cache.size(), 1);
}

// Marker streams written out in hex; "DA" inside a segment or a scan's coded
// data is no scan of its own.
void TestImageDecode::jpegScansCounted_data()
{
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<int>("scans");
    // No SOI at the start, so nothing is counted.
    QTest::newRow("not a JPEG") << QByteArray("0000ffda0002") << 0;
    QTest::newRow("one scan") << QByteArray("ffd8 ffda0002 1122 ffd9") << 1;
    // FF 00 is a stuffed byte and FF D0 a restart marker; both belong to the scan's coded data.
    QTest::newRow("stuffed zero and restart marker inside a scan")
        << QByteArray("ffd8 ffda0002 11ff0033ffd044 ffd9") << 1;
    QTest::newRow("two scans") << QByteArray("ffd8 ffda0002 aa ffda0002 bb ffd9") << 2;
    // The APP1 length of 6 covers ffdaffda, which the walk skips by that length.
    QTest::newRow("marker bytes inside a segment") << QByteArray("ffd8 ffe10006ffdaffda ffda0002 aa ffd9") << 1;
    // Extra FF fill bytes may come before a marker.
    QTest::newRow("fill bytes before a marker") << QByteArray("ffd8 ffffffda0002 aa ffd9") << 1;
    // Counting stops at EOI.
    QTest::newRow("nothing after the end") << QByteArray("ffd8 ffd9 ffda0002 aa") << 0;
    // A scan cut short still counts, but a header cut inside its length does not.
    QTest::newRow("cut short in a scan") << QByteArray("ffd8 ffda0002 aaff") << 1;
    QTest::newRow("cut short in a length") << QByteArray("ffd8 ffda00") << 0;
}

void TestImageDecode::jpegScansCounted()
{
    QFETCH(QByteArray, hex);
    QFETCH(int, scans);
    // Spaces are removed before the hex is read, so the rows can be grouped by marker.
    QCOMPARE(jpegScanCount(QByteArray::fromHex(hex.replace(' ', ""))), scans);
}

// A small JPEG whose scan is repeated: legal markers all through, far too many
// passes to decode in reasonable time.
void TestImageDecode::jpegWithTooManyScansRefused()
{
    const QByteArray plain = encode(sample(), "jpeg");
    const qsizetype sos = plain.indexOf("\xFF\xDA");
    const qsizetype eoi = plain.lastIndexOf("\xFF\xD9");
    QVERIFY(sos > 0 && eoi > sos);
    QCOMPARE(jpegScanCount(plain), 1);
    const QByteArray scan = plain.mid(sos, eoi - sos);
    const auto withScans = [&](int count) {
        QByteArray out = plain.left(sos);
        for (int i = 0; i < count; ++i)
            out += scan;
        return out + plain.mid(eoi);
    };
    // At exactly kMaxJpegScans the count comes back exact.
    QCOMPARE(jpegScanCount(withScans(kMaxJpegScans)), kMaxJpegScans);
    // Past the maximum the count need only exceed it; with 5000 as the second argument, all 3000
    // scans are counted.
    QVERIFY(jpegScanCount(withScans(3000)) > kMaxJpegScans);
    QCOMPARE(jpegScanCount(withScans(3000), 5000), 3000);

    const Result r = readImageFile(m_dir.write(QStringLiteral("manyscans.jpg"), withScans(3000)));
    // Refused as CorruptData, with the file name in the message.
    QCOMPARE(r.error, int(CorruptData));
    QVERIFY(r.image.isNull());
    QVERIFY(r.message.contains(QStringLiteral("manyscans.jpg")));
}

namespace {

// A JPEG's frame and scan headers without coded data: enough for the walk.
struct Scan {
    QList<int> components;   // ids
    // Spectral selection start and end and successive approximation high and low, written into the
    // scan header in this order.
    int ss, se, ah, al;
};
QByteArray jpegHeaders(uchar frame, int width, int height, const QList<std::array<int, 3>> &components,
                       const QList<Scan> &scans)
{
    // The length counts its own two bytes along with the body, big-endian.
    const auto segment = [](uchar marker, const QByteArray &body) {
        QByteArray s("\xFF");
        s.append(char(marker)).append(char((body.size() + 2) >> 8)).append(char((body.size() + 2) & 0xFF));
        return s + body;
    };
    QByteArray sof;
    // 8-bit precision, height then width big-endian, then the number of components.
    sof.append(char(8)).append(char(height >> 8)).append(char(height & 0xFF));
    sof.append(char(width >> 8)).append(char(width & 0xFF)).append(char(components.size()));
    for (const auto &[id, h, v] : components)
        sof.append(char(id)).append(char(h << 4 | v)).append(char(0));
    QByteArray out = QByteArray("\xFF\xD8") + segment(frame, sof);
    for (const Scan &scan : scans) {
        QByteArray sos(1, char(scan.components.size()));
        for (const int id : scan.components)
            sos.append(char(id)).append(char(0));
        sos.append(char(scan.ss)).append(char(scan.se)).append(char(scan.ah << 4 | scan.al));
        // Two zero bytes follow each scan header as its coded data.
        out += segment(0xDA, sos) + QByteArray("\x00\x00", 2);
    }
    return out + QByteArray("\xFF\xD9");
}

// Triples are id, horizontal and vertical sampling; 4:2:0 gives luma 2 x 2 against one block of
// each chroma.
const QList<std::array<int, 3>> kGrey{{1, 1, 1}};
const QList<std::array<int, 3>> kColour420{{1, 2, 2}, {2, 1, 1}, {3, 1, 1}};
const QList<std::array<int, 3>> kColour444{{1, 1, 1}, {2, 1, 1}, {3, 1, 1}};

// The grey progression encoders write by default: 14 passes.
const QList<Scan> kGreyScript{{{1}, 0, 0, 0, 1}, {{1}, 1, 5, 0, 2}, {{1}, 6, 63, 0, 2},
                              {{1}, 1, 63, 2, 1}, {{1}, 0, 0, 1, 0}, {{1}, 1, 63, 1, 0}};
// The colour one: DC of all, then each component's AC bands.
const QList<Scan> kColourScript{{{1, 2, 3}, 0, 0, 0, 1}, {{1}, 1, 5, 0, 2},   {{3}, 1, 63, 0, 1},
                                {{2}, 1, 63, 0, 1},      {{1}, 6, 63, 0, 2},  {{1}, 1, 63, 2, 1},
                                {{1, 2, 3}, 0, 0, 1, 0}, {{3}, 1, 63, 1, 0},  {{2}, 1, 63, 1, 0},
                                {{1}, 1, 63, 1, 0}};

// head is taken by value, so the caller's list stays as it was.
QList<Scan> repeated(QList<Scan> head, const Scan &scan, int times)
{
    for (int i = 0; i < times; ++i)
        head.append(scan);
    return head;
}

} // namespace

Q_DECLARE_METATYPE(QList<Scan>)

// Which JPEGs are decoded, judged from their markers alone: how often their
// scans pass over the image (subsampled components count their own blocks),
// whether the progression keeps the coding rules, and how much memory the
// decode takes with its coefficients.
void TestImageDecode::jpegWorkBounded_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("denominator");
    QTest::addColumn<int>("error");
    const Scan dc{{1}, 0, 0, 0, 0};
    const Scan firstAc{{1}, 1, 63, 0, 0};
    const int C2 = 0xC2;
    QTest::newRow("baseline colour") << jpegHeaders(0xC0, 4000, 3000, kColour420, {{{1, 2, 3}, 0, 63, 0, 0}}) << 1
                                     << int(None);
    QTest::newRow("default grey progression")
        << jpegHeaders(C2, 9000, 9000, kGrey, kGreyScript) << 1 << int(None);
    QTest::newRow("default colour progression, 7200 x 7200")
        << jpegHeaders(C2, 7200, 7200, kColour420, kColourScript) << 1 << int(None);
    // One DC scan and 23 AC scans make 24 passes and are accepted; the next row, with one more, is
    // refused.
    QTest::newRow("24 passes") << jpegHeaders(C2, 9000, 9000, kGrey, repeated({dc}, firstAc, 23)) << 1 << int(None);
    QTest::newRow("25 passes") << jpegHeaders(C2, 9000, 9000, kGrey, repeated({dc}, firstAc, 24)) << 1
                               << int(CorruptData);
    // The denominator does not lower the pass count.
    QTest::newRow("25 passes at 1/8 still") << jpegHeaders(C2, 9000, 9000, kGrey, repeated({dc}, firstAc, 24)) << 8
                                            << int(CorruptData);
    // Each pass over the small chroma of 4:2:0 is a sixth of one over the image.
    QTest::newRow("60 chroma scans") << jpegHeaders(C2, 4000, 4000, kColour420,
                                                    repeated({{{1, 2, 3}, 0, 0, 0, 0}}, {{2}, 1, 63, 0, 0}, 60))
                                     << 1 << int(None);
    // A 4:2:0 unit holds four luma blocks and one of each chroma, six in all, so 60 chroma scans
    // weigh 60 / 6 = 10 passes plus the DC, within 24, while 60 luma scans weigh 60 x 4 / 6 = 40
    // plus the DC.
    QTest::newRow("60 luma scans") << jpegHeaders(C2, 4000, 4000, kColour420,
                                                  repeated({{{1, 2, 3}, 0, 0, 0, 0}}, {{1}, 1, 63, 0, 0}, 60))
                                   << 1 << int(CorruptData);
    // A consistent refinement down all 13 bits of the full band: 67 passes.
    QList<Scan> refine13{dc, {{1}, 1, 63, 0, 13}};
    // After the first AC scan at Al 13, each step refines one bit, from Ah 13 Al 12 down to Ah 1
    // Al 0: 13 scans.
    for (int al = 12; al >= 0; --al)
        refine13.append({{1}, 1, 63, al + 1, al});
    QTest::newRow("13 full-band refinements") << jpegHeaders(C2, 1000, 1000, kGrey, refine13) << 1
                                              << int(CorruptData);
    // The second Ah 1 Al 0 scan refines a bit that is already refined.
    QTest::newRow("refinement repeated (inconsistent)")
        << jpegHeaders(C2, 64, 64, kGrey, {dc, {{1}, 1, 63, 0, 1}, {{1}, 1, 63, 1, 0}, {{1}, 1, 63, 1, 0}}) << 1
        << int(CorruptData);
    // An AC scan comes before its component's DC scan.
    QTest::newRow("AC before DC") << jpegHeaders(C2, 64, 64, kGrey, {firstAc, dc}) << 1 << int(CorruptData);
    // A progressive AC scan may hold only one component.
    QTest::newRow("AC scan of two components")
        << jpegHeaders(C2, 64, 64, kColour444, {{{1, 2, 3}, 0, 0, 0, 0}, {{1, 2}, 1, 63, 0, 0}}) << 1
        << int(CorruptData);
    // A refinement has to lower Al by one bit, and here it drops from 2 to 0.
    QTest::newRow("refinement by two bits") << jpegHeaders(C2, 64, 64, kGrey, {{{1}, 0, 0, 0, 2}, {{1}, 0, 0, 2, 0}})
                                            << 1 << int(CorruptData);
    // Coefficients of 10000 x 10000 4:4:4 colour: 600 MB before the picture.
    QTest::newRow("coefficients past the limit")
        << jpegHeaders(C2, 10000, 10000, kColour444, {{{1, 2, 3}, 0, 0, 0, 0}}) << 8 << int(ImageTooLarge);
    // 10000 x 10000 grey: 200 MB of coefficients and 100 MB of picture.
    QTest::newRow("grey coefficients within") << jpegHeaders(C2, 10000, 10000, kGrey, {dc}) << 1 << int(None);
    // 7200 x 7200 4:4:4: 311 MB of coefficients fit, but not with the 207 MB picture.
    QTest::newRow("coefficients and picture past the limit")
        << jpegHeaders(C2, 7200, 7200, kColour444, {{{1, 2, 3}, 0, 0, 0, 0}}) << 1 << int(ImageTooLarge);
    // At half scale the picture is a quarter, about 52 MB, which fits with the 311 MB of
    // coefficients.
    QTest::newRow("the same at half scale")
        << jpegHeaders(C2, 7200, 7200, kColour444, {{{1, 2, 3}, 0, 0, 0, 0}}) << 2 << int(None);
    // One interleaved baseline scan holds no coefficients, so even 10000 x 10000 passes.
    QTest::newRow("baseline keeps no coefficients")
        << jpegHeaders(0xC0, 10000, 10000, kColour444, {{{1, 2, 3}, 0, 63, 0, 0}}) << 1 << int(None);
    // With one scan per component the row expects the coefficients to be counted, 600 MB, and the
    // file to be refused.
    QTest::newRow("baseline in one scan a component keeps them")
        << jpegHeaders(0xC0, 10000, 10000, kColour444,
                       {{{1}, 0, 63, 0, 0}, {{2}, 0, 63, 0, 0}, {{3}, 0, 63, 0, 0}})
        << 1 << int(ImageTooLarge);
}

void TestImageDecode::jpegWorkBounded()
{
    QFETCH(QByteArray, data);
    QFETCH(int, denominator);
    QFETCH(int, error);
    const JpegLayout layout = jpegLayout(data);
    // Checks that the headers were parsed at all before the refusal is judged.
    QVERIFY(layout.width > 0 && !layout.components.isEmpty());
    QString why;
    // Limits{} holds the default limits; why receives the reason for a refusal.
    QCOMPARE(jpegRefusal(layout, denominator, Limits{}, &why), error);
    // A reason is given exactly when the file is refused.
    QCOMPARE(why.isEmpty(), error == None);
}

// A small progressive JPEG against a small limit: its coefficients are counted
// with its picture, and the refusal is the "too large" one.
void TestImageDecode::jpegCoefficientMemoryCounted()
{
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    QByteArray data;
    {
        QBuffer buf(&data);
        buf.open(QIODevice::WriteOnly);
        QImageWriter w(&buf, "jpeg");
        // A progressive write makes the decode hold coefficients.
        w.setProgressiveScanWrite(true);
        QVERIFY(w.write(img));
    }
    const JpegLayout layout = jpegLayout(data);
    QVERIFY(layout.progressive);
    QVERIFY(!layout.inconsistent);
    const qint64 needed = layout.coefficientBytes() + layout.pictureBytes(1);
    // 64 x 48 pixels are 48 blocks of 8 x 8, each 64 coefficients of 2 bytes: 6144 bytes for luma.
    QVERIFY(layout.coefficientBytes() >= 64 * 48 / 64 * 128);   // the luma alone
    // Four bytes a pixel at full scale: 12288.
    QCOMPARE(layout.pictureBytes(1), 64 * 48 * 4);

    const QString path = m_dir.write(QStringLiteral("progressive.jpg"), data);
    Limits tight;
    // One byte short of the need is refused; at exactly the need the file reads, so the limit is
    // inclusive.
    tight.allocationBytes = needed - 1;
    const Result refused = readImageFile(path, tight);
    QCOMPARE(refused.error, int(ImageTooLarge));
    // The message is the one describe builds for the file's name.
    QCOMPARE(refused.message, describe(ImageTooLarge, QStringLiteral("progressive.jpg")));
    tight.allocationBytes = needed;
    const Result read = readImageFile(path, tight);
    QVERIFY2(read.ok(), qPrintable(read.message));
    QCOMPARE(read.image.size(), QSize(64, 48));
}

QTEST_GUILESS_MAIN(TestImageDecode)
#include "tst_imagedecode.moc"
