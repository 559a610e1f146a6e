// Press-and-hold zoom on the toolbar's zoom buttons, against a real viewer.
#include "ground/ModMain.h"
#include "mainwnd/frmToolBar.h"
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

// Runs a script every time the code under test lets pending events run.
class EventsHook
{
public:
    explicit EventsHook(std::function<void()> onEvents)
    {
        Seams::Implementation impl = Seams::current();
        const auto inner = impl.processEvents;
        impl.processEvents = [inner, onEvents] {
            inner();
            onEvents();
        };
        m_previous = Seams::install(std::move(impl));
    }
    ~EventsHook() { Seams::install(std::move(m_previous)); }

private:
    Seams::Implementation m_previous;
};

// A toolbar with an open viewer whose zoom stands at the given value.
struct ZoomFixture {
    SeamRecorder seams;
    frmToolBar toolBar;
    QPointer<frmViewer> viewer = new frmViewer;
    int steps = 0;
    qint16 lastZoom = 0;

    explicit ZoomFixture(qint16 zoom)
    {
        toolBar.setZoomStepInterval(0);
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
    QTest::addColumn<int>("releaseAfter");  // passes of the event loop; 0 = held on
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
    int passes = 0;
    EventsHook hook([&] {
        f.countStep();
        if (++passes == releaseAfter)
            QTest::mouseRelease(zoomButton, Qt::LeftButton);
    });
    QTest::mousePress(zoomButton, Qt::LeftButton);
    QCOMPARE(f.steps, expectedSteps);
    QCOMPARE(int(ModMain::gintZoom), endZoom);
    // Without a release the button is still held: the loop ended by itself.
    QCOMPARE(button == 5 ? f.toolBar.zoomInHeld() : f.toolBar.zoomOutHeld(), releaseAfter == 0);
}

void tst_holdzoom::holdZoomStopsWhenViewerCloses()
{
    ZoomFixture f(42);
    int passes = 0;
    EventsHook hook([&] {
        if (++passes == 2)
            delete f.viewer.data();
    });
    QTest::mousePress(f.toolBar.cmdToolBar[5], Qt::LeftButton);
    QCOMPARE(passes, 2);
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
    QCOMPARE(int(ModMain::gintZoom), 300);
    // Five steps, each given a whole frame.
    QVERIFY2(clock.elapsed() >= 5 * 16, qPrintable(QString::number(clock.elapsed())));
}

QTEST_MAIN(tst_holdzoom)
#include "tst_holdzoom.moc"
