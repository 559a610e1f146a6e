// The viewer's image display: front, overlay and back from the chart's files,
// the toolbar buttons that go with them, the not-available state, one zoom
// step, and the zoom and view that survive a change of mode.
#include "support/RecordBuilder.h"
#include "support/TestMonth.h"
#include "support/TestSeams.h"
#include "ground/ModMain.h"
#include "ground/WindowRefs.h"
#include "mainwnd/ImageCommands.h"
#include "mainwnd/frmToolBar.h"
#include "tree/ChartTree.h"
#include "tree/ChartTreeModel.h"
#include "images/ImageDecode.h"
#include "images/ImageDisplay.h"
#include "images/Overlay.h"
#include "images/ImageBudget.h"
#include "viewer/frmViewer.h"
#include "images/ChartDocument.h"
#include "viewer/ImagePane.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImageWriter>
#include <QLabel>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>
#include <cmath>

// These tests look at the pane right after a display: pictures decode on
// the calling thread here (tst_imagedisplay covers the worker threads).
[[maybe_unused]] static const bool kDecodeOnCaller = (frmViewer::setDecodeOnWorkerByDefault(false), true);

namespace {

const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kPaper = qRgb(240, 236, 220);

// A chart front in paper colour, large enough to scroll at every zoom.
QImage frontImage()
{
    QImage img(2000, 1600, QImage::Format_RGB32);
    img.fill(kPaper);
    return img;
}

// A 1-bit trace with one mark at x, y.
QImage traceImage(int x, int y)
{
    QImage img(800, 600, QImage::Format_RGB32);
    img.fill(kWhite);
    img.setPixel(x, y, qRgb(0, 0, 0));
    return img.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
}

QImage solid(QRgb c)
{
    QImage img(640, 480, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

ChartRecord chart(const QString &time, const QString &fileName)
{
    return RecordBuilder().group(QStringLiteral("A ")).day(QStringLiteral("03/01")).time(time).file(fileName);
}

} // namespace

class TestImageDisplay : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void notUsableName_data();
    void notUsableName();
    void frontMissing();
    void treeClickShowsFrontAtStartingZoom();
    void modesKeepZoomAndView();
    void modeSwitchesDecodeEachFileOnce();
    void traceToggleRedrawsTheOverlay();
    void paneZoomsAreTheViewersZoom();
    void overlayAndBackChoices_data();
    void overlayAndBackChoices();
    void filesCountFromTheNextDisplay();
    void brokenFrontIsReported();
    void zoomStep_data();
    void zoomStep();
    void holdingZoomRunsBetweenBounds();
    void fitZoom_data();
    void fitZoom();
    void wheelAndDoubleClickZooms_data();
    void wheelAndDoubleClickZooms();
    void anchoredScroll_data();
    void anchoredScroll();
    void workerDecodeKeepsThePictureUntilTheNewOne();
    void overlayIsDrawnAtTheDisplayedScale();
    void unavailableModesAreDisabled_data();
    void unavailableModesAreDisabled();
    void fitIsAState();
    void budgetShrinksTheInactiveViewer();

private:
    void write(const QString &name, const QImage &img, const char *format = "png");
    void show(const QString &fileName, qint16 code, bool newChart = false);
    QString buttons() const;   // enabled state of toolbar buttons 2..6
    ImagePane &pane() const { return *m_viewer->ldLead[0]; }

    std::unique_ptr<SeamRecorder> m_seams;
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_images;
    MonthPtr m_month;
    std::unique_ptr<frmToolBar> m_toolbar;
    std::unique_ptr<frmViewer> m_viewer;
    ImageCommands *m_commands = nullptr;
};

void TestImageDisplay::init()
{
    m_seams = std::make_unique<SeamRecorder>();
    ModMain::resetState(); ModMain::resetWindowRefs();
    m_root = std::make_unique<QTemporaryDir>();
    m_month = TestMonth::of({chart("08:00", "C1.jpg"), chart("09:00", "N/A")}, m_root->path() + "/2024-03/");
    m_images = m_month->imagesFolder;
    QVERIFY(QDir().mkpath(m_images));

    // C1: front, three traces, a prepared overlay and all three backs.
    write("C1.jpg", frontImage(), "jpeg");
    write("C1.rs", traceImage(10, 10));
    write("C1.bs", traceImage(11, 10), "tiff");
    write("C1.gs", traceImage(12, 10), "bmp");
    write("C1a.jpg", solid(qRgb(255, 0, 255)));
    write("C1.jbac", solid(qRgb(0, 128, 0)));
    write("C1b.jpg", solid(qRgb(128, 0, 0)), "jpeg");
    write("C1.tif", solid(qRgb(0, 0, 128)), "tiff");

    m_toolbar = std::make_unique<frmToolBar>();
    ModMain::gfrmToolBar = m_toolbar.get();
    m_viewer = std::make_unique<frmViewer>();
    m_viewer->setMonth(m_month);
    m_viewer->Form_Load();
    m_viewer->show();
    // The toolbar's image buttons follow the viewer's image commands.
    auto *commands = new ImageCommands(m_toolbar.get());
    commands->attachToolBar(m_toolbar.get());
    commands->setViewer(m_viewer.get());
    m_commands = commands;
    QVERIFY(QTest::qWaitForWindowExposed(m_viewer.get()));
}

void TestImageDisplay::cleanup()
{
    ImageBudget::setBudget(-1);
    m_viewer.reset();
    m_toolbar.reset();
    ModMain::resetState(); ModMain::resetWindowRefs();
    m_month.reset();
    m_root.reset();
    m_seams.reset();
}

void TestImageDisplay::write(const QString &name, const QImage &img, const char *format)
{
    QImageWriter w(m_images + name, format);
    QVERIFY2(w.write(img), qPrintable(name));
}

// What a tree click does: the chart becomes current, then the front is shown.
void TestImageDisplay::show(const QString &fileName, qint16 code, bool newChart)
{
    m_viewer->setCurrentFileName(fileName);
    if (newChart)
        m_viewer->mblnNewChart = true;
    m_viewer->m_ButtonClicked(code);
}

QString TestImageDisplay::buttons() const
{
    QString s;
    for (int i = 2; i <= 6; ++i)
        s += m_toolbar->cmdToolBar[size_t(i)]->isEnabled() ? '1' : '0';
    return s;
}

void TestImageDisplay::notUsableName_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("N/A") << "N/A";
    QTest::newRow("n/a") << "n/a";
    QTest::newRow("LOST") << "LOST C1.jpg";
    QTest::newRow("lost") << "lost.jpg";
    QTest::newRow("empty") << "";
    QTest::newRow("outside the folder") << "../Images/C1.jpg";
    QTest::newRow("absolute") << "/etc/hostname";
}

