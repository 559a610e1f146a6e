#pragma once
// Serves a ChartTree to a tree view. Each model index carries its node number;
// there is no item object per node, and texts are read from the chart table only
// when the view asks for them. Labels cannot be edited. A node shows at most
// TextFit::kMaxShownChars of its text, and so does its tooltip (as plain text).
#include "tree/ChartTree.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <functional>

class ChartTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Role {
        KeyRole = Qt::UserRole + 1,  // the node key, for example "D17" (QString)
        RowRole,                     // the first table row the node covers (int)
        PictureRole,                 // the node's picture number, 1 to 6 (int)
    };

    explicit ChartTreeModel(QObject *parent = nullptr);
    explicit ChartTreeModel(ChartTree tree, QObject *parent = nullptr);

    // Replaces the tree (a model reset).
    void setTree(ChartTree tree);
    const ChartTree &tree() const { return m_tree; }

    // The index of the root node (invalid for an empty tree).
    QModelIndex rootIndex() const;
    // The index of a node by its number.
    QModelIndex indexOfNode(int node) const;
    // The node number behind an index; -1 for an invalid index.
    static int nodeOf(const QModelIndex &index);

    // An optional source of more for a node: for Qt::ToolTipRole lines added
    // below the node's text, for Qt::DecorationRole a picture shown in place of
    // the node's own. An invalid value adds nothing.
    using NodeExtras = std::function<QVariant(int node, int role)>;
    void setNodeExtras(NodeExtras extras) { m_extras = std::move(extras); }

    // The picture for a node picture number (1 to 6), 16 x 16.
    static QIcon picture(int number);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    ChartTree m_tree;
    NodeExtras m_extras;
};
