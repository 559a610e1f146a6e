#include "viewer/ChartTree.h"

#include <algorithm>
#include <limits>

ChartTree ChartTree::build(ChartTablePtr table, int keyCount)
{
    ChartTree tree;
    tree.m_table = std::move(table);
    tree.m_keyCount = keyCount;
    const ChartTable *t = tree.m_table.get();
    const int n = t ? t->count() : 0;
    if (keyCount < 1 || keyCount > 4 || n == 0) {
        tree.m_childBegin.assign(1, 0);
        return tree;
    }

    // Every row adds a leaf; groups and days come on top of that. Reserve for the
    // common case of a few charts per day and let the vectors grow past it.
    const size_t guess = size_t(n) + size_t(n) / 2 + 8;
    tree.m_level.reserve(guess);
    tree.m_firstRow.reserve(guess);
    tree.m_parent.reserve(guess);

    const auto add = [&tree](Level level, int row, int parent) {
        tree.m_level.push_back(quint8(level));
        tree.m_firstRow.push_back(row);
        tree.m_parent.push_back(parent);
        return int(tree.m_level.size()) - 1;
    };

    // latest[0] is the root, latest[j] the latest group node of sort-key level j.
    int latest[5] = {add(Level::Client, 0, -1), -1, -1, -1, -1};
    int latestDay = -1;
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
        if (changed > 0) {
            for (int j = changed; j <= keyCount; ++j)
                latest[j] = add(Level(int(Level::Key1) + j - 1), r, latest[j - 1]);
            latestDay = add(Level::Day, r, latest[keyCount]);
        } else if (!t->sameText(r, r - 1, TextField::DateOn)) {
            latestDay = add(Level::Day, r, latest[keyCount]);
        }
        const bool noImage = marksNoImage(t->utf8(r, TextField::FileName));
        add(noImage ? Level::ChartWithoutImage : Level::Chart, r, latestDay);
    }
    tree.m_level.shrink_to_fit();
    tree.m_firstRow.shrink_to_fit();
    tree.m_parent.shrink_to_fit();

    // Child lists: count per parent, then place every node after its parent's
    // earlier children. Parents always come before their children, and nodes are
    // visited in order, so each list is in table order.
    const int count = tree.nodeCount();
    tree.m_childBegin.assign(size_t(count) + 1, 0);
    for (int i = 1; i < count; ++i)
        ++tree.m_childBegin[size_t(tree.m_parent[size_t(i)]) + 1];
    for (int i = 0; i < count; ++i)
        tree.m_childBegin[size_t(i) + 1] += tree.m_childBegin[size_t(i)];
    tree.m_children.resize(size_t(count > 0 ? count - 1 : 0));
    std::vector<qint32> fill(tree.m_childBegin.begin(), tree.m_childBegin.end() - 1);
    for (int i = 1; i < count; ++i)
        tree.m_children[size_t(fill[size_t(tree.m_parent[size_t(i)])]++)] = i;
    return tree;
}

int ChartTree::indexInParent(int node) const
{
    const int p = parent(node);
    if (p < 0)
        return 0;
    const auto begin = m_children.begin() + m_childBegin[size_t(p)];
    const auto end = m_children.begin() + m_childBegin[size_t(p) + 1];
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
    return m_level.capacity() * sizeof(quint8)
        + (m_firstRow.capacity() + m_parent.capacity() + m_childBegin.capacity() + m_children.capacity())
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