void TestImageDisplay::notUsableName()
{
    QFETCH(QString, name);
    show("C1.jpg", 3, true);
    QCOMPARE(m_viewer->prpImageMode(), QString("Overlay"));
    ModMain::gintZoom = 57;

    show(name, 4);
    QVERIFY(!pane().isVisible());
    QVERIFY(m_viewer->lblNotAvailable->isVisible());
    QCOMPARE(m_viewer->stbPanels[1]->text(), QString("Image Not Available"));
    QCOMPARE(buttons(), QString("00000"));
    QCOMPARE(m_viewer->prpImageMode(), QString("Overlay"));
    QCOMPARE(ModMain::gintZoom, qint16(57));
    QVERIFY(m_seams->messages.isEmpty());

    // The next usable chart shows again.
    show("C1.jpg", 2, true);
    QVERIFY(pane().isVisible());
    QCOMPARE(pane().accessibleName(), QString("Front: C1.jpg"));
}

void TestImageDisplay::frontMissing()
{
    show("C1.jpg", 2, true);
    write("C9.rs", traceImage(1, 1));
    show("C9.jpg", 3, true);
    QVERIFY(!pane().isVisible());
    QCOMPARE(m_viewer->stbPanels[1]->text(), m_images + "C9.jpg");
    QCOMPARE(buttons(), QString("00000"));
    QVERIFY(!pane().hasImage());
    QVERIFY(!m_viewer->ldLead[1]->hasImage());
    QCOMPARE(m_viewer->prpImageMode(), QString("Orig"));
    QVERIFY(m_viewer->mblnNewChart);   // kept for the next display
    QVERIFY(m_seams->messages.isEmpty());
}

void TestImageDisplay::treeClickShowsFrontAtStartingZoom()
{
    const ChartTree &tree = m_viewer->treeModel()->tree();
    QModelIndex leaf;
    for (int i = 0; i < tree.nodeCount(); ++i)
        if (tree.key(i) == "T0")
            leaf = m_viewer->treeModel()->indexOfNode(i);
    QVERIFY(leaf.isValid());
    m_viewer->treTree->scrollTo(leaf);
    const QPoint at = m_viewer->treTree->visualRect(leaf).center();

    for (int click = 0; click < 2; ++click) {
        QTest::mouseClick(m_viewer->treTree->viewport(), Qt::LeftButton, {}, at);
        QTRY_COMPARE(pane().accessibleName(), QString("Front: C1.jpg"));
        QCOMPARE(pane().zoom(), 42.0);
        QCOMPARE(pane().accessibleDescription(), QString("42%"));
        QCOMPARE(ModMain::gintZoom, qint16(42));
        QCOMPARE(m_viewer->prpImageMode(), QString("Orig"));
        QVERIFY(!m_viewer->mblnNewChart);
        QCOMPARE(m_viewer->stbPanels[1]->text(), m_images + "C1.jpg");
        QCOMPARE(buttons(), QString("11111"));
        QVERIFY(pane().isVisible());
        // Zoom in between the clicks: the second click starts at 42 again.
        QVERIFY(m_viewer->mbln_Zoom("UP"));
        QCOMPARE(ModMain::gintZoom, qint16(45));
    }
}

