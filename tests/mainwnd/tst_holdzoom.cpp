// Press-and-hold zoom on the toolbar's zoom buttons, against a real viewer: a
// step on the press, one per repeat of the held button, none on the release.
#include "ground/ModMain.h"
#include "mainwnd/frmToolBar.h"
#include "support/TestMonth.h"
#include "support/TestSeams.h"
#include "viewer/ImagePane.h"
#include "viewer/frmViewer.h"

#include <QElapsedTimer>
#include <QtTest>
#include <functional>

// These tests look at the pane right after a display: pictures decode on
// the calling thread here (tst_imagedisplay covers the worker threads).
[[maybe_unused]] static const bool kDecodeOnCaller = (frmViewer::setDecodeOnWorkerByDefault(false), true);

namespace {

// A toolbar with an open viewer whose zoom stands at the given value.
struct ZoomFixture {
    SeamRecorder seams;
    frmToolBar toolBar;
    QPointer<frmViewer> viewer = new frmViewer;
    int steps = 0;
    qint16 lastZoom = 0;

    explicit ZoomFixture(qint16 zoom)
    {
        toolBar.setZoomStepInterval(1);
        viewer->setMonth(TestMonth::of({}));
        viewer->Form_Load();
        viewer->show();
        viewer->ldLead[0]->setZoom(zoom);
        ModMain::gintZoom = zoom;
    }
    ~ZoomFixture() { delete viewer.data(); }
    // Counts the steps the toolbar made from the changes of the recorded zoom.
    void countStep()
    {
        if (ModMain::gintZoom != lastZoom)
            ++steps;
        lastZoom = ModMain::gintZoom;
    }
    // Lets the button's auto-repeat run, one pass of the event loop at a time,
    // while the button is down and until(); false when it took too long.
    bool runWhileDown(QAbstractButton *button, const std::function<bool()> &until)
    {
        QElapsedTimer clock;
        clock.start();
        countStep();
        while (button->isDown() && !until()) {
            if (clock.elapsed() > 20000)
                return false;
            QCoreApplication::processEvents();
            countStep();
        }
        return true;
    }
};

} // namespace

class tst_holdzoom : public QObject
{
    Q_OBJECT
private slots:
    void init() { ModMain::resetState(); }

    void holdZoomRunsUntilReleaseOrBound_data();
    void holdZoomRunsUntilReleaseOrBound();
    void holdZoomStopsWhenViewerCloses();
    void holdZoomKeepsToOneStepPerFrame();
};

void tst_holdzoom::holdZoomRunsUntilReleaseOrBound_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("startZoom");
    QTest::addColumn<int>("releaseAfter");  // steps; 0 = held on
    QTest::addColumn<int>("expectedSteps");
    QTest::addColumn<int>("endZoom");
    QTest::newRow("in, released after three passes") << 5 << 42 << 3 << 3 << 51;
    QTest::newRow("in, released at the first pass") << 5 << 42 << 1 << 1 << 45;
    QTest::newRow("in, held up to the bound") << 5 << 42 << 0 << 86 << 300;
    QTest::newRow("in, past the bound by one step") << 5 << 299 << 0 << 1 << 302;
    QTest::newRow("in, at the bound") << 5 << 300 << 0 << 0 << 300;
    QTest::newRow("out, held down to the bound") << 6 << 300 << 0 << 85 << 45;
    QTest::newRow("out, released after two passes") << 6 << 100 << 2 << 2 << 94;
    QTest::newRow("out, at the bound") << 6 << 45 << 0 << 0 << 45;
    QTest::newRow("out, below the bound") << 6 << 42 << 0 << 0 << 42;
}

void tst_holdzoom::holdZoomRunsUntilReleaseOrBound()
{
    QFETCH(int, button);
    QFETCH(int, startZoom);
    QFETCH(int, releaseAfter);
    QFETCH(int, expectedSteps);
    QFETCH(int, endZoom);

    ZoomFixture f{qint16(startZoom)};
    QAbstractButton *zoomButton = f.toolBar.cmdToolBar[button];
    f.lastZoom = ModMain::gintZoom;
    QTest::mousePress(zoomButton, Qt::LeftButton);   // the first step, at once
    QVERIFY(f.runWhileDown(zoomButton, [&] { return releaseAfter > 0 && f.steps >= releaseAfter; }));
    if (releaseAfter > 0)
        QTest::mouseRelease(zoomButton, Qt::LeftButton);   // and no step more
    QCOMPARE(f.steps, expectedSteps);
    QCOMPARE(int(ModMain::gintZoom), endZoom);
    // Without a release the button is still held: the loop ended by itself.
    QCOMPARE(button == 5 ? f.toolBar.zoomInHeld() : f.toolBar.zoomOutHeld(), releaseAfter == 0);
}

void tst_holdzoom::holdZoomStopsWhenViewerCloses()
{
    ZoomFixture f(42);
    f.lastZoom = ModMain::gintZoom;
    QAbstractButton *zoomIn = f.toolBar.cmdToolBar[5];
    QTest::mousePress(zoomIn, Qt::LeftButton);
    QVERIFY(f.runWhileDown(zoomIn, [&] { return f.steps == 2; }));
    delete f.viewer.data();
    // The next repeat finds no viewer and stops.
    QVERIFY(f.runWhileDown(zoomIn, [] { return false; }));
    QCOMPARE(int(ModMain::gintZoom), 48);

    // A closed viewer: a press on a zoom button does nothing at all.
    ZoomFixture g(42);
    g.viewer->close();
    QTest::mousePress(g.toolBar.cmdToolBar[5], Qt::LeftButton);
    QCOMPARE(int(ModMain::gintZoom), 42);
    QVERIFY(!g.toolBar.zoomInHeld());
}

void tst_holdzoom::holdZoomKeepsToOneStepPerFrame()
{
    ZoomFixture f(285);
    f.toolBar.setZoomStepInterval(16);
    QElapsedTimer clock;
    clock.start();
    QTest::mousePress(f.toolBar.cmdToolBar[5], Qt::LeftButton);
    QVERIFY(f.runWhileDown(f.toolBar.cmdToolBar[5], [] { return false; }));
    QCOMPARE(int(ModMain::gintZoom), 300);
    // Five steps, each given a whole frame.
    QVERIFY2(clock.elapsed() >= 5 * 16, qPrintable(QString::number(clock.elapsed())));
}

QTEST_MAIN(tst_holdzoom)
#include "tst_holdzoom.moc"
