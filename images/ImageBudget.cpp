/*
 * Holds the one image-memory budget and the sums it is checked against. toShrink adds up every
 * holder's bytes, then walks the list in order and picks inactive holders until the total fits.
 * distinctBytes counts a picture shared through its cache key only once. budget() returns a value
 * set through setBudget, held in an atomic, or else a default worked out once from physical
 * memory.
 */
#include "images/ImageBudget.h"

#include "images/ImageDecode.h"

#include <algorithm>
#include <atomic>
#include <unistd.h>

namespace ImageBudget {

namespace {
// -1 stands for unset, so budget() falls back to the default.
std::atomic<qint64> s_budget{-1};
}

QList<int> toShrink(const QList<Holder> &holders, qint64 budget)
{
    qint64 total = 0;
    for (const Holder &h : holders)
        total += h.bytes;
    QList<int> chosen;
    // Stops as soon as the total fits. Example with budget 350 and holders {300, keep 50}, {200,
    // active}, {100, keep 20}: the total is 600, and taking holder 0 leaves 350, so only 0 is
    // chosen.
    for (qsizetype i = 0; i < holders.size() && total > budget; ++i) {
        const Holder &h = holders[i];
        if (h.active || h.bytes <= h.keptBytes)
            continue;
        chosen.append(int(i));
        total -= h.bytes - h.keptBytes;
    }
    return chosen;
}

qint64 distinctBytes(const QList<QImage> &images)
{
    QList<qint64> seen;
    qint64 total = 0;
    for (const QImage &image : images) {
        if (image.isNull() || seen.contains(image.cacheKey()))
            continue;
        seen.append(image.cacheKey());
        total += image.sizeInBytes();
    }
    return total;
}

qint64 defaultBudget(qint64 physicalBytes)
{
    const qint64 cap = qint64(ImageDecode::kAllocationLimitMB) * 1024 * 1024;
    // For example, 8 GiB of physical memory gives 2 GiB unless the cap is lower.
    return physicalBytes > 0 ? std::min(physicalBytes / 4, cap) : cap;
}

qint64 physicalMemory()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? qint64(pages) * pageSize : 0;
}

qint64 budget()
{
    const qint64 set = s_budget.load();
    if (set >= 0)
        return set;
    // A function-local static, so physical memory is read only on the first call.
    static const qint64 fallback = defaultBudget(physicalMemory());
    return fallback;
}

void setBudget(qint64 bytes) { s_budget = bytes < 0 ? -1 : bytes; }

} // namespace ImageBudget
