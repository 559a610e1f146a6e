// The chart tree builder and the item model that serves it.
#include "SampleCharts.h"
#include "support/RecordBuilder.h"
#include "tree/ChartTree.h"
#include "tree/ChartTreeModel.h"

#include <QAbstractItemModelTester>
#include <QtTest>

// Lets a shared table pointer serve as a QTest data column.
Q_DECLARE_METATYPE(ChartTablePtr)

namespace {

// One chart: group values (already with their trailing blank), day, time, file.
ChartRecord chart(const QStringList &groups, const QString &day, const QString &time = QStringLiteral("08:00"),
                  const QString &file = QStringLiteral("c.tif"), const QString &client = QStringLiteral("ACME"))
{
    return RecordBuilder().client(client).day(day).time(time).file(file).groups(groups);
}

// Every node as "key<parentKey picture 'text'", in table order.
QStringList describe(const ChartTree &tree)
{
    // A count mismatch is returned as the single entry, so the comparison fails with one readable
    // line instead of a partial list.
    QStringList out;
    const std::vector<int> order = tree.tableOrder();
    if (int(order.size()) != tree.nodeCount())
        return {QStringLiteral("node count %1, listed %2").arg(tree.nodeCount()).arg(order.size())};
    for (const int i : order) {
        const int p = tree.parent(i);
        // The root has no parent and prints an empty parent key, as in "C0< 1 'ACME'".
        out << QStringLiteral("%1<%2 %3 '%4'")
                   .arg(tree.key(i), p < 0 ? QString() : tree.key(p))
                   .arg(tree.picture(i))
                   .arg(tree.text(i));
    }
    return out;
}

} // namespace

class tst_ChartTree : public QObject
{
    Q_OBJECT
private slots:
    void build_data();
    void build();
    void leafPicture_data();
    void leafPicture();
    void keyCountOutOfRange_data();
    void keyCountOutOfRange();
    void rowFromKey_data();
    void rowFromKey();
    void modelServesTheTree_data();
    void modelServesTheTree();
    void modelRefusesEdits();
};

