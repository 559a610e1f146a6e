// The viewer window: load and unload, clicks on the tree, the detail panel.
#include "SampleCharts.h"
#include "support/RecordBuilder.h"
#include "support/TestMonth.h"
#include "support/TestSeams.h"
#include "support/TreeClicks.h"
#include "ground/ModMain.h"
#include "ground/Twips.h"
#include "ground/WindowRefs.h"
#include "viewer/ChartCommands.h"
#include "tree/ChartTreeModel.h"
#include "viewer/TreeFilterBar.h"
#include "images/ImageDisplay.h"
#include "viewer/frmViewer.h"

#include <QAction>
#include <QLabel>
#include <QGroupBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QSignalSpy>
#include <QTreeView>
#include <QtTest>

// These tests look at the pane right after a display: pictures decode on
// the calling thread here (tst_imagedisplay covers the worker threads).
[[maybe_unused]] static const bool kDecodeOnCaller = (frmViewer::setDecodeOnWorkerByDefault(false), true);

namespace {

ChartRecord chart(const QString &group, const QString &day, const QString &time, int chartNo)
{
    using T = TextField;
    using N = NumberField;
    return RecordBuilder()
        .group(group)
        .day(day)
        .time(time)
        .file(QStringLiteral("C%1.tif").arg(chartNo))
        .set(T::LSD, QStringLiteral("LSD-%1").arg(chartNo))
        .set(T::FieldName, QStringLiteral("Field %1").arg(chartNo))
        .set(T::Description, QStringLiteral("Run %1").arg(chartNo))
        .chartNo(chartNo)
        .set(N::OrificeSize, 2.50).set(T::OrificeUnit, QStringLiteral("in"))
        .set(N::LineSize, 3).set(T::LineUnit, QStringLiteral("in"))
        .volume(1234.5, QStringLiteral("e3m3"))
        .set(N::StatPress, 0.75).set(T::StatUnit, QStringLiteral("kPa"))
        .set(N::DiffPress, 1500).set(T::DiffUnit, QStringLiteral("inH2O"))
        .set(N::Temperature, -4.25).set(T::TempUnit, QStringLiteral("C"))
        .set(T::FlowTime, QStringLiteral("24"))
        .set(WholeField::IntegCount, -2);
}

// Two groups; the second has two days, the second day two charts.
QList<ChartRecord> smallMonth()
{
    return {chart("A ", "03/01", "08:00", 7), chart("B ", "03/01", "09:00", 8), chart("B ", "03/02", "10:00", 9),
            chart("B ", "03/02", "11:00", 10)};
}

} // namespace

class tst_Viewer : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void loadBuildsTreeAndSetsState();
    void formActionProtocol();
    void clickFillsPanel_data();
    void clickFillsPanel();
    void eachClickRunsOnce();
    void keyboardSelectionActsLikeClick();
    void numberFormat_data();
    void numberFormat();
    void editingIsRefused();
    void keepsItsOwnMonth();
    void unloadTellsParent();
    void notAvailableLiesBeneathPane();
    void commandZoomStep_data();
    void commandZoomStep();
    void nextAndPreviousWalkTheFilteredCharts();
    void paneBrowsingKeys();
    void splittersStartAtThePlannedPlaces();
    void statusShowsPlaceInGroupAndImageSize();

private:
    std::unique_ptr<SeamRecorder> m_seams;
    std::unique_ptr<frmViewer> openViewer();
    MonthPtr m_month;  // the month the next viewer is handed
};

void tst_Viewer::init()
{
    m_seams = std::make_unique<SeamRecorder>();
    ModMain::resetState(); ModMain::resetWindowRefs();
    m_month = TestMonth::of(smallMonth());
}

void tst_Viewer::cleanup()
{
    QLocale::setDefault(QLocale::c());
    ModMain::resetState(); ModMain::resetWindowRefs();
    m_month.reset();
    m_seams.reset();
}

std::unique_ptr<frmViewer> tst_Viewer::openViewer()
{
    auto v = std::make_unique<frmViewer>();
    v->setMonth(m_month);
    v->Form_Load();
    v->show();
    if (!QTest::qWaitForWindowExposed(v.get()))
        return nullptr;
    return v;
}

