// The image commands of the main window against two viewers on two months:
// each viewer keeps its own chart, the commands and the toolbar act on the
// active one and are enabled and checked as it allows, the zoom commands,
// stepping from chart to chart, captions and the cascade of new viewers.
#include "ground/ModMain.h"
#include "ground/WindowRefs.h"
#include "mainwnd/ImageCommands.h"
#include "mainwnd/frmMain.h"
#include "mainwnd/frmToolBar.h"
#include "support/RecordBuilder.h"
#include "support/TestMonth.h"
#include "support/TestSeams.h"
#include "support/TreeClicks.h"
#include "viewer/ChartCommands.h"
#include "tree/ChartTree.h"
#include "tree/ChartTreeModel.h"
#include "viewer/ImagePane.h"
#include "images/ImageDisplay.h"
#include "viewer/TreeFilterBar.h"
#include "viewer/frmViewer.h"

#include <QAction>
#include <QDir>
#include <QGroupBox>
#include <QStatusBar>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

// These tests look at the pane right after a display: pictures decode on
// the calling thread here (tst_imagedisplay covers the worker threads).
[[maybe_unused]] static const bool kDecodeOnCaller = (frmViewer::setDecodeOnWorkerByDefault(false), true);

using namespace ModMain;

namespace {

ChartRecord chart(const QString &group, const QString &time, const QString &fileName)
{
    return RecordBuilder().group(group).day(QStringLiteral("2023-12-01")).time(time).file(fileName);
}

void writeImage(const QString &path, QRgb colour, int size = 400)
{
    QImage img(size, size, QImage::Format_RGB32);
    img.fill(colour);
    QVERIFY(img.save(path, "PNG"));
}

// Enabled state of the image buttons 2..6, as "11011".
QString buttons()
{
    QString s;
    for (int i = 2; i <= 6; ++i)
        s += gfrmToolBar->cmdToolBar[size_t(i)]->isEnabled() ? '1' : '0';
    return s;
}

// Checked state of the front, overlay and back buttons, as "100".
QString pressed()
{
    QString s;
    for (int i = 2; i <= 4; ++i)
        s += gfrmToolBar->cmdToolBar[size_t(i)]->isChecked() ? '1' : '0';
    return s;
}

} // namespace

class tst_commands : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void eachViewerShowsItsOwnChart();
    void viewMenuAndShortcuts();
    void zoomCommands();
    void stepThroughCharts();
    void noViewerNoImageCommands();
    void newViewersCascade();
    void menuCommandsFollowTheActiveViewer();
    void keysActWhereTheFocusIs_data();
    void keysActWhereTheFocusIs();

private:
    // Loads a month ("2023-11" has charts n1..n3, "2023-12" d1..d2) and opens
    // a viewer on it.
    frmViewer *openMonth(const QString &month);
    QMdiSubWindow *windowOf(frmViewer *viewer) const { return qobject_cast<QMdiSubWindow *>(viewer->parentWidget()); }

    std::unique_ptr<IsolatedSettings> m_settings;
    std::unique_ptr<SeamRecorder> m_seams;
    std::unique_ptr<QTemporaryDir> m_root;
    frmMain *m_main = nullptr;
};

void tst_commands::init()
{
    resetState();
    resetWindowRefs();
    m_settings = std::make_unique<IsolatedSettings>();
    m_seams = std::make_unique<SeamRecorder>();
    m_root = std::make_unique<QTemporaryDir>();
    const QString root = m_root->path() + QLatin1Char('/');
    for (const char *month : {"2023-11", "2023-12"})
        QVERIFY(QDir().mkpath(root + QLatin1String(month) + QStringLiteral("/Images")));
    const QString nov = root + QStringLiteral("2023-11/Images/");
    const QString dec = root + QStringLiteral("2023-12/Images/");
    writeImage(nov + "n1.png", qRgb(200, 0, 0));
    writeImage(nov + "n1.rs", qRgb(255, 255, 255));
    writeImage(nov + "n2.png", qRgb(0, 200, 0));
    writeImage(nov + "n3.png", qRgb(0, 0, 200));
    writeImage(nov + "n3.rs", qRgb(255, 255, 255));
    writeImage(dec + "d1.png", qRgb(90, 90, 90), 7200 / 8);
    writeImage(dec + "d2.png", qRgb(30, 30, 30));
    m_main = new frmMain;
    m_main->resize(1600, 1200);
}

