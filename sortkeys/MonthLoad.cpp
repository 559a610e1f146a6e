/*
 * Turns the sort-key choice held in ModMain's globals into a DataLoader plan and loads one month's
 * data file with it. sharedChoice copies the globals, and planOf checks them and builds the sort
 * keys and grouping columns. load validates the file name and folder, runs the loader and wraps a
 * resulting table in a Month. fillArray loads the global folder and file and stores the table in
 * ModMain::gudtCharts; otherwise it shows a data error and ends the program. mstr_KeyOrder and
 * mstr_KeyFields build bracketed text from the same globals.
 */
#include "sortkeys/MonthLoad.h"

#include "wizard/MonthFolders.h"
#include "ground/Log.h"
#include "ground/ModMain.h"
#include "ground/Seams.h"

namespace MonthLoad {
namespace {
using DataFile::Failure;
const QString kNothing = QStringLiteral("NOTHING");
} // namespace

SortChoice sharedChoice()
{
    SortChoice choice;
    choice.columns = ModMain::gstrSortKeys;
    choice.orders = ModMain::gstrKeyOrders;
    choice.keyCount = ModMain::gintKeyCount;
    return choice;
}

QString mstr_KeyOrder()
{
    QString order;
    for (size_t n = 0; n < ModMain::gstrSortKeys.size(); ++n) {
        // Keys equal to "NOTHING" are left out; for keys {Name, NOTHING} with orders {ASC, ...}
        // the result is "[Name] ASC".
        if (ModMain::gstrSortKeys[n] != kNothing)
            order += QLatin1Char('[') + ModMain::gstrSortKeys[n] + QStringLiteral("] ") + ModMain::gstrKeyOrders[n]
                     + QLatin1Char(',');
    }
    // Chop drops the last comma; with no keys the string stays empty.
    order.chop(1);
    return order;
}

QString mstr_KeyFields()
{
    const int count = ModMain::gintKeyCount;
    // A count outside 1 to the number of keys gives an empty string, so the loop below never reads
    // past the array.
    if (count < 1 || count > int(ModMain::gstrSortKeys.size()))
        return QString();
    QString fields;
    for (int n = 0; n < count; ++n)
        fields += QLatin1Char('[') + ModMain::gstrSortKeys[size_t(n)] + QStringLiteral("] + ' ' AS FIELD")
                  + QString::number(n) + QLatin1Char(',');
    fields.chop(1);
    return fields;
}

bool planOf(const SortChoice &choice, DataLoader::LoadPlan &plan)
{
    plan = DataLoader::LoadPlan();
    for (size_t n = 0; n < choice.columns.size(); ++n) {
        const QString &column = choice.columns[n];
        if (column == kNothing)
            continue;
        const QString order = choice.orders[n].trimmed();
        DataLoader::SortKey key{column, false};
        // The order is matched case-insensitively after trimming; a blank order means ascending,
        // and any other word makes the whole plan fail.
        if (order.compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0)
            key.descending = true;
        else if (!order.isEmpty() && order.compare(QLatin1String("ASC"), Qt::CaseInsensitive) != 0)
            return false;
        if (column.trimmed().isEmpty())
            return false;
        plan.keys.push_back(key);
    }
    const int count = choice.keyCount;
    // The plan fails when no key survives or keyCount is outside 1 to kGroupCount; the grouping
    // columns are then the first keyCount columns by position.
    if (plan.keys.empty() || count < 1 || count > kGroupCount)
        return false;
    for (int n = 0; n < count; ++n)
        plan.groupColumns.append(choice.columns[size_t(n)]);
    return true;
}

bool currentPlan(DataLoader::LoadPlan &plan) { return planOf(sharedChoice(), plan); }

Loaded load(const SortChoice &choice, const QString &dataFolder, const QString &dataFile,
            DataLoader::LoadControl *control)
{
    Loaded loaded;
    DataLoader::LoadPlan plan;
    if (!planOf(choice, plan)) {
        loaded.failure = Failure::BadSortPlan;
        return loaded;
    }
    // The checks run in this order, so a short name reports FileNameTooShort even when the folder
    // is also empty.
    if (dataFile.size() < 4) {
        loaded.failure = Failure::FileNameTooShort;
        return loaded;
    }
    if (dataFolder.isEmpty()) {
        loaded.failure = Failure::CannotOpen;
        return loaded;
    }
    QString folder = dataFolder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    // A file name that is not UTF-8 is opened by its bytes.
    const MonthFolders::ReachablePath file(folder + dataFile);
    DataLoader::LoadResult result = DataLoader::load(file.path(), plan, control);
    loaded.failure = result.failure;
    loaded.detail = result.detail;
    // A cancelled load produces no table but is not logged as a failure.
    if (!result.table && result.failure != Failure::Cancelled)
        qCWarning(lcData).noquote() << "month load failed:" << DataFile::failureName(result.failure) << result.detail;
    if (result.table)
        loaded.month = std::make_shared<const Month>(Month::make(std::move(result.table), plan, folder, dataFile));
    return loaded;
}

void showDataError()
{
    Seams::messageBox(QStringLiteral("There appears to be a problem with the DataFile!\r\n"
                                     "Please obtain a new DataFile from Tolvane."),
                      QStringLiteral("Data Error"), Seams::Icon::None);
    Seams::endProgram();
}

DataLoader::LoadResult fillArray()
{
    const Loaded loaded = load(sharedChoice(), ModMain::gstrDataFolder, ModMain::gstrDataFile);
    DataLoader::LoadResult result;
    result.failure = loaded.failure;
    result.detail = loaded.detail;
    // Without a month the error box ends the program; the returned result still carries the
    // failure and detail.
    if (!loaded.month) {
        showDataError();
        return result;
    }
    result.table = loaded.month->table;
    ModMain::gudtCharts = result.table;
    return result;
}

bool mbln_FillArray() { return fillArray().table != nullptr; }

} // namespace MonthLoad
