#pragma once
// The month-at-a-glance commands of the main window: Month Overview, Totals,
// the chart marks (menu, shortcuts, the tree's context menu) and Export Marked
// Charts. Each viewer that becomes active gets its marks and totals shown in
// its tree's tooltips and pictures and in its status bar.
#include "data/ChartTable.h"
#include "data/Month.h"

#include <QObject>
#include <QPointer>
#include <functional>

class GlanceMonth;
class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class frmMeterHistory;
class frmMonthOverview;
class frmTotals;
class frmViewer;

class GlanceCommands : public QObject
{
    Q_OBJECT
public:
    // Adds its items to the File menu (before fileBefore) and the View menu.
    GlanceCommands(QMdiArea *area, QMenu *file, QAction *fileBefore, QMenu *view, QObject *parent = nullptr);

    QAction *actMonthOverview = nullptr;  // "Month Overview"
    QAction *actTotals = nullptr;         // "Totals"
    QAction *actMarkQuery = nullptr;
    QAction *actMarkChecked = nullptr;
    QAction *actMarkNote = nullptr;
    QAction *actClearMark = nullptr;
    QAction *actExportMarked = nullptr;   // "Export Marked Charts…"
    QAction *actSameMeterPrevious = nullptr;  // "Same Meter, Previous Month"
    QAction *actSameMeterNext = nullptr;      // "Same Meter, Next Month"
    QAction *actMeterHistory = nullptr;       // "Meter History"

    // The viewer the commands act on: the viewer window last active.
    frmViewer *viewer() const { return m_viewer; }
    frmMonthOverview *openOverview();
    frmTotals *openTotals();
    // Marks the current chart of the viewer; false when none is current or the
    // marks could not be saved (the reason in *error).
    bool markCurrent(int mark, const QString &note, QString *error);
    bool exportMarkedTo(const QString &path, QString *error) const;
    // Shows a table row of the viewer as though its leaf were clicked.
    static void showRow(frmViewer *viewer, int row);
    // The same meter's chart one month before (step -1) or after (step 1): in a
    // viewer already open on that month, else loaded in the background and
    // handed up by openMonthRequested. Says so when that month lacks the meter.
    void sameMeter(int step);
    // The history of the current chart's meter across the months of its data
    // root, in a window of its own; months open in viewers are not read again.
    frmMeterHistory *openMeterHistory();
    // Shows the chart pick chooses in the month folder: in a viewer open on it,
    // else read in the background and handed up by openMonthRequested; says
    // notFound when pick finds none (-1).
    void openChartIn(const QString &folder, const QString &title, const std::function<int(const ChartTable &)> &pick,
                     const QString &notFound);
    // Export Table (Selected Node) of a group also writes the group's totals
    // beside the table (totalsPathBeside), over the charts exported.
    static bool writeExportedTotals(const frmViewer &viewer, int node, const std::vector<int> &rows,
                                    const QString &tablePath, QString *error);

signals:
    // A month was loaded for a viewer: the opener opens one on it (folder ends
    // in '/') and selects row.
    void openMonthRequested(const MonthPtr &month, int row);

private:
    void subWindowActivated(QMdiSubWindow *window);
    void attach(frmViewer *viewer);
    void markAsked(int mark);
    void noteAsked();
    void exportAsked();
    void updateActions();
    int currentRow() const;
    QMdiSubWindow *addWindow(QWidget *widget);
    void fitWindow(QMdiSubWindow *sub);

    QMdiArea *m_area;
    QPointer<frmViewer> m_viewer;
    bool m_loading = false;  // a month for Same Meter is being read
};
