/*
 * Builds a Month from a load's table and plan, and passes the last reference to a table to a
 * thread-pool task so that the freeing runs off the caller's thread.
 */
#include "data/Month.h"

#include <QDir>
#include <QThreadPool>

Month Month::make(ChartTablePtr table, DataLoader::LoadPlan plan, const QString &dataFolder,
                  const QString &dataFile)
{
    Month month;
    // A null table becomes an empty one, so table is never null.
    month.table = table ? std::move(table) : std::make_shared<const ChartTable>();
    month.groupColumns = plan.groupColumns;
    month.keyCount = int(plan.groupColumns.size());
    month.plan = std::move(plan);
    month.dataFolder = dataFolder;
    month.dataFile = dataFile;
    month.imagesFolder = dataFolder + QStringLiteral("Images/");
    month.name = nameOfFolder(dataFolder);
    return month;
}

QString Month::nameOfFolder(const QString &folder)
{
    if (folder.isEmpty())
        return QString();
    const QString name = QDir(folder).dirName();
    return name == QLatin1String(".") ? QString() : name;
}

void releaseAway(ChartTablePtr table)
{
    if (table && table.use_count() == 1)
        QThreadPool::globalInstance()->start([table = std::move(table)]() mutable { table.reset(); });
}

void releaseAway(MonthPtr month)
{
    if (!month || month.use_count() > 1)
        return;
    // The table is held here before the month goes, so the month's destruction leaves it alive and
    // its last reference reaches the worker.
    ChartTablePtr table = month->table;
    month.reset();
    releaseAway(std::move(table));
}