void TestImageDisplay::modesKeepZoomAndView()
{
    show("C1.jpg", 2, true);
    for (int i = 0; i < 5; ++i)
        QVERIFY(m_viewer->mbln_Zoom("up"));
    QCOMPARE(pane().zoom(), 57.0);
    // The user scrolls; the viewer records where to.
    pane().horizontalScrollBar()->setValue(70);
    pane().verticalScrollBar()->setValue(40);
    QCOMPARE(m_viewer->mdblViewPos1, 70.0);
    QCOMPARE(m_viewer->mdblViewPos2, 40.0);

    show("C1.jpg", 3);
    QCOMPARE(m_viewer->prpImageMode(), QString("Overlay"));
    QCOMPARE(pane().accessibleName(), QString("Overlay: C1.jpg"));
    QCOMPARE(pane().zoom(), 57.0);
    QCOMPARE(pane().viewPos1(), 70.0);
    QCOMPARE(pane().viewPos2(), 40.0);
    QCOMPARE(ModMain::gintZoom, qint16(57));
    // Blue, red and black traces over the front; "a.jpg" is not used.
    QCOMPARE(pane().image().pixel(10, 10), qRgb(0, 0, 255));
    QCOMPARE(pane().image().pixel(11, 10), qRgb(255, 0, 0));
    QCOMPARE(pane().image().pixel(12, 10), qRgb(0, 0, 0));
    QVERIFY(qAbs(qRed(pane().image().pixel(13, 10)) - qRed(kPaper)) < 8);
    // The work pane's view does not overwrite the pane's.
    m_viewer->ldLead[1]->setZoom(300);
    m_viewer->ldLead[1]->verticalScrollBar()->setValue(5);
    QCOMPARE(m_viewer->mdblViewPos2, 40.0);

    // The back is smaller than the view: it shows from its corner, and the
    // user's place on the front is kept for later.
    show("C1.jpg", 4);
    QCOMPARE(m_viewer->prpImageMode(), QString("Back"));
    QCOMPARE(pane().accessibleName(), QString("Back: C1.jbac"));
    QCOMPARE(pane().zoom(), 57.0);
    QCOMPARE(pane().viewPos1(), 0.0);
    QCOMPARE(m_viewer->mdblViewPos1, 70.0);

    // The back button again shows the front.
    show("C1.jpg", 4);
    QCOMPARE(m_viewer->prpImageMode(), QString("Orig"));
    QCOMPARE(pane().accessibleName(), QString("Front: C1.jpg"));
    QCOMPARE(pane().viewPos1(), 70.0);
    QCOMPARE(pane().viewPos2(), 40.0);

    // A new chart starts at the top-left at 42 %, and so does its overlay.
    show("C1.jpg", 2, true);
    QCOMPARE(pane().viewPos1(), 0.0);
    show("C1.jpg", 3);
    QCOMPARE(pane().zoom(), 42.0);
    QCOMPARE(pane().viewPos1(), 0.0);
    QCOMPARE(pane().viewPos2(), 0.0);
    QVERIFY(m_seams->messages.isEmpty());
}

void TestImageDisplay::modeSwitchesDecodeEachFileOnce()
{
    // A new chart at 42 % needs no more than half the front's pixels.
    show("C1.jpg", 2, true);
    QVERIFY(pane().imageScale() < 1);
    QVERIFY(!m_viewer->lblNotAvailable->isVisible());
    const ChartImageCache &cache = m_viewer->imageCache();
    QCOMPARE(cache.decodeCount(), 1);
    show("C1.jpg", 3);   // the three traces over the half-size front already held
    show("C1.jpg", 4);   // the back
    const int decoded = cache.decodeCount();
    QCOMPARE(decoded, 1 + 3 + 1);
    for (qint16 code : {2, 3, 4, 2, 3})
        show("C1.jpg", code);
    QCOMPARE(cache.decodeCount(), decoded);
    QCOMPARE(pane().accessibleName(), QString("Overlay: C1.jpg"));
    QVERIFY(m_seams->messages.isEmpty());
}

