// The image pane (zoom, view position and its report, what it paints, what it
// tells screen readers) and loading and merging images into it.
#include "support/TestSeams.h"
#include "images/ChartImageCache.h"
#include "images/ImageDecode.h"
#include "viewer/ImagePane.h"
#include "viewer/modImaging.h"

#include <QAccessible>
#include <QApplication>
#include <QImageWriter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Every test colour is fully opaque. The helpers below OR 0xff000000 into sampled pixels, so a
// grab's alpha byte never spoils a comparison with these constants.
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kGreen = qRgb(0, 255, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kYellow = qRgb(255, 255, 0);
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);

// Four solid quarters: red top-left, green top-right, blue bottom-left, yellow
// bottom-right.
QImage quarters(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    // The split is at w / 2 and h / 2 with integer division, so an odd width gives the extra
    // column to the right-hand colours. With w = 5, columns 0 and 1 are red or blue and columns 2
    // to 4 are green or yellow.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, y < h / 2 ? (x < w / 2 ? kRed : kGreen) : (x < w / 2 ? kBlue : kYellow));
    return img;
}

// QImageWriter is given the format explicitly, so the bytes follow format and not the extension of
// name. Tests use this to put PNG, TIFF or BMP data under chart names such as ".jpg" or ".rs".
QString save(const QTemporaryDir &dir, const QString &name, const QImage &img, const char *format = "png")
{
    const QString path = dir.path() + QLatin1Char('/') + name;
    QImageWriter w(path, format);
    // A failed write only logs a warning and the path is still returned, so the test fails later,
    // when it tries to load the file.
    if (!w.write(img))
        qWarning("cannot write %s", qPrintable(path));
    return path;
}

// Panes lay out their view when shown, as in the viewer.
bool showAt(ImagePane &pane, int w, int h)
{
    // Resizing before show means the first layout already uses the final size. The result of
    // qWaitForWindowExposed is returned so callers can QVERIFY it.
    pane.resize(w, h);
    pane.show();
    return QTest::qWaitForWindowExposed(&pane);
}

QRgb shown(ImagePane &pane, QPoint at)
{
    // Only the viewport is grabbed, so at is in viewport coordinates, without the frame or the
    // scroll bars.
    return pane.viewport()->grab().toImage().pixel(at) | 0xff000000u;
}

} // namespace

// QtTest runs each private slot as a test and calls init before and cleanup after each one, once
// per data row for the data-driven tests.
class TestImagePane : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void zoomAndViewPosition();
    void viewChangesAreReported();
    void paintsTheVisiblePartAtEveryLevel_data();
    void paintsTheVisiblePartAtEveryLevel();
    void accessibleText();
    void showEditorImage();
    void showEditorImageFailures_data();
    void showEditorImageFailures();
    void mergeThreeTraces();
    void mergeWithMissingOrBrokenTrace();
    void mergeOntoEmptyPane();
    void ctrlWheelZoomsAboutTheCursor();
    void dragPansWithAHand();
    void doubleClickTogglesFitAndActualSize();
    void enlargedSmoothOrAsPixels_data();
    void enlargedSmoothOrAsPixels();
    void legendInTheCorner();
    void reducedDecodeShownAtTheUsersZoom();
    void graphicForScreenReaders();

