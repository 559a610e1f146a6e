#pragma once
// The chart tree of the viewer: one root (the client), one level of groups for
// each sort key in use, a level of days, and one leaf per chart.
//
// ChartTree::build walks the chart table once, from the first row to the last,
// and compares each row only with the row before it: a change of a sort-key
// value opens new groups at that level and every level below it (and a new
// day); otherwise a change of "Date On" opens a new day; every row adds its
// leaf. tableOrder() lists the nodes in the order they were added, which is
// table order.
//
// Nodes are numbered level by level: the root is node 0, then the groups of sort
// key 1, those of key 2 and so on, then the days, then one leaf per row (the
// leaf of row r is the r-th leaf). Since each level's nodes were added in table
// order, the children of a node are a run of consecutive numbers on the level
// below, so finding a node's child or its place among its siblings is a lookup.
//
// Storage is compact: per group or day node its first row, its parent and where
// its children start (12 bytes); per leaf its parent and a byte for its picture
// (5 bytes). Texts are not copied; they are read from the table when asked for.
// The arrays live in large, huge-page memory like the table's and are shared by
// copies of the tree.
#include "data/ChartTable.h"
#include "data/LargeArray.h"

#include <QString>
#include <array>
#include <memory>
#include <vector>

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

    bool isEmpty() const { return nodeCount() == 0; }
    int nodeCount() const { return m_nodes->offset[size_t(m_nodes->depth)]; }
    int keyCount() const { return m_keyCount; }
    const ChartTablePtr &table() const { return m_table; }

    // Every node, in the order the build added them: table order, each node
    // before the nodes under it.
    std::vector<int> tableOrder() const;

    // The root is node 0 (when the tree is not empty). It is shown expanded when
    // it has two or more children.
    bool rootExpanded() const { return !isEmpty() && childCount(0) >= 2; }

    Level level(int node) const;
    bool isLeaf(int node) const { return depthOf(node) == m_nodes->depth - 1; }
    int firstRow(int node) const;
    int parent(int node) const;  // -1 for the root
    int picture(int node) const;
    QString key(int node) const;
    QString text(int node) const;

    int childCount(int node) const;
    int child(int node, int i) const;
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
    static constexpr int kMaxDepth = 7;  // root, four keys, day, leaf

    // One level of nodes; indices are local to the level.
    struct LevelNodes {
        LargeArray<qint32> firstRow;    // not kept for leaves: a leaf's row is its index
        LargeArray<qint32> parent;      // index on the level above (none for the root)
        LargeArray<qint32> childBegin;  // index on the level below where the children start;
                                        // one more entry than nodes (none for leaves)
    };
    // Built once, then shared read-only by copies of the tree.
    struct Nodes {
        int depth = 0;  // levels in use: keyCount + 3, or 0 for an empty tree
        std::array<LevelNodes, kMaxDepth> levels;
        LargeArray<quint8> noImage;  // per leaf
        std::array<qint32, kMaxDepth + 1> offset{};  // number of the first node of each level
    };
    static const std::shared_ptr<const Nodes> &emptyNodes();

    int depthOf(int node) const
    {
        int d = 0;
        while (node >= m_nodes->offset[size_t(d) + 1])
            ++d;
        return d;
    }
    int localOf(int node, int depth) const { return node - m_nodes->offset[size_t(depth)]; }

    ChartTablePtr m_table;
    int m_keyCount = 0;
    std::shared_ptr<const Nodes> m_nodes = emptyNodes();
};
