#include "glance/GlanceMonth.h"

#include "glance/MonthWork.h"
#include "tree/ChartTreeModel.h"
#include "viewer/frmViewer.h"

#include <QDir>

GlanceMonth::GlanceMonth(frmViewer *viewer) : QObject(viewer), m_viewer(viewer)
{
    setObjectName(QStringLiteral("glanceMonth"));
    const Glance::MarksStore::LoadResult r = marks.load(
        Glance::MarksStore::pathFor(Glance::MarksStore::userDataDir(), dataRoot(), monthName()));
    if (!r.ok)
        marksMessage = r.message;
    // A new tree (the viewer's month replaced) makes the facts again.
    connect(viewer->treeModel(), &QAbstractItemModel::modelReset, this, &GlanceMonth::startWork);
    startWork();
}

GlanceMonth::~GlanceMonth()
{
    if (m_work)
        m_work->cancel();
}

GlanceMonth *GlanceMonth::of(frmViewer *viewer)
{
    if (!viewer)
        return nullptr;
    if (auto *m = viewer->findChild<GlanceMonth *>(QStringLiteral("glanceMonth"), Qt::FindDirectChildrenOnly))
        return m;
    return new GlanceMonth(viewer);
}

void GlanceMonth::startWork()
{
    if (m_work)
        m_work->cancel();
    m_tree = m_viewer->treeModel()->tree();
    const bool had = m_ready;
    m_ready = false;
    facts = {};
    completeness = {};
    totals = {};
    month = Coverage::monthFromName(monthName());
    // The work ends on a thread of the pool; the results are taken here. A
    // month that goes away first cancels the work, after which it posts nothing.
    // A folder that is not there reads as unreadable: its images are not looked at.
    m_work = Glance::MonthWork::start(m_tree, m_viewer->imagesFolder(), monthName(), [this] {
        QMetaObject::invokeMethod(this, &GlanceMonth::takeResults, Qt::QueuedConnection);
    });
    if (had)
        emit factsChanged();
}

void GlanceMonth::takeResults()
{
    if (m_ready || !m_work || !m_work->finished())
        return;
    Glance::MonthFacts &r = m_work->result();
    facts = std::move(r.facts);
    month = r.month;
    completeness = std::move(r.completeness);
    totals = std::move(r.totals);
    m_ready = true;
    emit factsChanged();
}

bool GlanceMonth::waitReady()
{
    if (!m_ready && m_work && m_work->wait())
        takeResults();
    return m_ready;
}

QString GlanceMonth::monthName() const
{
    return m_viewer->monthName();
}

QString GlanceMonth::dataRoot() const
{
    // The images folder is <root>/<month>/Images/.
    QDir d(m_viewer->imagesFolder());
    d.cdUp();
    d.cdUp();
    return d.absolutePath();
}

bool GlanceMonth::setMark(int row, const Glance::ChartMark &mark, QString *error)
{
    const ChartTablePtr &table = tree().table();
    if (!table || row < 0 || row >= table->count())
        return false;
    const Glance::ChartKey key = Glance::ChartKey::of(*table, row);
    const Glance::ChartMark before = marks.markOf(key);
    marks.setMark(key, mark);
    if (!marks.save(error)) {
        marks.setMark(key, before);
        return false;
    }
    emit marksChanged();
    return true;
}