void tst_commands::cleanup()
{
    delete m_main;
    delete frmToolBar::defaultInstance();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    resetState();
    resetWindowRefs();
    m_seams.reset();
    m_root.reset();
    m_settings.reset();
}

frmViewer *tst_commands::openMonth(const QString &month)
{
    const QString folder = m_root->path() + QLatin1Char('/') + month + QLatin1Char('/');
    if (month == QLatin1String("2023-11"))
        m_main->setMonth(TestMonth::of({chart("A ", "08:00", "n1.png"), chart("B ", "09:00", "n2.png"),
                                        chart("B ", "10:00", "n3.png")},
                                       folder));
    else
        m_main->setMonth(TestMonth::of({chart("A ", "07:00", "d1.png"), chart("A ", "07:30", "d2.png")}, folder));
    if (!m_main->isVisible()) {
        m_main->show();   // its load opens the first viewer
        if (!QTest::qWaitForWindowExposed(m_main))
            return nullptr;
    } else {
        m_main->openViewer();
    }
    return gfrmViewer.data();
}

void tst_commands::eachViewerShowsItsOwnChart()
{
    frmViewer *nov = openMonth("2023-11");
    frmViewer *dec = openMonth("2023-12");
    QVERIFY(nov && dec && nov != dec);
    QCOMPARE(windowOf(nov)->windowTitle(), QString("Viewer - 2023-11"));
    QCOMPARE(windowOf(dec)->windowTitle(), QString("Viewer - 2023-12"));
    QCOMPARE(m_main->activeViewer(), dec);
    QCOMPARE(buttons(), QString("00000"));   // no chart picked in December yet

    // A click in the older viewer: it shows its own month's chart, the
    // commands follow it, the newer viewer is left as it was.
    m_main->mdiArea()->setActiveSubWindow(windowOf(nov));
    QCOMPARE(m_main->activeViewer(), nov);
    clickNode(*nov, "T0");
    QCOMPARE(gstrCurFileName, QString("n1.png"));
    QCOMPARE(nov->ldLead[0]->accessibleName(), QString("Front: n1.png"));
    QCOMPARE(buttons(), QString("11011"));
    QCOMPARE(pressed(), QString("100"));
    gfrmToolBar->cmdToolBar[frmToolBar::ShowOverlay]->click();
    QCOMPARE(nov->prpImageMode(), QString("Overlay"));
    QCOMPARE(pressed(), QString("010"));
    QVERIFY(!dec->ldLead[0]->hasImage());
    QVERIFY(dec->prpImageMode().isEmpty());

    // The newer viewer: its own chart, from its own folder; the older keeps
    // its overlay.
    m_main->mdiArea()->setActiveSubWindow(windowOf(dec));
    QCOMPARE(buttons(), QString("00000"));
    clickNode(*dec, "T1");
    QCOMPARE(dec->stbPanels[1]->text(), m_root->path() + "/2023-12/Images/d2.png");
    QCOMPARE(buttons(), QString("10011"));
    QCOMPARE(pressed(), QString("100"));
    gfrmToolBar->cmdToolBar[frmToolBar::ShowFront]->click();
    QCOMPARE(nov->prpImageMode(), QString("Overlay"));
    QCOMPARE(nov->ldLead[0]->accessibleName(), QString("Overlay: n1.png"));
    QCOMPARE(nov->stbPanels[1]->text(), m_root->path() + "/2023-11/Images/n1.png");

    // Back to the older: the buttons show its state again.
    m_main->mdiArea()->setActiveSubWindow(windowOf(nov));
    QCOMPARE(buttons(), QString("11011"));
    QCOMPARE(pressed(), QString("010"));
    QVERIFY(m_seams->messages.isEmpty());
}

void tst_commands::viewMenuAndShortcuts()
{
    QVERIFY(openMonth("2023-11"));
    QStringList menus;
    for (QAction *a : m_main->menuBar()->actions())
        menus << a->text();
    QCOMPARE(menus, QStringList({"&File", "&Edit", "&View", "&Window", "&Help"}));
    ImageCommands *c = m_main->imageCommands();
    QCOMPARE(m_main->mnuView->actions().count(c->action(ImageCommands::ShowFront)), 1);
    for (int i = 0; i < ImageCommands::CommandCount; ++i) {
        QAction *a = c->action(ImageCommands::Command(i));
        QVERIFY2(!a->shortcut().isEmpty(), qPrintable(a->text()));
        QVERIFY(m_main->mnuView->actions().contains(a));
    }
    QCOMPARE(c->action(ImageCommands::ZoomIn)->shortcut(), QKeySequence(QKeySequence::ZoomIn));
    QCOMPARE(c->action(ImageCommands::ZoomOut)->shortcut(), QKeySequence(QKeySequence::ZoomOut));
    // The toolbar's buttons can be reached with Tab.
    for (QAbstractButton *b : gfrmToolBar->cmdToolBar)
        QVERIFY(b->focusPolicy() & Qt::TabFocus);
}