private:
    // Records what the code under test reports through the seams. Tests read its messages list,
    // which starts empty because init builds a new recorder for each test.
    std::unique_ptr<SeamRecorder> m_seams;
    // A fresh temporary folder per test, so names such as C1.jpg never clash between tests.
    // Resetting it in cleanup deletes the folder.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestImagePane::init()
{
    m_seams = std::make_unique<SeamRecorder>();
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestImagePane::cleanup()
{
    m_dir.reset();
    m_seams.reset();
}

void TestImagePane::zoomAndViewPosition()
{
    ImagePane pane;
    // With both scroll bars off, the viewport is the whole 200 x 100 widget, which makes the
    // scroll limits below exact.
    pane.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pane.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QVERIFY(showAt(pane, 200, 100));
    pane.setImage(quarters(1000, 800));
    QCOMPARE(pane.bitmapWidth(), 1000);
    QCOMPARE(pane.bitmapHeight(), 800);

    pane.setZoom(42);
    QCOMPARE(pane.zoom(), 42.0);
    // 42 % of 1000 x 800 is 420 x 336.
    QCOMPARE(pane.zoomedSize(), QSize(420, 336));
    pane.setViewPos1(150);
    pane.setViewPos2(90);
    QCOMPARE(pane.viewPos1(), 150.0);
    QCOMPARE(pane.viewPos2(), 90.0);
    // Past the end of the image: the furthest position.
    pane.setViewPos1(5000);
    // The furthest position is the zoomed width less the view width: 420 - 200 = 220.
    QCOMPARE(pane.viewPos1(), 220.0);

    // Zooming keeps the centre of the view in place.
    pane.setViewPos1(110);
    // At 42 % the view centre is 110 + 100 = 210 = 500 x 0.42 across and 118 + 50 = 168 = 400 x
    // 0.42 down.
    pane.setViewPos2(118);   // centre at image point (500, 400)
    pane.setZoom(84);
    // At 84 % that image point lies at 420 and 336, so keeping it at the centre puts the view's
    // edges half a view width (100) and half a view height (50) before it.
    QCOMPARE(pane.viewPos1(), 420.0 - 100);
    QCOMPARE(pane.viewPos2(), 336.0 - 50);

    // Replacing the image, then setting the recorded zoom and position back,
    // restores the view.
    const double z = pane.zoom(), p1 = pane.viewPos1(), p2 = pane.viewPos2();
    pane.clear();
    QCOMPARE(pane.viewPos1(), 0.0);
    pane.setImage(quarters(1000, 800));
    // Passing through another zoom first shows that putting the view back does not depend on
    // whatever zoom the pane had.
    pane.setZoom(60);
    pane.setZoom(z);
    pane.setViewPos2(p2);
    pane.setViewPos1(p1);
    QCOMPARE(pane.viewPos1(), p1);
    QCOMPARE(pane.viewPos2(), p2);

    // Nonsense zooms are kept within bounds or ignored.
    pane.setZoom(0);
    QCOMPARE(pane.zoom(), ImagePane::kMinZoom);
    pane.setZoom(1e9);
    QCOMPARE(pane.zoom(), ImagePane::kMaxZoom);
    pane.setZoom(qQNaN());
    QCOMPARE(pane.zoom(), ImagePane::kMaxZoom);
}

void TestImagePane::viewChangesAreReported()
{
    ImagePane pane;
    QVERIFY(showAt(pane, 200, 100));
    pane.setImage(quarters(1000, 800));
    pane.setZoom(50);
    // The spy starts after setImage and the first zoom, so their reports are not counted.
    QSignalSpy spy(&pane, &ImagePane::viewPositionChanged);

    // A scroll bar moved directly, as by the user, is reported just like a call from the program.
    pane.verticalScrollBar()->setValue(30);   // the user scrolls
    QCOMPARE(spy.count(), 1);
    pane.setZoom(53);
    QCOMPARE(spy.count(), 2);
    pane.setZoom(53);   // no change, no report
    QCOMPARE(spy.count(), 2);
    pane.resize(300, 150);
    // A resize moves the view range and may report more than once, so only a lower bound is
    // checked.
    QVERIFY(spy.count() >= 3);

    // While the image is replaced and the view put back nothing is reported.
    spy.clear();
    // With display switches off, the whole sequence of clear, setImage, setZoom and both positions
    // produces no report. After the switches are back on, the next real change is reported again,
    // once.
    pane.setDisplaySwitches(false);
    pane.clear();
    pane.setImage(quarters(1000, 1000));
    pane.setZoom(42);
    pane.setViewPos2(12);
    pane.setViewPos1(7);
    pane.setDisplaySwitches(true);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(pane.viewPos1(), 7.0);
    pane.horizontalScrollBar()->setValue(9);
    QCOMPARE(spy.count(), 1);
}

void TestImagePane::paintsTheVisiblePartAtEveryLevel_data()
{
    QTest::addColumn<double>("zoom");
    // Zooms below, at and above 100 % are covered, including a non-integer multiple, so each
    // drawing path is sampled.
    QTest::newRow("20% (quarter copy)") << 20.0;
    QTest::newRow("42% (half copy)") << 42.0;
    QTest::newRow("60%") << 60.0;
    QTest::newRow("100%") << 100.0;
    QTest::newRow("302%") << 302.0;
}

void TestImagePane::paintsTheVisiblePartAtEveryLevel()
{
    QFETCH(double, zoom);
    ImagePane pane;
    pane.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pane.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QVERIFY(showAt(pane, 160, 120));
    pane.setImage(quarters(2000, 1600));
    pane.setZoom(zoom);
    // Scroll so that the centre of the image (where the quarters meet) is at
    // the centre of the view.
    pane.setViewPos1(1000 * zoom / 100 - 80);
    pane.setViewPos2(800 * zoom / 100 - 60);
    // Each sample is 10 pixels from the centre in both directions, so rounding at the seam between
    // quarters cannot change the colour read.
    QCOMPARE(shown(pane, {70, 50}), kRed);
    QCOMPARE(shown(pane, {90, 50}), kGreen);
    QCOMPARE(shown(pane, {70, 70}), kBlue);
    QCOMPARE(shown(pane, {90, 70}), kYellow);
}

void TestImagePane::accessibleText()
{
    ImagePane pane;
    // A pane with nothing loaded has an empty accessible name.
    QCOMPARE(pane.accessibleName(), QString());
    // The name takes only the file name, not the folder, and joins it to the shown kind in the
    // form "Kind: file".
    QVERIFY(pane.load(save(*m_dir, "C12.jpg", quarters(10, 10), "jpeg")).ok());
    pane.setShownKind("Front");
    QCOMPARE(pane.accessibleName(), QString("Front: C12.jpg"));
    pane.setZoom(42);
    QCOMPARE(pane.accessibleDescription(), QString("42%"));
    // A whole zoom is given without decimals and a fractional one with them.
    pane.setZoom(45.5);
    QCOMPARE(pane.accessibleDescription(), QString("45.5%"));
    pane.clear();
    QCOMPARE(pane.accessibleName(), QString());
}

void TestImagePane::showEditorImage()
{
    ImagePane pane;
    // Because the bytes are PNG, the load below succeeds only if the image is read by its content
    // rather than by its name.
    const QString path = save(*m_dir, "C1.jpg", quarters(40, 20));   // PNG data under a JPEG name
    QVERIFY(ModMain::gbln_ShowEditorImage(pane, path));
    // The editor image is shown at 60 %, whatever zoom the new pane had.
    QCOMPARE(pane.zoom(), 60.0);
    QCOMPARE(pane.bitmapWidth(), 40);
    // Success records no message at all.
    QVERIFY(m_seams->messages.isEmpty());
}

void TestImagePane::showEditorImageFailures_data()
{
    // A null QByteArray means no file is written. QByteArray("") is not null but empty, so the
    // "empty" row writes a zero-length file.
    QTest::addColumn<QByteArray>("data");   // null: no file
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("icon");
    // A missing file gets a fixed warning with the Information icon. The decode failures below
    // take their text from ImageDecode::describe, a number as title and no icon.
    QTest::newRow("missing") << QByteArray() << "Cannot overlay image due to Integrated file missing" << "Warning"
                             << int(Seams::Icon::Information);
    QTest::newRow("random bytes")
        << QByteArray("\x01\x02\x03 not an image") << ImageDecode::describe(ImageDecode::UnsupportedFormat, "C1.rs")
        << "20014" << int(Seams::Icon::None);
    QTest::newRow("empty") << QByteArray("") << ImageDecode::describe(ImageDecode::EmptyFile, "C1.rs") << "20012"
                           << int(Seams::Icon::None);
}

void TestImagePane::showEditorImageFailures()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, text);
    QFETCH(QString, title);
    QFETCH(int, icon);
    const QString path = m_dir->path() + "/C1.rs";
    // The file is written only for rows with data, so the "missing" row leaves C1.rs absent.
    if (!data.isNull()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    ImagePane pane;
    // The pane first gets a named image and a zoom, so the failure can be shown to leave both as
    // they were.
    pane.setImage(quarters(8, 8), "before.jpg");
    pane.setZoom(42);
    QVERIFY(!ModMain::gbln_ShowEditorImage(pane, path));
    // Each failure produces exactly one message.
    QCOMPARE(m_seams->messages.size(), 1);
    QCOMPARE(m_seams->messages[0].text, text);
    QCOMPARE(m_seams->messages[0].title, title);
    QCOMPARE(int(m_seams->messages[0].icon), icon);
    // The pane is left as it was.
    QCOMPARE(pane.fileName(), QString("before.jpg"));
    QCOMPARE(pane.zoom(), 42.0);
}

