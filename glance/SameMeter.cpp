/*
 * Finds the same meter's chart in a neighbouring month. adjacentMonth steps through the root's
 * month list, and targetInAdjacentMonth shifts a chart's start by the calendar distance to the
 * same day of that month. nearestChart then scans the other month's table for that meter's dated
 * chart starting closest to the target.
 */
#include "glance/SameMeter.h"

#include <cstdlib>

namespace Glance {

QString adjacentMonth(const QStringList &months, const QString &month, int step)
{
    const qsizetype at = months.indexOf(month);
    // indexOf gives -1 for an unlisted month, so that case and a step past either end both give an
    // empty string.
    if (at < 0)
        return {};
    const qsizetype next = at + step;
    return next >= 0 && next < months.size() ? months[next] : QString();
}

int nearestChart(const ChartTable &table, const QString &meter, Coverage::Minute target)
{
    const QByteArray wanted = meter.toUtf8();
    int best = -1;
    Coverage::Minute bestDistance = 0;
    for (int r = 0; r < table.count(); ++r) {
        if (table.utf8(r, TextField::MeterID) != QByteArrayView(wanted))
            continue;
        const std::optional<Coverage::Span> s = Coverage::chartSpan(table.utf8(r, TextField::DateOn), table.utf8(r, TextField::TimeOn),
                                                                    {}, {}, {});
        if (!s)
            continue;
        // On equal distance the earlier start wins; best's span is parsed again, and it must be
        // dated because it was chosen.
        const Coverage::Minute distance = std::llabs(s->from - target);
        if (best < 0 || distance < bestDistance
            || (distance == bestDistance && s->from < Coverage::chartSpan(table.utf8(best, TextField::DateOn),
                                                                          table.utf8(best, TextField::TimeOn), {}, {}, {})->from)) {
            best = r;
            bestDistance = distance;
        }
    }
    return best;
}

std::optional<Coverage::Minute> targetInAdjacentMonth(const ChartTable &table, int row, int step)
{
    const std::optional<QDate> on = Coverage::parseDate(table.utf8(row, TextField::DateOn));
    const std::optional<Coverage::Span> s = Coverage::chartSpan(table.utf8(row, TextField::DateOn), table.utf8(row, TextField::TimeOn),
                                                                {}, {}, {});
    if (!on || !s)
        return std::nullopt;
    const QDate moved = on->addMonths(step);
    // The shift is the minutes between the two dates. A chart of 14 March 08:30 with step 1 moves
    // by 31 days to 14 April 08:30. QDate::addMonths puts 31 January on the last day of February.
    return s->from + (Coverage::minuteOf(moved) - Coverage::minuteOf(*on));
}

} // namespace Glance
