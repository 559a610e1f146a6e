#pragma once
// What the month-at-a-glance windows know about one viewer's month: the facts
// of each chart, the month's days, the tree's completeness marks, the totals of
// every group (worked out in the background from the moment the viewer is
// first seen: ready() tells when they are there) and the month's marks.
#include "glance/ChartMarks.h"
#include "glance/GroupTotals.h"
#include "glance/MonthOverview.h"

#include <QObject>
#include <memory>

class frmViewer;
namespace Glance {
class MonthWork;
}

class GlanceMonth : public QObject
{
    Q_OBJECT
public:
    // The month of a viewer, made on first use and kept as the viewer's child;
    // its facts are worked out from then on.
    static GlanceMonth *of(frmViewer *viewer);
    ~GlanceMonth() override;

    frmViewer *viewer() const { return m_viewer; }
    // The tree the facts below describe.
    const ChartTree &tree() const { return m_tree; }
    // The facts, completeness and totals are there (empty until then).
    bool isReady() const { return m_ready; }
    // Waits for them, on the window's thread (tests, and commands that cannot
    // go on without them); false when they will not come.
    bool waitReady();
    Glance::ChartFacts facts;
    Coverage::MonthRange month;  // by the folder's name until ready
    std::vector<Glance::NodeCompleteness> completeness;
    Glance::GroupTotals totals;
    Glance::MarksStore marks;
    QString marksMessage;  // why the marks file was not read, once

    // The data root and month name of the viewer's month folder.
    QString dataRoot() const;
    QString monthName() const;
    // Sets a chart's mark and saves; false with the reason in *error.
    bool setMark(int row, const Glance::ChartMark &mark, QString *error);

signals:
    void marksChanged();
    // The facts, completeness and totals are there (isReady()), or were
    // dropped because the viewer's tree was replaced (and come again).
    void factsChanged();

private:
    explicit GlanceMonth(frmViewer *viewer);
    void startWork();
    void takeResults();
    frmViewer *m_viewer;
    ChartTree m_tree;
    bool m_ready = false;
    std::shared_ptr<Glance::MonthWork> m_work;
};
