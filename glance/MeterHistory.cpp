#include "glance/MeterHistory.h"

#include "wizard/MonthFolders.h"

#include <algorithm>

namespace Glance {

std::vector<HistoryPoint> meterPoints(const ChartTable &table, const QString &meter, const QString &month)
{
    std::vector<HistoryPoint> out;
    const QByteArray wanted = meter.toUtf8();
    for (int r = 0; r < table.count(); ++r) {
        if (table.utf8(r, TextField::MeterID) != QByteArrayView(wanted))
            continue;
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

HistoryResult readMeterHistory(const std::vector<HistoryMonth> &months, const QString &meter,
                               const DataLoader::LoadPlan &plan, HistoryControl *control,
                               const std::function<void(int, const std::vector<HistoryPoint> &)> &onMonth)
{
    HistoryResult result;
    for (size_t i = 0; i < months.size(); ++i) {
        if (control && control->isCancelled()) {
            result.cancelled = true;
            break;
        }
        const HistoryMonth &m = months[i];
        std::vector<HistoryPoint> points;
        if (m.table) {
            points = meterPoints(*m.table, meter, m.name);
        } else if (m.dataPath.isEmpty()) {
            result.unread << QStringLiteral("%1: no data file").arg(m.name);
        } else {
            if (control) {
                control->load.bytesRead = 0;
                control->load.bytesTotal = 0;
            }
            // The table goes as soon as the meter's charts are taken from it.
            const MonthFolders::ReachablePath reach(m.dataPath);
            const DataLoader::LoadResult loaded = DataLoader::load(reach.path(), plan, control ? &control->load : nullptr);
            if (control && control->isCancelled()) {
                result.cancelled = true;
                break;
            }
            if (loaded.table)
                points = meterPoints(*loaded.table, meter, m.name);
            else
                result.unread << QStringLiteral("%1: %2").arg(m.name, loaded.detail.isEmpty() ? QStringLiteral("could not be read")
                                                                                               : loaded.detail);
            if (control)
                ++control->monthsRead;
        }
        if (onMonth)
            onMonth(int(i), points);
        result.points.insert(result.points.end(), points.begin(), points.end());
        if (control)
            ++control->monthsDone;
    }
    return result;
}

} // namespace Glance
