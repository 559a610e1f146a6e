/*
 * Builds the chart tree's node arrays from a chart table in one pass, then answers every node
 * question by arithmetic on them. build fills each level's parent, first-row and child-start
 * arrays and then records each level's first node number in offset. Every query finds a node's
 * depth by scanning offset, turns the node into a local index on that level and reads the arrays.
 * The Nodes block is not changed after build and is shared by copies; texts stay in the table and
 * are read when asked for.
 */
#include "tree/ChartTree.h"

#include <cstring>
#include <limits>

namespace {

// Equal texts; dates are short, so look at the first byte before calling memcmp.
inline bool sameBytes(QByteArrayView a, QByteArrayView b)
{
    const qsizetype size = a.size();
    if (size != b.size())
        return false;
    // Two empty views count as equal; the first-byte read below needs at least one byte.
    if (size == 0)
        return true;
    return a.data()[0] == b.data()[0] && std::memcmp(a.data(), b.data(), size_t(size)) == 0;
}

} // namespace

const std::shared_ptr<const ChartTree::Nodes> &ChartTree::emptyNodes()
{
    // One empty block serves every default-constructed tree and every early return of build, so
    // m_nodes is never null; its depth and offsets are zero, so nodeCount() is 0.
    static const std::shared_ptr<const Nodes> empty = std::make_shared<const Nodes>();
    return empty;
}

ChartTree ChartTree::build(ChartTablePtr table, int keyCount)
{
    ChartTree tree;
    tree.m_table = std::move(table);
    tree.m_keyCount = keyCount;
    const ChartTable *t = tree.m_table.get();
    const int n = t ? t->count() : 0;
    // An empty result still keeps the table and key count it was asked for.
    if (keyCount < 1 || keyCount > 4 || n == 0)
        return tree;

    auto nodes = std::make_shared<Nodes>();
    Nodes &d = *nodes;
    // Level 0 is the root, 1 to keyCount the groups, keyCount + 1 the days and keyCount + 2 the
    // leaves.
    d.depth = keyCount + 3;
    const int dayDepth = keyCount + 1;
    const int leafDepth = keyCount + 2;
    // A level never has more nodes than the table has rows. Reserving that much
    // takes only address space: pages are touched as nodes are written, and the
    // arrays are cut to size at the end without a copy.
    for (int depth = 1; depth < d.depth; ++depth) {
        LevelNodes &l = d.levels[size_t(depth)];
        l.parent.reserve(size_t(n));
        if (depth < leafDepth) {
            l.firstRow.reserve(size_t(n));
            l.childBegin.reserve(size_t(n) + 1);
        }
    }
    d.noImage.reserve(size_t(n));

    // Every group and day gets its first child in the same row, right after it,
    // so its children start where the level below stands when it is added.
    const auto add = [&d](int depth, int row, int parent) {
        LevelNodes &l = d.levels[size_t(depth)];
        const int index = int(l.firstRow.size());
        l.firstRow.push_back(row);
        // childBegin is the number of nodes already on the level below; for a day this is the
        // current row, since the row's leaf is pushed later.
        l.childBegin.push_back(qint32(d.levels[size_t(depth) + 1].parent.size()));
        if (depth > 0)
            l.parent.push_back(parent);
        return index;
    };

    // latest[0] is the root, latest[j] the latest group of sort-key level j.
    int latest[5] = {add(0, 0, -1), -1, -1, -1, -1};
    int latestDay = -1;
    QByteArrayView previousDay;
    LevelNodes &leaves = d.levels[size_t(leafDepth)];
    // The rows are read through the table's order: fetch them ahead.
    constexpr int kRowsAhead = 16, kTextAhead = 8;
    for (int r = 0; r < kRowsAhead; ++r)
        t->prefetchRow(r);
    for (int r = 0; r < n; ++r) {
        t->prefetchRow(r + kRowsAhead);
        t->prefetchText(r + kTextAhead);
        int changed = 0;  // first sort-key level whose value differs from the row before
        // Row 0 counts as a change at level 1, so it opens one group per key level and the first
        // day.
        if (r == 0) {
            changed = 1;
        } else {
            for (int j = 1; j <= keyCount; ++j) {
                // sameGroupValue takes the key 0-based, hence j - 1; only the first difference
                // matters, because every level below it opens anew anyway.
                if (!t->sameGroupValue(r, r - 1, j - 1)) {
                    changed = j;
                    break;
                }
            }
        }
        const QByteArrayView day = t->utf8(r, TextField::DateOn);
        if (changed > 0) {
            // Each new group's parent is the local index of the latest node one level up, the root
            // for level 1. Example with one key, rows A/D1, A/D1, A/D2, B/D2: groups A (row 0) and
            // B (row 3), days at rows 0, 2 and 3, leaf parents 0, 0, 1, 2.
            for (int j = changed; j <= keyCount; ++j)
                latest[j] = add(j, r, latest[j - 1]);
            latestDay = add(dayDepth, r, latest[keyCount]);
        } else if (!sameBytes(day, previousDay)) {
            // A day also closes at every group change, even when the same date follows in the next
            // group.
            latestDay = add(dayDepth, r, latest[keyCount]);
        }
        previousDay = day;
        // Parents are stored as local indices on the level above; parent() adds that level's
        // offset.
        leaves.parent.push_back(latestDay);
        // One byte per leaf in row order, so a leaf's local index, which is its row, indexes
        // noImage.
        d.noImage.push_back(marksNoImage(t->utf8(r, TextField::FileName)) ? 1 : 0);
    }

    int first = 0;
    for (int depth = 0; depth < d.depth; ++depth) {
        LevelNodes &l = d.levels[size_t(depth)];
        d.offset[size_t(depth)] = first;
        // Leaves keep no firstRow, so their count comes from parent. In the example offset becomes
        // 0, 1, 3, 6 with 10 nodes: root 0, groups 1 and 2, days 3 to 5, leaves 6 to 9.
        first += int(depth == leafDepth ? l.parent.size() : l.firstRow.size());
        // The closing entry is the size of the level below, so childCount can subtract neighbours
        // for a level's last node too.
        if (depth < leafDepth)
            l.childBegin.push_back(qint32(d.levels[size_t(depth) + 1].parent.size()));
        l.firstRow.shrinkToFit();
        l.parent.shrinkToFit();
        l.childBegin.shrinkToFit();
    }
    // Unused levels start at the total, so depthOf stops at the last level in use and nodeCount()
    // reads the total at offset[depth].
    for (int depth = d.depth; depth <= kMaxDepth; ++depth)
        d.offset[size_t(depth)] = first;
    tree.m_nodes = std::move(nodes);
    return tree;
}

