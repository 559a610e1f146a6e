/*
 * Finds viewer tree nodes by key through the tree model, and drives the tree view with QTest mouse
 * events on its viewport, aimed at the centre of each node's visual rectangle.
 */
#include "support/TreeClicks.h"

#include "tree/ChartTreeModel.h"
#include "viewer/frmViewer.h"

#include <QTreeView>
#include <QtTest>

QModelIndex nodeByKey(const frmViewer &v, const QString &key)
{
    const ChartTree &tree = v.treeModel()->tree();
    // A linear scan over the node numbers; the first node whose key matches wins.
    for (int i = 0; i < tree.nodeCount(); ++i) {
        if (tree.key(i) == key)
            return v.treeModel()->indexOfNode(i);
    }
    return {};
}

void clickNode(frmViewer &v, const QModelIndex &index)
{
    v.treTree->scrollTo(index);
    const QRect r = v.treTree->visualRect(index);
    // A failed QVERIFY returns from this helper only, so the caller goes on after the test has
    // been marked failed.
    QVERIFY(r.isValid());
    QTest::mouseClick(v.treTree->viewport(), Qt::LeftButton, {}, r.center());
}

void clickNode(frmViewer &v, const QString &key)
{
    const QModelIndex index = nodeByKey(v, key);
    v.treTree->expandAll();
    clickNode(v, index);
}

void doubleClickNode(frmViewer &v, const QModelIndex &index)
{
    QWidget *viewport = v.treTree->viewport();
    const QPoint at = v.treTree->visualRect(index).center();
    // Press and release come before the double click, so that the view sees a first click just as
    // it would from a real double click.
    QTest::mousePress(viewport, Qt::LeftButton, {}, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
}
