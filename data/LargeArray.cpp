#include "data/LargeArray.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>

namespace LargeMemory {
namespace {

constexpr size_t kPage = 4096;

size_t roundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

} // namespace

void *allocate(size_t size)
{
    if (size < kThreshold)
        return std::malloc(size ? size : 1);
    const size_t length = roundUp(size, kPage);
    if (length < size)
        return nullptr;
    void *p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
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
    if (size >= kThreshold && newSize >= kThreshold) {
        const size_t length = roundUp(size, kPage);
        const size_t newLength = roundUp(newSize, kPage);
        if (newLength < newSize)
            return nullptr;
        void *q = mremap(p, length, newLength, MREMAP_MAYMOVE);
        return q == MAP_FAILED ? nullptr : q;
    }
    void *q = allocate(newSize);
    if (!q)
        return nullptr;
    std::memcpy(q, p, std::min(size, newSize));
    release(p, size);
    return q;
}

} // namespace LargeMemory