void tst_commands::zoomCommands()
{
    frmViewer *v = openMonth("2023-12");
    QVERIFY(v);
    clickNode(*v, "T0");   // a tree click: the front at 42 %
    QCOMPARE(v->ldLead[0]->zoom(), 42.0);
    ImageCommands *c = m_main->imageCommands();
    c->action(ImageCommands::ZoomIn)->trigger();
    QCOMPARE(v->ldLead[0]->zoom(), 50.0);
    QCOMPARE(gintZoom, qint16(50));
    QCOMPARE(v->stbZoom->text(), QString("50 %"));
    QCOMPARE(v->stbMode->text(), QString("Front: d1.png"));
    // Below the held buttons' 45 %, down to the commands' bound.
    for (int i = 0; i < 30; ++i)
        c->action(ImageCommands::ZoomOut)->trigger();
    QCOMPARE(v->ldLead[0]->zoom(), 4.0);
    c->action(ImageCommands::ActualSize)->trigger();
    QCOMPARE(v->ldLead[0]->zoom(), 100.0);
    for (int i = 0; i < 30; ++i)
        c->action(ImageCommands::ZoomIn)->trigger();
    QCOMPARE(v->ldLead[0]->zoom(), 800.0);
    // The held button stays within its bounds: at 800 % it does not zoom.
    QTest::mousePress(gfrmToolBar->cmdToolBar[frmToolBar::ZoomIn], Qt::LeftButton);
    QTest::mouseRelease(gfrmToolBar->cmdToolBar[frmToolBar::ZoomIn], Qt::LeftButton);
    QCOMPARE(v->ldLead[0]->zoom(), 800.0);
    // The zoom reached is kept when the mode changes.
    gfrmToolBar->cmdToolBar[frmToolBar::ShowBack]->click();   // no back: stays on the front
    gfrmToolBar->cmdToolBar_Click(frmToolBar::ShowFront);
    QCOMPARE(v->ldLead[0]->zoom(), 800.0);
}

void tst_commands::stepThroughCharts()
{
    frmViewer *v = openMonth("2023-11");
    QVERIFY(v);
    ImageCommands *c = m_main->imageCommands();
    clickNode(*v, "T0");
    gfrmToolBar->cmdToolBar[frmToolBar::ShowOverlay]->click();
    c->action(ImageCommands::ActualSize)->trigger();

    // n2 has no overlay: its front, at the zoom reached; n3 has one again.
    c->action(ImageCommands::NextChart)->trigger();
    QCOMPARE(v->currentFileName(), QString("n2.png"));
    QCOMPARE(v->lblTimeOn->text(), QString("09:00"));
    QCOMPARE(v->prpImageMode(), QString("Orig"));
    QCOMPARE(v->ldLead[0]->zoom(), 100.0);
    QCOMPARE(v->treTree->currentIndex(), nodeByKey(*v, "T1"));
    c->action(ImageCommands::NextChart)->trigger();
    QCOMPARE(v->currentFileName(), QString("n3.png"));
    QCOMPARE(v->ldLead[0]->zoom(), 100.0);
    // The last leaf: nothing further.
    QVERIFY(!v->showNextChart());
    QCOMPARE(v->currentFileName(), QString("n3.png"));

    QCOMPARE(v->prpImageMode(), QString("Overlay"));   // the mode chosen comes back
    c->action(ImageCommands::PreviousChart)->trigger();
    c->action(ImageCommands::PreviousChart)->trigger();
    QCOMPARE(v->currentFileName(), QString("n1.png"));
    QCOMPARE(v->prpImageMode(), QString("Overlay"));
    QCOMPARE(v->ldLead[0]->zoom(), 100.0);
    QVERIFY(!v->showPreviousChart());
    QVERIFY(m_seams->messages.isEmpty());
}

