// Colouring traces and laying them over the chart, to the pixel, and the
// half-size copies the pane paints from.
#include "images/ImageDisplay.h"
#include "images/ImageScale.h"
#include "images/Overlay.h"

#include <QtTest>

namespace {

constexpr QRgb W = 0xffffffff;
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kBlack = qRgb(0, 0, 0);

// An image from rows of pixel values (all rows the same length).
QImage imageFrom(const QList<QList<QRgb>> &rows, QImage::Format format = QImage::Format_RGB32)
{
    QImage img(rows.first().size(), rows.size(), QImage::Format_ARGB32);
    for (int y = 0; y < rows.size(); ++y)
        for (int x = 0; x < rows[y].size(); ++x)
            img.setPixel(x, y, rows[y][x]);
    return format == QImage::Format_ARGB32 ? img : img.convertToFormat(format);
}

QList<QList<QRgb>> pixelsOf(const QImage &img)
{
    QList<QList<QRgb>> rows;
    for (int y = 0; y < img.height(); ++y) {
        QList<QRgb> row;
        for (int x = 0; x < img.width(); ++x)
            row << (img.pixel(x, y) | 0xff000000u);
        rows << row;
    }
    return rows;
}

// A front of distinct grey-ish values, so a pixel left alone is recognisable.
QImage front(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(10 + x, 20 + y, 30 + x + y));
    return img;
}

// The plain rule, pixel by pixel, to compare the fast paths against.
QImage reference(QImage f, const QImage &trace, QRgb colour)
{
    f = f.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < std::min(f.height(), trace.height()); ++y)
        for (int x = 0; x < std::min(f.width(), trace.width()); ++x)
            if (!Overlay::isWhite(trace.pixel(x, y)))
                f.setPixel(x, y, colour);
    return f;
}

} // namespace

class TestOverlay : public QObject
{
    Q_OBJECT
private slots:
    void traceColours();
    void whiteIsTransparent();
    void everyTraceFormatGivesTheSamePixels_data();
    void everyTraceFormatGivesTheSamePixels();
    void traceSmallerOrLargerThanFront();
    void threeTracesInOrder();
    void anySubsetOfTraces_data();
    void anySubsetOfTraces();
    void colourTraceKeepsWhite();
    void emptyFront();
    void halve();
};

void TestOverlay::traceColours()
{
    using namespace ImageFiles;
    QCOMPARE(ImageDisplay::traceColour(TraceBlue), kBlue);
    QCOMPARE(ImageDisplay::traceColour(TraceRed), kRed);
    QCOMPARE(ImageDisplay::traceColour(TraceBlack), kBlack);
    // Components arrive as red, blue, green.
    QCOMPARE(Overlay::traceColour(1, 2, 3), qRgb(1, 3, 2));
    QCOMPARE(Overlay::traceColour(-5, 300, 0), qRgb(0, 0, 255));
}

void TestOverlay::whiteIsTransparent()
{
    QVERIFY(Overlay::isWhite(qRgb(255, 255, 255)));
    QVERIFY(Overlay::isWhite(qRgba(0, 0, 0, 0)));           // fully transparent
    QVERIFY(!Overlay::isWhite(qRgb(255, 255, 254)));        // near-white is a mark
    QVERIFY(!Overlay::isWhite(qRgba(0, 0, 0, 128)));        // half-transparent black
    QCOMPARE(Overlay::onWhite(qRgba(0, 0, 0, 128)), qRgb(127, 127, 127));
}

void TestOverlay::everyTraceFormatGivesTheSamePixels_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("1-bit MSB") << int(QImage::Format_Mono);
    QTest::newRow("1-bit LSB") << int(QImage::Format_MonoLSB);
    QTest::newRow("palette") << int(QImage::Format_Indexed8);
    QTest::newRow("grey") << int(QImage::Format_Grayscale8);
    QTest::newRow("32-bit") << int(QImage::Format_RGB32);
    QTest::newRow("32-bit alpha") << int(QImage::Format_ARGB32);
    QTest::newRow("premultiplied") << int(QImage::Format_ARGB32_Premultiplied);
    QTest::newRow("24-bit") << int(QImage::Format_RGB888);
}

