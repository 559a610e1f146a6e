#include "glance/GlanceMonth.h"

#include "tree/ChartTreeModel.h"
#include "viewer/frmViewer.h"

#include <QDir>

GlanceMonth::GlanceMonth(frmViewer *viewer) : QObject(viewer), m_viewer(viewer)
{
    setObjectName(QStringLiteral("glanceMonth"));
    const ChartTree &t = tree();
    const bool hasImages = !viewer->imagesFolder().isEmpty() && QDir(viewer->imagesFolder()).exists();
    const Coverage::FolderNames images = hasImages ? Coverage::FolderNames::list(viewer->imagesFolder()) : Coverage::FolderNames();
    if (t.table())
        facts = Glance::ChartFacts::build(*t.table(), images, hasImages);
    month = Glance::monthOf(monthName(), facts);
    completeness = Glance::treeCompleteness(t, facts, month);
    totals = Glance::GroupTotals::compute(t);
    const Glance::MarksStore::LoadResult r = marks.load(
        Glance::MarksStore::pathFor(Glance::MarksStore::userDataDir(), dataRoot(), monthName()));
    if (!r.ok)
        marksMessage = r.message;
}

GlanceMonth *GlanceMonth::of(frmViewer *viewer)
{
    if (!viewer)
        return nullptr;
    if (auto *m = viewer->findChild<GlanceMonth *>(QStringLiteral("glanceMonth"), Qt::FindDirectChildrenOnly))
        return m;
    return new GlanceMonth(viewer);
}

const ChartTree &GlanceMonth::tree() const
{
    return m_viewer->treeModel()->tree();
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