void tst_commands::noViewerNoImageCommands()
{
    frmViewer *v = openMonth("2023-11");
    QVERIFY(v);
    clickNode(*v, "T0");
    QCOMPARE(buttons(), QString("11011"));
    windowOf(v)->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(buttons(), QString("00000"));
    for (int i = 0; i < ImageCommands::CommandCount; ++i)
        QVERIFY(!m_main->imageCommands()->action(ImageCommands::Command(i))->isEnabled());
    QVERIFY(!m_main->activeViewer());
}

void tst_commands::newViewersCascade()
{
    frmViewer *first = openMonth("2023-11");
    frmViewer *second = openMonth("2023-12");
    frmViewer *third = openMonth("2023-11");
    QVERIFY(first && second && third);
    const int step = windowOf(second)->pos().x() - windowOf(first)->pos().x();
    QVERIFY(step > 0);
    QCOMPARE(windowOf(second)->pos(), windowOf(first)->pos() + QPoint(step, step));
    QCOMPARE(windowOf(third)->pos(), windowOf(second)->pos() + QPoint(step, step));

    // A viewer resized: the tree and the panel keep their column, the tree
    // takes the height, the pane the rest.
    const int treeWidth = first->treTree->width();
    const QSize panel = first->Frame1->size();
    const QSize pane = first->ldLead[0]->size();
    first->resize(first->size() + QSize(300, 200));
    QCOMPARE(first->treTree->width(), treeWidth);
    QCOMPARE(first->Frame1->size(), panel);
    QCOMPARE(first->ldLead[0]->size(), pane + QSize(300, 200));
    QCOMPARE(first->Frame1->geometry().bottom() + 1, first->stbStatus->y());
    windowOf(first)->showMaximized();
    QCOMPARE(windowOf(first)->size(), m_main->mdiArea()->viewport()->size());
}

void tst_commands::menuCommandsFollowTheActiveViewer()
{
    frmViewer *v = openMonth("2023-11");
    QVERIFY(v);
    ImageCommands *c = m_main->imageCommands();
    const auto enabled = [c] {
        QString out;
        for (int f = 0; f < ImageCommands::FeatureCount; ++f)
            out += c->action(ImageCommands::Feature(f))->isEnabled() ? '1' : '0';
        return out;
    };
    // Export chart, print, export table (all, node), copy image, copy data,
    // fit, show pixels, blue/red/black trace.
    QCOMPARE(enabled(), QString("00110001000"));
    // The viewer has its find box, above its tree.
    TreeFilterBar *bar = ChartCommands::filterBar(*v);
    QVERIFY(bar && bar->isVisible());
    QVERIFY(bar->geometry().bottom() < v->treTree->geometry().top());

    clickNode(*v, "T0");
    QCOMPARE(enabled(), QString("11111111000"));
    gfrmToolBar->cmdToolBar[frmToolBar::ShowOverlay]->click();   // n1 has a blue trace only
    QCOMPARE(enabled(), QString("11111111100"));
    QVERIFY(c->action(ImageCommands::TraceBlue)->isChecked());
    c->action(ImageCommands::TraceBlue)->trigger();
    QVERIFY(!v->traceShown(ImageFiles::TraceBlue));
    QVERIFY(!c->action(ImageCommands::TraceBlue)->isChecked());
    QVERIFY(v->ldLead[0]->legend().isEmpty());

    // Fit records its zoom as the other zoom commands do.
    c->action(ImageCommands::FitImage)->trigger();
    QCOMPARE(v->ldLead[0]->zoom(), v->ldLead[0]->fitZoom());
    QCOMPARE(gintZoom, v->zoomPercent());

    // Show Pixels reaches every viewer, and those opened after it.
    c->action(ImageCommands::ShowPixels)->trigger();
    QVERIFY(!v->ldLead[0]->smoothDrawing());
    frmViewer *later = openMonth("2023-12");
    QVERIFY(later && !later->ldLead[0]->smoothDrawing());
    QCOMPARE(enabled(), QString("00110001000"));   // no chart in the new one yet
    c->action(ImageCommands::ShowPixels)->trigger();
    QVERIFY(v->ldLead[0]->smoothDrawing() && later->ldLead[0]->smoothDrawing());

    // The menus hold the commands; Exit stays last in File.
    const QList<QAction *> file = m_main->mnuFile->actions();
    QCOMPARE(file.last(), m_main->mnuFileExit);
    QVERIFY(file.indexOf(c->action(ImageCommands::ExportChart)) > file.indexOf(m_main->mnuFileProd));
    QVERIFY(file.indexOf(c->action(ImageCommands::ExportTableSelected)) < file.indexOf(m_main->mnuFileSep2));
    QVERIFY(m_main->mnuEdit->actions().contains(c->action(ImageCommands::CopyImage)));
    QVERIFY(m_main->mnuView->actions().contains(c->action(ImageCommands::FitImage)));

    windowOf(v)->close();
    windowOf(later)->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(enabled(), QString("00000001000"));
    QVERIFY(m_seams->messages.isEmpty());
}


