#pragma once
// A month handed to a test's viewer, as the month-load step would hand it:
// the records as a table, the sort keys and the number in use, the folders.
#include "data/ChartRecord.h"
#include "data/Month.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace TestMonth {

inline const QString kFolder = QStringLiteral("/data/root/2024-03/");

// The records in the order given, grouped by their first keyCount group
// values (strField0..), in dataFolder (ending in "/"). keys are the sort
// keys, all ascending; the first keyCount of them name the group columns.
MonthPtr of(const QList<ChartRecord> &records, const QString &dataFolder = kFolder, int keyCount = 1,
            const QStringList &keys = {QStringLiteral("METER ID")});

} // namespace TestMonth