void TestImagePane::mergeThreeTraces()
{
    QImage front(4, 2, QImage::Format_RGB32);
    front.fill(qRgb(200, 180, 160));
    // Row zero gets dark marks at the given columns and everything else is white. ThresholdDither
    // to Format_Mono makes every pixel either black or white before saving.
    const auto trace = [](std::initializer_list<int> marksInRowZero) {
        QImage t(4, 2, QImage::Format_RGB32);
        t.fill(kWhite);
        for (int x : marksInRowZero)
            t.setPixel(x, 0, qRgb(12, 34, 56));
        return t.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    };
    // The traces are saved as PNG, TIFF and BMP under .rs, .bs and .gs names, so each merge has to
    // read its file by content.
    const QString f = save(*m_dir, "C5.jpg", front);
    const QString rs = save(*m_dir, "C5.rs", trace({0, 1, 2}));
    const QString bs = save(*m_dir, "C5.bs", trace({1, 2}), "tiff");
    const QString gs = save(*m_dir, "C5.gs", trace({2}), "bmp");

    ImagePane pane, work;
    QVERIFY(ModMain::gbln_ShowEditorImage(pane, f));
    // The merges run in the order rs, bs, gs, each with its own colour triple. A later trace
    // paints over an earlier one wherever it has marks.
    QVERIFY(ModMain::gbln_MergeEditImage(pane, work, rs, 0, 255, 0));
    QVERIFY(ModMain::gbln_MergeEditImage(pane, work, bs, 255, 0, 0));
    QVERIFY(ModMain::gbln_MergeEditImage(pane, work, gs, 0, 0, 0));
    QVERIFY(m_seams->messages.isEmpty());
    const QImage img = pane.image();
    // Column 0 is marked only in the first trace, column 1 in the first two and column 2 in all
    // three, so each shows the colour of the last trace that marked it. Column 3 and row 1 have no
    // marks and keep the front's colour.
    QCOMPARE(img.pixel(0, 0), kBlue);
    QCOMPARE(img.pixel(1, 0), kRed);
    QCOMPARE(img.pixel(2, 0), kBlack);
    QCOMPARE(img.pixel(3, 0), qRgb(200, 180, 160));
    QCOMPARE(img.pixel(0, 1), qRgb(200, 180, 160));
    // The work pane holds the last trace, coloured.
    QCOMPARE(work.image().pixel(2, 0) | 0xff000000u, kBlack);
    QCOMPARE(work.image().pixel(0, 0) | 0xff000000u, kWhite);
    QCOMPARE(work.zoom(), 60.0);
}

