// The Window menu and Lock Views over real viewers in an MDI area.
#include "support/RecordBuilder.h"
#include "support/TestMonth.h"
#include "support/TestSeams.h"
#include "ground/ModMain.h"
#include "ground/WindowRefs.h"
#include "viewer/CompareWindows.h"
#include "viewer/ViewSync.h"
#include "viewer/frmViewer.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QtTest>

// These tests look at the pane right after a display: pictures decode on
// the calling thread here (tst_imagedisplay covers the worker threads).
[[maybe_unused]] static const bool kDecodeOnCaller = (frmViewer::setDecodeOnWorkerByDefault(false), true);

class TestCompareWindows : public QObject
{
    Q_OBJECT
private slots:
    void windowMenuListsViewersAndLockFollows();
};

void TestCompareWindows::windowMenuListsViewersAndLockFollows()
{
    SeamRecorder seams;
    ModMain::resetState();
    ModMain::resetWindowRefs();
    const MonthPtr month = TestMonth::of({RecordBuilder()}, QString());  // no folder: the title is "Viewer"

    QMdiArea area;
    area.resize(1600, 900);
    QMenu menu;
    CompareWindows compare(&area, &menu);
    QVERIFY(!compare.actTile->isEnabled() || menu.actions().size() == 2);

    QList<frmViewer *> viewers;
    for (int i = 0; i < 2; ++i) {
        auto *v = new frmViewer;
        v->setMonth(month);
        v->Form_Load();
        area.addSubWindow(v)->show();
        viewers << v;
    }
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    area.setActiveSubWindow(area.subWindowList().at(1));

    emit menu.aboutToShow();
    QStringList texts;
    for (QAction *a : menu.actions()) {
        if (!a->isSeparator())
            texts << a->text() + (a->isChecked() ? QStringLiteral(" *") : QString());
    }
    QCOMPARE(texts, QStringList({"&Tile", "&Cascade", "&1 Viewer", "&2 Viewer *"}));
    menu.actions().at(3)->trigger();
    QCOMPARE(area.activeSubWindow()->widget(), viewers[0]);

    compare.actTile->trigger();
    const QRect a = area.subWindowList().at(0)->geometry();
    const QRect b = area.subWindowList().at(1)->geometry();
    QVERIFY(!a.intersects(b));

    QImage image(800, 800, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QImage wide(1600, 400, QImage::Format_RGB32);
    wide.fill(Qt::gray);
    viewers[0]->ldLead[0]->setImage(image);
    viewers[1]->ldLead[0]->setImage(wide);
    viewers[1]->ldLead[0]->setZoom(77);
    compare.actLockViews->setChecked(true);
    QCOMPARE(compare.sync()->panes().size(), 2);
    viewers[0]->ldLead[0]->setZoom(130);
    QCOMPARE(viewers[1]->ldLead[0]->zoom(), 130.0);
    compare.actLockViews->setChecked(false);
    viewers[0]->ldLead[0]->setZoom(90);
    QCOMPARE(viewers[1]->ldLead[0]->zoom(), 130.0);

    // A closed viewer leaves the lock.
    delete area.subWindowList().at(1);
    compare.refresh();
    QCOMPARE(compare.sync()->panes().size(), 1);
    ModMain::resetState();
    ModMain::resetWindowRefs();
}

QTEST_MAIN(TestCompareWindows)
#include "tst_comparewindows.moc"
