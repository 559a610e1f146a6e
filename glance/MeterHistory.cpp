/*
 * Collects one meter's charts across the months of a data root. meterPoints filters a single
 * table, historyMonths lists the month folders, and readMeterHistory runs up to kHistoryReaders
 * readers over those months. The readers claim months through a shared atomic index and write into
 * per-month slots, so the joined result is in month order whatever order the months finish in.
 * HistoryControl is the state they share with the caller, for cancelling and for progress.
 */
#include "glance/MeterHistory.h"

#include "wizard/MonthFolders.h"

#include <algorithm>
#include <mutex>
#include <thread>

namespace Glance {

std::vector<HistoryPoint> meterPoints(const ChartTable &table, const QString &meter, const QString &month)
{
    std::vector<HistoryPoint> out;
    const QByteArray wanted = meter.toUtf8();
    for (int r = 0; r < table.count(); ++r) {
        // The meter id is matched as exact UTF-8 bytes, without trimming.
        if (table.utf8(r, TextField::MeterID) != QByteArrayView(wanted))
            continue;
        // Only the start is needed, so the off fields are passed empty; a row whose DATE ON or
        // TIME ON gives no span is skipped.
        const std::optional<Coverage::Span> s =
            Coverage::chartSpan(table.utf8(r, TextField::DateOn), table.utf8(r, TextField::TimeOn), {}, {}, {});
        if (!s)
            continue;
        HistoryPoint p;
        p.month = month;
        p.key = ChartKey::of(table, r);
        p.start = s->from;
        p.volume = table.number(r, NumberField::Volume);
        p.volUnit = table.text(r, TextField::VolUnit).trimmed();
        p.flowHours = Coverage::readNumber(table.utf8(r, TextField::FlowTime));
        out.push_back(std::move(p));
    }
    // The sort is stable, so charts starting in the same minute keep their table order.
    std::stable_sort(out.begin(), out.end(), [](const HistoryPoint &a, const HistoryPoint &b) { return a.start < b.start; });
    return out;
}

std::vector<HistoryMonth> historyMonths(const QString &root)
{
    std::vector<HistoryMonth> out;
    for (const QString &name : MonthFolders::list(root)) {
        const QString folder = root + QLatin1Char('/') + name;
        const QString file = MonthFolders::dataFile(folder);
        out.push_back({name, file.isEmpty() ? QString() : folder + QLatin1Char('/') + file, {}});
    }
    return out;
}

int HistoryControl::partThousandths() const
{
    int part = 0;
    for (const DataLoader::LoadControl &l : loads) {
        const qint64 total = l.bytesTotal.load();
        if (total > 0)
            part += int(std::min<qint64>(999, 1000 * l.bytesRead.load() / total));
    }
    return part;
}

HistoryResult readMeterHistory(const std::vector<HistoryMonth> &months, const QString &meter,
                               const DataLoader::LoadPlan &plan, HistoryControl *control,
                               const std::function<void(int, const std::vector<HistoryPoint> &)> &onMonth)
{
    HistoryControl own;
    // Without a caller's control a local one is used, so cancelling is then impossible from
    // outside.
    HistoryControl &c = control ? *control : own;
    std::vector<std::vector<HistoryPoint>> points(months.size());
    std::vector<QString> failures(months.size());
    std::atomic<size_t> next{0};
    std::mutex reporting;
    const auto reader = [&](DataLoader::LoadControl &load) {
        // next++ hands each month index to exactly one reader; a reader stops at the end of the
        // list or on cancel.
        for (size_t i = next++; i < months.size() && !c.isCancelled(); i = next++) {
            const HistoryMonth &m = months[i];
            if (m.table) {
                points[i] = meterPoints(*m.table, meter, m.name);
            } else if (m.dataPath.isEmpty()) {
                failures[i] = QStringLiteral("%1: no data file").arg(m.name);
            } else {
                // The slot is zeroed so progress shows this month from its start, not the previous
                // month's bytes.
                load.bytesRead = 0;
                load.bytesTotal = 0;
                // The table goes as soon as the meter's charts are taken from it.
                const MonthFolders::ReachablePath reach(m.dataPath);
                const DataLoader::LoadResult loaded = DataLoader::load(reach.path(), plan, &load);
                // Setting the total back to 0 makes partThousandths ignore this slot until the
                // next load.
                load.bytesTotal = 0;
                // A cancelled load returns at once: the month is neither reported nor counted as
                // done.
                if (c.isCancelled())
                    return;
                if (loaded.table)
                    points[i] = meterPoints(*loaded.table, meter, m.name);
                else
                    failures[i] = QStringLiteral("%1: %2").arg(m.name, loaded.detail.isEmpty() ? QStringLiteral("could not be read")
                                                                                              : loaded.detail);
                // A failed load also counts here, because the file was attempted.
                ++c.monthsRead;
            }
            // The lock serialises onMonth and the done count; failed months are reported too, with
            // empty points.
            const std::lock_guard<std::mutex> hold(reporting);
            if (onMonth)
                onMonth(int(i), points[i]);
            ++c.monthsDone;
        }
    };
    std::vector<std::thread> helpers;
    // The calling thread is reader 0, so helpers start only for readers 1 and up, and none when
    // there is one month; each reader gets its own loads slot.
    for (int r = 1; r < kHistoryReaders && size_t(r) < months.size(); ++r)
        helpers.emplace_back(reader, std::ref(c.loads[size_t(r)]));
    reader(c.loads[0]);
    for (std::thread &t : helpers)
        t.join();

    HistoryResult result;
    result.cancelled = c.isCancelled();
    // A cancelled result carries neither points nor unread months.
    if (result.cancelled)
        return result;
    for (size_t i = 0; i < months.size(); ++i) {
        result.points.insert(result.points.end(), points[i].begin(), points[i].end());
        if (!failures[i].isEmpty())
            result.unread << failures[i];
    }
    return result;
}

} // namespace Glance
