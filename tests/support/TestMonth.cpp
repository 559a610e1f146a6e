#include "support/TestMonth.h"

#include "data/ChartTable.h"

namespace TestMonth {

MonthPtr of(const QList<ChartRecord> &records, const QString &dataFolder, int keyCount, const QStringList &keys)
{
    DataLoader::LoadPlan plan;
    for (const QString &key : keys)
        plan.keys.push_back({key, false});
    Month month = Month::make(ChartTable::fromRecords(records), plan, dataFolder, QString());
    // A count beyond the keys is kept as given: the tree refuses it.
    month.keyCount = keyCount;
    month.groupColumns = keys.mid(0, keyCount);
    month.plan.groupColumns = month.groupColumns;
    return std::make_shared<const Month>(std::move(month));
}

} // namespace TestMonth