void tst_Viewer::loadBuildsTreeAndSetsState()
{
    frmViewer v;
    v.setMonth(m_month);
    QCOMPARE(v.windowTitle(), QStringLiteral("Viewer"));
    QCOMPARE(v.treeModel()->rowCount(), 0);  // nothing before the load
    v.Form_Load();
    QCOMPARE(ModMain::gfrmViewer.data(), &v);
    QCOMPARE(ModMain::gstrImagesFolder, QStringLiteral("/data/root/2024-03/Images/"));
    QCOMPARE(v.imagesFolder(), ModMain::gstrImagesFolder);
    QCOMPARE(v.prpFormAction(), QStringLiteral("INITIALIZE"));
    QCOMPARE(v.treTree->model(), v.treeModel());
    // Two groups under the root: the root is expanded, nothing else is.
    const QModelIndex root = v.treeModel()->rootIndex();
    QCOMPARE(root.data(ChartTreeModel::KeyRole).toString(), QStringLiteral("C0"));
    QVERIFY(v.treTree->isExpanded(root));
    QVERIFY(!v.treTree->isExpanded(nodeByKey(v, "W1")));
    // No chart is shown until the user picks one, not even when the tree takes
    // the focus.
    QSignalSpy shown(&v, &frmViewer::chartDetailShown);
    v.show();
    QVERIFY(QTest::qWaitForWindowExposed(&v));
    v.treTree->setFocus();
    QCoreApplication::processEvents();
    QCOMPARE(shown.count(), 0);
    QVERIFY(v.lblClientID->text().isEmpty());
    QVERIFY(ModMain::gstrCurFileName.isEmpty());

    // Showing the window again does not load it again.
    QSignalSpy rebuilt(v.treeModel(), &QAbstractItemModel::modelReset);
    v.hide();
    v.show();
    QCOMPARE(rebuilt.count(), 0);
    QCOMPARE(v.imagesFolder(), QStringLiteral("/data/root/2024-03/Images/"));

    // One group: the root stays collapsed.
    frmViewer one;
    one.setMonth(TestMonth::of({smallMonth().first()}));
    one.Form_Load();
    QVERIFY(!one.treTree->isExpanded(one.treeModel()->rootIndex()));
    QCOMPARE(ModMain::gfrmViewer.data(), &one);
}

void tst_Viewer::formActionProtocol()
{
    frmViewer v;
    v.setMonth(TestMonth::of(smallMonth(), TestMonth::kFolder, 5));  // no builder for five keys
    v.setPrpFormAction(QStringLiteral("terminate"));
    QCOMPARE(v.prpFormAction(), QStringLiteral("terminate"));
    QVERIFY(ModMain::gfrmViewer.isNull());
    v.setPrpFormAction(QStringLiteral("InitiaLize"));
    QCOMPARE(v.prpFormAction(), QStringLiteral("InitiaLize"));
    QCOMPARE(ModMain::gfrmViewer.data(), &v);
    QCOMPARE(v.treeModel()->rowCount(), 0);

    v.setMonth(m_month);
    v.setPrpFormAction(QStringLiteral("initialize"));
    QCOMPARE(v.treeModel()->rowCount(), 1);
    QCOMPARE(v.treeModel()->tree().nodeCount(), 1 + 2 + 3 + 4);
}

void tst_Viewer::clickFillsPanel_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("row");
    QTest::newRow("root shows row 0") << "C0" << 0;
    QTest::newRow("group shows its first row") << "W1" << 1;
    QTest::newRow("day shows its first chart") << "D2" << 2;
    QTest::newRow("leaf shows its row") << "T3" << 3;
}

