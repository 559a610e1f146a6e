// The month-at-a-glance windows on a real viewer: the Month Overview, the
// Totals window, the marks and the tree's extras.
#include "glance/GlanceCommands.h"
#include "glance/GlanceMonth.h"
#include "glance/frmMonthOverview.h"
#include "glance/frmTotals.h"
#include "glance/frmMeterHistory.h"
#include "glance/MarkControl.h"
#include "glance/MonthWork.h"
#include "ground/ModMain.h"
#include "ground/WindowRefs.h"
#include "support/PoolHold.h"
#include "support/RecordBuilder.h"
#include "support/TestMonth.h"
#include "support/TestSeams.h"
#include "tree/ChartTreeModel.h"
#include "viewer/ChartCommands.h"
#include "viewer/TreeFilterBar.h"
#include "viewer/frmViewer.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTimer>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QXYSeries>

namespace {

ChartRecord chart(const char *meter, const char *dateOn, const char *file, double volume, const char *unit)
{
    return RecordBuilder()
        .byMeter(QString::fromLatin1(meter))
        .day(QString::fromLatin1(dateOn))
        .time(QStringLiteral("8:00"))
        .set(TextField::RotateTime, QStringLiteral("24 HR"))
        .set(TextField::FlowTime, QStringLiteral("24"))
        .file(QString::fromLatin1(file))
        .volume(volume, QString::fromLatin1(unit));
}


// What each window test starts from: an MDI area with File and View menus and
// the glance commands on them, and one viewer on the month.
struct GlanceDesk {
    QMdiArea area;
    QMenu file, view;
    GlanceCommands commands{&area, &file, file.addSeparator(), &view};
    frmViewer *viewer = new frmViewer;  // the area's subwindow owns it

    // chartCommands: the tree's chart commands too (context menu, mark).
    explicit GlanceDesk(const MonthPtr &month, bool chartCommands = false, QSize size = QSize())
    {
        if (size.isValid())
            area.resize(size);
        viewer->setMonth(month);
        if (chartCommands)
            ChartCommands::attach(*viewer);
        viewer->Form_Load();
        area.addSubWindow(viewer);
    }
    // Shows the area with the viewer active; false when it never showed.
    bool show()
    {
        area.show();
        if (!QTest::qWaitForWindowExposed(&area))
            return false;
        area.setActiveSubWindow(area.subWindowList().front());
        return true;
    }
    // Waits until the viewer's month is worked out; false when it never is.
    bool ready() { return GlanceMonth::of(viewer)->waitReady(); }
};

} // namespace

