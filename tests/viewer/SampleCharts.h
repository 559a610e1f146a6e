/*
 * Builds count ChartRecord values from the loop index alone, so equal arguments give equal tables.
 * Every tenth index starts a new meter, every 40th a new field name (cycling through five) and
 * every 120th a new battery; the client changes every 5000 charts. The date steps one day every
 * three charts within 28 days of March. The first keyCount grouping fields get battery, field,
 * meter and well in that order, each with a trailing blank.
 */
#pragma once
// A month of made-up charts, already in sort order: meters under fields under
// batteries, a few days each, a few charts a day, some without images.
#include "data/ChartRecord.h"

#include <QList>
#include <QString>

// A keyCount above 4 is clipped to 4 by the inner loop; zero or less leaves all four grouping
// fields empty.
inline QList<ChartRecord> sampleCharts(int count, int keyCount)
{
    QList<ChartRecord> out;
    out.reserve(count);
    static const char *const fields[] = {"Ardmore", "Bellshill", "Carbon", "Drumheller", "Elnora"};
    static const char *const units[] = {"in", "mm"};
    for (int i = 0; i < count; ++i) {
        ChartRecord r;
        const int battery = i / 120;
        const int field = (i / 40) % 5;
        const int meter = i / 10;
        const int day = 1 + (i / 3) % 28;
        r.strClientID = QStringLiteral("CL%1").arg(1 + i / 5000);
        r.strMeterID = QStringLiteral("M%1").arg(meter, 5, 10, QLatin1Char('0'));
        r.strWellID = QStringLiteral("W%1").arg(meter);
        // For meter 25 this gives 1 + 25 mod 16 = 10 and 1 + 25 mod 36 = 26, so "10-26-045-21W4".
        r.strLSD = QStringLiteral("%1-%2-045-21W4").arg(1 + meter % 16, 2, 10, QLatin1Char('0')).arg(1 + meter % 36);
        r.strFieldName = QString::fromLatin1(fields[field]);
        r.strDescription = QStringLiteral("Meter run %1").arg(meter);
        r.dblOrificeSize = 1.25 + (i % 8) * 0.25;
        r.strOrificeUnit = QString::fromLatin1(units[i % 2]);
        r.dblLineSize = 2 + (i % 3);
        r.strLineUnit = r.strOrificeUnit;
        r.lngChartNo = i + 1;
        r.strDateOn = QStringLiteral("2024-03-%1").arg(day, 2, 10, QLatin1Char('0'));
        // The hour runs from 06 to 08 and the minute is (i*7) mod 60, so i = 9 gives 08:03.
        r.strTimeOn = QStringLiteral("%1:%2").arg(6 + i % 3, 2, 10, QLatin1Char('0')).arg((i * 7) % 60, 2, 10, QLatin1Char('0'));
        r.dblTemperature = 10.5 + (i % 20);
        r.strTempUnit = QStringLiteral("C");
        r.strFlowTime = QString::number(24 - i % 5);
        r.lngIntegCount = 3 + i % 4;
        r.dblStatPress = 1500 + (i % 100) * 2.5;
        r.strStatUnit = QStringLiteral("kPa");
        r.dblDiffPress = 12.5 + (i % 10);
        r.strDiffUnit = QStringLiteral("kPa");
        r.dblVolume = 1000 + i * 3.75;
        r.strVolUnit = QStringLiteral("e3m3");
        // Index 5 gets N/A, index 7 gets Lost7.tif and index 8 gets C0000008.tif; the N/A test
        // wins where both tests match.
        if (i % 17 == 5)
            r.strFileName = QStringLiteral("N/A");
        else if (i % 23 == 7)
            r.strFileName = QStringLiteral("Lost%1.tif").arg(i);
        else
            r.strFileName = QStringLiteral("C%1.tif").arg(i, 7, 10, QLatin1Char('0'));
        r.strBatteryName = QStringLiteral("Battery %1").arg(battery);
        const QString groups[4] = {r.strBatteryName, r.strFieldName, r.strMeterID, r.strWellID};
        QString *targets[4] = {&r.strField0, &r.strField1, &r.strField2, &r.strField3};
        for (int k = 0; k < keyCount && k < 4; ++k)
            *targets[k] = groups[k] + QLatin1Char(' ');
        out.append(r);
    }
    return out;
}