void tst_Viewer::clickFillsPanel()
{
    QFETCH(QString, key);
    QFETCH(int, row);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    auto v = openViewer();
    QVERIFY(v);
    v->treTree->expandAll();
    QSignalSpy shown(v.get(), &frmViewer::chartDetailShown);
    clickNode(*v, nodeByKey(*v, key));
    QCOMPARE(shown.count(), 1);
    QCOMPARE(shown.at(0).at(0).toInt(), row);

    const ChartRecord r = smallMonth().at(row);
    QCOMPARE(v->lblClientID->text(), r.strClientID);
    QCOMPARE(v->lblLSD->text(), r.strLSD);
    QCOMPARE(v->lblFieldName->text(), r.strFieldName);
    QCOMPARE(v->lblDesc->text(), r.strDescription);
    QCOMPARE(v->lblTimeOn->text(), r.strTimeOn);
    QCOMPARE(v->lblChartNo->text(), QString::number(r.lngChartNo));
    QCOMPARE(v->lblOrificeSize->text(), QStringLiteral("2.5"));
    QCOMPARE(v->lblOrificeUnit->text(), QStringLiteral("in"));
    QCOMPARE(v->lblLineSize->text(), QStringLiteral("3"));
    QCOMPARE(v->lblLineUnit->text(), QStringLiteral("in"));
    QCOMPARE(v->lblStat->text(), QStringLiteral("0.75"));
    QCOMPARE(v->lblStatUnit->text(), QStringLiteral("kPa"));
    QCOMPARE(v->lblDiff->text(), QStringLiteral("1500"));
    QCOMPARE(v->lblDiffUnit->text(), QStringLiteral("inH2O"));
    QCOMPARE(v->lblVol->text(), QStringLiteral("1234.5"));
    QCOMPARE(v->lblVolUnit->text(), QStringLiteral("e3m3"));
    QCOMPARE(v->lblTemp->text(), QStringLiteral("-4.25"));
    QCOMPARE(v->lblTempUnit->text(), QStringLiteral("C"));
    QCOMPARE(v->lblHours->text(), QStringLiteral("24"));
    QCOMPARE(v->lblIR->text(), QStringLiteral("-2"));
    QCOMPARE(ModMain::gstrCurFileName, r.strFileName);
    QVERIFY(v->mblnNewChart);
}

// A click on a new node runs once; a click on the node already shown runs
// again; a double click counts as one click; a drag as one click where it ends.
void tst_Viewer::eachClickRunsOnce()
{
    auto v = openViewer();
    QVERIFY(v);
    v->treTree->expandAll();
    QSignalSpy shown(v.get(), &frmViewer::chartDetailShown);
    const QModelIndex leaf = nodeByKey(*v, "T2");
    clickNode(*v, leaf);
    QCOMPARE(shown.count(), 1);
    v->mblnNewChart = false;
    clickNode(*v, leaf);
    QCOMPARE(shown.count(), 2);
    QVERIFY(v->mblnNewChart);
    clickNode(*v, nodeByKey(*v, "T3"));
    QCOMPARE(shown.count(), 3);
    QCOMPARE(shown.last().at(0).toInt(), 3);

    const QModelIndex first = nodeByKey(*v, "T0");
    doubleClickNode(*v, first);
    QCOMPARE(shown.count(), 4);
    QCOMPARE(shown.last().at(0).toInt(), 0);
    doubleClickNode(*v, first);
    QCOMPARE(shown.count(), 5);

    // Dragging across nodes shows the one where the button comes up, once.
    QWidget *viewport = v->treTree->viewport();
    const QPoint from = v->treTree->visualRect(nodeByKey(*v, "T1")).center();
    const QPoint to = v->treTree->visualRect(nodeByKey(*v, "T3")).center();
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    QTest::mouseMove(viewport, v->treTree->visualRect(nodeByKey(*v, "T2")).center());
    QTest::mouseMove(viewport, to);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    QCOMPARE(shown.count(), 6);
    QCOMPARE(shown.last().at(0).toInt(), 3);
}

void tst_Viewer::keyboardSelectionActsLikeClick()
{
    auto v = openViewer();
    QVERIFY(v);
    v->treTree->expandAll();
    QSignalSpy shown(v.get(), &frmViewer::chartDetailShown);
    clickNode(*v, nodeByKey(*v, "D2"));
    QCOMPARE(shown.count(), 1);
    QTest::keyClick(v->treTree, Qt::Key_Down);
    QCOMPARE(shown.count(), 2);
    QCOMPARE(shown.last().at(0).toInt(), 2);  // T2 under D2
    QTest::keyClick(v->treTree, Qt::Key_Down);
    QCOMPARE(shown.count(), 3);
    QCOMPARE(shown.last().at(0).toInt(), 3);
    QCOMPARE(v->lblChartNo->text(), QStringLiteral("10"));
}

