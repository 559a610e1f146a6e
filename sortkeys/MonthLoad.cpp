#include "sortkeys/MonthLoad.h"

#include "app/MonthFolders.h"
#include "ground/Log.h"
#include "ground/ModMain.h"
#include "ground/Seams.h"

namespace MonthLoad {
namespace {
using DataFile::Failure;
const QString kNothing = QStringLiteral("NOTHING");
} // namespace

QString mstr_KeyOrder()
{
    QString order;
    for (size_t n = 0; n < ModMain::gstrSortKeys.size(); ++n) {
        if (ModMain::gstrSortKeys[n] != kNothing)
            order += QLatin1Char('[') + ModMain::gstrSortKeys[n] + QStringLiteral("] ") + ModMain::gstrKeyOrders[n]
                     + QLatin1Char(',');
    }
    order.chop(1);
    return order;
}

QString mstr_KeyFields()
{
    const int count = ModMain::gintKeyCount;
    if (count < 1 || count > int(ModMain::gstrSortKeys.size()))
        return QString();
    QString fields;
    for (int n = 0; n < count; ++n)
        fields += QLatin1Char('[') + ModMain::gstrSortKeys[size_t(n)] + QStringLiteral("] + ' ' AS FIELD")
                  + QString::number(n) + QLatin1Char(',');
    fields.chop(1);
    return fields;
}

bool currentPlan(DataLoader::LoadPlan &plan)
{
    plan = DataLoader::LoadPlan();
    for (size_t n = 0; n < ModMain::gstrSortKeys.size(); ++n) {
        const QString &column = ModMain::gstrSortKeys[n];
        if (column == kNothing)
            continue;
        const QString order = ModMain::gstrKeyOrders[n].trimmed();
        DataLoader::SortKey key{column, false};
        if (order.compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0)
            key.descending = true;
        else if (!order.isEmpty() && order.compare(QLatin1String("ASC"), Qt::CaseInsensitive) != 0)
            return false;
        if (column.trimmed().isEmpty())
            return false;
        plan.keys.push_back(key);
    }
    const int count = ModMain::gintKeyCount;
    if (plan.keys.empty() || count < 1 || count > kGroupCount)
        return false;
    for (int n = 0; n < count; ++n)
        plan.groupColumns.append(ModMain::gstrSortKeys[size_t(n)]);
    return true;
}

DataLoader::LoadResult fillArray()
{
    DataLoader::LoadResult result;
    DataLoader::LoadPlan plan;
    if (!currentPlan(plan)) {
        result.failure = Failure::BadSortPlan;
    } else if (ModMain::gstrDataFile.size() < 4) {
        result.failure = Failure::FileNameTooShort;
    } else if (ModMain::gstrDataFolder.isEmpty()) {
        result.failure = Failure::CannotOpen;
    } else {
        QString path = ModMain::gstrDataFolder;
        if (!path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
        // A file name that is not UTF-8 is opened by its bytes.
        const MonthFolders::ReachablePath file(path + ModMain::gstrDataFile);
        result = DataLoader::load(file.path(), plan);
    }
    if (!result.table) {
        qCWarning(lcData).noquote() << "month load failed:" << DataFile::failureName(result.failure) << result.detail;
        Seams::messageBox(QStringLiteral("There appears to be a problem with the DataFile!\r\n"
                                         "Please obtain a new DataFile from Tolvane."),
                          QStringLiteral("Data Error"), Seams::Icon::None);
        Seams::endProgram();
        return result;
    }
    ModMain::gudtCharts = result.table;
    return result;
}

bool mbln_FillArray() { return fillArray().table != nullptr; }

} // namespace MonthLoad
