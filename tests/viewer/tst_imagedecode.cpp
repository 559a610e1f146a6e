// Reading chart images: the five formats by content whatever the name, and
// files that are missing, empty, cut short, disguised, oversized or not files
// at all giving their failure instead of a crash or a hang.
#include "viewer/ImageDecode.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace ImageDecode;

namespace {

// A 3 x 2 GIF: white, red at (1,0), black at (2,1).
const unsigned char kGif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x03, 0x00, 0x02, 0x00, 0xf1, 0x02, 0x00,
                              0x00, 0x00, 0x00, 0xff, 0x00, 0x00, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x21,
                              0xf9, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x03,
                              0x00, 0x02, 0x00, 0x00, 0x02, 0x03, 0x54, 0x84, 0x50, 0x00, 0x3b};

QImage sample()
{
    QImage img(3, 2, QImage::Format_RGB32);
    img.fill(Qt::white);
    img.setPixel(1, 0, qRgb(255, 0, 0));
    img.setPixel(2, 1, qRgb(0, 0, 0));
    return img;
}

QByteArray encode(const QImage &img, const char *format)
{
    QByteArray data;
    QBuffer buf(&data);
    buf.open(QIODevice::WriteOnly);
    QImageWriter w(&buf, format);
    if (qstrcmp(format, "jpeg") == 0)
        w.setQuality(100);
    if (!w.write(img))
        qWarning("cannot write %s: %s", format, qPrintable(w.errorString()));
    return data;
}

// A TIFF with two 8-bit grey pages of 1 x 1: the first 0x40, the second 0xC0.
QByteArray twoPageTiff()
{
    QByteArray t;
    const auto u16 = [&t](int v) { t.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); };
    const auto u32 = [&t](quint32 v) { for (int i = 0; i < 4; ++i) t.append(char((v >> (8 * i)) & 0xff)); };
    t.append("II*", 3).append('\0');
    u32(8);
    const auto page = [&](quint8 value, bool last) {
        const int entries = 9;
        const quint32 ifdSize = 2 + entries * 12 + 4;
        const quint32 pixelAt = quint32(t.size()) + ifdSize;
        u16(entries);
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
        u32(last ? 0 : pixelAt + 1);
        t.append(char(value));
    };
    page(0x40, false);
    page(0xC0, true);
    return t;
}

quint32 crc32(const QByteArray &data)
{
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
    const QByteArray ihdr = QByteArray("IHDR") + be32(width) + be32(height) + QByteArray("\x08\x02\x00\x00\x00", 5);
    const QByteArray idat = QByteArray("IDAT") + QByteArray(16, '\x55');
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + be32(13) + ihdr + be32(crc32(ihdr)) + be32(16) + idat
        + be32(crc32(idat));
}

// A real small JPEG with its frame header changed to claim width x height.
QByteArray jpegClaiming(int width, int height)
{
    QByteArray data = encode(QImage(8, 8, QImage::Format_RGB32), "jpeg");
    const int sof = data.indexOf("\xff\xc0");
    if (sof < 0)
        return {};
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
    void jpegScansCounted_data();
    void jpegScansCounted();
    void jpegWithTooManyScansRefused();

private:
    QString write(const QString &name, const QByteArray &data)
    {
        const QString path = m_dir.path() + QLatin1Char('/') + name;
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write(data);
        return path;
    }
    QTemporaryDir m_dir;
};

void TestImageDecode::formatsByContent_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("exact");   // lossless: compare pixels
    QTest::newRow("png named .rs") << "t1.rs" << encode(sample(), "png") << true;
    QTest::newRow("tiff named .jbac") << "t1.jbac" << encode(sample(), "tiff") << true;
    QTest::newRow("bmp named .jpg") << "t1.jpg" << encode(sample(), "bmp") << true;
    QTest::newRow("gif named .gs") << "t1.gs" << QByteArray(reinterpret_cast<const char *>(kGif), sizeof kGif)
                                   << true;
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
    const Result r = readImageFile(write(name, data));
    QVERIFY2(r.ok(), qPrintable(r.message));
    QCOMPARE(r.image.size(), QSize(3, 2));
    if (exact) {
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
    QImage noisy(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < noisy.height(); ++y)
        for (int x = 0; x < noisy.width(); ++x)
            noisy.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x * y) % 256));
    const QByteArray jpeg = encode(noisy, "jpeg");
    const QByteArray tiff = encode(noisy, "tiff");
    const QByteArray bmp = encode(noisy, "bmp");
    const QByteArray gif(reinterpret_cast<const char *>(kGif), sizeof kGif);
    QByteArray random(4096, '\0');
    for (int i = 0; i < random.size(); ++i)
        random[i] = char((i * 2654435761u) >> 13);

    QTest::newRow("missing") << "none.jpg" << QByteArray() << int(Missing);
    QTest::newRow("empty") << "empty.jpg" << QByteArray("") << int(EmptyFile);
    QTest::newRow("random bytes as .rs") << "noise.rs" << random << int(UnsupportedFormat);
    QTest::newRow("svg named .jpg")
        << "drawing.jpg"
        << QByteArray("<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                      "<image href=\"/dev/zero\" width=\"10\" height=\"10\"/></svg>")
        << int(UnsupportedFormat);
    QTest::newRow("text") << "notes.jpg" << QByteArray("hello") << int(UnsupportedFormat);
    QTest::newRow("jpeg header only") << "head.jpg" << QByteArray("\xff\xd8\xff\xe0", 4) << int(CorruptData);
    QTest::newRow("png cut short") << "cut.png" << png.left(png.size() / 2) << int(CorruptData);
    QTest::newRow("jpeg cut short") << "cut.jpg" << jpeg.left(jpeg.size() / 2) << int(CorruptData);
    QTest::newRow("tiff cut short") << "cut.tif" << tiff.left(tiff.size() / 2) << int(CorruptData);
    QTest::newRow("bmp cut short") << "cut.bmp" << bmp.left(bmp.size() / 2) << int(CorruptData);
    QTest::newRow("gif cut short") << "cut.gif" << gif.left(gif.size() - 4) << int(CorruptData);
    QTest::newRow("png with broken data") << "broken.png" << png.left(60) + random + png.right(12)
                                          << int(CorruptData);
}

