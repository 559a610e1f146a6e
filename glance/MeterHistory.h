#pragma once
// One meter across every month of a data root: the Volume and FLOW TIME of
// each of its charts, in time order. Months already loaded (in a viewer) are
// taken as they are; the others are read once each, with the viewer's sort
// keys, and only the meter's charts are kept of them.
#include "data/DataLoader.h"
#include "data/LoadControl.h"
#include "glance/ChartMarks.h"
#include "glance/Coverage.h"

#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace Glance {

// One chart of the meter.
struct HistoryPoint {
    QString month;                   // the month folder's name
    ChartKey key;                    // finds the chart again in its month
    Coverage::Minute start = 0;      // DATE ON + TIME ON
    double volume = 0;
    QString volUnit;
    std::optional<double> flowHours;  // none: FLOW TIME unreadable
    bool operator==(const HistoryPoint &) const = default;
};

// The dated charts of a meter in one month's table, in time order (charts
// whose DATE ON cannot be read have no place on the time axis: left out).
std::vector<HistoryPoint> meterPoints(const ChartTable &table, const QString &meter, const QString &month);

// A month of the data root: its table when a viewer has it loaded, else the
// path of its data file (empty when it has none).
struct HistoryMonth {
    QString name;
    QString dataPath;
    ChartTablePtr table;
};
// The months of a root in order, each with its data file's path.
std::vector<HistoryMonth> historyMonths(const QString &root);

// Months are read by this many readers at once, each month by one of them.
inline constexpr int kHistoryReaders = 2;

// Shared with the threads that read: cancel, and how far they have come.
struct HistoryControl {
    std::array<DataLoader::LoadControl, kHistoryReaders> loads;  // the month each reader reads
    std::atomic<int> monthsDone{0};
    std::atomic<int> monthsRead{0};  // read from their files (not taken from a viewer)
    void cancel()
    {
        for (DataLoader::LoadControl &l : loads)
            l.cancel();
    }
    bool isCancelled() const { return loads[0].isCancelled(); }
    // How far the months being read have come, in thousandths of a month.
    int partThousandths() const;
};

struct HistoryResult {
    std::vector<HistoryPoint> points;  // month order, then time order
    QStringList unread;                // "2024-03: why", months that could not be read
    bool cancelled = false;
};
// Reads the meter's charts from every month, each month once, up to
// kHistoryReaders months at a time (the result is in month order). onMonth,
// when given, is called after each month with its index and its points, on
// the thread that read it, one call at a time, in the order the months end.
HistoryResult readMeterHistory(const std::vector<HistoryMonth> &months, const QString &meter,
                               const DataLoader::LoadPlan &plan, HistoryControl *control = nullptr,
                               const std::function<void(int, const std::vector<HistoryPoint> &)> &onMonth = {});

} // namespace Glance
