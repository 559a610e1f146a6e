// Find and filter in the chart tree: which charts match, which nodes stay, and
// the find box over a real tree view.
#include "SampleCharts.h"
#include "data/DataLoader.h"
#include "data/TableExport.h"
#include "support/RecordBuilder.h"
#include "tree/ChartFilter.h"
#include "tree/ChartFilterModel.h"
#include "tree/ChartTreeAhead.h"
#include "tree/ChartTreeModel.h"
#include "viewer/TreeFilterBar.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTimer>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>
#include <algorithm>
#include <random>

namespace {

ChartRecord chart(const QString &meter, const QString &group, const QString &day)
{
    return RecordBuilder().meter(meter).group(group).day(day).time(QStringLiteral("08:00"));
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

// smallMonth with a "Willow Bend" in group A and a "Willow Creek" in group B.
ChartTablePtr willowMonth()
{
    QList<ChartRecord> rows = {chart("M-100", "A ", "03/01"), chart("m-200", "A ", "03/02"),
                               chart("X-300", "B ", "03/01"), chart("x-301", "B ", "03/01")};
    rows[1].strDescription = QStringLiteral("Willow Bend");
    rows[2].strWellID = QStringLiteral("WILLOW CREEK");
    return ChartTable::fromRecords(rows);
}

// The keys of the nodes a model shows, in tree order.
QStringList keysShown(const QAbstractItemModel &model, const QModelIndex &parent = {})
{
    QStringList out;
    for (int r = 0; r < model.rowCount(parent); ++r) {
        const QModelIndex child = model.index(r, 0, parent);
        out << child.data(ChartTreeModel::KeyRole).toString() << keysShown(model, child);
    }
    return out;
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

// The rows whose searched fields contain text, any case, looked at one by one.
QList<int> rowsContaining(const ChartTable &table, const QString &text)
{
    const QString needle = text.trimmed().toCaseFolded();
    QList<int> out;
    for (int r = 0; r < table.count(); ++r) {
        for (TextField f : ChartFilter::searchedFields()) {
            if (table.text(r, f).toCaseFolded().contains(needle)) {
                out << r;
                break;
            }
        }
    }
    return out;
}

QList<int> listOf(const std::vector<int> &rows)
{
    return QList<int>(rows.begin(), rows.end());
}

} // namespace

class TestFilter : public QObject
{
    Q_OBJECT
private slots:
    void matchingRows_data();
    void matchingRows();
    void narrowingMatchesAFreshSearch();
    void fieldsOfEveryLengthFolded();
    void searchWhileTheFoldRuns_data();
    void searchWhileTheFoldRuns();
    void monthReadUnsortedFindsTheSameRows();
    void keptNodesDropEmptyGroupsAndDays();
    void rowsUnderANode();
    void boxFiltersTheTreeAndCounts();
    void escapeRestoresTreeAndSelection();
    void pickInFilteredTreeReachesTheViewersSelection();
    void findShortcutFocusesTheBox();
    void foldedOnAWorkerMatchesFoldedAtOnce();
    void treeBuiltAheadIsHandedOnce();
    void modelShowsKeptNodesAndFollowsThem();
    void textSequenceUsesIndexesOfTheRightModel();
    void boxKeys_data();
    void boxKeys();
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
    QTest::newRow("empty month") << QStringLiteral("m-") << QList<int>{};
}

void TestFilter::matchingRows()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, rows);
    const bool empty = QByteArray(QTest::currentDataTag()) == "empty month";
    ChartFilter filter(empty ? ChartTable::fromRecords({}) : smallMonth());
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

// Fields of every length up to a few words, with a capital or a letter beyond
// ASCII at every place: the fold lowers them whatever word of the field they
// fall in.
void TestFilter::fieldsOfEveryLengthFolded()
{
    QList<ChartRecord> rows;
    for (int length = 1; length <= 20; ++length) {
        for (int at = 0; at < length; ++at) {
            for (const QString &odd : {QStringLiteral("Q"), QStringLiteral("\u00C9")}) {
                QString text(length, QLatin1Char('x'));
                text.replace(at, 1, odd);
                ChartRecord r = chart(QStringLiteral("M-%1").arg(rows.size()), QStringLiteral("A "), QStringLiteral("03/01"));
                r.strDescription = text;
                r.strGLCode = text.toUpper();
                rows << r;
            }
        }
    }
    const ChartTablePtr table = ChartTable::fromRecords(rows);
    ChartFilter filter(table);
    for (const QString &text : {QStringLiteral("q"), QStringLiteral("xq"), QStringLiteral("qx"), QStringLiteral("xxxxxxxq"),
                                QStringLiteral("qxxxxxxxx"), QStringLiteral("\u00E9"), QStringLiteral("x\u00E9x"),
                                QStringLiteral("XXXXXXXXXXXXXXXXXXX"), QStringLiteral("xxxxxxxxxxxxxxxxxxx\u00C9")}) {
        QCOMPARE(listOf(filter.setText(text)), rowsContaining(*table, text));
        QVERIFY2(filter.matchCount() > 0, qPrintable(text));
    }
}

// A search typed while the fold started with the load still runs (the month
// in several parts, the last one short) folds what is left itself and finds
// exactly the rows a search of the fields one by one finds; a second filter
// on the same table shares that fold.
void TestFilter::searchWhileTheFoldRuns_data()
{
    QTest::addColumn<int>("rows");
    QTest::newRow("one part") << ChartFilter::kPartRows;
    QTest::newRow("a row more") << ChartFilter::kPartRows + 1;
    QTest::newRow("several parts") << 5 * ChartFilter::kPartRows + 123;
}

void TestFilter::searchWhileTheFoldRuns()
{
    QFETCH(int, rows);
    QList<ChartRecord> records = sampleCharts(rows, 2);
    for (int r = 0; r < rows; r += 997)
        records[r].strPoolName = QStringLiteral("\u00C9lan Pool %1").arg(r);
    const ChartTablePtr table = ChartTable::fromRecords(records);
    const QStringList texts = {QStringLiteral("M000"), QStringLiteral("m0001"), QStringLiteral("\u00E9lan pool 99"),
                               QStringLiteral("run 12"), QStringLiteral("no such chart")};
    QList<QList<int>> expected;
    for (const QString &text : texts)
        expected << rowsContaining(*table, text);
    for (int round = 0; round < 3; ++round) {
        const ChartTablePtr loaded = ChartTable::fromRecords(records);
        ChartFilter::foldAhead(loaded);
        ChartFilter first(loaded);
        ChartFilter second(loaded);
        for (qsizetype i = 0; i < texts.size(); ++i) {
            QCOMPARE(listOf(first.setText(texts[i])), expected[i]);
            QCOMPARE(listOf(second.setText(texts[i])), expected[i]);
        }
        QVERIFY(first.memoryUsed() > 0);
    }
}

// A month read from a file written in no order: its rows are stored as read,
// and the table reaches them through its order. A search, before the rows'
// texts are joined and after, and one that narrows, finds in table order
// exactly the rows a search of the fields one by one finds.
void TestFilter::monthReadUnsortedFindsTheSameRows()
{
    QList<ChartRecord> records = sampleCharts(2 * ChartFilter::kPartRows + 500, 2);
    for (qsizetype r = 0; r < records.size(); r += 13)
        records[r].strGLCode = QStringLiteral("GL-%1").arg(r);
    for (qsizetype r = 0; r < records.size(); r += 1001)
        records[r].strPoolName = QStringLiteral("\u00C9lan Pool %1").arg(r);
    std::shuffle(records.begin(), records.end(), std::mt19937(18));
    const ChartTablePtr shuffled = ChartTable::fromRecords(records);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("month.csv"));
    std::vector<int> all(size_t(shuffled->count()));
    std::iota(all.begin(), all.end(), 0);
    QVERIFY(TableExport::writeFile(*shuffled, all, path).ok);
    DataLoader::LoadPlan plan;
    plan.keys = {{QStringLiteral("Meter ID"), false}};
    plan.groupColumns = {QStringLiteral("Meter ID")};
    const ChartTablePtr table = DataLoader::load(path, plan).table;
    QVERIFY(table);
    QCOMPARE(table->count(), int(records.size()));
    QVERIFY(!table->storedInTableOrder());

