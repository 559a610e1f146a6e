// The Window menu and Lock Views over real viewers in an MDI area.
#include "support/RecordBuilder.h"
#include "support/TestMonth.h"
#include "support/TestSeams.h"
#include "ground/ModMain.h"
#include "ground/WindowRefs.h"
#include "viewer/CompareWindows.h"
#include "viewer/ViewSync.h"
#include "viewer/frmViewer.h"

#include "tree/ChartTreeModel.h"

#include <QImageWriter>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTreeView>
#include <QMenu>
#include <QtTest>

// These tests look at the pane right after a display: pictures decode on
// the calling thread here (tst_imagedisplay covers the worker threads).
[[maybe_unused]] static const bool kDecodeOnCaller = (frmViewer::setDecodeOnWorkerByDefault(false), true);

// count viewers on month, each in its own window of area, shown.
static QList<frmViewer *> openViewers(QMdiArea &area, const MonthPtr &month, int count)
{
    QList<frmViewer *> viewers;
    for (int i = 0; i < count; ++i) {
        // Each viewer gets the month and runs Form_Load before it is put in a sub-window, so every
        // window holds a loaded viewer when the area first shows it.
        auto *v = new frmViewer;
        v->setMonth(month);
        v->Form_Load();
        // The sub-window is shown at once because a sub-window added to a QMdiArea is not shown on
        // its own.
        area.addSubWindow(v)->show();
        viewers << v;
    }
    area.show();
    return viewers;
}

class TestCompareWindows : public QObject
{
    Q_OBJECT
private slots:
    void windowMenuListsViewersAndLockFollows();
    void lockStepsAndChangesModeTogether();
};