void TestImagePane::mergeWithMissingOrBrokenTrace()
{
    QImage front(4, 2, QImage::Format_RGB32);
    front.fill(kWhite);
    QImage rs(4, 2, QImage::Format_RGB32);
    rs.fill(kWhite);
    // The only mark is at (0, 0).
    rs.setPixel(0, 0, kBlack);
    ImagePane pane, work;
    QVERIFY(ModMain::gbln_ShowEditorImage(pane, save(*m_dir, "C6.jpg", front)));
    // This merge succeeds and turns (0, 0) blue, which gives a known state for the failures that
    // follow.
    QVERIFY(ModMain::gbln_MergeEditImage(pane, work, save(*m_dir, "C6.rs", rs), 0, 255, 0));

    // Missing: the warning, no merge, the pane keeps what it had.
    QVERIFY(!ModMain::gbln_MergeEditImage(pane, work, m_dir->path() + "/C6.bs", 255, 0, 0));
    QCOMPARE(m_seams->messages.size(), 1);
    QCOMPARE(m_seams->messages[0].title, QString("Warning"));
    QCOMPARE(pane.image().pixel(0, 0), kBlue);

    // Broken: its own message, no merge.
    QFile broken(m_dir->path() + "/C6.gs");
    QVERIFY(broken.open(QIODevice::WriteOnly));
    // The PNG signature followed by junk makes the file look like PNG but fail to decode, so it is
    // reported as corrupt data rather than as an unknown format.
    broken.write("\x89PNG\r\n\x1a\n broken");
    broken.close();
    QVERIFY(!ModMain::gbln_MergeEditImage(pane, work, broken.fileName(), 0, 0, 0));
    QCOMPARE(m_seams->messages.size(), 2);
    // The title is the decode error's number as text.
    QCOMPARE(m_seams->messages[1].title, QString::number(ImageDecode::CorruptData));
    QCOMPARE(pane.image().pixel(0, 0), kBlue);
    // Nothing of the broken trace reaches the pane: (1, 0) stays white.
    QCOMPARE(pane.image().pixel(1, 0), kWhite);
}

