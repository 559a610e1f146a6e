/*
 * Hands out memory in two ways: blocks under kThreshold come from malloc, larger ones are private
 * anonymous mappings rounded up to whole 4096-byte pages, starting on a 2 MiB boundary and advised
 * for huge pages. Callers pass each block's size back to release and resize, since that size alone
 * chooses between free and munmap and sets the length unmapped.
 */
#include "data/LargeArray.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>

namespace LargeMemory {
namespace {

constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kPage = 4096;

size_t roundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

void adviseHuge(void *p, size_t length)
{
#ifdef MADV_HUGEPAGE
    madvise(p, length, MADV_HUGEPAGE);
#else
    (void)p;
    (void)length;
#endif
}

} // namespace

void *allocate(size_t size)
{
    if (size < kThreshold)
        return std::malloc(size ? size : 1);
    const size_t length = roundUp(size, kPage);
    // Map a huge page more than needed and cut it to a huge-page boundary.
    const size_t mapped = length + kHugePage;
    // A sum that wraps past the largest size_t shows up as a result smaller than its operand.
    if (length < size || mapped < length)
        return nullptr;
    void *raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = roundUp(start, kHugePage);
    if (aligned > start)
        munmap(raw, aligned - start);
    // Example: a length of 3 MiB maps 5 MiB; with the mapping 1 MiB past a boundary, 1 MiB is cut
    // from the front and 5 - 1 - 3 = 1 MiB from the back.
    const size_t tail = mapped - (aligned - start) - length;
    if (tail > 0)
        munmap(reinterpret_cast<void *>(aligned + length), tail);
    adviseHuge(reinterpret_cast<void *>(aligned), length);
    return reinterpret_cast<void *>(aligned);
}

void release(void *p, size_t size)
{
    if (!p)
        return;
    if (size < kThreshold)
        std::free(p);
    else
        munmap(p, roundUp(size, kPage));
}

void *resize(void *p, size_t size, size_t newSize)
{
    if (!p)
        return allocate(newSize);
    // With both sizes mapped, mremap moves the pages without copying; a block crossing kThreshold
    // either way is copied instead.
    if (size >= kThreshold && newSize >= kThreshold) {
        const size_t length = roundUp(size, kPage);
        const size_t newLength = roundUp(newSize, kPage);
        if (newLength < newSize)
            return nullptr;
        void *q = mremap(p, length, newLength, MREMAP_MAYMOVE);
        if (q == MAP_FAILED)
            return nullptr;
        if (newLength > length)
            adviseHuge(q, newLength);
        return q;
    }
    void *q = allocate(newSize);
    if (!q)
        return nullptr;
    std::memcpy(q, p, std::min(size, newSize));
    release(p, size);
    return q;
}

} // namespace LargeMemory
