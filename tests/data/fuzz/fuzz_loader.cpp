// Fuzz target for the data-file reader and loader: the input becomes the data
// file; its first byte picks the sort plan (one to four keys, each ascending or
// descending), so every sort path sees hostile data. The table of a load that
// succeeded is read back whole.
#include "data/DataLoader.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <unistd.h>

namespace {

const char *const kKeyColumns[] = {
    "METER ID", "FIELD NAME", "FIELD CODE", "BATTERY NAME", "BATTERY CODE", "POOL NAME", "POOL CODE",
    "GROUP NUMBER", "Description", "SYSTEM CODE", "OPERATOR CODE", "GL CODE", "LSD",
};

DataLoader::LoadPlan planFor(uint8_t selector)
{
    DataLoader::LoadPlan plan;
    const int keys = 1 + (selector & 3);
    for (int i = 0; i < keys; ++i) {
        const auto column = QString::fromLatin1(kKeyColumns[(selector + 5 * i) % 13]);
        bool used = false;
        for (const auto &k : plan.keys)
            used = used || k.column == column;
        if (used)
            continue;
        plan.keys.push_back({column, ((selector >> (2 + i)) & 1) != 0});
        plan.groupColumns.append(column);
    }
    return plan;
}

const QString &scratchFile()
{
    static const QString path = [] {
        const QString dir = QDir::tempPath() + QStringLiteral("/pellomir-fuzz-%1").arg(::getpid());
        QDir().mkpath(dir);
        return dir + QStringLiteral("/charts.txt");
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const uint8_t selector = size > 0 ? data[0] : 0;
    QFile file(scratchFile());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    if (size > 1)
        file.write(reinterpret_cast<const char *>(data + 1), qint64(size - 1));
    file.close();

    const DataLoader::LoadResult result = DataLoader::load(scratchFile(), planFor(selector));
    if (result.table) {
        const ChartTable &t = *result.table;
        size_t total = 0;
        for (int row = 0; row < t.count(); ++row) {
            const ChartRecord r = t.record(row);
            total += size_t(r.strClientID.size() + r.strField0.size() + r.strField3.size() + r.strFileName.size());
            if (row > 0)
                total += t.sameGroupValue(row, row - 1, 0) ? 1 : 0;
        }
        if (total == size_t(-1))
            __builtin_trap();
    }
    return 0;
}
