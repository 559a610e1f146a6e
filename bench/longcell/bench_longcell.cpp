// Long cells: how long each place that shows a cell takes with a 10 MB cell,
// offscreen, in a real viewer (goal: each under 100 ms of processor time, which
// a busy machine does not stretch; before the cut, a tooltip took about 50 s and
// the status bar's file name about 37 s). "Chart picked" also looks for the
// chart's image by its 10 MB name.
//
//   QT_QPA_PLATFORM=offscreen bench_longcell [megabytes (10)]
//
// Places: the viewer's title (a month folder of that length), the tree node
// and its tooltip, the detail panel's labels with their tooltips and accessible
// names, the status bar's file name.
#include "../BenchClock.h"
#include "ground/ModMain.h"
#include "tree/ChartTreeModel.h"
#include "viewer/ValueLabel.h"
#include "viewer/frmViewer.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QToolTip>
#include <QTreeView>
#include <cstdio>
#include <ctime>
#include <functional>

namespace {

constexpr double kBoundMs = 100;

bool allUnder = true;

void timePlace(const char *place, const std::function<void()> &show)
{
    QElapsedTimer t;
    const double c0 = cpuMs();
    t.start();
    show();
    QCoreApplication::processEvents();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    const double cpu = cpuMs() - c0;
    const bool under = cpu <= kBoundMs;
    allUnder = allUnder && under;
    std::printf("%-40s %9.1f ms wall %9.1f ms cpu  %s\n", place, ms, cpu, under ? "under" : "OVER");
    std::fflush(stdout);
}

void showToolTip(QWidget *over, const QString &text)
{
    QToolTip::showText(over->mapToGlobal(QPoint(4, 4)), text, over);
    QCoreApplication::processEvents();
    QToolTip::hideText();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int megabytes = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const QString cell(megabytes * 1024 * 1024, QLatin1Char('7'));
    ChartRecord r;
    r.strClientID = QStringLiteral("ACME");
    r.strField0 = cell;
    r.strDateOn = QStringLiteral("03/01/2024");
    r.strTimeOn = QStringLiteral("8:00");
    r.strFieldName = cell;
    r.strDescription = cell;
    r.strMeterID = cell;
    r.strFileName = cell + QStringLiteral(".jpg");
    DataLoader::LoadPlan plan;
    plan.groupColumns = {QStringLiteral("METER ID")};
    const MonthPtr month = std::make_shared<const Month>(
        Month::make(ChartTable::fromRecords({r}), plan, QStringLiteral("/nonexistent/") + cell + QLatin1Char('/'), QString()));
    std::printf("a chart with %d MB cells\n", megabytes);

    frmViewer viewer;
    viewer.setMonth(month);
    timePlace("viewer opened, title set", [&] {
        viewer.Form_Load();
        viewer.show();
        viewer.repaint();
    });
    const ChartTreeModel &model = *viewer.treeModel();
    const QModelIndex group = model.index(0, 0, model.rootIndex());
    timePlace("tree node shown", [&] {
        viewer.treTree->expandAll();
        viewer.treTree->repaint();
    });
    timePlace("tree node tooltip", [&] { showToolTip(viewer.treTree, group.data(Qt::ToolTipRole).toString()); });
    timePlace("chart picked: panel and status bar", [&] {
        viewer.treTree->setCurrentIndex(model.indexOfNode(model.tree().nodeCount() - 1));
        viewer.repaint();
    });
    timePlace("status bar file name laid out", [&] {
        viewer.stbPanels[1]->adjustSize();
        viewer.stbPanels[1]->repaint();
    });
    timePlace("label tooltip (field name)", [&] { showToolTip(viewer.lblFieldName, viewer.lblFieldName->toolTip()); });
    timePlace("label tooltip (description)", [&] { showToolTip(viewer.lblDesc, viewer.lblDesc->toolTip()); });
    timePlace("accessible names of the panel", [&] {
        for (ValueLabel *label : {viewer.lblFieldName, viewer.lblDesc}) {
            if (QAccessibleInterface *a = QAccessible::queryAccessibleInterface(label))
                (void)a->text(QAccessible::Name);
        }
    });
    std::printf("title %lld chars, status file name %lld chars\n", qlonglong(viewer.windowTitle().size()),
                qlonglong(viewer.stbPanels[1]->text().size()));
    std::printf("goal: every place under %.0f ms: %s\n", kBoundMs, allUnder ? "met" : "NOT met");
    return 0;
}
