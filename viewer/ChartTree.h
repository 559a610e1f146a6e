#pragma once
// The chart tree of the viewer: one root (the client), one level of groups for
// each sort key in use, a level of days, and one leaf per chart.
//
// ChartTree::build walks the chart table once, from the first row to the last,
// and compares each row only with the row before it: a change of a sort-key
// value opens new groups at that level and every level below it (and a new
// day); otherwise a change of "Date On" opens a new day; every row adds its
// leaf. Nodes are numbered in the order they are added, which is table order.
//
// Storage is compact: per node one level byte, its first row, its parent and
// the start of its child list (child lists are packed into one array), 17 bytes
// in all. Texts are not copied; they are read from the table when asked for.
// The node arrays live in large, huge-page memory like the table's, grow by
// remapping, and are shared by copies of the tree.
#include "data/ChartTable.h"
#include "data/LargeAllocator.h"

#include <QString>
#include <memory>

class ChartTree
{
public:
    enum class Level : quint8 {
        Client,  // the root, "C"
        Key1,    // "W"
        Key2,    // "X"
        Key3,    // "Y"
        Key4,    // "Z"
        Day,     // "D"
        Chart,   // a chart leaf, "T"
        ChartWithoutImage,  // a chart leaf whose file name marks it as having no image, "T"
    };

    // Tree pictures, by number.
    enum Picture { ClientPicture = 1, GroupPicture = 2, UnusedPicture = 3, DayPicture = 4,
                   ChartPicture = 5, NoImagePicture = 6 };

    ChartTree() = default;

    // Builds the tree for keyCount sort keys (1 to 4). Any other count, or an
    // empty table, gives an empty tree.
    static ChartTree build(ChartTablePtr table, int keyCount);

    bool isEmpty() const { return m_nodes->level.size() == 0; }
    int nodeCount() const { return int(m_nodes->level.size()); }
    int keyCount() const { return m_keyCount; }
    const ChartTablePtr &table() const { return m_table; }

    // The root is node 0 (when the tree is not empty). It is shown expanded when
    // it has two or more children.
    bool rootExpanded() const { return !isEmpty() && childCount(0) >= 2; }

    Level level(int node) const { return Level(m_nodes->level[size_t(node)]); }
    bool isLeaf(int node) const { return level(node) >= Level::Chart; }
    int firstRow(int node) const { return m_nodes->firstRow[size_t(node)]; }
    int parent(int node) const { return m_nodes->parent[size_t(node)]; }  // -1 for the root
    int picture(int node) const;
    QString key(int node) const;
    QString text(int node) const;

    int childCount(int node) const
    {
        return m_nodes->childBegin[size_t(node) + 1] - m_nodes->childBegin[size_t(node)];
    }
    int child(int node, int i) const { return m_nodes->children[size_t(m_nodes->childBegin[size_t(node)] + i)]; }
    // The position of a node among its parent's children (0 for the root).
    int indexInParent(int node) const;

    // Bytes held by the node arrays (not counting the table).
    size_t memoryUsed() const;

    static QChar keyLetter(Level level);
    // The row in a node key ("T18" gives 18); -1 when the key is not a letter
    // followed by plain decimal digits.
    static int rowFromKey(const QString &key);
    // True when a chart's file name marks it as having no image file: exactly
    // "N/A", or beginning with exactly "Lost".
    static bool marksNoImage(QByteArrayView fileNameUtf8);

private:
    // Built once, then shared read-only by copies of the tree.
    struct Nodes {
        LargeArray<quint8> level;
        LargeArray<qint32> firstRow;
        LargeArray<qint32> parent;
        LargeArray<qint32> childBegin;  // nodeCount() + 1 entries
        LargeArray<qint32> children;    // every node but the root, by parent, in node order
        Nodes() { childBegin.push_back(0); }
    };
    static const std::shared_ptr<const Nodes> &emptyNodes();

    ChartTablePtr m_table;
    int m_keyCount = 0;
    std::shared_ptr<const Nodes> m_nodes = emptyNodes();
};