void tst_Viewer::numberFormat_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    QTest::newRow("2.50") << us << 2.50 << "2.5";
    QTest::newRow("3") << us << 3.0 << "3";
    QTest::newRow("1234.5, no thousands separator") << us << 1234.5 << "1234.5";
    QTest::newRow("0.75") << us << 0.75 << "0.75";
    QTest::newRow("7") << us << 7.0 << "7";
    QTest::newRow("negative") << us << -12.125 << "-12.125";
    QTest::newRow("negative zero") << us << -0.0 << "0";
    QTest::newRow("fifteen digits") << us << 0.1 + 0.2 << "0.3";
    QTest::newRow("large whole number") << us << 123456789012345.0 << "123456789012345";
    QTest::newRow("user's decimal separator") << de << 2.5 << "2,5";
    QTest::newRow("user's separator, no grouping") << de << 1234567.5 << "1234567,5";
}

void tst_Viewer::numberFormat()
{
    QFETCH(QLocale, locale);
    QFETCH(double, value);
    QFETCH(QString, text);
    QLocale::setDefault(locale);
    QCOMPARE(frmViewer::formatNumber(value), text);
}

void tst_Viewer::editingIsRefused()
{
    auto v = openViewer();
    QVERIFY(v);
    v->treTree->expandAll();
    const QModelIndex leaf = nodeByKey(*v, "T1");
    clickNode(*v, leaf);
    const QString before = leaf.data().toString();
    v->treTree->edit(leaf);
    QTest::keyClick(v->treTree, Qt::Key_F2);
    doubleClickNode(*v, leaf);
    QCoreApplication::processEvents();
    QVERIFY(v->treTree->findChildren<QLineEdit *>().isEmpty());
    QCOMPARE(leaf.data().toString(), before);
}

// A reload makes a new table and a new viewer; one kept open shows its own
// month, from its own images folder.
void tst_Viewer::keepsItsOwnMonth()
{
    auto march = openViewer();
    QVERIFY(march);
    march->treTree->expandAll();

    QList<ChartRecord> april = {chart("Z ", "04/01", "07:00", 99)};
    april[0].strFileName = QStringLiteral("april.tif");
    m_month = TestMonth::of(april, QStringLiteral("/data/root/2024-04/"));
    auto aprilViewer = openViewer();
    QVERIFY(aprilViewer);
    QCOMPARE(ModMain::gstrImagesFolder, QStringLiteral("/data/root/2024-04/Images/"));
    QCOMPARE(ModMain::gfrmViewer.data(), aprilViewer.get());

    // Row 3 does not exist in April's one-row table.
    clickNode(*march, nodeByKey(*march, "T3"));
    QCOMPARE(march->lblChartNo->text(), QStringLiteral("10"));
    QCOMPARE(ModMain::gstrCurFileName, QStringLiteral("C10.tif"));
    QCOMPARE(march->imagesFolder(), QStringLiteral("/data/root/2024-03/Images/"));
    QCOMPARE(march->treeModel()->rootIndex().data().toString(), QStringLiteral("ACME"));

    clickNode(*aprilViewer, aprilViewer->treeModel()->rootIndex());
    QCOMPARE(aprilViewer->lblChartNo->text(), QStringLiteral("99"));
    QCOMPARE(ModMain::gstrCurFileName, QStringLiteral("april.tif"));
}

// The unload tells the main window (which enables "New Data Location" again,
// see tst_flows) and lets go of it.
void tst_Viewer::unloadTellsParent()
{
    QWidget mainWindow;
    auto v = std::make_unique<frmViewer>();
    v->setMonth(m_month);
    QSignalSpy unloaded(v.get(), &frmViewer::unloaded);
    v->setPrpParentForm(&mainWindow);
    QCOMPARE(v->prpParentForm(), &mainWindow);
    v->Form_Load();
    v->show();
    QVERIFY(v->close());
    QCOMPARE(unloaded.count(), 1);
    QVERIFY(!v->prpParentForm());
    QCOMPARE(ModMain::gfrmViewer.data(), v.get());  // still refers to the closed window

    // Without a parent, or with one that has gone, closing is quiet.
    frmViewer orphan;
    orphan.setMonth(m_month);
    orphan.Form_Load();
    orphan.show();
    QVERIFY(orphan.close());
    auto *gone = new QWidget;
    frmViewer late;
    late.setMonth(m_month);
    late.setPrpParentForm(gone);
    delete gone;
    late.show();  // not loaded by its opener: the first show loads it
    QCOMPARE(late.treeModel()->rowCount(), 1);
    QCOMPARE(ModMain::gfrmViewer.data(), &late);
    QVERIFY(late.close());
    QVERIFY(m_seams->messages.isEmpty());
}

