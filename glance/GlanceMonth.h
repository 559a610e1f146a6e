#pragma once
// What the month-at-a-glance windows know about one viewer's month, worked out
// once: the facts of each chart, the month's days, the tree's completeness
// marks, the totals of every group and the month's marks.
#include "glance/ChartMarks.h"
#include "glance/GroupTotals.h"
#include "glance/MonthOverview.h"

#include <QObject>

class frmViewer;

class GlanceMonth : public QObject
{
    Q_OBJECT
public:
    // The month of a viewer, made on first use and kept as the viewer's child.
    static GlanceMonth *of(frmViewer *viewer);

    frmViewer *viewer() const { return m_viewer; }
    const ChartTree &tree() const;
    Glance::ChartFacts facts;
    Coverage::MonthRange month;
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

private:
    explicit GlanceMonth(frmViewer *viewer);
    frmViewer *m_viewer;
};
