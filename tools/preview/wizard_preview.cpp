// Shows one wizard dialog on its own and prints what it left in the shared state.
//   wizard_preview setup|month|keys|keys-wait [data root]
// keys-wait shows the sort-key dialog with its waiting message up, as during a load.
// A data root given on the command line is stored as the data root first.
//   wizard_preview about      the About window
// PREVIEW_PALETTE=dark in the environment shows it under a dark desktop palette.
#include "ground/ModMain.h"
#include "mainwnd/ProductionSeams.h"
#include "ground/Seams.h"
#include "wizard/frmDialog2.h"
#include "wizard/frmSetup.h"
#include "sortkeys/frmDialog3.h"
#include "mainwnd/frmAbout.h"
#include "support/Contrast.h"

#include <QApplication>
#include <QFrame>
#include <QDir>
#include <cstdio>
#include <memory>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Pellomir"));
    QApplication::setApplicationName(QStringLiteral("Pellomir"));
    installProductionSeams();
    if (qgetenv("PREVIEW_PALETTE") == "dark")
        QApplication::setPalette(darkDesktopPalette());

    const QStringList args = QApplication::arguments();
    const QString which = args.value(1);
    if (args.size() > 2) {
        QString root = QDir::fromNativeSeparators(args.at(2));
        if (!root.endsWith(QLatin1Char('/')))
            root += QLatin1Char('/');
        ModMain::g_SaveSetting(root, QStringLiteral("DATAPATH"));
    }

    std::unique_ptr<QDialog> dialog;
    if (which == QLatin1String("setup")) {
        dialog = std::make_unique<frmSetup>();
    } else if (which == QLatin1String("month")) {
        dialog = std::make_unique<frmDialog2>();
    } else if (which == QLatin1String("keys") || which == QLatin1String("keys-wait")) {
        ModMain::gblnDialogOk = true;
        auto keys = std::make_unique<frmDialog3>();
        if (which == QLatin1String("keys-wait")) {
            keys->fraMessage->show();
            keys->fraMessage->raise();
        }
        dialog = std::move(keys);
    } else if (which == QLatin1String("about")) {
        dialog = std::make_unique<frmAbout>();
    } else {
        std::fprintf(stderr, "usage: wizard_preview setup|month|keys|keys-wait|about [data root]\n");
        return 2;
    }
    Seams::showModal(dialog.get());
    dialog.reset();

    std::printf("gblnDialogOk=%d gblnNewRoot=%d\ngstrDataFolder=%s\ngstrDataFile=%s\ngintKeyCount=%d\n",
                int(ModMain::gblnDialogOk), int(ModMain::gblnNewRoot), qPrintable(ModMain::gstrDataFolder),
                qPrintable(ModMain::gstrDataFile), int(ModMain::gintKeyCount));
    return 0;
}