void TestOverlay::everyTraceFormatGivesTheSamePixels()
{
    QFETCH(int, format);
    // 19 wide: a 1-bit row is three bytes, the last one partly used; marks
    // across byte edges and in the last column.
    QImage trace(19, 3, QImage::Format_RGB32);
    trace.fill(W);
    for (int x : {0, 7, 8, 9, 15, 16, 18})
        trace.setPixel(x, 1, kBlack);
    trace.setPixel(3, 0, kBlack);
    trace.setPixel(18, 2, kBlack);
    const QImage t = trace.convertToFormat(QImage::Format(format), Qt::ThresholdDither);

    const QImage f = front(19, 3);
    const QImage expected = reference(f, trace, kBlue);
    QImage got = f;
    QVERIFY(Overlay::composeTrace(got, t, kBlue));
    QCOMPARE(pixelsOf(got), pixelsOf(expected));

    // Colouring first and laying over after gives the same.
    QImage twoSteps = f;
    QVERIFY(Overlay::layOver(twoSteps, Overlay::colourTrace(t, kBlue)));
    QCOMPARE(pixelsOf(twoSteps), pixelsOf(expected));

    // Drawn without reduction: the same pixels again.
    QImage direct = f;
    QVERIFY(Overlay::drawTraceReduced(direct, t, kBlue, 1));
    QCOMPARE(pixelsOf(direct), pixelsOf(expected));

    // Halved: a block with any mark in it is marked, so a one-pixel line stays.
    QImage half = front(10, 2);
    const QImage halfBefore = half;
    QVERIFY(Overlay::drawTraceReduced(half, t, kBlue, 2));
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 10; ++x) {
            bool mark = false;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    mark = mark || (2 * x + dx < 19 && 2 * y + dy < 3 && trace.pixel(2 * x + dx, 2 * y + dy) != W);
            QCOMPARE(half.pixel(x, y), mark ? kBlue : halfBefore.pixel(x, y));
        }
    }
}

void TestOverlay::traceSmallerOrLargerThanFront()
{
    const QImage f = front(4, 3);
    // Smaller: only the top-left 2 x 2 is touched.
    QImage small = imageFrom({{kBlack, W}, {W, kBlack}});
    QImage a = f;
    QVERIFY(Overlay::composeTrace(a, small, kRed));
    QCOMPARE(a.pixel(0, 0), kRed);
    QCOMPARE(a.pixel(1, 1), kRed);
    QCOMPARE(a.pixel(1, 0), f.pixel(1, 0));
    QCOMPARE(a.pixel(3, 2), f.pixel(3, 2));
    QCOMPARE(a.size(), f.size());

    // Larger: cut off at the front's edges, no pixel beyond them.
    QImage large(6, 5, QImage::Format_RGB32);
    large.fill(kBlack);
    large.setPixel(2, 1, W);
    QImage b = f;
    QVERIFY(Overlay::composeTrace(b, large, kRed));
    QCOMPARE(b.size(), f.size());
    QCOMPARE(b.pixel(2, 1), f.pixel(2, 1));
    QCOMPARE(b.pixel(3, 2), kRed);
    QCOMPARE(b.pixel(0, 0), kRed);
}

void TestOverlay::threeTracesInOrder()
{
    // Blue, then red, then black, each over the result of the one before.
    const QImage blue = imageFrom({{kBlack, kBlack, kBlack, W}});
    const QImage red = imageFrom({{W, kBlack, kBlack, W}});
    const QImage black = imageFrom({{W, W, kBlack, W}});
    QImage f = front(4, 1);
    const QRgb untouched = f.pixel(3, 0);
    QVERIFY(Overlay::composeTrace(f, blue, kBlue));
    QVERIFY(Overlay::composeTrace(f, red, kRed));
    QVERIFY(Overlay::composeTrace(f, black, kBlack));
    QCOMPARE(pixelsOf(f), (QList<QList<QRgb>>{{kBlue, kRed, kBlack, untouched}}));
}

void TestOverlay::anySubsetOfTraces_data()
{
    QTest::addColumn<QList<bool>>("shown");
    QTest::newRow("all three") << QList<bool>{true, true, true};
    QTest::newRow("all, by omission") << QList<bool>{};
    QTest::newRow("blue and black") << QList<bool>{true, false, true};
    QTest::newRow("red only") << QList<bool>{false, true};
    QTest::newRow("black only") << QList<bool>{false, false, true};
    QTest::newRow("none") << QList<bool>{false, false, false};
}

