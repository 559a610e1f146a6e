#include "glance/MonthWork.h"

#include "ground/PoolHandOff.h"
#include "images/EarlyListing.h"

#include <exception>
#include <system_error>
#include <thread>

namespace Glance {

namespace {

// The Images folder's names: the listing made ahead of need when it is there
// and the folder has not changed since, else a listing of its own; none
// (imagesChecked false) when there is no folder to read or the work stopped.
std::shared_ptr<const Coverage::FolderNames> listImages(const QString &imagesFolder, bool &imagesChecked,
                                                        const std::function<bool()> &stop)
{
    if (imagesFolder.isEmpty()) {
        imagesChecked = false;
        return nullptr;
    }
    auto names = ImageFiles::EarlyListing::take(imagesFolder, stop);
    if (!names && !stop())
        names = std::make_shared<const Coverage::FolderNames>(Coverage::FolderNames::list(imagesFolder, stop));
    imagesChecked = names && names->readable();
    return names;
}

} // namespace

std::shared_ptr<MonthWork> MonthWork::start(const ChartTree &tree, const QString &imagesFolder,
                                            const QString &monthName, std::function<void()> done)
{
    std::shared_ptr<MonthWork> work(new MonthWork);
    work->m_done = std::move(done);
    PoolHandOff::start(pool(), [work, tree, imagesFolder, monthName] { work->run(tree, imagesFolder, monthName); });
    return work;
}

void MonthWork::run(const ChartTree &tree, const QString &imagesFolder, const QString &monthName)
{
    MonthFacts m;
    m.tree = tree;
    // Each stage is worth doing only while someone still wants the month.
    const auto stage = [this](auto &&work) {
        if (!m_cancelled.load())
            work();
        return !m_cancelled.load();
    };
    // Listing the Images folder is the kernel's work, on one core: the facts
    // that do not need it and the totals are worked out meanwhile.
    std::shared_ptr<const Coverage::FolderNames> images;
    std::thread lister;
    const auto list = [&] {
        try {
            images = listImages(imagesFolder, m.imagesChecked, [this] { return m_cancelled.load(); });
        } catch (const std::exception &) {
            m.imagesChecked = false;  // out of memory: the images are not looked at
        }
    };
    bool ok = false;
    try {
        try {
            lister = std::thread(list);
        } catch (const std::system_error &) {
            list();
        }
        ok = stage([&] {
                 if (tree.table())
                     m.facts = ChartFacts::build(*tree.table());
                 m.month = monthOf(monthName, m.facts);
             })
             && stage([&] { m.totals = GroupTotals::compute(tree); });
        if (lister.joinable())
            lister.join();
        ok = ok && stage([&] {
                 if (m.imagesChecked && tree.table())
                     m.facts.addImageReasons(*tree.table(), *images);
             })
             && stage([&] { m.completeness = treeCompleteness(tree, m.facts, m.month); });
    } catch (const std::exception &) {
        ok = false;  // out of memory, say: the month stays without its facts
    }
    if (lister.joinable())
        lister.join();
    std::lock_guard lock(m_lock);
    ok = ok && !m_cancelled.load();
    if (ok) {
        m_result = std::move(m);
        m_finished = true;
        if (m_done)
            m_done();
    } else {
        m_stopped = true;
    }
    m_done = nullptr;
    m_changed.notify_all();
}

QThreadPool &MonthWork::pool()
{
    static QThreadPool threads;
    return threads;
}

void MonthWork::cancel()
{
    std::lock_guard lock(m_lock);
    m_cancelled = true;
    m_done = nullptr;
    m_changed.notify_all();
}

bool MonthWork::finished() const
{
    std::lock_guard lock(m_lock);
    return m_finished;
}

bool MonthWork::wait() const
{
    std::unique_lock lock(m_lock);
    m_changed.wait(lock, [this] { return m_finished || m_stopped || m_cancelled.load(); });
    return m_finished;
}

} // namespace Glance
