// A chart's first picture: by default the sharp one alone; asked for, a JPEG
// front not decoded yet shows first from a coarser decode, then sharp with the
// same traces drawn, while a front already held shows at once, sharp; a new
// load drops what an older one still sends.
#include "images/ChartDocument.h"
#include "images/ImageDisplay.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray encode(const QImage &img, const char *format)
{
    QByteArray data;
    QBuffer buf(&data);
    buf.open(QIODevice::WriteOnly);
    QImageWriter w(&buf, format);
    if (!w.write(img))
        qWarning("cannot write %s", format);
    return data;
}

} // namespace

class TestFirstPicture : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void sharpOnlyByDefault();
    void previewThenSharp_data();
    void previewThenSharp();
    void heldFrontShowsSharpAtOnce();
    void newerLoadWins();

private:
    QString write(const QString &name, const QByteArray &data)
    {
        const QString path = m_dir.path() + QLatin1Char('/') + name;
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(data) == data.size() ? path : QString();
    }
    ChartDocument::Request request(bool overlay) const
    {
        ChartDocument::Request r;
        r.path = m_front;
        r.scale = ImageDecode::decodeScaleFor(ImageDisplay::kNewChartZoom);
        if (overlay)
            r.traces.append({m_trace, ImageDisplay::traceColour(ImageFiles::TraceBlue), ImageFiles::TraceBlue});
        return r;
    }
    QTemporaryDir m_dir;
    QString m_front, m_png, m_trace;
};

void TestFirstPicture::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QImage scan(800, 600, QImage::Format_RGB32);
    scan.fill(qRgb(240, 236, 220));
    m_front = write("c.jpg", encode(scan, "jpeg"));
    m_png = write("c.png", encode(scan, "png"));
    QImage trace(800, 600, QImage::Format_Mono);
    trace.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    trace.fill(0);
    for (int x = 100; x < 700; ++x)
        trace.setPixel(x, 300, 1);   // a horizontal pen line
    m_trace = write("c.rs", encode(trace, "png"));
}

void TestFirstPicture::sharpOnlyByDefault()
{
    ChartDocument doc;
    QVERIFY(!doc.previewFirst());
    QSignalSpy ready(&doc, &ChartDocument::pictureReady);
    QSignalSpy sharp(&doc, &ChartDocument::sharperReady);
    doc.load(request(true));
    QVERIFY(ready.wait(10000));
    const auto p = ready.at(0).at(1).value<ChartDocument::Picture>();
    QVERIFY(!p.main.preview);
    QCOMPARE(p.main.scale, 0.5);
    QVERIFY(!doc.loading());
    QTest::qWait(50);
    QCOMPARE(sharp.count(), 0);
}

void TestFirstPicture::previewThenSharp_data()
{
    QTest::addColumn<bool>("overlay");
    QTest::newRow("front") << false;
    QTest::newRow("overlay") << true;
}

void TestFirstPicture::previewThenSharp()
{
    QFETCH(bool, overlay);
    ChartDocument doc;
    doc.setPreviewFirst(true);
    QSignalSpy first(&doc, &ChartDocument::pictureReady);
    QSignalSpy sharp(&doc, &ChartDocument::sharperReady);
    doc.load(request(overlay));
    QVERIFY(first.wait(10000));
    auto p = first.at(0).at(1).value<ChartDocument::Picture>();
    QVERIFY(p.main.preview);
    QCOMPARE(p.main.scale, 0.25);
    QCOMPARE(p.main.image.size(), QSize(200, 150));
    QCOMPARE(p.main.fullSize, QSize(800, 600));
    QCOMPARE(p.traceResults.size(), overlay ? 1 : 0);
    const QRgb blue = ImageDisplay::traceColour(ImageFiles::TraceBlue) | 0xff000000u;
    QCOMPARE(p.main.image.pixel(100, 75) == blue, overlay);
    if (sharp.isEmpty())
        QVERIFY(doc.loading());
    QVERIFY(sharp.count() == 1 || sharp.wait(10000));
    QVERIFY(!doc.loading());
    p = sharp.at(0).at(1).value<ChartDocument::Picture>();
    QVERIFY(!p.main.preview);
    QCOMPARE(p.main.scale, 0.5);
    QCOMPARE(p.main.image.size(), QSize(400, 300));
    QCOMPARE(p.main.image.pixel(200, 150) == blue, overlay);
    QCOMPARE(first.count(), 1);
}

void TestFirstPicture::heldFrontShowsSharpAtOnce()
{
    ChartDocument doc;
    doc.setPreviewFirst(true);
    doc.cache().image(m_front, 0.5);
    for (const QString &front : {m_front, m_png}) {   // held, or not a JPEG
        ChartDocument::Request r = request(true);
        r.path = front;
        QSignalSpy ready(&doc, &ChartDocument::pictureReady);
        QSignalSpy sharp(&doc, &ChartDocument::sharperReady);
        doc.load(r);
        QVERIFY(ready.wait(10000));
        const auto p = ready.at(0).at(1).value<ChartDocument::Picture>();
        QVERIFY(!p.main.preview);
        QVERIFY(p.main.ok());
        QVERIFY(!doc.loading());
        QTest::qWait(50);
        QCOMPARE(sharp.count(), 0);
    }
}

void TestFirstPicture::newerLoadWins()
{
    ChartDocument doc;
    doc.setPreviewFirst(true);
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

QTEST_GUILESS_MAIN(TestFirstPicture)
#include "tst_firstpicture.moc"
