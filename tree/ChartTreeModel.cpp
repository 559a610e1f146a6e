/*
 * Presents a ChartTree to Qt views as a one-column tree whose single top-level row is the root
 * node. Each index carries its node number as internal id and its row is the node's position among
 * its siblings, so index, parent and rowCount are lookups in the tree. data reads texts and
 * pictures from the tree, and the optional m_extras callback can add to the tooltip or replace the
 * picture. setTree swaps the whole tree inside a model reset.
 */
#include "tree/ChartTreeModel.h"

#include "tree/TextFit.h"

#include <QPixmap>

#include <array>

ChartTreeModel::ChartTreeModel(QObject *parent) : QAbstractItemModel(parent) {}

ChartTreeModel::ChartTreeModel(ChartTree tree, QObject *parent)
    : QAbstractItemModel(parent), m_tree(std::move(tree))
{
}

void ChartTreeModel::setTree(ChartTree tree)
{
    // The reset makes views drop every index, whose internal ids are node numbers of the old tree.
    beginResetModel();
    m_tree = std::move(tree);
    endResetModel();
}

// Rendered once from the drawings. The selected state gets the very same
// pixmaps, so a selected node keeps its picture untinted.
QIcon ChartTreeModel::picture(int number)
{
    // The numbers are those of ChartTree::Picture, 1 to 6; the cache slot is number - 1.
    if (number < 1 || number > 6)
        return {};
    // Each icon is rendered on its first request and kept for the program's life.
    static std::array<QIcon, 6> cache;
    QIcon &icon = cache[size_t(number - 1)];
    if (icon.isNull()) {
        static const char *const files[6] = {"client", "group", "unused", "day", "chart", "chart-noimage"};
        const QIcon drawing(QStringLiteral(":/tree/%1.svg").arg(QLatin1String(files[number - 1])));
        // A size that renders no pixmap is skipped; if none renders, the icon stays null and the
        // next call tries again.
        for (const int side : {16, 32}) {
            const QPixmap pixmap = drawing.pixmap(QSize(side, side));
            if (pixmap.isNull())
                continue;
            icon.addPixmap(pixmap, QIcon::Normal);
            icon.addPixmap(pixmap, QIcon::Selected);
        }
    }
    return icon;
}

int ChartTreeModel::nodeOf(const QModelIndex &index)
{
    // Invalid indexes give -1, the same value ChartTree::parent gives for the root.
    return index.isValid() ? int(index.internalId()) : -1;
}

QModelIndex ChartTreeModel::indexOfNode(int node) const
{
    if (node < 0 || node >= m_tree.nodeCount())
        return {};
    // The row is the node's position among its siblings, so this index equals the one index()
    // makes for the same node.
    return createIndex(m_tree.indexInParent(node), 0, quintptr(node));
}

QModelIndex ChartTreeModel::rootIndex() const
{
    return indexOfNode(0);
}

QModelIndex ChartTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    // The top level has one row, node 0, and only when the tree has nodes.
    if (!parent.isValid()) {
        if (row != 0 || m_tree.isEmpty())
            return {};
        return createIndex(0, 0, quintptr(0));
    }
    // An index of another model carries a node number that means nothing here.
    if (parent.model() != this)
        return {};
    const int p = nodeOf(parent);
    // This check keeps child() within the node's children.
    if (row >= m_tree.childCount(p))
        return {};
    return createIndex(row, 0, quintptr(m_tree.child(p, row)));
}

QModelIndex ChartTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    // The root's parent is -1, which maps to the invalid top-level index.
    const int p = m_tree.parent(nodeOf(child));
    return p < 0 ? QModelIndex() : indexOfNode(p);
}

int ChartTreeModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return m_tree.isEmpty() ? 0 : 1;
    // Only column 0 has children.
    if (parent.column() != 0)
        return 0;
    return m_tree.childCount(nodeOf(parent));
}

int ChartTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

bool ChartTreeModel::hasChildren(const QModelIndex &parent) const
{
    return rowCount(parent) > 0;
}

QVariant ChartTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const int node = nodeOf(index);
    switch (role) {
    case Qt::DisplayRole:
        // A cell can be megabytes long; the node shows its start.
        return TextFit::capLength(m_tree.text(node));
    case Qt::ToolTipRole:
        // Extra tooltip text goes on a new line below the node's own text.
        if (const QVariant more = m_extras ? m_extras(node, role) : QVariant(); more.isValid())
            return TextFit::asPlainToolTip(m_tree.text(node) + QLatin1Char('\n') + more.toString());
        return TextFit::asPlainToolTip(m_tree.text(node));
    case Qt::DecorationRole:
        // A decoration from the callback replaces the tree picture.
        if (const QVariant more = m_extras ? m_extras(node, role) : QVariant(); more.isValid())
            return more;
        return picture(m_tree.picture(node));
    case KeyRole:
        return m_tree.key(node);
    case RowRole:
        // For a leaf this is its chart's row; for a group or day, the row that opened it.
        return m_tree.firstRow(node);
    case PictureRole:
        return m_tree.picture(node);
    default:
        return {};
    }
}

Qt::ItemFlags ChartTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Leaves are flagged so views need not ask whether they have children.
    if (m_tree.isLeaf(nodeOf(index)))
        f |= Qt::ItemNeverHasChildren;
    return f;
}