void TestCompareWindows::windowMenuListsViewersAndLockFollows()
{
    SeamRecorder seams;
    // The global state and window references are reset at the start and again at the end, so this
    // test neither depends on nor leaves behind state from another test.
    ModMain::resetState();
    ModMain::resetWindowRefs();
    const MonthPtr month = TestMonth::of({RecordBuilder()}, QString());  // no folder: the title is "Viewer"

    QMdiArea area;
    area.resize(1600, 900);
    QMenu menu;
    // CompareWindows fills the menu and wires Lock Views before any viewer exists, so the first
    // check sees the menu with no viewer entries.
    CompareWindows compare(&area, &menu);
    // With no viewers, either Tile is disabled or the menu holds only its two fixed actions.
    QVERIFY(!compare.actTile->isEnabled() || menu.actions().size() == 2);

    const QList<frmViewer *> viewers = openViewers(area, month, 2);
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    // Making the second window active is what marks "&2 Viewer" as checked in the listing below.
    area.setActiveSubWindow(area.subWindowList().at(1));

    // Emitting aboutToShow by hand rebuilds the entries without opening the menu; separators are
    // skipped and checked entries get " *".
    emit menu.aboutToShow();
    QStringList texts;
    for (QAction *a : menu.actions()) {
        if (!a->isSeparator())
            texts << a->text() + (a->isChecked() ? QStringLiteral(" *") : QString());
    }
    QCOMPARE(texts, QStringList({"&Tile", "&Cascade", "&1 Viewer", "&2 Viewer *"}));
    // Index 3 is reached past a separator after Cascade, so it is the "&1 Viewer" entry, and
    // triggering it activates the first viewer.
    menu.actions().at(3)->trigger();
    QCOMPARE(area.activeSubWindow()->widget(), viewers[0]);

    // Tiling two windows in a 1600 by 900 area must give them geometries that do not overlap.
    compare.actTile->trigger();
    const QRect a = area.subWindowList().at(0)->geometry();
    const QRect b = area.subWindowList().at(1)->geometry();
    QVERIFY(!a.intersects(b));

    // The two panes get images of different shapes and zooms, 800x800 against 1600x400 at zoom 77,
    // so the lock has real differences to align.
    QImage image(800, 800, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QImage wide(1600, 400, QImage::Format_RGB32);
    wide.fill(Qt::gray);
    viewers[0]->ldLead[0]->setImage(image);
    viewers[1]->ldLead[0]->setImage(wide);
    viewers[1]->ldLead[0]->setZoom(77);
    // Checking Lock Views joins the leading pane of each open viewer, two here, into the sync.
    compare.actLockViews->setChecked(true);
    QCOMPARE(compare.sync()->panes().size(), 2);
    // While locked, zoom 130 set on the first pane is copied exactly to the second.
    viewers[0]->ldLead[0]->setZoom(130);
    QCOMPARE(viewers[1]->ldLead[0]->zoom(), 130.0);
    compare.actLockViews->setChecked(false);
    // Once unlocked, zoom 90 on the first pane leaves the second at 130.
    viewers[0]->ldLead[0]->setZoom(90);
    QCOMPARE(viewers[1]->ldLead[0]->zoom(), 130.0);

    // A closed viewer leaves the lock.
    delete area.subWindowList().at(1);
    // refresh is called after the delete so the sync drops the closed viewer's pane, going from 2
    // panes to 1.
    compare.refresh();
    QCOMPARE(compare.sync()->panes().size(), 1);
    ModMain::resetState();
    ModMain::resetWindowRefs();
}

// Locked viewers step Next/Previous and change display mode together; a
// viewer whose chart lacks the mode shows its front; unlocked, each is alone.
void TestCompareWindows::lockStepsAndChangesModeTogether()
{
    SeamRecorder seams;
    ModMain::resetState();
    ModMain::resetWindowRefs();
    // The temporary folder is removed at scope end; the data folder is a month folder inside it,
    // with the images in its Images subfolder.
    QTemporaryDir root;
    ModMain::gstrDataFolder = root.path() + QStringLiteral("/2024-03/");
    const QString images = ModMain::gstrDataFolder + QStringLiteral("Images/");
    QVERIFY(QDir().mkpath(images));
    QList<ChartRecord> records;
    for (const char *name : {"C1.jpg", "C2.jpg", "C3.jpg"}) {
        ChartRecord r;
        r.strClientID = QStringLiteral("ACME");
        r.strFileName = QString::fromLatin1(name);
        records << r;
        QImage front(120, 80, QImage::Format_RGB32);
        front.fill(Qt::gray);
        // The fronts are written as PNG data under .jpg names.
        QVERIFY(QImageWriter(images + r.strFileName, "png").write(front));
    }
    // C1 and C2 have a back; C3 has none.
    for (const char *back : {"C1b.jpg", "C2b.jpg"}) {
        QImage image(120, 80, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        QVERIFY(QImageWriter(images + QLatin1String(back), "png").write(image));
    }
    const MonthPtr month = TestMonth::of(records, ModMain::gstrDataFolder);

    QMdiArea area;
    area.resize(1600, 900);
    QMenu menu;
    CompareWindows compare(&area, &menu);
    const QList<frmViewer *> viewers = openViewers(area, month, 2);
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    // rowOf reads the table row of the chart at the tree's current node through RowRole.
    const auto rowOf = [](frmViewer *v) { return v->treTree->currentIndex().data(ChartTreeModel::RowRole).toInt(); };
    const auto mode = [](frmViewer *v) { return v->document()->mode(); };
    for (frmViewer *v : viewers) {
        const ChartTree &tree = v->treeModel()->tree();
        // The node three from the end holds row 0, as the next check shows, so both viewers start
        // on the same first chart.
        v->treTree->setCurrentIndex(v->treeModel()->indexOfNode(tree.nodeCount() - 3));
        QCOMPARE(rowOf(v), 0);
    }
    using Mode = ImageDisplay::Mode;
    // The lock is set only after both viewers are on row 0, so they start aligned.
    compare.actLockViews->setChecked(true);

    QVERIFY(viewers[0]->showNextChart());
    QCOMPARE(rowOf(viewers[0]), 1);
    QCOMPARE(rowOf(viewers[1]), 1);
    // The mode button is pressed through its code; pressing Back in the second viewer switches the
    // first to Back too.
    viewers[1]->m_ButtonClicked(qint16(ImageDisplay::codeOfMode(Mode::Back)));
    QCOMPARE(mode(viewers[1]), Mode::Back);
    QCOMPARE(mode(viewers[0]), Mode::Back);
    // Stepping keeps the mode in both.
    QVERIFY(viewers[1]->showPreviousChart());
    QCOMPARE(rowOf(viewers[0]), 0);
    QCOMPARE(mode(viewers[0]), Mode::Back);
    // C3 has no back: it shows its front.
    QVERIFY(viewers[0]->showNextChart() && viewers[0]->showNextChart());
    QCOMPARE(rowOf(viewers[1]), 2);
    QCOMPARE(mode(viewers[1]), Mode::Front);

    compare.actLockViews->setChecked(false);
    // Unlocked, the first viewer steps alone from row 2 to row 1 while the second stays on row 2;
    // C2 has a back, so the first keeps Back.
    QVERIFY(viewers[0]->showPreviousChart());
    QCOMPARE(rowOf(viewers[0]), 1);
    QCOMPARE(rowOf(viewers[1]), 2);
    QCOMPARE(mode(viewers[0]), Mode::Back);
    viewers[0]->m_ButtonClicked(qint16(ImageDisplay::codeOfMode(Mode::Front)));
    // Front in the first viewer does not reach the second. When the second steps back to C2 it
    // shows Back again, so falling back to Front at C3 did not drop the Back it was asked for.
    QVERIFY(viewers[1]->showPreviousChart());
    QCOMPARE(rowOf(viewers[0]), 1);
    QCOMPARE(mode(viewers[0]), Mode::Front);
    QCOMPARE(mode(viewers[1]), Mode::Back);
    // The sub-windows are closed before the global state is reset.
    area.closeAllSubWindows();
    ModMain::resetState();
    ModMain::resetWindowRefs();
}

QTEST_MAIN(TestCompareWindows)
#include "tst_comparewindows.moc"
