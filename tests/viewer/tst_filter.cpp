// Find and filter in the chart tree: which charts match, which nodes stay, and
// the find box over a real tree view.
#include "SampleCharts.h"
#include "viewer/ChartFilter.h"
#include "viewer/ChartFilterModel.h"
#include "viewer/ChartTreeModel.h"
#include "viewer/TreeFilterBar.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTreeView>
#include <QtTest>

namespace {

ChartRecord chart(const QString &meter, const QString &group, const QString &day)
{
    ChartRecord r;
    r.strClientID = QStringLiteral("ACME");
    r.strMeterID = meter;
    r.strField0 = group;
    r.strDateOn = day;
    r.strTimeOn = QStringLiteral("08:00");
    return r;
}

// Rows: 0 and 1 in group A (two days), 2 and 3 in group B (one day).
ChartTablePtr smallMonth()
{
    QList<ChartRecord> rows = {chart("M-100", "A ", "03/01"), chart("m-200", "A ", "03/02"),
                               chart("X-300", "B ", "03/01"), chart("x-301", "B ", "03/01")};
    rows[0].strFieldName = QStringLiteral("Ardmore");
    rows[1].strDescription = QStringLiteral("Run, \"north\"");
    rows[2].strGLCode = QStringLiteral("GL77");
    rows[2].strPoolName = QStringLiteral("Élan Pool");
    rows[3].strClientID = QStringLiteral("ZZTOP");  // not a searched field
    rows[3].strBatteryCode = QStringLiteral("BAT9");
    return ChartTable::fromRecords(rows);
}

QStringList keysOfKept(const ChartTree &tree, const std::vector<quint8> &kept)
{
    QStringList out;
    for (int n : tree.tableOrder()) {
        if (kept[size_t(n)])
            out << tree.key(n);
    }
    return out;
}

} // namespace

class TestFilter : public QObject
{
    Q_OBJECT
private slots:
    void matchingRows_data();
    void matchingRows();
    void narrowingMatchesAFreshSearch();
    void keptNodesDropEmptyGroupsAndDays();
    void rowsUnderANode();
    void boxFiltersTheTreeAndCounts();
    void escapeRestoresTreeAndSelection();
    void pickInFilteredTreeReachesTheViewersSelection();
    void findShortcutFocusesTheBox();
};

void TestFilter::matchingRows_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("rows");
    QTest::newRow("empty: all") << QString() << QList<int>{0, 1, 2, 3};
    QTest::newRow("blanks only: all") << QStringLiteral("  ") << QList<int>{0, 1, 2, 3};
    QTest::newRow("any case") << QStringLiteral("m-") << QList<int>{0, 1};
    QTest::newRow("upper typed") << QStringLiteral("X-3") << QList<int>{2, 3};
    QTest::newRow("field name") << QStringLiteral("ARDM") << QList<int>{0};
    QTest::newRow("description with quote") << QStringLiteral("\"north\"") << QList<int>{1};
    QTest::newRow("code") << QStringLiteral("gl77") << QList<int>{2};
    QTest::newRow("battery code") << QStringLiteral("bat9") << QList<int>{3};
    QTest::newRow("accented, other case") << QStringLiteral("élan") << QList<int>{2};
    QTest::newRow("client id is not searched") << QStringLiteral("zztop") << QList<int>{};
    QTest::newRow("no match across two fields") << QStringLiteral("300ardmore") << QList<int>{};
    QTest::newRow("line break") << QStringLiteral("a\nb") << QList<int>{};
    QTest::newRow("nothing") << QStringLiteral("qqq") << QList<int>{};
}

void TestFilter::matchingRows()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, rows);
    ChartFilter filter(smallMonth());
    const std::vector<int> &got = filter.setText(text);
    QCOMPARE(QList<int>(got.begin(), got.end()), rows);
}