void TestImageDecode::badFiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, data);
    QFETCH(int, error);
    const QString path = data.isNull() ? m_dir.path() + QLatin1Char('/') + name : write(name, data);
    const Result r = readImageFile(path);
    QCOMPARE(r.error, error);
    QVERIFY(r.image.isNull());
    QVERIFY(!r.message.isEmpty());
}

void TestImageDecode::multiPageTiffShowsFirstPage()
{
    const Result r = readImageFile(write("pages.tif", twoPageTiff()));
    QVERIFY2(r.ok(), qPrintable(r.message));
    QCOMPARE(r.image.size(), QSize(1, 1));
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
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QCOMPARE(readImageFile(pipe).error, int(NotRegularFile));

    for (const char *endless : {"/dev/urandom", "/dev/zero"}) {
        struct stat st {};
        if (::stat(endless, &st) != 0 || !S_ISCHR(st.st_mode))
            continue;   // not a device on this machine
        const QString device = m_dir.path() + "/endless.jpg";
        QFile::remove(device);
        QVERIFY(QFile::link(endless, device));
        QCOMPARE(readImageFile(device).error, int(NotRegularFile));
    }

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
    const Result r = readImageFile(write(name, data));
    QCOMPARE(r.error, int(ImageTooLarge));
    QVERIFY(r.message.contains(" x "));
}

// Marker streams written out in hex; "DA" inside a segment or a scan's coded
// data is no scan of its own.
void TestImageDecode::jpegScansCounted_data()
{
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<int>("scans");
    QTest::newRow("not a JPEG") << QByteArray("0000ffda0002") << 0;
    QTest::newRow("one scan") << QByteArray("ffd8 ffda0002 1122 ffd9") << 1;
    QTest::newRow("stuffed zero and restart marker inside a scan")
        << QByteArray("ffd8 ffda0002 11ff0033ffd044 ffd9") << 1;
    QTest::newRow("two scans") << QByteArray("ffd8 ffda0002 aa ffda0002 bb ffd9") << 2;
    QTest::newRow("marker bytes inside a segment") << QByteArray("ffd8 ffe10006ffdaffda ffda0002 aa ffd9") << 1;
    QTest::newRow("fill bytes before a marker") << QByteArray("ffd8 ffffffda0002 aa ffd9") << 1;
    QTest::newRow("nothing after the end") << QByteArray("ffd8 ffd9 ffda0002 aa") << 0;
    QTest::newRow("cut short in a scan") << QByteArray("ffd8 ffda0002 aaff") << 1;
    QTest::newRow("cut short in a length") << QByteArray("ffd8 ffda00") << 0;
}

void TestImageDecode::jpegScansCounted()
{
    QFETCH(QByteArray, hex);
    QFETCH(int, scans);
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
    QCOMPARE(jpegScanCount(withScans(kMaxJpegScans)), kMaxJpegScans);
    QVERIFY(jpegScanCount(withScans(3000)) > kMaxJpegScans);
    QCOMPARE(jpegScanCount(withScans(3000), 5000), 3000);

    const Result r = readImageFile(write(QStringLiteral("manyscans.jpg"), withScans(3000)));
    QCOMPARE(r.error, int(CorruptData));
    QVERIFY(r.image.isNull());
    QVERIFY(r.message.contains(QStringLiteral("manyscans.jpg")));
}

QTEST_GUILESS_MAIN(TestImageDecode)
#include "tst_imagedecode.moc"