void tst_Viewer::notAvailableLiesBeneathPane()
{
    auto v = openViewer();
    QVERIFY(v);
    const QPoint centre = v->lblNotAvailable->geometry().center();
    QVERIFY(v->lblNotAvailable->isVisible());
    // A pane without a picture leaves the caption on top, where it is seen.
    QVERIFY(!v->ldLead[0]->hasImage());
    QCOMPARE(v->childAt(centre), v->lblNotAvailable);
    v->ldLead[0]->hide();
    QCOMPARE(v->childAt(centre), v->lblNotAvailable);
    QVERIFY(!v->ldLead[1]->isVisible());
}

void tst_Viewer::commandZoomStep_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<bool>("zoomIn");
    QTest::addColumn<double>("after");
    QTest::newRow("42 in") << 42.0 << true << 50.0;
    QTest::newRow("42 out, below the held bound") << 42.0 << false << 35.0;
    QTest::newRow("off the ladder in") << 57.0 << true << 60.0;
    QTest::newRow("off the ladder out") << 57.0 << false << 50.0;
    QTest::newRow("a hair above a step, out") << 100.004 << false << 85.0;
    QTest::newRow("100 in") << 100.0 << true << 125.0;
    QTest::newRow("top stays") << 800.0 << true << 800.0;
    QTest::newRow("above the top, in, stays") << 1200.0 << true << 1200.0;
    QTest::newRow("above the top, out") << 1200.0 << false << 800.0;
    QTest::newRow("bottom stays") << 4.0 << false << 4.0;
    QTest::newRow("below the bottom, in") << 1.0 << true << 4.0;
}

void tst_Viewer::commandZoomStep()
{
    QFETCH(double, zoom);
    QFETCH(bool, zoomIn);
    QFETCH(double, after);
    QCOMPARE(ImageDisplay::commandZoomStep(zoom, zoomIn), after);
}


namespace {

QString currentKey(const frmViewer &v)
{
    return v.treTree->currentIndex().data(ChartTreeModel::KeyRole).toString();
}

} // namespace

// With the find box keeping charts of two groups, Next and Previous walk those
// charts only, in tree order, and the view's current node follows.
void tst_Viewer::nextAndPreviousWalkTheFilteredCharts()
{
    QList<ChartRecord> rows = smallMonth();
    rows[0].strWellID = QStringLiteral("Willow 1");   // group A
    rows[2].strWellID = QStringLiteral("WILLOW 2");   // group B, second day
    rows[3].strWellID = QStringLiteral("willow 3");
    m_month = TestMonth::of(rows);
    auto v = openViewer();
    QVERIFY(v);
    TreeFilterBar *bar = ChartCommands::attach(*v);
    bar->applyFilter(QStringLiteral("willow"));
    QSignalSpy shown(v.get(), &frmViewer::chartDetailShown);
    QVERIFY(v->showNextChart());
    QVERIFY(v->showNextChart());
    QCOMPARE(currentKey(*v), QStringLiteral("T2"));
    QVERIFY(v->showNextChart());
    QVERIFY(!v->showNextChart());
    QVERIFY(v->showPreviousChart());
    QVERIFY(v->showPreviousChart());
    QVERIFY(!v->showPreviousChart());
    QList<int> order;
    for (const QList<QVariant> &s : shown)
        order << s.at(0).toInt();
    QCOMPARE(order, QList<int>({0, 2, 3, 2, 0}));
    QCOMPARE(currentKey(*v), QStringLiteral("T0"));
    QCOMPARE(v->lblLSD->text(), QStringLiteral("LSD-7"));
    // The view's own selection follows: clearing the box keeps the chart.
    bar->clearFilter();
    QCOMPARE(currentKey(*v), QStringLiteral("T0"));
}