void TestImagePane::mergeOntoEmptyPane()
{
    QImage rs(4, 2, QImage::Format_RGB32);
    rs.fill(kBlack);
    ImagePane pane, work;
    // With no front shown, the merge still reports success, but it leaves the pane empty and
    // raises no message.
    QVERIFY(ModMain::gbln_MergeEditImage(pane, work, save(*m_dir, "C7.rs", rs), 0, 255, 0));
    QVERIFY(!pane.hasImage());
    QVERIFY(m_seams->messages.isEmpty());
}

namespace {

void wheel(ImagePane &pane, QPoint at, int delta, Qt::KeyboardModifiers modifiers)
{
    // An angleDelta of 120 is one wheel notch in Qt. The pixel delta is zero and the event is not
    // inverted. It is sent to the viewport, where the pane receives its input.
    QWheelEvent e(at, pane.viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(pane.viewport(), &e);
}

void mouse(ImagePane &pane, QEvent::Type type, QPoint at, Qt::MouseButtons buttons = Qt::LeftButton)
{
    // The event's button is always the left one, while buttons is the held state, so a release or
    // a bare move passes Qt::NoButton.
    QMouseEvent e(type, at, pane.viewport()->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(pane.viewport(), &e);
}

// How many pixels of the view show exactly colour.
int countShown(ImagePane &pane, QRgb colour)
{
    // Converting to RGB32 gives pixel() a single layout to read. Alpha is then forced to opaque,
    // as in shown().
    const QImage img = pane.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += (img.pixel(x, y) | 0xff000000u) == colour;
    return n;
}

} // namespace

void TestImagePane::ctrlWheelZoomsAboutTheCursor()
{
    ImagePane pane;
    QVERIFY(showAt(pane, 200, 100));
    pane.setImage(quarters(1000, 800));
    pane.setZoom(100);
    // At 100 % the view's top-left corner is at image point (300, 200).
    pane.setViewPos1(300);
    pane.setViewPos2(200);
    QSignalSpy zooms(&pane, &ImagePane::zoomChanged);
    QSignalSpy views(&pane, &ImagePane::viewPositionChanged);

    // One notch in at (50, 40): the image point (350, 240) stays under it.
    wheel(pane, {50, 40}, 120, Qt::ControlModifier);
    QCOMPARE(pane.zoom(), 125.0);
    // At 125 % the image point (350, 240) lies at 437.5 across. Less the cursor's 50 that gives
    // 387.5, which rounds to 388. Down, 240 x 1.25 - 40 = 260.
    QCOMPARE(pane.viewPos1(), std::round(350 * 1.25 - 50));
    QCOMPARE(pane.viewPos2(), std::round(240 * 1.25 - 40));
    // One notch gives one zoomChanged, which carries the new zoom as its argument.
    QCOMPARE(zooms.count(), 1);
    QCOMPARE(zooms[0][0].toDouble(), 125.0);
    QVERIFY(views.count() >= 1);

    // A plain wheel scrolls and leaves the zoom.
    const double before = pane.viewPos2();
    // A negative delta without Control scrolls down, so viewPos2 grows and no zoom is reported.
    wheel(pane, {50, 40}, -120, Qt::NoModifier);
    QCOMPARE(pane.zoom(), 125.0);
    QVERIFY(pane.viewPos2() > before);
    QCOMPARE(zooms.count(), 1);

    // Zooming out stops where the whole image fits.
    for (int i = 0; i < 40; ++i)
        wheel(pane, {50, 40}, -120, Qt::ControlModifier);
    // Forty notches is more than enough to reach the fit zoom, and the extra notches do not go
    // below it.
    QCOMPARE(pane.zoom(), pane.fitZoom());
    QVERIFY(pane.zoom() < 45);
    QCOMPARE(pane.zoomedSize().width() <= pane.viewport()->width(), true);
    QCOMPARE(pane.zoomedSize().height() <= pane.viewport()->height(), true);
}

void TestImagePane::dragPansWithAHand()
{
    ImagePane pane;
    QVERIFY(showAt(pane, 200, 100));
    // With no image there is nothing to drag, so the ordinary arrow shows. Once a 1000 x 800 image
    // exceeds the 200 x 100 view, the open hand appears.
    QCOMPARE(pane.viewport()->cursor().shape(), Qt::ArrowCursor);   // nothing to pan
    pane.setImage(quarters(1000, 800));
    pane.setZoom(100);
    pane.setViewPos1(300);
    pane.setViewPos2(200);
    QCOMPARE(pane.viewport()->cursor().shape(), Qt::OpenHandCursor);

    mouse(pane, QEvent::MouseButtonPress, {100, 50});
    QCOMPARE(pane.viewport()->cursor().shape(), Qt::ClosedHandCursor);
    // Moving from (100, 50) to (60, 20) moves the hand 40 left and 30 up, so the view moves 40
    // right and 30 down, to 340 and 230.
    mouse(pane, QEvent::MouseMove, {60, 20});
    QCOMPARE(pane.viewPos1(), 340.0);   // the image follows the hand
    QCOMPARE(pane.viewPos2(), 230.0);
    // From the press point the hand is now 50 right and 40 down, giving 300 - 50 = 250 and 200 -
    // 40 = 160.
    mouse(pane, QEvent::MouseMove, {150, 90});
    QCOMPARE(pane.viewPos1(), 250.0);
    QCOMPARE(pane.viewPos2(), 160.0);
    // The release passes no held button and brings back the open hand.
    mouse(pane, QEvent::MouseButtonRelease, {150, 90}, Qt::NoButton);
    QCOMPARE(pane.viewport()->cursor().shape(), Qt::OpenHandCursor);
    // Moving without the button does not pan.
    mouse(pane, QEvent::MouseMove, {10, 10}, Qt::NoButton);
    QCOMPARE(pane.viewPos1(), 250.0);
    QCOMPARE(pane.zoom(), 100.0);
}

void TestImagePane::doubleClickTogglesFitAndActualSize()
{
    ImagePane pane;
    QVERIFY(showAt(pane, 200, 100));
    pane.setImage(quarters(2000, 1600));
    // The image is 2000 x 1600 in a 200 x 100 view, so fitting needs min(200 / 2000, 100 / 1600) =
    // 6.25 %.
    pane.setZoom(42);
    QSignalSpy toggled(&pane, &ImagePane::actualSizeOrFitToggled);
    QSignalSpy zooms(&pane, &ImagePane::zoomChanged);

    // 42 % to 100 %, about the point clicked.
    pane.setViewPos1(100);
    pane.setViewPos2(50);
    // The clicked image point is ((100 + 20) / 0.42, (50 + 30) / 0.42), about (285.7, 190.5).
    // Keeping it under (20, 30) at 100 % gives about 265.7 and 160.5, which round to 266 and 160.
    mouse(pane, QEvent::MouseButtonDblClick, {20, 30});
    QCOMPARE(pane.zoom(), 100.0);
    QCOMPARE(pane.viewPos1(), std::round((100 + 20) / 0.42 - 20));
    QCOMPARE(pane.viewPos2(), std::round((50 + 30) / 0.42 - 30));
    // 100 % to fit: the whole image in view, no scrolling left.
    mouse(pane, QEvent::MouseButtonDblClick, {20, 30});
    QCOMPARE(pane.zoom(), 6.25);
    QCOMPARE(pane.zoom(), pane.fitZoom());
    // At the fit zoom the picture lies within the view, so neither scroll bar has anywhere to go.
    QCOMPARE(pane.horizontalScrollBar()->maximum(), 0);
    QCOMPARE(pane.verticalScrollBar()->maximum(), 0);
    // Each double click emits both signals once.
    QCOMPARE(toggled.count(), 2);
    QCOMPARE(zooms.count(), 2);

    // The same through the pane's own calls; the caller's setZoom is not a
    // gesture and is not reported.
    pane.zoomToActualSize();
    QCOMPARE(pane.zoom(), 100.0);
    pane.zoomToFit();
    QCOMPARE(pane.zoom(), 6.25);
    pane.setZoom(45);
    QCOMPARE(zooms.count(), 4);
    QCOMPARE(toggled.count(), 2);
}

void TestImagePane::enlargedSmoothOrAsPixels_data()
{
    QTest::addColumn<bool>("smooth");
    QTest::newRow("smooth") << true;
    QTest::newRow("show pixels") << false;
}

void TestImagePane::enlargedSmoothOrAsPixels()
{
    QFETCH(bool, smooth);
    ImagePane pane;
    pane.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pane.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With the scroll bars off, the viewport is exactly 64 x 16, which the offset check below
    // relies on.
    QVERIFY(showAt(pane, 64, 16));
    // Smooth drawing is on by default.
    QCOMPARE(pane.smoothDrawing(), true);
    QImage img(2, 1, QImage::Format_RGB32);
    img.setPixel(0, 0, kBlack);
    img.setPixel(1, 0, kWhite);
    pane.setImage(img);
    // At 800 % the 2 x 1 image becomes 16 x 8, with each source pixel an 8 x 8 block.
    pane.setZoom(800);
    pane.setSmoothDrawing(smooth);
    // The 16 x 8 picture lies centred in the 64 x 16 view.
    const QPoint o = pane.pictureOffset();
    // (64 - 16) / 2 = 24 across and (16 - 8) / 2 = 4 down.
    QCOMPARE(o, QPoint(24, 4));
    // Far from the edge between the two pixels each shows its own colour.
    QCOMPARE(shown(pane, o + QPoint(1, 4)), kBlack);
    QCOMPARE(shown(pane, o + QPoint(14, 4)), kWhite);
    // Beside the edge: blended when smooth, a hard step as pixels.
    const QRgb left = shown(pane, o + QPoint(7, 4)), right = shown(pane, o + QPoint(8, 4));
    if (smooth) {
        QVERIFY(qGray(left) > 0 && qGray(left) < 255);
        QVERIFY(qGray(right) > 0 && qGray(right) < 255);
    } else {
        QCOMPARE(left, kBlack);
        QCOMPARE(right, kWhite);
    }
}

void TestImagePane::legendInTheCorner()
{
    ImagePane pane;
    QVERIFY(showAt(pane, 300, 200));
    // The image is all white, so any blue or red in the view can only come from the legend.
    QImage white(1000, 1000, QImage::Format_RGB32);
    white.fill(kWhite);
    pane.setImage(white);
    pane.setZoom(100);
    QCOMPARE(countShown(pane, kBlue), 0);

    // Each entry pairs a swatch colour with its label.
    pane.setLegend({{QColor(kBlue), "Blue trace"}, {QColor(kRed), "Red trace"}});
    QCOMPARE(pane.legend().size(), 2);
    // A swatch of each colour, in the top-right corner, staying there while
    // the image scrolls under it.
    QVERIFY(countShown(pane, kBlue) >= 50);
    QVERIFY(countShown(pane, kRed) >= 50);
    const QImage view = pane.viewport()->grab().toImage();
    QPoint blueAt(-1, -1);
    // The scan goes row by row for the first blue pixel. The blueAt.x() < 0 test in both loop
    // conditions stops it at the first hit.
    for (int y = 0; y < view.height() && blueAt.x() < 0; ++y)
        for (int x = 0; x < view.width() && blueAt.x() < 0; ++x)
            if ((view.pixel(x, y) | 0xff000000u) == kBlue)
                blueAt = {x, y};
    // The first blue pixel must lie in the right half and the top quarter of the view.
    QVERIFY(blueAt.x() > view.width() / 2);
    QVERIFY(blueAt.y() < view.height() / 4);
    // Scrolling the image down by 300 leaves that same viewport pixel blue, because the legend is
    // drawn in view coordinates.
    pane.setViewPos2(300);
    QCOMPARE(shown(pane, blueAt), kBlue);

    // An empty list removes every swatch.
    pane.setLegend({});
    QCOMPARE(countShown(pane, kBlue), 0);
    QCOMPARE(countShown(pane, kRed), 0);
}

void TestImagePane::reducedDecodeShownAtTheUsersZoom()
{
    // JPEG is lossy, so colours are compared with close(), which allows a difference below 16 in
    // each channel.
    const QString path = save(*m_dir, "C9.jpg", quarters(2000, 1600), "jpeg");
    const auto close = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) < 16 && std::abs(qGreen(a) - qGreen(b)) < 16
            && std::abs(qBlue(a) - qBlue(b)) < 16;
    };
    // The cache counts its decodes, which shows when a full decode happens.
    ChartImageCache cache;
    ImagePane pane;
    pane.setImageCache(&cache);
    pane.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pane.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QVERIFY(showAt(pane, 160, 120));