void TestImageDisplay::traceToggleRedrawsTheOverlay()
{
    show("C1.jpg", 2, true);
    show("C1.jpg", 3);
    using namespace ImageFiles;
    const auto names = [this] {
        QStringList out;
        for (const Overlay::LegendEntry &e : pane().legend())
            out << e.name + "=" + e.colour.name();
        return out;
    };
    QCOMPARE(names(), QStringList({"Blue trace=#0000ff", "Red trace=#ff0000", "Black trace=#000000"}));
    QCOMPARE(m_viewer->document()->traces(), QList<int>({TraceBlue, TraceRed, TraceBlack}));

    const int decoded = m_viewer->imageCache().decodeCount();
    m_viewer->setTraceShown(TraceRed, false);
    QCOMPARE(m_viewer->imageCache().decodeCount(), decoded);
    QList<Overlay::ColouredTrace> traces;
    for (Role r : {TraceBlue, TraceRed, TraceBlack}) {
        const QString file = fileNameFor("C1.jpg", r);
        traces.append({ImageDecode::readImageFileScaled(m_images + file, 1).image, ImageDisplay::traceColour(r)});
    }
    const QImage front = ImageDecode::readImageFileScaled(m_images + "C1.jpg", 1).image;
    const QImage expected = Overlay::composeTraces(front, traces, {true, false, true});
    const QImage full = pane().fullImage();
    QCOMPARE(full.convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
    QCOMPARE(full.pixel(10, 10), qRgb(0, 0, 255));
    QVERIFY(full.pixel(11, 10) != qRgb(255, 0, 0));
    QCOMPARE(names(), QStringList({"Blue trace=#0000ff", "Black trace=#000000"}));
    QCOMPARE(m_viewer->prpImageMode(), QString("Overlay"));
    QCOMPARE(pane().zoom(), 42.0);

    m_viewer->setTraceShown(TraceRed, true);
    QCOMPARE(pane().fullImage().pixel(11, 10), qRgb(255, 0, 0));
    // Only the overlay has a legend.
    show("C1.jpg", 2);
    QVERIFY(pane().legend().isEmpty());
    QVERIFY(m_seams->messages.isEmpty());
}

void TestImageDisplay::paneZoomsAreTheViewersZoom()
{
    show("C1.jpg", 2, true);
    // Double-click: 100 %, recorded as the zoom commands record theirs.
    QTest::mouseDClick(pane().viewport(), Qt::LeftButton, {}, QPoint(50, 50));
    QCOMPARE(pane().zoom(), 100.0);
    QCOMPARE(ModMain::gintZoom, qint16(100));
    QCOMPARE(m_viewer->stbZoom->text(), QString("100 %"));
    // Ctrl+wheel one notch out.
    QWheelEvent wheel(QPointF(50, 50), pane().viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(pane().viewport(), &wheel);
    QCOMPARE(pane().zoom(), 80.0);
    QCOMPARE(ModMain::gintZoom, qint16(80));
    QCOMPARE(m_viewer->stbZoom->text(), QString("80 %"));
    // Fit: the whole front in view, and it stays across modes.
    m_viewer->zoomToFit();
    const qint16 fit = ImageDisplay::roundZoom(pane().fitZoom()).value();
    QCOMPARE(ModMain::gintZoom, fit);
    QCOMPARE(m_viewer->stbZoom->text(), QString::number(fit) + " %");
    show("C1.jpg", 4);
    show("C1.jpg", 2);
    QCOMPARE(m_viewer->zoomPercent(), fit);
}

void TestImageDisplay::overlayAndBackChoices_data()
{
    QTest::addColumn<QStringList>("files");   // the chart's files (front C2.jpg always)
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("shown");      // accessible name, empty: nothing loaded
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("buttons");
    // The overlay is not offered where it would show nothing; asked for all
    // the same, it leaves the pane empty with the caption over it.
    QTest::newRow("red trace only: empty overlay") << QStringList{"C2.bs"} << 3 << "" << "Overlay" << "10011";
    QTest::newRow("black trace only: empty overlay") << QStringList{"C2.gs"} << 3 << "" << "Overlay" << "10011";
    QTest::newRow("prepared overlay") << QStringList{"C2a.jpg", "C2.gs"} << 3 << "Overlay: C2a.jpg" << "Overlay"
                                      << "11011";
    QTest::newRow("back from b.jpg") << QStringList{"C2b.jpg", "C2.tif"} << 4 << "Back: C2b.jpg" << "Back"
                                     << "10111";
    QTest::newRow("back from .tif") << QStringList{"C2.tif"} << 4 << "Back: C2.tif" << "Back" << "10111";
    QTest::newRow("no back") << QStringList{} << 4 << "" << "Back" << "10011";
    QTest::newRow("names in another case") << QStringList{"c2.RS", "C2.JBAC"} << 3 << "Overlay: C2.jpg"
                                           << "Overlay" << "11111";
}

void TestImageDisplay::overlayAndBackChoices()
{
    QFETCH(QStringList, files);
    QFETCH(int, code);
    QFETCH(QString, shown);
    QFETCH(QString, mode);
    QFETCH(QString, buttons);
    write("C2.jpg", frontImage());
    for (const QString &f : files)
        write(f, f.endsWith("s", Qt::CaseInsensitive) ? traceImage(3, 3) : solid(qRgb(9, 99, 199)));
    show("C2.jpg", 2, true);
    show("C2.jpg", qint16(code));
    QVERIFY(pane().isVisible());
    QCOMPARE(pane().accessibleName(), shown);
    QCOMPARE(pane().hasImage(), !shown.isEmpty());
    QCOMPARE(m_viewer->prpImageMode(), mode);
    QCOMPARE(this->buttons(), buttons);
    QVERIFY(m_seams->messages.isEmpty());
}

void TestImageDisplay::filesCountFromTheNextDisplay()
{
    write("C3.jpg", frontImage());
    show("C3.jpg", 2, true);
    QCOMPARE(buttons(), QString("10011"));
    write("C3.jbac", solid(qRgb(1, 2, 3)));
    write("C3.rs", traceImage(0, 0));
    show("C3.jpg", 2);
    QCOMPARE(buttons(), QString("11111"));
    QVERIFY(QFile::remove(m_images + "C3.jpg"));
    show("C3.jpg", 4);
    QCOMPARE(buttons(), QString("00000"));
    QVERIFY(!pane().isVisible());
}

void TestImageDisplay::brokenFrontIsReported()
{
    // Not an image, and a front cut short: each gives its message, the pane
    // stays up and empty, the mode is set, nothing else is lost.
    QFile noise(m_images + "C4.jpg");
    QVERIFY(noise.open(QIODevice::WriteOnly));
    noise.write(QByteArray(2048, '\x17'));
    noise.close();
    write("C4.rs", traceImage(2, 2));
    show("C4.jpg", 3, true);
    QCOMPARE(m_seams->messages.size(), 1);
    QCOMPARE(m_seams->messages[0].title, QString::number(ImageDecode::UnsupportedFormat));
    QVERIFY(pane().isVisible());
    QVERIFY(!pane().hasImage());
    QCOMPARE(pane().accessibleName(), QString());
    QCOMPARE(m_viewer->prpImageMode(), QString("Overlay"));
    QCOMPARE(ModMain::gintZoom, qint16(42));

    m_seams->clear();
    QFile front(m_images + "C1.jpg");
    QVERIFY(front.open(QIODevice::ReadOnly));
    const QByteArray whole = front.readAll();
    QFile cut(m_images + "C5.jpg");
    QVERIFY(cut.open(QIODevice::WriteOnly));
    cut.write(whole.left(whole.size() / 3));
    cut.close();
    show("C5.jpg", 2, true);
    QCOMPARE(m_seams->messages.size(), 1);
    QCOMPARE(m_seams->messages[0].title, QString::number(ImageDecode::CorruptData));
    QVERIFY(!pane().hasImage());
}

void TestImageDisplay::zoomStep_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QString>("direction");
    QTest::addColumn<double>("after");
    QTest::addColumn<int>("recorded");
    QTest::newRow("up") << 42.0 << "UP" << 45.0 << 45;
    QTest::newRow("up lower case") << 60.0 << "up" << 63.0 << 63;
    QTest::newRow("down mixed case") << 60.0 << "Down" << 57.0 << 57;
    QTest::newRow("299 up to 302") << 299.0 << "UP" << 302.0 << 302;
    QTest::newRow("300 stays") << 300.0 << "UP" << 300.0 << 300;
    QTest::newRow("46 down to 43") << 46.0 << "DOWN" << 43.0 << 43;
    QTest::newRow("45 stays") << 45.0 << "DOWN" << 45.0 << 45;
    QTest::newRow("42 stays") << 42.0 << "DOWN" << 42.0 << 42;
    QTest::newRow("other text records only") << 42.5 << "sideways" << 42.5 << 42;
    QTest::newRow("half rounds to even") << 43.5 << "" << 43.5 << 44;
}

void TestImageDisplay::zoomStep()
{
    QFETCH(double, zoom);
    QFETCH(QString, direction);
    QFETCH(double, after);
    QFETCH(int, recorded);
    show("C1.jpg", 2, true);
    pane().setZoom(zoom);
    pane().setViewPos1(33);
    pane().setViewPos2(21);
    m_viewer->mdblViewPos1 = m_viewer->mdblViewPos2 = -1;
    QVERIFY(m_viewer->mbln_Zoom(direction));
    QCOMPARE(pane().zoom(), after);
    QCOMPARE(ModMain::gintZoom, qint16(recorded));
    QCOMPARE(m_viewer->mdblViewPos1, pane().viewPos1());
    QCOMPARE(m_viewer->mdblViewPos2, pane().viewPos2());
    QCOMPARE(pane().accessibleDescription(), QString::number(after) + "%");
}

void TestImageDisplay::holdingZoomRunsBetweenBounds()
{
    // The toolbar's press-and-hold loop: steps while the bound allows.
    show("C1.jpg", 2, true);
    int steps = 0;
    bool ok = true;
    while (ok && ModMain::gintZoom < 300) {
        ok = m_viewer->mbln_Zoom("UP");
        ++steps;
    }
    QVERIFY(ok);
    QCOMPARE(steps, 86);
    QCOMPARE(ModMain::gintZoom, qint16(300));
    while (ok && ModMain::gintZoom > 45)
        ok = m_viewer->mbln_Zoom("DOWN");
    QCOMPARE(ModMain::gintZoom, qint16(45));

    // Switching mode keeps the zoom reached.
    show("C1.jpg", 3);
    QCOMPARE(pane().zoom(), 45.0);
}

void TestImageDisplay::fitZoom_data()
{
    QTest::addColumn<QSizeF>("image");
    QTest::addColumn<QSizeF>("view");
    QTest::addColumn<double>("fit");
    QTest::newRow("square in wide view: height rules") << QSizeF(2000, 2000) << QSizeF(1600, 1000) << 50.0;
    QTest::newRow("wide image in square view: width rules") << QSizeF(4000, 1000) << QSizeF(800, 800) << 20.0;
    QTest::newRow("7200 chart in a small pane") << QSizeF(7200, 7200) << QSizeF(300, 200) << 2.777;
    QTest::newRow("small image is enlarged") << QSizeF(100, 50) << QSizeF(400, 400) << 400.0;
    QTest::newRow("tiny image stops at 800") << QSizeF(10, 10) << QSizeF(400, 400) << 800.0;
    QTest::newRow("no image") << QSizeF() << QSizeF(400, 400) << 0.0;
    QTest::newRow("no view") << QSizeF(100, 100) << QSizeF(0, 0) << 0.0;
}

void TestImageDisplay::fitZoom()
{
    QFETCH(QSizeF, image);
    QFETCH(QSizeF, view);
    QFETCH(double, fit);
    const double z = ImageDisplay::fitZoom(image, view);
    QCOMPARE(z, fit);
    // The zoomed image, rounded as the pane rounds it, never overflows the view.
    QVERIFY(std::lround(image.width() * z / 100) <= view.width());
    QVERIFY(std::lround(image.height() * z / 100) <= view.height());
}

void TestImageDisplay::wheelAndDoubleClickZooms_data()
{
    QTest::addColumn<QString>("gesture");   // "wheel" or "double-click"
    QTest::addColumn<double>("zoom");
    QTest::addColumn<int>("delta");        // wheel: eighths of a degree
    QTest::addColumn<double>("fit");
    QTest::addColumn<double>("after");
    QTest::newRow("one notch in") << "wheel" << 100.0 << 120 << 20.0 << 125.0;
    QTest::newRow("one notch out") << "wheel" << 125.0 << -120 << 20.0 << 100.0;
    QTest::newRow("two notches in") << "wheel" << 64.0 << 240 << 20.0 << 100.0;
    QTest::newRow("in stops at 800") << "wheel" << 700.0 << 120 << 20.0 << 800.0;
    QTest::newRow("at 800 stays") << "wheel" << 800.0 << 120 << 20.0 << 800.0;
    QTest::newRow("out stops at fit below 45") << "wheel" << 22.0 << -120 << 20.0 << 20.0;
    QTest::newRow("out stops at 45 when fit is larger") << "wheel" << 50.0 << -120 << 80.0 << 45.0;
    QTest::newRow("below the floor stays") << "wheel" << 42.0 << -120 << 80.0 << 42.0;
    QTest::newRow("below the floor zooms in") << "wheel" << 42.0 << 120 << 80.0 << 52.5;
    QTest::newRow("no turn") << "wheel" << 42.0 << 0 << 80.0 << 42.0;
    QTest::newRow("100 to fit") << "double-click" << 100.0 << 0 << 13.5 << 13.5;
    QTest::newRow("fit to 100") << "double-click" << 13.5 << 0 << 13.5 << 100.0;
    QTest::newRow("42 to 100") << "double-click" << 42.0 << 0 << 13.5 << 100.0;
    QTest::newRow("no image: 100 stays") << "double-click" << 100.0 << 0 << 0.0 << 100.0;
}

void TestImageDisplay::wheelAndDoubleClickZooms()
{
    QFETCH(QString, gesture);
    QFETCH(double, zoom);
    QFETCH(int, delta);
    QFETCH(double, fit);
    QFETCH(double, after);
    const double z = gesture == "wheel"
                         ? ImageDisplay::wheelZoom(zoom, delta, ImageDisplay::freeZoomFloor(fit))
                         : ImageDisplay::toggledZoom(zoom, fit);
    QCOMPARE(z, after);
}

void TestImageDisplay::anchoredScroll_data()
{
    QTest::addColumn<double>("oldZoom");
    QTest::addColumn<double>("newZoom");
    QTest::addColumn<double>("anchor");
    QTest::addColumn<double>("oldScroll");
    QTest::addColumn<double>("newScroll");
    QTest::newRow("double at the left edge") << 50.0 << 100.0 << 0.0 << 100.0 << 200.0;
    QTest::newRow("double at a point in view") << 50.0 << 100.0 << 300.0 << 100.0 << 500.0;
    QTest::newRow("halve at a point in view") << 100.0 << 50.0 << 300.0 << 500.0 << 100.0;
    QTest::newRow("same zoom keeps the scroll") << 42.0 << 42.0 << 123.0 << 77.0 << 77.0;
    QTest::newRow("zoom out past the start goes negative (clamped by the pane)")
        << 100.0 << 25.0 << 400.0 << 0.0 << -300.0;
    QTest::newRow("no old zoom keeps the scroll") << 0.0 << 100.0 << 10.0 << 5.0 << 5.0;
}

void TestImageDisplay::anchoredScroll()
{
    QFETCH(double, oldZoom);
    QFETCH(double, newZoom);
    QFETCH(double, anchor);
    QFETCH(double, oldScroll);
    QFETCH(double, newScroll);
    QCOMPARE(ImageDisplay::anchoredScroll(oldZoom, newZoom, anchor, oldScroll), newScroll);
    // The image point under the anchor is the same before and after.
    if (oldZoom > 0)
        QCOMPARE((newScroll + anchor) / newZoom, (oldScroll + anchor) / oldZoom);
}

QTEST_MAIN(TestImageDisplay)
// On worker threads: the old picture stays, with the busy cursor, until the
// new one is ready; a new command supersedes one whose picture is not there yet.
void TestImageDisplay::workerDecodeKeepsThePictureUntilTheNewOne()
{
    m_viewer->setDecodeOnWorker(true);
    ChartDocument *doc = m_viewer->document();
    show("C1.jpg", 2, true);
    QVERIFY(doc->loading());
    QVERIFY(QApplication::overrideCursor());
    QTRY_VERIFY(!doc->loading());
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(pane().accessibleName(), QString("Front: C1.jpg"));
    const qint64 front = pane().image().cacheKey();

    show("C1.jpg", 3);   // overlay, superseded at once by the back
    QCOMPARE(pane().image().cacheKey(), front);
    show("C1.jpg", 4);
    QCOMPARE(pane().image().cacheKey(), front);
    QVERIFY(QApplication::overrideCursor());
    QTRY_VERIFY(!doc->loading());
    QCOMPARE(m_viewer->prpImageMode(), QString("Back"));
    QCOMPARE(pane().accessibleName(), QString("Back: C1.jbac"));
    QTest::qWait(50);   // the overlay's late result must not come through
    QCOMPARE(m_viewer->prpImageMode(), QString("Back"));
    QVERIFY(!QApplication::overrideCursor());

    // Closing the viewer during a decode leaves nothing behind.
    show("C1.jpg", 3);
    m_viewer.reset();
    QVERIFY(!QApplication::overrideCursor());
    QTest::qWait(100);
}

// The overlay is drawn at the scale the zoom needs; the full picture is drawn
// when it is asked for (export, print, copy), with the same traces.
void TestImageDisplay::overlayIsDrawnAtTheDisplayedScale()
{
    show("C1.jpg", 3, true);   // 42 %: half the pixels are enough
    QCOMPARE(pane().imageScale(), 0.5);
    QCOMPARE(pane().image().size(), QSize(1000, 800));
    const QRgb blue = ImageDisplay::traceColour(ImageFiles::TraceBlue);
    const QRgb red = ImageDisplay::traceColour(ImageFiles::TraceRed);
    const QRgb black = ImageDisplay::traceColour(ImageFiles::TraceBlack);
    // The marks at x 10, 11, 12 fall on pixels 5, 5, 6: blue, then red over it, black.
    QCOMPARE(pane().image().pixel(5, 5) & 0xffffff, red & 0xffffff);
    QCOMPARE(pane().image().pixel(6, 5) & 0xffffff, black & 0xffffff);
    const QImage full = pane().fullImage();
    QCOMPARE(full.size(), QSize(2000, 1600));
    QCOMPARE(full.pixel(10, 10) & 0xffffff, blue & 0xffffff);
    QCOMPARE(full.pixel(11, 10) & 0xffffff, red & 0xffffff);
    QCOMPARE(full.pixel(12, 10) & 0xffffff, black & 0xffffff);
    QVERIFY(full.pixel(13, 10) != black);
}

// The sample month's image cases: a mode that cannot be shown is off in the
// menu, the shortcut and the button; without a picture the caption shows over
// the pane.
void TestImageDisplay::unavailableModesAreDisabled_data()
{
    QTest::addColumn<QStringList>("files");   // beside the front C4.jpg, unless "no front"
    QTest::addColumn<bool>("front");
    QTest::addColumn<QString>("modes");       // front, overlay, back: "1" enabled
    QTest::newRow("missing-front") << QStringList{"C4.rs", "C4.bs", "C4.jbac"} << false << "000";
    QTest::newRow("only-bs") << QStringList{"C4.bs", "C4.jbac"} << true << "101";
    QTest::newRow("rs-and-a") << QStringList{"C4.rs", "C4.bs", "C4.gs", "C4a.jpg", "C4.jbac"} << true << "111";
    QTest::newRow("a-only") << QStringList{"C4a.jpg", "C4b.jpg"} << true << "111";
    QTest::newRow("no-back") << QStringList{"C4.rs", "C4.bs"} << true << "110";
    QTest::newRow("back-b-and-tif") << QStringList{"C4.rs", "C4b.jpg", "C4.tif"} << true << "111";
    QTest::newRow("back-tif-only") << QStringList{"C4.rs", "C4.tif"} << true << "111";
    QTest::newRow("case-mismatch") << QStringList{"c4.RS", "C4.Jbac"} << true << "111";
    QTest::newRow("front only") << QStringList{} << true << "100";
}

void TestImageDisplay::unavailableModesAreDisabled()
{
    QFETCH(QStringList, files);
    QFETCH(bool, front);
    QFETCH(QString, modes);
    if (front)
        write("C4.jpg", frontImage());
    for (const QString &f : files)
        write(f, f.endsWith("s", Qt::CaseInsensitive) ? traceImage(3, 3) : solid(qRgb(9, 99, 199)));
    show("C4.jpg", 2, true);

    const ImageCommands::Command commands[] = {ImageCommands::ShowFront, ImageCommands::ShowOverlay,
                                               ImageCommands::ShowBack};
    const int buttonsOf[] = {frmToolBar::ShowFront, frmToolBar::ShowOverlay, frmToolBar::ShowBack};
    for (int i = 0; i < 3; ++i) {
        const bool on = modes[i] == '1';
        QCOMPARE(m_commands->action(commands[i])->isEnabled(), on);
        QCOMPARE(m_toolbar->cmdToolBar[size_t(buttonsOf[i])]->isEnabled(), on);
    }
    // The menu item, its shortcut and the button are the one action: off, it
    // does nothing.
    const QString before = m_viewer->prpImageMode();
    const bool hadPicture = pane().hasImage();
    for (int i = 1; i < 3; ++i) {
        if (modes[i] == '1')
            continue;
        m_commands->action(commands[i])->trigger();
        QCOMPARE(m_viewer->prpImageMode(), before);
        QCOMPARE(pane().hasImage(), hadPicture);
    }
    // Whenever the pane has no picture, the caption is on top of it.
    const bool picture = pane().isVisible() && pane().hasImage();
    QCOMPARE(m_viewer->lblNotAvailable->isVisible(), !picture);
    if (!picture) {
        const QPoint centre = m_viewer->lblNotAvailable->geometry().center();
        QCOMPARE(m_viewer->childAt(centre), m_viewer->lblNotAvailable);
    }
}

// Fit is a state: it fits again at every resize and after a change of mode,
// shows no scroll bar, centres the picture, and any other zoom ends it.
void TestImageDisplay::fitIsAState()
{
    m_viewer->resize(1000, 700);
    show("C1.jpg", 2, true);
    QAction *fit = m_commands->action(ImageCommands::FitImage);
    QVERIFY(fit->isCheckable());
    fit->trigger();
    QVERIFY(fit->isChecked());
    QVERIFY(m_viewer->document()->fit());
    const double small = pane().zoom();
    QCOMPARE(small, pane().fitZoom());

    m_viewer->resize(1400, 1000);
    QTRY_VERIFY(pane().zoom() > small);
    QCOMPARE(pane().zoom(), pane().fitZoom());

    for (qint16 code : {3, 4, 2}) {
        show("C1.jpg", code);
        QCOMPARE(pane().zoom(), pane().fitZoom());
        QVERIFY(!pane().horizontalScrollBar()->isVisible());
        QVERIFY(!pane().verticalScrollBar()->isVisible());
        QCOMPARE(pane().horizontalScrollBar()->maximum(), 0);
        QCOMPARE(pane().verticalScrollBar()->maximum(), 0);
        // The picture is centred along the axis it leaves room on.
        const QPoint at = pane().pictureOffset();
        const QSize room = pane().viewport()->size() - pane().zoomedSize();
        QCOMPARE(at, QPoint(room.width() / 2, room.height() / 2));
    }

    m_commands->action(ImageCommands::ZoomIn)->trigger();
    QVERIFY(!m_viewer->document()->fit());
    QVERIFY(!fit->isChecked());
    const double zoomed = pane().zoom();
    m_viewer->resize(1000, 700);
    QCOMPARE(pane().zoom(), zoomed);
}


// Two viewers past the image budget: the one not active gives up its full
// pictures and keeps a screen-sized one; shown again, it decodes them afresh
// and shows the overlay as it was, while the other one gives up its own.
void TestImageDisplay::budgetShrinksTheInactiveViewer()
{
    frmViewer &a = *m_viewer;
    frmViewer b;
    b.setMonth(m_month);
    b.Form_Load();
    b.show();
    for (frmViewer *v : {&a, &b}) {
        v->setCurrentFileName("C1.jpg");
        v->mblnNewChart = true;
        v->m_ButtonClicked(3);   // the overlay at 42 %: decoded at half scale
    }
    const QSize picture = pane().image().size();
    QCOMPARE(picture, QSize(1000, 800));
    const qint64 full = a.imageBytes();
    const int decodes = a.imageCache().decodeCount();
    QCOMPARE(decodes, 4);

    // Under the budget nothing changes.
    frmViewer::balanceImages({&a, &b}, &b);
    QVERIFY(!a.imagesShrunk());
    QCOMPARE(a.imageBytes(), full);

    ImageBudget::setBudget(0);
    frmViewer::balanceImages({&a, &b}, &b);
    QVERIFY(a.imagesShrunk());
    QVERIFY(!b.imagesShrunk());
    QCOMPARE(a.imageCache().size(), 0);
    const QSize screen = a.screen()->size();
    QVERIFY(pane().image().width() * pane().image().height() <= screen.width() * screen.height());
    QVERIFY(a.imageBytes() < full);
    // Still the overlay at the user's zoom, over the whole chart.
    QVERIFY(pane().hasImage());
    QCOMPARE(pane().zoom(), 42.0);
    QCOMPARE(pane().bitmapWidth(), 2000);
    QCOMPARE(a.prpImageMode(), QString("Overlay"));

    frmViewer::balanceImages({&b, &a}, &a);
    QVERIFY(!a.imagesShrunk());
    QVERIFY(b.imagesShrunk());
    QCOMPARE(a.imageCache().decodeCount(), decodes + 4);
    QCOMPARE(pane().image().size(), picture);
    QCOMPARE(pane().imageScale(), 0.5);
    QCOMPARE(pane().zoom(), 42.0);
    QCOMPARE(a.prpImageMode(), QString("Overlay"));
    QCOMPARE(pane().legend().size(), 3);
    QVERIFY(m_seams->messages.isEmpty());
}

#include "tst_imagedisplay.moc"
