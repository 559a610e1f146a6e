#pragma once
// Finds the charts of a month whose meter, well, LSD, field, description,
// battery, pool or code fields contain a text, ignoring letter case, and the
// tree nodes that keep at least one of them.
//
// The fields searched are folded to lower case once into buffers (see
// Folded), so a search is one scan of them; a text that contains the previous
// one only looks at the rows that matched before. The rows are folded in the
// order the table stores them, one after the other in memory, and only the
// matches are put in table order: a month read unsorted would otherwise miss
// the cache on every row. The rows of a month repeat their meter's fields, so
// once folded their texts are joined, each distinct text kept once, and a
// search scans those. The folding can start on worker threads as soon as the
// table is there (foldAhead, foldInBackground); the first search then folds
// what no worker has taken yet itself and waits only for the parts being
// folded, not for the join. Every filter on the same table shares one fold.
#include "data/ChartTable.h"
#include "data/LargeArray.h"
#include "tree/ChartTree.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <memory>
#include <vector>

class ChartFilter
{
public:
    explicit ChartFilter(ChartTablePtr table = {});
    ~ChartFilter();
    ChartFilter(ChartFilter &&) noexcept = default;
    ChartFilter &operator=(ChartFilter &&) noexcept = default;
    ChartFilter(const ChartFilter &) = delete;
    ChartFilter &operator=(const ChartFilter &) = delete;

    // Starts folding the searched fields of table on a worker thread, for the
    // filters made on it later: the month's load calls it as soon as the table
    // is there. The fold is kept until a filter takes it or the table goes.
    static void foldAhead(ChartTablePtr table);
    // Starts folding the searched fields on a worker thread (once; a search
    // that comes first folds them itself). A fold already made or started for
    // the same table is taken instead.
    void foldInBackground();

    // Searches for text (blanks around it ignored); an empty text matches every
    // row. Returns the matching rows in table order.
    const std::vector<int> &setText(const QString &text);
    const QString &text() const { return m_text; }
    bool isActive() const { return !m_needle.isEmpty(); }
    // The matching rows (every row while the filter is not active).
    const std::vector<int> &rows() const { return m_rows; }
    int matchCount() const { return int(m_rows.size()); }

    // Bytes held by the folded fields (0 until they are all folded).
    size_t memoryUsed() const;

    // Text folded for matching: letter case removed.
    static QByteArray fold(QByteArrayView utf8);
    // The fields a search looks at.
    static const std::vector<TextField> &searchedFields();

    // The searched fields of a table, folded. A row's text is its fields
    // folded, each followed by '\n'. The rows of a month repeat their meter's
    // fields chart after chart, so each distinct text is kept once, numbered
    // in the order the stored rows (see ChartTable::storedIndex) first show
    // it, in parts of kPartRows texts (the last one shorter), each part's text
    // in one buffer; rowText gives each stored row's text number.
    static constexpr int kPartRows = 16384;
    struct Part {
        LargeArray<char> text;
        std::vector<quint64> rowStart;  // one more than the part's texts, from the part's start
        std::array<quint64, 256> byteCount{};  // of the rows counted (see Folded)
        std::vector<quint64> rowHash;  // while folding: a hash of each row's text
    };
    struct Folded {
        std::vector<Part> parts;
        LargeArray<quint32> rowText;  // per stored row
        std::array<quint64, 256> byteCount{};  // how often each byte occurs in the rows (in a sample of a large table's)
    };
    // Folds the searched fields of table on up to `threads` threads; the parts
    // are the same whatever the number of threads.
    static Folded foldTable(const ChartTable &table, int threads = 1);

private:
    struct Folding;
    static std::shared_ptr<Folding> startFolding(const ChartTablePtr &table, int threads);
    static void joinWhenIdle(Folding &job);
    std::shared_ptr<const Folded> folded();
    void scanAll(const Folded &f);
    void narrow(const Folded &f);
    void rowsOfMarkedTexts(const Folded &f, bool all);

    ChartTablePtr m_table;
    QString m_text;
    QByteArray m_needle;
    std::shared_ptr<Folding> m_folding;  // shared with the worker threads while they run
    std::vector<int> m_rows;
    // A bit per distinct text and per stored row, for the walks in stored order.
    std::vector<quint64> m_textBits;
    std::vector<quint64> m_storedBits;
};

namespace ChartTreeRows {

// Per node of the tree, 1 when the node keeps at least one of rows (sorted, in
// table order): the leaves of those rows and every node above them.
std::vector<quint8> keptNodes(const ChartTree &tree, const std::vector<int> &rows);

// The first and last table row under a node (a node covers a run of rows).
struct Span {
    int first = 0;
    int last = -1;
};
Span rowsUnder(const ChartTree &tree, int node);

} // namespace ChartTreeRows
