#include "mainwnd/Main.h"

#include "ground/ModMain.h"
#include "ground/Seams.h"
#include "wizard/frmDialog2.h"
#include "mainwnd/Remembered.h"
#include "wizard/frmSetup.h"
#include "mainwnd/GivenFolder.h"
#include "mainwnd/MainWndPictures.h"
#include "mainwnd/frmMain.h"
#include "mainwnd/frmSplash.h"
#include "wizard/WizardDialog.h"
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

void Main() { Main(GivenFolder::Target{}); }

void Main(const GivenFolder::Target &given)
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

    // A folder given from outside takes the wizard past its first steps.
    const GivenFolder::Outcome start = given.isEmpty() ? GivenFolder::Outcome::NewRoot : GivenFolder::run(given);
    if (start == GivenFolder::Outcome::Quit) {
        Seams::endProgram();
        return;
    }
    // The wizard: data root when none is stored or a new one is asked for,
    // then the production month, until a month with a data file is chosen
    // (the given folder may have chosen it already).
    while (start != GivenFolder::Outcome::SortKeys) {
        if (gstr_GetSetting(QString(), QStringLiteral("DATAPATH")).isEmpty() || gblnNewRoot) {
            showWizardPage<frmSetup>();
            if (!gblnDialogOk) {
                Seams::endProgram();
                return;
            }
        }
        showWizardPage<frmDialog2>(Remembered::selectLastMonth);
        if (!gblnDialogOk) {
            Seams::endProgram();
            return;
        }
        if (!gblnNewRoot)
            break;
    }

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
    // Showing the main window loads it: the toolbar, and the viewer with its
    // tree. Maximised, unless the user left it otherwise last time.
    main->showAsRemembered();
    keys.waitScreen.reset();
    splash->show();
}

} // namespace ModMain