// A key is a letter for the level, followed by the table row of the node's first chart. The
// letters are C for the root, W to Z for the grouping levels, D for a day and T for a chart.
// Pictures are 1 for the root, 2 for groups, 4 for days and 5 for charts. In these rows
// rootExpanded is true exactly when the root has more than one W child.
void tst_ChartTree::build_data()
{
    QTest::addColumn<ChartTablePtr>("table");
    QTest::addColumn<int>("keyCount");
    QTest::addColumn<QStringList>("nodes");
    QTest::addColumn<bool>("rootExpanded");

    const QStringList one = {QStringLiteral("A "), QStringLiteral("B "), QStringLiteral("C "), QStringLiteral("D ")};
    // One record is reused for every key count: each extra key adds one group level, X, Y and then
    // Z, between W0 and the day.
    const ChartTablePtr single = ChartTable::fromRecords({chart(one, QStringLiteral("2024-03-01"))});
    QTest::newRow("one row, one key") << single << 1
        << QStringList{"C0< 1 'ACME'", "W0<C0 2 'A '", "D0<W0 4 '2024-03-01'", "T0<D0 5 '08:00'"} << false;
    QTest::newRow("one row, two keys") << single << 2
        << QStringList{"C0< 1 'ACME'", "W0<C0 2 'A '", "X0<W0 2 'B '", "D0<X0 4 '2024-03-01'",
                       "T0<D0 5 '08:00'"} << false;
    QTest::newRow("one row, three keys") << single << 3
        << QStringList{"C0< 1 'ACME'", "W0<C0 2 'A '", "X0<W0 2 'B '", "Y0<X0 2 'C '",
                       "D0<Y0 4 '2024-03-01'", "T0<D0 5 '08:00'"} << false;
    QTest::newRow("one row, four keys") << single << 4
        << QStringList{"C0< 1 'ACME'", "W0<C0 2 'A '", "X0<W0 2 'B '", "Y0<X0 2 'C '", "Z0<Y0 2 'D '",
                       "D0<Z0 4 '2024-03-01'", "T0<D0 5 '08:00'"} << false;

    // A/B day 1, A/C day 1, A/C day 2.
    QTest::newRow("second key and day change") << ChartTable::fromRecords({
        chart({"A ", "B "}, "day1", "t0"), chart({"A ", "C "}, "day1", "t1"), chart({"A ", "C "}, "day2", "t2")})
        << 2
        << QStringList{"C0< 1 'ACME'", "W0<C0 2 'A '", "X0<W0 2 'B '", "D0<X0 4 'day1'", "T0<D0 5 't0'",
                       "X1<W0 2 'C '", "D1<X1 4 'day1'", "T1<D1 5 't1'", "D2<X1 4 'day2'", "T2<D2 5 't2'"}
        << false;

    // A change at the first key opens new groups below it even where the lower
    // values and the day stay the same; charts of one day share their day node.
    QTest::newRow("change at a higher level restarts the lower ones") << ChartTable::fromRecords({
        chart({"A ", "P "}, "day1", "t0"), chart({"A ", "P "}, "day1", "t1"), chart({"B ", "P "}, "day1", "t2")})
        << 2
        << QStringList{"C0< 1 'ACME'", "W0<C0 2 'A '", "X0<W0 2 'P '", "D0<X0 4 'day1'", "T0<D0 5 't0'",
                       "T1<D0 5 't1'", "W2<C0 2 'B '", "X2<W2 2 'P '", "D2<X2 4 'day1'", "T2<D2 5 't2'"}
        << true;

    // Values that differ only in letter case are different groups, and equal
    // values that are not adjacent make separate siblings with the same text.
    QTest::newRow("letter case and interleaved values") << ChartTable::fromRecords({
        chart({"abc "}, "day1", "t0"), chart({"ABC "}, "day1", "t1"), chart({"abc "}, "day1", "t2")})
        << 1
        << QStringList{"C0< 1 'ACME'", "W0<C0 2 'abc '", "D0<W0 4 'day1'", "T0<D0 5 't0'",
                       "W1<C0 2 'ABC '", "D1<W1 4 'day1'", "T1<D1 5 't1'",
                       "W2<C0 2 'abc '", "D2<W2 4 'day1'", "T2<D2 5 't2'"}
        << true;

    // The trailing blank counts, and so does an empty value.
    QTest::newRow("blank and empty values") << ChartTable::fromRecords({
        chart({"A "}, "d", "t0"), chart({"A"}, "d", "t1"), chart({""}, "d", "t2")})
        << 1
        << QStringList{"C0< 1 'ACME'", "W0<C0 2 'A '", "D0<W0 4 'd'", "T0<D0 5 't0'",
                       "W1<C0 2 'A'", "D1<W1 4 'd'", "T1<D1 5 't1'",
                       "W2<C0 2 ''", "D2<W2 4 'd'", "T2<D2 5 't2'"}
        << true;

    // Other clients go under the one root, which is named after row 0.
    QTest::newRow("one root for every client") << ChartTable::fromRecords({
        chart({"A "}, "d1", "t0", "a.tif", "ONE"), chart({"A "}, "d1", "t1", "b.tif", "TWO"),
        chart({"A "}, "D1", "t2", "c.tif", "TWO")})
        << 1
        << QStringList{"C0< 1 'ONE'", "W0<C0 2 'A '", "D0<W0 4 'd1'", "T0<D0 5 't0'", "T1<D0 5 't1'",
                       "D2<W0 4 'D1'", "T2<D2 5 't2'"}
        << false;
}

// Compares the whole node listing, so any extra, missing or reordered node fails the row. Days
// compare with letter case: in the client row, "D1" after "d1" opens D2, while the client change
// from ONE to TWO alone opens nothing.
void tst_ChartTree::build()
{
    QFETCH(ChartTablePtr, table);
    QFETCH(int, keyCount);
    QFETCH(QStringList, nodes);
    QFETCH(bool, rootExpanded);

    const ChartTree tree = ChartTree::build(table, keyCount);
    QCOMPARE(describe(tree), nodes);
    QCOMPARE(tree.rootExpanded(), rootExpanded);
}