// Keys while the pane has the focus: Space and Backspace step, Home and End go
// to the ends, the arrows scroll, F11 and Escape go full screen and back.
void tst_Viewer::paneBrowsingKeys()
{
    auto v = openViewer();
    QVERIFY(v);
    // The keys go to the pane as they would with the focus in it (this month
    // has no image files, so the pane itself is hidden between charts).
    ImagePane *pane = v->ldLead[0];
    QSignalSpy shown(v.get(), &frmViewer::chartDetailShown);
    const QList<QPair<int, int>> steps = {{Qt::Key_End, 3}, {Qt::Key_Backspace, 2}, {Qt::Key_Home, 0},
                                          {Qt::Key_Space, 1}, {Qt::Key_Space, 2}};
    for (const auto &[key, row] : steps) {
        QTest::keyClick(pane, Qt::Key(key));
        QCOMPARE(shown.takeLast().at(0).toInt(), row);
    }

    pane->show();
    pane->setImage(QImage(4000, 4000, QImage::Format_RGB32));
    QScrollBar *across = pane->horizontalScrollBar();
    QScrollBar *down = pane->verticalScrollBar();
    QVERIFY(across->maximum() > 0 && down->maximum() > 0);
    QTest::keyClick(pane, Qt::Key_Right);
    QTest::keyClick(pane, Qt::Key_Down);
    QVERIFY(across->value() > 0);
    QVERIFY(down->value() > 0);

    QVERIFY(!v->window()->isFullScreen());
    QTest::keyClick(pane, Qt::Key_F11);
    QTRY_VERIFY(v->window()->isFullScreen());
    QTest::keyClick(pane, Qt::Key_Escape);
    QTRY_VERIFY(!v->window()->isFullScreen());
}

// The splitters start where the tree, the panel and the pane were planned; the
// pane takes any room the window gains, and a splitter the user moved stays.
void tst_Viewer::splittersStartAtThePlannedPlaces()
{
    auto v = openViewer();
    QVERIFY(v);
    QSplitter *split = v->splitter();
    QSplitter *left = v->treePanelSplitter();
    QCOMPARE(split->objectName(), QStringLiteral("splViewer"));
    QCOMPARE(left->objectName(), QStringLiteral("splTreePanel"));
    const int column = Twips::x(3915);
    QCOMPARE(v->Frame1->width(), column);
    QCOMPARE(v->Frame1->height(), Twips::y(2115));
    QCOMPARE(v->ldLead[0]->x(), column + split->handleWidth());
    QCOMPARE(v->Frame1->mapTo(v.get(), QPoint(0, v->Frame1->height())).y(), v->stbStatus->y());

    v->resize(v->width() + 300, v->height() + 200);
    QCOMPARE(v->Frame1->width(), column);
    QCOMPARE(v->Frame1->height(), Twips::y(2115));
    QCOMPARE(v->ldLead[0]->geometry().right(), split->geometry().right());
    QCOMPARE(v->ldLead[0]->height(), v->stbStatus->y());

    // The user widens the tree: kept across a resize, the pane follows.
    split->setSizes({column + 120, split->width() - column - 120 - split->handleWidth()});
    v->resize(v->width() - 100, v->height());
    QCOMPARE(v->Frame1->width(), column + 120);
    QCOMPARE(v->ldLead[0]->x(), column + 120 + split->handleWidth());
    const QByteArray state = split->saveState();
    QVERIFY(split->restoreState(state));
}

// "chart N of M" counts within the chart's group.
void tst_Viewer::statusShowsPlaceInGroupAndImageSize()
{
    auto v = openViewer();
    QVERIFY(v);
    QVERIFY(v->stbPosition->isHidden());
    const QList<QPair<QString, QString>> cases = {{"T0", "chart 1 of 1"}, {"T1", "chart 1 of 3"},
                                                   {"T3", "chart 3 of 3"}};
    for (const auto &[key, text] : cases) {
        clickNode(*v, nodeByKey(*v, key));
        QCOMPARE(v->stbPosition->text(), text);
        QVERIFY(v->stbPosition->isVisible());
    }
    // No image file here: no size.
    QVERIFY(v->stbImageSize->isHidden());
}

QTEST_MAIN(tst_Viewer)
#include "tst_viewer.moc"