void TestOverlay::anySubsetOfTraces()
{
    QFETCH(QList<bool>, shown);
    // Overlapping traces of different formats and sizes, in today's colours.
    const QImage blue = imageFrom({{kBlack, kBlack, kBlack, W, W}, {W, kBlack, W, W, W}}, QImage::Format_Mono);
    const QImage red = imageFrom({{W, kBlack, kBlack, W}, {qRgb(9, 9, 9), W, W, W}, {W, W, W, kBlack}},
                                 QImage::Format_Indexed8);
    const QImage black = imageFrom({{W, W, kBlack}, {W, kBlack, qRgb(200, 200, 200)}});
    const QList<Overlay::ColouredTrace> traces{
        {blue, ImageDisplay::traceColour(ImageFiles::TraceBlue)},
        {red, ImageDisplay::traceColour(ImageFiles::TraceRed)},
        {black, ImageDisplay::traceColour(ImageFiles::TraceBlack)}};
    const QImage f = front(4, 3);

    // Composing the chosen traces one by one, as the pane merges them.
    QImage expected = f, plain = f;
    for (int i = 0; i < 3; ++i) {
        if (i >= shown.size() || shown[i]) {
            QVERIFY(Overlay::layOver(expected, Overlay::colourTrace(traces[i].image, traces[i].colour)));
            plain = reference(plain, traces[i].image, traces[i].colour);
        }
    }
    QCOMPARE(pixelsOf(expected), pixelsOf(plain.convertToFormat(QImage::Format_RGB32)));
    const QImage composed = Overlay::composeTraces(f, traces, shown);
    QCOMPARE(composed.format(), QImage::Format_RGB32);
    QCOMPARE(pixelsOf(composed), pixelsOf(expected.convertToFormat(QImage::Format_RGB32)));
    QCOMPARE(pixelsOf(f), pixelsOf(front(4, 3)));   // the front itself is left alone
    QVERIFY(Overlay::composeTraces(QImage(), traces).isNull());
}

void TestOverlay::colourTraceKeepsWhite()
{
    // Any non-white colour becomes the trace colour, white stays white.
    const QImage t = imageFrom({{W, qRgb(200, 10, 10), qRgb(254, 255, 255), qRgba(9, 9, 9, 0)}},
                               QImage::Format_ARGB32);
    const QImage c = Overlay::colourTrace(t, kBlue);
    QCOMPARE(pixelsOf(c), (QList<QList<QRgb>>{{W, kBlue, kBlue, W}}));
    // A 1-bit trace stays 1-bit; only its two colours change.
    QImage mono = imageFrom({{W, kBlack}}).convertToFormat(QImage::Format_Mono);
    const QImage cm = Overlay::colourTrace(mono, kRed);
    QCOMPARE(cm.format(), QImage::Format_Mono);
    QCOMPARE(pixelsOf(cm), (QList<QList<QRgb>>{{W, kRed}}));
}

void TestOverlay::emptyFront()
{
    QImage none;
    QVERIFY(!Overlay::composeTrace(none, imageFrom({{kBlack}}), kRed));
    QVERIFY(none.isNull());
    // A grey front turns into 32-bit colour when a trace is laid on it; a
    // transparent front shows as on white.
    QImage grey = front(2, 1).convertToFormat(QImage::Format_Grayscale8);
    QVERIFY(Overlay::composeTrace(grey, imageFrom({{kBlack, W}}), kBlue));
    QCOMPARE(grey.format(), QImage::Format_RGB32);
    QCOMPARE(grey.pixel(0, 0), kBlue);
    QImage clear = imageFrom({{qRgba(0, 0, 0, 0), qRgb(5, 5, 5)}}, QImage::Format_ARGB32);
    QVERIFY(Overlay::layOver(clear, QImage()));
    QCOMPARE(pixelsOf(clear), (QList<QList<QRgb>>{{W, qRgb(5, 5, 5)}}));
}

void TestOverlay::halve()
{
    // 3 x 3: each copy pixel averages its 2 x 2 block; the odd last row and
    // column average what there is.
    const QImage img = imageFrom({{qRgb(0, 0, 0), qRgb(4, 8, 255), qRgb(10, 20, 30)},
                                  {qRgb(0, 0, 0), qRgb(0, 0, 255), qRgb(30, 40, 50)},
                                  {qRgb(100, 0, 0), qRgb(200, 0, 0), qRgb(7, 7, 7)}});
    const QImage h = ImageScale::halve(img);
    QCOMPARE(h.size(), QSize(2, 2));
    QCOMPARE(pixelsOf(h), (QList<QList<QRgb>>{{qRgb(1, 2, 128), qRgb(20, 30, 40)},
                                              {qRgb(150, 0, 0), qRgb(7, 7, 7)}}));
    QCOMPARE(ImageScale::halve(imageFrom({{qRgb(9, 9, 9)}})).pixel(0, 0), qRgb(9, 9, 9));

    // Grey and 1-bit scans are halved in bands of rows; the result is the
    // same as from their 32-bit form, across band edges and odd sizes.
    QImage grey(131, 133, QImage::Format_Grayscale8);
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x)
            grey.scanLine(y)[x] = uchar((x * 31 + y * 17) % 256);
    for (const QImage &src : {grey, grey.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither)}) {
        const QImage got = ImageScale::halve(src);
        QCOMPARE(got.size(), QSize(66, 67));
        QCOMPARE(pixelsOf(got), pixelsOf(ImageScale::halve(src.convertToFormat(QImage::Format_RGB32))));
    }
}

QTEST_GUILESS_MAIN(TestOverlay)
#include "tst_overlay.moc"