// Picture 6 marks exactly the name N/A or any name starting with Lost, even Lost with nothing
// after, and both checks are case-sensitive. Every other name, the empty one included, gets 5.
void tst_ChartTree::leafPicture_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("picture");
    QTest::newRow("N/A") << "N/A" << 6;
    QTest::newRow("Lost...") << "Lost0042.tif" << 6;
    QTest::newRow("Lost alone") << "Lost" << 6;
    QTest::newRow("LOST...") << "LOST0042.tif" << 5;
    QTest::newRow("n/a") << "n/a" << 5;
    QTest::newRow("empty") << "" << 5;
    QTest::newRow("N/A with more") << "N/A.tif" << 5;
    QTest::newRow("Los") << "Los" << 5;
    QTest::newRow("ordinary") << "C0000042.tif" << 5;
}

void tst_ChartTree::leafPicture()
{
    QFETCH(QString, fileName);
    QFETCH(int, picture);
    // Both charts share group and day, so the second becomes the sibling leaf T1 and comes last in
    // table order, just after T0.
    const ChartTree tree = ChartTree::build(
        ChartTable::fromRecords({chart({"A "}, "d", "t0", "a.tif"), chart({"A "}, "d", "t1", fileName)}), 1);
    const std::vector<int> order = tree.tableOrder();
    QCOMPARE(tree.key(order.back()), QStringLiteral("T1"));
    QCOMPARE(tree.picture(order.back()), picture);
    QCOMPARE(tree.key(order.at(order.size() - 2)), QStringLiteral("T0"));
    QCOMPARE(tree.picture(order.at(order.size() - 2)), 5);  // the neighbour is not affected
}

void tst_ChartTree::keyCountOutOfRange_data()
{
    QTest::addColumn<int>("keyCount");
    QTest::newRow("0") << 0;
    QTest::newRow("5") << 5;
    QTest::newRow("-1") << -1;
}

// Only key counts 1 to 4 build a tree. Outside that range, as with an empty or null table, the
// tree is empty and the root is not expanded. The model then has no rows and no valid root index.
void tst_ChartTree::keyCountOutOfRange()
{
    QFETCH(int, keyCount);
    const ChartTree tree = ChartTree::build(ChartTable::fromRecords(sampleCharts(10, 4)), keyCount);
    QVERIFY(tree.isEmpty());
    QVERIFY(!tree.rootExpanded());
    ChartTreeModel model(tree);
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!model.rootIndex().isValid());

    // An empty table builds nothing either.
    QVERIFY(ChartTree::build(std::make_shared<const ChartTable>(), 2).isEmpty());
    QVERIFY(ChartTree::build(nullptr, 2).isEmpty());
}

// A key is one leading letter followed by at least one decimal digit, and the row must fit in an
// int. A sign, trailing characters, bare digits or anything else gives -1.
void tst_ChartTree::rowFromKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("row");
    QTest::newRow("root") << "C0" << 0;
    QTest::newRow("leaf") << "T18" << 18;
    // Rows are not limited to 16 bits.
    QTest::newRow("past 16 bits") << "D1000000" << 1000000;
    QTest::newRow("largest") << "T2147483647" << 2147483647;
    QTest::newRow("too large") << "T2147483648" << -1;
    QTest::newRow("letter only") << "T" << -1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("sign") << "T-1" << -1;
    QTest::newRow("trailing garbage") << "T1x" << -1;
    QTest::newRow("no letter") << "17" << -1;
}

void tst_ChartTree::rowFromKey()
{
    QFETCH(QString, key);
    QFETCH(int, row);
    QCOMPARE(ChartTree::rowFromKey(key), row);
}

void tst_ChartTree::modelServesTheTree_data()
{
    QTest::addColumn<int>("keyCount");
    for (int k = 1; k <= 4; ++k)
        QTest::newRow(qPrintable(QStringLiteral("%1 keys").arg(k))) << k;
}

