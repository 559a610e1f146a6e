#pragma once
// Work handed to a Qt thread pool, told to ThreadSanitizer: Qt's own locks are
// not instrumented, so without this the sanitizer cannot see that what the
// starting thread wrote comes before what the pool's thread reads. Compiles to
// nothing in other builds.
#include <QThreadPool>
#include <functional>
#include <utility>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
#endif

namespace PoolHandOff {

// Starts job on pool, once everything written so far is handed over.
inline void start(QThreadPool &pool, std::function<void()> job)
{
#if defined(__SANITIZE_THREAD__)
    static char token;
    std::function<void()> wrapped = [job = std::move(job)] {
        __tsan_acquire(&token);
        job();
    };
    __tsan_release(&token);
    pool.start(std::move(wrapped));
#else
    pool.start(std::move(job));
#endif
}

} // namespace PoolHandOff
