#pragma once
// Memory for the loader's big arrays. Large blocks are mapped directly, start
// zeroed, grow by remapping without copying, and are marked for transparent
// huge pages: where those are on "madvise" only, a month's text and rows would
// otherwise be touched in 4 KiB pages, each first touch a fault (about 12 us
// here). Small blocks come from malloc as usual.
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace LargeMemory {

inline constexpr size_t kThreshold = size_t(1) << 20;

// Returns size bytes (or null); release with release(p, size). The memory of a
// large block starts zeroed, that of a small one does not.
void *allocate(size_t size);
void release(void *p, size_t size);
// Moves a block to newSize bytes, keeping its contents up to the smaller size;
// null when there is no memory (the block is then left as it was).
void *resize(void *p, size_t size, size_t newSize);

} // namespace LargeMemory

// A growable array of plain values in LargeMemory.
template <class T>
class LargeArray
{
    static_assert(std::is_trivially_copyable_v<T>);

public:
    LargeArray() = default;
    explicit LargeArray(size_t n) { resize(n); }
    LargeArray(LargeArray &&o) noexcept { swap(o); }
    LargeArray &operator=(LargeArray &&o) noexcept
    {
        LargeArray(std::move(o)).swap(*this);
        return *this;
    }
    LargeArray(const LargeArray &) = delete;
    LargeArray &operator=(const LargeArray &) = delete;
    ~LargeArray() { LargeMemory::release(m_data, m_capacity * sizeof(T)); }

    void swap(LargeArray &o) noexcept
    {
        std::swap(m_data, o.m_data);
        std::swap(m_size, o.m_size);
        std::swap(m_capacity, o.m_capacity);
    }

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    size_t capacity() const { return m_capacity; }
    T *data() { return m_data; }
    const T *data() const { return m_data; }
    T &operator[](size_t i) { return m_data[i]; }
    const T &operator[](size_t i) const { return m_data[i]; }
    T *begin() { return m_data; }
    T *end() { return m_data + m_size; }
    const T *begin() const { return m_data; }
    const T *end() const { return m_data + m_size; }
    T &back() { return m_data[m_size - 1]; }

    void reserve(size_t n)
    {
        if (n <= m_capacity)
            return;
        if (n > size_t(-1) / sizeof(T))
            throw std::bad_alloc();
        void *p = LargeMemory::resize(m_data, m_capacity * sizeof(T), n * sizeof(T));
        if (!p)
            throw std::bad_alloc();
        m_data = static_cast<T *>(p);
        m_capacity = n;
    }
    // New elements are zero.
    void resize(size_t n)
    {
        reserve(n);
        if (n > m_size)
            std::memset(static_cast<void *>(m_data + m_size), 0, (n - m_size) * sizeof(T));
        m_size = n;
    }
    // Sets the size without touching the elements (they were written through data()).
    void setSize(size_t n) { m_size = n; }
    // Hands the block over: the caller releases it with LargeMemory::release(p, bytes).
    T *release(size_t &bytes)
    {
        T *p = m_data;
        bytes = m_capacity * sizeof(T);
        m_data = nullptr;
        m_size = m_capacity = 0;
        return p;
    }
    // Gives back the room beyond the size.
    void shrinkToFit()
    {
        if (m_capacity == m_size || !m_data)
            return;
        if (void *p = LargeMemory::resize(m_data, m_capacity * sizeof(T), (m_size ? m_size : 1) * sizeof(T))) {
            m_data = static_cast<T *>(p);
            m_capacity = m_size ? m_size : 1;
        }
    }
    void push_back(const T &v)
    {
        if (m_size == m_capacity)
            reserve(m_capacity < 16 ? 16 : m_capacity * 2);
        m_data[m_size++] = v;
    }

private:
    T *m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};
