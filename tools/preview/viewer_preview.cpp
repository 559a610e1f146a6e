// Opens a viewer over a few hundred made-up charts: viewer_preview [charts] [keys]
#include "SampleCharts.h"
#include "mainwnd/ProductionSeams.h"
#include "viewer/frmViewer.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    installProductionSeams();
    const QStringList args = app.arguments();
    // The chart count defaults to 300 and the key count to 2; a non-numeric argument becomes 0.
    const int count = args.size() > 1 ? args.at(1).toInt() : 300;
    const int keys = args.size() > 2 ? args.at(2).toInt() : 2;
    Month month = Month::make(ChartTable::fromRecords(sampleCharts(count, keys)), {},
                              QStringLiteral("/tmp/viewer-preview/2024-03/"), QString());
    // The key count is stored in the month as well as being used to make the sample charts.
    month.keyCount = keys;

    auto *viewer = new frmViewer;
    viewer->setMonth(std::make_shared<const Month>(std::move(month)));
    // The viewer has no parent, so it is deleted when its window closes.
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->Form_Load();
    viewer->show();
    return app.exec();
}
