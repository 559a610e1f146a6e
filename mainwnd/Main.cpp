#include "mainwnd/Main.h"

#include "ground/ModMain.h"
#include "ground/Seams.h"
#include "app/frmDialog2.h"
#include "app/frmSetup.h"
#include "mainwnd/MainWndPictures.h"
#include "mainwnd/frmMain.h"
#include "mainwnd/frmSplash.h"
#include "app/WizardDialog.h"
#include "sortkeys/frmDialog3.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>

namespace ModMain {

QString screenTooSmallMessage(int width, int height)
{
    return QStringLiteral("Your current screen resolution is ") + QString::number(width) + QStringLiteral(" by ")
           + QString::number(height) + QStringLiteral(".") + QStringLiteral("\r\n")
           + QStringLiteral("You need a resolution of at least 800 by 600 to run this ")
           + QStringLiteral("application.");
}

void Main()
{
    QApplication::setWindowIcon(MainWndPictures::programIcon());
    qint32 width = 0;
    qint32 height = 0;
    modDisplay::g_GetScreenSize(width, height);
    if (width < 800 || height < 600) {
        Seams::messageBox(screenTooSmallMessage(width, height));
        Seams::endProgram();
        return;
    }

    // The wizard: data root when none is stored or a new one is asked for,
    // then the production month, until a month with a data file is chosen.
    do {
        if (gstr_GetSetting(QString(), QStringLiteral("DATAPATH")).isEmpty() || gblnNewRoot) {
            showWizardPage<frmSetup>();
            if (!gblnDialogOk) {
                Seams::endProgram();
                return;
            }
        }
        showWizardPage<frmDialog2>();
        if (!gblnDialogOk) {
            Seams::endProgram();
            return;
        }
    } while (gblnNewRoot);

    // The wait frame stays on screen until the main window with its viewer is.
    SortKeyResult keys = showSortKeyDialog();
    if (!gblnDialogOk) {
        Seams::endProgram();
        return;
    }
    if (!keys.month)
        return;  // "Data Error" has ended the program

    auto *splash = new frmSplash;
    auto *main = new frmMain;
    main->setMonth(keys.month);
    main->setAttribute(Qt::WA_DeleteOnClose);
    Seams::processEvents();
    // The window fills the screen's working area even where no window manager
    // is there to maximise it.
    if (const QScreen *screen = main->screen())
        main->setGeometry(screen->availableGeometry());
    // Showing the main window loads it: the toolbar, and the viewer with its tree.
    main->showMaximized();
    keys.waitScreen.reset();
    splash->show();
}

} // namespace ModMain