// Typing one letter after another narrows; deleting widens again.
void TestFilter::narrowingMatchesAFreshSearch()
{
    const ChartTablePtr table = ChartTable::fromRecords(sampleCharts(3000, 2));
    ChartFilter typed(table);
    for (const QString &text : {QStringLiteral("m"), QStringLiteral("m0"), QStringLiteral("m00"),
                                QStringLiteral("m001"), QStringLiteral("m00"), QStringLiteral("run 2"),
                                QStringLiteral("run 25"), QStringLiteral("")}) {
        ChartFilter fresh(table);
        QCOMPARE(typed.setText(text), fresh.setText(text));
    }
    QCOMPARE(typed.matchCount(), 3000);
}

void TestFilter::keptNodesDropEmptyGroupsAndDays()
{
    const ChartTree tree = ChartTree::build(smallMonth(), 1);
    QCOMPARE(keysOfKept(tree, ChartTreeRows::keptNodes(tree, {1})), QStringList({"C0", "W0", "D1", "T1"}));
    QCOMPARE(keysOfKept(tree, ChartTreeRows::keptNodes(tree, {0, 3})),
             QStringList({"C0", "W0", "D0", "T0", "W2", "D2", "T3"}));
    QCOMPARE(keysOfKept(tree, ChartTreeRows::keptNodes(tree, {})), QStringList());
    QCOMPARE(keysOfKept(tree, ChartTreeRows::keptNodes(tree, {-1, 9})), QStringList());
}

void TestFilter::rowsUnderANode()
{
    const ChartTree tree = ChartTree::build(smallMonth(), 1);
    const auto span = [&](const QString &key) {
        for (int n = 0; n < tree.nodeCount(); ++n) {
            if (tree.key(n) == key) {
                const ChartTreeRows::Span s = ChartTreeRows::rowsUnder(tree, n);
                return QPair<int, int>(s.first, s.last);
            }
        }
        return QPair<int, int>(-9, -9);
    };
    QCOMPARE(span("C0"), qMakePair(0, 3));
    QCOMPARE(span("W0"), qMakePair(0, 1));
    QCOMPARE(span("W2"), qMakePair(2, 3));
    QCOMPARE(span("D1"), qMakePair(1, 1));
    QCOMPARE(span("T3"), qMakePair(3, 3));
    QCOMPARE(ChartTreeRows::rowsUnder(tree, 99).last, -1);
}

void TestFilter::boxFiltersTheTreeAndCounts()
{
    QWidget window;
    auto *view = new QTreeView(&window);
    auto *model = new ChartTreeModel(ChartTree::build(smallMonth(), 1), &window);
    view->setModel(model);
    TreeFilterBar bar(view, model, &window);
    QCOMPARE(bar.lblCount->text(), QStringLiteral("4 charts"));

    QSignalSpy filtered(&bar, &TreeFilterBar::filtered);
    QTest::keyClicks(bar.txtFilter, QStringLiteral("x-30"));
    QVERIFY(filtered.wait(2000));
    QCOMPARE(filtered.count(), 1);  // one filter run for the whole word
    QCOMPARE(bar.lblCount->text(), QStringLiteral("2 charts"));
    // Group A is gone; B with its one day and two charts stays, expanded.
    const QModelIndex root = view->model()->index(0, 0);
    QCOMPARE(view->model()->rowCount(root), 1);
    const QModelIndex groupB = view->model()->index(0, 0, root);
    QCOMPARE(groupB.data(ChartTreeModel::KeyRole).toString(), QStringLiteral("W2"));
    const QModelIndex day = view->model()->index(0, 0, groupB);
    QCOMPARE(view->model()->rowCount(day), 2);
    QVERIFY(view->isExpanded(day));

    bar.applyFilter(QStringLiteral("ardmore"));
    QCOMPARE(bar.lblCount->text(), QStringLiteral("1 chart"));
    bar.applyFilter(QStringLiteral("nothing like it"));
    QCOMPARE(bar.lblCount->text(), QStringLiteral("0 charts"));
    QCOMPARE(view->model()->rowCount(), 0);
    bar.clearFilter();
    QCOMPARE(view->model(), model);  // unfiltered, the view shows the tree itself
}