    const QStringList texts = {QStringLiteral("M0001"), QStringLiteral("gl-13"), QStringLiteral("\u00E9lan pool 3"),
                               QStringLiteral("run 12"), QStringLiteral("e"), QStringLiteral("no such chart")};
    QList<QList<int>> expected;
    for (const QString &text : texts)
        expected << rowsContaining(*table, text);
    QVERIFY(expected.first().size() > 10 && expected[4].size() > table->count() / 2);
    ChartFilter::foldAhead(table);
    ChartFilter filter(table);
    for (qsizetype i = 0; i < texts.size(); ++i)
        QCOMPARE(listOf(filter.setText(texts[i])), expected[i]);
    // The rows repeat their meter's texts (each row's fields fold to 60 bytes
    // or more): joined, they take far less room.
    QTRY_VERIFY_WITH_TIMEOUT(filter.memoryUsed() < size_t(table->count()) * 30, 30000);
    for (qsizetype i = texts.size() - 1; i >= 0; --i)
        QCOMPARE(listOf(filter.setText(texts[i])), expected[i]);
    for (const QString &text : {QStringLiteral("m"), QStringLiteral("m0"), QStringLiteral("m00"),
                                QStringLiteral("m001"), QStringLiteral("m0012")}) {
        ChartFilter fresh(table);
        QCOMPARE(filter.setText(text), fresh.setText(text));
        QCOMPARE(listOf(filter.rows()), rowsContaining(*table, text));
    }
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

// The fold made on a worker, by a filter or ahead of any (as the load does),
// gives the results of one made by the first search; a filter dropped while
// its worker folds leaves nothing behind.
void TestFilter::foldedOnAWorkerMatchesFoldedAtOnce()
{
    const ChartTablePtr table = ChartTable::fromRecords(sampleCharts(20000, 2));
    const ChartTablePtr loaded = ChartTable::fromRecords(sampleCharts(20000, 2));
    ChartFilter::foldAhead(loaded);
    ChartFilter::foldAhead(loaded);  // once only
    for (int i = 0; i < 4; ++i) {
        ChartFilter dropped(table);
        dropped.foldInBackground();
    }
    ChartFilter background(table);
    background.foldInBackground();
    background.foldInBackground();  // once only
    // The same charts in a table of their own, folded by its first search.
    const ChartTablePtr same = ChartTable::fromRecords(sampleCharts(20000, 2));
    for (const QString &text : {QStringLiteral("m00"), QStringLiteral("m001"), QStringLiteral("run 2"),
                                QStringLiteral("no such chart")}) {
        ChartFilter atOnce(same);
        ChartFilter ahead(loaded);
        QCOMPARE(background.setText(text), atOnce.setText(text));
        QCOMPARE(ahead.setText(text), atOnce.rows());
    }
    QVERIFY(background.memoryUsed() > 0);

    // Folded in parts on several threads, joined: the same texts, numbered
    // alike, and the same text for each row. One row in `own` has a code of
    // its own, the others share their meter's text: one in ten leaves few
    // texts, each kept once; one in two leaves each row its own.
    for (const int own : {10, 2}) {
        QList<ChartRecord> records = sampleCharts(120000, 2);
        for (qsizetype r = 0; r < records.size(); r += own)
            records[r].strGLCode = QStringLiteral("GL%1").arg(r);
        const ChartTablePtr large = ChartTable::fromRecords(records);
        const ChartFilter::Folded one = ChartFilter::foldTable(*large);
        const ChartFilter::Folded three = ChartFilter::foldTable(*large, 3);
        QCOMPARE(three.parts.size(), one.parts.size());
        QVERIFY(one.parts.size() >= 2);
        QCOMPARE(one.rowText.size(), size_t(large->count()));
        QVERIFY(std::equal(one.rowText.begin(), one.rowText.end(), three.rowText.begin()));
        QCOMPARE(one.rowText[1] == one.rowText[3], own == 10);  // the same meter, no code of their own
        QVERIFY(one.rowText[0] != one.rowText[own]);
        for (size_t p = 0; p < one.parts.size(); ++p) {
            const auto text = [](const ChartFilter::Part &part) {
                return QByteArrayView(part.text.data(), qsizetype(part.text.size()));
            };
            QCOMPARE(text(three.parts[p]), text(one.parts[p]));
            QVERIFY(three.parts[p].rowStart == one.parts[p].rowStart);
        }
        QVERIFY(one.byteCount == three.byteCount);
    }
}

// The tree the load built ahead goes to the first viewer of the same table and
// key count; any other asks get a tree built there and then, the same shape.
void TestFilter::treeBuiltAheadIsHandedOnce()
{
    const ChartTablePtr table = ChartTable::fromRecords(sampleCharts(500, 2));
    const ChartTablePtr other = ChartTable::fromRecords(sampleCharts(500, 2));
    const std::vector<int> order = ChartTree::build(table, 2).tableOrder();
    ChartTreeAhead::build(table, 2);
    QVERIFY(ChartTreeAhead::take(other, 2).table() == other);
    const ChartTree wrongKeys = ChartTreeAhead::take(table, 1);
    QCOMPARE(wrongKeys.keyCount(), 1);
    const ChartTree ahead = ChartTreeAhead::take(table, 2);
    QVERIFY(ahead.table() == table);
    QCOMPARE(ahead.tableOrder(), order);
    const ChartTree again = ChartTreeAhead::take(table, 2);  // built anew
    QCOMPARE(again.tableOrder(), order);
}

// The filter model checked by Qt's model tester through texts that narrow, widen
// and empty the tree; it shows exactly the kept nodes, and a persistent index
// follows its node while it shows.
void TestFilter::modelShowsKeptNodesAndFollowsThem()
{
    ChartTreeModel model(ChartTree::build(smallMonth(), 1));
    ChartFilterModel filter(&model);
    QAbstractItemModelTester tester(&filter, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const ChartTree &tree = model.tree();
    QCOMPARE(keysShown(filter), keysShown(model));
    const QPersistentModelIndex t3 = filter.mapFromSource(model.indexOfNode(tree.nodeCount() - 1));
    QCOMPARE(t3.data(ChartTreeModel::KeyRole).toString(), QStringLiteral("T3"));
    const QList<QPair<QString, QStringList>> steps = {
        {QStringLiteral("x-3"), {"C0", "W2", "D2", "T2", "T3"}},
        {QStringLiteral("x-301"), {"C0", "W2", "D2", "T3"}},
        {QStringLiteral("0"), {"C0", "W0", "D0", "T0", "D1", "T1", "W2", "D2", "T2", "T3"}},
        {QStringLiteral("m-"), {"C0", "W0", "D0", "T0", "D1", "T1"}},
        {QStringLiteral("x-301"), {"C0", "W2", "D2", "T3"}},
        {QStringLiteral("qqq"), {}},
    };
    bool dropped = false;  // a persistent index whose node went stays invalid
    for (const auto &[text, keys] : steps) {
        filter.setFilterText(text);
        QCOMPARE(keysShown(filter), keys);
        dropped = dropped || !keys.contains(QStringLiteral("T3"));
        QCOMPARE(t3.isValid(), !dropped);
        if (t3.isValid()) {
            QCOMPARE(t3.data(ChartTreeModel::KeyRole).toString(), QStringLiteral("T3"));
            QCOMPARE(filter.mapToSource(t3), model.indexOfNode(tree.nodeCount() - 1));
        }
    }
    // An index of the tree model is not one of the filter's.
    QVERIFY(!filter.mapToSource(model.rootIndex()).isValid());
    filter.setFilterText(QString());
    QCOMPARE(keysShown(filter), keysShown(model));
}

// "willow", "willow bend", "", ".*" with a chart picked: every index handed
// between the view, its selection and the two models belongs to the right one
// (Qt warns otherwise).
void TestFilter::textSequenceUsesIndexesOfTheRightModel()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    QWidget window;
    auto *view = new QTreeView(&window);
    auto *model = new ChartTreeModel(ChartTree::build(willowMonth(), 1), &window);
    view->setModel(model);
    QItemSelectionModel *own = view->selectionModel();
    TreeFilterBar bar(view, model, &window);
    QAbstractItemModelTester tester(bar.filterModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    bar.txtFilter->setFocus();
    QSignalSpy filtered(&bar, &TreeFilterBar::filtered);

    const auto typeText = [&](const QString &text) {
        bar.txtFilter->selectAll();
        const qsizetype before = filtered.size();
        if (text.isEmpty())
            QTest::keyClick(bar.txtFilter, Qt::Key_Backspace);  // filters at once
        else
            QTest::keyClicks(bar.txtFilter, text);
        QTRY_VERIFY(filtered.size() > before);
    };
    typeText(QStringLiteral("willow"));
    QCOMPARE(bar.lblCount->text(), QStringLiteral("2 charts"));
    QTest::keyClick(bar.txtFilter, Qt::Key_Down);  // picks T1, the first found
    QCOMPARE(own->currentIndex().data(ChartTreeModel::KeyRole).toString(), QStringLiteral("T1"));
    bar.txtFilter->setFocus();
    typeText(QStringLiteral("willow bend"));
    QCOMPARE(bar.lblCount->text(), QStringLiteral("1 chart"));
    typeText(QString());
    QCOMPARE(view->model(), model);
    QCOMPARE(view->selectionModel(), own);
    typeText(QStringLiteral(".*"));  // plain text, not a pattern
    QCOMPARE(bar.lblCount->text(), QStringLiteral("0 charts"));
    QCOMPARE(own->currentIndex().data(ChartTreeModel::KeyRole).toString(), QStringLiteral("T1"));
    bar.clearFilter();
    QCOMPARE(view->currentIndex().data(ChartTreeModel::KeyRole).toString(), QStringLiteral("T1"));
}

// Keys in the find box: Escape empties it and hands the focus to the tree; Enter
// and Down go to the first chart found, at once, even within the box's pause.
void TestFilter::boxKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("current");  // the tree's current node after the key
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("treeHasFocus");
    QTest::newRow("Escape") << int(Qt::Key_Escape) << QStringLiteral("x-3") << QStringLiteral("T1")
                            << QString() << true;
    QTest::newRow("Enter") << int(Qt::Key_Return) << QStringLiteral("x-3") << QStringLiteral("T2")
                           << QStringLiteral("x-3") << true;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << QStringLiteral("willow") << QStringLiteral("T1")
                                  << QStringLiteral("willow") << true;
    QTest::newRow("Down") << int(Qt::Key_Down) << QStringLiteral("creek") << QStringLiteral("T2")
                          << QStringLiteral("creek") << true;
    QTest::newRow("Enter, nothing found") << int(Qt::Key_Return) << QStringLiteral("qqq") << QString()
                                          << QStringLiteral("qqq") << false;
}

void TestFilter::boxKeys()
{
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(QString, current);
    QFETCH(QString, box);
    QFETCH(bool, treeHasFocus);
    QWidget window;
    auto *view = new QTreeView(&window);
    auto *model = new ChartTreeModel(ChartTree::build(willowMonth(), 1), &window);
    view->setModel(model);
    auto *bar = new TreeFilterBar(view, model, &window);
    view->move(0, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    view->expandAll();
    view->setCurrentIndex(model->indexOfNode(model->tree().nodeCount() - 3));  // T1
    bar->txtFilter->setFocus();
    QTest::keyClicks(bar->txtFilter, text);  // the key comes within the pause
    QTest::keyClick(bar->txtFilter, Qt::Key(key));
    QCOMPARE(bar->txtFilter->text(), box);
    QCOMPARE(view->currentIndex().data(ChartTreeModel::KeyRole).toString(), current);
    QCOMPARE(view->hasFocus(), treeHasFocus);
    QCOMPARE(bar->txtFilter->hasFocus(), !treeHasFocus);
}

QTEST_MAIN(TestFilter)
#include "tst_filter.moc"
