#pragma once
// A made-up month for the find-box benchmarks: ten charts a meter, five fields,
// batteries of a thousand charts.
#include "data/ChartTable.h"

#include <malloc.h>

namespace FilterMonth {

inline ChartTablePtr make(int count)
{
    QList<ChartRecord> rows;
    rows.reserve(count);
    static const char *const fields[] = {"Ardmore", "Bellshill", "Carbon", "Drumheller", "Elnora"};
    for (int i = 0; i < count; ++i) {
        ChartRecord r;
        const int meter = i / 10;
        r.strClientID = QStringLiteral("CL1");
        r.strMeterID = QStringLiteral("M%1").arg(meter, 7, 10, QLatin1Char('0'));
        r.strWellID = QStringLiteral("W%1").arg(meter);
        r.strLSD = QStringLiteral("%1-12-045-21W4").arg(1 + meter % 16);
        r.strFieldName = QString::fromLatin1(fields[meter % 5]);
        r.strDescription = QStringLiteral("Meter run %1").arg(meter);
        r.strDateOn = QStringLiteral("2024-03-%1").arg(1 + (i % 10) / 2, 2, 10, QLatin1Char('0'));
        r.strTimeOn = QStringLiteral("08:%1").arg(i % 60, 2, 10, QLatin1Char('0'));
        r.strBatteryName = QStringLiteral("Battery %1").arg(i / 1000);
        r.strBatteryCode = QStringLiteral("B%1").arg(i / 1000);
        r.strPoolName = QStringLiteral("Pool %1").arg(i % 7);
        r.strPoolCode = QStringLiteral("P%1").arg(i % 7);
        r.strFieldCode = QStringLiteral("F%1").arg(meter % 5);
        r.strSystemCode = QStringLiteral("SYS");
        r.strOperatorCode = QStringLiteral("OP%1").arg(i % 3);
        r.strGLCode = QStringLiteral("GL%1").arg(i % 11);
        r.strField0 = r.strBatteryName + QLatin1Char(' ');
        r.strField1 = r.strMeterID + QLatin1Char(' ');
        rows.append(r);
    }
    ChartTablePtr table = ChartTable::fromRecords(rows);
    rows.clear();
    // The records' millions of small blocks are sorted out of the heap now: a
    // month's load leaves no such heap behind, and the first large block asked
    // for after them (by the tree or the find box, in the timed part) would
    // otherwise pay for it, a second or more.
    malloc_trim(0);
    return table;
}

} // namespace FilterMonth