// Walking the model depth-first from its root visits the nodes in table order,
// with the keys, texts, pictures and parents of the tree.
void tst_ChartTree::modelServesTheTree()
{
    QFETCH(int, keyCount);
    // The 400 charts span four batteries and 40 meters, so every key count yields several groups
    // at each level.
    const ChartTablePtr table = ChartTable::fromRecords(sampleCharts(400, keyCount));
    const ChartTree tree = ChartTree::build(table, keyCount);
    ChartTreeModel model;
    // The tester is attached before setTree so that it also checks the reset signals. Its failures
    // go through QTest, hence the currentTestFailed checks.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setTree(tree);
    QVERIFY(!QTest::currentTestFailed());

    QCOMPARE(model.rowCount(), 1);
    const std::vector<int> order = tree.tableOrder();
    QCOMPARE(int(order.size()), tree.nodeCount());
    // This is a depth-first walk. Children are pushed last row first, so row 0 pops next and the
    // pop order is a pre-order, which must match tableOrder node for node.
    QList<QModelIndex> stack{model.index(0, 0)};
    size_t visited = 0;
    int previousRow = 0;
    while (!stack.isEmpty()) {
        const QModelIndex idx = stack.takeLast();
        QVERIFY(visited < order.size());
        const int node = order[visited++];
        QCOMPARE(ChartTreeModel::nodeOf(idx), node);
        // Table order: rows never go back, and a node comes before those under it.
        QVERIFY(tree.firstRow(node) >= previousRow);
        previousRow = tree.firstRow(node);
        QCOMPARE(idx.data(ChartTreeModel::KeyRole).toString(), tree.key(node));
        QCOMPARE(idx.data(Qt::DisplayRole).toString(), tree.text(node));
        QCOMPARE(idx.data(ChartTreeModel::PictureRole).toInt(), tree.picture(node));
        QCOMPARE(idx.data(ChartTreeModel::RowRole).toInt(), tree.firstRow(node));
        // Each node must carry an icon for its picture.
        QVERIFY(!idx.data(Qt::DecorationRole).value<QIcon>().isNull());
        // For the root, the invalid parent index must map to the same value that tree.parent gives
        // the root.
        QCOMPARE(ChartTreeModel::nodeOf(idx.parent()), tree.parent(node));
        // indexOfNode must be the inverse of nodeOf.
        QCOMPARE(model.indexOfNode(node), idx);
        for (int r = model.rowCount(idx) - 1; r >= 0; --r)
            stack.append(model.index(r, 0, idx));
    }
    QCOMPARE(visited, order.size());
    // Each chart is a leaf of its own, one per row, in row order.
    QList<int> leafRows;
    for (const int node : order) {
        if (tree.isLeaf(node))
            leafRows.append(tree.firstRow(node));
    }
    // The leaf rows must be exactly 0 to count minus 1, one leaf per chart.
    QCOMPARE(leafRows.size(), table->count());
    for (int r = 0; r < leafRows.size(); ++r)
        QCOMPARE(leafRows.at(r), r);

    // A rebuild replaces the tree in one reset.
    model.setTree(ChartTree::build(ChartTable::fromRecords(sampleCharts(30, 1)), 1));
    // The tester has watched since before the first setTree, so it reports any inconsistency in
    // this second reset.
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(model.rowCount(), 1);
}

void tst_ChartTree::modelRefusesEdits()
{
    ChartTreeModel model(ChartTree::build(ChartTable::fromRecords(sampleCharts(5, 1)), 1));
    // The node with the highest number is taken as a leaf. Neither it nor the root may be
    // editable, and setData must fail without changing the text.
    const QModelIndex leaf = model.indexOfNode(model.tree().nodeCount() - 1);
    QVERIFY(!(model.flags(leaf) & Qt::ItemIsEditable));
    QVERIFY(!(model.flags(model.rootIndex()) & Qt::ItemIsEditable));
    const QString before = leaf.data().toString();
    QVERIFY(!model.setData(leaf, QStringLiteral("changed")));
    QCOMPARE(leaf.data().toString(), before);
}

QTEST_MAIN(tst_ChartTree)
#include "tst_charttree.moc"