// Bare + = and - belong to the widget with the focus: the tree opens and closes
// a node, the find box types them, the image pane zooms. Ctrl++ and Ctrl+- zoom
// wherever the focus is. A new viewer's tree has the keyboard at once.
void tst_commands::keysActWhereTheFocusIs_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("openBefore");  // the group node open before the key
    QTest::addColumn<int>("zoomStep");     // +1 in, -1 out, 0 none
    QTest::addColumn<bool>("openAfter");
    QTest::addColumn<QString>("boxText");
    const int none = Qt::NoModifier, ctrl = Qt::ControlModifier;
    QTest::newRow("tree +") << "tree" << int(Qt::Key_Plus) << none << false << 0 << true << "";
    QTest::newRow("tree =") << "tree" << int(Qt::Key_Equal) << none << false << 0 << true << "";
    QTest::newRow("tree -") << "tree" << int(Qt::Key_Minus) << none << true << 0 << false << "";
    QTest::newRow("tree Ctrl++") << "tree" << int(Qt::Key_Plus) << ctrl << false << 1 << false << "";
    QTest::newRow("tree Ctrl+-") << "tree" << int(Qt::Key_Minus) << ctrl << true << -1 << true << "";
    QTest::newRow("box +") << "box" << int(Qt::Key_Plus) << none << false << 0 << false << "+";
    QTest::newRow("box -") << "box" << int(Qt::Key_Minus) << none << false << 0 << false << "-";
    QTest::newRow("box Ctrl++") << "box" << int(Qt::Key_Plus) << ctrl << false << 1 << false << "";
    QTest::newRow("box Ctrl+=") << "box" << int(Qt::Key_Equal) << ctrl << false << 1 << false << "";
    QTest::newRow("pane +") << "pane" << int(Qt::Key_Plus) << none << false << 1 << false << "";
    QTest::newRow("pane =") << "pane" << int(Qt::Key_Equal) << none << false << 1 << false << "";
    QTest::newRow("pane -") << "pane" << int(Qt::Key_Minus) << none << true << -1 << true << "";
    QTest::newRow("pane Ctrl+-") << "pane" << int(Qt::Key_Minus) << ctrl << false << -1 << false << "";
}

void tst_commands::keysActWhereTheFocusIs()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, openBefore);
    QFETCH(int, zoomStep);
    QFETCH(bool, openAfter);
    QFETCH(QString, boxText);
    frmViewer *v = openMonth("2023-11");
    QVERIFY(v);
    QVERIFY(QTest::qWaitForWindowActive(m_main));
    QCOMPARE(QApplication::focusWidget(), v->treTree);
    clickNode(*v, "T0");
    QCOMPARE(v->ldLead[0]->zoom(), 42.0);
    const QModelIndex group = nodeByKey(*v, "W1");
    v->treTree->setExpanded(group, openBefore);
    v->treTree->selectionModel()->setCurrentIndex(group, QItemSelectionModel::NoUpdate);
    TreeFilterBar *bar = ChartCommands::filterBar(*v);
    QVERIFY(bar);
    QWidget *target = focus == QLatin1String("tree") ? static_cast<QWidget *>(v->treTree)
                      : focus == QLatin1String("box") ? static_cast<QWidget *>(bar->txtFilter)
                                                      : static_cast<QWidget *>(v->ldLead[0]);
    target->setFocus();
    QVERIFY(target->hasFocus());
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    const double zoom = zoomStep == 0 ? 42.0 : ImageDisplay::commandZoomStep(42.0, zoomStep > 0);
    QCOMPARE(v->ldLead[0]->zoom(), zoom);
    QCOMPARE(v->treTree->isExpanded(group), openAfter);
    QCOMPARE(bar->txtFilter->text(), boxText);
}

QTEST_MAIN(tst_commands)
#include "tst_commands.moc"
