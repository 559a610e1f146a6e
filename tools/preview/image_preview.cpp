// A viewer over one month of a data root, with the image and zoom buttons, to
// look at and click through: image_preview <month folder> [data file]
#include "ground/ModMain.h"
#include "ground/WindowRefs.h"
#include "mainwnd/ProductionSeams.h"
#include "ground/Seams.h"
#include "data/DataLoader.h"
#include "mainwnd/frmToolBar.h"
#include "viewer/frmViewer.h"

#include <QApplication>
#include <QDir>
#include <QVBoxLayout>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    installProductionSeams();
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: image_preview <month folder> [data file]\n");
        return 2;
    }
    // The folder gets forward slashes and a trailing slash, so `month + dataFile` is a path and
    // later users can append names; "data\m3" becomes "data/m3/".
    QString month = QDir::fromNativeSeparators(args.at(1));
    if (!month.endsWith('/'))
        month += '/';
    const QString dataFile = args.size() > 2 ? args.at(2) : QStringLiteral("charts.txt");
    DataLoader::LoadPlan plan;
    // The one key column also groups the rows, matching the key count of 1 set below.
    plan.keys = {{QStringLiteral("FIELD NAME"), false}};
    plan.groupColumns = {QStringLiteral("FIELD NAME")};
    const DataLoader::LoadResult loaded = DataLoader::load(month + dataFile, plan);
    if (!loaded.table) {
        std::fprintf(stderr, "cannot load %s: %s\n", qPrintable(month + dataFile), qPrintable(loaded.detail));
        return 1;
    }
    // The shared globals are filled in before the toolbar and viewer are created and loaded.
    ModMain::gudtCharts = loaded.table;
    ModMain::gintKeyCount = 1;
    ModMain::gstrDataFolder = month;

    QWidget window;
    window.setWindowTitle(QStringLiteral("Image preview"));
    auto *layout = new QVBoxLayout(&window);
    auto *toolbar = new frmToolBar(&window);
    ModMain::gfrmToolBar = toolbar;
    const char *const tips[7] = {"Open New Data File", "Open Viewer", "Show Original Image",
                                 "Show Differential Overlay", "Show Back of Image", "Zoom Into Image",
                                 "Zoom Out of Image"};
    auto *viewer = new frmViewer(&window);
    viewer->Form_Load();
    // The flags live in main's frame and the lambdas capture them by reference, which holds
    // because app.exec() runs within this frame.
    bool held[7] = {};
    for (int i = 0; i < 7; ++i) {
        QAbstractButton *b = toolbar->cmdToolBar[size_t(i)];
        b->setText(QString::fromLatin1(tips[i]));
        b->setToolTip(b->text());
        b->setAccessibleName(b->text());
        // Buttons sit side by side every 150 pixels, 145 wide, which is why the toolbar's minimum
        // width is 7 × 150.
        b->setGeometry(i * 150, 0, 145, 30);
        // Buttons 2–4 pass their own index to the viewer; buttons 0 and 1 get no handler here.
        if (i >= 2 && i <= 4)
            QObject::connect(b, &QAbstractButton::clicked, viewer, [viewer, i] { viewer->m_ButtonClicked(qint16(i)); });
        if (i == 5 || i == 6) {
            // Holding a zoom button zooms repeatedly until it is released, mbln_Zoom fails, or the
            // zoom reaches 300 or 45. processEvents lets the released signal reach its handler and
            // clear the flag inside this loop.
            QObject::connect(b, &QAbstractButton::pressed, viewer, [viewer, i, &held] {
                held[i] = true;
                bool ok = true;
                while (held[i] && ok && (i == 5 ? ModMain::gintZoom < 300 : ModMain::gintZoom > 45)) {
                    ok = viewer->mbln_Zoom(i == 5 ? QStringLiteral("UP") : QStringLiteral("DOWN"));
                    Seams::processEvents();
                }
            });
            QObject::connect(b, &QAbstractButton::released, viewer, [i, &held] { held[i] = false; });
        }
    }
    toolbar->setMinimumSize(7 * 150, 32);
    layout->addWidget(toolbar);
    layout->addWidget(viewer);
    window.show();
    return app.exec();
}