    // At 42 % the front is decoded at half size but shown at the full image's
    // 42 %, with the same view positions as a full decode.
    QVERIFY(pane.loadAtZoom(path, 42).ok());
    QCOMPARE(pane.imageScale(), 0.5);
    QCOMPARE(pane.image().size(), QSize(1000, 800));
    QCOMPARE(pane.bitmapWidth(), 2000);
    QCOMPARE(pane.fileName(), QString("C9.jpg"));
    pane.setZoom(42);
    // The zoomed size comes from the full size: 2000 x 0.42 = 840 and 1600 x 0.42 = 672.
    QCOMPARE(pane.zoomedSize(), QSize(840, 672));
    pane.setViewPos1(840 / 2 - 80);
    pane.setViewPos2(672 / 2 - 60);
    QVERIFY(close(shown(pane, {70, 50}), kRed));
    QVERIFY(close(shown(pane, {90, 50}), kGreen));
    QVERIFY(close(shown(pane, {70, 70}), kBlue));
    QVERIFY(close(shown(pane, {90, 70}), kYellow));
    QCOMPARE(cache.decodeCount(), 1);

    // Zooming on past 50 % needs the full image: decoded once, the view kept.
    pane.setZoom(45);
    QCOMPARE(pane.imageScale(), 0.5);
    pane.setZoom(51);
    QCOMPARE(pane.imageScale(), 1.0);
    QCOMPARE(pane.image().size(), QSize(2000, 1600));
    // At 51 % the picture is 1020 x 816, so these positions centre it again.
    pane.setViewPos1(1020 / 2 - 80);
    pane.setViewPos2(816 / 2 - 60);
    QVERIFY(close(shown(pane, {70, 50}), kRed));
    QVERIFY(close(shown(pane, {90, 70}), kYellow));
    QCOMPARE(cache.decodeCount(), 2);

