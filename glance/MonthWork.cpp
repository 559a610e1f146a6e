#include "glance/MonthWork.h"

#include <QThreadPool>

#include <exception>

namespace Glance {

namespace {

// The Images folder's names; imagesChecked false when there is no folder to read.
Coverage::FolderNames listImages(const QString &imagesFolder, bool &imagesChecked)
{
    Coverage::FolderNames names;
    if (!imagesFolder.isEmpty())
        names = Coverage::FolderNames::list(imagesFolder);
    imagesChecked = !imagesFolder.isEmpty() && names.readable();
    return names;
}

} // namespace

std::shared_ptr<MonthWork> MonthWork::start(const ChartTree &tree, const QString &imagesFolder,
                                            const QString &monthName, std::function<void()> done)
{
    std::shared_ptr<MonthWork> work(new MonthWork);
    work->m_done = std::move(done);
    QThreadPool::globalInstance()->start([work, tree, imagesFolder, monthName] { work->run(tree, imagesFolder, monthName); });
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
    Coverage::FolderNames images;
    bool ok = false;
    try {
        ok = stage([&] { images = listImages(imagesFolder, m.imagesChecked); })
             && stage([&] {
                    if (tree.table())
                        m.facts = ChartFacts::build(*tree.table(), images, m.imagesChecked);
                    m.month = monthOf(monthName, m.facts);
                })
             && stage([&] { m.completeness = treeCompleteness(tree, m.facts, m.month); })
             && stage([&] { m.totals = GroupTotals::compute(tree); });
    } catch (const std::exception &) {
        ok = false;  // out of memory, say: the month stays without its facts
    }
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
