#pragma once
// The same meter in another month: which month folder is next to this one, and
// which chart of the meter there is nearest to this chart one cycle on.
#include "data/ChartTable.h"
#include "glance/Coverage.h"

#include <QString>
#include <QStringList>

namespace Glance {

// The month step months (in the root's order) away from month; "" when there
// is none or month is not in the list.
QString adjacentMonth(const QStringList &months, const QString &month, int step);

// The chart of a meter whose DATE ON / TIME ON is nearest to target (the
// earlier of two as near); -1 when the table has no dated chart of the meter.
int nearestChart(const ChartTable &table, const QString &meter, Coverage::Minute target);

// Where to look in the next (step 1) or previous (step -1) month: the chart's
// start moved by one cycle per month, that is by the month's length in days,
// so a chart of the 14th looks for the 14th. None when the start is unreadable.
std::optional<Coverage::Minute> targetInAdjacentMonth(const ChartTable &table, int row, int step);

} // namespace Glance
