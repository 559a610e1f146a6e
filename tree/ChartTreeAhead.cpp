/*
 * Keeps at most one prebuilt ChartTree in a mutex-guarded slot, tagged with its table pointer and
 * key count. build runs the costly build outside the lock and only swaps under it; take empties
 * the slot when both match.
 */
#include "tree/ChartTreeAhead.h"

#include <mutex>
#include <optional>

namespace ChartTreeAhead {
namespace {

struct Kept {
    const ChartTable *table = nullptr;
    int keyCount = 0;
    ChartTree tree;
};
std::mutex keptMutex;
std::optional<Kept> kept;

} // namespace

void build(const ChartTablePtr &table, int keyCount)
{
    if (!table)
        return;
    Kept made{table.get(), keyCount, ChartTree::build(table, keyCount)};
    std::optional<Kept> old;
    {
        const std::lock_guard<std::mutex> lock(keptMutex);
        // The replaced tree moves into old and is freed after the lock is released.
        old.swap(kept);
        kept.emplace(std::move(made));
    }
    // A tree left over is dropped here, on the building thread.
}

ChartTree take(const ChartTablePtr &table, int keyCount)
{
    std::optional<Kept> found;
    {
        const std::lock_guard<std::mutex> lock(keptMutex);
        if (kept && kept->table == table.get() && kept->keyCount == keyCount && kept->tree.table() == table)
            found.swap(kept);
    }
    // On a mismatch the kept tree stays in place for a later take.
    if (found)
        return std::move(found->tree);
    return ChartTree::build(table, keyCount);
}

} // namespace ChartTreeAhead
