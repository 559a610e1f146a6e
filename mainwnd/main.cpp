/*
 * The program's entry point. It sets the application's identity and parses the arguments against
 * the stored data root. The command-line answer can end the program before any QApplication
 * exists. Otherwise it creates the application, installs the production seams, hands the resolved
 * target folder to ModMain::Main and runs the event loop.
 */
#include "mainwnd/CommandLine.h"
#include "mainwnd/Main.h"
#include "mainwnd/MainWndPictures.h"
#include "mainwnd/ProductionSeams.h"
#include "ground/ModMain.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QCoreApplication::setOrganizationName(QStringLiteral("Pellomir"));
    QCoreApplication::setApplicationName(QStringLiteral("Pellomir"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PELLOMIR_VERSION));
    // --help, --version and a wrong option answer before any window or display
    // is touched.
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const QString storedRoot = ModMain::gstr_GetSetting(QString(), QStringLiteral("DATAPATH"));
    const CommandLine::Request request = CommandLine::withStoredRoot(CommandLine::parse(args), storedRoot);
    // A status of zero or more means the request was fully answered and is the exit code; a
    // negative one lets start-up go on.
    if (const int status = CommandLine::answer(request, QCoreApplication::applicationVersion()); status >= 0)
        return status;
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("pellomir"));
    QApplication::setWindowIcon(MainWndPictures::programIcon());
    installProductionSeams();
    ModMain::Main(GivenFolder::targetFor(request.folder, request.month, storedRoot));
    return app.exec();
}