class TestGlanceWindows : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Marks go to a data home of this run's own (another test run at the
        // same time must not see or remove them).
        QVERIFY(m_dataHome.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dataHome.path()));
        QDir(GlanceMonthDataDir()).removeRecursively();
        ModMain::resetState();
        ModMain::resetWindowRefs();
        QVERIFY(m_root.isValid());
        QVERIFY(QDir().mkpath(m_root.path() + QStringLiteral("/2024-03/Images")));
        for (const char *name : {"M1_01.jpg", "M1_02.jpg", "M2_01.jpg"}) {
            QFile f(m_root.path() + QStringLiteral("/2024-03/Images/") + QLatin1String(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // M1: the 1st, 2nd and 4th (a gap on the 3rd); M2: the 1st and a chart without image.
        // Sorted by meter, as Same Meter reads the next month.
        m_month = TestMonth::of({chart("M1", "03/01/2024", "M1_01.jpg", 1.5, "e3m3"),
                                 chart("M1", "03/02/2024", "M1_02.jpg", 2.5, "e3m3"),
                                 chart("M1", "03/04/2024", "M1_04.jpg", 1, "mcf"),
                                 chart("M2", "03/01/2024", "M2_01.jpg", 3, "e3m3"),
                                 chart("M2", "03/02/2024", "N/A", 4, "e3m3")},
                                m_root.path() + QStringLiteral("/2024-03/"));
    }
    static QString GlanceMonthDataDir() { return Glance::MarksStore::userDataDir() + QStringLiteral("/Pellomir"); }

    void overviewShowsDaysAndSelectsTheChart()
    {
        GlanceDesk desk(m_month, false, QSize(1200, 800));
        QVERIFY(desk.show());
        GlanceCommands &commands = desk.commands;
        frmViewer *viewer = desk.viewer;
        QCOMPARE(commands.viewer(), viewer);
        QVERIFY(commands.actMonthOverview->isEnabled());

        frmMonthOverview *w = commands.openOverview();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Month Overview - 2024-03"));
        QAbstractItemModel *m = w->tblDays->model();
        // The days are known at once, the rows once the month is worked out.
        QCOMPARE(m->columnCount(), MonthOverviewModel::FirstDay + 31);
        QTRY_COMPARE(m->rowCount(), 2);
        QCOMPARE(m->index(0, MonthOverviewModel::Group).data().toString(), QStringLiteral("M1"));
        QCOMPARE(m->index(0, MonthOverviewModel::GapDays).data().toInt(), 2);
        QCOMPARE(m->index(0, MonthOverviewModel::Incomplete).data().toInt(), 1);  // M1_04.jpg is not in Images
        QCOMPARE(m->index(1, MonthOverviewModel::Incomplete).data().toInt(), 1);  // N/A
        QCOMPARE(m->index(0, MonthOverviewModel::Volume).data().toString(), QStringLiteral("4 e3m3; 1 mcf"));
        const QModelIndex gap = m->index(0, MonthOverviewModel::FirstDay + 2);
        QCOMPARE(gap.data(MonthOverviewModel::SortRole).toInt(), int(Coverage::Gap));
        QVERIFY(gap.data(Qt::ToolTipRole).toString().contains(QStringLiteral("Gap")));
        QVERIFY(m->index(1, MonthOverviewModel::FirstDay + 1).data(Qt::ToolTipRole).toString().contains(QStringLiteral("N/A")));

        // A click on M2's 2nd selects the N/A chart (table row 4) in the viewer.
        const QModelIndex cell = m->index(1, MonthOverviewModel::FirstDay + 1);
        w->tblDays->scrollTo(cell);
        QTest::mouseClick(w->tblDays->viewport(), Qt::LeftButton, {}, w->tblDays->visualRect(cell).center());
        QCOMPARE(viewer->treTree->currentIndex().data(ChartTreeModel::RowRole).toInt(), 4);

        // Sorting by gap days puts M2 first.
        w->tblDays->sortByColumn(MonthOverviewModel::GapDays, Qt::AscendingOrder);
        QCOMPARE(m->index(0, MonthOverviewModel::Group).data().toString(), QStringLiteral("M2"));

        // The status bar shows a selected group's totals; the tree marks groups.
        const QModelIndex group = viewer->treeModel()->indexOfNode(1);
        viewer->treTree->setCurrentIndex(group);
        auto *totals = viewer->stbStatus->findChild<QLabel *>(QStringLiteral("stbTotals"));
        QVERIFY(totals && !totals->isHidden());
        QCOMPARE(totals->text(), QStringLiteral("Charts: 3 \u00b7 Flow time: 72 h \u00b7 Volume: 4 e3m3; 1 mcf"));
        QVERIFY(group.data(Qt::ToolTipRole).toString().contains(QStringLiteral("Gap days: 2, incomplete charts: 1")));
    }

    // With the room for it, the overview opens showing every day column; in
    // a small area it opens as wide as the area.
    void overviewOpensWideEnoughForEveryDay_data()
    {
        QTest::addColumn<QSize>("areaSize");
        QTest::addColumn<bool>("allDays");
        QTest::newRow("2560 wide") << QSize(2540, 1300) << true;
        QTest::newRow("800 wide") << QSize(800, 600) << false;
    }

    void overviewOpensWideEnoughForEveryDay()
    {
        QFETCH(QSize, areaSize);
        QFETCH(bool, allDays);
        GlanceDesk desk(m_month, false, areaSize);
        QVERIFY(desk.show());
        GlanceCommands &commands = desk.commands;
        frmMonthOverview *w = commands.openOverview();
        QVERIFY(w);
        QTRY_COMPARE(w->tblDays->model()->rowCount(), 2);
        QTest::qWait(20);
        const int last = w->tblDays->model()->columnCount() - 1;
        const int lastEnd = w->tblDays->columnViewportPosition(last) + w->tblDays->columnWidth(last);
        QCOMPARE(lastEnd <= w->tblDays->viewport()->width(), allDays);
        QVERIFY(w->parentWidget()->width() <= areaSize.width() - 20);
    }

    // The month is worked out in the background from the moment its viewer is
    // seen: windows opened before then fill in once it is done, and a tree
    // replaced meanwhile is the one worked out.
    void windowsFillInOnceWorkedOut()
    {
        auto hold = std::make_unique<PoolHold>(Glance::MonthWork::pool());
        GlanceDesk desk(m_month, false, QSize(1200, 800));
        QVERIFY(desk.show());
        GlanceMonth *month = GlanceMonth::of(desk.viewer);
        QVERIFY(!month->isReady());
        frmMonthOverview *overview = desk.commands.openOverview();
        frmTotals *totals = desk.commands.openTotals();
        QCOMPARE(overview->tblDays->model()->rowCount(), 0);
        QCOMPARE(overview->tblDays->model()->columnCount(), MonthOverviewModel::FirstDay + 31);
        QVERIFY(!totals->cmdCopy->isEnabled());

        QSignalSpy changed(month, &GlanceMonth::factsChanged);
        const ChartTablePtr m1 = ChartTable::fromRecords({chart("M1", "03/01/2024", "M1_01.jpg", 1.5, "e3m3"),
                                                          chart("M1", "03/03/2024", "M1_03.jpg", 2.5, "e3m3")});
        desk.viewer->treeModel()->setTree(ChartTree::build(m1, m_month->keyCount));
        hold->release();
        QTRY_VERIFY(month->isReady());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(month->facts.reasons, (std::vector<quint8>{Coverage::Complete, Coverage::FrontMissing}));
        QCOMPARE(overview->tblDays->model()->rowCount(), 1);
        QVERIFY(totals->cmdCopy->isEnabled());
        QCOMPARE(totals->table().back(), (QStringList{"Grand total", "2", "48", "4"}));
        hold.reset();
    }

    // An overview opened before its rows is fitted to them once they come,
    // unless the user has sized it meanwhile.
    void overviewFittedUntilUserSizesIt_data()
    {
        QTest::addColumn<bool>("userSized");
        QTest::newRow("left as opened") << false;
        QTest::newRow("sized by the user") << true;
    }
    void overviewFittedUntilUserSizesIt()
    {
        QFETCH(bool, userSized);
        auto hold = std::make_unique<PoolHold>(Glance::MonthWork::pool());
        GlanceDesk desk(m_month, false, QSize(1200, 800));
        QVERIFY(desk.show());
        GlanceMonth *month = GlanceMonth::of(desk.viewer);
        QVERIFY(!month->isReady());
        auto *sub = qobject_cast<QMdiSubWindow *>(desk.commands.openOverview()->parentWidget());
        QVERIFY(sub);
        const QSize chosen(430, 260);
        if (userSized)
            sub->resize(chosen);
        hold->release();
        QTRY_VERIFY(month->isReady());
        QCoreApplication::sendPostedEvents();
        const QSize fitted =
            sub->sizeHint().boundedTo(sub->mdiArea()->size() - QSize(20, 20)).expandedTo(QSize(400, 240));
        QCOMPARE(sub->size(), userSized ? chosen : fitted);
        hold.reset();
    }

    // A viewer closed before its month's work has run or ended: the work
    // runs on its own share of the month and its result goes nowhere.
    void viewerClosedWhileWorking()
    {
        PoolHold hold(Glance::MonthWork::pool());
        {
            GlanceDesk desk(m_month);
            QVERIFY(desk.show());
            QVERIFY(!GlanceMonth::of(desk.viewer)->isReady());
            QVERIFY(desk.commands.openOverview());
        }
        hold.release();
        Glance::MonthWork::pool().waitForDone();
        QCoreApplication::sendPostedEvents();
        // And closed while the work runs.
        {
            GlanceDesk desk(m_month);
            QVERIFY(desk.show());
        }
        Glance::MonthWork::pool().waitForDone();
        QCoreApplication::sendPostedEvents();
    }

    void totalsWindowCopiesAndExports()
    {
        GlanceDesk desk(m_month);
        QVERIFY(desk.show() && desk.ready());
        GlanceCommands &commands = desk.commands;
        frmTotals *w = commands.openTotals();
        QVERIFY(w);
        const QList<QStringList> expected{{"Group", "Charts", "Flow time (h)", "Volume (e3m3)", "Volume (mcf)"},
                                          {"M1", "3", "72", "4", "1"},
                                          {"M2", "2", "48", "7", "0"},
                                          {"Grand total", "5", "120", "11", "1"}};
        QCOMPARE(w->table(), expected);
        QCOMPARE(w->tblTotals->model()->rowCount(), 2);
        w->copyToClipboard();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Group\tCharts\tFlow time (h)\tVolume (e3m3)\tVolume (mcf)\n"
                                                                   "M1\t3\t72\t4\t1\nM2\t2\t48\t7\t0\nGrand total\t5\t120\t11\t1\n"));
        const QString path = m_root.path() + QStringLiteral("/totals.csv");
        QVERIFY(w->exportTo(path, nullptr));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().startsWith("Group,Charts,Flow time (h),Volume (e3m3),Volume (mcf)\r\nM1,3,72,4,1\r\n"));
    }

    void marksShowAndSurviveAReload()
    {
        GlanceDesk desk(m_month);
        QVERIFY(desk.show());
        GlanceCommands &commands = desk.commands;
        frmViewer *viewer = desk.viewer;
        QString error;
        QVERIFY(!commands.markCurrent(int(Glance::Mark::Query), {}, &error));  // nothing selected
        const ChartTree &tree = viewer->treeModel()->tree();
        const QModelIndex leaf = viewer->treeModel()->indexOfNode(tree.nodeCount() - 5 + 1);
        viewer->treTree->setCurrentIndex(leaf);
        const QVariant plain = leaf.data(Qt::DecorationRole);
        QVERIFY2(commands.markCurrent(int(Glance::Mark::Query), QStringLiteral("pen dry"), &error), qPrintable(error));
        QVERIFY(leaf.data(Qt::ToolTipRole).toString().contains(QStringLiteral("Marked: Query\nNote: pen dry")));
        QVERIFY(leaf.data(Qt::DecorationRole).value<QIcon>().cacheKey() != plain.value<QIcon>().cacheKey());

        const QString path = m_root.path() + QStringLiteral("/marked.csv");
        QVERIFY(commands.exportMarkedTo(path, &error));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("Client ID,Meter ID,DATE ON,TIME ON,FILE NAME,Mark,Note\r\n"
                                         "ACME,M1,03/02/2024,8:00,M1_02.jpg,Query,pen dry\r\n"));
        QVERIFY(!QFileInfo(path).absolutePath().startsWith(m_month->dataFolder));

        // A second viewer on the month reads the mark back.
        auto *again = new frmViewer;
        again->setMonth(m_month);
        again->Form_Load();
        desk.area.setActiveSubWindow(desk.area.addSubWindow(again));
        QCOMPARE(GlanceMonth::of(again)->marks.count(), 1);
        QVERIFY(QDir(m_month->dataFolder).entryList(QDir::Files).isEmpty());  // nothing in the month folder
    }

    // The panel's mark acts on the chart the panel shows; the find box's
    // "Marked charts" keeps the marked charts, together with the text, and
    // follows marks set while it is on; Escape turns it off.
    void panelMarkAndMarkedChartsFilter()
    {
        GlanceDesk desk(m_month, true);
        QVERIFY(desk.show());
        frmViewer *viewer = desk.viewer;
        auto *control = viewer->findChild<MarkControl *>();
        auto *bar = viewer->findChild<TreeFilterBar *>();
        QVERIFY(control && bar);
        QVERIFY(!control->isEnabled());
        QVERIFY(bar->cmdLimit->isVisibleTo(viewer));
        QCOMPARE(bar->cmdLimit->toolTip(), QStringLiteral("Marked charts"));
        const ChartTree &tree = viewer->treeModel()->tree();
        const auto leaf = [&](int row) { return viewer->treeModel()->indexOfNode(tree.nodeCount() - 5 + row); };
        const auto select = [&](int row) { viewer->treTree->setCurrentIndex(bar->viewIndex(leaf(row))); };

        select(1);
        QCOMPARE(control->row(), 1);
        QVERIFY(control->isEnabled());
        QCOMPARE(control->text(), QStringLiteral("None"));
        control->actQuery->trigger();
        QVERIFY(control->text().startsWith(QStringLiteral("Query")));
        control->setNote(QStringLiteral("pen dry"));
        QCOMPARE(control->toolTip(), QStringLiteral("Mark: Query\nNote: pen dry"));
        QVERIFY(leaf(1).data(Qt::ToolTipRole).toString().contains(QStringLiteral("Marked: Query\nNote: pen dry")));
        control->actChecked->trigger();  // the note stays
        QCOMPARE(control->toolTip(), QStringLiteral("Mark: Checked\nNote: pen dry"));
        select(3);
        control->setNote(QStringLiteral("ink"));  // a note alone makes a query
        QVERIFY(control->actQuery->isChecked());
        select(0);
        control->actQuery->trigger();
        QCOMPARE(GlanceMonth::of(viewer)->marks.count(), 3);

        bar->cmdLimit->setChecked(true);
        QVERIFY(bar->isFiltering());
        QCOMPARE(bar->lblCount->text(), QStringLiteral("3 charts"));
        bar->applyFilter(QStringLiteral("M1"));
        QCOMPARE(bar->lblCount->text(), QStringLiteral("2 charts"));
        QVERIFY(!bar->viewIndex(leaf(2)).isValid());  // M1's unmarked chart
        select(0);
        control->actNone->trigger();  // unmarked while shown: it leaves the list
        QCOMPARE(bar->lblCount->text(), QStringLiteral("1 chart"));
        QVERIFY(bar->viewIndex(leaf(1)).isValid());
        // The clear button empties the text and keeps the marked charts.
        bar->txtFilter->clear();
        QCOMPARE(bar->lblCount->text(), QStringLiteral("2 charts"));
        bar->cmdLimit->setChecked(false);
        QVERIFY(!bar->isFiltering());
        QCOMPARE(bar->lblCount->text(), QStringLiteral("5 charts"));
        bar->cmdLimit->setChecked(true);
        bar->applyFilter(QStringLiteral("M2"));
        QCOMPARE(bar->lblCount->text(), QStringLiteral("1 chart"));
        QTest::keyClick(bar->txtFilter, Qt::Key_Escape);
        QVERIFY(!bar->cmdLimit->isChecked());
        QVERIFY(!bar->isFiltering());
        QCOMPARE(bar->lblCount->text(), QStringLiteral("5 charts"));
    }

    // Export Table (Selected Node) of a group writes its totals beside the
    // table, over the charts exported (here the marked ones); a chart node
    // writes none.
    void exportOfAGroupWritesItsTotals()
    {
        GlanceDesk desk(m_month, true);
        QVERIFY(desk.show());
        frmViewer *viewer = desk.viewer;
        const ChartTree &tree = viewer->treeModel()->tree();
        auto *bar = viewer->findChild<TreeFilterBar *>();
        const QString table = m_root.path() + QStringLiteral("/m1.csv");
        const QString totals = m_root.path() + QStringLiteral("/m1-totals.csv");
        const auto exportNode = [&](int node) {
            viewer->treTree->setCurrentIndex(bar->viewIndex(viewer->treeModel()->indexOfNode(node)));
            QVERIFY(ChartCommands::exportTableTo(*viewer, table, true).ok);
            QVERIFY(ChartCommands::exportCompanionTo(*viewer, table).ok);
        };
        const auto read = [](const QString &path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        exportNode(1);  // M1
        QByteArray written = read(totals);
        QVERIFY2(written.startsWith("Group,Charts,Flow time (h),Volume (e3m3),Volume (mcf)\r\n"), written.constData());
        QVERIFY2(written.endsWith("\r\nTotal,3,72,4,1\r\n"), written.constData());
        QCOMPARE(written.count("\r\n"), 5);  // header, three days, total

        QString error;
        viewer->treTree->setCurrentIndex(viewer->treeModel()->indexOfNode(tree.nodeCount() - 5 + 1));
        QVERIFY(GlanceMonth::of(viewer)->setMark(1, {Glance::Mark::Query, {}}, &error));
        bar->cmdLimit->setChecked(true);
        exportNode(0);
        QCOMPARE(read(totals), QByteArray("Group,Charts,Flow time (h),Volume (e3m3)\r\nM1,1,24,2.5\r\nTotal,1,24,2.5\r\n"));

        QVERIFY(QFile::remove(totals));
        exportNode(tree.nodeCount() - 5 + 1);
        QVERIFY(QFileInfo::exists(table));
        QVERIFY(!QFileInfo::exists(totals));
    }

    // Same Meter reads the next month in the background and hands up the chart
    // of the meter one cycle on; a meter that month lacks, or a month before
    // the first, is said and nothing opens.
    void sameMeterFindsTheChartOneMonthOn()
    {
        QVERIFY(QDir().mkpath(m_root.path() + QStringLiteral("/2024-04/Images")));
        QFile data(m_root.path() + QStringLiteral("/2024-04/month.txt"));
        QVERIFY(data.open(QIODevice::WriteOnly));
        data.write("Client ID,Meter ID,DATE ON,TIME ON,ROTATE TIME,FLOW TIME,FILE NAME\r\n"
                   "ACME,M1,04/05/2024,8:00,24 HR,24,M1_05.jpg\r\n"
                   "ACME,M1,04/01/2024,8:00,24 HR,24,M1_01.jpg\r\n"
                   "ACME,M1,04/02/2024,8:00,24 HR,24,M1_02.jpg\r\n"
                   "ACME,M3,04/02/2024,8:00,24 HR,24,M3_02.jpg\r\n");
        data.close();
        GlanceDesk desk(m_month);
        QVERIFY(desk.show());
        GlanceCommands &commands = desk.commands;
        frmViewer *viewer = desk.viewer;
        const ChartTree &tree = viewer->treeModel()->tree();
        const auto select = [&](int row) {
            viewer->treTree->setCurrentIndex(viewer->treeModel()->indexOfNode(tree.nodeCount() - 5 + row));
        };
        QSignalSpy opened(&commands, &GlanceCommands::openMonthRequested);
        // Answers the next message box, whenever it opens.
        QString said;
        QTimer answerer;
        answerer.setInterval(10);
        connect(&answerer, &QTimer::timeout, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                said = box->text();
                answerer.stop();
                box->accept();
            }
        });
        const auto answer = [&] { answerer.start(); };

        select(1);  // M1, 03/02 08:00: looks for 04/02 08:00
        commands.sameMeter(1);
        QTRY_COMPARE(opened.count(), 1);
        const auto month = opened[0][0].value<MonthPtr>();
        QVERIFY(month && month->table);
        QVERIFY(month->dataFolder.endsWith(QStringLiteral("/2024-04/")));
        QCOMPARE(month->dataFile, QStringLiteral("month.txt"));
        const ChartTablePtr table = month->table;
        const int row = opened[0][1].toInt();
        QCOMPARE(table->text(row, TextField::DateOn), QStringLiteral("04/02/2024"));
        QCOMPARE(table->text(row, TextField::MeterID), QStringLiteral("M1"));
        QVERIFY(commands.actSameMeterNext->isEnabled());

        select(3);  // M2: not in April
        answer();
        commands.sameMeter(1);
        QTRY_VERIFY(!said.isEmpty());
        QCOMPARE(said, QStringLiteral("2024-04 has no chart of meter M2."));
        QCOMPARE(opened.count(), 1);

        said.clear();
        answer();
        commands.sameMeter(-1);
        QCOMPARE(said, QStringLiteral("There is no earlier month in this data root."));
        QCOMPARE(opened.count(), 1);
    }

    // Meter History takes March from the open viewer and reads April from its
    // file in the background; a click on an April point hands up that chart,
    // one on a March point selects it in the viewer.
    void meterHistoryPlotsEveryMonth()
    {
        QVERIFY(QDir().mkpath(m_root.path() + QStringLiteral("/2024-04/Images")));
        QFile data(m_root.path() + QStringLiteral("/2024-04/month.txt"));
        QVERIFY(data.open(QIODevice::WriteOnly));
        data.write("Client ID,Meter ID,DATE ON,TIME ON,ROTATE TIME,FLOW TIME,FILE NAME,VOLUME,VOL UNIT\r\n"
                   "ACME,M1,04/05/2024,8:00,24 HR,24,M1_05.jpg,5,e3m3\r\n"
                   "ACME,M1,04/01/2024,8:00,24 HR,oops,M1_01.jpg,6,e3m3\r\n"
                   "ACME,M3,04/02/2024,8:00,24 HR,24,M3_02.jpg,7,e3m3\r\n");
        data.close();
        QVERIFY(QDir().mkpath(m_root.path() + QStringLiteral("/2024-05")));  // a month without a data file
        ModMain::gstrSortKeys = {QStringLiteral("METER ID"), QStringLiteral("NOTHING"), QStringLiteral("NOTHING"),
                                 QStringLiteral("NOTHING")};
        ModMain::gstrKeyOrders = {QStringLiteral("ASC"), {}, {}, {}};
        GlanceDesk desk(m_month);
        QVERIFY(desk.show());
        GlanceCommands &commands = desk.commands;
        frmViewer *viewer = desk.viewer;
        const ChartTree &tree = viewer->treeModel()->tree();
        viewer->treTree->setCurrentIndex(viewer->treeModel()->indexOfNode(tree.nodeCount() - 5 + 1));
        QVERIFY(commands.actMeterHistory->isEnabled());

        frmMeterHistory *w = commands.openMeterHistory();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Meter History - M1"));
        QSignalSpy finished(w, &frmMeterHistory::readingFinished);
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(!w->isReading());
        QCOMPARE(w->points().size(), size_t(5));
        QCOMPARE(w->points()[3].month, QStringLiteral("2024-04"));
        QCOMPARE(w->points()[3].key.dateOn, QStringLiteral("04/01/2024"));
        QCOMPARE(w->volumeSeries().size(), 2);  // e3m3 and mcf, never on one line
        QCOMPARE(w->flowSeries()->count(), 4);  // April's "oops" is no point
        QCOMPARE(w->lblStatus->text(), QStringLiteral("Meter M1: 5 charts in 3 months; not read: 2024-05: no data file"));

        QSignalSpy opened(&commands, &GlanceCommands::openMonthRequested);
        w->choosePoint(4);  // April 5th
        QTRY_COMPARE(opened.count(), 1);
        const auto month = opened[0][0].value<MonthPtr>();
        QCOMPARE(month->table->text(opened[0][1].toInt(), TextField::DateOn), QStringLiteral("04/05/2024"));
        desk.area.setActiveSubWindow(desk.area.subWindowList().front());
        w->choosePoint(0);  // March 1st, in the viewer
        QCOMPARE(viewer->treTree->currentIndex().data(ChartTreeModel::RowRole).toInt(), 0);
    }

    // Closing the window while it reads stops the reading; nothing is left waiting.
    void meterHistoryClosedWhileReading()
    {
        ModMain::gstrSortKeys = {QStringLiteral("METER ID"), QStringLiteral("NOTHING"), QStringLiteral("NOTHING"),
                                 QStringLiteral("NOTHING")};
        ModMain::gstrKeyOrders = {QStringLiteral("ASC"), {}, {}, {}};
        std::vector<Glance::HistoryMonth> months;
        for (int i = 0; i < 50; ++i)
            months.push_back({QStringLiteral("m%1").arg(i), m_root.path() + QStringLiteral("/none.txt"), {}});
        auto *w = new frmMeterHistory(QStringLiteral("M1"), months, {});
        w->show();
        delete w;
        QTest::qWait(50);
    }

private:
    QTemporaryDir m_root;
    QTemporaryDir m_dataHome;
    MonthPtr m_month;
};

QTEST_MAIN(TestGlanceWindows)
#include "tst_glancewindows.moc"