std::vector<int> ChartTree::tableOrder() const
{
    std::vector<int> order;
    if (isEmpty())
        return order;
    // Each node is visited once, so the reserved count is exact.
    order.reserve(size_t(nodeCount()));
    // Depth first, children in order: the order in which the build added them.
    std::vector<int> stack{0};
    while (!stack.empty()) {
        const int node = stack.back();
        stack.pop_back();
        order.push_back(node);
        // Pushing children last first makes child 0 pop first, giving preorder: in the example 0,
        // 1, 3, 6, 7, 4, 8, 2, 5, 9.
        for (int i = childCount(node) - 1; i >= 0; --i)
            stack.push_back(child(node, i));
    }
    return order;
}

ChartTree::Level ChartTree::level(int node) const
{
    const int depth = depthOf(node);
    if (depth == 0)
        return Level::Client;
    if (depth <= m_keyCount)
        return Level(int(Level::Key1) + depth - 1);
    if (depth == m_keyCount + 1)
        return Level::Day;
    // On the leaf level the local index is the row, which indexes the noImage bytes.
    return m_nodes->noImage[size_t(localOf(node, depth))] ? Level::ChartWithoutImage : Level::Chart;
}

int ChartTree::firstRow(int node) const
{
    const int depth = depthOf(node);
    const int local = localOf(node, depth);
    // A leaf's row is its local index.
    if (depth == m_nodes->depth - 1)
        return local;
    return m_nodes->levels[size_t(depth)].firstRow[size_t(local)];
}

int ChartTree::parent(int node) const
{
    const int depth = depthOf(node);
    if (depth == 0)
        return -1;
    // The stored local parent index plus the offset of the level above gives the parent's node
    // number.
    return m_nodes->offset[size_t(depth) - 1]
        + m_nodes->levels[size_t(depth)].parent[size_t(localOf(node, depth))];
}

