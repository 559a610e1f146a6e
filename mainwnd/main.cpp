#include "mainwnd/Main.h"
#include "mainwnd/MainWndPictures.h"
#include "mainwnd/ProductionSeams.h"

#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>

namespace {

// --help and --version answer on the command line, before any window or
// display is touched. Anything else (Qt's own -platform, -style, ...) is left
// to the application. Returns true when it answered.
bool answeredOnCommandLine(int argc, char *argv[])
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Views a month of orifice-meter charts."));
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays this help."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Displays the version."));
    parser.addOption(help);
    parser.addOption(version);
    parser.parse(args);
    if (parser.isSet(help)) {
        QString text = parser.helpText();
        text.replace(QLatin1String("<executable_name>"), QStringLiteral("pellomir"));
        std::fputs(qPrintable(text), stdout);
        return true;
    }
    if (parser.isSet(version)) {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                    qPrintable(QCoreApplication::applicationVersion()));
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setOrganizationName(QStringLiteral("Pellomir"));
    QCoreApplication::setApplicationName(QStringLiteral("Pellomir"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0"));
    if (answeredOnCommandLine(argc, argv))
        return 0;
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("pellomir"));
    QApplication::setWindowIcon(MainWndPictures::programIcon());
    installProductionSeams();
    ModMain::Main();
    return app.exec();
}
