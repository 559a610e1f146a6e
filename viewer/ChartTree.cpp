#include "viewer/ChartTree.h"

#include <algorithm>
#include <limits>

const std::shared_ptr<const ChartTree::Nodes> &ChartTree::emptyNodes()
{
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
    if (keyCount < 1 || keyCount > 4 || n == 0)
        return tree;

    auto nodes = std::make_shared<Nodes>();
    Nodes &d = *nodes;
    // Each row adds at most keyCount + 2 nodes. Reserving that much takes only
    // address space: pages are touched as nodes are written, and the arrays are
    // cut to size at the end without a copy.
    const size_t most = std::min<size_t>(1 + size_t(n) * size_t(keyCount + 2),
                                         size_t(std::numeric_limits<qint32>::max()));
    d.level.reserve(most);
    d.firstRow.reserve(most);
    d.parent.reserve(most);
    d.childBegin.setSize(0);
    d.childBegin.reserve(most + 1);  // child counts while building

    const auto add = [&d](Level level, int row, int parent) {
        d.level.push_back(quint8(level));
        d.firstRow.push_back(row);
        d.parent.push_back(parent);
        d.childBegin.push_back(0);
        if (parent >= 0)
            ++d.childBegin[size_t(parent)];
        return int(d.level.size()) - 1;
    };

    // latest[0] is the root, latest[j] the latest group node of sort-key level j.
    int latest[5] = {add(Level::Client, 0, -1), -1, -1, -1, -1};
    int latestDay = -1;
    QByteArrayView previousDay;
    for (int r = 0; r < n; ++r) {
        int changed = 0;  // first sort-key level whose value differs from the row before
        if (r == 0) {
            changed = 1;
        } else {
            for (int j = 1; j <= keyCount; ++j) {
                if (!t->sameGroupValue(r, r - 1, j - 1)) {
                    changed = j;
                    break;
                }
            }
        }
        const QByteArrayView day = t->utf8(r, TextField::DateOn);
        if (changed > 0) {
            for (int j = changed; j <= keyCount; ++j)
                latest[j] = add(Level(int(Level::Key1) + j - 1), r, latest[j - 1]);
            latestDay = add(Level::Day, r, latest[keyCount]);
        } else if (day != previousDay) {
            latestDay = add(Level::Day, r, latest[keyCount]);
        }
        previousDay = day;
        const bool noImage = marksNoImage(t->utf8(r, TextField::FileName));
        add(noImage ? Level::ChartWithoutImage : Level::Chart, r, latestDay);
    }

    // Child lists: the counts become where each list starts; every node is then
    // placed after its parent's earlier children. Parents come before their
    // children and nodes are visited in order, so each list is in table order.
    const size_t count = d.level.size();
    qint32 start = 0;
    for (qint32 &begin : d.childBegin) {
        const qint32 children = begin;
        begin = start;
        start += children;
    }
    d.childBegin.push_back(start);
    d.children.reserve(count - 1);
    d.children.setSize(count - 1);
    for (size_t i = 1; i < count; ++i)
        d.children[size_t(d.childBegin[size_t(d.parent[i])]++)] = qint32(i);
    // Placing moved each start on to the next list's start; move them back.
    for (size_t i = count; i > 0; --i)
        d.childBegin[i] = d.childBegin[i - 1];
    d.childBegin[0] = 0;

    d.level.shrinkToFit();
    d.firstRow.shrinkToFit();
    d.parent.shrinkToFit();
    d.childBegin.shrinkToFit();
    tree.m_nodes = std::move(nodes);
    return tree;
}

int ChartTree::indexInParent(int node) const
{
    const int p = parent(node);
    if (p < 0)
        return 0;
    const qint32 *begin = m_nodes->children.begin() + m_nodes->childBegin[size_t(p)];
    const qint32 *end = m_nodes->children.begin() + m_nodes->childBegin[size_t(p) + 1];
    return int(std::lower_bound(begin, end, node) - begin);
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
    return ChartPicture;
}

QChar ChartTree::keyLetter(Level level)
{
    static constexpr char letters[] = {'C', 'W', 'X', 'Y', 'Z', 'D', 'T', 'T'};
    return QLatin1Char(letters[int(level)]);
}

QString ChartTree::key(int node) const
{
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
    return d.level.capacity() * sizeof(quint8)
        + (d.firstRow.capacity() + d.parent.capacity() + d.childBegin.capacity() + d.children.capacity())
        * sizeof(qint32);
}

int ChartTree::rowFromKey(const QString &key)
{
    if (key.size() < 2 || key.size() > 11 || !key.at(0).isLetter())
        return -1;
    qint64 row = 0;
    for (qsizetype i = 1; i < key.size(); ++i) {
        const QChar c = key.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        row = row * 10 + (c.unicode() - '0');
    }
    return row > std::numeric_limits<qint32>::max() ? -1 : int(row);
}

bool ChartTree::marksNoImage(QByteArrayView fileNameUtf8)
{
    return fileNameUtf8 == QByteArrayView("N/A") || fileNameUtf8.startsWith(QByteArrayView("Lost"));
}
