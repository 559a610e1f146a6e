#pragma once
// The data-file loader: reads a month's data file, keeps the rows that have a
// client id, sorts them by the plan's keys, then by "Date On" and "Time On", and
// returns a new chart table, or the failure with its detail.
#include "data/ChartTable.h"
#include "data/DataFileReader.h"
#include "data/LoadControl.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace DataLoader {

// What a load does, independent of the application state.
struct SortKey {
    QString column;
    bool descending = false;
};
struct LoadPlan {
    std::vector<SortKey> keys;  // in order of precedence; "Date On", "Time On" follow
    QStringList groupColumns;   // the columns of group values 0..3
};

struct LoadResult {
    ChartTablePtr table;  // null on failure
    DataFile::Failure failure = DataFile::Failure::None;
    QString detail;
};
// How a load spreads the parse over threads. The defaults suit the machine:
// every core, for files large enough to gain from it. Tests force a split of
// small files at a chosen place.
struct ParseSpread {
    int threads = 0;                     // 0: one per core the process may run on
    size_t minBytes = size_t(4) << 20;   // smaller files are read on one thread
    size_t splitAt = 0;                  // tests: cut each window this far in (at the next line feed)
};

// control, when given, is polled for a cancel request and told the progress;
// a cancelled load fails with Failure::Cancelled and returns no table.
LoadResult load(const QString &path, const LoadPlan &plan, LoadControl *control = nullptr,
                const ParseSpread &spread = {});

} // namespace DataLoader