    // Showing the front again at 42 % decodes nothing; merging a trace onto it
    // works on the full image.
    QVERIFY(pane.loadAtZoom(path, 42).ok());
    QCOMPARE(cache.decodeCount(), 2);
    QCOMPARE(pane.imageScale(), 0.5);
    QImage trace(2000, 1600, QImage::Format_RGB32);
    trace.fill(kWhite);
    trace.setPixel(1999, 1599, kBlack);
    // combine returns ImageDecode::None on success and moves the pane to the full image, so the
    // mark in the far corner lands at full resolution.
    QCOMPARE(pane.combine(trace), int(ImageDecode::None));
    QCOMPARE(pane.imageScale(), 1.0);
    QCOMPARE(pane.image().pixel(1999, 1599) | 0xff000000u, kBlack);
    QCOMPARE(cache.decodeCount(), 2);
    // The cache's own image is untouched by the merge.
    QVERIFY(close(cache.image(path).image.pixel(1999, 1599), kYellow));
}

void TestImagePane::graphicForScreenReaders()
{
    ImagePane pane;
    QVERIFY(showAt(pane, 100, 100));
    pane.setImage(quarters(10, 10), "C3.jpg");
    pane.setShownKind("Back");
    // The pane exposes an accessible interface with the Graphic role.
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&pane);
    QVERIFY(a);
    QCOMPARE(a->role(), QAccessible::Graphic);
    // The interface's Name text has the same "Kind: file" form as accessibleName.
    QCOMPARE(a->text(QAccessible::Name), QString("Back: C3.jpg"));
    pane.setZoom(42);
    QCOMPARE(a->text(QAccessible::Description), QString("42%"));
}

// QTEST_MAIN builds a QApplication, which these widget tests need.
QTEST_MAIN(TestImagePane)
#include "tst_imagepane.moc"
