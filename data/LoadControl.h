#pragma once
// What a caller shares with a load running on another thread: a request to
// stop, and how far the load has come (for a progress bar).
#include <atomic>
#include <cstdint>

namespace DataLoader {

enum class LoadPhase : int { Reading = 0, Sorting = 1, Ordering = 2, Done = 3 };

struct LoadControl {
    std::atomic<bool> cancelled{false};
    std::atomic<int64_t> bytesTotal{0};  // the file's size, set when it is opened
    std::atomic<int64_t> bytesRead{0};   // bytes parsed so far
    std::atomic<int> phase{int(LoadPhase::Reading)};

    void cancel() { cancelled.store(true, std::memory_order_relaxed); }
    bool isCancelled() const { return cancelled.load(std::memory_order_relaxed); }
    void setPhase(LoadPhase p) { phase.store(int(p), std::memory_order_relaxed); }
};

} // namespace DataLoader