int ChartTree::childCount(int node) const
{
    const int depth = depthOf(node);
    if (depth == m_nodes->depth - 1)
        return 0;
    const LargeArray<qint32> &begin = m_nodes->levels[size_t(depth)].childBegin;
    const size_t local = size_t(localOf(node, depth));
    // The next entry is the next node's child start, or the closing entry for the level's last
    // node.
    return begin[local + 1] - begin[local];
}

int ChartTree::child(int node, int i) const
{
    const int depth = depthOf(node);
    // i is not checked here: it must be below childCount(node).
    return m_nodes->offset[size_t(depth) + 1]
        + m_nodes->levels[size_t(depth)].childBegin[size_t(localOf(node, depth))] + i;
}

int ChartTree::indexInParent(int node) const
{
    const int depth = depthOf(node);
    if (depth == 0)
        return 0;
    const int local = localOf(node, depth);
    const int parentLocal = m_nodes->levels[size_t(depth)].parent[size_t(local)];
    // Children are consecutive on their level, so subtracting the parent's first child gives the
    // position: day 4 in the example is local 1 under group 1, whose children begin at 0, so it is
    // at position 1.
    return local - m_nodes->levels[size_t(depth) - 1].childBegin[size_t(parentLocal)];
}

int ChartTree::picture(int node) const
{
    switch (level(node)) {
    case Level::Client: return ClientPicture;
    case Level::Key1:
    case Level::Key2:
    case Level::Key3:
    case Level::Key4: return GroupPicture;
    case Level::Day: return DayPicture;
    case Level::Chart: return ChartPicture;
    case Level::ChartWithoutImage: return NoImagePicture;
    }
    // Reached only for a value outside the enum.
    return ChartPicture;
}

QChar ChartTree::keyLetter(Level level)
{
    static constexpr char letters[] = {'C', 'W', 'X', 'Y', 'Z', 'D', 'T', 'T'};
    // Indexed by the Level value; both leaf levels share 'T'.
    return QLatin1Char(letters[int(level)]);
}

QString ChartTree::key(int node) const
{
    // A row opens at most one node per level, so no two nodes of a level share a first row and the
    // key names a single node, e.g. "D2" for the day opened at row 2.
    return keyLetter(level(node)) + QString::number(firstRow(node));
}

QString ChartTree::text(int node) const
{
    const int row = firstRow(node);
    switch (level(node)) {
    case Level::Client: return m_table->text(row, TextField::ClientID);
    case Level::Key1:
    case Level::Key2:
    case Level::Key3:
    // The Level value minus Key1 gives the 0-based sort key.
    case Level::Key4: return m_table->groupValue(row, int(level(node)) - int(Level::Key1));
    case Level::Day: return m_table->text(row, TextField::DateOn);
    case Level::Chart:
    case Level::ChartWithoutImage: return m_table->text(row, TextField::TimeOn);
    }
    return {};
}

size_t ChartTree::memoryUsed() const
{
    const Nodes &d = *m_nodes;
    // noImage entries are one byte, level entries four; capacities are counted, which build
    // trimmed to size.
    size_t bytes = d.noImage.capacity();
    for (const LevelNodes &l : d.levels)
        bytes += (l.firstRow.capacity() + l.parent.capacity() + l.childBegin.capacity()) * sizeof(qint32);
    return bytes;
}

int ChartTree::rowFromKey(const QString &key)
{
    // At most ten digits follow the letter, so row cannot overflow qint64; the first character may
    // be any letter, not only a key letter.
    if (key.size() < 2 || key.size() > 11 || !key.at(0).isLetter())
        return -1;
    qint64 row = 0;
    for (qsizetype i = 1; i < key.size(); ++i) {
        const QChar c = key.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        row = row * 10 + (c.unicode() - '0');
    }
    // Values beyond the int range give -1: "T2147483648" is rejected.
    return row > std::numeric_limits<qint32>::max() ? -1 : int(row);
}

bool ChartTree::marksNoImage(QByteArrayView fileNameUtf8)
{
    // Byte by byte: this runs once per chart.
    const char *c = fileNameUtf8.data();
    const qsizetype size = fileNameUtf8.size();
    // A three-byte name can only match "N/A"; longer names need the "Lost" prefix, and names of 0
    // to 2 bytes never match.
    if (size == 3)
        return c[0] == 'N' && c[1] == '/' && c[2] == 'A';
    return size >= 4 && c[0] == 'L' && c[1] == 'o' && c[2] == 's' && c[3] == 't';
}