// The viewer listens to the view's own selection model; a chart picked in the
// filtered tree reaches it.
void TestFilter::pickInFilteredTreeReachesTheViewersSelection()
{
    QWidget window;
    auto *view = new QTreeView(&window);
    auto *model = new ChartTreeModel(ChartTree::build(smallMonth(), 1), &window);
    view->setModel(model);
    QItemSelectionModel *own = view->selectionModel();
    QSignalSpy picked(own, &QItemSelectionModel::selectionChanged);
    TreeFilterBar bar(view, model, &window);
    bar.applyFilter(QStringLiteral("x-301"));
    QVERIFY(view->isExpanded(view->model()->index(0, 0)));
    const QModelIndex day = view->model()->index(0, 0, view->model()->index(0, 0, view->model()->index(0, 0)));
    const QModelIndex leaf = view->model()->index(0, 0, day);
    QCOMPARE(leaf.data(ChartTreeModel::KeyRole).toString(), QStringLiteral("T3"));
    view->selectionModel()->setCurrentIndex(leaf, QItemSelectionModel::ClearAndSelect);
    QCOMPARE(picked.count(), 1);
    QCOMPARE(own->selectedIndexes().value(0).data(ChartTreeModel::KeyRole).toString(), QStringLiteral("T3"));
    bar.clearFilter();
    QCOMPARE(view->selectionModel(), own);
    QCOMPARE(view->currentIndex().data(ChartTreeModel::KeyRole).toString(), QStringLiteral("T3"));
}

void TestFilter::escapeRestoresTreeAndSelection()
{
    QWidget window;
    auto *view = new QTreeView(&window);
    auto *model = new ChartTreeModel(ChartTree::build(smallMonth(), 1), &window);
    view->setModel(model);
    TreeFilterBar bar(view, model, &window);
    const auto viewIndexOf = [&](const QString &key) {
        for (int n = 0; n < model->tree().nodeCount(); ++n) {
            if (model->tree().key(n) == key)
                return bar.viewIndex(model->indexOfNode(n));
        }
        return QModelIndex();
    };
    view->expand(viewIndexOf("C0"));
    view->selectionModel()->setCurrentIndex(viewIndexOf("T1"), QItemSelectionModel::ClearAndSelect);

    // The selected chart is filtered out, then the filter is cleared with Escape.
    QSignalSpy selectionChanges(view->selectionModel(), &QItemSelectionModel::selectionChanged);
    bar.applyFilter(QStringLiteral("x-3"));
    QVERIFY(!viewIndexOf("T1").isValid());
    bar.txtFilter->setFocus();
    QTest::keyClick(bar.txtFilter, Qt::Key_Escape);
    QCOMPARE(bar.txtFilter->text(), QString());
    QCOMPARE(bar.lblCount->text(), QStringLiteral("4 charts"));
    QCOMPARE(view->model()->rowCount(view->model()->index(0, 0)), 2);
    const QModelIndexList selected = view->selectionModel()->selectedIndexes();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().data(ChartTreeModel::KeyRole).toString(), QStringLiteral("T1"));
    QCOMPARE(selectionChanges.count(), 0);  // the viewer does not show the chart afresh
    QVERIFY(view->isExpanded(viewIndexOf("C0")));
    QVERIFY(!view->isExpanded(viewIndexOf("W2")));
}

void TestFilter::findShortcutFocusesTheBox()
{
    QWidget window;
    auto *view = new QTreeView(&window);
    auto *model = new ChartTreeModel(ChartTree::build(smallMonth(), 1), &window);
    view->setModel(model);
    auto *bar = new TreeFilterBar(view, model, &window);
    bar->addFindShortcut(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    view->setFocus();
    QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(bar->txtFilter->hasFocus());
}

QTEST_MAIN(TestFilter)
#include "tst_filter.moc"
