// The chart commands against a real viewer: find box, export, copy and the
// table export of what the tree shows.
#include "support/RecordBuilder.h"
#include "support/TestMonth.h"
#include "support/TestSeams.h"
#include "support/TreeClicks.h"
#include "data/DataLoader.h"
#include "ground/ModMain.h"
#include "ground/WindowRefs.h"
#include "viewer/ChartCommands.h"
#include "tree/ChartFilterModel.h"
#include "tree/ChartTreeModel.h"
#include "viewer/TreeFilterBar.h"
#include "viewer/frmViewer.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

// These tests look at the pane right after a display: pictures decode on
// the calling thread here (tst_imagedisplay covers the worker threads).
[[maybe_unused]] static const bool kDecodeOnCaller = (frmViewer::setDecodeOnWorkerByDefault(false), true);

namespace {

// Each chart gets a volume of 10.5 times its number and the file C<n>.png, which init writes to
// disk, so the chart number alone tells which picture a click should load.
ChartRecord chart(const QString &meter, const QString &day, int chartNo)
{
    return RecordBuilder()
        .byMeter(meter)
        .day(day)
        .time(QStringLiteral("08:00"))
        .chartNo(chartNo)
        .volume(10.5 * chartNo, QStringLiteral("e3m3"))
        .file(QStringLiteral("C%1.png").arg(chartNo));
}

// The index in the view (through the find filter) of the node with key.
QModelIndex viewIndexOfKey(frmViewer &v, const QString &key)
{
    return ChartCommands::filterBar(v)->viewIndex(nodeByKey(v, key));
}

} // namespace

class TestChartCommands : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void findBoxFiltersAndClickStillShowsTheChart();
    void exportAndCopyTheChartOnDisplay();
    void exportTableOfNodeAndFilter();
    void saveDialogRunsThroughTheSeam();

private:
    std::unique_ptr<frmViewer> openViewer();
    std::unique_ptr<SeamRecorder> m_seams;
    QTemporaryDir m_dir;
    MonthPtr m_month;
};

// Runs before each test: four charts, M1 on two days and then M2 and M3, rooted in a fresh
// temporary folder, so table rows 0 to 3 hold charts 1 to 4.
void TestChartCommands::init()
{
    m_seams = std::make_unique<SeamRecorder>();
    // Global viewer state and window references are cleared so that nothing from an earlier test's
    // viewer reaches this one.
    ModMain::resetState();
    ModMain::resetWindowRefs();
    m_month = TestMonth::of({chart("M1", "03/01", 1), chart("M1", "03/02", 2), chart("M2", "03/01", 3),
                             chart("M3", "03/01", 4)},
                            m_dir.path() + QLatin1Char('/'));
    QDir(m_dir.path()).mkpath(QStringLiteral("Images"));
    for (int n = 1; n <= 4; ++n) {
        // Each picture is 120 by 90 with a red channel of 40 times n, so the pictures of different
        // charts never compare equal.
        QImage front(120, 90, QImage::Format_RGB32);
        front.fill(QColor(40 * n, 100, 200));
        QVERIFY(front.save(m_dir.filePath(QStringLiteral("Images/C%1.png").arg(n))));
    }
}

void TestChartCommands::cleanup()
{
    ModMain::resetState();
    ModMain::resetWindowRefs();
    m_month.reset();
    m_seams.reset();
}

// Builds, loads and shows a viewer with the commands attached before Form_Load. It returns null
// when the window is never exposed, which each test checks with QVERIFY.
std::unique_ptr<frmViewer> TestChartCommands::openViewer()
{
    auto v = std::make_unique<frmViewer>();
    v->setMonth(m_month);
    ChartCommands::attach(*v);
    v->Form_Load();
    v->show();
    if (!QTest::qWaitForWindowExposed(v.get()))
        return nullptr;
    return v;
}

