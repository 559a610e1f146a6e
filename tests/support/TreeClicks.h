#pragma once
// Finding and clicking the nodes of a viewer's tree as a user would: by the
// node's key (ChartTree::key), with real mouse events on the tree's viewport.
#include <QModelIndex>
#include <QString>

class frmViewer;

// The tree model's index of the node with key, invalid when there is none.
QModelIndex nodeByKey(const frmViewer &v, const QString &key);
// A click on the node at index of the tree's own model (scrolled into view
// first); fails the test when the node has no place on screen.
void clickNode(frmViewer &v, const QModelIndex &index);
// A click on the node with key, every node expanded first.
void clickNode(frmViewer &v, const QString &key);
// What the window system delivers for a double click: press, release, double
// click, release.
void doubleClickNode(frmViewer &v, const QModelIndex &index);
