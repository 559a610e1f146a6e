#include "images/EarlyListing.h"

#include "ground/PoolHandOff.h"
#include "images/ImageFiles.h"

#include <QDir>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <time.h>

namespace ImageFiles {

namespace {

struct Listing {
    QString folder;
    FolderIndex::Stamp stamp;  // the folder as it was before it was read
    qint64 startedNs = 0;      // when it was read
    std::atomic<bool> cancelled{false};
    bool done = false;
    std::shared_ptr<const FolderNames> names;  // once done, when read to the end
};

// The listing under way or kept, and the thread it runs on: a pool of its
// own, since the windows' painting waits for Qt's shared pool. One listing
// runs at a time: one dropped stops within a few thousand names, and the next
// begins then. At the program's end the listing under way is stopped, not
// waited for to its end.
struct State {
    std::mutex lock;
    std::condition_variable changed;
    std::shared_ptr<Listing> current;
    QThreadPool pool;
    State() { pool.setMaxThreadCount(1); }
    ~State()
    {
        {
            std::lock_guard guard(lock);
            if (current)
                current->cancelled = true;
        }
        pool.waitForDone();
    }
};

State &state()
{
    static State s;
    return s;
}

qint64 nowNs()
{
    timespec t {};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

QString keyOf(const QString &folder)
{
    return QDir::cleanPath(folder);
}

void run(const std::shared_ptr<Listing> &listing)
{
    std::shared_ptr<const FolderNames> names;
    try {
        FolderNames n = FolderNames::list(listing->folder, [&] { return listing->cancelled.load(); });
        if (n.readable())
            names = std::make_shared<const FolderNames>(std::move(n));
    } catch (const std::exception &) {
        names.reset();  // out of memory: the month lists the folder itself
    }
    State &s = state();
    std::lock_guard guard(s.lock);
    listing->done = true;
    if (!listing->cancelled.load())
        listing->names = std::move(names);
    s.changed.notify_all();
}

} // namespace

void EarlyListing::start(const QString &folder)
{
    const QString key = keyOf(folder);
    FolderIndex::Stamp now;
    const bool there = !folder.isEmpty() && FolderIndex::stampOf(key, now);
    State &s = state();
    std::lock_guard guard(s.lock);
    if (s.current && s.current->folder == key && there && s.current->stamp == now && !s.current->cancelled.load()
        && (!s.current->done || s.current->names))
        return;
    if (s.current)
        s.current->cancelled = true;
    s.current.reset();
    s.changed.notify_all();
    if (!there)
        return;
    auto listing = std::make_shared<Listing>();
    listing->folder = key;
    listing->stamp = now;
    listing->startedNs = nowNs();
    s.current = listing;
    PoolHandOff::start(s.pool, [listing] { run(listing); });
}

std::shared_ptr<const FolderNames> EarlyListing::take(const QString &folder, const std::function<bool()> &stop)
{
    const QString key = keyOf(folder);
    State &s = state();
    std::shared_ptr<Listing> listing;
    {
        std::unique_lock guard(s.lock);
        listing = s.current;
        if (!listing || listing->folder != key)
            return {};
        // The listing answers stop too, but only every few thousand names.
        while (!listing->done && !listing->cancelled.load() && !(stop && stop()))
            s.changed.wait_for(guard, std::chrono::milliseconds(5));
        if (!listing->done || !listing->names)
            return {};
    }
    FolderIndex::Stamp now;
    if (!FolderIndex::stampOf(key, now) || !(now == listing->stamp))
        return {};  // changed since: not to be trusted
    if (!now.listedWellAfter(listing->startedNs))
        return {};  // begun too soon after a change to be sure of it
    return listing->names;
}

void EarlyListing::forget()
{
    State &s = state();
    std::lock_guard guard(s.lock);
    if (s.current)
        s.current->cancelled = true;
    s.current.reset();
    s.changed.notify_all();
}

} // namespace ImageFiles
