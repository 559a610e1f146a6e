#pragma once
// Works out what the month-at-a-glance windows know about one month (the
// Images folder's names, each chart's facts, the month's days, the tree's
// completeness marks, every group's totals) on a thread of the pool, so that
// a viewer's month is ready by the time a window asks for it. The work keeps
// its own share of the tree and table: whoever started it may drop it at any
// time, cancel() or not.
#include "glance/GroupTotals.h"
#include "glance/MonthOverview.h"

#include <QString>
#include <QThreadPool>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace Glance {

// The month's results, all describing one tree.
struct MonthFacts {
    ChartTree tree;
    ChartFacts facts;
    Coverage::MonthRange month;
    std::vector<NodeCompleteness> completeness;
    GroupTotals totals;
    bool imagesChecked = false;  // the Images folder was there and could be read
};

class MonthWork
{
public:
    // Starts the work; done() is called on the worker's thread once the
    // results are there, unless cancel() came first. done must be quick (post
    // an event, say) and must not call this work back.
    static std::shared_ptr<MonthWork> start(const ChartTree &tree, const QString &imagesFolder,
                                            const QString &monthName, std::function<void()> done = {});
    // Stops the work at its next stage and forgets done: once cancel() has
    // returned, done is not called.
    void cancel();
    // The results are there.
    bool finished() const;
    // Waits until the results are there or the work was cancelled; true when
    // they are there.
    bool wait() const;
    // The results, once finished(); taking them leaves an empty month.
    MonthFacts &result() { return m_result; }
    // The threads the work runs on: a pool of its own, since the window's
    // painting waits for Qt's shared pool.
    static QThreadPool &pool();

private:
    MonthWork() = default;
    void run(const ChartTree &tree, const QString &imagesFolder, const QString &monthName);

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    bool m_finished = false;
    bool m_stopped = false;  // ended without results
    std::atomic<bool> m_cancelled{false};
    std::function<void()> m_done;
    MonthFacts m_result;
};

} // namespace Glance