void TestChartCommands::findBoxFiltersAndClickStillShowsTheChart()
{
    auto v = openViewer();
    QVERIFY(v);
    TreeFilterBar *bar = ChartCommands::filterBar(*v);
    QVERIFY(bar && bar->isVisible());
    QVERIFY(bar->geometry().bottom() < v->treTree->geometry().top());
    // A larger viewer moves the tree; the box stays above it, as wide as it.
    v->resize(v->size() + QSize(160, 120));
    QVERIFY(bar->geometry().bottom() < v->treTree->geometry().top());
    QCOMPARE(bar->width(), v->treTree->width());
    QCOMPARE(bar->lblCount->text(), QStringLiteral("4 charts"));

    v->treTree->setFocus();
    // Ctrl+F goes to the viewer while the tree has focus and must move focus into the find box.
    QTest::keyClick(v.get(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(bar->txtFilter->hasFocus());
    // The lowercase filter still matches meter M2 and leaves one chart. Its leaf T2 is table row
    // 2, which holds chart number 3.
    bar->applyFilter(QStringLiteral("m2"));
    QCOMPARE(bar->lblCount->text(), QStringLiteral("1 chart"));
    clickNode(*v, viewIndexOfKey(*v, "T2"));
    QCOMPARE(v->lblChartNo->text(), QStringLiteral("3"));
    QCOMPARE(ChartCommands::currentRow(*v), 2);

    // Escape clears the filter: the tree shows the unfiltered model again and keeps the selected
    // leaf.
    QTest::keyClick(bar->txtFilter, Qt::Key_Escape);
    QCOMPARE(v->treTree->model(), v->treeModel());
    QCOMPARE(v->treTree->currentIndex().data(ChartTreeModel::KeyRole).toString(), QStringLiteral("T2"));
    clickNode(*v, viewIndexOfKey(*v, "T0"));  // the viewer still hears the tree
    QCOMPARE(v->lblChartNo->text(), QStringLiteral("1"));
}

void TestChartCommands::exportAndCopyTheChartOnDisplay()
{
    auto v = openViewer();
    QVERIFY(v);
    // Before any click no picture is shown, so copying data fails and export reports through the
    // message seam instead of writing.
    QVERIFY(ChartCommands::shownImage(*v).isNull());
    QVERIFY(!ChartCommands::copyData(*v));
    ChartCommands::exportChart(*v);
    QCOMPARE(m_seams->messageTexts(), QStringList{"There is no chart image on display to export."});

    v->treTree->expandAll();
    clickNode(*v, viewIndexOfKey(*v, "T2"));
    const QImage shown = ChartCommands::shownImage(*v);
    QCOMPARE(shown.size(), QSize(120, 90));
    const QString path = m_dir.filePath("out.png");
    QVERIFY(ChartCommands::exportChartTo(*v, path).ok);
    const QImage written(path);
    // Only the top-left 120 by 90 is compared, so the written file may hold more than the picture.
    // Both sides go to RGB32 because a reloaded PNG can come back in another format.
    QCOMPARE(written.copy(0, 0, 120, 90).convertToFormat(QImage::Format_RGB32), shown.convertToFormat(QImage::Format_RGB32));

    QVERIFY(ChartCommands::copyImage(*v));
    QCOMPARE(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
             shown.convertToFormat(QImage::Format_RGB32));
    QVERIFY(ChartCommands::copyData(*v));
    // The copied data must hold a line of label, tab and value for the chart number.
    QVERIFY(QGuiApplication::clipboard()->text().contains(QStringLiteral("CHART NO\t3\n")));
}

void TestChartCommands::exportTableOfNodeAndFilter()
{
    auto v = openViewer();
    QVERIFY(v);
    // Without the node flag every row the tree shows is listed. With it, only the rows under the
    // current node are listed, and none while nothing is current.
    QCOMPARE(ChartCommands::tableRows(*v, false), (std::vector<int>{0, 1, 2, 3}));
    QVERIFY(ChartCommands::tableRows(*v, true).empty());  // nothing selected
    v->treTree->setCurrentIndex(viewIndexOfKey(*v, "W0"));
    // W0 is the M1 group, which covers rows 0 and 1.
    QCOMPARE(ChartCommands::tableRows(*v, true), (std::vector<int>{0, 1}));
    ChartCommands::filterBar(*v)->applyFilter(QStringLiteral("m1"));
    v->treTree->setCurrentIndex(viewIndexOfKey(*v, "C0"));
    QCOMPARE(ChartCommands::tableRows(*v, true), (std::vector<int>{0, 1}));
    // With the m1 filter on, the whole-tree list also shrinks to the rows the filter leaves.
    QCOMPARE(ChartCommands::tableRows(*v, false), (std::vector<int>{0, 1}));

    const QString path = m_dir.filePath("rows.csv");
    QVERIFY(ChartCommands::exportTableTo(*v, path, false).ok);
    DataLoader::LoadPlan plan;
    plan.keys = {{QStringLiteral("Meter ID"), false}};
    plan.groupColumns = {QStringLiteral("Meter ID")};
    // Reloading the written CSV grouped on Meter ID must give back both rows with the same field
    // values.
    const DataLoader::LoadResult again = DataLoader::load(path, plan);
    QVERIFY(again.table);
    QCOMPARE(again.table->count(), 2);
    QCOMPARE(again.table->record(1), v->charts()->record(1));
}

void TestChartCommands::saveDialogRunsThroughTheSeam()
{
    auto v = openViewer();
    QVERIFY(v);
    const QString path = m_dir.filePath("table.csv");
    // The seam hands the modal save dialog to this callback instead of blocking. The callback
    // checks the mode, picks the path and accepts, so exportTable writes the file without showing
    // any message.
    m_seams->onShowModal = [&](QDialog *dialog) {
        auto *save = qobject_cast<QFileDialog *>(dialog);
        QVERIFY(save);
        QCOMPARE(save->acceptMode(), QFileDialog::AcceptSave);
        save->selectFile(path);
        static_cast<QDialog *>(save)->accept();
    };
    ChartCommands::exportTable(*v, false);
    QVERIFY(QFile::exists(path));
    QVERIFY(m_seams->messages.isEmpty());
}

QTEST_MAIN(TestChartCommands)
#include "tst_chartcommands.moc"
