// Locked views: zoom and scroll position follow across image panes, in percent
// of each image.
#include "viewer/ImagePane.h"
#include "viewer/ViewSync.h"

#include <QtTest>

namespace {

// Fills the image with one grey so that the panes differ only in image size, which is what the
// percent-based tests vary.
QImage plain(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::gray);
    return image;
}

// Each pane gets a 300 by 200 viewport, smaller than every image used, so there is room to scroll.
// The window is the Qt parent and deletes the panes with itself.
ImagePane *pane(QWidget &window, int x, const QImage &image)
{
    auto *p = new ImagePane(&window);
    p->setGeometry(x, 0, 300, 200);
    p->setImage(image);
    return p;
}

} // namespace

class TestViewSync : public QObject
{
    Q_OBJECT
private slots:
    void lockedPanesFollowInPercent();
    void unlockedPanesStayPut();
    void lockingLinesUpAndDeletedPanesDropOut();
};

// The sizes differ on purpose: a centre of (0.5, 0.25) on the 2000 by 500 image of b is pixel
// (1000, 125), but on the 1000 by 1000 image of a it is (500, 250). Matching fractions on b is the
// proof that sync works in percent and not in pixels.
void TestViewSync::lockedPanesFollowInPercent()
{
    QWidget window;
    window.resize(1000, 200);
    ImagePane *a = pane(window, 0, plain(1000, 1000));
    ImagePane *b = pane(window, 320, plain(2000, 500));
    ImagePane *c = pane(window, 640, plain(800, 800));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ViewSync sync;
    for (ImagePane *p : {a, b, c})
        sync.addPane(p);
    sync.setLocked(true);

    a->setZoom(100);
    ViewSync::setViewCentre(*a, QPointF(0.5, 0.25));
    for (ImagePane *p : {b, c})
        QCOMPARE(p->zoom(), 100.0);
    const QPointF centre = ViewSync::viewCentre(*a);
    QVERIFY(qAbs(centre.x() - 0.5) < 0.01 && qAbs(centre.y() - 0.25) < 0.01);
    const QPointF onB = ViewSync::viewCentre(*b);
    QVERIFY2(qAbs(onB.x() - 0.5) < 0.01 && qAbs(onB.y() - 0.25) < 0.01,
             qPrintable(QStringLiteral("%1, %2").arg(onB.x()).arg(onB.y())));

    // Any pane leads: scrolling the third moves the first two.
    ViewSync::setViewCentre(*c, QPointF(0.8, 0.7));
    // Any pane can lead: moving c moves a and b to the same fractions, within 0.01.
    for (ImagePane *p : {a, b}) {
        const QPointF at = ViewSync::viewCentre(*p);
        QVERIFY(qAbs(at.x() - 0.8) < 0.01 && qAbs(at.y() - 0.7) < 0.01);
    }
}

// b gets zoom 60 before it joins and a gets zoom 150 while unlocked, so b must keep 60 until the
// lock is turned on.
void TestViewSync::unlockedPanesStayPut()
{
    QWidget window;
    ImagePane *a = pane(window, 0, plain(1000, 1000));
    ImagePane *b = pane(window, 320, plain(1000, 1000));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    b->setZoom(60);
    ViewSync sync;
    sync.addPane(a);
    sync.addPane(b);
    a->setZoom(150);
    QCOMPARE(b->zoom(), 60.0);
    sync.setLocked(true);
    QCOMPARE(b->zoom(), 150.0);  // locking lines the others up with the first
    sync.setLocked(false);
    a->setZoom(200);
    QCOMPARE(b->zoom(), 150.0);
}

// a is added twice but is counted once. b is deleted without removePane and must still drop out of
// the list.
void TestViewSync::lockingLinesUpAndDeletedPanesDropOut()
{
    QWidget window;
    ImagePane *a = pane(window, 0, plain(500, 500));
    ImagePane *b = pane(window, 320, plain(500, 500));
    ImagePane *empty = new ImagePane(&window);
    window.show();
    ViewSync sync;
    sync.addPane(a);
    sync.addPane(b);
    sync.addPane(empty);
    sync.addPane(a);
    QCOMPARE(sync.panes().size(), 3);
    sync.setLocked(true);
    delete b;
    QCOMPARE(sync.panes().size(), 2);
    // With the lock on, a zoom change still runs over the pane that has no image, and that pane
    // must stay without one.
    a->setZoom(120);  // the pane without an image is left alone
    QVERIFY(!empty->hasImage());
    sync.removePane(empty);
    QCOMPARE(sync.panes(), QList<ImagePane *>{a});
}

QTEST_MAIN(TestViewSync)
#include "tst_viewsync.moc"
